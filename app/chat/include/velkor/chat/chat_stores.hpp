#pragma once
// Agents and conversations. Chat is not built yet: one agent id is minted
// at start, and a new conversation only says that chat is not built.

#include <QObject>
#include <QUuid>

#include "velkor/foundation/user_defaults.hpp"

namespace velkor::chat {

inline constexpr const char* kChatNotBuilt = "Chat is not built yet.";

class AgentStore final : public QObject {
    Q_OBJECT
  public:
    explicit AgentStore(foundation::UserDefaults& defaults, QObject* parent = nullptr)
        : QObject(parent), defaults_(defaults) {}
    void load() {}
    QUuid selectedAgentID() const { return selected_; }

  private:
    foundation::UserDefaults& defaults_;
    QUuid selected_ = QUuid::createUuid();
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
