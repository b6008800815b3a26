// The routing controller on the preview engine: a bus, a connection and a
// keyed effect go through the engine and read back the same.
#include "routing_fixture.hpp"
#include "velkor/engine_client/preview/mock_engine.hpp"

namespace velkor::studio::routing_testing {
namespace {

namespace R = StudioNodeRefs;

class PreviewRoutingControllerTest : public RoutingFixture {
  protected:
    void SetUp() override {
        foundation::install_scheduler(&scheduler);
        foundation::install_log_sink([](const std::string&) {});
        clear_routing_crossed();
        StudioMockEngine::Seams seams;
        seams.clock = [this] { return scheduler.uptime(); };
        engine = std::make_shared<RoutingTestEngine>(
            std::make_unique<StudioMockEngine>(StudioMockEngine::SyntheticProject{8, 100}, seams));
        StudioRoutingSeams rs;
        rs.scheduler = &scheduler;
        controller = std::make_unique<StudioRoutingController>(engine, rs);
    }
};

TEST_F(PreviewRoutingControllerTest, BuildsABusAConnectionAndAKeyedEffect) {
    reloadNow();
    ASSERT_TRUE(c().routingReadable());
    ASSERT_EQ(c().tracks().size(), 8u);
    EXPECT_TRUE(c().tracksAddressable());
    const auto bus = c().addBus(StudioRouteNodeKind::bus, "Verb");
    ASSERT_TRUE(bus);
    settle();
    reloadNow();
    c().connect(R::track("t2"), R::bus(*bus));
    const auto fx = c().addFx(R::track("t1"), StudioFxKind::compressor);
    ASSERT_TRUE(fx);
    settle();
    reloadNow();
    c().setSidechain(R::track("t1"), *fx, R::bus(*bus));
    settle();
    reloadNow();
    EXPECT_FALSE(c().lastRefusal()) << *c().lastRefusal();

    const auto graph = engineGraph();
    ASSERT_TRUE(graph);
    EXPECT_EQ(c().state(), *graph);
    ASSERT_EQ(graph->nodes.size(), 1u);
    EXPECT_EQ(graph->nodes[0].id, *bus);
    EXPECT_EQ(graph->nodes[0].name, "Verb");
    ASSERT_EQ(graph->edges.size(), 1u);
    EXPECT_EQ(graph->edges[0].from, R::track("t2"));
    EXPECT_EQ(graph->edges[0].to, R::bus(*bus));
    ASSERT_EQ(graph->trackFx.at("t1").size(), 1u);
    EXPECT_EQ(graph->trackFx.at("t1")[0].sidechain, R::bus(*bus));
    // The bus now feeds t1's key, so t1 may not feed the bus: the loop is refused.
    EXPECT_TRUE(c().connectionRefusal(R::track("t1"), R::bus(*bus)));
}

}  // namespace
}  // namespace velkor::studio::routing_testing
