// Under Xvfb (run_live_settings.sh, once at 1280 x 800 and once at 1920 x 1080):
// the Settings window on its "LLM & Models" tab over the back-end double.
// xdotool opens the tab, presses Test Connection, Restart Backend and Save
// Settings as a person would; the header, the action row with its result and
// the alert are read, every control the accessibility tree shows lies inside
// the window and under no other, and the pictures are kept for review.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "page_fit.hpp"
#include "pointer_input.hpp"
#include "shell_test_support.hpp"
#include "velkor/ai_settings/llm_settings_presenter.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/shell_app/velkor_music_studio_app.hpp"

using namespace velkor;

namespace llm_settings_live {

QString shot(const QString& state) {
    const QString dir = QStringLiteral(VELKOR_LLM_SHOT_DIR);
    QDir().mkpath(dir);
    return dir + "/llm-settings-" + shell_test::screen_name("VELKOR_LLM_SCREEN") + "-" + state +
           ".png";
}

// Reads the page until two readings agree and checks the part in view.
void check_fit(QQuickWindow* w, QQuickItem* page, size_t atLeast, const QString& state) {
    QStringList last, now;
    ASSERT_TRUE(shell_test::spin_until([&] {
        QTest::qWait(50);
        now = shell_test::page_fit_problems(w, page, atLeast);
        QStringList key;
        for (const auto& x : shell_test::page_controls(w, page))
            key << shell_test::describe(x);
        const bool same = key == last;
        last = key;
        return same;
    }));
    EXPECT_TRUE(now.isEmpty()) << state.toStdString() << ":\n" << now.join('\n').toStdString();
    ASSERT_TRUE(w->grabWindow().save(shot(state)));
}

using shell_test::click_at;
using shell_test::named;

QQuickItem* button_with_text(QQuickItem* from, const QString& text) {
    if (!from) return nullptr;
    if (from->inherits("QQuickAbstractButton") && from->property("text").toString() == text &&
        from->isVisible())
        return from;
    for (auto* child : from->childItems())
        if (auto* found = button_with_text(child, text)) return found;
    return nullptr;
}

// Scrolls the page so that `item` stands in view.
void scroll_to(QQuickItem* page, QQuickItem* item) {
    auto* flick = page->property("contentItem").value<QQuickItem*>();
    auto* content = flick->property("contentItem").value<QQuickItem*>();
    const double y = item->mapToItem(content, QPointF(0, 0)).y();
    const double end = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
    flick->setProperty("contentY", std::clamp(y - 60, 0.0, end));
}

bool inside(QQuickWindow* w, QQuickItem* item) {
    const QRect window(w->position(), w->size());
    const QRect r(item->mapToGlobal(QPointF(0, 0)).toPoint(),
                  QSize(int(item->width()), int(item->height())));
    return window.contains(r);
}

// A fresh settings file and keyring, installed for one run.
struct FreshStores {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::InMemorySecretStore secrets;
    FreshStores() {
        foundation::install_defaults(&defaults);
        defaults.setValue(shell_app::VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
        foundation::KeychainStore::install(&secrets);
    }
    ~FreshStores() {
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
    }
};

// Opens the Settings window and its "LLM & Models" tab with the pointer, the
// tab as the accessibility tree names it.
void open_llm_tab(shell_app::VelkorMusicStudioApp& app, QQuickWindow*& w, QQuickItem*& page,
                  ai_settings::LLMSettingsPresenter*& p) {
    w = app.openWindow("settings-window");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30000));
    auto* tabs = w->findChild<QQuickItem*>("settingsTabs");
    ASSERT_NE(tabs, nullptr);
    auto* tab = named(w->contentItem(), "llmModels");
    ASSERT_NE(tab, nullptr);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(tab);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Name), "LLM & Models");
    ASSERT_TRUE(click_at(tab));
    ASSERT_TRUE(shell_test::spin_until([&] { return tabs->property("currentIndex").toInt() == 5; }));
    page = w->findChild<QQuickItem*>("llmModelsPane");
    ASSERT_NE(page, nullptr);
    p = page->findChild<ai_settings::LLMSettingsPresenter*>();
    ASSERT_NE(p, nullptr);
    EXPECT_LE(w->height(), w->screen()->availableGeometry().height());
}

}  // namespace llm_settings_live

TEST(LiveLlmSettingsPage, TestConnectionRestartAndSaveInTheRealWindow) {
    using namespace llm_settings_live;
    ASSERT_TRUE(shell_test::spin_until([] { return QAccessible::isActive(); }, 30000))
        << "no accessibility bus";
    FreshStores stores;
    // The restart's two delays run in virtual time.
    foundation::VirtualScheduler clock;
    foundation::install_scheduler(&clock);
    // The back end is the recording double.
    const std::string python = stores.tmp.path().toStdString() + "/python3";
    std::filesystem::create_symlink(VELKOR_BACKEND_DOUBLE, python);
    std::ofstream(python + ".scenario")
        << R"(on list_llm_providers result {"available":["mlx_local","openrouter","ollama"],"current":"mlx_local"})"
        << "\n"
        << R"(on get_system_info result {"total_ram_gb":16.0,"available_disk_gb":9.96,"cpu_architecture":"x86_64","macos_version":"Debian 12"})"
        << "\n";
    qputenv("VELKOR_PYTHON", QByteArray::fromStdString(python));
    qputenv("VELKOR_PYTHON_PROJECT_DIR", VELKOR_BACKEND_FIXTURES);
    {
        QQmlApplicationEngine engine;
        shell_app::VelkorMusicStudioApp app(engine, QCoreApplication::arguments());
        app.llmSettings.setPrimaryProvider(ai_settings::LLMProvider::mlxLocal);
        app.llmSettings.setFallbackProvider(std::nullopt);
        app.backend.start(app.llmSettings.getEnvironmentVariables());
        ASSERT_TRUE(shell_test::spin_until([&] { return app.backend.isConnected(); }, 60000));

        QQuickWindow* w = nullptr;
        QQuickItem* page = nullptr;
        ai_settings::LLMSettingsPresenter* p = nullptr;
        open_llm_tab(app, w, page, p);
        if (HasFatalFailure()) return;

        // The header with the live status; the system row once the back end answered.
        ASSERT_TRUE(shell_test::spin_until([&] { return p->hasSystemInfo(); }));
        EXPECT_EQ(named(page, "backendStatus")->property("text").toString(), "Backend Connected");
        EXPECT_EQ(named(page, "diskText")->property("text").toString(), "10.0GB Free");
        EXPECT_TRUE(named(page, "systemInfoRow")->isVisible());
        check_fit(w, page, 4, "top");

        // Test Connection, pressed with the pointer.
        auto* actions = named(page, "actionRow");
        scroll_to(page, actions);
        auto* test = named(page, "testConnection");
        ASSERT_TRUE(click_at(test));
        ASSERT_TRUE(shell_test::spin_until([&] { return p->hasTestResult(); }));
        EXPECT_EQ(p->testResult(), "✓ Connected! Using mlx_local with 3 provider(s) available");
        ASSERT_TRUE(shell_test::spin_until([&] { return named(page, "testResultBox")->isVisible(); }));
        EXPECT_TRUE(inside(w, named(page, "testResultBox")));
        check_fit(w, page, 4, "tested");

        // Restart Backend: the interim line, then the status half a second after the start.
        ASSERT_TRUE(click_at(named(page, "restartBackend")));
        ASSERT_TRUE(shell_test::spin_until([&] { return p->testResult() == "Restarting backend..."; }));
        EXPECT_FALSE(app.backend.isConnected());
        QTest::qWait(100);
        ASSERT_TRUE(w->grabWindow().save(shot("restarting")));
        clock.advance(1.0);
        ASSERT_TRUE(shell_test::spin_until([&] { return app.backend.isConnected(); }, 60000));
        clock.advance(0.5);
        EXPECT_EQ(p->testResult(),
                  "✓ Backend restarted successfully: Backend running (velkor_backend)");
        check_fit(w, page, 4, "restarted");

        // Save Settings and its alert, dismissed with its one button.
        ASSERT_TRUE(click_at(named(page, "saveSettings")));
        ASSERT_TRUE(shell_test::spin_until([&] { return p->showingSaveAlert(); }));
        QQuickItem* ok = nullptr;
        ASSERT_TRUE(shell_test::spin_until([&] {
            ok = button_with_text(w->contentItem(), "OK");
            return ok != nullptr;
        }));
        QTest::qWait(300);
        ASSERT_TRUE(w->grabWindow().save(shot("saved-alert")));
        EXPECT_TRUE(inside(w, ok));
        ASSERT_TRUE(click_at(ok));
        ASSERT_TRUE(shell_test::spin_until([&] { return !p->showingSaveAlert(); }));

        // The foot of the page, with the update settings.
        auto* flick = page->property("contentItem").value<QQuickItem*>();
        flick->setProperty("contentY", std::max(0.0, flick->property("contentHeight").toDouble() -
                                                         flick->height()));
        check_fit(w, page, 4, "end");
        app.backend.stop();
    }
    qunsetenv("VELKOR_PYTHON");
    qunsetenv("VELKOR_PYTHON_PROJECT_DIR");
    foundation::install_scheduler(nullptr);
}

// The open "Advanced Settings" group with a custom prompt and the temperature
// off its default: every control of each part in view lies inside the window
// and under no other.
TEST(LiveLlmSettingsPage, TheOpenAdvancedGroupFitsTheWindow) {
    using namespace llm_settings_live;
    ASSERT_TRUE(shell_test::spin_until([] { return QAccessible::isActive(); }, 30000))
        << "no accessibility bus";
    FreshStores stores;
    {
        QQmlApplicationEngine engine;
        shell_app::VelkorMusicStudioApp app(engine, QCoreApplication::arguments());
        app.llmSettings.setPrimaryProvider(ai_settings::LLMProvider::openai);
        app.llmSettings.setPrimaryModel("gpt-4o");
        QQuickWindow* w = nullptr;
        QQuickItem* page = nullptr;
        ai_settings::LLMSettingsPresenter* p = nullptr;
        open_llm_tab(app, w, page, p);
        if (HasFatalFailure()) return;

        auto* disclosure = named(page, "advancedDisclosure");
        ASSERT_NE(disclosure, nullptr);
        scroll_to(page, disclosure);
        QTest::qWait(100);
        ASSERT_TRUE(click_at(disclosure));
        ASSERT_TRUE(shell_test::spin_until([&] { return p->advancedSettingsExpanded(); }));
        EXPECT_TRUE(stores.defaults.boolValue("velkor_advanced_settings_expanded"));
        auto* overrideSwitch = named(page, "useCustomSystemPrompt");
        ASSERT_NE(overrideSwitch, nullptr);
        scroll_to(page, overrideSwitch);
        QTest::qWait(100);
        ASSERT_TRUE(click_at(overrideSwitch));
        ASSERT_TRUE(shell_test::spin_until([&] { return p->useCustomSystemPrompt(); }));
        p->setCustomSystemPrompt("Answer as a mixing engineer, in short lines.");
        p->setTemperature(0.35);
        ASSERT_TRUE(p->advancedIsCustom());

        for (const char* part : {"advancedDisclosure", "systemPromptEditor", "customPromptEditor",
                                 "temperatureSlider", "resetAdvanced"}) {
            auto* item = named(page, part);
            ASSERT_NE(item, nullptr) << part;
            scroll_to(page, item);
            check_fit(w, page, 3, QString("advanced-") + part);
            EXPECT_TRUE(inside(w, item)) << part;
        }
    }
}
