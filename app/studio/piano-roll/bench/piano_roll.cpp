// Frame build and draw of a 2,000-note clip (all visible, and 200 visible),
// the provisional notes of a 500-note move, and the hit test and culling.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "velkor/studio/piano_roll/piano_roll_draw.hpp"

namespace velkor::studio {
namespace {

std::vector<StudioNote> bench_notes(int n, int64_t spacing) {
    std::vector<StudioNote> out;
    for (int i = 0; i < n; ++i)
        out.push_back({"n" + std::to_string(i), i * spacing, spacing * 2,
                       static_cast<uint8_t>(40 + i % 40), 20 + i % 100});
    return out;
}

StudioPianoRollLayout bench_layout(double px) {
    StudioPianoRollLayout l;
    l.pxPerTick = px;
    l.rowHeight = 6;
    l.scrollY = 6 * (127 - 85);
    l.size = {1400, 420};
    return l;
}

double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// 2,000 notes over 64 bars; at 1/180 point per tick all of them show, at
// 0.05 about 200 do. Each frame is built and painted as the view paints it
// (through its kept picture), or today's way (drawn whole); between frames
// nothing changes, the playhead moves (the transport plays), or the view
// scrolls by a point (everything moves). Ours is the process's CPU per frame.
enum class Change { nothing, playhead, scroll, scrollDown, zoom };
void frame(benchmark::State& state, Change change, bool today) {
    const double px = state.range(0) == 0 ? 1.0 / 180 : 0.05;
    const auto notes = bench_notes(2000, 120);
    NoteIDSet selected;
    for (int i = 0; i < 2000; i += 10)
        selected.insert("n" + std::to_string(i));
    StudioNoteDragState drag;
    QImage img(1400, 420, QImage::Format_ARGB32_Premultiplied);
    PianoRollLayerCache layers;
    size_t visible = 0;
    int n = 0;
    std::vector<double> frameMs;
    const double cpu0 = process_cpu_ms();
    for (auto _ : state) {
        const double frame0 = process_cpu_ms();
        ++n;
        PianoRollFrame f;
        f.layout = bench_layout(px);
        // A wheel step of zoom a frame, in for 100 frames and out for 100.
        if (change == Change::zoom)
            f.layout.pxPerTick = px * std::pow(1.0035, n % 200 < 100 ? n % 100 : 100 - n % 100);
        if (change == Change::scroll) f.layout.scrollTicks = static_cast<int64_t>((n % 1000) / px);
        // A point up or down a frame, over about three octaves of rows.
        if (change == Change::scrollDown)
            f.layout.scrollY += static_cast<double>(n % 400 < 200 ? n % 200 : 200 - n % 200) - 100;
        f.hasSession = true;
        f.clipLengthTicks = 3840 * 64;
        f.notes = display_notes(notes, drag);
        f.visible = f.layout.culled(f.notes, 0);
        f.selection = selected;
        f.barGrid = make_bar_grid({4, 4}, 0);
        if (change == Change::playhead) f.playheadTicks = 40 * n;
        QPainter p(&img);
        if (today)
            drawPianoRoll(p, f);
        else
            paintPianoRoll(p, f, layers);
        p.end();
        visible = f.visible.size();
        frameMs.push_back(process_cpu_ms() - frame0);
    }
    const double ours =
        (process_cpu_ms() - cpu0) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["visible"] = static_cast<double>(visible);
    state.counters["ours_ms"] = ours;
    state.counters["budget_ms"] = 8;
    state.counters["ratio"] = ours / 8;
    // The frames' own process CPU: median, 95th and 99th percentile.
    std::sort(frameMs.begin(), frameMs.end());
    for (const auto& [name, q] :
         {std::pair{"p50_ms", 0.50}, std::pair{"p95_ms", 0.95}, std::pair{"p99_ms", 0.99}})
        if (!frameMs.empty())
            state.counters[name] = frameMs[std::min(
                frameMs.size() - 1,
                static_cast<size_t>(std::ceil(q * static_cast<double>(frameMs.size()))) - 1)];
}
void BM_FrameBuildAndDraw(benchmark::State& state) {
    frame(state, Change::nothing, false);
}
BENCHMARK(BM_FrameBuildAndDraw)
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
void BM_FrameBuildAndDrawToday(benchmark::State& state) {
    frame(state, Change::nothing, true);
}
BENCHMARK(BM_FrameBuildAndDrawToday)
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
void BM_FramePlaying(benchmark::State& state) {
    frame(state, Change::playhead, false);
}
BENCHMARK(BM_FramePlaying)->Arg(0)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
void BM_FrameScrolling(benchmark::State& state) {
    frame(state, Change::scroll, false);
}
BENCHMARK(BM_FrameScrolling)->Arg(0)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
void BM_FrameScrollingDown(benchmark::State& state) {
    frame(state, Change::scrollDown, false);
}
BENCHMARK(BM_FrameScrollingDown)->Arg(0)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
void BM_FrameZooming(benchmark::State& state) {
    frame(state, Change::zoom, false);
}
// Two whole runs in and out, so that every run zooms through the same frames.
BENCHMARK(BM_FrameZooming)
    ->Arg(0)
    ->Iterations(400)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void BM_DisplayNotesMoving500(benchmark::State& state) {
    const auto notes = bench_notes(2000, 120);
    StudioNoteDragState drag;
    drag.kind = StudioNoteDragKind::move;
    drag.originals.assign(notes.begin(), notes.begin() + 500);
    drag.moveDelta = {240, 1};
    for (auto _ : state)
        benchmark::DoNotOptimize(display_notes(notes, drag));
}
BENCHMARK(BM_DisplayNotesMoving500)->Unit(benchmark::kMicrosecond);

void BM_HitTest2000(benchmark::State& state) {
    const auto notes = bench_notes(2000, 120);
    const auto l = bench_layout(0.05);
    const NoteIDSet selected{"n5", "n77"};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            StudioPianoRollGeometry::hitTest(notes, selected, l, 0, QPointF(700, 200)));
}
BENCHMARK(BM_HitTest2000)->Unit(benchmark::kMicrosecond);

void BM_Culled2000(benchmark::State& state) {
    const auto notes = bench_notes(2000, 120);
    const auto l = bench_layout(0.05);
    for (auto _ : state)
        benchmark::DoNotOptimize(l.culled(notes, 0));
}
BENCHMARK(BM_Culled2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velkor::studio

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
