/*
 * Lists the language models the back end offers and runs their downloads for one section of the
 * settings page. Loads and downloads are free coroutines that hold the presenter by a weak pointer
 * and write back through its setters. availableModels_ keeps the last list received, and
 * availableRows_ is built from it plus the download manager's state, so the rows must be rebuilt
 * when either moves. The section's state follows from the error and the row count, and the setters
 * compare it before and after a change to decide whether to signal.
 */
#include "velkor/settings/ai/language_models_section.hpp"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <type_traits>
#include <variant>
#include <vector>

#include "busy_count.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/settings/ai/mlx_models_section.hpp"

namespace velkor::settings::ai {

namespace {

using backend::BackendViewModel;
using foundation::MainTask;
using ModelsSection = QPointer<LanguageModelsSectionPresenter>;
using Models = std::map<std::string, ai_settings::LLMSettingsView::ModelInfo>;
using Downloads = QPointer<backend::DownloadManager>;

// The parameters are taken by value so that the coroutine frame owns them while the call is
// pending. A failed load leaves the earlier models in place and sets just the error, and it is
// logged even when the section has gone in the meantime.
MainTask runLoadModels(ModelsSection section, BackendViewModel::Call<Models> call) {
    BusyCount busy(section, &LanguageModelsSectionPresenter::adjustLoadingModels);
    auto reply = co_await call;
    if (!reply) {
        const std::string why = reply.error().description();
        foundation::log_line("[Settings] Failed to load models: " + why);
        if (section) section->setModelLoadError("Failed to load models: " + QString::fromStdString(why));
        co_return;
    }
    if (!section) co_return;
    section->setAvailableModels(std::move(*reply));
    section->setModelLoadError(std::nullopt);
}

// The download result as one line of compact JSON.
std::string compactJson(const std::map<std::string, backend::PlainValue>& result) {
    QJsonObject o;
    for (const auto& [key, v] : result)
        std::visit(
            [&, k = QString::fromStdString(key)](const auto& x) {
                using X = std::decay_t<decltype(x)>;
                // QJsonValue cannot be built from a std::string, so that alternative goes through
                // QString; the others are inserted as they are.
                if constexpr (std::is_same_v<X, std::string>)
                    o.insert(k, QString::fromStdString(x));
                else
                    o.insert(k, x);
            },
            v.value);
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

MainTask runModelDownload(ModelsSection section, Downloads downloads, std::string id,
                          BackendViewModel::Call<std::map<std::string, backend::PlainValue>> call) {
    const auto reply = co_await call;
    if (reply) {
        foundation::log_line("[Settings] Download result: " + compactJson(*reply));
        // The manager is told first, so the download has ended in its records before the list is
        // asked for again. The two pointers are tested apart, since either object may go while the
        // other lives.
        if (downloads) downloads->completeACEDownload(id, true, std::nullopt);
        // The row shows the model installed once the back end lists it so.
        if (section) section->loadAvailableModels();
        co_return;
    }
    const std::string why = reply.error().description();
    foundation::log_line("[Settings] Download failed: " + why);
    if (downloads) downloads->completeACEDownload(id, false, why);
    if (section) section->setModelLoadError("Download failed: " + QString::fromStdString(why));
}

}  // namespace

LanguageModelsSectionPresenter::LanguageModelsSectionPresenter(QObject* parent)
    : QObject(parent) {}

void LanguageModelsSectionPresenter::setBackend(backend::BackendViewModel* bridge) {
    backend_ = bridge;
}

QString LanguageModelsSectionPresenter::aceSectionState() const {
    // An error wins over rows: a failed reload gives "error" even while the earlier rows are still
    // held.
    if (modelLoadError_) return QStringLiteral("error");
    return availableRows_.rowCount() > 0 ? QStringLiteral("rows") : QStringLiteral("load");
}
bool LanguageModelsSectionPresenter::aceDownloading() const {
    return downloadsOf(backend_).ace().downloading.has_value();
}
bool LanguageModelsSectionPresenter::hasAceProgress() const {
    return downloadsOf(backend_).ace().progress.has_value();
}
QString LanguageModelsSectionPresenter::aceProgress() const {
    return QString::fromStdString(downloadsOf(backend_).ace().progress.value_or(std::string()));
}

// A count and not a flag, so that loads may overlap: the signal is sent just when loadingModels()
// changes its answer, not on each step of the count.
void LanguageModelsSectionPresenter::adjustLoadingModels(int by) {
    const bool was = loadingModels();
    loadingModels_ += by;
    if (was != loadingModels()) emit loadingModelsChanged();
}

void LanguageModelsSectionPresenter::setAvailableModels(std::map<std::string, ModelInfo> models) {
    // Read before the rows are rebuilt, because aceSectionState() looks at their count. With no
    // error set, going from no models to two turns "load" into "rows" and sends aceSectionChanged;
    // going from two to three does not.
    const QString state = aceSectionState();
    const bool changed = availableModels_ != models;
    availableModels_ = std::move(models);
    refreshAvailableRows();
    if (changed) emit availableModelsChanged();
    if (state != aceSectionState()) emit aceSectionChanged();
}

void LanguageModelsSectionPresenter::setModelLoadError(std::optional<QString> v) {
    const QString state = aceSectionState();
    if (modelLoadError_ != v) {
        modelLoadError_ = std::move(v);
        emit modelLoadErrorChanged();
    }
    if (state != aceSectionState()) emit aceSectionChanged();
}

void LanguageModelsSectionPresenter::refreshAvailableRows() {
    const auto& downloading = downloadsOf(backend_).ace().downloading;
    std::vector<AvailableModelRowFace> rows;
    rows.reserve(availableModels_.size());
    for (const auto& [id, info] : availableModels_)
        rows.push_back({QString::fromStdString(id), QString::fromStdString(info.name), QString::fromStdString(info.description),
                        modelSizeText(info.size_gb), info.installed, downloading == id});
    // Plain string order of the ids as the interface holds them.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        // The map is already sorted by UTF-8 bytes, but QString compares UTF-16 units, and the two
        // differ past U+FFFF: U+FF5E comes before U+1F600 in bytes (EF before F0) but after it
        // here (FF5E after D83D).
        return QString::compare(a.id, b.id, Qt::CaseSensitive) < 0;
    });
    availableRows_.apply(rows);
}

void LanguageModelsSectionPresenter::downloadsMoved() {
    refreshAvailableRows();
    // The download state lives in the manager and no earlier value is kept here to compare with,
    // so the signal goes out each time.
    emit aceSectionChanged();
}

void LanguageModelsSectionPresenter::loadAvailableModels() {
    if (!backend_) return;
    setModelLoadError(std::nullopt);
    runLoadModels(ModelsSection(this), backend_->listAvailableModels());
}

void LanguageModelsSectionPresenter::downloadModel(const QString& modelId) {
    if (!backend_) return;
    const std::string id = modelId.toStdString();
    backend::DownloadManager& downloads = downloadsOf(backend_);
    // The start is recorded before the call is made, so that completeACEDownload() in the task
    // closes a download the manager already knows of.
    downloads.startACEDownload(id);
    runModelDownload(ModelsSection(this), Downloads(&downloads), id, backend_->downloadModel(id));
}

}  // namespace velkor::settings::ai
