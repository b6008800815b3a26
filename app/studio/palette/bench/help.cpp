// The help's two costs: one catalogue lookup (every id, at every verbosity),
// and re-evaluating 500 help-carrying controls when the verbosity changes,
// against one 60 Hz frame (16.7 ms). Runs offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <QtQml/qqmlextensionplugin.h>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <memory>

#include "velkor/studio/palette/studio_help.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_Studio_PalettePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)

namespace {

using namespace velkor::studio;

constexpr double kFrameMs = 1000.0 / 60.0;

// Budget per call: one frame shared by the 500 controls of the second benchmark.
void BM_ResolveEveryId(benchmark::State& state) {
    std::vector<QString> ids;
    for (const auto& e : StudioHelpCatalog::entries())
        ids.push_back(e.id);
    const StudioHelpVerbosity verbosities[] = {
        StudioHelpVerbosity::teaching, StudioHelpVerbosity::terse, StudioHelpVerbosity::off};
    size_t n = 0;
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        for (const QString& id : ids) {
            auto r = StudioHelpCatalog::resolve(id, verbosities[n++ % 3]);
            benchmark::DoNotOptimize(r);
        }
    }
    const double calls = static_cast<double>(std::max<size_t>(n, 1));
    const double ours = static_cast<double>(t.nsecsElapsed()) / calls;
    const double budget = kFrameMs * 1e6 / 500;
    state.counters["ids"] = static_cast<double>(ids.size());
    state.counters["ours_ns_per_call"] = ours;
    state.counters["budget_ns_per_call"] = budget;
    state.counters["ratio"] = ours / budget;
}
BENCHMARK(BM_ResolveEveryId);

// 500 rectangles, each with a help tip over a catalogue id; every iteration
// flips the verbosity between "teaching" and "off" (which also writes every
// control's accessible description) and lets the scene polish.
void BM_VerbosityChangeOver500Controls(benchmark::State& state) {
    QTemporaryDir dir;
    velkor::foundation::SettingsDefaults defaults(dir.filePath("help.ini"));
    velkor::foundation::install_defaults(&defaults);
    StudioHelp::shared().setVerbosity("teaching");
    auto view = std::make_unique<QQuickView>();
    view->resize(1000, 800);
    QQmlComponent c(view->engine());
    c.setData(R"(
import QtQuick
import Velkor.Studio.Palette
Item {
    width: 1000; height: 800
    property var ids: []
    Flow {
        anchors.fill: parent
        Repeater {
            model: 500
            Rectangle {
                required property int index
                width: 40; height: 24
                StudioHelpTip { helpId: ids[index % ids.length] }
            }
        }
    }
}
)",
              QUrl(QStringLiteral("qrc:/velkor-bench/help.qml")));
    if (!c.isReady()) {
        state.SkipWithError(qPrintable(c.errorString()));
        return;
    }
    QStringList ids;
    for (const auto& e : StudioHelpCatalog::entries())
        ids << e.id;
    std::unique_ptr<QObject> rootObject(c.createWithInitialProperties({{"ids", ids}}));
    auto* root = qobject_cast<QQuickItem*>(rootObject.get());
    if (!root) {
        state.SkipWithError(qPrintable(c.errorString()));
        return;
    }
    view->setContent(QUrl(), nullptr, root);
    view->show();
    QCoreApplication::processEvents();
    bool off = false;
    double totalMs = 0;
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        off = !off;
        StudioHelp::shared().setVerbosity(off ? "off" : "teaching");
        QCoreApplication::processEvents();
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        totalMs += times.back();
    }
    const double ours = totalMs / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    std::sort(times.begin(), times.end());
    auto at = [&](double q) { return times[std::min(times.size() - 1, size_t(q * double(times.size())))]; };
    // A view's change is given half of a 60 Hz frame, as the studio's other views are.
    constexpr double kViewBudgetMs = 8;
    state.counters["ours_ms"] = ours;
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["p99_ms"] = at(0.99);
    state.counters["budget_ms"] = kViewBudgetMs;
    state.counters["ratio"] = at(0.95) / kViewBudgetMs;
    view->hide();
    rootObject.reset();
    view.reset();
    velkor::foundation::install_defaults(nullptr);
}
BENCHMARK(BM_VerbosityChangeOver500Controls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
