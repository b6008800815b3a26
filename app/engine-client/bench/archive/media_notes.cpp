// Waveform tiles of a 5-minute clip at every bucket, note-session polls of a
// 2,000-note clip, and the catalogue check over every command.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "velkor/engine_client/catalog_schema.hpp"
#include "velkor/engine_client/real_studio_engine.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velkor::engine_client;

// One project shared by the benchmarks below: track 0 holds a 300 s tone for the waveform tiles,
// track 1 a MIDI clip of 2,000 notes for the session polls. Any setup step that is checked and
// fails aborts the process, so no timing comes from a half-built project.
struct Studio {
    fs::path dir;
    std::unique_ptr<RealStudioEngine> engine;
    uint64_t seed = 0;
    Uuid midiClip;

    Studio() {
        std::string tmpl = (fs::temp_directory_path() / "velkor-bench-media-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir = tmpl;
        engine = std::move(*RealStudioEngine::create((dir / "Bench.vstudio").string(), false));
        const std::string wav = (dir / "five.wav").string();
        const std::string cmd =
            "sox -n -r 48000 -c 2 -b 16 '" + wav + "' synth 300 sine 220 vol 0.5 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) std::abort();
        engine->send(cmd::TrackAdd{"audio", "Audio", 0});
        engine->send(cmd::TrackAdd{"keys", "Keys", 1});
        auto s = engine->snapshot(std::nullopt);
        if (!engine->importAudio(wav, s->tracks.at(0).id, 0).ok) std::abort();
        engine->send(cmd::Catalog{"clip.placeMidi",
                                  {{"clipId", "m"},
                                   {"trackId", "keys"},
                                   {"startTicks", 0},
                                   {"lengthTicks", 2000 * 240}}});
        // Taken again because the earlier snapshot predates the import and so lacks the audio clip
        // whose seed the tile requests need.
        s = engine->snapshot(std::nullopt);
        seed = s->tracks.at(0).clips.at(0).waveformSeed;
        midiClip = engine->clipUUID("m");
        for (int batch = 0; batch < 20; ++batch) {
            std::vector<StudioNote> notes;
            for (int i = 0; i < 100; ++i) {
                const int n = batch * 100 + i;
                // Starts are 240 ticks apart, so note 1999 starts at 479,760, inside the clip's
                // 480,000 ticks; the values from 36 to 95 repeat every 60 notes.
                notes.push_back(
                    {"n" + std::to_string(n), int64_t(n) * 240, 200, uint8_t(36 + n % 60), 90});
            }
            if (!engine->send(notecmd::Add{midiClip, notes}).ok) std::abort();
        }
    }
    ~Studio() {
        // The engine goes first, so it is not still open on the project when the directory is
        // deleted. The error_code overload keeps a failed removal from throwing out of the
        // destructor.
        engine.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Studio& studio() {
    // Built on the first call and reused after that; callers fetch it before their timed loop,
    // which keeps the setup out of the results.
    static Studio s;
    return s;
}

void BM_TilePerBucket(benchmark::State& state) {
    auto& s = studio();
    const int bucket = static_cast<int>(state.range(0));
    // Tile width doubles with each bucket: 30,720 ticks at bucket 0, 245,760 at bucket 3. The
    // clip's middle is tick 288,000, which gives index 9 and index 1; from bucket 4 up the index
    // is 0.
    const int64_t tileTicks = int64_t{256} * (int64_t{120} << bucket);
    const int index = static_cast<int>((300 * 2 * 960 / 2) / tileTicks);  // mid-clip
    for (auto _ : state) {
        auto tile = s.engine->waveformTile({s.seed, bucket, index});
        if (!tile) state.SkipWithError("no tile");
        benchmark::DoNotOptimize(tile);
    }
}
BENCHMARK(BM_TilePerBucket)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);

void BM_NoteSessionPollIdle(benchmark::State& state) {
    auto& s = studio();
    auto first = s.engine->noteSession(s.midiClip, std::nullopt);
    // After a skip here the timed loop runs zero times, so an empty first is never dereferenced in
    // it.
    if (!first || first->clip.notes.size() != 2000) state.SkipWithError("no 2,000-note session");
    for (auto _ : state) {
        auto again = s.engine->noteSession(s.midiClip, first->revision);
        if (again) state.SkipWithError("the gate answered a session while idle");
        benchmark::DoNotOptimize(again);
    }
}
BENCHMARK(BM_NoteSessionPollIdle)->Unit(benchmark::kMillisecond);

void BM_NoteSessionPollFull(benchmark::State& state) {
    auto& s = studio();
    for (auto _ : state) {
        auto session = s.engine->noteSession(s.midiClip, std::nullopt);
        if (!session) state.SkipWithError("no session");
        benchmark::DoNotOptimize(session);
    }
}
BENCHMARK(BM_NoteSessionPollFull)->Unit(benchmark::kMillisecond);

void BM_ViolationsAllCommands(benchmark::State& state) {
    const auto& all = StudioCatalogSchema::schemas();
    const nlohmann::json empty = nlohmann::json::object();
    size_t found = 0;
    for (auto _ : state) {
        for (const auto& [name, schema] : all.items())
            found += StudioCatalogSchema::violations(name, empty).size();
    }
    benchmark::DoNotOptimize(found);
    // Counts one item per command checked, so the reported rate is commands per second, not passes
    // over the catalogue.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_ViolationsAllCommands)->Unit(benchmark::kMicrosecond);

}  // namespace
