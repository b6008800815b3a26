/*
 * Presents a pool of generation servers: a row per server, a form for adding or editing one, and a
 * settings pane that joins them to the pool. beginAdd() and beginEdit() fill the form; its saved
 * signal makes the pane write to the pool, and dismissed then clears the pane's editing state.
 * Changes in the pool or the settings come back as signals to publish(), which compares a snapshot
 * of the pane and emits changed() only on a difference. Health checks run as coroutines that hold
 * guarded pointers to the objects they use.
 */
#include "velkor/generation/view/server_pool_presenters.hpp"

#include <QMetaProperty>
#include <QUrl>
#include <QUuid>

#include <array>
#include <cmath>
#include <cstdio>

#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/cloud/cloud_generation_client.hpp"

namespace velkor::generation::view {

namespace {

// The order is that of the picker: strategyLabels(), strategyIndex() and pickStrategy() all use
// positions in this array. Index 1 must stay leastLoaded, as strategyIndex() returns a literal 1
// as its fallback.
constexpr std::array<remote::RoutingStrategy, 4> kStrategies = {
    remote::RoutingStrategy::roundRobin, remote::RoutingStrategy::leastLoaded,
    remote::RoutingStrategy::priority, remote::RoutingStrategy::manual};

// Plain digits without group separators. The longest 64-bit value, -9223372036854775808, takes 20
// characters and the terminator, so the buffer is large enough.
QString decimal(long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", v);
    return QString::fromLatin1(buf);
}

// Compares with the raw text of each status. Text that matches none gives nullopt, which
// setHealthStatusRaw() turns into unknown.
std::optional<remote::ServerHealthStatus> health_from_raw(const QString& raw) {
    for (auto s : {remote::ServerHealthStatus::unknown, remote::ServerHealthStatus::healthy,
                   remote::ServerHealthStatus::unhealthy, remote::ServerHealthStatus::checking})
        if (QString::fromStdString(raw_value(s)) == raw) return s;
    return std::nullopt;
}

// Text that isn't a UUID gives the null id instead of an error; removeServer() tests for that.
QUuid uuid_of(const QString& text) {
    return QUuid::fromString(text);
}

// Connects `receiver`'s slot to the notify signal of `property` on `source`,
// so a store that publishes through its properties is followed by name.
QMetaObject::Connection follow_property(QObject* source, const char* property, QObject* receiver,
                                        const char* slot) {
    const QMetaObject* mo = source->metaObject();
    // A missing property, a property without a notify signal or a missing slot each give an empty
    // connection, not a failure. The value is then simply not followed, and disconnecting the
    // empty handle later does no harm.
    const int i = mo->indexOfProperty(property);
    if (i < 0) return {};
    const QMetaProperty p = mo->property(i);
    if (!p.hasNotifySignal()) return {};
    // The slot must be known to the meta-object system under exactly this signature, for example
    // "publish()" without spaces.
    const int s = receiver->metaObject()->indexOfMethod(slot);
    if (s < 0) return {};
    return QObject::connect(source, p.notifySignal(), receiver, receiver->metaObject()->method(s));
}

}  // namespace

QString routingStrategyLabel(remote::RoutingStrategy s) {
    switch (s) {
        case remote::RoutingStrategy::roundRobin:
            return "Round Robin";
        case remote::RoutingStrategy::leastLoaded:
            return "Least Loaded";
        case remote::RoutingStrategy::priority:
            return "Priority";
        case remote::RoutingStrategy::manual:
            return "Manual";
    }
    // Reached only by a value outside the cases above; the empty text keeps the function defined
    // for it.
    return {};
}

QString routingStrategyDescription(remote::RoutingStrategy s) {
    switch (s) {
        case remote::RoutingStrategy::roundRobin:
            return "Cycle through enabled servers evenly";
        case remote::RoutingStrategy::leastLoaded:
            return "Pick the server with fewest active jobs";
        case remote::RoutingStrategy::priority:
            return "Use highest-priority server with capacity";
        case remote::RoutingStrategy::manual:
            return "Choose which server to use per job";
    }
    return {};
}

// ---------------------------------------------------------------------------
// Row

QString ServerRowPresenter::formatDuration(double d) {
    // NaN and infinity give an empty text, so the row shows no duration. This must come before the
    // cast below, which is undefined for them.
    if (!std::isfinite(d)) return {};
    char buf[64];
    if (d < 60) {
        std::snprintf(buf, sizeof buf, "%.0fs avg", d);
        return QString::fromLatin1(buf);
    }
    // The cap keeps the cast within long long, whose largest value is about 9.22e18. The fraction
    // is dropped, not rounded: 125.9 becomes 125 and then "2m5s avg".
    const long long s = static_cast<long long>(std::trunc(std::min(d, 9.0e18)));
    std::snprintf(buf, sizeof buf, "%lldm%llds avg", s / 60, s % 60);
    return QString::fromLatin1(buf);
}

// The single place where the row's server changes. The setters pass a whole modified copy here, so
// writing a value that is already there emits nothing, and a binding that writes back what it read
// can't loop.
void ServerRowPresenter::set(const remote::RemoteServer& next) {
    if (next == server_) return;
    server_ = next;
    emit changed();
}

void ServerRowPresenter::setServer(const remote::RemoteServer& s) {
    set(s);
}

// Each use defines one setter: copy the server, change one field, pass the copy to set(). Numbers
// are stored as given; the stepper limits apply in the edit sheet.
#define VELKOR_ROW_SETTER(Name, field, expr) \
    void ServerRowPresenter::Name {          \
        remote::RemoteServer n = server_;    \
        n.field = expr;                      \
        set(n);                              \
    }
VELKOR_ROW_SETTER(setName(const QString& v), name, v.toStdString())
VELKOR_ROW_SETTER(setUrl(const QString& v), url, v.toStdString())
VELKOR_ROW_SETTER(setIsEnabled(bool v), isEnabled, v)
VELKOR_ROW_SETTER(setMaxConcurrentJobs(int v), maxConcurrentJobs, v)
VELKOR_ROW_SETTER(setPriority(int v), priority, v)
VELKOR_ROW_SETTER(setActiveJobCount(int v), activeJobCount, v)
#undef VELKOR_ROW_SETTER

void ServerRowPresenter::setHealthStatusRaw(const QString& v) {
    remote::RemoteServer n = server_;
    n.healthStatus = health_from_raw(v).value_or(remote::ServerHealthStatus::unknown);
    set(n);
}

// An absent error becomes an invalid QVariant, so the view can tell "no error" from an error text.
// setLastErrorValue() takes the same form back and clears the field.
QVariant ServerRowPresenter::lastErrorValue() const {
    return server_.lastError ? QVariant(QString::fromStdString(*server_.lastError)) : QVariant();
}

void ServerRowPresenter::setLastErrorValue(const QVariant& v) {
    remote::RemoteServer n = server_;
    if (v.isValid() && !v.isNull())
        n.lastError = v.toString().toStdString();
    else
        n.lastError.reset();
    set(n);
}

QVariant ServerRowPresenter::averageJobDurationValue() const {
    return server_.averageJobDuration ? QVariant(*server_.averageJobDuration) : QVariant();
}

void ServerRowPresenter::setAverageJobDurationValue(const QVariant& v) {
    remote::RemoteServer n = server_;
    bool ok = false;
    const double d = v.isValid() && !v.isNull() ? v.toDouble(&ok) : 0;
    if (ok)
        n.averageJobDuration = d;
    else
        n.averageJobDuration.reset();
    set(n);
}

QString ServerRowPresenter::maxText() const {
    return "Max: " + decimal(server_.maxConcurrentJobs);
}

QString ServerRowPresenter::priorityText() const {
    return "Priority: " + decimal(server_.priority);
}

QString ServerRowPresenter::activeText() const {
    return showsActive() ? decimal(server_.activeJobCount) + " active" : QString();
}

// Empty both when no average is known and when formatDuration() gets a value that isn't finite.
QString ServerRowPresenter::durationText() const {
    return server_.averageJobDuration ? formatDuration(*server_.averageJobDuration) : QString();
}

QString ServerRowPresenter::healthTooltip() const {
    switch (server_.healthStatus) {
        case remote::ServerHealthStatus::unknown:
            return "Not checked yet";
        case remote::ServerHealthStatus::healthy:
            return "Healthy";
        case remote::ServerHealthStatus::unhealthy:
            // An unhealthy server may have no stored error, so the tooltip has a fallback text for
            // that case.
            return "Unhealthy: " +
                   (server_.lastError ? QString::fromStdString(*server_.lastError)
                                      : QStringLiteral("unknown error"));
        case remote::ServerHealthStatus::checking:
            return "Checking...";
    }
    return {};
}

// ---------------------------------------------------------------------------
// Sheet

void ServerEditSheetPresenter::init(const std::optional<remote::RemoteServer>& server) {
    // Called before the form is shown, so nothing typed earlier remains. No server means a new
    // entry with a limit of 2 jobs and priority 1.
    server_ = server;
    name_ = server ? QString::fromStdString(server->name) : QString();
    url_ = server ? QString::fromStdString(server->url) : QString();
    apiKey_ = server ? QString::fromStdString(server->apiKey) : QString();
    // A stored number outside the stepper's range is pulled to the nearest limit. Saving then
    // writes that limit back, even if the user never touched the field.
    maxConcurrentJobs_ = server ? std::clamp(server->maxConcurrentJobs, kStepperMinimum, kStepperMaximum) : 2;
    priority_ = server ? std::clamp(server->priority, kStepperMinimum, kStepperMaximum) : 1;
    // Sent once after all fields are set, so a listener doesn't see a mix of two servers.
    emit changed();
}

void ServerEditSheetPresenter::setName(const QString& v) {
    if (v == name_) return;
    name_ = v;
    emit changed();
}

void ServerEditSheetPresenter::setUrl(const QString& v) {
    if (v == url_) return;
    url_ = v;
    emit changed();
}

void ServerEditSheetPresenter::setApiKey(const QString& v) {
    if (v == apiKey_) return;
    apiKey_ = v;
    emit changed();
}

void ServerEditSheetPresenter::setMaxConcurrentJobs(int v) {
    // Clamped before the comparison: stepping past the limit while already on it changes nothing
    // and emits nothing.
    v = std::clamp(v, kStepperMinimum, kStepperMaximum);
    if (v == maxConcurrentJobs_) return;
    maxConcurrentJobs_ = v;
    emit changed();
}

void ServerEditSheetPresenter::setPriority(int v) {
    v = std::clamp(v, kStepperMinimum, kStepperMaximum);
    if (v == priority_) return;
    priority_ = v;
    emit changed();
}

bool ServerEditSheetPresenter::confirmEnabled() const {
    // White space and line breaks of every kind count as blank.
    return !url_.trimmed().isEmpty();
}

// Returns false and emits nothing while the address is blank, so the sheet stays open.
bool ServerEditSheetPresenter::confirm() {
    if (!confirmEnabled()) return false;
    // An empty name is replaced here and not in name_, so the field itself still shows what the
    // user typed.
    const QString name = name_.isEmpty() ? QStringLiteral("Server") : name_;
    // saved must come before dismissed. onSheetSaved() reads showAddSheet_ and editingServer_ to
    // tell adding from editing, and onSheetDismissed() clears both.
    emit saved(name, url_, apiKey_, maxConcurrentJobs_, priority_);
    emit dismissed();
    return true;
}

void ServerEditSheetPresenter::cancel() {
    emit dismissed();
}

// ---------------------------------------------------------------------------
// Pane

struct ServerPoolSettingsPresenter::Face {
    // The values publish() compares to decide whether to signal. A new property of the pane needs
    // a field here and a line in face(), or a change in it alone goes unnoticed.
    bool showAddSheet = false, isEditing = false, isCheckingHealth = false;
    QString editingId;
    int strategyIndex = 0;
    size_t count = 0;
    QString summary;
    bool notice = false;
    bool operator==(const Face&) const = default;
};

ServerPoolSettingsPresenter::ServerPoolSettingsPresenter(foundation::UserDefaults* defaults,
                                                         QObject* parent)
    : QObject(parent), defaults_(defaults), apiKeyPage_(cloud::cloudApiKeyPageAddress()) {
    connect(&sheet_, &ServerEditSheetPresenter::saved, this,
            &ServerPoolSettingsPresenter::onSheetSaved);
    connect(&sheet_, &ServerEditSheetPresenter::dismissed, this,
            &ServerPoolSettingsPresenter::onSheetDismissed);
    // Takes the starting state as already known, so a later publish() emits changed() only if
    // something differs from it.
    lastFace_ = std::make_unique<Face>(face());
}

ServerPoolSettingsPresenter::~ServerPoolSettingsPresenter() = default;

// An object of another type casts to null and counts as no pool. The old pool's connections are
// cut before the new ones are made, so a replaced pool can no longer trigger publish().
void ServerPoolSettingsPresenter::setPoolObject(QObject* object) {
    auto* pool = qobject_cast<remote::ServerPoolManager*>(object);
    if (pool == pool_) return;
    for (auto& c : poolConnections_)
        disconnect(c);
    poolConnections_.clear();
    pool_ = pool;
    if (pool) {
        QAbstractItemModel* m = pool->serverModel();
        auto again = [this] { publish(); };
        // The row signals cover the server count, and the two pool signals cover the strategy and
        // the summary. One change may fire several of them; the comparison in publish() drops the
        // repeats.
        poolConnections_ = {
            connect(m, &QAbstractItemModel::rowsInserted, this, again),
            connect(m, &QAbstractItemModel::rowsRemoved, this, again),
            connect(m, &QAbstractItemModel::dataChanged, this, again),
            connect(m, &QAbstractItemModel::modelReset, this, again),
            connect(pool, &remote::ServerPoolManager::routingStrategyChanged, this, again),
            connect(pool, &remote::ServerPoolManager::poolStatusSummaryChanged, this, again),
            connect(pool, &QObject::destroyed, this, again),
        };
    }
    // Sent apart from changed(), because Face doesn't hold the pool or settings object. Swapping
    // one empty pool for another could leave Face equal, and the view would miss it.
    emit storesChanged();
    publish();
}

void ServerPoolSettingsPresenter::setSettingsObject(QObject* settings) {
    if (settings == settings_) return;
    for (auto& c : settingsConnections_)
        disconnect(c);
    settingsConnections_.clear();
    settings_ = settings;
    if (settings) {
        // Followed by property name: the settings publish through their properties.
        for (const char* p : {"aceStepServerURL", "aceStepServerAPIKey"})
            settingsConnections_.push_back(follow_property(settings, p, this, "publish()"));
        settingsConnections_.push_back(
            connect(settings, &QObject::destroyed, this, [this] { publish(); }));
    }
    emit storesChanged();
    publish();
}

// Read by name through the meta-object. With no settings, or an object without this property, the
// result is empty, and publish() then hides the migration notice.
std::string ServerPoolSettingsPresenter::legacyURL() const {
    return settings_ ? settings_->property("aceStepServerURL").toString().toStdString()
                     : std::string();
}

std::string ServerPoolSettingsPresenter::legacyAPIKey() const {
    return settings_ ? settings_->property("aceStepServerAPIKey").toString().toStdString()
                     : std::string();
}

QString ServerPoolSettingsPresenter::editingServerId() const {
    return editingServer_ ? foundation::idText(editingServer_->id)
                          : QString();
}

QStringList ServerPoolSettingsPresenter::strategyLabels() const {
    QStringList out;
    for (auto s : kStrategies)
        out << routingStrategyLabel(s);
    return out;
}

// The result is a valid index in every case, which strategyDescription() relies on. Without a pool
// the strategy counts as leastLoaded, which is index 1; a strategy missing from the array gives 1
// too.
int ServerPoolSettingsPresenter::strategyIndex() const {
    const remote::RoutingStrategy current =
        pool_ ? pool_->routingStrategy() : remote::RoutingStrategy::leastLoaded;
    for (size_t i = 0; i < kStrategies.size(); ++i)
        if (kStrategies[i] == current) return int(i);
    return 1;
}

QString ServerPoolSettingsPresenter::strategyDescription() const {
    return routingStrategyDescription(kStrategies[size_t(strategyIndex())]);
}

QString ServerPoolSettingsPresenter::statusSummary() const {
    return pool_ ? pool_->poolStatusSummaryText() : QString();
}

QString ServerPoolSettingsPresenter::apiKeyPageLine() const {
    return apiKeyPage_.isEmpty() ? QString() : "Get a free API key at " + apiKeyPage_;
}

ServerPoolSettingsPresenter::Face ServerPoolSettingsPresenter::face() const {
    Face f;
    f.showAddSheet = showAddSheet_;
    f.isEditing = isEditing();
    f.editingId = editingServerId();
    f.isCheckingHealth = isCheckingHealth_;
    f.strategyIndex = strategyIndex();
    f.count = serverCount();
    f.summary = statusSummary();
    f.notice = showsMigrationNotice_;
    return f;
}

// Works out the notice before it builds the Face, because face() copies showsMigrationNotice_. In
// the other order, a changed notice would be signalled one call late.
void ServerPoolSettingsPresenter::publish() {
    // The notice: an address of at least one character, then the flag read now.
    const std::string url = legacyURL();
    if (url.empty()) {
        showsMigrationNotice_ = false;
    } else {
        foundation::UserDefaults& d = defaults_ ? *defaults_ : foundation::app_defaults();
        // A flag that was never stored reads as false, so the notice shows when there is an old
        // address and no migration on record.
        showsMigrationNotice_ =
            !d.boolValue(QString::fromUtf8(remote::ServerPoolManager::migratedKey), false);
    }
    Face now = face();
    if (lastFace_ && now == *lastFace_) return;
    // Stored before the signal, so a slot that calls publish() again finds no difference and the
    // recursion ends.
    lastFace_ = std::make_unique<Face>(std::move(now));
    emit changed();
}

void ServerPoolSettingsPresenter::pickStrategy(int index) {
    // Views may send -1 when nothing is selected. The sign is tested before the cast, which would
    // turn -1 into a huge index.
    if (!pool_ || index < 0 || size_t(index) >= kStrategies.size()) return;
    pool_->setRoutingStrategy(kStrategies[size_t(index)]);
    // If the pool's own signal has already published the new strategy, this call finds nothing
    // new.
    publish();
}

foundation::MainTask ServerPoolSettingsPresenter::runCheckAll(
    QPointer<remote::ServerPoolManager> pool, QPointer<ServerPoolSettingsPresenter> pane) {
    // The wait may outlast the pane, so pane is tested after it and not before. With a null pool
    // the wait is skipped, and checkAllEnded() still clears the flag.
    if (pool) co_await pool->checkAllHealth();
    if (pane) pane->checkAllEnded();
}

// The server is taken by value because the coroutine must own it during the wait; the caller's
// copy is gone once checkHealth() returns.
foundation::MainTask ServerPoolSettingsPresenter::runCheckOne(
    QPointer<remote::ServerPoolManager> pool, remote::RemoteServer server) {
    if (pool) co_await pool->checkHealth(server);
}

void ServerPoolSettingsPresenter::checkAll() {
    if (!checkAllEnabled()) return;
    // Set and published before the check starts, so the pane shows it as running even if the
    // coroutine finishes at once.
    isCheckingHealth_ = true;
    publish();
    runCheckAll(pool_, QPointer<ServerPoolSettingsPresenter>(this));
}

void ServerPoolSettingsPresenter::checkAllEnded() {
    isCheckingHealth_ = false;
    publish();
}

// Doesn't touch isCheckingHealth_, which stands for a check of the whole pool. The outcome reaches
// the pane through the pool's signals.
void ServerPoolSettingsPresenter::checkHealth(const QString& serverId) {
    if (!pool_) return;
    if (auto s = pool_->server(uuid_of(serverId))) runCheckOne(pool_, *s);
}

// Edits a copy and hands it back, as the pool changes only through updateServer(). There is no
// publish() here, because the connections made in setPoolObject() react to the changed list.
void ServerPoolSettingsPresenter::setServerEnabled(const QString& serverId, bool on) {
    if (!pool_) return;
    auto s = pool_->server(uuid_of(serverId));
    if (!s) return;
    s->isEnabled = on;
    pool_->updateServer(*s);
}

void ServerPoolSettingsPresenter::removeServer(const QString& serverId) {
    if (!pool_) return;
    const QUuid id = uuid_of(serverId);
    // Stops malformed ids, which uuid_of() turns into the null id, before they reach the pool.
    if (id.isNull()) return;
    pool_->removeServer(id);
}

void ServerPoolSettingsPresenter::beginAdd() {
    // One sheet serves both adding and editing, so a second request is ignored while it is open.
    // Otherwise init() would wipe what the user has typed.
    if (sheetShown()) return;
    sheet_.init(std::nullopt);
    showAddSheet_ = true;
    publish();
}

void ServerPoolSettingsPresenter::beginEdit(const QString& serverId) {
    if (!pool_ || sheetShown()) return;
    auto s = pool_->server(uuid_of(serverId));
    if (!s) return;
    // The copy taken at opening is the base onSheetSaved() builds on, and its presence marks the
    // sheet as editing.
    editingServer_ = s;
    sheet_.init(s);
    publish();
}

void ServerPoolSettingsPresenter::onSheetSaved(const QString& name, const QString& url,
                                               const QString& apiKey, int max, int priority) {
    if (!pool_) return;
    if (showAddSheet_) {
        // addServer() takes three values, so the job limit and priority follow in a second step on
        // the last entry. This relies on the pool appending a new server at the end of its list.
        pool_->addServer(name.toStdString(), url.toStdString(), apiKey.toStdString());
        if (!pool_->servers().empty()) {
            remote::RemoteServer last = pool_->servers().back();
            last.maxConcurrentJobs = max;
            last.priority = priority;
            pool_->updateServer(last);
        }
    } else if (editingServer_) {
        remote::RemoteServer copy = *editingServer_;
        copy.name = name.toStdString();
        copy.url = url.toStdString();
        copy.apiKey = apiKey.toStdString();
        copy.maxConcurrentJobs = max;
        copy.priority = priority;
        // What the pool learned while the sheet was open (a health result, a
        // job's start or end) stays: only the form's fields are the user's.
        if (auto current = pool_->server(copy.id)) {
            // For example, the sheet opens with one active job and the job ends before saving. The
            // opening copy still says 1, the pool says 0, and 0 is what gets saved.
            copy.healthStatus = current->healthStatus;
            copy.activeJobCount = current->activeJobCount;
            copy.lastHealthCheck = current->lastHealthCheck;
            copy.lastError = current->lastError;
            copy.averageJobDuration = current->averageJobDuration;
        }
        pool_->updateServer(copy);
    }
}

// Runs after both a save and a cancel, as the sheet emits dismissed in either case.
void ServerPoolSettingsPresenter::onSheetDismissed() {
    showAddSheet_ = false;
    editingServer_.reset();
    publish();
}

void ServerPoolSettingsPresenter::importLegacyServer() {
    if (!pool_) return;
    // Reads the old address and key from the settings at this moment. The notice goes once the
    // flag under migratedKey reads true, which the publish() below looks up again.
    pool_->migrateFromLegacySettings(legacyURL(), legacyAPIKey());
    // An address already in the pool sets the flag without changing the list.
    publish();
}

}  // namespace velkor::generation::view
