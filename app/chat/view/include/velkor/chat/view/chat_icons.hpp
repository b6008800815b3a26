#pragma once
// What the chat views ask of the icon set: an agent may hold any icon name,
// and a name the set lacks draws no symbol (never a warning).

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/chat/chat_agent.hpp"
#include "velkor/chat/chat_stores.hpp"

namespace velkor::chat::view {

class ChatIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    // The name when the icon set draws it, else empty.
    Q_INVOKABLE static QString drawable(const QString& name);
};

// The records and stores of `velkor_chat` as QML and its tooling see them.
struct ChatAgentForeign {
    Q_GADGET
    QML_FOREIGN(velkor::chat::ChatAgent)
    QML_VALUE_TYPE(chatAgent)
};
struct ConversationForeign {
    Q_GADGET
    QML_FOREIGN(velkor::chat::Conversation)
    QML_VALUE_TYPE(conversation)
};
struct AgentStoreForeign {
    Q_GADGET
    QML_FOREIGN(velkor::chat::AgentStore)
    QML_NAMED_ELEMENT(AgentStore)
    QML_UNCREATABLE("the application's one agent store, made by the shell")
};
struct ConversationStoreForeign {
    Q_GADGET
    QML_FOREIGN(velkor::chat::ConversationStore)
    QML_NAMED_ELEMENT(ConversationStore)
    QML_UNCREATABLE("the application's one conversation store, made by the shell")
};
struct LLMProviderSettingsForeign {
    Q_GADGET
    QML_FOREIGN(velkor::ai_settings::LLMProviderSettings)
    QML_NAMED_ELEMENT(LLMProviderSettings)
    QML_UNCREATABLE("the application's one settings object, made by the shell")
};
struct AgentListModelForeign {
    Q_GADGET
    QML_FOREIGN(velkor::chat::AgentListModel)
    QML_ANONYMOUS
};
struct ConversationListModelForeign {
    Q_GADGET
    QML_FOREIGN(velkor::chat::ConversationListModel)
    QML_ANONYMOUS
};
struct MessageListModelForeign {
    Q_GADGET
    QML_FOREIGN(velkor::chat::MessageListModel)
    QML_ANONYMOUS
};

}  // namespace velkor::chat::view
