// Inverses of routing and item edits: what they carry, and that undoing
// through them gives back exactly what the edit changed.
#include <cctype>

#include "preview_world.hpp"

namespace velkor::engine_client {
namespace {

using preview_testing::catalog;
using preview_testing::PreviewWorld;
using J = nlohmann::json;

// Returns just the accepted flag and drops the rest of the reply, so a refused edit stops a test
// at its ASSERT. The edits sent this way are the ones the tests below take back with undo().
bool ok(PreviewWorld& w, const char* name, J params) {
    return w.send(catalog(name, std::move(params))).ok;
}

// Unwraps the restore steps in order. std::get throws std::bad_variant_access if a step holds
// anything but a RestoreCommand, so a test that calls this also checks that the inverse consists
// of commands alone.
std::vector<StudioEngineCommand> commands_of(const std::vector<StudioMockEngine::MockRestore>& r) {
    std::vector<StudioEngineCommand> out;
    for (const auto& x : r)
        out.push_back(std::get<StudioMockEngine::RestoreCommand>(x).command);
    return out;
}

// Keeps the order, so comparing the result with a list pins the sequence of the commands as well
// as their kinds.
std::vector<std::string> names_of(const std::vector<StudioEngineCommand>& commands) {
    std::vector<std::string> out;
    for (const auto& c : commands)
        out.push_back(catalogName(c));
    return out;
}

// Endpoints are written as text, such as "track.t3", "bus.x" or "master"; a node carries the
// "bus." prefix here even when its kind is group.
J connect(const std::string& id, const std::string& from, const std::string& to, double level,
          const char* tap) {
    return {{"edgeId", id}, {"from", from}, {"to", to}, {"level", level}, {"tap", tap}};
}

TEST(PreviewRoutingInverse, UndoingANodeRemovalRestoresItAll) {
    PreviewWorld w;
    // x is added before y on purpose: removing and restoring x moves it behind y, which the index
    // checks at the end rely on.
    ASSERT_TRUE(ok(w, "route.node.add", {{"nodeId", "x"}, {"kind", "group"}, {"name", "Drums"}}));
    ASSERT_TRUE(ok(w, "route.node.add", {{"nodeId", "y"}, {"kind", "bus"}, {"name", "Verb"}}));
    ASSERT_TRUE(ok(w, "route.node.set", {{"nodeId", "x"}, {"gainDb", -6}}));
    // Two effects with different amounts of state: c gets two parameters and a sidechain, q stays
    // as added. The inverse should therefore spend four commands on c and one on q.
    ASSERT_TRUE(ok(w, "fx.add", {{"target", "bus.x"}, {"fxId", "c"}, {"kind", "compressor"}}));
    ASSERT_TRUE(ok(w, "fx.add", {{"target", "bus.x"}, {"fxId", "q"}, {"kind", "eq"}}));
    ASSERT_TRUE(ok(w, "fx.param.set",
                   {{"target", "bus.x"}, {"fxId", "c"}, {"key", "ratio"}, {"value", 8}}));
    ASSERT_TRUE(ok(w, "fx.param.set",
                   {{"target", "bus.x"}, {"fxId", "c"}, {"key", "attack"}, {"value", 3}}));
    ASSERT_TRUE(
        ok(w, "fx.sidechain.set", {{"target", "bus.x"}, {"fxId", "c"}, {"source", "track.t1"}}));
    // Edges a and b do not touch x, while in and out do. Interleaving them as a, in, b, out makes
    // the reordering visible after the undo. The edge "in" also has a level of 0.5 and a "pre"
    // tap, so values lost on the way back would show.
    ASSERT_TRUE(ok(w, "route.connect", connect("a", "track.t3", "master", 1, "post")));
    ASSERT_TRUE(ok(w, "route.connect", connect("in", "track.t2", "bus.x", 0.5, "pre")));
    ASSERT_TRUE(ok(w, "route.connect", connect("b", "track.t4", "bus.y", 1, "post")));
    ASSERT_TRUE(ok(w, "route.connect", connect("out", "bus.x", "master", 2, "post")));
    ASSERT_TRUE(ok(w, "fx.add", {{"target", "track.t4"}, {"fxId", "d1"}, {"kind", "compressor"}}));
    ASSERT_TRUE(ok(w, "fx.add", {{"target", "track.t4"}, {"fxId", "d2"}, {"kind", "gate"}}));
    // Effects on another channel that listen to x. Removing the node has to clear these
    // references, and the inverse has to set them again although they are not stored on x itself.
    for (const char* id : {"d1", "d2"})
        ASSERT_TRUE(
            ok(w, "fx.sidechain.set", {{"target", "track.t4"}, {"fxId", id}, {"source", "bus.x"}}));
    // Taken by value, because the engine's routing changes underneath during the removal and the
    // undo.
    const StudioRoutingState before = w.engine.routing();

    // Asked for while x still exists, since the inverse is read from the current state. Asking
    // applies nothing: the real removal further down still finds the node.
    const auto inverse =
        commands_of(w.engine.inverse(catalog("route.node.remove", {{"nodeId", "x"}})));
    // The order matters: the node comes first because the later commands name bus.x. Then come its
    // gain, c with two parameters and its sidechain, q, the edges in and out, and last the
    // sidechains of d1 and d2, which need bus.x as their source.
    EXPECT_EQ(names_of(inverse), (std::vector<std::string>{
                                     "route.node.add", "route.node.set", "fx.add", "fx.param.set",
                                     "fx.param.set", "fx.sidechain.set", "fx.add", "route.connect",
                                     "route.connect", "fx.sidechain.set", "fx.sidechain.set"}));

    ASSERT_TRUE(ok(w, "route.node.remove", {{"nodeId", "x"}}));
    // One undo has to play back the whole sequence of eleven commands, not one command per call.
    ASSERT_TRUE(w.engine.undo());
    const StudioRoutingState& after = w.engine.routing();
    // The node and its edges come back at the end; everything else is as it was.
    ASSERT_EQ(after.nodes.size(), 2u);
    // The positions are swapped: the nodes were x, y and are now y, x. Comparing whole nodes also
    // covers the gain of -6 and the effects c and q.
    EXPECT_EQ(after.nodes[1], before.nodes[0]);
    EXPECT_EQ(after.nodes[0], before.nodes[1]);
    std::vector<std::string> edgeIDs;
    for (const auto& e : after.edges)
        edgeIDs.push_back(e.id);
    EXPECT_EQ(edgeIDs, (std::vector<std::string>{"a", "b", "in", "out"}));
    // Matched by id because the order has changed from a, in, b, out to a, b, in, out.
    for (const auto& e : before.edges) {
        auto it = std::find_if(after.edges.begin(), after.edges.end(),
                               [&](const auto& x) { return x.id == e.id; });
        // Must stay an ASSERT: the next line dereferences the iterator, which is undefined at
        // end().
        ASSERT_NE(it, after.edges.end());
        EXPECT_EQ(*it, e);
    }
    EXPECT_EQ(after.trackFx, before.trackFx);
    // Redo removes x again, so d1 must lose its sidechain once more. The effect itself stays on
    // the track; trackFx is keyed by the bare id "t4", without the "track." prefix.
    ASSERT_TRUE(w.engine.redo());
    EXPECT_TRUE(w.engine.routing().trackFx.at("t4")[0].sidechain == std::nullopt);
}

TEST(PreviewRoutingInverse, EffectRemovalReturnsToItsPlace) {
    PreviewWorld w;
    for (const char* id : {"a", "b", "c"})
        ASSERT_TRUE(ok(w, "fx.add", {{"target", "master"}, {"fxId", id}, {"kind", "delay"}}));
    // Gives b a value that a plain fx.add would not bring back, which accounts for the
    // fx.param.set in its inverse.
    ASSERT_TRUE(ok(w, "fx.param.set",
                   {{"target", "master"}, {"fxId", "b"}, {"key", "bypass"}, {"value", 1}}));
    const auto before = w.engine.routing();
    // In the chain a, b, c, a re-added b lands at the end, as a, c, b, so a move must follow to
    // put it back in the middle. The last effect c needs no move, and having no parameters set, it
    // needs no further command either.
    EXPECT_EQ(names_of(commands_of(
                  w.engine.inverse(catalog("fx.remove", {{"target", "master"}, {"fxId", "b"}})))),
              (std::vector<std::string>{"fx.add", "fx.move", "fx.param.set"}));
    EXPECT_EQ(names_of(commands_of(
                  w.engine.inverse(catalog("fx.remove", {{"target", "master"}, {"fxId", "c"}})))),
              (std::vector<std::string>{"fx.add"}));
    ASSERT_TRUE(ok(w, "fx.remove", {{"target", "master"}, {"fxId", "b"}}));
    ASSERT_TRUE(w.engine.undo());
    EXPECT_EQ(w.engine.routing(), before);
}

TEST(PreviewRoutingInverse, UnsetValuesUndoByClearing) {
    PreviewWorld w;
    ASSERT_TRUE(ok(w, "fx.add", {{"target", "track.t1"}, {"fxId", "c"}, {"kind", "compressor"}}));
    // Taken after the effect is added but before anything is set on it, so this state has an empty
    // params map and no sidechain.
    const auto before = w.engine.routing();
    ASSERT_TRUE(ok(w, "fx.param.set",
                   {{"target", "track.t1"}, {"fxId", "c"}, {"key", "ratio"}, {"value", 2}}));
    ASSERT_TRUE(
        ok(w, "fx.sidechain.set", {{"target", "track.t1"}, {"fxId", "c"}, {"source", "track.t2"}}));
    const auto& fx = w.engine.routing().trackFx.at("t1")[0];
    EXPECT_EQ(fx.params.at("ratio"), 2.0);
    EXPECT_EQ(fx.sidechain, StudioNodeRefs::track("t2"));
    // Two edits, two undos, newest first: the sidechain goes, then the ratio.
    ASSERT_TRUE(w.engine.undo());
    ASSERT_TRUE(w.engine.undo());
    EXPECT_EQ(w.engine.routing(), before);
    // The entry must be gone, not merely set to some default number; a leftover "ratio" key would
    // fail here whatever its value.
    EXPECT_TRUE(w.engine.routing().trackFx.at("t1")[0].params.empty());
}

TEST(PreviewRoutingInverse, ItemEditRows) {
    PreviewWorld w;
    const Uuid t = w.trackID(0);
    const Uuid c = w.clipID(0, 0);
    // The marker is placed before the time signature changes. Five bars of 3840 ticks are 19200;
    // in 3/4 a bar has 2880 ticks, so the first row expects 5 * 2880 = 14400. The marker keeps its
    // bar, and the inverse gives the position in the current meter.
    ASSERT_TRUE(w.engine.applyForTesting(catalog(
        "marker.set", {{"markerId", "m"}, {"label", "Hook"}, {"positionTicks", 5 * 3840}})));
    ASSERT_TRUE(w.accepted(cmd::ProjectSetTimeSig{3, 4}));
    ASSERT_TRUE(
        w.engine.applyForTesting(catalog("clip.setGain", {{"clipId", c.text()}, {"gainDb", 12}})));
    std::string lower = t.text();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF. The matching row expects the inverse to carry the id as text() writes it,
    // not as the caller spelled it.
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    using R = StudioMockEngine::RestoreCommand;
    using Restores = std::vector<StudioMockEngine::MockRestore>;
    // Each row holds a command and the restores expected for it. The commands are never applied,
    // so the rows all see the state set up above and do not affect one another. An empty list
    // means there is nothing to restore, as with an id that cannot be parsed or an effect that
    // does not exist.
    const struct {
        const char* label;
        cmd::Catalog command;
        Restores want;
    } cases[] = {
        {"an existing marker in 3/4",
         catalog("marker.set", {{"markerId", "m"}, {"label", "x"}, {"positionTicks", 0}}),
         {R{catalog("marker.set",
                    {{"markerId", "m"}, {"positionTicks", 14400}, {"label", "Hook"}})}}},
        {"a new marker",
         catalog("marker.set", {{"markerId", "n"}, {"label", "x"}, {"positionTicks", 0}}),
         {R{catalog("marker.remove", {{"markerId", "n"}})}}},
        {"a new section",
         catalog("section.set", {{"sectionId", "zz"}, {"name", "x"}, {"startTicks", 0}}),
         {R{catalog("section.remove", {{"sectionId", "zz"}})}}},
        {"no stored height",
         catalog("track.setHeight", {{"trackId", t.text()}, {"heightPx", 200}}),
         {R{catalog("track.setHeight", {{"trackId", t.text()}, {"heightPx", 90}})}}},
        {"no stored colour",
         catalog("track.setColor", {{"trackId", t.text()}, {"color", "#000000"}}),
         {R{catalog("track.setColor", {{"trackId", t.text()}, {"color", "#FFFFFF"}})}}},
        {"a lower-case track id",
         catalog("track.rename", {{"trackId", lower}, {"name", "x"}}),
         {R{catalog("track.rename", {{"trackId", t.text()}, {"name", w.track(0).name}})}}},
        {"clip gain",
         catalog("clip.setGain", {{"clipId", c.text()}, {"gainDb", 0}}),
         {R{catalog("clip.setGain", {{"clipId", c.text()}, {"gainDb", 12.0}})}}},
        {"clip mute",
         catalog("clip.mute", {{"clipId", c.text()}, {"muted", true}}),
         {R{catalog("clip.mute", {{"clipId", c.text()}, {"muted", false}})}}},
        {"an unparsable clip id", catalog("clip.rename", {{"clipId", "nope"}, {"name", "x"}}), {}},
        {"an effect inverse of no such effect",
         catalog("fx.remove", {{"target", "master"}, {"fxId", "nope"}}),
         {}},
        {"a key from master refused before its inverse matters",
         catalog("fx.add", {{"target", "master"}, {"fxId", "f"}, {"kind", "eq"}}),
         {R{catalog("fx.remove", {{"target", "master"}, {"fxId", "f"}})}}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(w.engine.inverse(k.command), k.want) << k.label;
}

TEST(PreviewRoutingInverse, SectionStartInSixEight) {
    PreviewWorld w;
    ASSERT_TRUE(w.accepted(cmd::ProjectSetTimeSig{6, 8}));
    // Set after the switch to 6/8, where a bar is 6 * 480 = 2880 ticks, so the start of bar index
    // 2 comes back unchanged as 5760. The name does change: "Verse" is returned as "VERSE", the
    // form the engine holds.
    ASSERT_TRUE(w.engine.applyForTesting(
        catalog("section.set", {{"sectionId", "s"}, {"name", "Verse"}, {"startTicks", 2 * 2880}})));
    EXPECT_EQ(w.engine.inverse(
                  catalog("section.set", {{"sectionId", "s"}, {"name", "x"}, {"startTicks", 0}})),
              (std::vector<StudioMockEngine::MockRestore>{StudioMockEngine::RestoreCommand{catalog(
                  "section.set", {{"sectionId", "s"}, {"name", "VERSE"}, {"startTicks", 5760}})}}));
}

TEST(PreviewRoutingInverse, ZoneRemovalUndoneWithEveryField) {
    PreviewWorld w;
    const std::string t = w.trackID(0).text();
    ASSERT_TRUE(ok(w, "device.add", {{"trackId", t}, {"deviceId", "s"}, {"kind", "sampler"}}));
    // The optional-looking fields are given distinct values, so a field left out of the restoring
    // command or swapped with another shows up in the comparison at the end.
    ASSERT_TRUE(ok(w, "device.zone.add",
                   {{"trackId", t},
                    {"deviceId", "s"},
                    {"zoneId", "z"},
                    {"sourceId", "mock-9"},
                    {"rootPitch", 62},
                    {"loPitch", 40},
                    {"hiPitch", 70},
                    {"gainDb", -3.5},
                    {"pan", 0.25}}));
    // A copy, to outlive the removal. back() is the sampler just added, since a new device goes to
    // the end of the track's list.
    const auto zones = w.track(0).devices.back().zones;
    ASSERT_TRUE(ok(w, "device.zone.remove", {{"trackId", t}, {"deviceId", "s"}, {"zoneId", "z"}}));
    EXPECT_TRUE(w.track(0).devices.back().zones.empty());
    ASSERT_TRUE(w.engine.undo());
    EXPECT_EQ(w.track(0).devices.back().zones, zones);
}

}  // namespace
}  // namespace velkor::engine_client
