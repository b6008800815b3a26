// The turn interface's settings, routes and persona, and the back ends.

#include <gtest/gtest.h>

#include "assistant_test_support.hpp"
#include "scripted_backend.hpp"
#include "velkor/assistant/copilot_backends.hpp"
#include "velkor/assistant/tarvix.hpp"

using namespace velkor::assistant;
using namespace velkor::assistant::testing;

// Pins down small contracts of the assistant's settings, routes, persona and disabled back end,
// then drives the router end to end. The routed tests move a scripted engine into the router but
// keep a reference to it, so they can set its answers and read what reached it. The remote side
// talks to an endpoint double, found through the stored base address and key.
TEST(VantorelConfig, TrimsSpacesAndTabsButNotLineBreaks) {
    // A lone tab trims to nothing and counts as a missing model, just as the single space below
    // counts as a missing address.
    EXPECT_FALSE(VantorelConfig::isConfigured("http://h/v1", "\t"));
    EXPECT_TRUE(VantorelConfig::isConfigured("http://h/v1\n", "m"));
    EXPECT_FALSE(VantorelConfig::isConfigured(" ", "m"));
}

TEST(StudioCopilotRoute, DisplayNamesTakePartInEquality) {
    // Both routes carry the id "a", so a comparison by id alone would fail here.
    EXPECT_NE(StudioCopilotRoute::tarvix("a", "A"), StudioCopilotRoute::tarvix("a"));
    EXPECT_EQ(StudioCopilotRoute::tarvix("a", "A"), StudioCopilotRoute::tarvix("a", "A"));
    EXPECT_NE(StudioCopilotRoute::tarvix("a"), StudioCopilotRoute::local());
    EXPECT_EQ(StudioCopilotRoute::local(), StudioCopilotRoute::local());
}

TEST(VantorelPersona, TheEmbeddedAvatarDecodesOnceAndJunkGivesNone) {
    // Stops the test here when there is no picture, because the next line dereferences the
    // optional.
    ASSERT_TRUE(VantorelPersona::avatar().has_value());
    EXPECT_EQ(VantorelPersona::avatar()->size(), QSize(48, 48));
    // Equal addresses show that both calls return the same stored object, not a fresh decode.
    EXPECT_EQ(&VantorelPersona::avatar(), &VantorelPersona::avatar());
    EXPECT_EQ(VantorelPersona::decodeAvatar("bm90IGEgcGljdHVyZQ=="), std::nullopt);
    EXPECT_EQ(VantorelPersona::examples().size(), 3u);
}

TEST(DisabledCopilotBackend, RefusesTurnsAndAnswersEmptyPolls) {
    DisabledCopilotBackend b;
    EXPECT_FALSE(b.isAvailable());
    EXPECT_EQ(b.send({"hi", {}, {}}).error().description, kCopilotUnavailable);
    // No turn was ever started, yet polling id 42 succeeds with an empty JSON object, not an
    // error.
    EXPECT_EQ(*b.poll(42), "{}");
    // The call itself succeeds; the false inside says nothing was undone.
    EXPECT_EQ(*b.undo(), false);
}

class RoutedBackendTest : public AssistantEnv {};

TEST_F(RoutedBackendTest, RoutesEachRequestAndAsksTheRemoteSideFirst) {
    auto local = std::make_unique<ScriptedBackend>();
    // Taken before the move below: ownership passes to the router, but the object keeps its
    // address, so this stays valid while `routed` lives.
    ScriptedBackend& engine = *local;
    engine.nextID = 7;
    engine.polls[7] = {std::string(R"({"state":"done"})")};
    RoutedCopilotBackend routed(std::move(local));
    // A remote route never reaches the engine, even when it fails.
    auto refused = routed.send({"hi", StudioCopilotRoute::tarvix("agent-a"), {}});
    ASSERT_FALSE(refused.has_value());
    // Neither key nor endpoint has been set yet, and this is the answer to the missing key.
    EXPECT_EQ(refused.error(),
              (CopilotFailure{"Tarvix", 401, "Add a Tarvix key in Vantorel settings first."}));
    EXPECT_TRUE(engine.sent.empty());
    // A local route goes to the engine; its ids are polled there.
    EXPECT_EQ(*routed.send({"hi", StudioCopilotRoute::local(), std::string("persona")}), 7u);
    // Index 0, since the refused remote turn left no entry.
    EXPECT_EQ(engine.sent.at(0).systemPromptOverride, std::optional<std::string>("persona"));
    EXPECT_EQ(*routed.poll(7), R"({"state":"done"})");
    EXPECT_EQ(engine.polled, std::vector<uint64_t>{7});
    // A remote turn's id is answered by the remote side alone.
    EndpointDouble endpoint;
    endpoint.script("/chat/completions", {sse({"data: [DONE]\n\n"})});
    defaults->setValue(TarvixConfig::kBaseKey, QString::fromStdString(endpoint.base_url()));
    ASSERT_TRUE(TarvixKeychain::item().set("tv-key-123"));
    auto remote = routed.send({"hi", StudioCopilotRoute::tarvix("agent-a"), {}});
    ASSERT_TRUE(remote.has_value());
    // Remote ids lie above 2^63 = 9223372036854775808, far from the engine's 7, so an id alone can
    // tell the two sides apart.
    EXPECT_GT(*remote, uint64_t(1) << 63);
    EXPECT_TRUE(routed.poll(*remote).has_value());
    EXPECT_TRUE(routed.cancel(*remote).has_value());
    // The one entry is the earlier poll of 7.
    EXPECT_EQ(engine.polled.size(), 1u);
    EXPECT_TRUE(engine.cancelled.empty());
    TarvixKeychain::item().deleteItem();
}

TEST_F(RoutedBackendTest, AFailedEngineClearKeepsTheRemoteHistory) {
    auto local = std::make_unique<ScriptedBackend>();
    ScriptedBackend& engine = *local;
    RoutedCopilotBackend routed(std::move(local));
    EndpointDouble endpoint;
    endpoint.script("/chat/completions", {sse({text_chunk("hello"), "data: [DONE]\n\n"})});
    defaults->setValue(TarvixConfig::kBaseKey, QString::fromStdString(endpoint.base_url()));
    ASSERT_TRUE(TarvixKeychain::item().set("tv-key-123"));
    auto id = routed.send({"hi", StudioCopilotRoute::tarvix("agent-a"), {}});
    ASSERT_TRUE(id.has_value());
    // The reply arrives after `send` has returned, so wait until the history holds both the
    // message and the answer.
    spin_until([&] { return routed.tarvix().history("agent-a").size() == 2; });
    engine.clearResult =
        std::unexpected(CopilotFailure{"Engine", 0, "cannot clear while a turn is running"});
    EXPECT_FALSE(routed.clearHistory().has_value());
    // Holds only if the remote history is left alone until the engine has agreed to clear.
    EXPECT_EQ(routed.tarvix().history("agent-a").size(), 2u);
    // A default-made `expected` holds success, so the same call now clears both sides.
    engine.clearResult = {};
    EXPECT_TRUE(routed.clearHistory().has_value());
    EXPECT_TRUE(routed.tarvix().history("agent-a").empty());
    TarvixKeychain::item().deleteItem();
}
