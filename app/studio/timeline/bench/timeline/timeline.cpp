// Drawing speed of the arrangement: a frame of 64 tracks × 50 clips at
// 1600 × 900 (tiles cached, 200-note thumbnails) against its 8 ms (3 ms
// while only the playhead moves), the canvas's way and today's; bar lines at
// the widest zoom; the tile store at capacity; the note store's look-up and
// request for 500 clips.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <numeric>
#include <vector>

#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/engine_client_testing/studio_engine_double.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/studio/timeline/timeline_frame.hpp"
#include "velkor/studio/view_model/musical_time.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"

using namespace velkor;
using namespace velkor::engine_client;
using namespace velkor::studio;

namespace {

// Answers every tile with full peaks at once and every note session with 200 notes.
// The answers are made once, before any frame: the application's engine makes
// them on its own thread, not in the canvas's frame, so a frame here pays for
// what the canvas does with them (a copy handed over) and not for their making.
class BenchEngine final : public engine_client_testing::StudioEngineDouble,
                          public StudioNoteEngineProtocol {
  public:
    using StudioEngineDouble::send;
    BenchEngine() : peaks_(256) {
        for (int i = 0; i < 256; ++i)
            peaks_[i] = 0.2f + 0.6f * static_cast<float>((i * 37) % 100) / 100;
        session_.revision = 1;
        for (int i = 0; i < 200; ++i)
            session_.clip.notes.push_back(
                {std::to_string(i), i * 40, 30, static_cast<uint8_t>(48 + i % 24), (i * 13) % 128});
    }
    QFuture<std::optional<StudioWaveformTile>> waveformTile(StudioTileKey key) override {
        return QtFuture::makeReadyFuture(
            std::optional(StudioWaveformTile{key, peaks_, 120 << key.bucket}));
    }
    QFuture<std::optional<StudioNoteSessionSnapshot>> noteSession(
        Uuid clip, std::optional<uint64_t>) override {
        return QtFuture::makeReadyFuture(std::optional(session_));
    }
    QFuture<StudioCommandResult> send(StudioNoteCommand) override {
        return QtFuture::makeReadyFuture(StudioCommandResult{});
    }
    // Both seams' undo and redo.
    QFuture<bool> undo() override { return StudioEngineDouble::undo(); }
    QFuture<bool> redo() override { return StudioEngineDouble::redo(); }

  private:
    std::vector<float> peaks_;
    StudioNoteSessionSnapshot session_;
};

Uuid bench_id(int track, int clip) {
    Uuid u{};
    u.bytes[0] = static_cast<uint8_t>(track);
    u.bytes[1] = static_cast<uint8_t>(clip);
    u.bytes[15] = 1;
    return u;
}

StudioProjectSnapshot big_project() {
    StudioProjectSnapshot s;
    s.revision = 1;
    s.lengthBars = 400;
    for (int t = 0; t < 64; ++t) {
        StudioTrackSnapshot track;
        track.id = bench_id(t, 255);
        track.kind = static_cast<StudioStemKind>(t % 5);
        track.height = 40;
        for (int c = 0; c < 50; ++c) {
            StudioClipSnapshot clip;
            clip.id = bench_id(t, c);
            clip.name = "Clip " + std::to_string(c);
            clip.startTicks = c * 7680;
            clip.lengthTicks = 7000;
            clip.waveformSeed = static_cast<uint64_t>(t * 100 + c);
            clip.isMidi = (t % 4) == 3;
            clip.fadeInTicks = 480;
            track.clips.push_back(clip);
        }
        s.tracks.push_back(track);
    }
    return s;
}

void settle_bench() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

double cpu_ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double process_cpu_ms() { return cpu_ms(CLOCK_PROCESS_CPUTIME_ID); }

// The calling thread's own CPU: the frame's share on the GUI thread.
double thread_cpu_ms() { return cpu_ms(CLOCK_THREAD_CPUTIME_ID); }

// Ours (process CPU, every thread, per frame), the budget and their ratio,
// from this one run.
void report(benchmark::State& state, double cpuMs, double budgetMs) {
    const double ours = cpuMs / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["ours_ms"] = ours;
    state.counters["budget_ms"] = budgetMs;
    state.counters["ratio"] = ours / budgetMs;
}

// The frames' own process CPU: median, 95th and 99th percentile.
void report_tail(benchmark::State& state, std::vector<double> frameMs) {
    if (frameMs.empty()) return;
    std::sort(frameMs.begin(), frameMs.end());
    auto at = [&](double q) {
        const size_t i = static_cast<size_t>(std::ceil(q * static_cast<double>(frameMs.size()))) - 1;
        return frameMs[std::min(i, frameMs.size() - 1)];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["p99_ms"] = at(0.99);
}

enum class Change { nothing, scroll, scrollDown, playhead, following, zoom, zoomOut, zoomOutLanding };

// The canvas's frame: built with its build cache, painted through
// `paintTimeline` with its layer cache (or, for today's way, built and
// painted afresh). Between frames nothing changes, the view scrolls by a
// point (every clip moves), or the transport plays (the playhead moves, and
// the view with it once it follows).
// `scale`: device pixels a point, the painter scaled as a 2× screen's painted item scales it.
void canvas_frame(benchmark::State& state, Change change, bool today, double budgetMs,
                  double scale = 1) {
    auto engine = std::make_shared<BenchEngine>();
    StudioViewModel vm(engine);
    auto project = big_project();
    if (change == Change::playhead || change == Change::following) {
        project.transport.isPlaying = true;
        project.transport.capturedAtHostTime = 100;
    }
    // Past the view's middle: the view follows the playhead from the first frame.
    if (change == Change::following) project.transport.positionTicks = 60000;
    vm.setSnapshot(project);
    vm.setPxPerTick(0.02);  // 1600 points show about 10 clips per track
    vm.setScrollTicks(1000);
    const QSizeF size(1600, 900);
    TimelineBuildCache buildCache;
    TimelineLayerCache layers;
    TimelineFrameInputs in{100, 0, true, engine.get(), today ? nullptr : &buildCache};
    // Fill both stores first.
    for (int i = 0; i < 3; ++i) {
        (void)buildTimelineFrame(vm, size, in);
        settle_bench();
    }
    QImage target((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // The canvas has shown the project before the frames measured.
    {
        QPainter p(&target);
        p.scale(scale, scale);
        paintTimeline(p, buildTimelineFrame(vm, size, in), today ? nullptr : &layers);
    }
    int frame = 0;
    std::vector<double> frameMs;
    double settled = 0;  // landing's, between frames
    // The frames' CPU on the GUI thread (build, hand-off, wait) and on every
    // other thread (the paint on its pool thread, Qt's fill slices): where a
    // frame's CPU goes as the process is given more cores.
    double guiMs = 0;
    const double cpu0 = process_cpu_ms();
    for (auto _ : state) {
        // What the clips coming into view asked for lands between frames, as
        // the canvas's event loop takes the answers in; outside the frame's time.
        if (change == Change::zoomOutLanding) {
            const double settle0 = process_cpu_ms();
            settle_bench();
            settled += process_cpu_ms() - settle0;
        }
        const double frame0 = process_cpu_ms();
        const double gui0 = thread_cpu_ms();
        ++frame;
        // A point further on each frame.
        if (change == Change::scroll) vm.setScrollTicks(1000 + 50 * (frame % 4000));
        if (change == Change::scrollDown) vm.setScrollY(frame % 1000);
        // Playing, the playhead comes back to where it started every ten
        // seconds, before the view would follow it: however many frames a
        // run takes, every one is a frame of the playhead moving in view.
        if (change == Change::playhead) in.uptime = 100 + (frame % 600) / 60.0;
        if (change == Change::following) in.uptime = 100 + frame / 60.0;
        // A wheel step of zoom a frame about the view's middle, in for 100
        // frames and out for 100: every clip changes its width.
        if (change == Change::zoom) vm.zoom((frame / 100) % 2 ? 1 / 1.0035 : 1.0035, 800);
        // Its twin: out for 100 frames (more clips come into view) and back in.
        if (change == Change::zoomOut || change == Change::zoomOutLanding)
            vm.zoom((frame / 100) % 2 ? 1.0035 : 1 / 1.0035, 800);
        const TimelineFrame f = buildTimelineFrame(vm, size, in);
        QPainter p(&target);
        p.scale(scale, scale);
        paintTimeline(p, f, today ? nullptr : &layers);
        p.end();
        benchmark::DoNotOptimize(target.bits());
        const double gui1 = thread_cpu_ms();
        frameMs.push_back(process_cpu_ms() - frame0);
        guiMs += gui1 - gui0;
    }
    report(state, process_cpu_ms() - cpu0 - settled, budgetMs);
    const double frames = static_cast<double>(std::max<size_t>(frameMs.size(), 1));
    const double framesMs = std::accumulate(frameMs.begin(), frameMs.end(), 0.0);
    state.counters["gui_thread_ms"] = guiMs / frames;
    state.counters["other_threads_ms"] = (framesMs - guiMs) / frames;
    report_tail(state, std::move(frameMs));
    state.counters["fresh_paints"] = layers.freshPaints();
    state.counters["slid_paints"] = layers.slidPaints();
}
void BM_FrameBuildAndDraw(benchmark::State& state) {
    canvas_frame(state, Change::nothing, false, 8);
}
BENCHMARK(BM_FrameBuildAndDraw)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
void BM_FrameBuildAndDrawToday(benchmark::State& state) {
    canvas_frame(state, Change::nothing, true, 8);
}
BENCHMARK(BM_FrameBuildAndDrawToday)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
void BM_FramePlaying(benchmark::State& state) {
    canvas_frame(state, Change::playhead, false, 3);
}
BENCHMARK(BM_FramePlaying)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
void BM_FramePlayingToday(benchmark::State& state) {
    canvas_frame(state, Change::playhead, true, 3);
}
BENCHMARK(BM_FramePlayingToday)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
// On a screen of two device pixels a point.
void BM_FramePlaying2x(benchmark::State& state) {
    canvas_frame(state, Change::playhead, false, 3, 2);
}
BENCHMARK(BM_FramePlaying2x)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
// Played with the view following the playhead all along: the view moves on
// by part of a point a frame.
void BM_FramePlayingFollowed(benchmark::State& state) {
    canvas_frame(state, Change::following, false, 3);
}
BENCHMARK(BM_FramePlayingFollowed)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
// Every clip moves: nothing kept can be shown again.
void BM_FrameScrolling(benchmark::State& state) {
    canvas_frame(state, Change::scroll, false, 8);
}
BENCHMARK(BM_FrameScrolling)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
// A point further down each frame: every row moves up.
void BM_FrameScrollingDown(benchmark::State& state) {
    canvas_frame(state, Change::scrollDown, false, 8);
}
BENCHMARK(BM_FrameScrollingDown)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
// The zoom changes every clip's width: nothing kept can slide.
void BM_FrameZooming(benchmark::State& state) {
    canvas_frame(state, Change::zoom, false, 8);
}
BENCHMARK(BM_FrameZooming)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
void BM_FrameZoomingOut(benchmark::State& state) {
    canvas_frame(state, Change::zoomOut, false, 8);
}
BENCHMARK(BM_FrameZoomingOut)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
// The same with the tiles and notes of the clips coming into view landing
// between frames: the frame after they land takes them in.
void BM_FrameZoomingOutLanding(benchmark::State& state) {
    canvas_frame(state, Change::zoomOutLanding, false, 8);
}
BENCHMARK(BM_FrameZoomingOutLanding)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The frame painted on the calling thread, where the raster painter slices
// its fills across the pool.
void BM_FrameBuildAndDrawOnCaller(benchmark::State& state) {
    auto engine = std::make_shared<BenchEngine>();
    StudioViewModel vm(engine);
    vm.setSnapshot(big_project());
    vm.setPxPerTick(0.02);
    const QSizeF size(1600, 900);
    const TimelineFrameInputs in{100, 0, true, engine.get()};
    for (int i = 0; i < 3; ++i) {
        (void)buildTimelineFrame(vm, size, in);
        settle_bench();
    }
    QImage target(1600, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const TimelineFrame f = buildTimelineFrame(vm, size, in);
        QPainter p(&target);
        drawTimeline(p, f);
        p.end();
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_FrameBuildAndDrawOnCaller)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The two halves apart: resolving the frame, and painting a resolved one.
void BM_FrameBuildOnly(benchmark::State& state) {
    auto engine = std::make_shared<BenchEngine>();
    StudioViewModel vm(engine);
    vm.setSnapshot(big_project());
    vm.setPxPerTick(0.02);
    const TimelineFrameInputs in{100, 0, true, engine.get()};
    for (int i = 0; i < 3; ++i) {
        (void)buildTimelineFrame(vm, {1600, 900}, in);
        settle_bench();
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(buildTimelineFrame(vm, {1600, 900}, in));
}
BENCHMARK(BM_FrameBuildOnly)->Unit(benchmark::kMillisecond);

// The build alone while the view scrolls by a point a frame, with the build cache.
void BM_FrameBuildScrolling(benchmark::State& state) {
    auto engine = std::make_shared<BenchEngine>();
    StudioViewModel vm(engine);
    vm.setSnapshot(big_project());
    vm.setPxPerTick(0.02);
    vm.setScrollTicks(1000);
    TimelineBuildCache cache;
    const TimelineFrameInputs in{100, 0, true, engine.get(), &cache};
    for (int i = 0; i < 3; ++i) {
        (void)buildTimelineFrame(vm, {1600, 900}, in);
        settle_bench();
    }
    int frame = 0;
    for (auto _ : state) {
        vm.setScrollTicks(1000 + 50 * (++frame % 4000));
        benchmark::DoNotOptimize(buildTimelineFrame(vm, {1600, 900}, in));
    }
}
BENCHMARK(BM_FrameBuildScrolling)->Unit(benchmark::kMillisecond);

// A frame of the project with both stores filled, and an image to paint it on.
struct SettledFrame {
    std::shared_ptr<BenchEngine> engine = std::make_shared<BenchEngine>();
    StudioViewModel vm{engine};
    TimelineFrame f;
    QImage target{1600, 900, QImage::Format_ARGB32_Premultiplied};
    SettledFrame() {
        vm.setSnapshot(big_project());
        vm.setPxPerTick(0.02);
        const TimelineFrameInputs in{100, 0, true, engine.get()};
        for (int i = 0; i < 3; ++i) {
            (void)buildTimelineFrame(vm, {1600, 900}, in);
            settle_bench();
        }
        f = buildTimelineFrame(vm, {1600, 900}, in);
    }
};

void BM_FrameDrawOnly(benchmark::State& state) {
    SettledFrame s;
    for (auto _ : state) {
        QPainter p(&s.target);
        drawTimeline(p, s.f);
    }
}
BENCHMARK(BM_FrameDrawOnly)->Unit(benchmark::kMillisecond);

// One routine of the frame at a time.
void BM_FramePart(benchmark::State& state) {
    SettledFrame s;
    void (*parts[])(QPainter&, const TimelineFrame&) = {drawGrid, drawRows, drawRuler,
                                                        drawLoopStrip, drawPlayhead};
    for (auto _ : state) {
        QPainter p(&s.target);
        p.setRenderHint(QPainter::Antialiasing, true);
        parts[state.range(0)](p, s.f);
    }
}
BENCHMARK(BM_FramePart)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The same routines painted as the canvas paints them, on a pool thread
// (process CPU): where a frame painted afresh (a zoom) spends its time.
void BM_FramePartOnPool(benchmark::State& state) {
    SettledFrame s;
    void (*parts[])(QPainter&, const TimelineFrame&) = {drawGrid,      drawRows,     drawRuler,
                                                        drawLoopStrip, drawPlayhead, drawTimeline};
    const double cpu0 = process_cpu_ms();
    for (auto _ : state) {
        QPainter p(&s.target);
        paintOnPoolThread([&] {
            p.setRenderHint(QPainter::Antialiasing, true);
            parts[state.range(0)](p, s.f);
        });
    }
    report(state, process_cpu_ms() - cpu0, 8);
}
BENCHMARK(BM_FramePartOnPool)->DenseRange(0, 5)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_BarLinesWidestZoom(benchmark::State& state) {
    const auto grid = make_bar_grid({4, 4}, 0);
    // 1/960 points per tick over 1600 points: 1,536,000 ticks, 400 bars, stride 64.
    for (auto _ : state)
        benchmark::DoNotOptimize(StudioTimelineMath::barLines(grid, 0, 1536000, 64));
}
BENCHMARK(BM_BarLinesWidestZoom);

void BM_TileStoreAtCapacity(benchmark::State& state) {
    auto engine = std::make_shared<BenchEngine>();
    StudioWaveformTileStore store;
    int next = 0;
    for (; next < 768; ++next)
        store.request({1, 0, next}, *engine);
    settle_bench();
    for (auto _ : state) {
        // One new tile stored (evicting), then a frame's worth of hits.
        store.request({1, 0, next++}, *engine);
        settle_bench();
        for (int i = 0; i < 64; ++i)
            benchmark::DoNotOptimize(store.cachedPath({1, 0, next - 1 - i}));
    }
}
BENCHMARK(BM_TileStoreAtCapacity);

void BM_NoteStoreContentAndRequest500(benchmark::State& state) {
    BenchEngine engine;
    StudioMidiNoteStore store;
    for (int c = 0; c < 500; ++c)
        store.request(bench_id(1, c), 1, &engine, 0);
    settle_bench();
    double now = 1;
    for (auto _ : state) {
        for (int c = 0; c < 500; ++c) {
            benchmark::DoNotOptimize(store.content(bench_id(1, c)));
            store.request(bench_id(1, c), 1, &engine, now);
        }
        now += 0.016;
    }
}
BENCHMARK(BM_NoteStoreContentAndRequest500);

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
