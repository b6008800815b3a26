/*
 * Works out what a settings row shows for an agent and carries out the row's actions. An action
 * arrives with the agent's id as text, is looked up through stored(), and does nothing if that
 * finds no agent. Creating, editing and duplicating all open an editor on a seed, and its saved
 * signal leads to the store and then to the selection. Deleting takes two steps, with a copy of
 * the agent kept between request and confirmation. Registration runs as a coroutine that may
 * outlive the presenter, so it holds guarded pointers.
 */
#include "velkor/chat/view/agent_settings_presenter.hpp"

#include "velkor/assistant/tarvix_runtime.hpp"
#include "velkor/chat/view/chat_icons.hpp"

namespace velkor::chat::view {

// Depends only on its arguments, so the presenter's actions call it again to check an offer
// instead of relying on what the row showed. A selected built-in, for example, has both the
// built-in and active badges, offers reset, and has no use, register or delete.
AgentRowFace agentRowFace(const ChatAgent& agent, const QUuid& selectedAgentID) {
    AgentRowFace f;
    f.name = agent.nameText();
    f.summaryText =
        agent.summary.empty() ? QStringLiteral("No description") : QString::fromStdString(agent.summary);
    f.accentColor = agent.accentColor();
    f.producer = agent.isProducer();
    // Empty when the theme has no icon of that name.
    f.symbol = ChatIcons::drawable(agent.iconText());
    const bool selected = agent.id == selectedAgentID;
    f.showsBuiltInBadge = agent.isBuiltIn;
    f.showsActiveBadge = selected;
    f.showsTarvixBadge = agent.tarvixAgentID && !agent.tarvixAgentID->empty();
    f.showsUse = !selected;
    // A built-in is only ever reset; a user agent registered or deleted.
    f.offersReset = agent.isBuiltIn;
    f.offersRegister = !agent.isBuiltIn;
    f.offersDelete = !agent.isBuiltIn;
    if (f.offersRegister)
        f.registerTitle = agent.tarvixAgentID ? QStringLiteral("Update in Tarvix")
                                              : QStringLiteral("Register in Tarvix");
    return f;
}

QString deleteConfirmationText(const ChatAgent& agent) {
    return QStringLiteral("Are you sure you want to delete \"") + agent.nameText() +
           QStringLiteral("\"? This cannot be undone.");
}

QString registeredNotice(const ChatAgent& agent) {
    return QStringLiteral("\"") + agent.nameText() + QStringLiteral("\" registered in Tarvix as ") +
           QString::fromStdString(agent.tarvixAgentID.value_or("unknown")) + QStringLiteral(".");
}

void AgentSettingsRowFace::setAgent(const ChatAgent& agent) {
    if (agent == agent_) return;
    agent_ = agent;
    refresh();
}

void AgentSettingsRowFace::setSelectedAgentID(const QString& id) {
    // Text that is no valid id becomes the null id, so two different invalid texts count as the
    // same selection.
    const QUuid next(id);
    if (next == selected_) return;
    selected_ = next;
    refresh();
}

// The first read computes the face; after that refresh() keeps it current.
const AgentRowFace& AgentSettingsRowFace::face() const {
    if (unread_) {
        face_ = agentRowFace(agent_, selected_);
        unread_ = false;
    }
    return face_;
}

void AgentSettingsRowFace::refresh() {
    // Until someone has read the face there is nothing to compare or announce, so setting the
    // agent and then the selection costs one computation, at the first read.
    if (unread_) return;
    AgentRowFace next = agentRowFace(agent_, selected_);
    // A selection change reaches each row, but only the rows losing or gaining it get a different
    // face and signal.
    if (next == face_) return;
    face_ = std::move(next);
    emit changed();
}

AgentSettingsPresenter::AgentSettingsPresenter(QObject* parent) : QObject(parent) {}

AgentSettingsPresenter::~AgentSettingsPresenter() {
    // QObject would drop these connections too, but only after this class's members are destroyed.
    for (const auto& c : watches_) disconnect(c);
}

void AgentSettingsPresenter::setAgentStore(AgentStore* store) {
    if (agents_ == store) return;
    agents_ = store;
    rewatch();
}

void AgentSettingsPresenter::setConversationStore(ConversationStore* store) {
    if (conversations_ == store) return;
    conversations_ = store;
    rewatch();
}

QObject* AgentSettingsPresenter::settingsObject() const {
    return settings_.data();
}

void AgentSettingsPresenter::setSettingsObject(QObject* settings) {
    // An object of another type casts to null and so clears the settings.
    auto* next = qobject_cast<ai_settings::LLMProviderSettings*>(settings);
    if (settings_ == next) return;
    settings_ = next;
    rewatch();
}

// Old connections go first, so a replaced store can no longer signal here. Both signals are sent
// even if the selected id happens to be equal, since what is read through the new stores may
// differ.
void AgentSettingsPresenter::rewatch() {
    for (const auto& c : watches_) disconnect(c);
    watches_.clear();
    if (agents_)
        watches_ << connect(agents_, &AgentStore::selectedAgentIDChanged, this,
                            &AgentSettingsPresenter::selectionChanged);
    emit storesChanged();
    emit selectionChanged();
}

// Gives a copy, so callers can go on using the agent while they change the store. Empty without a
// store or for an invalid id.
std::optional<ChatAgent> AgentSettingsPresenter::stored(const QString& agentID) const {
    const QUuid id(agentID);
    if (!agents_ || id.isNull()) return std::nullopt;
    return agents_->agent(id);
}

std::vector<AgentRowFace> AgentSettingsPresenter::rowFaces() const {
    std::vector<AgentRowFace> out;
    if (!agents_) return out;
    for (const auto& a : agents_->agents()) out.push_back(agentRowFace(a, agents_->selectedAgentID()));
    return out;
}

std::optional<AgentRowFace> AgentSettingsPresenter::rowFace(const QString& agentID) const {
    auto a = stored(agentID);
    if (!a) return std::nullopt;
    // A value from stored() means agents_ is set, so it needs no check of its own.
    return agentRowFace(*a, agents_->selectedAgentID());
}

QString AgentSettingsPresenter::deleteMessage() const {
    return agentToDelete_ ? deleteConfirmationText(*agentToDelete_) : QString();
}

void AgentSettingsPresenter::createAgent() {
    openEditor(ChatAgent::blankTemplate());
}

void AgentSettingsPresenter::useAgent(const QString& agentID) {
    if (auto a = stored(agentID)) choose(a->id);
}

void AgentSettingsPresenter::editAgent(const QString& agentID) {
    if (auto a = stored(agentID)) openEditor(*a);
}

void AgentSettingsPresenter::duplicateAgent(const QString& agentID) {
    auto a = stored(agentID);
    if (!a) return;
    openEditor(agents_->duplicate(*a));
}

void AgentSettingsPresenter::registerInTarvix(const QString& agentID) {
    auto a = stored(agentID);
    // Settings are required because runRegistration dereferences them without a check.
    if (!a || !agentRowFace(*a, agents_->selectedAgentID()).offersRegister || !settings_) return;
    // Nothing waits for it: no progress, the item stays, and a second one may run beside it.
    runRegistration(this, agents_, *a, settings_, seam_);
}

// The parameters are taken by value so that they live in the coroutine's frame; references could
// dangle once it is suspended. The QPointers turn null if their objects are destroyed during the
// wait.
foundation::MainTask AgentSettingsPresenter::runRegistration(
    QPointer<AgentSettingsPresenter> pane, QPointer<AgentStore> store, ChatAgent agent,
    QPointer<ai_settings::LLMProviderSettings> settings, assistant::HttpSeam seam) {
    auto pending = assistant::TarvixRegistrationService::registerAgent(agent, *settings, seam);
    const auto result = co_await pending;
    if (result) {
        // Store and pane are checked separately: a registration that succeeds is recorded even
        // when the pane has gone.
        if (store) store->upsert(*result);
        if (pane) pane->setTarvixNotice(registeredNotice(*result));
    } else if (pane) {
        // The service's own text (an echoed key already masked), unchanged.
        pane->setTarvixNotice(QString::fromStdString(result.error().description));
    }
}

void AgentSettingsPresenter::resetToDefault(const QString& agentID) {
    auto a = stored(agentID);
    if (!a || !agentRowFace(*a, agents_->selectedAgentID()).offersReset) return;
    // The shipped agent is matched by id, so upsert replaces the stored record instead of adding
    // one. Without a match nothing changes.
    for (const auto& shipped : ChatAgent::builtIns())
        if (shipped.id == a->id) {
            agents_->upsert(shipped);
            return;
        }
}

void AgentSettingsPresenter::requestDelete(const QString& agentID) {
    auto a = stored(agentID);
    if (!a || !agentRowFace(*a, agents_->selectedAgentID()).offersDelete) return;
    agentToDelete_ = *a;
    emit agentToDeleteChanged();
}

void AgentSettingsPresenter::confirmDelete() {
    if (agentToDelete_ && agents_) {
        agents_->deleteAgent(*agentToDelete_);
        // Read after the deletion, so the conversations follow whichever agent the store has
        // selected by then.
        if (conversations_) conversations_->activateAgent(agents_->selectedAgentID());
    }
    // Also runs when there is no store, so the pending request is cleared either way.
    cancelDelete();
}

void AgentSettingsPresenter::cancelDelete() {
    if (!agentToDelete_) return;
    agentToDelete_.reset();
    emit agentToDeleteChanged();
}

void AgentSettingsPresenter::resetViewState() {
    if (editor_) editor_->cancel();
    cancelDelete();
    editorSeed_ = ChatAgent::blankTemplate();
    emit editorChanged();
    if (tarvixNotice_) {
        tarvixNotice_.reset();
        emit tarvixNoticeChanged();
    }
}

// Keeps one closed or replaced editor alive beside the current one. After A closes it is the
// retired editor; opening B schedules A for deletion, and B is retired in turn when it closes.
void AgentSettingsPresenter::openEditor(ChatAgent seed) {
    // The last sheet was let go when its editor closed; its editor goes after it.
    if (retiredEditor_) retiredEditor_->deleteLater();
    retiredEditor_ = editor_;
    editorSeed_ = std::move(seed);
    editor_ = new AgentEditorPresenter(editorSeed_, settings_, editorHome_, this);
    connect(editor_, &AgentEditorPresenter::saved, this, &AgentSettingsPresenter::editorSaved);
    connect(editor_, &AgentEditorPresenter::closed, this, &AgentSettingsPresenter::editorClosed);
    showingEditor_ = true;
    emit editorChanged();
}

void AgentSettingsPresenter::editorSaved(const ChatAgent& agent) {
    if (!agents_) return;
    // Stored before it is chosen, since a new agent is not in the store until then.
    agents_->upsert(agent);
    choose(agent.id);
}

void AgentSettingsPresenter::editorClosed() {
    // Ignores a late signal from an editor that another has already replaced; without this the new
    // editor would be closed instead.
    if (!editor_ || sender() != editor_) return;
    // The closing sheet still reads it until the sheet itself is gone.
    if (retiredEditor_) retiredEditor_->deleteLater();
    retiredEditor_ = editor_;
    editor_ = nullptr;
    showingEditor_ = false;
    emit editorChanged();
}

// Selection and conversation move together, so the chat shows the agent that is marked active.
void AgentSettingsPresenter::choose(const QUuid& id) {
    if (!agents_) return;
    agents_->selectAgent(id);
    if (conversations_) conversations_->activateAgent(id);
}

void AgentSettingsPresenter::setTarvixNotice(QString text) {
    // Repeating the notice on show sends no signal. An unset notice differs from any text, even an
    // empty one.
    if (tarvixNotice_ == text) return;
    tarvixNotice_ = std::move(text);
    emit tarvixNoticeChanged();
}

}  // namespace velkor::chat::view
