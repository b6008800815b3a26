/*
 * Random commands are sent to a preview engine, and its state is compared after undoing and
 * redoing them. Makers look at the engine as it stands and build one command, or none when there
 * is nothing to act on; a runner picks a maker for each step and sends the result. `undo_state`
 * reduces the engine to a comparable value, so a difference it evens out cannot fail a check. The
 * one random generator behind both the choice of maker and the contents of its command comes from
 * the caller's seed, which the failure messages print. The round trip compares the two ends of the
 * history, while the stepwise check compares each state on the way back.
 */
#pragma once
// The undo property: a random sequence of undoable commands, then undo all
// gives the start state exactly and redo all the end state. Command makers
// are a list, so engines that apply more commands add their own makers (and
// widen `UndoState`) and run the same check.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "preview_world.hpp"

namespace velkor::engine_client::preview_testing {

// What an undo must give back exactly. Some things compare as the studio
// draws them: a colour or height an undo wrote back as the default equals
// none, an undone node removal appends its node and edges (so both compare
// by id), sections compare by id without lengths (an import that lengthened
// the song stays long, and the last section's length follows it).
struct UndoState {
    std::vector<StudioTrackSnapshot> tracks;
    StudioMasterSnapshot master;
    double tempoBPM = 0;
    StudioTimeSignature timeSignature;
    std::string key;
    StudioRoutingState routing;
    std::vector<StudioMarker> markers;
    std::vector<StudioSectionSnapshot> sections;
    std::map<Uuid, std::string> colors;
    std::map<Uuid, int> heights;
    // Every field takes part, and doubles compare exactly: an undo has to put back the stored
    // number, not one worked out again with rounding. A field added here also has to be filled in
    // `undo_state`, or it compares equal on both sides and checks nothing.
    bool operator==(const UndoState&) const = default;
};

inline UndoState undo_state(const StudioMockEngine& e) {
    // The values are matched to the fields by position, so the two lists must keep the same order.
    // The two empty maps at the end are filled below, after filtering.
    UndoState s{e.tracks(), e.master(),  e.tempoBPM(), e.timeSignature(),
                e.key(),    e.routing(), e.markers(),  e.sections(),
                {},         {}};
    // Sorting covers nodes, edges and sections alone. The order of tracks and of effects within a
    // chain is kept as it is, so an undo that puts one back in the wrong place still shows as a
    // difference.
    auto by_id = [](const auto& a, const auto& b) { return a.id < b.id; };
    std::sort(s.routing.nodes.begin(), s.routing.nodes.end(), by_id);
    std::sort(s.routing.edges.begin(), s.routing.edges.end(), by_id);
    std::sort(s.sections.begin(), s.sections.end(), by_id);
    for (auto& section : s.sections)
        section.lengthBars = 0;
    // A track set to "#FFFFFF" and one with no colour entry both end up absent from the map and so
    // compare equal. The same goes for a height of 90 below.
    for (const auto& [id, c] : e.trackColors())
        if (c != "#FFFFFF") s.colors[id] = c;
    for (const auto& [id, h] : e.trackHeights())
        if (h != 90) s.heights[id] = h;
    return s;
}

using CommandMaker =
    std::function<std::optional<StudioEngineCommand>(const StudioMockEngine&, std::mt19937_64&)>;

// Gives 0 to n - 1, both ends included, so `n` must be at least 1; for an empty list the bounds
// would be 0 and -1, which the distribution does not allow. `pick(rng, 2)` serves as a coin toss.
// The standard does not fix how a distribution uses the generator, so a seed repeats a run only
// with the same standard library.
inline int pick(std::mt19937_64& rng, int n) {
    return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(rng));
}

// The upper bound itself is not drawn: the range runs from `lo` up to, but not including, `hi`.
inline double pick_real(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// The typed commands that make an undo step.
inline std::vector<CommandMaker> typed_undoable_makers() {
    // Reads the track list at the time of the draw, so the id belongs to a track that exists now,
    // including ones added or brought back earlier in the run. The list must not be empty.
    auto any_track = [](const StudioMockEngine& e, std::mt19937_64& rng) {
        return e.tracks()[pick(rng, static_cast<int>(e.tracks().size()))].id;
    };
    auto target = [](std::mt19937_64& rng) {
        return pick(rng, 2) ? StudioAutoTarget::volume : StudioAutoTarget::pan;
    };
    // Six ids shared by the add, move and remove makers, so a move or removal often finds a point
    // that an earlier step added.
    auto point_id = [](std::mt19937_64& rng) { return "pt" + std::to_string(pick(rng, 6)); };
    std::vector<CommandMaker> m;
    // Makers capture the helpers by value because they are called after this function has
    // returned; a capture by reference would dangle. The draws sit inside braces, which C++
    // evaluates left to right, so a seed gives the same arguments each time. Turned into call
    // arguments, their order would be up to the compiler.
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::TrackMute{any_track(e, rng), pick(rng, 2) == 1};
    });
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::TrackSolo{any_track(e, rng), pick(rng, 2) == 1};
    });
    // Ranges may be wider than the engine accepts. A refused command does no harm: the runners
    // pass over it, and it is not counted as accepted.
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
    // The upper number runs from 1 to 34. The lower is a power of two: shifting by 0 to 4 gives 1,
    // 2, 4, 8 or 16.
    m.push_back([](const auto&, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::ProjectSetTimeSig{1 + pick(rng, 34), 1 << pick(rng, 5)};
    });
    m.push_back([](const auto&, auto& rng) -> std::optional<StudioEngineCommand> {
        const char* keys[] = {"C maj", "E min", "", "F# min"};
        return cmd::ProjectSetKey{keys[pick(rng, 4)]};
    });
    m.push_back([](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        // Some ids taken, some new; some indexes past either end.
        const int n = pick(rng, 12);
        // Draws 0 to 7 give one of eight fixed ids, new at first but taken once added; 8 to 11
        // borrow the id of a track that already exists. The index drawn below runs from -2 to 11.
        const std::string id =
            n < 8 ? counting_uuid(900000 + static_cast<uint64_t>(n)).text()
                  : e.tracks()[pick(rng, static_cast<int>(e.tracks().size()))].id.text();
        return cmd::TrackAdd{id, "Added " + std::to_string(n), pick(rng, 14) - 2};
    });
    m.push_back([](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        // Collects the tracks without clips. The command names one of these half the time;
        // otherwise, or when there are none, it names the first track whether or not it holds
        // clips, so both cases are tried.
        std::vector<Uuid> empty;
        for (const auto& t : e.tracks())
            if (t.clips.empty()) empty.push_back(t.id);
        if (empty.empty() || pick(rng, 2)) return cmd::TrackRemove{e.tracks()[0].id};
        return cmd::TrackRemove{empty[pick(rng, static_cast<int>(empty.size()))]};
    });
    m.push_back([](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        const auto& t = e.tracks()[pick(rng, static_cast<int>(e.tracks().size()))];
        // Returning nothing makes the runner skip this step. The step is still used up, so a run
        // can send fewer commands than its `steps`.
        if (t.clips.empty()) return std::nullopt;
        return cmd::ClipRemove{t.clips[pick(rng, static_cast<int>(t.clips.size()))].id};
    });
    // Four device ids shared with the removal maker below. The catalogue makers use "dv" instead
    // of "dev", so a list joined from both never has them meet on one device.
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::DeviceAdd{any_track(e, rng), "dev" + std::to_string(pick(rng, 4)),
                              pick(rng, 2) ? "synth" : "sampler"};
    });
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        return cmd::DeviceRemove{any_track(e, rng), "dev" + std::to_string(pick(rng, 4))};
    });
    // Positions are -960, 0, 960, 1920 or 2880, so some points are asked for before the start of
    // the song. With so few positions, several points often share one.
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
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
        if (pick(rng, 4)) return std::nullopt;  // rarer: it wipes what the others built
        return cmd::AutolaneClear{any_track(e, rng), target(rng)};
    });
    return m;
}

// Catalogue and routing edits that make an undo step, sent as the studio
// sends them (schema-valid), over a few ids so they collide often.
inline std::vector<CommandMaker> catalogue_undoable_makers() {
    using J = nlohmann::json;
    // Catalogue commands carry JSON, so ids are passed as text here, where the typed commands take
    // the uuid itself.
    auto track_text = [](const StudioMockEngine& e, std::mt19937_64& rng) {
        return e.tracks()[pick(rng, static_cast<int>(e.tracks().size()))].id.text();
    };
    auto clip_text = [](const StudioMockEngine& e,
                        std::mt19937_64& rng) -> std::optional<std::string> {
        const auto& t = e.tracks()[pick(rng, static_cast<int>(e.tracks().size()))];
        if (t.clips.empty()) return std::nullopt;
        return t.clips[pick(rng, static_cast<int>(t.clips.size()))].id.text();
    };
    // Few hosts and ids, so edits meet what earlier ones built ("t9" names no track).
    auto host = [](std::mt19937_64& rng) -> std::string {
        // Draws 0 and 1 give the two tracks, 2 to 5 a bus and 6 or 7 the master. The buses are n0
        // and n1, though the node maker also uses n2, so these makers ask for n2 with no edges or
        // effects attached. A bus that has not been added yet is a valid draw too, and tries an
        // edit on a host that is not there.
        const int n = pick(rng, 8);
        if (n < 2) return n == 0 ? "track.t1" : "track.t9";
        if (n < 6) return "bus.n" + std::to_string(pick(rng, 2));
        return "master";
    };
    // Three ids for all hosts together, so the same effect id can turn up on several chains, and
    // an edit that looked it up without its host would be noticed.
    auto fx_id = [](std::mt19937_64& rng) { return "f" + std::to_string(pick(rng, 3)); };
    auto device = [](std::mt19937_64& rng) { return "dv" + std::to_string(pick(rng, 2)); };
    // Instruments live on the first two tracks only.
    auto device_track = [](const StudioMockEngine& e, std::mt19937_64& rng) {
        // The minimum keeps the draw inside the list when a single track is left.
        return e.tracks()[pick(rng, std::min<int>(2, static_cast<int>(e.tracks().size())))]
            .id.text();
    };
    // Its declared return type already matches what `CommandMaker` expects, so makers that always
    // send a command can leave their own type to be deduced.
    auto cat = [](const char* name, J params) -> std::optional<StudioEngineCommand> {
        return cmd::Catalog{name, std::move(params)};
    };
    std::vector<CommandMaker> m;
    // Clip ids come from a pool of 100000, unlike the small pools below, so most imports bring a
    // new clip. Starts go up to 199 * 960 = 191040 ticks, far enough that an import may lengthen
    // the song, which is why section lengths are left out of the comparison.
    m.push_back([=](const auto& e, auto& rng) {
        return cat(
            "import.audio",
            {{"sourcePath", "/in/Take " + std::to_string(pick(rng, 9)) + ".wav"},
             {"targetTrackId", track_text(e, rng)},
             {"clipId", counting_uuid(800000 + static_cast<uint64_t>(pick(rng, 100000))).text()},
             {"startTicks", pick(rng, 200) * 960}});
    });
    m.push_back([=](const auto& e, auto& rng) {
        const char* kinds[] = {"synth", "sampler", "drum"};
        return cat("device.add", {{"trackId", device_track(e, rng)},
                                  {"deviceId", device(rng)},
                                  {"kind", kinds[pick(rng, 3)]}});
    });
    m.push_back([=](const auto& e, auto& rng) {
        // The low pitch is 30 to 37. Half the draws make the high pitch equal to it, the others
        // add 0 to 4, so 32 can give 32 to 32 or 32 to 36. Zones on one device therefore often
        // overlap, and many cover a single pitch.
        const int lo = 30 + pick(rng, 8);
        return cat("device.zone.add", {{"trackId", device_track(e, rng)},
                                       {"deviceId", device(rng)},
                                       {"zoneId", "z" + std::to_string(pick(rng, 6))},
                                       {"sourceId", "mock-1"},
                                       {"rootPitch", 60},
                                       {"loPitch", lo},
                                       {"hiPitch", lo + (pick(rng, 2) ? 0 : pick(rng, 5))},
                                       {"gainDb", pick_real(rng, -6, 6)},
                                       {"pan", pick_real(rng, -1, 1)}});
    });
    m.push_back([=](const auto& e, auto& rng) {
        return cat("device.zone.remove", {{"trackId", device_track(e, rng)},
                                          {"deviceId", device(rng)},
                                          {"zoneId", "z" + std::to_string(pick(rng, 6))}});
    });
    m.push_back([=](const auto& e, auto& rng) {
        const char* keys[] = {"cutoff", "gain", "volume"};
        J p{{"trackId", device_track(e, rng)},
            {"deviceId", device(rng)},
            {"key", keys[pick(rng, 3)]}};
        // One draw in three clears the parameter. The value is added after this branch so that the
        // clear command goes out without one.
        if (pick(rng, 3) == 0) return cat("device.param.clear", std::move(p));
        p["value"] = pick_real(rng, 0, 2000);
        return cat("device.param.set", std::move(p));
    });
    // Four marker ids in all, so repeated draws set a marker that is already there and its undo
    // has to bring back the old label and position, not just remove it.
    m.push_back([=](const auto&, auto& rng) {
        return cat("marker.set", {{"markerId", "m" + std::to_string(pick(rng, 4))},
                                  {"label", "Mark " + std::to_string(pick(rng, 9))},
                                  {"positionTicks", pick(rng, 40) * 1000}});
    });
    m.push_back([=](const auto&, auto& rng) {
        const char* names[] = {"Verse", "Big Drop", "Bridge", "Outro"};
        // Ids come in two shapes, sec_0 to sec_3 and s0 to s2, seven in all. Forty possible starts
        // leave room for two sections to ask for the same one.
        const std::string id = pick(rng, 2) ? "sec_" + std::to_string(pick(rng, 4))
                                            : "s" + std::to_string(pick(rng, 3));
        return cat("section.set", {{"sectionId", id},
                                   {"name", names[pick(rng, 4)]},
                                   {"startTicks", pick(rng, 40) * 3840}});
    });
    m.push_back([=](const auto& e, auto& rng) {
        return cat("track.rename",
                   {{"trackId", track_text(e, rng)}, {"name", "T" + std::to_string(pick(rng, 9))}});
    });
    m.push_back([=](const auto& e, auto& rng) {
        // "#FFFFFF" is among the choices on purpose to meet the filter in `undo_state`: setting it
        // on a track without a colour counts there as no change, while replacing red with it does
        // count.
        const char* colors[] = {"#FF0000", "#00ff00", "#FFFFFF"};
        return cat("track.setColor",
                   {{"trackId", track_text(e, rng)}, {"color", colors[pick(rng, 3)]}});
    });
    m.push_back([=](const auto& e, auto& rng) {
        // Heights run from 24 to 400 and so include 90, the value `undo_state` treats as no entry.
        return cat("track.setHeight",
                   {{"trackId", track_text(e, rng)}, {"heightPx", 24 + pick(rng, 377)}});
    });
    // The return type is spelled out because one path returns `std::nullopt` and the others a
    // command; the compiler could not deduce one type from both.
    m.push_back([=](const auto& e, auto& rng) -> std::optional<StudioEngineCommand> {
        const auto clip = clip_text(e, rng);
        if (!clip) return std::nullopt;
        switch (pick(rng, 3)) {
            case 0:
                return cat("clip.rename",
                           {{"clipId", *clip}, {"name", "C" + std::to_string(pick(rng, 9))}});
            case 1:
                return cat("clip.setGain",
                           {{"clipId", *clip}, {"gainDb", pick_real(rng, -60, 12)}});
            default:
                return cat("clip.mute", {{"clipId", *clip}, {"muted", pick(rng, 2) == 1}});
        }
    });
    m.push_back([=](const auto&, auto& rng) {
        // Removals are rarer: each one takes a chain and its edges along.
        const std::string id = "n" + std::to_string(pick(rng, 3));
        // Of five draws, one removes, two set the gain and two add. Nodes thus tend to live long
        // enough to gather edges and effects, which a removal's undo then has to restore.
        switch (pick(rng, 5)) {
            case 0:
                return cat("route.node.remove", {{"nodeId", id}});
            case 1:
            case 2:
                return cat("route.node.set", {{"nodeId", id}, {"gainDb", pick_real(rng, -60, 12)}});
            default:
                return cat("route.node.add", {{"nodeId", id},
                                              {"kind", pick(rng, 2) ? "bus" : "group"},
                                              {"name", "N " + id}});
        }
    });
    m.push_back([=](const auto&, auto& rng) {
        // Half the draws connect, a quarter change an edge and a quarter disconnect. Both ends are
        // drawn independently, so a connection may name one host twice or a bus that does not
        // exist.
        const std::string id = "e" + std::to_string(pick(rng, 6));
        switch (pick(rng, 4)) {
            case 0:
                return cat("route.disconnect", {{"edgeId", id}});
            case 1:
                return cat("route.edge.set", {{"edgeId", id},
                                              {"level", pick_real(rng, 0, 4)},
                                              {"tap", pick(rng, 2) ? "pre" : "post"}});
            default:
                return cat("route.connect", {{"edgeId", id},
                                             {"from", host(rng)},
                                             {"to", host(rng)},
                                             {"level", pick_real(rng, 0, 4)},
                                             {"tap", pick(rng, 2) ? "pre" : "post"}});
        }
    });
    m.push_back([=](const auto& e, auto& rng) {
        const char* kinds[] = {"compressor", "eq", "gate", "reverb"};
        // Mostly an effect that exists, so removals, moves and keys meet one.
        std::vector<std::pair<std::string, std::string>> present;
        // Lists each effect as a pair of host and id. The host is written as `host` writes it
        // ("track.t1", "bus.n0", "master"), because the pair is later sent back as the command's
        // target.
        const StudioRoutingState& r = e.routing();
        for (const auto& [id, chain] : r.trackFx)
            for (const auto& f : chain)
                present.emplace_back("track." + id, f.id);
        for (const auto& n : r.nodes)
            for (const auto& f : n.fx)
                present.emplace_back("bus." + n.id, f.id);
        for (const auto& f : r.masterFx)
            present.emplace_back("master", f.id);
        J p{{"target", host(rng)}, {"fxId", fx_id(rng)}};
        // With at least one effect present, two draws in three replace both target and id, so the
        // pair stays a real one. The remaining third keeps the random pair, which may match
        // nothing.
        if (!present.empty() && pick(rng, 3)) {
            const auto& [h, id] = present[pick(rng, static_cast<int>(present.size()))];
            p = J{{"target", h}, {"fxId", id}};
        }
        // Adding and setting a parameter get two draws in nine each, the other five edits one
        // each. An add keeps the chosen target but draws its id again.
        switch (pick(rng, 9)) {
            case 0:
            case 1:
                // Onto an existing chain under a new id, so chains grow past one.
                p["fxId"] = fx_id(rng);
                p["kind"] = kinds[pick(rng, 4)];
                return cat("fx.add", std::move(p));
            case 2:
                return cat("fx.remove", std::move(p));
            case 3:
                // An index of 0 to 2 can lie past the end of a short chain, or be the place the
                // effect already has.
                p["index"] = pick(rng, 3);
                return cat("fx.move", std::move(p));
            case 4:
            case 5:
                p["key"] = pick(rng, 2) ? "bypass" : "threshold";
                p["value"] = pick_real(rng, -40, 1);
                return cat("fx.param.set", std::move(p));
            case 6:
                p["key"] = "threshold";
                return cat("fx.param.clear", std::move(p));
            case 7:
                // The source is drawn without regard to the target, so it may be the same host or
                // one that does not exist.
                p["source"] = host(rng);
                return cat("fx.sidechain.set", std::move(p));
            default:
                return cat("fx.sidechain.clear", std::move(p));
        }
    });
    // The routing edits build on each other: give them more of the draws.
    const std::size_t routing = m.size() - 3;
    // The 14 makers grow to 20, and the three routing ones now take 9 of those 20 places. The
    // inner loop stops at `routing + 3` and not at the size, which grows with each push and would
    // never be reached.
    for (int k = 0; k < 2; ++k)
        for (std::size_t i = routing; i < routing + 3; ++i)
            m.push_back(m[i]);
    return m;
}

// Runs `steps` commands drawn from `makers` on `world`, then checks undo-all
// and redo-all. Answers how many commands were accepted.
inline int check_undo_redo_round_trip(PreviewWorld& world, const std::vector<CommandMaker>& makers,
                                      uint64_t seed, int steps) {
    std::mt19937_64 rng(seed);
    StudioMockEngine& e = world.engine;
    const UndoState start = undo_state(e);
    int accepted = 0;
    for (int i = 0; i < steps; ++i) {
        auto command = makers[pick(rng, static_cast<int>(makers.size()))](e, rng);
        if (!command) continue;
        // Refused commands stay in the run but out of the count, so a caller can tell whether
        // enough commands really took effect.
        if (e.send(*command).ok) ++accepted;
    }
    const UndoState end = undo_state(e);
    // Taken before the undoing empties the stack. The redo stack is checked against this number
    // and not against `accepted`, since an accepted command need not leave an undo step.
    const std::size_t units = e.undoStack().size();
    // The call in the condition does the work; the loop ends when `undo` reports that nothing is
    // left.
    while (e.undo()) {
    }
    // A failed expectation does not stop the function, so the redo half still runs and one seed
    // can report both directions.
    EXPECT_EQ(undo_state(e), start) << "seed " << seed;
    EXPECT_EQ(e.redoStack().size(), units);
    while (e.redo()) {
    }
    EXPECT_EQ(undo_state(e), end) << "seed " << seed;
    return accepted;
}

// Stricter: each undo must give back the state from just before its own
// command, not only the start at the end (a restore that puts an effect back
// at the wrong place evens out once everything built is undone). A command
// that changed the state without an undo step fails it too.
inline void check_each_undo_step(PreviewWorld& world, const std::vector<CommandMaker>& makers,
                                 uint64_t seed, int steps) {
    std::mt19937_64 rng(seed);
    StudioMockEngine& e = world.engine;
    // Used as a stack: the last entry is the state before the newest step, the first one to be
    // undone.
    std::vector<UndoState> before;
    for (int i = 0; i < steps; ++i) {
        auto command = makers[pick(rng, static_cast<int>(makers.size()))](e, rng);
        if (!command) continue;
        // State and stack depth must both be read before sending, as the command may change
        // either.
        const UndoState prior = undo_state(e);
        const std::size_t depth = e.undoStack().size();
        if (!e.send(*command).ok) continue;
        // An unchanged depth means the accepted command left no step, so the state must be
        // unchanged as well. Nothing is recorded for it; an extra entry would pair every older
        // undo with the wrong state.
        if (e.undoStack().size() == depth) {
            EXPECT_EQ(undo_state(e), prior) << "no undo step for " << catalogName(*command);
            continue;
        }
        before.push_back(prior);
    }
    // Each entry stands for one undo step, which relies on a command adding no more than one. If
    // three commands left steps, the first undo must give the state before the third.
    while (!before.empty()) {
        ASSERT_TRUE(e.undo());
        EXPECT_EQ(undo_state(e), before.back()) << "seed " << seed << ", undo " << before.size();
        // After one wrong state the older ones would most likely differ too and bury the first
        // report. The test asks about the whole running test, so a failure from the sending loop
        // also ends this one after its first comparison.
        if (testing::Test::HasFailure()) return;
        before.pop_back();
    }
}

}  // namespace velkor::engine_client::preview_testing
