// The presenter's part for "ACE-Step Configuration" and its "DiT Models" card.
#include <QVariantMap>

#include "velkor/ai_settings/generation_engine.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/ai_settings/llm_settings_presenter.hpp"
#include "velkor/backend/download_manager.hpp"

namespace velkor::ai_settings {

namespace {

GenerationMode chosenGenerationMode(const LLMProviderSettings* s) {
    return s ? s->generationMode() : GenerationMode::autoMode;
}

}  // namespace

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
    if (!settings_ || settings_->aceCloudAPIKey() == v) return;
    settings_->setAceCloudAPIKey(v);
    settings_->save();
}

QString LLMSettingsPresenter::generationMode() const {
    return ai_settings::rawValue(chosenGenerationMode(settings_));
}

void LLMSettingsPresenter::setGenerationMode(const QString& raw) {
    const auto m = fromRawValue<GenerationMode>(raw);
    if (!settings_ || !m || settings_->generationMode() == *m) return;
    settings_->setGenerationMode(*m);
    settings_->save();
}

QVariantList LLMSettingsPresenter::generationModeEntries() const {
    return ai_settings::generationModeEntries(!aceCloudAPIKey().isEmpty());
}

int LLMSettingsPresenter::generationModeIndex() const {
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
    checkAceStepStatus();
}

// ---- "DiT Models"

bool LLMSettingsPresenter::updateDiTModelStatuses() {
    auto found = ditModelStatusesAt(aceStepPath());
    const bool changed = found != ditModelStatuses_ || !ditModelStatusesLoaded_;
    ditModelStatuses_ = std::move(found);
    ditModelStatusesLoaded_ = true;
    if (changed) emit ditModelStatusesChanged();
    return changed;
}

void LLMSettingsPresenter::checkDiTModelStatuses() {
    if (updateDiTModelStatuses()) emit ditChanged();
}

void LLMSettingsPresenter::aceStepPathMoved() {
    // Another installation (Auto-Detect, an install): its rows are read from
    // it at once, not left with the old folder's findings until a refresh.
    updateDiTModelStatuses();
    emit ditChanged();
}

void LLMSettingsPresenter::downloadDiTModel(const QString& id) {
    if (ditDownloading()) return;
    const auto& table = LLMSettingsView::ditModels();
    const auto model = std::find_if(table.begin(), table.end(),
                                    [&](const auto& m) { return m.id == id.toStdString(); });
    if (model == table.end()) return;
    generation::ModelStoreSeam seam = modelStoreSeam_;
    seam.downloads = &downloads();
    // The path as it stands now: a later change does not move this download.
    generation::GenerationModelStore::download(
        *model, aceStepPath().toStdString(),
        [page = QPointer<LLMSettingsPresenter>(this)] {
            if (page) page->checkDiTModelStatuses();
        },
        seam);
}

QVariantList LLMSettingsPresenter::ditRows() const {
    QVariantList out;
    const auto& dit = downloads().dit();
    for (const auto& m : LLMSettingsView::ditModels())
        out.push_back(QVariantMap{
            {"id", QString::fromStdString(m.id)},
            {"displayName", QString::fromStdString(m.displayName)},
            {"description", QString::fromStdString(m.description)},
            {"sizeEstimate", QString::fromStdString(m.sizeEstimate)},
            {"isDefault", m.isIncludedInMain},
            {"state", ditRowStateName(ditRowState(m.id, ditModelStatuses_, dit))},
        });
    return out;
}

bool LLMSettingsPresenter::ditDownloading() const {
    return downloads().dit().downloading.has_value();
}

bool LLMSettingsPresenter::hasDitProgress() const {
    return downloads().dit().progress.has_value();
}

QString LLMSettingsPresenter::ditProgress() const {
    return QString::fromStdString(downloads().dit().progress.value_or(std::string()));
}

}  // namespace velkor::ai_settings
