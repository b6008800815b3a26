#pragma once
// The one update checker: fetches the maker's version document, compares it
// with the running version, publishes the offer, remembers the last check
// and the skipped version, and opens the download address only over https
// on one of the maker's hosts.

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"

namespace velkor::shell::core {

struct VersionInfo {
    std::string version, build, releaseNotes, downloadURL, releaseDate;
    std::optional<std::string> minimumVersion;
    bool operator==(const VersionInfo&) const = default;
    // The whole document, or the reason it does not decode.
    static std::expected<VersionInfo, std::string> decode(const QByteArray& body);
};

std::vector<int64_t> versionComponents(const std::string& text);
std::strong_ordering compareVersions(const std::string& a, const std::string& b);
// The host exactly as written in the address (no lower-casing), none without one.
std::optional<std::string> rawHost(const std::string& url);

struct UpdateCheckerSeams {
    QNetworkAccessManager* network = nullptr;  // one of its own when null
    foundation::UserDefaults* defaults = nullptr;
    foundation::Scheduler* scheduler = nullptr;
    std::function<void(const QUrl&)> openURL;       // the desktop's handler when empty
    std::function<void(const std::string&)> print;  // plain lines: standard output
    std::optional<QString> currentVersion;
    std::optional<QUrl> updateURL;
    std::optional<std::set<std::string>> allowedHosts;
    std::optional<QSslConfiguration> ssl;  // tests trust their own certificate here
    int transferTimeoutMs = 60000;         // the platform default
};

class UpdateChecker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the application")
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY changed FINAL)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY changed FINAL)
    Q_PROPERTY(bool requiresMandatoryUpdate READ requiresMandatoryUpdate NOTIFY changed FINAL)
    Q_PROPERTY(bool autoCheckOnStartup READ autoCheckOnStartup WRITE setAutoCheckOnStartup NOTIFY
                   changed FINAL)
    Q_PROPERTY(QString latestVersionText READ latestVersionText NOTIFY changed FINAL)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY changed FINAL)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT FINAL)
    Q_PROPERTY(QString lastCheckedText READ lastCheckedText NOTIFY changed FINAL)

  public:
    static constexpr const char* lastCheckKey = "UpdateChecker.lastCheck";
    static constexpr const char* skipVersionKey = "UpdateChecker.skipVersion";
    static constexpr const char* autoCheckKey = "UpdateChecker.autoCheckOnStartup";
    static constexpr double autoCheckInterval = 43200;

    explicit UpdateChecker(UpdateCheckerSeams seams = {}, QObject* parent = nullptr);

    bool updateAvailable() const { return updateAvailable_; }
    bool isChecking() const { return isChecking_; }
    bool requiresMandatoryUpdate() const { return mandatory_; }
    bool autoCheckOnStartup() const { return autoCheck_; }
    void setAutoCheckOnStartup(bool on);
    const std::optional<VersionInfo>& latestVersion() const { return latest_; }
    const std::optional<double>& lastChecked() const { return lastChecked_; }  // wall seconds
    QString currentVersion() const { return currentVersion_; }
    QString latestVersionText() const;
    QString releaseNotes() const;
    QString lastCheckedText() const;

    Q_INVOKABLE void checkForUpdatesIfNeeded();
    // Runs one check to its end; the future finishes with it.
    QFuture<void> checkForUpdates(bool silent = false);
    Q_INVOKABLE void checkNow() { checkForUpdates(false); }
    Q_INVOKABLE void skipVersion();
    Q_INVOKABLE void downloadUpdate();

  signals:
    void changed();

  private:
    void finish(QNetworkReply* reply, std::shared_ptr<QPromise<void>> promise);
    void decide(const VersionInfo& info);
    void print(const std::string& line) const;
    foundation::UserDefaults& defaults() const;
    foundation::Scheduler& scheduler() const;

    UpdateCheckerSeams seams_;
    QPointer<QNetworkAccessManager> network_;
    QString currentVersion_;
    QUrl updateURL_;
    std::set<std::string> allowedHosts_;
    bool updateAvailable_ = false;
    bool isChecking_ = false;
    bool mandatory_ = false;
    bool autoCheck_ = true;
    std::optional<VersionInfo> latest_;
    std::optional<double> lastChecked_;
};

}  // namespace velkor::shell::core
