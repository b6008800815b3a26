/*
 * Builds the Tarvix service addresses from a stored or built-in base, gives access to the service
 * key, and loads the agent list. A refresh first gets the key, which may come later from the
 * keyring, then checks the base URL, then sends a GET and parses the reply. Each stage reports
 * through publish(), which replaces list, loading flag and error together and emits changed(). The
 * coroutines behind a refresh are held in tasks_ while they run.
 */
#include "velkor/assistant/tarvix.hpp"

#include <QCollator>

#include <algorithm>

#include "velkor/foundation/json_read.hpp"
#include "velkor/foundation/user_defaults.hpp"

#ifndef VELKOR_TARVIX_BASE_URL
#define VELKOR_TARVIX_BASE_URL "https://tarvix.velkor.studio/api/v1/openai/v1"
#endif

namespace velkor::assistant {

namespace {
// Only an http or https address with a host may carry the service key.
std::optional<QUrl> http_url(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != "http" && url.scheme() != "https"))
        return std::nullopt;
    return url;
}
}  // namespace

namespace TarvixConfig {
std::string defaultBase() {
    return VELKOR_TARVIX_BASE_URL;
}
std::string base() {
    auto stored = foundation::app_defaults().stringValue(kBaseKey);
    if (stored && !stored->isEmpty()) return stored->toStdString();
    return defaultBase();
}
// Trailing slashes go first so the suffix joins with a single one: a base ending in v1// with the
// suffix /models ends in v1/models. A base of nothing but slashes gives nullopt, as does a result
// that http_url() refuses.
std::optional<QUrl> normalizedURL(const std::string& b, const std::string& suffix) {
    std::string trimmed = b;
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    if (trimmed.empty()) return std::nullopt;
    return http_url(trimmed + suffix);
}
std::optional<QUrl> normalizedURL(const std::string& suffix) {
    return normalizedURL(base(), suffix);
}
// The agents endpoint lies beside the OpenAI-style path, so that tail is cut before the new one is
// added: the path /api/v1/openai/v1 becomes /api/v1/agents, and /x becomes /x/api/v1/agents.
std::optional<QUrl> agentsURL(const std::string& b) {
    auto url = http_url(b);
    if (!url) return std::nullopt;
    QString path = url->path();
    const QString tail = "/api/v1/openai/v1";
    if (path.endsWith(tail)) path.chop(tail.size());
    if (!path.endsWith('/')) path += '/';
    url->setPath(path + "api/v1/agents");
    if (!url->isValid()) return std::nullopt;
    return url;
}
std::optional<QUrl> agentsURL() {
    return agentsURL(base());
}
}  // namespace TarvixConfig

namespace TarvixKeychain {
foundation::StudioKeychainItem& item() {
    static foundation::StudioKeychainItem key(kService, kAccount);
    return key;
}
std::optional<std::string> key() {
    // An empty stored key counts as no key, so callers test one condition.
    auto v = item().value();
    if (!v || v->empty()) return std::nullopt;
    return v;
}
}  // namespace TarvixKeychain

TarvixAgentCatalog::TarvixAgentCatalog(HttpSeam seam, QObject* parent)
    : QObject(parent), seam_(std::move(seam)) {}

std::optional<QUrl> TarvixAgentCatalog::modelsURL(const std::string& base) {
    return TarvixConfig::normalizedURL(base, "/models");
}

std::vector<TarvixAgent> TarvixAgentCatalog::parse(const QByteArray& body) {
    auto doc = foundation::read_json(std::string_view(body.constData(), size_t(body.size())));
    if (!doc) return {};
    // One element that is not an object rejects the whole list, while an object without a usable
    // id is just skipped further down. An empty array passes and gives an empty result.
    auto objects = [](const nlohmann::json& j) {
        return j.is_array() &&
               std::all_of(j.begin(), j.end(), [](const auto& e) { return e.is_object(); });
    };
    // Points into doc, so doc has to outlive the loop that reads it.
    const nlohmann::json* list = nullptr;
    if (doc->is_object()) {
        auto it = doc->find("data");
        if (it != doc->end() && objects(*it)) list = &*it;
    } else if (objects(*doc)) {
        list = &*doc;
    }
    if (!list) return {};
    std::vector<TarvixAgent> out;
    for (const auto& e : *list) {
        auto id = e.find("id");
        if (id == e.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
            continue;
        TarvixAgent a;
        a.id = id->get<std::string>();
        auto name = e.find("name");
        a.name = name != e.end() && name->is_string() ? name->get<std::string>() : a.id;
        auto d = e.find("description");
        if (d != e.end() && d->is_string()) a.description = d->get<std::string>();
        out.push_back(std::move(a));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare equal keep the server's order.
    std::stable_sort(out.begin(), out.end(), [&](const TarvixAgent& x, const TarvixAgent& y) {
        return collator.compare(QString::fromStdString(x.name), QString::fromStdString(y.name)) < 0;
    });
    return out;
}

void TarvixAgentCatalog::publish(std::vector<TarvixAgent> agents, bool loading,
                                 std::optional<std::string> error) {
    agents_ = std::move(agents);
    loading_ = loading;
    error_ = std::move(error);
    emit changed();
}

void TarvixAgentCatalog::refresh() {
    QFuture<std::optional<std::string>> key = TarvixKeychain::item().valueLater();
    if (key.isFinished()) return refreshWith(key.result());
    // The keyring has not answered (locked): the list shows it is loading,
    // and asks when the key is known, never waiting for it here.
    std::erase_if(tasks_, [](const foundation::MainTask& t) { return t.done(); });
    tasks_.push_back(refreshWhenKnown(std::move(key)));
}

foundation::MainTask TarvixAgentCatalog::refreshWhenKnown(QFuture<std::optional<std::string>> key) {
    // A counter, since several refreshes can wait at once. The decrement after the await emits
    // nothing itself because each path of refreshWith() publishes.
    ++waitingForKey_;
    emit changed();
    std::optional<std::string> known = co_await key;
    --waitingForKey_;
    refreshWith(std::move(known));
}

void TarvixAgentCatalog::refreshWith(std::optional<std::string> key) {
    if (key && key->empty()) key.reset();
    // loading_ is passed on unchanged because an earlier request may still be running, and that
    // one clears it when it ends.
    if (!key) return publish({}, loading_, "Add a Tarvix key to list agents.");
    auto url = modelsURL(TarvixConfig::base());
    if (!url) return publish({}, loading_, "The Tarvix base URL is not valid.");
    // The old agents stay listed while the new request runs.
    publish(agents_, true, std::nullopt);
    std::erase_if(tasks_, [](const foundation::MainTask& t) { return t.done(); });
    tasks_.push_back(runRefresh(*key, *url));
}

// Key and url are taken by value because the coroutine outlives the call in refreshWith();
// references would dangle once it suspends.
foundation::MainTask TarvixAgentCatalog::runRefresh(std::string key, QUrl url) {
    QNetworkRequest request = assistant_request(url, seam_);
    request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + key));
    request.setRawHeader("Accept", "application/json");
    // A list far past any key's agents is not read further.
    constexpr int64_t kCap = 16 << 20;
    // Made before the await: some compilers destroy an operand's temporaries twice.
    QFuture<HttpResult> reply = http_exchange(seam_, request, "GET", QByteArray(), 15.0, kCap);
    const HttpResult r = co_await reply;
    if (!r.status) {
        publish({}, false, "Could not reach Tarvix: " + r.transportError.value_or(""));
        co_return;
    }
    if (*r.status < 200 || *r.status > 299) {
        publish({}, false,
                *r.status == 402 ? std::string("Tarvix billing wall (402): the key name must be in "
                                               "TARVIX_TRUSTED_KEY_NAMES.")
                                 : "Tarvix returned HTTP " + std::to_string(*r.status) + ".");
        co_return;
    }
    // A reply past the cap is incomplete and is treated as an empty list, so it ends with the same
    // error as a reply with no usable agents.
    auto agents = r.overCap ? std::vector<TarvixAgent>{} : parse(r.body);
    std::optional<std::string> error;
    if (agents.empty()) error = "Tarvix returned no agents for this key.";
    publish(std::move(agents), false, std::move(error));
}

}  // namespace velkor::assistant
