// What the automation lane costs per frame, and typed values per key press.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

#include "velkor/studio/kit/automation_lane.hpp"
#include "velkor/studio/kit/param_unit.hpp"

namespace {

using velkor::engine_client::StudioAutoPoint;
using velkor::engine_client::StudioAutoTarget;
using namespace velkor::studio::kit;

// One point every 960 ticks, with ids "p0", "p1" and so on. The values swing between -23 and +5,
// inside the volume scale of -24 to +6, so none is pinned to an edge.
std::vector<StudioAutoPoint> bench_points(int n) {
    std::vector<StudioAutoPoint> pts;
    pts.reserve(n);
    for (int i = 0; i < n; ++i)
        pts.push_back({"p" + std::to_string(i), int64_t(i) * 960, -9 + 14 * std::sin(i * 0.07)});
    return pts;
}

void lane_bench(benchmark::State& state, bool dragging) {
    // The frame holds only a span over this vector, so the vector has to live until the last
    // iteration.
    const std::vector<StudioAutoPoint> pts = bench_points(2000);
    QImage img(1600, 80, QImage::Format_ARGB32_Premultiplied);
    AutomationLaneFrame f;
    f.target = StudioAutoTarget::volume;
    f.points = pts;
    f.height = 80;
    f.width = 1600;
    // Fits the whole list into the width: neighbours are 0.8 px apart and the last point lands at
    // 1599.2, so no handle is skipped as off screen.
    f.pxPerTick = 1600.0 / (2000.0 * 960.0);
    // Takes the id of an existing point, so the lane copies and sorts the list on every frame. The
    // point moves from x = 800 to x = 400, onto the tick of p500.
    if (dragging) f.dragProvisional = StudioAutoPoint{"p1000", 500 * 960, 3};
    for (auto _ : state) {
        QPainter p(&img);
        drawAutomationLane(p, f);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetLabel("2,000 points, 1600 x 80; a frame is 16.7 ms");
}

void BM_DrawAutomationLane(benchmark::State& state) {
    lane_bench(state, false);
}
BENCHMARK(BM_DrawAutomationLane)->Unit(benchmark::kMicrosecond);

void BM_DrawAutomationLaneDragging(benchmark::State& state) {
    lane_bench(state, true);
}
BENCHMARK(BM_DrawAutomationLaneDragging)->Unit(benchmark::kMicrosecond);

void BM_ParseDecibels(benchmark::State& state) {
    const StudioParamUnit u = StudioParamUnit::decibels;
    const QString text = QStringLiteral(" -6.5 dB ");
    for (auto _ : state)
        benchmark::DoNotOptimize(u.parse(text, {-60, 12}));
}
BENCHMARK(BM_ParseDecibels);

void BM_ParseKilohertz(benchmark::State& state) {
    const StudioParamUnit u = StudioParamUnit::hertz;
    const QString text = QStringLiteral("1.2 kHz");
    for (auto _ : state)
        benchmark::DoNotOptimize(u.parse(text, {20, 20000}));
}
BENCHMARK(BM_ParseKilohertz);

void BM_SteppedDecibels(benchmark::State& state) {
    const StudioParamUnit u = StudioParamUnit::decibels;
    double v = 0.37;
    for (auto _ : state) {
        // Makes the compiler assume v may have changed, so the call below cannot be folded into a
        // constant.
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(u.stepped(v, 1, {-60, 12}));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SteppedDecibels);

void BM_SteppedHertz(benchmark::State& state) {
    const StudioParamUnit u = StudioParamUnit::hertz;
    double v = 440;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(u.stepped(v, 1, {20, 20000}));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SteppedHertz);

}  // namespace

// The lane's texts need fonts, hence a GUI application (offscreen unless told otherwise).
int main(int argc, char** argv) {
    // The platform plugin is chosen while the application object is constructed, so this has to
    // come first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Removes Qt's own options from argc and argv before the benchmark library parses what is
    // left.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
