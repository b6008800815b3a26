/*
 * Projects and clips built here share one sample rate, 48000, and one default tempo, so a clip can
 * be added to a project as it is.
 */
#pragma once
// Small builders for the read-query tests: projects, clips and journal
// entries made directly, without a session.

#include <string>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/journal.hpp"
#include "velkor/timeline_core/model.hpp"

namespace test {

namespace tc = velkor::timeline_core;

inline tc::Project project() {
    return tc::Project::create(48000, tc::TempoMap::single(tc::Bpm()));
}

inline tc::Clip audio_clip(std::string id, std::string hash, std::uint64_t start = 0,
                           std::uint64_t length = 960) {
    auto c = tc::Clip::new_catalog(std::move(id), std::move(hash), start, length, 0);
    // Uses the same tempo map and rate as project(); if one changes, the other must follow.
    c.rematerialize(tc::TempoMap::single(tc::Bpm()), 48000);
    return c;
}

inline tc::Clip midi_clip(std::string id, std::uint64_t start = 0, std::uint64_t length = 960) {
    auto c = tc::Clip::new_midi(std::move(id), start, length);
    c.rematerialize(tc::TempoMap::single(tc::Bpm()), 48000);
    return c;
}

// Every entry has the id "e" and, by default, the same time, so neither tells entries apart. The
// actor kind stays User whatever the name, even "record" or "import".
inline tc::Envelope entry(std::string name, nlohmann::json params, std::string actor = "app",
                          std::string ts = "2026-01-01T00:00:00Z") {
    tc::Envelope e;
    e.id = "e";
    e.ts = std::move(ts);
    e.actor = tc::Actor{tc::ActorKind::User, std::move(actor)};
    e.name = std::move(name);
    e.params = std::move(params);
    return e;
}

}  // namespace test
