// The earnings dashboard's figures: the sales, earnings and catalogue
// summaries (fetched together by one refresh) and the sales and payout lists.
// A fetch that fails keeps the figure it would have replaced.

#include <QPointer>
#include <QPromise>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/json_rpc_client.hpp"
#include "velkor/publisher/publisher_store.hpp"

#include "store_task.hpp"

namespace velkor::publisher {

namespace {

using foundation::JSONValue;

// The objects among "data"'s elements, in order; none when "data" is missing
// or not an array (the list on screen then stays as it is).
std::optional<std::vector<const JSONObject*>> listed(const JSONObject& result) {
    const auto it = result.find("data");
    if (it == result.end()) return std::nullopt;
    const auto* array = std::get_if<JSONValue::Array>(&it->second.value);
    if (!array) return std::nullopt;
    // The pointers refer into the given object, so it must outlive the returned list. Elements
    // that are not objects are skipped: an object, a number and an object give two entries. An
    // empty array gives an empty list, which differs from no list at all.
    std::vector<const JSONObject*> out;
    for (const JSONValue& v : *array)
        if (const auto* o = std::get_if<JSONObject>(&v.value)) out.push_back(o);
    return out;
}

// "fetch_creator_catalog" goes to the running client as it stands: "page" and
// "limit" as numbers, the token only when there is one.
QFuture<backend::RPCResult> sendCatalogSummary(backend::BackendViewModel& backend,
                                               const AuthContext& session) {
    // Without a client the caller gets an already finished future holding the error, so figureTask
    // handles it like a failed request.
    const std::shared_ptr<backend::JSONRPCClient> client = backend.client();
    if (!client)
        return QtFuture::makeReadyFuture<backend::RPCResult>(
            std::unexpected(backend::BackendError(backend::RPCClientError::notRunning())));
    JSONObject p{{"keycloak_id", JSONValue(session.keycloakId)},
                 {"view", JSONValue(std::string("summary"))},
                 {"page", JSONValue(1.0)},
                 {"limit", JSONValue(50.0)}};
    // An empty token leaves the key out altogether instead of sending "".
    if (!session.accessToken.empty()) p.emplace("access_token", JSONValue(session.accessToken));
    return client->send("fetch_creator_catalog", JSONValue(std::move(p)), 30);
}

// The answer's result, which must be an object.
std::expected<JSONObject, backend::BackendError> resultObject(const backend::RPCResult& reply) {
    // A failed call passes its own error on. A reply that arrived without a result, or with one
    // that is not an object, becomes the invalid error, so the caller has a single failure path.
    if (!reply) return std::unexpected(reply.error());
    const JSONObject* o = reply->result ? std::get_if<JSONObject>(&reply->result->value) : nullptr;
    if (!o) return std::unexpected(backend::BackendError(backend::RPCClientError::invalid()));
    return *o;
}

}  // namespace

QFuture<void> PublisherStore::fetchDashboardData(backend::BackendViewModel* backend) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    // Before anything is awaited, so a screen shows the refresh at once.
    assign(dashboardLoading_, true, &PublisherStore::dashboardLoadingChanged);
    // All three fetches are started while the arguments are evaluated, before dashboardTask runs,
    // so the requests overlap. The task only waits for their ends.
    dashboardTask(fetchSalesSummary(backend, "month"), fetchEarnings(backend),
                  fetchCatalogSummary(backend), done);
    return f;
}

foundation::MainTask PublisherStore::dashboardTask(QFuture<void> sales, QFuture<void> earnings,
                                                   QFuture<void> catalogue,
                                                   std::shared_ptr<QPromise<void>> done) {
    Finish finish{std::move(done)};
    // Each fetch reports its own failure; a refresh waits for all three.
    co_await sales;
    // The order of the waits does not matter for the result: the flag falls after the slowest
    // fetch, whichever it is.
    co_await earnings;
    co_await catalogue;
    // Overlapping refreshes are not counted: the first to end clears the flag.
    assign(dashboardLoading_, false, &PublisherStore::dashboardLoadingChanged);
}

// The period, such as "month", is passed on to the request as given, with no check here.
QFuture<void> PublisherStore::fetchSalesSummary(backend::BackendViewModel* backend,
                                                std::string period) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    figureTask(Figure::salesSummary, std::move(period), backend, done);
    return f;
}

QFuture<void> PublisherStore::fetchEarnings(backend::BackendViewModel* backend) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    // The period stays empty because only the two sales requests read it.
    figureTask(Figure::earnings, {}, backend, done);
    return f;
}

QFuture<void> PublisherStore::fetchCatalogSummary(backend::BackendViewModel* backend) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    figureTask(Figure::catalogSummary, {}, backend, done);
    return f;
}

// Uses the same back-end call as the sales summary, but asks for "list", whose rows replace the
// transactions on screen.
QFuture<void> PublisherStore::fetchSalesHistory(backend::BackendViewModel* backend,
                                                std::string period) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    figureTask(Figure::salesHistory, std::move(period), backend, done);
    return f;
}

QFuture<void> PublisherStore::fetchPayoutHistory(backend::BackendViewModel* backend) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    figureTask(Figure::payoutHistory, {}, backend, done);
    return f;
}

// One body serves all five figures: the first switch sends the request, a shared block reports a
// failure, and the second switch stores the answer. A new figure needs a case in both switches and
// a row in the text table.
foundation::MainTask PublisherStore::figureTask(Figure figure, std::string period,
                                                QPointer<backend::BackendViewModel> backend,
                                                std::shared_ptr<QPromise<void>> done) {
    Finish finish{std::move(done)};
    const std::optional<AuthContext> session = co_await validAuthContext();
    if (!session || !backend) co_return;
    // These references stay valid across the awaits below, because session is a local kept in the
    // coroutine's frame and is not modified.
    const std::string& id = session->keycloakId;
    const std::string& token = session->accessToken;
    // Starts out as a success holding an empty object, so each case has to assign it; a figure
    // without a case would pass the error check below.
    std::expected<JSONObject, backend::BackendError> answer;
    switch (figure) {
    case Figure::salesSummary:
        answer = co_await backend->fetchCreatorSales(id, "summary", period, token);
        break;
    case Figure::salesHistory:
        answer = co_await backend->fetchCreatorSales(id, "list", period, token);
        break;
    case Figure::earnings:
        answer = co_await backend->fetchCreatorEarnings(id, "summary", token);
        break;
    case Figure::payoutHistory:
        answer = co_await backend->fetchCreatorEarnings(id, "payouts", token);
        break;
    case Figure::catalogSummary: {
        // The client is not held while the request is out: stopping the back
        // end fails it, as it fails every other.
        const QFuture<backend::RPCResult> sent = sendCatalogSummary(*backend, *session);
        // The conversion to a void future waits for the end without reading the reply; the next
        // line then takes the result from the same future.
        co_await QFuture<void>(sent);
        answer = resultObject(backend::call_result(sent));
        break;
    }
    }
    if (!answer) {
        static constexpr std::pair<const char*, const char*> texts[] = {
            {"Failed to fetch sales summary: ", "Failed to load sales data"},
            {"Failed to fetch earnings: ", "Failed to load earnings"},
            {"Failed to fetch catalog summary: ", "Failed to load catalog summary"},
            {"Failed to fetch sales history: ", "Failed to load sales history"},
            {"Failed to fetch payout history: ", "Failed to load payout history"},
        };
        // The enumerator's value is the row number, so the rows must stand in the order in which
        // Figure declares its members. If the two drift apart, a failure is reported under another
        // figure's name.
        const auto& [line, toast] = texts[int(figure)];
        reportAccountFailure(answer.error().description(), line, toast, true);
        co_return;
    }
    // Reached only with an answer, so a failed fetch leaves the stored figure untouched.
    switch (figure) {
    case Figure::salesSummary:
        assign(salesSummary_, OptionalSalesSummary(SalesSummary::from(*answer)),
               &PublisherStore::salesSummaryChanged);
        break;
    case Figure::earnings:
        assign(earningsSummary_, OptionalEarningsSummary(EarningsSummary::from(*answer)),
               &PublisherStore::earningsSummaryChanged);
        break;
    case Figure::catalogSummary:
        assign(catalogSummary_, OptionalCatalogSummary(CatalogSummary::from(*answer)),
               &PublisherStore::catalogSummaryChanged);
        break;
    case Figure::salesHistory:
        // A reply without a usable "data" array skips the assignment and keeps the rows on screen,
        // whereas an empty array replaces them with none. The row pointers lead into answer, which
        // lives until the task ends.
        if (const auto rows = listed(*answer)) {
            std::vector<SaleTransaction> sales;
            sales.reserve(rows->size());
            for (const JSONObject* o : *rows)
                sales.push_back(SaleTransaction::from(*o));
            assign(salesTransactions_, std::move(sales), &PublisherStore::salesTransactionsChanged);
        }
        break;
    case Figure::payoutHistory:
        // The records are built completely before the assignment, so the stored list goes from the
        // old payouts to the new ones in one step.
        if (const auto rows = listed(*answer)) {
            std::vector<PayoutRecord> payouts;
            payouts.reserve(rows->size());
            for (const JSONObject* o : *rows)
                payouts.push_back(PayoutRecord::from(*o));
            assign(payoutHistory_, std::move(payouts), &PublisherStore::payoutHistoryChanged);
        }
        break;
    }
}

}  // namespace velkor::publisher
