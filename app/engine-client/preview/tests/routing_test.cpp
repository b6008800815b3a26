// Routing edits: ids, limits, endpoints, the loop check and what a node
// removal takes with it. Refusals must leave the graph exactly as it was.
#include <functional>

#include "preview_world.hpp"

namespace velkor::engine_client {
namespace {

using preview_testing::catalog;
using preview_testing::PreviewWorld;
using J = nlohmann::json;

// This goes straight to the engine's apply and not through send, so a test sees only true or
// false. Tests that need the refusal text, the revision or an undo step have to use send.
bool apply(PreviewWorld& w, const char* name, J params) {
    return w.engine.applyForTesting(catalog(name, std::move(params)));
}

// A failed assert here leaves only this helper, not the test that called it. The caller goes on
// unless it checks for a fatal failure itself.
void node(PreviewWorld& w, const std::string& id) {
    ASSERT_TRUE(apply(w, "route.node.add", {{"nodeId", id}, {"kind", "bus"}, {"name", id}}));
}

void connect_route(PreviewWorld& w, const std::string& id, const std::string& from,
             const std::string& to) {
    ASSERT_TRUE(apply(w, "route.connect",
                      {{"edgeId", id}, {"from", from}, {"to", to}, {"level", 1}, {"tap", "post"}}));
}

// The default kind matters: the cases that set or clear "ratio" need an effect that has that key.
void fx(PreviewWorld& w, const std::string& target, const std::string& id,
        const std::string& kind = "compressor") {
    ASSERT_TRUE(apply(w, "fx.add", {{"target", target}, {"fxId", id}, {"kind", kind}}));
}

// Builds the parameters without sending them, so they can also describe an edge that must be
// refused. A null level leaves the key out altogether, which is how the "no level" case is made.
J edge(const std::string& id, const std::string& from, const std::string& to, J level = 1) {
    J p{{"edgeId", id}, {"from", from}, {"to", to}, {"tap", "post"}};
    if (!level.is_null()) p["level"] = level;
    return p;
}

// One row is one command tried in its own world. Empty braces for setup or check give an empty
// function, which the test skips.
struct RoutingCase {
    const char* label;
    std::function<void(PreviewWorld&)> setup;
    const char* name;
    J params;
    bool ok;
    // Runs after refused commands as well as accepted ones, as in the case that counts 256 effects
    // after the 257th is turned down.
    std::function<void(PreviewWorld&)> check;
};

// To prove a limit, a row must be refused for one reason only. Keep the rest of its parameters
// valid, or it may pass without reaching the rule its label names.
std::vector<RoutingCase> routing_cases() {
    return {
        {"a dotted node id",
         {},
         "route.node.add",
         {{"nodeId", "a.b"}, {"kind", "bus"}, {"name", "x"}},
         false,
         {}},
        {"an empty node id",
         {},
         "route.node.add",
         {{"nodeId", ""}, {"kind", "bus"}, {"name", "x"}},
         false,
         {}},
        {"letters, digits, _ and -",
         {},
         "route.node.add",
         {{"nodeId", "Bus_2-a"}, {"kind", "group"}, {"name", "Drums"}},
         true,
         [](PreviewWorld& w) {
             // A new world has no nodes, so the first entry is the one just added.
             EXPECT_EQ(w.engine.routing().nodes.at(0).kind, StudioRouteNodeKind::group);
         }},
        {"a node id in use, whatever the kind",
         [](PreviewWorld& w) { node(w, "a"); },
         "route.node.add",
         {{"nodeId", "a"}, {"kind", "group"}, {"name", "x"}},
         false,
         {}},
        {"the 33rd node",
         [](PreviewWorld& w) {
             // n0 to n31 fill all 32 places, and the command under test then asks for n32.
             for (int i = 0; i < 32; ++i)
                 node(w, "n" + std::to_string(i));
         },
         "route.node.add",
         {{"nodeId", "n32"}, {"kind", "bus"}, {"name", "x"}},
         false,
         {}},
        {"a gain as text",
         [](PreviewWorld& w) { node(w, "a"); },
         "route.node.set",
         {{"nodeId", "a"}, {"gainDb", "-6"}},
         false,
         {}},
        {"a gain past 12 dB",
         [](PreviewWorld& w) { node(w, "a"); },
         "route.node.set",
         {{"nodeId", "a"}, {"gainDb", 12.5}},
         false,
         {}},
        {"from the master",
         [](PreviewWorld& w) { node(w, "a"); },
         "route.connect",
         edge("e", "master", "bus.a"),
         false,
         {}},
        {"from a track to the master",
         {},
         "route.connect",
         edge("e", "track.t1", "master"),
         true,
         {}},
        {"from a node to a track",
         [](PreviewWorld& w) { node(w, "a"); },
         "route.connect",
         edge("e", "bus.a", "track.t2"),
         true,
         {}},
        {"a track to itself", {}, "route.connect", edge("e", "track.t1", "track.t1"), false, {}},
        {"B back to A",
         [](PreviewWorld& w) {
             // With A feeding B, an edge from B to A would close a loop.
             node(w, "a");
             node(w, "b");
             connect_route(w, "ab", "bus.a", "bus.b");
         },
         "route.connect",
         edge("ba", "bus.b", "bus.a"),
         false,
         {}},
        {"level 4",
         [](PreviewWorld& w) { node(w, "a"); },
         "route.connect",
         edge("e", "track.t1", "bus.a", 4),
         true,
         {}},
        {"level 4.5",
         [](PreviewWorld& w) { node(w, "a"); },
         "route.connect",
         edge("e", "track.t1", "bus.a", 4.5),
         false,
         {}},
        {"no level",
         [](PreviewWorld& w) { node(w, "a"); },
         "route.connect",
         edge("e", "track.t1", "bus.a", J()),
         false,
         {}},
        {"an edge id in use between other nodes",
         [](PreviewWorld& w) {
             // Track 2 and bus b are valid ends and would make no loop, so the edge id alone is
             // what gets this refused.
             node(w, "a");
             node(w, "b");
             connect_route(w, "e", "track.t1", "bus.a");
         },
         "route.connect",
         edge("e", "track.t2", "bus.b"),
         false,
         {}},
        {"a key from B on A blocks A to B",
         [](PreviewWorld& w) {
             // A key counts as a path from its source to the host. B keys A, so the graph already
             // leads from B to A, and an edge from A to B would close the loop even though no edge
             // exists yet.
             node(w, "a");
             node(w, "b");
             fx(w, "bus.a", "comp");
             // Without the key in place the edge would be allowed, so the setup has to stop if
             // this fails.
             ASSERT_TRUE(apply(w, "fx.sidechain.set",
                               {{"target", "bus.a"}, {"fxId", "comp"}, {"source", "bus.b"}}));
         },
         "route.connect",
         edge("ab", "bus.a", "bus.b"),
         false,
         {}},
        {"a track number 0", {}, "route.connect", edge("e", "track.t0", "master"), false, {}},
        {"a track past the count", {}, "route.connect", edge("e", "track.t9", "master"), false, {}},
        {"an fx id another host uses",
         [](PreviewWorld& w) { fx(w, "master", "f"); },
         "fx.add",
         {{"target", "track.t1"}, {"fxId", "f"}, {"kind", "eq"}},
         true,
         {}},
        {"an fx id twice in one chain",
         [](PreviewWorld& w) { fx(w, "master", "f"); },
         "fx.add",
         {{"target", "master"}, {"fxId", "f"}, {"kind", "eq"}},
         false,
         {}},
        {"an unknown effect kind",
         {},
         "fx.add",
         {{"target", "master"}, {"fxId", "f"}, {"kind", "flanger"}},
         false,
         {}},
        {"the 17th effect of a chain",
         [](PreviewWorld& w) {
             // f0 to f15 fill the chain's 16 places, so f16 is one too many.
             for (int i = 0; i < 16; ++i)
                 fx(w, "master", "f" + std::to_string(i), "eq");
         },
         "fx.add",
         {{"target", "master"}, {"fxId", "f16"}, {"kind", "eq"}},
         false,
         {}},
        {"the 257th effect of the project",
         [](PreviewWorld& w) {
             // 16 nodes with 16 effects each make 256. The master's own chain is still empty, so
             // only the project total can refuse the next one. The ids f0 to f15 repeat from node
             // to node, which is allowed because an id has to be unique only within its chain.
             for (int n = 0; n < 16; ++n) {
                 node(w, "n" + std::to_string(n));
                 for (int i = 0; i < 16; ++i)
                     fx(w, "bus.n" + std::to_string(n), "f" + std::to_string(i), "eq");
             }
         },
         "fx.add",
         {{"target", "master"}, {"fxId", "last"}, {"kind", "eq"}},
         false,
         [](PreviewWorld& w) { EXPECT_EQ(w.engine.routing().totalFxCount(), 256); }},
        {"a move to the chain length",
         [](PreviewWorld& w) {
             // Two effects have places 0 and 1, so index 2 is already out of range.
             fx(w, "master", "a");
             fx(w, "master", "b");
         },
         "fx.move",
         {{"target", "master"}, {"fxId", "a"}, {"index", 2}},
         false,
         {}},
        {"a move to the last place",
         [](PreviewWorld& w) {
             // The index is the place the effect ends up in. Taking a out leaves b, c, and putting
             // it in at 2 gives b, c, a.
             fx(w, "master", "a");
             fx(w, "master", "b");
             fx(w, "master", "c");
         },
         "fx.move",
         {{"target", "master"}, {"fxId", "a"}, {"index", 2}},
         true,
         [](PreviewWorld& w) {
             const auto& c = w.engine.routing().masterFx;
             EXPECT_EQ(c.at(0).id, "b");
             EXPECT_EQ(c.at(1).id, "c");
             EXPECT_EQ(c.at(2).id, "a");
         }},
        {"a key the kind does not have",
         [](PreviewWorld& w) { fx(w, "master", "f", "eq"); },
         "fx.param.set",
         {{"target", "master"}, {"fxId", "f"}, {"key", "nope"}, {"value", 1}},
         false,
         {}},
        {"a value outside the range is stored",
         [](PreviewWorld& w) { fx(w, "master", "f", "compressor"); },
         "fx.param.set",
         {{"target", "master"}, {"fxId", "f"}, {"key", "ratio"}, {"value", 1e6}},
         true,
         [](PreviewWorld& w) {
             // The value comes back unchanged, neither refused nor clamped. Node gain behaves
             // differently: 12.5 dB is turned down above.
             EXPECT_EQ(w.engine.routing().masterFx.at(0).params.at("ratio"), 1e6);
         }},
        {"clearing a key with no value",
         [](PreviewWorld& w) { fx(w, "master", "f"); },
         "fx.param.clear",
         {{"target", "master"}, {"fxId", "f"}, {"key", "ratio"}},
         false,
         {}},
        {"a key from the master",
         [](PreviewWorld& w) { fx(w, "track.t1", "f"); },
         "fx.sidechain.set",
         {{"target", "track.t1"}, {"fxId", "f"}, {"source", "master"}},
         false,
         {}},
        {"a key from the host itself",
         [](PreviewWorld& w) { fx(w, "track.t1", "f"); },
         "fx.sidechain.set",
         {{"target", "track.t1"}, {"fxId", "f"}, {"source", "track.t1"}},
         false,
         {}},
        {"a key from a node the host reaches",
         [](PreviewWorld& w) {
             // The track feeds bus a, so a key from that bus back to the track would close a loop.
             node(w, "a");
             connect_route(w, "e", "track.t1", "bus.a");
             fx(w, "track.t1", "f");
         },
         "fx.sidechain.set",
         {{"target", "track.t1"}, {"fxId", "f"}, {"source", "bus.a"}},
         false,
         {}},
        {"clearing a key that is not set",
         [](PreviewWorld& w) { fx(w, "track.t1", "f"); },
         "fx.sidechain.clear",
         {{"target", "track.t1"}, {"fxId", "f"}},
         false,
         {}},
        {"the last effect of a track leaves no entry",
         [](PreviewWorld& w) { fx(w, "track.t3", "f"); },
         "fx.remove",
         {{"target", "track.t3"}, {"fxId", "f"}},
         true,
         [](PreviewWorld& w) { EXPECT_FALSE(w.engine.routing().trackFx.contains("t3")); }},
        {"an unknown routing name", {}, "route.node.rename", {{"nodeId", "a"}}, false, {}},
    };
}

TEST(PreviewRouting, EdgeCases) {
    for (const RoutingCase& c : routing_cases()) {
        // Adds the label to any failure message below, since all rows share the same checks.
        SCOPED_TRACE(c.label);
        PreviewWorld w;
        // Calling an empty std::function throws, so rows without a setup are skipped here.
        if (c.setup) c.setup(w);
        // A fatal failure inside the setup ends only the setup. Without this line the command
        // would run on a half-built graph. Returning also drops the remaining rows.
        if (testing::Test::HasFatalFailure()) return;
        // A copy, taken after the setup, so that the comparison covers only the command under
        // test.
        const StudioRoutingState before = w.engine.routing();
        EXPECT_EQ(apply(w, c.name, c.params), c.ok);
        if (!c.ok) EXPECT_EQ(w.engine.routing(), before);
        if (c.check) c.check(w);
    }
}

// e2 ends at the removed node and e4 starts there, so both go. e1, e3 and e5 do not touch it and
// must stay, in their old order.
TEST(PreviewRouting, RemovingANodeTakesItsEdgesAndKeys) {
    PreviewWorld w;
    node(w, "a");
    node(w, "b");
    connect_route(w, "e1", "track.t1", "bus.b");
    connect_route(w, "e2", "track.t2", "bus.a");
    connect_route(w, "e3", "track.t3", "master");
    connect_route(w, "e4", "bus.a", "master");
    connect_route(w, "e5", "bus.b", "master");
    fx(w, "track.t4", "duck");
    ASSERT_TRUE(apply(w, "fx.sidechain.set",
                      {{"target", "track.t4"}, {"fxId", "duck"}, {"source", "bus.a"}}));
    ASSERT_TRUE(apply(w, "route.node.remove", {{"nodeId", "a"}}));
    const auto& r = w.engine.routing();
    ASSERT_EQ(r.nodes.size(), 1u);
    std::vector<std::string> ids;
    for (const auto& e : r.edges)
        ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"e1", "e3", "e5"}));
    // The effect itself stays and only its key is cleared. The map is keyed by the bare track id,
    // without the "track." used in commands.
    ASSERT_EQ(r.trackFx.at("t4").size(), 1u);
    EXPECT_FALSE(r.trackFx.at("t4")[0].sidechain);
    // The first removal took the id away, so a second one finds nothing and is refused.
    EXPECT_FALSE(apply(w, "route.node.remove", {{"nodeId", "a"}}));
}

// All effects go on the master chain, which holds 16, so this test only works while there are no
// more kinds than that.
TEST(PreviewRouting, BypassOnEveryKind) {
    PreviewWorld w;
    int i = 0;
    for (StudioFxKind kind : StudioFxKinds::allCases()) {
        const std::string id = "f" + std::to_string(i++);
        // The kind's own text is used as the parameter, so this also shows that fx.add accepts
        // every kind in the list.
        fx(w, "master", id, std::string(raw_value(kind)));
        EXPECT_TRUE(apply(w, "fx.param.set",
                          {{"target", "master"}, {"fxId", id}, {"key", "bypass"}, {"value", 1}}))
            << raw_value(kind);
    }
}

TEST(PreviewRouting, CycleCheckFollowsEdgesAndKeys) {
    PreviewWorld w;
    node(w, "a");
    node(w, "b");
    node(w, "c");
    connect_route(w, "ab", "bus.a", "bus.b");
    fx(w, "bus.c", "k");
    ASSERT_TRUE(
        apply(w, "fx.sidechain.set", {{"target", "bus.c"}, {"fxId", "k"}, {"source", "bus.b"}}));
    // a -> b, and b keys c: c -> a would close a -> b ~> c -> a.
    EXPECT_TRUE(w.engine.routingWouldCycle(StudioNodeRefs::bus("c"), StudioNodeRefs::bus("a")));
    // Nothing leads out of c, so a second path from a to c closes no loop, even though a already
    // reaches c through b.
    EXPECT_FALSE(w.engine.routingWouldCycle(StudioNodeRefs::bus("a"), StudioNodeRefs::bus("c")));
    // An endpoint joined to itself counts as a loop, even the master with no edges at all.
    EXPECT_TRUE(w.engine.routingWouldCycle(StudioNodeRefs::master(), StudioNodeRefs::master()));
    // The same two directions again as real commands, to show that route.connect agrees with the
    // check: c to a is refused and a to c goes through.
    EXPECT_FALSE(apply(w, "route.connect", edge("ca", "bus.c", "bus.a")));
    EXPECT_TRUE(apply(w, "route.connect", edge("ac", "bus.a", "bus.c")));
}

// This one uses send, so it also covers what apply leaves out: the message with the command name,
// the unchanged revision and the undo history.
TEST(PreviewRouting, SendRefusesWithTheCommandName) {
    PreviewWorld w;
    ASSERT_TRUE(
        w.accepted(catalog("route.node.add", {{"nodeId", "a"}, {"kind", "bus"}, {"name", "A"}})));
    ASSERT_TRUE(
        w.accepted(catalog("route.node.add", {{"nodeId", "b"}, {"kind", "bus"}, {"name", "B"}})));
    ASSERT_TRUE(w.accepted(catalog("route.connect", edge("ab", "bus.a", "bus.b"))));
    const auto before = w.engine.routing();
    const uint64_t rev = w.engine.revision();
    EXPECT_EQ(w.send(catalog("route.connect", edge("ba", "bus.b", "bus.a"))),
              (StudioCommandResult{false, "route.connect: rejected"}));
    EXPECT_EQ(w.engine.routing(), before);
    EXPECT_EQ(w.engine.revision(), rev);
    // The refused edge must not have left a step of its own. The next undo therefore takes back
    // the last accepted command, the edge from a to b, and no edges remain.
    ASSERT_TRUE(w.engine.undo());
    EXPECT_TRUE(w.engine.routing().edges.empty());
}

}  // namespace
}  // namespace velkor::engine_client
