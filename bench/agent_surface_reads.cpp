// The host's read queries as the interface polls them: the "unchanged"
// snapshot over a long journal (polled every 33 ms, must stay far below a
// millisecond), a full snapshot of a large project, the meters and a manifest.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/meters.hpp"
#include "velkor/agent_surface/host/provenance.hpp"
#include "velkor/agent_surface/host/snapshot.hpp"
#include "velkor/agent_surface/json_text.hpp"
#include "velkor/timeline_core/model.hpp"
#include "velkor/timeline_core/session.hpp"

namespace {

namespace as = velkor::agent_surface;
namespace tc = velkor::timeline_core;
using nlohmann::json;

// Builds hosts of a chosen size without running the commands that would have made them, then times
// the read queries on them. big_project writes tracks, clips and takes straight into the model,
// big_journal makes entries whose ids match them, and host_over joins the two into a resumed
// session. That setup is done before each timed loop, and nothing is submitted inside the loops,
// so each round reads the same state.
tc::Envelope make_entry(std::size_t i, std::string name, json params) {
    tc::Envelope e;
    e.id = "entry-" + std::to_string(i);
    e.ts = "2026-12-16T21:00:00Z";
    e.actor = tc::Actor{tc::ActorKind::User, "app"};
    e.name = std::move(name);
    e.params = std::move(params);
    return e;
}

// A host over `project` whose journal holds `entries` (already applied), then
// a few live commands so the change log is not empty.
as::StudioHost host_over(tc::Project project, std::vector<tc::Envelope> entries) {
    // Each entry is sealed over the hash of the one before, starting from the genesis hash, so the
    // entries must be finalized in journal order. With no entries the loop does nothing.
    std::string prev(tc::kGenesisHash);
    for (auto& e : entries) {
        e = e.finalize(prev).value();
        prev = e.hash;
    }
    // Taken before the call below, because the vector is moved in that call and the order in which
    // arguments are evaluated is not fixed.
    const auto n = entries.size();
    as::StudioHost host(tc::Session::resume(std::move(project), std::move(entries), n).value());
    // The ids bench0 to bench2 cannot clash with big_project's, which have the form track-0.
    for (int i = 0; i < 3; ++i) {
        (void)host.submit(as::app_actor(), "track.add",
                          json{{"trackId", "bench" + std::to_string(i)}, {"name", "Bench"}});
    }
    return host;
}

// Pads the number with zeros on the left to 64 characters: 42 becomes 62 zeros and "42". Different
// numbers give different hashes, so each clip can have its own asset.
std::string hash_of(std::size_t i) {
    std::string h = std::to_string(i);
    return std::string(64 - h.size(), '0') + h;
}

// 64 tracks of 50 clips: audio clips with generated takes and MIDI clips.
tc::Project big_project() {
    auto p = tc::Project::create(48000, tc::TempoMap::single(tc::Bpm()));
    // Runs on across tracks, so ids are unique in the project: track 1 begins at clip-50 and the
    // last of the 3200 is clip-3199.
    std::size_t n = 0;
    for (int t = 0; t < 64; ++t) {
        auto track = tc::Track::create("track-" + std::to_string(t), "Track " + std::to_string(t));
        for (int c = 0; c < 50; ++c, ++n) {
            // Start steps equal the clip length, so clips lie end to end: clip 1 covers ticks 3840
            // to 7680.
            const std::uint64_t start = static_cast<std::uint64_t>(c) * 3840;
            // In every five clips the last is MIDI and the other four are audio, which makes 40
            // audio and 10 MIDI clips a track.
            tc::Clip clip = (c % 5 == 4)
                                ? tc::Clip::new_midi("clip-" + std::to_string(n), start, 3840)
                                : tc::Clip::new_catalog("clip-" + std::to_string(n), hash_of(n),
                                                        start, 3840, 0);
            clip.rematerialize(p.tempo, p.sample_rate);
            track.clips.push_back(std::move(clip));
            // The first of every five gets a take with the same asset hash as the clip, 640 takes
            // in all. The clip has been moved from by now, so the ids are built from n.
            if (c % 5 == 0) {
                tc::TakeRecord take;
                take.take_id = "take-" + std::to_string(n);
                take.request_id = "req-" + std::to_string(n);
                take.source_command = "gen.song";
                take.asset_hashes["mix"] = hash_of(n);
                take.engine_identity = json{{"model", "bench-model"}, {"seed", 7}};
                p.takes.push_back(std::move(take));
            }
        }
        p.tracks.push_back(std::move(track));
    }
    return p;
}

// The project has no track "t". The renames are there to give the journal its length and are
// handed over as already applied.
void BM_SnapshotUnchanged100kJournal(benchmark::State& state) {
    std::vector<tc::Envelope> entries;
    entries.reserve(100000);
    for (std::size_t i = 0; i < 100000; ++i) {
        entries.push_back(make_entry(i, "track.rename", json{{"trackId", "t"}, {"name", "n"}}));
    }
    auto host =
        host_over(tc::Project::create(48000, tc::TempoMap::single(tc::Bpm())), std::move(entries));
    // Read after host_over's live commands, so it is the host's current position. Asking with an
    // older number would not measure the unchanged answer.
    const auto seq = host.session.seq();
    for (auto _ : state) {
        auto text = as::snapshot_text(host, seq);
        benchmark::DoNotOptimize(text);
    }
    state.counters["entries"] = static_cast<double>(seq);
}
BENCHMARK(BM_SnapshotUnchanged100kJournal)->Unit(benchmark::kMicrosecond);

// One entry per clip of big_project. A track has 50 clips, a multiple of five, so i % 5 here picks
// the same clips as c % 5 there: entry 4 adds a note to the MIDI clip-4, and entry 5 is the
// request req-5 that take-5 names.
std::vector<tc::Envelope> big_journal() {
    std::vector<tc::Envelope> entries;
    for (std::size_t i = 0; i < 3200; ++i) {
        if (i % 5 == 4) {
            entries.push_back(
                make_entry(i, "note.add", json{{"clipId", "clip-" + std::to_string(i)}}));
        } else if (i % 5 == 0) {
            entries.push_back(
                make_entry(i, "gen.song",
                           json{{"requestId", "req-" + std::to_string(i)}, {"caption", "bench"}}));
        } else {
            entries.push_back(
                make_entry(i, "clip.place", json{{"clipId", "clip-" + std::to_string(i)}}));
        }
    }
    return entries;
}

void BM_SnapshotFull64Tracks3200Clips(benchmark::State& state) {
    auto host = host_over(big_project(), big_journal());
    std::size_t bytes = 0;
    for (auto _ : state) {
        // No known position is passed, so the whole project is written out each time.
        auto text = as::snapshot_text(host, std::nullopt);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotFull64Tracks3200Clips)->Unit(benchmark::kMillisecond);

void BM_Manifest64Tracks3200Clips(benchmark::State& state) {
    auto host = host_over(big_project(), big_journal());
    for (auto _ : state) {
        auto text = as::pretty_text(as::manifest_value(host));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_Manifest64Tracks3200Clips)->Unit(benchmark::kMillisecond);

void BM_MetersOffline64Tracks(benchmark::State& state) {
    // An empty journal is enough here, and no live audio is started on this host.
    auto host = host_over(big_project(), {});
    for (auto _ : state) {
        auto text = as::reply_text(as::meters(host));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_MetersOffline64Tracks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
