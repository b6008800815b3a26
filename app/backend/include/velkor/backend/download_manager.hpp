#pragma once
// The application-wide record of local model downloads, in three families:
// ACE (generation checkpoints), DiT (generation variants) and MLX (local chat
// models, also found in the model hub's cache at creation). It downloads
// nothing: whoever runs a download reports its start and end here. GUI
// thread only; nothing is stored between runs.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkor/foundation/scheduler.hpp"

class QQmlEngine;
class QJSEngine;

namespace velkor::backend {

// The MLX models the cache scan looks for, in scan order.
inline constexpr const char* kKnownMLXModels[] = {
    "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit",
    "mlx-community/Qwen3.5-4B-4bit",
    "mlx-community/Qwen3.5-9B-4bit",
    "mlx-community/Llama-3.2-3B-Instruct-4bit",
    "mlx-community/Meta-Llama-3.1-8B-Instruct-4bit",
    "mlx-community/numind-NuExtract-1.5-MLX-4bit",
    "mlx-community/gpt-oss-20b-MXFP4-Q8",
    "mlx-community/granite-4.0-h-micro-4bit",
    "lmstudio-community/granite-4.0-h-small-MLX-4bit",
    "mlx-community/granite-3.3-8b-instruct-4bit",
    "mlx-community/GLM-4.7-Flash-4bit",
};

class DownloadManager final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY changed FINAL)
    Q_PROPERTY(QString downloadingACEModel READ qDownloadingACEModel NOTIFY changed FINAL)
    Q_PROPERTY(QString aceDownloadProgress READ qAceDownloadProgress NOTIFY changed FINAL)
    Q_PROPERTY(QString aceDownloadError READ qAceDownloadError NOTIFY changed FINAL)
    Q_PROPERTY(QStringList downloadedACEModels READ qDownloadedACEModels NOTIFY changed FINAL)
    Q_PROPERTY(QString downloadingDiTModel READ qDownloadingDiTModel NOTIFY changed FINAL)
    Q_PROPERTY(QString ditDownloadProgress READ qDitDownloadProgress NOTIFY changed FINAL)
    Q_PROPERTY(QString ditDownloadError READ qDitDownloadError NOTIFY changed FINAL)
    Q_PROPERTY(QStringList downloadedDiTModels READ qDownloadedDiTModels NOTIFY changed FINAL)
    Q_PROPERTY(QString downloadingMLXModel READ qDownloadingMLXModel NOTIFY changed FINAL)
    Q_PROPERTY(QString mlxDownloadProgress READ qMlxDownloadProgress NOTIFY changed FINAL)
    Q_PROPERTY(QString mlxDownloadError READ qMlxDownloadError NOTIFY changed FINAL)
    Q_PROPERTY(QStringList downloadedMLXModels READ qDownloadedMLXModels NOTIFY changed FINAL)

  public:
    using Text = std::optional<std::string>;
    struct Family {
        Text downloading;
        Text progress;
        Text error;
        std::set<std::string> downloaded;
        bool operator==(const Family&) const = default;
    };

    // A manager over `home`'s model cache, its clean-ups timed on `scheduler`
    // (the process-wide one when null); the cache is scanned here.
    DownloadManager(std::string home, foundation::Scheduler* scheduler, QObject* parent = nullptr);
    // The one of the application, over the user's home folder.
    static DownloadManager& shared();
    static DownloadManager* create(QQmlEngine*, QJSEngine*);

    void startACEDownload(const std::string& modelId);
    void startDiTDownload(const std::string& modelId);
    void startMLXDownload(const std::string& model);
    void completeACEDownload(const std::string& modelId, bool success, Text error);
    void completeDiTDownload(const std::string& modelId, bool success, Text error);
    void completeMLXDownload(const std::string& model, bool success, Text error);

    const Family& ace() const { return ace_; }
    const Family& dit() const { return dit_; }
    const Family& mlx() const { return mlx_; }
    // Local chat models found in the model cache later on: each id joins the
    // MLX family's set, and one `changed` follows when any was new.
    void insertDownloadedMLXModels(const std::vector<std::string>& ids);
    // The back end's progress line of an MLX download or load.
    void setMlxDownloadProgress(Text progress);
    // A generation-model downloader's own progress text.
    void setDitDownloadProgress(Text progress);
    // The model-management page deleted a generation model from disk.
    void removeDownloadedDiTModel(const std::string& modelId);

    bool isDownloading() const { return ace_.downloading || dit_.downloading || mlx_.downloading; }

    // "mlx-community/" removed, four families shortened.
    static std::string modelDisplayName(const std::string& id);

  signals:
    void changed();

  private:
    void checkExistingDownloads();
    void setProgress(Family& family, Text progress);
    void cleanUpLater(Family DownloadManager::*family, double seconds, bool onlyFinishedText);
    foundation::Scheduler& sched() const {
        return scheduler_ ? *scheduler_ : foundation::app_scheduler();
    }

    static QString q(const Text& t) { return t ? QString::fromStdString(*t) : QString(); }
    static QStringList q(const std::set<std::string>& s);
    QString qDownloadingACEModel() const { return q(ace_.downloading); }
    QString qAceDownloadProgress() const { return q(ace_.progress); }
    QString qAceDownloadError() const { return q(ace_.error); }
    QStringList qDownloadedACEModels() const { return q(ace_.downloaded); }
    QString qDownloadingDiTModel() const { return q(dit_.downloading); }
    QString qDitDownloadProgress() const { return q(dit_.progress); }
    QString qDitDownloadError() const { return q(dit_.error); }
    QStringList qDownloadedDiTModels() const { return q(dit_.downloaded); }
    QString qDownloadingMLXModel() const { return q(mlx_.downloading); }
    QString qMlxDownloadProgress() const { return q(mlx_.progress); }
    QString qMlxDownloadError() const { return q(mlx_.error); }
    QStringList qDownloadedMLXModels() const { return q(mlx_.downloaded); }

    std::string home_;
    foundation::Scheduler* scheduler_;
    Family ace_, dit_, mlx_;
};

}  // namespace velkor::backend
