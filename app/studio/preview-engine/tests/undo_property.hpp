/*
 * Draws undoable commands at random, sends them to a mock engine and compares copies of the
 * project state across a full undo and a full redo. Each maker reads the engine as earlier
 * commands left it, so a command can aim at tracks, clips and points that exist by then. All draws
 * come from one generator passed by reference, which makes adding, dropping or reordering makers
 * or draws change the sequence a seed stands for. The round trip copies the state before the first
 * command and after the last, and a failed comparison names its seed.
 */
#pragma once
// The undo property: a random sequence of undoable commands, then undo all
// gives the start state exactly and redo all the end state. Command makers
// are a list, so engines that apply more commands add their own makers (and
// widen `UndoState`) and run the same check.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "preview_world.hpp"

namespace velkor::engine_client::preview_testing {

// What an undo must give back exactly.
struct UndoState {
    std::vector<StudioTrackSnapshot> tracks;
    StudioMasterSnapshot master;
    double tempoBPM = 0;
    StudioTimeSignature timeSignature;
    std::string key;
    // Compares all the members, the tempo exactly and without a tolerance. A field added here must
    // also be filled in by `undo_state`: left at its default on both sides, it would compare equal
    // and check nothing.
    bool operator==(const UndoState&) const = default;
};

// The members are values, so a result stays as it was while the engine moves on. The initialisers
// follow the order of the fields.
inline UndoState undo_state(const StudioMockEngine& e) {
    return {e.tracks(), e.master(), e.tempoBPM(), e.timeSignature(), e.key()};
}

using CommandMaker =
    std::function<std::optional<StudioEngineCommand>(const StudioMockEngine&, std::mt19937_64&)>;

// Uniform over 0 to n - 1. n must be at least 1, since the distribution is undefined for an upper
// bound below the lower one.
inline int pick(std::mt19937_64& rng, int n) {
    return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(rng));
}

inline double pick_real(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// The typed commands that make an undo step.
inline std::vector<CommandMaker> typed_undoable_makers() {
    // Needs at least one track in the engine, as `pick` cannot draw from zero.
    auto any_track = [](const StudioMockEngine& e, std::mt19937_64& rng) {
        return e.tracks()[pick(rng, static_cast<int>(e.tracks().size()))].id;
    };
    auto target = [](std::mt19937_64& rng) {
        return pick(rng, 2) ? StudioAutoTarget::volume : StudioAutoTarget::pan;
    };
    // Only six ids, "pt0" to "pt5", so that moves and removes often meet a point added earlier,
    // and adds often repeat an id.
    auto point_id = [](std::mt19937_64& rng) { return "pt" + std::to_string(pick(rng, 6)); };
    std::vector<CommandMaker> m;
    // The helpers are captured by copy because the makers outlive this function's locals.
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::TrackMute{any_track(e, rng), pick(rng, 2) == 1};
    });
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::TrackSolo{any_track(e, rng), pick(rng, 2) == 1};
    });
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::MixGain{any_track(e, rng), pick_real(rng, -80, 20)};
    });
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::MixPan{any_track(e, rng), pick_real(rng, -1.5, 1.5)};
    });
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::MixEq{any_track(e, rng), pick(rng, 5), pick_real(rng, 10, 30000),
                          pick_real(rng, -30, 30), pick_real(rng, 0, 12)};
    });
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::MixSend{any_track(e, rng), pick(rng, 2) ? StudioSendBus::a : StudioSendBus::b,
                            pick_real(rng, -0.5, 1.5)};
    });
    m.push_back([](const auto&, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::MixMasterGain{pick_real(rng, -70, 20)};
    });
    m.push_back([](const auto&, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::MixLimiterSet{pick(rng, 2) == 1, pick_real(rng, -8, 1),
                                  pick_real(rng, 0, 2000)};
    });
    m.push_back([](const auto&, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::ProjectSetTempo{pick_real(rng, 10, 320)};
    });
    m.push_back([](const auto&, auto& rng) -> std::optional<StudioEngineCommand> {
        // Gives 1 to 34 over 1, 2, 4, 8 or 16.
        return cmd::ProjectSetTimeSig{1 + pick(rng, 34), 1 << pick(rng, 5)};
    });
    m.push_back([](const auto&, auto& rng) -> std::optional<StudioEngineCommand> {
        const char* keys[] = {"C maj", "E min", "", "F# min"};
        return cmd::ProjectSetKey{keys[pick(rng, 4)]};
    });
    m.push_back([](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        // Some ids taken, some new; some indexes past either end.
        const int n = pick(rng, 12);
        // n from 0 to 7 names one of eight fixed ids, which is new until such a track is added; n
        // from 8 to 11, a third of the draws, repeats the id of a present track.
        const std::string id =
            n < 8 ? counting_uuid(900000 + static_cast<uint64_t>(n)).text()
                  : e.tracks()[pick(rng, static_cast<int>(e.tracks().size()))].id.text();
        // The index runs from -2 to 11.
        return cmd::TrackAdd{id, "Added " + std::to_string(n), pick(rng, 14) - 2};
    });
    m.push_back([](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        std::vector<Uuid> empty;
        for (const auto& t : e.tracks())
            if (t.clips.empty()) empty.push_back(t.id);
        // Takes the first track, clips or not, when no track is empty, and half the time
        // otherwise; the remaining draws remove a random empty one.
        if (empty.empty() || pick(rng, 2)) return cmd::TrackRemove{e.tracks()[0].id};
        return cmd::TrackRemove{empty[pick(rng, static_cast<int>(empty.size()))]};
    });
    m.push_back([](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        const auto& t = e.tracks()[pick(rng, static_cast<int>(e.tracks().size()))];
        // No command means the step is passed over: it is neither sent nor counted.
        if (t.clips.empty()) return std::nullopt;
        return cmd::ClipRemove{t.clips[pick(rng, static_cast<int>(t.clips.size()))].id};
    });
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::DeviceAdd{any_track(e, rng), "dev" + std::to_string(pick(rng, 4)),
                              pick(rng, 2) ? "synth" : "sampler"};
    });
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::DeviceRemove{any_track(e, rng), "dev" + std::to_string(pick(rng, 4))};
    });
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        // Ticks fall on a coarse grid, -960 to 2880 here and 0 to 3840 for moves, so points often
        // land on the same tick.
        return cmd::AutopointAdd{any_track(e, rng), target(rng), point_id(rng),
                                 pick(rng, 5) * 960 - 960, pick_real(rng, -6, 6)};
    });
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::AutopointMove{any_track(e, rng), target(rng), point_id(rng), pick(rng, 5) * 960,
                                  pick_real(rng, -6, 6)};
    });
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::AutopointRemove{any_track(e, rng), target(rng), point_id(rng)};
    });
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        // Three draws in four give nothing.
        if (pick(rng, 4)) return std::nullopt;  // rarer: it wipes what the others built
        return cmd::AutolaneClear{any_track(e, rng), target(rng)};
    });
    return m;
}

// Runs `steps` commands drawn from `makers` on `world`, then checks undo-all
// and redo-all. Answers how many commands were accepted.
inline int check_undo_redo_round_trip(PreviewWorld& world, const std::vector<CommandMaker>& makers,
                                      uint64_t seed, int steps) {
    std::mt19937_64 rng(seed);
    StudioMockEngine& e = world.engine;
    // The world must arrive with an empty undo stack: undo-all goes down to the bottom, and older
    // steps would take it past this state.
    const UndoState start = undo_state(e);
    int accepted = 0;
    for (int i = 0; i < steps; ++i) {
        auto command = makers[pick(rng, static_cast<int>(makers.size()))](e, rng);
        if (!command) continue;
        // Refused commands stay in the run on purpose of the check's reach: one that changed the
        // state without leaving an undo step would make the comparison with `start` fail.
        if (e.send(*command).ok) ++accepted;
    }
    const UndoState end = undo_state(e);
    // Read before the undo loop drains the stack. The redo stack must then hold as many units,
    // which catches one lost on the way even if the state matches.
    const std::size_t units = e.undoStack().size();
    while (e.undo()) {
    }
    // An EXPECT does not stop the function, so the redo half still runs after a mismatch here.
    EXPECT_EQ(undo_state(e), start) << "seed " << seed;
    EXPECT_EQ(e.redoStack().size(), units);
    while (e.redo()) {
    }
    EXPECT_EQ(undo_state(e), end) << "seed " << seed;
    // A count of 0 tells the caller that both comparisons only saw an unchanged project.
    return accepted;
}

}  // namespace velkor::engine_client::preview_testing
