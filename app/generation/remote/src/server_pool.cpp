/*
 * Keeps a list of remote generation servers, picks one for each job and publishes their state to
 * views. The list and the routing choice load from user defaults at construction, while API keys
 * come from the keychain, either at once or through later callbacks. Jobs take a server from
 * nextServer and report back through markJobStarted and then recordJobCompletion or
 * recordJobFailure; health checks write their results into the same rows. Every change to a row
 * ends in rowChanged, which notifies the list model and then the pool-wide totals. The shared
 * vector is used without locks, so calls belong on the thread the pool lives on.
 */
#include "velkor/generation/remote/server_pool.hpp"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <numeric>

#include <nlohmann/json.hpp>

#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/http_exchange.hpp"
#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"

namespace velkor::generation::remote {

namespace {

// Limit for one health request, run by the scheduler rather than by the network layer.
constexpr double kHealthTimeoutSeconds = 10;
// Number of recent durations kept for each server, which bounds the window of its average.
constexpr size_t kDurationHistory = 10;

// Fallback manager for a pool that was given none. It is created on first use and parented to the
// application object, so that object must exist before the first health check.
QNetworkAccessManager& gui_network() {
    static QNetworkAccessManager* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

// Removes a single trailing slash, so that appending "/health" gives one separator. "host/"
// becomes "host", but "host//" becomes "host/".
std::string trimmed_once(std::string url) {
    if (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// All or nothing: one entry with a missing field, a wrong type or a bad id rejects the whole list.
// The caller can then keep the raw bytes instead of silently losing some servers. Run-time fields
// such as health and job counts are not part of the stored form.
std::optional<std::vector<RemoteServer>> decode(const QByteArray& data) {
    try {
        const auto j = nlohmann::json::parse(data.constData(), data.constData() + data.size());
        if (!j.is_array()) return std::nullopt;
        std::vector<RemoteServer> out;
        for (const auto& e : j) {
            if (!e.is_object()) return std::nullopt;
            // at() throws on a missing member, and the catch below turns that into nullopt, so
            // absent and mistyped fields end the same way.
            const auto& id = e.at("id");
            const auto& name = e.at("name");
            const auto& url = e.at("url");
            const auto& key = e.at("apiKey");
            const auto& enabled = e.at("isEnabled");
            const auto& max = e.at("maxConcurrentJobs");
            const auto& prio = e.at("priority");
            if (!id.is_string() || !name.is_string() || !url.is_string() || !key.is_string() ||
                !enabled.is_boolean() || !max.is_number_integer() || !prio.is_number_integer())
                return std::nullopt;
            RemoteServer s;
            s.id = QUuid::fromString(QString::fromStdString(id.get<std::string>()));
            // fromString gives a null id for text it cannot parse. Ids key the keychain accounts
            // and every lookup, so such an entry cannot be used.
            if (s.id.isNull()) return std::nullopt;
            s.name = name.get<std::string>();
            s.url = url.get<std::string>();
            s.apiKey = key.get<std::string>();
            s.isEnabled = enabled.get<bool>();
            s.maxConcurrentJobs = max.get<int>();
            s.priority = prio.get<int>();
            out.push_back(std::move(s));
        }
        return out;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// These words are stored in user defaults and read back by routing_strategy_from_raw, so changing
// one makes a saved choice unreadable.
std::string raw_value(RoutingStrategy s) {
    switch (s) {
        case RoutingStrategy::roundRobin:
            return "round-robin";
        case RoutingStrategy::leastLoaded:
            return "least-loaded";
        case RoutingStrategy::priority:
            return "priority";
        case RoutingStrategy::manual:
            return "manual";
    }
    // Reached only by a value outside the enumerators.
    return "least-loaded";
}

// Searches through raw_value so that each word is spelled in one place. A new strategy must also
// be added to this list, or its saved word will not be recognised.
std::optional<RoutingStrategy> routing_strategy_from_raw(const std::string& raw) {
    for (RoutingStrategy s : {RoutingStrategy::roundRobin, RoutingStrategy::leastLoaded,
                              RoutingStrategy::priority, RoutingStrategy::manual})
        if (raw_value(s) == raw) return s;
    return std::nullopt;
}

// Text form that views receive through HealthStatusRole; it is not written to the stored list.
std::string raw_value(ServerHealthStatus s) {
    switch (s) {
        case ServerHealthStatus::unknown:
            return "unknown";
        case ServerHealthStatus::healthy:
            return "healthy";
        case ServerHealthStatus::unhealthy:
            return "unhealthy";
        case ServerHealthStatus::checking:
            return "checking";
    }
    return "unknown";
}

// A flat list has no children, so a valid parent reports zero rows, as Qt expects of list models.
int RemoteServerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_->size());
}

// Reads the shared vector directly and holds no copy, so a view sees a change as soon as it asks
// again. Optional fields that are not set come back as an invalid QVariant, which differs from
// zero or empty text.
QVariant RemoteServerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= rows_->size()) return {};
    const RemoteServer& s = (*rows_)[size_t(index.row())];
    switch (role) {
        case IdRole:
            return foundation::idText(s.id);
        case Qt::DisplayRole:
        case NameRole:
            return QString::fromStdString(s.name);
        case UrlRole:
            return QString::fromStdString(s.url);
        case IsEnabledRole:
            return s.isEnabled;
        case MaxConcurrentJobsRole:
            return s.maxConcurrentJobs;
        case PriorityRole:
            return s.priority;
        case HealthStatusRole:
            return QString::fromStdString(raw_value(s.healthStatus));
        case ActiveJobCountRole:
            return s.activeJobCount;
        case LastHealthCheckRole:
            return s.lastHealthCheck ? QVariant(*s.lastHealthCheck) : QVariant();
        case LastErrorRole:
            return s.lastError ? QVariant(QString::fromStdString(*s.lastError)) : QVariant();
        case AverageJobDurationRole:
            return s.averageJobDuration ? QVariant(*s.averageJobDuration) : QVariant();
        default:
            return {};
    }
}

// These names are what QML delegates bind to, so renaming one breaks the bindings without a
// compile error.
QHash<int, QByteArray> RemoteServerListModel::roleNames() const {
    return {{IdRole, "serverId"},
            {NameRole, "name"},
            {UrlRole, "url"},
            {IsEnabledRole, "isEnabled"},
            {MaxConcurrentJobsRole, "maxConcurrentJobs"},
            {PriorityRole, "priority"},
            {HealthStatusRole, "healthStatus"},
            {ActiveJobCountRole, "activeJobCount"},
            {LastHealthCheckRole, "lastHealthCheck"},
            {LastErrorRole, "lastError"},
            {AverageJobDurationRole, "averageJobDuration"}};
}

// Null members of the seam fall back to the application-wide defaults and scheduler. A null
// network stays null here and is resolved when a health check needs it, so building a pool creates
// no network manager.
ServerPoolManager::ServerPoolManager(ServerPoolSeam seam, QObject* parent)
    : QObject(parent),
      defaults_(seam.defaults ? seam.defaults : &foundation::app_defaults()),
      scheduler_(seam.scheduler ? seam.scheduler : &foundation::app_scheduler()),
      network_(seam.network),
      readKeysLater_(seam.readKeysLater) {
    loadFromDefaults();
    // The published values start from the loaded list, so the first later change is compared with
    // what is really there and no signal is sent for loading.
    publishedActive_ = totalActiveJobs();
    publishedSummary_ = poolStatusSummary();
}

// The account is built from the id, so renaming a server or changing its address still finds the
// same key.
std::string ServerPoolManager::keychainAccount(const QUuid& id) {
    return "server_pool_" + foundation::idText(id).toStdString();
}

// Fills servers_ and strategy_ without model signals, because it runs inside the constructor
// before a view can be attached.
void ServerPoolManager::loadFromDefaults() {
    const QVariant stored = defaults_->value(QString::fromUtf8(poolKey));
    if (stored.isValid()) {
        const QByteArray data = stored.toByteArray();
        if (auto list = decode(data)) {
            servers_ = std::move(*list);
        } else {
            // Kept aside before the next save replaces it, so no configured server is lost.
            unreadable_ = data;
        }
    }
    for (RemoteServer& s : servers_) {
        if (readKeysLater_) {
            readKeyLater(s.id);
            continue;
        }
        // A non-empty key from the keychain replaces whatever the stored list carried; a failed,
        // missing or empty read leaves that value alone.
        const auto key = foundation::KeychainStore::get(keychainAccount(s.id), keychainService);
        if (key && *key && !(*key)->empty()) s.apiKey = **key;
    }
    // An absent or unknown word leaves strategy_ at its initial value.
    if (auto raw = defaults_->stringValue(QString::fromUtf8(strategyKey)))
        if (auto s = routing_strategy_from_raw(raw->toStdString())) strategy_ = *s;
}

// Marks the key as pending until the answer comes, so that saveToDefaults does not take the empty
// field for a deleted key.
void ServerPoolManager::readKeyLater(const QUuid& id) {
    pendingKeys_.insert(id);
    // The answer arrives on the application's thread, where this object lives and dies.
    foundation::KeychainStore::getLater(
        keychainAccount(id), keychainService,
        [self = QPointer(this), id](foundation::KeychainRead key) {
            // The pool may be gone by now, or the id may no longer be pending; in both cases the
            // answer is dropped.
            if (!self || !self->pendingKeys_.erase(id)) return;
            // The row is looked up again because servers may have been added or removed while the
            // read was under way.
            const int row = self->indexOf(id);
            if (row < 0) return;
            RemoteServer& s = self->servers_[std::size_t(row)];
            // A key already in the row wins over the late answer, so one entered during the wait
            // is not overwritten.
            if (!s.apiKey.empty() || !key || !*key || (*key)->empty()) return;
            s.apiKey = **key;
            self->rowChanged(row);
        });
}

void ServerPoolManager::saveToDefaults() {
    // The reset after copying makes this happen once, so later saves do not touch the copy again.
    if (unreadable_) {
        defaults_->setValue(QString::fromUtf8(unreadableKey), *unreadable_);
        unreadable_.reset();
        foundation::AppLog::info(std::string("Server pool: the stored server list could not be "
                                             "read; it was kept under ") +
                                 unreadableKey);
    }
    // The apiKey member is written empty, which keeps keys out of user defaults. It must still be
    // present, because decode rejects an entry without it.
    nlohmann::json list = nlohmann::json::array();
    for (const RemoteServer& s : servers_)
        list.push_back({{"id", foundation::idText(s.id).toStdString()},
                        {"name", s.name},
                        {"url", s.url},
                        {"apiKey", ""},
                        {"isEnabled", s.isEnabled},
                        {"maxConcurrentJobs", s.maxConcurrentJobs},
                        {"priority", s.priority}});
    try {
        defaults_->setValue(QString::fromUtf8(poolKey), QByteArray::fromStdString(list.dump()));
    } catch (const nlohmann::json::exception&) {
        // A name that is not UTF-8 cannot be encoded: the list stays as stored.
    }
    for (const RemoteServer& s : servers_) {
        // An empty key not read yet is not a key removed: the keyring keeps it.
        if (s.apiKey.empty() && isKeyPending(s.id)) continue;
        (void)foundation::KeychainStore::set(s.apiKey, keychainAccount(s.id), keychainService);
    }
    defaults_->setValue(QString::fromUtf8(strategyKey),
                        QString::fromStdString(raw_value(strategy_)));
}

// Returns copies, so later changes in the pool do not show in the result.
std::vector<RemoteServer> ServerPoolManager::enabledServers() const {
    std::vector<RemoteServer> out;
    for (const RemoteServer& s : servers_)
        if (s.isEnabled) out.push_back(s);
    return out;
}

// Gives -1 for an unknown id. The position holds only until the list next changes, so code that
// waits must keep the id instead.
int ServerPoolManager::indexOf(const QUuid& id) const {
    for (size_t i = 0; i < servers_.size(); ++i)
        if (servers_[i].id == id) return int(i);
    return -1;
}

std::optional<RemoteServer> ServerPoolManager::server(const QUuid& id) const {
    const int i = indexOf(id);
    if (i < 0) return std::nullopt;
    return servers_[size_t(i)];
}

// Call this after the fields are changed, since views may read the row during the signal. No roles
// are named, which tells views to refresh the whole row.
void ServerPoolManager::rowChanged(int row) {
    const QModelIndex at = model_.index(row);
    emit model_.dataChanged(at, at);
    publishCounts();
}

// Signals only when a value differs from the last one published, so a change that leaves the
// totals alone stays silent. The new value is stored before emitting, so a slot that calls back
// into the pool does not trigger the same signal again.
void ServerPoolManager::publishCounts() {
    const int active = totalActiveJobs();
    if (active != publishedActive_) {
        publishedActive_ = active;
        emit totalActiveJobsChanged();
    }
    std::string summary = poolStatusSummary();
    if (summary != publishedSummary_) {
        publishedSummary_ = std::move(summary);
        emit poolStatusSummaryChanged();
    }
}

// Returns a copy of the new entry, whose fresh id is what the caller needs for later calls.
RemoteServer ServerPoolManager::addServer(const std::string& name, const std::string& url,
                                          const std::string& apiKey) {
    RemoteServer s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.url = trimmed_once(url);
    s.apiKey = apiKey;
    const int row = int(servers_.size());
    // The model must hear of the insertion before the vector grows and again afterwards; otherwise
    // attached views hold wrong row counts.
    model_.beginInsertRows({}, row, row);
    servers_.push_back(s);
    model_.endInsertRows();
    saveToDefaults();
    foundation::AppLog::info("Server pool: added '" + name + "' at " + url);
    publishCounts();
    return s;
}

void ServerPoolManager::removeServer(const QUuid& id) {
    (void)foundation::KeychainStore::set("", keychainAccount(id), keychainService);
    // Walks backwards so that an erase does not shift entries still to be visited, and goes on
    // after a match so that duplicates of the id go too.
    for (int i = int(servers_.size()) - 1; i >= 0; --i) {
        if (servers_[size_t(i)].id != id) continue;
        model_.beginRemoveRows({}, i, i);
        servers_.erase(servers_.begin() + i);
        model_.endRemoveRows();
    }
    // Job reports that arrive after this find no row and are ignored, so the history is not
    // created again.
    jobDurations_.erase(id);
    saveToDefaults();
    foundation::AppLog::info("Server pool: removed server " +
                             foundation::idText(id).toStdString());
    publishCounts();
}

// Replaces the whole record, including health and job count, so start from a current copy. An
// unknown id changes nothing and saves nothing.
void ServerPoolManager::updateServer(const RemoteServer& server) {
    const int i = indexOf(server.id);
    if (i < 0) return;
    servers_[size_t(i)] = server;
    saveToDefaults();
    rowChanged(i);
}

// The choice is written each time, but the signal goes out only on a real change, which keeps
// two-way bindings from looping.
void ServerPoolManager::setRoutingStrategy(RoutingStrategy s) {
    const bool changed = s != strategy_;
    strategy_ = s;
    defaults_->setValue(QString::fromUtf8(strategyKey), QString::fromStdString(raw_value(s)));
    if (changed) emit routingStrategyChanged();
}

// Unknown text is ignored and the current strategy stays.
void ServerPoolManager::setRoutingStrategyRaw(const QString& raw) {
    if (auto s = routing_strategy_from_raw(raw.toStdString())) setRoutingStrategy(*s);
}

// Chooses a server without reserving it: the load changes only when the caller calls
// markJobStarted. Callers can pass servers they have already tried in the excluded set. An empty
// result means no server can take a job now.
std::optional<RemoteServer> ServerPoolManager::nextServer(const std::set<QUuid>& excluding) {
    // The pointers refer into servers_, which does not change during this call; the result is
    // returned as a copy.
    std::vector<const RemoteServer*> candidates;
    // Servers with unknown or checking health stay eligible, so a new server can work before its
    // first check. A limit of 0 keeps a server out, because 0 < 0 is false.
    for (const RemoteServer& s : servers_)
        if (s.isEnabled && !excluding.contains(s.id) && s.activeJobCount < s.maxConcurrentJobs &&
            s.healthStatus != ServerHealthStatus::unhealthy)
            candidates.push_back(&s);
    if (candidates.empty()) return std::nullopt;
    switch (strategy_) {
        case RoutingStrategy::roundRobin: {
            // The counter runs over the current candidates, not over fixed rows. With three
            // candidates, counter 4 picks position 1 and the next call, 5, picks position 2.
            const RemoteServer* pick =
                candidates[size_t(roundRobinIndex_ % int64_t(candidates.size()))];
            ++roundRobinIndex_;
            return *pick;
        }
        case RoutingStrategy::leastLoaded: {
            const RemoteServer* best = nullptr;
            double bestLoad = 0;
            for (const RemoteServer* s : candidates) {
                // Load is the used share of the limit, not the job count: 2 of 8 gives 0.25 and
                // beats 1 of 2 at 0.5.
                const double load =
                    double(s->activeJobCount) / double(std::max(s->maxConcurrentJobs, 1));
                // The strict comparison gives ties to the server listed first.
                if (!best || load < bestLoad) {
                    best = s;
                    bestLoad = load;
                }
            }
            return *best;
        }
        case RoutingStrategy::priority: {
            // The lowest number wins, and equal numbers go to the earlier entry.
            const RemoteServer* best = candidates.front();
            for (const RemoteServer* s : candidates)
                if (s->priority < best->priority) best = s;
            return *best;
        }
        case RoutingStrategy::manual:
            // Takes the first eligible server in list order.
            return *candidates.front();
    }
    return std::nullopt;
}

// Each start should be matched by one recordJobCompletion or recordJobFailure, or the server keeps
// a slot occupied and may drop out of nextServer.
void ServerPoolManager::markJobStarted(const QUuid& serverId) {
    const int i = indexOf(serverId);
    if (i < 0) return;
    servers_[size_t(i)].activeJobCount += 1;
    rowChanged(i);
}

void ServerPoolManager::recordJobCompletion(const QUuid& serverId, double duration) {
    const int i = indexOf(serverId);
    if (i < 0) return;
    RemoteServer& s = servers_[size_t(i)];
    // Stops at zero, so a report without a matching start cannot make the count negative and give
    // the server extra room.
    s.activeJobCount = std::max(0, s.activeJobCount - 1);
    auto& list = jobDurations_[serverId];
    list.push_back(duration);
    // Drops the oldest entry beyond ten. After durations 1 to 11, the values 2 to 11 remain and
    // the average is 65 / 10 = 6.5.
    if (list.size() > kDurationHistory) list.erase(list.begin());
    s.averageJobDuration = std::accumulate(list.begin(), list.end(), 0.0) / double(list.size());
    rowChanged(i);
}

// Frees the slot and keeps the message, but leaves health and the average as they are, so the
// server can be picked again at once.
void ServerPoolManager::recordJobFailure(const QUuid& serverId, const std::string& error) {
    const int i = indexOf(serverId);
    if (i < 0) return;
    RemoteServer& s = servers_[size_t(i)];
    s.activeJobCount = std::max(0, s.activeJobCount - 1);
    s.lastError = error;
    rowChanged(i);
}

void ServerPoolManager::updateHealthStatus(const QUuid& serverId, ServerHealthStatus status,
                                           std::optional<std::string> error) {
    const int i = indexOf(serverId);
    if (i < 0) return;
    RemoteServer& s = servers_[size_t(i)];
    s.healthStatus = status;
    s.lastHealthCheck = scheduler_->wallSeconds();
    // A check without an error clears the field, including a message left by a failed job.
    s.lastError = std::move(error);
    rowChanged(i);
}

// The future carries no result, only the end of the check; the outcome is in the server's row. An
// unknown id finishes at once. The address and key come from the record passed in, not from the
// stored row.
QFuture<void> ServerPoolManager::checkHealth(const RemoteServer& given) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    const int i = indexOf(given.id);
    if (i < 0) {
        promise->finish();
        return future;
    }
    servers_[size_t(i)].healthStatus = ServerHealthStatus::checking;
    rowChanged(i);

    // Strict parsing rejects malformed text instead of repairing it, so a mistyped address is
    // reported rather than quietly altered.
    const QUrl url =
        QUrl::fromEncoded(QByteArray::fromStdString(given.url + "/health"), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        RemoteServer& s = servers_[size_t(i)];
        s.healthStatus = ServerHealthStatus::unhealthy;
        s.lastError = "Invalid URL";
        rowChanged(i);
        promise->finish();
        return future;
    }
    // The scheduler's limit decides, not Qt's transfer bound.
    QNetworkRequest request = foundation::http_request(url, {});
    // Redirects are followed only within the same scheme, host and port, so the bearer key is not
    // carried to another server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    if (!given.apiKey.empty())
        request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + given.apiKey));
    QNetworkAccessManager& network = network_ ? *network_ : gui_network();
    QNetworkReply* reply = network.get(request);

    // Shared by the timer and the reply handler, as either may run first and both outlive this
    // call.
    struct State {
        bool timedOut = false;
        std::optional<foundation::TimerId> timer;
    };
    auto state = std::make_shared<State>();
    QPointer<QNetworkReply> weak(reply);
    foundation::Scheduler* scheduler = scheduler_;
    state->timer = scheduler->after(kHealthTimeoutSeconds, [state, weak] {
        // Both fields are set before abort(), because abort() emits finished and the handler below
        // reads them.
        state->timer.reset();
        state->timedOut = true;
        if (weak) weak->abort();
    });
    QPointer<ServerPoolManager> pool(this);
    const QUuid id = given.id;
    // The reply is the context object, so the handler still runs and finishes the promise when the
    // pool has been destroyed.
    connect(reply, &QNetworkReply::finished, reply, [state, reply, scheduler, pool, id, promise] {
        if (state->timer) scheduler->cancel(*state->timer);
        state->timer.reset();
        // A reply must not be deleted directly inside its own finished signal.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        ServerHealthStatus health = ServerHealthStatus::unhealthy;
        std::optional<std::string> message;
        // Tested first, since an aborted reply also carries a cancellation error that would hide
        // the real reason.
        if (state->timedOut) {
            message = "The request timed out.";
        } else if (!status.isValid()) {
            // No status code means that no HTTP answer came, for example after a refused
            // connection, so the network error text is used. A 503 does have a code and becomes
            // "HTTP 503" below.
            message = reply->error() != QNetworkReply::NoError ? reply->errorString().toStdString()
                                                               : "Not an HTTP response";
        } else if (const int code = status.toInt(); code >= 200 && code <= 299) {
            health = ServerHealthStatus::healthy;
        } else {
            message = "HTTP " + std::to_string(code);
        }
        // The row is updated before the promise finishes, so whoever waits on the future finds the
        // new status.
        if (pool) pool->updateHealthStatus(id, health, std::move(message));
        promise->finish();
    });
    return future;
}

QFuture<void> ServerPoolManager::checkAllHealth() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // The copy fixes the number of checks and keeps the loop valid if a slot changes the list when
    // checkHealth signals. Disabled servers are checked too.
    const std::vector<RemoteServer> snapshot = servers_;
    // With no checks there is no continuation to count down, so the promise must be finished here.
    if (snapshot.empty()) {
        promise->finish();
        return future;
    }
    // A plain counter is enough, because the continuations run on the application object's thread,
    // one after another.
    auto left = std::make_shared<size_t>(snapshot.size());
    // Each check holds the pool weakly and applies its result by id.
    for (const RemoteServer& s : snapshot)
        checkHealth(s).then(QCoreApplication::instance(), [left, promise] {
            if (--*left == 0) promise->finish();
        });
    return future;
}

// Runs its work once, guarded by a stored flag. An empty address also sets the flag, so an address
// supplied on a later call is not imported.
void ServerPoolManager::migrateFromLegacySettings(const std::string& url,
                                                  const std::string& apiKey) {
    const QString flag = QString::fromUtf8(migratedKey);
    if (defaults_->boolValue(flag, false)) return;
    if (url.empty()) {
        defaults_->setValue(flag, true);
        return;
    }
    const std::string trimmed = trimmed_once(url);
    // The comparison uses the trimmed form, as addServer stores it, so "host/" matches an existing
    // "host" and no duplicate is added.
    for (const RemoteServer& s : servers_) {
        if (s.url == trimmed) {
            defaults_->setValue(flag, true);
            return;
        }
    }
    addServer("Remote Server", trimmed, apiKey);
    foundation::AppLog::info("Server pool: migrated legacy server " + trimmed);
    // Set after the server has been added, so a run that stops earlier is tried again.
    defaults_->setValue(flag, true);
}

int ServerPoolManager::totalActiveJobs() const {
    int n = 0;
    for (const RemoteServer& s : servers_)
        n += s.activeJobCount;
    return n;
}

// For three servers, two of them enabled, one healthy and one job running, this gives "3 servers,
// 2 enabled, 1 healthy, 1 job running". Parts that say nothing new are left out.
std::string ServerPoolManager::poolStatusSummary() const {
    if (servers_.empty()) return "No servers";
    const size_t total = servers_.size();
    size_t enabled = 0, healthy = 0;
    for (const RemoteServer& s : servers_) {
        // Disabled servers count neither as enabled nor as healthy, although their running jobs
        // are still in the job total.
        if (!s.isEnabled) continue;
        ++enabled;
        if (s.healthStatus == ServerHealthStatus::healthy) ++healthy;
    }
    std::vector<std::string> parts;
    parts.push_back(std::to_string(total) + " server" + (total == 1 ? "" : "s"));
    if (enabled < total) parts.push_back(std::to_string(enabled) + " enabled");
    if (healthy > 0) parts.push_back(std::to_string(healthy) + " healthy");
    if (const int jobs = totalActiveJobs(); jobs > 0)
        parts.push_back(std::to_string(jobs) + " job" + (jobs == 1 ? "" : "s") + " running");
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? ", " : "") + parts[i];
    return out;
}

}  // namespace velkor::generation::remote
