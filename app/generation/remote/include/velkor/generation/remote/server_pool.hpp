#pragma once
// The pool of self-hosted generation servers: the list the user configured
// (kept in the user defaults, keys in the keyring), their health, the routing
// strategy that picks a server per job, and each server's running jobs and
// recent job times. One instance for the application, on the GUI thread.

#include <QAbstractListModel>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUuid>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QNetworkAccessManager;

namespace velkor::foundation {
class Scheduler;
class UserDefaults;
}  // namespace velkor::foundation

namespace velkor::generation::remote {

enum class RoutingStrategy { roundRobin, leastLoaded, priority, manual };
std::string raw_value(RoutingStrategy s);
std::optional<RoutingStrategy> routing_strategy_from_raw(const std::string& raw);

enum class ServerHealthStatus { unknown, healthy, unhealthy, checking };
std::string raw_value(ServerHealthStatus s);

struct RemoteServer {
    QUuid id;
    std::string name;
    std::string url;
    std::string apiKey;
    bool isEnabled = true;
    int maxConcurrentJobs = 2;
    int priority = 1;
    ServerHealthStatus healthStatus = ServerHealthStatus::unknown;
    int activeJobCount = 0;
    std::optional<double> lastHealthCheck;  // wall seconds
    std::optional<std::string> lastError;
    std::optional<double> averageJobDuration;
    bool operator==(const RemoteServer&) const = default;
};

// The servers as a list model, one row per server in pool order.
class RemoteServerListModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        UrlRole,
        IsEnabledRole,
        MaxConcurrentJobsRole,
        PriorityRole,
        HealthStatusRole,
        ActiveJobCountRole,
        LastHealthCheckRole,
        LastErrorRole,
        AverageJobDurationRole,
    };
    explicit RemoteServerListModel(const std::vector<RemoteServer>* rows, QObject* parent = nullptr)
        : QAbstractListModel(parent), rows_(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  private:
    friend class ServerPoolManager;
    const std::vector<RemoteServer>* rows_;
};

struct ServerPoolSeam {
    foundation::UserDefaults* defaults = nullptr;  // the process-wide store when null
    foundation::Scheduler* scheduler = nullptr;    // the process-wide one when null
    QNetworkAccessManager* network = nullptr;      // the application's GUI-thread one when null
    // Whether the servers' keys are asked of the keyring without waiting (the
    // application's start-up: a locked keyring must not hold the window); each
    // arrives when the keyring answers, unless a key was entered meanwhile.
    bool readKeysLater = false;
};

class ServerPoolManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractListModel* servers READ serverModel CONSTANT)
    Q_PROPERTY(QString routingStrategy READ routingStrategyRaw WRITE setRoutingStrategyRaw NOTIFY
                   routingStrategyChanged)
    Q_PROPERTY(int totalActiveJobs READ totalActiveJobs NOTIFY totalActiveJobsChanged)
    Q_PROPERTY(QString poolStatusSummary READ poolStatusSummaryText NOTIFY poolStatusSummaryChanged)
  public:
    static constexpr const char* poolKey = "velkor_server_pool";
    static constexpr const char* strategyKey = "velkor_routing_strategy";
    static constexpr const char* migratedKey = "velkor_server_pool_migrated";
    static constexpr const char* unreadableKey = "velkor_server_pool_unreadable";
    static constexpr const char* keychainService = "com.velkor.musicstudio.serverpool";

    explicit ServerPoolManager(QObject* parent = nullptr)
        : ServerPoolManager(ServerPoolSeam{}, parent) {}
    explicit ServerPoolManager(ServerPoolSeam seam, QObject* parent = nullptr);

    const std::vector<RemoteServer>& servers() const { return servers_; }
    QAbstractListModel* serverModel() { return &model_; }
    std::vector<RemoteServer> enabledServers() const;
    std::optional<RemoteServer> server(const QUuid& id) const;

    RemoteServer addServer(const std::string& name, const std::string& url,
                           const std::string& apiKey);
    void removeServer(const QUuid& id);
    void updateServer(const RemoteServer& server);

    RoutingStrategy routingStrategy() const { return strategy_; }
    void setRoutingStrategy(RoutingStrategy s);
    QString routingStrategyRaw() const { return QString::fromStdString(raw_value(strategy_)); }
    // An unknown raw value changes nothing.
    void setRoutingStrategyRaw(const QString& raw);

    std::optional<RemoteServer> nextServer(const std::set<QUuid>& excluding = {});
    void markJobStarted(const QUuid& serverId);
    void recordJobCompletion(const QUuid& serverId, double duration);
    void recordJobFailure(const QUuid& serverId, const std::string& error);

    // Finished once the check's result is applied (or at once for an unknown server).
    QFuture<void> checkHealth(const RemoteServer& server);
    QFuture<void> checkAllHealth();

    void migrateFromLegacySettings(const std::string& url, const std::string& apiKey);

    int totalActiveJobs() const;
    std::string poolStatusSummary() const;
    QString poolStatusSummaryText() const { return QString::fromStdString(poolStatusSummary()); }

    // "server_pool_" and the id in upper-case canonical form.
    static std::string keychainAccount(const QUuid& id);

  signals:
    void routingStrategyChanged();
    void totalActiveJobsChanged();
    void poolStatusSummaryChanged();

  public:
    // Whether this server's key is still being read from the keyring.
    bool isKeyPending(const QUuid& id) const { return pendingKeys_.count(id) > 0; }

  private:
    void loadFromDefaults();
    void readKeyLater(const QUuid& id);
    void saveToDefaults();
    void updateHealthStatus(const QUuid& serverId, ServerHealthStatus status,
                            std::optional<std::string> error);
    int indexOf(const QUuid& id) const;
    void rowChanged(int row);
    void publishCounts();

    foundation::UserDefaults* defaults_;
    foundation::Scheduler* scheduler_;
    QNetworkAccessManager* network_;
    std::vector<RemoteServer> servers_;
    RemoteServerListModel model_{&servers_};
    RoutingStrategy strategy_ = RoutingStrategy::leastLoaded;
    int64_t roundRobinIndex_ = 0;
    std::map<QUuid, std::vector<double>> jobDurations_;
    bool readKeysLater_ = false;
    std::set<QUuid> pendingKeys_;
    std::optional<QByteArray> unreadable_;  // the stored list that did not decode, until kept aside
    int publishedActive_ = 0;
    std::string publishedSummary_;
};

}  // namespace velkor::generation::remote
