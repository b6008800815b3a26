/*
 * Pins down how parameter paths are parsed, classified and ordered, and how an automation object
 * keeps points under them. A text has to pass the parser before it can serve as a key;
 * track.volume and track.pan then lead to two fixed lanes, other paths to entries in a map. The
 * lane tests therefore reach the same points both through a path and through the member that holds
 * them. Error texts and dumped JSON are compared in full, so a change of wording or key order
 * shows up here.
 */
#include "velkor/timeline_core/paramref.hpp"

#include <gtest/gtest.h>

namespace velkor::timeline_core {
namespace {

using nlohmann::json;
namespace pk = param_kind;

// The result is unwrapped without a look at the error, so pass only text that parses. Tests of
// rejected text call parse directly.
ParamRef ref(std::string_view text) {
    return ParamRef::parse(text).value();
}

// The value is stored as an integer Num. A test that needs a float overwrites it, as the JSON test
// does to get -6.0.
AutoPoint pt(std::string id, std::uint64_t pos, std::uint64_t v = 0) {
    return AutoPoint{std::move(id), pos, Num::from_u64(v), {}};
}

std::vector<std::string> lane_point_ids(const AutoLane& lane) {
    std::vector<std::string> out;
    for (const auto& p : lane)
        out.push_back(p.id);
    return out;
}

TEST(ParamRef, ParseAcceptsDottedSegmentsOnly) {
    for (const char* ok :
         {"track.volume", "a-b_C.9", "x", "bus.b1.fx.f1.mix", "track.eq.-1.gain"}) {
        auto r = ParamRef::parse(ok);
        ASSERT_TRUE(r) << ok;
        EXPECT_EQ(r->text(), ok);
    }
    // These are string views because one text holds a NUL byte. The explicit length 3 keeps the b
    // behind it; a plain C string would end after the a and be accepted.
    for (std::string_view bad : std::initializer_list<std::string_view>{
             "track..pan", ".track", "track.", "", "track.vol ume", ".", "tr\xc3\xa9s", "a/b",
             std::string_view("a\0b", 3)}) {
        auto r = ParamRef::parse(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().text, bad);
    }
}

TEST(ParamRef, JsonReaderTexts) {
    EXPECT_EQ(ParamRef::from_json(json("master.gain")).value().text(), "master.gain");
    EXPECT_EQ(
        ParamRef::from_json(json("track..pan")).error().text,
        "malformed parameter path \"track..pan\": expected dot-separated [A-Za-z0-9_-] segments");
    // A quote inside the text is escaped in the message, so it can't be taken for the closing one.
    EXPECT_EQ(ParamRef::from_json(json("a\"b")).error().text,
              "malformed parameter path \"a\\\"b\": expected dot-separated [A-Za-z0-9_-] segments");
    EXPECT_EQ(ParamRef::from_json(json(3)).error().text,
              "invalid type: integer `3`, expected a string");
    EXPECT_EQ(ref("track.pan").to_json().dump(), "\"track.pan\"");
}

TEST(ParamRef, Legacy) {
    EXPECT_TRUE(ref("track.volume").is_legacy());
    EXPECT_TRUE(ref("track.pan").is_legacy());
    for (const char* p : {"track.volume.x", "Track.volume", "track.pan2", "master.gain"}) {
        EXPECT_FALSE(ref(p).is_legacy()) << p;
    }
}

// A path can be well formed and still have no kind, which gives nullopt and no error. The eq index
// has to fit 32 unsigned bits: 4294967295 is taken, while 4294967296 and -1 are not.
TEST(ParamRef, KindTable) {
    struct Case {
        const char* path;
        std::optional<ParamKind> kind;
    } cases[] = {
        {"track.volume", pk::TrackVolume{}},
        {"track.pan", pk::TrackPan{}},
        {"master.gain", pk::MasterGain{}},
        {"track.eq.0.q", pk::TrackEq{0, EqField::Q}},
        {"track.eq.7.gain", pk::TrackEq{7, EqField::Gain}},
        {"track.eq.4294967295.freq", pk::TrackEq{4294967295u, EqField::Freq}},
        {"track.eq.-1.gain", std::nullopt},
        {"track.eq.4294967296.freq", std::nullopt},
        {"track.eq.0.Q", std::nullopt},
        {"track.eq.x.gain", std::nullopt},
        {"track.send.a.level", pk::TrackSend{"a"}},
        {"track.send.a.amount", std::nullopt},
        {"track.device.d1.cutoff", pk::TrackDevice{"d1", "cutoff"}},
        {"track.fx.f1.mix", pk::TrackFx{"f1", "mix"}},
        {"bus.b1.gain", pk::BusGain{"b1"}},
        {"master.limiter.ceiling", pk::MasterLimiter{"ceiling"}},
        {"route.edge.e1.level", pk::RouteEdgeLevel{"e1"}},
        {"route.edge.e1.gain", std::nullopt},
        {"master.fx.f1.mix", pk::MasterFx{"f1", "mix"}},
        {"bus.b1.fx.f1.mix", pk::BusFx{"b1", "f1", "mix"}},
        {"bus.b1.fx.f1", std::nullopt},
        {"Track.volume", std::nullopt},
        {"a-b_C.9", std::nullopt},
        {"track", std::nullopt},
        {"track.volume.x", std::nullopt},
        {"track.other.a.b", std::nullopt},
        {"bus.b1.fx.f1.mix.extra", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ref(c.path).kind(), c.kind) << c.path;
    }
}

// Z is 0x5A and a is 0x61, so upper case sorts first, and a text sorts before a longer one that it
// begins.
TEST(ParamRef, OrdersByBytes) {
    EXPECT_LT(ref("a"), ref("a.b"));
    EXPECT_LT(ref("Z"), ref("a"));
    EXPECT_LT(ref("track.pan"), ref("track.volume"));
}

TEST(Automation, LaneDoesNotCreateButLaneMutAndSortDo) {
    Automation a;
    const auto p = ref("track.fx.f1.mix");
    EXPECT_TRUE(a.lane(p).empty());
    EXPECT_TRUE(a.lanes.empty());
    a.lane_mut(p);
    EXPECT_EQ(a.lanes.count(p), 1u);
    // Sorting a lane that isn't there adds an empty one, so the map grows from one entry to two.
    a.sort_lane(ref("bus.b1.gain"));
    EXPECT_EQ(a.lanes.size(), 2u);
    // Empty lanes are skipped when iterating but shown in the snapshot.
    EXPECT_TRUE(a.iter_lanes().empty());
    EXPECT_EQ(json(a).dump(), R"({"lanes":{"bus.b1.gain":[],"track.fx.f1.mix":[]}})");
}

TEST(Automation, ReservedPathsMeanTheFixedLanes) {
    Automation a;
    a.lane_mut(ref("track.volume")).push_back(pt("v1", 10));
    a.lane_mut(ref("track.pan")).push_back(pt("p1", 5));
    // Nothing may land in the map under a reserved key, or the same lane would exist twice.
    EXPECT_TRUE(a.lanes.empty());
    EXPECT_EQ(lane_point_ids(a.volume), std::vector<std::string>{"v1"});
    EXPECT_EQ(lane_point_ids(a.lane(ref("track.pan"))), std::vector<std::string>{"p1"});
}

// Clearing hands back the removed points. A fixed lane stays as an empty member, a map lane loses
// its key, and clearing an unknown path adds no key.
TEST(Automation, ClearLane) {
    Automation a;
    a.volume = {pt("v1", 0), pt("v2", 5)};
    a.lanes[ref("master.gain")] = {pt("m1", 3)};
    EXPECT_EQ(lane_point_ids(a.clear_lane(ref("track.volume"))), (std::vector<std::string>{"v1", "v2"}));
    EXPECT_TRUE(a.volume.empty());
    EXPECT_EQ(lane_point_ids(a.clear_lane(ref("master.gain"))), std::vector<std::string>{"m1"});
    EXPECT_TRUE(a.lanes.empty());
    EXPECT_TRUE(a.clear_lane(ref("bus.x.gain")).empty());
    EXPECT_TRUE(a.lanes.empty());
}

// Position decides first and the id breaks ties: c at 5 comes before a and b, which share 10.
TEST(Automation, SortByPositionThenIdStable) {
    Automation a;
    auto& lane = a.lane_mut(ref("master.gain"));
    lane = {pt("b", 10), pt("a", 10), pt("c", 5)};
    a.sort_lane(ref("master.gain"));
    EXPECT_EQ(lane_point_ids(a.lane(ref("master.gain"))), (std::vector<std::string>{"c", "a", "b"}));
}

// The lanes are filled in the reverse of the expected order, so the result can't come from
// insertion order. Volume and pan lead, then the map lanes follow by path.
TEST(Automation, IterLanesOrder) {
    Automation a;
    a.lanes[ref("master.gain")] = {pt("m", 0)};
    a.lanes[ref("bus.b.gain")] = {pt("b", 0)};
    a.lanes[ref("empty.lane")] = {};
    a.pan = {pt("p", 0)};
    a.volume = {pt("v", 0)};
    std::vector<std::string> order;
    for (const auto& [path, lane] : a.iter_lanes())
        order.push_back(path.text());
    EXPECT_EQ(order,
              (std::vector<std::string>{"track.volume", "track.pan", "bus.b.gain", "master.gain"}));
}

// Folding keeps the points of the fixed lane and adds only stored points whose id is new. Here the
// stored p2 at 0 is dropped, p0 and p3 are added, and sorting gives the positions 5, 10, 20, 30.
TEST(Automation, NormalizeFoldsReservedMapLanes) {
    Automation a;
    a.pan = {pt("p1", 10, 1), pt("p2", 20, 2)};
    // A stored lane under the reserved key with partly colliding ids.
    a.lanes[ref("track.pan")] = {pt("p2", 0, 9), pt("p0", 5, 3), pt("p3", 30, 4)};
    a.lanes[ref("track.volume")] = {pt("v1", 7)};
    a.lanes[ref("master.gain")] = {pt("m1", 0)};
    a.normalize();
    EXPECT_EQ(lane_point_ids(a.pan), (std::vector<std::string>{"p0", "p1", "p2", "p3"}));
    EXPECT_EQ(a.pan[2].value, Num::from_u64(2));  // the existing p2 stays
    EXPECT_EQ(lane_point_ids(a.volume), std::vector<std::string>{"v1"});
    ASSERT_EQ(a.lanes.size(), 1u);
    EXPECT_EQ(a.lanes.begin()->first.text(), "master.gain");
}

TEST(Automation, Json) {
    Automation a;
    EXPECT_EQ(json(a).dump(), "{}");
    AutoPoint p = pt("a1", 960);
    p.value = *Num::from_f64(-6.0);
    a.volume = {p};
    a.extra["future"] = 1;
    EXPECT_EQ(
        json(a).dump(),
        R"({"extra":{"future":1},"volume":[{"extra":{},"id":"a1","position_ticks":960,"value":-6.0}]})");
}

}  // namespace
}  // namespace velkor::timeline_core
