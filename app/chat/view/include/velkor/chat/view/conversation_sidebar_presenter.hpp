#pragma once
// The conversation sidebar's presenter, one per sidebar: the selected agent's
// conversations newest first (a list of its own, filtered to that agent),
// the row of the current one, and the three actions. It keeps no data: what
// it shows and changes is the two stores'.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "velkor/chat/chat_agent.hpp"
#include "velkor/chat/chat_stores.hpp"
#include "velkor/chat/view/chat_stores_presenter.hpp"

namespace velkor::chat::view {

// (The base is named in full: QML's tooling finds it only by that name.)
class ConversationSidebarPresenter : public velkor::chat::view::ChatStoresPresenter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(velkor::chat::ConversationListModel* conversations READ conversations CONSTANT FINAL)
    // The header over the list: the selected agent and its name.
    Q_PROPERTY(velkor::chat::ChatAgent agent READ agent NOTIFY agentChanged FINAL)
    Q_PROPERTY(QString agentName READ agentName NOTIFY agentChanged FINAL)
    // The row of the current conversation; -1 when it is another agent's or none.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentRowChanged FINAL)

  public:
    explicit ConversationSidebarPresenter(QObject* parent = nullptr);

    ConversationListModel* conversations() { return &model_; }
    QString agentName() const { return QString::fromStdString(agent().name); }
    int currentRow() const { return currentRow_; }

    // A click: the conversation with that id among all of the store's
    // becomes current (nothing is written); an unknown id does nothing.
    Q_INVOKABLE void open(const QString& conversationID);
    // "+": another new conversation of the selected agent, always.
    Q_INVOKABLE void newConversation();
    // "Delete", at once.
    Q_INVOKABLE void deleteConversation(const QString& conversationID);
    // A row's date: the abbreviated month, the day, the hour and the minute.
    Q_INVOKABLE static QString updatedText(double updatedAt);

  signals:
    void agentChanged();
    void currentRowChanged();

  private:
    void watch() override;
    void refreshList();
    void refreshFilter();
    void refreshCurrent();
    std::optional<Conversation> find(const QString& conversationID) const;

    ConversationListModel model_;
    int currentRow_ = -1;
};

}  // namespace velkor::chat::view
