#pragma once
// The "Server Pool" settings pane without Quick: the pane's own state (which
// sheet is shown, a "Check All" in progress), a server row's texts and the
// add/edit sheet's form. Nothing here keeps pool data: every change goes
// through an operation of the `ServerPoolManager`, and the pane redraws from
// what the pool and the AI provider settings publish. Rows and the sheet
// report through signals that the pane carries out. GUI thread.

#include <QtQml/qqmlregistration.h>
#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkor/foundation/main_task.hpp"
#include "velkor/generation/remote/server_pool.hpp"

namespace velkor::foundation {
class UserDefaults;
}

namespace velkor::generation::view {

// The segment label and the description line of each strategy, in picker order.
QString routingStrategyLabel(remote::RoutingStrategy s);
QString routingStrategyDescription(remote::RoutingStrategy s);

// One server row: the record's fields in, every text the row shows out. The
// row changes nothing: its actions are signals the pane carries out.
class ServerRowPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The record as the pool's list model gives it (absent optionals: undefined).
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed FINAL)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed FINAL)
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY changed FINAL)
    Q_PROPERTY(int maxConcurrentJobs READ maxConcurrentJobs WRITE setMaxConcurrentJobs NOTIFY
                   changed FINAL)
    Q_PROPERTY(int priority READ priority WRITE setPriority NOTIFY changed FINAL)
    Q_PROPERTY(
        QString healthStatus READ healthStatusRaw WRITE setHealthStatusRaw NOTIFY changed FINAL)
    Q_PROPERTY(int activeJobCount READ activeJobCount WRITE setActiveJobCount NOTIFY changed FINAL)
    Q_PROPERTY(QVariant lastError READ lastErrorValue WRITE setLastErrorValue NOTIFY changed FINAL)
    Q_PROPERTY(QVariant averageJobDuration READ averageJobDurationValue WRITE
                   setAverageJobDurationValue NOTIFY changed FINAL)

    // Derived.
    Q_PROPERTY(bool showsDisabledBadge READ showsDisabledBadge NOTIFY changed FINAL)
    Q_PROPERTY(QString maxText READ maxText NOTIFY changed FINAL)
    Q_PROPERTY(QString priorityText READ priorityText NOTIFY changed FINAL)
    Q_PROPERTY(bool showsActive READ showsActive NOTIFY changed FINAL)
    Q_PROPERTY(QString activeText READ activeText NOTIFY changed FINAL)
    Q_PROPERTY(bool showsDuration READ showsDuration NOTIFY changed FINAL)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed FINAL)
    // "unknown", "healthy", "unhealthy" or "checking": the dot's colour.
    Q_PROPERTY(QString healthDot READ healthStatusRaw NOTIFY changed FINAL)
    Q_PROPERTY(QString healthTooltip READ healthTooltip NOTIFY changed FINAL)

  public:
    explicit ServerRowPresenter(QObject* parent = nullptr) : QObject(parent) {}

    // A duration in seconds as the row writes it ("42s avg", "2m5s avg"); a
    // value that is not finite gives no text.
    static QString formatDuration(double seconds);

    void setServer(const remote::RemoteServer& s);
    const remote::RemoteServer& server() const { return server_; }

    QString name() const { return QString::fromStdString(server_.name); }
    void setName(const QString& v);
    QString url() const { return QString::fromStdString(server_.url); }
    void setUrl(const QString& v);
    bool isEnabled() const { return server_.isEnabled; }
    void setIsEnabled(bool v);
    int maxConcurrentJobs() const { return server_.maxConcurrentJobs; }
    void setMaxConcurrentJobs(int v);
    int priority() const { return server_.priority; }
    void setPriority(int v);
    QString healthStatusRaw() const {
        return QString::fromStdString(raw_value(server_.healthStatus));
    }
    void setHealthStatusRaw(const QString& v);
    int activeJobCount() const { return server_.activeJobCount; }
    void setActiveJobCount(int v);
    QVariant lastErrorValue() const;
    void setLastErrorValue(const QVariant& v);
    QVariant averageJobDurationValue() const;
    void setAverageJobDurationValue(const QVariant& v);

    bool showsDisabledBadge() const { return !server_.isEnabled; }
    QString maxText() const;
    QString priorityText() const;
    bool showsActive() const { return server_.activeJobCount >= 1; }
    QString activeText() const;
    bool showsDuration() const { return !durationText().isEmpty(); }
    QString durationText() const;
    QString healthTooltip() const;

    // The row's four actions, each reported once and at once.
    Q_INVOKABLE void toggle(bool on) { emit toggleRequested(on); }
    Q_INVOKABLE void checkHealth() { emit checkHealthRequested(); }
    Q_INVOKABLE void edit() { emit editRequested(); }
    Q_INVOKABLE void remove() { emit removeRequested(); }

  signals:
    void changed();
    void toggleRequested(bool on);
    void checkHealthRequested();
    void editRequested();
    void removeRequested();

  private:
    void set(const remote::RemoteServer& next);
    remote::RemoteServer server_;
};

// The sheet that adds a server (no server given) or edits one: its five form
// fields, held until the user confirms; Cancel discards them.
class ServerEditSheetPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY changed FINAL)
    Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed FINAL)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed FINAL)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY changed FINAL)
    Q_PROPERTY(int maxConcurrentJobs READ maxConcurrentJobs WRITE setMaxConcurrentJobs NOTIFY
                   changed FINAL)
    Q_PROPERTY(int priority READ priority WRITE setPriority NOTIFY changed FINAL)
    Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY changed FINAL)
    Q_PROPERTY(int stepperMinimum READ stepperMinimum CONSTANT FINAL)
    Q_PROPERTY(int stepperMaximum READ stepperMaximum CONSTANT FINAL)
    Q_PROPERTY(QString namePlaceholder READ namePlaceholder CONSTANT FINAL)
    Q_PROPERTY(QString urlPlaceholder READ urlPlaceholder CONSTANT FINAL)
    Q_PROPERTY(QString apiKeyPlaceholder READ apiKeyPlaceholder CONSTANT FINAL)

  public:
    static constexpr int kStepperMinimum = 1;
    static constexpr int kStepperMaximum = 10;

    explicit ServerEditSheetPresenter(QObject* parent = nullptr) : QObject(parent) {}

    // The initial values: empty, 2 and 1 for a new server, else the server's.
    void init(const std::optional<remote::RemoteServer>& server);
    const std::optional<remote::RemoteServer>& server() const { return server_; }

    bool isEditing() const { return server_.has_value(); }
    QString title() const { return isEditing() ? "Edit Server" : "Add Server"; }
    QString confirmLabel() const { return isEditing() ? "Save" : "Add"; }
    QString name() const { return name_; }
    void setName(const QString& v);
    QString url() const { return url_; }
    void setUrl(const QString& v);
    QString apiKey() const { return apiKey_; }
    void setApiKey(const QString& v);
    int maxConcurrentJobs() const { return maxConcurrentJobs_; }
    // Values outside 1 to 10 are held at the nearer end.
    void setMaxConcurrentJobs(int v);
    int priority() const { return priority_; }
    void setPriority(int v);
    bool confirmEnabled() const;
    int stepperMinimum() const { return kStepperMinimum; }
    int stepperMaximum() const { return kStepperMaximum; }
    QString namePlaceholder() const { return QStringLiteral("e.g. Studio GPU, Cloud A100"); }
    QString urlPlaceholder() const { return QStringLiteral("http://192.168.1.100:8001"); }
    QString apiKeyPlaceholder() const { return QStringLiteral("Bearer token"); }

    // Add or Save (also Return): one `saved` then `dismissed`; false, and
    // nothing reported, while the confirm button is disabled.
    Q_INVOKABLE bool confirm();
    // Cancel (also Escape, or any other way of closing): `dismissed` only.
    Q_INVOKABLE void cancel();

  signals:
    void changed();
    void saved(const QString& name, const QString& url, const QString& apiKey,
               int maxConcurrentJobs, int priority);
    void dismissed();

  private:
    std::optional<remote::RemoteServer> server_;
    QString name_, url_, apiKey_;
    int maxConcurrentJobs_ = 2;
    int priority_ = 1;
};

// The pane: the pool's list, routing strategy and status line; the migration
// notice; the sheets; "Check All" and the rows' actions.
class ServerPoolSettingsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's ServerPoolManager and LLMProviderSettings.
    Q_PROPERTY(QObject* pool READ poolObject WRITE setPoolObject NOTIFY storesChanged FINAL)
    Q_PROPERTY(
        QObject* settings READ settingsObject WRITE setSettingsObject NOTIFY storesChanged FINAL)
    // The pool's `servers`, one row per server in list order.
    Q_PROPERTY(QAbstractItemModel* servers READ servers NOTIFY storesChanged FINAL)
    Q_PROPERTY(velkor::generation::view::ServerEditSheetPresenter* sheet READ sheet CONSTANT FINAL)

    // The pane's own state.
    Q_PROPERTY(bool showAddSheet READ showAddSheet NOTIFY changed FINAL)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY changed FINAL)
    Q_PROPERTY(QString editingServerId READ editingServerId NOTIFY changed FINAL)
    Q_PROPERTY(bool isCheckingHealth READ isCheckingHealth NOTIFY changed FINAL)

    // Derived.
    Q_PROPERTY(bool sheetShown READ sheetShown NOTIFY changed FINAL)
    Q_PROPERTY(QStringList strategyLabels READ strategyLabels CONSTANT FINAL)
    Q_PROPERTY(int strategyIndex READ strategyIndex NOTIFY changed FINAL)
    Q_PROPERTY(QString strategyDescription READ strategyDescription NOTIFY changed FINAL)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY changed FINAL)
    Q_PROPERTY(bool checkAllEnabled READ checkAllEnabled NOTIFY changed FINAL)
    Q_PROPERTY(bool showsStatusLine READ showsStatusLine NOTIFY changed FINAL)
    Q_PROPERTY(QString statusSummary READ statusSummary NOTIFY changed FINAL)
    Q_PROPERTY(bool showsMigrationNotice READ showsMigrationNotice NOTIFY changed FINAL)
    Q_PROPERTY(bool showsApiKeyPageLine READ showsApiKeyPageLine CONSTANT FINAL)
    Q_PROPERTY(QString apiKeyPageLine READ apiKeyPageLine CONSTANT FINAL)

  public:
    explicit ServerPoolSettingsPresenter(QObject* parent = nullptr)
        : ServerPoolSettingsPresenter(nullptr, parent) {}
    // `defaults`: where the legacy-import flag is read (the process-wide store when null).
    explicit ServerPoolSettingsPresenter(foundation::UserDefaults* defaults,
                                         QObject* parent = nullptr);
    ~ServerPoolSettingsPresenter() override;

    QObject* poolObject() const { return pool_; }
    void setPoolObject(QObject* pool);
    void setPool(remote::ServerPoolManager* pool) { setPoolObject(pool); }
    QObject* settingsObject() const { return settings_; }
    void setSettingsObject(QObject* settings);
    QAbstractItemModel* servers() const { return pool_ ? pool_->serverModel() : nullptr; }
    ServerEditSheetPresenter* sheet() { return &sheet_; }

    bool showAddSheet() const { return showAddSheet_; }
    const std::optional<remote::RemoteServer>& editingServer() const { return editingServer_; }
    bool isEditing() const { return editingServer_.has_value(); }
    QString editingServerId() const;
    bool isCheckingHealth() const { return isCheckingHealth_; }

    bool sheetShown() const { return showAddSheet_ || editingServer_.has_value(); }
    QStringList strategyLabels() const;
    int strategyIndex() const;
    QString strategyDescription() const;
    bool showsEmptyState() const { return serverCount() == 0; }
    bool checkAllEnabled() const { return serverCount() > 0 && !isCheckingHealth_; }
    bool showsStatusLine() const { return serverCount() > 0; }
    QString statusSummary() const;
    bool showsMigrationNotice() const { return showsMigrationNotice_; }
    bool showsApiKeyPageLine() const { return !apiKeyPage_.isEmpty(); }
    QString apiKeyPageLine() const;

    // The segmented picker: stores the strategy at that position in the pool.
    Q_INVOKABLE void pickStrategy(int index);
    // "Check All": ignored while a run is in progress or the pool is empty.
    Q_INVOKABLE void checkAll();
    // A row's actions, by the server's id text.
    Q_INVOKABLE void checkHealth(const QString& serverId);
    Q_INVOKABLE void setServerEnabled(const QString& serverId, bool on);
    Q_INVOKABLE void removeServer(const QString& serverId);
    Q_INVOKABLE void beginEdit(const QString& serverId);
    // "Add Server" and "Add Custom Server".
    Q_INVOKABLE void beginAdd();
    // "Import Legacy Server".
    Q_INVOKABLE void importLegacyServer();

  signals:
    void changed();
    void storesChanged();

  private:
    // Awaits the pool's checks; holds both by QPointer, so it runs to its end
    // when the pane is gone and then only leaves the pool.
    static foundation::MainTask runCheckAll(QPointer<remote::ServerPoolManager> pool,
                                            QPointer<ServerPoolSettingsPresenter> pane);
    static foundation::MainTask runCheckOne(QPointer<remote::ServerPoolManager> pool,
                                            remote::RemoteServer server);
    size_t serverCount() const { return pool_ ? pool_->servers().size() : 0; }
    std::string legacyURL() const;
    std::string legacyAPIKey() const;
    void onSheetSaved(const QString& name, const QString& url, const QString& apiKey, int max,
                      int priority);
    void onSheetDismissed();
    void checkAllEnded();

  private slots:
    // Reads the notice's condition again and signals what changed.
    void publish();

  private:
    struct Face;
    Face face() const;

    foundation::UserDefaults* defaults_;
    QPointer<remote::ServerPoolManager> pool_;
    QPointer<QObject> settings_;
    std::vector<QMetaObject::Connection> poolConnections_, settingsConnections_;
    ServerEditSheetPresenter sheet_;
    QString apiKeyPage_;

    bool showAddSheet_ = false;
    std::optional<remote::RemoteServer> editingServer_;
    bool isCheckingHealth_ = false;
    bool showsMigrationNotice_ = false;
    std::unique_ptr<Face> lastFace_;
};

}  // namespace velkor::generation::view
