/*
 * Runs the card that lists the DiT models: which are on disk, which is being fetched, and the
 * download itself. A row's state joins two sources, the last look at the engine folder
 * (ditModelStatuses_) and the live state of the download manager. The folder is looked at when its
 * path moves, when a download reports back and on request, while ditRows only reads the kept
 * result. ditModelStatusesChanged tells of new findings, ditChanged of anything the rows may show.
 */
#include "velkor/settings/ai/dit_models_card.hpp"

#include <algorithm>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/ai_settings/llm_settings_view.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/settings/ai/generation_engine.hpp"
#include "velkor/settings/ai/mlx_models_section.hpp"

namespace velkor::settings::ai {

DiTModelsCardPresenter::DiTModelsCardPresenter(QObject* parent) : QObject(parent) {}

// The bridge is replaced on each call, but the path link is remade only for a different store, so
// repeated calls do not stack up connections. The folder is not looked at here.
void DiTModelsCardPresenter::setStores(ai_settings::LLMProviderSettings* settings,
                                       backend::BackendViewModel* bridge) {
    backend_ = bridge;
    if (settings_ != settings) {
        disconnect(pathLink_);
        settings_ = settings;
        if (settings_)
            pathLink_ = connect(settings_, &ai_settings::LLMProviderSettings::aceStepPathChanged,
                                this, &DiTModelsCardPresenter::aceStepPathMoved);
    }
    emit ditChanged();
}

QString DiTModelsCardPresenter::aceStepPath() const {
    return settings_ ? settings_->aceStepPath() : QString();
}

QVariantMap DiTModelsCardPresenter::ditModelStatuses() const {
    QVariantMap m;
    for (const auto& [id, installed] : ditModelStatuses_)
        m.insert(QString::fromStdString(id), installed);
    return m;
}

bool DiTModelsCardPresenter::updateDiTModelStatuses() {
    auto found = ditModelStatusesAt(aceStepPath());
    // Until the first look has been made, an equal result counts as a change too, so a first look
    // that finds nothing is still announced.
    const bool changed = found != ditModelStatuses_ || !ditModelStatusesLoaded_;
    ditModelStatuses_ = std::move(found);
    ditModelStatusesLoaded_ = true;
    if (changed) emit ditModelStatusesChanged();
    return changed;
}

void DiTModelsCardPresenter::checkDiTModelStatuses() {
    if (updateDiTModelStatuses()) emit ditChanged();
}

void DiTModelsCardPresenter::aceStepPathMoved() {
    // Another installation (Auto-Detect, an install): its rows are read from
    // it at once, not left with the old folder's findings until a refresh.
    updateDiTModelStatuses();
    // Emitted whatever the look found, because the path itself moved. Calling
    // checkDiTModelStatuses here instead would emit twice when the findings changed as well.
    emit ditChanged();
}

void DiTModelsCardPresenter::downloadDiTModel(const QString& id) {
    // One download at a time: a request made during another is dropped, not queued.
    if (ditDownloading()) return;
    const auto& table = ai_settings::LLMSettingsView::ditModels();
    const auto model = std::find_if(table.begin(), table.end(),
                                    [&](const auto& m) { return m.id == id.toStdString(); });
    if (model == table.end()) return;
    generation::models::ModelStoreSeam seam = modelStoreSeam_;
    seam.downloads = &downloadsOf(backend_);
    // The path as it stands now: a later change does not move this download.
    generation::models::GenerationModelStore::download(
        *model, aceStepPath().toStdString(),
        [card = QPointer<DiTModelsCardPresenter>(this)] {
            // The callback may come after the card was destroyed; the QPointer is then null and
            // nothing is touched.
            if (card) card->checkDiTModelStatuses();
        },
        seam);
}

QVariantList DiTModelsCardPresenter::ditRows() const {
    QVariantList out;
    const auto& dit = downloadsOf(backend_).dit();
    for (const auto& m : ai_settings::LLMSettingsView::ditModels())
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

bool DiTModelsCardPresenter::ditDownloading() const {
    return downloadsOf(backend_).dit().downloading.has_value();
}

// Tells "no progress" apart from an empty progress text, which ditProgress returns alike.
bool DiTModelsCardPresenter::hasDitProgress() const {
    return downloadsOf(backend_).dit().progress.has_value();
}

QString DiTModelsCardPresenter::ditProgress() const {
    return QString::fromStdString(downloadsOf(backend_).dit().progress.value_or(std::string()));
}

}  // namespace velkor::settings::ai
