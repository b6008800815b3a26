// Hosts, names and summaries; the limit, loop and key checks; the edit
// operations' clamps and refusals; the chain layout and drop rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "velkor/studio/routing/routing_model.hpp"

namespace velkor::studio {
namespace {

namespace R = engine_client::StudioNodeRefs;
using namespace engine_client::route_cmd;
using engine_client::StudioRouteNode;
using engine_client::Uuid;

// The bus starts at 0 gain with an empty effect chain. A test that needs effects on it pushes them
// into `fx` afterwards.
StudioRouteNode route_bus(std::string id, std::string name) {
    return {std::move(id), StudioRouteNodeKind::bus, std::move(name), 0, {}};
}

// The defaults describe a plain connection, post-fader at level 1, so a table row spells out the
// tap or level just where the case turns on it.
engine_client::StudioRouteEdge route_edge(std::string id, StudioNodeRef from, StudioNodeRef to,
                                          StudioTap tap = StudioTap::post, double level = 1) {
    // The edge struct takes level before tap, the reverse of this helper's parameters, so the two
    // must stay swapped here.
    return {std::move(id), std::move(from), std::move(to), level, tap};
}

// `n` lands in the last byte of the Uuid, so tracks stay distinct as long as their numbers differ
// within 0 to 255. A track built with `std::nullopt` has no engine id and therefore cannot be
// addressed as a host.
StudioRoutingTrack route_track(int n, std::optional<std::string> engineID, std::string name) {
    Uuid u{};
    u.bytes[15] = static_cast<uint8_t>(n);
    return {u, std::move(engineID), std::move(name), engine_client::StudioStemKind::other};
}

// Buses A to D, Track 1 (t1) with a compressor, and a track without an engine id.
StudioRoutingModel abcd() {
    StudioRoutingModel m;
    m.state.nodes = {route_bus("a", "Bus A"), route_bus("b", "Bus B"), route_bus("c", "Bus C"),
                     route_bus("d", "Bus D")};
    m.tracks = {route_track(1, "t1", "Track 1"), route_track(2, std::nullopt, "Loose")};
    // Other tests rely on this order and these contents. The compressor at index 0 is the effect
    // that takes a sidechain, the move cases need three effects with `eq` in the middle,
    // `band0Gain` is the single stored parameter, and the 256-effect test counts these three
    // towards its total.
    m.state.trackFx["t1"] = {{"comp", StudioFxKind::compressor, {}, {}},
                             {"eq", StudioFxKind::eq, {{"band0Gain", 2}}, {}},
                             {"verb", StudioFxKind::reverb, {}, {}}};
    return m;
}

TEST(RoutingHosts, MasterFirstThenNodesThenAddressableTracks) {
    StudioRoutingModel m = abcd();
    m.tracks.push_back(route_track(3, "t3", "Track 3"));
    // "Loose" is missing from the expected list because it has no engine id. Nodes and tracks
    // otherwise keep the order in which the model stores them.
    EXPECT_EQ(m.hosts(),
              (std::vector<StudioNodeRef>{R::master(), R::bus("a"), R::bus("b"), R::bus("c"),
                                          R::bus("d"), R::track("t1"), R::track("t3")}));
    EXPECT_EQ(StudioRoutingModel{}.hosts(), std::vector<StudioNodeRef>{R::master()});
    EXPECT_EQ(m.displayName(R::master()), "Master");
    // An id that matches nothing is shown as it stands, so messages about vanished hosts still
    // have something to name.
    EXPECT_EQ(m.displayName(R::bus("zz")), "zz");
    EXPECT_EQ(m.displayName(R::track("t9")), "t9");
    EXPECT_EQ(m.displayName(R::track("t1")), "Track 1");
    // The same ref is asked about before and after the reservation. No node is added to the state
    // in between, so the reserved id alone makes the bus a host.
    EXPECT_FALSE(m.hostExists(R::bus("new")));
    m.reservedNodeIDs.insert("new");
    EXPECT_TRUE(m.hostExists(R::bus("new")));
    EXPECT_FALSE(m.hostExists(R::track("a")));  // a bus id is no track
}

TEST(RoutingHosts, SummariesSayWhereAHostGoes) {
    StudioRoutingModel m;
    m.state.nodes = {route_bus("dr", "Drums"), route_bus("vb", "Verb")};
    const auto t = R::track("t");
    // Post-fader edges are named as destinations in edge order, while pre-fader ones are just
    // counted as sends. A host with nothing but sends therefore still reads "Straight to master".
    // The last case adds an edge from another track, which must not show up in this track's
    // summary.
    const std::vector<std::pair<std::vector<engine_client::StudioRouteEdge>, std::string>> cases{
        {{}, "Straight to master."},
        {{route_edge("1", t, R::bus("dr")), route_edge("2", t, R::bus("vb"))}, "Into Drums, Verb."},
        {{route_edge("1", t, R::bus("vb"), StudioTap::pre)},
         "Straight to master, plus 1 pre-fader send."},
        {{route_edge("1", t, R::bus("dr"), StudioTap::pre),
          route_edge("2", t, R::bus("vb"), StudioTap::pre)},
         "Straight to master, plus 2 pre-fader sends."},
        {{route_edge("1", t, R::bus("dr")), route_edge("2", t, R::bus("vb"), StudioTap::pre),
          route_edge("3", R::track("other"), R::bus("vb"))},
         "Into Drums, plus 1 pre-fader send."},
    };
    for (const auto& [edges, want] : cases) {
        m.state.edges = edges;
        EXPECT_EQ(m.routingSummary(t), want);
        EXPECT_EQ(m.routingSummary(R::master()), "The mix bus. Everything ends up here.");
    }
}

// "(no direct master path)" exactly when no chain of edges takes the track's
// sound to the master or to a node that feeds it.
TEST(RoutingHosts, TheMasterPathNoteFollowsReachability) {
    const auto t = R::track("t1");
    const auto group = [](std::string id, std::string name) {
        return StudioRouteNode{std::move(id), StudioRouteNodeKind::group, std::move(name), 0, {}};
    };
    // A node that exists and has no outgoing edge feeds the master by itself, which is why a chain
    // ending at Bus A reaches it without an explicit edge. A chain ending at an id that is neither
    // present nor reserved does not. In the loop case both buses have an outgoing edge, so neither
    // falls through to the master, and the search has to end despite the cycle.
    const struct {
        const char* what;
        std::vector<engine_client::StudioRouteEdge> edges;
        bool reaches;
        std::string summary;
    } graphs[] = {
        {"no edges: the track feeds the master", {}, true, "Straight to master."},
        {"direct", {route_edge("1", t, R::master())}, true, "Into Master."},
        {"through a bus", {route_edge("1", t, R::bus("a"))}, true, "Into Bus A."},
        {"through a bus that goes to the master",
         {route_edge("1", t, R::bus("a")), route_edge("2", R::bus("a"), R::master())},
         true,
         "Into Bus A."},
        {"through a group into a bus",
         {route_edge("1", t, R::bus("g")), route_edge("2", R::bus("g"), R::bus("a"))},
         true,
         "Into Drum Group."},
        {"into a bus that is not there",
         {route_edge("1", t, R::bus("gone"))},
         false,
         "Into gone (no direct master path)."},
        {"through a bus into one that is not there",
         {route_edge("1", t, R::bus("a")), route_edge("2", R::bus("a"), R::bus("gone"))},
         false,
         "Into Bus A (no direct master path)."},
        {"into a track that is not there",
         {route_edge("1", t, R::track("t9"))},
         false,
         "Into t9 (no direct master path)."},
        {"a pre-fader send still carries it",
         {route_edge("1", t, R::bus("gone")), route_edge("2", t, R::bus("b"), StudioTap::pre)},
         true,
         "Into gone, plus 1 pre-fader send."},
        {"into a bus on its way", {route_edge("1", t, R::bus("new"))}, true, "Into new."},
        {"a loop in what was read ends nowhere",
         {route_edge("1", t, R::bus("a")), route_edge("2", R::bus("a"), R::bus("b")),
          route_edge("3", R::bus("b"), R::bus("a"))},
         false,
         "Into Bus A (no direct master path)."},
    };
    for (const auto& g : graphs) {
        SCOPED_TRACE(g.what);
        StudioRoutingModel m = abcd();
        m.state.nodes.push_back(group("g", "Drum Group"));
        // The reservation is what separates "new" from "gone" in the table: neither has a node in
        // the state, yet the path into "new" counts as reaching the master.
        m.reservedNodeIDs.insert("new");
        m.state.edges = g.edges;
        EXPECT_EQ(m.reachesMaster(t), g.reaches);
        EXPECT_EQ(m.routingSummary(t), g.summary);
    }
    // A loop is refused before it is made, and the path stays as it was.
    StudioRoutingModel m = abcd();
    m.state.edges = {route_edge("1", t, R::bus("a")), route_edge("2", R::bus("a"), R::bus("b"))};
    // The message lists the existing path from the proposed destination back to the proposed
    // source. For Bus B into Bus A that is the edge already running from A to B.
    EXPECT_EQ(m.connectionRefusal(R::bus("b"), R::bus("a")),
              "That would make a loop: Bus A -> Bus B.");
    // Asking for a refusal leaves the edges alone, so the summary still shows the earlier route,
    // and Bus B, with nothing leaving it, still feeds the master.
    EXPECT_EQ(m.routingSummary(t), "Into Bus A.");
    EXPECT_TRUE(m.reachesMaster(R::bus("b")));
}

TEST(RoutingChecks, ConnectionRefusalsInTheirOrder) {
    StudioRoutingModel m = abcd();
    m.state.edges = {route_edge("e", R::bus("b"), R::bus("a"))};
    struct Case {
        StudioNodeRef from, to;
        std::optional<std::string> want;
    };
    // Several rows break two rules at once to fix which one is reported. Master to master gives
    // the master message rather than the self-feed one, and `zz` to `zz` gives the self-feed
    // message although `zz` does not exist.
    const std::vector<Case> cases{
        {R::master(), R::master(), "Master is the mix bus. Nothing routes out of it."},
        {R::master(), R::bus("a"), "Master is the mix bus. Nothing routes out of it."},
        {R::track("t1"), R::track("t1"), "A node cannot feed itself."},
        {R::bus("a"), R::bus("a"), "A node cannot feed itself."},
        {R::bus("zz"), R::bus("zz"), "A node cannot feed itself."},
        {R::track("ghost"), R::bus("a"), "ghost is not in this project."},
        {R::bus("a"), R::bus("gone"), "gone is not in this project."},
        {R::bus("a"), R::bus("b"), "That would make a loop: Bus B -> Bus A."},
        {R::bus("b"), R::bus("a"), std::nullopt},  // a parallel connection is no loop
        {R::track("t1"), R::master(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m.connectionRefusal(c.from, c.to), c.want)
            << R::text(c.from) << " -> " << R::text(c.to);
    // A bus and a track sharing an id are two nodes.
    m.state.nodes.push_back(route_bus("t1", "Bus t1"));
    // Refs compare by kind as well as id. If the id alone were compared, this connection would be
    // refused as a node feeding itself.
    EXPECT_EQ(m.connectionRefusal(R::track("t1"), R::bus("t1")), std::nullopt);
}

TEST(RoutingChecks, TheConnectionLimitCountsReservationsAndWinsOverALoop) {
    StudioRoutingModel m = abcd();
    m.state.edges = {route_edge("back", R::bus("b"), R::bus("a"))};
    // With the "back" edge this makes 501 stored edges. The ten reservations below bring the count
    // to 511, which leaves room for exactly one more. The 500 edges are parallel connections
    // between the same pair, and each one counts.
    for (int i = 0; i < 500; ++i)
        m.state.edges.push_back(route_edge("x" + std::to_string(i), R::track("t1"), R::bus("c")));
    for (int i = 0; i < 10; ++i)
        m.reservedEdgeIDs.insert("r" + std::to_string(i));
    EXPECT_EQ(m.connectionRefusal(R::track("t1"), R::bus("d")), std::nullopt);  // 511 counted
    m.reservedEdgeIDs.insert("r10");
    const std::string full = "This project already has 512 connections (the limit is 512).";
    EXPECT_EQ(m.connectionRefusal(R::track("t1"), R::bus("d")), full);
    // Bus B already feeds Bus A, so this connection would also close a loop. The limit is checked
    // first, so its message is the one returned.
    EXPECT_EQ(m.connectionRefusal(R::bus("a"), R::bus("b")), full);  // a loop too
    EXPECT_EQ(m.connect(R::track("t1"), R::bus("d")).refusal, full);
}

TEST(RoutingChecks, KeysCountAsFeedsInTheLoopSearch) {
    StudioRoutingModel m = abcd();
    m.state.edges = {route_edge("e", R::bus("a"), R::bus("b"))};
    // Keying the compressor on Track 1 from Bus B makes Bus B a feed of Track 1. No edge joins
    // those two, so the last step of the expected path can come from the key alone.
    m.state.trackFx["t1"][0].sidechain = R::bus("b");
    EXPECT_EQ(m.connectionRefusal(R::track("t1"), R::bus("a")),
              "That would make a loop: Bus A -> Bus B -> Track 1.");
    m.state.trackFx["t1"][0].sidechain.reset();
    // The arguments are the key source and then the host that carries the effect. A key from B
    // into A would run against the edge from A to B, while the reverse direction below runs
    // alongside it and is allowed.
    EXPECT_EQ(m.sidechainRefusal(R::bus("b"), R::bus("a")),
              "That key would make a loop: Bus A -> Bus B.");
    EXPECT_EQ(m.sidechainRefusal(R::bus("a"), R::bus("b")), std::nullopt);
}

TEST(RoutingChecks, TheLastListedNeighbourIsSearchedFirst) {
    StudioRoutingModel m = abcd();
    // Two paths of equal length lead from Bus A to Bus D, through B or through C. The refusal
    // names one of them, and which one depends on the order of the edges in the state.
    m.state.edges = {
        route_edge("1", R::bus("a"), R::bus("b")), route_edge("2", R::bus("a"), R::bus("c")),
        route_edge("3", R::bus("b"), R::bus("d")), route_edge("4", R::bus("c"), R::bus("d"))};
    EXPECT_EQ(m.connectionRefusal(R::bus("d"), R::bus("a")),
              "That would make a loop: Bus A -> Bus C -> Bus D.");
    // Swapping the two edges that leave Bus A makes the one to Bus B the later of the pair, so the
    // reported path changes although the graph is the same.
    std::swap(m.state.edges[0], m.state.edges[1]);
    EXPECT_EQ(m.connectionRefusal(R::bus("d"), R::bus("a")),
              "That would make a loop: Bus A -> Bus B -> Bus D.");
}

TEST(RoutingChecks, KeySourceRules) {
    StudioRoutingModel m = abcd();
    // Each pair holds the key source first and the host second. Master as a source is reported
    // ahead of the self-key rule, as the master-to-master row shows.
    const std::vector<
        std::pair<std::pair<StudioNodeRef, StudioNodeRef>, std::optional<std::string>>>
        cases{
            {{R::master(), R::master()}, "Master is the mix bus and can never be a key source."},
            {{R::master(), R::track("t1")}, "Master is the mix bus and can never be a key source."},
            {{R::track("t1"), R::track("t1")},
             "That is the effect's own input \u2014 clear the sidechain instead."},
            {{R::bus("gone"), R::track("t1")}, "gone is not in this project."},
            {{R::bus("a"), R::track("t1")}, std::nullopt},
        };
    for (const auto& [args, want] : cases)
        EXPECT_EQ(m.sidechainRefusal(args.first, args.second), want) << R::text(args.first);
}

TEST(RoutingEdits, BusLimitCountsReservedAdds) {
    StudioRoutingModel m;
    for (int i = 0; i < 30; ++i)
        m.state.nodes.push_back(route_bus("n" + std::to_string(i), "N"));
    // No command is applied to the state here, so `nodes` stays at 30. `addBus` itself reserves
    // the id it hands out, and 30 stored plus 2 reserved makes the 32 that turns the third call
    // away.
    EXPECT_TRUE(m.addBus(StudioRouteNodeKind::bus, "One").command);
    EXPECT_TRUE(m.addBus(StudioRouteNodeKind::group, "Two").command);
    const auto third = m.addBus(StudioRouteNodeKind::bus, "Three");
    EXPECT_FALSE(third.command);
    EXPECT_FALSE(third.id);
    EXPECT_EQ(third.refusal, "This project already has 32 buses (the limit is 32).");
}

TEST(RoutingEdits, AddBusTrimsBlanksButNotLineBreaks) {
    struct Case {
        StudioRouteNodeKind kind;
        std::string name;
        StudioRoutingCommand want;
    };
    using K = StudioRouteNodeKind;
    // Spaces and tabs are trimmed at both ends, and a name left empty becomes the default for its
    // kind. The id is derived separately from the name: "Drum Bus" gives `Drum-Bus`, and the line
    // break kept in "\nX" is dropped from the id.
    const std::vector<Case> cases{
        {K::group, "   ", NodeAdd{"Group", K::group, "Group"}},
        {K::bus, "", NodeAdd{"Bus", K::bus, "Bus"}},
        {K::bus, " \tDrum Bus  ", NodeAdd{"Drum-Bus", K::bus, "Drum Bus"}},
        {K::bus, "\nX", NodeAdd{"X", K::bus, "\nX"}},
    };
    for (const auto& c : cases) {
        // A fresh model for each row keeps an id reserved by one row from affecting the id the
        // next one gets.
        StudioRoutingModel m;
        EXPECT_EQ(m.addBus(c.kind, c.name).command, c.want) << c.name;
    }
}

TEST(RoutingEdits, ValuesAreClampedAndNotANumberTakesTheFloor) {
    StudioRoutingModel m = abcd();
    m.state.edges = {route_edge("e", R::track("t1"), R::bus("a"), StudioTap::pre, 0.5)};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto t1 = R::track("t1");
    // Every edit is built against the same unchanged model, since these calls return a command
    // without applying it. That is why the tap change carries the stored level 0.5 and not the 4.0
    // requested three rows earlier, and why level changes carry the stored pre tap. The clamps are
    // -60 to 12 for node gain, 0 to 4 for edge level and 1 to 20 for ratio. Move targets are
    // clamped to the chain, so 99 becomes index 2 of three effects.
    const std::vector<std::pair<StudioRoutingEdit, std::optional<StudioRoutingCommand>>> cases{
        {m.setNodeGain("a", 20), NodeSet{"a", 12}},
        {m.setNodeGain("a", -100), NodeSet{"a", -60}},
        {m.setNodeGain("a", nan), NodeSet{"a", -60}},
        {m.setNodeGain("gone", 3), std::nullopt},
        {m.setEdgeLevel("e", 6.0), EdgeSet{"e", 4.0, StudioTap::pre}},
        {m.setEdgeLevel("e", -1), EdgeSet{"e", 0, StudioTap::pre}},
        {m.setEdgeLevel("e", nan), EdgeSet{"e", 0, StudioTap::pre}},
        {m.setEdgeTap("e", StudioTap::post), EdgeSet{"e", 0.5, StudioTap::post}},
        {m.setEdgeLevel("gone", 1), std::nullopt},
        {m.setFxParam(t1, "comp", "ratio", 99), FxParamSet{t1, "comp", "ratio", 20}},
        {m.setFxParam(t1, "comp", "detector", 0.7), FxParamSet{t1, "comp", "detector", 0.7}},
        {m.setFxParam(t1, "comp", "ratio", nan), FxParamSet{t1, "comp", "ratio", 1}},
        {m.setFxParam(t1, "nope", "ratio", 2), std::nullopt},
        {m.setFxBypass(t1, "verb", true), FxParamSet{t1, "verb", "bypass", 1}},
        {m.setFxBypass(t1, "verb", false), FxParamSet{t1, "verb", "bypass", 0}},
        {m.moveFx(t1, "comp", 99), FxMove{t1, "comp", 2}},
        {m.moveFx(t1, "verb", -5), FxMove{t1, "verb", 0}},
        {m.moveFx(t1, "eq", 1), std::nullopt},
        {m.moveFx(t1, "gone", 0), std::nullopt},
        {m.clearFxParam(t1, "eq", "band0Gain"), FxParamClear{t1, "eq", "band0Gain"}},
        {m.clearFxParam(t1, "eq", "band1Gain"), std::nullopt},
        {m.removeFx(t1, "eq"), FxRemove{t1, "eq"}},
        {m.removeFx(R::bus("a"), "eq"), std::nullopt},
        {m.removeNode("b"), NodeRemove{"b"}},
        {m.removeNode("gone"), std::nullopt},
        {m.disconnect("e"), Disconnect{"e"}},
        {m.disconnect("gone"), std::nullopt},
        {m.clearSidechain(t1, "comp"), std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].first.command, cases[i].second) << "case " << i;
        // A target that is gone, or an edit that would change nothing, gives neither a command nor
        // a refusal. `moveFx` of `eq` to its present index 1 is such a case.
        EXPECT_FALSE(cases[i].first.refusal) << "case " << i;
    }
}

TEST(RoutingEdits, RefusalsOfParametersKeysAndEffects) {
    StudioRoutingModel m = abcd();
    const auto t1 = R::track("t1");
    // The first row names an effect that does not exist and still gets the bypass message, so that
    // check comes before the effect is looked up. Any other parameter on a missing effect is
    // dropped silently, as the previous test shows. An unknown host in `addFx`, by contrast, is
    // refused with a message.
    const std::vector<std::pair<StudioRoutingEdit, std::string>> cases{
        {m.setFxParam(t1, "nope", "bypass", 1),
         "Bypass is not a parameter \u2014 it has its own control."},
        {m.setFxParam(t1, "verb", "drive", 1), "Reverb has no drive parameter."},
        {m.setSidechain(t1, "eq", R::bus("a")),
         "EQ has no keyable detector, so a sidechain would do nothing."},
        {m.setSidechain(t1, "comp", t1),
         "That is the effect's own input \u2014 clear the sidechain instead."},
        {m.addFx(R::bus("zz"), StudioFxKind::eq), "zz is not in this project."},
    };
    for (const auto& [edit, want] : cases) {
        EXPECT_EQ(edit.refusal, want);
        EXPECT_FALSE(edit.command) << want;
    }
    EXPECT_EQ(m.setSidechain(t1, "comp", R::bus("a")).command,
              (StudioRoutingCommand{SidechainSet{t1, "comp", R::bus("a")}}));
}

TEST(RoutingEdits, EffectLimitsCountReservationsChainFirst) {
    StudioRoutingModel m = abcd();
    const auto host = R::bus("a");
    for (int i = 0; i < 15; ++i)
        m.state.nodes[0].fx.push_back({"f" + std::to_string(i), StudioFxKind::eq, {}, {}});
    // The chain holds 15 effects, and this call reserves the sixteenth. The stored ids run from
    // `f0` to `f14`, so the plain id "eq" is still free.
    EXPECT_EQ(*m.addFx(host, StudioFxKind::eq).id, "eq");
    EXPECT_EQ(m.addFx(host, StudioFxKind::eq).refusal,
              "This chain already has 16 effects (the limit is 16).");
    // Fill the project to 256 counted, chains staying short.
    StudioRoutingModel p = abcd();
    // The fixture already has three effects, so 252 more make 255. The `x` ids have no entry in
    // `tracks`, yet their chains count towards the project total.
    for (int i = 0; i < 252; ++i)
        p.state.trackFx["x" + std::to_string(i)] = {{"eq", StudioFxKind::eq, {}, {}}};
    EXPECT_TRUE(p.addFx(R::master(), StudioFxKind::eq).command);  // 256 after this one
    EXPECT_EQ(p.addFx(R::master(), StudioFxKind::eq).refusal,
              "This project already has 256 effects (the limit is 256).");
    // A full chain is named before a full project.
    for (int i = 0; i < 16; ++i)
        p.reservedFxIDs[R::bus("b")].insert("r" + std::to_string(i));
    // The project is full as well at this point, so both limits apply and the chain's message has
    // to come first.
    EXPECT_EQ(p.addFx(R::bus("b"), StudioFxKind::eq).refusal,
              "This chain already has 16 effects (the limit is 16).");
}

TEST(RoutingChain, DropIndexNamesTheNearestGapUpToTheEnd) {
    // Slots are 100 wide with a gap of 10, so they start at 0, 110 and 220. The answer changes
    // between 59 and 61, and again one pitch of 110 further on each time. Positions beyond either
    // end are held to 0 and 3.
    const StudioFxChainLayout l{100, 10, 40, 3, 0};
    const std::vector<std::pair<double, int>> cases{
        {-500, 0}, {0, 0},   {59, 0},  {61, 1},  {110, 1},  {169, 1},
        {171, 2},  {279, 2}, {281, 3}, {320, 3}, {5000, 3},
    };
    for (auto [x, want] : cases)
        EXPECT_EQ(l.dropIndex(x), want) << x;
    // The last field is a scroll offset added to x: at 110, a pointer at 0 acts like one at 110
    // and gives index 1. With no effects in the chain, index 0 is the one possible answer.
    EXPECT_EQ((StudioFxChainLayout{100, 10, 40, 3, 110}).dropIndex(0), 1);
    EXPECT_EQ((StudioFxChainLayout{100, 10, 40, 0, 0}).dropIndex(400), 0);
}

TEST(RoutingChain, SlotIndexFindsSlotsAndTheGapAfterTheLast) {
    const StudioFxChainLayout l{100, 10, 40, 3, 0};
    // Unlike `dropIndex`, this lookup can miss. An x of 105 falls in the gap between two slots,
    // and a y of -1 or 41 lies outside the height of 40. An x of 335 gives 3, the place just after
    // the last effect, while 445 lies past that place.
    const std::vector<std::tuple<double, double, std::optional<int>>> cases{
        {5, 20, 0},
        {105, 20, std::nullopt},
        {115, 20, 1},
        {5, -1, std::nullopt},
        {5, 41, std::nullopt},
        {-1, 20, std::nullopt},
        {335, 20, 3},
        {445, 20, std::nullopt},
    };
    for (auto [x, y, want] : cases)
        EXPECT_EQ(l.slotIndex(x, y), want) << x << "," << y;
}

TEST(RoutingChain, EveryDropLandsInTheMarkedGap) {
    // Effects X Y Z; a drop at gap g of the effect at i lands it so that the
    // effects before the gap stay before it.
    const std::vector<std::tuple<int, int, int>> cases{
        {2, 0, 0},  // Z to the front
        {0, 2, 1},  // X between Y and Z
        {0, 3, 2},  // X to the end
        {1, 1, 1},  // Y released on its own left gap: no move
        {1, 2, 1},  // Y released on its own right gap: no move
        {0, 0, 0},
    };
    // Gaps are counted with the dragged effect still in the chain. Taking it out moves every later
    // gap down by one, so X going from 0 to gap 2 ends at index 1, while Z going from 2 to gap 0
    // needs no correction.
    for (auto [from, gap, want] : cases)
        EXPECT_EQ(chain_drop_target(from, gap), want) << from << " at gap " << gap;
    // A press without movement anywhere on a slot moves nothing.
    const StudioFxChainLayout l{100, 10, 40, 3, 0};
    // The offsets cover both sides of a slot's switching point. In slot 1, x = 140 gives gap 1 and
    // x = 209 gives gap 2, and both map back to index 1. If the two functions disagreed here, a
    // simple click could reorder the chain.
    for (int slot = 0; slot < 3; ++slot)
        for (double dx : {0.0, 30.0, 60.0, 99.0})
            EXPECT_EQ(chain_drop_target(slot, l.dropIndex(slot * 110 + dx)), slot)
                << slot << " +" << dx;
}

}  // namespace
}  // namespace velkor::studio
