// The routing pane's costs at the graph limits (64 tracks, 32 buses, 512
// connections, 256 effects), each against one 60 Hz frame (16.7 ms):
// painting a chain of 16 slots, the pane's row update after a reload with an
// unchanged graph and with one change, and building the connect menu.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/studio/routing/view/routing_drawing.hpp"
#include "velkor/studio/routing/view/routing_pane_presenter.hpp"

namespace {

using namespace velkor::engine_client;
using velkor::studio::StudioFxChainDrag;
using velkor::studio::StudioRoutingController;
using velkor::studio::StudioRoutingPanePresenter;
namespace R = StudioNodeRefs;
namespace vs = velkor::studio;

std::string pane_bench_folder() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "velkor-routing-view-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    return tmpl;
}

// Gives 32 buses, 512 edges and 256 effects, 800 commands in all. The tracks are not among them
// and must exist before the list is sent.
std::vector<StudioRoutingCommand> pane_limit_project() {
    using namespace route_cmd;
    std::vector<StudioRoutingCommand> out;
    for (int b = 0; b < 32; ++b)
        out.push_back(NodeAdd{"b" + std::to_string(b), StudioRouteNodeKind::bus,
                              "Bus " + std::to_string(b + 1)});
    int edges = 0;
    // Six edges for each of 64 tracks make 384. The targets wrap round at 32: track 30 goes to
    // buses 30, 31, 0, 1, 2 and 3.
    for (int t = 0; t < 64 && edges < 384; ++t)
        for (int k = 0; k < 6; ++k, ++edges)
            out.push_back(Connect{"e" + std::to_string(edges), R::track("t" + std::to_string(t)),
                                  R::bus("b" + std::to_string((t + k) % 32)), 0.5,
                                  StudioTap::post});
    // The other 128 edges run from a bus to a higher numbered one, so they cannot form a cycle.
    // With b at most 30 the divisor is at least 1 and the target at most 31: edge 384 has b 0 and
    // 384 % 31 = 12, so it ends at b13, and from b30 the only target is b31.
    for (int b = 0; edges < 512; b = (b + 1) % 31, ++edges)
        out.push_back(Connect{"e" + std::to_string(edges), R::bus("b" + std::to_string(b)),
                              R::bus("b" + std::to_string(b + 1 + edges % (31 - b))), 1,
                              StudioTap::pre});
    const StudioFxKind kinds[] = {StudioFxKind::eq, StudioFxKind::compressor, StudioFxKind::delay,
                                  StudioFxKind::limiter};
    // Effect ids repeat from track to track and are told apart by the host. "f1" is the compressor
    // on each, which the project below relies on.
    for (int t = 0; t < 64; ++t)
        for (int k = 0; k < 4; ++k)
            out.push_back(
                FxAdd{R::track("t" + std::to_string(t)), "f" + std::to_string(k), kinds[k]});
    return out;
}

void pane_bench_send(AsyncStudioEngine& engine, const StudioEngineCommand& c) {
    auto f = engine.send(c);
    f.waitForFinished();
    // Any refused command ends the run, so no figure is ever taken on a smaller project.
    if (f.resultCount() == 0 || !f.result().ok) std::abort();
}

void pane_bench_reload(StudioRoutingController& c) {
    QFuture<void> f = c.reload();
    // The reload's answers are delivered through this thread's event loop. Blocking on the future
    // here would keep them from arriving.
    while (!f.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Two controllers over one project at the limits: `a` read before one
// change, `b` after it (a compressor's threshold on the focused bus's track).
struct PaneBenchProject {
    // Declared ahead of the controllers that use it, so it is destroyed after them.
    std::shared_ptr<AsyncStudioEngine> engine;
    std::unique_ptr<StudioRoutingController> a, b;
    PaneBenchProject() {
        setenv("JACK_NO_START_SERVER", "1", 1);
        auto made = RealStudioEngine::create(pane_bench_folder() + "/Bench.vstudio", false);
        if (!made) std::abort();
        engine = std::make_shared<AsyncStudioEngine>(std::move(*made));
        // Tracks come first because the edges and effects sent next refer to them.
        for (int t = 0; t < 64; ++t)
            pane_bench_send(
                *engine, cmd::TrackAdd{"t" + std::to_string(t), "Track " + std::to_string(t), t});
        for (const auto& c : pane_limit_project()) {
            const auto w = wire(c);
            pane_bench_send(*engine, cmd::Catalog{w.name, w.params});
        }
        a = std::make_unique<StudioRoutingController>(engine);
        pane_bench_reload(*a);
        // Sent after `a` has read and before `b` does. This one parameter is the whole difference
        // between their graphs.
        const auto w = wire(route_cmd::FxParamSet{R::track("t0"), "f1", "threshold", -30});
        pane_bench_send(*engine, cmd::Catalog{w.name, w.params});
        b = std::make_unique<StudioRoutingController>(engine);
        pane_bench_reload(*b);
        // The same focus and selection on both, so that switching controllers leaves only the
        // changed threshold to update, with the effect editor open on it.
        for (auto* c : {a.get(), b.get()}) {
            c->setFocus(R::track("t0"));
            c->setSelectedFxID("f1");
        }
    }
    bool atLimits() const {
        // Also requires the two states to differ. Were they equal, the one-change benchmark would
        // measure an unchanged update.
        return a->state().edges.size() == 512 && a->state().totalFxCount() == 256 &&
               a->tracks().size() == 64 && a->state() != b->state();
    }
};

void BM_DrawFxChain16(benchmark::State& state) {
    // Mixes the cases a slot can show: kinds repeat after nine, slots 2, 7 and 12 are bypassed,
    // and compressors carry a sidechain. With "fx3" both selected and dragged towards index 7, the
    // drag is painted too.
    std::vector<StudioFx> chain;
    for (int i = 0; i < 16; ++i) {
        const auto kind = StudioFxKinds::allCases()[i % 9];
        StudioFx fx{"fx" + std::to_string(i), kind, {}, std::nullopt};
        if (i % 5 == 2) fx.params["bypass"] = 1;
        if (kind == StudioFxKind::compressor) fx.sidechain = R::bus("b1");
        chain.push_back(fx);
    }
    auto layout = vs::fx_chain_starting_layout();
    // The frame is made once outside the loop, so only the clearing and the painting are timed.
    const auto frame = vs::fx_chain_frame(chain, vs::fx_chain_current_layout(layout, 16, 600),
                                          "fx3", StudioFxChainDrag{"fx3", 7});
    QImage img(600, 46, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::black);
        // The painter lives for one iteration and has let go of the image before the next fill.
        QPainter p(&img);
        vs::drawFxChain(p, frame);
    }
}
BENCHMARK(BM_DrawFxChain16)->Unit(benchmark::kMillisecond);

// A reload that read the same graph: the presenter compares every row and
// changes none.
void BM_PaneUpdateUnchanged(benchmark::State& state) {
    PaneBenchProject p;
    StudioRoutingPanePresenter pane;
    pane.setController(p.a.get());
    for (auto _ : state)
        pane.refresh();
    // 97 rows are 64 tracks, 32 buses and the master. The check stands after the loop to stay out
    // of the timing, and it marks the run as an error instead of reporting a figure for a smaller
    // graph.
    if (!p.atLimits() || pane.hosts()->count() != 97) state.SkipWithError("not at the limits");
}
BENCHMARK(BM_PaneUpdateUnchanged)->Unit(benchmark::kMillisecond);

// A reload that read one changed parameter: the rows of the graph before and
// after, one after the other.
void BM_PaneUpdateOneChange(benchmark::State& state) {
    PaneBenchProject p;
    StudioRoutingPanePresenter pane;
    pane.setController(p.a.get());
    // The pane starts on `a`, so the first iteration already switches to `b`. Each later one
    // switches back or forth, and none sets the controller that is already shown.
    bool toB = true;
    for (auto _ : state) {
        pane.setController(toB ? p.b.get() : p.a.get());
        toB = !toB;
    }
    if (!p.atLimits()) state.SkipWithError("not at the limits");
}
BENCHMARK(BM_PaneUpdateOneChange)->Unit(benchmark::kMillisecond);

// Opening the connect menu of a track there: every other host checked.
void BM_ConnectMenuOpen(benchmark::State& state) {
    PaneBenchProject p;
    StudioRoutingPanePresenter pane;
    pane.setController(p.a.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(pane.connectMenu());
    // 96 entries are one fewer than the 97 host rows.
    if (!p.atLimits() || pane.connectMenu()["items"].toList().size() != 96)
        state.SkipWithError("not at the limits");
}
BENCHMARK(BM_ConnectMenuOpen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The application object has to exist before the benchmarks paint text or process events, and
    // it outlives them all. Qt takes its own arguments first and leaves the rest to the benchmark
    // library.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
