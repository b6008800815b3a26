#pragma once
// The chat header's presenter, one per header: what the label shows of the
// selected agent, the picker's rows, and the editor sheet's state. Every
// change goes through the two stores, so two headers over the same stores
// show the same choice at once.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/chat/chat_agent.hpp"
#include "velkor/chat/chat_stores.hpp"
#include "velkor/chat/view/agent_editor_presenter.hpp"
#include "velkor/chat/view/chat_stores_presenter.hpp"

namespace velkor::chat::view {

// (The base is named in full: QML's tooling finds it only by that name.)
class ChatHeaderPresenter : public velkor::chat::view::ChatStoresPresenter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(velkor::ai_settings::LLMProviderSettings* settings READ settings WRITE setSettings
                   NOTIFY storesChanged FINAL)

    // The label: the selected agent (for its avatar), its name, its model.
    Q_PROPERTY(velkor::chat::ChatAgent agent READ agent NOTIFY labelChanged FINAL)
    Q_PROPERTY(QString agentName READ agentName NOTIFY labelChanged FINAL)
    Q_PROPERTY(QString modelLabel READ modelLabel NOTIFY labelChanged FINAL)
    // The picker's rows (the store's agents in order) and the checked one.
    Q_PROPERTY(velkor::chat::AgentListModel* agentRows READ agentRows NOTIFY storesChanged FINAL)
    Q_PROPERTY(QString selectedAgentID READ selectedAgentID NOTIFY labelChanged FINAL)

    Q_PROPERTY(velkor::chat::ChatAgent editorSeed READ editorSeed NOTIFY editorChanged FINAL)
    Q_PROPERTY(bool showingEditor READ showingEditor NOTIFY editorChanged FINAL)
    // The sheet's presenter: the last one opened (null before the first).
    Q_PROPERTY(
        velkor::chat::view::AgentEditorPresenter* editor READ editor NOTIFY editorChanged FINAL)

    Q_PROPERTY(QString popOutWindowID READ popOutWindowID CONSTANT FINAL)
    Q_PROPERTY(QString popOutToolTip READ popOutToolTip CONSTANT FINAL)

  public:
    explicit ChatHeaderPresenter(QObject* parent = nullptr);

    ai_settings::LLMProviderSettings* settings() const { return settings_; }
    void setSettings(ai_settings::LLMProviderSettings* settings);
    // The folder whose model cache the editor's capability note looks into
    // (the user's own when empty); tests give a temporary one.
    void setEditorHome(QString home) { editorHome_ = std::move(home); }

    QString agentName() const { return agentName_; }
    QString modelLabel() const { return modelLabel_; }
    AgentListModel* agentRows() const { return agents_ ? agents_->agentList() : nullptr; }
    QString selectedAgentID() const { return selectedAgentID_; }

    ChatAgent editorSeed() const { return editorSeed_; }
    bool showingEditor() const { return showingEditor_; }
    AgentEditorPresenter* editor() const { return editor_; }

    static QString popOutWindowID() { return QStringLiteral("vantorel-chat-window"); }
    static QString popOutToolTip();

    // The selection first, then the agent's conversation.
    Q_INVOKABLE void chooseAgent(const QString& agentID);
    Q_INVOKABLE void createAgent();
    Q_INVOKABLE void editCurrentAgent();
    Q_INVOKABLE void newChat();

  signals:
    void labelChanged();
    void editorChanged();

  private:
    void watch() override;
    void refreshLabel();
    void openEditor(ChatAgent seed);
    void editorSaved(const ChatAgent& agent);
    void editorClosed();

    QPointer<ai_settings::LLMProviderSettings> settings_;
    QString agentName_, modelLabel_, selectedAgentID_;
    ChatAgent editorSeed_ = ChatAgent::blankTemplate();
    bool showingEditor_ = false;
    // Owned; replaced (and let go later) by the next menu choice.
    QPointer<AgentEditorPresenter> editor_;
    QString editorHome_;
};

}  // namespace velkor::chat::view
