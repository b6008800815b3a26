// Expanding the Create form's Advanced Parameters, the whole form loaded
// offscreen: from the click on the section's header to the next frame
// (`frameSwapped`), the fourteen cards of the section and its two
// sub-sections made at once, against the 16.7 ms of one frame at 60 Hz.
// Median and 99th percentile; collapsed again between the clicks, unmeasured.
// No outside peer.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/create/music_parameters_model.hpp"

namespace {

using namespace velkor;

// Depth-first search of the visual tree: each child's own name is tested before its subtree, and
// `from` itself is never tested. Returns nullptr when nothing below `from` has the name.
QQuickItem* findItem(QQuickItem* from, const QString& name) {
    for (QQuickItem* child : from->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* i = findItem(child, name)) return i;
    }
    return nullptr;
}

// Returns whether a frame was swapped within two seconds of the click. `took` gets the elapsed
// milliseconds even on a timeout, so it means something only when the result is true; null is
// accepted for clicks that are not measured.
bool clickAndWaitForFrame(QQuickWindow* window, QQuickItem* target, double* took) {
    const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QEventLoop frame;
    bool drawn = false;
    // Connected before the click so its frame cannot be missed. The queued connection runs the
    // lambda on this thread from inside `frame.exec()`: a swap signalled during the click itself
    // would otherwise call `quit()` before the loop runs, and that quit would be lost.
    auto swapped = QObject::connect(window, &QQuickWindow::frameSwapped, &frame, [&] {
        drawn = true;
        frame.quit();
    }, Qt::QueuedConnection);
    // The loop is the timer's context object, so a timer still pending when the frame arrives dies
    // with the loop.
    QTimer::singleShot(2000, &frame, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    // Through the window system's input path, as a real click arrives.
    QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
    frame.exec();
    if (took) *took = double(t.nsecsElapsed()) / 1e6;
    QObject::disconnect(swapped);
    return drawn;
}

void BM_ExpandAdvancedParametersToFrame(benchmark::State& state) {
    QQmlEngine engine;
    create::MusicParametersModel parameters;
    ai_settings::LLMProviderSettings settings;
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport Velkor.Create\n"
              "Window {\n width: 1280; height: 2400; visible: true\n"
              " required property QtObject params\n required property QtObject settings\n"
              " ParameterControlsView { anchors.fill: parent; parameters: params\n"
              "  isEnhancingCaption: false; availableWidth: width\n"
              "  llmSettings: settings; modelAvailability: null; library: null }\n}\n",
              QUrl("qrc:/bench/advanced.qml"));
    // Required properties must be supplied at creation. The models and the engine are declared
    // before `made`, so they are destroyed after the window that uses them.
    std::unique_ptr<QObject> made(c.createWithInitialProperties(
        {{"params", QVariant::fromValue<QObject*>(&parameters)},
         {"settings", QVariant::fromValue<QObject*>(&settings)}}));
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (!window) {
        state.SkipWithError(c.errorString().toUtf8().constData());
        return;
    }
    QQuickItem* header = findItem(window->contentItem(), "advancedParametersHeader");
    if (!header) {
        state.SkipWithError("no Advanced Parameters header");
        return;
    }
    window->requestActivate();
    // Lets the frames of loading and activation pass, so that the first click is not credited with
    // one of them.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();

    std::vector<double> ms;
    for (auto _ : state) {
        double took = 0;
        // A swapped frame alone does not prove the section opened, so an item that appears only
        // when expanded is looked up too. The lookup comes after the time was taken and is not
        // part of it.
        if (!clickAndWaitForFrame(window, header, &took) ||
            !findItem(window->contentItem(), "negativePromptEditor")) {
            state.SkipWithError("the click did not expand the section");
            return;
        }
        // Manual time is given in seconds, `took` is in milliseconds.
        state.SetIterationTime(took / 1000.0);
        ms.push_back(took);
        clickAndWaitForFrame(window, header, nullptr);  // collapse, unmeasured
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        // With 100 samples the index is min(99, 9900 / 100) = 99, the slowest click; the median is
        // ms[50], the upper of the two middle values. The emptiness check keeps `size() - 1` from
        // wrapping.
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        state.counters["frame_ms"] = 1000.0 / 60.0;
    }
}
BENCHMARK(BM_ExpandAdvancedParametersToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
int main(int argc, char** argv) {
    // Must precede the QGuiApplication constructor, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
