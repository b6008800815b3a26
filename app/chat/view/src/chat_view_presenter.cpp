/*
 * Turns the stores, the back end and the settings into what a chat view shows, and the view's
 * actions into messages and requests. Store changes run through refresh(), which rebuilds the rows
 * and then signals; reply pieces take a separate path, throttled by partialMoved() and published
 * by publishPartial(). Sending and extraction store the typed text first, then hand copies of the
 * history and configuration to coroutines that can outlive the presenter. The overrides belong to
 * the conversation on show and are reset when it or the selected agent changes. Timers capture the
 * presenter directly, so the destructor has to cancel them.
 */
#include "velkor/chat/view/chat_view_presenter.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/chat/agent_display.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/main_task.hpp"

namespace velkor::chat::view {

namespace {

QString twoDecimals(double v) { return QString::asprintf("%.2f", v); }

// One send, from the stored user message to the stored reply. It holds the
// stores and the bridge weakly (bound to the conversation store: it ends if
// that goes) and outlives the view that started it.
foundation::MainTask sendTask(ConversationStore* conversations,
                              QPointer<backend::BackendViewModel> bridge, std::string message,
                              ChatHistory history, foundation::JSONValue agentConfig,
                              bool allowAutoGeneration,
                              ai_settings::LLMAdvancedChatOverrides overrides, QUuid target,
                              bool hadTarget, QUuid speaker) {
    // The raw pointer is wrapped before the first wait; after the co_await only this guarded copy
    // may be read, because the store can be destroyed while the request runs.
    QPointer<ConversationStore> store = conversations;
    if (!bridge) co_return;
    const std::optional<QString> reply = co_await bridge->sendChatWithHistory(
        message, std::move(history), std::move(agentConfig), allowAutoGeneration, overrides);
    // Nothing was sent (no back end), or nothing came back: no reply message.
    if (!store || !reply || reply->isEmpty()) co_return;
    // The reply carries the speaker captured at send time, so selecting another agent while
    // waiting does not change who it is attributed to.
    ChatMessage answer;
    answer.role = ChatMessage::Role::assistant;
    answer.content = reply->toStdString();
    answer.timestamp = chatNow();
    answer.speakerAgentID = speaker;
    // With no conversation at send time there is no id to look for, so the reply joins whichever
    // conversation is current now. Otherwise this short way is taken only if the target is still
    // the current one.
    const auto& current = store->currentConversation();
    if (!hadTarget || (current && current->id == target)) {
        store->addMessage(answer);
        co_return;
    }
    // The user has moved to another conversation: the reply is appended to a copy of the one it
    // was asked in and written back, leaving the current conversation alone.
    const auto& all = store->conversations();
    const auto it = std::find_if(all.begin(), all.end(),
                                 [&](const Conversation& c) { return c.id == target; });
    if (it == all.end()) co_return;  // deleted meanwhile: the reply is dropped
    Conversation copy = *it;
    copy.addMessage(answer);
    store->updateConversation(copy);
}

// The speaker is set explicitly, so these messages show as the Engineer's even in a conversation
// that belongs to another agent.
ChatMessage engineerMessage(std::string content) {
    ChatMessage m;
    m.role = ChatMessage::Role::assistant;
    m.content = std::move(content);
    m.timestamp = chatNow();
    m.speakerAgentID = ChatAgent::engineerAgentID;
    return m;
}

// The Engineer's answer to a failed extraction: the restart hint when the
// bridge's description speaks of a time-out (exact, case-sensitive), else
// the description itself.
std::string extractionFailureText(const std::string& description) {
    std::string text = "I couldn't extract parameters from our conversation.";
    if (description.find("timeout") != std::string::npos ||
        description.find("timed out") != std::string::npos)
        return text +
               "\n\nThis might mean the backend needs to be restarted with your API key. Go to "
               "Settings \u2192 Restart Backend, then try again.";
    return text + "\n\nError: " + description;
}

// One extraction, from the status message to the hand-over. The stores, the
// bridge, the coordinator and the view are held weakly: a view that has gone
// (its window closed) misses only its own flag, the messages and the
// hand-over still happen. Every message goes to the conversation current at
// the moment it is added.
foundation::MainTask extractTask(QPointer<ConversationStore> store,
                                 QPointer<backend::BackendViewModel> bridge,
                                 QPointer<handoff::StudioCoordinator> coordinator,
                                 QPointer<ChatViewPresenter> view, ChatHistory history) {
    // Kept in a local for the whole task, since its id is what removes it again after a success.
    const ChatMessage status =
        engineerMessage("Analyzing our conversation to extract music parameters...");
    if (store) store->addMessage(status);
    std::expected<backend::BackendViewModel::MusicParameters, backend::BackendError> result;
    // Without a bridge the result becomes an ordinary notRunning error, so that case shares the
    // failure branch below, with its log line and its message.
    if (bridge) {
        // The request takes the history: it is built, encoded and freed off
        // the GUI thread, not in the turn that hands the reply over.
        auto reply = bridge->extractMusicParameters(std::move(history));
        result = co_await std::move(reply);
    } else
        result = std::unexpected(backend::RPCClientError::notRunning());
    if (result) {
        if (store) {
            // Only a success takes the status message away; after a failure it stays, followed by
            // the explanation.
            store->deleteMessage(status.id);
            store->addMessage(engineerMessage("Got it! I've loaded those parameters into Studio. "
                                              "Head over there to review and generate!"));
        }
        if (coordinator) {
            // The parameters are in place before the tab changes, so anything that reacts to the
            // tab switch already finds them pending.
            coordinator->setPendingParameters(*result);
            coordinator->setSelectedTab(handoff::AppTab::Create);
        }
    } else {
        const std::string why = result.error().description();
        foundation::AppLog::error("Parameter extraction failed: " + why);
        if (store) store->addMessage(engineerMessage(extractionFailureText(why)));
    }
    // Reached after success and failure alike; this lowers the flag that extractAndGenerate()
    // raised and so allows the next extraction.
    if (view) view->setIsGenerating(false);
}

}  // namespace

ChatViewPresenter::ChatViewPresenter(QObject* parent) : ChatStoresPresenter(parent) {}

// The scheduled callbacks capture a bare this, so one that fired after destruction would touch
// freed memory. Both kinds of timer are therefore cancelled here.
ChatViewPresenter::~ChatViewPresenter() {
    for (foundation::TimerId id : pendingScrolls_) sched().cancel(id);
    if (pendingPublish_) sched().cancel(*pendingPublish_);
    for (const auto& c : backendWatches_) disconnect(c);
    for (const auto& c : settingsWatches_) disconnect(c);
}

// The connections move to the new settings before the signals go out, so a listener that changes a
// setting in response is already heard.
void ChatViewPresenter::setSettings(ai_settings::LLMProviderSettings* settings) {
    if (settings_ == settings) return;
    settings_ = settings;
    rewatchSettings();
    emit settingsChanged();
    emit barChanged();
}

QObject* ChatViewPresenter::backendObject() const { return backend_.data(); }

void ChatViewPresenter::setBackendObject(QObject* backend) {
    // The cast gives null for an object of another type, which then clears the back end just as
    // passing null does.
    setBackend(qobject_cast<backend::BackendViewModel*>(backend));
}

QObject* ChatViewPresenter::coordinatorObject() const { return coordinator_.data(); }

void ChatViewPresenter::setCoordinatorObject(QObject* coordinator) {
    setCoordinator(qobject_cast<handoff::StudioCoordinator*>(coordinator));
}

void ChatViewPresenter::setCoordinator(handoff::StudioCoordinator* coordinator) {
    if (coordinator_ == coordinator) return;
    coordinator_ = coordinator;
    emit studioCoordinatorChanged();
}

void ChatViewPresenter::setIsGenerating(bool generating) {
    if (isGenerating_ == generating) return;
    isGenerating_ = generating;
    emit isGeneratingChanged();
}

// replyChanged is emitted too, because rewatchBackend() replaces the shown partial text and the
// thinking state now comes from another object.
void ChatViewPresenter::setBackend(backend::BackendViewModel* backend) {
    if (backend_ == backend) return;
    backend_ = backend;
    rewatchBackend();
    emit backendChanged();
    emit replyChanged();
}

// A publish still queued for the old back end is cancelled along with its connections. The new
// one's partial text is taken over at once, so a view attached in the middle of a request does not
// start out empty.
void ChatViewPresenter::rewatchBackend() {
    for (const auto& c : backendWatches_) disconnect(c);
    backendWatches_.clear();
    if (pendingPublish_) sched().cancel(*pendingPublish_);
    pendingPublish_.reset();
    partialShown_ = backend_ ? backend_->partialReply() : QString();
    if (!backend_) return;
    using backend::BackendViewModel;
    // The start and the end of a request show at once; the pieces between at
    // most once a frame, however fast they come.
    backendWatches_ << connect(backend_, &BackendViewModel::isThinkingChanged, this,
                               &ChatViewPresenter::publishPartial);
    backendWatches_ << connect(backend_, &BackendViewModel::partialReplyChanged, this,
                               &ChatViewPresenter::partialMoved);
}

void ChatViewPresenter::partialMoved() {
    // Nothing is lost by returning here: the queued publish reads the whole partial reply when it
    // fires, including pieces that came after it was scheduled.
    if (pendingPublish_) return;
    const double wait = lastPublish_ + frameInterval - sched().uptime();
    if (wait <= 0) {
        publishPartial();
        return;
    }
    pendingPublish_ = sched().after(wait, [this] {
        // Cleared first, so that publishPartial() does not try to cancel the timer that is just
        // running.
        pendingPublish_.reset();
        publishPartial();
    });
}

// Every change of the reply row scrolls the list to its end.
void ChatViewPresenter::publishPartial() {
    // A change of the thinking state comes here directly and may overtake a queued piece; that
    // timer is dropped, as this call already shows the newest text.
    if (pendingPublish_) sched().cancel(*pendingPublish_);
    pendingPublish_.reset();
    lastPublish_ = sched().uptime();
    partialShown_ = backend_ ? backend_->partialReply() : QString();
    emit replyChanged();
    requestScroll();
}

void ChatViewPresenter::rewatchSettings() {
    for (const auto& c : settingsWatches_) disconnect(c);
    settingsWatches_.clear();
    if (!settings_) return;
    using S = ai_settings::LLMProviderSettings;
    // The list deduces one element type, so a signal added here needs the same signature as the
    // others. A setting that affects the bar's texts or badges must be listed, or the bar keeps
    // its old value until something else refreshes it.
    for (auto sig : {&S::primaryProviderChanged, &S::primaryModelChanged, &S::mlxModelChanged,
                     &S::openrouterModelChanged, &S::anthropicModelChanged, &S::openaiModelChanged,
                     &S::deepseekModelChanged, &S::geminiModelChanged, &S::extractionModelChanged,
                     &S::useCustomSystemPromptChanged, &S::customSystemPromptChanged,
                     &S::customSystemPromptsChanged, &S::advancedTemperatureChanged,
                     &S::advancedMaxTokensChanged, &S::advancedTopPChanged})
        settingsWatches_ << connect(settings_, sig, this, &ChatViewPresenter::barChanged);
}

// The rows follow the current conversation and the agents' records; the
// selection of another agent opens its conversation and resets the overrides.
void ChatViewPresenter::watch() {
    // The order in the selection handler matters: the agent's conversation is activated first, so
    // refresh() reads the new one, and the overrides are then seeded from that conversation's
    // agent. Before the view is shown, a selection only refreshes and opens nothing.
    if (agents_) {
        watches_ << connect(agents_, &AgentStore::agentsChanged, this, &ChatViewPresenter::refresh);
        watches_ << connect(agents_, &AgentStore::selectedAgentIDChanged, this, [this] {
            if (conversations_ && shown_) conversations_->activateAgent(agents_->selectedAgentID());
            refresh();
            if (shown_) resetConversationOverrides();
        });
    }
    if (conversations_)
        watches_ << connect(conversations_, &ConversationStore::currentConversationChanged, this,
                            &ChatViewPresenter::refresh);
    refresh();
}

// Rebuilds the rows from the current conversation, then compares its id and message count with the
// remembered ones to decide which signals, scrolls and resets follow. It is safe to call without
// stores: the rows are then emptied.
void ChatViewPresenter::refresh() {
    // Points into the store's own optional rather than at a copy, so it holds only as long as the
    // store's current conversation is not replaced.
    const Conversation* current = conversations_ && conversations_->currentConversation()
                                      ? &*conversations_->currentConversation()
                                      : nullptr;
    const QUuid id = current ? current->id : QUuid();
    // The -1 keeps having no conversation apart from having an empty one, whose count is 0.
    const int count = current ? current->messageCount() : -1;
    if (current) {
        // Stands in for a writer that has no record in the agent store, so that every row still
        // gets an agent.
        const ChatAgent speaking = currentConversationAgent();
        // Each writer looked up once; a record unchanged since the last
        // refresh stays the same object, so its rows compare at once. A
        // conversation has few writers: a short list compared by equality
        // costs a long one less per row than an ordered map.
        std::vector<std::pair<QUuid, std::shared_ptr<const ChatAgent>>> writers;
        messages_.apply(current->messages, [&](const ChatMessage& m) {
            // A message without a speaker of its own counts as written by the conversation's
            // agent.
            const QUuid writer = m.speakerAgentID.value_or(current->agentID);
            for (const auto& [id, record] : writers)
                if (id == writer) return record;
            std::optional<ChatAgent> a = agents_ ? agents_->agent(writer) : std::nullopt;
            const ChatAgent& record = a ? *a : speaking;
            // writerRecords_ outlives this call, while writers serves only this pass. If an agent
            // wrote 50 messages and its record is unchanged, all 50 rows get the same pointer as
            // last time; after a rename, one new object is made and shared by all of them.
            std::shared_ptr<const ChatAgent>& known = writerRecords_[writer];
            if (!known || *known != record) known = std::make_shared<const ChatAgent>(record);
            writers.emplace_back(writer, known);
            return known;
        });
    } else {
        messages_.apply({}, {});
    }

    // Both comparisons need the old values, so they come before the members are overwritten. The
    // signals come after that, because showsEmptyState() and canGenerate() answer from these
    // members.
    const bool idMoved = id != conversationID_;
    const bool shapeMoved = count != messageCount_ || (current != nullptr) != hadConversation_;
    conversationID_ = id;
    messageCount_ = count;
    hadConversation_ = current != nullptr;
    emit currentAgentChanged();
    emit barChanged();
    // Only a change in the number of messages, or in whether there is a conversation, counts as a
    // change of shape: going from 3 to 4 messages scrolls, while editing one of the 3 updates its
    // row and leaves the list where it is.
    if (shapeMoved) {
        emit conversationShapeChanged();
        // The first look is no change: the view's own first scroll covers it.
        if (observed_) requestScroll();
    }
    // Stays false until a conversation store is present, so a refresh without one does not use up
    // the first look.
    if (conversations_) observed_ = true;
    if (idMoved && shown_) resetConversationOverrides();
}

void ChatViewPresenter::setShowSidebar(bool show) {
    if (showSidebar_ == show) return;
    showSidebar_ = show;
    emit showSidebarChanged();
}

QString ChatViewPresenter::sidebarToggleSymbol() const {
    return showSidebar_ ? QStringLiteral("sidebar.left") : QStringLiteral("sidebar.left.badge.plus");
}

QString ChatViewPresenter::sidebarToggleToolTip() const {
    return showSidebar_ ? tr("Hide Conversations") : tr("Show Conversations");
}

bool ChatViewPresenter::showsEmptyState() const { return hadConversation_ && messageCount_ == 0; }

bool ChatViewPresenter::canGenerate() const { return hadConversation_ && messageCount_ > 0; }

// Looks up the owner of the current conversation. If a store, the conversation or the agent's
// record is missing, it falls back to agent(), so callers always get a usable agent.
ChatAgent ChatViewPresenter::currentConversationAgent() const {
    if (conversations_ && agents_) {
        if (const auto& c = conversations_->currentConversation())
            if (auto a = agents_->agent(c->agentID)) return *a;
    }
    return agent();
}

bool ChatViewPresenter::showsReplyRow() const { return backend_ && backend_->isThinking(); }

QString ChatViewPresenter::partialReply() const { return partialShown_; }

void ChatViewPresenter::requestScroll(double delay) {
    // Never inside the update that asked: a timer of its own for each trigger,
    // cancelled if the view goes first.
    auto id = std::make_shared<foundation::TimerId>();
    *id = sched().after(delay, [this, id] {
        std::erase(pendingScrolls_, *id);
        emit scrollToBottom();
    });
    pendingScrolls_.push_back(*id);
}

// shown_ is raised first because the handlers in watch() and refresh() test it. The reset is
// called explicitly, as refresh() resets only when the conversation id moves, and it may already
// have been seen before the view appeared.
void ChatViewPresenter::viewShown() {
    shown_ = true;
    if (agents_ && conversations_) conversations_->activateAgent(agents_->selectedAgentID());
    refresh();
    resetConversationOverrides();
    requestScroll(firstScrollDelay);
}

// Returns false and leaves the input as it is when the text is blank or there is no store. On
// success the field is emptied before the message is added, so listeners to the store already see
// a cleared input.
bool ChatViewPresenter::storeTypedText() {
    const QString text = inputText_.text().trimmed();
    if (text.isEmpty() || !conversations_) return false;
    inputText_.setText({});
    ChatMessage user;
    user.role = ChatMessage::Role::user;
    user.content = text.toStdString();
    user.timestamp = chatNow();
    conversations_->addMessage(user);
    return true;
}

void ChatViewPresenter::extractAndGenerate() {
    // One extraction at a time in this copy (the button is disabled meanwhile).
    if (isGenerating_) return;
    // The result is ignored on purpose: typed text becomes part of the history if there is any,
    // and with an empty field the extraction works on the messages already there.
    storeTypedText();
    if (!conversations_) return;
    const auto& current = conversations_->currentConversation();
    if (!current || current->messages.empty()) return;
    // Raised before the task starts, because the task itself lowers it at its end; raised
    // afterwards, it could stay up if the task finished without waiting.
    setIsGenerating(true);
    // All of it: no window as for a chat request.
    extractTask(conversations_, backend_, coordinator_, this, current->apiMessages());
}

void ChatViewPresenter::sendMessage() {
    // Read before storeTypedText(), which empties the field.
    const QString text = inputText_.text().trimmed();
    if (!storeTypedText()) return;
    const auto& current = conversations_->currentConversation();
    const bool hadTarget = current.has_value();
    const QUuid target = current ? current->id : QUuid();
    // Built after the user's message was stored, so that message is normally the last entry. The
    // oldest entries are cut: with a window of 20 and 23 messages, the first 3 go and the newest
    // 20 remain.
    ChatHistory history = current ? current->apiMessages() : ChatHistory{};
    if (history.size() > historyWindow)
        history.erase(history.begin(), history.end() - qsizetype(historyWindow));
    const ChatAgent speaker = currentConversationAgent();
    // Default settings for when none are attached. The object must live as long as s, which may
    // refer to it.
    ai_settings::LLMProviderSettings fallback;
    const ai_settings::LLMProviderSettings& s = settings_ ? *settings_ : fallback;
    // Both are required: the general setting permits automatic generation, and the agent must have
    // at least one tool enabled.
    const bool allow = s.allowAutoGeneration() && !speaker.enabledToolIDs.empty();
    sendTask(conversations_, backend_, text.toStdString(), std::move(history),
             speaker.asRPCConfig(s), allow, effectiveChatOverrides(speaker), target, hadTarget,
             speaker.id);
}

// Replaces whatever was in the input field, then takes the same path as typed text.
void ChatViewPresenter::sendSuggestion(const QString& text) {
    inputText_.setText(text);
    sendMessage();
}

void ChatViewPresenter::editMessage(const QString& messageID, const QString& text) {
    if (!conversations_) return;
    const auto& current = conversations_->currentConversation();
    if (!current) return;
    // The store hands out its conversation read-only, so the edit is made on a copy and given back
    // through updateConversation().
    Conversation copy = *current;
    copy.updateMessage(QUuid(messageID), text.toStdString());
    conversations_->updateConversation(copy);
}

void ChatViewPresenter::deleteMessage(const QString& messageID) {
    if (conversations_) conversations_->deleteMessage(QUuid(messageID));
}

// ---- the conversation's own overrides ----

void ChatViewPresenter::setShowingOverridePopover(bool v) {
    if (showingPopover_ == v) return;
    showingPopover_ = v;
    emit overridesChanged();
}

void ChatViewPresenter::setUseTemperatureOverride(bool v) {
    if (useTemperature_ == v) return;
    useTemperature_ = v;
    emit overridesChanged();
}

void ChatViewPresenter::setTemperatureOverride(double v) {
    // Clamped before the comparison, so 1.4 while the value is already 1.0 emits nothing. Setting
    // the value does not switch the override on; useTemperature_ decides that separately.
    v = std::clamp(v, 0.0, 1.0);
    if (temperature_ == v) return;
    temperature_ = v;
    emit overridesChanged();
}

void ChatViewPresenter::setUsePromptOverride(bool v) {
    if (usePrompt_ == v) return;
    usePrompt_ = v;
    emit overridesChanged();
}

void ChatViewPresenter::setPromptOverride(const QString& v) {
    if (prompt_ == v) return;
    prompt_ = v;
    emit overridesChanged();
}

// A prompt override that is blank or only spaces does not count as active, matching
// effectiveChatOverrides(), which ignores it as well.
bool ChatViewPresenter::conversationOverridesActive() const {
    return (usePrompt_ && !prompt_.trimmed().isEmpty()) || useTemperature_;
}

void ChatViewPresenter::resetConversationOverrides() {
    const ChatAgent a = currentConversationAgent();
    useTemperature_ = false;
    // The override is off, but its value starts at what the agent would use anyway, so switching
    // it on does not by itself make the temperature jump.
    temperature_ = a.temperature.value_or(resolvedModelDefaults(a).temperature);
    usePrompt_ = false;
    prompt_.clear();
    emit overridesChanged();
}

// An agent's own provider wins over the settings' primary one; without settings, a
// default-constructed object supplies it.
ai_settings::LLMProvider ChatViewPresenter::providerOf(const ChatAgent& agent) const {
    if (agent.provider) return *agent.provider;
    return settings_ ? settings_->primaryProvider() : ai_settings::LLMProviderSettings().primaryProvider();
}

ai_settings::LLMModelDefaults ChatViewPresenter::resolvedModelDefaults(const ChatAgent& agent) const {
    if (!settings_) return {};
    return settings_->defaultsForModel(agent.resolvedModel(*settings_), providerOf(agent));
}

// Settles each value by precedence: the conversation's override, then the agent's own value, then
// the settings. With 0.7 in the settings and 0.3 on the agent, the result is 0.3; an enabled
// override of 0.9 gives 0.9.
ai_settings::LLMAdvancedChatOverrides ChatViewPresenter::effectiveChatOverrides(
    const ChatAgent& agent) const {
    ai_settings::LLMAdvancedChatOverrides base;
    if (settings_)
        base = settings_->chatOverrides(QString::fromStdString(agent.resolvedModel(*settings_)),
                                        providerOf(agent));
    ai_settings::LLMAdvancedChatOverrides out;
    const QString prompt = prompt_.trimmed();
    // If the agent has a prompt of its own and no override applies, the field stays unset, so the
    // prompt from the settings does not displace the agent's.
    if (usePrompt_ && !prompt.isEmpty())
        out.customSystemPrompt = prompt.toStdString();
    else if (!agent.hasCustomPrompt())
        out.customSystemPrompt = base.customSystemPrompt;
    if (useTemperature_)
        out.temperatureOverride = temperature_;
    else if (agent.temperature)
        out.temperatureOverride = agent.temperature;
    else
        out.temperatureOverride = base.temperatureOverride;
    // These two have no override per conversation, so the choice is only between the agent and the
    // settings.
    out.maxTokensOverride = agent.maxTokens ? agent.maxTokens : base.maxTokensOverride;
    out.topPOverride = agent.topP ? agent.topP : base.topPOverride;
    return out;
}

QString ChatViewPresenter::barModelText() const {
    if (!settings_) return {};
    return friendlyModelName(QString::fromStdString(currentConversationAgent().resolvedModel(*settings_)));
}

QString ChatViewPresenter::extractionText() const {
    return tr("Extraction: ") + (settings_ ? friendlyModelName(settings_->extractionModel()) : QString());
}

// Shows the agent's or model's temperature, not the conversation's override, which
// overrideValueText() gives.
QString ChatViewPresenter::temperatureText() const {
    const ChatAgent a = currentConversationAgent();
    return tr("Temp ") + twoDecimals(a.temperature.value_or(resolvedModelDefaults(a).temperature));
}

QString ChatViewPresenter::modelDefaultText() const {
    return tr("Model default: ") + twoDecimals(resolvedModelDefaults(currentConversationAgent()).temperature);
}

QString ChatViewPresenter::overrideValueText() const { return twoDecimals(temperature_); }

bool ChatViewPresenter::pinned() const { return currentConversationAgent().provider.has_value(); }

bool ChatViewPresenter::showsAgentBadge() const { return !currentConversationAgent().isProducer(); }

// True only where effectiveChatOverrides() would fall back to the settings' prompt: an agent with
// its own prompt never shows the badge. The conversation's prompt override plays no part here.
bool ChatViewPresenter::showsCustomBadge() const {
    const ChatAgent a = currentConversationAgent();
    if (!settings_ || a.hasCustomPrompt()) return false;
    return settings_->chatOverrides(QString::fromStdString(a.resolvedModel(*settings_)), providerOf(a))
        .customSystemPrompt.has_value();
}

}  // namespace velkor::chat::view
