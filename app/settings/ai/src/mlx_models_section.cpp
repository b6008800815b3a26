/*
 * Starts downloads of local MLX models and turns the download manager's state into rows for the
 * model list. A download is first marked as started in the manager, then awaited in a coroutine
 * that reports the outcome to the same manager. refreshLocalModels reads that state back, joins it
 * with the settings and hands a full set of rows to mlxRows_. The rows follow the manager only
 * when refreshLocalModels runs.
 */
#include "velkor/settings/ai/mlx_models_section.hpp"

#include <string>
#include <vector>

#include "velkor/ai_settings/llm_provider.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/assistant/vantorel_routing.hpp"

namespace velkor::settings::ai {

namespace {

using Downloads = QPointer<backend::DownloadManager>;

// The id and the QPointer are taken by value, so both live in the coroutine's frame while it waits
// for the reply. If the manager is destroyed meanwhile, the QPointer turns null and the outcome is
// dropped.
foundation::MainTask runMLXDownload(Downloads downloads, std::string id,
                                    backend::BackendViewModel::Call<std::string> call) {
    const auto reply = co_await call;
    // Any status counts as success; only a failed call is one.
    if (!downloads) co_return;
    if (reply)
        downloads->completeMLXDownload(id, true, std::nullopt);
    else
        downloads->completeMLXDownload(id, false, reply.error().description());
}

}  // namespace

// A null bridge falls back to the shared manager, so callers get a usable reference either way.
backend::DownloadManager& downloadsOf(backend::BackendViewModel* bridge) {
    return bridge ? bridge->downloadManager() : backend::DownloadManager::shared();
}

MlxModelsSectionPresenter::MlxModelsSectionPresenter(QObject* parent) : QObject(parent) {}

void MlxModelsSectionPresenter::setStores(ai_settings::LLMProviderSettings* settings,
                                          backend::BackendViewModel* bridge) {
    settings_ = settings;
    backend_ = bridge;
}

void MlxModelsSectionPresenter::downloadMLXModel(const QString& modelId) {
    if (!backend_) return;
    const std::string id = modelId.toStdString();
    backend::DownloadManager& downloads = downloadsOf(backend_);
    // The start is recorded before the call is made, so the outcome can't reach the manager ahead
    // of it.
    downloads.startMLXDownload(id);
    runMLXDownload(Downloads(&downloads), id, backend_->downloadMLXModel(id));
}

void MlxModelsSectionPresenter::refreshLocalModels() {
    const auto& family = downloadsOf(backend_).mlx();
    // The old values are kept so that mlxSectionChanged goes out only when the state or the
    // progress text differs.
    const bool wasDownloading = mlxDownloading_;
    const auto wasProgress = mlxProgress_;
    mlxDownloading_ = family.downloading.has_value();
    mlxProgress_ = family.progress ? std::optional(QString::fromStdString(*family.progress))
                                   : std::nullopt;
    if (wasDownloading != mlxDownloading_ || wasProgress != mlxProgress_) emit mlxSectionChanged();
    // The section's own state above needs no settings, but the rows do: without them the old rows
    // stay.
    if (!settings_) return;
    // A progress text that already tells the outcome is not a progress line.
    const bool progressIsText =
        mlxProgress_ && bannerTone(*mlxProgress_) == BannerTone::plain;
    const QString home = settings_->homeFolder();
    std::vector<MlxModelRowFace> rows;
    for (const QString& id : models(ai_settings::LLMProvider::mlxLocal)) {
        MlxModelRowFace row;
        row.id = id;
        row.name = mlxModelDisplayName(id);
        row.description = mlxModelDescription(id);
        row.size = mlxModelSize(id);
        row.capability =
            settings_->capabilityNote(id, ai_settings::LLMProvider::mlxLocal).value_or(QString());
        row.operatesStudio = assistant::VantorelCapabilities::capability(id.toStdString()) ==
                             assistant::VantorelCapabilities::Capability::operatesTheApp;
        // Read per row, as each row is drawn.
        row.recommended = id == recommendedMLXModel(settings_->installedMemory());
        const std::string key = id.toStdString();
        // Downloaded wins over downloading: a model found by either test shows as downloaded even
        // while the manager still names it as the current download. With no download running, the
        // empty optional equals no key.
        if (checkMLXModelDownloaded(id, home) || family.downloaded.contains(key)) {
            row.status = MlxModelRowFace::Status::downloaded;
        } else if (family.downloading == key) {
            row.status = MlxModelRowFace::Status::downloading;
            row.progressIsText = progressIsText;
            row.progressLine = progressIsText ? *mlxProgress_ : QStringLiteral("Downloading...");
        }
        rows.push_back(std::move(row));
    }
    mlxRows_.apply(std::move(rows));
}

}  // namespace velkor::settings::ai
