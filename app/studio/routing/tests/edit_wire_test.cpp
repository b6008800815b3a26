// The routing edits' wire form and the ids the window mints for new objects.
#include <gtest/gtest.h>

#include "velkor/studio/routing/routing_model.hpp"

namespace velkor::studio {
namespace {

namespace R = engine_client::StudioNodeRefs;
using engine_client::Json;
using engine_client::StudioRoutingWire;
using namespace engine_client::route_cmd;

// Checks the pair that wire() returns for an edit, the command name and its params. Node
// references travel in their text form, such as track.t1 or master, and kinds and taps as
// lower-case words.
TEST(RoutingWire, EveryEditBecomesItsCatalogueCommand) {
    using K = StudioFxKind;
    // Each row pairs a typed edit with the whole object expected for it, so an extra, missing or
    // renamed param fails the row. A new kind of edit needs its own row here, because nothing
    // below walks the command type.
    const std::vector<std::pair<StudioRoutingCommand, StudioRoutingWire>> cases{
        {NodeAdd{"Drums", StudioRouteNodeKind::group, "Drums"},
         {"route.node.add", {{"nodeId", "Drums"}, {"kind", "group"}, {"name", "Drums"}}}},
        {NodeRemove{"n"}, {"route.node.remove", {{"nodeId", "n"}}}},
        {NodeSet{"n", -7.5}, {"route.node.set", {{"nodeId", "n"}, {"gainDb", -7.5}}}},
        {Connect{"e", R::track("t1"), R::bus("b"), 1.0, StudioTap::post},
         {"route.connect",
          {{"edgeId", "e"},
           {"from", "track.t1"},
           {"to", "bus.b"},
           {"level", 1.0},
           {"tap", "post"}}}},
        {Connect{"e2", R::bus("b"), R::master(), 0.25, StudioTap::pre},
         {"route.connect",
          {{"edgeId", "e2"},
           {"from", "bus.b"},
           {"to", "master"},
           {"level", 0.25},
           {"tap", "pre"}}}},
        {Disconnect{"e"}, {"route.disconnect", {{"edgeId", "e"}}}},
        {EdgeSet{"e", 6.0, StudioTap::pre},
         {"route.edge.set", {{"edgeId", "e"}, {"level", 6.0}, {"tap", "pre"}}}},
        {FxAdd{R::master(), "limiter", K::limiter},
         {"fx.add", {{"target", "master"}, {"fxId", "limiter"}, {"kind", "limiter"}}}},
        {FxRemove{R::bus("b"), "eq"}, {"fx.remove", {{"target", "bus.b"}, {"fxId", "eq"}}}},
        {FxMove{R::track("t"), "eq", 2},
         {"fx.move", {{"target", "track.t"}, {"fxId", "eq"}, {"index", 2}}}},
        {FxParamSet{R::track("t"), "c", "ratio", 40},
         {"fx.param.set",
          {{"target", "track.t"}, {"fxId", "c"}, {"key", "ratio"}, {"value", 40.0}}}},
        {FxParamClear{R::bus("b"), "c", "ratio"},
         {"fx.param.clear", {{"target", "bus.b"}, {"fxId", "c"}, {"key", "ratio"}}}},
        {SidechainSet{R::track("t"), "c", R::bus("k")},
         {"fx.sidechain.set", {{"target", "track.t"}, {"fxId", "c"}, {"source", "bus.k"}}}},
        {SidechainClear{R::master(), "c"},
         {"fx.sidechain.clear", {{"target", "master"}, {"fxId", "c"}}}},
    };
    for (const auto& [command, want] : cases) {
        const StudioRoutingWire got = engine_client::wire(command);
        EXPECT_EQ(got.name, want.name);
        // Json equality compares numbers by value, so an index of 2 would also match 2.0. That is
        // why the integer check after the loop stands apart from the table.
        EXPECT_EQ(got.params, want.params) << got.params.dump();
    }
    // The index is an integer on the wire, not a number with a fraction.
    EXPECT_TRUE(
        engine_client::wire(FxMove{R::master(), "x", 1}).params["index"].is_number_integer());
}

// Covers the two halves of making an id: slug() cuts a display name down to ASCII letters, digits
// and hyphens, and unique() then adds a number if the result is taken.
TEST(RoutingIds, SlugAndUniqueMakeIdSafeNames) {
    struct Case {
        std::string name;
        std::string want;
    };
    // A run of other characters becomes one hyphen, and runs at either end vanish: in "Vox / FX"
    // the three characters between the words give Vox-FX. Underscores count as separators here
    // too. A name with nothing left, such as two snowmen, takes the fallback, and the result is
    // cut at 24 characters with its case kept.
    const std::vector<Case> cases{
        {"Drum Bus", "Drum-Bus"},
        {"Vox / FX", "Vox-FX"},
        {"  --Lead__vox!! ", "Lead-vox"},
        {"caf\xc3\xa9 bar", "caf-bar"},
        {"cafe\xcc\x81", "caf"},  // e with a combining accent is one character, not ASCII
        {"a\r\nb", "a-b"},
        {"\xe2\x98\x83\xe2\x98\x83", "bus"},
        {"", "bus"},
        {std::string(30, 'x'), std::string(24, 'x')},
        {"MiXeD 42", "MiXeD-42"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StudioRoutingModel::slug(c.name, "bus"), c.want) << c.name;
    EXPECT_EQ(StudioRoutingModel::unique("e", {}), "e");
    // Numbering starts at 2 and takes the first free number: e and e2 are taken, so e3.
    EXPECT_EQ(StudioRoutingModel::unique("e", {"e", "e2"}), "e3");
    // The 24-character cut belongs to slug() alone. The suffix is added after it, so a unique id
    // can be 25 characters long.
    EXPECT_EQ(StudioRoutingModel::unique(std::string(24, 'x'), {std::string(24, 'x')}),
              std::string(24, 'x') + "2");
}

TEST(RoutingIds, MintedIdsAreReservedAndNeverHandedOutTwice) {
    StudioRoutingModel m;
    EXPECT_EQ(m.mintNodeID("Drum Bus"), "Drum-Bus");
    // The graph is still empty at this point, so only the reservation made by the first call can
    // push this one to the suffix 2.
    EXPECT_EQ(m.mintNodeID("Drum Bus"), "Drum-Bus2");
    // A name of blanks counts as no name, and the id then comes from the kind: Bus here, Group for
    // a tab on the next line.
    EXPECT_EQ(*m.addBus(StudioRouteNodeKind::bus, "   ").id, "Bus");
    EXPECT_EQ(*m.addBus(StudioRouteNodeKind::group, "\t").id, "Group");
    // Ids differ by case: Bus was handed out above, yet the fallback bus is still free.
    EXPECT_EQ(m.mintNodeID("\xe2\x98\x83"), "bus");
    EXPECT_EQ(m.mintNodeID("\xe2\x98\x83"), "bus2");
    // Ids the graph already shows block minting just as reserved ones do: e and e2 are present, so
    // the next edge is e3.
    m.state.edges = {{"e", R::master(), R::bus("x"), 1, StudioTap::post},
                     {"e2", R::master(), R::bus("x"), 1, StudioTap::post}};
    EXPECT_EQ(m.mintEdgeID(), "e3");
    m.state.masterFx = {{"eq", StudioFxKind::eq, {}, {}}};
    EXPECT_EQ(m.mintFxID(StudioFxKind::compressor, R::master()), "compressor");
    EXPECT_EQ(m.mintFxID(StudioFxKind::eq, R::master()), "eq2");
    EXPECT_EQ(m.mintFxID(StudioFxKind::eq, R::track("t")), "eq");  // per host
    // The set holds only what was minted. The master's own eq blocks the name through the state
    // and is not copied into the reservations.
    EXPECT_EQ(m.reservedFxIDs.at(R::master()), (std::set<std::string>{"compressor", "eq2"}));
    // A fresh model: the first edge of the project.
    StudioRoutingModel fresh;
    EXPECT_EQ(fresh.mintEdgeID(), "e");
    EXPECT_EQ(fresh.mintEdgeID(), "e2");
}

TEST(RoutingIds, TheGraphShowingAnIdOrARefusalReleasesIt) {
    StudioRoutingModel m;
    const auto bus = m.addBus(StudioRouteNodeKind::bus, "Verb");
    const auto fx = m.addFx(engine_client::StudioNodeRefs::master(), StudioFxKind::eq);
    const std::string edge = m.mintEdgeID();
    // The state now shows the bus and the effect but not the edge, so releaseShown() must drop two
    // reservations and keep the third.
    m.state.nodes = {{"Verb", StudioRouteNodeKind::bus, "Verb", 0, {}}};
    m.state.masterFx = {{"eq", StudioFxKind::eq, {}, {}}};
    m.releaseShown();
    EXPECT_TRUE(m.reservedNodeIDs.empty());
    // The map itself must be empty: a host whose last id is released may not stay behind with an
    // empty set.
    EXPECT_TRUE(m.reservedFxIDs.empty());
    EXPECT_EQ(m.reservedEdgeIDs, (std::set<std::string>{edge}));
    // The path for a refused edit: the edge is not in the state, so its reservation is dropped by
    // naming the mint.
    m.release({StudioRoutingMint::Kind::edge, edge, {}});
    EXPECT_TRUE(m.reservedEdgeIDs.empty());
    EXPECT_EQ(bus.mint.kind, StudioRoutingMint::Kind::node);
    EXPECT_EQ(fx.mint.host, engine_client::StudioNodeRefs::master());
}

}  // namespace
}  // namespace velkor::studio
