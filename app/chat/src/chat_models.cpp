/*
 * Holds the rules for conversations and their messages: how edits change them, what goes to the
 * model, and how they are read from and written to JSON. Times are seconds since the start of
 * 2001, taken from the app scheduler's clock. Each edit that takes effect also stamps updatedAt,
 * by which ConversationStore sorts its list. Decoding starts from a default record and fills in
 * what the JSON holds, with any error ending in a message instead of a record.
 */
#include "velkor/chat/chat_models.hpp"

#include <QTextBoundaryFinder>

#include <algorithm>

#include "record_fields.hpp"
#include "velkor/foundation/scheduler.hpp"

namespace velkor::chat {

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double kReferenceDateUnixSeconds = 978307200.0;

}  // namespace

double chatNow() {
    return foundation::app_scheduler().wallSeconds() - kReferenceDateUnixSeconds;
}

// Rounds to whole milliseconds: 0.5 becomes 978307200500 ms since 1970.
QDateTime chatDateTime(double secondsSince2001) {
    const double ms = std::round((secondsSince2001 + kReferenceDateUnixSeconds) * 1000.0);
    // Infinity and NaN have no integer value to convert to, so they give an invalid date.
    if (!std::isfinite(ms)) return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

QString ChatMessage::roleText() const {
    return QString::fromStdString(roleRawValue(role));
}

std::string roleRawValue(ChatMessage::Role role) {
    switch (role) {
    case ChatMessage::Role::user: return "user";
    case ChatMessage::Role::assistant: return "assistant";
    case ChatMessage::Role::system: return "system";
    }
    return "user";
}

// Matches through roleRawValue, so both directions share one spelling. The match is exact: "User"
// gives no role. A new role must be added to this list as well as to the switch.
std::optional<ChatMessage::Role> roleFromRawValue(std::string_view raw) {
    for (auto r : {ChatMessage::Role::user, ChatMessage::Role::assistant, ChatMessage::Role::system})
        if (roleRawValue(r) == raw) return r;
    return std::nullopt;
}

// Cuts at grapheme boundaries, so an emoji built from several code points counts as one and is not
// split. Text shorter than the count comes back whole.
std::string firstCharacters(const std::string& text, int count) {
    const QString s = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype end = 0;
    for (int n = 0; n < count; ++n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        end = next;
    }
    return s.left(end).toStdString();
}

void Conversation::addMessage(const ChatMessage& message) {
    messages.push_back(message);
    updatedAt = chatNow();
    if (title != kNewConversationTitle) return;
    if (message.role != ChatMessage::Role::user) return;
    // The new message is already counted, so a user message can name the conversation as its first
    // or second message, for instance after a greeting, but not as its third.
    if (messages.size() > 2) return;
    title = firstCharacters(message.content, 50);
}

// An unknown id changes nothing, not even updatedAt.
void Conversation::updateMessage(const QUuid& id, const std::string& content) {
    for (auto& m : messages) {
        if (m.id != id) continue;
        m.content = content;
        updatedAt = chatNow();
        return;
    }
}

// The time is stamped even when no message has this id, unlike in updateMessage.
void Conversation::deleteMessage(const QUuid& id) {
    std::erase_if(messages, [&](const ChatMessage& m) { return m.id == id; });
    updatedAt = chatNow();
}

ChatHistory Conversation::apiMessages() const {
    ChatHistory out;
    for (const auto& m : messages) {
        // System messages stay in the conversation but are not sent as part of the history.
        if (m.role == ChatMessage::Role::system) continue;
        out.push_back({{"role", roleRawValue(m.role)}, {"content", m.content}});
    }
    return out;
}

// A null id gives empty text; ConversationStore uses such an id to say that no conversation is
// current.
QString Conversation::idText() const {
    return id.isNull() ? QString() : QString::fromStdString(fields::uuidText(id));
}

QString Conversation::agentIDText() const {
    return QString::fromStdString(fields::uuidText(agentID));
}

nlohmann::ordered_json encodeMessage(const ChatMessage& m) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["id"] = fields::uuidText(m.id);
    j["role"] = roleRawValue(m.role);
    j["content"] = m.content;
    j["timestamp"] = m.timestamp;
    if (m.speakerAgentID) j["speakerAgentID"] = fields::uuidText(*m.speakerAgentID);
    return j;
}

std::expected<ChatMessage, std::string> decodeMessage(const nlohmann::json& json) {
    ChatMessage m;  // a new id, stamped now
    fields::Reader r(json, "message");
    r.read("id", m.id);
    std::optional<std::string> role;
    r.read("role", role);
    if (role) {
        if (auto known = roleFromRawValue(*role)) m.role = *known;
        else r.fail("role", "unknown role");
    } else {
        // The role has no default: guessing one could show a reply as the user's own words.
        r.fail("role", "missing");
    }
    r.read("content", m.content);
    r.read("timestamp", m.timestamp);
    r.read("speakerAgentID", m.speakerAgentID);
    if (r.error()) return std::unexpected(*r.error());
    return m;
}

nlohmann::ordered_json encodeConversation(const Conversation& c) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["id"] = fields::uuidText(c.id);
    j["agentID"] = fields::uuidText(c.agentID);
    j["title"] = c.title;
    auto& messages = j["messages"] = nlohmann::ordered_json::array();
    for (const auto& m : c.messages) messages.push_back(encodeMessage(m));
    j["createdAt"] = c.createdAt;
    j["updatedAt"] = c.updatedAt;
    return j;
}

std::expected<Conversation, std::string> decodeConversation(const nlohmann::json& json) {
    Conversation c;  // a new id, the producer's, stamped now
    fields::Reader r(json, "conversation");
    r.read("id", c.id);
    r.read("agentID", c.agentID);
    r.read("title", c.title);
    if (const auto* list = r.present("messages")) {
        if (!list->is_array()) {
            r.fail("messages", "expected an array");
        } else {
            for (const auto& element : *list) {
                auto m = decodeMessage(element);
                // One unreadable message fails the whole conversation, so it is not loaded with a
                // gap that a later save would make permanent.
                if (!m) return std::unexpected("conversation.messages: " + m.error());
                c.messages.push_back(std::move(*m));
            }
        }
    }
    r.read("createdAt", c.createdAt);
    // Must stand between the two reads: a record without updatedAt then takes its creation time
    // and not the time of loading, which would sort it to the top.
    c.updatedAt = c.createdAt;
    r.read("updatedAt", c.updatedAt);
    if (r.error()) return std::unexpected(*r.error());
    return c;
}

std::string encodeConversations(const std::vector<Conversation>& conversations) {
    return fields::encodeList(conversations, encodeConversation);
}

std::expected<std::vector<Conversation>, std::string> decodeConversations(std::string_view text) {
    return fields::decodeList<Conversation>(text, "conversations", decodeConversation);
}

}  // namespace velkor::chat
