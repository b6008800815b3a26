/*
 * Checks the routing graph of tracks, nodes and the master, from parsing a node reference to the
 * order in which nodes are scheduled. Edges and sidechain links both count as dependencies: a new
 * one is refused if it would close a cycle, and the schedule puts sources before their
 * destinations. Tests fill the node and edge lists directly, so they can also hold graphs that the
 * checks would refuse. Reports and schedules have to be repeatable, so whole lists and full error
 * texts are compared.
 */
#include "apply_check.hpp"
#include "velkor/timeline_core/routing.hpp"

#include <gtest/gtest.h>

namespace velkor::timeline_core {
namespace {

using nlohmann::json;
using testing::nr;

// Both endpoints go through nr, so they are written in the same text form that the JSON uses, such
// as "track.a" or "master".
RouteEdge edge(std::string id, std::string_view from, std::string_view to, Tap tap = Tap::Post) {
    RouteEdge e;
    e.id = std::move(id);
    e.from = nr(from);
    e.to = nr(to);
    e.tap = tap;
    return e;
}

// The name repeats the id, so id is copied twice and not moved. Tests that must tell two nodes
// with one id apart change the name afterwards.
RouteNode node(std::string id, NodeKind kind = NodeKind::Bus) {
    RouteNode n;
    n.id = id;
    n.name = id;
    n.kind = kind;
    return n;
}

std::vector<std::string> texts(const std::vector<NodeRef>& refs) {
    std::vector<std::string> out;
    for (const auto& r : refs)
        out.push_back(r.wire_name());
    return out;
}

// Matching is exact: no trimming, no change of case, and just one dot between the prefix and a
// nonempty id. The shape and id in a rejected row are fillers.
TEST(NodeRef, ParseTable) {
    struct Case {
        const char* text;
        bool ok;
        NodeRef::Shape shape;
        const char* id;
    } cases[] = {
        {"master", true, NodeRef::Shape::Master, ""},
        {"track.t1", true, NodeRef::Shape::Track, "t1"},
        {"bus.A-b_9", true, NodeRef::Shape::Bus, "A-b_9"},
        {"master ", false, {}, ""},
        {" master", false, {}, ""},
        {"Master", false, {}, ""},
        {"track.", false, {}, ""},
        {"bus.", false, {}, ""},
        {"track.a.b", false, {}, ""},
        {"trackx.a", false, {}, ""},
        {"bus.a b", false, {}, ""},
        {"", false, {}, ""},
        {"track", false, {}, ""},
        {"group.g", false, {}, ""},
    };
    for (const auto& c : cases) {
        auto r = NodeRef::parse(c.text);
        ASSERT_EQ(r.has_value(), c.ok) << c.text;
        // A rejected text has no value to read, so the loop has to leave the row here.
        if (!c.ok) continue;
        EXPECT_EQ(r->shape(), c.shape);
        EXPECT_EQ(r->id(), c.id);
        EXPECT_EQ(r->wire_name(), c.text);
    }
}

// The shape is compared before the id: master, then tracks, then buses. That differs from text
// order, where "bus.a" would come before "track.z". Cycle reports and successor lists depend on
// this order.
TEST(NodeRef, OrderAndJson) {
    EXPECT_LT(nr("master"), nr("track.a"));
    EXPECT_LT(nr("track.z"), nr("bus.a"));
    EXPECT_LT(nr("track.a"), nr("track.ab"));
    EXPECT_NE(nr("track.a"), nr("bus.a"));
    EXPECT_EQ(json(nr("track.t1")).dump(), "\"track.t1\"");
    EXPECT_EQ(NodeRef::from_json(json("bus.b1")).value(), nr("bus.b1"));
    EXPECT_EQ(NodeRef::from_json(json("Master")).error().text, "malformed node ref \"Master\"");
    // The tab shows up as a backslash and a t, which keeps the message printable on one line.
    EXPECT_EQ(NodeRef::from_json(json("a\tb")).error().text, "malformed node ref \"a\\tb\"");
    EXPECT_EQ(NodeRef::from_json(json(nullptr)).error().text,
              "invalid type: unit value, expected a string");
}

TEST(RoutingVocab, TapAndNodeKindReaders) {
    EXPECT_EQ(read_vocab<Tap>(json("pre")).value(), Tap::Pre);
    EXPECT_EQ(read_vocab<NodeKind>(json("group")).value(), NodeKind::Group);
    EXPECT_EQ(read_vocab<Tap>(json("Post")).error().text,
              "unknown variant `Post`, expected `pre` or `post`");
    EXPECT_EQ(read_vocab<NodeKind>(json("aux")).error().text,
              "unknown variant `aux`, expected `bus` or `group`");
}

// The three inputs that the edge and link checks need together. The routing object knows no
// tracks, so the set of track ids has to be passed in beside it.
struct Graph {
    Routing r;
    TrackIdSet tracks{"a", "t1", "t2"};
    std::vector<SidechainLink> links;
};

// Rows that break two rules at once fix which error is reported. Source existence comes before
// destination existence, so master to track.nope complains about the destination and not about the
// master as source. The self-loop test comes before the master rule, which is why master to master
// is called a self-loop.
TEST(Routing, NewEdgeChecksInOrder) {
    Graph g;
    g.r.nodes = {node("b"), node("g", NodeKind::Group)};
    g.r.edges = {edge("e1", "track.a", "bus.b")};
    struct Case {
        RouteEdge e;
        const char* error;  // null: accepted
    } cases[] = {
        {edge("e1", "track.t1", "bus.b"), "edge e1 already exists"},
        // Existence comes first, even for a master source.
        {edge("e2", "track.nope", "bus.b"), "edge e2: source track.nope does not exist"},
        {edge("e2", "bus.nope", "master"), "edge e2: source bus.nope does not exist"},
        {edge("e2", "master", "track.nope"), "edge e2: destination track.nope does not exist"},
        {edge("e2", "master", "bus.b"), "edge e2: master is the sink and can never be a source"},
        {edge("e2", "master", "master"), "edge e2: self-loop on master"},
        {edge("e2", "track.t1", "track.t1"), "edge e2: self-loop on track.t1"},
        {edge("e2", "bus.b", "track.a"),
         "edge e2 would create a cycle: track.a -> bus.b -> track.a"},
        {edge("e2", "track.t1", "track.t2"), nullptr},
        {edge("e2", "bus.g", "master"), nullptr},
        {edge("e2", "track.a", "bus.b"), nullptr},  // parallel edges are allowed
    };
    const Routing before = g.r;
    for (const auto& c : cases) {
        // Rows are judged against the same graph, since an accepted edge is not added. That is why
        // e2 can be used again in row after row.
        auto r = g.r.validate_new_edge_with_links(c.e, g.tracks, g.links);
        if (c.error) {
            ASSERT_FALSE(r) << c.e.id;
            EXPECT_EQ(r.error().kind(), CommandErrorKind::Routing);
            EXPECT_EQ(r.error().payload(), c.error);
            EXPECT_EQ(r.error().message(), std::string("routing: ") + c.error);
        } else {
            EXPECT_TRUE(r) << r.error().message();
        }
    }
    EXPECT_EQ(g.r, before);  // the checks never touch the live graph
}

// The graph has no edges at all. The link already makes track.a a predecessor of bus.b, so an edge
// back from bus.b closes the loop, and the report shows the link as an ordinary step.
TEST(Routing, SidechainLinkClosesACycleForAnEdge) {
    Graph g;
    g.r.nodes = {node("b")};
    g.links = {{nr("track.a"), nr("bus.b")}};  // track.a keys an effect on bus.b
    auto r = g.r.validate_new_edge_with_links(edge("e1", "bus.b", "track.a"), g.tracks, g.links);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().payload(), "edge e1 would create a cycle: track.a -> bus.b -> track.a");
}

TEST(Routing, NewLinkChecksInOrder) {
    Graph g;
    g.r.nodes = {node("b")};
    g.r.edges = {edge("e1", "track.a", "bus.b")};
    struct Case {
        const char* source;
        const char* host;
        const char* error;
    } cases[] = {
        {"track.nope", "bus.b", "sidechain source track.nope does not exist"},
        {"bus.nope", "master", "sidechain source bus.nope does not exist"},
        {"master", "bus.zz", "sidechain host bus.zz does not exist"},
        {"master", "track.a", "master is the sink and can never be a sidechain key source"},
        {"master", "master",
         "sidechain source master is the fx's own host; that is the internal detector (no link), "
         "not a sidechain"},
        {"bus.b", "bus.b",
         "sidechain source bus.b is the fx's own host; that is the internal detector (no link), "
         "not a sidechain"},
        {"bus.b", "track.a",
         "sidechain bus.b -> track.a would create a cycle: track.a -> bus.b -> track.a"},
        {"track.a", "bus.b", nullptr},
        {"track.t1", "master", nullptr},
    };
    for (const auto& c : cases) {
        auto r = g.r.validate_new_link(nr(c.source), nr(c.host), g.links, g.tracks);
        if (c.error) {
            ASSERT_FALSE(r) << c.source << " " << c.host;
            EXPECT_EQ(r.error().payload(), c.error);
        } else {
            EXPECT_TRUE(r) << r.error().message();
        }
    }
}

TEST(Routing, CycleReportIsDeterministic) {
    // Two cycles; the walk starts at the smallest reference (tracks by id) and
    // takes successors in order, so the first one found is always the same.
    Routing r;
    r.nodes = {node("x"), node("y")};
    r.edges = {edge("1", "track.t2", "bus.y"), edge("2", "bus.y", "track.t2"),
               edge("3", "track.t1", "bus.x"), edge("4", "bus.x", "bus.y"),
               edge("5", "bus.y", "track.t1")};
    // From track.t1 the walk goes to bus.x and bus.y. Of the successors of bus.y, track.t1 sorts
    // before track.t2 and is already on the path, so the loop through t1 is reported and the one
    // between t2 and bus.y is not.
    auto c = r.find_cycle({"t1", "t2"}, {});
    ASSERT_TRUE(c);
    EXPECT_EQ(format_cycle(*c), "track.t1 -> bus.x -> bus.y -> track.t1");
    // Reversing the stored edges must not change the report, so the walk can't depend on the order
    // in which edges were added.
    std::reverse(r.edges.begin(), r.edges.end());
    EXPECT_EQ(format_cycle(*r.find_cycle({"t1", "t2"}, {})),
              "track.t1 -> bus.x -> bus.y -> track.t1");

    Routing acyclic;
    acyclic.edges = {edge("1", "track.t1", "track.t2")};
    EXPECT_FALSE(acyclic.find_cycle({"t1", "t2"}, {}));
}

TEST(Routing, AdjacencyAndReferencedNodes) {
    Routing r;
    r.nodes = {node("b")};
    r.edges = {edge("1", "track.a", "bus.b"), edge("2", "track.a", "master"),
               edge("3", "track.a", "bus.b")};
    std::vector<SidechainLink> links = {{nr("track.a"), nr("bus.b")}};
    // Two parallel edges and a link all lead from track.a to bus.b, yet the successor appears
    // once. The list is sorted, which puts master first, and a node without outgoing edges gets no
    // key.
    auto adj = r.adjacency_with(links);
    ASSERT_EQ(adj.size(), 1u);
    EXPECT_EQ(texts(adj.at(nr("track.a"))), (std::vector<std::string>{"master", "bus.b"}));
    // Here duplicates stay: each edge gives its source and destination in stored order, and the
    // links follow.
    EXPECT_EQ(texts(r.referenced_nodes(links)),
              (std::vector<std::string>{"track.a", "bus.b", "track.a", "master", "track.a", "bus.b",
                                        "track.a", "bus.b"}));
    // Track ids keep the order they are given in, z before a, and the master comes last, after the
    // nodes.
    std::vector<std::string> ids{"z", "a"};
    EXPECT_EQ(texts(r.all_nodes(std::span<const std::string>(ids))),
              (std::vector<std::string>{"track.z", "track.a", "bus.b", "master"}));
}

// The expected lists follow from one rule: at each step take the first node whose sources are all
// done, going through tracks, nodes, master, and then nodes that only edges name. In "post then
// pre", t1 waits for b1 and b1 for t2, so t2 goes first and master is left for last. In the
// missing-node row, master has no sources and is taken before track.gone.
TEST(Routing, ScheduleTable) {
    struct Case {
        const char* name;
        std::vector<std::string> tracks;
        std::vector<RouteNode> nodes;
        std::vector<RouteEdge> edges;
        std::vector<SidechainLink> links;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"no edges",
         {"t1", "t2"},
         {node("b1")},
         {},
         {},
         {"track.t1", "track.t2", "bus.b1", "master"}},
        {"post then pre",
         {"t1", "t2"},
         {node("b1")},
         {edge("e1", "track.t2", "bus.b1", Tap::Post), edge("e2", "bus.b1", "track.t1", Tap::Pre)},
         {},
         {"track.t2", "bus.b1", "track.t1", "master"}},
        {"parallel edges count once",
         {"a"},
         {node("b")},
         {edge("e1", "track.a", "bus.b"), edge("e2", "track.a", "bus.b"),
          edge("e3", "bus.b", "master")},
         {},
         {"track.a", "bus.b", "master"}},
        {"sidechain orders source first",
         {"t1", "t2"},
         {},
         {},
         {{NodeRef::track("t2"), NodeRef::track("t1")}},
         {"track.t2", "track.t1", "master"}},
        {"missing nodes of a stored graph are scheduled",
         {"t1"},
         {},
         {edge("e1", "track.gone", "bus.lost")},
         {},
         {"track.t1", "master", "track.gone", "bus.lost"}},
        {"project order, not id order", {"z", "a"}, {}, {}, {}, {"track.z", "track.a", "master"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Routing r;
        r.nodes = c.nodes;
        r.edges = c.edges;
        // The tracks go in as a vector and not as a set, because a set would sort z and a and lose
        // the project order.
        auto s = r.schedule(c.tracks, c.links);
        ASSERT_TRUE(s) << s.error().message();
        EXPECT_EQ(texts(*s), c.want);
    }
}

// The edges are stored without the command checks, as in a loaded project. No valid order exists,
// so schedule returns an error that names the cycle and not a partial list.
TEST(Routing, ScheduleRefusesAStoredCycle) {
    Routing r;
    r.nodes = {node("b")};
    r.edges = {edge("e1", "track.a", "bus.b"), edge("e2", "bus.b", "track.a")};
    std::vector<std::string> tracks{"a"};
    auto s = r.schedule(tracks, {});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(),
              "routing: routing graph is not a DAG (cycle: track.a -> bus.b -> track.a); it should "
              "have been rejected "
              "at command time");
}

// A post edge takes the place of the implicit feed, whether it leads to another node or to the
// master itself. A pre edge is only an extra tap and leaves the feed in place, as does having no
// outgoing edge. The master never feeds itself.
TEST(Routing, ImplicitMasterFeed) {
    Routing r;
    r.nodes = {node("g", NodeKind::Group), node("fx")};
    r.edges = {edge("e1", "track.pre", "bus.fx", Tap::Pre),
               edge("e2", "track.post", "bus.g", Tap::Post),
               edge("e3", "bus.g", "master", Tap::Post)};
    EXPECT_TRUE(r.has_implicit_master_feed(nr("track.pre")));
    EXPECT_FALSE(r.has_implicit_master_feed(nr("track.post")));
    EXPECT_FALSE(
        r.has_implicit_master_feed(nr("bus.g")));  // a post edge to the master replaces the feed
    EXPECT_TRUE(r.has_implicit_master_feed(nr("bus.fx")));
    EXPECT_FALSE(r.has_implicit_master_feed(NodeRef::master()));
}

// Two nodes share the id b, and the lookup has to give index 1, not 2. Ids are compared with case;
// a miss gives a null pointer or nullopt, depending on the method.
TEST(Routing, LookupsReturnTheFirstMatch) {
    Routing r;
    r.nodes = {node("a"), node("b"), node("b")};
    r.nodes[2].name = "second";
    r.edges = {edge("e1", "track.a", "master"), edge("e2", "track.a", "master")};
    EXPECT_EQ(r.node_index("b"), 1u);
    EXPECT_EQ(r.node("b")->name, "b");
    EXPECT_EQ(r.node("B"), nullptr);
    EXPECT_EQ(r.edge_index("e2"), 1u);
    EXPECT_EQ(r.edge_index("e3"), std::nullopt);
}

// Fields at their default are left out, so b1 has no gain_db while g1 has one. Keys come out in
// alphabetical order, and unknown fields kept in extra are written back.
TEST(Routing, Json) {
    Routing r;
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(json(r).dump(), "{}");
    r.nodes = {node("b1"), node("g1", NodeKind::Group)};
    r.nodes[1].gain_db = *Num::from_f64(0.0);  // a float zero is not the default and is written
    r.edges = {edge("e1", "track.t1", "bus.b1", Tap::Pre)};
    r.edges[0].level = *Num::from_f64(0.5);
    r.edges[0].extra["later"] = "kept";
    EXPECT_EQ(
        json(r).dump(),
        R"({"edges":[{"extra":{"later":"kept"},"from":"track.t1","id":"e1","level":0.5,"tap":"pre","to":"bus.b1"}],)"
        R"("nodes":[{"id":"b1","kind":"bus","name":"b1"},{"gain_db":0.0,"id":"g1","kind":"group","name":"g1"}]})");
    // Only an integer zero counts as the default. A float zero of either sign was given explicitly
    // and has to survive being written.
    EXPECT_TRUE(gain_db_is_default(Num()));
    EXPECT_TRUE(gain_db_is_default(Num::from_i64(0)));
    EXPECT_FALSE(gain_db_is_default(*Num::from_f64(-0.0)));
}

}  // namespace
}  // namespace velkor::timeline_core
