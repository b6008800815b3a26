// Opening the "LLM & Models" page: from the tab's click to its first frame.
// Each iteration creates the page with every section present (the later ones
// as their placeholders) in a 1280 x 800 window, runs its appearance steps
// and grabs the window (a full software render and its read-back, offscreen).
// The back end is not running, so the checks fail at once, as on a first
// start. Counter: milliseconds from creation to the grabbed frame.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/settings/ai/llm_settings_presenter.hpp"
#include "velkor/shell/core/update_checker.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_Settings_AiPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Publisher_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Shell_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)

namespace {

using namespace velkor;
using Clock = std::chrono::steady_clock;

struct PageScene {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::VirtualScheduler clock;
    ai_settings::LLMProviderSettings settings;
    std::unique_ptr<shell::core::UpdateChecker> updates;
    QQmlEngine engine;
    QQmlComponent component{&engine};

    PageScene() {
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
        shell::core::UpdateCheckerSeams seams;
        seams.defaults = &defaults;
        seams.scheduler = &clock;
        seams.print = [](const std::string&) {};
        updates = std::make_unique<shell::core::UpdateChecker>(seams);
        foundation::install_log_sink([](const std::string&) {});
        foundation::install_defaults(&defaults);
        component.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Settings.Ai\n"
            "import Velkor.Shell.Core\n"
            "ApplicationWindow {\n id: win; width: 1280; height: 800; visible: true\n"
            " required property QtObject llm\n required property UpdateChecker updates\n"
            " LLMSettingsView { objectName: \"page\"; anchors.fill: parent; settings: win.llm;"
            " backend: null; updateChecker: win.updates }\n}\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/bench_ai_settings_page.qml"));
        if (!component.isReady()) throw std::runtime_error(component.errorString().toStdString());
    }
    ~PageScene() {
        foundation::install_log_sink({});
        foundation::install_defaults(nullptr);
    }

    std::unique_ptr<QQuickWindow> open() {
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
            {{"llm", QVariant::fromValue<QObject*>(&settings)},
             {"updates", QVariant::fromValue<QObject*>(updates.get())}})));
        if (!w) throw std::runtime_error(component.errorString().toStdString());
        return w;
    }
};

void BM_OpenPageToFirstFrame(benchmark::State& state) {
    PageScene scene;
    double totalMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto window = scene.open();
        const QImage frame = window->grabWindow();
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        state.PauseTiming();
        if (frame.isNull() || !window->findChild<QQuickItem*>("PublishingServerSection"))
            throw std::runtime_error("the page did not stand whole");
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["ms_to_first_frame"] = totalMs / double(state.iterations());
}
BENCHMARK(BM_OpenPageToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(40);

// A temperature slider drag over the open "Advanced Settings" group: 100
// value changes through the page's presenter, each storing the chat model's
// five keys in the settings file's store and updating the group's bindings.
// Counters: milliseconds per change, and that time against a 16.7 ms frame.
void BM_TemperatureDragOfOneHundredChanges(benchmark::State& state) {
    PageScene scene;
    auto window = scene.open();
    auto* page = window->findChild<QQuickItem*>("page");
    auto* presenter = page ? page->property("presenter").value<QObject*>() : nullptr;
    auto* advanced = presenter ? presenter->property("advanced").value<QObject*>() : nullptr;
    if (!advanced) throw std::runtime_error("no page presenter");
    advanced->setProperty("advancedSettingsExpanded", true);
    window->grabWindow();
    const QString key = "temperature_" + scene.settings.primaryModel();
    double totalMs = 0;
    long changes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 100; ++i) {
            advanced->setProperty("temperature", (i % 20) * 0.05);
            ++changes;
        }
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        state.PauseTiming();
        if (std::abs(scene.defaults.value(key).toDouble() - 0.95) > 1e-9)
            throw std::runtime_error("the last change was not stored");
        state.ResumeTiming();
    }
    const double perChange = totalMs / double(changes);
    state.counters["ms_per_change"] = perChange;
    state.counters["share_of_frame"] = perChange / 16.7;
}
BENCHMARK(BM_TemperatureDragOfOneHundredChanges)->Unit(benchmark::kMillisecond)->Iterations(30);

// One redraw of the "MLX Models (this computer)" section and the route card:
// eleven hub-cache probes, eleven memory reads and one route (two more probes
// of the router, the local provider having nothing usable), over a temporary
// home with two models in its cache. Drawing is not included. Counters:
// milliseconds per refresh, and that against a 16.7 ms frame.
void BM_RefreshLocalModelsAndRouteCard(benchmark::State& state) {
    QTemporaryDir tmp;
    const QString home = tmp.path() + "/home";
    for (const char* folder : {"models--mlx-community--Llama-3.2-3B-Instruct-4bit",
                               "models--mlx-community--gpt-oss-20b-MXFP4-Q8"})
        QDir().mkpath(home + "/.cache/huggingface/hub/" + folder);
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    long memoryReads = 0;
    ai_settings::LLMSettingsWorld world;
    world.environment = [] { return QProcessEnvironment(); };
    world.defaults = &defaults;
    world.physicalMemory = [&] {
        ++memoryReads;
        return std::uint64_t(16) << 30;
    };
    world.homeFolder = [home] { return home; };
    world.log = [](const std::string&) {};
    ai_settings::LLMProviderSettings settings(world);
    settings.setPrimaryProvider(ai_settings::LLMProvider::mlxLocal);
    settings.setPrimaryModel("mlx-community/Llama-3.2-3B-Instruct-4bit");
    settings::ai::LLMSettingsPresenter page;
    page.setSettings(&settings);
    if (page.mlx()->mlxModelRows()->rows().size() != 11 || !page.route()->routeRefused())
        throw std::runtime_error("the section or the card is not as set up");
    double totalMs = 0;
    for (auto _ : state) {
        memoryReads = 0;
        const auto t0 = Clock::now();
        page.mlx()->refreshLocalModels();
        page.route()->refreshRoute();
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        state.PauseTiming();
        if (memoryReads != 11) throw std::runtime_error("not one memory read per row");
        state.ResumeTiming();
    }
    const double perRefresh = totalMs / double(state.iterations());
    state.counters["ms_per_refresh"] = perRefresh;
    state.counters["share_of_frame"] = perRefresh / 16.7;
}
BENCHMARK(BM_RefreshLocalModelsAndRouteCard)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Typing a cloud key: 100 keystrokes into the primary key field of the open
// page with OpenRouter chosen, each one the store's field, the test button's
// `hasRequiredKeys`, the route card asked again and the sections' bindings.
// Drawing is not included. Counters: milliseconds per keystroke, and that
// against a 16.7 ms frame.
void BM_KeystrokeInACloudKeyField(benchmark::State& state) {
    PageScene scene;
    scene.settings.setPrimaryProvider(ai_settings::LLMProvider::openrouter);
    scene.settings.setPrimaryModel("anthropic/claude-3.5-haiku");
    auto window = scene.open();
    auto* page = window->findChild<QQuickItem*>("page");
    auto* presenter = page ? page->property("presenter").value<QObject*>() : nullptr;
    if (!presenter) throw std::runtime_error("no page presenter");
    window->grabWindow();
    double totalMs = 0;
    long keys = 0;
    for (auto _ : state) {
        QString typed;
        presenter->setProperty("primaryAPIKey", QString());
        const auto t0 = Clock::now();
        for (int i = 0; i < 100; ++i) {
            typed += QChar(u'a' + i % 26);
            presenter->setProperty("primaryAPIKey", typed);
            ++keys;
        }
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        state.PauseTiming();
        if (scene.settings.primaryAPIKey() != typed ||
            !presenter->property("canTestConnection").toBool())
            throw std::runtime_error("the keystrokes did not land");
        state.ResumeTiming();
    }
    const double perKey = totalMs / double(keys);
    state.counters["ms_per_keystroke"] = perKey;
    state.counters["share_of_frame"] = perKey / 16.7;
}
BENCHMARK(BM_KeystrokeInACloudKeyField)->Unit(benchmark::kMillisecond)->Iterations(20);

// One keystroke in the "ZAR Odozu Cloud (Free)" key field, which saves the
// whole store (settings file and every key) into the desktop's keyring: run
// it on a keyring of its own (app/foundation/tests/live_keychain.sh's way:
// a private session bus and an unlocked gnome-keyring-daemon). 20 keys an
// iteration through the page's presenter; the keyring must hold the last one
// typed. Counters: milliseconds per keystroke, and that against a 16.7 ms frame.
void BM_KeystrokeInTheCloudKeyFieldSavesTheStore(benchmark::State& state) {
    foundation::KeychainStore::install(nullptr);  // the desktop's keyring
    PageScene scene;
    auto window = scene.open();
    auto* page = window->findChild<QQuickItem*>("page");
    auto* presenter = page ? page->property("presenter").value<QObject*>() : nullptr;
    if (!presenter) throw std::runtime_error("no page presenter");
    window->grabWindow();
    foundation::QtKeychainSecretStore keyring;
    double totalMs = 0;
    long keys = 0;
    int round = 0;
    for (auto _ : state) {
        QString typed = QString::number(round++) + "-";
        const auto t0 = Clock::now();
        for (int i = 0; i < 20; ++i) {
            typed += QChar(u'a' + i % 26);
            presenter->property("engine").value<QObject*>()->setProperty("aceCloudAPIKey", typed);
            ++keys;
        }
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        state.PauseTiming();
        const auto stored = keyring.get("ace_cloud_api_key", ai_settings::LLMProviderSettings::service);
        if (!stored || stored->value_or("") != typed.toStdString())
            throw std::runtime_error("the keyring does not hold the typed key");
        state.ResumeTiming();
    }
    const double perKey = totalMs / double(keys);
    state.counters["ms_per_keystroke"] = perKey;
    state.counters["share_of_frame"] = perKey / 16.7;
}
BENCHMARK(BM_KeystrokeInTheCloudKeyFieldSavesTheStore)->Unit(benchmark::kMillisecond)->Iterations(10);

// A list reply of 500 generation language models from the back-end double to
// the drawn, sorted rows: "list_available_models" sent by the page, the
// double's reply read by the bridge, the presenter's sorted list model
// filled, and the section laid out and drawn in a 1280 x 800 window. The
// double answers every request alike, so after the first reply the rows are
// compared and left. Counters: milliseconds per reply, and that against a
// 16.7 ms frame.
void BM_FiveHundredModelsToDrawnRows(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string python = dir.path().toStdString() + "/python3";
    std::filesystem::create_symlink(VELKOR_BACKEND_DOUBLE, python);
    {
        std::ofstream scenario(python + ".scenario");
        scenario << "no-record\non list_available_models result {";
        for (int n = 0; n < 500; ++n)
            scenario << (n ? "," : "") << "\"model-" << (n * 7919) % 500 << "\":{\"name\":\"Model "
                     << n << "\",\"size_gb\":" << 1.0 + n * 0.01
                     << ",\"description\":\"A language model\",\"installed\":"
                     << (n % 3 == 0 ? "true" : "false") << "}";
        scenario << "}\n";
    }
    backend::BackendHost host = backend::BackendHost::system();
    host.env = [python](std::string_view n) -> std::optional<std::string> {
        if (n == "VELKOR_PYTHON") return python;
        if (n == "VELKOR_PYTHON_PROJECT_DIR") return std::string(VELKOR_BACKEND_FIXTURES);
        return std::nullopt;
    };
    host.home = dir.path().toStdString();
    PageScene scene;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &scene.clock};
    backend::DownloadManager downloads{dir.path().toStdString(), &scene.clock};
    backend::BackendViewModel bridge(
        backend::BackendViewModel::Seams{host, &scene.clock, &toasts, &downloads});
    bridge.start({});
    auto spin = [](const std::function<bool()>& done) {
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (Clock::now() > until) throw std::runtime_error("the double did not answer");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };
    spin([&] { return bridge.isConnected(); });
    auto window = scene.open();
    auto* page = window->findChild<QQuickItem*>("page");
    auto* presenter =
        page ? page->property("presenter").value<settings::ai::LLMSettingsPresenter*>() : nullptr;
    if (!presenter) throw std::runtime_error("no page presenter");
    presenter->setBackend(&bridge);
    window->grabWindow();
    double totalMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        presenter->languageModels()->loadAvailableModels();
        spin([&] { return !presenter->languageModels()->loadingModels(); });
        const QImage frame = window->grabWindow();
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        state.PauseTiming();
        if (frame.isNull() || presenter->languageModels()->availableModelIds().size() != 500 ||
            presenter->languageModels()->availableModelIds().front() != "model-0")
            throw std::runtime_error("the rows did not land sorted");
        state.ResumeTiming();
    }
    presenter->setBackend(nullptr);
    bridge.stop();
    const double perReply = totalMs / double(state.iterations());
    state.counters["ms_per_reply"] = perReply;
    state.counters["share_of_frame"] = perReply / 16.7;
}
BENCHMARK(BM_FiveHundredModelsToDrawnRows)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
