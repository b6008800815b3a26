// Under Xvfb (run_live_settings.sh, once at 1280 x 800 and once at 1920 x 1080):
// the Settings window on its "Server Pool" tab, first empty, then with a
// healthy, an unhealthy and a still-checking server. xdotool clicks "Add
// Server", types into the sheet and confirms it as a person would. Every
// control the accessibility tree shows lies inside the window and under no
// other; the pictures are kept for review.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDebug>
#include <QDir>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <set>

#include "generation_server_double.hpp"
#include "page_fit.hpp"
#include "pointer_input.hpp"
#include "shell_test_support.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/view/server_pool_presenters.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

using namespace velkor;

namespace server_pool_live {

// Reads the window until two readings agree, then checks it at the top of the
// page and scrolled to its end, keeping a picture of each.
void pool_check_and_keep(QQuickWindow* w, QQuickItem* page, size_t atLeast, const QString& state) {
    const QString dir = QStringLiteral(VELKOR_POOL_SHOT_DIR);
    QDir().mkpath(dir);
    auto* flick = page->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(flick, nullptr);
    for (const char* where : {"top", "end"}) {
        const double end =
            std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
        flick->setProperty("contentY", std::string(where) == "end" ? end : 0.0);
        QStringList last, now;
        ASSERT_TRUE(shell_test::spin_until([&] {
            QTest::qWait(50);
            now = shell_test::page_fit_problems(w, page, atLeast);
            const auto c = shell_test::page_controls(w, page);
            QStringList key;
            for (const auto& x : c)
                key << shell_test::describe(x);
            const bool same = key == last;
            last = key;
            return same;
        }));
        EXPECT_TRUE(now.isEmpty()) << state.toStdString() << " " << where << ":\n"
                                   << now.join('\n').toStdString();
        const QString png = dir + "/server-pool-" + shell_test::screen_name("VELKOR_POOL_SCREEN") + "-" + state + "-" + where + ".png";
        ASSERT_TRUE(w->grabWindow().save(png)) << png.toStdString();
        if (end == 0) break;  // nothing to scroll: one picture says it all
    }
}

using shell_test::click_at;
using shell_test::named;
using shell_test::xdotool;

}  // namespace server_pool_live

TEST(LiveServerPoolPage, EmptyThenAddedThroughTheSheetThenThreeHealthStates) {
    using namespace server_pool_live;
    using generation::remote::ServerHealthStatus;
    using namespace generation::testing;
    ASSERT_TRUE(shell_test::spin_until([] { return QAccessible::isActive(); }, 30000))
        << "no accessibility bus";
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::install_defaults(&defaults);
    defaults.setValue(shell::app::VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
    defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
    foundation::InMemorySecretStore secrets;
    foundation::KeychainStore::install(&secrets);
    // The checks' ten-second limit runs in virtual time, so the stalled
    // server stays "Checking..." for as long as the pictures take.
    foundation::VirtualScheduler clock;
    foundation::install_scheduler(&clock);
    GenerationServerDouble healthy, denied, stalled;
    {
        QQmlApplicationEngine engine;
        shell::app::VelkorMusicStudioApp app(engine, QCoreApplication::arguments());
        QQuickWindow* w = app.openWindow("settings-window");
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
        w->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30000));
        auto* view = w->findChild<QQuickItem*>("settingsView");
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(click_at(named(w->contentItem(), "serverPool")));
        ASSERT_TRUE(shell_test::spin_until([&] { return view->property("selectedTab").toInt() == 4; }));
        auto* page = w->findChild<QQuickItem*>("serverPoolPane");
        ASSERT_NE(page, nullptr);
        auto* pane = page->findChild<generation::view::ServerPoolSettingsPresenter*>();
        ASSERT_NE(pane, nullptr);
        EXPECT_LE(w->height(), w->screen()->availableGeometry().height());

        // Empty: the empty state, no status line.
        ASSERT_TRUE(pane->showsEmptyState());
        pool_check_and_keep(w, page, 15, "empty");

        // "Add Server", typed into and confirmed with Return.
        ASSERT_TRUE(click_at(named(page, "addServer")));
        ASSERT_TRUE(shell_test::spin_until([&] { return pane->sheetShown(); }));
        QQuickItem* overlay = w->contentItem();
        QQuickItem* nameField = nullptr;
        ASSERT_TRUE(shell_test::spin_until([&] {
            nameField = named(overlay, "nameField");
            return nameField && nameField->isVisible();
        }));
        ASSERT_TRUE(click_at(nameField));
        ASSERT_TRUE(xdotool({"type", "--delay", "20", "Studio GPU"}));
        ASSERT_TRUE(click_at(named(overlay, "urlField")));
        ASSERT_TRUE(xdotool({"type", "--delay", "20", QString::fromStdString(healthy.url())}));
        ASSERT_TRUE(click_at(named(overlay, "apiKeyField")));
        ASSERT_TRUE(xdotool({"type", "--delay", "20", "sk-live"}));
        ASSERT_TRUE(shell_test::spin_until([&] { return pane->sheet()->confirmEnabled(); }));
        {
            const QString png = QStringLiteral(VELKOR_POOL_SHOT_DIR) + "/server-pool-" +
                                shell_test::screen_name("VELKOR_POOL_SCREEN") + "-add-sheet.png";
            QTest::qWait(100);
            ASSERT_TRUE(w->grabWindow().save(png));
            auto* sheet = named(overlay, "confirmButton");
            ASSERT_NE(sheet, nullptr);
            const QRect window(w->position(), w->size());
            const QRect button(sheet->mapToGlobal(QPointF(0, 0)).toPoint(),
                               QSize(int(sheet->width()), int(sheet->height())));
            EXPECT_TRUE(window.contains(button));
        }
        ASSERT_TRUE(xdotool({"key", "Return"}));
        ASSERT_TRUE(shell_test::spin_until([&] { return !pane->sheetShown(); }));
        ASSERT_EQ(app.serverPool.servers().size(), 1u);
        EXPECT_EQ(app.serverPool.servers()[0].name, "Studio GPU");
        EXPECT_EQ(app.serverPool.servers()[0].url, healthy.url());
        EXPECT_EQ(app.serverPool.servers()[0].apiKey, "sk-live");

        // A healthy server with a running job and an average, an unhealthy
        // disabled one and a checking one; the older setting's notice above.
        auto off = app.serverPool.addServer("Denied GPU", denied.url(), "");
        off.isEnabled = false;
        app.serverPool.updateServer(off);
        app.serverPool.addServer("Slow GPU", stalled.url(), "");
        const QUuid first = app.serverPool.servers()[0].id;
        app.serverPool.markJobStarted(first);
        app.serverPool.markJobStarted(first);
        app.serverPool.recordJobCompletion(first, 125.9);
        ASSERT_TRUE(app.llmSettings.setProperty("aceStepServerURL", "http://192.168.1.50:8001"));
        healthy.http.script("/health", {status_reply(204, "No Content", "")});
        denied.http.script("/health", {status_reply(401, "Unauthorized", "no")});
        Reply held = status_reply(200, "OK", "late");
        held.held = true;
        stalled.http.script("/health", {held});
        ASSERT_TRUE(shell_test::spin_until([&] { return pane->checkAllEnabled(); }));
        ASSERT_TRUE(click_at(named(page, "checkAll")));
        ASSERT_TRUE(shell_test::spin_until([&] {
            const auto& s = app.serverPool.servers();
            return s[0].healthStatus == ServerHealthStatus::healthy &&
                   s[1].healthStatus == ServerHealthStatus::unhealthy &&
                   s[2].healthStatus == ServerHealthStatus::checking;
        }));
        EXPECT_TRUE(pane->isCheckingHealth());
        EXPECT_EQ(pane->statusSummary(), "3 servers, 2 enabled, 1 healthy, 1 job running");
        EXPECT_TRUE(pane->showsMigrationNotice());
        pool_check_and_keep(w, page, 30, "servers");

        stalled.http.release(1);
        ASSERT_TRUE(shell_test::spin_until([&] { return !pane->isCheckingHealth(); }));
        w->close();
    }
    foundation::install_scheduler(nullptr);
    foundation::KeychainStore::install(nullptr);
    foundation::install_defaults(nullptr);
    EXPECT_TRUE(shell_test::warnings().isEmpty()) << shell_test::warnings().join('\n').toStdString();
}
