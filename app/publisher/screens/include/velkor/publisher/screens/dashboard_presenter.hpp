#pragma once
// The creator dashboard without Quick: the screen's view state (loaded once,
// the sub-section, the sales period, the chart's range, the report sheet),
// the summary cards, and the sales, earnings and payouts views' texts and
// keyed rows over the store. Every load is the store's: the presenter starts
// the store's tasks and never waits for them; the infringement report is the
// one call it sends itself, from a task that holds the store and the bridge,
// not the presenter, so it ends with its toast after the screen has gone.

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/publisher/screens/dashboard_rules.hpp"

namespace velkor::publisher::screens {

// A list keyed by the records' ids: a change moves, inserts, removes and
// updates rows (`dataChanged`), never resets them.
class DashboardRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the creator dashboard's rows")
  public:
    struct Row {
        QString key;
        QVariantList values;  // one per role, in the roles' order
        bool operator==(const Row&) const = default;
    };
    // `roles`: the names QML reads, each row's values in this order.
    explicit DashboardRows(QList<QByteArray> roles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void apply(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }
    // The value of the named role in a row (tests, and nothing for a bad row).
    QVariant value(int row, const QByteArray& role) const;

  private:
    QList<QByteArray> roles_;
    std::vector<Row> rows_;
};

// The report the sheet hands over, as typed.
struct InfringementReport {
    std::string trackId;
    std::string reason;
    std::string claimantName;
    std::string claimantEmail;
};
// Files the claim ("file_dmca_claim", 30 s) and ends with one toast, or with
// none when there is no sign-in; runs on after whatever started it is gone.
foundation::MainTask fileInfringementReport(QPointer<PublisherStore> store,
                                            QPointer<backend::BackendViewModel> backend,
                                            InfringementReport report);

class DashboardPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged FINAL)
    Q_PROPERTY(QObject* backend READ backendObject WRITE setBackendObject NOTIFY backendChanged FINAL)

    // The screen's view state.
    Q_PROPERTY(bool dashboardLoaded READ dashboardLoaded NOTIFY dashboardLoadedChanged FINAL)
    Q_PROPERTY(QString dashboardSubSection READ dashboardSubSectionText WRITE
                   setDashboardSubSectionText NOTIFY dashboardSubSectionChanged FINAL)
    Q_PROPERTY(QStringList subSections READ subSections CONSTANT FINAL)
    Q_PROPERTY(QString salesPeriod READ salesPeriod WRITE setSalesPeriod NOTIFY salesPeriodChanged FINAL)
    Q_PROPERTY(QString earningsTimeRange READ earningsTimeRange WRITE setEarningsTimeRange NOTIFY
                   earningsTimeRangeChanged FINAL)
    Q_PROPERTY(bool showDMCASheet READ showDMCASheet WRITE setShowDMCASheet NOTIFY
                   showDMCASheetChanged FINAL)
    Q_PROPERTY(bool dashboardLoading READ dashboardLoading NOTIFY dashboardLoadingChanged FINAL)

    // The summary cards.
    Q_PROPERTY(velkor::publisher::screens::DashboardPresenter::CardsState cardsState READ
                   cardsState NOTIFY cardsChanged FINAL)
    Q_PROPERTY(velkor::publisher::screens::DashboardRows* cards READ cards CONSTANT FINAL)

    // Sales.
    Q_PROPERTY(QStringList salesPeriodTexts READ salesPeriodTexts CONSTANT FINAL)
    Q_PROPERTY(int salesPeriodIndex READ salesPeriodIndex NOTIFY salesPeriodChanged FINAL)
    Q_PROPERTY(bool hasSalesSummary READ hasSalesSummary NOTIFY salesSummaryChanged FINAL)
    Q_PROPERTY(QString totalSalesText READ totalSalesText NOTIFY salesSummaryChanged FINAL)
    Q_PROPERTY(QString revenueText READ revenueText NOTIFY salesSummaryChanged FINAL)
    Q_PROPERTY(velkor::publisher::screens::DashboardRows* topTracks READ topTracks CONSTANT FINAL)
    Q_PROPERTY(velkor::publisher::screens::DashboardRows* sales READ sales CONSTANT FINAL)

    // Earnings.
    Q_PROPERTY(QStringList earningsRangeTexts READ earningsRangeTexts CONSTANT FINAL)
    Q_PROPERTY(int earningsRangeIndex READ earningsRangeIndex NOTIFY earningsTimeRangeChanged FINAL)
    Q_PROPERTY(bool hasEarnings READ hasEarnings NOTIFY earningsChanged FINAL)
    Q_PROPERTY(QString thisMonthText READ thisMonthText NOTIFY earningsChanged FINAL)
    Q_PROPERTY(QString lastMonthText READ lastMonthText NOTIFY earningsChanged FINAL)
    Q_PROPERTY(QString pendingText READ pendingText NOTIFY earningsChanged FINAL)
    Q_PROPERTY(bool hasChart READ hasChart NOTIFY chartChanged FINAL)

    // Payouts.
    Q_PROPERTY(velkor::publisher::screens::DashboardRows* payouts READ payouts CONSTANT FINAL)

  public:
    enum class CardsState { None, Placeholders, Cards };
    Q_ENUM(CardsState)

    explicit DashboardPresenter(QObject* parent = nullptr);
    ~DashboardPresenter() override;

    PublisherStore* store() const { return store_; }
    void setStore(PublisherStore* store);
    void setBackend(backend::BackendViewModel* backend);
    QObject* storeObject() const { return store_; }
    void setStoreObject(QObject* store) { setStore(qobject_cast<PublisherStore*>(store)); }
    QObject* backendObject() const { return backend_; }
    void setBackendObject(QObject* backend) {
        setBackend(qobject_cast<backend::BackendViewModel*>(backend));
    }

    bool dashboardLoaded() const { return dashboardLoaded_; }
    DashboardSubSection dashboardSubSection() const { return subSection_; }
    void setDashboardSubSection(DashboardSubSection s);
    QString dashboardSubSectionText() const { return subSection_.rawValue(); }
    // Only the three raw values; any other text changes nothing.
    void setDashboardSubSectionText(const QString& raw);
    QStringList subSections() const;
    QString salesPeriod() const { return salesPeriod_; }
    // A new period fetches its sales list; the same one again fetches nothing.
    void setSalesPeriod(const QString& period);
    QString earningsTimeRange() const { return earningsTimeRange_; }
    void setEarningsTimeRange(const QString& range);
    bool showDMCASheet() const { return showDMCASheet_; }
    void setShowDMCASheet(bool shown);
    bool dashboardLoading() const { return store_ && store_->dashboardLoading(); }

    CardsState cardsState() const { return cardsState_; }
    DashboardRows* cards() { return &cards_; }

    QStringList salesPeriodTexts() const;
    int salesPeriodIndex() const;
    bool hasSalesSummary() const { return store_ && store_->salesSummary().has_value(); }
    QString totalSalesText() const;
    QString revenueText() const;
    DashboardRows* topTracks() { return &topTracks_; }
    DashboardRows* sales() { return &sales_; }

    QStringList earningsRangeTexts() const;
    int earningsRangeIndex() const;
    bool hasEarnings() const { return store_ && store_->earningsSummary().has_value(); }
    QString thisMonthText() const;
    QString lastMonthText() const;
    QString pendingText() const;
    // The chart's entries: the summary's cut to the range.
    const std::vector<EarningsSummary::MonthlyEarning>& chartEntries() const { return chart_; }
    bool hasChart() const { return !chart_.empty(); }

    DashboardRows* payouts() { return &payouts_; }

    // The pickers' rows chosen by position.
    Q_INVOKABLE void chooseSalesPeriod(int index);
    Q_INVOKABLE void chooseEarningsRange(int index);
    Q_INVOKABLE QColor statusColor(const QString& status, const QColor& secondary) const {
        return payoutStatusColor(status, secondary);
    }

    // The screen's scroll view on screen: the first time loads the figures.
    Q_INVOKABLE void appeared();
    // Reloads the three summaries (the button is off while a load runs).
    Q_INVOKABLE void refresh();
    // The payouts view on screen: fetches while the list is empty.
    Q_INVOKABLE void payoutsAppeared();
    // Always fetches, even with a fetch still out.
    Q_INVOKABLE void refreshPayouts();
    // The sheet's report, in this order; returns at once.
    Q_INVOKABLE void submitInfringementReport(const QString& trackId, const QString& reason,
                                              const QString& claimantName,
                                              const QString& claimantEmail);

  signals:
    void storeChanged();
    void backendChanged();
    void dashboardLoadedChanged();
    void dashboardSubSectionChanged();
    void salesPeriodChanged();
    void earningsTimeRangeChanged();
    void showDMCASheetChanged();
    void dashboardLoadingChanged();
    void cardsChanged();
    void salesSummaryChanged();
    void earningsChanged();
    void chartChanged();

  private:
    void follow();
    void cardsMoved();
    void salesSummaryMoved();
    void salesMoved();
    void earningsMoved();
    void chartMoved();
    void payoutsMoved();

    QPointer<PublisherStore> store_;
    QPointer<backend::BackendViewModel> backend_;
    bool dashboardLoaded_ = false;
    DashboardSubSection subSection_ = DashboardSubSection::earnings;
    QString salesPeriod_ = QStringLiteral("month");
    QString earningsTimeRange_ = QStringLiteral("6m");
    bool showDMCASheet_ = false;
    CardsState cardsState_ = CardsState::None;
    DashboardRows cards_;
    DashboardRows topTracks_;
    DashboardRows sales_;
    DashboardRows payouts_;
    std::vector<EarningsSummary::MonthlyEarning> chart_;
    std::vector<QMetaObject::Connection> watches_;
};

}  // namespace velkor::publisher::screens
