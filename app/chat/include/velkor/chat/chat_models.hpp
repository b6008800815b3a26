#pragma once
// One chat thread with one agent and its messages, their stored JSON form
// (the elements of "conversations.json") and the history a chat request
// carries. Dates are seconds since 2001-01-01 00:00:00 UTC, kept as the
// stored double so that a value read and written back is the same number;
// "now" is the interface's injected clock.

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/chat/chat_agent.hpp"
#include "velkor/foundation/id_text.hpp"

namespace velkor::chat {

// The clock of chat records: the interface's scheduler, in seconds since 2001.
double chatNow();
// A stored date for display (UTC, milliseconds).
QDateTime chatDateTime(double secondsSince2001);

struct ChatMessage {
    // What a message row reads of it.
    Q_GADGET
    Q_PROPERTY(QString id READ idText FINAL)
    Q_PROPERTY(QString role READ roleText FINAL)
    Q_PROPERTY(bool fromUser READ isFromUser FINAL)
    Q_PROPERTY(QString content READ contentText FINAL)
    Q_PROPERTY(double timestamp MEMBER timestamp FINAL)

  public:
    enum class Role { user, assistant, system };

    QUuid id = QUuid::createUuid();
    Role role = Role::user;
    std::string content;  // as sent or received, never trimmed
    double timestamp = chatNow();
    std::optional<QUuid> speakerAgentID;  // the agent of an assistant reply

    bool operator==(const ChatMessage&) const = default;

    QString idText() const { return foundation::idText(id); }
    QString roleText() const;
    bool isFromUser() const { return role == Role::user; }
    QString contentText() const { return QString::fromStdString(content); }
};

std::string roleRawValue(ChatMessage::Role role);
std::optional<ChatMessage::Role> roleFromRawValue(std::string_view raw);

// The back end's chat history: one {"role", "content"} pair a message (the
// bridge's `ChatHistory`).
using ChatHistory = std::vector<std::map<std::string, std::string>>;

inline constexpr const char* kNewConversationTitle = "New Conversation";

// No equality: two conversations are the same thread when their ids are.
struct Conversation {
    Q_GADGET
    // What views read of it; an empty id is no conversation.
    Q_PROPERTY(QString id READ idText FINAL)
    Q_PROPERTY(QString agentID READ agentIDText FINAL)
    Q_PROPERTY(QString title READ titleText FINAL)
    Q_PROPERTY(int messageCount READ messageCount FINAL)

  public:
    QUuid id = QUuid::createUuid();
    QUuid agentID = ChatAgent::velkorAgentID;
    std::string title = kNewConversationTitle;
    std::vector<ChatMessage> messages;
    double createdAt = chatNow();
    double updatedAt = createdAt;

    // Appends, stamps, and names a conversation still called "New
    // Conversation" after a user message that is its first or second: the
    // content's first 50 characters as a person counts them, untrimmed.
    void addMessage(const ChatMessage& message);
    // The first message with the id gets the text and the conversation is
    // stamped; an unknown id changes nothing.
    void updateMessage(const QUuid& id, const std::string& content);
    // Removes every message with the id and stamps the conversation, even
    // when none had it.
    void deleteMessage(const QUuid& id);
    // The user and assistant messages in order, system messages left out.
    ChatHistory apiMessages() const;

    QString idText() const;  // upper case; empty for the null id
    QString agentIDText() const;
    QString titleText() const { return QString::fromStdString(title); }
    int messageCount() const { return int(messages.size()); }
};

// At most `count` grapheme clusters of `text` from its start.
std::string firstCharacters(const std::string& text, int count);

nlohmann::ordered_json encodeMessage(const ChatMessage& message);
std::expected<ChatMessage, std::string> decodeMessage(const nlohmann::json& json);
nlohmann::ordered_json encodeConversation(const Conversation& conversation);
// Missing and null keys take their defaults (the agent the producer, both
// dates the decoding time or the decoded creation); a wrong type, an id that
// is not a UUID, or a message without a known role fails the record.
std::expected<Conversation, std::string> decodeConversation(const nlohmann::json& json);
// The whole file: a JSON array, compact; one bad element fails it all.
std::string encodeConversations(const std::vector<Conversation>& conversations);
std::expected<std::vector<Conversation>, std::string> decodeConversations(std::string_view text);

}  // namespace velkor::chat

Q_DECLARE_METATYPE(velkor::chat::Conversation)
Q_DECLARE_METATYPE(velkor::chat::ChatMessage)
