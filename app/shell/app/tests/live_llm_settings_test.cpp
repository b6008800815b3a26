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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "page_fit.hpp"
#include "pointer_input.hpp"
#include "shell_test_support.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/settings/ai/llm_settings_presenter.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"
#include "velkor/testing/endpoint_double.hpp"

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
        defaults.setValue(shell::app::VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
        foundation::KeychainStore::install(&secrets);
    }
    ~FreshStores() {
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
    }
};

// The back end is the recording double playing `scenario`, for one run.
struct DoubleBackEnd {
    explicit DoubleBackEnd(const FreshStores& stores, const std::string& scenario) {
        const std::string python = stores.tmp.path().toStdString() + "/python3";
        std::filesystem::create_symlink(VELKOR_BACKEND_DOUBLE, python);
        std::ofstream(python + ".scenario") << scenario;
        qputenv("VELKOR_PYTHON", QByteArray::fromStdString(python));
        qputenv("VELKOR_PYTHON_PROJECT_DIR", VELKOR_BACKEND_FIXTURES);
    }
    ~DoubleBackEnd() {
        qunsetenv("VELKOR_PYTHON");
        qunsetenv("VELKOR_PYTHON_PROJECT_DIR");
    }
};

// Opens the Settings window and its "LLM & Models" tab with the pointer, the
// tab as the accessibility tree names it.
void open_llm_tab(shell::app::VelkorMusicStudioApp& app, QQuickWindow*& w, QQuickItem*& page,
                  settings::ai::LLMSettingsPresenter*& p) {
    w = app.openWindow("settings-window");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30000));
    auto* view = w->findChild<QQuickItem*>("settingsView");
    ASSERT_NE(view, nullptr);
    auto* tab = named(w->contentItem(), "llmModels");
    ASSERT_NE(tab, nullptr);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(tab);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Name), "LLM & Models");
    ASSERT_TRUE(click_at(tab));
    ASSERT_TRUE(shell_test::spin_until([&] { return view->property("selectedTab").toInt() == 1; }));
    page = w->findChild<QQuickItem*>("llmModelsPane");
    ASSERT_NE(page, nullptr);
    p = page->findChild<settings::ai::LLMSettingsPresenter*>();
    ASSERT_NE(p, nullptr);
    EXPECT_LE(w->height(), w->screen()->availableGeometry().height());
}

// The application with its Settings window to be opened on "LLM & Models".
struct LlmTab {
    QQmlApplicationEngine engine;
    shell::app::VelkorMusicStudioApp app{engine, QCoreApplication::arguments()};
    QQuickWindow* w = nullptr;
    QQuickItem* page = nullptr;
    settings::ai::LLMSettingsPresenter* p = nullptr;
    std::tuple<QQuickWindow*, QQuickItem*, settings::ai::LLMSettingsPresenter*> opened() const {
        return {w, page, p};
    }
};

}  // namespace llm_settings_live

TEST(LiveLlmSettingsPage, TestConnectionRestartAndSaveInTheRealWindow) {
    using namespace llm_settings_live;
    ASSERT_TRUE(shell_test::spin_until([] { return QAccessible::isActive(); }, 30000))
        << "no accessibility bus";
    FreshStores stores;
    // The restart's two delays run in virtual time.
    foundation::VirtualScheduler clock;
    foundation::install_scheduler(&clock);
    DoubleBackEnd double_(
        stores,
        R"(on list_llm_providers result {"available":["mlx_local","openrouter","ollama"],"current":"mlx_local"})"
        "\n"
        R"(on get_system_info result {"total_ram_gb":16.0,"available_disk_gb":9.96,"cpu_architecture":"x86_64","macos_version":"Debian 12"})"
        "\n");
    {
        LlmTab tab;
        auto& app = tab.app;
        app.llmSettings.setPrimaryProvider(ai_settings::LLMProvider::mlxLocal);
        app.llmSettings.setFallbackProvider(std::nullopt);
        app.backend.start(app.llmSettings.getEnvironmentVariables());
        ASSERT_TRUE(shell_test::spin_until([&] { return app.backend.isConnected(); }, 60000));

        open_llm_tab(app, tab.w, tab.page, tab.p);
        if (HasFatalFailure()) return;
        auto [w, page, p] = tab.opened();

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
        // Laid out at the window's next polish, not with its visibility.
        EXPECT_TRUE(shell_test::spin_until([&] { return inside(w, named(page, "testResultBox")); }));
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
        LlmTab tab;
        auto& app = tab.app;
        app.llmSettings.setPrimaryProvider(ai_settings::LLMProvider::openai);
        app.llmSettings.setPrimaryModel("gpt-4o");
        open_llm_tab(app, tab.w, tab.page, tab.p);
        if (HasFatalFailure()) return;
        auto [w, page, p] = tab.opened();

        auto* disclosure = named(page, "advancedDisclosure");
        ASSERT_NE(disclosure, nullptr);
        scroll_to(page, disclosure);
        QTest::qWait(100);
        ASSERT_TRUE(click_at(disclosure));
        ASSERT_TRUE(shell_test::spin_until([&] { return p->advanced()->advancedSettingsExpanded(); }));
        EXPECT_TRUE(stores.defaults.boolValue("velkor_advanced_settings_expanded"));
        auto* overrideSwitch = named(page, "useCustomSystemPrompt");
        ASSERT_NE(overrideSwitch, nullptr);
        scroll_to(page, overrideSwitch);
        QTest::qWait(100);
        ASSERT_TRUE(click_at(overrideSwitch));
        ASSERT_TRUE(shell_test::spin_until([&] { return p->advanced()->useCustomSystemPrompt(); }));
        p->advanced()->setCustomSystemPrompt("Answer as a mixing engineer, in short lines.");
        p->advanced()->setTemperature(0.35);
        ASSERT_TRUE(p->advanced()->advancedIsCustom());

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

// The "MLX Models (this computer)" section with one model in the hub cache
// and one downloading by its own button (pressed with the pointer), and the
// route card orange, then green: every control in view inside the window and
// under no other, the pictures kept.
TEST(LiveLlmSettingsPage, TheLocalModelsAndTheRouteCardInTheRealWindow) {
    using namespace llm_settings_live;
    ASSERT_TRUE(shell_test::spin_until([] { return QAccessible::isActive(); }, 30000))
        << "no accessibility bus";
    FreshStores stores;
    // The hub cache the page probes lies under this run's home.
    const QByteArray home = qgetenv("HOME");
    const QString tmpHome = stores.tmp.path() + "/home";
    const QString llama = "mlx-community/Llama-3.2-3B-Instruct-4bit";
    ASSERT_TRUE(QDir().mkpath(tmpHome + "/.cache/huggingface/hub/models--mlx-community--" +
                              "Llama-3.2-3B-Instruct-4bit"));
    qputenv("HOME", tmpHome.toUtf8());
    DoubleBackEnd double_(
        stores,
        R"(on download_mlx_model progress {"id":"d","stage":"download","percent":42.7,"message":"Downloading shards"})"
        "\non download_mlx_model silent\n");
    {
        LlmTab tab;
        auto& app = tab.app;
        app.llmSettings.setPrimaryProvider(ai_settings::LLMProvider::mlxLocal);
        app.llmSettings.setPrimaryModel(llama);
        app.llmSettings.setFallbackProvider(std::nullopt);
        app.backend.start(app.llmSettings.getEnvironmentVariables());
        ASSERT_TRUE(shell_test::spin_until([&] { return app.backend.isConnected(); }, 60000));

        open_llm_tab(app, tab.w, tab.page, tab.p);
        if (HasFatalFailure()) return;
        auto [w, page, p] = tab.opened();

        auto* gpt = named(page, "mlxRow:mlx-community/gpt-oss-20b-MXFP4-Q8");
        auto* cached = named(page, "mlxRow:" + llama);
        ASSERT_TRUE(gpt && cached);
        ASSERT_TRUE(shell_test::spin_until([&] { return named(cached, "downloadedMark")->isVisible(); }));
        scroll_to(page, gpt);
        QTest::qWait(100);
        ASSERT_TRUE(click_at(named(gpt, "downloadButton")));
        ASSERT_TRUE(shell_test::spin_until([&] {
            return named(gpt, "progressLine")->property("text").toString() ==
                   "Downloading shards (42%)";
        }));
        EXPECT_TRUE(named(page, "mlxBannerBox")->isVisible());
        EXPECT_TRUE(named(page, "mlxKeepOpen")->isVisible());
        auto* section = named(page, "MlxModelsSection");
        scroll_to(page, section);
        check_fit(w, page, 4, "mlx-top");
        scroll_to(page, cached);
        check_fit(w, page, 4, "mlx-rows");
        EXPECT_TRUE(inside(w, named(gpt, "downloadingMark")));
        EXPECT_TRUE(inside(w, named(cached, "downloadedMark")));
        scroll_to(page, named(page, "mlxInfoBox"));
        check_fit(w, page, 4, "mlx-end");
        EXPECT_TRUE(inside(w, named(page, "mlxKeepOpen")));

        // Nothing that can operate the Studio: the orange card with its offers.
        auto* card = named(page, "vantorelRouteCard");
        ASSERT_TRUE(card);
        ASSERT_TRUE(p->route()->routeRefused());
        scroll_to(page, card);
        check_fit(w, page, 2, "route-refused");
        EXPECT_TRUE(inside(w, named(page, "routeOffer1")));

        // A cloud provider with its key: green, one line.
        app.llmSettings.setOpenrouterAPIKey("sk-or-live");
        app.llmSettings.setPrimaryProvider(ai_settings::LLMProvider::openrouter);
        app.llmSettings.setPrimaryModel("anthropic/claude-3.5-haiku");
        ASSERT_TRUE(shell_test::spin_until([&] { return !p->route()->routeRefused(); }));
        EXPECT_EQ(named(page, "routeText")->property("text").toString(),
                  "Runs on anthropic/claude-3.5-haiku, from Settings \u203a LLM & Models. It uses "
                  "no memory on this computer.");
        scroll_to(page, card);
        check_fit(w, page, 2, "route-remote");
        EXPECT_TRUE(inside(w, named(page, "routeText")));
        // The stop fails the download still under way: its row offers Download again.
        app.backend.stop();
        ASSERT_TRUE(shell_test::spin_until([&] { return !p->mlx()->mlxDownloading(); }));
        EXPECT_TRUE(p->mlx()->mlxProgress().startsWith("\u274C Download failed: "));
        EXPECT_TRUE(named(gpt, "downloadButton")->isVisible());
    }
    qputenv("HOME", home);
}

// "Primary Model" for the local model, OpenRouter and a custom endpoint, and
// the fallback switched on by the pointer and set to LM Studio: every control
// in view inside the window and under no other, the pictures kept.
TEST(LiveLlmSettingsPage, TheProviderSectionsFitTheWindow) {
    using namespace llm_settings_live;
    ASSERT_TRUE(shell_test::spin_until([] { return QAccessible::isActive(); }, 30000))
        << "no accessibility bus";
    FreshStores stores;
    {
        LlmTab tab;
        auto& app = tab.app;
        app.llmSettings.setPrimaryProvider(ai_settings::LLMProvider::mlxLocal);
        app.llmSettings.setPrimaryModel("mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit");
        app.llmSettings.setFallbackProvider(std::nullopt);
        open_llm_tab(app, tab.w, tab.page, tab.p);
        if (HasFatalFailure()) return;
        auto [w, page, p] = tab.opened();

        auto* section = named(page, "PrimaryModelSection");
        ASSERT_TRUE(section);
        for (const char* provider : {"mlx_local", "openrouter", "openai_v1"}) {
            p->changePrimaryProvider(QString::fromLatin1(provider));
            ASSERT_TRUE(shell_test::spin_until([&] { return p->primaryProviderRaw() == provider; }));
            QTest::qWait(100);
            scroll_to(page, section);
            check_fit(w, page, 3, QString("primary-") + provider);
            EXPECT_TRUE(inside(w, named(page, "primaryProviderMenu")));
        }
        EXPECT_TRUE(named(page, "primaryModelField")->isVisible());
        EXPECT_TRUE(named(page, "primaryOptionalKeyField")->isVisible());

        auto* fallback = named(page, "fallbackSwitch");
        // A click is aimed where the switch is drawn now; on a loaded machine the page may
        // still be settling (the scroll, late-arriving keys), so a click that found no switch
        // is aimed again.
        bool on = false;
        for (int attempt = 0; attempt < 5 && !on; ++attempt) {
            scroll_to(page, fallback);
            QTest::qWait(100);
            ASSERT_TRUE(click_at(fallback));
            on = shell_test::spin_until([&] { return p->fallbackEnabled(); }, 5000);
        }
        ASSERT_TRUE(on);
        p->changeFallbackProvider(ai_settings::LLMProvider::lmStudio);
        ASSERT_TRUE(shell_test::spin_until([&] {
            return named(page, "fallbackEndpointField")->isVisible();
        }));
        EXPECT_EQ(named(page, "fallbackEndpointField")->property("text").toString(),
                  "http://localhost:1234");
        scroll_to(page, named(page, "FallbackModelSection"));
        check_fit(w, page, 3, "fallback-lm-studio");
        EXPECT_TRUE(inside(w, named(page, "fallbackModelMenu")));
    }
}

// "Copy MCP Config" pressed with the pointer; the X clipboard read by xclip
// parses as JSON with the three "env" values. Then "ACE-Step Language
// Models" with its error box (back end down), its rows, and a download
// running: every control in view inside the window and under no other.
TEST(LiveLlmSettingsPage, TheMcpCardAndTheLanguageModelsInTheRealWindow) {
    using namespace llm_settings_live;
    ASSERT_TRUE(shell_test::spin_until([] { return QAccessible::isActive(); }, 30000))
        << "no accessibility bus";
    if (QStandardPaths::findExecutable("xclip").isEmpty()) GTEST_SKIP() << "no xclip";
    FreshStores stores;
    DoubleBackEnd double_(
        stores,
        R"(on list_available_models result {"b-model":{"name":"Model B","size_gb":2,"description":"A larger planner","installed":true},)"
        R"("a-model":{"name":"Model A","size_gb":1.456,"description":"A small planner","installed":false}})"
        "\n" R"(on download_model result {"status":"ok"})" "\non download_model hold\n");
    {
        LlmTab tab;
        auto& app = tab.app;
        app.llmSettings.setPrimaryProvider(ai_settings::LLMProvider::openrouter);
        app.llmSettings.setAceStepServerURL("http://gen.local:8001");
        app.llmSettings.setAceStepServerAPIKey("sk-\"live\"");
        app.backend.stop();
        open_llm_tab(app, tab.w, tab.page, tab.p);
        if (HasFatalFailure()) return;
        auto [w, page, p] = tab.opened();

        auto* copy = named(page, "copyMcpConfig");
        scroll_to(page, named(page, "McpIntegrationCard"));
        QTest::qWait(100);
        ASSERT_TRUE(click_at(copy));
        QProcess read;
        read.start("sh", {"-c", "xclip -o -selection clipboard | python3 -m json.tool"});
        ASSERT_TRUE(shell_test::spin_until(
            [&] { return read.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(read.exitCode(), 0) << read.readAllStandardError().toStdString();
        const QString shown = QString::fromUtf8(read.readAllStandardOutput());
        EXPECT_TRUE(shown.contains("\"LLM_PROVIDER\": \"openrouter\"")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("\"ACE_STEP_SERVER_URL\": \"http://gen.local:8001\""));
        EXPECT_TRUE(shown.contains("\"ACE_STEP_SERVER_API_KEY\": \"sk-\\\"live\\\"\""));
        check_fit(w, page, 3, "mcp-card");
        EXPECT_TRUE(inside(w, copy));

        auto* section = named(page, "AceStepLanguageModelsSection");
        ASSERT_TRUE(shell_test::spin_until([&] { return p->languageModels()->aceSectionState() == "error"; }));
        scroll_to(page, section);
        check_fit(w, page, 3, "mcp-and-models-error");
        EXPECT_TRUE(inside(w, named(page, "aceRetry")));

        app.backend.start(app.llmSettings.getEnvironmentVariables());
        ASSERT_TRUE(shell_test::spin_until([&] { return app.backend.isConnected(); }, 60000));
        ASSERT_TRUE(click_at(named(page, "aceRetry")));
        ASSERT_TRUE(shell_test::spin_until([&] { return p->languageModels()->aceSectionState() == "rows"; }));
        QTest::qWait(100);
        scroll_to(page, section);
        check_fit(w, page, 3, "models-rows");
        auto* a = named(page, "aceRow:a-model");
        ASSERT_TRUE(a);
        ASSERT_TRUE(click_at(named(a, "downloadButton")));
        ASSERT_TRUE(shell_test::spin_until([&] { return named(a, "downloadingMark")->isVisible(); }));
        EXPECT_TRUE(named(page, "aceBannerBox")->isVisible());
        scroll_to(page, section);
        check_fit(w, page, 3, "models-downloading");
        EXPECT_TRUE(inside(w, named(a, "downloadingMark")));
        app.backend.stop();
    }
}

// "Account" signed in, then signed out by the pointer; "Publishing Server"
// tested against a loopback double (a success line) and an address that is
// not valid (a failure line): every control in view inside the window and
// under no other, the pictures kept.
TEST(LiveLlmSettingsPage, TheAccountAndThePublishingServerInTheRealWindow) {
    using namespace llm_settings_live;
    ASSERT_TRUE(shell_test::spin_until([] { return QAccessible::isActive(); }, 30000))
        << "no accessibility bus";
    FreshStores stores;
    velkor::testing::EndpointDouble server;
    server.script("/api/health", {velkor::testing::status_reply(
                                     200, "OK", R"({"service":"velkor-publish"})", "application/json")});
    {
        LlmTab tab;
        auto& app = tab.app;
        app.publisherStore.setAccountForTesting("Ada Lovelace", "ada@example.net");
        app.publisherStore.setAuthStateForTesting(publisher::AuthState::authenticated("u1"));
        open_llm_tab(app, tab.w, tab.page, tab.p);
        if (HasFatalFailure()) return;
        auto [w, page, p] = tab.opened();

        auto* account = named(page, "AccountSection");
        ASSERT_TRUE(account);
        ASSERT_TRUE(shell_test::spin_until([&] { return p->account()->accountSignedIn(); }));
        app.llmSettings.setPublishServerURL("http://127.0.0.1:" + QString::number(server.port()));
        scroll_to(page, account);
        QTest::qWait(100);
        ASSERT_TRUE(click_at(named(page, "testPublishServer")));
        ASSERT_TRUE(shell_test::spin_until([&] {
            return p->publishing()->publishServerTestResult() ==
                   "✓ Publishing server is reachable (velkor-publish)";
        }));
        scroll_to(page, account);
        check_fit(w, page, 3, "account-signed-in-server-ok");
        EXPECT_TRUE(inside(w, named(page, "signOut")));

        ASSERT_TRUE(click_at(named(page, "signOut")));
        ASSERT_TRUE(shell_test::spin_until([&] { return !p->account()->accountSignedIn(); }));
        app.llmSettings.setPublishServerURL("server.local");
        ASSERT_TRUE(click_at(named(page, "testPublishServer")));
        ASSERT_TRUE(shell_test::spin_until([&] {
            return p->publishing()->publishServerTestResult() == "✗ The server address is not valid.";
        }));
        QTest::qWait(100);
        scroll_to(page, account);
        check_fit(w, page, 3, "account-signed-out-server-invalid");
        EXPECT_TRUE(inside(w, named(page, "orbanthSignInButton")));
    }
}

// "ACE-Step Configuration" not installed with a cloud mode and no key (the
// warning), then installed by Auto-Detect pressed with the pointer (a home
// folder holding "ACE-Step-1.5"); the "DiT Models" card while a download
// runs: every control in view inside the window and under no other, the
// pictures kept.
TEST(LiveLlmSettingsPage, TheGenerationEngineSectionInTheRealWindow) {
    using namespace llm_settings_live;
    ASSERT_TRUE(shell_test::spin_until([] { return QAccessible::isActive(); }, 30000))
        << "no accessibility bus";
    FreshStores stores;
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.filePath("ACE-Step-1.5/checkpoints/acestep-v15-turbo")));
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    {
        LlmTab tab;
        auto& app = tab.app;
        app.llmSettings.setAceStepPath("");
        app.llmSettings.setAceCloudAPIKey("");
        app.llmSettings.setGenerationMode(ai_settings::GenerationMode::cloudOnly);
        app.backend.stop();
        open_llm_tab(app, tab.w, tab.page, tab.p);
        if (HasFatalFailure()) return;
        auto [w, page, p] = tab.opened();

        auto* section = named(page, "GenerationEngineSection");
        ASSERT_TRUE(section);
        scroll_to(page, section);
        QTest::qWait(100);
        EXPECT_TRUE(named(page, "cloudKeyWarning")->isVisible());
        EXPECT_TRUE(named(page, "installAceStep")->isVisible());
        EXPECT_FALSE(named(page, "testAceStep")->isEnabled());
        check_fit(w, page, 5, "engine-not-installed-cloud-warning");
        scroll_to(page, named(page, "generationModeCard"));
        QTest::qWait(100);
        check_fit(w, page, 3, "engine-mode-warning-dit-not-installed");
        EXPECT_TRUE(named(page, "ditNotInstalled")->isVisible());

        scroll_to(page, section);
        QTest::qWait(100);
        ASSERT_TRUE(click_at(named(page, "autoDetectAceStep")));
        ASSERT_TRUE(shell_test::spin_until([&] { return p->engine()->aceStepInstalled(); }));
        EXPECT_EQ(app.llmSettings.aceStepPath(), home.filePath("ACE-Step-1.5"));
        EXPECT_EQ(app.llmSettings.primaryProvider(), ai_settings::LLMProvider::mlxLocal);
        QTest::qWait(100);
        scroll_to(page, section);
        check_fit(w, page, 5, "engine-installed");
        EXPECT_FALSE(named(page, "installAceStep")->isVisible());
        EXPECT_TRUE(named(page, "aceStepLocation")->isVisible());

        // A download under way, as the model store reports one.
        auto& downloads = p->downloads();
        downloads.startDiTDownload("acestep-v15-xl-turbo");
        downloads.setDitDownloadProgress(std::string("Downloading XL Turbo (4B)..."));
        auto* card = named(page, "DiTModelsCard");
        scroll_to(page, card);
        QTest::qWait(150);
        ASSERT_TRUE(click_at(named(page, "refreshDiTModels")));
        QTest::qWait(100);
        scroll_to(page, card);
        EXPECT_TRUE(named(page, "ditProgressSpinner")->isVisible());
        EXPECT_TRUE(named(page, "ditRow_acestep-v15-turboDownloaded")->isVisible());
        EXPECT_TRUE(named(page, "ditRow_acestep-v15-xl-turboSpinner")->isVisible());
        EXPECT_FALSE(named(page, "ditRow_acestep-v15-baseDownload")->isEnabled());
        check_fit(w, page, 3, "dit-downloading");
        downloads.completeDiTDownload("acestep-v15-xl-turbo", false, std::string("stopped"));
    }
    qputenv("HOME", realHome);
}
