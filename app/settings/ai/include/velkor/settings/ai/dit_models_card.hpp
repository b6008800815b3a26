#pragma once
// The "DiT Models" card of "ACE-Step Configuration": which diffusion models
// of the fixed table stand in the installation, each row's state, the
// family's banner, and a row's Download into the installation. Made and
// handed out by the page; it follows the store's installation path itself.
// GUI thread only.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <string>
#include <utility>

#include "velkor/generation/models/generation_model_store.hpp"

namespace velkor::backend {
class BackendViewModel;
}

namespace velkor::ai_settings {
class LLMProviderSettings;
}

namespace velkor::settings::ai {

class DiTModelsCardPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page")
    // One {"id", "displayName", "description", "sizeEstimate", "isDefault",
    // "state"} per model of the fixed table, the banner, and whether any
    // diffusion download runs (every Download button off).
    Q_PROPERTY(QVariantList ditRows READ ditRows NOTIFY ditChanged FINAL)
    Q_PROPERTY(bool ditInstallationMissing READ ditInstallationMissing NOTIFY ditChanged FINAL)
    Q_PROPERTY(bool ditDownloading READ ditDownloading NOTIFY ditChanged FINAL)
    Q_PROPERTY(bool hasDitProgress READ hasDitProgress NOTIFY ditChanged FINAL)
    Q_PROPERTY(QString ditProgress READ ditProgress NOTIFY ditChanged FINAL)
    // Model id to whether it is installed.
    Q_PROPERTY(
        QVariantMap ditModelStatuses READ ditModelStatuses NOTIFY ditModelStatusesChanged FINAL)
    Q_PROPERTY(bool ditModelStatusesLoaded READ ditModelStatusesLoaded NOTIFY
                   ditModelStatusesChanged FINAL)

  public:
    explicit DiTModelsCardPresenter(QObject* parent = nullptr);

    // The page's store and bridge; the card is drawn again.
    void setStores(ai_settings::LLMProviderSettings* settings, backend::BackendViewModel* bridge);
    // The download manager moved: the rows and the banner follow.
    void downloadsMoved() { emit ditChanged(); }

    QVariantList ditRows() const;
    const std::map<std::string, bool>& ditModelStatusMap() const { return ditModelStatuses_; }
    QVariantMap ditModelStatuses() const;
    bool ditModelStatusesLoaded() const { return ditModelStatusesLoaded_; }
    bool ditInstallationMissing() const { return aceStepPath().isEmpty(); }
    bool ditDownloading() const;
    bool hasDitProgress() const;
    QString ditProgress() const;
    // Which diffusion models stand in the installation, looked up on disk
    // now; none for an empty path.
    Q_INVOKABLE void checkDiTModelStatuses();
    // One model of the fixed table downloaded into the installation as it is
    // configured at the press; the check runs again when it ends. Nothing
    // while another diffusion download runs.
    Q_INVOKABLE void downloadDiTModel(const QString& id);
    // Where the model store's downloads look and report (tests); the
    // reports always reach the page's download manager.
    void setModelStoreSeam(generation::models::ModelStoreSeam seam) {
        modelStoreSeam_ = std::move(seam);
    }

  signals:
    void ditChanged();
    void ditModelStatusesChanged();

  private:
    QString aceStepPath() const;
    // The diffusion models looked up again; true when the findings changed.
    bool updateDiTModelStatuses();
    void aceStepPathMoved();

    QPointer<ai_settings::LLMProviderSettings> settings_;
    QPointer<backend::BackendViewModel> backend_;
    QMetaObject::Connection pathLink_;
    std::map<std::string, bool> ditModelStatuses_;
    bool ditModelStatusesLoaded_ = false;
    generation::models::ModelStoreSeam modelStoreSeam_;
};

}  // namespace velkor::settings::ai
