// The takes browser's listing of 1,000 takes through the adapter (beside the
// engine's own answer text, to show what the reading adds), and a revise of
// four bars of a 5-minute clip with three variants, end to end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "velkor/engine_client/real_studio_engine.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velkor::engine_client;

struct BenchPackage {
    fs::path dir;
    std::unique_ptr<RealStudioEngine> engine;

    explicit BenchPackage(const char* name) {
        std::string tmpl = (fs::temp_directory_path() / "velkor-bench-revise-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir = tmpl;
        engine = std::move(*RealStudioEngine::create((dir / name).string(), false));
    }
    ~BenchPackage() {
        engine.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A stereo tone of `seconds` imported as clip c1 on track t1; its UUID.
    std::optional<Uuid> tone(double seconds) {
        const std::string path = (dir / "tone.wav").string();
        const std::string sox = "sox -n -r 48000 -c 2 -b 16 '" + path + "' synth " +
                                std::to_string(seconds) + " sine 220 vol 0.5 2>/dev/null";
        if (std::system(sox.c_str()) != 0) return std::nullopt;
        engine->send(cmd::TrackAdd{"t1", "Tone", 0});
        auto r = engine->send(cmd::Catalog{
            "import.audio",
            {{"sourcePath", path}, {"targetTrackId", "t1"}, {"startTicks", 0}, {"clipId", "c1"}}});
        if (!r.ok) return std::nullopt;
        (void)engine->snapshot(std::nullopt);
        return engine->clipUUID("c1");
    }
};

// 125 extends of eight short tails each: 1,000 candidate takes.
BenchPackage& thousand_takes() {
    static BenchPackage p("Takes.vstudio");
    static const bool made = [] {
        auto clip = p.tone(0.5);
        if (!clip) return false;
        for (int i = 0; i < 125; ++i)
            if (!p.engine->extendClip(*clip, 0.01, "tail " + std::to_string(i), 8).ok) return false;
        return true;
    }();
    (void)made;
    return p;
}

void BM_TakesListing1000(benchmark::State& state) {
    auto& engine = *thousand_takes().engine;
    for (auto _ : state) {
        auto items = engine.takes(StudioTakesQuery::all());
        if (items.size() != 1000) state.SkipWithError("the listing is not 1,000 takes");
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_TakesListing1000)->Unit(benchmark::kMillisecond);

void BM_TakesToolTextOnly1000(benchmark::State& state) {
    const auto& e = thousand_takes().engine->copilotClient().engine;
    for (auto _ : state) {
        auto text = e.tool("studio_takes", R"({"includePurged":true})");
        if (!text) state.SkipWithError("the engine did not list");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_TakesToolTextOnly1000)->Unit(benchmark::kMillisecond);

// Bars 33 to 36 (four bars of 4/4 at 120 BPM: 8 s) of a 5-minute clip. The
// drafts' audio is purged between iterations so each starts as the first did.
void BM_ReviseFourBarsOfFiveMinutes(benchmark::State& state) {
    BenchPackage p("Revise.vstudio");
    auto clip = p.tone(300.0);
    if (!clip) {
        state.SkipWithError("no 5-minute clip");
        return;
    }
    StudioReviseRequest r;
    r.clipIDs = {*clip};
    r.regionStartTicks = 32 * 3840;
    r.regionEndTicks = 36 * 3840;
    r.allStems = true;
    r.instruction = "a new fill";
    r.variants = 3;
    for (auto _ : state) {
        auto out = p.engine->revise(r);
        if (!out.ok || out.variants.size() != 3) state.SkipWithError("the revise failed");
        benchmark::DoNotOptimize(out);
        state.PauseTiming();
        (void)p.engine->purgeTakes(StudioPurgeAll{});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReviseFourBarsOfFiveMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same revise as the engine object's bare method with the arguments the
// adapter sends: what the adapter itself adds is the difference.
void BM_ReviseMethodOnlyFourBarsOfFiveMinutes(benchmark::State& state) {
    BenchPackage p("Revise.vstudio");
    if (!p.tone(300.0)) {
        state.SkipWithError("no 5-minute clip");
        return;
    }
    const auto& e = p.engine->copilotClient().engine;
    const std::string args =
        R"({"regionStartTicks":122880,"regionEndTicks":138240,"instruction":"a new fill",)"
        R"("variants":3,"keepLyrics":false,"crossfadeMs":20.0,"scope":"all-stems","clipId":"c1"})";
    for (auto _ : state) {
        auto text = e.revise(args);
        if (!text) state.SkipWithError("the revise failed");
        benchmark::DoNotOptimize(text);
        state.PauseTiming();
        (void)p.engine->purgeTakes(StudioPurgeAll{});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReviseMethodOnlyFourBarsOfFiveMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
