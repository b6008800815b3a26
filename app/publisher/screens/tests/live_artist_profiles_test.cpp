// The artist profiles screen in a real window filling the screen under Xvfb
// (run_live.sh: 1280 × 800 and 1920 × 1080): three profiles with one active,
// and the edit sheet with its links. Every control the accessibility tree
// reports must lie inside the window and under no other; the pictures are
// kept for review.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <memory>

#include "account_rig.hpp"
#include "library_window_fit.hpp"
#include "velkor/publisher/screens/artist_profiles_presenter.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using velkor::publisher::testing::AccountRig;

namespace {

// Debug and info messages pass, and so does the window-size message that depends on the platform
// plugin. Anything else, critical messages included, adds a failure without stopping the test.
void live_profiles_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.contains("propagateSizeHints")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Three shapes of profile: four links and a website, neither links nor website, and a website with
// one link. The limit of 5 is above the three profiles present.
const std::string kLiveProfiles =
    R"(on list_artist_profiles result {"data":{"profiles":[)"
    R"({"id":"p1","artistName":"Nova Vale","website":"https://nova.example","socialLinks":{"bandcamp":"https://b/nova","instagram":"https://i/nova","youtube":"https://y/nova","x":"https://x/nova"}},)"
    R"({"id":"p2","artistName":"Echo Dawn","website":"","socialLinks":{}},)"
    R"({"id":"p3","artistName":"Mira","website":"https://mira.example","socialLinks":{"spotify":"https://s/mira"}}],"maxArtists":5}})"
    "\n";

// Builds the signed-in screen afresh for each test and hands over its presenter once the profiles
// are listed. The tests then drive the presenter directly and check the resulting layout.
class LiveArtistProfiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping here keeps the test body from running, but TearDown still runs, with the
        // window, the rig and `previous` all null.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
        previous = qInstallMessageHandler(live_profiles_warning_trap);
        rig = std::make_unique<AccountRig>(kLiveProfiles);
        rig->signIn();
        QQmlComponent c(&engine);
        // The window is visible from the start, so no `show()` is needed; its size is set from the
        // screen further down.
        c.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Screens
            ApplicationWindow {
                visible: true
                required property QtObject store
                required property QtObject bridge
                ArtistProfilesView {
                    anchors.fill: parent
                    publisherStore: store
                    backend: bridge
                }
            })",
                  QUrl("qrc:/live_artist_profiles.qml"));
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(rig->store.get())},
             {"bridge", QVariant::fromValue<QObject*>(rig->vm.get())}})));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        window->setGeometry(QGuiApplication::primaryScreen()->geometry());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        // A borrowed pointer read from the view's property; the fixture does not delete it, and it
        // must not be used after the window is gone.
        presenter = window->findChild<QQuickItem*>("artistProfilesView")
                        ->property("presenter")
                        .value<ArtistProfilesPresenter*>();
        // The profiles arrive after the window does, so the rows are awaited before anything is
        // measured. The short wait that follows gives the layout time to settle.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return presenter->rows()->rowCount() == 3; }, 30000));
        QTest::qWait(300);
    }
    // The order matters. The window goes first, then objects waiting on `deleteLater` are
    // destroyed while the store and bridge still exist, then the rig. The warning trap stays on
    // until the end, so it covers all of this.
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig.reset();
        if (previous) qInstallMessageHandler(previous);
    }
    // The screen name comes from the environment, so runs at different screen sizes can label
    // their pictures; without it the label is "screen".
    void shot(const QString& name) {
        library_window_fit::keepPicture(window.get(), QStringLiteral(VELKOR_PROFILES_SHOT_DIR),
                                        name,
                                        qEnvironmentVariable("VELKOR_PROFILES_SCREEN", "screen"));
    }
    QQuickItem* popupItem(const char* name) {
        return library_window_fit::openedPopup(window.get(), name);
    }

    // Members are destroyed in reverse order, so even without TearDown the window would go before
    // the engine and the engine before the rig.
    std::unique_ptr<AccountRig> rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    ArtistProfilesPresenter* presenter = nullptr;
    QtMessageHandler previous = nullptr;
};

TEST_F(LiveArtistProfiles, ThreeProfilesWithOneActiveFit) {
    // Rows count from zero, so this is the last of the three.
    presenter->selectProfile(2);
    QTest::qWait(200);
    library_window_fit::expectFit(window.get(), "the artist profiles screen", 4);
    shot("artist_profiles");
}

TEST_F(LiveArtistProfiles, TheEditSheetWithLinksFits) {
    // The first profile has four links, the most of the three, which makes its sheet the fullest
    // one to fit.
    presenter->editProfile(0);
    QQuickItem* sheet = popupItem("profileEditSheet");
    ASSERT_TRUE(sheet);
    library_window_fit::expectFit(window.get(), "the profile edit sheet", 8, sheet);
    shot("profile_edit_sheet");
}

}  // namespace
