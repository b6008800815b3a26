// Journal write path: one typical entry encoded canonically, chain-hashed and
// appended to a file journal in a temporary folder (lines per second), and the
// encode plus hash alone.

#include <unistd.h>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "velkor/timeline_core/journal.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velkor::timeline_core;

// Times the steps that turn a command into a journal line. typical_entry() builds one unfinished
// envelope, and each iteration finalizes it against the hash of the previous entry, forming a
// chain that begins at kGenesisHash. BM_EncodeHashAppend then hands the result to a FileJournal,
// while BM_EncodeHash only builds the line in memory, so the gap between them reflects the cost of
// the file.
Envelope typical_entry() {
    Envelope e;
    e.id = "01JFA7Q3W4C9K2M8N5P6R7S8T9";
    e.ts = "2026-12-16T18:00:00Z";
    e.actor = Actor{ActorKind::User, "app"};
    e.name = "clip.move";
    e.params =
        parse_json(
            R"({"clipId":"clip-0001","trackId":"track-03","startTicks":15360,"gainDb":-3.5,"label":"Verse \u00e9"})")
            .value();
    e.inverse = InverseRef{
        "clip.move",
        parse_json(R"({"clipId":"clip-0001","trackId":"track-02","startTicks":7680})").value()};
    return e;
}

void BM_EncodeHashAppend(benchmark::State& state) {
    const fs::path dir =
        fs::temp_directory_path() / ("velkor-bench-journal-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto journal = FileJournal::open_append((dir / "journal.jsonl").string(), 0);
    if (!journal) {
        state.SkipWithError("cannot open the journal file");
        return;
    }
    const Envelope base = typical_entry();
    std::string tip(kGenesisHash);
    for (auto _ : state) {
        // base stays unchanged and is finalized anew each time; only the previous hash differs
        // between iterations.
        auto entry = base.finalize(tip);
        // The short circuit matters: the entry is dereferenced only when finalize succeeded.
        if (!entry || !journal->append(*entry)) {
            state.SkipWithError("append failed");
            break;
        }
        // Must follow the append, as the next entry has to link to the one just written.
        tip = entry->hash;
    }
    state.SetItemsProcessed(state.iterations());
    fs::remove_all(dir);
}
BENCHMARK(BM_EncodeHashAppend);

void BM_EncodeHash(benchmark::State& state) {
    const Envelope base = typical_entry();
    std::string tip(kGenesisHash);
    for (auto _ : state) {
        auto entry = base.finalize(tip);
        std::string line = entry->to_jsonl();
        benchmark::DoNotOptimize(line);
        tip = entry->hash;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeHash);

}  // namespace

BENCHMARK_MAIN();
