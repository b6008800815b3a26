#pragma once
// What the live tab checks share: the application over a data folder and
// settings of its own with a main window filling the screen and one tab in
// front; the fit check and the pictures are window_fit.hpp's.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQmlApplicationEngine>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

#include "shell_test_support.hpp"
#include "window_fit.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

namespace shell_test {

// The application of one live check; the settings and data folder are this run's, never the user's.
struct LiveTabWindow {
    QTemporaryDir tmp;
    velkor::foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    QString data = tmp.path() + "/Data";
    QQmlApplicationEngine engine;
    std::unique_ptr<velkor::shell::app::VelkorMusicStudioApp> app;
    QQuickWindow* window = nullptr;

    LiveTabWindow() {
        velkor::foundation::install_defaults(&defaults);
        defaults.setValue(velkor::shell::app::VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
        QDir().mkpath(data + "/Audio");
        defaults.setValue(velkor::library::FileStore::customPathKey, data);
        app = std::make_unique<velkor::shell::app::VelkorMusicStudioApp>(
            engine, QStringList{"velkor-studio"});
    }
    ~LiveTabWindow() {
        app.reset();
        velkor::foundation::install_defaults(nullptr);
    }

    // The library file holds these tracks, and the application's library has read it.
    void loadLibrary(const std::vector<velkor::library::Track>& tracks) {
        QFile f(velkor::library::FileStore::shared().libraryURL());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(velkor::library::encodeLibrary(tracks)));
        f.close();
        app->library.load();
        ASSERT_EQ(app->library.tracks().size(), tracks.size());
    }

    // A main window over the whole screen with the tab `tag` in front; the
    // tab's root item `name` once shown and the window settled, else null.
    QQuickItem* showTab(int tag, const char* name) {
        window = app->openWindow("");
        EXPECT_NE(window, nullptr);
        if (!window || !QTest::qWaitForWindowExposed(window, 30000)) return nullptr;
        window->setGeometry(window->screen()->availableGeometry());
        app->studioCoordinator.setSelectedTab(tag);
        QQuickItem* tab = nullptr;
        const bool shown = spin_until([&] {
            tab = window->findChild<QQuickItem*>(QString::fromLatin1(name));
            return tab && tab->isVisible() && tab->width() > 0;
        });
        EXPECT_TRUE(shown) << name;
        const bool settled = spin_until(
            [&] { return window->screen()->availableGeometry().contains(window->frameGeometry()); },
            10000);
        EXPECT_TRUE(settled);
        QTest::qWait(300);
        return shown && settled ? tab : nullptr;
    }
};

}  // namespace shell_test
