// Splitting a note clip of 10,000 notes in the middle, and removing it (with
// the checks that its restore sequence would be accepted and the building of
// that sequence). The project is copied and dropped outside the timed region;
// handing over and dropping the effect is timed.

#include <string>

#include <benchmark/benchmark.h>

#include "velkor/timeline_core/apply.hpp"

namespace {

using namespace velkor::timeline_core;

constexpr std::size_t kNotes = 10000;
constexpr std::uint64_t kClipLength = 960 * 4 * 700;

Project project_with_notes() {
    Project p = Project::create(48000, TempoMap::single(120, 1).value());
    p.tracks.push_back(Track::create("t1", "t1"));
    Clip clip = Clip::new_midi("m1", 0, kClipLength);
    clip.notes.reserve(kNotes);
    for (std::size_t i = 0; i < kNotes; ++i) {
        Note n;
        n.id = "note-" + std::to_string(i);
        n.startTicks = (i / 4) * 960;
        n.lengthTicks = 480;
        n.pitch = static_cast<std::uint8_t>(36 + (i * 7) % 60);
        n.velocity = Num::from_u64(40 + i % 80);
        clip.notes.push_back(std::move(n));
    }
    sort_notes(clip.notes);
    clip.rematerialize(p.tempo, p.sample_rate);
    p.tracks[0].clips.push_back(std::move(clip));
    return p;
}

void run(benchmark::State& state, const Cmd& cmd) {
    const Project start = project_with_notes();
    for (auto _ : state) {
        state.PauseTiming();
        Project p = start;
        state.ResumeTiming();
        {
            auto r = p.apply_cmd(cmd);
            if (!r) state.SkipWithError(r.error().message().c_str());
            benchmark::DoNotOptimize(r);
        }
        state.PauseTiming();
        p = Project();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kNotes));
}

void BM_ClipSplit10kNotes(benchmark::State& state) {
    run(state, ClipSplit{"m1", (kNotes / 8) * 960, "m2"});
}
BENCHMARK(BM_ClipSplit10kNotes)->Unit(benchmark::kMicrosecond);

void BM_ClipRemove10kNotes(benchmark::State& state) {
    run(state, ClipRemove{"m1"});
}
BENCHMARK(BM_ClipRemove10kNotes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
