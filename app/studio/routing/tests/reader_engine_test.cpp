// The routing graph read back from the real engine, and the reads that answer none.
#include "routing_fixture.hpp"

namespace velkor::studio::routing_testing {
namespace {

namespace R = StudioNodeRefs;
using namespace route_cmd;

class RoutingReaderTest : public RoutingFixture {};

TEST_F(RoutingReaderTest, AProjectBuiltByCommandsReadsBackAsSent) {
    addTrack("kick", "Kick");
    addTrack("vox", "Vox");
    // Sent in list order, with nodes ahead of the edges that name them. directRoute goes past the
    // controller and flags each refused command, so the comparison below concerns just the engine
    // and the reader.
    for (const StudioRoutingCommand& c : std::vector<StudioRoutingCommand>{
             NodeAdd{"drums", StudioRouteNodeKind::bus, "Drums"},
             NodeAdd{"sub", StudioRouteNodeKind::group, "Sub Mix"},
             NodeSet{"drums", -6.5},
             Connect{"e", R::track("kick"), R::bus("drums"), 0.5, StudioTap::pre},
             Connect{"e2", R::track("vox"), R::bus("sub"), 1.25, StudioTap::post},
             FxAdd{R::track("kick"), "eq", StudioFxKind::eq},
             FxParamSet{R::track("kick"), "eq", "band0Gain", 3.5},
             FxAdd{R::track("vox"), "compressor", StudioFxKind::compressor},
             SidechainSet{R::track("vox"), "compressor", R::track("kick")},
             FxParamSet{R::track("vox"), "compressor", "bypass", 1},
             FxAdd{R::bus("drums"), "reverb", StudioFxKind::reverb},
             FxAdd{R::master(), "limiter", StudioFxKind::limiter},
             FxParamSet{R::master(), "limiter", "ceiling", -2},
         })
        directRoute(c);

    StudioRoutingState want;
    // Only values that were sent are expected as stored parameters: the reverb got no FxParamSet,
    // so its map is empty, and "sub" got no NodeSet, so its gain is 0.
    want.nodes = {{"drums",
                   StudioRouteNodeKind::bus,
                   "Drums",
                   -6.5,
                   {{"reverb", StudioFxKind::reverb, {}, {}}}},
                  {"sub", StudioRouteNodeKind::group, "Sub Mix", 0, {}}};
    want.edges = {{"e", R::track("kick"), R::bus("drums"), 0.5, StudioTap::pre},
                  {"e2", R::track("vox"), R::bus("sub"), 1.25, StudioTap::post}};
    want.trackFx["kick"] = {{"eq", StudioFxKind::eq, {{"band0Gain", 3.5}}, {}}};
    // Bypass reads back as an ordinary parameter with the value 1, while the sidechain source has
    // a field of its own.
    want.trackFx["vox"] = {
        {"compressor", StudioFxKind::compressor, {{"bypass", 1}}, R::track("kick")}};
    want.masterFx = {{"limiter", StudioFxKind::limiter, {{"ceiling", -2}}, {}}};
    auto got = engineGraph();
    // Stops here when the read gave none, since the next line dereferences the optional.
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, want);
}

TEST_F(RoutingReaderTest, AFailedSnapshotCallReadsAsNoGraph) {
    // With 1 the wrapped snapshot call sets the counter to 0 and fails. The read after it finds 0
    // and is passed on, so no reset is needed.
    fail_snapshot_read(1);
    EXPECT_EQ(engineGraph(), std::nullopt);
    EXPECT_TRUE(engineGraph());  // the next read goes through again
}

TEST_F(RoutingReaderTest, AReplyWithoutAProjectReadsAsNoGraph) {
    // Unlike the failure counter this switch stays on until it is turned off. The call itself
    // succeeds here, so none must come from the missing "project" key and not from an error
    // status.
    answer_snapshots_without_project(true);
    EXPECT_EQ(engineGraph(), std::nullopt);
    answer_snapshots_without_project(false);
    // An empty project is a graph without content, equal to a default state. It must stay distinct
    // from nullopt, which means that nothing could be read.
    EXPECT_EQ(engineGraph(), StudioRoutingState{});
}

}  // namespace
}  // namespace velkor::studio::routing_testing
