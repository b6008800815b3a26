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
#include <cmath>
#include <memory>
#include <stdexcept>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/shell/update_checker.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_AiSettingsPlugin)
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
    std::unique_ptr<shell::UpdateChecker> updates;
    QQmlEngine engine;
    QQmlComponent component{&engine};

    PageScene() {
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
        shell::UpdateCheckerSeams seams;
        seams.defaults = &defaults;
        seams.scheduler = &clock;
        seams.print = [](const std::string&) {};
        updates = std::make_unique<shell::UpdateChecker>(seams);
        foundation::install_log_sink([](const std::string&) {});
        foundation::install_defaults(&defaults);
        component.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.AiSettings\n"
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
    if (!presenter) throw std::runtime_error("no page presenter");
    presenter->setProperty("advancedSettingsExpanded", true);
    window->grabWindow();
    const QString key = "temperature_" + scene.settings.primaryModel();
    double totalMs = 0;
    long changes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 100; ++i) {
            presenter->setProperty("temperature", (i % 20) * 0.05);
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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
