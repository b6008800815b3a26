// What the studio's polling costs on the preview engine, against the poll
// period (33 ms), and a screen of waveform tiles against one frame (16.7 ms).
// Each benchmark prints ours (ms), the budget (ms) and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/engine_client/preview/mock_engine.hpp"

namespace {

using namespace velkor::engine_client;
using BenchClock = std::chrono::steady_clock;

// A budget only feeds the printed ratio, where a value above 1 means over budget; going over it
// stops or fails nothing.
constexpr double kPollBudgetMs = 33.0;
constexpr double kFrameBudgetMs = 16.7;

// The clock lambda keeps its own shared_ptr, so benchmark and engine read the same double: time
// moves only when the benchmark writes `*now`, and stands still otherwise.
StudioMockEngine::Seams bench_seams(std::shared_ptr<double> now) {
    StudioMockEngine::Seams s;
    s.clock = [now] { return *now; };
    s.uuids = random_uuid_source();
    return s;
}

// Ours is the whole loop's wall time per iteration: the answer's destruction counts too.
void report(benchmark::State& state, BenchClock::duration spent, double budgetMs) {
    // Call this only after the state loop, once the iteration count is final. For example, 66 ms
    // spent over 1000 iterations gives 0.066 ms, a ratio of 0.002 against 33 ms.
    const double ours = std::chrono::duration<double, std::milli>(spent).count() /
                        static_cast<double>(state.iterations());
    // Plain counters, so they stay in milliseconds although the benchmarks register their own time
    // columns in microseconds.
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
        // Passing the engine's present revision polls as a caller that is already up to date.
        auto snap = engine.snapshot(engine.revision());
        benchmark::DoNotOptimize(snap);
    }
    report(state, BenchClock::now() - t0, kPollBudgetMs);
}
// The argument becomes the project's clip total over the same eight tracks, so the two runs show
// how the cost grows from 100 to 3200 clips.
BENCHMARK(BM_SnapshotWhilePlaying)->Arg(100)->Arg(3200)->Unit(benchmark::kMicrosecond);

// Measures the poll with the queueing and the thread hand-over included; the clock stays at 100
// throughout.
void BM_PollThroughTheWorker(benchmark::State& state) {
    auto now = std::make_shared<double>(100.0);
    AsyncStudioEngine engine(std::make_unique<StudioMockEngine>(
        StudioMockEngine::SyntheticProject{8, 100}, bench_seams(now)));
    // Waiting here keeps the play command's cost out of the timed loop.
    engine.send(cmd::TransportPlay{}).waitForFinished();
    const auto t0 = BenchClock::now();
    for (auto _ : state) {
        // `result()` blocks until the worker has answered, so one call at most is in flight.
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
        // 16 seeds by 16 tile positions: i = 37 gives seed + 10 and position 2.
        for (int i = 0; i < 256; ++i) {
            auto tile = StudioMockEngine::generateTile(
                {seed + 2 * static_cast<uint64_t>(i % 16), 0, i / 16});
            benchmark::DoNotOptimize(tile);
        }
        // One iteration uses seeds up to seed + 30, so a step of 64 keeps the next iteration from
        // asking for the same tiles again.
        seed += 64;
    }
    report(state, BenchClock::now() - t0, kFrameBudgetMs);
}
BENCHMARK(BM_ScreenOfTiles)->Unit(benchmark::kMicrosecond);

// A graph at the limits: 32 nodes, 512 edges feeding forward only, 16 nodes
// each holding 16 effects keyed from the tracks (256 in all).
StudioRoutingState graph_at_the_limits() {
    StudioRoutingState r;
    for (int n = 0; n < 32; ++n) {
        StudioRouteNode node;
        node.id = "n" + std::to_string(n);
        node.name = node.id;
        node.gainDB = -3;
        if (n < 16)
            for (int f = 0; f < 16; ++f) {
                StudioFx fx;
                fx.id = "f" + std::to_string(f);
                fx.kind = StudioFxKind::compressor;
                fx.params = {{"ratio", 4}, {"threshold", -20}};
                // Sixteen effects share eight tracks, so f0 and f8 are both keyed from t1. No edge
                // leads into a track, so these keys close no loop.
                fx.sidechain = StudioNodeRefs::track("t" + std::to_string(1 + f % 8));
                node.fx.push_back(std::move(fx));
            }
        r.nodes.push_back(std::move(node));
    }
    int e = 0;
    // Pairs with a < b give 32 * 31 / 2 = 496 edges and cannot form a cycle.
    for (int a = 0; a < 32 && e < 512; ++a)
        for (int b = a + 1; b < 32 && e < 512; ++b)
            r.edges.push_back({"e" + std::to_string(e++),
                               StudioNodeRefs::bus("n" + std::to_string(a)),
                               StudioNodeRefs::bus("n" + std::to_string(b)), 0.5, StudioTap::post});
    // Fills the remaining 16 edges, e496 to e511, from tracks: t = 1 joins t2 to n1, t = 16 joins
    // t1 to n16.
    for (int t = 1; e < 512; ++t)
        r.edges.push_back({"e" + std::to_string(e++),
                           StudioNodeRefs::track("t" + std::to_string(1 + t % 8)),
                           StudioNodeRefs::bus("n" + std::to_string(t % 32)), 1.0, StudioTap::pre});
    return r;
}

void BM_RoutingWouldCycleAtTheLimits(benchmark::State& state) {
    auto now = std::make_shared<double>(100.0);
    StudioMockEngine engine({8, 100}, bench_seams(now));
    engine.setRoutingForTesting(graph_at_the_limits());
    // From a track into the head of the graph: the walk visits every node and finds no loop.
    const StudioNodeRef from = StudioNodeRefs::track("t1");
    // n0 has an edge to each of the other 31 nodes; n31 has no outgoing edge, so starting there
    // would leave almost nothing to walk.
    const StudioNodeRef to = StudioNodeRefs::bus("n0");
    const auto t0 = BenchClock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.routingWouldCycle(from, to));
    report(state, BenchClock::now() - t0, kPollBudgetMs);
}
BENCHMARK(BM_RoutingWouldCycleAtTheLimits)->Unit(benchmark::kMicrosecond);

void BM_NodeMetersAtTheLimits(benchmark::State& state) {
    auto now = std::make_shared<double>(100.0);
    StudioMockEngine engine({8, 100}, bench_seams(now));
    engine.setRoutingForTesting(graph_at_the_limits());
    // Playing, with the tracks' fabricated levels: a stopped song meters nothing.
    engine.send(cmd::TransportPlay{});
    *now += 5.0;
    // Taken once, after the clock has moved, so that the loop times the node meters alone and not
    // the snapshot.
    const auto tracks = engine.currentSnapshot().tracks;
    const auto t0 = BenchClock::now();
    for (auto _ : state) {
        auto meters = engine.previewNodeMeters(tracks);
        benchmark::DoNotOptimize(meters);
    }
    report(state, BenchClock::now() - t0, kPollBudgetMs);
}
BENCHMARK(BM_NodeMetersAtTheLimits)->Unit(benchmark::kMicrosecond);

void BM_InverseOfANodeRemovalAtTheLimits(benchmark::State& state) {
    auto now = std::make_shared<double>(100.0);
    StudioMockEngine engine({8, 100}, bench_seams(now));
    engine.setRoutingForTesting(graph_at_the_limits());
    // n0 carries 16 effects and 31 outgoing edges.
    const StudioEngineCommand remove = cmd::Catalog{"route.node.remove", {{"nodeId", "n0"}}};
    const auto t0 = BenchClock::now();
    for (auto _ : state) {
        // `inverse` is const and the removal is never sent, so every iteration meets the same full
        // graph.
        auto restores = engine.inverse(remove);
        benchmark::DoNotOptimize(restores);
    }
    report(state, BenchClock::now() - t0, kPollBudgetMs);
}
BENCHMARK(BM_InverseOfANodeRemovalAtTheLimits)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines `main`, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
