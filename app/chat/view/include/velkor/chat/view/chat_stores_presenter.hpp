#pragma once
// What the chat header and the sidebar share: the two stores handed down by
// the view (held by QPointer), re-watched whenever one is set, and the agent
// they describe, the store's selected one.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "velkor/chat/chat_agent.hpp"
#include "velkor/chat/chat_stores.hpp"

namespace velkor::chat::view {

class ChatStoresPresenter : public QObject {
    Q_OBJECT
    // Known to QML (and its tooling) only as the base of the two presenters.
    QML_ANONYMOUS
    Q_PROPERTY(velkor::chat::AgentStore* agentStore READ agentStore WRITE setAgentStore NOTIFY
                   storesChanged FINAL)
    Q_PROPERTY(velkor::chat::ConversationStore* conversationStore READ conversationStore WRITE
                   setConversationStore NOTIFY storesChanged FINAL)
  public:
    using QObject::QObject;
    ~ChatStoresPresenter() override { unwatch(); }

    AgentStore* agentStore() const { return agents_; }
    void setAgentStore(AgentStore* store) {
        if (agents_ == store) return;
        agents_ = store;
        rewatch();
    }
    ConversationStore* conversationStore() const { return conversations_; }
    void setConversationStore(ConversationStore* store) {
        if (conversations_ == store) return;
        conversations_ = store;
        rewatch();
    }
    // The selected agent, else the producer's definition while no store is set.
    ChatAgent agent() const {
        return agents_ ? agents_->selectedAgent() : ChatAgent::builtIns().front();
    }

  signals:
    void storesChanged();

  protected:
    // Connects to the stores now set (each connection kept in `watches_`) and
    // refreshes what it shows.
    virtual void watch() {}
    void rewatch() {
        unwatch();
        watch();
        emit storesChanged();
    }
    void unwatch() {
        for (const auto& c : watches_) disconnect(c);
        watches_.clear();
    }

    QPointer<AgentStore> agents_;
    QPointer<ConversationStore> conversations_;
    QList<QMetaObject::Connection> watches_;
};

}  // namespace velkor::chat::view
