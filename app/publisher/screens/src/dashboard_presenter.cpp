/*
 * Feeds a sales dashboard from the publisher store through four models of one row class, plus
 * formatted texts and the user's choices of section, period and range. A store signal runs the
 * slot for its data, which builds the full set of wanted rows, and DashboardRows::apply reduces
 * that to the inserts, moves and updates really needed. Changing the sales period asks the store
 * for new data, while the earnings range only filters what is already there. Filing an
 * infringement report is a separate coroutine that tells its outcome through a toast.
 */
#include "velkor/publisher/screens/dashboard_presenter.hpp"

#include <algorithm>

#include "velkor/backend/json_rpc_client.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/toast_manager.hpp"

namespace velkor::publisher::screens {

namespace {

QString textOf(const std::string& s) {
    return QString::fromStdString(s);
}

// Gives -1 when the value is in none of the options, which leaves a picker without a current
// entry.
int optionIndexOf(const std::vector<PickerOption>& options, const QString& value) {
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].value == value) return int(i);
    return -1;
}

QStringList optionTextsOf(const std::vector<PickerOption>& options) {
    QStringList out;
    for (const auto& o : options)
        out.push_back(o.text);
    return out;
}

}  // namespace

// A name's position in this list is its column: name i gets role Qt::UserRole + 1 + i and reads
// values[i] of a row. Rows must therefore list their values in the same order as the names.
DashboardRows::DashboardRows(QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {}

int DashboardRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant DashboardRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
    // Undoes the numbering of roleNames(): UserRole + 3 is column 2. Built-in roles such as
    // DisplayRole come out negative and get an empty value below.
    const int column = role - (Qt::UserRole + 1);
    const Row& r = rows_[std::size_t(index.row())];
    if (column < 0 || column >= int(r.values.size())) return {};
    return r.values[column];
}

QHash<int, QByteArray> DashboardRows::roleNames() const {
    QHash<int, QByteArray> out;
    for (int i = 0; i < int(roles_.size()); ++i)
        out.insert(Qt::UserRole + 1 + i, roles_[i]);
    return out;
}

// For a row outside the list, index() gives an invalid index and data() answers with an empty
// value, so only the role needs a test here.
QVariant DashboardRows::value(int row, const QByteArray& role) const {
    const int column = int(roles_.indexOf(role));
    if (column < 0) return {};
    return data(index(row), Qt::UserRole + 1 + column);
}

// With keys a b c and b c wanted, b moves up to give b a c, c moves up to give b c a, and a is
// removed at the end. The wanted rows come by value because they are moved into the model.
void DashboardRows::apply(std::vector<Row> want) {
    // One walk: row i becomes want[i], moving a later row with the same key
    // up, or inserting; rows left over at the end go.
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (i >= rows_.size() || rows_[i].key != want[i].key) {
            // Only rows from i on are searched, since those before are settled. Two wanted rows
            // with the same key therefore end up as two rows.
            const auto later =
                std::find_if(rows_.begin() + std::ptrdiff_t(std::min(i, rows_.size())), rows_.end(),
                             [&](const Row& r) { return r.key == want[i].key; });
            if (later == rows_.end()) {
                beginInsertRows({}, int(i), int(i));
                rows_.insert(rows_.begin() + std::ptrdiff_t(i), std::move(want[i]));
                endInsertRows();
                // want[i] has been moved from, so the comparison further down must not see it.
                continue;
            }
            // Row i has another key, so from lies beyond i and the move is one that Qt accepts.
            const int from = int(later - rows_.begin());
            beginMoveRows({}, from, from, {}, int(i));
            Row moved = std::move(*later);
            // The erase invalidates the iterator, which is why the row was moved out first and the
            // insert counts from begin().
            rows_.erase(later);
            rows_.insert(rows_.begin() + std::ptrdiff_t(i), std::move(moved));
            endMoveRows();
        }
        // Reached by rows that were in place and by rows just moved up, so a row that changes both
        // position and values gets a move and then an update.
        if (!(rows_[i] == want[i])) {
            rows_[i] = std::move(want[i]);
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    // Moving the elements out did not change the size of want, so it still gives the right number
    // of rows.
    if (rows_.size() > want.size()) {
        beginRemoveRows({}, int(want.size()), int(rows_.size()) - 1);
        rows_.resize(want.size());
        endRemoveRows();
    }
}

// The parameters are copies kept in the coroutine's frame, and the pointers are weak, as store and
// back end may go away during a wait. It ends without a toast when there is no store or no
// session; otherwise one toast reports success or failure.
foundation::MainTask fileInfringementReport(QPointer<PublisherStore> store,
                                            QPointer<backend::BackendViewModel> backend,
                                            InfringementReport report) {
    using foundation::JSONValue;
    if (!store) co_return;
    const std::optional<AuthContext> session = co_await store->validAuthContext();
    // Signed out: the store said what it had to; this sends and shows nothing.
    if (!session) co_return;
    std::optional<backend::BackendError> failure;
    // Asked for only after the session has arrived, so a back end that went away in the meantime
    // counts as not running.
    std::shared_ptr<backend::JSONRPCClient> client = backend ? backend->client() : nullptr;
    if (!client) {
        failure = backend::BackendError(backend::RPCClientError::notRunning());
    } else {
        JSONObject params{{"keycloak_id", JSONValue(session->keycloakId)},
                          {"track_id", JSONValue(report.trackId)},
                          {"reason", JSONValue(report.reason)},
                          {"claimant_name", JSONValue(report.claimantName)},
                          {"claimant_email", JSONValue(report.claimantEmail)}};
        // An empty token is left out of the parameters, not sent as an empty text.
        if (!session->accessToken.empty())
            params.emplace("access_token", JSONValue(session->accessToken));
        const QFuture<backend::RPCResult> sent =
            client->send("file_dmca_claim", JSONValue(std::move(params)), 30);
        // Not held while the request is out: a stopped back end fails it.
        client.reset();
        // The void future only tells that the request has ended; the reply itself is read from
        // sent on the next line.
        co_await QFuture<void>(sent);
        const backend::RPCResult reply = backend::call_result(sent);
        // A reply counts as success once its result is a JSON object; what the object contains is
        // not looked at. A missing result or one of another kind is reported as invalid.
        if (!reply)
            failure = reply.error();
        else if (!reply->result || !std::holds_alternative<JSONObject>(reply->result->value))
            failure = backend::BackendError(backend::RPCClientError::invalid());
    }
    auto& toasts = foundation::ToastManager::shared();
    if (!failure) {
        toasts.show(QStringLiteral("Infringement report filed"), foundation::ToastStyle::Info, 3);
        co_return;
    }
    // The description only: the claim's own texts stay out of the log.
    foundation::AppLog::error("DMCA claim failed: " + failure->description());
    toasts.show(QStringLiteral("Failed to file infringement report"), foundation::ToastStyle::Error,
                3);
}

// The order of the names in each list is the order in which the matching slot fills its values:
// cardsMoved, salesSummaryMoved, salesMoved and payoutsMoved. Change both together.
DashboardPresenter::DashboardPresenter(QObject* parent)
    : QObject(parent),
      cards_({"title", "value", "icon", "color", "accessibleName"}),
      topTracks_({"trackId", "rank", "title", "salesText", "revenueText"}),
      sales_({"saleId", "trackTitle", "date", "buyer", "amountText"}),
      payouts_({"payoutId", "amountText", "date", "status"}) {
    // The cards have a state even without a store, so it is worked out before anyone reads it.
    cardsMoved();
}

DashboardPresenter::~DashboardPresenter() = default;

// After the old connections are dropped and the new store is followed, each slot runs once,
// because the signals report only later changes. A slot newly connected in follow() has to be
// called here too, or its data stays that of the previous store. A null store empties the lists.
void DashboardPresenter::setStore(PublisherStore* store) {
    if (store == store_) return;
    for (const auto& c : watches_)
        disconnect(c);
    watches_.clear();
    store_ = store;
    follow();
    cardsMoved();
    salesSummaryMoved();
    salesMoved();
    earningsMoved();
    payoutsMoved();
    emit dashboardLoadingChanged();
    emit storeChanged();
}

void DashboardPresenter::setBackend(backend::BackendViewModel* backend) {
    if (backend == backend_) return;
    backend_ = backend;
    emit backendChanged();
}

void DashboardPresenter::follow() {
    if (!store_) return;
    // The target may itself be a signal: dashboardLoadingChanged is passed straight on to this
    // object's listeners.
    const auto watch = [&](void (PublisherStore::*signal)(), void (DashboardPresenter::*slot)()) {
        watches_.push_back(connect(store_, signal, this, slot));
    };
    watch(&PublisherStore::earningsSummaryChanged, &DashboardPresenter::cardsMoved);
    watch(&PublisherStore::catalogSummaryChanged, &DashboardPresenter::cardsMoved);
    // Connected before the forwarding line below, and Qt calls in the order of connection, so the
    // cards are up to date when listeners hear about the loading state.
    watch(&PublisherStore::dashboardLoadingChanged, &DashboardPresenter::cardsMoved);
    watch(&PublisherStore::dashboardLoadingChanged, &DashboardPresenter::dashboardLoadingChanged);
    watch(&PublisherStore::salesSummaryChanged, &DashboardPresenter::salesSummaryMoved);
    watch(&PublisherStore::salesTransactionsChanged, &DashboardPresenter::salesMoved);
    watch(&PublisherStore::earningsSummaryChanged, &DashboardPresenter::earningsMoved);
    watch(&PublisherStore::payoutHistoryChanged, &DashboardPresenter::payoutsMoved);
}

// Earnings and catalogue summaries can arrive separately. A null pointer means that one is absent,
// and summaryCardsState decides from both and the loading flag what to show.
void DashboardPresenter::cardsMoved() {
    const EarningsSummary* earnings =
        store_ && store_->earningsSummary() ? &*store_->earningsSummary() : nullptr;
    const CatalogSummary* catalogue =
        store_ && store_->catalogSummary() ? &*store_->catalogSummary() : nullptr;
    const SummaryCardsState state =
        summaryCardsState(earnings != nullptr, catalogue != nullptr, dashboardLoading());
    std::vector<DashboardRows::Row> rows;
    // A card has no id, so its position serves as key. A card whose figure changes is then updated
    // in place, not removed and inserted.
    int i = 0;
    for (const SummaryCard& c : summaryCards(state, earnings, catalogue))
        rows.push_back({QString::number(i++), {c.title, c.value, c.icon, c.color, c.accessibleName()}});
    // The rows are in place before cardsChanged goes out, so a view that reacts to the state finds
    // the cards that go with it.
    cards_.apply(std::move(rows));
    const CardsState next = state == SummaryCardsState::cards          ? CardsState::Cards
                            : state == SummaryCardsState::placeholders ? CardsState::Placeholders
                                                                       : CardsState::None;
    if (next != cardsState_) {
        cardsState_ = next;
        emit cardsChanged();
    }
}

void DashboardPresenter::salesSummaryMoved() {
    std::vector<DashboardRows::Row> rows;
    if (store_ && store_->salesSummary()) {
        // The rank is an ordinary value in the row, counted from 1. A track that climbs from third
        // to first is moved, and its rank is then updated from 3 to 1.
        int rank = 0;
        for (const auto& t : topTen(store_->salesSummary()->topTracks))
            rows.push_back({textOf(t.id),
                            {textOf(t.id), ++rank, textOf(t.title),
                             countText(t.sales) + QStringLiteral(" sales"), moneyText(t.revenue)}});
    }
    topTracks_.apply(std::move(rows));
    // Sent even if the rows are unchanged, since the total and revenue texts are read straight
    // from the summary.
    emit salesSummaryChanged();
}

// The sale's id is the key, so one new sale at the top is a single insert and the older rows stay.
void DashboardPresenter::salesMoved() {
    std::vector<DashboardRows::Row> rows;
    if (store_)
        for (const auto& s : store_->salesTransactions())
            rows.push_back({textOf(s.id),
                            {textOf(s.id), textOf(s.trackTitle), textOf(s.date), textOf(s.buyer),
                             moneyText(s.amount)}});
    sales_.apply(std::move(rows));
}

// earningsChanged is for the month and payout texts. The chart has its own signal because a change
// of range alters it as well.
void DashboardPresenter::earningsMoved() {
    emit earningsChanged();
    chartMoved();
}

// Without a summary the chart is empty. A new range that leaves the same months sends no
// chartChanged, which spares a redraw.
void DashboardPresenter::chartMoved() {
    auto next = store_ && store_->earningsSummary()
                    ? filteredChartData(store_->earningsSummary()->chartData, earningsTimeRange_)
                    : std::vector<EarningsSummary::MonthlyEarning>{};
    if (next == chart_) return;
    chart_ = std::move(next);
    emit chartChanged();
}

void DashboardPresenter::payoutsMoved() {
    std::vector<DashboardRows::Row> rows;
    if (store_)
        for (const auto& p : store_->payoutHistory())
            rows.push_back({textOf(p.id),
                            {textOf(p.id), moneyText(p.amount), textOf(p.date), textOf(p.status)}});
    payouts_.apply(std::move(rows));
}

void DashboardPresenter::setDashboardSubSection(DashboardSubSection s) {
    if (s == subSection_) return;
    subSection_ = s;
    emit dashboardSubSectionChanged();
}

// A text that matches no section is ignored, and the current section stays.
void DashboardPresenter::setDashboardSubSectionText(const QString& raw) {
    if (const auto s = DashboardSubSection::fromRawValue(raw)) setDashboardSubSection(*s);
}

QStringList DashboardPresenter::subSections() const {
    QStringList out;
    for (DashboardSubSection s : DashboardSubSection::allCases())
        out.push_back(s.rawValue());
    return out;
}

// Choosing the current period again does nothing, not even a fetch. The signal goes out first, so
// the picker follows before any data arrives.
void DashboardPresenter::setSalesPeriod(const QString& period) {
    if (period == salesPeriod_) return;
    salesPeriod_ = period;
    emit salesPeriodChanged();
    // Not awaited, not cancelled: after quick changes the fetch that ends
    // last decides the list.
    if (store_) store_->fetchSalesHistory(backend_, period.toStdString());
}

// Filters the earnings already held; nothing is fetched, unlike for the sales period.
void DashboardPresenter::setEarningsTimeRange(const QString& range) {
    if (range == earningsTimeRange_) return;
    earningsTimeRange_ = range;
    emit earningsTimeRangeChanged();
    chartMoved();
}

void DashboardPresenter::setShowDMCASheet(bool shown) {
    if (shown == showDMCASheet_) return;
    showDMCASheet_ = shown;
    emit showDMCASheetChanged();
}

QStringList DashboardPresenter::salesPeriodTexts() const {
    return optionTextsOf(salesPeriods());
}

int DashboardPresenter::salesPeriodIndex() const {
    return optionIndexOf(salesPeriods(), salesPeriod_);
}

// The guard must be false when there is no store or no summary, as the next line goes through both
// without a test.
QString DashboardPresenter::totalSalesText() const {
    if (!hasSalesSummary()) return {};
    return QStringLiteral("Total: ") + countText(store_->salesSummary()->totalSales) +
           QStringLiteral(" sales");
}

QString DashboardPresenter::revenueText() const {
    if (!hasSalesSummary()) return {};
    return QStringLiteral("Revenue: ") + moneyText(store_->salesSummary()->totalRevenue);
}

QStringList DashboardPresenter::earningsRangeTexts() const {
    return optionTextsOf(earningsRanges());
}

int DashboardPresenter::earningsRangeIndex() const {
    return optionIndexOf(earningsRanges(), earningsTimeRange_);
}

// hasEarnings() guards the three texts from here on in the same way: the store and its summary are
// used only when it is true.
QString DashboardPresenter::thisMonthText() const {
    return hasEarnings() ? moneyText(store_->earningsSummary()->thisMonth) : QString();
}

QString DashboardPresenter::lastMonthText() const {
    return hasEarnings() ? moneyText(store_->earningsSummary()->lastMonth) : QString();
}

QString DashboardPresenter::pendingText() const {
    return hasEarnings() ? moneyText(store_->earningsSummary()->pendingPayouts) : QString();
}

// An index of -1 or past the end is ignored. The option's value is passed on, not the text shown
// for it.
void DashboardPresenter::chooseSalesPeriod(int index) {
    const auto& options = salesPeriods();
    if (index >= 0 && index < int(options.size())) setSalesPeriod(options[std::size_t(index)].value);
}

void DashboardPresenter::chooseEarningsRange(int index) {
    const auto& options = earningsRanges();
    if (index >= 0 && index < int(options.size()))
        setEarningsTimeRange(options[std::size_t(index)].value);
}

// The flag marks the first showing, not the arrival of data. Later showings do nothing, and
// refresh() is the way to load again.
void DashboardPresenter::appeared() {
    if (dashboardLoaded_) return;
    dashboardLoaded_ = true;
    emit dashboardLoadedChanged();
    if (store_) store_->fetchDashboardData(backend_);
}

void DashboardPresenter::refresh() {
    if (store_) store_->fetchDashboardData(backend_);
}

// An empty list is the only sign that nothing was fetched, so an account without payouts asks
// again at each showing.
void DashboardPresenter::payoutsAppeared() {
    if (store_ && store_->payoutHistory().empty()) store_->fetchPayoutHistory(backend_);
}

void DashboardPresenter::refreshPayouts() {
    if (store_) store_->fetchPayoutHistory(backend_);
}

// Returns at once. The texts are copied into the report, so the form may close while the claim is
// under way, and the outcome appears only as a toast.
void DashboardPresenter::submitInfringementReport(const QString& trackId, const QString& reason,
                                                  const QString& claimantName,
                                                  const QString& claimantEmail) {
    fileInfringementReport(store_, backend_,
                           {trackId.toStdString(), reason.toStdString(),
                            claimantName.toStdString(), claimantEmail.toStdString()});
}

}  // namespace velkor::publisher::screens
