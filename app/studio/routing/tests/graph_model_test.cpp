// The routing graph's values and queries, and the effect kinds' tables.
#include <gtest/gtest.h>

#include "velkor/engine_client/routing_records.hpp"

namespace velkor::engine_client {
namespace {

namespace R = StudioNodeRefs;

// Builds a compressor, one of the two kinds that accept a sidechain. Leaving out the key gives an
// effect without a link.
StudioFx fx_keyed(std::string id, std::optional<StudioNodeRef> key = std::nullopt) {
    return StudioFx{std::move(id), StudioFxKind::compressor, {}, std::move(key)};
}

// The parser takes the text as it stands: case counts, blanks are not trimmed, and the id after
// the dot must be non-empty and made of ASCII letters, digits, hyphens and underscores.
TEST(RoutingNodeRef, ParsesOnlyTheExactTextForms) {
    struct Case {
        std::string text;
        std::optional<StudioNodeRef> want;
    };
    // A second dot is refused as part of an id, so bus.a.b does not parse. There is no group
    // prefix either: a group node is addressed as bus, as R::bus("grp") is further down.
    const std::vector<Case> cases{
        {"master", R::master()},
        {"Master", std::nullopt},
        {" master", std::nullopt},
        {"master ", std::nullopt},
        {"track.a-B_9", R::track("a-B_9")},
        {"bus.Drum-Bus", R::bus("Drum-Bus")},
        {"track.", std::nullopt},
        {"bus.", std::nullopt},
        {"bus.a.b", std::nullopt},
        {"track.a b", std::nullopt},
        {"track.a!", std::nullopt},
        {"track.\xc3\xa9", std::nullopt},   // é
        {"track.e\xcc\x81", std::nullopt},  // e and a combining accent
        {"group.x", std::nullopt},
        {"Track.x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(R::parse(c.text), c.want) << c.text;
}

TEST(RoutingNodeRef, TextFormRoundTripsAndCasesStayApart) {
    for (const StudioNodeRef& r : {R::master(), R::track("t1"), R::bus("grp"), R::bus("A_b-3")})
        EXPECT_EQ(R::parse(R::text(r)), r) << R::text(r);
    EXPECT_EQ(R::text(R::bus("g")), "bus.g");
    EXPECT_NE(R::track("x"), R::bus("x"));
    EXPECT_NE(R::bus("x"), R::bus("X"));
    StudioNodeRefHash h;
    // Equal references must hash alike for unordered containers to find them. The next check pins
    // that the case enters the hash, so track x and bus x, which share their id text, land on
    // different values.
    EXPECT_EQ(h(R::track("x")), h(R::track("x")));
    EXPECT_NE(h(R::track("x")), h(R::bus("x")));
}

// A small graph shared by the query tests. The id c1 occurs on three hosts, which works because
// effect ids are looked up per host. The counts and lists expected below are derived from this
// state by hand, so a change here means working them out again.
StudioRoutingState sample_state() {
    StudioRoutingState s;
    s.nodes = {{"busA",
                StudioRouteNodeKind::bus,
                "Bus A",
                0,
                {fx_keyed("c1", R::track("a")), fx_keyed("c2")}},
               {"grp", StudioRouteNodeKind::group, "Grp", 0, {}}};
    // Track b is filled in before track a, so a link list in insertion order would fail the
    // sidechain test.
    s.trackFx["b"] = {fx_keyed("c1", R::bus("busA")), fx_keyed("c2"), fx_keyed("c3", R::master())};
    s.trackFx["a"] = {fx_keyed("c1", R::track("b"))};
    s.masterFx = {fx_keyed("m", R::bus("grp"))};
    // The two edges that leave the master have a track's edge between them, so outgoing() has to
    // filter and still keep the list order.
    s.edges = {{"e", R::track("a"), R::bus("busA"), 1, StudioTap::post},
               {"e2", R::master(), R::bus("grp"), 1, StudioTap::pre},
               {"e3", R::track("b"), R::bus("busA"), 1, StudioTap::post},
               {"e4", R::master(), R::bus("busA"), 1, StudioTap::post}};
    return s;
}

TEST(RoutingState, QueriesFindChainsEffectsAndEdges) {
    const StudioRoutingState s = sample_state();
    EXPECT_EQ(StudioRoutingState{}.totalFxCount(), 0);
    EXPECT_EQ(s.totalFxCount(), 7);  // 3 + 1 on tracks, 2 on a bus, 1 on the master
    // An unknown host and a host without effects both answer an empty chain, so chain() cannot
    // tell a caller whether the host exists. The group grp below is the existing one.
    EXPECT_TRUE(s.chain(R::track("none")).empty());
    EXPECT_TRUE(s.chain(R::bus("none")).empty());
    EXPECT_TRUE(s.chain(R::bus("grp")).empty());
    EXPECT_EQ(s.chain(R::bus("busA")).size(), 2u);
    EXPECT_EQ(s.node("grp")->kind, StudioRouteNodeKind::group);
    EXPECT_EQ(s.fx(R::track("a"), "c2"), nullptr);  // only on another host
    // ASSERT rather than EXPECT: a null here ends the test at once.
    ASSERT_NE(s.fx(R::track("b"), "c3"), nullptr);
    std::vector<std::string> fromMaster;
    for (const auto& e : s.outgoing(R::master()))
        fromMaster.push_back(e.id);
    EXPECT_EQ(fromMaster, (std::vector<std::string>{"e2", "e4"}));
}

TEST(RoutingState, SidechainLinksListTracksByIdThenNodesThenMaster) {
    using L = std::pair<StudioNodeRef, StudioNodeRef>;
    // Each pair is the key's source, then the host of the keyed effect. Track a gives b to a;
    // track b gives busA and master to b, its c2 having no key; busA gives a to busA; the master
    // gives grp to master. Seven effects thus make five links.
    const std::vector<L> want{{R::track("b"), R::track("a")},
                              {R::bus("busA"), R::track("b")},
                              {R::master(), R::track("b")},
                              {R::track("a"), R::bus("busA")},
                              {R::bus("grp"), R::master()}};
    EXPECT_EQ(sample_state().sidechainLinks(), want);
}

TEST(RoutingFxTables, KindsAndTheirFacts) {
    // Raw values are exact lower-case words. EQ and Compressor are labels, which from_raw() must
    // not accept.
    EXPECT_EQ(from_raw<StudioFxKind>("EQ"), std::nullopt);
    EXPECT_EQ(from_raw<StudioFxKind>("Compressor"), std::nullopt);
    EXPECT_EQ(from_raw<StudioFxKind>("eq"), StudioFxKind::eq);
    // The order is part of the check, not just the set of names.
    EXPECT_EQ(StudioEffectsCatalog::labels(),
              (std::vector<std::string>{"EQ", "Compressor", "Gate", "Delay", "Reverb", "Saturator",
                                        "Chorus", "Utility", "Limiter"}));
    for (auto k : StudioFxKinds::allCases()) {
        // Only the limiter delays the signal, by 96 frames. A new kind with latency or a sidechain
        // input fails these two checks until they are extended.
        EXPECT_EQ(StudioFxKinds::latencyFrames(k), k == StudioFxKind::limiter ? 96 : 0);
        EXPECT_EQ(StudioFxKinds::acceptsSidechain(k),
                  k == StudioFxKind::compressor || k == StudioFxKind::gate);
        // The key bypass has no spec of its own, although the reader keeps a bypass value among an
        // effect's params.
        EXPECT_EQ(StudioFxKinds::spec(k, "bypass"), std::nullopt);
        for (const auto& s : StudioFxKinds::paramSpecs(k))
            EXPECT_LE(s.minValue, s.maxValue) << s.key;
    }
    // The compressor has a threshold, but a lookup must stay within its kind and not find another
    // kind's key.
    EXPECT_EQ(StudioFxKinds::spec(StudioFxKind::delay, "threshold"), std::nullopt);
}

// A key alone does not identify a parameter: mix starts at 1 on a compressor and at 0.35 on a
// delay, so spec() needs the kind as well.
TEST(RoutingFxTables, SharedKeysKeepTheirOwnSpecs) {
    const std::vector<std::pair<StudioFxKind, double>> mixes{{StudioFxKind::compressor, 1},
                                                             {StudioFxKind::delay, 0.35},
                                                             {StudioFxKind::reverb, 0.3},
                                                             {StudioFxKind::saturator, 1},
                                                             {StudioFxKind::chorus, 0.5}};
    for (auto [k, def] : mixes) {
        auto s = StudioFxKinds::spec(k, "mix");
        // The optional is dereferenced on the next line, so a missing spec has to stop the test
        // here.
        ASSERT_TRUE(s) << raw_value(k);
        EXPECT_EQ(s->defaultValue, def) << raw_value(k);
    }
    EXPECT_EQ(StudioFxKinds::spec(StudioFxKind::saturator, "gain")->label, "OUT");
    auto util = StudioFxKinds::spec(StudioFxKind::utility, "gain");
    EXPECT_EQ(util->label, "GAIN");
    EXPECT_EQ(util->minValue, -96);
    EXPECT_EQ(util->maxValue, 24);
}

TEST(RoutingFxTables, FormatWritesValuesAsTheKnobsShowThem) {
    struct Case {
        StudioFxKind kind;
        std::string key;
        double value;
        std::string want;
    };
    using K = StudioFxKind;
    // Decimals follow the parameter, not the unit: a band frequency of 1234.6 reads 1235 Hz while
    // a chorus rate keeps 0.8 Hz, and attack shows 10 ms while chorus depth shows 3.0 ms. Two-way
    // switches are stored as numbers and print a word: for the detector 0.49 is still PEAK and 0.5
    // is already RMS.
    const std::vector<Case> cases{
        {K::compressor, "ratio", 4, "4.0 :1"},     {K::eq, "band1Freq", 1234.6, "1235 Hz"},
        {K::eq, "band0Q", 0.707, "0.7"},           {K::delay, "mix", 0.5, "0.50"},
        {K::eq, "band2Gain", 30, "30.0 dB"},       {K::compressor, "detector", 0, "PEAK"},
        {K::compressor, "detector", 0.49, "PEAK"}, {K::compressor, "detector", 0.5, "RMS"},
        {K::compressor, "detector", 1, "RMS"},     {K::utility, "polarity", 0, "NORM"},
        {K::utility, "polarity", 1, "INV"},        {K::compressor, "threshold", -12, "-12.0 dB"},
        {K::compressor, "attack", 10, "10 ms"},    {K::compressor, "mix", 1, "1.00"},
        {K::gate, "range", -96, "-96.0 dB"},       {K::delay, "time", 375, "375 ms"},
        {K::reverb, "size", 0.84, "0.84"},         {K::chorus, "rate", 0.8, "0.8 Hz"},
        {K::chorus, "depth", 3, "3.0 ms"},         {K::utility, "pan", 0, "0.00"},
        {K::limiter, "ceiling", -1, "-1.0 dB"},    {K::limiter, "release", 50, "50 ms"},
    };
    for (const auto& c : cases) {
        auto s = StudioFxKinds::spec(c.kind, c.key);
        // A failed ASSERT leaves the whole test, so the rows after a missing spec are not tried in
        // that run.
        ASSERT_TRUE(s) << c.key;
        EXPECT_EQ(s->format(c.value), c.want) << raw_value(c.kind) << " " << c.key;
    }
}

TEST(RoutingFxTables, AutomationNotesWordForWord) {
    using K = StudioFxKind;
    // The compressor and the gate must give this same text. The adjacent literals join without a
    // separator, so the blank at the end of a piece is part of the wording.
    const std::string two =
        "Every parameter here automates per frame except ATK and REL: envelope times exist only "
        "as one-pole coefficients, which the engine refuses to recompute per frame. A lane on "
        "them is refused loudly, points kept. The knobs themselves stay live and undoable.";
    // Kinds without a limit to explain must answer nullopt, not an empty string. The loop walks
    // this table and not allCases(), so a new kind is checked only once it has a row.
    const std::vector<std::pair<K, std::optional<std::string>>> cases{
        {K::eq,
         "Band knobs are live and undoable, but none of the 12 band keys takes an automation "
         "lane: a band change recomputes RBJ filter coefficients, which the engine refuses to "
         "drive per frame. A band lane is refused loudly, with its points kept."},
        {K::delay,
         "All four parameters automate per frame. TIME automation moves a crossfaded delay tap "
         "\u2014 repeats fade between positions rather than pitch-sliding the way tape or an "
         "analog BBD would."},
        {K::compressor, two},
        {K::gate, two},
        {K::limiter,
         "Every parameter here automates per frame except REL: envelope times exist only as "
         "one-pole coefficients, which the engine refuses to recompute per frame. A lane on it "
         "is refused loudly, points kept. The knob itself stays live and undoable."},
        {K::reverb, std::nullopt},
        {K::saturator, std::nullopt},
        {K::chorus, std::nullopt},
        {K::utility, std::nullopt},
    };
    for (const auto& [k, want] : cases)
        EXPECT_EQ(StudioRoutingCapability::fxAutomationNote(k), want) << raw_value(k);
}

}  // namespace
}  // namespace velkor::engine_client
