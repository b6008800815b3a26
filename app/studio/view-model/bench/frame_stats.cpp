// The cost of recording one draw with a full record, and of the summaries
// the frame-time readout (600 samples, every 0.25 s) and the end of a sweep
// (2,400) ask for.

#include <benchmark/benchmark.h>

#include "velkor/studio/view_model/frame_stats.hpp"

namespace {

using velkor::studio::StudioFrameStats;

void BM_RecordDrawFullRecord(benchmark::State& state) {
    double clock = 0;
    StudioFrameStats stats([&] { return clock; }, [] { return 0.0; },
                           [](std::string_view) { return std::nullopt; });
    for (int i = 0; i < 2400; ++i) {
        clock += 0.016;
        stats.recordDraw(clock - 0.002, true);
    }
    for (auto _ : state) {
        clock += 0.016;
        stats.recordDraw(clock - 0.002, true);
    }
}
BENCHMARK(BM_RecordDrawFullRecord);

void BM_Summary(benchmark::State& state) {
    double clock = 0;
    StudioFrameStats stats([&] { return clock; }, [] { return 0.0; },
                           [](std::string_view) { return std::nullopt; });
    for (int i = 0; i < 2400; ++i) {
        clock += 0.010 + 0.001 * (i % 13);
        stats.recordDraw(clock - 0.002, true);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(stats.summary(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_Summary)->Arg(600)->Arg(2400);

}  // namespace

BENCHMARK_MAIN();
