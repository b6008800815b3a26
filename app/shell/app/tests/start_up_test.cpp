// The start-up's library read: begun before the first window is made, and not
// begun again by the window's start-up once it has landed.

#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

#include "shell_test_support.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

using namespace velkor;
using shell::app::VelkorMusicStudioApp;

TEST(StartUp, TheLibraryReadBeforeTheWindowIsTheOnlyRead) {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::VirtualScheduler clock;
    foundation::install_defaults(&defaults);
    foundation::install_scheduler(&clock);
    defaults.setValue(VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
    defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
    {
        QQmlApplicationEngine engine;
        VelkorMusicStudioApp app(engine, QStringList{"velkor-studio"});

        app.startLibraryLoad();
        EXPECT_TRUE(app.library.isLoading());
        ASSERT_TRUE(shell_test::spin_until([&] { return !app.library.isLoading(); }));

        // The window's start-up finds the read done: a second one would read the
        // whole library again over what the store holds by then.
        QQuickWindow* main = app.openWindow("");
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(app.startUpRan());
        EXPECT_FALSE(app.library.isLoading());
    }
    shell_test::run_out_shared_toast(clock);
    foundation::install_scheduler(nullptr);
    foundation::install_defaults(nullptr);
    EXPECT_TRUE(shell_test::warnings().isEmpty()) << shell_test::warnings().join("\n").toStdString();
}
