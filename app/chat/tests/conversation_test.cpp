// Conversations and messages: naming from the first user message, the edits,
// the history for the back end, and the stored form read leniently but
// strictly, all on the virtual clock.
#include <gtest/gtest.h>

#include "chat_test_support.hpp"
#include "velkor/backend/backend_calls.hpp"
#include "velkor/chat/chat_models.hpp"

namespace velkor::chat {
namespace {

using nlohmann::json;
using Role = ChatMessage::Role;
using testing::kClockStart;

// apiMessages() hands its result to the back end as the same type, with no conversion between
// them; if the two definitions ever part, the build stops here.
static_assert(std::is_same_v<ChatHistory, backend::ChatHistory>);

// Sets just role and content. The id and timestamp keep their defaults, so a test that needs the
// id later must hold on to the returned message.
ChatMessage message(Role role, std::string content) {
    ChatMessage m;
    m.role = role;
    m.content = std::move(content);
    return m;
}

// Takes a string rather than a char, so a piece can be one visible character made of several bytes
// or code points. Zero times gives an empty string.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// GoogleTest builds a new fixture for each test, so time starts again at kClockStart and no
// advance leaks from one test into the next.
class ConversationOps : public ::testing::Test {
  protected:
    testing::ChatClock clock;
};

// A user message names the conversation when it is first or second in the list and the title is
// still the default. The empty-title case shows that an empty name counts as set: "later" does not
// replace it.
TEST_F(ConversationOps, TheTitleComesFromTheFirstUserMessageOnly) {
    const std::string eighty = repeated("abcdefghij", 8);
    struct Case {
        const char* what;
        std::vector<ChatMessage> added;
        // The limit of 50 counts visible characters, not bytes or code points. A flag is two code
        // points, so cutting 55 flags at 50 code points would leave 25 instead of the expected 50.
        std::string title;
    } cases[] = {
        {"80 characters give the first 50", {message(Role::user, eighty)}, eighty.substr(0, 50)},
        {"a later user message leaves it",
         {message(Role::user, "first"), message(Role::assistant, "reply"),
          message(Role::user, "second")},
         "first"},
        {"assistant first: the second message names it",
         {message(Role::assistant, "Hello!"), message(Role::user, "Write a ballad")},
         "Write a ballad"},
        {"a user message third does not",
         {message(Role::assistant, "a"), message(Role::system, "b"), message(Role::user, "c")},
         "New Conversation"},
        {"an empty first user message names it empty for good",
         {message(Role::user, ""), message(Role::user, "later")},
         ""},
        {"60 emoji give 50", {message(Role::user, repeated("🎸", 60))}, repeated("🎸", 50)},
        {"a flag counts once", {message(Role::user, repeated("🇫🇷", 55))}, repeated("🇫🇷", 50)},
        {"untrimmed", {message(Role::user, "  spaced out  \n")}, "  spaced out  \n"},
        {"accents composed of two code points count once",
         {message(Role::user, repeated("e\u0301", 55))},
         repeated("e\u0301", 50)},
    };
    // Comparing the messages as well shows that shortening the title leaves the stored content
    // whole.
    for (const auto& c : cases) {
        Conversation conversation;
        for (const auto& m : c.added) conversation.addMessage(m);
        EXPECT_EQ(conversation.title, c.title) << c.what;
        EXPECT_EQ(conversation.messages, c.added) << c.what;
    }
    // A title set by hand is not the default, so even a first user message leaves it alone.
    Conversation named;
    named.title = "Kept";
    named.addMessage(message(Role::user, "other"));
    EXPECT_EQ(named.title, "Kept");
}

// The steps build on each other: each expected stamp is kClockStart plus the sum of the advances
// up to the last edit that counted. The fractions used are exact in binary, so plain equality
// holds.
TEST_F(ConversationOps, EditsStampTheConversationOnTheInjectedClock) {
    Conversation c;
    EXPECT_EQ(c.createdAt, kClockStart);
    EXPECT_EQ(c.updatedAt, kClockStart);
    EXPECT_EQ(c.agentID, ChatAgent::velkorAgentID);
    clock.advance(10.5);
    const ChatMessage first = message(Role::user, "one");
    c.addMessage(first);
    EXPECT_EQ(c.updatedAt, kClockStart + 10.5);
    EXPECT_EQ(c.messages.back().timestamp, kClockStart + 10.5);

    // Time moves before the unknown id is tried, since otherwise a wrong stamp would equal the old
    // one. The next real edit then shows 10.5 + 5 = 15.5.
    clock.advance(5);
    c.updateMessage(QUuid::createUuid(), "nobody");
    EXPECT_EQ(c.updatedAt, kClockStart + 10.5);  // unknown id: nothing changes
    EXPECT_EQ(c.messages[0].content, "one");
    c.updateMessage(first.id, "uno");
    EXPECT_EQ(c.messages[0].content, "uno");
    EXPECT_EQ(c.updatedAt, kClockStart + 15.5);

    // Only the first message with a repeated id is edited; deleting removes all of them.
    ChatMessage twin = first;
    twin.content = "twin";
    // Pushed straight into the list, because addMessage would stamp the conversation. The twin
    // keeps the id of the first message, which gives the repeated id.
    c.messages.push_back(twin);
    c.messages.push_back(message(Role::assistant, "other"));
    c.updateMessage(first.id, "edited");
    EXPECT_EQ(c.messages[0].content, "edited");
    EXPECT_EQ(c.messages[1].content, "twin");

    // Unlike updateMessage, deleteMessage stamps even when it finds nothing: 15.5 + 1 = 16.5 with
    // all three messages still there.
    clock.advance(1);
    c.deleteMessage(QUuid::createUuid());
    EXPECT_EQ(c.messages.size(), 3u);
    EXPECT_EQ(c.updatedAt, kClockStart + 16.5);  // unknown id: still stamped
    clock.advance(1);
    // Two of the three messages share this id and both go, leaving the one with its own id.
    c.deleteMessage(first.id);
    ASSERT_EQ(c.messages.size(), 1u);
    EXPECT_EQ(c.messages[0].content, "other");
    EXPECT_EQ(c.updatedAt, kClockStart + 17.5);
    EXPECT_EQ(c.createdAt, kClockStart);
}

TEST_F(ConversationOps, TheHistoryLeavesOutSystemMessagesAndTrimsNothing) {
    Conversation c;
    c.addMessage(message(Role::user, "  hi  "));
    c.addMessage(message(Role::system, "hidden"));
    c.addMessage(message(Role::assistant, "hello\n"));
    // Entries carry role and content alone, in conversation order, with the spaces and the line
    // break as they were typed.
    const ChatHistory expected = {{{"role", "user"}, {"content", "  hi  "}},
                                  {{"role", "assistant"}, {"content", "hello\n"}}};
    EXPECT_EQ(c.apiMessages(), expected);
    EXPECT_TRUE(Conversation{}.apiMessages().empty());
}

TEST_F(ConversationOps, MessagesDecodeWithTheirDefaultsOrFail) {
    // Role is the one field a message cannot do without; the others fall back to defaults when
    // absent.
    const auto noContent = decodeMessage(json::parse(R"({"role":"assistant"})"));
    ASSERT_TRUE(noContent.has_value());
    EXPECT_EQ(noContent->content, "");
    EXPECT_EQ(noContent->timestamp, kClockStart);  // stamped at decoding
    EXPECT_FALSE(noContent->speakerAgentID);
    EXPECT_FALSE(noContent->id.isNull());
    // A field that is present but wrong fails the message instead of taking its default. Roles
    // match by exact case, so "User" is refused, and the last entry is valid JSON but not an
    // object.
    const char* failing[] = {
        R"({"content":"no role"})",
        R"({"role":null})",
        R"({"role":"tool"})",
        R"({"role":"User"})",
        R"({"role":1})",
        R"({"role":"user","id":"123"})",
        R"({"role":"user","content":5})",
        R"({"role":"user","timestamp":"2024-01-01"})",
        R"({"role":"user","speakerAgentID":"nobody"})",
        R"("user")",
    };
    for (const char* text : failing)
        EXPECT_FALSE(decodeMessage(json::parse(text)).has_value()) << text;

    ChatMessage user = message(Role::user, "hi");
    const auto j = encodeMessage(user);
    // The order matters here: a plain nlohmann::json object would list its keys alphabetically,
    // with content first. speakerAgentID is left out when unset, not written as null.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "role", "content", "timestamp"}));
    ChatMessage reply = message(Role::assistant, "yo");
    reply.speakerAgentID = ChatAgent::engineerAgentID;
    // The stored form of an id is upper-case without braces, while QUuid::toString() gives
    // lower-case with braces by default.
    EXPECT_EQ(encodeMessage(reply)["speakerAgentID"], "5927DAA4-0808-4922-BC1D-A588FA8A4A03");
}

TEST_F(ConversationOps, AConversationWithOnlyMessagesTakesTheProducerAndTheDecodingTime) {
    const auto c = decodeConversation(json::parse(R"({"messages":[]})"));
    ASSERT_TRUE(c.has_value()) << c.error();
    EXPECT_EQ(c->agentID, ChatAgent::velkorAgentID);
    EXPECT_EQ(c->title, "New Conversation");
    EXPECT_EQ(c->createdAt, kClockStart);
    EXPECT_EQ(c->updatedAt, kClockStart);
    EXPECT_TRUE(c->messages.empty());
    // A decoded creation time is also the missing change time.
    const auto created = decodeConversation(json::parse(R"({"createdAt":12.25})"));
    EXPECT_EQ(created->updatedAt, 12.25);
    // One bad message fails the whole conversation rather than being dropped. The last id has 11
    // digits in its final group where a UUID needs 12.
    const char* failing[] = {
        R"({"messages":{}})",
        R"({"messages":[{"content":"x"}]})",
        R"({"agentID":"producer"})",
        R"({"title":false})",
        R"({"createdAt":"yesterday"})",
        R"({"id":"C0FFEE00-1111-4222-8333-44445555666"})",
    };
    for (const char* text : failing)
        EXPECT_FALSE(decodeConversation(json::parse(text)).has_value()) << text;
}

TEST_F(ConversationOps, FixturesOfAnEarlierBuildDecodeOrFailWhole) {
    const auto list = decodeConversations(testing::fixtureText("conversations_earlier.json"));
    ASSERT_TRUE(list.has_value()) << list.error();
    ASSERT_EQ(list->size(), 2u);
    const Conversation& first = (*list)[0];
    EXPECT_EQ(first.agentID, ChatAgent::engineerAgentID);
    EXPECT_EQ(first.createdAt, 800000100.125);
    EXPECT_EQ(first.updatedAt, 800000123.75);
    ASSERT_EQ(first.messages.size(), 2u);
    EXPECT_EQ(first.messages[0].role, Role::user);
    EXPECT_EQ(first.messages[1].speakerAgentID, ChatAgent::engineerAgentID);
    const Conversation& second = (*list)[1];
    EXPECT_EQ(second.agentID, ChatAgent::velkorAgentID);  // null: the producer's
    EXPECT_EQ(second.title, "New Conversation");
    EXPECT_EQ(second.updatedAt, 86400.5);
    EXPECT_EQ(second.messages[0].timestamp, kClockStart);
    // 86400.5 seconds is one day and half a second after the start of 2001, in UTC.
    EXPECT_EQ(chatDateTime(86400.5).toString(Qt::ISODateWithMs), "2001-01-02T00:00:00.500Z");

    // Written upper-case, in field order, and read back equal field by field.
    const std::string text = encodeConversations(*list);
    EXPECT_NE(text.find("\"id\":\"C0FFEE00-1111-4222-8333-444455556666\""), std::string::npos);
    EXPECT_EQ(text.find("pinned"), std::string::npos);
    // rfind with position 0 can match only at the start, so this checks the beginning of the text:
    // id is the first key and no whitespace is written.
    EXPECT_EQ(text.rfind("[{\"id\":", 0), 0u);
    const auto back = decodeConversations(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    ASSERT_EQ(back->size(), list->size());
    for (size_t i = 0; i < list->size(); ++i) {
        const Conversation& a = (*list)[i];
        const Conversation& b = (*back)[i];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.agentID, b.agentID);
        EXPECT_EQ(a.title, b.title);
        EXPECT_EQ(a.messages, b.messages);
        EXPECT_EQ(a.createdAt, b.createdAt);
        EXPECT_EQ(a.updatedAt, b.updatedAt);
    }
    // Encoding what was decoded gives the same bytes again, so loading and saving an unchanged
    // list does not alter its text.
    EXPECT_EQ(encodeConversations(*back), text);

    EXPECT_FALSE(
        decodeConversations(testing::fixtureText("conversations_message_without_role.json")));
    EXPECT_FALSE(decodeConversations(testing::fixtureText("conversations_unknown_role.json")));
    const std::string truncated = testing::fixtureText("conversations_earlier.json");
    // Half of a readable fixture must yield an error, not the conversations that came before the
    // cut.
    EXPECT_FALSE(decodeConversations(truncated.substr(0, truncated.size() / 2)));
    // The brackets balance, so this is well-formed JSON; nested arrays are still no list of
    // conversations and must come back as an error.
    EXPECT_FALSE(decodeConversations(std::string(200, '[') + std::string(200, ']')));
}

// The values are chosen to lose digits if written short. 0.1 + 0.2 is 0.30000000000000004 and
// needs 17 significant digits; at 15 it would read back as 0.3 and fail the exact comparison. The
// others cover a very small number and a time before 2001.
TEST_F(ConversationOps, DatesRoundTripExactly) {
    Conversation c;
    c.createdAt = 0.1 + 0.2;
    c.updatedAt = 1e-7;
    ChatMessage m = message(Role::user, "t");
    m.timestamp = -12345.678901234567;
    // Added directly, since addMessage would replace the 1e-7 in updatedAt with the clock's time.
    c.messages.push_back(m);
    const auto back = decodeConversations(encodeConversations({c}));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)[0].createdAt, 0.1 + 0.2);
    EXPECT_EQ((*back)[0].updatedAt, 1e-7);
    EXPECT_EQ((*back)[0].messages[0].timestamp, -12345.678901234567);
}

}  // namespace
}  // namespace velkor::chat
