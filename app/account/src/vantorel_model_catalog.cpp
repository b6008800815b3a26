/*
 * Fetches the list of models a gateway serves, turns the JSON into sorted entries with price
 * labels, and decides how a configured model name matches that list. Data runs from modelsURL and
 * fetchPage through rows and parseRows into a page, whose models the catalog object stores on
 * refresh. A ticket counter shared by refresh and runRefresh discards an answer once a newer
 * refresh has begun, and failures reach listeners as text in error_. The reconciler functions hold
 * no state: they work on the page or models passed to them, so they also serve a page obtained
 * through fetchPage alone.
 */
#include "velkor/account/vantorel_model_catalog.hpp"

#include <QCollator>
#include <QNetworkRequest>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "velkor/foundation/json_read.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"

namespace velkor::account {

using foundation::HttpResult;
using foundation::HttpSeam;

namespace {
// One page of 1,000 rows is far below this; an answer past it is not read.
constexpr int64_t kCatalogBodyCap = 64 << 20;

// Gives the early exits of refresh and refreshIfNeeded a task to return when no request is made.
foundation::MainTask finished_task() {
    co_return;
}

bool ends_with(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Prices below one cent get four decimals so that they do not round to "$0.00": 0.0025 gives
// "$0.0025", while 3 gives "$3.00".
std::string price_text(double p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, p >= 0.01 ? "$%.2f" : "$%.4f", p);
    return buf;
}

// Goes through QString so that letters outside ASCII are lowered too, which a byte-by-byte pass
// over UTF-8 would not do.
std::string lower(const std::string& s) {
    return QString::fromStdString(s).toLower().toStdString();
}

// The pointer leads into the given object and lasts no longer than it does. Null covers both a
// missing key and a value that is not an object; a key holding JSON null still gives a pointer,
// which numeric and text_member turn down by type.
const nlohmann::json* member(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

const std::string* text_member(const nlohmann::json& object, const char* name) {
    const nlohmann::json* m = member(object, name);
    return m && m->is_string() ? &m->get_ref<const std::string&>() : nullptr;
}
}  // namespace

namespace {
// One collator serves both the catalog sort and compare_display_names, so the two agree on order.
// It is built on first use and kept.
const QCollator& display_name_collator() {
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}
}  // namespace

int compare_display_names(const std::string& a, const std::string& b) {
    return display_name_collator().compare(QString::fromStdString(a), QString::fromStdString(b));
}

VantorelModelCatalog::VantorelModelCatalog(HttpSeam seam, QObject* parent)
    : QObject(parent), seam_(std::move(seam)) {}

std::optional<QUrl> VantorelModelCatalog::modelsURL(const std::string& endpoint) {
    std::string base = endpoint;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    if (base.empty()) return std::nullopt;
    QUrl url(QString::fromStdString(base + "/models?limit=" + std::to_string(kCatalogPageLimit)),
             QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
    return url;
}

// Accepts either an object with a "data" array or a bare array. A single element that is not an
// object rejects the whole list. Unreadable JSON, the wrong shape and an empty list all give an
// empty vector, so callers cannot tell them apart.
std::vector<nlohmann::json> VantorelModelCatalog::rows(const QByteArray& data) {
    auto doc = foundation::read_json(std::string_view(data.constData(), size_t(data.size())));
    if (!doc) return {};
    auto objects = [](const nlohmann::json& j) {
        return j.is_array() &&
               std::all_of(j.begin(), j.end(), [](const auto& e) { return e.is_object(); });
    };
    // The rows are moved out of the document, not copied.
    auto take = [](nlohmann::json& array) {
        std::vector<nlohmann::json> out;
        out.reserve(array.size());
        for (auto& e : array) out.push_back(std::move(e));
        return out;
    };
    if (doc->is_object()) {
        auto d = doc->find("data");
        if (d != doc->end() && objects(*d)) return take(*d);
        return {};
    }
    if (objects(*doc)) return take(*doc);
    return {};
}

// Takes JSON numbers and numeric strings. from_chars does not accept a leading plus sign, so one
// is removed first: "+0.5" gives 0.5. The whole string must be used up, so "0.5 USD" gives no
// value instead of 0.5.
std::optional<double> VantorelModelCatalog::numeric(const nlohmann::json* value) {
    if (!value) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    if (!value->is_string()) return std::nullopt;
    const std::string& s = value->get_ref<const std::string&>();
    std::string_view v = s;
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    double out = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
    return out;
}

// The ":free" suffix outranks any listed price. Otherwise both prices are needed, and a row with
// just one gets no label. Two zeros count as free, and 0.15 with 0.6 gives "$0.15 in / $0.60 out
// /1M".
VantorelModelCatalog::Pricing VantorelModelCatalog::pricing(const std::string& id,
                                                            const nlohmann::json& row) {
    const nlohmann::json* p = member(row, "pricing");
    if (p && !p->is_object()) p = nullptr;
    // The top-level field is tried first, then the two names inside the pricing object. A field
    // that is present but not numeric is passed over as if it were missing.
    auto first = [&](const char* top, const char* a, const char* b) -> std::optional<double> {
        if (auto v = numeric(member(row, top))) return v;
        if (!p) return std::nullopt;
        if (auto v = numeric(member(*p, a))) return v;
        return numeric(member(*p, b));
    };
    const auto in = first("price_input_per_m", "input", "prompt");
    const auto out = first("price_output_per_m", "output", "completion");
    if (ends_with(id, ":free")) return {true, "FREE"};
    if (!in || !out) return {false, std::nullopt};
    if (*in == 0 && *out == 0) return {true, "FREE"};
    return {false, price_text(*in) + " in / " + price_text(*out) + " out /1M"};
}

std::vector<VantorelGatewayModel> VantorelModelCatalog::parseRows(
    const std::vector<nlohmann::json>& rows) {
    std::vector<VantorelGatewayModel> out;
    out.reserve(rows.size());
    std::set<std::string> seen;
    for (const auto& row : rows) {
        const std::string* id = text_member(row, "id");
        if (!id) id = text_member(row, "model");
        // The first row with a given id wins and later ones are dropped. An id that is an empty
        // string drops the row too, since "model" is tried just when "id" is missing or not a
        // string.
        if (!id || id->empty() || !seen.insert(*id).second) continue;
        VantorelGatewayModel m;
        m.id = *id;
        if (const std::string* d = text_member(row, "display_name"))
            m.displayName = *d;
        else if (const std::string* n = text_member(row, "name"))
            m.displayName = *n;
        else
            m.displayName = *id;
        auto price = pricing(*id, row);
        m.isFree = price.isFree;
        m.priceLabel = std::move(price.priceLabel);
        out.push_back(std::move(m));
    }
    // Each name is decoded once, not at every comparison: a page of 1,000 models is sorted
    // within a frame. (The collator's own sort keys do not order as its case-blind
    // comparison does on every platform, so the comparison stays.)
    std::vector<QString> keys;
    keys.reserve(out.size());
    for (const auto& m : out) keys.push_back(QString::fromStdString(m.displayName));
    const QCollator& collator = display_name_collator();
    // Indices are sorted in place of the models, so out and keys stay lined up while the
    // comparison reads both.
    std::vector<size_t> order(out.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Free models come first, then names in collator order. The stable sort leaves names that
    // compare equal, such as two differing only in case, in the order the gateway sent them.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (out[a].isFree != out[b].isFree) return out[a].isFree;
        return collator.compare(keys[a], keys[b]) < 0;
    });
    std::vector<VantorelGatewayModel> sorted;
    sorted.reserve(out.size());
    // order holds each index exactly once, so no model is moved from twice.
    for (size_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

std::vector<VantorelGatewayModel> VantorelModelCatalog::parse(const QByteArray& data) {
    return parseRows(rows(data));
}

VantorelCatalogPage VantorelModelCatalog::page(const QByteArray& data) {
    auto r = rows(data);
    VantorelCatalogPage out;
    // Counts the raw rows, before parseRows drops duplicates and rows without an id; a full page
    // would otherwise look short. A list that ends exactly at the limit is also marked truncated.
    out.truncated = r.size() >= size_t(kCatalogPageLimit);
    out.models = parseRows(r);
    return out;
}

// A bad URL comes back as a future that is already finished, so callers handle it the same way as
// a network failure.
QFuture<CatalogFetch> VantorelModelCatalog::fetchPage(const std::string& endpoint,
                                                      const std::optional<std::string>& apiKey,
                                                      HttpSeam seam) {
    auto url = modelsURL(foundation::trim_white(endpoint));
    if (!url)
        return QtFuture::makeReadyFuture<CatalogFetch>(
            std::unexpected(CatalogError{CatalogError::Kind::badURL, 0, {}}));
    QNetworkRequest request = assistant::assistant_request(*url, seam);
    request.setRawHeader("Accept", "application/json");
    if (apiKey) {
        // The key goes only into this header, never into a log line.
        std::string key = foundation::trim_white(*apiKey);
        // A blank key sends no Authorization header at all, instead of a bare "Bearer ".
        if (!key.empty())
            request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + key));
    }
    return assistant::http_exchange(seam, request, "GET", QByteArray(),
                                           kCatalogTimeoutSeconds, kCatalogBodyCap)
        .then([](const HttpResult& r) -> CatalogFetch {
            // Must come first, because the range test below dereferences the status.
            if (!r.status)
                return std::unexpected(
                    CatalogError{CatalogError::Kind::transport, 0, r.transportError.value_or("")});
            if (*r.status < 200 || *r.status > 299)
                return std::unexpected(CatalogError{CatalogError::Kind::http, *r.status, {}});
            // An answer over the size cap becomes a page without models and not an error:
            // runRefresh then reports that no models were returned, and resolve reports
            // Undetermined.
            if (r.overCap) return VantorelCatalogPage{};
            return page(r.body);
        });
}

// Leaves loading_ and the changed signal to the caller. Clearing loadedEndpoint_ along with the
// models makes the next refreshIfNeeded fetch again.
void VantorelModelCatalog::fail(std::string error) {
    models_.clear();
    loadedEndpoint_.reset();
    error_ = std::move(error);
}

foundation::MainTask VantorelModelCatalog::refresh(std::string endpoint,
                                                   std::optional<std::string> apiKey) {
    const std::string trimmed = foundation::trim_white(endpoint);
    if (trimmed.empty()) {
        // Raising the ticket on an early exit as well makes a reply still on its way from an
        // earlier refresh stale, so it cannot replace the message set here.
        ++ticket_;
        loading_ = false;
        fail("Set an endpoint in Vantorel settings to list models.");
        emit changed();
        return finished_task();
    }
    if (!modelsURL(trimmed)) {
        ++ticket_;
        loading_ = false;
        fail("That endpoint is not a valid URL.");
        emit changed();
        return finished_task();
    }
    // The previous models stay in place while loading; they are replaced on success and cleared on
    // failure.
    loading_ = true;
    error_.reset();
    ++ticket_;
    emit changed();
    return runRefresh(trimmed, std::move(apiKey), ticket_);
}

// The parameters are taken by value so that the coroutine owns them across the await. A stale run
// leaves without touching loading_, which by then belongs to the newer refresh.
foundation::MainTask VantorelModelCatalog::runRefresh(std::string endpoint,
                                                      std::optional<std::string> apiKey,
                                                      uint64_t ticket) {
    // Made before the await: some compilers destroy an operand's temporaries twice.
    QFuture<CatalogFetch> reply = fetchPage(endpoint, apiKey, seam_);
    const CatalogFetch result = co_await reply;
    // A newer refresh started meanwhile: its answer is the one that counts
    // (else an old endpoint's list could land after the new one's).
    if (ticket != ticket_) co_return;
    if (result) {
        models_ = result->models;
        loadedEndpoint_ = endpoint;
        // An empty list counts as loaded but still sets a message, and refreshIfNeeded will ask
        // again because it also requires models.
        if (models_.empty())
            error_ = "No models returned by the gateway.";
        else
            error_.reset();
    } else if (result.error().kind == CatalogError::Kind::http) {
        fail("Gateway returned HTTP " + std::to_string(result.error().status) + ".");
    } else if (result.error().kind == CatalogError::Kind::badURL) {
        fail("Could not reach the gateway: The endpoint is not a valid URL.");
    } else {
        fail("Could not reach the gateway: " + result.error().description);
    }
    loading_ = false;
    emit changed();
}

// Skips the request when this endpoint's models are already held. The key plays no part in the
// test, so a caller that has changed the key must use refresh to get a new list.
foundation::MainTask VantorelModelCatalog::refreshIfNeeded(std::string endpoint,
                                                           std::optional<std::string> apiKey) {
    const std::string trimmed = foundation::trim_white(endpoint);
    if (loadedEndpoint_ == trimmed && !models_.empty()) return finished_task();
    return refresh(trimmed, std::move(apiKey));
}

namespace VantorelModelReconciler {

// Splits at whatever is not a letter or digit: "acme/Foo-3.5" gives acme, foo, 3 and 5. Being a
// set, it counts a repeated word once.
std::set<std::string> tokens(const std::string& text) {
    std::set<std::string> out;
    QString piece;
    const QString lowered = QString::fromStdString(text).toLower();
    for (QChar c : lowered) {
        if (c.isLetterOrNumber()) {
            piece += c;
        } else if (!piece.isEmpty()) {
            out.insert(piece.toStdString());
            piece.clear();
        }
    }
    if (!piece.isEmpty()) out.insert(piece.toStdString());
    return out;
}

std::vector<VantorelGatewayModel> suggestions(const std::string& configured,
                                              const std::vector<VantorelGatewayModel>& models,
                                              std::size_t limit) {
    const auto want = tokens(configured);
    // With no words to compare, the first models are returned in catalog order; the min keeps the
    // end iterator within a short list.
    if (want.empty()) return {models.begin(), models.begin() + std::min(limit, models.size())};
    struct Scored {
        const VantorelGatewayModel* model;
        size_t score;
    };
    std::vector<Scored> scored;
    for (const auto& m : models) {
        const auto have = tokens(m.id + " " + m.displayName);
        // The score is the number of configured words found in the id or display name:
        // "foo-3-large" against "x/foo-3-mini" scores 2. Models that score 0 are left out, so the
        // result can be shorter than limit or empty.
        size_t score = size_t(std::count_if(want.begin(), want.end(),
                                            [&](const std::string& t) { return have.count(t); }));
        if (score > 0) scored.push_back({&m, score});
    }
    // More shared words come first, then free models, then display name.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.model->isFree != b.model->isFree) return a.model->isFree;
        return compare_display_names(a.model->displayName, b.model->displayName) < 0;
    });
    std::vector<VantorelGatewayModel> out;
    for (size_t i = 0; i < scored.size() && i < limit; ++i)
        out.push_back(*scored[i].model);
    return out;
}

// The tests run from the surest answer to the weakest: full id, then the part after the slash,
// then absence. Both sides are trimmed and lowered before comparing, while the results carry the
// catalog's own spelling of a matched id.
VantorelModelResolution resolve(const std::string& configured, const VantorelCatalogPage& page) {
    using R = VantorelModelResolution;
    if (page.models.empty()) return {R::Undetermined{"The gateway did not return a model list."}};
    const std::string want = lower(foundation::trim_white(configured));
    if (want.empty()) {
        auto n = std::min<size_t>(6, page.models.size());
        return {R::Unset{{page.models.begin(), page.models.begin() + n}}};
    }
    for (const auto& m : page.models)
        if (lower(foundation::trim_white(m.id)) == want) return {R::Served{m.id}};
    std::vector<VantorelGatewayModel> collected;
    for (const auto& m : page.models) {
        // Cuts at the first slash, so "a/b/c" is compared as "b/c", and an id without a slash is
        // compared whole.
        auto slash = m.id.find('/');
        std::string part = slash == std::string::npos ? m.id : m.id.substr(slash + 1);
        if (lower(foundation::trim_white(part)) == want) collected.push_back(m);
    }
    // One match can be taken over: "m1" becomes "x/m1". If "y/m1" is served as well, the choice is
    // left to the user.
    if (collected.size() == 1) return {R::Adopted{configured, collected.front().id}};
    if (collected.size() > 1) return {R::Ambiguous{configured, std::move(collected)}};
    // Absence from a cut-off list proves nothing, so this has to come before NotServed.
    if (page.truncated)
        return {
            R::Undetermined{"The gateway's model list came back truncated, so Vantorel "
                            "cannot tell whether it serves \"" +
                            configured + "\"."}};
    return {R::NotServed{configured, suggestions(configured, page.models, 6)}};
}

}  // namespace VantorelModelReconciler

}  // namespace velkor::account
