/*
 * Holds the state behind the setup wizard's pages and carries out what they ask for: moving
 * between steps, finding and installing the engine, downloading models, saving and testing the
 * copilot connection, and writing the choices to the settings at the end. Many setters go through
 * put(), which emits only on a change; signals and direct calls then lead to refreshAce(),
 * refreshLlm() and refreshFooter(), which rebuild the shown values and compare them with the last
 * ones. Slow calls run as coroutines above the class and report back through the same setters. The
 * settings, publisher and backend are handed in and may be null.
 */
#include "velkor/setup_wizard/setup_wizard_presenter.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <string>
#include <vector>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/foundation/continue_on.hpp"
#include "velkor/foundation/json_value.hpp"
#include "velkor/foundation/print_line.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/foundation/resource_folder.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/settings/ai/provider_sections.hpp"
#include "velkor/studio/copilot/config_form.hpp"
#include "velkor/assistant/copilot_backend.hpp"
#include "velkor/assistant/vantorel_routing.hpp"
#include "velkor/assistant/view/probe_outcome.hpp"

namespace velkor::setup_wizard {

namespace {

using ai_settings::LLMProvider;
namespace VantorelConfig = assistant::VantorelConfig;

// Blank once spaces and tabs are trimmed from both ends (line breaks count as text).
bool blankAfterSpacesAndTabs(const QString& s) {
    for (QChar c : s)
        if (c != u' ' && c != u'\t') return false;
    // An empty string has no character to fail the test, so it counts as blank too.
    return true;
}

// A key that was never stored reads as empty text, so callers need not tell the two apart.
QString storedText(const char* key) {
    return foundation::app_defaults().stringValue(key).value_or(QString());
}

using backend::BackendViewModel;
using foundation::MainTask;
using Wizard = QPointer<SetupWizardPresenter>;
using Bridge = QPointer<BackendViewModel>;
using Manager = QPointer<backend::DownloadManager>;

// Every task holds the wizard (and the bridge and manager) weakly: a wizard
// closed meanwhile is written no more; nothing is cancelled.

MainTask runLoadModels(
    Wizard w,
    BackendViewModel::Call<std::map<std::string, ai_settings::LLMSettingsView::ModelInfo>> call) {
    const auto reply = co_await call;
    // The wizard may have been destroyed while the call was pending, so the weak pointer is tested
    // again after each co_await before it is used.
    if (!w) co_return;
    if (!reply) {
        w->print("Failed to load ACE models: " + reply.error().description());
        co_return;
    }
    SetupWizardPresenter::ACEModels models;
    for (const auto& [id, info] : *reply)
        models.emplace(QString::fromStdString(id), info);
    // Asked before the new list is moved into the wizard, since models is no longer usable after
    // that. A selection the backend still lists is kept; otherwise it falls back to the model
    // recommended for this machine's memory.
    const bool keepsSelection = models.contains(w->selectedACEModelID());
    w->setAvailableACEModels(std::move(models));
    if (!keepsSelection) w->setSelectedACEModelID(recommendedEngineModel(w->memoryForDefaultsGB()));
}

MainTask runInstall(Wizard w, Bridge bridge,
                    BackendViewModel::Call<backend::ACEStepInstallResult> call) {
    const auto reply = co_await call;
    // With the wizard gone the task ends here, so the restart below is not requested either.
    if (!w) co_return;
    if (!reply) {
        w->setInstallationProgress(
            QString::fromStdString("Installation error: " + reply.error().description()));
        // Each way out with a live wizard must lower this flag: while it is up, canProceed()
        // blocks the engine step and a new installation is refused. The text is set first, so it
        // already stands when the step unlocks.
        w->setInstallingACEStep(false);
        co_return;
    }
    if (!reply->success) {
        w->setInstallationProgress(QString::fromStdString("Installation failed: " +
                                                          reply->error.value_or("Unknown error")));
        w->setInstallingACEStep(false);
        co_return;
    }
    w->setInstallationProgress(QStringLiteral("Packages installed! Restarting backend..."));
    if (bridge) {
        QFuture<void> restarted = bridge->restartForGeneration();
        co_await restarted;
    }
    if (!w) co_return;
    // Only once the restart has returned (connected, or its 10 s passed).
    w->setInstallationProgress(QStringLiteral("Installation complete! Backend restarted."));
    // The new packages may have changed the answer: if the engine is found, this raises the
    // detected flag and loads the model list.
    w->checkForACEStep();
    w->setInstallingACEStep(false);
}

// Writes the reply as one JSON object for the log line. Each value is a variant, and the visitor
// needs every alternative to be convertible to a JSONValue, so a new alternative without a
// conversion stops the build here.
std::string plainMapText(const std::map<std::string, backend::PlainValue>& map) {
    foundation::JSONValue::Object o;
    for (const auto& [k, v] : map)
        std::visit([&](const auto& x) { o.emplace(k, foundation::JSONValue(x)); }, v.value);
    return foundation::JSONValue(std::move(o)).encode();
}

// The wizard's own output seam while it lives, else standard output.
void printFor(const Wizard& w, const std::string& line) {
    if (w)
        w->print(line);
    else
        foundation::print_line({}, line);
}

MainTask runDownload(Wizard w, Manager manager, std::string id,
                     BackendViewModel::Call<std::map<std::string, backend::PlainValue>> call) {
    // The download is reported even when the wizard closed meanwhile.
    const auto reply = co_await call;
    if (reply) {
        printFor(w, "[SetupWizard] Downloaded " + id + ": " + plainMapText(*reply));
        // The manager is told first, so its download has ended by the time the wizard asks the
        // backend for the new model list. The wizard and the manager are tested apart because
        // either may be gone without the other.
        if (manager) manager->completeACEDownload(id, true, std::nullopt);
        if (w) w->loadACEModels();
    } else {
        printFor(w, "[SetupWizard] Download failed: " + reply.error().description());
        if (manager) manager->completeACEDownload(id, false, reply.error().description());
    }
}

// Any status counts as success; only a failed call is one. The task holds no
// page: a download outlives the step and the wizard into the shared manager.
MainTask runMLXDownload(Manager manager, std::string id, BackendViewModel::Call<std::string> call) {
    const auto reply = co_await call;
    // With the manager gone there is nobody left to record the result, so it is dropped.
    if (!manager) co_return;
    if (reply)
        manager->completeMLXDownload(id, true, std::nullopt);
    else
        manager->completeMLXDownload(id, false, reply.error().description());
}

// The connection test: the key as the keyring holds it now, then the probe.
MainTask runVantorelProbe(Wizard w, std::string endpoint, std::string model,
                          assistant::HttpSeam seam) {
    // Awaited, never waited on: while the keyring is locked the test shows
    // it is probing until the keyring answers.
    const std::optional<std::string> key =
        co_await assistant::VantorelKeychain::item().valueLater();
    if (!w) co_return;
    QFuture<assistant::VantorelProbeOutcome> run =
        assistant::VantorelConnectionProbe::run(endpoint, model, key, seam);
    auto outcome = co_await run;
    if (!w) co_return;
    // The outcome is set before the probing flag falls, so whoever reacts to the end of probing
    // already finds the result in place.
    w->setVantorelProbeOutcome(std::move(outcome));
    w->setVantorelProbing(false);
}

}  // namespace

SetupWizardPresenter::SetupWizardPresenter(QObject* parent)
    : QObject(parent),
      endpoint_(storedText(VantorelConfig::kEndpointKey)),
      model_(storedText(VantorelConfig::kModelKey)) {
    // Whether a key is stored, as the keyring says when the wizard is made;
    // a locked keyring says it later, unless this wizard stored or removed
    // the key meanwhile.
    QFuture<std::optional<std::string>> stored =
        assistant::VantorelKeychain::item().valueLater();
    // An answer that is already there is written straight to the fields, without a signal, since
    // nothing can be connected to an object still under construction.
    if (stored.isFinished()) {
        vantorelKeyPresent_ = stored.result().has_value();
        keyPresenceKnown_ = true;
    } else {
        foundation::continue_on(this, stored, [this](const std::optional<std::string>& key) {
            // A save or removal made meanwhile has already set this flag through
            // setVantorelKeyPresent(), and this older answer must not undo it. If the user stores
            // a key while the keyring is locked, a late "no key" from before is ignored here.
            if (!keyPresenceKnown_) setVantorelKeyPresent(key.has_value());
        });
    }
    // These record the starting footer, so the first refreshFooter() emits only if something
    // really differs from it.
    shownLabel_ = nextButtonLabel();
    shownCanProceed_ = canProceed();
    // The engine step's faces follow every state they are made of.
    for (auto signal : {&SetupWizardPresenter::aceStepDetectedChanged,
                        &SetupWizardPresenter::isInstallingACEStepChanged,
                        &SetupWizardPresenter::installationProgressChanged,
                        &SetupWizardPresenter::availableACEModelsChanged,
                        &SetupWizardPresenter::selectedACEModelIDChanged,
                        &SetupWizardPresenter::systemRAMChanged})
        connect(this, signal, this, &SetupWizardPresenter::refreshAce);
    // The connections act only on later changes, so the first set of faces is built by hand.
    refreshAce();
    for (auto signal : {&SetupWizardPresenter::selectedLLMProviderChanged,
                        &SetupWizardPresenter::selectedMLXModelChanged,
                        &SetupWizardPresenter::systemRAMChanged})
        connect(this, signal, this, &SetupWizardPresenter::refreshLlm);
    // The summary follows everything its rows read.
    for (auto signal :
         {&SetupWizardPresenter::storesChanged, &SetupWizardPresenter::aceStepDetectedChanged,
          &SetupWizardPresenter::selectedLLMProviderChanged,
          &SetupWizardPresenter::vantorelEndpointChanged,
          &SetupWizardPresenter::vantorelModelChanged, &SetupWizardPresenter::accountChanged})
        connect(this, signal, this, &SetupWizardPresenter::summaryChanged);
    // A new publisher store can bring another account, so a change of stores counts as a change of
    // account as well.
    connect(this, &SetupWizardPresenter::storesChanged, this,
            &SetupWizardPresenter::accountChanged);
    // The two assistant fields follow their keys, whoever writes them.
    connect(&foundation::DefaultsChanges::shared(), &foundation::DefaultsChanges::changed, this,
            [this](const QString& key) {
                if (key == QLatin1String(VantorelConfig::kEndpointKey)) {
                    // The notice also comes for writes made by this wizard. Its setters update the
                    // cache before they write, so adoptStored() then finds an equal value and
                    // emits nothing.
                    adoptStored(endpoint_, key, &SetupWizardPresenter::vantorelEndpointChanged);
                } else if (key == QLatin1String(VantorelConfig::kModelKey)) {
                    adoptStored(model_, key, &SetupWizardPresenter::vantorelModelChanged);
                }
            });
}

SetupWizardPresenter::~SetupWizardPresenter() = default;

// Stores -----------------------------------------------------------------

void SetupWizardPresenter::setLlmSettings(ai_settings::LLMProviderSettings* settings) {
    if (settings_ == settings) return;
    // Only the one link held in the handle is cut, which leaves other connections to the old
    // settings alone. Without this, the old object would keep refreshing this wizard.
    disconnect(settingsLink_);
    settings_ = settings;
    if (settings_)
        settingsLink_ = connect(settings_, &ai_settings::LLMProviderSettings::aceStepPathChanged,
                                this, &SetupWizardPresenter::refreshAce);
    emit storesChanged();
    // Both steps read the settings for the installed memory, and each takes a folder from them as
    // well, so new settings, or none, can change either one's faces.
    refreshAce();
    refreshLlm();
}

void SetupWizardPresenter::setPublisherStore(publisher::PublisherStore* store) {
    if (publisher_ == store) return;
    disconnect(publisherLink_);
    publisher_ = store;
    for (auto& link : accountLinks_)
        disconnect(link);
    if (publisher_) {
        publisherLink_ = connect(publisher_, &publisher::PublisherStore::authStateChanged, this,
                                 &SetupWizardPresenter::refreshFooter);
        // A sign-in finished in the browser shows on the pages without a click.
        accountLinks_[0] = connect(publisher_, &publisher::PublisherStore::authStateChanged, this,
                                   &SetupWizardPresenter::accountChanged);
        accountLinks_[1] = connect(publisher_, &publisher::PublisherStore::accountNameChanged, this,
                                   &SetupWizardPresenter::accountChanged);
        accountLinks_[2] = connect(publisher_, &publisher::PublisherStore::accountEmailChanged,
                                   this, &SetupWizardPresenter::accountChanged);
    }
    emit storesChanged();
    // The account step's button reads "Next" or "Skip for Now" by the sign-in state, which a new
    // store can change without any signal of its own.
    refreshFooter();
}

void SetupWizardPresenter::setBackend(backend::BackendViewModel* bridge) {
    if (backend_ == bridge) return;
    disconnect(downloadsLink_);
    backend_ = bridge;
    // Asked only after backend_ is replaced, so the manager is the new backend's. With no backend
    // there is no manager, and the faces below are rebuilt without download state.
    if (auto* manager = downloadManager())
        downloadsLink_ = connect(manager, &backend::DownloadManager::changed, this, [this] {
            refreshAce();
            refreshLlm();
        });
    emit storesChanged();
    refreshAce();
    refreshLlm();
}

// The manager belongs to the backend and is null exactly when the backend is. Callers test the
// result, and one that is not null also tells them that backend_ can be used.
backend::DownloadManager* SetupWizardPresenter::downloadManager() const {
    return backend_ ? &backend_->downloadManager() : nullptr;
}

QObject* SetupWizardPresenter::llmSettingsObject() const {
    return settings_;
}
void SetupWizardPresenter::setLlmSettingsObject(QObject* o) {
    // The cast gives null for an object of another type as well as for null, so either one clears
    // the store. The two object setters below behave the same way.
    setLlmSettings(qobject_cast<ai_settings::LLMProviderSettings*>(o));
}
QObject* SetupWizardPresenter::publisherObject() const {
    return publisher_;
}
void SetupWizardPresenter::setPublisherObject(QObject* o) {
    setPublisherStore(qobject_cast<publisher::PublisherStore*>(o));
}
QObject* SetupWizardPresenter::backendObject() const {
    return backend_;
}
void SetupWizardPresenter::setBackendObject(QObject* o) {
    setBackend(qobject_cast<backend::BackendViewModel*>(o));
}
QObject* SetupWizardPresenter::downloadManagerObject() const {
    return downloadManager();
}

// State ------------------------------------------------------------------

template <class T>
bool SetupWizardPresenter::put(T& field, T value, void (SetupWizardPresenter::*signal)()) {
    if (field == value) return false;
    field = std::move(value);
    emit(this->*signal)();
    return true;
}

void SetupWizardPresenter::setAceStepDetected(bool v) {
    put(aceStepDetected_, v, &SetupWizardPresenter::aceStepDetectedChanged);
}

void SetupWizardPresenter::setInstallingACEStep(bool v) {
    if (put(isInstallingACEStep_, v, &SetupWizardPresenter::isInstallingACEStepChanged))
        refreshFooter();
}

void SetupWizardPresenter::setInstallationProgress(std::optional<QString> v) {
    put(installationProgress_, std::move(v), &SetupWizardPresenter::installationProgressChanged);
}

void SetupWizardPresenter::setInstallationProgressText(const QString& v) {
    // Text properties have no null, so empty text stands for no progress at all.
    setInstallationProgress(v.isEmpty() ? std::nullopt : std::optional<QString>(v));
}

void SetupWizardPresenter::setSelectedLLMProvider(LLMProvider v) {
    put(selectedLLMProvider_, v, &SetupWizardPresenter::selectedLLMProviderChanged);
}

QString SetupWizardPresenter::selectedLLMProviderRaw() const {
    return ai_settings::rawValue(selectedLLMProvider_);
}

void SetupWizardPresenter::setSelectedLLMProviderRaw(const QString& raw) {
    // A raw value that names no provider changes nothing.
    if (auto p = ai_settings::fromRawValue<LLMProvider>(raw)) setSelectedLLMProvider(*p);
}

void SetupWizardPresenter::setSelectedMLXModel(const QString& v) {
    put(selectedMLXModel_, v, &SetupWizardPresenter::selectedMLXModelChanged);
}

void SetupWizardPresenter::setOpenRouterAPIKey(const QString& v) {
    put(openRouterAPIKey_, v, &SetupWizardPresenter::openRouterAPIKeyChanged);
}

void SetupWizardPresenter::setAvailableACEModels(ACEModels models) {
    put(availableACEModels_, std::move(models), &SetupWizardPresenter::availableACEModelsChanged);
}

void SetupWizardPresenter::setSelectedACEModelID(const QString& v) {
    put(selectedACEModelID_, v, &SetupWizardPresenter::selectedACEModelIDChanged);
}

QString SetupWizardPresenter::vantorelEndpoint() const {
    return endpoint_;
}

void SetupWizardPresenter::setVantorelEndpoint(const QString& v) {
    if (v == endpoint_) return;
    // The cache first: the write's own change notice then finds nothing new.
    endpoint_ = v;
    // Every edit is stored at once, not only when the page is saved.
    foundation::app_defaults().setValue(VantorelConfig::kEndpointKey, v);
    emit vantorelEndpointChanged();
    refreshFooter();
}

QString SetupWizardPresenter::vantorelModel() const {
    return model_;
}

void SetupWizardPresenter::setVantorelModel(const QString& v) {
    if (v == model_) return;
    model_ = v;
    foundation::app_defaults().setValue(VantorelConfig::kModelKey, v);
    emit vantorelModelChanged();
    refreshFooter();
}

void SetupWizardPresenter::adoptStored(QString& cache, const QString& key,
                                       void (SetupWizardPresenter::*signal)()) {
    if (put(cache, foundation::app_defaults().stringValue(key).value_or(QString()), signal))
        refreshFooter();
}

void SetupWizardPresenter::setVantorelAPIKey(const QString& v) {
    if (put(vantorelAPIKey_, v, &SetupWizardPresenter::vantorelAPIKeyChanged)) refreshFooter();
}

void SetupWizardPresenter::setVantorelKeyPresent(bool v) {
    // Set even when the value stays the same, because from here on the answer requested in the
    // constructor is out of date.
    keyPresenceKnown_ = true;
    put(vantorelKeyPresent_, v, &SetupWizardPresenter::vantorelKeyPresentChanged);
}

void SetupWizardPresenter::setVantorelProbing(bool v) {
    put(vantorelProbing_, v, &SetupWizardPresenter::vantorelProbingChanged);
}

void SetupWizardPresenter::setVantorelProbeOutcome(
    std::optional<assistant::VantorelProbeOutcome> v) {
    put(vantorelProbeOutcome_, std::move(v), &SetupWizardPresenter::vantorelProbeOutcomeChanged);
}

void SetupWizardPresenter::setVantorelKeyError(const QString& text) {
    put(vantorelKeyError_, text, &SetupWizardPresenter::vantorelKeyErrorChanged);
}

QVariantMap SetupWizardPresenter::vantorelOutcome() const {
    return assistant::view::probeOutcomeMap(vantorelProbeOutcome_);
}

QString SetupWizardPresenter::vantorelKeyPlaceholder() const {
    return QString::fromLatin1(vantorelKeyPresent_ ? studio::kKeyStoredPrompt
                                                   : studio::kKeyOptionalPrompt);
}

void SetupWizardPresenter::saveVantorelFields(bool thenProbe) {
    // The endpoint and model are stored at once; a typed key goes to the
    // keyring without waiting for it, and a later save wins over this one.
    studio::storeVantorelFields();
    // Only ever raised here: a plain save that follows a test request must not cancel the test
    // still waiting for the keyring.
    if (thenProbe) probeAfterSave_ = true;
    const std::string key = foundation::trim_white(vantorelAPIKey_.toStdString());
    if (key.empty()) {
        const bool wasSaving = keyWrites_.saving();
        // With no key typed there is nothing to write, but an earlier save must no longer count.
        // The saving state is compared before and after, so the signal goes out only if this
        // changed it.
        keyWrites_.overtake();
        if (keyWrites_.saving() != wasSaving) emit vantorelSavingChanged();
        setVantorelKeyError({});
        // A removal still under way is what the test waits for.
        if (probeAfterSave_ && !keyWrites_.saving()) startVantorelProbe();
        return;
    }
    // The trimmed key is captured by value, since the field can be edited before the keyring
    // answers.
    keyWrites_.save(assistant::VantorelKeychain::item(), key, [this, key](bool stored) {
        emit vantorelSavingChanged();
        if (!stored) {
            // Nothing reads "stored" until the item agrees: the key stays typed.
            probeAfterSave_ = false;
            setVantorelKeyError(QString::fromLatin1(kKeyNotStoredText));
            return;
        }
        setVantorelKeyError({});
        setVantorelKeyPresent(true);
        // The field is cleared only if it still holds the key that was saved; a different key
        // typed while the keyring was busy stays for the next save.
        if (studio::KeyringWrites::stillTyped(vantorelAPIKey_.toStdString(), key))
            setVantorelAPIKey({});
        // The probe reads its key from the keyring, so it must wait until the new key is stored
        // there. Started earlier, it would test the old one.
        if (probeAfterSave_) startVantorelProbe();
    });
    emit vantorelSavingChanged();
}

void SetupWizardPresenter::saveVantorel() {
    saveVantorelFields(false);
}

void SetupWizardPresenter::testVantorel() {
    if (vantorelProbing_) return;
    // A test saves first, so it covers what is typed now and not what was stored before. The probe
    // starts from saveVantorelFields() or from the callback of the keyring write.
    saveVantorelFields(true);
}

void SetupWizardPresenter::startVantorelProbe() {
    // Cleared before the early return as well, so a request that meets a running probe is dropped
    // and does not start another one later.
    probeAfterSave_ = false;
    if (vantorelProbing_) return;
    setVantorelProbing(true);
    // The old outcome goes at the start, so the page does not show a former result beside a
    // running test.
    setVantorelProbeOutcome(std::nullopt);
    auto& defaults = foundation::app_defaults();
    // The probe takes the stored endpoint and model, not the cached fields, and reads them here,
    // so edits made while it waits for the key do not affect this run.
    runVantorelProbe(Wizard(this), defaults.utf8Value(VantorelConfig::kEndpointKey),
                     defaults.utf8Value(VantorelConfig::kModelKey), vantorelSeam_);
}

void SetupWizardPresenter::removeVantorelKey() {
    // The removal overrides a save still waiting, and the test it was for.
    probeAfterSave_ = false;
    const QString typed = vantorelAPIKey_;
    keyWrites_.remove(assistant::VantorelKeychain::item(), [this, typed](bool removed) {
        emit vantorelSavingChanged();
        if (!removed) {
            probeAfterSave_ = false;
            setVantorelKeyError(QString::fromLatin1(kKeyNotRemovedText));
            return;
        }
        setVantorelKeyError({});
        setVantorelKeyPresent(false);
        // A key typed since the click stays.
        if (vantorelAPIKey_ == typed) setVantorelAPIKey({});
        // A test asked for after the click on remove has raised the flag again. It had to wait for
        // the removal, and now runs without the removed key.
        if (probeAfterSave_) startVantorelProbe();
    });
    emit vantorelSavingChanged();
}

QString SetupWizardPresenter::siteName() const {
    return foundation::publishingHost();
}

AccountFaces SetupWizardPresenter::accountFaces() const {
    const bool signedIn = publisher_ && publisher_->authState().isAuthenticated();
    // The namespace is spelled out because this member has the same name as the free function and
    // would hide it.
    return setup_wizard::accountFaces(
        signedIn, publisher_ ? publisher_->accountName() : std::nullopt,
        publisher_ ? publisher_->accountEmail() : std::nullopt, siteName());
}

CompletionState SetupWizardPresenter::completionState() const {
    CompletionState c;
    c.signedIn = publisher_ && publisher_->authState().isAuthenticated();
    c.aceStepDetected = aceStepDetected_;
    c.provider = selectedLLMProvider_;
    // Read from the stored configuration, not from this wizard's fields, so a key that is typed
    // but not saved does not count here.
    c.copilotConfigured = VantorelConfig::isConfigured();
    return c;
}

void SetupWizardPresenter::signIn() {
    // Only starts the login. The result arrives later through the store's authStateChanged, which
    // setPublisherStore() links to the footer and the account pages.
    if (publisher_) publisher_->startLogin();
}

// The step is taken without a range check; handleNext() and back() stay between 0 and kTotalSteps
// - 1, and another caller must do the same.
void SetupWizardPresenter::setCurrentStep(int step) {
    if (step == currentStep_) return;
    currentStep_ = step;
    emit currentStepChanged();
    refreshFooter();
    // Entering the engine step, from either side, looks for the engine again.
    if (currentStep_ == aceStepInstallStep) checkForACEStep();
}

// Memory -----------------------------------------------------------------

std::uint64_t SetupWizardPresenter::installedMemory() const {
    return settings_ ? settings_->installedMemory() : 0;
}

int SetupWizardPresenter::memoryForDefaultsGB() const {
    // The detected figure wins once there is one. Before detectHardware() has run, the figure is
    // worked out from the settings, and without settings it is 0, which leads to the small local
    // model.
    if (systemRAM_ > 0) return systemRAM_;
    return static_cast<int>(installedMemory() >> 30);
}

void SetupWizardPresenter::detectHardware() {
    // Shifting by 30 divides bytes by 1024 three times and drops the remainder: 17179869184 bytes
    // give 16, and a machine reporting slightly less gives 15.
    put(systemRAM_, static_cast<int>(installedMemory() >> 30),
        &SetupWizardPresenter::systemRAMChanged);
}

// Header and footer ------------------------------------------------------

QString SetupWizardPresenter::stepText() const {
    // Steps count from 0 inside and from 1 on the page, so step 2 is shown as "Step 3".
    return QStringLiteral("Step %1 of %2").arg(currentStep_ + 1).arg(kTotalSteps);
}

QString SetupWizardPresenter::titleOfStep(int step) {
    switch (step) {
        case welcomeStep:
            return QStringLiteral("Welcome to Velkor's Music Studio!");
        case accountStep:
            return QStringLiteral("Your Account (Optional)");
        case aceStepInstallStep:
            return QStringLiteral("Install ACE-Step 1.5");
        case llmConfigStep:
            return QStringLiteral("Configure AI Language Model");
        case vantorelStep:
            return QStringLiteral("Connect the Studio Copilot");
        case completeStep:
            return QStringLiteral("Setup Complete!");
        default:
            return {};
    }
}

QString SetupWizardPresenter::pageTitle() const {
    return titleOfStep(currentStep_);
}

QString SetupWizardPresenter::nextButtonLabel() const {
    switch (currentStep_) {
        case accountStep:
            return publisher_ && publisher_->authState().isAuthenticated()
                       ? QStringLiteral("Next")
                       : QStringLiteral("Skip for Now");
        case aceStepInstallStep:
            return isInstallingACEStep_ ? QStringLiteral("Installing...") : QStringLiteral("Next");
        case vantorelStep:
            // All three fields must be blank for the skip label; a single one with text means that
            // moving on will save something.
            return blankAfterSpacesAndTabs(endpoint_) && blankAfterSpacesAndTabs(model_) &&
                           blankAfterSpacesAndTabs(vantorelAPIKey_)
                       ? QStringLiteral("Skip for Now")
                       : QStringLiteral("Save and Continue");
        case completeStep:
            return QString::fromLatin1(kFinishLabel);
        default:
            return QStringLiteral("Next");
    }
}

bool SetupWizardPresenter::canProceed() const {
    // The running installation is the wizard's only block.
    return !(currentStep_ == aceStepInstallStep && isInstallingACEStep_);
}

// Must be called after any change that nextButtonLabel() or canProceed() reads, since neither is
// watched by itself. The signal goes out only when the label or the enabled state differs from
// what was last shown.
void SetupWizardPresenter::refreshFooter() {
    const QString label = nextButtonLabel();
    const bool enabled = canProceed();
    if (label == shownLabel_ && enabled == shownCanProceed_) return;
    shownLabel_ = label;
    shownCanProceed_ = enabled;
    emit footerChanged();
}

// Actions ----------------------------------------------------------------

void SetupWizardPresenter::handleNext() {
    // The last step has no next one; it ends through finish(). The canProceed() test is repeated
    // here, so a call that does not come from the button cannot leave a running installation
    // either.
    if (currentStep_ >= kTotalSteps - 1 || !canProceed()) return;
    // Leaving the assistant page forward always saves it, and always moves on:
    // a key the keyring refused stays typed in the wizard's state.
    if (currentStep_ == vantorelStep) saveVantorel();
    setCurrentStep(currentStep_ + 1);
}

void SetupWizardPresenter::back() {
    if (currentStep_ > 0) setCurrentStep(currentStep_ - 1);
}

void SetupWizardPresenter::appeared() {
    if (currentStep_ == aceStepInstallStep) checkForACEStep();
    detectHardware();
    if (settings_ && !settings_->mlxModel().isEmpty())
        setSelectedMLXModel(settings_->mlxModel());
    else
        setSelectedMLXModel(
            QString::fromLatin1(memoryForDefaultsGB() > 23 ? kLargeLocalModel : kSmallLocalModel));
    setSelectedACEModelID(QString::fromLatin1(
        installedMemory() < ai_settings::kLargeLocalModelMemory ? kSmallACEModel : kLargeACEModel));
    checkDownloadedModels();
}

bool SetupWizardPresenter::checkModelDownloaded(const QString& id) const {
    // Without settings the home folder is passed as empty text.
    const QString home = settings_ ? settings_->homeFolder() : QString();
    return assistant::VantorelLocalModelInventory::isDownloaded(id.toStdString(), home);
}

void SetupWizardPresenter::checkDownloadedModels() {
    std::vector<std::string> found;
    for (const QString& id : ai_settings::models(LLMProvider::mlxLocal))
        if (checkModelDownloaded(id)) found.push_back(id.toStdString());
    // The ids found on disk are added to the manager's set, which refreshLlm() later reads as one
    // of the two signs that a model is downloaded.
    if (auto* manager = downloadManager()) manager->insertDownloadedMLXModels(found);
}

foundation::MainTask SetupWizardPresenter::checkForACEStep() {
    // A task started on the main thread runs on a later turn, as the
    // platform's tasks do; the wizard is held weakly meanwhile.
    QFuture<void> nextTurn = QtFuture::makeReadyFuture();
    co_await nextTurn;
    // Tested after the wait because the settings can be replaced during it. Without settings the
    // detected flag keeps its former value.
    if (!settings_) co_return;
    const bool found = settings_->autoDetectACEStep();
    setAceStepDetected(found);
    if (found) loadACEModels();
}

void SetupWizardPresenter::print(const std::string& line) const {
    foundation::print_line(print_, line);
}

void SetupWizardPresenter::loadACEModels() {
    if (!backend_) return;
    runLoadModels(this, backend_->listAvailableModels());
}

void SetupWizardPresenter::installACEStepAutomatically() {
    if (!backend_ || isInstallingACEStep_) return;
    // Raised before the backend is called, so a second click returns above and the task's later
    // "false" cannot come before this "true".
    setInstallingACEStep(true);
    setInstallationProgress(QStringLiteral("Installing required packages..."));
    runInstall(this, backend_, backend_->installAceStep());
}

void SetupWizardPresenter::downloadACEModel(const QString& modelId) {
    auto* manager = downloadManager();
    if (!manager) return;
    const std::string id = modelId.toStdString();
    // The start is recorded before the task exists, so completeACEDownload() cannot reach the
    // manager ahead of it.
    manager->startACEDownload(id);
    runDownload(this, manager, id, backend_->downloadModel(id));
}

void SetupWizardPresenter::checkAgain() {
    checkForACEStep();
    // The flag as it stands half a second later, whether or not the detection ended.
    Wizard self = this;
    // The timer can outlive the wizard, so the callback holds it weakly and tests it before use.
    sched().after(0.5, [self] {
        if (!self) return;
        self->setInstallationProgress(
            self->aceStepDetected()
                ? QStringLiteral("ACE-Step detected!")
                : QStringLiteral("Still not found. Make sure it's at ~/ACE-Step-1.5"));
    });
}

void SetupWizardPresenter::copyCommand() {
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(faces_.manualCommand, QClipboard::Clipboard);
}

void SetupWizardPresenter::refreshAce() {
    AceStepState state;
    state.aceStepDetected = aceStepDetected_;
    state.isInstallingACEStep = isInstallingACEStep_;
    state.installationProgress = installationProgress_;
    state.availableACEModels = availableACEModels_;
    state.selectedACEModelID = selectedACEModelID_;
    if (auto* manager = downloadManager()) {
        state.downloadingACEModel = manager->ace().downloading;
        state.aceDownloadProgress = manager->ace().progress;
        state.aceDownloadError = manager->ace().error;
    }
    state.memoryFigure = memoryForDefaultsGB();
    if (settings_) {
        state.aceStepPath = settings_->aceStepPath();
        state.resourceFolder = settings_->resourceFolder();
    }
    state.gitURL = QStringLiteral(VELKOR_ACE_STEP_GIT_URL);
    AceStepFaces next = aceStepFaces(state);
    // The row model is brought up to date before the comparison and separately from it: it takes
    // its own rows and order, while aceFacesChanged covers the faces as a whole.
    rows_.apply(next.rows, engineModelOrder(next.recommendedId));
    if (next == faces_) return;
    faces_ = std::move(next);
    emit aceFacesChanged();
}

void SetupWizardPresenter::refreshLlm() {
    // The downloaded tests run only for the step on show: nothing else reads them.
    if (currentStep_ != llmConfigStep) return;
    LlmStepState state;
    state.selectedLLMProvider = selectedLLMProvider_;
    state.selectedMLXModel = selectedMLXModel_;
    state.systemRAM = systemRAM_;
    state.memoryFigure = memoryForDefaultsGB();
    if (auto* manager = downloadManager()) {
        state.downloadingMLXModel = manager->mlx().downloading;
        state.mlxDownloadProgress = manager->mlx().progress;
        // A copy of the recorded set. Models put on disk by other means are caught by the check
        // set below.
        state.downloadedMLXModels = manager->mlx().downloaded;
    }
    // Capturing this is sound because the state is a local that ends with this call, and
    // llmStepFaces() uses the check only while it runs.
    state.checkModelDownloaded = [this](const QString& id) { return checkModelDownloaded(id); };
    LlmStepFaces next = llmStepFaces(state);
    if (next == llmFaces_) return;
    llmFaces_ = std::move(next);
    emit llmFacesChanged();
}

void SetupWizardPresenter::downloadMLXModel(const QString& modelId) {
    auto* manager = downloadManager();
    if (!manager) return;
    const std::string id = modelId.toStdString();
    manager->startMLXDownload(id);
    // The task is given the manager but not the wizard, so the result is still recorded after the
    // wizard has closed.
    runMLXDownload(manager, id, backend_->downloadMLXModel(id));
}

void SetupWizardPresenter::openOpenRouterKeyPage() {
    foundation::openUrl(QUrl(settings::ai::keyPage(LLMProvider::openrouter)));
}

// Only the chosen provider's fields are written. An empty model or key leaves the stored one in
// place, so going through the wizard again without typing a key does not erase it.
void SetupWizardPresenter::applySettings() {
    if (!settings_) return;
    settings_->setPrimaryProvider(selectedLLMProvider_);
    // Emptiness on the text as it stands: nothing is trimmed here.
    if (selectedLLMProvider_ == LLMProvider::mlxLocal && !selectedMLXModel_.isEmpty())
        settings_->setMlxModel(selectedMLXModel_);
    if (selectedLLMProvider_ == LLMProvider::openrouter && !openRouterAPIKey_.isEmpty())
        settings_->setOpenrouterAPIKey(openRouterAPIKey_);
    // save() copies the primary model (and a primary key) into the primary
    // provider's own fields: the primary fields take that provider's values
    // first, so the choice above is what is saved, not an older primary model.
    if (selectedLLMProvider_ == LLMProvider::mlxLocal) {
        // Read back from the settings, not from the wizard's field, so an empty selection still
        // yields the model stored earlier.
        settings_->setPrimaryModel(settings_->mlxModel());
    } else if (selectedLLMProvider_ == LLMProvider::openrouter) {
        settings_->setPrimaryModel(settings_->openrouterModel());
        settings_->setPrimaryAPIKey(settings_->openrouterAPIKey());
    }
    // The keys go to the keyring as it answers: a locked one holds no click.
    settings_->saveLater();
}

void SetupWizardPresenter::finish() {
    // The settings are applied before either signal, so whoever reacts to complete or dismiss
    // finds the choices in place. Without a settings object nothing is saved, but both signals
    // still go out and the wizard can close.
    applySettings();
    emit complete();
    emit dismiss();
}

}  // namespace velkor::setup_wizard
