// The Create tab's queue panel in an offscreen window over a queue of 1,000
// waiting and 1,000 finished jobs and one generating: the time from one
// progress report to the frame that shows it (median and 99th percentile,
// against the 16.7 ms of one frame at 60 Hz), and from "Clear Finished" of
// the 1,000 finished jobs to the next frame. No outside peer.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "offscreen_frames.hpp"
#include "velkor/create/queue_panel_presenter.hpp"
#include "velkor/create/workspace_rules.hpp"
#include "velkor/generation/generation_queue.hpp"

// Both benchmarks change a filled `GenerationQueue` and time how long the change takes to reach a
// frame of the QML view bound to it. `Panel` builds the jobs and the window, and counts swapped
// frames in `frames`. A sample starts a clock, changes the queue and turns the event loop until
// that count moves, so the view's updating and the drawing are both inside it. The progress run
// shares one `Panel` among its samples, while the clearing run builds a new one each time because
// clearing uses up the finished jobs.
Q_IMPORT_QML_PLUGIN(Velkor_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Library_ViewPlugin)

namespace {

using namespace velkor;
using namespace velkor::generation;
using namespace velkor::generation::params;

constexpr int kEach = 1000;
constexpr double kFrameMs = 1000.0 / 60.0;

// Members are destroyed from last to first, so the window goes before the engine that made it and
// the queue it is bound to. Keep the window declared after both.
struct Panel {
    GenerationQueue queue;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    int frames = 0;

    Panel() {
        std::vector<GenerationJob> jobs;
        const QUuid session = QUuid::createUuid();
        MusicParameters p;
        auto add = [&](int i, GenerationJobStatus s) {
            auto j = GenerationJob::make("v" + std::to_string(i), create::versionLabel(i), p,
                                         session, GenerationTarget::local);
            j.status = std::move(s);
            jobs.push_back(std::move(j));
        };
        // `n` runs on through all three groups, so no id repeats: finished jobs take v0 to v999,
        // the generating one v1000 and the waiting ones v1001 to v2000. Every third finished job
        // from v0 on is failed, which makes 334 failed and 666 completed.
        int n = 0;
        for (int i = 0; i < kEach; ++i)
            add(n++, i % 3 ? GenerationJobStatus::completed()
                           : GenerationJobStatus::failed("Server error (-32000): out of memory"));
        add(n++, GenerationJobStatus::generating(0));
        for (int i = 0; i < kEach; ++i)
            add(n++, GenerationJobStatus::queued());
        queue.jobs().append(std::move(jobs));

        QQmlComponent c(&engine);
        c.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Create\n"
            "ApplicationWindow { id: win; width: 1280; height: 800; visible: true\n"
            " required property QtObject queue\n"
            " GenerationQueueView { x: 24; y: 24; width: 1232; availableWidth: 1232;"
            " generationQueue: win.queue } }\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/bench_queue_panel.qml"));
        // The root declares `queue` as required, so it must be given at creation; setting it
        // afterwards would be too late.
        window.reset(qobject_cast<QQuickWindow*>(
            c.createWithInitialProperties({{"queue", QVariant::fromValue<QObject*>(&queue)}})));
        if (!window) {
            std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
            std::abort();
        }
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(),
                         [this] { ++frames; });
        // The first frames carry the cost of building the view, so they are drawn here and not in
        // the first sample.
        nextFrame();
        nextFrame();
    }
    // Milliseconds until the next frame has been drawn.
    double nextFrame() {
        QElapsedTimer t;
        t.start();
        const int seen = frames;
        window->update();
        // The wait ends after 5 seconds without a frame, and the result is then about 5000 ms, not
        // a hang.
        while (frames == seen && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return double(t.nsecsElapsed()) / 1e6;
    }
};

using bench_frames::percentile;

void BM_QueuePanelProgressFrame(benchmark::State& state) {
    Panel panel;
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        // Steps run from 1 to 99 and wrap (98 gives 99, 99 gives 1), so two reports in a row never
        // carry the same progress.
        step = step % 99 + 1;
        QElapsedTimer t;
        t.start();
        panel.queue.updateActiveJobProgress(step, "diffusion", "step " + std::to_string(step));
        const int seen = panel.frames;
        while (panel.frames == seen && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["budget_ms"] = kFrameMs;
}
BENCHMARK(BM_QueuePanelProgressFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

void BM_QueuePanelClearFinishedFrame(benchmark::State& state) {
    std::vector<double> ms;
    for (auto _ : state) {
        // The reported time is the one handed to `SetIterationTime`; the pause keeps the building
        // of 2,001 jobs and a window out of the CPU time as well.
        state.PauseTiming();
        auto panel = std::make_unique<Panel>();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        panel->queue.clearCompleted();
        const int seen = panel->frames;
        while (panel->frames == seen && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
        state.PauseTiming();
        panel.reset();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["worst_ms"] = percentile(ms, 1.0);
    state.counters["budget_ms"] = kFrameMs;
}
BENCHMARK(BM_QueuePanelClearFinishedFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    return bench_frames::run_offscreen(argc, argv);
}
