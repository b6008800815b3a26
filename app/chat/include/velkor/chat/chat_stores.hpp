#pragma once
// Agents and conversations. Chat is not built yet: the agents are the two
// built-ins with their fixed ids (nothing is stored), and a new conversation
// only says that chat is not built.

#include <QObject>
#include <QUuid>

#include <optional>
#include <vector>

#include "velkor/chat/chat_agent.hpp"
#include "velkor/foundation/user_defaults.hpp"

namespace velkor::chat {

inline constexpr const char* kChatNotBuilt = "Chat is not built yet.";

class AgentStore final : public QObject {
    Q_OBJECT
  public:
    explicit AgentStore(foundation::UserDefaults& defaults, QObject* parent = nullptr)
        : QObject(parent), defaults_(defaults) {}
    void load() {}
    QUuid selectedAgentID() const { return ChatAgent::velkorAgentID; }
    // In store order.
    const std::vector<ChatAgent>& agents() const { return agents_; }
    // None for a missing id or no id.
    std::optional<ChatAgent> agent(const std::optional<QUuid>& id) const;

  private:
    foundation::UserDefaults& defaults_;
    std::vector<ChatAgent> agents_ = ChatAgent::builtIns();
};

class ConversationStore final : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    void load(const QUuid& defaultAgentID) { fallbackAgent_ = defaultAgentID; }
    // Shows an info toast: there is no chat to hold the conversation.
    void createNewConversation(const QUuid& agentID);

  private:
    QUuid fallbackAgent_;
};

}  // namespace velkor::chat
