// The remote agent service: its addresses, the agent list, turns against the
// loopback endpoint and the registration.

#include <gtest/gtest.h>

#include "assistant_test_support.hpp"
#include "velkor/assistant/tarvix.hpp"
#include "velkor/assistant/tarvix_runtime.hpp"

using namespace velkor::assistant;
using namespace velkor::assistant::testing;
using nlohmann::json;

// The models and chat addresses drop trailing slashes before the path is added. The agents address
// instead replaces an ending of exactly /api/v1/openai/v1; with one more slash after it the ending
// no longer matches, and /api/v1/agents is appended to the whole base. A base of slashes alone, or
// one with blanks around it, gives no address at all.
TEST(TarvixConfig, AddressesFromTheBase) {
    struct Case {
        std::string base;
        std::optional<std::string> models, chat, agents;
    };
    const std::vector<Case> cases = {
        {"https://t.example/api/v1/openai/v1", "https://t.example/api/v1/openai/v1/models",
         "https://t.example/api/v1/openai/v1/chat/completions", "https://t.example/api/v1/agents"},
        {"https://t.example/x///", "https://t.example/x/models",
         "https://t.example/x/chat/completions", "https://t.example/x///api/v1/agents"},
        {"///", std::nullopt, std::nullopt, std::nullopt},
        {" https://t.example/v1 ", std::nullopt, std::nullopt, std::nullopt},
        {"https://t.example/api/v1/openai/v1/", "https://t.example/api/v1/openai/v1/models",
         "https://t.example/api/v1/openai/v1/chat/completions",
         "https://t.example/api/v1/openai/v1/api/v1/agents"},
        {"http://127.0.0.1:9/base", "http://127.0.0.1:9/base/models",
         "http://127.0.0.1:9/base/chat/completions", "http://127.0.0.1:9/base/api/v1/agents"},
    };
    // Keeps a missing address apart from an empty one, and compares as text so that a failure
    // prints both addresses.
    auto text = [](const std::optional<QUrl>& u) {
        return u ? std::optional<std::string>(u->toString().toStdString()) : std::nullopt;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(text(TarvixAgentCatalog::modelsURL(c.base)), c.models);
        EXPECT_EQ(text(TarvixConfig::normalizedURL(c.base, "/chat/completions")), c.chat);
        EXPECT_EQ(text(TarvixConfig::agentsURL(c.base)), c.agents);
    }
    // The default base is checked by scheme and path only, so its host can change without touching
    // this test. The path shows that the default ends in the part agentsURL replaces.
    const auto def = TarvixConfig::agentsURL(TarvixConfig::defaultBase());
    ASSERT_TRUE(def.has_value());
    EXPECT_EQ(def->scheme(), "https");
    EXPECT_EQ(def->path(), "/api/v1/agents");
}

// An entry needs a non-empty string id; without a name it is listed under its id, as "a" is. The
// list may be the top-level array or sit under data, and unreadable input gives an empty list. In
// the sorting row beta comes first in the input and last in the result; plain byte order would
// have put Alpha ahead of alpha.
TEST(TarvixAgentCatalog, ParsesEntriesAndSortsWithoutRegardToCase) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"four entries, one usable",
         R"({"data":[{"id":"a"},{"id":"","name":"x"},{"name":"n"},{"id":3}]})",
         {"a"}},
        {"empty data", R"({"data":[]})", {}},
        {"empty array", "[]", {}},
        {"top-level array",
         R"([{"id":"b1","name":"beta"},{"id":"a1","name":"alpha"},{"id":"a2","name":"Alpha"}])",
         {"alpha", "Alpha", "beta"}},
        {"data not objects", R"({"data":[1]})", {}},
        {"not JSON", "<html>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        for (const auto& a : TarvixAgentCatalog::parse(QByteArray::fromStdString(c.body)))
            names.push_back(a.name);
        EXPECT_EQ(names, c.names);
    }
}

// The key item is reached through a static accessor and so outlives a single test. It is deleted
// on both sides of each test, while the base fixture is still up, so that a key from one test
// cannot satisfy a test that expects none.
class TarvixTest : public AssistantEnv {
  protected:
    void SetUp() override {
        AssistantEnv::SetUp();
        TarvixKeychain::item().deleteItem();
    }
    void TearDown() override {
        TarvixKeychain::item().deleteItem();
        AssistantEnv::TearDown();
    }
    // The base address goes into the settings, not into the object under test.
    // TarvixCopilotBackend looks it up at each send: RefusalsCreateNoTurn changes it after the
    // backend is built and gets the new outcome.
    void pointAt(const EndpointDouble& e) {
        defaults->setValue(TarvixConfig::kBaseKey, QString::fromStdString(e.base_url()));
    }
    // Polls until the state is no longer running and returns that same document, so state and
    // events belong to one snapshot. The id must come from a successful send on b, because the
    // optional from pollIfKnown is dereferenced directly.
    json waitEnded(TarvixCopilotBackend& b, uint64_t id) {
        json doc;
        spin_until([&] {
            doc = json::parse(*b.pollIfKnown(id));
            return doc["state"] != "running";
        });
        return doc;
    }
};

// One catalog goes through all the steps, so each result must also replace what the step before
// left behind, including the error that the last table row clears.
TEST_F(TarvixTest, CatalogueFailuresAndAList) {
    EndpointDouble endpoint;
    pointAt(endpoint);
    TarvixAgentCatalog catalog(seam());
    catalog.refresh();
    // Without a key, refresh reports before it returns; no event loop has to run.
    EXPECT_EQ(catalog.error(), std::optional<std::string>("Add a Tarvix key to list agents."));
    EXPECT_FALSE(catalog.loading());
    EXPECT_TRUE(endpoint.requests().empty()) << "no key sends nothing";
    ASSERT_TRUE(TarvixKeychain::item().set("tv-key-123"));
    struct Case {
        Reply reply;
        std::optional<std::string> error;
        std::size_t agents;
    };
    // Status 402 has its own text, other failures name their code, and a valid but empty list
    // counts as an error too.
    std::vector<Case> cases = {
        {status_reply(402, "Payment Required", ""),
         "Tarvix billing wall (402): the key name must be in TARVIX_TRUSTED_KEY_NAMES.", 0},
        {status_reply(401, "Unauthorized", ""), "Tarvix returned HTTP 401.", 0},
        {json_reply(R"({"data":[]})"), "Tarvix returned no agents for this key.", 0},
        {json_reply(R"({"data":[{"id":"a","name":"A"}]})"), std::nullopt, 1},
    };
    for (auto& c : cases) {
        endpoint.script("/models", {c.reply});
        catalog.refresh();
        // The flag must be up as soon as refresh returns, or the wait below could end before the
        // request is answered.
        EXPECT_TRUE(catalog.loading());
        spin_until([&] { return !catalog.loading(); });
        EXPECT_EQ(catalog.error(), c.error);
        EXPECT_EQ(catalog.agents().size(), c.agents);
    }
    // A refresh without a key reports at once, even while another is loading.
    Reply held = json_reply(R"({"data":[{"id":"b"}]})");
    // The held reply keeps the request open, which leaves time to delete the key while it is under
    // way.
    held.held = true;
    endpoint.script("/models", {held});
    // The four rows sent one request each, so this is 4 + 1 = 5. The same number is checked at the
    // end to show that the refresh without a key added none.
    const std::size_t sent = endpoint.requests().size() + 1;
    catalog.refresh();
    spin_until([&] { return endpoint.requests().size() == sent; });
    // The key may go only after the request has reached the endpoint; deleted earlier, there might
    // be no request to hold.
    ASSERT_TRUE(TarvixKeychain::item().deleteItem());
    catalog.refresh();
    EXPECT_EQ(catalog.error(), std::optional<std::string>("Add a Tarvix key to list agents."));
    // Still true because of the first request, not the refresh that was just refused. The one
    // agent from the last table row is gone by now.
    EXPECT_TRUE(catalog.loading());
    EXPECT_TRUE(catalog.agents().empty());
    endpoint.release(5);
    spin_until([&] { return !catalog.loading(); });
    EXPECT_EQ(catalog.agents().size(), 1u) << "the request already sent still lands";
    EXPECT_EQ(endpoint.requests().size(), sent);

    // The last request is the held one. It was sent before the key was deleted, so it still
    // carries it.
    const auto req = endpoint.requests().back();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.target, "/v1/models");
    EXPECT_EQ(req.headers.at("authorization"), "Bearer tv-key-123");
}

// A locked keyring: the list shows it is loading and asks nothing until the
// keyring answers, then asks with the key it gives (or one saved meanwhile),
// or says a key is missing.
TEST_F(TarvixTest, ALockedKeyringHoldsTheCatalogueNotTheWindow) {
    // stored is what the keyring holds, savedMeanwhile a key set while the read is held, and sent
    // the key expected in the request; no value in sent means no request.
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        std::optional<std::string> savedMeanwhile;
        std::optional<std::string> sent;
    };
    const Case cases[] = {
        {"the stored key", "tv-late", std::nullopt, "tv-late"},
        {"a key saved meanwhile", "tv-late", "tv-saved", "tv-saved"},
        {"none stored", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndpointDouble endpoint;
        pointAt(endpoint);
        endpoint.script("/models", {json_reply(R"({"data":[{"id":"a","name":"A"}]})")});
        auto& item = TarvixKeychain::item();
        storedButUnread(item, "x");
        // Written straight to the store, not through item.set, so the value has to reach the
        // catalogue through the held read.
        if (c.stored) secrets.items[{item.account(), item.service()}] = *c.stored;
        else secrets.items.erase({item.account(), item.service()});
        secrets.holdReads = true;
        TarvixAgentCatalog catalog(seam());
        // Taken just before refresh, so the comparison below covers that call alone: a read made
        // inside it would block the caller on a locked keyring.
        const int reads = secrets.reads;
        catalog.refresh();
        EXPECT_EQ(secrets.reads, reads) << "nothing waits on the keyring";
        // Lets queued work run first; without this the empty request list could merely mean that
        // nothing had had its turn yet.
        QCoreApplication::processEvents();
        EXPECT_TRUE(catalog.loading());
        EXPECT_FALSE(catalog.error());
        EXPECT_TRUE(endpoint.requests().empty());
        // The held read still answers with tv-late afterwards, and that older value must not
        // displace tv-saved.
        if (c.savedMeanwhile) ASSERT_TRUE(item.set(*c.savedMeanwhile));
        secrets.answerHeldReads();
        secrets.holdReads = false;
        spin_until([&] { return !catalog.loading(); });
        if (c.sent) {
            ASSERT_EQ(endpoint.requests().size(), 1u);
            EXPECT_EQ(endpoint.requests().back().headers.at("authorization"), "Bearer " + *c.sent);
            EXPECT_EQ(catalog.agents().size(), 1u);
        } else {
            // The answer that nothing is stored ends the loading with the missing-key error, and
            // no request goes out without a key.
            EXPECT_TRUE(endpoint.requests().empty());
            EXPECT_EQ(catalog.error(), std::optional<std::string>("Add a Tarvix key to list agents."));
        }
        // The next row uses the same static item, so this row's key must not remain in it.
        item.deleteItem();
    }
}

TEST_F(TarvixTest, StreamedDeltasBecomeEventsAndHistory) {
    EndpointDouble endpoint;
    pointAt(endpoint);
    ASSERT_TRUE(TarvixKeychain::item().set("tv-key-123"));
    TarvixCopilotBackend backend;
    // Two replies, one for each send below. Of the seven pieces in the first, the comment, the
    // event line, the delta with only a role and the end mark give no event; the three texts
    // become events 0 to 2.
    endpoint.script("/chat/completions",
                    {sse({": comment\n", "event: x\n", text_chunk("one "), text_chunk("two "),
                          "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n",
                          text_chunk("three"), "data: [DONE]\n\n"}),
                     sse({"data: [DONE]\n\n"})});
    auto first = backend.send({"hello", StudioCopilotRoute::tarvix("agent-a", "Agent A"), {}});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, TarvixCopilotBackend::kFirstTurnID);
    json doc = waitEnded(backend, *first);
    EXPECT_EQ(doc["state"], "done");
    ASSERT_EQ(doc["events"].size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(doc["events"][i]["seq"], i);
    EXPECT_EQ(doc["turn_id"].get<uint64_t>(), *first);
    // The history holds one assistant message per turn, joined from the deltas with their blanks
    // as they came.
    EXPECT_EQ(backend.history("agent-a"), (std::vector<TarvixOpenAIMessage>{
                                              {"user", "hello"}, {"assistant", "one two three"}}));
    const json body = endpoint.requests().at(0).json();
    EXPECT_EQ(body["model"], "agent-a");
    EXPECT_EQ(body["stream"], true);
    EXPECT_EQ(body["user"], "velkor-studio");
    EXPECT_EQ(endpoint.requests().at(0).headers.at("authorization"), "Bearer tv-key-123");

    // No deltas: done without events; the history still gains the exchange.
    auto second = backend.send({"again", StudioCopilotRoute::tarvix("agent-a"), {}});
    EXPECT_EQ(*second, *first + 1);
    doc = waitEnded(backend, *second);
    EXPECT_EQ(doc["state"], "done");
    EXPECT_TRUE(doc["events"].empty());
    EXPECT_EQ(backend.history("agent-a").size(), 4u);
    // The second request carries the first question, its answer and the new question, 3 messages.
    // The new exchange enters the history only when the turn ends, which makes the 4 above.
    EXPECT_EQ(endpoint.requests().at(1).json()["messages"].size(), 3u);
    // This backend gave out no turn 1. The empty optional and false tell a caller that the id is
    // not its own, which differs from a turn that failed.
    EXPECT_EQ(backend.pollIfKnown(1), std::nullopt);
    EXPECT_FALSE(backend.cancelIfKnown(1));
}

// Each step removes the cause of the refusal before it: the wrong route, then the missing key,
// then the base address. The errors come back from send itself, so there is no turn to poll for
// them.
TEST_F(TarvixTest, RefusalsCreateNoTurn) {
    TarvixCopilotBackend backend;
    EXPECT_EQ(backend.send({"x", StudioCopilotRoute::local(), {}}).error().code, 400);
    EXPECT_EQ(backend.send({"x", StudioCopilotRoute::tarvix("a"), {}}).error().description,
              "Add a Tarvix key in Vantorel settings first.");
    ASSERT_TRUE(TarvixKeychain::item().set("tv-key-123"));
    // The key is now present, so the refusal can come only from the base, which gives no address.
    defaults->setValue(TarvixConfig::kBaseKey, "///");
    EXPECT_EQ(backend.send({"x", StudioCopilotRoute::tarvix("a"), {}}).error().description,
              "The Tarvix base URL is not valid.");
    // Three refused sends have not used even the first id.
    EXPECT_EQ(backend.pollIfKnown(TarvixCopilotBackend::kFirstTurnID), std::nullopt);
}

TEST_F(TarvixTest, FailedAnswersAndCaps) {
    EndpointDouble endpoint;
    pointAt(endpoint);
    // The 401 row puts this same string in its body, so the endpoint echoes exactly the stored key
    // and the event must show ••• in its place.
    const std::string key = "tv-key-123";
    ASSERT_TRUE(TarvixKeychain::item().set(key));
    TarvixCopilotBackend backend;
    struct Case {
        const char* name;
        Reply reply;
        std::string state;
        std::optional<std::string> message;  // the one turn_error, or none: no events
        std::size_t history;                 // messages remembered after the turn
    };
    // Ten bytes past the cap. Blanks are no valid JSON either, so the exact message in the table
    // shows that the length decided the outcome.
    const std::string big(TarvixCopilotBackend::kReplyCap + 10, ' ');
    // The head promises 5000 bytes but the body is one short chunk and the connection then closes,
    // so the transfer breaks after a delta has already been delivered.
    Reply cut = sse({text_chunk("partial")});
    cut.head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: 5000\r\n"
        "Connection: close\r\n\r\n";
    std::vector<Case> cases = {
        {"402 with a short body", status_reply(402, "Payment Required", "no billing"), "failed",
         "Tarvix Agent A returned HTTP 402. The Tarvix key name must be allow-listed in "
         "TARVIX_TRUSTED_KEY_NAMES. no billing",
         0},
        {"500 empty", status_reply(500, "Internal Server Error", ""), "failed",
         "Tarvix Agent A returned HTTP 500. ", 0},
        {"an echoed key is masked", status_reply(401, "Unauthorized", "bad key " + key), "failed",
         "Tarvix Agent A returned HTTP 401. bad key •••", 0},
        {"an error body past 16,384 bytes is cut",
         status_reply(500, "Internal Server Error", std::string(20000, 'e')), "failed",
         "Tarvix Agent A returned HTTP 500. " + std::string(16384, 'e'), 0},
        {"a whole reply with empty content",
         json_reply(R"({"choices":[{"message":{"content":""}}]})"), "done", std::nullopt, 0},
        {"a whole reply past the cap", json_reply(big), "failed",
         "Tarvix chat failed: the reply is longer than 2000000 bytes.", 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one backend and one agent; without this the count at the end of a row
        // would include earlier exchanges.
        backend.clearHistory();
        endpoint.script("/chat/completions", {c.reply});
        auto id = backend.send({"hi", StudioCopilotRoute::tarvix("agent-a", "Agent A"), {}});
        ASSERT_TRUE(id.has_value());
        const json doc = waitEnded(backend, *id);
        EXPECT_EQ(doc["state"], c.state);
        // A failed row has the error as its single event, since no text came before it; a row
        // without a message must have no events at all.
        if (c.message) {
            ASSERT_EQ(doc["events"].size(), 1u);
            EXPECT_EQ(doc["events"][0]["type"], "turn_error");
            EXPECT_EQ(doc["events"][0]["message"], *c.message);
        } else {
            EXPECT_TRUE(doc["events"].empty());
        }
        // Zero in each row, also for the whole reply with empty content that ends as done. A
        // stream that ends without deltas differs: StreamedDeltasBecomeEventsAndHistory expects
        // its exchange to be kept.
        EXPECT_EQ(backend.history("agent-a").size(), c.history);
    }
    // Cut mid-body: the text so far stays, then the failure.
    endpoint.script("/chat/completions", {cut});
    auto id = backend.send({"hi", StudioCopilotRoute::tarvix("agent-a", "Agent A"), {}});
    const json doc = waitEnded(backend, *id);
    EXPECT_EQ(doc["state"], "failed");
    ASSERT_EQ(doc["events"].size(), 2u);
    EXPECT_EQ(doc["events"][0]["text"], "partial");
    // Only the start is compared, because the rest describes how the transfer broke.
    EXPECT_TRUE(doc["events"][1]["message"].get<std::string>().starts_with("Tarvix chat failed: "));
    // A late cancel of a failed turn changes nothing.
    EXPECT_TRUE(backend.cancelIfKnown(*id));
    spin_until([&] { return true; });
    EXPECT_EQ(json::parse(*backend.pollIfKnown(*id))["state"], "failed");
}

TEST_F(TarvixTest, CancelsTwoTurnsAtOnceAndKeepsFortyMessages) {
    EndpointDouble endpoint;
    pointAt(endpoint);
    ASSERT_TRUE(TarvixKeychain::item().set("tv-key-123"));
    TarvixCopilotBackend backend;
    // Three pieces in each reply, so one released piece leaves both turns running with a single
    // event.
    Reply held = sse({text_chunk("a"), text_chunk("b"), "data: [DONE]\n\n"});
    held.held = true;
    endpoint.script("/chat/completions", {held, held});
    auto one = backend.send({"x", StudioCopilotRoute::tarvix("agent-a"), {}});
    auto two = backend.send({"y", StudioCopilotRoute::tarvix("agent-b"), {}});
    // Both requests must be in before any piece is released, or the two pieces might not be shared
    // between the turns.
    endpoint.wait_requests(2);
    endpoint.release(2);  // one piece for each
    spin_until([&] {
        return json::parse(*backend.pollIfKnown(*one))["events"].size() == 1 &&
               json::parse(*backend.pollIfKnown(*two))["events"].size() == 1;
    });
    // Cancelling keeps the event that had arrived and adds no error event. The other turn is
    // untouched and runs on to done.
    EXPECT_TRUE(backend.cancelIfKnown(*one));
    const json cancelled = waitEnded(backend, *one);
    EXPECT_EQ(cancelled["state"], "cancelled");
    EXPECT_EQ(cancelled["events"].size(), 1u);
    endpoint.release(10);
    EXPECT_EQ(waitEnded(backend, *two)["state"], "done");
    // A cancelled turn leaves neither its question nor its partial text; the finished one leaves a
    // question and an answer.
    EXPECT_TRUE(backend.history("agent-a").empty());
    EXPECT_EQ(backend.history("agent-b").size(), 2u);

    // Twenty-one exchanges with one agent keep the last forty messages.
    std::vector<Reply> replies;
    for (int i = 0; i < 21; ++i)
        replies.push_back(
            json_reply(R"({"choices":[{"message":{"content":"r)" + std::to_string(i) + R"("}}]})"));
    endpoint.script("/chat/completions", replies);
    // Each turn ends before the next is sent, so question i meets reply i and the history grows in
    // order.
    for (int i = 0; i < 21; ++i) {
        auto id =
            backend.send({"q" + std::to_string(i), StudioCopilotRoute::tarvix("agent-c"), {}});
        waitEnded(backend, *id);
    }
    const auto h = backend.history("agent-c");
    // 21 exchanges make 42 messages. The oldest two, q0 and its reply, are dropped, so the list
    // still begins with a user message, q1, and ends with r20.
    ASSERT_EQ(h.size(), 40u);
    EXPECT_EQ(h.front(), (TarvixOpenAIMessage{"user", "q1"}));
    EXPECT_EQ(h.back(), (TarvixOpenAIMessage{"assistant", "r20"}));
}

TEST(TarvixRegistration, StableNames) {
    velkor::chat::ChatAgent a;
    a.id = QUuid("1A2B3C4D-0000-4000-8000-000000000000");
    struct Case {
        std::string name, id;
    };
    // Letters become lower case, each run of other characters becomes one dash, and dashes at the
    // ends go. "My Agent #1!" gives my-agent-1, a name with nothing left gives agent, and the
    // non-ASCII first letter of the third is lost. The first eight digits of the id follow, which
    // keeps agents with equal names apart.
    for (const auto& c : std::vector<Case>{{"My Agent #1!", "velkor-my-agent-1-1a2b3c4d"},
                                           {" - - ", "velkor-agent-1a2b3c4d"},
                                           {"Ärger", "velkor-rger-1a2b3c4d"}}) {
        a.name = c.name;
        EXPECT_EQ(TarvixRegistrationService::stableAgentID(a), c.id);
    }
}

TEST_F(TarvixTest, RegistrationSendsSeventeenMembers) {
    EndpointDouble endpoint;
    // With this ending the agents address replaces it. The endpoint's own base already ends in
    // /v1, hence the target /v1/api/v1/agents below.
    defaults->setValue(TarvixConfig::kBaseKey,
                       QString::fromStdString(endpoint.base_url() + "/api/v1/openai/v1"));
    velkor::ai_settings::LLMProviderSettings settings;
    settings.setPrimaryModel("granite");
    settings.setPrimaryProvider(velkor::ai_settings::LLMProvider::ollama);
    velkor::chat::ChatAgent agent = velkor::chat::ChatAgent::blankTemplate();
    agent.name = "Bass Coach";
    agent.summary = "Low end";
    // Emptied so that the body has to carry the defaults, 0.7 and 600.
    agent.temperature.reset();
    agent.maxTokens.reset();
    // Fails locally with code 401 and sends nothing: request 0 below is the one made after the key
    // is set.
    auto refused = await_result(TarvixRegistrationService::registerAgent(agent, settings, seam()));
    EXPECT_EQ(refused.error().code, 401);
    ASSERT_TRUE(TarvixKeychain::item().set("tv-key-123"));

    // Used in order by the three registrations that follow: accepted with an id, refused, and
    // accepted without an id.
    endpoint.script("api/v1/agents",
                    {json_reply(R"({"id":"reg-1"})"),
                     status_reply(409, "Conflict", "taken by tv-key-123"), json_reply("[]")});
    auto done = await_result(TarvixRegistrationService::registerAgent(agent, settings, seam()));
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->tarvixAgentID, std::optional<std::string>("reg-1"));
    const auto req = endpoint.requests().at(0);
    EXPECT_EQ(req.target, "/v1/api/v1/agents");
    const json body = req.json();
    // Eight members are compared by value below; the count also catches one added or lost among
    // the rest.
    EXPECT_EQ(body.size(), 17u);
    EXPECT_EQ(body["name"], TarvixRegistrationService::stableAgentID(agent));
    EXPECT_EQ(body["avatar"], "\U0001F39B\uFE0F");
    // Built from the agent's name. The model in the next check likewise comes from the settings,
    // where granite was set as primary.
    EXPECT_EQ(body["systemPrompt"], "You are Bass Coach, a Velkor's Music Studio agent.");
    EXPECT_EQ(body["model"], "granite");
    EXPECT_EQ(body["temperature"], 0.7);
    EXPECT_EQ(body["maxTokens"], 600);
    EXPECT_EQ(body["tools"], json::array());
    EXPECT_EQ(body["capabilities"], json({"generate_music", "list_available_models"}));

    // The endpoint's own text is passed on with the key masked, as for a failed turn.
    auto failed = await_result(TarvixRegistrationService::registerAgent(agent, settings, seam()));
    EXPECT_EQ(failed.error().code, 409);
    EXPECT_EQ(failed.error().description, "Tarvix registration failed: taken by •••");

    // An id the agent already has takes the place of the derived name in the request. The reply []
    // names no id, so the existing one is returned.
    agent.tarvixAgentID = "kept-name";
    auto kept = await_result(TarvixRegistrationService::registerAgent(agent, settings, seam()));
    EXPECT_EQ(kept->tarvixAgentID, std::optional<std::string>("kept-name"));
    EXPECT_EQ(endpoint.requests().at(2).json()["name"], "kept-name");
}

// Registering while the keyring is locked waits for the key, not the window:
// nothing is sent until the keyring answers, then the stored key is.
TEST_F(TarvixTest, ALockedKeyringHoldsTheRegistrationNotTheWindow) {
    EndpointDouble endpoint;
    defaults->setValue(TarvixConfig::kBaseKey,
                       QString::fromStdString(endpoint.base_url() + "/api/v1/openai/v1"));
    endpoint.script("api/v1/agents", {json_reply(R"({"id":"reg-late"})")});
    velkor::ai_settings::LLMProviderSettings settings;
    velkor::chat::ChatAgent agent = velkor::chat::ChatAgent::blankTemplate();
    agent.name = "Late Key";
    auto& item = TarvixKeychain::item();
    storedButUnread(item, "x");
    // Differs from the value given to storedButUnread, so the header checked at the end shows that
    // the key came from the held read.
    secrets.items[{item.account(), item.service()}] = "tv-late";
    secrets.holdReads = true;
    const int reads = secrets.reads;
    auto pending = TarvixRegistrationService::registerAgent(agent, settings, seam());
    EXPECT_EQ(secrets.reads, reads) << "nothing waits on the keyring";
    // Queued work gets its turn, and the future must still be open with nothing sent.
    QCoreApplication::processEvents();
    EXPECT_FALSE(pending.isFinished());
    EXPECT_TRUE(endpoint.requests().empty());
    secrets.answerHeldReads();
    secrets.holdReads = false;
    auto done = await_result(pending);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->tarvixAgentID, std::optional<std::string>("reg-late"));
    ASSERT_EQ(endpoint.requests().size(), 1u);
    EXPECT_EQ(endpoint.requests().back().headers.at("authorization"), "Bearer tv-late");
    item.deleteItem();
}

TEST_F(TarvixTest, ATurnWithoutBytesForTheTimeOutFails) {
    EndpointDouble endpoint;
    pointAt(endpoint);
    ASSERT_TRUE(TarvixKeychain::item().set("tv-key-123"));
    // Declared before the backend, which holds a pointer to it, so it is destroyed after the
    // backend.
    velkor::foundation::VirtualScheduler clock;
    TarvixCopilotBackend::Seams seams;
    seams.scheduler = &clock;
    TarvixCopilotBackend backend(seams);
    Reply stream = sse({text_chunk("a"), text_chunk("b")});
    stream.held = true;
    endpoint.script("/chat/completions", {stream});
    auto id = backend.send({"hi", StudioCopilotRoute::tarvix("agent-a"), {}});
    // The request must be under way before the clock moves, so that the 200 seconds count against
    // this turn.
    endpoint.wait_requests(1);
    clock.advance(200);
    endpoint.release(1);  // bytes at 200 s: the time-out now runs from here
    // The piece has to be seen by the backend before the clock moves again, or the time-out would
    // not yet have restarted.
    spin_until([&] { return json::parse(*backend.pollIfKnown(*id))["events"].size() == 1; });
    // 499 seconds since the send but 299 since the last bytes, so the turn is still running. One
    // more second makes 300 and ends it.
    clock.advance(299);
    QCoreApplication::processEvents();
    EXPECT_EQ(json::parse(*backend.pollIfKnown(*id))["state"], "running");
    clock.advance(1);
    const json doc = waitEnded(backend, *id);
    EXPECT_EQ(doc["state"], "failed");
    // The error comes last because the text received earlier keeps its place before it.
    EXPECT_EQ(doc["events"].back()["message"],
              "Tarvix chat failed: no answer arrived for 300 seconds.");
    endpoint.release(10);
}
