// What the canvases pay per draw, and what the frame-time readout pays per refresh.
#include <benchmark/benchmark.h>

#include "velkor/studio/view_model/frame_stats.hpp"
#include "velkor/studio/window/frame_hud.hpp"

namespace {

using velkor::studio::StudioFrameStats;

void BM_RecordDraw(benchmark::State& state) {
    double now = 0;
    StudioFrameStats stats([&now] { return now; });
    // Full from the start, so every draw also trims the oldest samples.
    for (int i = 0; i < 2400; ++i) {
        now += 0.016;
        stats.recordDraw(now - 0.004, true);
    }
    for (auto _ : state) {
        now += 0.016;
        stats.recordDraw(now - 0.004, true);
    }
    state.SetLabel("ns per draw");
}
BENCHMARK(BM_RecordDraw);

void BM_SummaryWindow600Of2400(benchmark::State& state) {
    double now = 0;
    StudioFrameStats stats([&now] { return now; });
    for (int i = 0; i < 2400; ++i) {
        now += 0.012 + 0.008 * ((i * 7919) % 101) / 100.0;
        stats.recordDraw(now - 0.003, true);
    }
    for (auto _ : state) {
        auto s = stats.summary(600);
        benchmark::DoNotOptimize(s);
        auto lines = velkor::studio::hud_lines(s, false, std::nullopt);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_SummaryWindow600Of2400)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
