// The player bar in the main window, offscreen: shown only while a file is
// loaded and the Studio tab is not in front, made anew each time it shows,
// removed by its stop button; its help texts name the menu's own keys.
#include <gtest/gtest.h>

#include <QFile>
#include <QKeySequence>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include "shell_test_support.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/library/view/player_bar_presenter.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

using namespace velkor;
using shell::app::VelkorMusicStudioApp;

namespace {

// The application with its main window, on settings and a clock of its own. The slot stays in the
// window all the time, while the bar inside it exists only when shown, so the two are looked up
// separately.
struct SlotRig {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::VirtualScheduler clock{1000.0, 1.7e9};
    QQmlApplicationEngine engine;
    std::unique_ptr<VelkorMusicStudioApp> app;
    // Set only once the app is made; each test asserts it is not null before using the helpers,
    // which dereference it unchecked.
    QQuickWindow* window = nullptr;

    SlotRig() {
        foundation::install_defaults(&defaults);
        foundation::install_scheduler(&clock);
        defaults.setValue(VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
        app = std::make_unique<VelkorMusicStudioApp>(engine, QStringList{"velkor-studio"});
        window = app->openWindow("");
    }
    ~SlotRig() {
        // The order matters: the app goes first, then the shared toast, which outlives the rig, is
        // run out on this clock, and only then are clock and settings uninstalled.
        app.reset();
        shell_test::run_out_shared_toast(clock);
        foundation::install_scheduler(nullptr);
        foundation::install_defaults(nullptr);
    }
    // A one-second tone by sox.
    QUrl tone(const QString& name) {
        const QString path = tmp.path() + "/" + name;
        const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" + path.toStdString() +
                                "' synth 1 sine 440 vol 0.5 2>/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return QUrl::fromLocalFile(path);
    }
    QQuickItem* slot() { return window->findChild<QQuickItem*>("playerBar"); }
    QQuickItem* bar() { return window->findChild<QQuickItem*>("persistentPlayerBar"); }
    // Looked up afresh on each call, since the bar and its presenter are replaced whenever the
    // slot shows again; null while there is no bar.
    library::view::PlayerBarPresenter* presenter() {
        QQuickItem* b = bar();
        return b ? qobject_cast<library::view::PlayerBarPresenter*>(b->property("p").value<QObject*>())
                 : nullptr;
    }
    // Posted work, and the bar a hidden slot let go of.
    void settle() {
        // Outside a running event loop processEvents leaves deleteLater objects alive, so deferred
        // deletes are sent by hand. Several rounds, because a deletion or a handler can post more
        // work.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

TEST(PlayerBarSlot, ShownWhileAFileIsLoadedOffTheStudioTabAndStopRemovesIt) {
    SlotRig rig;
    ASSERT_NE(rig.window, nullptr);
    // A tab that allows the bar, so that only the missing file keeps the slot hidden.
    rig.app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Library);  // Library
    rig.settle();
    ASSERT_TRUE(rig.slot());
    EXPECT_FALSE(rig.slot()->isVisible()) << "nothing loaded";
    EXPECT_EQ(rig.bar(), nullptr);

    rig.app->player.load(rig.tone("one.wav"));
    // Fatal, so that a failed load is not mistaken for a bar that did not appear.
    ASSERT_FALSE(rig.app->player.loadFailed());
    rig.settle();
    EXPECT_TRUE(rig.slot()->isVisible());
    ASSERT_TRUE(rig.bar());
    EXPECT_EQ(rig.bar()->height(), 90);
    // Compared by address: the bar must drive the application's own player and queue, not others
    // of the same kind.
    EXPECT_EQ(rig.presenter()->player(), &rig.app->player);
    EXPECT_EQ(rig.presenter()->queue(), &rig.app->playbackQueue);

    // A seek under way and the popover state live as long as the bar.
    rig.presenter()->seekChanged(10, 100);
    ASSERT_TRUE(rig.presenter()->isSeeking());
    rig.app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Studio);  // Studio
    rig.settle();
    EXPECT_FALSE(rig.slot()->isVisible()) << "never on the Studio tab";
    // The file is still loaded here; the tab alone removes the bar.
    EXPECT_EQ(rig.bar(), nullptr);
    rig.app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Chat);  // Chat
    rig.settle();
    ASSERT_TRUE(rig.bar());
    EXPECT_FALSE(rig.presenter()->isSeeking()) << "shown again: it starts over";

    // Its stop button unloads the player, and the shell removes it.
    auto* stop = rig.bar()->findChild<QQuickItem*>("stopButton");
    ASSERT_TRUE(stop);
    // A real click in the window, so the button's place and its handler are both tested.
    velkor::foundation_testing::click_where_shown(rig.window, stop);
    rig.settle();
    // Chat is still in front, so it is the unloading that hides the slot this time.
    EXPECT_FALSE(rig.app->player.currentURL());
    EXPECT_FALSE(rig.slot()->isVisible());
    EXPECT_EQ(rig.bar(), nullptr);
    // By now the bar has been made twice and removed twice, so a binding that complains during
    // removal shows here.
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

TEST(PlayerBarSlot, TheTrackButtonsHelpNamesTheKeysOfThePlaybackMenu) {
    SlotRig rig;
    ASSERT_NE(rig.window, nullptr);
    std::map<QString, QString> keys;
    for (QObject* o : rig.window->findChildren<QObject*>())
        if (o->inherits("QQuickAction"))
            keys[o->property("text").toString()] =
                QKeySequence(o->property("shortcut").toString()).toString(QKeySequence::NativeText);
    // Checked before the lookups below, because operator[] on a missing key would insert an empty
    // text and compare against "Next Track ()".
    ASSERT_TRUE(keys.contains("Next Track"));
    ASSERT_TRUE(keys.contains("Previous Track"));
    EXPECT_EQ(library::view::PlayerBarPresenter::nextHelp(), "Next Track (" + keys["Next Track"] + ")");
    EXPECT_EQ(library::view::PlayerBarPresenter::previousHelp(),
              "Previous Track (" + keys["Previous Track"] + ")");
}

}  // namespace
