// The cost of one agent tool call through the dispatcher: lookup, schema
// validation and routing, for a read that does little work of its own, a
// refused call (the cheapest full path), and a command that reaches the
// session; plus building the whole tool list, which the dispatcher avoids.
#include <benchmark/benchmark.h>

#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/host.hpp"

namespace {

namespace as = velkor::agent_surface;
namespace tc = velkor::timeline_core;
using nlohmann::json;

const tc::Actor kAgent{tc::ActorKind::Agent, "mcp"};

as::StudioHost make_host() {
    as::StudioHost host{tc::Session::with_sink(as::default_project("Bench"),
                                               std::make_unique<tc::MemoryJournal>())};
    (void)host.submit(as::app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}});
    return host;
}

void BM_DispatchEngineStats(benchmark::State& state) {
    auto host = make_host();
    for (auto _ : state) {
        auto r = as::dispatch_tool(host, kAgent, "studio_engine_stats", json::object());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DispatchEngineStats);

// The last tool of the list, refused by its schema: lookup plus validation.
void BM_DispatchRefusedBySchema(benchmark::State& state) {
    auto host = make_host();
    for (auto _ : state) {
        auto r = as::dispatch_tool(host, kAgent, "studio_performance_discard", {{"x", 1}});
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DispatchRefusedBySchema);

// A command tool: gain on a track, journaled in memory.
void BM_DispatchMixGain(benchmark::State& state) {
    auto host = make_host();
    double db = -6.0;
    for (auto _ : state) {
        db = db > 0.0 ? -6.0 : db + 0.5;
        auto r =
            as::dispatch_tool(host, kAgent, "studio_mix_gain", {{"trackId", "t1"}, {"gainDb", db}});
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DispatchMixGain);

void BM_BuildToolList(benchmark::State& state) {
    for (auto _ : state) {
        auto defs = as::registry::tool_defs();
        benchmark::DoNotOptimize(defs);
    }
}
BENCHMARK(BM_BuildToolList);

}  // namespace

BENCHMARK_MAIN();
