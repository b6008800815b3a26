// The Publisher tab in a real window filling the screen under Xvfb
// (run_live.sh: 1280 × 800 and 1920 × 1080): the sign-in panel after a failed
// sign-in, and the signed-in tab with the unreachable-site banner and both
// badges. Every control the accessibility tree reports must lie inside the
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
#include "velkor/publisher/screens/publisher_tab_presenter.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using velkor::publisher::testing::AccountRig;

namespace {

void live_tab_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.contains("propagateSizeHints")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

const std::string kLiveTabProfiles =
    R"(on list_artist_profiles result {"data":{"profiles":[)"
    R"({"id":"p1","artistName":"Nova Vale"},{"id":"p2","artistName":"Echo Dawn"}],"maxArtists":5}})"
    "\n";

class LivePublisherTab : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
        previous = qInstallMessageHandler(live_tab_warning_trap);
        rig = std::make_unique<AccountRig>(kLiveTabProfiles);
    }
    void open() {
        QQmlComponent c(&engine);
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
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(rig->store.get())},
             {"bridge", QVariant::fromValue<QObject*>(rig->vm.get())}})));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        window->setGeometry(QGuiApplication::primaryScreen()->geometry());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig.reset();
        if (previous) qInstallMessageHandler(previous);
    }
    void shot(const QString& name) {
        library_window_fit::keepPicture(window.get(), QStringLiteral(VELKOR_PROFILES_SHOT_DIR),
                                        name,
                                        qEnvironmentVariable("VELKOR_PROFILES_SCREEN", "screen"));
    }
    static void expectNamed(const std::vector<library_window_fit::Control>& controls,
                            const QStringList& names) {
        for (const QString& n : names)
            EXPECT_TRUE(std::any_of(controls.begin(), controls.end(),
                                    [&](const auto& c) { return c.name == n; }))
                << "no control named " << n.toStdString();
    }

    std::unique_ptr<AccountRig> rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

TEST_F(LivePublisherTab, TheSignInPanelWithItsErrorRowFits) {
    rig->store->setAuthStateForTesting(AuthState::failed("Token exchange failed (HTTP 400)"));
    open();
    QTest::qWait(300);
    const auto controls = library_window_fit::expectFit(window.get(), "the sign-in panel", 3);
    expectNamed(controls, {"Publish Your Music", "Sign in with Orbanth Commander", "Retry",
                           "Token exchange failed (HTTP 400)"});
    shot("publisher_sign_in_panel");
}

TEST_F(LivePublisherTab, TheSignedInTabWithTheBannerAndBothBadgesFits) {
    rig->signIn();
    rig->store->setAccountForTesting("Nova Vale", "nova@example.com");
    CatalogueTrack a, b, c;
    a.trackId = "a";
    b.trackId = "b";
    c.trackId = "c";
    rig->store->setCatalogueForTesting({a, b, c});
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

}  // namespace
