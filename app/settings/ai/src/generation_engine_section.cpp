/*
 * Drives the engine section of the settings page: testing and installing the local engine, testing
 * the remote server, and editing the generation mode and keys. Each button starts a coroutine that
 * raises a busy count, awaits the back end's reply and writes the outcome into the section as
 * text. The section is held weakly throughout, as it may be destroyed during the wait. The mode,
 * addresses and keys live in the settings store; only the busy counts, the status and the result
 * texts are kept here.
 */
#include "velkor/settings/ai/generation_engine_section.hpp"

#include <QVariantMap>

#include "busy_count.hpp"

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/settings/ai/generation_engine.hpp"
#include "velkor/settings/ai/llm_settings_presenter.hpp"

namespace velkor::settings::ai {

namespace {

using backend::BackendViewModel;
using foundation::MainTask;

using EngineSection = QPointer<GenerationEngineSectionPresenter>;

// Without a store the mode reads as automatic, so the menu, its captions and the key warning agree
// on one fallback.
ai_settings::GenerationMode chosenGenerationMode(const ai_settings::LLMProviderSettings* s) {
    return s ? s->generationMode() : ai_settings::GenerationMode::autoMode;
}

QString engineText(const std::string& s) {
    return QString::fromStdString(s);
}

// Tests the local engine. The parameters are taken by value because a coroutine copies them into
// its frame, where they outlive the caller; references could dangle after the first wait.
MainTask runAceStepTest(EngineSection section, BackendViewModel::Call<backend::ACEStepTestResult> call) {
    // Raised before the wait and lowered by the destructor on every way out. As a local it goes
    // last, so the result is already written when the flag drops.
    BusyCount busy(section, &GenerationEngineSectionPresenter::adjustTestingAceStep);
    const auto reply = co_await call;
    if (!section) co_return;
    // No reply at all says nothing about the engine, so the installed status keeps its earlier
    // value; only an answer from the back end changes it below.
    if (!reply) {
        section->setAceStepStatusMessage("✗ Test failed: " + engineText(reply.error().description()));
        co_return;
    }
    section->setAceStepStatus(reply->valid, QString());
    if (reply->valid)
        section->setAceStepStatusMessage("✓ ACE-Step is working at: " +
                                      engineText(reply->path.value_or("configured path")));
    else
        section->setAceStepStatusMessage("✗ ACE-Step test failed: " +
                                      engineText(reply->message.value_or("Unknown error")));
}

// Installs the engine, then has the store look for it. The store is held apart from the section,
// and a gone section does not end the run early: closing the page during an installation must not
// keep the new path from being found.
MainTask runAceStepInstall(EngineSection section,
                           QPointer<ai_settings::LLMProviderSettings> settings,
                           BackendViewModel::Call<backend::ACEStepInstallResult> call) {
    BusyCount busy(section, &GenerationEngineSectionPresenter::adjustInstallingAceStep);
    const auto reply = co_await call;
    if (!reply) {
        if (section)
            section->setAceStepStatusMessage("✗ Installation failed: " +
                                          engineText(reply.error().description()));
        co_return;
    }
    if (!reply->success) {
        if (section)
            section->setAceStepStatusMessage("✗ Installation failed: " +
                                          engineText(reply->error.value_or("Unknown error")));
        co_return;
    }
    // The store's engine path is found again even when the section went meanwhile.
    if (section)
        section->setAceStepStatusMessage("✓ ACE-Step " + engineText(reply->status.value_or("installed")) +
                                      " successfully!");
    // Comes before the status update, because that update raises engineChanged and the views then
    // read the path, which canTestAceStep depends on.
    if (settings) settings->autoDetectACEStep();
    // Checked again since autoDetectACEStep can run slots connected to the store. The status
    // follows the reported success and not the path that was found.
    if (section) section->setAceStepStatus(true, QString());
}

// Tests the remote server. Unlike an installation it has nothing to leave behind in the store, so
// it ends at once when the section is gone.
MainTask runRemoteServerTest(EngineSection section,
                             BackendViewModel::Call<backend::RemoteACEStepTestResult> call) {
    BusyCount busy(section, &GenerationEngineSectionPresenter::adjustTestingRemoteServer);
    const auto reply = co_await call;
    if (!section) co_return;
    if (!reply)
        section->setRemoteServerTestResult("✗ Connection failed: " +
                                        engineText(reply.error().description()));
    else if (reply->success)
        section->setRemoteServerTestResult("✓ Remote server is reachable");
    else
        section->setRemoteServerTestResult("✗ Connection failed: " + engineText(reply->message));
}

// Assigns only a different value and tells whether it did, so the setters below emit nothing on a
// repeat: clearing an already empty message raises no signal.
template <class T>
bool change(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

}  // namespace

// Looks for the check mark (U+2713) that the success texts above begin with; the failure texts
// begin with U+2717, and "Installing ACE-Step..." has neither. A success text reworded without the
// mark would read as a failure.
bool isSuccessText(const QString& text) {
    return text.contains(QChar(0x2713));
}

GenerationEngineSectionPresenter::GenerationEngineSectionPresenter(QObject* parent)
    : QObject(parent) {
    // The engine section's buttons follow their own busy flags and the status.
    for (auto busy : {&GenerationEngineSectionPresenter::testingAceStepChanged,
                      &GenerationEngineSectionPresenter::installingAceStepChanged,
                      &GenerationEngineSectionPresenter::testingRemoteServerChanged,
                      &GenerationEngineSectionPresenter::aceStepStatusChanged})
        connect(this, busy, this, &GenerationEngineSectionPresenter::engineChanged);
}

// Connects nothing to the store or the bridge; engineChanged is emitted once so that views read
// the new ones.
void GenerationEngineSectionPresenter::setStores(ai_settings::LLMProviderSettings* settings,
                                                 backend::BackendViewModel* bridge) {
    settings_ = settings;
    backend_ = bridge;
    emit engineChanged();
}

QString GenerationEngineSectionPresenter::fixedFontFamily() {
    return LLMSettingsPresenter::fixedFontFamily();
}

void GenerationEngineSectionPresenter::setAceStepStatusMessage(std::optional<QString> v) {
    if (change(aceStepStatusMessage_, v)) emit aceStepStatusMessageChanged();
}

// Installed flag and version are compared as one pair, so a change of either gives a single
// signal.
void GenerationEngineSectionPresenter::setAceStepStatus(bool installed, const QString& version) {
    if (change(aceStepStatus_, std::pair(installed, version))) emit aceStepStatusChanged();
}

void GenerationEngineSectionPresenter::setRemoteServerTestResult(std::optional<QString> v) {
    if (change(remoteServerTestResult_, v)) emit remoteServerTestResultChanged();
}

// Counts runs instead of setting a flag, because testAceStep does not refuse a second run while
// one is under way. The signal is sent only when the flag's answer changes: for a flag that is
// true above zero, two overlapping runs go 0, 1, 2, 1, 0 and signal twice, at the first start and
// the last end.
void GenerationEngineSectionPresenter::adjustTestingAceStep(int by) {
    const bool was = testingAceStep();
    testingAceStep_ += by;
    if (was != testingAceStep()) emit testingAceStepChanged();
}

void GenerationEngineSectionPresenter::adjustInstallingAceStep(int by) {
    const bool was = installingAceStep();
    installingAceStep_ += by;
    if (was != installingAceStep()) emit installingAceStepChanged();
}

void GenerationEngineSectionPresenter::adjustTestingRemoteServer(int by) {
    const bool was = testingRemoteServer();
    testingRemoteServer_ += by;
    if (was != testingRemoteServer()) emit testingRemoteServerChanged();
}

// Derives "installed" from the store having a path, without asking the back end or the disk, and
// keeps the version already known.
void GenerationEngineSectionPresenter::checkAceStepStatus() {
    if (!settings_) return;
    setAceStepStatus(!settings_->aceStepPath().isEmpty(), aceStepStatus_.second);
}

void GenerationEngineSectionPresenter::testAceStep() {
    if (!backend_) return;
    // Cleared before the run starts, so the verdict of an earlier test does not stand beside a
    // running one.
    setAceStepStatusMessage(std::nullopt);
    runAceStepTest(EngineSection(this), backend_->testAceStepInstallation());
}

void GenerationEngineSectionPresenter::installAceStep() {
    if (!backend_) return;
    setAceStepStatusMessage(QStringLiteral("Installing ACE-Step..."));
    runAceStepInstall(EngineSection(this), settings_, backend_->installAceStep());
}

// The address is copied from the store at the start; editing the field during the test does not
// change which server is being asked.
void GenerationEngineSectionPresenter::testRemoteServer() {
    if (!backend_ || !settings_) return;
    setRemoteServerTestResult(std::nullopt);
    runRemoteServerTest(EngineSection(this),
                        backend_->testRemoteACEStep(settings_->aceStepServerURL().toStdString()));
}

QString GenerationEngineSectionPresenter::aceStepPath() const {
    return settings_ ? settings_->aceStepPath() : QString();
}

QString GenerationEngineSectionPresenter::aceStepServerURL() const {
    return settings_ ? settings_->aceStepServerURL() : QString();
}

// Hands the value straight to the store with no save() from here, unlike the cloud key and the
// mode below, which are saved on each change.
void GenerationEngineSectionPresenter::setAceStepServerURL(const QString& v) {
    if (settings_) settings_->setAceStepServerURL(v);
}

QString GenerationEngineSectionPresenter::aceStepServerAPIKey() const {
    return settings_ ? settings_->aceStepServerAPIKey() : QString();
}

void GenerationEngineSectionPresenter::setAceStepServerAPIKey(const QString& v) {
    if (settings_) settings_->setAceStepServerAPIKey(v);
}

QString GenerationEngineSectionPresenter::aceCloudAPIKey() const {
    return settings_ ? settings_->aceCloudAPIKey() : QString();
}

void GenerationEngineSectionPresenter::setAceCloudAPIKey(const QString& v) {
    if (!settings_ || settings_->aceCloudAPIKey() == v) return;
    settings_->setAceCloudAPIKey(v);
    settings_->save();
}

QString GenerationEngineSectionPresenter::generationMode() const {
    return ai_settings::rawValue(chosenGenerationMode(settings_));
}

void GenerationEngineSectionPresenter::setGenerationMode(const QString& raw) {
    const auto m = ai_settings::fromRawValue<ai_settings::GenerationMode>(raw);
    // A raw value that names no mode is ignored, and choosing the current mode again writes
    // nothing.
    if (!settings_ || !m || settings_->generationMode() == *m) return;
    settings_->setGenerationMode(*m);
    settings_->save();
}

QVariantList GenerationEngineSectionPresenter::generationModeEntries() const {
    // The qualified name is needed: inside the class the plain name finds this member, which takes
    // no argument and hides the free function.
    return settings::ai::generationModeEntries(!aceCloudAPIKey().isEmpty());
}

// Builds the list again with the present key, so the index always fits the rows that
// generationModeEntries returns at that moment.
int GenerationEngineSectionPresenter::generationModeIndex() const {
    return settings::ai::generationModeIndex(generationModeEntries(),
                                             chosenGenerationMode(settings_));
}

QString GenerationEngineSectionPresenter::generationModeLabelText() const {
    return generationModeLabel(chosenGenerationMode(settings_));
}

QString GenerationEngineSectionPresenter::generationModeDescriptionText() const {
    return generationModeDescription(chosenGenerationMode(settings_));
}

bool GenerationEngineSectionPresenter::cloudKeyWarning() const {
    return cloudKeyMissing(chosenGenerationMode(settings_), aceCloudAPIKey());
}

// Needs a path as well as an idle test, so the button stays off until the store knows where the
// engine is.
bool GenerationEngineSectionPresenter::canTestAceStep() const {
    return !testingAceStep() && !aceStepPath().isEmpty();
}

bool GenerationEngineSectionPresenter::canTestRemoteServer() const {
    return !testingRemoteServer() && !aceStepServerURL().isEmpty();
}

QString GenerationEngineSectionPresenter::cloudKeyPromptText() {
    return cloudKeyPrompt(cloudSiteAddress());
}

QString GenerationEngineSectionPresenter::cloudKeyHelpText() {
    return cloudKeyHelp(cloudKeyPageAddress());
}

void GenerationEngineSectionPresenter::autoDetectAceStep() {
    if (!settings_) return;
    // Its finding (or not) shows through the store's fields; the page says nothing.
    settings_->autoDetectACEStep();
    // Has to follow the detection, since it reads the path the detection may just have set.
    checkAceStepStatus();
}

}  // namespace velkor::settings::ai
