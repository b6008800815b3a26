// The keys drawn at their largest (nine octaves, 2400 by 420, 20 lit) against
// a 60 Hz frame, the hit test each pointer move runs, and a sounding report
// of all 128 pitches through the controller.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <ctime>
#include <vector>

#include "offscreen_frames.hpp"

#include "velkor/foundation/scheduler.hpp"
#include "velkor/studio/keyboard/keyboard_controller.hpp"
#include "velkor/studio/keyboard/keyboard_draw.hpp"
#include "velkor/studio/keyboard/keyboard_math.hpp"

namespace velkor::studio {
namespace {

double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void report(benchmark::State& state, double cpu0, int n, double budgetMs) {
    const double ours = n > 0 ? (process_cpu_ms() - cpu0) / n : 0;
    state.counters["ours_ms"] = ours;
    state.counters["budget_ms"] = budgetMs;
    state.counters["ratio"] = ours / budgetMs;
}

void BM_DrawNineOctaves(benchmark::State& state) {
    std::set<int> lit;
    for (int p = 12; p < 120; p += 5)
        if (lit.size() < 20) lit.insert(p);
    const KeyboardFrame f{12, 9, QSizeF(2400, 420), KeyboardFrame::litOf(lit)};
    QImage img(2400, 420, QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    std::vector<double> each;
    const double cpu0 = process_cpu_ms();
    for (auto _ : state) {
        ++n;
        const double c = process_cpu_ms();
        img.fill(Qt::transparent);
        QPainter p(&img);
        drawKeyboard(p, f);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
        each.push_back(process_cpu_ms() - c);
    }
    // Half a frame: the rest of the window draws in the same one.
    report(state, cpu0, n, 8);
    if (!each.empty()) {
        state.counters["median_ms"] = bench_frames::percentile(each, 0.5);
        state.counters["p95_ms"] = bench_frames::percentile(each, 0.95);
        state.counters["p99_ms"] = bench_frames::percentile(each, 0.99);
    }
}
BENCHMARK(BM_DrawNineOctaves)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// One pointer move over nine octaves: black keys first, then white ones.
void BM_PitchAtPointerMove(benchmark::State& state) {
    const StudioKeyboardLayout l{12, 9, QSizeF(2400, 420)};
    int n = 0;
    double x = 0;
    const double cpu0 = process_cpu_ms();
    for (auto _ : state) {
        ++n;
        x = x >= 2399 ? 0.5 : x + 7.3;
        benchmark::DoNotOptimize(l.pitch(QPointF(x, 300)));
    }
    // A pointer move shares its frame with the drawing: a hundredth of one.
    report(state, cpu0, n, 0.167);
}
BENCHMARK(BM_PitchAtPointerMove)->Unit(benchmark::kMicrosecond);

void BM_ObserveSounding128(benchmark::State& state) {
    foundation::VirtualScheduler clock;
    StudioKeyboardController k(nullptr, &clock);
    std::set<int> all;
    for (int p = 0; p < 128; ++p)
        all.insert(p);
    int n = 0;
    const double cpu0 = process_cpu_ms();
    for (auto _ : state) {
        ++n;
        k.observeSounding(all, clock.uptime());
        clock.advance(0.033);
    }
    // One report per poll: the poll's own budget.
    report(state, cpu0, n, 1.0);
}
BENCHMARK(BM_ObserveSounding128)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velkor::studio

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
