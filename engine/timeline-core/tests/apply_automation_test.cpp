// Automation lanes and points.

#include <gtest/gtest.h>

#include "apply/automation.hpp"
#include "apply_check.hpp"

namespace velkor::timeline_core::testing {
namespace {

using K = CommandErrorKind;

// Parsing accepts paths that name no real parameter, such as no.such.parameter, so the refusal is
// left to the command under test.
ParamRef path(std::string_view text) {
    return ParamRef::parse(text).value();
}

// Draws one command from the project's current state without changing it. Adding holds four of the
// switch labels against two each for moving and removing, so lanes tend to fill up over a
// sequence.
std::optional<Cmd> random_automation_cmd(const Project& p, Rng& rng) {
    static const std::vector<std::string_view> targets{
        "track.volume", "track.pan", "track.eq.1.gain", "track.send.a.level",
        "track.device.d1.cutoff", "master.gain", "bus.b1.gain", "track.fx.f1.mix",
        // Refused by autopoint.add and autopoint.move.
        "track.eq.4.gain", "track.send.c.level", "track.device.d1.volume", "no.such.parameter"};
    // t9 is none of base_project's tracks, so it exercises the unknown-track refusal. Testing for
    // emptiness first keeps pick away from an empty list.
    const std::string track = p.tracks.empty() || chance(rng, 0.08) ? "t9" : pick(p.tracks, rng).id;
    ParamRef target = path(pick(targets, rng));
    std::string point = pooled_id(rng, "p", 5);
    // Mostly a lane and point that exist, so moves and removals land.
    if (const Track* t = p.track(track); t && chance(rng, 0.6)) {
        const auto lanes = t->automation.iter_lanes();
        if (!lanes.empty()) {
            const auto& [lane_path, lane] = pick(lanes, rng);
            target = lane_path;
            if (chance(rng, 0.8)) point = pick(*lane, rng).id;
        }
    }
    auto value = [&]() -> Num {
        // The cast comes before the subtraction so that a draw below 6 goes negative rather than
        // wrapping. The eighths in the other branch are exact in binary.
        if (chance(rng, 0.5)) return i64(static_cast<std::int64_t>(uniform(rng, 0, 12)) - 6);
        return f64(static_cast<double>(uniform(rng, 0, 8)) / 8.0);
    };
    switch (uniform(rng, 0, 9)) {
        case 0:
            return AutolaneShow{track, target, chance(rng, 0.5)};
        case 1:
        case 2:
        case 3:
        case 4:
            // Positions fall on a few multiples of 480, so points can share a tick and bring the
            // tie-break by id into play.
            return AutopointAdd{track, target, point, uniform(rng, 0, 8) * 480, value()};
        case 5:
        case 6:
            return AutopointMove{track, target, point, uniform(rng, 0, 8) * 480, value()};
        case 7:
        case 8:
            return AutopointRemove{track, target, point};
        default:
            return AutolaneClear{track, target};
    }
}
// Runs during static initialisation and adds the generator to the shared registry, which is
// re-sorted by area name, so link order does not decide where it is listed.
const CmdGenRegistration reg_automation("automation", &random_automation_cmd);

std::vector<std::string> ids(const AutoLane& lane) {
    std::vector<std::string> out;
    for (const auto& pt : lane)
        out.push_back(pt.id);
    return out;
}

// Several commands carry two faults at once, and the expected error tells which check runs first.
// Moving the missing p9 on track.device.d1.volume, for instance, must report the parameter and not
// the point.
TEST(ApplyAutomation, RefusalsInCheckOrder) {
    struct Case {
        Cmd cmd;
        CommandError error;
    };
    const std::vector<Case> cases{
        {AutolaneShow{"t9", path("no.such.parameter"), true}, {K::UnknownTrack, "t9"}},
        // Track before parameter before point.
        {AutopointAdd{"t9", path("track.eq.4.gain"), "p1", 0, u64(1)}, {K::UnknownTrack, "t9"}},
        {AutopointAdd{"t1", path("track.eq.4.gain"), "p1", 0, u64(1)},
         {K::UnknownParameter, "track.eq.4.gain: v1 channel EQ has 4 bands, index 0-3"}},
        {AutopointAdd{"t1", path("track.volume"), "p1", 0, u64(1)}, {K::DuplicateId, "p1"}},
        {AutopointMove{"t1", path("track.device.d1.volume"), "p9", 0, u64(1)},
         {K::UnknownParameter,
          "track.device.d1.volume: not an instrument parameter this build knows"}},
        {AutopointMove{"t1", path("track.volume"), "p9", 0, u64(1)}, {K::UnknownAutoPoint, "p9"}},
        {AutopointMove{"t1", path("track.fx.f1.mix"), "p1", 0, u64(1)},
         {K::UnknownAutoPoint, "p1"}},
        {AutopointRemove{"t1", path("track.pan"), "p1"}, {K::UnknownAutoPoint, "p1"}},
        {AutolaneClear{"t9", path("track.volume")}, {K::UnknownTrack, "t9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd.envelope().dump());
        Project p = base_project();
        // Every case starts from a fresh project with p1 in t1's volume lane, which is what makes
        // the repeated add a duplicate.
        ASSERT_TRUE(check_apply(p, AutopointAdd{"t1", path("track.volume"), "p1", 960, i64(-6)})
                        .has_value());
        auto r = check_apply(p, c.cmd);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error);
        // Volume has its own field outside the lanes map, so the setup point does not show here.
        // An entry would mean that a refused command, such as the move on track.fx.f1.mix, had
        // made a lane before failing.
        EXPECT_TRUE(p.tracks[0].automation.lanes.empty()) << "a refused command created a lane";
    }
}

// The same target on t9 is refused in the test above, so show checks the track but not the
// parameter.
TEST(ApplyAutomation, ShowChangesNothingForAnyTarget) {
    Project p = base_project();
    auto r = check_apply(p, AutolaneShow{"t1", path("no.such.parameter"), true});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, CmdEffect::none());
}

TEST(ApplyAutomation, PointIdsAreUniquePerLaneOnly) {
    Project p = base_project();
    auto first = check_apply(p, AutopointAdd{"t1", path("track.volume"), "p1", 960, i64(-6)});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(
        first->inverse->envelope().dump(),
        R"({"name":"autopoint.remove","params":{"pointId":"p1","target":"track.volume","trackId":"t1"}})");
    EXPECT_EQ(first->changes, std::vector{ChangeScope::automation("t1", "track.volume")});
    EXPECT_TRUE(check_apply(p, AutopointAdd{"t1", path("track.pan"), "p1", 0, u64(0)}).has_value());
    EXPECT_TRUE(
        check_apply(p, AutopointAdd{"t2", path("track.volume"), "p1", 0, u64(0)}).has_value());
}

TEST(ApplyAutomation, PointsSortByPositionThenId) {
    Project p = base_project();
    for (auto [id, pos] : {std::pair{"b", 960u}, {"z", 0u}, {"a", 960u}, {"c", 480u}})
        ASSERT_TRUE(
            check_apply(p, AutopointAdd{"t1", path("track.pan"), id, pos, f64(0.5)}).has_value());
    // b is added before a at the same tick 960, yet a comes first: ties go by id and not by
    // insertion.
    EXPECT_EQ(ids(p.tracks[0].automation.pan), (std::vector<std::string>{"z", "c", "a", "b"}));
    // Moving re-sorts, keeping the id.
    ASSERT_TRUE(
        check_apply(p, AutopointMove{"t1", path("track.pan"), "z", 2000, f64(0.5)}).has_value());
    EXPECT_EQ(ids(p.tracks[0].automation.pan), (std::vector<std::string>{"c", "a", "b", "z"}));
}

// A lane in the map vanishes with its last point, while a lane with its own field, such as pan,
// just becomes empty.
TEST(ApplyAutomation, MapLanesLiveWhileTheyHoldPoints) {
    Project p = base_project();
    const ParamRef bus = path("bus.b1.gain");
    const ParamRef fx = path("track.fx.f1.mix");
    ASSERT_TRUE(check_apply(p, AutopointAdd{"t3", bus, "p1", 0, u64(1)}).has_value());
    ASSERT_TRUE(check_apply(p, AutopointAdd{"t3", fx, "p1", 0, f64(0.5)}).has_value());
    EXPECT_EQ(p.tracks[2].automation.lanes.size(), 2u);
    auto removed = check_apply(p, AutopointRemove{"t3", fx, "p1"});
    ASSERT_TRUE(removed.has_value());
    // The inverse of a removal is a full add with position and value, enough to bring back a lane
    // that was erased with the point.
    EXPECT_EQ(
        removed->inverse->envelope().dump(),
        R"({"name":"autopoint.add","params":{"pointId":"p1","positionTicks":0,"target":"track.fx.f1.mix",)"
        R"("trackId":"t3","value":0.5}})");
    EXPECT_EQ(p.tracks[2].automation.lanes.count(fx), 0u);
    EXPECT_EQ(p.tracks[2].automation.lanes.count(bus), 1u);

    ASSERT_TRUE(check_apply(p, AutopointAdd{"t3", path("track.pan"), "p1", 0, u64(1)}).has_value());
    ASSERT_TRUE(check_apply(p, AutopointRemove{"t3", path("track.pan"), "p1"}).has_value());
    EXPECT_TRUE(p.tracks[2].automation.pan.empty());
    EXPECT_EQ(p.tracks[2].automation.lanes.size(), 1u);
}

TEST(ApplyAutomation, MoveInverseRestoresTheStoredShape) {
    Project p = base_project();
    ASSERT_TRUE(
        check_apply(p, AutopointAdd{"t1", path("track.volume"), "p1", 960, u64(3)}).has_value());
    // 3 and 3.0 are equal as numbers but differ in stored form, so this move counts as a change
    // although the position is the same. The inverse has to write 3, or undo would leave a float
    // behind.
    auto r = check_apply(p, AutopointMove{"t1", path("track.volume"), "p1", 960, f64(3.0)});
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->mutated);
    EXPECT_EQ(
        r->inverse->envelope().dump(),
        R"({"name":"autopoint.move","params":{"pointId":"p1","positionTicks":960,"target":"track.volume",)"
        R"("trackId":"t1","value":3}})");
    EXPECT_TRUE(p.tracks[0].automation.volume[0].value.is_float());
}

TEST(ApplyAutomation, ClearUndoesPointByPointInLaneOrder) {
    Project p = base_project();
    const ParamRef eq = path("track.eq.1.gain");
    for (auto [id, pos] : {std::pair{"b", 960u}, {"a", 0u}})
        ASSERT_TRUE(check_apply(p, AutopointAdd{"t1", eq, id, pos, i64(-3)}).has_value());
    auto r = check_apply(p, AutolaneClear{"t1", eq});
    ASSERT_TRUE(r.has_value());
    // The inverse of a clear is another clear and carries no points, so the restoring is done by
    // undo_sequence. check_apply therefore exempts this command from its rule that the inverse
    // heads that sequence.
    EXPECT_EQ(r->inverse->envelope().dump(),
              R"({"name":"autolane.clear","params":{"target":"track.eq.1.gain","trackId":"t1"}})");
    ASSERT_EQ(r->undo_sequence.size(), 2u);
    EXPECT_EQ(r->undo_sequence[0].params_value()["pointId"], "a");
    EXPECT_EQ(r->undo_sequence[1].params_value()["pointId"], "b");
    EXPECT_TRUE(p.tracks[0].automation.lanes.empty());

    auto empty = check_apply(p, AutolaneClear{"t1", path("no.such.parameter")});
    ASSERT_TRUE(empty.has_value());
    // Clearing a lane that holds nothing still counts as a change, even for an unknown parameter.
    // The inverse alone then makes up the undo sequence, so that is not left empty.
    EXPECT_TRUE(empty->mutated);
    ASSERT_EQ(empty->undo_sequence.size(), 1u);
    EXPECT_EQ(empty->undo_sequence[0], *empty->inverse);
    EXPECT_EQ(empty->changes, std::vector{ChangeScope::automation("t1", "no.such.parameter")});
}

TEST(ApplyAutomation, RestoreSequenceFollowsLaneOrder) {
    Project p = base_project();
    ASSERT_TRUE(check_apply(p, AutopointAdd{"t2", path("track.send.a.level"), "s", 0, f64(0.5)})
                    .has_value());
    ASSERT_TRUE(
        check_apply(p, AutopointAdd{"t2", path("track.pan"), "q", 480, i64(-1)}).has_value());
    ASSERT_TRUE(
        check_apply(p, AutopointAdd{"t2", path("master.gain"), "m", 0, u64(2)}).has_value());
    ASSERT_TRUE(
        check_apply(p, AutopointAdd{"t2", path("track.volume"), "v", 0, u64(0)}).has_value());
    std::vector<std::string> order;
    for (const Cmd& c : automation_restore_sequence(p.tracks[1]))
        order.push_back(c.params_value()["target"]);
    // Volume and pan come first, then the map lanes with master.gain before track.send.a.level,
    // whatever the order of the adds above.
    EXPECT_EQ(order, (std::vector<std::string>{"track.volume", "track.pan", "master.gain",
                                               "track.send.a.level"}));
    // The sequence has to stand on its own: replayed on a project without automation, it must
    // rebuild lanes equal to the originals, stored number forms included.
    Project other = base_project();
    for (const Cmd& c : automation_restore_sequence(p.tracks[1]))
        ASSERT_TRUE(other.apply_cmd(c).has_value());
    EXPECT_EQ(other.tracks[1].automation, p.tracks[1].automation);
}

}  // namespace
}  // namespace velkor::timeline_core::testing
