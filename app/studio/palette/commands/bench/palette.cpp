// The palette's and the menus' work against one frame (16.7 ms): the menu
// bridge's refresh on a 64-track × 50-clip project (every command's rule and
// every view line's), and one keystroke of the palette (ranking the 64 lines
// and asking each its availability). Each prints ours, the budget and their
// ratio from one run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/studio/piano_roll/piano_roll_controller.hpp"
#include "velkor/studio/routing/routing_controller.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/studio/palette/commands/palette_catalog.hpp"
#include "velkor/studio/palette/commands/studio_menu_bridge.hpp"

namespace {

using namespace velkor;
using namespace velkor::engine_client;
constexpr double kFrameSeconds = 1.0 / 60.0;

// A view model holding 64 × 50 = 3200 clips. The snapshot is set on it directly, so no engine
// command is needed to build the project.
struct Project {
    std::unique_ptr<studio::StudioViewModel> vm;
    Project() {
        auto engine = std::make_shared<AsyncStudioEngine>(std::make_unique<StudioStandInEngine>());
        vm = std::make_unique<studio::StudioViewModel>(engine);
        StudioProjectSnapshot s;
        s.lengthBars = 400;
        auto uuids = random_uuid_source();
        Uuid selected;
        for (int t = 0; t < 64; ++t) {
            StudioTrackSnapshot track;
            track.id = uuids();
            track.name = "Track " + std::to_string(t);
            for (int c = 0; c < 50; ++c) {
                StudioClipSnapshot clip;
                clip.id = uuids();
                // Clips are half as long as their spacing, so they never overlap: clip 1 covers
                // ticks 7680 to 11520 and clip 2 starts at 15360.
                clip.startTicks = c * 7680;
                clip.lengthTicks = 3840;
                if (t == 63 && c == 49) selected = clip.id;
                track.clips.push_back(clip);
            }
            s.tracks.push_back(std::move(track));
        }
        vm->setSnapshot(std::move(s));
        // The last clip: the target search walks every clip first.
        vm->setSelection({{selected}, std::nullopt});
    }
    // The Project still owns the view model, so it must outlive any use of the context.
    studio::StudioPaletteContext context() const { return {vm.get(), nullptr, nullptr}; }
};

// Takes the mean seconds of one pass; a ratio below 1 fits in a frame. 0.002 s prints 2.000 ms
// against 16.7 ms, ratio 0.1200. The library may call a benchmark several times while choosing its
// iteration count, so a line can print more than once.
void report(benchmark::State& state, const char* name, double seconds) {
    state.counters["ours_ms"] = seconds * 1e3;
    state.counters["budget_ms"] = kFrameSeconds * 1e3;
    state.counters["ratio"] = seconds / kFrameSeconds;
    std::printf("%s: ours %.3f ms, budget %.1f ms, ratio %.4f\n", name, seconds * 1e3,
                kFrameSeconds * 1e3, seconds / kFrameSeconds);
}

void BM_MenuRefresh64x50(benchmark::State& state) {
    Project p;
    auto& bridge = studio::StudioMenuBridge::shared();
    // The bridge is shared and outlives this Project, so its provider holds a guarded pointer,
    // which turns null when the view model is destroyed.
    QPointer<studio::StudioViewModel> m = p.vm.get();
    bridge.setProvider([m] { return studio::StudioPaletteContext{m, nullptr, nullptr}; });
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bridge.refresh();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++n;
    }
    // Takes the provider off the shared bridge before the Project goes out of scope.
    bridge.setProvider({});
    report(state, "BM_MenuRefresh64x50", total / static_cast<double>(n));
}
// The unit changes the library's own time columns; the counters from report stay in milliseconds.
BENCHMARK(BM_MenuRefresh64x50)->Unit(benchmark::kMicrosecond);

// Each pass is one keystroke while typing "split", starting over after the fifth: n = 7 asks for
// "spl", as 7 % 5 = 2. The reported mean therefore mixes short queries with long ones.
void BM_PaletteKeystroke(benchmark::State& state) {
    Project p;
    const auto x = p.context();
    const char* queries[] = {"s", "sp", "spl", "spli", "split"};
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto lines = studio::StudioPaletteCatalog::matches(
            QString::fromLatin1(queries[n % 5]), studio::StudioPaletteCatalog::entries());
        // Availability is asked for every matched line, as part of the timed work. The count
        // exists to give those calls a result that DoNotOptimize can keep alive.
        int blocked = 0;
        for (const auto& l : lines)
            blocked += studio::studio_palette_availability(l, x).ready() ? 0 : 1;
        benchmark::DoNotOptimize(blocked);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++n;
    }
    report(state, "BM_PaletteKeystroke", total / static_cast<double>(n));
}
BENCHMARK(BM_PaletteKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

// The application object is created before the benchmarks build their view models and outlives
// each Project. No window is opened, so the core application is enough.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
