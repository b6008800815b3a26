/*
 * Keeps the conversation list, its agent filter and the highlighted row in step with the two
 * stores. Store signals lead to refreshList(), refreshFilter() or refreshCurrent(), and the first
 * two end in the third because the current row is a position in the model. User actions come in as
 * id strings, are resolved by find() and go to the store, whose signals then bring the result
 * back.
 */
#include "velkor/chat/view/conversation_sidebar_presenter.hpp"

#include "velkor/foundation/date_text.hpp"

namespace velkor::chat::view {

ConversationSidebarPresenter::ConversationSidebarPresenter(QObject* parent)
    : ChatStoresPresenter(parent), model_(this) {
    // Nothing is shown before an agent store names the selected agent.
    model_.setAgentFilter(QUuid());
}

// After connecting, both refreshes run once by hand, since the stores may already hold data for
// which no signal will come.
void ConversationSidebarPresenter::watch() {
    if (agents_) {
        watches_ << connect(agents_, &AgentStore::selectedAgentIDChanged, this,
                            &ConversationSidebarPresenter::refreshFilter);
        watches_ << connect(agents_, &AgentStore::agentsChanged, this,
                            &ConversationSidebarPresenter::agentChanged);
    }
    if (conversations_) {
        watches_ << connect(conversations_, &ConversationStore::conversationsChanged, this,
                            &ConversationSidebarPresenter::refreshList);
        watches_ << connect(conversations_, &ConversationStore::currentConversationChanged, this,
                            &ConversationSidebarPresenter::refreshCurrent);
    }
    refreshList();
    refreshFilter();
}

void ConversationSidebarPresenter::refreshList() {
    static const std::vector<Conversation> none;
    // Both branches lvalues: the store's list is read in place, not copied.
    model_.apply(conversations_ ? conversations_->conversations() : none);
    refreshCurrent();
}

void ConversationSidebarPresenter::refreshFilter() {
    model_.setAgentFilter(agents_ ? agents_->selectedAgentID() : QUuid());
    emit agentChanged();
    refreshCurrent();
}

void ConversationSidebarPresenter::refreshCurrent() {
    const int row = conversations_ && conversations_->currentConversation()
                        ? model_.rowOf(conversations_->currentConversation()->id)
                        : -1;
    // The row is remembered so that the many store signals that do not move it cause no update in
    // the view.
    if (row == currentRow_) return;
    currentRow_ = row;
    emit currentRowChanged();
}

// A malformed string parses to a null id and finds nothing. The result is a copy, so open() and
// deleteConversation() do not pass the store a reference into the very list it is about to change.
std::optional<Conversation> ConversationSidebarPresenter::find(const QString& conversationID) const {
    const QUuid id(conversationID);
    if (!conversations_ || id.isNull()) return std::nullopt;
    for (const auto& c : conversations_->conversations())
        if (c.id == id) return c;
    return std::nullopt;
}

void ConversationSidebarPresenter::open(const QString& conversationID) {
    // A found conversation implies that the store exists, so no further null check is needed.
    if (auto c = find(conversationID)) conversations_->setCurrentConversation(std::move(c));
}

void ConversationSidebarPresenter::newConversation() {
    if (!conversations_) return;
    conversations_->createNewConversation(agent().id);
}

void ConversationSidebarPresenter::deleteConversation(const QString& conversationID) {
    if (auto c = find(conversationID)) conversations_->deleteConversation(*c);
}

QString ConversationSidebarPresenter::updatedText(double updatedAt) {
    return foundation::dateText(chatDateTime(updatedAt), foundation::DateStyle::monthDay,
                                foundation::TimeStyle::short_, QLocale());
}

}  // namespace velkor::chat::view
