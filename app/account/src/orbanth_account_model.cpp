/*
 * Carries the sign-in as one coroutine that goes from a service answer either to the next step or
 * to one sentence for the user. The free functions build requests and read answers without
 * touching the model, so the flow itself only decides what follows. Its order matters: the key is
 * stored before the endpoint and the signed-in setting, and these before the model list and the
 * connection test, which read them back from the keychain and the settings. Separate flags for
 * sign-in, reconciling and probing keep a second run from starting beside the first. Model state
 * changes through generated setters that signal only a real change.
 */
#include "velkor/account/orbanth_account_model.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "velkor/foundation/json_read.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/assistant/copilot_backend.hpp"

#ifndef VELKOR_PUBLISHER_SITE_URL
// The three addresses reach QStringLiteral, which accepts nothing but a string literal, so a build
// that defines none still needs one here to compile.
#define VELKOR_PUBLISHER_SITE_URL ""
#endif
#ifndef VELKOR_PUBLISHER_IDENTITY_URL
#define VELKOR_PUBLISHER_IDENTITY_URL ""
#endif
#ifndef VELKOR_ACCOUNT_API_URL
#define VELKOR_ACCOUNT_API_URL ""
#endif

namespace velkor::account {

using foundation::HttpResult;
using foundation::HttpSeam;
using assistant::VantorelKeychain::item;
namespace VantorelConfig = assistant::VantorelConfig;

namespace {

// Account answers are a few hundred bytes; one past this is not read.
constexpr int64_t kBodyCap = 1 << 20;
// A number of seconds beyond this is no interval anyone meant.
constexpr double kSecondsBound = 2147483648.0;  // 2^31

// Removes every trailing slash, not just one: "host//" becomes "host". The paths joined to the
// result by at() begin with "/", so a slash left here would be doubled.
QString without_trailing_slash(QString s) {
    while (s.endsWith('/'))
        s.chop(1);
    return s;
}

// Plain concatenation: the base must not end in "/" and the path must begin with one. In
// StrictMode a malformed address becomes an invalid QUrl instead of being silently corrected.
QUrl at(const QString& base, const char* path) {
    return QUrl(base + QLatin1String(path), QUrl::StrictMode);
}

// The body as a JSON object; anything else (no JSON, an array, too deep) is empty.
QJsonObject object_of(const QByteArray& data) {
    // The nesting is measured on the raw bytes before Qt builds a document from them, so an answer
    // that is too deep is dropped without being parsed.
    if (!foundation::json_depth_within(std::string_view(data.constData(), size_t(data.size()))))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    return doc.isObject() ? doc.object() : QJsonObject();
}

// A missing field, a null and a value of another type all come back as absent. An empty string is
// kept as a present value, so a caller that cannot use one has to test for it, as
// classifyTokenResponse does with the access token.
std::optional<std::string> text_of(const QJsonObject& o, const char* name) {
    const QJsonValue v = o.value(QLatin1String(name));
    if (!v.isString()) return std::nullopt;
    return v.toString().toStdString();
}

// Only a JSON number counts. A figure sent as a string, such as "12.5", is absent, not converted.
std::optional<double> number_of(const QJsonObject& o, const char* name) {
    const QJsonValue v = o.value(QLatin1String(name));
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

// Whole seconds; a value that cannot be cut to an int counts as absent.
int seconds_of(const QJsonObject& o, const char* name, int fallback) {
    // The bound is tested before the cast because converting a double outside the range of int is
    // undefined behaviour. 5.9 gives 5 and -1.5 gives -1, while 1e10 gives the fallback. Zero and
    // negative values pass through; runFlow raises the interval to at least one second.
    const auto v = number_of(o, name);
    if (!v || !std::isfinite(*v) || std::fabs(*v) >= kSecondsBound) return fallback;
    return int(std::trunc(*v));
}

// White space goes first, since a space after the last "/" would hide it from the loop. The whole
// text is lower-cased, path included: " /API/V1/ " becomes "/api/v1".
std::string lower_normalised(const std::string& text) {
    QString s = QString::fromStdString(foundation::trim_white(text));
    while (s.endsWith('/'))
        s.chop(1);
    return s.toLower().toStdString();
}

// Meant for a result without a status; the fixed sentence covers one that brings no description of
// its own either.
std::string transport_text(const HttpResult& r) {
    return r.transportError.value_or("The answer was not an HTTP response.");
}

// Gives a fragment without capital or full stop, because reconcileTask sets it in parentheses
// inside its own sentence. The switch has no default label, so a compiler that checks enum
// switches can point out a kind added later; a transport failure leaves the switch and uses its
// own description.
QString catalog_failure(const CatalogError& e) {
    switch (e.kind) {
        case CatalogError::Kind::http:
            return QStringLiteral("the gateway answered HTTP %1").arg(e.status);
        case CatalogError::Kind::badURL:
            return QStringLiteral("the endpoint is not a valid URL");
        case CatalogError::Kind::transport:
            break;
    }
    return QString::fromStdString(e.description);
}

QString q(const char* key) {
    return QString::fromLatin1(key);
}

// The revocation outlives whoever signed out: no owner, nobody waits.
foundation::MainTask revoke_detached(std::string key, OrbanthServiceURLs urls, HttpSeam seam) {
    // The parameters are taken by value because the coroutine goes on after its caller has
    // returned: signOut's copy of the key is gone by the time the answer arrives. The answer is
    // awaited only to keep the exchange going to its end, and its result is dropped.
    QFuture<HttpResult> answer = revoke(key, urls, seam);
    co_await answer;
}

}  // namespace

// ---- service addresses ----

OrbanthServiceURLs OrbanthServiceURLs::fromBuild() {
    // The identity service is the publishing site's (the same realm); its
    // address falls back to the site's as the publisher's does.
    QString site = QStringLiteral(VELKOR_PUBLISHER_SITE_URL);
    // The site must be settled before the identity address, which takes it over when the build
    // gives none. The account API has no such fallback and is used as the build gives it.
    if (site.isEmpty()) site = QStringLiteral("https://") + foundation::publishingHost();
    QString identity = QStringLiteral(VELKOR_PUBLISHER_IDENTITY_URL);
    if (identity.isEmpty()) identity = site;
    QString api = QStringLiteral(VELKOR_ACCOUNT_API_URL);
    return {without_trailing_slash(identity), without_trailing_slash(api)};
}

QUrl OrbanthServiceURLs::deviceURL() const {
    return at(identity, "/realms/ochub/protocol/openid-connect/auth/device");
}
QUrl OrbanthServiceURLs::tokenURL() const {
    return at(identity, "/realms/ochub/protocol/openid-connect/token");
}
QUrl OrbanthServiceURLs::mintURL() const {
    return at(accountApi, "/api/v1/account/oc-api-keys/mint-via-token");
}
QUrl OrbanthServiceURLs::creditsURL() const {
    return at(accountApi, "/api/v1/llm/credits/me");
}
QUrl OrbanthServiceURLs::revokeURL() const {
    return at(accountApi, "/api/v1/account/oc-api-keys/revoke-self");
}
// This text is written to the endpoint setting and later compared with it by
// manualEndpointOverridesAccount, so both sides have to come from here.
std::string OrbanthServiceURLs::gatewayEndpoint() const {
    return (accountApi + QStringLiteral("/api/v1/llm")).toStdString();
}

// ---- pure ----

std::string signInFailureMessage(int status, const std::optional<std::string>& error,
                                 const std::optional<std::string>& description) {
    // The service's own description is appended whichever sentence is chosen. The HTTP status
    // appears only when no error name came: 503 with the description "busy" gives "Sign-in failed
    // (HTTP 503). (busy)", while 400 with "invalid_scope" shows no number.
    const std::string suffix =
        description && !description->empty() ? " (" + *description + ")" : std::string();
    // An absent error and an empty one are treated alike, so both fall back to the status.
    const std::string name = error.value_or("");
    std::string message;
    if (name.empty()) {
        message = "Sign-in failed (HTTP " + std::to_string(status) + ").";
    } else if (name == "unauthorized_client" || name == "invalid_client") {
        message = std::string(
                      "Sign-in is not enabled for this app on the Orbanth Commander server, so it "
                      "never got as far as your account. The `") +
                  kClientId +
                  "` client in the ochub realm has to be a public client with the "
                  "device-authorization grant turned on. Nothing you can fix from here; the "
                  "Advanced endpoint below still works.";
    } else if (name == "invalid_request") {
        message =
            "The sign-in server rejected the request as malformed. This is an app or server "
            "configuration problem, not your account.";
    } else if (name == "invalid_scope") {
        message =
            "The sign-in server does not offer the permissions this app asked for. A server "
            "configuration problem.";
    } else if (name == "server_error" || name == "temporarily_unavailable") {
        message = "The sign-in server is having trouble right now. Try again shortly.";
    } else {
        // A name with no sentence of its own is shown as sent: "invalid_grant" gives "Sign-in
        // failed: invalid_grant."
        message = "Sign-in failed: " + name + ".";
    }
    return message + suffix;
}

// On a status outside 2xx the body is read only for its error fields. On success the device code,
// the user code and the address are all required, and the flow cannot go on without any of them.
AccountResult<DeviceAuth> parseDeviceAuth(int status, const QByteArray& data) {
    const QJsonObject o = object_of(data);
    if (status < 200 || status > 299)
        return std::unexpected(AccountError{
            signInFailureMessage(status, text_of(o, "error"), text_of(o, "error_description"))});
    auto device = text_of(o, "device_code");
    auto user = text_of(o, "user_code");
    auto uri = text_of(o, "verification_uri");
    if (!device || !user || !uri)
        return std::unexpected(
            AccountError{"The sign-in service returned an unexpected response."});
    DeviceAuth d;
    d.deviceCode = std::move(*device);
    d.userCode = std::move(*user);
    d.verificationURI = std::move(*uri);
    // The remaining fields are optional. Without them the flow polls every 5 seconds for up to 600
    // seconds and shows the plain address.
    d.verificationURIComplete = text_of(o, "verification_uri_complete");
    d.interval = seconds_of(o, "interval", 5);
    d.expiresIn = seconds_of(o, "expires_in", 600);
    return d;
}

// Reads the body before the status, because the device grant reports a code still waiting for
// approval as an error, normally with HTTP 400. Testing the status first would end the sign-in at
// its first poll.
AccountResult<PollResult> classifyTokenResponse(int status, const QByteArray& data) {
    const QJsonObject o = object_of(data);
    if (auto token = text_of(o, "access_token"); token && !token->empty())
        return PollResult{PollResult::Kind::token, std::move(*token)};
    const std::string err = text_of(o, "error").value_or("");
    if (err == "authorization_pending") return PollResult{PollResult::Kind::pending, {}};
    if (err == "slow_down") return PollResult{PollResult::Kind::slowDown, {}};
    if (err == "access_denied") return PollResult{PollResult::Kind::denied, {}};
    if (err == "expired_token") return PollResult{PollResult::Kind::expired, {}};
    // Only error names not handled above get here, so a 400 with "authorization_pending" has
    // already returned as pending. An empty name is passed on as absent.
    if (status < 200 || status > 299)
        return std::unexpected(AccountError{signInFailureMessage(
            status, err.empty() ? std::nullopt : std::optional(err),
            text_of(o, "error_description"))});
    // A 2xx answer with neither a token nor one of the four known errors counts as not yet
    // approved. The polling goes on, and the deadline in runFlow bounds it.
    return PollResult{PollResult::Kind::pending, {}};
}

// The key is the only field required; the others stay absent when missing or of the wrong type.
// Its prefix is not tested here but in runFlow, before anything is stored.
AccountResult<MintedKey> parseMintedKey(const QJsonObject& answer) {
    auto key = text_of(answer, "api_key");
    if (!key) return std::unexpected(AccountError{"The gateway did not return a key."});
    return MintedKey{std::move(*key), text_of(answer, "email"), text_of(answer, "tier"),
                     number_of(answer, "credits_remaining")};
}

// A body that is no JSON object gives two absent values, not an error, which refreshStatus then
// shows as no known credit.
AccountCredits parseCredits(const QByteArray& data) {
    const QJsonObject o = object_of(data);
    return {number_of(o, "credits_remaining"), text_of(o, "tier")};
}

// Asks for a key that expires after 90 days and may do two things: run inference and read the
// model list, which reconcileTask fetches with this key.
QJsonObject mintRequestBody() {
    return QJsonObject{{"name", QString::fromLatin1(kClientId)},
                       {"expires_in_days", 90},
                       {"permissions", QJsonArray{"llm:inference", "llm:models"}}};
}

// The body and the time limit travel beside the QNetworkRequest because it has no place for a
// body; exchange() puts them together again. Without a bearer no Authorization header is set at
// all.
AccountRequest jsonRequest(const QUrl& url, const QJsonObject& json,
                           const std::optional<std::string>& bearer, double timeout,
                           const HttpSeam& seam) {
    AccountRequest r;
    r.request = foundation::http_request(url, seam);
    r.request.setRawHeader("Content-Type", "application/json");
    r.request.setRawHeader("Accept", "application/json");
    if (bearer) r.request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + *bearer));
    r.body = QJsonDocument(json).toJson(QJsonDocument::Compact);
    r.timeout = timeout;
    return r;
}

AccountRequest mintRequest(const std::string& accessToken, const OrbanthServiceURLs& urls,
                           const HttpSeam& seam) {
    // The access token serves as the bearer here, and only here; requests after this one carry the
    // minted key.
    return jsonRequest(urls.mintURL(), mintRequestBody(), accessToken, kMintTimeout, seam);
}

// The map is walked in name order, so the poll body is client_id, then device_code, then
// grant_type, whatever order the caller wrote. A space becomes %20, not "+": the scope goes out as
// "openid%20profile%20email". In the same way "a&b" becomes "a%26b" and cannot be taken for a
// second field.
QByteArray formEncode(const std::map<std::string, std::string>& fields) {
    auto encode = [](const std::string& text) {
        QByteArray out;
        const QString s = QString::fromStdString(text);
        for (auto it = s.cbegin(); it != s.cend();) {
            // One code point at a time, so that a letter outside the BMP stays whole.
            char32_t cp = it->unicode();
            qsizetype width = 1;
            // A character outside the BMP takes two UTF-16 units. Both are needed to classify it,
            // and both are skipped together below; encoding them one by one would not give its
            // four UTF-8 bytes.
            if (it->isHighSurrogate() && it + 1 != s.cend() && (it + 1)->isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(*it, *(it + 1));
                width = 2;
            }
            const QByteArray utf8 = QString(it, width).toUtf8();
            it += width;
            const bool plain = QChar::isLetterOrNumber(cp) || cp == '-' || cp == '.' ||
                               cp == '_' || cp == '~';
            if (plain) {
                out += utf8;
                continue;
            }
            for (char byte : utf8) {
                static const char hex[] = "0123456789ABCDEF";
                // char may be signed, in which case a byte above 0x7F would be negative and its
                // shift would index before the table. As unsigned, 0x26 splits into 2 and 6 and
                // gives "%26".
                const auto b = static_cast<unsigned char>(byte);
                out += '%';
                out += hex[b >> 4];
                out += hex[b & 0xF];
            }
        }
        return out;
    };
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty()) body += '&';
        body += encode(name) + '=' + encode(value);
    }
    return body;
}

bool isSignedInGateway(const std::string& endpoint, const std::string& gatewayEndpoint) {
    return lower_normalised(endpoint) == lower_normalised(gatewayEndpoint);
}

bool isOpenableVerificationURL(const std::string& text) {
    // QUrl lower-cases the scheme while parsing, so "HTTPS" passes the comparison as well. An
    // https address with only a path is valid as a URL and is stopped by the host test.
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// ---- requests ----

AccountRequest formRequest(const QUrl& url, const QByteArray& body,
                           const std::optional<std::string>& bearer, const HttpSeam& seam) {
    // Always uses the sign-in limit: the device code request and the token polls are what goes out
    // as a form. Neither has a credential yet, so runFlow passes no bearer.
    AccountRequest r;
    r.request = foundation::http_request(url, seam);
    r.request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    r.request.setRawHeader("Accept", "application/json");
    if (bearer) r.request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + *bearer));
    r.body = body;
    r.timeout = kSignInTimeout;
    return r;
}

// Sends POST whatever the request, so a GET, such as the one for the credits, has to call
// http_exchange itself.
QFuture<HttpResult> exchange(const AccountRequest& request, const HttpSeam& seam) {
    return foundation::http_exchange(seam, request.request, "POST", request.body,
                                           request.timeout, kBodyCap);
}

// No status means that no HTTP answer came, which is told in the transport's words. A 2xx body
// that is no JSON object still succeeds as an empty one; for the minting, parseMintedKey then
// reports the missing key.
AccountResult<QJsonObject> sendResult(const HttpResult& r) {
    if (!r.status) return std::unexpected(AccountError{transport_text(r)});
    if (*r.status < 200 || *r.status > 299)
        return std::unexpected(
            AccountError{"Request failed (HTTP " + std::to_string(*r.status) + ")."});
    return object_of(r.body);
}

QFuture<AccountResult<AccountCredits>> fetchCredits(const std::string& key,
                                                    const OrbanthServiceURLs& urls,
                                                    const HttpSeam& seam) {
    QNetworkRequest request = foundation::http_request(urls.creditsURL(), seam);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + key));
    // The continuation captures nothing and touches no model state, so it does not depend on the
    // arguments or on the model still being there when the answer comes.
    return foundation::http_exchange(seam, request, "GET", QByteArray(), kAccountTimeout,
                                           kBodyCap)
        .then([](const HttpResult& r) -> AccountResult<AccountCredits> {
            // The status is not looked at: a 401 body without figures clears the credit.
            if (!r.status) return std::unexpected(AccountError{transport_text(r)});
            return parseCredits(r.body);
        });
}

QFuture<HttpResult> revoke(const std::string& key, const OrbanthServiceURLs& urls,
                           const HttpSeam& seam) {
    // The key authorises its own revocation as the bearer, so the body is just an empty object.
    return exchange(jsonRequest(urls.revokeURL(), QJsonObject(), key, kAccountTimeout, seam),
                    seam);
}

// ---- the model ----

namespace {

// A function-local static is built on first use, so there is no initialisation order to depend on.
// An empty optional means that the build's addresses apply.
std::optional<OrbanthAccountSeams>& installedAccountSeams() {
    static std::optional<OrbanthAccountSeams> seams;
    return seams;
}

}  // namespace

// Affects only models made afterwards: a model copies its seams on construction and keeps them.
void installAccountSeams(std::optional<OrbanthAccountSeams> seams) {
    installedAccountSeams() = std::move(seams);
}

OrbanthAccountSeams defaultAccountSeams() {
    // Returns a copy. The argument of value_or is evaluated in either case, so the build's
    // addresses are worked out even when other seams are installed.
    return installedAccountSeams().value_or(OrbanthAccountSeams{});
}

OrbanthAccountModel::OrbanthAccountModel(QObject* parent)
    : OrbanthAccountModel(defaultAccountSeams(), parent) {}

OrbanthAccountModel::OrbanthAccountModel(OrbanthAccountSeams seams, QObject* parent)
    : QObject(parent), seams_(std::move(seams)) {
    // The email and the tier come from the settings without regard to the signed-in state, which
    // is then worked out separately from the setting and the key.
    const auto& d = foundation::app_defaults();
    if (auto e = d.stringValue(q(kEmailKey))) email_ = e->toStdString();
    if (auto t = d.stringValue(q(kTierKey))) tier_ = t->toStdString();
    restoreSignedIn();
    // The key's first read may answer later (a locked keyring): the state
    // follows it, as it follows a key stored or removed elsewhere.
    connect(&foundation::NotificationCenter::shared(), &foundation::NotificationCenter::posted,
            this, [this](const QString& name) {
                // While busy the notification is passed over: the flow stores the key before it
                // writes the signed-in setting, and sets the state itself once both are in place.
                // With this as the context object, the connection ends with the model.
                if (name == QLatin1String(foundation::notification::keychainItemChanged) &&
                    !busy_)
                    restoreSignedIn();
            });
}

OrbanthAccountModel::~OrbanthAccountModel() {
    // The flow is cancelled before its request, so that the end of the request finds a flow that
    // no longer goes on to use this object.
    flow_.cancel();
    if (inFlight_.isRunning()) inFlight_.cancel();
}

// Both halves are needed. The setting alone may stand for a key that has been removed, and a key
// alone need not come from an account sign-in.
void OrbanthAccountModel::restoreSignedIn() {
    setSignedIn(foundation::app_defaults().boolValue(q(kSignedInKey)) &&
                item().knownValue().has_value());
}

bool OrbanthAccountModel::manualEndpointOverridesAccount() const {
    // The endpoint is read from the settings at each call, and no signal of this class announces a
    // change to it. While signed out the answer is false, whatever the endpoint.
    return signedIn_ &&
           !isSignedInGateway(foundation::app_defaults().utf8Value(VantorelConfig::kEndpointKey),
                              seams_.urls.gatewayEndpoint());
}

void OrbanthAccountModel::startSignIn() {
    // Busy lasts beyond the approval, through the model list and the connection test, so a second
    // sign-in cannot start until the first has finished with the settings.
    if (busy_) return;
    setBusy(true);
    setError(std::nullopt);
    setUserCode(std::nullopt);
    setVerificationURL(std::nullopt);
    flow_ = runFlow();
}

// Leaves the error, the account and the settings alone. Once the flow has stored the key,
// cancelling therefore does not sign out; it only ends the wait for the model list or the test,
// which run as tasks of their own.
void OrbanthAccountModel::cancel() {
    flow_.cancel();
    flow_ = {};
    if (inFlight_.isRunning()) inFlight_.cancel();
    setBusy(false);
    setUserCode(std::nullopt);
    setVerificationURL(std::nullopt);
}

QFuture<HttpResult> OrbanthAccountModel::track(QFuture<HttpResult> f) {
    // Copies of a QFuture share one state, so cancelling the kept copy reaches the request the
    // flow is awaiting. One slot is enough because the flow sends its requests one after another;
    // the list, the test and the credits do not pass through here.
    inFlight_ = f;
    return f;
}

void OrbanthAccountModel::failFlow(std::string message) {
    // A cancelled flow never gets here: it ends at its next resume.
    setError(std::move(message));
    // Cleared after the error is set, so whoever reacts to busyChanged already finds the reason.
    setBusy(false);
}

// Until the key is stored, a failure leaves the keychain and the settings as they were. Afterwards
// nothing calls failFlow any more: a failed model list or connection test is shown in its own
// field and the account stays signed in.
foundation::MainTask OrbanthAccountModel::runFlow() {
    const HttpSeam seam = seams_.http;
    const OrbanthServiceURLs urls = seams_.urls;
    // The same clock drives the delays and the deadline, so a scheduler supplied through the seam
    // governs both and they cannot drift apart.
    foundation::Scheduler& clock = seam.scheduler ? *seam.scheduler : foundation::app_scheduler();

    // 1: the device code.
    QFuture<HttpResult> deviceAnswer = track(exchange(
        formRequest(urls.deviceURL(), formEncode({{"client_id", kClientId}, {"scope", kScope}}),
                    std::nullopt, seam),
        seam));
    const HttpResult deviceReply = co_await deviceAnswer;
    if (!deviceReply.status) co_return failFlow(transport_text(deviceReply));
    auto device = parseDeviceAuth(*deviceReply.status, deviceReply.body);
    if (!device) co_return failFlow(device.error().message);

    // The code and the address are published before the browser is tried, so the user can go on by
    // hand if no page opens. The complete address is preferred because it already carries the
    // code.
    setUserCode(device->userCode);
    setVerificationURL(device->verificationURIComplete.value_or(device->verificationURI));
    // The test guards only the automatic opening; an address that fails it is still published as a
    // property and the polling goes on.
    if (isOpenableVerificationURL(*verificationURL_))
        foundation::openUrl(QUrl(QString::fromStdString(*verificationURL_), QUrl::StrictMode));

    // 2: the token, at the service's pace; the first poll one interval after the code.
    const double deadline = clock.uptime() + device->expiresIn;
    // Used only in messages, rounded down but at least 1: 600 seconds give 10, 90 give 1 and 30
    // also give 1.
    const int minutes = std::max(1, device->expiresIn / 60);
    // An interval of zero or less would make the loop poll without a pause, so one second is the
    // least.
    double interval = std::max(1, device->interval);
    std::string accessToken;
    while (accessToken.empty()) {
        co_await foundation::delay(interval, clock);
        // Tested after the wait and before the request, so no poll goes out once the code has run
        // out. A code valid for 600 seconds may still be polled at exactly 600.
        if (clock.uptime() > deadline)
            co_return failFlow("Sign-in timed out after " + std::to_string(minutes) +
                               " minutes without approval. Start again and approve the code in "
                               "the browser.");
        QFuture<HttpResult> pollAnswer = track(exchange(
            formRequest(urls.tokenURL(),
                        formEncode({{"client_id", kClientId},
                                    {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                    {"device_code", device->deviceCode}}),
                        std::nullopt, seam),
            seam));
        const HttpResult pollReply = co_await pollAnswer;
        if (!pollReply.status) co_return failFlow(transport_text(pollReply));
        auto poll = classifyTokenResponse(*pollReply.status, pollReply.body);
        if (!poll) co_return failFlow(poll.error().message);
        switch (poll->kind) {
            case PollResult::Kind::pending:
                break;
            case PollResult::Kind::slowDown:
                // The longer pace stays for the rest of the flow and adds up: from 5 seconds, two
                // such answers lead to 15.
                interval += 5;
                break;
            case PollResult::Kind::denied:
                co_return failFlow(
                    "The sign-in was declined in the browser. Nothing changed here.");
            case PollResult::Kind::expired:
                co_return failFlow(
                    "The sign-in code expired before it was approved. Start again and approve "
                    "it within " +
                    std::to_string(minutes) + " minutes.");
            case PollResult::Kind::token:
                accessToken = std::move(poll->accessToken);
                break;
        }
    }

    // 3: the access token spent once, on the gateway key.
    QFuture<HttpResult> mintAnswer = track(exchange(mintRequest(accessToken, urls, seam), seam));
    // The request already holds its own copy in the Authorization header, so the local one can go
    // before the wait.
    accessToken.clear();
    const HttpResult mintReply = co_await mintAnswer;
    auto answer = sendResult(mintReply);
    if (!answer) co_return failFlow(answer.error().message);
    auto minted = parseMintedKey(*answer);
    if (!minted) co_return failFlow(minted.error().message);
    // Compared as the service sent it: white space in front fails the test, while white space at
    // the end passes and is trimmed below.
    if (!minted->apiKey.starts_with(kKeyPrefix))
        co_return failFlow("The gateway returned an unexpected key.");

    // 4: the key first. A key the keyring did not take would be live at the
    // service and lost here, so it is revoked at once and nothing else changes.
    auto& keychain = item();
    const std::string key = foundation::trim_white(minted->apiKey);
    // Reading the key back catches a store that reports success without holding the value. The
    // comparison uses the trimmed text, which is also what was stored.
    if (!keychain.set(key) || keychain.value() != key) {
        revoke_detached(key, urls, seam);
        co_return failFlow("The key could not be stored in the keyring. Nothing changed here.");
    }
    auto& d = foundation::app_defaults();
    // The endpoint has to be in the settings before step 5, since the list and the test read it
    // from there, not from this flow.
    d.setValue(q(VantorelConfig::kEndpointKey), QString::fromStdString(urls.gatewayEndpoint()));
    d.setValue(q(kSignedInKey), true);
    if (minted->email) {
        d.setValue(q(kEmailKey), QString::fromStdString(*minted->email));
        setEmail(minted->email);
    }
    if (minted->tier) {
        d.setValue(q(kTierKey), QString::fromStdString(*minted->tier));
        setTier(minted->tier);
    }
    setCredits(minted->creditsRemaining);
    setSignedIn(true);
    setUserCode(std::nullopt);
    setVerificationURL(std::nullopt);

    // 5: the model the account serves, then the connection test.
    QFuture<void> reconciled = startReconcile();
    co_await reconciled;
    QFuture<void> probed = startProbe();
    co_await probed;
    setBusy(false);
}

QFuture<void> OrbanthAccountModel::startReconcile() {
    // A caller that finds a run in progress gets a future that is already finished and does not
    // wait for that run.
    if (reconcilingModel_) return QtFuture::makeReadyFuture();
    // Set before the task is started, so a further call made while it waits for the keyring is
    // turned away. The promise is shared with the coroutine, which keeps it alive after this
    // function returns.
    setReconciling(true);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> out = done->future();
    reconcileTask(done);
    return out;
}

foundation::MainTask OrbanthAccountModel::reconcileTask(std::shared_ptr<QPromise<void>> done) {
    // Awaited, never waited on: a locked keyring keeps the list reading (the
    // section shows it) until the keyring answers.
    const std::optional<std::string> key = co_await item().valueLater();
    // The settings are read once the keyring has answered, so a change made during that wait still
    // counts. The configured id is fixed before the fetch and is the one matched against the page.
    const auto& d = foundation::app_defaults();
    const std::string endpoint = d.utf8Value(VantorelConfig::kEndpointKey);
    const std::string configured = d.utf8Value(VantorelConfig::kModelKey);
    QFuture<CatalogFetch> fetch = VantorelModelCatalog::fetchPage(endpoint, key, seams_.http);
    const CatalogFetch page = co_await fetch;
    if (page) {
        // The list goes first, so whoever reacts to the resolution and offers a choice already
        // finds the models it belongs to.
        setServedModels(page->models);
        VantorelModelResolution resolution = VantorelModelReconciler::resolve(configured, *page);
        // Only an adopted id is written back. With several candidates, none served or no model
        // configured, the setting stays as it is until selectModel is called.
        if (const auto* adopted = std::get_if<VantorelModelResolution::Adopted>(&resolution.value))
            foundation::app_defaults().setValue(q(VantorelConfig::kModelKey),
                                                QString::fromStdString(adopted->to));
        setModelResolution(std::move(resolution));
    } else {
        // A list from an earlier run is dropped, so it cannot pass for what the current endpoint
        // serves. With HTTP 404 the reason ends in "(the gateway answered HTTP 404)."
        setServedModels({});
        setModelResolution(VantorelModelResolution{VantorelModelResolution::Undetermined{
            "Vantorel could not read the model list from your account (" +
            catalog_failure(page.error()).toStdString() + ")."}});
    }
    // Lowered before the promise finishes: whoever awaited it may start the next run at once
    // without being turned away.
    setReconciling(false);
    done->finish();
}

QFuture<void> OrbanthAccountModel::startProbe() {
    if (probing_) return QtFuture::makeReadyFuture();
    setProbing(true);
    // The earlier outcome is removed at the start, so a result for another model or endpoint does
    // not stand beside the running test.
    setProbeOutcome(std::nullopt);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> out = done->future();
    probeTask(done);
    return out;
}

foundation::MainTask OrbanthAccountModel::probeTask(std::shared_ptr<QPromise<void>> done) {
    // As the list: probing shows while the keyring has not answered.
    const std::optional<std::string> key = co_await item().valueLater();
    // The endpoint and the model are read only now, after the keyring's answer, so the test uses
    // what the settings hold at this moment.
    const auto& d = foundation::app_defaults();
    QFuture<assistant::VantorelProbeOutcome> run =
        assistant::VantorelConnectionProbe::run(d.utf8Value(VantorelConfig::kEndpointKey),
                                                       d.utf8Value(VantorelConfig::kModelKey),
                                                       key, seams_.http);
    auto outcome = co_await run;
    setProbeOutcome(std::move(outcome));
    setProbing(false);
    done->finish();
}

foundation::MainTask OrbanthAccountModel::reconcileModel() {
    QFuture<void> done = startReconcile();
    co_await done;
}

foundation::MainTask OrbanthAccountModel::runProbe() {
    QFuture<void> done = startProbe();
    co_await done;
}

foundation::MainTask OrbanthAccountModel::useAccountGateway() {
    // Replaces an endpoint set by hand. It has to be written before reconciling, which fetches the
    // list from whatever endpoint the settings hold.
    foundation::app_defaults().setValue(q(VantorelConfig::kEndpointKey),
                                        QString::fromStdString(seams_.urls.gatewayEndpoint()));
    QFuture<void> reconciled = startReconcile();
    co_await reconciled;
    QFuture<void> probed = startProbe();
    co_await probed;
}

// Takes the id as served without asking the gateway again; the resolution set here replaces the
// chooser, and the connection test shows whether the model works. The id is taken by value because
// the coroutine may outlive the caller's string.
foundation::MainTask OrbanthAccountModel::selectModel(std::string id) {
    foundation::app_defaults().setValue(q(VantorelConfig::kModelKey), QString::fromStdString(id));
    setModelResolution(VantorelModelResolution{VantorelModelResolution::Served{id}});
    QFuture<void> probed = startProbe();
    co_await probed;
}

foundation::MainTask OrbanthAccountModel::refreshStatus() {
    // The key once the keyring has answered: asked while it is locked, the
    // figures come when it answers, not as "signed out".
    const std::optional<std::string> key = co_await item().valueLater();
    // Worked out again after the wait, because the answer given at construction may have come
    // before the keyring's.
    restoreSignedIn();
    if (!signedIn_ || !key) {
        setCredits(std::nullopt);
        co_return;
    }
    QFuture<AccountResult<AccountCredits>> answer = fetchCredits(*key, seams_.urls, seams_.http);
    const auto result = co_await answer;
    // When no answer came, the figures already shown are kept.
    if (!result) co_return;
    // An absent credit clears the shown one, whereas an absent tier below keeps the last known. A
    // 401 without figures therefore empties the credit and leaves the tier.
    setCredits(result->credits);
    if (result->tier) {
        foundation::app_defaults().setValue(q(kTierKey), QString::fromStdString(*result->tier));
        setTier(result->tier);
    }
}

void OrbanthAccountModel::signOut() {
    auto& keychain = item();
    // Read before the item is deleted, since the revocation at the end needs the key as its
    // bearer.
    const std::optional<std::string> key = keychain.value();
    // The flow is stopped before anything is removed; one left running could store a new key and
    // sign in again after this. The endpoint and the chosen model stay in the settings.
    flow_.cancel();
    if (inFlight_.isRunning()) inFlight_.cancel();
    keychain.deleteItem();
    auto& d = foundation::app_defaults();
    d.setValue(q(kSignedInKey), false);
    d.remove(q(kEmailKey));
    d.remove(q(kTierKey));
    setSignedIn(false);
    setEmail(std::nullopt);
    setTier(std::nullopt);
    setCredits(std::nullopt);
    setBusy(false);
    setUserCode(std::nullopt);
    setVerificationURL(std::nullopt);
    setProbeOutcome(std::nullopt);
    setModelResolution(std::nullopt);
    setServedModels({});
    // Sent last, when everything here is already cleared, so signing out does not depend on the
    // service being reachable.
    if (key) revoke_detached(*key, seams_.urls, seams_.http);
}

// ---- published values ----

namespace {
// An absent value and an empty one look the same to QML; C++ callers that need the difference use
// the accessors returning an optional.
QString text_or_empty(const std::optional<std::string>& v) {
    return v ? QString::fromStdString(*v) : QString();
}
}  // namespace

QString OrbanthAccountModel::userCodeText() const {
    return text_or_empty(userCode_);
}
QString OrbanthAccountModel::verificationURLText() const {
    return text_or_empty(verificationURL_);
}
QString OrbanthAccountModel::emailText() const {
    return text_or_empty(email_);
}
QString OrbanthAccountModel::tierText() const {
    return text_or_empty(tier_);
}
QVariant OrbanthAccountModel::creditsValue() const {
    // An invalid QVariant stands for an unknown credit, so a balance of 0 remains a value of its
    // own.
    return credits_ ? QVariant(*credits_) : QVariant();
}
QString OrbanthAccountModel::errorText() const {
    return text_or_empty(error_);
}

// The field is changed before the signal, so a slot reads the new value, and setting an equal
// value emits nothing. Each type used here needs operator==, which is why the result structs
// declare one. A type with a comma in its template arguments would need an alias first, because
// the preprocessor splits arguments there.
#define VELKOR_ACCOUNT_SETTER(Name, Type, field, signal) \
    void OrbanthAccountModel::Name(Type v) {             \
        if (field == v) return;                          \
        field = std::move(v);                            \
        emit signal();                                   \
    }
VELKOR_ACCOUNT_SETTER(setBusy, bool, busy_, busyChanged)
VELKOR_ACCOUNT_SETTER(setUserCode, std::optional<std::string>, userCode_, userCodeChanged)
VELKOR_ACCOUNT_SETTER(setVerificationURL, std::optional<std::string>, verificationURL_,
                      verificationURLChanged)
VELKOR_ACCOUNT_SETTER(setSignedIn, bool, signedIn_, signedInChanged)
VELKOR_ACCOUNT_SETTER(setEmail, std::optional<std::string>, email_, emailChanged)
VELKOR_ACCOUNT_SETTER(setTier, std::optional<std::string>, tier_, tierChanged)
VELKOR_ACCOUNT_SETTER(setCredits, std::optional<double>, credits_, creditsChanged)
VELKOR_ACCOUNT_SETTER(setError, std::optional<std::string>, error_, errorChanged)
VELKOR_ACCOUNT_SETTER(setProbing, bool, probing_, probingChanged)
VELKOR_ACCOUNT_SETTER(setReconciling, bool, reconcilingModel_, reconcilingModelChanged)
VELKOR_ACCOUNT_SETTER(setProbeOutcome, std::optional<assistant::VantorelProbeOutcome>,
                      probeOutcome_, probeOutcomeChanged)
VELKOR_ACCOUNT_SETTER(setModelResolution, std::optional<VantorelModelResolution>,
                      modelResolution_, modelResolutionChanged)
VELKOR_ACCOUNT_SETTER(setServedModels, std::vector<VantorelGatewayModel>, servedModels_,
                      servedModelsChanged)
#undef VELKOR_ACCOUNT_SETTER

}  // namespace velkor::account
