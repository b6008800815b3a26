// The Publisher tab in a real window filling the screen under Xvfb
// (run_live.sh: 1280 × 800 and 1920 × 1080): the sign-in panel after a failed
// sign-in, naming the site the program was built for, the signed-in tab with the unreachable-site banner and both
// badges, and the publish queue's toolbar folded in a window at its 900
// minimum width. Every control the accessibility tree reports must lie inside the
// window and under no other, the tab's controls found there by name; the
// pictures are kept for review.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <memory>

#include "account_rig.hpp"
#include "library_window_fit.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/publisher/screens/publisher_tab_presenter.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using velkor::publisher::testing::AccountRig;

namespace {

// Turns each warning, critical or fatal message from Qt into a failure of the running test, so a
// broken binding or a missing QML property is caught even when the picture looks right.
// ADD_FAILURE is not fatal: the test goes on and can report several messages. Debug and info
// messages are dropped, as are those that mention propagateSizeHints, which come from the platform
// plugin and not from the tab.
void live_tab_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.contains("propagateSizeHints")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Two profiles with a limit of five, as one script line: the adjacent literals join into a single
// JSON text, and the newline ends the entry. The signed-in test reads the count back as the badge
// "Artist Profiles, 2".
const std::string kLiveTabProfiles =
    R"(on list_artist_profiles result {"data":{"profiles":[)"
    R"({"id":"p1","artistName":"Nova Vale"},{"id":"p2","artistName":"Echo Dawn"}],"maxArtists":5}})"
    "\n";

// Each test first puts the store into the state it wants, then calls open(), lets the window
// settle, and measures it. The state must be there before open(), so that the view is built with
// it.
class LivePublisherTab : public ::testing::Test {
  protected:
    // When the platform is not xcb the skip returns before anything is set, and gtest still runs
    // TearDown, which therefore has to cope with a null rig, window and handler.
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
        // Installed before the rig is built, so warnings raised while the store and the bridge are
        // set up count as well.
        previous = qInstallMessageHandler(live_tab_warning_trap);
        rig = std::make_unique<AccountRig>(kLiveTabProfiles);
    }
    void open() {
        QQmlComponent c(&engine);
        // The store and the bridge are required properties of the root, so creation fails if
        // either is missing from the initial properties. The view runs here with no library store
        // at all.
        c.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Screens
            ApplicationWindow {
                visible: true
                required property QtObject store
                required property QtObject bridge
                PublisherView {
                    anchors.fill: parent
                    publisherStore: store
                    libraryStore: null
                    backend: bridge
                }
            })",
                  QUrl("qrc:/live_publisher_tab.qml"));
        // The unique_ptr takes ownership of the created window. A QML error, or a root that is not
        // a window, gives null, and the check below then prints the component's errors.
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(rig->store.get())},
             {"bridge", QVariant::fromValue<QObject*>(rig->vm.get())}})));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        // The window takes the whole primary screen, so the Xvfb mode of the run decides the width
        // the layout is tested at.
        window->setGeometry(QGuiApplication::primaryScreen()->geometry());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
    }
    void TearDown() override {
        // The window goes first because its items hold plain pointers to the rig's store and
        // bridge.
        window.reset();
        // Objects given to deleteLater() are destroyed here, while the rig they may still point to
        // is alive; without a running event loop they would otherwise linger past it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig.reset();
        // Restored last, so that warnings during teardown still fail the test. The pointer is null
        // when SetUp skipped, and then there is nothing to put back.
        if (previous) qInstallMessageHandler(previous);
    }
    void shot(const QString& name) {
        // The screen label comes from the environment and falls back to "screen" when the variable
        // is not set.
        library_window_fit::keepPicture(window.get(), QStringLiteral(VELKOR_PROFILES_SHOT_DIR),
                                        name,
                                        qEnvironmentVariable("VELKOR_PROFILES_SCREEN", "screen"));
    }
    // Names must match exactly, counts included: "Catalogue, 3" is not found if the badge shows 2.
    // The checks are not fatal, so one run lists each missing name.
    static void expectNamed(const std::vector<library_window_fit::Control>& controls,
                            const QStringList& names) {
        for (const QString& n : names)
            EXPECT_TRUE(std::any_of(controls.begin(), controls.end(),
                                    [&](const auto& c) { return c.name == n; }))
                << "no control named " << n.toStdString();
    }

    std::unique_ptr<AccountRig> rig;
    // Declared before the window, so it is destroyed after it: the engine has to outlive the items
    // it created.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

TEST_F(LivePublisherTab, TheSignInPanelWithItsErrorRowFits) {
    // The failure text set here is expected again below as the name of a control, which shows that
    // the panel passes the store's message on unchanged.
    rig->store->setAuthStateForTesting(AuthState::failed("Token exchange failed (HTTP 400)"));
    // A program built to reach a site on this machine names that site.
    velkor::foundation::setConfiguredSiteHost("127.0.0.1");
    open();
    // The host is a program-wide setting, not part of the rig, so it is reset at once and later
    // tests do not inherit it. The sentence expected below still names the local host, because the
    // view read it during open().
    velkor::foundation::setConfiguredSiteHost({});
    // Runs the event loop a little longer, so that layout and short animations come to rest before
    // positions are measured.
    QTest::qWait(300);
    const auto controls = library_window_fit::expectFit(window.get(), "the sign-in panel", 3);
    expectNamed(controls, {"Publish Your Music", "Sign in with Orbanth Commander", "Retry",
                           "Token exchange failed (HTTP 400)",
                           "Sign in to publish, sell, and manage your tracks on 127.0.0.1"});
    shot("publisher_sign_in_panel");
}

TEST_F(LivePublisherTab, TheSignedInTabWithTheBannerAndBothBadgesFits) {
    rig->signIn();
    rig->store->setAccountForTesting("Nova Vale", "nova@example.com");
    // The three tracks need nothing but distinct ids; they are there to make the badge read
    // "Catalogue, 3".
    CatalogueTrack a, b, c;
    a.trackId = "a";
    b.trackId = "b";
    c.trackId = "c";
    rig->store->setCatalogueForTesting({a, b, c});
    // The profiles are loaded before the window opens, so their badge has its number from the
    // first frame.
    rig->finish(rig->store->fetchArtistProfiles(rig->vm.get()));
    open();
    // The rig's site answers nothing: the first check fails and the banner shows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !rig->store->serverReachable(); }, 30000));
    QTest::qWait(300);
    const auto controls = library_window_fit::expectFit(window.get(), "the signed-in tab", 8);
    expectNamed(controls, {"Server unreachable", "Retry", "Publish", "Catalogue, 3", "Earnings",
                           "Artist Profiles, 2", "Signed in", "Nova Vale", "Sign Out"});
    shot("publisher_tab_signed_in");
}

TEST_F(LivePublisherTab, AtTheMinimumWidthTheQueueToolbarFoldsAndFits) {
    rig->signIn();
    rig->finish(rig->store->fetchArtistProfiles(rig->vm.get()));
    // A queue whose toolbar shows everything: the picker, Retry Failed and Clear Published.
    std::vector<PublishCandidate> queue;
    // One status for each part of the toolbar: the published track calls for Clear Published, the
    // failed one for Retry Failed. Failed and ready tracks can both be published, which gives the
    // "Publish All (2)" expected below.
    const PublishStatus statuses[] = {{PublishStatus::Published{"t", "a", std::nullopt}},
                                      {PublishStatus::Failed{"x"}}, {PublishStatus::ReadyToPublish{}}};
    int n = 0;
    for (const PublishStatus& status : statuses) {
        library::Track t;
        t.id = QUuid::createUuid();
        // The counter is raised before use, so the titles run from "Song 1" to "Song 3".
        t.title = "Song " + std::to_string(++n);
        t.audioFileName = t.title + ".wav";
        PublishCandidate c = PublishCandidate::from(t);
        c.status = status;
        queue.push_back(c);
    }
    rig->store->setCandidatesForTesting(queue);
    open();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Keeps the screen's origin and full height and narrows only the width, so that any folding
    // comes from the width.
    window->setGeometry(screen.x(), screen.y(), 900, screen.height());
    // Found by object name even while hidden, so its visibility has to be waited for separately.
    auto* overflow = window->findChild<QQuickItem*>("queueOverflowButton");
    ASSERT_TRUE(overflow);
    // A resize under X11 takes effect later, and the toolbar folds only after that. Waiting for
    // the width alone could measure the unfolded layout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->width() == 900 && overflow->isVisible(); }, 30000));
    QTest::qWait(300);
    const auto controls = library_window_fit::expectFit(window.get(), "the folded toolbar", 6);
    expectNamed(controls, {"More actions", "Profile", "Publish All (2)"});
    auto* section = window->findChild<QQuickItem*>("publishQueueMain");
    ASSERT_TRUE(section);
    // Scene coordinates are relative to the window, while the collected control rectangles are on
    // the screen, hence the shift by the window's position. toAlignedRect rounds outwards: a
    // section from 200.4 to 800.6 becomes 200 to 801, so a fraction of a pixel does not count as
    // overrun.
    const QRect bounds = section->mapRectToScene({0, 0, section->width(), section->height()})
                             .translated(window->position())
                             .toAlignedRect();
    std::vector<library_window_fit::Control> bar;
    library_window_fit::collect(window->findChild<QQuickItem*>("publishQueueToolbar"), bar);
    // Stricter than the fit against the window: a button could lie inside the window and still
    // stick out of the queue section into its neighbour.
    for (const auto& c : bar)
        EXPECT_TRUE(bounds.contains(c.rect)) << c.name.toStdString() << " runs past the section";
    shot("publisher_queue_900");
    // The folded actions in the menu, inside the window.
    const QPoint at = overflow->mapToScene({overflow->width() / 2, overflow->height() / 2}).toPoint();
    // The click position stays in window coordinates, as mouseClick expects, so unlike the
    // rectangles it is not shifted by the window's position.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, at);
    QQuickItem* menu = library_window_fit::openedPopup(window.get(), "queueOverflowMenu");
    ASSERT_TRUE(menu);
    // Its entries inside the window, Share (folded first) among them.
    QStringList entries;
    // The menu is looked up as a QObject because a Qt Quick popup is not itself an item; its
    // entries are items somewhere below it.
    for (QQuickItem* entry : window->findChild<QObject*>("queueOverflowMenu")->findChildren<QQuickItem*>()) {
        // An item without a "wanted" property yields an invalid variant, which reads as false, so
        // backgrounds, labels and the entries not folded away are passed over together.
        if (!entry->property("wanted").toBool()) continue;
        entries << entry->property("text").toString();
        const QRect r = entry->mapRectToScene({0, 0, entry->width(), entry->height()})
                            .translated(window->position())
                            .toAlignedRect();
        EXPECT_TRUE(window->geometry().contains(r)) << entries.back().toStdString();
    }
    // The joined list is printed on failure, which tells an empty menu from one that merely lacks
    // this entry.
    EXPECT_TRUE(entries.contains("Share to ZAR Odozu")) << entries.join(", ").toStdString();
    shot("publisher_queue_900_menu");
}

}  // namespace
