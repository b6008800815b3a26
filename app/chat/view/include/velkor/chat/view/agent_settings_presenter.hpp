#pragma once
// The agents pane of the settings window: every agent of the store with its
// badges and actions, the editor sheet's seed, the delete confirmation and the
// line the last registration with the remote agent service left. The pane
// changes data only through the stores; each row's actions follow one rule
// (a built-in can only be reset, a user agent registered or deleted), checked
// again by every action, so no caller can do what the row does not offer.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/chat/chat_agent.hpp"
#include "velkor/chat/chat_stores.hpp"
#include "velkor/chat/view/agent_editor_presenter.hpp"
#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/assistant/http_exchange.hpp"

namespace velkor::chat::view {

// What one row shows and offers, from the agent (a value copy) and the selection.
struct AgentRowFace {
    QString name;
    QString summaryText;  // "No description" for an empty summary
    QColor accentColor;
    // The avatar: the assistant's face for the producer, else the tile with
    // the symbol (empty for an icon the set lacks).
    bool producer = false;
    QString symbol;
    bool showsBuiltInBadge = false;
    bool showsActiveBadge = false;
    bool showsTarvixBadge = false;  // a remote id that is present and not empty
    bool showsUse = false;
    bool offersRegister = false;
    QString registerTitle;  // "Register in Tarvix", or "Update in Tarvix" once an id is present
    bool offersReset = false;
    bool offersDelete = false;
    bool operator==(const AgentRowFace&) const = default;
};
AgentRowFace agentRowFace(const ChatAgent& agent, const QUuid& selectedAgentID);
// The confirmation's message for the agent.
QString deleteConfirmationText(const ChatAgent& agent);
// The notice after a registration that gave this agent back.
QString registeredNotice(const ChatAgent& agent);

// One row's face for QML: set the agent and the selected id, read the rest.
class AgentSettingsRowFace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::chat::ChatAgent agent READ agent WRITE setAgent NOTIFY changed FINAL)
    Q_PROPERTY(QString selectedAgentID READ selectedAgentID WRITE setSelectedAgentID NOTIFY changed
                   FINAL)
    Q_PROPERTY(QString agentID READ agentID NOTIFY changed FINAL)
    Q_PROPERTY(QString name READ name NOTIFY changed FINAL)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed FINAL)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed FINAL)
    Q_PROPERTY(bool producer READ producer NOTIFY changed FINAL)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed FINAL)
    Q_PROPERTY(bool showsBuiltInBadge READ showsBuiltInBadge NOTIFY changed FINAL)
    Q_PROPERTY(bool showsActiveBadge READ showsActiveBadge NOTIFY changed FINAL)
    Q_PROPERTY(bool showsTarvixBadge READ showsTarvixBadge NOTIFY changed FINAL)
    Q_PROPERTY(bool showsUse READ showsUse NOTIFY changed FINAL)
    Q_PROPERTY(bool offersRegister READ offersRegister NOTIFY changed FINAL)
    Q_PROPERTY(QString registerTitle READ registerTitle NOTIFY changed FINAL)
    Q_PROPERTY(bool offersReset READ offersReset NOTIFY changed FINAL)
    Q_PROPERTY(bool offersDelete READ offersDelete NOTIFY changed FINAL)
  public:
    using QObject::QObject;
    ChatAgent agent() const {
        face();
        return agent_;
    }
    void setAgent(const ChatAgent& agent);
    QString selectedAgentID() const {
        face();
        return foundation::idText(selected_);
    }
    void setSelectedAgentID(const QString& id);
    QString agentID() const {
        face();
        return agent_.idText();
    }
    QString name() const { return face().name; }
    QString summaryText() const { return face().summaryText; }
    QColor accentColor() const { return face().accentColor; }
    bool producer() const { return face().producer; }
    QString symbol() const { return face().symbol; }
    bool showsBuiltInBadge() const { return face().showsBuiltInBadge; }
    bool showsActiveBadge() const { return face().showsActiveBadge; }
    bool showsTarvixBadge() const { return face().showsTarvixBadge; }
    bool showsUse() const { return face().showsUse; }
    bool offersRegister() const { return face().offersRegister; }
    QString registerTitle() const { return face().registerTitle; }
    bool offersReset() const { return face().offersReset; }
    bool offersDelete() const { return face().offersDelete; }

  signals:
    void changed();

  private:
    void refresh();
    // Worked out on the first read of any property. Until then nothing holds
    // a value to be told about: a row sets agent and selection before any of
    // its parts reads, and the face is worked out once, not once a set.
    const AgentRowFace& face() const;
    ChatAgent agent_;
    QUuid selected_;
    mutable AgentRowFace face_;
    mutable bool unread_ = true;
};

class AgentSettingsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The settings window's stores, handed down by the pane.
    Q_PROPERTY(velkor::chat::AgentStore* agentStore READ agentStore WRITE setAgentStore NOTIFY
                   storesChanged FINAL)
    Q_PROPERTY(velkor::chat::ConversationStore* conversationStore READ conversationStore WRITE
                   setConversationStore NOTIFY storesChanged FINAL)
    // The application's LLMProviderSettings (handed on to the editor and the registration).
    Q_PROPERTY(QObject* settings READ settingsObject WRITE setSettingsObject NOTIFY storesChanged
                   FINAL)
    Q_PROPERTY(velkor::chat::AgentListModel* agents READ agents NOTIFY storesChanged FINAL)
    Q_PROPERTY(QString selectedAgentID READ selectedAgentID NOTIFY selectionChanged FINAL)
    Q_PROPERTY(velkor::chat::ChatAgent editorSeed READ editorSeed NOTIFY editorChanged FINAL)
    Q_PROPERTY(bool showingEditor READ showingEditor NOTIFY editorChanged FINAL)
    Q_PROPERTY(
        velkor::chat::view::AgentEditorPresenter* editor READ editor NOTIFY editorChanged FINAL)
    Q_PROPERTY(velkor::chat::ChatAgent agentToDelete READ agentToDeleteValue NOTIFY
                   agentToDeleteChanged FINAL)
    Q_PROPERTY(bool hasAgentToDelete READ hasAgentToDelete NOTIFY agentToDeleteChanged FINAL)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY agentToDeleteChanged FINAL)
    Q_PROPERTY(QString tarvixNotice READ tarvixNoticeText NOTIFY tarvixNoticeChanged FINAL)
    Q_PROPERTY(bool hasTarvixNotice READ hasTarvixNotice NOTIFY tarvixNoticeChanged FINAL)
  public:
    explicit AgentSettingsPresenter(QObject* parent = nullptr);
    ~AgentSettingsPresenter() override;

    AgentStore* agentStore() const { return agents_; }
    void setAgentStore(AgentStore* store);
    ConversationStore* conversationStore() const { return conversations_; }
    void setConversationStore(ConversationStore* store);
    QObject* settingsObject() const;
    void setSettingsObject(QObject* settings);
    ai_settings::LLMProviderSettings* settings() const { return settings_; }
    AgentListModel* agents() const { return agents_ ? agents_->agentList() : nullptr; }
    QString selectedAgentID() const { return agents_ ? agents_->selectedAgentIDText() : QString(); }

    ChatAgent editorSeed() const { return editorSeed_; }
    bool showingEditor() const { return showingEditor_; }
    AgentEditorPresenter* editor() const { return editor_; }
    const std::optional<ChatAgent>& agentToDelete() const { return agentToDelete_; }
    ChatAgent agentToDeleteValue() const { return agentToDelete_.value_or(ChatAgent{}); }
    bool hasAgentToDelete() const { return agentToDelete_.has_value(); }
    QString deleteMessage() const;  // empty while no agent awaits confirmation
    const std::optional<QString>& tarvixNotice() const { return tarvixNotice_; }
    QString tarvixNoticeText() const { return tarvixNotice_.value_or(QString()); }
    bool hasTarvixNotice() const { return tarvixNotice_.has_value(); }

    // The faces of every row, in store order.
    std::vector<AgentRowFace> rowFaces() const;
    // The face of the stored agent with this id (none when there is none).
    std::optional<AgentRowFace> rowFace(const QString& agentID) const;

    // Tests: where the registration sends (TLS authorities, network access)
    // and the home folder whose model cache the editor's note looks into.
    void setHttpSeam(assistant::HttpSeam seam) { seam_ = std::move(seam); }
    void setEditorHome(QString home) { editorHome_ = std::move(home); }

    // The header's Create Agent: the editor on a blank template, nothing stored.
    Q_INVOKABLE void createAgent();
    // The row actions, keyed by agent id; an id the store lacks does nothing.
    Q_INVOKABLE void useAgent(const QString& agentID);
    Q_INVOKABLE void editAgent(const QString& agentID);
    Q_INVOKABLE void duplicateAgent(const QString& agentID);
    Q_INVOKABLE void registerInTarvix(const QString& agentID);
    Q_INVOKABLE void resetToDefault(const QString& agentID);
    Q_INVOKABLE void requestDelete(const QString& agentID);
    // The confirmation's buttons; any other way of closing it is Cancel.
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    // Each time the window shows the pane: the four values as at the start
    // (an open sheet closes as Cancel does); a registration still running
    // sets its notice when it ends.
    Q_INVOKABLE void resetViewState();

  signals:
    void storesChanged();
    void selectionChanged();
    void editorChanged();
    void agentToDeleteChanged();
    void tarvixNoticeChanged();

  private:
    // Holds the pane and the store weakly: a pane that has gone still lets
    // the store keep the agent given back.
    static foundation::MainTask runRegistration(QPointer<AgentSettingsPresenter> pane,
                                                QPointer<AgentStore> store, ChatAgent agent,
                                                QPointer<ai_settings::LLMProviderSettings> settings,
                                                assistant::HttpSeam seam);
    std::optional<ChatAgent> stored(const QString& agentID) const;
    void rewatch();
    void openEditor(ChatAgent seed);
    void editorSaved(const ChatAgent& agent);
    void editorClosed();
    void setTarvixNotice(QString text);
    // The editor's save, and Use: store (on a save), select, then switch the chat.
    void choose(const QUuid& id);

    QPointer<AgentStore> agents_;
    QPointer<ConversationStore> conversations_;
    QPointer<ai_settings::LLMProviderSettings> settings_;
    QList<QMetaObject::Connection> watches_;
    ChatAgent editorSeed_ = ChatAgent::blankTemplate();
    bool showingEditor_ = false;
    QPointer<AgentEditorPresenter> editor_;
    QPointer<AgentEditorPresenter> retiredEditor_;
    std::optional<ChatAgent> agentToDelete_;
    std::optional<QString> tarvixNotice_;
    assistant::HttpSeam seam_;
    QString editorHome_;
};

}  // namespace velkor::chat::view
