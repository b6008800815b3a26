// Applying one note.add of 10,000 notes to an empty note clip, and applying
// its undo (one note.remove of the same 10,000 ids) to the filled clip. The
// project is copied and dropped outside the timed region; handing over and
// dropping the effect is timed.

#include <string>

#include <benchmark/benchmark.h>

#include "velkor/timeline_core/apply.hpp"

namespace {

using namespace velkor::timeline_core;

constexpr std::size_t kNotes = 10000;

Project project_with_clip() {
    Project p = Project::create(48000, TempoMap::single(120, 1).value());
    p.tracks.push_back(Track::create("t1", "t1"));
    Clip clip = Clip::new_midi("m1", 0, 960 * 4 * 64);
    clip.rematerialize(p.tempo, p.sample_rate);
    p.tracks[0].clips.push_back(std::move(clip));
    return p;
}

// A dense, unsorted batch: ids descend while starts ascend, chords repeat.
NoteAdd big_batch() {
    NoteAdd add{"m1", {}};
    add.notes.reserve(kNotes);
    for (std::size_t i = 0; i < kNotes; ++i) {
        NoteSpec s;
        s.note_id = "note-" + std::to_string(kNotes - i);
        s.start_ticks = (i / 4) * 120;
        s.length_ticks = 240;
        s.pitch = static_cast<std::uint8_t>(36 + (i * 7) % 60);
        s.velocity = Num::from_u64(40 + i % 80);
        add.notes.push_back(std::move(s));
    }
    return add;
}

void BM_NoteAdd10k(benchmark::State& state) {
    const Project empty = project_with_clip();
    const Cmd add = big_batch();
    for (auto _ : state) {
        state.PauseTiming();
        Project p = empty;
        state.ResumeTiming();
        {
            auto r = p.apply_cmd(add);
            if (!r) state.SkipWithError(r.error().message().c_str());
            benchmark::DoNotOptimize(r);
        }
        state.PauseTiming();
        p = Project();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kNotes));
}
BENCHMARK(BM_NoteAdd10k)->Unit(benchmark::kMillisecond);

void BM_NoteAdd10kUndo(benchmark::State& state) {
    Project filled = project_with_clip();
    auto added = filled.apply_cmd(big_batch());
    if (!added) {
        state.SkipWithError(added.error().message().c_str());
        return;
    }
    const std::vector<Cmd> undo = added->undo_sequence;
    for (auto _ : state) {
        state.PauseTiming();
        Project p = filled;
        state.ResumeTiming();
        for (const Cmd& step : undo) {
            auto r = p.apply_cmd(step);
            if (!r) state.SkipWithError(r.error().message().c_str());
            benchmark::DoNotOptimize(r);
        }
        state.PauseTiming();
        p = Project();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kNotes));
}
BENCHMARK(BM_NoteAdd10kUndo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
