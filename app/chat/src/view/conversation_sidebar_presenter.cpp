/*
 * Connects an agent store and a conversation store to the sidebar's list model. Store signals lead
 * to a refresh of the model's rows, its agent filter or the current row, while user actions go the
 * other way, from an id string through a lookup to a call on the conversation store. Either store
 * may be null, which leaves the list empty or the filter on a null id.
 */
#include "velkor/chat/view/conversation_sidebar_presenter.hpp"

#include "velkor/foundation/date_text.hpp"

namespace velkor::chat {

ConversationSidebarPresenter::ConversationSidebarPresenter(QObject* parent)
    : QObject(parent), model_(this) {
    // Nothing is shown before an agent store names the selected agent.
    model_.setAgentFilter(QUuid());
}

ConversationSidebarPresenter::~ConversationSidebarPresenter() {
    for (const auto& c : watches_) disconnect(c);
}

void ConversationSidebarPresenter::setAgentStore(AgentStore* store) {
    if (agents_ == store) return;
    agents_ = store;
    watch();
}

void ConversationSidebarPresenter::setConversationStore(ConversationStore* store) {
    if (store_ == store) return;
    store_ = store;
    watch();
}

// Drops the connections to both stores and rebuilds them, so replacing one store neither leaves
// the old one attached nor connects the other twice.
void ConversationSidebarPresenter::watch() {
    for (const auto& c : watches_) disconnect(c);
    watches_.clear();
    if (agents_) {
        watches_ << connect(agents_, &AgentStore::selectedAgentIDChanged, this,
                            &ConversationSidebarPresenter::refreshFilter);
        // Signal to signal: a change in the agents is passed on without touching the filter or the
        // rows.
        watches_ << connect(agents_, &AgentStore::agentsChanged, this,
                            &ConversationSidebarPresenter::agentChanged);
    }
    if (store_) {
        watches_ << connect(store_, &ConversationStore::conversationsChanged, this,
                            &ConversationSidebarPresenter::refreshList);
        watches_ << connect(store_, &ConversationStore::currentConversationChanged, this,
                            &ConversationSidebarPresenter::refreshCurrent);
    }
    emit storesChanged();
    // The new connections report only later changes, so the present state of the stores is pulled
    // in here.
    refreshList();
    refreshFilter();
}

ChatAgent ConversationSidebarPresenter::agent() const {
    return agents_ ? agents_->selectedAgent() : ChatAgent::builtIns().front();
}

void ConversationSidebarPresenter::refreshList() {
    model_.apply(store_ ? store_->conversations() : std::vector<Conversation>{});
    refreshCurrent();
}

void ConversationSidebarPresenter::refreshFilter() {
    model_.setAgentFilter(agents_ ? agents_->selectedAgentID() : QUuid());
    emit agentChanged();
    refreshCurrent();
}

// Runs after the model has taken its new rows or filter, because the row is looked up in the
// model. It is -1 without a store or a current conversation, and an unchanged row emits nothing.
void ConversationSidebarPresenter::refreshCurrent() {
    const int row = store_ && store_->currentConversation()
                        ? model_.rowOf(store_->currentConversation()->id)
                        : -1;
    if (row == currentRow_) return;
    currentRow_ = row;
    emit currentRowChanged();
}

std::optional<Conversation> ConversationSidebarPresenter::find(const QString& conversationID) const {
    // Text that is not a UUID parses to a null id, which is treated as not found.
    const QUuid id(conversationID);
    if (!store_ || id.isNull()) return std::nullopt;
    for (const auto& c : store_->conversations())
        if (c.id == id) return c;
    return std::nullopt;
}

void ConversationSidebarPresenter::open(const QString& conversationID) {
    // A result from find() implies that store_ is set, so it needs no check of its own here.
    if (auto c = find(conversationID)) store_->setCurrentConversation(std::move(c));
}

void ConversationSidebarPresenter::newConversation() {
    if (!store_) return;
    // Without an agent store, agent() falls back to the first built-in agent, so the new
    // conversation still gets an agent id.
    store_->createNewConversation(agent().id);
}

void ConversationSidebarPresenter::deleteConversation(const QString& conversationID) {
    if (auto c = find(conversationID)) store_->deleteConversation(*c);
}

QString ConversationSidebarPresenter::updatedText(double updatedAt) {
    return foundation::dateText(chatDateTime(updatedAt), foundation::DateStyle::monthDay,
                                foundation::TimeStyle::short_, QLocale());
}

}  // namespace velkor::chat
