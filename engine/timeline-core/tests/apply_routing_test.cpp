// Bus and group nodes and the edges of the routing graph.

#include <gtest/gtest.h>

#include "apply_check.hpp"

namespace velkor::timeline_core::testing {
namespace {

using K = CommandErrorKind;

// Rolls 0 and 1 give master and a track that doesn't exist, 2 to 5 a pooled bus id that may or may
// not be a node, and the rest a track taken from the project. The generator thus yields valid
// edges as well as missing ends, self-loops and cycles.
NodeRef random_endpoint(const Project& p, Rng& rng) {
    const auto roll = uniform(rng, 0, 11);
    if (roll == 0) return NodeRef::master();
    if (roll == 1) return nr("track.nope");
    if (roll < 6) return NodeRef::bus(pooled_id(rng, "b", 4));
    // pick needs an element to choose from, so a project without tracks falls back to master.
    if (p.tracks.empty()) return NodeRef::master();
    return NodeRef::track(pick(p.tracks, rng).id);
}

// The same level can come out in either numeric shape: 2 as an integer, or 16 * 0.125 = 2.0 as a
// float. Edits and undos have to keep the two apart.
Num random_level(Rng& rng) {
    if (chance(rng, 0.5)) return Num::from_u64(uniform(rng, 0, 4));
    return *Num::from_f64(0.125 * static_cast<double>(uniform(rng, 0, 32)));
}

std::optional<Cmd> random_routing_cmd(const Project& p, Rng& rng) {
    // Mostly an edge that is there, so disconnects and edits land.
    const std::string edge = !p.routing.edges.empty() && chance(rng, 0.7)
                                 ? pick(p.routing.edges, rng).id
                                 : pooled_id(rng, "e", 8);
    // The edge id above is drawn on each call, even for cases that don't use it. Moving that draw
    // into the cases would change the sequence of commands a given seed produces.
    switch (uniform(rng, 0, 9)) {
        case 0:
        case 1:
            // Now and then the reserved id master is tried, which NodeAddRefusals expects to be
            // refused. Pooled ids repeat, so duplicate ids come up too.
            return RouteNodeAdd{chance(rng, 0.05) ? "master" : pooled_id(rng, "b", 4),
                                chance(rng, 0.5) ? NodeKind::Bus : NodeKind::Group, "Bus"};
        case 2:
            return RouteNodeRemove{pooled_id(rng, "b", 4)};
        case 3:
        case 4:
        case 5:
            // The braces matter: a braced list evaluates its items left to right, so the random
            // draws happen in a fixed order. Plain function arguments would give no such
            // guarantee.
            return RouteConnect{pooled_id(rng, "e", 8), random_endpoint(p, rng),
                                random_endpoint(p, rng), random_level(rng),
                                chance(rng, 0.5) ? Tap::Pre : Tap::Post};
        case 6:
            return RouteDisconnect{edge};
        case 7:
            return RouteEdgeSet{edge, random_level(rng), chance(rng, 0.5) ? Tap::Pre : Tap::Post};
        default: {
            // Mostly in range, sometimes just outside, in both numeric shapes.
            const std::int64_t db = static_cast<std::int64_t>(uniform(rng, 0, 80)) - 66;
            Num gain = chance(rng, 0.5) ? Num::from_i64(db)
                                        : *Num::from_f64(static_cast<double>(db) + 0.5);
            return RouteNodeSet{pooled_id(rng, "b", 4), gain};
        }
    }
}
const CmdGenRegistration reg_routing("routing", &random_routing_cmd);

TEST(ApplyRouting, NodeAddRefusals) {
    Project p = base_project();
    EXPECT_EQ(check_apply(p, RouteNodeAdd{"master", NodeKind::Bus, "M"}).error(),
              CommandError(K::Routing, "'master' is a reserved implicit node"));
    auto added = check_apply(
        p, RouteNodeAdd{"t1", NodeKind::Group, "Drums"});  // a track's id is another reference
    // The node t1 is addressed as bus.t1 and the track as track.t1, so the shared id is no clash.
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->inverse->envelope().dump(),
              R"({"name":"route.node.remove","params":{"nodeId":"t1"}})");
    EXPECT_EQ(added->changes, std::vector{ChangeScope::routing()});
    // A new node starts at the integer zero. Removal relies on this: it adds a route.node.set to
    // the undo only when the stored gain is something else.
    EXPECT_TRUE(p.routing.nodes[0].gain_db.is_integer_zero());
    // The id alone decides, so another kind and another name don't help.
    EXPECT_EQ(check_apply(p, RouteNodeAdd{"t1", NodeKind::Bus, "Other"}).error(),
              CommandError(K::DuplicateId, "t1"));
}

TEST(ApplyRouting, NodeRemoveRestoresChainEdgesAndLinks) {
    Project p = base_project();
    // Builds a node with everything its removal has to record: a gain, two effects with a
    // sidechain and parameters, edges in both directions, and a gate on another track keyed from
    // it. The edge called keep lies between the others and doesn't touch the node, so it must stay
    // and must not appear in the undo.
    std::vector<Cmd> setup{
        RouteNodeAdd{"b", NodeKind::Bus, "Verb"},
        RouteNodeSet{"b", *Num::from_f64(-3.5)},
        FxAdd{nr("bus.b"), "duck", FxKind::Compressor},
        FxSidechainSet{nr("bus.b"), "duck", nr("track.t1")},
        FxAdd{nr("bus.b"), "eq", FxKind::Eq},
        FxParamSet{nr("bus.b"), "eq", "band0Gain", Num::from_i64(-2)},
        FxParamSet{nr("bus.b"), "eq", "mix", *Num::from_f64(0.5)},
        RouteConnect{"e1", nr("track.t1"), nr("bus.b"), Num::from_u64(1), Tap::Pre},
        RouteConnect{"keep", nr("track.t2"), nr("track.t3"), Num::from_u64(1), Tap::Pre},
        RouteConnect{"e2", nr("track.t2"), nr("bus.b"), *Num::from_f64(0.25), Tap::Post},
        RouteConnect{"e3", nr("bus.b"), NodeRef::master(), Num::from_u64(2), Tap::Post},
        FxAdd{nr("track.t3"), "gate", FxKind::Gate},
        FxSidechainSet{nr("track.t3"), "gate", nr("bus.b")},
    };
    for (const Cmd& c : setup)
        ASSERT_TRUE(check_apply(p, c).has_value()) << c.envelope().dump();

    auto r = check_apply(p, RouteNodeRemove{"b"});
    ASSERT_TRUE(r.has_value());
    // The order is one in which each step can be accepted. The node comes first, then each effect
    // followed by its own settings, then the touching edges in stored order. The gate's sidechain
    // on track t3 comes last, as its source bus.b has to exist again.
    EXPECT_EQ(
        names(r->undo_sequence),
        (std::vector<std::string>{"route.node.add", "route.node.set", "fx.add", "fx.sidechain.set",
                                  "fx.add", "fx.param.set", "fx.param.set", "route.connect",
                                  "route.connect", "route.connect", "fx.sidechain.set"}));
    // The inverse is just the first step, route.node.add. Restoring the whole node takes the full
    // undo_sequence.
    EXPECT_EQ(*r->inverse, r->undo_sequence.front());
    EXPECT_EQ(r->undo_sequence[1].envelope().dump(),
              R"({"name":"route.node.set","params":{"gainDb":-3.5,"nodeId":"b"}})");
    // Steps 0 to 6 rebuild the node and its chain, 7 and 8 are e1 and e2, so step 9 is e3, the
    // edge leading out to master.
    EXPECT_EQ(
        r->undo_sequence[9].envelope().dump(),
        R"({"name":"route.connect","params":{"edgeId":"e3","from":"bus.b","level":2,"tap":"post","to":"master"}})");
    EXPECT_EQ(r->changes, std::vector{ChangeScope::routing()});
    ASSERT_EQ(p.routing.edges.size(), 1u);
    EXPECT_EQ(p.routing.edges[0].id, "keep");
    // The gate itself stays on the track; only its key from the removed node is cleared.
    EXPECT_FALSE(p.tracks[2].fx[0].sidechain.has_value());
    EXPECT_TRUE(p.routing.nodes.empty());
}

TEST(ApplyRouting, NodeRemoveRestoresAGainOnlyWhenItIsNotTheIntegerZero) {
    for (bool fractional : {false, true}) {
        Project p = base_project();
        // Num() is the integer zero that route.node.add gives anyway, so one step is enough. 0.0
        // is equal in value but has another shape, and takes a second step to come back as 0.0.
        p.routing.nodes.push_back(
            RouteNode{"b", NodeKind::Group, "G", fractional ? *Num::from_f64(0.0) : Num(), {}, {}});
        auto r = check_apply(p, RouteNodeRemove{"b"});
        ASSERT_TRUE(r.has_value());
        if (!fractional) {
            EXPECT_EQ(names(r->undo_sequence), std::vector<std::string>{"route.node.add"});
        } else {
            ASSERT_EQ(r->undo_sequence.size(), 2u);
            EXPECT_EQ(r->undo_sequence[1].envelope().dump(),
                      R"({"name":"route.node.set","params":{"gainDb":0.0,"nodeId":"b"}})");
        }
    }
}

// A removal is refused when anything it would remove could not be put back
// exactly by its undo; the node stays. Each reason names its repair.
TEST(ApplyRouting, NodeRemoveRefusesWhatItsUndoCouldNotPutBack) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers. Each runs after
        // node b was pushed into an empty list and can rely on it being nodes[0].
        void (*setup)(Project&);
        const char* payload;
    } cases[] = {
        {"unknown field on the node", [](Project& p) { p.routing.nodes[0].extra["legacy"] = true; },
         "route.node.remove: node b carries 1 unknown field(s) that no catalog command in this "
         "build can restore, so "
         "removing it would not be undoable"},
        {"unknown field on an effect",
         [](Project& p) {
             // Two extra keys, so the message has to count 2, and it names the effect instead of
             // the node.
             p.routing.nodes[0].fx.push_back(
                 Fx{"f", FxKind::Eq, {}, std::nullopt, {{"x", 1}, {"y", 2}}});
         },
         "route.node.remove: fx f carries 2 unknown field(s) that no catalog command in this build "
         "can restore, so "
         "removing it would not be undoable"},
        {"unknown field on a touching edge",
         [](Project& p) {
             // Both ends exist and the edge closes no cycle, so the unknown field is the one thing
             // that blocks the removal.
             p.routing.edges.push_back(
                 RouteEdge{"e", nr("track.t1"), nr("bus.b"), Num(), Tap::Pre, {{"x", 1}}});
         },
         "route.node.remove: routing edge e carries 1 unknown field(s) that no catalog command in "
         "this build can "
         "restore, so removing it would not be undoable"},
        {"gain outside the fader's range",
         [](Project& p) { p.routing.nodes[0].gain_db = Num::from_u64(13); },
         "route.node.remove: node b stores gainDb 13, outside [-60, 12], which route.node.set "
         "would refuse on undo, so "
         "removing it would not be undoable. Set the gain within range first (route.node.set)."},
        {"effect key outside the known keys",
         [](Project& p) {
             p.routing.nodes[0].fx.push_back(
                 Fx{"f", FxKind::Eq, {{"legacyQ", Num()}}, std::nullopt, {}});
         },
         "route.node.remove: fx f on bus.b stores a value for 'legacyQ', which fx.param.set would "
         "refuse on undo (not "
         "an effect parameter this build knows), so removing it would not be undoable. Clear that "
         "value first "
         "(fx.param.clear)."},
        {"touching edge from a missing track",
         [](Project& p) {
             // The edge is stored with a source that doesn't exist. The undo would replay it
             // through route.connect, so that command's own reason is quoted inside the refusal.
             p.routing.edges.push_back(
                 RouteEdge{"e", nr("track.gone"), nr("bus.b"), Num(), Tap::Pre, {}});
         },
         "route.node.remove: routing edge e could not be reconnected on undo (routing: edge e: "
         "source track.gone does "
         "not exist), so removing it would not be undoable. Disconnect that edge first "
         "(route.disconnect)."},
        {"stored cycle through the node",
         [](Project& p) {
             // Edges are replayed in stored order: e1 from t1 to b is accepted, then e2 from b to
             // t1 closes the loop. That is why the refusal names e2.
             p.routing.edges.push_back(
                 RouteEdge{"e1", nr("track.t1"), nr("bus.b"), Num(), Tap::Pre, {}});
             p.routing.edges.push_back(
                 RouteEdge{"e2", nr("bus.b"), nr("track.t1"), Num(), Tap::Pre, {}});
         },
         "route.node.remove: routing edge e2 could not be reconnected on undo (routing: edge e2 "
         "would create a cycle: "
         "track.t1 -> bus.b -> track.t1), so removing it would not be undoable. Disconnect that "
         "edge first "
         "(route.disconnect)."},
        {"another chain keyed from the node, in a stored cycle",
         [](Project& p) {
             p.routing.edges.push_back(
                 RouteEdge{"e1", nr("track.t1"), nr("bus.b"), Num(), Tap::Pre, {}});
             // Here the loop is closed by a sidechain, not by an edge. The undo reconnects e1
             // before it sets links on other chains, so the fault shows at the fx.sidechain.set
             // step and the advice is to clear that link.
             p.tracks[0].fx.push_back(Fx{"k", FxKind::Gate, {}, nr("bus.b"), {}});
         },
         "route.node.remove: fx k on track.t1 is keyed from bus.b, which fx.sidechain.set would "
         "refuse on undo "
         "(routing: sidechain bus.b -> track.t1 would create a cycle: track.t1 -> bus.b -> "
         "track.t1), so removing it "
         "would not be undoable. Clear that sidechain first (fx.sidechain.clear)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh project, so the one fault it plants is the only reason for the
        // refusal.
        Project p = base_project();
        p.routing.nodes.push_back(RouteNode{"b", NodeKind::Bus, "B", Num(), {}, {}});
        c.setup(p);
        auto r = check_apply(p, RouteNodeRemove{"b"});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), CommandError(K::InvalidParams, c.payload));
        EXPECT_EQ(p.routing.nodes.size(), 1u);
    }
}

TEST(ApplyRouting, TheNamedRepairsClearTheWayForTheRemoval) {
    Project p = base_project();
    // Node b starts with four obstacles: a gain below -60, an unknown parameter key, a sidechain
    // from a missing track and an edge to a missing bus. The loop takes them away one at a time.
    p.routing.nodes.push_back(RouteNode{"b", NodeKind::Bus, "B", *Num::from_f64(-80.5), {}, {}});
    p.routing.nodes[0].fx.push_back(
        Fx{"f", FxKind::Eq, {{"legacyQ", Num()}}, nr("track.gone"), {}});
    p.routing.edges.push_back(RouteEdge{"e", nr("bus.b"), nr("bus.gone"), Num(), Tap::Post, {}});
    // Each repair is a single command whose undo is accepted whole or refused
    // whole, so it never stops part way.
    for (const Cmd& repair : std::vector<Cmd>{
             RouteNodeSet{"b", Num::from_i64(-60)}, FxParamClear{nr("bus.b"), "f", "legacyQ"},
             FxSidechainClear{nr("bus.b"), "f"}, RouteDisconnect{"e"}}) {
        // The removal is tried before each repair and must still fail, the last time with only
        // edge e in the way. This shows that each obstacle left over is enough by itself to block
        // it.
        EXPECT_FALSE(p.apply_cmd(RouteNodeRemove{"b"}).has_value()) << "before " << repair.name();
        ASSERT_TRUE(p.apply_cmd(repair).has_value()) << repair.name();
    }
    EXPECT_TRUE(check_apply(p, RouteNodeRemove{"b"}).has_value());
}

// A stored project with two nodes of one id: removing the first is how it is
// repaired. Its undo is refused at its first step (the id is still in use),
// so it can never stop part way, and the later steps are not held against it.
TEST(ApplyRouting, NodeRemoveOfARepeatedIdIsTheRepair) {
    Project p = base_project();
    // A gain of 40 would normally get the removal refused as out of range. It is let through here
    // because the undo already fails at its first step.
    p.routing.nodes.push_back(RouteNode{"b", NodeKind::Bus, "B", Num::from_u64(40), {}, {}});
    p.routing.nodes.push_back(RouteNode{"b", NodeKind::Group, "B2", Num(), {}, {}});
    // apply_cmd is called directly, as the undo of this removal is expected to fail and can't
    // bring the project back.
    auto r = p.apply_cmd(RouteNodeRemove{"b"});
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(p.routing.nodes.size(), 1u);
    // Removal takes the first node with the id, so B2 is the one left.
    EXPECT_EQ(p.routing.nodes[0].name, "B2");
    EXPECT_EQ(p.apply_cmd(r->undo_sequence.front()).error(), CommandError(K::DuplicateId, "b"));
}

TEST(ApplyRouting, ConnectRefusalsAndCycles) {
    Project p = base_project();
    ASSERT_TRUE(check_apply(p, RouteNodeAdd{"b", NodeKind::Bus, "B"}).has_value());
    // Lays the edge from t1 to b that the cycle cases below run through.
    auto r = check_apply(
        p, RouteConnect{"e1", nr("track.t1"), nr("bus.b"), Num::from_u64(1), Tap::Post});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->inverse->envelope().dump(),
              R"({"name":"route.disconnect","params":{"edgeId":"e1"}})");
    ASSERT_TRUE(check_apply(p, FxAdd{nr("track.t2"), "comp", FxKind::Compressor}).has_value());
    // Keying comp on t2 from bus.b counts as a link from b to t2 in the cycle search, just as an
    // edge would.
    ASSERT_TRUE(check_apply(p, FxSidechainSet{nr("track.t2"), "comp", nr("bus.b")}).has_value());

    // Some rows break two rules at once and so fix the order of the checks. From master to a
    // missing track reports the missing destination, and master to master reports the self-loop;
    // master as a source is named only when neither applies.
    const struct {
        const char* id;
        const char* from;
        const char* to;
        const char* payload;
    } cases[] = {
        {"e1", "track.t2", "track.t3", "edge e1 already exists"},
        {"e2", "bus.gone", "track.t3", "edge e2: source bus.gone does not exist"},
        {"e2", "master", "track.gone", "edge e2: destination track.gone does not exist"},
        {"e2", "master", "track.t1", "edge e2: master is the sink and can never be a source"},
        {"e2", "master", "master", "edge e2: self-loop on master"},
        {"e2", "bus.b", "track.t1", "edge e2 would create a cycle: track.t1 -> bus.b -> track.t1"},
        // Through the sidechain link bus.b -> track.t2: no audio edge closes it.
        {"e2", "track.t2", "track.t1",
         "edge e2 would create a cycle: track.t1 -> bus.b -> track.t2 -> track.t1"},
    };
    // All rows share one project, which works because each is refused. If one were accepted, e2
    // would exist and the later rows would fail as duplicates.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(
            check_apply(p, RouteConnect{c.id, nr(c.from), nr(c.to), Num::from_u64(1), Tap::Pre})
                .error(),
            CommandError(K::Routing, c.payload));
    }
    // A parallel edge under another id is allowed.
    EXPECT_TRUE(
        check_apply(p, RouteConnect{"e3", nr("track.t1"), nr("bus.b"), Num::from_u64(1), Tap::Pre})
            .has_value());
}

TEST(ApplyRouting, DisconnectUndoAppendsTheEdgeAsItWas) {
    Project p = base_project();
    ASSERT_TRUE(check_apply(p, RouteConnect{"e1", nr("track.t1"), nr("track.t2"),
                                            *Num::from_f64(0.5), Tap::Pre})
                    .has_value());
    ASSERT_TRUE(check_apply(p, RouteConnect{"e2", nr("track.t1"), nr("track.t3"), Num::from_u64(1),
                                            Tap::Post})
                    .has_value());
    EXPECT_EQ(check_apply(p, RouteDisconnect{"nope"}).error(),
              CommandError(K::Routing, "no such routing edge nope"));
    // The undo puts e1 at the end of the list, not back in its old slot: e1, e2 becomes e2, e1.
    // Its level of 0.5 and its tap do come back as they were.
    auto r = check_apply(p, RouteDisconnect{"e1"});
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(p.apply_cmd(*r->inverse).has_value());
    ASSERT_EQ(p.routing.edges.size(), 2u);
    EXPECT_EQ(p.routing.edges[1],
              (RouteEdge{"e1", nr("track.t1"), nr("track.t2"), *Num::from_f64(0.5), Tap::Pre, {}}));

    // After that undo index 0 holds e2, so the unknown field lands on the edge disconnected next.
    p.routing.edges[0].extra["legacy"] = 1;
    EXPECT_EQ(check_apply(p, RouteDisconnect{"e2"}).error(),
              CommandError(K::InvalidParams,
                           "route.disconnect: routing edge e2 carries 1 unknown field(s) that no "
                           "catalog command in this "
                           "build can restore, so removing it would not be undoable"));
}

TEST(ApplyRouting, EdgeSetKeepsThePriorShape) {
    Project p = base_project();
    ASSERT_TRUE(check_apply(p, RouteConnect{"e1", nr("track.t1"), nr("track.t2"), Num::from_u64(1),
                                            Tap::Pre})
                    .has_value());
    EXPECT_EQ(check_apply(p, RouteEdgeSet{"nope", Num::from_u64(1), Tap::Pre}).error(),
              CommandError(K::Routing, "no such routing edge nope"));
    // Setting the values the edge already has is still accepted and still reports a routing
    // change.
    auto same = check_apply(p, RouteEdgeSet{"e1", Num::from_u64(1), Tap::Pre});
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->changes, std::vector{ChangeScope::routing()});
    // 1.0 replaces the integer 1, and the inverse has to give the level as 1 and the tap as pre.
    // It carries both settings, since route.edge.set writes both.
    auto changed = check_apply(p, RouteEdgeSet{"e1", *Num::from_f64(1.0), Tap::Post});
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->inverse->envelope().dump(),
              R"({"name":"route.edge.set","params":{"edgeId":"e1","level":1,"tap":"pre"}})");
}

TEST(ApplyRouting, NodeSetChecksTheRangeFirst) {
    Project p = base_project();
    ASSERT_TRUE(check_apply(p, RouteNodeAdd{"b", NodeKind::Bus, "B"}).has_value());
    // Both limits are inside the range, while 12.5 and -60.25 are just outside. A missing node
    // with a gain of 13 reports the range and with 0 reports the node, so the range is checked
    // first.
    const struct {
        const char* node;
        Num gain;
        std::optional<CommandError> error;
    } cases[] = {
        {"b", Num::from_u64(12), std::nullopt},
        {"b", Num::from_i64(-60), std::nullopt},
        {"b", *Num::from_f64(12.5),
         CommandError(K::OutOfRange, "route.node.set: gainDb 12.5 outside [-60, 12]")},
        {"b", *Num::from_f64(-60.25),
         CommandError(K::OutOfRange, "route.node.set: gainDb -60.25 outside [-60, 12]")},
        {"nope", Num::from_u64(13),
         CommandError(K::OutOfRange, "route.node.set: gainDb 13 outside [-60, 12]")},
        {"nope", Num::from_u64(0), CommandError(K::Routing, "no such routing node nope")},
    };
    // Rows run against one project in order. The last accepted one leaves the gain of b at -60,
    // and the refused rows after it don't change that.
    for (const auto& c : cases) {
        auto r = check_apply(p, RouteNodeSet{c.node, c.gain});
        if (c.error) {
            EXPECT_EQ(r.error(), *c.error);
        } else {
            EXPECT_TRUE(r.has_value()) << c.gain.to_string();
        }
    }
    // The inverse therefore holds -60 as an integer, although the gain being set now is a float.
    auto r = check_apply(p, RouteNodeSet{"b", *Num::from_f64(-6.0)});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->inverse->envelope().dump(),
              R"({"name":"route.node.set","params":{"gainDb":-60,"nodeId":"b"}})");
}

}  // namespace
}  // namespace velkor::timeline_core::testing
