// The routing controller over the real engine: reloads, the poll loop, the
// edit queue's order and refusals, and what survives a reload.
#include <algorithm>

#include <QElapsedTimer>

#include "routing_fixture.hpp"

namespace velkor::studio::routing_testing {
namespace {

namespace R = StudioNodeRefs;
using namespace route_cmd;

class RoutingControllerTest : public RoutingFixture {
  protected:
    std::vector<std::string> commandsCrossed() {
        std::vector<std::string> out;
        for (const auto& s : routing_crossed())
            if (s.starts_with("command:")) out.push_back(s.substr(8));
        return out;
    }
    // Waits for a reload one event pass at a time. An answer posted during a
    // pass waits for the next one, so the edits queued behind the reload can
    // not also land before the test looks; a pass bounded by time instead runs
    // on into them when the engine answers fast.
    void finishAlone(const QFuture<void>& f) {
        QElapsedTimer bound;
        bound.start();
        while (!f.isFinished() && bound.elapsed() < 60000)
            QCoreApplication::processEvents();
        ASSERT_TRUE(f.isFinished()) << "the reload did not end in time";
    }
    std::vector<std::string> routingJournal() {
        std::vector<std::string> out;
        for (const auto& n : journalNames())
            if (n.starts_with("route.") || n.starts_with("fx.")) out.push_back(n);
        return out;
    }
};

TEST_F(RoutingControllerTest, ANewControllerShowsNothingYet) {
    EXPECT_EQ(c().focus(), R::master());
    EXPECT_EQ(c().state(), StudioRoutingState{});
    EXPECT_TRUE(c().tracks().empty());
    EXPECT_FALSE(c().routingReadable());
    EXPECT_FALSE(c().tracksAddressable());
    EXPECT_EQ(c().hosts(), std::vector<StudioNodeRef>{R::master()});
    EXPECT_EQ(c().displayName(R::master()), "Master");
    EXPECT_FALSE(c().selectedFxID());
    EXPECT_FALSE(c().isPolling());
    EXPECT_EQ(engine->calls("snapshot"), 0);  // starts nothing
}

TEST_F(RoutingControllerTest, AReloadReadsTracksGraphAndHostsInOrder) {
    reloadNow();
    EXPECT_TRUE(c().routingReadable());
    EXPECT_TRUE(c().tracks().empty());
    EXPECT_FALSE(c().tracksAddressable());

    addTrack("t1", "Kick");
    addTrack("t2", "Snare");
    directRoute(NodeAdd{"zeta", StudioRouteNodeKind::bus, "Zeta"});
    directRoute(NodeAdd{"alpha", StudioRouteNodeKind::group, "Alpha"});
    directRoute(Connect{"e", R::track("t2"), R::bus("zeta"), 1, StudioTap::post});
    reloadNow();
    ASSERT_EQ(c().tracks().size(), 2u);
    EXPECT_EQ(c().tracks()[0].name, "Kick");
    EXPECT_EQ(c().tracks()[1].engineID, "t2");
    EXPECT_TRUE(c().tracksAddressable());
    EXPECT_EQ(c().hosts(), (std::vector<StudioNodeRef>{R::master(), R::bus("zeta"), R::bus("alpha"),
                                                       R::track("t1"), R::track("t2")}));
    EXPECT_EQ(c().displayName(R::track("t2")), "Snare");
    // Zeta feeds the master, so the track's sound gets there through it.
    EXPECT_EQ(c().routingSummary(R::track("t2")), "Into Zeta.");
    EXPECT_EQ(c().state().edges.size(), 1u);
}

TEST_F(RoutingControllerTest, TwoStartsRunOneLoopAndACancelledLoopCanStartAfresh) {
    c().startPolling();
    c().startPolling();
    settle();
    EXPECT_EQ(engine->calls("routingState"), 1);  // the first reload runs at once
    tick();
    EXPECT_EQ(engine->calls("routingState"), 2);  // one loop: one reload a period
    // As the window stops it: cancel the task and clear the field.
    c().pollTask.cancel();
    c().pollTask = {};
    tick();
    tick();
    EXPECT_EQ(engine->calls("routingState"), 2);
    c().startPolling();
    settle();
    EXPECT_EQ(engine->calls("routingState"), 3);
    EXPECT_TRUE(c().isPolling());
}

TEST_F(RoutingControllerTest, AGoneFocusFallsBackToMasterAndAGoneEffectIsDeselected) {
    addTrack("t1", "Kick");
    directRoute(NodeAdd{"b", StudioRouteNodeKind::bus, "B"});
    directRoute(FxAdd{R::track("t1"), "eq", StudioFxKind::eq});
    directRoute(FxAdd{R::track("t1"), "gate", StudioFxKind::gate});
    reloadNow();

    c().setFocus(R::track("t1"));
    c().setSelectedFxID("eq");
    directRoute(FxRemove{R::track("t1"), "eq"});
    reloadNow();
    EXPECT_EQ(c().focus(), R::track("t1"));  // the focus stays
    EXPECT_FALSE(c().selectedFxID());

    c().setFocus(R::bus("b"));
    c().setSelectedFxID("whatever");
    directRoute(NodeRemove{"b"});
    reloadNow();
    EXPECT_EQ(c().focus(), R::master());
    EXPECT_FALSE(c().selectedFxID());
}

TEST_F(RoutingControllerTest, AFailedGraphReadEmptiesTheGraphButKeepsTheTracksItRead) {
    addTrack("t1", "Kick");
    directRoute(NodeAdd{"b", StudioRouteNodeKind::bus, "B"});
    reloadNow();
    c().setFocus(R::bus("b"));
    addTrack("t2", "Snare");
    fail_snapshot_read(2);  // the snapshot goes through, the graph read fails
    reloadNow();
    EXPECT_FALSE(c().routingReadable());
    EXPECT_EQ(c().state(), StudioRoutingState{});
    EXPECT_EQ(c().tracks().size(), 2u);  // read in this same reload
    EXPECT_EQ(c().focus(), R::master());
    reloadNow();
    EXPECT_TRUE(c().routingReadable());
    EXPECT_EQ(c().state().nodes.size(), 1u);
}

TEST_F(RoutingControllerTest, ABurstReachesTheEngineInCallOrderEachAfterThePreviousReload) {
    reloadNow();
    clear_routing_crossed();
    const auto bus = c().addBus(StudioRouteNodeKind::bus, "Verb");
    c().addFx(R::master(), StudioFxKind::limiter);
    c().addBus(StudioRouteNodeKind::group, "Drums");
    ASSERT_TRUE(bus);
    settle();
    const std::vector<std::string> want{"command:route.node.add", "snapshot", "snapshot",
                                        "command:fx.add",         "snapshot", "snapshot",
                                        "command:route.node.add", "snapshot", "snapshot"};
    EXPECT_EQ(routing_crossed(), want);
    EXPECT_EQ(routingJournal(),
              (std::vector<std::string>{"route.node.add", "fx.add", "route.node.add"}));
    EXPECT_EQ(c().state().nodes.size(), 2u);
    EXPECT_TRUE(c().model().reservedNodeIDs.empty());
    EXPECT_TRUE(c().model().reservedFxIDs.empty());
    EXPECT_FALSE(c().dispatching());
}

TEST_F(RoutingControllerTest, TheEngineRefusesALoopTwoQueuedConnectionsCloseAndLaterEditsStillGo) {
    directRoute(NodeAdd{"a", StudioRouteNodeKind::bus, "Bus A"});
    directRoute(NodeAdd{"b", StudioRouteNodeKind::bus, "Bus B"});
    reloadNow();
    c().connect(R::bus("a"), R::bus("b"));
    c().connect(R::bus("b"), R::bus("a"));  // passes here: the first is not in the graph yet
    EXPECT_FALSE(c().lastRefusal());
    EXPECT_EQ(c().model().reservedEdgeIDs, (std::set<std::string>{"e", "e2"}));
    c().setNodeGain("a", -3);
    settle();
    ASSERT_TRUE(c().lastRefusal());
    EXPECT_TRUE(c().lastRefusal()->starts_with("route.connect: ")) << *c().lastRefusal();
    // Worded as the engine client words it: the same edit sent directly.
    const auto again = direct(cmd::Catalog{
        "route.connect",
        {{"edgeId", "e2"}, {"from", "bus.b"}, {"to", "bus.a"}, {"level", 1.0}, {"tap", "post"}}});
    ASSERT_FALSE(again.ok);
    EXPECT_EQ(c().lastRefusal(), again.message);
    EXPECT_EQ(routingJournal(), (std::vector<std::string>{"route.node.add", "route.node.add",
                                                          "route.connect", "route.node.set"}));
    EXPECT_EQ(c().state().node("a")->gainDB, -3);
    // The refused edge's id is free again rather than reserved for good.
    EXPECT_TRUE(c().model().reservedEdgeIDs.empty());
    directRoute(NodeAdd{"c", StudioRouteNodeKind::bus, "Bus C"});
    reloadNow();
    c().connect(R::bus("b"), R::bus("c"));
    EXPECT_FALSE(c().lastRefusal());  // queueing an edit clears the refusal
    settle();
    EXPECT_EQ(c().state().edges.back().id, "e2");
}

TEST_F(RoutingControllerTest, ARefusalInTheWindowIsNeverSent) {
    reloadNow();
    clear_routing_crossed();
    c().connect(R::master(), R::bus("x"));
    EXPECT_EQ(c().lastRefusal(), "Master is the mix bus. Nothing routes out of it.");
    c().setNodeGain("missing", 3);  // a vanished target: no word, nothing sent
    EXPECT_EQ(c().lastRefusal(), "Master is the mix bus. Nothing routes out of it.");
    settle();
    EXPECT_TRUE(commandsCrossed().empty());
}

TEST_F(RoutingControllerTest, ADestroyedControllerSendsNothingMore) {
    reloadNow();
    c().addBus(StudioRouteNodeKind::bus, "One");
    c().addBus(StudioRouteNodeKind::bus, "Two");
    c().addBus(StudioRouteNodeKind::bus, "Three");
    controller.reset();
    settle();
    EXPECT_EQ(commandsCrossed(), std::vector<std::string>{"route.node.add"});
    auto g = engineGraph();
    ASSERT_TRUE(g);
    ASSERT_EQ(g->nodes.size(), 1u);
    EXPECT_EQ(g->nodes[0].name, "One");
}

TEST_F(RoutingControllerTest, APollLoopEndsWithItsController) {
    c().startPolling();
    settle();
    const int reads = engine->calls("routingState");
    controller.reset();
    tick();
    tick();
    EXPECT_EQ(engine->calls("routingState"), reads);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

// A reload that reads the graph before a queued addition lands keeps what
// the addition reserved: the new bus stays a host and the new effect stays
// selected.
TEST_F(RoutingControllerTest, AReloadBeforeAQueuedAdditionKeepsFocusAndSelection) {
    directRoute(NodeAdd{"a", StudioRouteNodeKind::bus, "Bus A"});
    reloadNow();
    c().setNodeGain("a", -1);  // holds the queue while the reload below reads
    const auto bus = c().addBus(StudioRouteNodeKind::bus, "New");
    const auto fx = c().addFx(R::master(), StudioFxKind::eq);
    ASSERT_TRUE(bus && fx);
    c().setFocus(R::bus(*bus));
    EXPECT_EQ(c().selectedFxID(), fx);
    c().setFocus(R::master());
    ASSERT_NO_FATAL_FAILURE(finishAlone(c().reload()));
    ASSERT_EQ(c().state().fx(R::master(), *fx), nullptr);  // read before the addition
    EXPECT_EQ(c().selectedFxID(), fx);
    EXPECT_TRUE(c().hostExists(R::bus(*bus)));
    settle();
    EXPECT_NE(c().state().fx(R::master(), *fx), nullptr);
    EXPECT_EQ(c().selectedFxID(), fx);
    EXPECT_NE(c().state().node(*bus), nullptr);
    EXPECT_TRUE(c().model().reservedNodeIDs.empty());
}

TEST_F(RoutingControllerTest, TheBusAdditionIsFocusableBeforeTheGraphShowsIt) {
    directRoute(NodeAdd{"hold", StudioRouteNodeKind::bus, "Hold"});
    reloadNow();
    c().setNodeGain("hold", -2);
    const auto bus = c().addBus(StudioRouteNodeKind::bus, "Fresh");
    ASSERT_TRUE(bus);
    c().setFocus(R::bus(*bus));
    ASSERT_NO_FATAL_FAILURE(finishAlone(c().reload()));
    ASSERT_EQ(c().state().node(*bus), nullptr);
    EXPECT_EQ(c().focus(), R::bus(*bus));  // reserved: still a host
    settle();
    EXPECT_EQ(c().focus(), R::bus(*bus));
    EXPECT_TRUE(c().model().reservedNodeIDs.empty());
}

TEST_F(RoutingControllerTest, ChainDragsMoveIntoTheMarkedGap) {
    addTrack("t1", "Kick");
    for (auto [id, kind] : std::vector<std::pair<std::string, StudioFxKind>>{
             {"x", StudioFxKind::eq}, {"y", StudioFxKind::gate}, {"z", StudioFxKind::reverb}})
        directRoute(FxAdd{R::track("t1"), id, kind});
    reloadNow();
    c().setFocus(R::track("t1"));
    const StudioFxChainLayout l{100, 10, 40, 3, 0};
    auto order = [&] {
        std::string s;
        for (const auto& f : c().state().chain(R::track("t1")))
            s += f.id;
        return s;
    };
    struct Case {
        std::string fx;
        double pressX, releaseX;
        std::string want;
    };
    const std::vector<Case> cases{
        {"z", 230, 10, "zxy"},  // left, to the front
        {"z", 10, 200, "xzy"},  // right, between the next two
        {"x", 10, 330, "zyx"},  // right, to the end
        {"z", 90, 90, "zyx"},   // released without moving: stays
        {"y", 200, 200, "zyx"},
    };
    for (const auto& cs : cases) {
        c().beginChainDrag(cs.fx, cs.pressX, l);
        ASSERT_TRUE(c().chainDrag()) << cs.fx;
        c().setChainDrag(StudioFxChainDrag{cs.fx, l.dropIndex(cs.releaseX)});
        c().endChainDrag();
        EXPECT_FALSE(c().chainDrag());
        settle();
        EXPECT_EQ(order(), cs.want) << cs.fx << " to " << cs.releaseX;
    }
    clear_routing_crossed();
    c().endChainDrag();  // no drag in progress
    c().beginChainDrag("elsewhere", 10, l);
    EXPECT_FALSE(c().chainDrag());
    settle();
    EXPECT_TRUE(commandsCrossed().empty());
}

TEST_F(RoutingControllerTest, FieldsNotifyOnlyWhenTheirValueChanges) {
    addTrack("t1", "Kick");
    directRoute(NodeAdd{"b", StudioRouteNodeKind::bus, "B"});
    std::map<std::string, int> heard;
    auto listen = [&](auto signal, const char* name) {
        QObject::connect(&c(), signal, &c(), [&heard, name] { ++heard[name]; });
    };
    listen(&StudioRoutingController::stateChanged, "state");
    listen(&StudioRoutingController::tracksChanged, "tracks");
    listen(&StudioRoutingController::tracksAddressableChanged, "addressable");
    listen(&StudioRoutingController::routingReadableChanged, "readable");
    listen(&StudioRoutingController::nodeMetersChanged, "meters");
    listen(&StudioRoutingController::focusChanged, "focus");
    listen(&StudioRoutingController::selectedFxIDChanged, "selected");
    reloadNow();
    // The bus may meter silence already; whether it does is the engine's business.
    std::map<std::string, int> first{
        {"state", 1}, {"tracks", 1}, {"addressable", 1}, {"readable", 1}};
    if (heard.contains("meters")) first["meters"] = 1;
    EXPECT_EQ(heard, first);
    reloadNow();
    reloadNow();
    EXPECT_EQ(heard, first);  // nothing moved
    c().setFocus(R::master());
    c().setSelectedFxID(std::nullopt);
    EXPECT_EQ(heard, first);
    c().setFocus(R::bus("b"));
    EXPECT_EQ(heard["focus"], 1);
}

}  // namespace
}  // namespace velkor::studio::routing_testing
