// Project package: open time and save time against journal length, and the
// checkpoint write and read of a large project.
//
//   BM_OpenAtCheckpoint/N  journal of N entries, checkpoint at its tip: scan and
//                          verify every line, replay nothing
//   BM_OpenReplayAll/N     the same journal without a checkpoint: replay all N
//   BM_Save/N              rewrite the journal of N entries, reattach, checkpoint
//   BM_CheckpointWrite     1,000 tracks, 100,000 notes: value, text, file
//   BM_CheckpointRead      the same file: read, parse, rebuild the project

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "velkor/timeline_core/json_read.hpp"
#include "velkor/timeline_core/package.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velkor::timeline_core;
using nlohmann::json;

// Measures opening, saving and checkpointing of project packages on disk. make_package() fills a
// package through journaled commands and saves it, and the open and save benchmarks work on that
// result at three journal lengths. The checkpoint pair skips the journal and moves one big project
// from large_project() to and from project.json. Each benchmark uses its own folder, named by
// bench_dir(), and removes it after its loop.
fs::path bench_dir(const char* what) {
    const fs::path dir = fs::temp_directory_path() / (std::string("velkor-bench-package-") + what +
                                                      "-" + std::to_string(::getpid()));
    // Clears what an earlier pass in the same process may have left. The folder is not created
    // here, so benchmarks that write a checkpoint directly must create it first.
    fs::remove_all(dir);
    return dir;
}

Project empty_project() {
    return Project::create(48000, TempoMap::single(120, 1).value());
}

// A package whose journal holds n entries (each a small journaled command),
// saved so that the checkpoint names its tip.
bool make_package(const fs::path& dir, std::int64_t n) {
    auto s = Package::create(dir, empty_project());
    if (!s) return false;
    // Four keys in rotation make each command set a different key from the one before it.
    const char* keys[] = {"C major", "A minor", "F# major", "Eb minor"};
    for (std::int64_t i = 0; i < n; ++i) {
        // Adding to 10000000 keeps the number at eight digits for every size used here, so the ids
        // are unique, equally long and in ascending order.
        EntryMeta meta{"01HBENCH" + std::to_string(10000000 + i), "2026-12-16T22:00:00Z",
                       Actor{ActorKind::User, "app"}};
        if (!s->submit_json(meta, "project.setKey", json::object({{"key", keys[i % 4]}})))
            return false;
    }
    // This save also writes project.json, the file that BM_OpenReplayAll deletes again.
    return Package::save(dir, *s).has_value();
}

void BM_OpenAtCheckpoint(benchmark::State& state) {
    const fs::path dir = bench_dir("open");
    if (!make_package(dir, state.range(0))) {
        state.SkipWithError("cannot build the package");
        return;
    }
    for (auto _ : state) {
        auto opened = Package::open_reporting(dir);
        // Checking the report keeps the benchmark honest: a silent fall back to replaying would
        // otherwise be timed as a checkpoint open.
        if (!opened || opened->second.replayedFromJournal) {
            state.SkipWithError("open failed or replayed");
            break;
        }
        benchmark::DoNotOptimize(opened->first.seq());
    }
    // Counts journal entries rather than opens, so rates compare across sizes: 10 opens of 10,000
    // entries are 100,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove_all(dir);
}
BENCHMARK(BM_OpenAtCheckpoint)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OpenReplayAll(benchmark::State& state) {
    const fs::path dir = bench_dir("replay");
    if (!make_package(dir, state.range(0))) {
        state.SkipWithError("cannot build the package");
        return;
    }
    // With the checkpoint gone, the journal is the only source left for the project state, which
    // forces a full replay.
    fs::remove(dir / "project.json");
    for (auto _ : state) {
        auto opened = Package::open_reporting(dir);
        // The opposite check to BM_OpenAtCheckpoint: here an open that did not replay is the
        // failure.
        if (!opened || !opened->second.replayedFromJournal) {
            state.SkipWithError("open failed or did not replay");
            break;
        }
        benchmark::DoNotOptimize(opened->first.seq());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove_all(dir);
}
BENCHMARK(BM_OpenReplayAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    const fs::path dir = bench_dir("save");
    if (!make_package(dir, state.range(0))) {
        state.SkipWithError("cannot build the package");
        return;
    }
    // Opened once, outside the timing. No command is submitted between saves, so every iteration
    // writes a journal of the same n entries.
    auto opened = Package::open_reporting(dir);
    if (!opened) {
        state.SkipWithError("cannot open the package");
        return;
    }
    for (auto _ : state) {
        if (!Package::save(dir, opened->first)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fs::remove_all(dir);
}
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 1,000 tracks, each with one MIDI clip of 100 notes, an effect and a device.
Project large_project() {
    Project p = empty_project();
    p.tracks.reserve(1000);
    for (int t = 0; t < 1000; ++t) {
        Track track = Track::create("track-" + std::to_string(t), "Track " + std::to_string(t));
        // from_f64 returns a result that has to be unwrapped, unlike from_u64 used for the whole
        // numbers below.
        track.gain = Num::from_f64(-1.5).value();
        track.fx = {Fx{"fx-" + std::to_string(t),
                       FxKind::Compressor,
                       {{"ratio", Num::from_u64(4)}},
                       std::nullopt,
                       {}}};
        track.devices = {Device{
            "dev-" + std::to_string(t), DeviceKind::Synth, {{"attack", Num::from_u64(5)}}, {}, {}}};
        Clip clip = Clip::new_midi("clip-" + std::to_string(t), 0, 96000);
        clip.notes.reserve(100);
        // The last note starts at 99 * 960 = 95040 and ends at 95520, so all notes fit the clip's
        // 96000 ticks. Note ids repeat from clip to clip and are unique only within one.
        for (int n = 0; n < 100; ++n) {
            clip.notes.push_back(Note{"n-" + std::to_string(n),
                                      static_cast<std::uint64_t>(n) * 960,
                                      480,
                                      static_cast<std::uint8_t>(36 + n % 60),
                                      Num::from_u64(100),
                                      {}});
        }
        track.clips = {std::move(clip)};
        p.tracks.push_back(std::move(track));
    }
    // Has to come after the loop, since it can only reach clips that are already in the project.
    p.rematerialize_all();
    return p;
}

void BM_CheckpointWrite(benchmark::State& state) {
    const fs::path dir = bench_dir("cpw");
    fs::create_directories(dir);
    const Project p = large_project();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Every iteration replaces the same project.json, so the size read after the loop is that
        // of a single checkpoint.
        if (!write_checkpoint_file(dir, p, {})) {
            state.SkipWithError("write failed");
            break;
        }
    }
    bytes = fs::file_size(dir / "project.json");
    // Decimal megabytes: 12,500,000 bytes are reported as 12.5.
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    fs::remove_all(dir);
}
BENCHMARK(BM_CheckpointWrite)->Unit(benchmark::kMillisecond);

void BM_CheckpointRead(benchmark::State& state) {
    const fs::path dir = bench_dir("cpr");
    fs::create_directories(dir);
    // The project is a temporary that is gone once the file is written, so the loop below works
    // from the disk contents alone.
    if (!write_checkpoint_file(dir, large_project(), {})) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        // Reopened on each iteration so that reading the file is timed too, though the operating
        // system will usually serve it from its cache.
        std::ifstream in(dir / "project.json", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        auto value = parse_json(ss.str());
        if (!value) {
            state.SkipWithError("parse failed");
            break;
        }
        auto project = from_project_json(*value);
        // The count must match the number of tracks large_project() creates; it stops an
        // incomplete read from passing as a fast one.
        if (!project || project->tracks.size() != 1000) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(project->tracks.data());
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_CheckpointRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
