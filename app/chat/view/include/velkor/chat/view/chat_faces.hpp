#pragma once
// The texts and looks of the empty state and the typing indicator that are
// more than layout: the summary line, the suggestions, the dots' opacities.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "velkor/chat/chat_agent.hpp"

namespace velkor::chat::view {

// The agent's summary, or the general question when it is empty.
QString emptyStateSummary(const ChatAgent& agent);
// The agent's three suggestions, in order.
QStringList emptyStateSuggestions(const ChatAgent& agent);
// Dot `index` while the bright dot moves to `dotCount` from the one before it:
// phase 0 shows the earlier dot bright, phase 1 the new one; the others at 0.3.
double typingDotOpacity(int index, int dotCount, double phase);

class ChatFaces : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    Q_INVOKABLE static QString summary(const velkor::chat::ChatAgent& agent) {
        return emptyStateSummary(agent);
    }
    Q_INVOKABLE static QStringList suggestions(const velkor::chat::ChatAgent& agent) {
        return emptyStateSuggestions(agent);
    }
    Q_INVOKABLE static double dotOpacity(int index, int dotCount, double phase) {
        return typingDotOpacity(index, dotCount, phase);
    }
};

}  // namespace velkor::chat::view
