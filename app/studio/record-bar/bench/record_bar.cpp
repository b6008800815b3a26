// The record bar's repaints and its per-poll update, each against the
// 16.7 ms of one frame at 60 Hz: the scope (120 samples, 900 × 40), the
// level meter's bar, and one poll of a recording snapshot whose meters move
// (only the meter, scope and timer faces change).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/studio/record_bar/draw.hpp"
#include "velkor/studio/record_bar/record_bar.hpp"
#include "velkor/studio/view_model/project_saver.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace {

using namespace velkor::studio;
using namespace velkor::engine_client;

constexpr double kFrameMs = 16.7;

// CPU time of the whole process, all threads together: a worker's work counts, time spent asleep
// or waiting does not.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// `t0` must come from `cpu_ms` just before the loop. The maximum avoids dividing by zero when no
// iteration ran. A mean of 1.67 ms gives a ratio of 0.1; above 1 the work overruns the frame.
void report(benchmark::State& state, double t0) {
    const double ours =
        (cpu_ms() - t0) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["ours_ms"] = ours;
    state.counters["budget_ms"] = kFrameMs;
    state.counters["ratio"] = ours / kFrameMs;
}

// Cleared before it is drawn, as the scene graph clears a painted item.
void BM_DrawInputScope(benchmark::State& state) {
    QImage img(900, 40, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> h(120);
    int tick = 0;
    const double t0 = cpu_ms();
    for (auto _ : state) {
        // Shifts the sine by one sample per pass, within 0 to 1, so each picture differs. This
        // refill is inside the measured time.
        for (size_t i = 0; i < h.size(); ++i)
            h[i] = 0.5 + 0.5 * std::sin(double(i + size_t(tick)) / 5.0);
        img.fill(Qt::transparent);
        QPainter p(&img);
        drawInputScope(p, QRectF(0, 0, 900, 40), h, true);
        // The painter must let go of the image before its pixels are read and before the next pass
        // opens a new one.
        p.end();
        benchmark::DoNotOptimize(img.constBits());
        ++tick;
    }
    report(state, t0);
}
// Makes the library's own CPU column count the whole process too, in line with `cpu_ms`.
BENCHMARK(BM_DrawInputScope)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_DrawInputLevelMeter(benchmark::State& state) {
    QImage img(150, 10, QImage::Format_ARGB32_Premultiplied);
    int tick = 0;
    const double t0 = cpu_ms();
    for (auto _ : state) {
        // Moves between 0.4 and 0.9. At tick 0 the frame is peak 0.4, RMS 0.32 and hold 0.45.
        const double f = 0.4 + 0.5 * std::fabs(std::sin(double(tick) / 9.0));
        img.fill(Qt::transparent);
        QPainter p(&img);
        drawInputLevelMeter(p, QRectF(0, 0, 150, 10), {f, f * 0.8, std::min(1.0, f + 0.05)});
        p.end();
        benchmark::DoNotOptimize(img.constBits());
        ++tick;
    }
    report(state, t0);
}
BENCHMARK(BM_DrawInputLevelMeter)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// One poll: the view model adopts a recording snapshot of 64 tracks, 50 clips
// each, whose input meter moved; the presenter derives its faces again.
void BM_PresenterPollMovingMeters(benchmark::State& state) {
    // Declared first, so that it outlives the saver and the view model, which keep its address.
    velkor::foundation::VirtualScheduler scheduler;
    velkor::foundation::install_scheduler(&scheduler);
    StudioProjectSaver saver{&scheduler};
    auto engine = std::make_shared<AsyncStudioEngine>(std::make_unique<StudioStandInEngine>());
    StudioViewModelSeams seams;
    seams.scheduler = &scheduler;
    seams.saver = &saver;
    StudioViewModel vm(engine, seams);
    StudioRecordBarPresenter bar;
    bar.setViewModel(&vm);

    StudioProjectSnapshot s;
    const auto mint = random_uuid_source();
    for (int t = 0; t < 64; ++t) {
        StudioTrackSnapshot track;
        track.id = mint();
        track.name = "Track " + std::to_string(t);
        track.armed = t == 0;
        for (int c = 0; c < 50; ++c) {
            StudioClipSnapshot clip;
            clip.id = mint();
            // Clips lie end to end: clip 1 starts at 3840, where clip 0 stops.
            clip.startTicks = int64_t(c) * 3840;
            clip.lengthTicks = 3840;
            track.clips.push_back(clip);
        }
        s.tracks.push_back(std::move(track));
    }
    s.transport.recording = true;
    s.transport.inputOpen = true;
    s.transport.recordingTrackID = s.tracks[0].id;
    s.inputDevices = {"Built-in", "USB"};
    StudioInputMeter meter;
    // Two channels, as the loop below writes to indexes 0 and 1 without checking.
    meter.channels = {{-20, -26}, {-24, -30}};
    s.inputMeter = meter;
    // The first adoption, with all tracks and clips new, happens before the clock starts, so the
    // loop measures only the later polls.
    vm.setSnapshot(s);
    const int controls0 = bar.controlsUpdates();
    int poll = 0;
    const double t0 = cpu_ms();
    for (auto _ : state) {
        ++poll;
        s.revision = uint64_t(poll);
        // Poll 1 gives a peak of -13 and an RMS of -19, poll 19 gives -31 and -37, and poll 20 is
        // back at -12 and -18. Consecutive polls therefore always differ, and the meter has to be
        // derived again.
        s.inputMeter->peakDB = -12 - poll % 20;
        s.inputMeter->rmsDB = -18 - poll % 20;
        s.inputMeter->capturedFrames = int64_t(poll) * 1600;
        s.inputMeter->channels[0].peakDB = -12 - poll % 20;
        s.inputMeter->channels[1].peakDB = -14 - poll % 20;
        vm.setSnapshot(s);
    }
    report(state, t0);
    // Checks the result as well as the time: only meter values, the frame count and the revision
    // changed, so any update of the controls since `controls0` marks the benchmark as failed.
    if (bar.controlsUpdates() != controls0) state.SkipWithError("a moving meter changed controls");
    // The installed pointer refers to a local, so it is cleared before the function returns.
    velkor::foundation::install_scheduler(nullptr);
}
BENCHMARK(BM_PresenterPollMovingMeters)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that a QGuiApplication lives through all the runs. Qt
// takes its own options out of argv first, then the benchmark library reads the rest.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
