/*
 * Keeps the chat header's label in step with the stores and settings, and handles its agent menu.
 * Watched signals all lead to refreshLabel, which announces only real changes. Menu choices either
 * select an agent and activate its conversation, or open an editor whose saved agent goes the same
 * way.
 */
#include "velkor/chat/view/chat_header_presenter.hpp"

#include <QKeySequence>

#include "velkor/chat/agent_display.hpp"

namespace velkor::chat::view {

ChatHeaderPresenter::ChatHeaderPresenter(QObject* parent) : ChatStoresPresenter(parent) {}

void ChatHeaderPresenter::setSettings(ai_settings::LLMProviderSettings* settings) {
    if (settings_ == settings) return;
    settings_ = settings;
    rewatch();
}

// The label follows the selection, the agents' records (a renamed agent or a
// new model) and the app model an agent without its own model talks to.
void ChatHeaderPresenter::watch() {
    if (agents_) {
        watches_ << connect(agents_, &AgentStore::selectedAgentIDChanged, this,
                            &ChatHeaderPresenter::refreshLabel);
        watches_ << connect(agents_, &AgentStore::agentsChanged, this,
                            &ChatHeaderPresenter::refreshLabel);
    }
    if (settings_) {
        using ai_settings::LLMProviderSettings;
        watches_ << connect(settings_, &LLMProviderSettings::primaryModelChanged, this,
                            &ChatHeaderPresenter::refreshLabel);
    }
    // Run at once, because a newly set store or settings object may already hold different values.
    refreshLabel();
}

void ChatHeaderPresenter::refreshLabel() {
    const ChatAgent a = agent();
    const QString name = QString::fromStdString(a.name);
    // Without settings the model cannot be resolved, so its label stays empty.
    const QString model =
        settings_ ? friendlyModelName(QString::fromStdString(a.resolvedModel(*settings_)),
                                      ModelNameForm::Header)
                  : QString();
    const QString selected = agents_ ? agents_->selectedAgentIDText() : QString();
    // The id is compared too: two agents can share a name and model, and switching between them
    // must still be announced.
    if (name == agentName_ && model == modelLabel_ && selected == selectedAgentID_) return;
    agentName_ = name;
    modelLabel_ = model;
    selectedAgentID_ = selected;
    emit labelChanged();
}

QString ChatHeaderPresenter::popOutToolTip() {
    const QString key = QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText);
    return tr("Chat with Vantorel in a floating window (%1)").arg(key);
}

void ChatHeaderPresenter::chooseAgent(const QString& agentID) {
    const QUuid id(agentID);
    // Both stores are needed, so that selection and conversation never move apart.
    if (!agents_ || !conversations_ || id.isNull()) return;
    agents_->selectAgent(id);
    conversations_->activateAgent(id);
}

void ChatHeaderPresenter::createAgent() { openEditor(ChatAgent::blankTemplate()); }

void ChatHeaderPresenter::editCurrentAgent() { openEditor(agent()); }

void ChatHeaderPresenter::newChat() {
    if (!conversations_) return;
    conversations_->createNewConversation(agent().id);
}

void ChatHeaderPresenter::openEditor(ChatAgent seed) {
    // The previous editor is kept after closing and goes only now; deleteLater leaves it alive
    // until control returns to the event loop.
    if (editor_) editor_->deleteLater();
    editorSeed_ = std::move(seed);
    editor_ = new AgentEditorPresenter(editorSeed_, settings_, editorHome_, this);
    connect(editor_, &AgentEditorPresenter::saved, this, &ChatHeaderPresenter::editorSaved);
    connect(editor_, &AgentEditorPresenter::closed, this, &ChatHeaderPresenter::editorClosed);
    showingEditor_ = true;
    emit editorChanged();
}

void ChatHeaderPresenter::editorSaved(const ChatAgent& saved) {
    if (!agents_ || !conversations_) return;
    // Stored first, so that a newly created agent exists when it is selected.
    agents_->upsert(saved);
    agents_->selectAgent(saved.id);
    conversations_->activateAgent(saved.id);
}

void ChatHeaderPresenter::editorClosed() {
    // editor_ is still set after closing, so this flag is what tells open from closed, and a
    // second closed signal is ignored.
    if (!showingEditor_) return;
    // The sheet is still closing through this presenter, so it stays until
    // the next menu choice opens another.
    showingEditor_ = false;
    emit editorChanged();
}

}  // namespace velkor::chat::view
