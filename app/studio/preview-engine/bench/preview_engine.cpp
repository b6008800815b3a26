// What the studio's polling costs on the preview engine, against the poll
// period (33 ms), and a screen of waveform tiles against one frame (16.7 ms).
// Each benchmark prints ours (ms), the budget (ms) and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/preview_engine/mock_engine.hpp"

namespace {

using namespace velkor::engine_client;
using BenchClock = std::chrono::steady_clock;

constexpr double kPollBudgetMs = 33.0;
constexpr double kFrameBudgetMs = 16.7;

StudioMockEngine::Seams bench_seams(std::shared_ptr<double> now) {
    StudioMockEngine::Seams s;
    s.clock = [now] { return *now; };
    s.uuids = random_uuid_source();
    return s;
}

// Ours is the whole loop's wall time per iteration: the answer's destruction counts too.
void report(benchmark::State& state, BenchClock::duration spent, double budgetMs) {
    const double ours = std::chrono::duration<double, std::milli>(spent).count() /
                        static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours;
    state.counters["budget_ms"] = budgetMs;
    state.counters["ratio"] = ours / budgetMs;
}

void BM_SnapshotWhilePlaying(benchmark::State& state) {
    auto now = std::make_shared<double>(100.0);
    StudioMockEngine engine({8, static_cast<int>(state.range(0))}, bench_seams(now));
    engine.send(cmd::TransportPlay{});
    const auto t0 = BenchClock::now();
    for (auto _ : state) {
        // A poll's worth of time, wrapped well before the song's end.
        *now = 100.0 + std::fmod(*now - 100.0 + 0.033, 60.0);
        auto snap = engine.snapshot(engine.revision());
        benchmark::DoNotOptimize(snap);
    }
    report(state, BenchClock::now() - t0, kPollBudgetMs);
}
BENCHMARK(BM_SnapshotWhilePlaying)->Arg(100)->Arg(3200)->Unit(benchmark::kMicrosecond);

void BM_PollThroughTheWorker(benchmark::State& state) {
    auto now = std::make_shared<double>(100.0);
    AsyncStudioEngine engine(std::make_unique<StudioMockEngine>(
        StudioMockEngine::SyntheticProject{8, 100}, bench_seams(now)));
    engine.send(cmd::TransportPlay{}).waitForFinished();
    const auto t0 = BenchClock::now();
    for (auto _ : state) {
        auto snap = engine.snapshot(1).result();
        benchmark::DoNotOptimize(snap);
    }
    report(state, BenchClock::now() - t0, kPollBudgetMs);
}
BENCHMARK(BM_PollThroughTheWorker)->Unit(benchmark::kMicrosecond);

void BM_ScreenOfTiles(benchmark::State& state) {
    uint64_t seed = 10995957467878957721ull;
    const auto t0 = BenchClock::now();
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) {
            auto tile = StudioMockEngine::generateTile(
                {seed + 2 * static_cast<uint64_t>(i % 16), 0, i / 16});
            benchmark::DoNotOptimize(tile);
        }
        seed += 64;
    }
    report(state, BenchClock::now() - t0, kFrameBudgetMs);
}
BENCHMARK(BM_ScreenOfTiles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
