/*
 * Builds render graphs from small projects and checks the resulting steps, edges, delays and lane
 * bindings, or the exact text of a refusal. A test fills the fixture's project, slot table and
 * automation store, then build() works out the routing schedule and passes it all to
 * vr::build_graph. The schedule decides the order of steps and edges, so tests that index into the
 * graph rely on it. Building does not change the fixture, so a test can build, add one conflicting
 * item and build again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velkor/render/graph_build.hpp"

namespace vr = velkor::render;
namespace tc = velkor::timeline_core;

namespace {

struct Fixture {
    tc::Project p = tc::Project::create(48000, tc::TempoMap());
    vr::AutomationStore store;
    vr::LaneSlotTable slots{{"track.volume", 0}, {"track.pan", 1}};

    // The returned reference points into p.tracks. Finish using it before adding another track,
    // which may move the stored elements; the tests that need several tracks at once add them all
    // first.
    tc::Track& track(std::string id) {
        p.tracks.push_back(tc::Track::create(id, id));
        return p.tracks.back();
    }
    tc::RouteNode& node(std::string id) {
        tc::RouteNode n;
        n.id = std::move(id);
        p.routing.nodes.push_back(n);
        return p.routing.nodes.back();
    }
    void edge(std::string id, tc::NodeRef from, tc::NodeRef to) {
        tc::RouteEdge e;
        e.id = std::move(id);
        e.from = std::move(from);
        e.to = std::move(to);
        p.routing.edges.push_back(e);
    }
    static tc::Fx fx(std::string id, tc::FxKind kind) {
        tc::Fx f;
        f.id = std::move(id);
        f.kind = kind;
        return f;
    }
    // Writes two points, 0.5 at 0 and 1.0 at 960, so that the lane has content to bind. Calling it
    // for a second track with the same path sets up the conflicts that the refusal tests need.
    void lane(std::string track, std::string path) {
        store.add_point_path(track, path, {vr::Interp::Linear, 1, 0, 0.5f});
        store.add_point_path(track, path, {vr::Interp::Linear, 1, 960, 1.0f});
    }
    // A failed schedule is reported as a test failure and then replaced by an empty list, so the
    // caller carries on. A project whose schedule is meant to fail must call vr::build_graph
    // directly with its own order.
    std::vector<tc::NodeRef> schedule() const {
        auto s = p.routing.schedule(p.track_ids(), p.sidechain_links());
        EXPECT_TRUE(s.has_value());
        return s.value_or(std::vector<tc::NodeRef>{});
    }
    std::expected<vr::RtGraph, std::string> build(std::size_t capacity = 64) const {
        const auto s = schedule();
        return vr::build_graph(p, s, slots, store, p.tempo, 48000, capacity);
    }
};

// Gives the text shared by the capacity refusals: cap(33, "routing nodes", 32) starts with
// "project uses 33 routing nodes, engine capacity is 32".
std::string cap(std::size_t n, const std::string& what, std::size_t c) {
    return "project uses " + std::to_string(n) + " " + what + ", engine capacity is " +
           std::to_string(c) +
           " (the audio thread's tables are preallocated, so this is refused control-side and the "
           "render never sees it)";
}

}  // namespace

TEST(GraphBuild, NodeAndEdgeCapacities) {
    // The pair of sizes pins the limit from both sides: 32 nodes must build and 33 must be
    // refused. The nodes need no edges to count.
    for (std::size_t n : {32u, 33u}) {
        Fixture f;
        for (std::size_t i = 0; i < n; ++i)
            f.node("b" + std::to_string(i));
        auto g = f.build();
        if (n == 32) {
            ASSERT_TRUE(g.has_value()) << g.error();
            EXPECT_EQ(g->node_count, 32u);
        } else {
            ASSERT_FALSE(g.has_value());
            EXPECT_EQ(g.error(), cap(33, "routing nodes", 32));
        }
    }
    for (std::size_t n : {512u, 513u}) {
        Fixture f;
        f.node("b0");
        // All the edges join the same two nodes, which shows that duplicates are kept as separate
        // edges and counted one by one.
        for (std::size_t i = 0; i < n; ++i)
            f.edge("e" + std::to_string(i), tc::NodeRef::bus("b0"), tc::NodeRef::master());
        auto g = f.build();
        if (n == 512) {
            ASSERT_TRUE(g.has_value()) << g.error();
            EXPECT_EQ(g->edges.size(), 512u);
            // Each explicit edge has its own gain parameter, numbered from 0, so the last of 512
            // gets 511.
            EXPECT_EQ(g->edges[511].gain_param, 511u);
        } else {
            ASSERT_FALSE(g.has_value());
            EXPECT_EQ(g.error(), cap(513, "routing edges", 512));
        }
    }
}

TEST(GraphBuild, EffectCapacities) {
    {
        Fixture f;
        auto& t = f.track("t1");
        // One chain of 17 breaks the limit per chain long before the limit of 256 for the whole
        // project, so the message names the chain.
        for (int i = 0; i < 17; ++i)
            t.fx.push_back(Fixture::fx("f" + std::to_string(i), tc::FxKind::Utility));
        EXPECT_EQ(f.build().error(), cap(17, "effects in the chain on track.t1", 16));
    }
    for (bool one_more : {false, true}) {
        Fixture f;
        // Sixteen tracks with 16 effects each reach 256 in total while no chain exceeds its own
        // limit. The single effect on the master then makes 257, so only the project-wide limit
        // can refuse it.
        for (int t = 0; t < 16; ++t) {
            auto& tr = f.track("t" + std::to_string(t));
            for (int i = 0; i < 16; ++i)
                tr.fx.push_back(Fixture::fx("f" + std::to_string(i), tc::FxKind::Utility));
        }
        if (one_more) f.p.master.fx.push_back(Fixture::fx("m", tc::FxKind::Utility));
        auto g = f.build();
        if (!one_more) {
            ASSERT_TRUE(g.has_value()) << g.error();
            EXPECT_EQ(g->fx.size(), 256u);
            EXPECT_EQ(g->fx[255].slot, 255u);
        } else {
            ASSERT_FALSE(g.has_value());
            EXPECT_EQ(g.error(), cap(257, "effect instances", 256));
        }
    }
}

TEST(GraphBuild, TwoTracksStepsImplicitEdgesAndLimiterCompensation) {
    Fixture f;
    auto& t0 = f.track("t0");
    t0.fx.push_back(Fixture::fx("l1", tc::FxKind::Limiter));
    t0.fx.push_back(Fixture::fx("l2", tc::FxKind::Limiter));
    f.track("t1");
    auto g = f.build();
    ASSERT_TRUE(g.has_value()) << g.error();
    // The steps are the two tracks in project order, then the returns, then the master chain.
    ASSERT_EQ(g->steps.size(), 4u);
    EXPECT_EQ(g->steps[0].kind, vr::NodeStepKind::Track);
    EXPECT_EQ(g->steps[0].index, 0u);
    EXPECT_EQ(g->steps[1].kind, vr::NodeStepKind::Track);
    EXPECT_EQ(g->steps[1].index, 1u);
    EXPECT_EQ(g->steps[2].kind, vr::NodeStepKind::Returns);
    EXPECT_EQ(g->steps[3].kind, vr::NodeStepKind::MasterChain);
    // Neither track has a routing edge of its own, so each gets an implicit one to the master.
    // Such an edge has no fader, hence kNone16 as its gain parameter.
    ASSERT_EQ(g->edges.size(), 2u);
    EXPECT_EQ(g->edges[0].destination, vr::kMasterSlot);
    EXPECT_EQ(g->edges[0].gain_param, vr::kNone16);
    // Two limiters on t0 (192 frames): t1's path to the master waits for it.
    EXPECT_EQ(g->edges[0].delay, 0u);
    EXPECT_EQ(g->edges[1].delay, 192u);
    EXPECT_EQ(g->edge_delays[1].length(), 192u);
    // The two values form a half-open range into the graph's effect list: entries 0 and 1 belong
    // to t0, and 2 is the first index past them.
    EXPECT_EQ(g->steps[0].fx_first, 0u);
    EXPECT_EQ(g->steps[0].fx_end, 2u);
    EXPECT_EQ(g->return_delay_frames[0], 0u);
}

TEST(GraphBuild, CompensationCapThroughTheGraph) {
    // t1 -> b0 -> b1 -> master beside t2 -> master; 16 limiters on t1 and on
    // b0, n on b1: the t2 edge must wait (32 + n) x 96 frames.
    for (int n : {10, 11}) {
        Fixture f;
        f.track("t1");
        f.track("t2");
        f.node("b0");
        f.node("b1");
        // The references are taken only after both tracks and both nodes exist, since adding more
        // could move them.
        auto& t1 = f.p.tracks[0];
        auto& b0 = f.p.routing.nodes[0];
        auto& b1 = f.p.routing.nodes[1];
        // A chain holds at most 16 effects, so the latency has to be spread over three chains in
        // series to get near the cap.
        for (int i = 0; i < 16; ++i) {
            t1.fx.push_back(Fixture::fx("l" + std::to_string(i), tc::FxKind::Limiter));
            b0.fx.push_back(Fixture::fx("l" + std::to_string(i), tc::FxKind::Limiter));
        }
        for (int i = 0; i < n; ++i)
            b1.fx.push_back(Fixture::fx("l" + std::to_string(i), tc::FxKind::Limiter));
        f.edge("e1", tc::NodeRef::track("t1"), tc::NodeRef::bus("b0"));
        f.edge("e2", tc::NodeRef::bus("b0"), tc::NodeRef::bus("b1"));
        f.edge("e3", tc::NodeRef::bus("b1"), tc::NodeRef::master());
        auto g = f.build();
        if (n == 10) {
            ASSERT_TRUE(g.has_value()) << g.error();
            // Edge 1 is t2's because edges follow the schedule of their sources and t1's edge
            // comes first. Its delay is (32 + 10) * 96 = 4032; with n = 11 it would be 4128, over
            // the cap of 4096.
            EXPECT_EQ(g->edges[1].delay, 4032u);  // t2's implicit edge
        } else {
            ASSERT_FALSE(g.has_value());
            EXPECT_EQ(g.error(),
                      "edge into master needs 4128 frames of delay compensation, above the "
                      "MAX_COMP_FRAMES "
                      "cap of 4096; refusing rather than silently phasing the parallel paths "
                      "(DESIGN-E5-routing.md §19.3)");
        }
    }
}

TEST(GraphBuild, EdgeOrderFollowsTheSchedule) {
    Fixture f;
    f.track("t");
    f.node("b");
    // The edges are declared against the signal flow on purpose. Track t runs before node b, so e2
    // must come first in the graph although it was added second.
    f.edge("e1", tc::NodeRef::bus("b"), tc::NodeRef::master());
    f.edge("e2", tc::NodeRef::track("t"), tc::NodeRef::bus("b"));
    auto g = f.build();
    ASSERT_TRUE(g.has_value()) << g.error();
    EXPECT_EQ(g->edge_index.at("e2"), 0u);
    EXPECT_EQ(g->edge_index.at("e1"), 1u);
    // The result lists positions in the declared edge list in the order of the schedule: position
    // 1 (e2), then position 0 (e1).
    EXPECT_EQ(vr::edge_order(f.p.routing.edges, f.schedule()), (std::vector<std::size_t>{1, 0}));
}

TEST(GraphBuild, LaneBindingsAndTheirRefusals) {
    {  // node gain lane: one track binds, two are refused
        Fixture f;
        f.track("t1");
        f.track("t2");
        f.node("b1");
        f.lane("t2", "bus.b1.gain");
        auto g = f.build();
        ASSERT_TRUE(g.has_value()) << g.error();
        ASSERT_TRUE(g->node_gain_lanes[0].has_value());
        // The lane for t1 is added after the one for t2, yet the message lists t1 first, so the
        // names follow the project's track order and not the order of insertion.
        f.lane("t1", "bus.b1.gain");
        EXPECT_EQ(
            f.build().error(),
            "automation lane 'bus.b1.gain' has points on more than one track (t1, t2); a routing "
            "node's fader is SESSION-scoped, so nothing says which track's lane wins. Clear all "
            "but "
            "one with autolane.clear — this is refused rather than resolved by iteration luck");
    }
    {  // edge level lane on a track that does not source the edge
        Fixture f;
        f.track("t1");
        f.track("t2");
        f.node("b1");
        f.edge("e1", tc::NodeRef::track("t1"), tc::NodeRef::bus("b1"));
        // The edge's level lane needs an entry in the slot table, and the graph must carry that
        // number through to lane_slot.
        f.slots["route.edge.e1.level"] = 2;
        f.lane("t1", "route.edge.e1.level");
        auto ok = f.build();
        ASSERT_TRUE(ok.has_value()) << ok.error();
        EXPECT_EQ(ok->edges[0].lane_slot, 2u);
        // The lane on t1 stays valid; the added one on t2 is enough to refuse the whole build,
        // because t2 does not feed e1.
        f.lane("t2", "route.edge.e1.level");
        EXPECT_EQ(
            f.build().error(),
            "automation lane 'route.edge.e1.level' is on track t2, but edge 'e1' is sourced by "
            "track.t1. An edge level is read from its SOURCE track's lane table, so this lane "
            "would "
            "render nothing. Move it to the source, or clear it with autolane.clear. (A "
            "bus-sourced "
            "edge cannot be automated at all in this build — DESIGN-E5-routing.md §6.5.)");
    }
    {  // a track effect lane binds to the lane's own track; params sort by index
        Fixture f;
        f.track("t1").fx.push_back(Fixture::fx("f1", tc::FxKind::Utility));
        auto& t2 = f.track("t2");
        // Both tracks use the effect id f1, so the id alone cannot tell them apart; the track that
        // owns the lane has to decide.
        t2.fx.push_back(Fixture::fx("f1", tc::FxKind::Compressor));
        const auto table = vr::fx_param_table(vr::FxKindId::Compressor);
        std::vector<std::string> per_frame;
        // Coefficient parameters are left out because a lane on one of them is refused, as the
        // Gate attack case below shows.
        for (const auto& spec : table)
            if (!spec.coefficient) per_frame.emplace_back(spec.key);
        ASSERT_GE(per_frame.size(), 2u);
        // The last key is added before the first, so the ascending order checked below cannot come
        // from the order of insertion. At least two keys are needed for this to mean anything.
        f.lane("t2", "track.fx.f1." + per_frame.back());
        f.lane("t2", "track.fx.f1." + per_frame.front());
        auto g = f.build();
        ASSERT_TRUE(g.has_value()) << g.error();
        EXPECT_TRUE(g->fx[0].lanes.empty());
        ASSERT_EQ(g->fx[1].lanes.size(), 2u);
        EXPECT_LT(g->fx[1].lanes[0].param, g->fx[1].lanes[1].param);
    }
    {  // effect lane refusals
        Fixture f;
        f.track("t1").fx.push_back(Fixture::fx("f1", tc::FxKind::Gate));
        f.lane("t1", "track.fx.f9.mix");
        EXPECT_EQ(
            f.build().error(),
            "automation lane 'track.fx.f9.mix' on track t1 names fx 'f9' on track.t1, which this "
            "project does not contain; refused rather than compiled into a binding nothing reads. "
            "NOTHING IS LOST — the points are still saved and still undoable (autolane.clear "
            "removes the lane)");
        // Here the effect exists but its kind has no such key, unlike the case above, where the
        // effect itself is missing.
        Fixture k;
        k.track("t1").fx.push_back(Fixture::fx("f1", tc::FxKind::Gate));
        k.lane("t1", "track.fx.f1.drive");
        EXPECT_EQ(
            k.build().error(),
            "automation lane 'track.fx.f1.drive' on track t1 binds to fx 'f1' on track.t1, which "
            "is "
            "a 'gate' — a kind with no 'drive' parameter — so the lane would render nothing. Clear "
            "it with autolane.clear, or automate a key this kind declares. NOTHING IS LOST — the "
            "points are still saved and still undoable");
        Fixture c;
        c.track("t1").fx.push_back(Fixture::fx("f1", tc::FxKind::Gate));
        c.lane("t1", "track.fx.f1.attack");
        // Calling rfind with position 0 tests only whether the text starts with this prefix, so
        // the rest of the message is left open.
        EXPECT_EQ(c.build().error().rfind(
                      "automation lane 'track.fx.f1.attack' on track t1: 'attack' on a "
                      "'gate' is a block-rate COEFFICIENT parameter and has no per-frame "
                      "reader (this key is a filter or envelope COEFFICIENT",
                      0),
                  0u);
        // The master belongs to no single track, so its lanes follow the same rule as a node's
        // fader: points on two tracks are a conflict.
        Fixture m;
        m.track("t1");
        m.track("t2");
        m.p.master.fx.push_back(Fixture::fx("m1", tc::FxKind::Utility));
        m.lane("t2", "master.fx.m1.gain");
        m.lane("t1", "master.fx.m1.gain");
        EXPECT_EQ(
            m.build().error(),
            "automation lane 'master.fx.m1.gain' has points on more than one track (t1, t2); an fx "
            "parameter on master is SESSION-scoped, so nothing says which track's lane wins. Clear "
            "all but one with autolane.clear — this is refused rather than resolved by iteration "
            "luck");
    }
}

TEST(GraphBuild, SidechainKeyOfARemovedTrackIsRefused) {
    Fixture f;
    auto fx = Fixture::fx("c1", tc::FxKind::Compressor);
    fx.sidechain = tc::NodeRef::track("gone");
    f.track("t1").fx.push_back(fx);
    // The routing schedule would refuse the dangling link itself, so the
    // graph is given the project's own order without it.
    const std::vector<tc::NodeRef> schedule{tc::NodeRef::track("t1"), tc::NodeRef::master()};
    // Calling build_graph directly skips the fixture's schedule(), so the check for an unknown key
    // inside the graph builder is the one that answers.
    auto g = vr::build_graph(f.p, schedule, f.slots, f.store, f.p.tempo, 48000, 64);
    ASSERT_FALSE(g.has_value());
    EXPECT_EQ(g.error(),
              "effect c1 on track.t1 is keyed by track.gone, which this project does not contain");

    Fixture k;
    k.track("key");
    auto keyed = Fixture::fx("c1", tc::FxKind::Compressor);
    keyed.sidechain = tc::NodeRef::track("key");
    k.track("t1").fx.push_back(keyed);
    auto ok = k.build();
    ASSERT_TRUE(ok.has_value()) << ok.error();
    // The key is stored as a slot number. Track "key" is the project's first track, so its slot is
    // kFirstTrackSlot.
    EXPECT_EQ(ok->fx[0].key, std::optional<std::uint16_t>(vr::kFirstTrackSlot));
}
