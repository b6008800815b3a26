// The presenter's part for "ACE-Step Configuration" (its "DiT Models" card has its own).
#include <QVariantMap>

#include "velkor/ai_settings/generation_engine.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/ai_settings/llm_settings_presenter.hpp"
#include "velkor/backend/download_manager.hpp"

namespace velkor::ai_settings {

namespace {

// Without a store the page reads as automatic mode, so the label, description, index and key
// warning all start from one value and cannot disagree.
GenerationMode chosenGenerationMode(const LLMProviderSettings* s) {
    return s ? s->generationMode() : GenerationMode::autoMode;
}

}  // namespace

// settings_ may be null. Getters then answer with an empty string and setters do nothing, so the
// page can bind to them before it has a store.
QString LLMSettingsPresenter::aceStepPath() const {
    return settings_ ? settings_->aceStepPath() : QString();
}

QString LLMSettingsPresenter::aceStepServerURL() const {
    return settings_ ? settings_->aceStepServerURL() : QString();
}

void LLMSettingsPresenter::setAceStepServerURL(const QString& v) {
    if (settings_) settings_->setAceStepServerURL(v);
}

QString LLMSettingsPresenter::aceStepServerAPIKey() const {
    return settings_ ? settings_->aceStepServerAPIKey() : QString();
}

void LLMSettingsPresenter::setAceStepServerAPIKey(const QString& v) {
    if (settings_) settings_->setAceStepServerAPIKey(v);
}

QString LLMSettingsPresenter::aceCloudAPIKey() const {
    return settings_ ? settings_->aceCloudAPIKey() : QString();
}

void LLMSettingsPresenter::setAceCloudAPIKey(const QString& v) {
    // An unchanged key returns before the write, so a field that sends the same text again causes
    // no save. Unlike the two server setters above, this one calls save() itself.
    if (!settings_ || settings_->aceCloudAPIKey() == v) return;
    settings_->setAceCloudAPIKey(v);
    settings_->save();
}

QString LLMSettingsPresenter::generationMode() const {
    return ai_settings::rawValue(chosenGenerationMode(settings_));
}

void LLMSettingsPresenter::setGenerationMode(const QString& raw) {
    // Text that is no known raw value, such as "cloud", gives an empty optional and leaves the
    // store as it was. The test of m has to stand before *m is read.
    const auto m = fromRawValue<GenerationMode>(raw);
    if (!settings_ || !m || settings_->generationMode() == *m) return;
    settings_->setGenerationMode(*m);
    settings_->save();
}

QVariantList LLMSettingsPresenter::generationModeEntries() const {
    return ai_settings::generationModeEntries(!aceCloudAPIKey().isEmpty());
}

int LLMSettingsPresenter::generationModeIndex() const {
    // The position is looked up in a freshly built list, because the entries depend on whether a
    // cloud key is set. An index taken from a list built in the other key state could point at
    // another mode.
    return ai_settings::generationModeIndex(generationModeEntries(), chosenGenerationMode(settings_));
}

QString LLMSettingsPresenter::generationModeLabelText() const {
    return generationModeLabel(chosenGenerationMode(settings_));
}

QString LLMSettingsPresenter::generationModeDescriptionText() const {
    return generationModeDescription(chosenGenerationMode(settings_));
}

bool LLMSettingsPresenter::cloudKeyWarning() const {
    return cloudKeyMissing(chosenGenerationMode(settings_), aceCloudAPIKey());
}

bool LLMSettingsPresenter::canTestAceStep() const {
    // An empty path is also what a missing store gives, so the test stays disabled in both cases.
    return !testingAceStep() && !aceStepPath().isEmpty();
}

bool LLMSettingsPresenter::canTestRemoteServer() const {
    return !testingRemoteServer() && !aceStepServerURL().isEmpty();
}

QString LLMSettingsPresenter::cloudKeyPromptText() {
    return cloudKeyPrompt(cloudSiteAddress());
}

QString LLMSettingsPresenter::cloudKeyHelpText() {
    return cloudKeyHelp(cloudKeyPageAddress());
}

void LLMSettingsPresenter::autoDetectAceStep() {
    if (!settings_) return;
    // Its finding (or not) shows through the store's fields; the page says nothing.
    settings_->autoDetectACEStep();
    // Runs after the detection call, so the status is judged on the store as that call leaves it.
    checkAceStepStatus();
}

}  // namespace velkor::ai_settings
