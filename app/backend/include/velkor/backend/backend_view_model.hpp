#pragma once
// The bridge to the local back-end process. This build carries no back end:
// the bridge keeps what it is given and answers every request with the
// same refusal, so callers show the reason instead of waiting.

#include <QFuture>
#include <QObject>
#include <QString>

#include <expected>
#include <map>
#include <optional>
#include <string>

#include "velkor/backend/stem_separating.hpp"

namespace velkor::backend {

inline constexpr const char* kNotInThisBuild = "The local back end is not part of this build.";

class BackendViewModel final : public QObject, public StemSeparating {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged FINAL)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY statusChanged FINAL)

  public:
    // Generation parameters handed from chat or the library to the Create tab.
    struct MusicParameters {
        std::string caption;
        double duration = 0;
        int variantCount = 1;
        std::optional<double> bpm;
        std::optional<std::string> key;
        std::optional<std::string> lyrics;
        bool operator==(const MusicParameters&) const = default;
    };
    using Environment = std::map<std::string, std::string>;

    explicit BackendViewModel(QObject* parent = nullptr);

    // Keeps the environment and clears the shutdown flag; nothing is launched.
    void start(Environment environment);
    // Marks the shutdown as intended; the status says the back end stopped.
    void stop();

    QString status() const { return status_; }
    bool isRunning() const { return false; }
    bool intentionalShutdown() const { return intentionalShutdown_; }
    const std::optional<Environment>& lastEnvironment() const { return lastEnvironment_; }
    // No transport exists in this build: requests such as "cancel_generation"
    // have no one to go to.
    bool hasClient() const { return false; }

    QFuture<StemExportResult> exportStems(const std::string& filePath,
                                          const std::string& outputDir) override;

  signals:
    void statusChanged();

  private:
    void setStatus(QString s);

    QString status_ = kNotInThisBuild;
    bool intentionalShutdown_ = false;
    std::optional<Environment> lastEnvironment_;
};

// The model-download state the settings window and the wizard show: empty here.
class DownloadManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDownloading READ isDownloading CONSTANT FINAL)
  public:
    static DownloadManager& shared();
    bool isDownloading() const { return false; }

  private:
    DownloadManager() = default;
};

}  // namespace velkor::backend
