#pragma once
// One copy of the chat view (the Chat tab's, the assistant window's): its
// typed text, the sidebar toggle, the open conversation's message rows, the
// reply in progress as the bridge publishes it, the sending of a message
// and the conversation's own overrides (never saved). The stores and the
// bridge are shared by every copy; what lives here goes with the view.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>

#include "velkor/ai_settings/llm_advanced_chat_overrides.hpp"
#include "velkor/ai_settings/llm_provider.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/chat/view/chat_stores_presenter.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/text_binding.hpp"
#include "velkor/handoff/studio_coordinator.hpp"

namespace velkor::chat::view {

// (The base is named in full: QML's tooling finds it only by that name.)
class ChatViewPresenter : public velkor::chat::view::ChatStoresPresenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::ai_settings::LLMProviderSettings* settings READ settings WRITE setSettings
                   NOTIFY settingsChanged FINAL)
    // The back-end bridge (a `BackendViewModel`).
    Q_PROPERTY(QObject* backend READ backendObject WRITE setBackendObject NOTIFY backendChanged FINAL)
    // The cross-tab coordinator (a `StudioCoordinator`): where extracted parameters go.
    Q_PROPERTY(QObject* studioCoordinator READ coordinatorObject WRITE setCoordinatorObject NOTIFY
                   studioCoordinatorChanged FINAL)
    Q_PROPERTY(velkor::foundation::TextBinding* inputText READ inputText CONSTANT FINAL)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged FINAL)
    Q_PROPERTY(bool showSidebar READ showSidebar WRITE setShowSidebar NOTIFY showSidebarChanged FINAL)
    Q_PROPERTY(QString sidebarToggleSymbol READ sidebarToggleSymbol NOTIFY showSidebarChanged FINAL)
    Q_PROPERTY(QString sidebarToggleToolTip READ sidebarToggleToolTip NOTIFY showSidebarChanged FINAL)
    Q_PROPERTY(velkor::chat::MessageListModel* messages READ messages CONSTANT FINAL)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY conversationShapeChanged FINAL)
    Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY conversationShapeChanged FINAL)
    Q_PROPERTY(velkor::chat::ChatAgent currentConversationAgent READ currentConversationAgent NOTIFY
                   currentAgentChanged FINAL)
    // The reply row: shown while the bridge thinks; its text once one streamed.
    Q_PROPERTY(bool showsReplyRow READ showsReplyRow NOTIFY replyChanged FINAL)
    Q_PROPERTY(QString partialReply READ partialReply NOTIFY replyChanged FINAL)
    // The conversation's own overrides.
    Q_PROPERTY(bool showingOverridePopover READ showingOverridePopover WRITE
                   setShowingOverridePopover NOTIFY overridesChanged FINAL)
    Q_PROPERTY(bool useConversationTemperatureOverride READ useTemperatureOverride WRITE
                   setUseTemperatureOverride NOTIFY overridesChanged FINAL)
    Q_PROPERTY(double conversationTemperatureOverride READ temperatureOverride WRITE
                   setTemperatureOverride NOTIFY overridesChanged FINAL)
    Q_PROPERTY(bool useConversationPromptOverride READ usePromptOverride WRITE setUsePromptOverride
                   NOTIFY overridesChanged FINAL)
    Q_PROPERTY(QString conversationPromptOverride READ promptOverride WRITE setPromptOverride NOTIFY
                   overridesChanged FINAL)
    Q_PROPERTY(bool conversationOverridesActive READ conversationOverridesActive NOTIFY
                   overridesChanged FINAL)
    // The override bar's texts and badges (they follow the agent, the settings and the overrides).
    Q_PROPERTY(QString barModelText READ barModelText NOTIFY barChanged FINAL)
    Q_PROPERTY(QString extractionText READ extractionText NOTIFY barChanged FINAL)
    Q_PROPERTY(QString temperatureText READ temperatureText NOTIFY barChanged FINAL)
    Q_PROPERTY(QString modelDefaultText READ modelDefaultText NOTIFY barChanged FINAL)
    Q_PROPERTY(QString overrideValueText READ overrideValueText NOTIFY overridesChanged FINAL)
    Q_PROPERTY(bool pinned READ pinned NOTIFY barChanged FINAL)
    Q_PROPERTY(bool showsAgentBadge READ showsAgentBadge NOTIFY barChanged FINAL)
    Q_PROPERTY(bool showsCustomBadge READ showsCustomBadge NOTIFY barChanged FINAL)

  public:
    // At most this many user and assistant messages go with a request.
    static constexpr std::size_t historyWindow = 20;
    static constexpr double scrollDelay = 0.05;
    // The streamed text is shown at most once a frame (60 Hz).
    static constexpr double frameInterval = 1.0 / 60.0;
    static constexpr double firstScrollDelay = 0.3;

    explicit ChatViewPresenter(QObject* parent = nullptr);
    ~ChatViewPresenter() override;

    ai_settings::LLMProviderSettings* settings() const { return settings_; }
    void setSettings(ai_settings::LLMProviderSettings* settings);
    QObject* backendObject() const;
    void setBackendObject(QObject* backend);
    backend::BackendViewModel* backend() const { return backend_; }
    void setBackend(backend::BackendViewModel* backend);
    QObject* coordinatorObject() const;
    void setCoordinatorObject(QObject* coordinator);
    handoff::StudioCoordinator* coordinator() const { return coordinator_; }
    void setCoordinator(handoff::StudioCoordinator* coordinator);
    // Tests drive the scroll timers on a virtual clock; null: the process-wide one.
    void setScheduler(foundation::Scheduler* scheduler) { scheduler_ = scheduler; }

    foundation::TextBinding* inputText() { return &inputText_; }
    bool isGenerating() const { return isGenerating_; }
    bool showSidebar() const { return showSidebar_; }
    void setShowSidebar(bool show);
    Q_INVOKABLE void toggleSidebar() { setShowSidebar(!showSidebar_); }
    QString sidebarToggleSymbol() const;
    QString sidebarToggleToolTip() const;
    MessageListModel* messages() { return &messages_; }
    bool showsEmptyState() const;
    bool canGenerate() const;
    ChatAgent currentConversationAgent() const;
    bool showsReplyRow() const;
    QString partialReply() const;

    // The view appeared: the selected agent's conversation, the overrides
    // reset, and the first scroll 0.3 s later.
    Q_INVOKABLE void viewShown();
    // Sends the typed text (blank: nothing, the text kept).
    Q_INVOKABLE void sendMessage();
    // A suggestion of the empty state, sent at once as if typed.
    Q_INVOKABLE void sendSuggestion(const QString& text);
    // "Send to The Engineer": the typed text stored first, then the whole
    // conversation to the back end's extraction; the parameters go to the
    // Create tab, the exchange shows as The Engineer's messages.
    Q_INVOKABLE void extractAndGenerate();
    // Set by an extraction this copy started, cleared when it ends.
    void setIsGenerating(bool generating);
    Q_INVOKABLE void editMessage(const QString& messageID, const QString& text);
    Q_INVOKABLE void deleteMessage(const QString& messageID);

    bool showingOverridePopover() const { return showingPopover_; }
    void setShowingOverridePopover(bool v);
    bool useTemperatureOverride() const { return useTemperature_; }
    void setUseTemperatureOverride(bool v);
    double temperatureOverride() const { return temperature_; }
    void setTemperatureOverride(double v);
    bool usePromptOverride() const { return usePrompt_; }
    void setUsePromptOverride(bool v);
    QString promptOverride() const { return prompt_; }
    void setPromptOverride(const QString& v);
    bool conversationOverridesActive() const;
    Q_INVOKABLE void resetConversationOverrides();

    // The provider and model an agent talks to, their defaults, and the
    // overrides its next request carries (conversation, then agent, then model).
    ai_settings::LLMProvider providerOf(const ChatAgent& agent) const;
    ai_settings::LLMModelDefaults resolvedModelDefaults(const ChatAgent& agent) const;
    ai_settings::LLMAdvancedChatOverrides effectiveChatOverrides(const ChatAgent& agent) const;

    QString barModelText() const;
    QString extractionText() const;
    QString temperatureText() const;
    QString modelDefaultText() const;
    QString overrideValueText() const;
    bool pinned() const;
    bool showsAgentBadge() const;
    bool showsCustomBadge() const;

  signals:
    void settingsChanged();
    void backendChanged();
    void studioCoordinatorChanged();
    void isGeneratingChanged();
    void showSidebarChanged();
    void conversationShapeChanged();
    void currentAgentChanged();
    void replyChanged();
    void overridesChanged();
    void barChanged();
    // Fired 0.05 s after a trigger (0.3 s after the view first appears): the
    // list scrolls to its bottom anchor.
    void scrollToBottom();

  protected:
    void watch() override;

  private:
    // The typed text, trimmed, as a user message of the current conversation
    // (the input emptied); false when blank.
    bool storeTypedText();
    void refresh();
    void requestScroll(double delay = scrollDelay);
    void rewatchBackend();
    // Shows the bridge's text now, or at the next frame when one was shown in this one.
    void partialMoved();
    void publishPartial();
    void rewatchSettings();
    foundation::Scheduler& sched() const {
        return scheduler_ ? *scheduler_ : foundation::app_scheduler();
    }

    QPointer<ai_settings::LLMProviderSettings> settings_;
    QPointer<backend::BackendViewModel> backend_;
    QPointer<handoff::StudioCoordinator> coordinator_;
    foundation::Scheduler* scheduler_ = nullptr;
    foundation::TextBinding inputText_;
    MessageListModel messages_;
    // The record each writer's rows last shared.
    std::map<QUuid, std::shared_ptr<const ChatAgent>> writerRecords_;
    bool isGenerating_ = false;
    bool showSidebar_ = true;
    bool showingPopover_ = false;
    bool useTemperature_ = false;
    double temperature_ = 0.7;
    bool usePrompt_ = false;
    QString prompt_;
    // What the last refresh saw, so triggers fire only on a real change.
    QUuid conversationID_;
    int messageCount_ = -1;
    bool hadConversation_ = false;
    bool shown_ = false;
    bool observed_ = false;
    QList<QMetaObject::Connection> backendWatches_;
    QList<QMetaObject::Connection> settingsWatches_;
    std::vector<foundation::TimerId> pendingScrolls_;
    QString partialShown_;
    std::optional<foundation::TimerId> pendingPublish_;
    double lastPublish_ = -1e9;
};

}  // namespace velkor::chat::view
