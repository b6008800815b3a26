// The JSON layer: typed reads of replies and the envelopes that go out.
#include <gtest/gtest.h>

#include "test_support.hpp"
#include "velkor/engine_client/engine_json.hpp"

namespace velkor::engine_client {
namespace {

using testing::TempDir;

// Checks replies coming in and envelopes going out. EngineJSON is given literal texts, and its
// reads answer empty when no key holds a fitting value. The client test runs the linked engine
// through a copied entry table whose command entry stores the envelope text in a global and then
// forwards it, so the sent text and the engine's reply can both be examined.
TEST(EngineJSON, RepliesThatAreNotObjectsReadAsEmpty) {
    for (std::string_view text : {"", "5", "[1,{}]", "not json", "\"s\"", "null", "true"}) {
        const auto j = EngineJSON::parse(text);
        EXPECT_TRUE(j.empty()) << text;
        EXPECT_FALSE(j.string({"a"})) << text;
        EXPECT_TRUE(j.array("a").empty()) << text;
    }
}

TEST(EngineJSON, RepliesNestedPastTheLimitReadAsEmpty) {
    // Deep enough to overflow the stack of a parser that recursed without a limit.
    constexpr std::size_t kDeep = 100'000;
    std::string objects;
    for (std::size_t i = 0; i < kDeep; ++i)
        objects += "{\"a\":";
    objects += "1" + std::string(kDeep, '}');
    for (const std::string& text :
         {objects, "{\"a\":" + std::string(kDeep, '[') + std::string(kDeep, ']') + "}",
          "{\"ok\":true,\"x\":" + std::string(128, '[') + std::string(128, ']') + "}"}) {
        const auto j = EngineJSON::parse(text);
        EXPECT_TRUE(j.empty()) << text.substr(0, 40);
        // "ok" stands before the deep part, yet it is not kept: a refused reply is dropped whole.
        // The outer object counts as a level, so 128 arrays make 129 and fail, while 127 make 128
        // and pass.
        EXPECT_FALSE(j.boolean({"ok"}));
    }
    // Just inside the limit the reply is read.
    const auto fits = EngineJSON::parse("{\"ok\":true,\"x\":" + std::string(127, '[') +
                                        std::string(127, ']') + "}");
    EXPECT_EQ(fits.boolean({"ok"}), true);
}

TEST(EngineJSON, TypedReadsFollowKeyOrderAndSkipOtherTypes) {
    const auto j = EngineJSON::parse(R"({
        "n": 2.9, "neg": -2.9, "t": true, "f": false, "digits": "12", "big": 1e300,
        "max": 18446744073709551615, "i63": 9223372036854775807, "s": "x",
        "mixed": [{"a": 1}, 3], "objs": [{"a": 1}, {"b": 2}], "nul": null, "obj": {"k": 1}
    })");
    // Fractions are cut toward zero (2.9 gives 2, -2.9 gives -2) and booleans read as 1 or 0.
    // Strings of digits are not converted, and numbers beyond int64_t give nothing instead of
    // being clamped.
    struct Int {
        const char* key;
        std::optional<int64_t> value;
    };
    for (const auto& c :
         {Int{"n", 2}, Int{"neg", -2}, Int{"t", 1}, Int{"f", 0}, Int{"digits", std::nullopt},
          Int{"big", std::nullopt}, Int{"max", std::nullopt}, Int{"i63", INT64_MAX},
          Int{"missing", std::nullopt}})
        EXPECT_EQ(j.int64({c.key}), c.value) << c.key;
    EXPECT_EQ(j.uint64({"max"}), UINT64_MAX);
    EXPECT_EQ(j.uint64({"neg"}), std::nullopt);
    EXPECT_EQ(j.number({"t"}), 1.0);
    EXPECT_EQ(j.number({"digits"}), std::nullopt);
    // Keys are tried in order and a value of the wrong type is passed over: "n" holds 2.9, so the
    // answer comes from "t".
    EXPECT_EQ(j.boolean({"n", "t"}), true);
    EXPECT_EQ(j.string({"n", "s"}), "x");
    EXPECT_EQ(j.string({"digits", "s"}), "12");
    // One element that is not an object empties the whole array.
    EXPECT_TRUE(j.array("mixed").empty());
    EXPECT_EQ(j.array("objs").size(), 2u);
    EXPECT_FALSE(j.dict("nul"));
    ASSERT_TRUE(j.dict("obj"));
    EXPECT_EQ(j.dict("obj")->int64({"k"}), 1);
    // whole refuses a fraction where int64 would cut it, but accepts 2.0 as 2.
    EXPECT_EQ(j.whole({"n"}), std::nullopt);
    EXPECT_EQ(EngineJSON::parse(R"({"c": 2.0})").whole({"c"}), 2);
}

// The envelope text as it reaches the engine.
std::vector<std::string> g_envelopes;
VelkorByteBuffer json_recording_command(VelkorEngineHandle h, VelkorByteBuffer env,
                                   VelkorCallStatus* st) {
    g_envelopes.emplace_back(reinterpret_cast<const char*>(env.data), env.length);
    return EngineLibrary::linked().entries().command(h, env, st);
}

TEST(EngineClient, SubmitSendsTheEnvelopeAndRefusesInvalidText) {
    EngineEntryPoints t = EngineLibrary::linked().entries();
    t.command = json_recording_command;
    EngineLibrary lib(t);
    TempDir dir;
    auto client = EngineClient::create(dir.package(), lib);
    ASSERT_TRUE(client);
    // Drops anything sent while the client was being created, so the counts below cover submit
    // alone.
    g_envelopes.clear();

    auto reply = (*client)->submit("transport.loop.clear", Json::object());
    ASSERT_TRUE(reply) << reply.error().description();
    ASSERT_EQ(g_envelopes.size(), 1u);
    const Json sent = Json::parse(g_envelopes[0]);
    EXPECT_EQ(sent, (Json{{"name", "transport.loop.clear"}, {"params", Json::object()}}));
    EXPECT_EQ(reply->boolean({"ok"}), true);

    // These bytes are not valid UTF-8, so writing the envelope fails before any call.
    auto bad = (*client)->submit("track.add", Json{{"trackId", "t"}, {"name", "\xff\xfe"}});
    ASSERT_FALSE(bad);
    EXPECT_NE(std::get_if<JsonWriteError>(&bad.error().error), nullptr);
    EXPECT_EQ(g_envelopes.size(), 1u);  // the engine was not called

    auto tool = (*client)->tool("studio_journal", Json{{"limit", 5}});
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->int64({"total"}));
}

}  // namespace
}  // namespace velkor::engine_client
