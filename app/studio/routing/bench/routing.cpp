// The routing controller's costs at the graph limits: one reload of a
// 64-track project with 32 buses, 512 connections and 256 effects (against
// the 0.1 s poll period and the view model's 33 ms poll), the part of it
// spent on the engine's worker, and the connect menu's checks (against one
// 60 Hz frame, 16.7 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/studio/routing/routing_controller.hpp"

namespace {

using namespace velkor::engine_client;
using velkor::studio::StudioRoutingController;
using velkor::studio::StudioRoutingModel;
using velkor::studio::StudioRoutingTrack;
namespace R = StudioNodeRefs;

std::string bench_folder() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "velkor-routing-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    return tmpl;
}

std::vector<StudioRoutingCommand> limit_project() {
    using namespace route_cmd;
    std::vector<StudioRoutingCommand> out;
    for (int b = 0; b < 32; ++b)
        out.push_back(NodeAdd{"b" + std::to_string(b), StudioRouteNodeKind::bus, "Bus"});
    // Tracks feed buses and buses feed later buses only, so nothing loops.
    int edges = 0;
    for (int t = 0; t < 64 && edges < 384; ++t)
        for (int k = 0; k < 6; ++k, ++edges)
            out.push_back(Connect{"e" + std::to_string(edges), R::track("t" + std::to_string(t)),
                                  R::bus("b" + std::to_string((t + k) % 32)), 0.5,
                                  StudioTap::post});
    for (int b = 0; edges < 512; b = (b + 1) % 31, ++edges)
        out.push_back(Connect{"e" + std::to_string(edges), R::bus("b" + std::to_string(b)),
                              R::bus("b" + std::to_string(b + 1 + edges % (31 - b))), 1,
                              StudioTap::pre});
    const StudioFxKind kinds[] = {StudioFxKind::eq, StudioFxKind::compressor, StudioFxKind::delay,
                                  StudioFxKind::limiter};
    for (int t = 0; t < 64; ++t)
        for (int k = 0; k < 4; ++k) {
            const auto host = R::track("t" + std::to_string(t));
            out.push_back(FxAdd{host, "f" + std::to_string(k), kinds[k]});
            out.push_back(FxParamSet{host, "f" + std::to_string(k), "mix", 0.5});
        }
    return out;
}

struct BenchProject {
    std::unique_ptr<RealStudioEngine> engine;
    BenchProject() {
        setenv("JACK_NO_START_SERVER", "1", 1);
        auto made = RealStudioEngine::create(bench_folder() + "/Bench.vstudio", false);
        if (!made) std::abort();
        engine = std::move(*made);
        for (int t = 0; t < 64; ++t)
            if (!engine->send(cmd::TrackAdd{"t" + std::to_string(t), "Track", t}).ok) std::abort();
        for (const auto& c : limit_project()) {
            const auto w = wire(c);
            auto r = engine->send(cmd::Catalog{w.name, w.params});
            if (!r.ok) {
                std::fprintf(stderr, "%s: %s\n", w.name.c_str(), r.message.value_or("").c_str());
                std::abort();
            }
        }
    }
};

// The controller's whole reload through the engine worker: two full
// snapshots and 64 id requests.
void BM_ReloadAtTheLimits(benchmark::State& state) {
    BenchProject p;
    auto async = std::make_shared<AsyncStudioEngine>(std::move(p.engine));
    StudioRoutingController c(async);
    for (auto _ : state) {
        QFuture<void> f = c.reload();
        while (!f.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    if (c.state().edges.size() != 512 || c.state().totalFxCount() != 256 || c.tracks().size() != 64)
        state.SkipWithError("the project is not at the limits");
}
BENCHMARK(BM_ReloadAtTheLimits)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same reads straight on the adapter: the time the worker is busy.
void BM_ReloadWorkerTime(benchmark::State& state) {
    BenchProject p;
    for (auto _ : state) {
        auto s = p.engine->snapshot(std::nullopt);
        for (const auto& t : s->tracks)
            benchmark::DoNotOptimize(p.engine->routingTrackID(t.id));
        benchmark::DoNotOptimize(p.engine->routingState());
    }
}
BENCHMARK(BM_ReloadWorkerTime)->Unit(benchmark::kMillisecond);

// Every candidate of one host's connect menu, at 511 connections (so
// that the loop search runs rather than the limit refusing first) with keyed
// effects.
void BM_ConnectMenuRefusals(benchmark::State& state) {
    StudioRoutingModel m;
    for (int t = 0; t < 64; ++t) {
        StudioRoutingTrack tr;
        tr.uuid.bytes[0] = static_cast<uint8_t>(t);
        tr.engineID = "t" + std::to_string(t);
        tr.name = "Track " + std::to_string(t);
        m.tracks.push_back(tr);
    }
    for (const auto& c : limit_project()) {
        if (auto* n = std::get_if<route_cmd::NodeAdd>(&c))
            m.state.nodes.push_back({n->nodeID, n->kind, n->name, 0, {}});
        else if (auto* e = std::get_if<route_cmd::Connect>(&c))
            m.state.edges.push_back({e->edgeID, e->from, e->to, e->level, e->tap});
        else if (auto* f = std::get_if<route_cmd::FxAdd>(&c))
            m.state.trackFx[R::idOf(f->target)].push_back({f->fxID,
                                                           f->kind,
                                                           {},
                                                           f->kind == StudioFxKind::compressor
                                                               ? std::optional(R::bus("b31"))
                                                               : std::nullopt});
    }
    m.state.edges.pop_back();
    // One drawing of the menu: the focus against master and every bus; the
    // focus moves through every host from one drawing to the next.
    const auto hosts = m.hosts();
    std::vector<StudioNodeRef> candidates{R::master()};
    for (const auto& n : m.state.nodes)
        candidates.push_back(R::bus(n.id));
    std::size_t focus = 0;
    int64_t checks = 0;
    for (auto _ : state) {
        const auto& from = hosts[focus];
        focus = (focus + 1) % hosts.size();
        for (const auto& to : candidates) {
            benchmark::DoNotOptimize(m.connectionRefusal(from, to));
            ++checks;
        }
    }
    state.SetItemsProcessed(checks);
}
BENCHMARK(BM_ConnectMenuRefusals)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
