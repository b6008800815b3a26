#pragma once
// Projects with clips and notes for the placement and note command tests,
// built record by record so they hold states a stored project can bring
// (float velocities, unknown keys, repeated note ids) that no command makes.

#include <string>

#include <gtest/gtest.h>

#include "apply_check.hpp"

namespace velkor::timeline_core::testing {

inline Note make_note(std::string id, std::uint64_t start, std::uint64_t length, std::uint8_t pitch,
                      Num velocity = Num::from_u64(100)) {
    return Note{std::move(id), start, length, pitch, velocity, {}};
}

inline void put_clip(Project& p, std::string_view track_id, Clip clip) {
    Track* t = p.track(track_id);
    ASSERT_NE(t, nullptr);
    clip.rematerialize(p.tempo, p.sample_rate);
    sort_notes(clip.notes);
    t->clips.push_back(std::move(clip));
    Track::sort_clips(t->clips);
}

// base_project with: note clip m1 [0, 7680) on t1 holding n1 (0, 480, 60,
// 100), n2 (480, 480, 64, 90), n3 (960, 240, 67, 80); an empty note clip m2
// [960, 4800) on t2; an audio clip a1 [0, 3840) on t3 playing source s1 of
// 96000 frames (two seconds, 3840 ticks at 120 bpm).
inline Project clips_project() {
    Project p = base_project();
    p.sources.push_back(Source{"s1", "audio/s1.wav", 96000});
    Clip m1 = Clip::new_midi("m1", 0, 7680);
    m1.notes = {make_note("n1", 0, 480, 60), make_note("n2", 480, 480, 64, Num::from_u64(90)),
                make_note("n3", 960, 240, 67, Num::from_u64(80))};
    put_clip(p, "t1", std::move(m1));
    put_clip(p, "t2", Clip::new_midi("m2", 960, 3840));
    put_clip(p, "t3", Clip::new_catalog("a1", "s1", 0, 3840, 0));
    return p;
}

}  // namespace velkor::timeline_core::testing
