#pragma once
// What the chat views ask of the icon set: an agent may hold any icon name,
// and a name the set lacks draws no symbol (never a warning).

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "velkor/chat/chat_agent.hpp"

namespace velkor::chat {

class ChatIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    // The name when the icon set draws it, else empty.
    Q_INVOKABLE static QString drawable(const QString& name);
};

// The record as the QML tooling sees it.
struct ChatAgentForeign {
    Q_GADGET
    QML_FOREIGN(velkor::chat::ChatAgent)
    QML_VALUE_TYPE(chatAgent)
};

}  // namespace velkor::chat
