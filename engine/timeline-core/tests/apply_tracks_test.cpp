// Creating, removing, ordering and setting up tracks.

#include <gtest/gtest.h>

#include "apply_check.hpp"

namespace velkor::timeline_core::testing {
namespace {

using K = CommandErrorKind;

// Returns the id of a present track nine times in ten. The rest, and every call on an empty
// project, get a pooled id that may name no track, which brings in UnknownTrack refusals.
std::string some_track_of(const Project& p, Rng& rng) {
    if (p.tracks.empty() || chance(rng, 0.1)) return pooled_id(rng, "t", 5);
    return pick(p.tracks, rng).id;
}

// Draws one track id first and then a command for it. Adding a track and importing a stem session
// draw their own ids, and removal may replace the drawn one with the busiest track.
std::optional<Cmd> random_track_cmd(const Project& p, Rng& rng) {
    const std::string t = some_track_of(p, rng);
    switch (uniform(rng, 0, 11)) {
        case 0:
            return TrackRename{t, chance(rng, 0.5) ? "Drums" : "Bass"};
        case 1:
            // The upper bound is the track count, one more than the last valid position. With
            // three tracks, 0 to 2 are accepted and 3 is refused as out of range, so both outcomes
            // come up.
            return TrackReorder{t, static_cast<std::uint32_t>(uniform(rng, 0, p.tracks.size()))};
        case 2:
            return TrackSetColor{t, chance(rng, 0.5) ? "#3AA6FF" : "#FFFFFF"};
        case 3:
            return TrackSetHeight{t, static_cast<std::uint32_t>(uniform(rng, 40, 200))};
        case 4:
            return TrackMute{t, chance(rng, 0.5)};
        case 5:
            return TrackSolo{t, chance(rng, 0.5)};
        case 6:
            return TrackArm{t, chance(rng, 0.5)};
        case 7:
            return TrackSetInputChannel{t, static_cast<std::uint32_t>(uniform(rng, 0, 3))};
        // Two case numbers lead to track.add, giving it twice the weight of a single case, which
        // helps to refill the project as other draws remove tracks.
        case 8:
        case 9: {
            std::optional<std::uint32_t> index;
            // Without an index the track is appended. With one, the range runs one past the append
            // position: for three tracks, 3 still appends and 4 is refused.
            if (chance(rng, 0.6))
                index = static_cast<std::uint32_t>(uniform(rng, 0, p.tracks.size() + 1));
            return TrackAdd{pooled_id(rng, "t", 5), "New", index};
        }
        case 10:
            // Leans towards the busiest track so that removals have devices, effects and edges to
            // take along. The emptiness test comes first, so busiest_track is not called on a
            // project without tracks.
            return TrackRemove{!p.tracks.empty() && chance(rng, 0.6) ? busiest_track(p) : t};
        default:
            // The session ids come from a small pool, so the same one returns while its
            // placeholder track is still there and the import is refused as a duplicate.
            return StudioImportStemSession{pooled_id(rng, "s", 3)};
    }
}
// Registers the generator at start-up for the random mix, which is the only way it is run; the
// tests below build their commands by hand.
const CmdGenRegistration reg_tracks("tracks", &random_track_cmd);

// Lists the track ids in project order, so one comparison checks position, count and absence of
// strays together.
std::vector<std::string> order(const Project& p) {
    std::vector<std::string> ids;
    for (const auto& t : p.tracks)
        ids.push_back(t.id);
    return ids;
}

TEST(ApplyTracks, Reorder) {
    using V = std::vector<std::string>;
    // The target is the position in the finished list, not a gap in the old one: moving t1 to 2
    // makes it the last of three. Moving t2 to 1, where it already stands, is accepted and still
    // reports the tracks scope.
    struct Case {
        const char* track;
        std::uint32_t to;
        V expected;
    } cases[] = {
        {"t1", 2, V{"t2", "t3", "t1"}},
        {"t3", 0, V{"t3", "t1", "t2"}},
        {"t2", 1, V{"t1", "t2", "t3"}},
    };
    for (const auto& c : cases) {
        Project p = base_project();
        auto r = check_apply(p, TrackReorder{c.track, c.to});
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(order(p), c.expected);
        EXPECT_EQ(r->changes, std::vector{ChangeScope::tracks()});
    }
    Project p = base_project();
    // With three tracks the highest valid index is 2. The range in this message leaves its end
    // out, while the one for track.add, written 0..=3, includes it, because adding may also
    // append.
    EXPECT_EQ(check_apply(p, TrackReorder{"t1", 3}).error(),
              CommandError(K::OutOfRange, "newIndex 3 out of range 0..3"));
    EXPECT_EQ(check_apply(p, TrackReorder{"zz", 0}).error(), CommandError(K::UnknownTrack, "zz"));
}

TEST(ApplyTracks, SettersAreAbsoluteAndReturnTheOldValue) {
    Project p = base_project();
    ASSERT_TRUE(check_apply(p, TrackMute{"t2", true}));
    // Muting a track that is already muted is accepted. Its inverse carries muted true, the value
    // found before the command, so undoing the second mute leaves the track muted. An inverse that
    // simply flipped the flag would unmute it.
    auto again = check_apply(p, TrackMute{"t2", true});
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->inverse->envelope().dump(),
              R"({"name":"track.mute","params":{"muted":true,"trackId":"t2"}})");
    EXPECT_EQ(again->changes, std::vector{ChangeScope::track("t2")});

    // Each inverse spells out what the base project held before the command: the name t1, the
    // colour #FFFFFF, a height of 90, no solo, no arm and channel 0.
    struct Case {
        Cmd cmd;
        const char* inverse;
    } cases[] = {
        {TrackRename{"t1", "Lead"},
         R"({"name":"track.rename","params":{"name":"t1","trackId":"t1"}})"},
        {TrackSetColor{"t1", "#3AA6FF"},
         R"({"name":"track.setColor","params":{"color":"#FFFFFF","trackId":"t1"}})"},
        {TrackSetHeight{"t1", 120},
         R"({"name":"track.setHeight","params":{"heightPx":90,"trackId":"t1"}})"},
        {TrackSolo{"t1", true},
         R"({"name":"track.solo","params":{"soloed":false,"trackId":"t1"}})"},
        {TrackArm{"t1", true}, R"({"name":"track.arm","params":{"armed":false,"trackId":"t1"}})"},
        {TrackSetInputChannel{"t1", 2},
         R"({"name":"track.setInputChannel","params":{"channel":0,"trackId":"t1"}})"},
    };
    // The commands run one after another on the same project. Each sets a different field, so
    // every inverse still shows the starting value whatever ran earlier.
    for (const auto& c : cases) {
        auto r = check_apply(p, c.cmd);
        ASSERT_TRUE(r.has_value()) << c.cmd.name();
        EXPECT_EQ(r->inverse->envelope().dump(), c.inverse);
        EXPECT_EQ(check_apply(p, TrackRename{"nope", "x"}).error(),
                  CommandError(K::UnknownTrack, "nope"));
    }
    // Reads two of the settings back after the whole loop, to show that the values were stored and
    // that the refused renames in between did not disturb them.
    EXPECT_EQ(p.track("t1")->inputChannel, 2u);
    EXPECT_TRUE(p.track("t1")->armed);
}

// For literal paths that are known to parse, such as track.volume or track.fx.eq.mix. It has no
// fallback for text that does not.
ParamRef param_path(std::string_view text) {
    return ParamRef::parse(text).value();
}
TEST(ApplyTracks, AddPlacesTheTrack) {
    using V = std::vector<std::string>;
    // The valid positions run from 0 up to and including the count, so an empty project takes 0
    // but not 1, and three tracks take 3 but not 4. Leaving the index out gives the same order as
    // passing the count. An id in use is refused even if the name differs.
    struct Case {
        const char* what;
        bool empty_project;
        TrackAdd cmd;
        std::optional<V> order;  // none: refused with `error`
        std::optional<CommandError> error;
    } cases[] = {
        {"index 0 on an empty project", true, TrackAdd{"a", "A", 0}, V{"a"}, std::nullopt},
        {"index 1 on an empty project", true, TrackAdd{"a", "A", 1}, std::nullopt,
         CommandError(K::OutOfRange, "track index 1 out of range 0..=0")},
        {"index equal to the count appends", false, TrackAdd{"a", "A", 3}, V{"t1", "t2", "t3", "a"},
         std::nullopt},
        {"no index appends", false, TrackAdd{"a", "A", std::nullopt}, V{"t1", "t2", "t3", "a"},
         std::nullopt},
        {"index 1 inserts", false, TrackAdd{"a", "A", 1}, V{"t1", "a", "t2", "t3"}, std::nullopt},
        {"index past the end", false, TrackAdd{"a", "A", 4}, std::nullopt,
         CommandError(K::OutOfRange, "track index 4 out of range 0..=3")},
        {"id in use under another name", false, TrackAdd{"t2", "Other", std::nullopt}, std::nullopt,
         CommandError(K::DuplicateId, "t2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The created project has no tracks, which makes 0 its only valid index. The other cases
        // start from the three tracks of base_project.
        Project p = c.empty_project ? Project::create(48000, TempoMap::single(120, 1).value())
                                    : base_project();
        auto r = check_apply(p, c.cmd);
        if (!c.order) {
            EXPECT_EQ(r.error(), *c.error);
            continue;
        }
        ASSERT_TRUE(r.has_value()) << r.error().message();
        EXPECT_EQ(order(p), *c.order);
        // Every accepted case adds the id a, so a single inverse text fits them all. The inverse
        // needs no index, since removal goes by id.
        EXPECT_EQ(r->inverse->envelope().dump(),
                  R"({"name":"track.remove","params":{"trackId":"a"}})");
        EXPECT_EQ(r->changes, std::vector{ChangeScope::tracks()});
        // The added track must equal a freshly created one in full, so the command may set nothing
        // beyond the id and the name.
        EXPECT_EQ(*p.track("a"), Track::create("a", "A"));
    }
}

// What a removal takes with it and the commands that bring it back, in the
// order undo applies them. check_apply also applies each undo and compares.
TEST(ApplyTracks, RemoveRestoresEverythingItTook) {
    using V = std::vector<std::string>;
    // The undo field lists the names of all restoring commands in order, while steps pins the full
    // text of a few of them by index. The routing flag says whether the removal must also report
    // the routing scope.
    struct Case {
        const char* what;
        std::vector<Cmd> setup;
        const char* track;
        V undo;
        std::vector<std::pair<std::size_t, const char*>> steps;  // (index, envelope) spot checks
        bool routing;
    };
    // Undo holds track.add plus one command for each thing that differs from a fresh track, judged
    // by the stored form. The colour #ffffff differs from #FFFFFF and needs a step. A gain of 0.0
    // differs from the integer 0 and needs one too, while a gain set to -3.0 and then back to
    // integer 0 needs none. Bands 0 and 3 of the equaliser each get their own step.
    const std::vector<Case> cases{
        {"a default track",
         {},
         "t2",
         {"track.add"},
         {{0, R"({"name":"track.add","params":{"index":1,"name":"t2","trackId":"t2"}})"}},
         false},
        {"muted, coloured, panned, with a device, its parameter and a zone",
         {TrackSetColor{"t3", "#3AA6FF"}, TrackMute{"t3", true}, MixPan{"t3", f64(0.5)},
          DeviceAdd{"t3", "d1", DeviceKind::Sampler},
          DeviceParamSet{"t3", "d1", "cutoff", u64(440)},
          DeviceZoneAdd{"t3", "d1", "z1", "src1", u64(60), u64(48), u64(72), std::nullopt,
                        std::nullopt}},
         "t3",
         {"track.add", "track.setColor", "track.mute", "mix.pan", "device.add", "device.param.set",
          "device.zone.add"},
         {{0, R"({"name":"track.add","params":{"index":2,"name":"t3","trackId":"t3"}})"},
          {6,
           R"({"name":"device.zone.add","params":{"deviceId":"d1","gainDb":0,"hiPitch":72,"loPitch":48,"pan":0,)"
           R"("rootPitch":60,"sourceId":"src1","trackId":"t3","zoneId":"z1"}})"}},
         false},
        {"a colour that differs only in case",
         {TrackSetColor{"t1", "#ffffff"}},
         "t1",
         {"track.add", "track.setColor"},
         {},
         false},
        {"a gain stored as 0.0",
         {MixGain{"t1", f64(0.0)}},
         "t1",
         {"track.add", "mix.gain"},
         {{1, R"({"name":"mix.gain","params":{"gainDb":0.0,"trackId":"t1"}})"}},
         false},
        {"a gain stored as the integer 0",
         {MixGain{"t1", f64(-3.0)}, MixGain{"t1", u64(0)}},
         "t1",
         {"track.add"},
         {},
         false},
        {"every setting and the whole strip",
         {TrackSetHeight{"t1", 120}, TrackSolo{"t1", true}, TrackArm{"t1", true},
          TrackSetInputChannel{"t1", 2}, MixGain{"t1", i64(-6)},
          MixEq{"t1", 0, f64(80.0), u64(0), std::nullopt},
          MixEq{"t1", 3, u64(8000), i64(-2), u64(2)}, MixSend{"t1", SendBus::B, f64(0.25)}},
         "t1",
         {"track.add", "track.setHeight", "track.solo", "track.arm", "track.setInputChannel",
          "mix.gain", "mix.eq", "mix.eq", "mix.send"},
         {{6,
           R"({"name":"mix.eq","params":{"band":0,"freqHz":80.0,"gainDb":0,"q":1,"trackId":"t1"}})"},
          {7,
           R"({"name":"mix.eq","params":{"band":3,"freqHz":8000,"gainDb":-2,"q":2,"trackId":"t1"}})"},
          {8, R"({"name":"mix.send","params":{"amount":0.25,"bus":"b","trackId":"t1"}})"}},
         false},
        {"an edge that feeds the track",
         {RouteConnect{"e1", nr("track.t2"), nr("track.t1"), f64(0.5), Tap::Pre},
          RouteConnect{"keep", nr("track.t2"), nr("track.t3"), u64(1), Tap::Post}},
         "t1",
         {"track.add", "route.connect"},
         {{1,
           R"({"name":"route.connect","params":{"edgeId":"e1","from":"track.t2","level":0.5,"tap":"pre",)"
           R"("to":"track.t1"}})"}},
         true},
        {"a compressor on another track keyed from it",
         {FxAdd{nr("track.t2"), "comp", FxKind::Compressor},
          FxSidechainSet{nr("track.t2"), "comp", nr("track.t1")}},
         "t1",
         {"track.add", "fx.sidechain.set"},
         {{1,
           R"({"name":"fx.sidechain.set","params":{"fxId":"comp","source":"track.t1","target":"track.t2"}})"}},
         true},
        {"two devices, its chain, lanes, edges and links, in restore order",
         {DeviceAdd{"t1", "s", DeviceKind::Synth}, DeviceAdd{"t1", "k", DeviceKind::Drum},
          DeviceZoneAdd{"t1", "k", "kick", "src1", u64(36), u64(36), u64(36), f64(-1.5),
                        std::nullopt},
          FxAdd{nr("track.t1"), "eq", FxKind::Eq},
          FxParamSet{nr("track.t1"), "eq", "mix", f64(0.5)},
          FxAdd{nr("track.t1"), "duck", FxKind::Compressor},
          FxSidechainSet{nr("track.t1"), "duck", nr("track.t2")},
          AutopointAdd{"t1", param_path("track.fx.eq.mix"), "p1", 960, f64(0.25)},
          AutopointAdd{"t1", param_path("track.volume"), "p1", 0, i64(-6)},
          AutopointAdd{"t1", param_path("track.volume"), "p0", 480, u64(0)},
          RouteNodeAdd{"b", NodeKind::Bus, "B"},
          RouteConnect{"e1", nr("track.t1"), nr("bus.b"), u64(1), Tap::Post},
          FxAdd{nr("bus.b"), "gate", FxKind::Gate},
          FxSidechainSet{nr("bus.b"), "gate", nr("track.t1")},
          FxAdd{nr("master"), "lim", FxKind::Limiter},
          FxSidechainSet{nr("master"), "lim", nr("track.t1")}},
         "t1",
         {"track.add", "device.add", "device.add", "device.zone.add", "fx.add", "fx.param.set",
          "fx.add", "fx.sidechain.set", "autopoint.add", "autopoint.add", "autopoint.add",
          "route.connect", "fx.sidechain.set", "fx.sidechain.set"},
         {{8,
           R"({"name":"autopoint.add","params":{"pointId":"p1","positionTicks":0,"target":"track.volume",)"
           R"("trackId":"t1","value":-6}})"},
          {10,
           R"({"name":"autopoint.add","params":{"pointId":"p1","positionTicks":960,"target":"track.fx.eq.mix",)"
           R"("trackId":"t1","value":0.25}})"},
          {12,
           R"({"name":"fx.sidechain.set","params":{"fxId":"gate","source":"track.t1","target":"bus.b"}})"},
          {13,
           R"({"name":"fx.sidechain.set","params":{"fxId":"lim","source":"track.t1","target":"master"}})"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = base_project();
        // The setup goes through check_apply as well, so a case that cannot be built stops here
        // and is not mistaken for a failed removal.
        for (const Cmd& cmd : c.setup)
            ASSERT_TRUE(check_apply(p, cmd).has_value()) << cmd.envelope().dump();
        auto r = check_apply(p, TrackRemove{c.track});
        ASSERT_TRUE(r.has_value()) << r.error().message();
        // The order follows what each command depends on: the track, its settings and strip,
        // devices before their zones, effects before their values and links, then lanes, edges and
        // links held by other nodes. In the last case the volume points at 0 and 480 come ahead of
        // the effect lane's point at 960. Bus b survives the removal, so no route.node.add is
        // listed.
        EXPECT_EQ(names(r->undo_sequence), c.undo);
        for (const auto& [i, envelope] : c.steps) {
            // Stops the case before an index beyond the sequence is read, which a shorter undo
            // list would otherwise cause.
            ASSERT_LT(i, r->undo_sequence.size());
            EXPECT_EQ(r->undo_sequence[i].envelope().dump(), envelope) << "step " << i;
        }
        // The inverse is only the first step, which brings back the bare track. A full undo has to
        // run the whole undo_sequence.
        EXPECT_EQ(*r->inverse, r->undo_sequence.front());
        // Routing joins the scopes in the cases where an edge at the track, or another node's link
        // keyed from it, goes away. Removing a track with only its own settings and devices
        // reports tracks alone.
        std::vector<ChangeScope> scopes{ChangeScope::tracks()};
        if (c.routing) scopes.push_back(ChangeScope::routing());
        EXPECT_EQ(r->changes, scopes);
        // Gone with it: the track, the edges at it and the links keyed from it.
        const NodeRef self = NodeRef::track(c.track);
        EXPECT_EQ(p.track(c.track), nullptr);
        // Edges between other tracks are left alone: the edge named keep, from t2 to t3, does not
        // appear in the undo list of its case.
        for (const RouteEdge& e : p.routing.edges)
            EXPECT_TRUE(e.from != self && e.to != self) << e.id;
        for (const SidechainLink& l : p.sidechain_links())
            EXPECT_NE(l.source, self);
    }
}

// t1 with a sampler and a zone, an effect, a volume lane and an edge to t2.
Project with_loaded_track() {
    // Built by commands, in an order that lets each one find what it names: the device must exist
    // before its zone. EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a function that
    // returns a value. The refusal cases rely on these positions: one device, one effect, one
    // volume point and one edge.
    Project p = base_project();
    for (const Cmd& cmd :
         std::vector<Cmd>{DeviceAdd{"t1", "d1", DeviceKind::Sampler},
                          DeviceZoneAdd{"t1", "d1", "z1", "src1", u64(60), u64(48), u64(72),
                                        std::nullopt, std::nullopt},
                          FxAdd{nr("track.t1"), "f", FxKind::Compressor},
                          AutopointAdd{"t1", param_path("track.volume"), "p1", 0, i64(-6)},
                          RouteConnect{"e1", nr("track.t1"), nr("track.t2"), u64(1), Tap::Post}})
        EXPECT_TRUE(check_apply(p, cmd).has_value()) << cmd.envelope().dump();
    return p;
}

// The shared end of the refusals for unknown keys. It begins with a space because each case puts
// the name of the carrier in front, and it states a count of 1, so it fits cases that stage a
// single extra key on that carrier.
constexpr const char* kNotUndoable =
    " carries 1 unknown field(s) that no catalog command in this build can restore, so removing it "
    "would not be "
    "undoable";

// Refusals in the order of the checks, then the removals whose undo would be
// refused part way: each names what to do first. The track stays.
TEST(ApplyTracks, RemoveRefusals) {
    // The stage function edits the stored project directly, since the commands would refuse to
    // create most of these states. A plain function pointer is enough because the lambdas capture
    // nothing.
    struct Case {
        const char* what;
        void (*stage)(Project&);
        CommandError error;
    };
    // Cases that stage two faults pin down which check runs first, as only one error is returned.
    // Two cases with the same message but different carriers show that each level, from track to
    // zone, is searched for extra keys.
    const std::vector<Case> cases{
        {"a clip on the track, and unknown keys",
         [](Project& p) {
             p.tracks[0].clips.push_back(Clip::new_catalog("c1", "src1", 0, 960, 0));
             // This key alone would be refused as well, as the next case shows. Together with the
             // clip, the answer is TrackNotEmpty, so the clip check comes first.
             p.tracks[0].extra["legacy"] = 1;
         },
         {K::TrackNotEmpty, "t1"}},
        {"unknown key on the track",
         [](Project& p) { p.tracks[0].extra["legacy"] = 1; },
         {K::InvalidParams, std::string("track.remove: track t1") + kNotUndoable}},
        {"unknown key on a device",
         [](Project& p) { p.tracks[0].devices[0].extra["legacy"] = 1; },
         {K::InvalidParams, std::string("track.remove: device d1") + kNotUndoable}},
        {"unknown key on a zone",
         [](Project& p) { p.tracks[0].devices[0].zones[0].extra["legacy"] = 1; },
         {K::InvalidParams, std::string("track.remove: zone z1") + kNotUndoable}},
        {"unknown key on an effect, and a device key this build does not know",
         [](Project& p) {
             p.tracks[0].fx[0].extra["legacy"] = 1;
             // An unknown device parameter is refused too, in a later case of its own. Here the
             // effect's extra key is reported, so extra keys are checked before the values that
             // undo would have to set again.
             p.tracks[0].devices[0].params["volume"] = u64(1);
         },
         {K::InvalidParams, std::string("track.remove: fx f") + kNotUndoable}},
        {"a lane this build cannot author, and an edge with an unknown key",
         [](Project& p) {
             p.tracks[0].automation.lanes[param_path("track.device.d1.volume")] = {
                 AutoPoint{"p1", 0, u64(1), {}}};
             // The extra key on the edge has a refusal of its own in the next case. The lane is
             // reported here, so lanes are checked ahead of edges.
             p.routing.edges[0].extra["legacy"] = 1;
         },
         {K::InvalidParams,
          "track.remove: track t1 carries an automation lane for 'track.device.d1.volume', which "
          "no catalog command "
          "in this build can re-author (unknown key or path family, likely written by a newer "
          "build) — so removing "
          "the track would not be undoable. Clear the lane first (autolane.clear)."}},
        {"unknown key on an edge at the track",
         [](Project& p) { p.routing.edges[0].extra["legacy"] = 1; },
         {K::InvalidParams, std::string("track.remove: routing edge e1") + kNotUndoable}},
        // What the undo's own commands would refuse.
        {"a fader outside what mix.gain takes",
         [](Project& p) { p.tracks[0].gain = u64(13); },
         {K::InvalidParams,
          "track.remove: track t1 stores gainDb 13, which mix.gain cannot restore (it takes [-60, "
          "12]), so removing it "
          "would not be undoable; set the fader inside that range first (mix.gain)"}},
        {"a device key this build does not know",
         [](Project& p) { p.tracks[0].devices[0].params["volume"] = u64(1); },
         {K::InvalidParams,
          "track.remove: device d1 stores a value for 'volume', which device.param.set cannot "
          "restore (not an "
          "instrument parameter this build knows), so removing the device would not be undoable; "
          "clear it first "
          "(device.param.clear)"}},
        {"a zone with a fractional pitch",
         [](Project& p) { p.tracks[0].devices[0].zones[0].lo_pitch = f64(48.5); },
         {K::InvalidParams,
          "track.remove: zone z1 could not be re-created by device.zone.add (loPitch 48.5 is "
          "fractional; zones take "
          "whole MIDI note numbers), so removing it would not be undoable; leave it in place, and "
          "add a corrected "
          "zone beside it with device.zone.add if needed"}},
        {"two zones of one id",
         [](Project& p) {
             // The copy has the same id as the zone beside it. On undo the first device.zone.add
             // would succeed and the second would be refused, leaving the track half restored.
             p.tracks[0].devices[0].zones.push_back(p.tracks[0].devices[0].zones[0]);
         },
         {K::InvalidParams,
          "track.remove: device d1 holds two zones with id z1, which device.zone.add cannot both "
          "restore, so removing "
          "it would not be undoable; remove one of them first (device.zone.remove)"}},
        {"two devices of one id",
         [](Project& p) {
             // The second device has another kind, and the clash remains: ids alone decide whether
             // device.add can put both back.
             p.tracks[0].devices.push_back(Device{"d1", DeviceKind::Synth, {}, {}, {}});
         },
         {K::InvalidParams,
          "track.remove: track t1 holds two devices with id d1, which device.add cannot both "
          "restore, so removing it "
          "would not be undoable; remove one of them first (device.remove)"}},
        {"an effect key this build does not know",
         [](Project& p) { p.tracks[0].fx[0].params["Mix"] = u64(1); },
         {K::InvalidParams,
          "track.remove: fx f on track.t1 stores a value for 'Mix', which fx.param.set would "
          "refuse on undo (not an "
          "effect parameter this build knows), so removing it would not be undoable. Clear that "
          "value first "
          "(fx.param.clear)."}},
        {"two effects of one id",
         [](Project& p) { p.tracks[0].fx.push_back(p.tracks[0].fx[0]); },
         {K::InvalidParams,
          "track.remove: fx f appears more than once on track.t1, and fx.add would refuse to put "
          "the second one back "
          "on undo, so removing it would not be undoable. Remove the first one first "
          "(fx.remove)."}},
        {"its effect keyed from a missing track",
         [](Project& p) { p.tracks[0].fx[0].sidechain = nr("track.gone"); },
         {K::InvalidParams,
          "track.remove: fx f on track.t1 is keyed from track.gone, which fx.sidechain.set would "
          "refuse on undo "
          "(routing: sidechain source track.gone does not exist), so removing it would not be "
          "undoable. Clear that "
          "sidechain first (fx.sidechain.clear)."}},
        {"an edge to a missing node",
         [](Project& p) {
             // Pushed straight into the edge list, because it leads to a bus that does not exist.
             // Removing the track would drop the edge, and undo could not connect it again.
             p.routing.edges.push_back(
                 RouteEdge{"e2", nr("track.t1"), nr("bus.gone"), u64(1), Tap::Pre, {}});
         },
         {K::InvalidParams,
          "track.remove: routing edge e2 could not be reconnected on undo (routing: edge e2: "
          "destination bus.gone does "
          "not exist), so removing it would not be undoable. Disconnect that edge first "
          "(route.disconnect)."}},
        {"a stored cycle through the track",
         [](Project& p) {
             // The fixture already has e1 from t1 to t2, so an edge from t2 back to t1 closes a
             // loop. The message spells out the path that the new edge would complete, starting at
             // its destination t1.
             p.routing.edges.push_back(
                 RouteEdge{"e2", nr("track.t2"), nr("track.t1"), u64(1), Tap::Pre, {}});
         },
         {K::InvalidParams,
          "track.remove: routing edge e2 could not be reconnected on undo (routing: edge e2 would "
          "create a cycle: "
          "track.t1 -> track.t2 -> track.t1), so removing it would not be undoable. Disconnect "
          "that edge first "
          "(route.disconnect)."}},
        {"another track keyed from it, in a stored cycle",
         [](Project& p) {
             // Replacing e1 turns its direction round, from t2 to t1. Together with the link
             // below, which runs from t1 to the effect on t2, it makes a loop of one edge and one
             // sidechain.
             p.routing.edges[0] =
                 RouteEdge{"e1", nr("track.t2"), nr("track.t1"), u64(1), Tap::Post, {}};
             // Undo reconnects edges before it sets the links of other tracks, so the edge goes
             // back without trouble and this link is the step that would close the loop. That is
             // why the error names fx k and not e1.
             p.tracks[1].fx.push_back(Fx{"k", FxKind::Gate, {}, nr("track.t1"), {}});
         },
         {K::InvalidParams,
          "track.remove: fx k on track.t2 is keyed from track.t1, which fx.sidechain.set would "
          "refuse on undo "
          "(routing: sidechain track.t1 -> track.t2 would create a cycle: track.t1 -> track.t2 -> "
          "track.t1), so "
          "removing it would not be undoable. Clear that sidechain first (fx.sidechain.clear)."}},
        {"two points of one id on a lane",
         [](Project& p) {
             // The fixture's p1 sits at 0 and this one at 960. Different positions do not help:
             // two points on one lane cannot share an id, although separate lanes may each have
             // their own p1.
             p.tracks[0].automation.volume.push_back(AutoPoint{"p1", 960, u64(0), {}});
         },
         {K::InvalidParams,
          "track.remove: track t1 holds two points with id p1 on the lane for 'track.volume', "
          "which autopoint.add "
          "cannot both restore, so removing it would not be undoable; remove one of them first "
          "(autopoint.remove)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh fixture, so faults staged earlier cannot add to the one
        // under test.
        Project p = with_loaded_track();
        c.stage(p);
        auto r = check_apply(p, TrackRemove{"t1"});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error);
        // Refusing must happen before anything is taken away, so the track is still found
        // afterwards.
        EXPECT_NE(p.track("t1"), nullptr);
    }
    Project p = with_loaded_track();
    EXPECT_EQ(check_apply(p, TrackRemove{"zz"}).error(), CommandError(K::UnknownTrack, "zz"));
}

// Each named repair is one command, whose own undo is accepted or refused
// whole; once they have run, the removal goes through and undoes exactly.
TEST(ApplyTracks, TheNamedRepairsClearTheWayForTheRemoval) {
    Project p = with_loaded_track();
    // This reference serves only to stage the faults. It must not be used after the removal
    // further down, which erases the element it refers to.
    Track& t = p.tracks[0];
    // Above the upper limit of 12 that mix.gain accepts. The first repair sets exactly 12, which
    // lies inside the range because both ends count.
    t.gain = f64(14.5);
    t.devices[0].params["volume"] = u64(1);
    t.fx[0].params["Mix"] = u64(1);
    t.fx[0].sidechain = nr("bus.gone");
    t.automation.volume.push_back(AutoPoint{"p1", 960, u64(0), {}});
    // Runs against e1, which goes from t1 to t2, and so stores a cycle that would stop the undo
    // from reconnecting the edge.
    p.routing.edges.push_back(
        RouteEdge{"e2", nr("track.t2"), nr("track.t1"), u64(1), Tap::Pre, {}});
    // One repair for each of the six staged faults, using the command that the refusal message for
    // that fault names.
    for (const Cmd& repair : std::vector<Cmd>{
             MixGain{"t1", u64(12)}, DeviceParamClear{"t1", "d1", "volume"},
             FxParamClear{nr("track.t1"), "f", "Mix"}, FxSidechainClear{nr("track.t1"), "f"},
             AutopointRemove{"t1", param_path("track.volume"), "p1"}, RouteDisconnect{"e2"}}) {
        // The removal is tried before every repair and must fail each time, so no single fault is
        // masked by the others. By the last round only e2 is left, and it is enough to refuse.
        EXPECT_FALSE(p.apply_cmd(TrackRemove{"t1"}).has_value()) << "before " << repair.name();
        // Applied without check_apply because a repair may have an undo that is refused: taking
        // the gain back from 12 would mean setting 14.5, which mix.gain does not accept.
        ASSERT_TRUE(p.apply_cmd(repair).has_value()) << repair.name();
    }
    // With the faults gone, the removal can go through check_apply again, undo included. The
    // routing scope is reported because e1 still leaves with the track.
    auto r = check_apply(p, TrackRemove{"t1"});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->changes, (std::vector{ChangeScope::tracks(), ChangeScope::routing()}));
}

// A stored project with two tracks of one id: removing the first is how it
// is repaired. Its undo is refused at its first step (the id is still in
// use), so it never stops part way, and the later steps are not held
// against it.
TEST(ApplyTracks, RemoveOfARepeatedIdIsTheRepair) {
    Project p = with_loaded_track();
    // In a project without repeated ids this value alone would refuse the removal, as the refusal
    // cases show. Here it must not.
    p.tracks[0].devices[0].params["volume"] = u64(1);
    p.tracks.push_back(Track::create("t1", "again"));
    // Called directly and not through check_apply, because the undo of this removal is expected to
    // be refused.
    auto r = p.apply_cmd(TrackRemove{"t1"});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // Four tracks become three and the first t1 is the one that goes. The order is then t2, t3 and
    // the second t1, so the survivor named again is found at index 2.
    ASSERT_EQ(p.tracks.size(), 3u);
    EXPECT_EQ(p.tracks[2].name, "again");
    // The undo begins with track.add for t1, which the surviving track still uses. It is refused
    // there, before any later step has changed the project.
    EXPECT_EQ(p.apply_cmd(r->undo_sequence.front()).error(), CommandError(K::DuplicateId, "t1"));
}

TEST(ApplyTracks, StemSessionAddsAPlaceholderTrackOnce) {
    Project p = base_project();
    auto r = check_apply(p, StudioImportStemSession{"s1"});
    ASSERT_TRUE(r.has_value());
    // The new track's id is the session id with trk_stems_ in front, so s1 gives trk_stems_s1, and
    // it is appended after the existing tracks.
    EXPECT_EQ(order(p), (std::vector<std::string>{"t1", "t2", "t3", "trk_stems_s1"}));
    EXPECT_EQ(p.tracks[3], Track::create("trk_stems_s1", "Stem Session s1"));
    EXPECT_EQ(r->inverse->envelope().dump(),
              R"({"name":"track.remove","params":{"trackId":"trk_stems_s1"}})");
    EXPECT_EQ(r->changes, std::vector{ChangeScope::tracks()});
    // The id depends on nothing but the session, so importing s1 again yields the same id and is
    // refused while the placeholder exists.
    EXPECT_EQ(check_apply(p, StudioImportStemSession{"s1"}).error(),
              CommandError(K::DuplicateId, "trk_stems_s1"));
    // The refused second import must have left no trace: one removal brings the project back to
    // exactly the base project.
    ASSERT_TRUE(p.apply_cmd(*r->inverse).has_value());
    EXPECT_EQ(p, base_project());
}

}  // namespace
}  // namespace velkor::timeline_core::testing
