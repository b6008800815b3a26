// The chat view's presenter over the real stores and the real bridge, whose
// child is the back-end double with scripted "ask_velkor" answers: what a
// send stores and what it asks for (history window, agent configuration,
// flags, overrides), where a late reply goes, the failure texts, overlapping
// sends answered in reverse, the reply row, the scroll timers, and the
// conversation's own overrides.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

#include "backend_rig.hpp"
#include "chat_stores_rig.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/chat/view/chat_view_presenter.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/handoff/studio_coordinator.hpp"

namespace velkor::chat::view {
namespace {

using backend::BackendViewModel;
using backend::DownloadManager;
namespace bt = backend::testing;

// Sets the limit to 10000 in place of wait_until's default, for the popover, which has to finish
// opening first.
bool shell_wait(const std::function<bool()>& done) { return bt::wait_until(done, 10000); }

ChatMessage roleMessage(ChatMessage::Role role, std::string content) {
    ChatMessage m;
    m.role = role;
    m.content = std::move(content);
    return m;
}

// The stores, the bridge over the double (started unless told) and one view presenter.
class ChatSend : public ChatStoresRig {
  protected:
    // Builds from the bottom up: the bridge is given pointers to the toasts and downloads, and the
    // view to the bridge and coordinator. With `run` false the bridge is not started and has no
    // client, which suits tests that change the stores or the bridge by hand. A second call
    // replaces the lot, so the old view and bridge must be gone by then.
    void start(const std::string& scenario, bool run = true) {
        fake = std::make_unique<bt::DoubleRig>(scenario);
        toasts = std::make_unique<foundation::ToastManager>(foundation::random_uuid_source(),
                                                            &clock->clock);
        downloads = std::make_unique<DownloadManager>(home.path().toStdString(), &clock->clock);
        bridge = std::make_unique<BackendViewModel>(BackendViewModel::Seams{
            bt::double_host(*fake, home.path().toStdString()), &clock->clock, toasts.get(),
            downloads.get()});
        if (run) {
            bridge->start({});
            // The client appears some time after start() returns, and a send before that would
            // find no back end. If the wait fails, start() ends here and `view` stays null.
            ASSERT_TRUE(bt::wait_until([&] { return bridge->hasClient(); }));
        }
        coordinator = std::make_unique<handoff::StudioCoordinator>(QStringList{});
        view = makeView();
    }
    // Makes one more copy of the chat view over the same stores, bridge and clock, so two copies
    // see the same conversation and the same request. The caller owns it. viewShown() goes last,
    // when the presenter has been given what it works on.
    std::unique_ptr<ChatViewPresenter> makeView() {
        auto v = std::make_unique<ChatViewPresenter>();
        v->setScheduler(&clock->clock);
        v->setSettings(settings.get());
        v->setAgentStore(agents.get());
        v->setConversationStore(conversations.get());
        v->setBackend(bridge.get());
        v->setCoordinator(coordinator.get());
        v->viewShown();
        return v;
    }
    void TearDown() override {
        // The presenters go first, as they point at the bridge, the coordinator and the stores.
        // The bridge stops before the toasts, downloads and double it was given go away. It may be
        // null already: the test that streams in several ways drops it itself.
        view.reset();
        second.reset();
        if (bridge) bridge->stop();
        bridge.reset();
        coordinator.reset();
        downloads.reset();
        toasts.reset();
        fake.reset();
        ChatStoresRig::TearDown();
    }
    // The "ask_velkor" requests the double read so far, parameters as JSON.
    std::vector<nlohmann::json> asked() const {
        // Parses the double's input afresh on each call, so the list grows over the test and waits
        // compare with a running total. The total runs on when the bridge is restarted over the
        // same double, and begins again when start() makes a new one.
        std::vector<nlohmann::json> out;
        for (const auto& line : fake->input()) {
            auto j = nlohmann::json::parse(line);
            if (j.value("method", "") == "ask_velkor") out.push_back(j["params"]);
        }
        return out;
    }
    // Waits for at least `n`; a test that has to rule out a further request compares
    // asked().size() itself.
    bool waitAsked(std::size_t n) {
        return bt::wait_until([&] { return asked().size() >= n; });
    }
    void send(const QString& text) {
        // Goes through the input text as typing would, so trimming, clearing and the check for
        // blank text are part of what is tested.
        view->inputText()->setText(text);
        view->sendMessage();
    }
    // Returns a copy as the conversation stands now. A result kept in a variable does not follow
    // later edits, which lets a test compare before and after.
    std::optional<Conversation> find(const QUuid& id) const {
        for (const auto& c : conversations->conversations())
            if (c.id == id) return c;
        return std::nullopt;
    }
    // A conversation that is gone counts as 0 messages, the same as an empty one; use find() to
    // tell them apart.
    std::size_t messagesIn(const QUuid& id) const {
        auto c = find(id);
        return c ? c->messages.size() : 0;
    }
    // Waits for the conversation to hold `n` messages.
    bool waitMessages(const QUuid& id, std::size_t n) {
        return bt::wait_until([&] { return messagesIn(id) >= n; });
    }
    QByteArray file() const {
        // The store may still hold changes back, so they are flushed before reading. A file that
        // cannot be opened reads as empty.
        conversations->flush();
        QFile f(conversations->fileURL());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The conversations file, ids and clock readings (which differ each run)
    // read as placeholders.
    std::string storedFile() const {
        QString stored = QString::fromUtf8(file());
        stored.replace(QRegularExpression("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"),
                       "<id>");
        // The captures put the key and the white space back, so only the number changes:
        // "createdAt": 12.5 becomes "createdAt": <time>. Differences in layout therefore still
        // show in a comparison.
        stored.replace(QRegularExpression(R"re("(timestamp|createdAt|updatedAt)"(\s*):(\s*)[-0-9.eE+]+)re"),
                       R"re("\1"\2:\3<time>)re");
        return stored.toStdString();
    }
    void release(bool reversed = false) {
        // Asks the double, over the same bridge, to let its held answers go, in the order asked or
        // reversed, and waits for that call. It needs a running client. asked() filters by method,
        // so this call is not counted as a chat request.
        bt::wait_for(bridge->call(reversed ? "__release_reversed" : "__release", std::nullopt, 30));
    }

    // Declared in the order of need: what a member points at stands above it.
    std::unique_ptr<bt::DoubleRig> fake;
    std::unique_ptr<foundation::ToastManager> toasts;
    std::unique_ptr<DownloadManager> downloads;
    std::unique_ptr<BackendViewModel> bridge;
    std::unique_ptr<handoff::StudioCoordinator> coordinator;
    std::unique_ptr<ChatViewPresenter> view, second;
};

// Each row opens a new conversation, fills it, sends one text and checks the request and then the
// stored exchange. The double answers each request alike, so the rows differ only in what was
// there before.
TEST_F(ChatSend, TheHistoryWindowAndTheParametersAsSent) {
    start("on ask_velkor result {\"text\":\"ok\"}\n");
    struct Row {
        const char* name;
        int before;      // user and assistant messages already there
        bool withSystem; // a system message among them
        std::size_t history;
    };
    // The last number counts the new message too. With 5 before and a system note, the note is
    // dropped and 5 + 1 = 6 go; with 29 before, 30 are cut to 20.
    const Row rows[] = {
        {"an empty conversation sends the message alone", 0, false, 1},
        {"19 before: 20 go whole", 19, false, 20},
        {"29 before: the last 20", 29, false, 20},
        {"system messages never go", 5, true, 6},
    };
    // Counts requests across the rows, since asked() keeps the earlier ones.
    std::size_t n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        conversations->createNewConversation(kProducer);
        // Even numbers are the user's and odd ones the assistant's, so the content tells where the
        // window begins.
        for (int i = 0; i < r.before; ++i)
            conversations->addMessage(roleMessage(
                i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user, "m" + std::to_string(i)));
        if (r.withSystem)
            conversations->addMessage(roleMessage(ChatMessage::Role::system, "system note"));
        const QUuid here = currentID();
        // Spaces and line breaks at both ends must be trimmed from the request, from the history
        // and from the stored message.
        send("  \n the newest \t\n");
        EXPECT_EQ(view->inputText()->text(), "");
        ASSERT_TRUE(waitAsked(++n));
        const auto p = asked().back();
        EXPECT_EQ(p["message"], "the newest");
        ASSERT_EQ(p["history"].size(), r.history);
        EXPECT_EQ(p["history"].back(), (nlohmann::json{{"role", "user"}, {"content", "the newest"}}));
        // The window is 19 earlier messages and the new one. With 19 before it begins at m0; with
        // 29 before at m10, so m10 to m28 and the new message make 20.
        if (r.before > 0 && r.history == 20)
            EXPECT_EQ(p["history"].front()["content"], "m" + std::to_string(r.before - 19));
        for (const auto& h : p["history"]) EXPECT_NE(h["role"], "system");
        const ChatAgent producer = agents->selectedAgent();
        // The expected configuration comes from the agent's own encoder with the same settings, so
        // the test holds the request to that encoder and does not repeat its fields.
        EXPECT_EQ(p["agent_config"], nlohmann::json::parse(producer.asRPCConfig(*settings).encode()));
        // The user message was stored before the request left, then the reply.
        ASSERT_TRUE(waitMessages(here, std::size_t(r.before) + (r.withSystem ? 1 : 0) + 2));
        const auto stored = find(here)->messages;
        // The reply is last and the user's message stands just before it, whatever the row put in
        // front.
        EXPECT_EQ(stored[stored.size() - 2].content, "the newest");
        EXPECT_EQ(stored.back().content, "ok");
        EXPECT_EQ(stored.back().role, ChatMessage::Role::assistant);
        EXPECT_EQ(stored.back().speakerAgentID, std::optional<QUuid>(kProducer));
    }
}

// A request has four keys that are present each time; an override key joins them only when there
// is a value to send. The rows vary agent, setting and the conversation's own toggles, and compare
// the rest of the request with the exact set expected.
TEST_F(ChatSend, AutoGenerationAndTheOverrideKeysOnlyWhenSet) {
    start("on ask_velkor result {\"text\":\"ok\"}\n");
    // Its tools and its own values are cleared, so the row that uses it expects no generation and
    // no override key at all.
    ChatAgent toolless = customAgent("Toolless");
    toolless.enabledToolIDs.clear();
    toolless.temperature.reset();
    toolless.maxTokens.reset();
    toolless.topP.reset();
    ChatAgent tuned = customAgent("Tuned");
    tuned.temperature = 0.3;
    tuned.maxTokens = 256;
    tuned.topP = 0.9;
    // The store has to know both agents before a row can select them by id.
    agents->upsert(toolless);
    agents->upsert(tuned);
    struct Row {
        const char* name;
        QUuid agent;
        bool allowSetting;
        std::function<void(ChatViewPresenter&)> overrides;
        bool allowSent;
        nlohmann::json keys;  // the override keys expected, nothing else
    };
    const Row rows[] = {
        {"tools and the setting on", kProducer, true, [](ChatViewPresenter&) {}, true, {}},
        {"the setting off", kProducer, false, [](ChatViewPresenter&) {}, false, {}},
        {"on, but an agent without tools", toolless.id, true, [](ChatViewPresenter&) {}, false, {}},
        {"the agent's own values", tuned.id, false, [](ChatViewPresenter&) {}, false,
         {{"temperature_override", 0.3}, {"max_tokens_override", 256}, {"top_p_override", 0.9}}},
        {"the toggle at 0.70 over the agent's 0.3", tuned.id, false,
         [](ChatViewPresenter& v) {
             // The toggle replaces the temperature alone: 0.7 goes out in place of 0.3, while the
             // agent's token limit and top_p are still sent.
             v.setUseTemperatureOverride(true);
             v.setTemperatureOverride(0.70);
         },
         false, {{"temperature_override", 0.7}, {"max_tokens_override", 256}, {"top_p_override", 0.9}}},
        {"a blank prompt override sends nothing", kProducer, false,
         [](ChatViewPresenter& v) {
             // Trimming leaves nothing of this text, so the key must be missing, not present with
             // an empty value.
             v.setUsePromptOverride(true);
             v.setPromptOverride(" \n ");
         },
         false, {}},
        {"a prompt override is sent trimmed", tuned.id, false,
         [](ChatViewPresenter& v) {
             // The conversation's prompt joins the agent's own values and displaces none of them.
             v.setUsePromptOverride(true);
             v.setPromptOverride("  be brief \n");
         },
         false,
         {{"custom_system_prompt", "be brief"}, {"temperature_override", 0.3},
          {"max_tokens_override", 256}, {"top_p_override", 0.9}}},
    };
    std::size_t n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        agents->selectAgent(r.agent);
        settings->setAllowAutoGeneration(r.allowSetting);
        // Comes after selectAgent, because choosing an agent can set the override values anew and
        // would undo what the row sets.
        r.overrides(*view);
        send("go");
        ASSERT_TRUE(waitAsked(++n));
        auto p = asked().back();
        // True needs both the setting and an agent with tools: the first row has both, the second
        // lacks the setting, the third the tools.
        EXPECT_EQ(p["allow_auto_generation"], r.allowSent);
        // What is left once the four regular keys are out is exactly the override keys, so a
        // surplus key fails the comparison as well.
        for (const char* k : {"message", "history", "allow_auto_generation", "agent_config"}) p.erase(k);
        // A row written with {} holds a null JSON value, which is not equal to an empty object, so
        // it is turned into one first.
        EXPECT_EQ(p, r.keys.is_null() ? nlohmann::json::object() : r.keys) << p.dump();
        ASSERT_TRUE(waitMessages(currentID(), 2));
        // The toggles would otherwise carry over into the next row.
        view->resetConversationOverrides();
    }
}

// Text made of white space alone is refused before anything is stored or sent, and stays in the
// field. A send with real text clears the field.
TEST_F(ChatSend, BlankInputSendsNothingAndKeepsItsText) {
    start("on ask_velkor result {\"text\":\"ok\"}\n");
    // Taken before the attempts, so the later comparison shows that not a byte of the file
    // changed.
    const QByteArray before = file();
    const auto count = conversations->currentConversation()->messages.size();
    for (const QString& text : {QString(""), QString("   "), QString(" \n\t\n ")}) {
        send(text);
        EXPECT_EQ(view->inputText()->text(), text);
    }
    // Nothing marks the absence of a request, so the test gives a stray one 50 ms to arrive before
    // it looks.
    QTest::qWait(50);
    EXPECT_TRUE(asked().empty());
    EXPECT_EQ(conversations->currentConversation()->messages.size(), count);
    EXPECT_EQ(file(), before);
}

// The reply goes to the conversation and agent it was asked from, whatever the user did since.
TEST_F(ChatSend, ALateReplyFindsItsConversationOrIsDropped) {
    // "hold" keeps the answers back until release(), which gives each row time to change something
    // while its request is under way.
    start("on ask_velkor hold\non ask_velkor result {\"text\":\"late\"}\n");
    struct Row {
        const char* name;
        std::function<void(const QUuid& asked)> meanwhile;
        bool dropped;
    };
    QUuid other;
    const Row rows[] = {
        {"switch to another conversation",
         [&](const QUuid&) {
             clock->advance(1);
             conversations->createNewConversation(kProducer);
             other = currentID();
         },
         false},
        {"switch the agent", [&](const QUuid&) { agents->selectAgent(kEngineer); }, false},
        {"delete the conversation",
         [&](const QUuid& a) { conversations->deleteConversation(*find(a)); }, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        agents->selectAgent(kProducer);
        conversations->createNewConversation(kProducer);
        const QUuid a = currentID();
        // The rows share one double, so the wait has to count from what was asked before this row.
        const std::size_t askedBefore = asked().size();
        send("question");
        // The double must have read the question before the row interferes; otherwise the change
        // could come before the request instead of during it.
        ASSERT_TRUE(waitAsked(askedBefore + 1));
        r.meanwhile(a);
        // The conversation the user is on after the change; the reply must not move them away from
        // it.
        const QUuid looking = currentID();
        // Counts messages over the whole store, so a reply that landed in a wrong conversation is
        // noticed wherever it went. The first count is taken after the change, so a deleted
        // conversation's messages are already out of it.
        auto total = [&] {
            std::size_t n = 0;
            for (const auto& c : conversations->conversations()) n += c.messages.size();
            return n;
        };
        const std::size_t before = total();
        clock->advance(1);
        release();
        ASSERT_TRUE(bt::wait_until([&] { return !bridge->isThinking(); }));
        // A condition that is never true makes this a plain wait that still runs the event loop. A
        // reply delivered just after the request ended would show up in it.
        bt::wait_until([] { return false; }, 50);
        EXPECT_EQ(currentID(), looking) << "the user's conversation stays open";
        if (r.dropped) {
            // The late reply must not bring the deleted conversation back.
            EXPECT_FALSE(find(a));
            EXPECT_EQ(total(), before) << "no reply anywhere";
            continue;
        }
        const auto answered = find(a);
        ASSERT_TRUE(answered);
        // Exactly the question and its reply.
        ASSERT_EQ(answered->messages.size(), 2u);
        EXPECT_EQ(answered->messages[1].content, "late");
        EXPECT_EQ(answered->messages[1].speakerAgentID, std::optional<QUuid>(kProducer));
        EXPECT_EQ(conversations->conversations().front().id, a) << "A moves first";
        // When the change led to another conversation, that one must still be empty, as the reply
        // belongs to A.
        if (looking != a) EXPECT_TRUE(find(looking)->messages.empty());
    }
}

// Four answers of the back end, each used once and in this order, and the text the bridge makes of
// each: a tool report, a list instead of an object, an object without "text", and an empty "text".
TEST_F(ChatSend, FailuresStoreTheBridgesTexts) {
    start("on ask_velkor next {\"text\":\"Done.\",\"tool_calls\":[{\"tool_name\":\"generate_music\","
          "\"result\":{\"success\":true,\"track_id\":\"t1\"}},{\"tool_name\":\"set_bpm\",\"result\":"
          "{\"success\":false,\"error\":\"no\"}}]}\n"
          "on ask_velkor next [1,2]\n"
          "on ask_velkor next {\"reply\":\"x\"}\n"
          "on ask_velkor next {\"text\":\"\"}\n");
    const std::string tools = "\n\n\u2728 Tool Execution:\n";
    // The tool report is appended to the answer's own text. The success is named with its track
    // id, the failure by the tool's name with its error indented on the next line.
    const std::string replies[] = {
        "Done." + tools + "\u2713 Generated music (ID: t1)\n\u2717 set_bpm failed\n  Error: no\n",
        "Invalid response format",
        "Received response but no text field",
        "No response text",
    };
    const QUuid here = currentID();
    std::size_t n = 0;
    for (const std::string& want : replies) {
        SCOPED_TRACE(want);
        send("q");
        // A send adds the question and the stored text, so the count goes 2, 4, 6, 8 in the one
        // conversation.
        n += 2;
        ASSERT_TRUE(waitMessages(here, n));
        EXPECT_EQ(find(here)->messages.back().content, want);
    }
}

TEST_F(ChatSend, AnErrorAnswerAndATimeOutAreStoredAsTheReply) {
    start("on ask_velkor error {\"code\":-32000,\"message\":\"model crashed\"}\n");
    send("q");
    const QUuid here = currentID();
    ASSERT_TRUE(waitMessages(here, 2));
    // rfind with position 0 looks at the start alone, so this tests for a prefix. The rest of the
    // text may vary as long as it holds the server's message, checked next.
    EXPECT_EQ(find(here)->messages.back().content.rfind("Chat failed: ", 0), 0u)
        << find(here)->messages.back().content;
    EXPECT_NE(find(here)->messages.back().content.find("model crashed"), std::string::npos);

    // The running child was started with the old script, so the bridge is stopped and started to
    // bring in the new one. The double keeps its list of requests, hence the wait for 2 below.
    fake->setScenario("on ask_velkor silent\n");
    bridge->stop();
    bridge->start({});
    ASSERT_TRUE(bt::wait_until([&] { return bridge->hasClient(); }));
    send("q2");
    // The clock must not move until the request is out, or the time that passes would not count
    // towards its limit.
    ASSERT_TRUE(waitAsked(2));
    // The limit is 300 s of virtual time. At 299.9 there are three messages (question, failure,
    // question); 0.2 more makes 300.1 and the time-out text becomes the fourth. The short real
    // wait lets an early failure come through.
    clock->advance(299.9);
    bt::wait_until([] { return false; }, 30);
    EXPECT_EQ(messagesIn(here), 3u);
    clock->advance(0.2);
    ASSERT_TRUE(waitMessages(here, 4));
    EXPECT_EQ(find(here)->messages.back().content, "Chat failed: Backend request timed out.");
}

// The message is stored before the bridge is tried, so it survives in the file. The refusal goes
// to the bridge's status text and not into the conversation, and no child process is run for it.
TEST_F(ChatSend, WithoutABackEndTheMessageIsKeptWithoutAReply) {
    start("", false);
    const QUuid here = currentID();
    send("hello?");
    bt::wait_until([] { return false; }, 50);
    ASSERT_EQ(messagesIn(here), 1u);
    EXPECT_EQ(find(here)->messages[0].content, "hello?");
    EXPECT_EQ(bridge->statusMessage(), "Backend not available");
    EXPECT_EQ(fake->rpcRuns(), 0);
    EXPECT_TRUE(file().contains("hello?"));
}

// The scripted answers are handed out in the order asked but written in reverse. Each reply must
// be matched by its request and not by its order of arrival or by the conversation that is open.
TEST_F(ChatSend, OverlappingSendsAnsweredInReverseKeepTheirOwnReplies) {
    start("on ask_velkor hold\non ask_velkor next {\"text\":\"first answer\"}\n"
          "on ask_velkor next {\"text\":\"second answer\"}\n");
    conversations->createNewConversation(kProducer);
    const QUuid a = currentID();
    send("first");
    // The first question has to be read before the second is sent, so that "first answer" falls to
    // it.
    ASSERT_TRUE(waitAsked(1));
    clock->advance(1);
    conversations->createNewConversation(kProducer);
    const QUuid b = currentID();
    send("second");
    ASSERT_TRUE(waitAsked(2));
    release(true);
    ASSERT_TRUE(waitMessages(a, 2) && waitMessages(b, 2));
    EXPECT_EQ(find(a)->messages[1].content, "first answer");
    EXPECT_EQ(find(b)->messages[1].content, "second answer");
}

// Follows one exchange through its life: sent from a suggestion, answered, its question edited,
// its reply deleted, with the file checked after each change.
TEST_F(ChatSend, SuggestionEditAndDelete) {
    start("on ask_velkor result {\"text\":\"sure\"}\n");
    conversations->createNewConversation(kEngineer);
    agents->selectAgent(kEngineer);
    EXPECT_TRUE(view->showsEmptyState());
    // No message and no typed text, so there is nothing to extract from.
    EXPECT_FALSE(view->canGenerate());
    // Goes out without passing through the input field.
    view->sendSuggestion("How do I sidechain a kick?");
    ASSERT_TRUE(waitAsked(1));
    EXPECT_EQ(asked()[0]["message"], "How do I sidechain a kick?");
    const QUuid here = currentID();
    ASSERT_TRUE(waitMessages(here, 2));
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_TRUE(view->canGenerate());
    EXPECT_EQ(find(here)->messages[1].speakerAgentID, std::optional<QUuid>(kEngineer));

    // A copy from before the edit. The id, the time stamp and the whole second message are
    // compared with it, so the edit may change the content of one message and nothing else.
    const auto before = find(here)->messages;
    view->editMessage(before[0].idText(), "edited text");
    auto after = find(here)->messages;
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].content, "edited text");
    EXPECT_EQ(after[0].id, before[0].id);
    EXPECT_EQ(after[0].timestamp, before[0].timestamp);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(asked().size(), 1u) << "an edit is not answered again";
    EXPECT_TRUE(file().contains("edited text"));

    // Deletes the reply alone; the question stays and the file loses the reply's text.
    view->deleteMessage(before[1].idText());
    ASSERT_EQ(find(here)->messages.size(), 1u);
    EXPECT_FALSE(file().contains("sure"));
}

// The rows follow every change of the conversation and of its writers'
// records as insertions, removals and changed rows at the rows concerned,
// never a reset, the model consistent throughout.
TEST_F(ChatSend, TheRowsFollowByInsertionsRemovalsAndChangedRowsNeverAReset) {
    // No back end is needed, since the steps change the stores directly.
    start("", false);
    conversations->createNewConversation(kEngineer);
    agents->selectAgent(kEngineer);
    auto* rows = view->messages();
    // Checks the model's consistency as its signals come and reports a broken rule as a Qt
    // warning.
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Warning);
    std::vector<std::string> seen;
    // Writes a signal as text with both ends included, so "insert 0-1" means two rows.
    auto range = [](const char* kind, int first, int last) {
        return std::string(kind) + " " + std::to_string(first) + "-" + std::to_string(last);
    };
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int f, int l) {
        seen.push_back(range("insert", f, l));
    });
    QObject::connect(rows, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int f, int l) {
        seen.push_back(range("remove", f, l));
    });
    QObject::connect(rows, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
        seen.push_back(range("change", a.row(), b.row()));
    });
    // No step expects a move or a reset. They are recorded so that either one would break the
    // comparison.
    QObject::connect(rows, &QAbstractItemModel::rowsMoved, [&] { seen.push_back("move"); });
    QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { seen.push_back("reset"); });
    auto add = [&](ChatMessage::Role role, std::string text) {
        conversations->addMessage(roleMessage(role, std::move(text)));
    };
    // Looks the id up when the step runs, so a row number means the row at that moment, after the
    // steps before it.
    auto idOf = [&](int row) { return conversations->currentConversation()->messages[size_t(row)].idText(); };
    const QUuid first = currentID();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expected;  // the model's signals, in order
    };
    // The steps build on each other. Three messages are added and the first is deleted, which
    // leaves "two, edited" and "three" as rows 0 and 1 for the renaming and for the change of
    // conversation.
    const Step steps[] = {
        {"the first message", [&] { add(ChatMessage::Role::user, "one"); }, {"insert 0-0"}},
        {"two more, one by one", [&] { add(ChatMessage::Role::assistant, "two"); add(ChatMessage::Role::user, "three"); },
         {"insert 1-1", "insert 2-2"}},
        {"the middle one edited", [&] { view->editMessage(idOf(1), "two, edited"); }, {"change 1-1"}},
        {"the first one deleted", [&] { view->deleteMessage(idOf(0)); }, {"remove 0-0"}},
        {"the writer's record renamed",
         [&] {
             // The copy keeps its id, so upsert replaces the stored record. The user's row changes
             // as well as the agent's, because both carry the record of the conversation's agent.
             ChatAgent renamed = *agents->agent(kEngineer);
             renamed.name = "Mix Engineer";
             agents->upsert(renamed);
         },
         {"change 0-0", "change 1-1"}},
        {"another conversation opened",
         [&] {
             // The two old rows go as one range, then the new message comes in as its own row. The
             // empty conversation in between brings no signal.
             conversations->createNewConversation(kEngineer);
             add(ChatMessage::Role::user, "elsewhere");
         },
         {"remove 0-1", "insert 0-0"}},
        {"the first one opened again",
         [&] { conversations->setCurrentConversation(find(first)); },
         {"remove 0-0", "insert 0-1"}},
    };
    for (const auto& step : steps) {
        seen.clear();
        step.act();
        EXPECT_EQ(seen, step.expected) << step.what;
        // The right signals could still leave wrong rows, so the rows are compared with the store
        // after each step as well.
        const auto& messages = conversations->currentConversation()->messages;
        ASSERT_EQ(rows->rows().size(), messages.size()) << step.what;
        for (size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(rows->rows()[i].message, messages[i]) << step.what << " row " << i;
            EXPECT_EQ(rows->rows()[i].agent->name, agents->agent(kEngineer)->name) << step.what;
        }
    }
    // Reads through data() as a view does, while the loop above looked at the rows directly.
    EXPECT_EQ(rows->data(rows->index(0), MessageListModel::AgentRole).value<ChatAgent>().name,
              "Mix Engineer");
}

// The reply row in two copies of the view, over the double's streamed pieces.
TEST_F(ChatSend, TheReplyRowStreamsInBothCopiesAndLeavesWithTheRequest) {
    // Writes one scripted progress line. A piece carries the whole reply so far and not just the
    // addition, as "Hel" and then "Hello" show.
    auto note = [](const char* text) {
        return std::string(R"(on ask_velkor progress {"id":"c","stage":"chat_partial","percent":0,"message":")") +
               text + "\"}\n";
    };
    start("on ask_velkor hold\n" + note("Hel") + note("Hello") +
          "on ask_velkor result {\"text\":\"Hello there\"}\n");
    // The second copy is made before the send, so it sees the request begin.
    second = makeView();
    EXPECT_FALSE(view->showsReplyRow());
    send("hi");
    ASSERT_TRUE(waitAsked(1));
    // The request's state is in the shared bridge, so the copy that did not send shows the row
    // too.
    EXPECT_TRUE(view->showsReplyRow() && second->showsReplyRow());
    EXPECT_EQ(view->partialReply(), "") << "the typing indicator until the first piece";
    std::vector<QString> seen;
    QObject::connect(second.get(), &ChatViewPresenter::replyChanged,
                     [&] { seen.push_back(second->partialReply()); });
    // Lets more than a frame pass since the row appeared, so the first piece need not wait for the
    // next frame.
    clock->advance(1);
    release();
    ASSERT_TRUE(waitMessages(currentID(), 2));
    EXPECT_FALSE(view->showsReplyRow() || second->showsReplyRow()) << "the row leaves with the request";
    // Runs what is still waiting for a frame, so the last recorded text is the cleared one.
    clock->advance(1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "Hel") << "the first piece shows at once";
    EXPECT_EQ(seen.back(), "");
    EXPECT_EQ(view->partialReply(), "");
    // Once the row is gone, the stored message takes its place in both copies, with the record of
    // the agent that answered.
    for (auto* v : {view.get(), second.get()}) {
        ASSERT_EQ(v->messages()->rowCount(), 2);
        EXPECT_EQ(v->messages()->rows()[1].message.content, "Hello there");
        EXPECT_EQ(v->messages()->rows()[1].agent->id, kProducer);
    }
}

// A long streamed reply, pieces with quotes, escapes and non-ASCII text,
// leaves the conversations file exactly as recorded (ids and clock readings,
// which differ each run, read as placeholders): the pieces only show, the
// answer alone is stored.
TEST_F(ChatSend, AStreamedReplyStoresTheRecordedFile) {
    // Sends 400 growing pieces before the answer; none of their text may reach the file.
    std::string scenario = "on ask_velkor hold\n";
    std::string so_far;
    for (int i = 0; i < 400; ++i) {
        // The text is already escaped for JSON, because it is pasted into the script line as it
        // stands. The first match wins: 0 gives the quoted q, 5 gives the accented word, and 35,
        // which both tests would take, gives the quoted q.
        so_far += i % 7 == 0 ? "\\\"q\\\" " : i % 5 == 0 ? "caf\u00e9 \\n" : "beat ";
        scenario += R"(on ask_velkor progress {"id":"c","stage":"chat_partial","percent":0,"message":")" +
                    so_far + "\"}\n";
    }
    scenario += "on ask_velkor result {\"text\":\"Here is the \\\"groove\\\":\\n\u266a caf\u00e9 at 120 BPM\"}\n";
    start(scenario);
    // The quotes and the line break in the question test the escaping of the user's side of the
    // file.
    send("Make it \"swing\"\nplease");
    ASSERT_TRUE(waitAsked(1));
    release();
    ASSERT_TRUE(waitMessages(currentID(), 2));
    // Work still scheduled on the virtual clock runs before the file is read.
    clock->advance(1);
    // Only the stored side is rewritten, so the recorded file must itself hold <id> and <time> in
    // those places. A change to the file's layout needs a new recording.
    QFile recorded(VELKOR_CHAT_TEST_DATA "/conversations_after_streamed_reply.json");
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    EXPECT_EQ(storedFile(), QString::fromUtf8(recorded.readAll()).toStdString());
}

// One stream, its pieces written line by line, each line in two writes with
// a pause between (so they come one by one), all in one write, or held and
// let go together while the view turns or waits: the conversations file ends
// the same, byte for byte, and the view showed pieces in their order, the
// newest last.
TEST_F(ChatSend, OneStreamStoresTheSameFileHoweverItsPiecesComeAndFold) {
    // The script and the texts to be shown are built side by side: `pieces` takes the escaped
    // form, `texts` the decoded one.
    std::string pieces;
    std::vector<QString> texts;
    std::string so_far;
    for (int i = 0; i < 40; ++i) {
        // The note sign is written as a JSON escape and the accented letter as plain UTF-8, so
        // both ways of writing non-ASCII text are read.
        so_far += i % 7 == 0 ? "\\\"q\\\" " : i % 5 == 0 ? "caf\u00e9 \\n" : i % 3 == 0 ? "\\u266a " : "beat ";
        // Every other piece as the Python back end spaces it.
        pieces += i % 2 ? R"(on ask_velkor progress {"id":"c","stage":"chat_partial","percent":0,"message":")" +
                              so_far + "\"}\n"
                        : R"(on ask_velkor progress {"id": "c", "stage": "chat_partial", "percent": 2.5, "message": ")" +
                              so_far + "\"}\n";
        // Putting quotes around the piece makes it a JSON string; the parser then gives the text
        // the view should show.
        auto decoded = nlohmann::json::parse("\"" + so_far + "\"").get<std::string>();
        texts.push_back(QString::fromStdString(decoded));
    }
    const std::string answer =
        "on ask_velkor result {\"text\":\"Here is the \\\"groove\\\":\\n\u266a caf\u00e9 at 120 BPM\"}\n";
    struct Way {
        const char* what;
        const char* flag;   // the double's way of writing the answer
        bool held;          // written only once let go
    };
    const Way ways[] = {
        {"each line in two writes, a pause between", "split", false},
        {"line by line", nullptr, false},
        {"all in one write", "joined", false},
        {"held, let go together", nullptr, true},
        {"held, let go in one write", "joined", true},
    };
    std::optional<std::string> first;
    // Kept for the whole test, so no folder is removed while a later round runs.
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // A store of its own each time, over a folder of its own.
        folders.push_back(std::make_unique<QTemporaryDir>());
        // The old store points into the old file store, so it goes before that one is replaced.
        conversations.reset();
        files = std::make_unique<library::FileStore>(*defaults, folders.back()->filePath("Data"),
                                                     [](const std::string&) {});
        conversations = std::make_unique<ConversationStore>(files.get(), nullptr,
                                                            [](const std::string&) {});
        conversations->load(agents->selectedAgentID());
        std::string scenario;
        // The flag comes before the pieces in the script; a way without one leaves the double's
        // usual writing.
        if (way.flag) scenario += std::string("on ask_velkor ") + way.flag + "\n";
        if (way.held) scenario += "on ask_velkor hold\n";
        start(scenario + pieces + answer);
        std::vector<QString> shown;
        // The start and the end of a request also report a change, with empty text; only real
        // pieces are kept here.
        QObject::connect(view.get(), &ChatViewPresenter::replyChanged, [&] {
            if (!view->partialReply().isEmpty()) shown.push_back(view->partialReply());
        });
        send("Make it \"swing\"\nplease");
        if (way.held) {
            ASSERT_TRUE(waitAsked(1));
            release();
        }
        // The view's frames pass as the pieces come.
        ASSERT_TRUE(bt::wait_until([&] {
            // The frame timer runs on the virtual clock, so pieces that wait for a frame show only
            // if the test moves it. One frame passes with each look at the condition.
            clock->advance(ChatViewPresenter::frameInterval);
            return messagesIn(currentID()) >= 2;
        }));
        clock->advance(1);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), texts.back()) << "the newest piece shows last";
        // The search goes on from the last match, so pieces may be skipped but not go back: texts
        // 1, 4, 9 pass, 4 then 1 does not. The pieces only grow, so no text occurs twice.
        auto at = texts.begin();
        for (const QString& s : shown) {
            at = std::find(at, texts.end(), s);
            ASSERT_NE(at, texts.end()) << "a piece shown out of order or never sent: " << s.toStdString();
        }
        const std::string stored = storedFile();
        EXPECT_NE(stored.find("caf\u00e9 at 120 BPM"), std::string::npos) << "the answer is stored";
        // The first way sets the reference and the other four are compared with it.
        if (!first) first = stored;
        else EXPECT_EQ(stored, *first);
        // The next round replaces the stores, and start() the double and the toasts, so the view
        // and the bridge that point at them must be gone before that.
        view.reset();
        bridge->stop();
        bridge.reset();
    }
    // The last store goes while its folder is still there.
    conversations.reset();
}

// However fast the pieces come, the view shows the newest at most once a
// frame; the start and the end of a request show at once; each shown change
// and each stored message schedules exactly one scroll, 0.05 s later.
TEST_F(ChatSend, PiecesShowAtMostOnceAFrameAndEachChangeScrollsOnce) {
    // No back end runs; the test sets the bridge's state by hand and so decides when each piece
    // comes.
    start("", false);
    QSignalSpy shown(view.get(), &ChatViewPresenter::replyChanged);
    QSignalSpy scrolls(view.get(), &ChatViewPresenter::scrollToBottom);
    clock->advance(1);  // the first scroll after the view appeared
    EXPECT_EQ(scrolls.count(), 1);
    // The scroll that belongs to the view's appearance is out of the count from here on.
    scrolls.clear();
    const double frame = ChatViewPresenter::frameInterval;
    // The counts are totals since the beginning, not per step. A step acts, moves the clock and
    // then compares.
    struct Step {
        const char* name;
        std::function<void()> act;
        double advance;      // then the clock moves this far
        int shownAfter;      // replyChanged so far
        const char* text;    // what the row shows
    };
    // In figures: the start makes 1; three pieces inside one frame leave it at 1 with the row
    // still empty; the frame's end makes 2 and shows "abc", so "a" and "ab" are never shown.
    const Step steps[] = {
        {"the request starts: at once", [&] { bridge->setIsThinking(true); }, 0, 1, ""},
        {"three pieces in one frame", [&] {
             bridge->setPartialReply("a");
             bridge->setPartialReply("ab");
             bridge->setPartialReply("abc");
         }, 0, 1, ""},
        {"...shown once, the newest, a frame later", [] {}, frame, 2, "abc"},
        {"a piece a frame after: at once", [&] {
             // A full frame lies between "abc" and this piece, so it need not wait and the count
             // is 3 with no further time.
             clock->advance(frame);
             bridge->setPartialReply("abcd");
         }, 0, 3, "abcd"},
        {"the same text again changes nothing", [&] { bridge->setPartialReply("abcd"); }, frame, 3, "abcd"},
        {"the end: at once", [&] {
             // The end of the request and the cleared text are two changes, so the count goes from
             // 3 to 5 by the time this step's frame has passed.
             bridge->setIsThinking(false);
             bridge->setPartialReply("");
         }, frame, 5, ""},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        st.act();
        clock->advance(st.advance);
        EXPECT_EQ(shown.count(), st.shownAfter);
        EXPECT_EQ(view->partialReply(), st.text);
    }
    EXPECT_FALSE(view->showsReplyRow());
    // The scroll of the newest change must still be outstanding here, so the count is short of its
    // final value. After another second it must equal the number of shown changes.
    clock->advance(0.049);
    const int early = scrolls.count();
    clock->advance(1);
    EXPECT_EQ(scrolls.count(), shown.count()) << "one scroll for each shown change";
    EXPECT_LT(early, scrolls.count()) << "none fires before its 0.05 s";
    // A stored message is a trigger of its own.
    scrolls.clear();
    // 0.049 s is just short of the 0.05 s delay and 0.002 s more is just past it, so the two
    // checks enclose the moment of the scroll.
    conversations->addMessage(roleMessage(ChatMessage::Role::user, "typed"));
    clock->advance(0.049);
    EXPECT_EQ(scrolls.count(), 0);
    clock->advance(0.002);
    EXPECT_EQ(scrolls.count(), 1);
}

using ChatOverrides = ChatSend;

// The alias above gives the same fixture a suite name of its own. The test follows the order of
// precedence: the conversation's own overrides, then the agent's values, then the settings kept
// for the model, which are sent only where they differ from its defaults.
TEST_F(ChatOverrides, PrecedenceBadgesAndReset) {
    start("", false);
    settings->setPrimaryProvider(LLMProvider::mlxLocal);
    settings->setPrimaryModel("mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit");
    const std::string model = settings->primaryModel().toStdString();
    // Hides the rig's member of the same name: from here on, `defaults` means the model's default
    // values.
    const auto defaults = settings->defaultsForModel(model, LLMProvider::mlxLocal);

    // Has no value or prompt of its own, so whatever is effective for it comes from the settings
    // or the conversation.
    ChatAgent plain = customAgent("Plain");
    plain.systemPrompt.clear();
    plain.customInstructions.clear();
    plain.temperature.reset();
    plain.maxTokens.reset();
    plain.topP.reset();
    ChatAgent prompted = customAgent("Prompted");
    // Has its own prompt and temperature, which must win over what is kept for the model.
    prompted.systemPrompt = "You mix.";
    prompted.temperature = 0.3;
    ChatAgent pinnedAgent = customAgent("Pinned one");
    // Naming a provider is what makes this agent differ from the other two, and pinned() is true
    // for it.
    pinnedAgent.provider = LLMProvider::mlxLocal;
    for (const auto& a : {plain, prompted, pinnedAgent}) agents->upsert(a);

    // The producer: no "Agent" badge, "App Default"; others show "Agent".
    agents->selectAgent(kProducer);
    EXPECT_FALSE(view->showsAgentBadge());
    EXPECT_FALSE(view->pinned());
    agents->selectAgent(kEngineer);
    EXPECT_TRUE(view->showsAgentBadge());
    agents->selectAgent(pinnedAgent.id);
    EXPECT_TRUE(view->pinned());

    // A per-model temperature within 0.0001 of the default sends nothing; one apart is sent.
    agents->selectAgent(plain.id);
    const QString modelID = QString::fromStdString(model);
    settings->setAdvancedTemperature(defaults.temperature + 0.00005);
    settings->saveAdvancedSettings(modelID);
    EXPECT_FALSE(view->effectiveChatOverrides(plain).temperatureOverride);
    // The offset of 0.00005 above is half the tolerance and counts as the default; 0.1 is far
    // outside it and is sent as the full value, not as the difference.
    settings->setAdvancedTemperature(defaults.temperature + 0.1);
    settings->saveAdvancedSettings(modelID);
    EXPECT_EQ(view->effectiveChatOverrides(plain).temperatureOverride,
              std::optional<double>(defaults.temperature + 0.1));

    // The per-model prompt: sent for an agent without its own, never for one with it.
    settings->setUseCustomSystemPrompt(true);
    settings->setCustomSystemPrompt("per-model prompt");
    settings->saveAdvancedSettings(modelID);
    EXPECT_EQ(view->effectiveChatOverrides(plain).customSystemPrompt,
              std::optional<std::string>("per-model prompt"));
    // The badge goes with the per-model prompt being in use for the selected agent, so it
    // disappears when `prompted` is chosen, though the setting itself is unchanged.
    EXPECT_TRUE(view->showsCustomBadge());
    agents->selectAgent(prompted.id);
    EXPECT_FALSE(view->effectiveChatOverrides(prompted).customSystemPrompt);
    EXPECT_FALSE(view->showsCustomBadge());
    // ...but a conversation's own prompt is sent for it all the same.
    view->setUsePromptOverride(true);
    // The toggle is on, but a blank prompt would send nothing, so it does not count as active.
    view->setPromptOverride("   ");
    EXPECT_FALSE(view->conversationOverridesActive()) << "a blank prompt shows no Override";
    view->setPromptOverride("just this chat");
    EXPECT_TRUE(view->conversationOverridesActive());
    EXPECT_EQ(view->effectiveChatOverrides(prompted).customSystemPrompt,
              std::optional<std::string>("just this chat"));

    // Reset takes the agent's own temperature; a new conversation resets the toggles.
    view->setUseTemperatureOverride(true);
    // A value different from the agent's 0.3, so the check after the reset can tell the two apart.
    view->setTemperatureOverride(0.85);
    view->resetConversationOverrides();
    EXPECT_FALSE(view->useTemperatureOverride());
    EXPECT_FALSE(view->usePromptOverride());
    EXPECT_DOUBLE_EQ(view->temperatureOverride(), 0.3);
    view->setUseTemperatureOverride(true);
    view->setTemperatureOverride(0.85);
    // Has the same effect as the reset button: the toggle is off and 0.85 gives way to the agent's
    // 0.3.
    conversations->createNewConversation(prompted.id);
    EXPECT_FALSE(view->useTemperatureOverride());
    EXPECT_DOUBLE_EQ(view->temperatureOverride(), 0.3);
    // This agent has no temperature, so the value falls back to the model's default. The setting
    // saved above, 0.1 higher, is not used here.
    agents->selectAgent(plain.id);
    EXPECT_DOUBLE_EQ(view->temperatureOverride(), defaults.temperature) << "the model's default";

    // The bar's texts.
    EXPECT_EQ(view->temperatureText(), "Temp " + QString::asprintf("%.2f", defaults.temperature));
    // Two decimals are shown, so 0.7 reads "0.70".
    view->setTemperatureOverride(0.7);
    EXPECT_EQ(view->overrideValueText(), "0.70");
    EXPECT_TRUE(view->extractionText().startsWith("Extraction: "));
}

// "Send to The Engineer" over the double's scripted "extract_music_parameters"
// answers: what is stored, what is sent, what is handed to the Create tab.
class ChatExtract : public ChatSend {
  protected:
    // The "history" of each extraction request the double read.
    std::vector<nlohmann::json> histories() const {
        // Works as asked() does for chat requests, and its list likewise grows over the test and
        // across a restart.
        std::vector<nlohmann::json> out;
        for (const auto& line : fake->input()) {
            auto j = nlohmann::json::parse(line);
            if (j.value("method", "") == "extract_music_parameters")
                out.push_back(j["params"]["history"]);
        }
        return out;
    }
    bool waitExtractions(std::size_t n) {
        return bt::wait_until([&] { return histories().size() >= n; });
    }
    // Changes the script while the stores, presenters, coordinator and bridge stay the same
    // objects, so connections made to them still hold. start() would build a new bridge,
    // coordinator and view.
    void restart(const std::string& scenario) {
        fake->setScenario(scenario);
        bridge->stop();
        bridge->start({});
        ASSERT_TRUE(bt::wait_until([&] { return bridge->hasClient(); }));
    }
    std::vector<std::string> contents(const QUuid& id) const {
        std::vector<std::string> out;
        for (const auto& m : find(id)->messages) out.push_back(m.content);
        return out;
    }
    // The extraction's failure lines among the log lines.
    std::vector<std::string> failureLines() const {
        // Picks by a phrase and not by level, so one log line too many about an extraction is
        // noticed, whatever its level.
        std::vector<std::string> out;
        for (const auto& l : clock->lines)
            if (l.find("Parameter extraction") != std::string::npos) out.push_back(l);
        return out;
    }
    // Counts selectedTabChanged once a test connects it; the count tells "stayed on Chat" from
    // "left and came back".
    int tabChanges = 0;
};

// The status stored while an extraction runs. Success replaces it with kGotIt in the same place; a
// failure leaves it and adds its own message after it.
const std::string kAnalyzing = "Analyzing our conversation to extract music parameters...";
const std::string kGotIt =
    "Got it! I've loaded those parameters into Studio. Head over there to review and generate!";
// Every failure message begins with this and goes on either with "Error:" and the bridge's
// description or, for a time-out, with kRestartHint.
const std::string kCouldNot = "I couldn't extract parameters from our conversation.";
const std::string kRestartHint =
    "\n\nThis might mean the backend needs to be restarted with your API key. Go to Settings "
    "\u2192 Restart Backend, then try again.";

// Runs each answer through the same conversation of three user and assistant messages, and follows
// it to the stored messages, the log, the coordinator and both copies of the view.
TEST_F(ChatExtract, EveryAnswerOfTheBackEndToTheConversationAndTheCreateTab) {
    using P = BackendViewModel::MusicParameters;
    // A row sets either `handed` or `failure`. `description` is given apart from `failure`,
    // because the restart hint hides it from the user while the log still has it.
    struct Row {
        const char* name;
        std::string scenario;        // empty: no back end at all
        double stall;                // virtual seconds to move the clock after the request
        std::optional<P> handed;     // what reaches the coordinator
        std::string failure;         // else the failure message, whole
        std::string description = {};  // the bridge's description in the log line
    };
    // The expected parameters read caption, duration, variants, bpm, key, lyrics. The second row's
    // answer asks for 4 variants and still gives 1, and its missing duration becomes 90. The
    // restart hint appears when the description contains "timeout" or "timed out" in small
    // letters, so "Timeout" gets the plain error.
    const Row rows[] = {
        {"full parameters", R"(on extract_music_parameters result {"parameters":{"caption":"warm lo-fi with rain","duration":150,"bpm":84,"key":"A minor","lyrics":"[Verse]\nquiet streets"}})",
         0, P{"warm lo-fi with rain", 150, 1, 84, "A minor", "[Verse]\nquiet streets"}, ""},
        {"no duration gives 90, one variant", R"(on extract_music_parameters result {"parameters":{"caption":"drum and bass","variant_count":4}})",
         0, P{"drum and bass", 90, 1, std::nullopt, std::nullopt, std::nullopt}, ""},
        {"a result without parameters", R"(on extract_music_parameters result {"caption":"x","duration":60})",
         0, std::nullopt, kCouldNot + "\n\nError: Invalid response from backend.", "Invalid response from backend."},
        {"a result that is not an object", R"(on extract_music_parameters result "parameters")",
         0, std::nullopt, kCouldNot + "\n\nError: Invalid response from backend.", "Invalid response from backend."},
        {"an error naming a timeout", R"(on extract_music_parameters error {"code":-32000,"message":"LLM timeout after 30 s"})",
         0, std::nullopt, kCouldNot + kRestartHint, "Server error (-32000): LLM timeout after 30 s"},
        {"an error saying it timed out", R"(on extract_music_parameters error {"code":-32000,"message":"provider timed out"})",
         0, std::nullopt, kCouldNot + kRestartHint, "Server error (-32000): provider timed out"},
        {"the test is case-sensitive", R"(on extract_music_parameters error {"code":-32000,"message":"Timeout"})",
         0, std::nullopt, kCouldNot + "\n\nError: Server error (-32000): Timeout", "Server error (-32000): Timeout"},
        {"another error answer", R"(on extract_music_parameters error {"code":-32001,"message":"model crashed"})",
         0, std::nullopt, kCouldNot + "\n\nError: Server error (-32001): model crashed", "Server error (-32001): model crashed"},
        {"a stall past 120 s", "on extract_music_parameters silent", 120.5, std::nullopt,
         kCouldNot + kRestartHint, "Backend request timed out."},
        {"no back end", "", 0, std::nullopt, kCouldNot + "\n\nError: Python backend is not running.", "Python backend is not running."},
    };
    // The bridge is left unstarted, as each row brings its own script or stops it.
    start("", false);
    second = makeView();
    QObject::connect(coordinator.get(), &handoff::StudioCoordinator::selectedTabChanged,
                     [this] { ++tabChanges; });
    // Extraction requests over all rows. The row without a back end adds none, so the counter
    // moves only where a script exists.
    std::size_t sent = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.scenario.empty()) {
            bridge->stop();
            ASSERT_TRUE(bt::wait_until([&] { return !bridge->hasClient(); }));
        } else {
            restart(r.scenario + "\n");
        }
        // Clears what the row before handed over. The counter is set back afterwards, because this
        // change of tab may count itself.
        coordinator->setSelectedTab(velkor::foundation::AppTab::Chat);
        coordinator->setPendingParameters(std::nullopt);
        tabChanges = 0;
        clock->lines.clear();
        // A conversation of The Producer with one exchange, and typed text.
        conversations->createNewConversation(kProducer);
        const QUuid here = currentID();
        conversations->addMessage(roleMessage(ChatMessage::Role::user, "a rainy song"));
        conversations->addMessage(roleMessage(ChatMessage::Role::assistant, "slow and warm?"));
        // Typed but not sent: extraction has to take it along as the user's last message, trimmed.
        view->inputText()->setText("  yes, 84 bpm in A minor \n");
        ASSERT_TRUE(view->canGenerate());

        view->extractAndGenerate();
        // These checks come before any wait, so they show what the press does at once: the field
        // is cleared, the run is marked, and the typed text and the status are stored as messages
        // 3 and 4.
        EXPECT_TRUE(view->inputText()->text().isEmpty());
        EXPECT_TRUE(view->isGenerating());
        EXPECT_FALSE(second->isGenerating()) << "the other copy is not affected";
        ASSERT_GE(messagesIn(here), 4u);
        EXPECT_EQ(find(here)->messages[2].content, "yes, 84 bpm in A minor");
        EXPECT_EQ(find(here)->messages[2].role, ChatMessage::Role::user);
        EXPECT_EQ(find(here)->messages[3].content, kAnalyzing);
        if (!r.scenario.empty()) {
            ASSERT_TRUE(waitExtractions(++sent));
            const nlohmann::json want = nlohmann::json::array(
                {{{"role", "user"}, {"content", "a rainy song"}},
                 {{"role", "assistant"}, {"content", "slow and warm?"}},
                 {{"role", "user"}, {"content", "yes, 84 bpm in A minor"}}});
            EXPECT_EQ(histories().back(), want) << "the typed text goes, the status does not";
        }
        if (r.stall > 0) {
            // The limit here is 120 s, where a chat request has 300. At 119.5 the run goes on; the
            // remaining 120.5 - 119.5 = 1 s takes it past the limit.
            clock->advance(119.5);
            bt::wait_until([] { return false; }, 30);
            EXPECT_TRUE(view->isGenerating()) << "still waiting at 119.5 s";
            clock->advance(r.stall - 119.5);
        }
        ASSERT_TRUE(bt::wait_until([&] { return !view->isGenerating(); }));
        // Four on success, since the result takes the status's place; five on failure, since the
        // message comes after it.
        ASSERT_EQ(messagesIn(here), r.handed ? 4u : 5u);
        const auto got = contents(here);
        if (r.handed) {
            EXPECT_EQ(got, (std::vector<std::string>{"a rainy song", "slow and warm?",
                                                     "yes, 84 bpm in A minor", kGotIt}));
            ASSERT_TRUE(coordinator->pendingParameters());
            EXPECT_EQ(*coordinator->pendingParameters(), *r.handed);
            EXPECT_EQ(coordinator->selectedTab(), int(velkor::foundation::AppTab::Create));
            EXPECT_TRUE(failureLines().empty());
        } else {
            EXPECT_EQ(got, (std::vector<std::string>{"a rainy song", "slow and warm?",
                                                     "yes, 84 bpm in A minor", kAnalyzing,
                                                     r.failure}));
            // A failure must leave the coordinator as the row set it, with no parameters and the
            // Chat tab selected.
            EXPECT_FALSE(coordinator->pendingParameters()) << "nothing handed over";
            EXPECT_EQ(coordinator->selectedTab(), int(velkor::foundation::AppTab::Chat));
            EXPECT_EQ(tabChanges, 0) << "no tab change";

            const auto lines = failureLines();
            // One failure gives one log line. It carries the bridge's description even where the
            // user is shown the restart hint.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], "[ERROR] Parameter extraction failed: " + r.description);
        }
        // The exchange speaks as The Engineer in The Producer's conversation.
        const auto conversation = find(here);
        const auto& msgs = conversation->messages;
        // Messages 0 to 2 are the talk before the run; from 3 on come the status or result and,
        // after a failure, its message.
        for (std::size_t i = 3; i < msgs.size(); ++i) {
            EXPECT_EQ(msgs[i].role, ChatMessage::Role::assistant);
            EXPECT_EQ(msgs[i].speakerAgentID, std::optional<QUuid>(kEngineer));
        }
        // The other speaker does not change whose conversation it is.
        EXPECT_EQ(find(here)->agentID, kProducer);
        // Each copy's rows carry the record of the one who wrote them: the
        // conversation's agent for the user's messages and its own earlier
        // reply, The Engineer for the exchange.
        for (auto* v : {view.get(), second.get()}) {
            const auto& shown = v->messages()->rows();
            ASSERT_EQ(shown.size(), msgs.size());
            for (std::size_t i = 0; i < shown.size(); ++i) {
                EXPECT_EQ(shown[i].message, msgs[i]) << "row " << i;
                ASSERT_TRUE(shown[i].agent) << "row " << i;
                EXPECT_EQ(shown[i].agent->id, i < 3 ? kProducer : kEngineer) << "row " << i;
            }
        }
        // The first 20 characters contain no line break or double quote, so they stand in the JSON
        // file just as they do in the message.
        EXPECT_TRUE(file().contains(QByteArray::fromStdString(msgs.back().content.substr(0, 20))))
            << "saved at once";
    }
}

TEST_F(ChatExtract, FiftyMessagesAllGoAndSystemMessagesNever) {
    // The raw string would keep \n as two characters, so the script's line end is added as an
    // ordinary literal.
    start(R"(on extract_music_parameters result {"parameters":{"caption":"c","duration":30}})" "\n");
    conversations->createNewConversation(kProducer);
    for (int i = 0; i < 50; ++i)
        conversations->addMessage(roleMessage(
            i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user, "m" + std::to_string(i)));
    conversations->addMessage(roleMessage(ChatMessage::Role::system, "a system note"));
    // Nothing is typed, so no message is added by the user and m49 stays the last one sent,
    // although the system note was stored after it.
    view->extractAndGenerate();
    ASSERT_TRUE(waitExtractions(1));
    const auto h = histories()[0];
    ASSERT_EQ(h.size(), 50u) << "no 20-message window";
    EXPECT_EQ(h.front()["content"], "m0");
    EXPECT_EQ(h.back()["content"], "m49");
    // 49 is odd, so the loop above made it the assistant's.
    EXPECT_EQ(h.back()["role"], "assistant");
}

// Covers two presses that must do nothing: one with an empty conversation and blank text, one
// while a run is already under way.
TEST_F(ChatExtract, NothingToExtractStartsNothing) {
    start(R"(on extract_music_parameters result {"parameters":{"caption":"c"}})" "\n");
    conversations->createNewConversation(kProducer);
    const QUuid here = currentID();
    view->inputText()->setText("   \n ");
    EXPECT_FALSE(view->canGenerate());
    view->extractAndGenerate();
    EXPECT_FALSE(view->isGenerating());
    EXPECT_EQ(messagesIn(here), 0u);
    EXPECT_EQ(view->inputText()->text(), "   \n ") << "blank text is kept, as for a send";
    // One run at a time in a copy: a second press while it runs sends nothing more.
    restart("on extract_music_parameters hold\n"
            R"(on extract_music_parameters result {"parameters":{"caption":"c"}})" "\n");
    conversations->addMessage(roleMessage(ChatMessage::Role::user, "go"));
    view->extractAndGenerate();
    // The first run is at the double and held there, so the next press surely falls into it.
    ASSERT_TRUE(waitExtractions(1));
    // Text that would be enough for a run by itself, so it is the run under way that stops the
    // press, not the lack of something to extract.
    view->inputText()->setText("more");
    view->extractAndGenerate();
    bt::wait_until([] { return false; }, 50);
    EXPECT_EQ(histories().size(), 1u);
    EXPECT_EQ(view->inputText()->text(), "more") << "the second press stored nothing";
    release();
    ASSERT_TRUE(bt::wait_until([&] { return !view->isGenerating(); }));
    // The result replaced the status, and "more" is not among the messages.
    EXPECT_EQ(contents(here), (std::vector<std::string>{"go", kGotIt}));
}

TEST_F(ChatExtract, TheResultGoesToTheConversationOpenWhenItArrives) {
    start("on extract_music_parameters hold\n"
          R"(on extract_music_parameters result {"parameters":{"caption":"switched","duration":45}})" "\n");
    conversations->createNewConversation(kProducer);
    const QUuid first = currentID();
    conversations->addMessage(roleMessage(ChatMessage::Role::user, "first talk"));
    view->extractAndGenerate();
    ASSERT_TRUE(waitExtractions(1));
    // Creating a conversation opens it, so the user has moved on by the time the answer is let go.
    conversations->createNewConversation(kEngineer);
    const QUuid other = currentID();
    conversations->addMessage(roleMessage(ChatMessage::Role::user, "other talk"));
    release();
    ASSERT_TRUE(bt::wait_until([&] { return !view->isGenerating(); }));
    // Unlike a chat reply, which returns to where it was asked, the result goes to the open
    // conversation. It cannot replace the status there, so the first conversation keeps it and the
    // other gets the result as a new message.
    EXPECT_EQ(contents(first), (std::vector<std::string>{"first talk", kAnalyzing}))
        << "the status stays in the first";
    EXPECT_EQ(contents(other), (std::vector<std::string>{"other talk", kGotIt}));
    ASSERT_TRUE(coordinator->pendingParameters());
    EXPECT_EQ(coordinator->pendingParameters()->caption, "switched");
    EXPECT_EQ(coordinator->selectedTab(), int(velkor::foundation::AppTab::Create));
}

TEST_F(ChatExtract, AClosedWindowLosesNoReplyAndNoHandOver) {
    start("on extract_music_parameters hold\n"
          R"(on extract_music_parameters result {"parameters":{"caption":"from the window","duration":200,"key":"C major"}})" "\n");
    conversations->createNewConversation(kProducer);
    const QUuid here = currentID();
    second = makeView();  // the assistant window's copy
    conversations->addMessage(roleMessage(ChatMessage::Role::user, "a march"));
    second->extractAndGenerate();
    EXPECT_TRUE(second->isGenerating());
    // Whether a run is under way belongs to the copy that was pressed, unlike the reply row, which
    // both copies share.
    EXPECT_FALSE(view->isGenerating());
    ASSERT_TRUE(waitExtractions(1));
    // The presenter that started the run no longer exists when the answer comes, so storing it and
    // handing it over must not depend on that object.
    second.reset();  // the window closed
    release();
    ASSERT_TRUE(waitMessages(here, 2));
    // The result replaces the status, so the conversation has two messages before and after it.
    // The change of tab is the sign that it has arrived.
    ASSERT_TRUE(bt::wait_until(
        [&] { return coordinator->selectedTab() == int(velkor::foundation::AppTab::Create); }));
    EXPECT_EQ(contents(here), (std::vector<std::string>{"a march", kGotIt}));
    EXPECT_EQ(coordinator->pendingParameters()->key, std::optional<std::string>("C major"));
    EXPECT_FALSE(view->isGenerating());
}

// The whole view offscreen over the stores and the bridge, driven by clicks;
// every QML warning fails the test.
class ChatViewWindow : public ChatExtract {
  protected:
    // The QML tree is bound to the stores, so it is deleted before they are. Objects waiting for
    // deleteLater() are destroyed here too, because they could otherwise outlive what they use.
    void TearDown() override {
        window.hide();
        delete root;
        root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ChatSend::TearDown();
    }
    // The chat view, or the assistant window's view, in `into`.
    QQuickItem* make(QQuickView& into, QSize size, bool windowView = false) {
        into.resize(size);
        QQmlComponent c(into.engine());
        // The QML text is given in memory; the URL only names it for messages and relative
        // imports, and no such file is needed.
        c.setData(windowView ? "import Velkor.Chat.View\nVantorelChatWindowView {}\n"
                             : "import Velkor.Chat.View\nEnhancedChatView {}\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/chat_view_window_test.qml"));
        EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
        // Initial properties are set before the component completes, so its bindings and start-up
        // code find the stores already in place.
        QVariantMap props{
            {"agentStore", QVariant::fromValue<QObject*>(agents.get())},
            {"conversationStore", QVariant::fromValue<QObject*>(conversations.get())},
            {"settings", QVariant::fromValue<QObject*>(settings.get())},
            {"backend", QVariant::fromValue<QObject*>(bridge.get())},
            {"studioCoordinator", QVariant::fromValue<QObject*>(coordinator.get())}};
        if (windowView)
            props.insert("library", QVariant::fromValue<QObject*>(&library));
        else
            props.insert("showsPopoutButton", true);
        auto* item = qobject_cast<QQuickItem*>(c.createWithInitialProperties(props));
        EXPECT_TRUE(item) << c.errorString().toStdString();
        if (!item) return nullptr;
        item->setSize(size);
        into.setContent(QUrl(), nullptr, item);
        into.show();
        // An unexposed window draws nothing and clicks would have no layout to aim at.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&into));
        settleView(into);
        return item;
    }
    // The size is also the box that the popover test checks against, so change both together.
    void load(QSize size = {1280, 800}) {
        root = make(window, size);
        ASSERT_TRUE(root);
        // The presenter the QML made for itself, on which the clicks act. It is not `view`, the
        // copy that start() made over the same stores.
        presenter = root->property("presenter").value<ChatViewPresenter*>();
        ASSERT_TRUE(presenter);
        settle();
    }
    void settle() { settleView(window); }
    // Searches the main window alone; for a second one, call visibleNamed on its own content item.
    QQuickItem* at(const QString& name) { return visibleNamed(window.contentItem(), name); }
    void click(QQuickItem* item) { clickItem(window, item); }
    QQuickView window;
    QQuickItem* root = nullptr;
    ChatViewPresenter* presenter = nullptr;
    library::LibraryStore library;  // handed to the window's view, as the shell does
};

// Both copies on one conversation: the main window's Chat tab and the
// assistant window's view. "Send to The Engineer" reads "Sending..." and is
// disabled in the copy that pressed it only; the window's copy has no Pop
// Out and keeps its 560 x 420 floor; closing it loses no reply.
TEST_F(ChatViewWindow, SendToTheEngineerInOneCopyAndTheAssistantWindowBesideIt) {
    start("on extract_music_parameters hold\n"
          R"(on extract_music_parameters result {"parameters":{"caption":"from a click","duration":75,"bpm":100}})" "\n");
    conversations->createNewConversation(kProducer);
    load();
    auto* generate = at("generateButton");
    ASSERT_TRUE(generate);
    EXPECT_FALSE(generate->isEnabled()) << "an empty conversation has nothing to extract";
    EXPECT_EQ(generate->property("text").toString(), "Send to The Engineer");

    QQuickView other;
    // Declared after `other`, so if the test ends early the item is deleted before its window.
    std::unique_ptr<QQuickItem> windowView(make(other, {640, 720}, true));
    ASSERT_TRUE(windowView);
    EXPECT_EQ(windowView->property("minimumWidth").toInt(), 560);
    EXPECT_EQ(windowView->property("minimumHeight").toInt(), 420);
    EXPECT_FALSE(visibleNamed(other.contentItem(), "popOutButton")) << "no Pop Out in the window";
    // The same name is found in the main view, so the miss just above means that the button is
    // absent, not that the name is wrong.
    EXPECT_TRUE(at("popOutButton"));
    auto* otherGenerate = visibleNamed(other.contentItem(), "generateButton");
    ASSERT_TRUE(otherGenerate);

    // Stored directly, without either view taking part, so both buttons must come alive from the
    // store's change alone.
    conversations->addMessage(roleMessage(ChatMessage::Role::user, "a bright pop song"));
    settle();
    settleView(other);
    ASSERT_TRUE(generate->isEnabled());
    ASSERT_TRUE(otherGenerate->isEnabled());
    EXPECT_TRUE(visibleNamed(other.contentItem(),
                             "messageRow:" + conversations->currentConversation()->messages[0].idText()))
        << "the window shows the same conversation";

    // Pressed in the window; the checks below compare the two buttons while the answer is held.
    clickItem(other, otherGenerate);
    ASSERT_TRUE(waitExtractions(1));
    settle();
    EXPECT_EQ(otherGenerate->property("text").toString(), "Sending...");
    EXPECT_FALSE(otherGenerate->isEnabled());
    EXPECT_EQ(generate->property("text").toString(), "Send to The Engineer");
    EXPECT_TRUE(generate->isEnabled()) << "the Chat tab's copy is not affected";
    const QUuid here = currentID();
    // Message 1 is the status, after the user's message 0. The tab shows it because the rows come
    // from the shared store, though its own button is unaffected.
    EXPECT_TRUE(at("messageRow:" + find(here)->messages[1].idText())) << "the status shows in the tab";

    // The window closes during the request: the reply and the hand-over still come.
    other.hide();
    // Deletes the view, and the next line whatever it left for later deletion, so the pressed copy
    // is really gone before the answer is let go.
    windowView.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    release();
    ASSERT_TRUE(bt::wait_until(
        [&] { return coordinator->selectedTab() == int(velkor::foundation::AppTab::Create); }));
    ASSERT_TRUE(coordinator->pendingParameters());
    // The values of the answer arrive with the change of tab, even though the view that asked for
    // them has been deleted.
    EXPECT_EQ(coordinator->pendingParameters()->bpm, std::optional<int64_t>(100));
    EXPECT_EQ(find(here)->messages.back().content,
              "Got it! I've loaded those parameters into Studio. Head over there to review and "
              "generate!");
    settle();
    EXPECT_TRUE(at("messageRow:" + find(here)->messages.back().idText()));
    EXPECT_TRUE(generate->isEnabled());
}

TEST_F(ChatViewWindow, RowsEmptyStateReplyRowSidebarAndPopover) {
    // One piece and then the answer, both held, so the test can look at the reply row before
    // either has come.
    start("on ask_velkor hold\non ask_velkor progress "
          R"({"id":"c","stage":"chat_partial","percent":0,"message":"Streaming now"})"
          "\non ask_velkor result {\"text\":\"All done\"}\n");
    conversations->createNewConversation(kProducer);
    load();
    // An empty conversation: the empty state, no rows, no reply row.
    ASSERT_TRUE(at("chatEmptyState"));
    EXPECT_FALSE(at("streaming-bottom"));
    // The end marker of the list is there even with no rows.
    ASSERT_TRUE(at("chat-bottom-anchor"));

    // A suggestion chip sends at once; the typing indicator shows until the first piece.
    QQuickItem* chip = nullptr;
    // Finds the first visible chip, depth first, and stops once it has one. A QML type's class
    // name has a generated ending, so only its beginning is compared.
    std::function<void(QQuickItem*)> findChip = [&](QQuickItem* i) {
        if (chip || !i->isVisible()) return;
        if (QString(i->metaObject()->className()).startsWith("SuggestionChip")) chip = i;
        for (auto* c : i->childItems()) findChip(c);
    };
    findChip(at("chatEmptyState"));
    ASSERT_TRUE(chip);
    // Read before the click, because the empty state goes away with the first message and the chip
    // may go with it.
    const QString suggestion = chip->property("text").toString();
    click(chip);
    ASSERT_TRUE(waitAsked(1));
    EXPECT_EQ(QString::fromStdString(asked()[0]["message"].get<std::string>()), suggestion);
    settle();
    EXPECT_FALSE(at("chatEmptyState"));
    const QUuid here = currentID();
    const QString userRow = "messageRow:" + conversations->currentConversation()->messages[0].idText();
    EXPECT_TRUE(at(userRow));
    // The piece is still held, so the reply row has no text and shows the indicator in its place.
    ASSERT_TRUE(at("typingIndicator"));
    EXPECT_FALSE(at("streamingReply"));

    release();
    ASSERT_TRUE(waitMessages(here, 2));
    settle();
    EXPECT_FALSE(at("streaming-bottom")) << "the row leaves when the request ends";
    EXPECT_TRUE(at("messageRow:" + conversations->currentConversation()->messages[1].idText()));

    // The sidebar toggle and its tooltip text.
    ASSERT_TRUE(at("conversationSidebar"));
    auto* toggle = at("sidebarToggle");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(presenter->sidebarToggleToolTip(), "Hide Conversations");
    EXPECT_EQ(presenter->sidebarToggleSymbol(), "sidebar.left");
    // The toggle stays clickable while the sidebar is hidden, so the same item is used to bring it
    // back. Symbol and tooltip must follow in both directions.
    click(toggle);
    EXPECT_FALSE(presenter->showSidebar());
    EXPECT_FALSE(at("conversationSidebar"));
    EXPECT_EQ(presenter->sidebarToggleToolTip(), "Show Conversations");
    EXPECT_EQ(presenter->sidebarToggleSymbol(), "sidebar.left.badge.plus");
    click(toggle);
    EXPECT_TRUE(at("conversationSidebar"));
    EXPECT_EQ(presenter->sidebarToggleToolTip(), "Hide Conversations");

    // The override popover opens under its button's toggle and inside the window.
    click(at("overrideSettingsButton"));
    EXPECT_TRUE(presenter->showingOverridePopover());
    // A popup is a QObject and not an item, so at() cannot find it.
    QObject* popover = root->findChild<QObject*>("overridePopover");
    ASSERT_TRUE(popover);
    // "opened" becomes true once the opening transition has finished; a click on the switch before
    // that could miss it.
    ASSERT_TRUE(shell_wait([&] { return popover->property("opened").toBool(); }));
    click(at("temperatureSwitch"));
    EXPECT_TRUE(presenter->useTemperatureOverride());
    EXPECT_TRUE(at("overrideBadge"));
    auto* content = popover->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content);
    // The content's parent is the popup's own frame, padding included. Its corners are mapped to
    // the scene so that they can be compared with the window's 1280 x 800.
    const QRectF box = content->parentItem()->mapRectToScene(
        QRectF(0, 0, content->parentItem()->width(), content->parentItem()->height()));
    EXPECT_TRUE(QRectF(0, 0, 1280, 800).contains(box))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    EXPECT_EQ(content->parentItem()->width(), 420);
}

}  // namespace
}  // namespace velkor::chat::view
