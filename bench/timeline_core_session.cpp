// Command session: submissions through the whole pipeline (schema check,
// decoding, apply, canonical entry, chain hash, file append) in commands per
// second, and resuming a session from a 100,000-entry journal, from parsed
// entries and from the journal's lines.

#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "velkor/timeline_core/session.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace velkor::timeline_core;

// Every benchmark here draws on the same deterministic stream: a counter k picks the edit and its
// metadata, and `bench_project()` supplies an equal starting project each time. One path submits
// that stream to a file-backed session inside the timed loop. The other records it once through an
// in-memory session, and both resume benchmarks then replay those shared entries onto a new
// starting project.
constexpr int kTracks = 8;

Project bench_project() {
    Project p = Project::create(48000, TempoMap::single(120, 1).value());
    // The ids t0 to t7 are the ones `edit` addresses, so both must keep using `kTracks`.
    for (int t = 0; t < kTracks; ++t)
        p.tracks.push_back(Track::create("t" + std::to_string(t), "Track"));
    return p;
}

// A rotating mix of everyday edits.
std::pair<const char*, json> edit(std::uint64_t k) {
    const std::string track = "t" + std::to_string(k % kTracks);
    // Since 3 shares no factor with 8 or 50, each kind of edit still reaches every track or marker
    // id. For example, k = 50 and k = 200 both set m0, at ticks 48000 and 7680.
    switch (k % 3) {
        case 0:
            return {"track.rename",
                    json::object({{"trackId", track}, {"name", "Take " + std::to_string(k)}})};
        case 1:
            return {"mix.gain", json::object({{"trackId", track},
                                              {"gainDb", -0.5 * static_cast<double>(k % 40)}})};
        default:
            return {"marker.set", json::object({{"markerId", "m" + std::to_string(k % 50)},
                                                {"positionTicks", 960 * (k % 64)},
                                                {"label", "Cue"}})};
    }
}

EntryMeta meta_for(std::uint64_t k) {
    // Adding k to an eight-digit base keeps ids distinct and equally long while k stays below
    // 90,000,000; k = 7 ends in 10000007.
    return EntryMeta{"01JFA7Q3W4C9K2M8N5" + std::to_string(10000000 + k), "2026-12-16T18:00:00Z",
                     Actor{ActorKind::User, "app"}};
}

void BM_SubmitAppendFile(benchmark::State& state) {
    const fs::path dir =
        fs::temp_directory_path() / ("velkor-bench-session-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto journal = FileJournal::open_append((dir / "journal.jsonl").string(), 0);
    if (!journal) {
        state.SkipWithError("cannot open the journal file");
        return;
    }
    Session session =
        Session::with_sink(bench_project(), std::make_unique<FileJournal>(std::move(*journal)));
    std::uint64_t k = 0;
    for (auto _ : state) {
        // Building the edit and its metadata is part of the measured time.
        auto [name, params] = edit(k);
        auto r = session.submit_json(meta_for(k), name, params);
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            break;
        }
        ++k;
    }
    state.SetItemsProcessed(state.iterations());
    // Google Benchmark may call this function several times, with k back at 0, so each call has to
    // leave no journal behind for the next.
    fs::remove_all(dir);
}
BENCHMARK(BM_SubmitAppendFile);

const std::vector<Envelope>& journal_100k() {
    // Built on first use, which both callers do before their timed loops.
    static const std::vector<Envelope> entries = [] {
        Session session = Session::with_sink(bench_project(), std::make_unique<MemoryJournal>());
        for (std::uint64_t k = 0; k < 100000; ++k) {
            auto [name, params] = edit(k);
            // A refused edit would leave fewer entries than the benchmark names promise, so the
            // run ends instead.
            if (!session.submit_json(meta_for(k), name, params)) std::abort();
        }
        return session.entries();
    }();
    return entries;
}

void BM_Resume100k(benchmark::State& state) {
    const auto& entries = journal_100k();
    for (auto _ : state) {
        state.PauseTiming();
        // `resume` is handed its entries by move, so each iteration needs its own copy, made with
        // the clock stopped.
        std::vector<Envelope> copy = entries;
        state.ResumeTiming();
        auto session = Session::resume(bench_project(), std::move(copy), 0);
        if (!session) {
            state.SkipWithError(session.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(session->tip());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}
BENCHMARK(BM_Resume100k)->Unit(benchmark::kMillisecond);

void BM_ReadAndResume100k(benchmark::State& state) {
    std::vector<std::string> lines;
    for (const auto& e : journal_100k())
        lines.push_back(e.to_jsonl());
    for (auto _ : state) {
        std::vector<Envelope> read;
        read.reserve(lines.size());
        // Unlike the copy in `BM_Resume100k`, this parsing is timed; only producing the lines
        // stays outside the loop.
        for (const auto& line : lines)
            read.push_back(Envelope::from_line(line).value());
        auto session = Session::resume(bench_project(), std::move(read), 0);
        if (!session) {
            state.SkipWithError(session.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(session->tip());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_ReadAndResume100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
