// The routing JSON reader on reply fixtures: what it requires, what it
// tolerates, and that no reply makes it throw.
#include <gtest/gtest.h>

#include <random>

#include "velkor/engine_client/routing_records.hpp"

namespace velkor::engine_client {
namespace {

namespace R = StudioNodeRefs;
namespace RJ = StudioRoutingJSON;

// Json::parse throws on malformed text, so a typo in a fixture shows up as an exception from here
// and not as a reader result.
StudioRoutingState read_project(const char* text) {
    return RJ::parseProject(EngineJSON(Json::parse(text)));
}

// An id that is a string and an exactly spelled kind are required. Without a name the node takes
// its id, and without a gain it takes 0 dB.
TEST(RoutingReader, NodesNeedAnIdAndAKindAndTakeDefaults) {
    struct Case {
        const char* json;
        std::optional<StudioRouteNode> want;
    };
    using K = StudioRouteNodeKind;
    // Two spellings of the gain are read. gain_db wins when both are numbers (-1 over -6), and
    // gainDb steps in when gain_db is not a number (-6 over "x"). An effect of unknown kind is
    // dropped from the chain while its node stays.
    const std::vector<Case> cases{
        {R"({"id":"a","kind":"bus","name":"A","gain_db":-3})",
         StudioRouteNode{"a", K::bus, "A", -3, {}}},
        {R"({"id":"g","kind":"group"})", StudioRouteNode{"g", K::group, "g", 0, {}}},
        {R"({"id":"a","kind":"Bus"})", std::nullopt},
        {R"({"id":"a","kind":"send"})", std::nullopt},
        {R"({"kind":"bus"})", std::nullopt},
        {R"({"id":7,"kind":"bus"})", std::nullopt},
        {R"({"id":"a","kind":"bus","gain_db":-1,"gainDb":-6})",
         StudioRouteNode{"a", K::bus, "a", -1, {}}},
        {R"({"id":"a","kind":"bus","gain_db":"x","gainDb":-6})",
         StudioRouteNode{"a", K::bus, "a", -6, {}}},
        {R"({"id":"a","kind":"bus","fx":[{"id":"r","kind":"reverb"},{"id":"x","kind":"fuzz"}]})",
         StudioRouteNode{"a", K::bus, "a", 0, {{"r", StudioFxKind::reverb, {}, {}}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RJ::parseNode(EngineJSON(Json::parse(c.json))), c.want) << c.json;
}

TEST(RoutingReader, EdgesNeedEndsAndATapAndDefaultToUnity) {
    struct Case {
        const char* json;
        std::optional<StudioRouteEdge> want;
    };
    // The level is forgiving and the tap is not: a missing or non-numeric level reads as 1, but a
    // missing or misspelled tap loses the edge, as does an end that does not parse.
    const std::vector<Case> cases{
        {R"({"id":"e","from":"track.t","to":"bus.b","level":0.5,"tap":"pre"})",
         StudioRouteEdge{"e", R::track("t"), R::bus("b"), 0.5, StudioTap::pre}},
        {R"({"id":"e","from":"track.t","to":"master","tap":"post"})",
         StudioRouteEdge{"e", R::track("t"), R::master(), 1, StudioTap::post}},
        {R"({"id":"e","from":"track.t","to":"bus.b","level":"loud","tap":"post"})",
         StudioRouteEdge{"e", R::track("t"), R::bus("b"), 1, StudioTap::post}},
        {R"({"id":"e","from":"track.t","to":"bus.b"})", std::nullopt},
        {R"({"id":"e","from":"track.t","to":"bus.b","tap":"PRE"})", std::nullopt},
        {R"({"id":"e","from":"track.","to":"bus.b","tap":"pre"})", std::nullopt},
        {R"({"id":"e","from":"track.t","to":"Master","tap":"pre"})", std::nullopt},
        {R"({"from":"track.t","to":"bus.b","tap":"pre"})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RJ::parseEdge(EngineJSON(Json::parse(c.json))), c.want) << c.json;
}

TEST(RoutingReader, EffectsKeepNumericParamsAndAParseableKey) {
    struct Case {
        const char* json;
        std::optional<StudioFx> want;
    };
    using K = StudioFxKind;
    // Damage inside an effect costs only the damaged part. A true becomes 1, a text param is left
    // out, params given as an array read as none, and a sidechain that does not parse leaves the
    // effect unkeyed. Only a missing id or an unknown kind loses the effect itself.
    const std::vector<Case> cases{
        {R"({"id":"c","kind":"compressor","params":{"ratio":8,"bypass":true,"label":"x"},"sidechain":"bus.k"})",
         StudioFx{"c", K::compressor, {{"ratio", 8}, {"bypass", 1}}, R::bus("k")}},
        {R"({"id":"c","kind":"gate","sidechain":"master"})",
         StudioFx{"c", K::gate, {}, R::master()}},
        {R"({"id":"c","kind":"gate","sidechain":"track."})", StudioFx{"c", K::gate, {}, {}}},
        {R"({"id":"c","kind":"gate","sidechain":5,"params":[1]})", StudioFx{"c", K::gate, {}, {}}},
        {R"({"id":"c","kind":"flanger"})", std::nullopt},
        {R"({"id":"c","kind":"EQ"})", std::nullopt},
        {R"({"kind":"eq"})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RJ::parseFx(EngineJSON(Json::parse(c.json))), c.want) << c.json;
}

TEST(RoutingReader, ProjectChainsSitBesideTheRoutingObject) {
    // Tracks may name themselves by id or trackId. The last t1 replaces the chain of the first
    // instead of adding to it, so the limiter remains and the eq is gone. The track without an id
    // is skipped.
    const StudioRoutingState s = read_project(R"({
        "tracks":[{"id":"t1","fx":[{"id":"eq","kind":"eq"}]},
                  {"trackId":"t2","fx":[{"id":"d","kind":"delay"}]},
                  {"id":"t3","fx":[]},
                  {"id":"t4","fx":[{"kind":"eq"}]},
                  {"fx":[{"id":"x","kind":"eq"}]},
                  {"id":"t1","fx":[{"id":"l","kind":"limiter"}]}],
        "master":{"fx":[{"id":"lim","kind":"limiter"}]}})");
    EXPECT_TRUE(s.nodes.empty());
    EXPECT_TRUE(s.edges.empty());
    // Tracks t3 and t4 have no entry at all: one has an empty list, and the only effect of the
    // other lacks an id. Code that reads trackFx therefore cannot expect a key for each track.
    std::map<std::string, std::vector<StudioFx>> want{
        {"t1", {{"l", StudioFxKind::limiter, {}, {}}}},
        {"t2", {{"d", StudioFxKind::delay, {}, {}}}}};
    EXPECT_EQ(s.trackFx, want);
    EXPECT_EQ(s.masterFx, (std::vector<StudioFx>{{"lim", StudioFxKind::limiter, {}, {}}}));
}

TEST(RoutingReader, AListWithOneStrayElementReadsAsEmpty) {
    // The bare 3 is not an object, and that empties the whole node list, valid first node
    // included. This differs from an object that fails to parse, which is dropped alone.
    const StudioRoutingState s = read_project(R"({"routing":{
        "nodes":[{"id":"a","kind":"bus"}, 3],
        "edges":[{"id":"e","from":"bus.a","to":"master","tap":"post"}]}})");
    EXPECT_TRUE(s.nodes.empty());
    // The edge survives although its node bus.a was lost: the reader does not check an edge's ends
    // against the nodes.
    EXPECT_EQ(s.edges.size(), 1u);
}

TEST(RoutingReader, NodeMetersNeedAllThreeMembers) {
    // A null pointer is accepted and means no meters.
    EXPECT_TRUE(RJ::parseNodeMeters(nullptr).empty());
    // Row b lacks its rmsDb and row c has a text for its peak, so both are dropped. Node a comes
    // twice and the later row wins, giving -1 and -2.
    const EngineJSON m(Json::parse(R"({"nodes":[
        {"nodeId":"a","peakDb":-3,"rmsDb":-9},
        {"nodeId":"b","peakDb":-3},
        {"nodeId":"c","peakDb":"x","rmsDb":-9},
        {"nodeId":"a","peakDb":-1,"rmsDb":-2}]})"));
    const std::map<std::string, StudioChannelMeter> want{{"a", {-1, -2}}};
    EXPECT_EQ(RJ::parseNodeMeters(&m), want);
}

TEST(RoutingReader, ASnapshotWithoutAProjectIsNoGraph) {
    EXPECT_EQ(RJ::parseSnapshotText(R"({"seq":3})"), std::nullopt);
    EXPECT_EQ(RJ::parseSnapshotText(R"({"project":[1]})"), std::nullopt);
    EXPECT_EQ(RJ::parseSnapshotText("not json"), std::nullopt);
    EXPECT_EQ(RJ::parseSnapshotText("[1,2]"), std::nullopt);
    // An empty project is still a graph, only an empty one. Callers can tell it from nullopt,
    // which the replies above give for having no project object.
    EXPECT_EQ(RJ::parseSnapshotText(R"({"project":{}})"), StudioRoutingState{});
}

// Random values in every position the reader looks at, and random damage to
// a well-formed reply: the reader answers a value every time.
TEST(RoutingReader, FuzzedRepliesNeverThrow) {
    // The fixed seed makes a failing run repeatable. Both loops draw from this one generator, so
    // changing the first also changes the damage done in the second.
    std::mt19937 rng(41);
    // A lambda cannot call itself by name here, so it receives itself as the second argument.
    auto any = [&](int depth, auto& self) -> Json {
        // Below depth 2 only the five scalar cases can come up, which ends the recursion. Higher
        // up, two of the eight cases give objects and one an array.
        switch (rng() % (depth > 2 ? 5 : 8)) {
            case 0:
                return nullptr;
            case 1:
                // The half keeps this value from ever being whole, so fractions are covered here
                // and integers by case 4.
                return static_cast<double>(rng() % 200) - 100.5;
            case 2:
                return (rng() & 1) == 1;
            case 3: {
                // Words the reader accepts are mixed with ones it does not, so that some random
                // objects get past the first checks and reach the deeper parsing.
                static const std::vector<std::string> texts{
                    "bus", "group", "pre", "post", "eq", "master", "track.t", "bus.b", "", "é"};
                return texts[rng() % texts.size()];
            }
            case 4:
                return static_cast<int64_t>(rng() % 10);
            case 5:
            case 6: {
                Json o = Json::object();
                static const std::vector<std::string> keys{
                    "id",      "kind",   "name",   "gain_db", "gainDb",    "fx",    "from",
                    "to",      "tap",    "level",  "params",  "sidechain", "nodes", "edges",
                    "routing", "tracks", "master", "trackId", "project"};
                // Up to five members are drawn. A key drawn twice overwrites its earlier value, so
                // an object may end up smaller.
                for (int i = rng() % 6; i > 0; --i)
                    o[keys[rng() % keys.size()]] = self(depth + 1, self);
                return o;
            }
            default: {
                Json a = Json::array();
                for (int i = rng() % 4; i > 0; --i)
                    a.push_back(self(depth + 1, self));
                return a;
            }
        }
    };
    for (int i = 0; i < 3000; ++i) {
        Json project = any(0, any);
        // The braces make several statements one macro argument. Each comma inside stands within
        // parentheses; a bare one would split the argument.
        EXPECT_NO_THROW({
            (void)RJ::parseProject(EngineJSON(project));
            (void)RJ::parseSnapshotText(Json{{"project", project}}.dump());
            const EngineJSON m(Json{{"nodes", project}});
            (void)RJ::parseNodeMeters(&m);
        });
    }
    const std::string good =
        R"({"project":{"routing":{"nodes":[{"id":"a","kind":"bus","fx":[{"id":"c","kind":"gate","sidechain":"bus.a"}]}],)"
        R"("edges":[{"id":"e","from":"bus.a","to":"master","tap":"post","level":2}]},"tracks":[{"id":"t","fx":[{"id":"q","kind":"eq"}]}]}})";
    for (int i = 0; i < 3000; ++i) {
        // Starts from the intact text each round, so damage does not pile up over the rounds.
        std::string text = good;
        // Counting down to 0 inclusive overwrites one to four bytes. The literal has ten
        // characters, and index 10 picks its closing NUL, so a zero byte can land in the text too.
        // The byte 0x80 alone is not valid UTF-8.
        for (int k = rng() % 4; k >= 0; --k)
            text[rng() % text.size()] = "{}[]\",:0a\x80"[rng() % 11];
        EXPECT_NO_THROW((void)RJ::parseSnapshotText(text));
    }
}

}  // namespace
}  // namespace velkor::engine_client
