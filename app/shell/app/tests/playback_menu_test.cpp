// The Playback menu's keys and the tray's play/pause act on the library
// player and its queue, through the application's own window (offscreen,
// the silent output of the test host).

#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include "shell_test_support.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/shell_app/velkor_music_studio_app.hpp"
#include "velkor/studio_palette/studio_menu_bridge.hpp"

using namespace velkor;
using shell_app::TrayRow;
using shell_app::VelkorMusicStudioApp;

namespace {

// Holds everything the application needs for one test. The settings, clock and engine are declared
// before the app, and the destructor drops the app first, so it never outlives what it was built
// on.
struct PlaybackRig {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::VirtualScheduler clock;
    QQmlApplicationEngine engine;
    std::unique_ptr<VelkorMusicStudioApp> app;

    // Settings and clock are installed before the application is built, so whatever it looks up
    // while constructing finds these and not the ones of the process.
    PlaybackRig() {
        foundation::install_defaults(&defaults);
        foundation::install_scheduler(&clock);
        defaults.setValue(VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
        // The bridge is shared by the whole process, so its provider is emptied here and again on
        // the way out; otherwise one test's provider would reach the next.
        studio_palette::StudioMenuBridge::shared().setProvider({});
        app = std::make_unique<VelkorMusicStudioApp>(engine, QStringList{"velkor-studio"});
    }
    ~PlaybackRig() {
        // The app goes while its settings and clock are still installed; only then are the global
        // pointers to this rig's members cleared.
        app.reset();
        studio_palette::StudioMenuBridge::shared().setProvider({});
        foundation::install_scheduler(nullptr);
        foundation::install_defaults(nullptr);
    }
    // Two one-second songs in the data folder's audio folder.
    std::vector<library::Track> songs() {
        std::vector<library::Track> out;
        for (const char* name : {"menu-one.wav", "menu-two.wav"}) {
            // The files go straight into the audio folder because a track names its file relative
            // to that folder.
            const QString path = library::FileStore::shared().audioDirectory() + "/" + name;
            const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" + path.toStdString() +
                                    "' synth 1 sine 330 2>/dev/null";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
            library::Track t;
            t.id = QUuid::createUuid();
            // Title and file name are the same text, extension included, which is why the tray row
            // checked later ends in "menu-two.wav".
            t.title = name;
            t.audioFileName = name;
            t.duration = 1;
            out.push_back(t);
        }
        return out;
    }
};

}  // namespace

TEST(PlaybackMenu, SpaceTogglesCtrlRightSkipsCtrlDotStopsAndTheTrayFollows) {
    PlaybackRig rig;
    QQuickWindow* w = rig.app->openWindow("");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    rig.app->runStartUp(w);                        // once per process, whoever asks first
    rig.app->studioCoordinator.setSelectedTab(2);  // the Library: no tab takes the key first
    w->requestActivate();
    w->contentItem()->forceActiveFocus();
    // The result is not checked: after 10 s the test goes on whether or not the window became
    // active.
    shell_test::spin_until([&] { return w->isActive(); }, 10000);

    library::AudioPlayer& player = rig.app->player;
    library::PlaybackQueue& queue = rig.app->playbackQueue;
    const auto tracks = rig.songs();
    // Starts at index 0 of two songs, so there is a next one and a single skip lands on index 1.
    queue.playAll(tracks, 0);
    ASSERT_TRUE(player.isPlaying());
    EXPECT_TRUE(rig.app->commands.playerHasFile());
    EXPECT_TRUE(rig.app->commands.hasNext());

    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_FALSE(player.isPlaying()) << "Space pauses";
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_TRUE(player.isPlaying()) << "Space plays on";

    QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(queue.currentIndex(), 1) << "Ctrl+Right skips";
    EXPECT_EQ(player.currentURL()->fileName(), "menu-two.wav");
    EXPECT_TRUE(player.isPlaying());

    // The tray's rows and its play/pause.
    const auto rows = shell_app::trayRows(&player);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const TrayRow& r) {
        return r.title == "Now Playing: menu-two.wav";
    }));
    // The action is performed on the delegate directly, so no tray icon is needed; twice, to see
    // both directions of the toggle.
    rig.app->delegate.perform(TrayRow::Action::togglePlay);
    EXPECT_FALSE(player.isPlaying());
    rig.app->delegate.perform(TrayRow::Action::togglePlay);
    EXPECT_TRUE(player.isPlaying());

    QTest::keyClick(w, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_FALSE(player.isPlaying()) << "Ctrl+. stops";
    // Stop differs from pause: the player lets go of its file, so the commands see none either.
    EXPECT_FALSE(player.currentURL());
    EXPECT_FALSE(rig.app->commands.playerHasFile());
}
