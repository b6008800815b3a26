// Routing graph checks on a large project: 1,000 nodes (500 track strips,
// 499 bus/group nodes and the master) and 5,000 edges forming a DAG.
//   build/bench/bench_timeline_core_routing
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "velkor/timeline_core/routing.hpp"

namespace tc = velkor::timeline_core;

namespace {

struct BigGraph {
    tc::Routing routing;
    std::vector<std::string> track_ids;
    tc::TrackIdSet track_set;
    std::vector<tc::NodeRef> nodes;  // in a topological order: edges only go forward
};

BigGraph make_graph(std::size_t tracks, std::size_t buses, std::size_t edges) {
    BigGraph g;
    for (std::size_t i = 0; i < tracks; ++i) {
        g.track_ids.push_back("t" + std::to_string(i));
        g.track_set.insert(g.track_ids.back());
        g.nodes.push_back(tc::NodeRef::track(g.track_ids.back()));
    }
    for (std::size_t i = 0; i < buses; ++i) {
        tc::RouteNode n;
        n.id = "b" + std::to_string(i);
        n.name = n.id;
        n.kind = i % 2 ? tc::NodeKind::Group : tc::NodeKind::Bus;
        g.routing.nodes.push_back(n);
        g.nodes.push_back(tc::NodeRef::bus(n.id));
    }
    g.nodes.push_back(tc::NodeRef::master());
    std::mt19937_64 rng(42);
    while (g.routing.edges.size() < edges) {
        std::size_t a = rng() % (g.nodes.size() - 1);
        std::size_t b = a + 1 + rng() % (g.nodes.size() - 1 - a);
        tc::RouteEdge e;
        e.id = "e" + std::to_string(g.routing.edges.size());
        e.from = g.nodes[a];
        e.to = g.nodes[b];
        e.tap = rng() % 2 ? tc::Tap::Post : tc::Tap::Pre;
        g.routing.edges.push_back(std::move(e));
    }
    return g;
}

const BigGraph& graph() {
    static const BigGraph g = make_graph(500, 499, 5000);
    return g;
}

// A new edge that closes no cycle: the whole graph is walked.
void BM_ValidateNewEdge_Accepted(benchmark::State& state) {
    const auto& g = graph();
    tc::RouteEdge e;
    e.id = "new";
    e.from = g.nodes[0];
    e.to = g.nodes[g.nodes.size() - 2];
    for (auto _ : state) {
        auto r = g.routing.validate_new_edge_with_links(e, g.track_set, {});
        if (!r) state.SkipWithError("edge unexpectedly refused");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ValidateNewEdge_Accepted)->Unit(benchmark::kMicrosecond);

// A new edge that closes a cycle (backwards along the topological order).
void BM_ValidateNewEdge_Cycle(benchmark::State& state) {
    const auto& g = graph();
    tc::RouteEdge e;
    e.id = "back";
    // The reverse of an existing edge between two non-master nodes.
    for (const auto& x : g.routing.edges) {
        if (!x.to.is_master()) {
            e.from = x.to;
            e.to = x.from;
            break;
        }
    }
    for (auto _ : state) {
        auto r = g.routing.validate_new_edge_with_links(e, g.track_set, {});
        if (r) state.SkipWithError("cycle not found");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ValidateNewEdge_Cycle)->Unit(benchmark::kMicrosecond);

void BM_Schedule(benchmark::State& state) {
    const auto& g = graph();
    for (auto _ : state) {
        auto s = g.routing.schedule(g.track_ids, {});
        if (!s) state.SkipWithError("schedule refused");
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Schedule)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
