#pragma once
// The apply/undo/refuse property every command branch must keep, and the
// registry of random command generators that the seeded sequence test mixes.
//
// check_apply: apply one command to `project`. Refused: the project must be
// unchanged, byte for byte. Accepted: the effect must be well formed, and its
// undo sequence, applied to a copy, must give back the project as it was,
// except where an undo knowingly puts a record back elsewhere (the table in
// apply_check.cpp). The project keeps the applied state.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/timeline_core/apply.hpp"

namespace velkor::timeline_core::testing {

using Rng = std::mt19937_64;

// The outcome of one checked step; failures are reported through gtest.
ApplyResult check_apply(Project& project, const Cmd& cmd);

// The snapshot JSON with the lists that the given command's undo may put
// back in another order replaced by a sorted copy.
nlohmann::json undo_comparable_snapshot(const Project& project, std::string_view command);

// Whether a.dump() == b.dump(), found without writing either text: writing two
// whole-project snapshots was a fifth of a long command sequence's time.
bool same_json_text(const nlohmann::json& a, const nlohmann::json& b);

// A generator returns a command for the current project (valid or not; a
// good one mixes both), or none when it has nothing to offer right now.
using CmdGen = std::optional<Cmd> (*)(const Project&, Rng&);

struct CmdGenRegistration {
    CmdGenRegistration(std::string_view area, CmdGen gen);
};

struct NamedGen {
    std::string area;
    CmdGen gen;
};
const std::vector<NamedGen>& cmd_generators();

// Number and reference helpers shared by the apply tests.
inline Num f64(double v) {
    return *Num::from_f64(v);
}
inline Num u64(std::uint64_t v) {
    return Num::from_u64(v);
}
inline Num i64(std::int64_t v) {
    return Num::from_i64(v);
}
inline NodeRef nr(std::string_view text) {
    return NodeRef::parse(text).value();
}
inline std::vector<std::string> names(const std::vector<Cmd>& cmds) {
    std::vector<std::string> out;
    for (const Cmd& c : cmds)
        out.emplace_back(c.name());
    return out;
}

// Small helpers for generators.
template <class T>
const T& pick(const std::vector<T>& items, Rng& rng) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}
inline bool chance(Rng& rng, double p) {
    return std::bernoulli_distribution(p)(rng);
}
inline std::uint64_t uniform(Rng& rng, std::uint64_t lo, std::uint64_t hi) {
    return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng);
}
// An id from a small pool, so later commands find earlier records.
std::string pooled_id(Rng& rng, std::string_view prefix, std::uint64_t pool = 6);

// The track that holds the most (devices, effects, lanes, edges at it and
// links keyed from it), so removals take something with them. Needs a track.
std::string busiest_track(const Project& p);

// A project with three empty tracks "t1", "t2", "t3" at 120 bpm, 48 kHz.
Project base_project();

}  // namespace velkor::timeline_core::testing
