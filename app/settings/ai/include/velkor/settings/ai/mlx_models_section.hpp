#pragma once
// The "MLX Models (this computer)" section: the on-device chat models' rows
// (each with its cache folder probed) and the banner of the family's
// download; a row's Download asks the back end. Made and handed out by the
// page; GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "velkor/settings/ai/local_models.hpp"
#include "velkor/settings/ai/model_rows.hpp"

class QAbstractItemModel;

namespace velkor::backend {
class BackendViewModel;
class DownloadManager;
}  // namespace velkor::backend

namespace velkor::ai_settings {
class LLMProviderSettings;
}

namespace velkor::settings::ai {

// The bridge's download manager, else the shared one.
backend::DownloadManager& downloadsOf(backend::BackendViewModel* bridge);

class MlxModelsSectionPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page")
    Q_PROPERTY(QAbstractItemModel* mlxModels READ mlxModelRows CONSTANT FINAL)
    Q_PROPERTY(bool mlxDownloading READ mlxDownloading NOTIFY mlxSectionChanged FINAL)
    Q_PROPERTY(bool hasMlxProgress READ hasMlxProgress NOTIFY mlxSectionChanged FINAL)
    Q_PROPERTY(QString mlxProgress READ mlxProgress NOTIFY mlxSectionChanged FINAL)
    // "plain", "success" or "failure".
    Q_PROPERTY(QString mlxProgressTone READ mlxProgressTone NOTIFY mlxSectionChanged FINAL)

  public:
    explicit MlxModelsSectionPresenter(QObject* parent = nullptr);

    // The page's store and bridge; the rows are not drawn again here.
    void setStores(ai_settings::LLMProviderSettings* settings, backend::BackendViewModel* bridge);

    MlxModelRows* mlxModelRows() { return &mlxRows_; }
    bool mlxDownloading() const { return mlxDownloading_; }
    bool hasMlxProgress() const { return mlxProgress_.has_value(); }
    QString mlxProgress() const { return mlxProgress_.value_or(QString()); }
    QString mlxProgressTone() const { return bannerToneName(bannerTone(mlxProgress())); }
    // One on-device chat model downloaded by the back end; progress and
    // outcome reach the download manager, which outlives the page.
    Q_INVOKABLE void downloadMLXModel(const QString& id);

  public slots:
    // The rows and the banner drawn again: each row's cache folder probed
    // and the memory read once more.
    void refreshLocalModels();

  signals:
    void mlxSectionChanged();

  private:
    QPointer<ai_settings::LLMProviderSettings> settings_;
    QPointer<backend::BackendViewModel> backend_;
    MlxModelRows mlxRows_;
    bool mlxDownloading_ = false;
    std::optional<QString> mlxProgress_;
};

}  // namespace velkor::settings::ai
