/*
 * Holds the state and rules behind the copilot dock: which agent is active, whether it is ready to
 * chat, what the header, greeting and hints say, and when the catalogues are fetched. The stored
 * defaults are the source of truth for the selection, endpoint, model and open state; the
 * presenter reads them on demand and reacts when they change. Appearing applies the selection,
 * starts the MIDI trigger drain and asks for models and agents, and disappearing stops the drain.
 * Changes in the copilot model, catalogues, defaults and keychain come together in one changed
 * signal.
 */
#include "velkor/studio/copilot/dock_presenter.hpp"

#include <QUuid>

#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/user_defaults.hpp"

namespace velkor::studio {

using assistant::TarvixAgent;

namespace {
// An empty string counts as blank too. Only spaces and tabs are skipped, so a lone line break
// counts as text.
bool blank_after_spaces_and_tabs(const std::string& s) {
    return s.find_first_not_of(" \t") == std::string::npos;
}
std::string upper(const std::string& s) {
    return QString::fromStdString(s).toUpper().toStdString();
}
}  // namespace

StudioCopilotDockPresenter::StudioCopilotDockPresenter(
    std::unique_ptr<assistant::StudioCopilotBackend> backend,
    studio::StudioViewModel* viewModel, const chat::AgentStore& agents,
    std::function<int()> selectedTab, StudioCopilotDockSeams seams, QObject* parent)
    : QObject(parent),
      agents_(agents),
      selectedTab_(std::move(selectedTab)),
      copilot_(std::make_unique<assistant::StudioCopilotModel>(std::move(backend), viewModel,
                                                                      seams.model)),
      modelCatalog_(seams.http),
      tarvixCatalog_(seams.http) {
    connect(copilot_.get(), &assistant::StudioCopilotModel::changed, this,
            &StudioCopilotDockPresenter::changed);
    connect(&modelCatalog_, &account::VantorelModelCatalog::changed, this,
            &StudioCopilotDockPresenter::changed);
    connect(&tarvixCatalog_, &assistant::TarvixAgentCatalog::changed, this,
            &StudioCopilotDockPresenter::changed);
    connect(&foundation::DefaultsChanges::shared(), &foundation::DefaultsChanges::changed, this,
            &StudioCopilotDockPresenter::onDefaultChanged);
    connect(&foundation::NotificationCenter::shared(), &foundation::NotificationCenter::posted,
            this, [this](const QString& name) {
                if (name == QLatin1String(foundation::notification::keychainItemChanged)) {
                    // Off screen no fetch is started; appear looks at both keys itself when the
                    // dock returns.
                    if (onScreen_) {
                        reevaluateTarvixKey();
                        // A key that arrived late (or changed) asks the
                        // gateway again, with the key.
                        restartEndpointRefresh();
                    }
                    emit changed();
                }
            });
}

// Stops the MIDI trigger drain if the dock is destroyed while on screen; otherwise the call does
// nothing.
StudioCopilotDockPresenter::~StudioCopilotDockPresenter() {
    disappear();
}

// With nothing stored, the Velkor agent is selected.
std::string StudioCopilotDockPresenter::activeSelection() const {
    return foundation::app_defaults().utf8Value(
        kActiveAgentKey,
        foundation::idText(chat::ChatAgent::velkorAgentID).toStdString());
}

std::optional<TarvixAgent> StudioCopilotDockPresenter::activeTarvixAgent() const {
    const std::string s = activeSelection();
    const std::string_view prefix = kTarvixPrefix;
    if (!s.starts_with(prefix)) return std::nullopt;
    const std::string id = s.substr(prefix.size());
    for (const auto& a : tarvixCatalog_.agents())
        if (a.id == id) return a;
    // The catalogue may not have loaded, or may no longer list the agent. The selection still
    // counts as a Tarvix one, with the id doubling as the name, so it is not mistaken for a local
    // agent.
    return TarvixAgent{id, id, std::nullopt};
}

// Text that is not a UUID parses to a null id, and that case, like an id the store does not know,
// ends at the first built-in agent. Callers who care about Tarvix selections therefore ask
// activeTarvixAgent first.
chat::ChatAgent StudioCopilotDockPresenter::activeAgent() const {
    const QUuid id = QUuid::fromString(QString::fromStdString(activeSelection()));
    if (!id.isNull())
        if (auto a = agents_.agent(id)) return *a;
    auto builtIns = chat::ChatAgent::builtIns();
    return builtIns.empty() ? chat::ChatAgent::blankTemplate() : builtIns.front();
}

bool StudioCopilotDockPresenter::configured() const {
    // Never waits on the keyring: a key still being read counts as not yet
    // there, and its answer posts the change that asks again.
    if (activeTarvixAgent())
        return assistant::TarvixKeychain::item().knownValue().has_value();
    // A local agent needs a backend that can run plus a non-blank endpoint and model. A Tarvix
    // agent has been answered above by its key alone.
    if (!copilot_->backend().isAvailable()) return false;
    return !blank_after_spaces_and_tabs(assistant::VantorelConfig::endpoint()) &&
           !blank_after_spaces_and_tabs(assistant::VantorelConfig::model());
}

std::string StudioCopilotDockPresenter::activeRole() const {
    if (activeTarvixAgent()) return "Tarvix agent";
    const auto a = activeAgent();
    if (a.id == chat::ChatAgent::velkorAgentID) return "Zez Uzirorar";
    return a.isBuiltIn ? "Built-in agent" : "Custom agent";
}

std::string StudioCopilotDockPresenter::headerName() const {
    if (auto t = activeTarvixAgent()) return upper(t->name);
    return upper(activeAgent().name);
}

// A Tarvix agent without a description and a local agent without a summary each fall back to a
// fixed greeting. The Velkor agent uses the fixed one even if it has a summary.
std::string StudioCopilotDockPresenter::greetingText() const {
    if (auto t = activeTarvixAgent()) return t->description.value_or(kTarvixGreeting);
    const auto a = activeAgent();
    if (a.id != chat::ChatAgent::velkorAgentID && !a.summary.empty()) return a.summary;
    return kVantorelGreeting;
}

std::vector<std::string> StudioCopilotDockPresenter::examplePrompts() const {
    if (activeTarvixAgent())
        return {"Summarize what you can help with in Tarvix",
                "What tools do you have on the server side?", "What context do you need from me?"};
    const auto a = activeAgent();
    if (a.id == chat::ChatAgent::velkorAgentID)
        return assistant::VantorelPersona::examples();
    return a.defaultSuggestions();
}

bool StudioCopilotDockPresenter::canSend() const {
    return !blank_after_spaces_and_tabs(copilot_->draft()) && configured();
}

// A running turn shows good even if the configuration has become incomplete meanwhile.
std::string StudioCopilotDockPresenter::statusDot() const {
    if (copilot_->running()) return "good";
    return configured() ? "dim" : "warn";
}

// The order matters: an unavailable backend is reported before a missing Tarvix key, since
// settings cannot cure it. That is also why its hint does not offer to open them.
std::optional<DockSetupHint> StudioCopilotDockPresenter::setupHint() const {
    if (configured()) return std::nullopt;
    if (!copilot_->backend().isAvailable())
        return DockSetupHint{"Preview build", "info.circle", "dim",
                             "Vantorel runs in the packaged app on the real engine. This build "
                             "shows the console only.",
                             false};
    if (activeTarvixAgent())
        return DockSetupHint{"No Tarvix key", "exclamationmark.triangle", "warn",
                             "This selection routes to Orbanth Tarvix. Add a Tarvix key in "
                             "Vantorel settings to list and chat with Tarvix agents.",
                             true};
    return DockSetupHint{"No endpoint set", "exclamationmark.triangle", "warn", kEndpointHint,
                         true};
}

// An empty log shows the bare word; three entries give "ACTIONS 3".
std::string StudioCopilotDockPresenter::actionsLabel() const {
    const auto n = copilot_->actionLog().size();
    return n == 0 ? std::string("ACTIONS") : "ACTIONS " + std::to_string(n);
}

bool StudioCopilotDockPresenter::copilotOpen() const {
    return foundation::app_defaults().boolValue(QString::fromLatin1(kCopilotOpenKey), true);
}

// Emits nothing itself: onDefaultChanged picks up the stored value and signals.
void StudioCopilotDockPresenter::setCopilotOpen(bool open) {
    foundation::app_defaults().setValue(QString::fromLatin1(kCopilotOpenKey), open);
}

// The result tells whether the shortcut was acted on; when it does not apply, the open state is
// left alone.
bool StudioCopilotDockPresenter::toggleShortcut() {
    if (!shortcutApplies()) return false;
    setCopilotOpen(!copilotOpen());
    return true;
}

void StudioCopilotDockPresenter::setShowActions(bool on) {
    if (showActions_ == on) return;
    showActions_ = on;
    emit changed();
}

void StudioCopilotDockPresenter::setShowSettings(bool on) {
    if (showSettings_ == on) return;
    showSettings_ = on;
    emit changed();
}

// Carries the stored selection over to the copilot model: its route, its prompt override and, for
// a local agent, the model setting.
void StudioCopilotDockPresenter::applyAgentSelection() {
    const std::string s = activeSelection();
    if (s == lastAppliedSelection_) return;
    // Recorded before the work starts. Storing a selection can lead here both through the defaults
    // signal and through the direct call in selectLocal or selectTarvix, and the second arrival
    // must find nothing left to do.
    lastAppliedSelection_ = s;
    if (auto t = activeTarvixAgent()) {
        copilot_->setRoute(assistant::StudioCopilotRoute::tarvix(t->id, t->name));
        // Removes the persona of a local agent chosen earlier, which would otherwise stay with the
        // Tarvix route.
        copilot_->setSystemPromptOverride(std::nullopt);
        emit changed();
        return;
    }
    copilot_->setRoute(assistant::StudioCopilotRoute::local());
    const auto agent = activeAgent();
    copilot_->setSystemPromptOverride(VantorelAgentBridge::systemPromptOverride(agent));
    // An agent with its own model overwrites the shared model setting; a blank one leaves it as it
    // is. Because of the guard above, a model picked by hand afterwards is kept while the same
    // selection stays applied.
    const std::string model = foundation::trim_white(agent.modelID);
    if (!model.empty())
        foundation::app_defaults().setValue(
            QString::fromLatin1(assistant::VantorelConfig::kModelKey),
            QString::fromStdString(model));
    emit changed();
}

void StudioCopilotDockPresenter::selectLocal(const chat::ChatAgent& agent) {
    // Stored first, since applyAgentSelection takes no argument and reads the selection back from
    // the defaults.
    foundation::app_defaults().setValue(
        QString::fromLatin1(kActiveAgentKey),
        QString::fromStdString(VantorelDockAgentPicker::selectionText(agent)));
    applyAgentSelection();
}

void StudioCopilotDockPresenter::selectTarvix(const TarvixAgent& agent) {
    foundation::app_defaults().setValue(
        QString::fromLatin1(kActiveAgentKey),
        QString::fromStdString(VantorelDockAgentPicker::selectionText(agent)));
    applyAgentSelection();
}

void StudioCopilotDockPresenter::stop() {
    // Without a current turn there is nothing to cancel. The backend's answer is deliberately not
    // used.
    if (auto turn = copilot_->currentTurn()) (void)copilot_->backend().cancel(*turn);
}

void StudioCopilotDockPresenter::restartEndpointRefresh() {
    const std::string endpoint = assistant::VantorelConfig::endpoint();
    auto& item = assistant::VantorelKeychain::item();
    std::optional<std::string> key = item.knownValue();
    // While the keyring has not answered, nothing is asked: a keyless fetch
    // would only show the gateway's refusal until the key's answer (which
    // posts the change that brings us back here).
    if (item.isPending()) return;
    // The same endpoint and key as last time mean no new fetch, so repeated keychain notices cost
    // nothing.
    if (refreshedEndpoint_ == endpoint && refreshedKey_ == key) return;
    // Worked out before the remembered endpoint is overwritten. Going from key A to key B at one
    // endpoint gives true and forces a refresh; a new endpoint gives false and leaves it to the
    // catalogue whether one is needed.
    const bool sameEndpoint = refreshedEndpoint_ == endpoint;
    refreshedEndpoint_ = endpoint;
    refreshedKey_ = key;
    // The fetch for the earlier text is not cut off: the catalogue lets only
    // the newest fetch land, so a late answer for an old endpoint is dropped.
    // Another key for the same endpoint fetches again even when models are
    // loaded: they were the ones the earlier key was allowed.
    endpointTask_ = sameEndpoint ? modelCatalog_.refresh(foundation::trim_white(endpoint), std::move(key))
                                 : modelCatalog_.refreshIfNeeded(endpoint, std::move(key));
}

void StudioCopilotDockPresenter::reevaluateTarvixKey() {
    const bool present = assistant::TarvixKeychain::item().knownValue().has_value();
    // The remembered presence is optional, and an empty one equals neither true nor false. The
    // first check after a reset therefore always goes through, and later ones only when a key
    // appears or vanishes.
    if (tarvixKeyPresent_ == present) return;
    tarvixKeyPresent_ = present;
    if (present) tarvixCatalog_.refresh();
}

void StudioCopilotDockPresenter::appear() {
    // Repeated calls are harmless, and the flag is set early because the notification handlers
    // test it.
    if (onScreen_) return;
    onScreen_ = true;
    applyAgentSelection();
    copilot_->startMidiTriggerDrain();
    restartEndpointRefresh();
    // Forgets the last answer, so each appearance lists the Tarvix agents afresh if a key is
    // known.
    tarvixKeyPresent_.reset();
    reevaluateTarvixKey();
    emit changed();
}

void StudioCopilotDockPresenter::disappear() {
    if (!onScreen_) return;
    onScreen_ = false;
    copilot_->stopMidiTriggerDrain();
    // Makes the next appearance count as a new endpoint, so restartEndpointRefresh asks the
    // catalogue again even if nothing was edited meanwhile.
    refreshedEndpoint_.reset();
}

// The selection and endpoint need work before the signal, while the open state and model are read
// on demand and need only the signal. Any other key returns early without one.
void StudioCopilotDockPresenter::onDefaultChanged(const QString& key) {
    if (key == QLatin1String(kActiveAgentKey)) {
        applyAgentSelection();
    } else if (key == QLatin1String(assistant::VantorelConfig::kEndpointKey)) {
        // An edit made off screen is picked up by the next appear.
        if (onScreen_) restartEndpointRefresh();
    } else if (key != QLatin1String(kCopilotOpenKey) &&
               key != QLatin1String(assistant::VantorelConfig::kModelKey)) {
        return;
    }
    emit changed();
}

}  // namespace velkor::studio
