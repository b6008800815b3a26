/*
 * Checks automation from stored points to the values read while playing, and the messages that
 * refuse lanes a render could not honour. Points collected per track and path are baked from ticks
 * to frames, and the resulting lane is read through a cursor that the caller owns and passes to
 * every read. The refusal check has two stages: the path must be of a form that something reads,
 * and the device, effect, node or edge it names must exist in the project. Messages are compared
 * word for word, so a change of wording has to be made here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velkor/render/lanes.hpp"

namespace vr = velkor::render;
namespace tc = velkor::timeline_core;

namespace {

// Takes the value out of make's result without a check, so it must be given at least one point; an
// empty list yields no lane.
vr::AutoLane lane(std::vector<vr::RawPoint> p) {
    return *vr::AutoLane::make(std::move(p));
}
// The fields of RawPoint are stored in the order shape, exponent, position, value, which differs
// from the order of the arguments here. The shape belongs to the stretch that starts at the point.
vr::RawPoint pt(std::uint64_t f, float v, vr::Interp i = vr::Interp::Linear, float e = 1) {
    return {i, e, f, v};
}

}  // namespace

TEST(AutoLane, ReadsBetweenBeforeAndAfterPoints) {
    auto l = lane({pt(0, 0), pt(100, 1)});
    // The cursor remembers the segment of the last read and is updated by value_at. Past the last
    // point the lane keeps that point's value.
    std::uint64_t c = 0;
    EXPECT_FLOAT_EQ(l.value_at(50, c), 0.5f);
    EXPECT_FLOAT_EQ(l.value_at(100, c), 1.0f);
    EXPECT_FLOAT_EQ(l.value_at(500, c), 1.0f);
    auto hold = lane({pt(0, 0, vr::Interp::Hold), pt(100, 1)});
    c = 0;
    // Hold keeps the starting value up to the frame before the next point, so frame 99 still reads
    // 0.
    EXPECT_EQ(hold.value_at(99, c), 0.0f);
    auto late = lane({pt(1000, 3), pt(2000, 4)});
    // The cursor starts beyond the lane's two points on purpose. A stale value must be corrected
    // and not used as an index, and a frame before the first point reads that point's value.
    c = 7;
    EXPECT_EQ(late.value_at(0, c), 3.0f);
    // Power curves: the exponent is limited to 0.05..8.
    struct Case {
        float e, want_e;
    };
    // Frame 25 of 100 is t = 0.25, and the result is t raised to the limited exponent: 0.0625 for
    // 2, about 0.933 for 0 raised to 0.05, and 0.25^8 for 20 cut to 8.
    for (auto k : {Case{0, 0.05f}, Case{20, 8}, Case{2, 2}}) {
        auto pw = lane({pt(0, 0, vr::Interp::Power, k.e), pt(100, 1)});
        c = 0;
        EXPECT_FLOAT_EQ(pw.value_at(25, c), std::pow(0.25f, k.want_e)) << k.e;
    }
    EXPECT_FALSE(vr::AutoLane::make({}).has_value());
}

TEST(AutoLane, CursorMovesForwardAndFindsItsWayBack) {
    // Point i sits at frame i * 100 with value i, so the expected value at a frame is simply the
    // frame divided by 100.
    std::vector<vr::RawPoint> pts;
    for (std::uint64_t i = 0; i < 100; ++i)
        pts.push_back(pt(i * 100, float(i)));
    auto l = lane(pts);
    std::uint64_t c = 0;
    for (std::uint64_t f = 0; f < 250; ++f)
        (void)l.value_at(f, c);
    // The last frame read was 249, which lies between points 2 and 3.
    EXPECT_EQ(c, 2u);
    // A far jump in either direction must give the right value from the old cursor. Going back to
    // frame 10 also has to return the cursor to segment 0.
    EXPECT_FLOAT_EQ(l.value_at(5000, c), 50.0f);
    EXPECT_FLOAT_EQ(l.value_at(10, c), 0.1f);
    EXPECT_EQ(c, 0u);
}

TEST(AutomationStore, SameTickPointsCollapseToTheLastAdded) {
    vr::AutomationStore store;
    // The points are added out of order, with tick 0 last, so the bake has to sort them. Of the
    // two at tick 960 the later one, -12, must win, so the sort may not swap points on the same
    // tick.
    store.add_point_path("t1", "track.volume", pt(960, -6));
    store.add_point_path("t1", "track.volume", pt(960, -12));
    store.add_point_path("t1", "track.volume", pt(0, 0));
    auto tempo = tc::TempoMap();
    auto baked = store.bake_path("t1", "track.volume", tempo, 48000);
    ASSERT_TRUE(baked.has_value());
    ASSERT_EQ(baked->points().size(), 2u);
    // In the default tempo map 960 ticks last half a second, which is 24000 frames at 48000.
    EXPECT_EQ(baked->points()[1].position, 24000u);
    EXPECT_EQ(baked->points()[1].value, -12.0f);
    // A track without points for the path gives no lane at all, which differs from a lane with a
    // constant value.
    EXPECT_FALSE(store.bake_path("t2", "track.volume", tempo, 48000).has_value());
}

TEST(LaneReaders, ReaderTableAndReasons) {
    struct Case {
        const char* path;
        bool reader;
        const char* reason_start;
    };
    // Only the text of the path counts here, so d1, b1 and the other ids need not exist anywhere.
    // Neighbouring rows differ in one part to show what decides: send a has a reader and c does
    // not, and an effect's mix has one while its bypass does not.
    const Case cases[] = {
        {"track.volume", true, "has a reader"},
        {"track.pan", true, "has a reader"},
        {"track.send.a.level", true, "has a reader"},
        {"track.send.c.level", false, "a track has two sends"},
        {"track.device.d1.cutoff", true, "has a reader"},
        {"track.device.d1.wobble", false, "not an instrument parameter this build knows"},
        {"bus.b1.gain", true, "has a reader"},
        {"route.edge.e1.level", true, "has a reader"},
        {"track.fx.f1.mix", true, "has a reader"},
        {"track.fx.f1.bypass", false, "`bypass` occupies NO parameter slot"},
        {"track.fx.f1.division", false, "no effect kind implements this parameter key"},
        {"bus.b1.fx.f1.attack", false, "this key is a filter or envelope COEFFICIENT"},
        {"track.eq.0.gain", false, "the channel EQ retargets its RBJ coefficients"},
        {"master.gain", false, "master parameters are GLOBAL"},
        {"not a path", false, "not a well-formed parameter path"},
        {"a..b", false, "not a well-formed parameter path"},
        {"some.other.path", false, "not a parameter this build knows"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vr::lane_has_reader(c.path), c.reader) << c.path;
        // rfind with start position 0 can match only at the beginning, so this is a prefix test
        // and the rest of the reason may change freely.
        EXPECT_EQ(vr::lane_gap_reason(c.path).rfind(c.reason_start, 0), 0u)
            << c.path << ": " << vr::lane_gap_reason(c.path);
    }
}

namespace {

// Every track uses its id for both arguments of create, so the ids in the messages are the strings
// passed in here.
tc::Project project_with(std::vector<std::string> track_ids) {
    auto p = tc::Project::create(48000, tc::TempoMap());
    for (auto& id : track_ids)
        p.tracks.push_back(tc::Track::create(id, id));
    return p;
}

}  // namespace

TEST(LaneCheck, SmallestPathFirstWithOtherLanesSuffix) {
    auto p = project_with({"t1", "t2"});
    const auto targets = vr::LaneTargets::of(p);
    // Each pair is a track id and a path. The lane that must be reported is last in the list,
    // which shows that the input order does not decide.
    const std::vector<std::pair<std::string, std::string>> lanes = {
        {"t2", "track.eq.1.gain"}, {"t1", "track.eq.1.gain"}, {"t2", "master.gain"}};
    // Three lanes are refused but the message counts one other, because the suffix counts distinct
    // paths and track.eq.1.gain appears on both tracks.
    auto msg = vr::refuse_unreadable_lanes(lanes, targets);
    ASSERT_TRUE(msg.has_value());
    // "master.gain" < "track.eq.1.gain" in byte order.
    EXPECT_EQ(
        *msg,
        "automation lane 'master.gain' on track t2 cannot be rendered by this build, so it is "
        "REFUSED rather than silently ignored: master parameters are GLOBAL, but an automation "
        "lane is stored per (track, path), so two tracks can each carry a `master.*` lane and "
        "nothing says which one wins. A master lane needs a session-scoped lane table, which is "
        "a model decision, not a render one (1 other unrenderable lane(s) in this project: "
        "track.eq.1.gain). NOTHING IS LOST — the points are still in the project, still saved "
        "to disk, and still undoable. To render, either clear the lane with autolane.clear "
        "{\"trackId\": \"t2\", \"target\": \"master.gain\"} (undo restores every point), or move "
        "the automation to a parameter this build reads: track.volume, track.pan, "
        "track.send.a|b.level, track.device.<deviceId>.<param>, bus.<nodeId>.gain, "
        "route.edge.<edgeId>.level, or a frame-rate effect parameter (track.fx.<fxId>.<key> / "
        "bus.<nodeId>.fx.<fxId>.<key> / master.fx.<fxId>.<key> — gains, thresholds, mix, pan and "
        "similar; attack/release and EQ band coefficients stay block-rate)");

    // One path on two tracks becomes a single message that lists the tracks sorted, although t2
    // comes first in the input. The suggested autolane.clear call names the first of them, t1.
    auto only_eq = vr::refuse_unreadable_lanes(
        std::vector<std::pair<std::string, std::string>>{{"t2", "track.eq.1.gain"},
                                                         {"t1", "track.eq.1.gain"}},
        targets);
    ASSERT_TRUE(only_eq.has_value());
    EXPECT_EQ(
        only_eq->rfind("automation lane 'track.eq.1.gain' on track t1, t2 cannot be rendered", 0),
        0u);
    EXPECT_NE(only_eq->find("{\"trackId\": \"t1\", \"target\": \"track.eq.1.gain\"}"),
              std::string::npos);
    // With no second path there is nothing left to count, so the suffix must be missing
    // altogether.
    EXPECT_EQ(only_eq->find("other unrenderable"), std::string::npos);
}

TEST(LaneCheck, MissingTargetsTable) {
    auto p = project_with({"t1", "t2"});
    tc::Device dev;
    // The device and the effect go on t1 only. The same path can then be tried on both tracks,
    // passing on t1 and being refused on t2.
    dev.id = "syn";
    p.tracks[0].devices.push_back(dev);
    tc::Fx fx;
    fx.id = "f1";
    p.tracks[0].fx.push_back(fx);
    // Taken after the device and effect were added, since the targets are gathered from what the
    // project holds at this call.
    const auto targets = vr::LaneTargets::of(p);
    struct Case {
        const char* track;
        const char* path;
        const char* want;  // empty: no refusal
    };
    // Every path in this table has a form that something reads, so a refusal can come only from
    // the missing object. Devices and track effects are looked up on the lane's own track, while
    // nodes and edges are looked up in the whole project, which has none of the ones named here.
    const Case cases[] = {
        {"t1", "track.device.syn.cutoff", ""},
        {"t2", "track.device.syn.cutoff",
         "automation lane 'track.device.syn.cutoff' on track t2 names device 'syn', which that "
         "track "
         "does not carry, so it is REFUSED rather than silently ignored: instrument lanes bind to "
         "the "
         "track's own device at compile, and without this refusal the lane would get a dense slot "
         "nothing reads — automation that moves nothing. NOTHING IS LOST — the points are still in "
         "the "
         "project, still saved to disk, and still undoable. Either re-add the device (device.add "
         "{\"trackId\": \"t2\", \"deviceId\": \"syn\", ...}, or undo the device.remove that "
         "stranded "
         "this lane), or clear the lane with autolane.clear {\"trackId\": \"t2\", \"target\": "
         "\"track.device.syn.cutoff\"} (undo restores every point)"},
        {"t1", "track.fx.f1.mix", ""},
        {"t2", "track.fx.f1.mix",
         "automation lane 'track.fx.f1.mix' on track t2 names effect 'f1', which track t2 no "
         "longer "
         "carries, so it is REFUSED rather than silently ignored: an fx lane binds to a live fx "
         "INSTANCE at compile, and the fx bake walks the effects that exist — so a stranded lane "
         "would "
         "simply never be visited, and the automation would move nothing. NOTHING IS LOST — the "
         "points "
         "are still in the project, still saved to disk, and still undoable. Either re-add the "
         "effect "
         "(fx.add, or undo the fx.remove that stranded this lane), or clear the lane with "
         "autolane.clear {\"trackId\": \"t2\", \"target\": \"track.fx.f1.mix\"} (undo restores "
         "every "
         "point)"},
        {"t1", "bus.b9.gain",
         "automation lane 'bus.b9.gain' on track t1 names routing node 'b9', which this project "
         "does "
         "not contain, so it is REFUSED rather than silently ignored: the node-fader bake resolves "
         "lanes against the nodes that exist, and without this refusal the lane would simply never "
         "be "
         "visited — automation that moves nothing. NOTHING IS LOST — the points are still in the "
         "project, still saved to disk, and still undoable. Either re-create the node "
         "(route.node.add "
         "{\"nodeId\": \"b9\", ...}, or undo the route.node.remove that stranded this lane), or "
         "clear "
         "the lane with autolane.clear {\"trackId\": \"t1\", \"target\": \"bus.b9.gain\"} (undo "
         "restores every point)"},
        {"t1", "route.edge.e4.level",
         "automation lane 'route.edge.e4.level' on track t1 names routing edge 'e4', which this "
         "project no longer routes, so it is REFUSED rather than silently ignored: an edge level "
         "lane "
         "binds to a live edge at compile, and the graph walk visits the edges that exist — so a "
         "stranded lane would move nothing. NOTHING IS LOST — the points are still in the project, "
         "still saved to disk, and still undoable. Either reconnect the edge (route.connect "
         "{\"edgeId\": \"e4\", ...}, or undo the route.disconnect that stranded this lane), or "
         "clear "
         "the lane with autolane.clear {\"trackId\": \"t1\", \"target\": \"route.edge.e4.level\"} "
         "(undo restores every point)"},
    };
    for (const auto& c : cases) {
        auto msg = vr::refuse_unreadable_lanes(
            std::vector<std::pair<std::string, std::string>>{{c.track, c.path}}, targets);
        // A row without an expected text must produce no message. If one appears, it is printed so
        // that the failure explains itself.
        if (std::string(c.want).empty()) {
            EXPECT_FALSE(msg.has_value()) << c.path << ": " << msg.value_or("");
        } else {
            ASSERT_TRUE(msg.has_value()) << c.path;
            EXPECT_EQ(*msg, c.want);
        }
    }
    // The lane is stored on t1, but the effect is looked for in the master chain, and the message
    // must say so and not blame the track.
    auto master = vr::refuse_unreadable_lanes(
        std::vector<std::pair<std::string, std::string>>{{"t1", "master.fx.m1.mix"}}, targets);
    ASSERT_TRUE(master.has_value());
    EXPECT_NE(master->find("names effect 'm1', which the master chain no longer carries"),
              std::string::npos);
    // A project without lanes has nothing to refuse, whatever targets it has.
    EXPECT_FALSE(vr::refuse_unreadable_lanes({}, targets).has_value());
}
