// The publishing-site session of the store: browser sign-in with PKCE, the
// redirect, the token requests, the single-flight refresh, restoring and
// signing out. Secrets (tokens, the code, the verifier) stay in memory and
// in the keyring; every log line and message here is built without them.

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <array>

#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/publisher/publisher_store.hpp"

#include "publisher_request.hpp"
#include "store_task.hpp"

namespace velkor::publisher {

namespace {

using foundation::JSONValue;
namespace Keychain = foundation::KeychainStore;

// Account names under which the keyring keeps the session. Changing one makes sessions stored
// under the old name unreadable at the next start-up.
constexpr const char* kIdAccount = "keycloak_id";
constexpr const char* kAccessAccount = "publisher_access_token";
constexpr const char* kRefreshAccount = "publisher_refresh_token";
constexpr double kTokenTimeout = 60;     // seconds a token request may take
constexpr double kRefreshThreshold = 60;  // refresh with fewer seconds left

// A keyring failure as text: the store's domain and code, never a value.
std::string keychainText(const foundation::KeychainError& e) {
    return std::string(foundation::KeychainError::domain) + " error " + std::to_string(e.code);
}

// The URL alphabet uses '-' and '_' in place of '+' and '/', and the padding is dropped, so the
// result can stand in a query without escaping.
std::string base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

// Gives nullptr for a missing key and for a value of another type alike. The pointer reaches into
// the object, so it lasts no longer than the object does.
const std::string* textOf(const JSONObject& o, const char* key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : std::get_if<std::string>(&it->second.value);
}

const double* numberOf(const JSONObject& o, const char* key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : std::get_if<double>(&it->second.value);
}

// Treats an empty string as absent, so an empty token or user id in a reply cannot replace a good
// one or count as signed in.
std::optional<std::string> nonEmptyText(const JSONObject& o, const char* key) {
    const std::string* s = textOf(o, key);
    return s && !s->empty() ? std::optional(*s) : std::nullopt;
}

// The name claim is a fallback for when preferred_username is missing or not text; an empty
// preferred_username still wins.
std::pair<OptionalText, OptionalText> accountOf(const JSONObject& claims) {
    OptionalText name, email;
    if (const auto* s = textOf(claims, "preferred_username"))
        name = *s;
    else if (const auto* n = textOf(claims, "name"))
        name = *n;
    if (const auto* e = textOf(claims, "email")) email = *e;
    return {name, email};
}

// The claims segment's JSON text, or why it has none: `std::nullopt` for a
// token whose shape or Base64 is wrong.
std::optional<QByteArray> claimsText(const std::string& token) {
    // Empty pieces are dropped before counting, so a token with an empty signature, "h.p.", still
    // yields two pieces and its claims are read from the second.
    const QList<QByteArray> pieces =
        QByteArray::fromStdString(token).split('.');
    QList<QByteArray> kept;
    for (const QByteArray& p : pieces)
        if (!p.isEmpty()) kept.push_back(p);
    if (kept.size() < 2) return std::nullopt;
    QByteArray b64 = kept[1];
    b64.replace('-', '+').replace('_', '/');
    // Tokens come without padding, and this restores it: a segment of 10 characters leaves 2 over
    // a multiple of 4 and gets two '=' to reach 12.
    while (b64.size() % 4)
        b64.append('=');
    // Decoding stops at a bad character instead of skipping it, so a damaged segment becomes
    // nullopt and not altered text.
    auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

}  // namespace

// Appends to the configured path, so an identity service under a base path works: "/sso" gives
// "/sso/realms/ochub/...". The configured path must not end in a slash, or the result has two in a
// row.
QUrl PublisherStore::authorizationEndpoint() const {
    QUrl u = config_.identityURL;
    u.setPath(u.path() + QStringLiteral("/realms/ochub/protocol/openid-connect/auth"));
    return u;
}

QUrl PublisherStore::tokenEndpoint() const {
    QUrl u = config_.identityURL;
    u.setPath(u.path() + QStringLiteral("/realms/ochub/protocol/openid-connect/token"));
    return u;
}

// Wall-clock time, because the expiry is saved and compared again after a restart, and is also set
// from the token's exp claim.
double PublisherStore::now() const {
    return scheduler_->wallSeconds();
}

// Eight 32-bit words from the system generator make 32 bytes, which encode to 43 characters
// without padding. That is the shortest verifier PKCE allows, so fewer words would get sign-ins
// refused. startLogin uses the same generator for the state.
std::string PublisherStore::generateCodeVerifier() {
    std::array<quint32, 8> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return base64Url(QByteArray(reinterpret_cast<const char*>(words.data()), 32));
}

// Hashes the verifier's encoded text, not the 32 bytes behind it, as the S256 method requires. The
// service repeats this on the verifier sent with the code, so both sides must start from the same
// characters.
std::string PublisherStore::computeCodeChallenge(const std::string& verifier) {
    return base64Url(
        QCryptographicHash::hash(QByteArray::fromStdString(verifier), QCryptographicHash::Sha256));
}

// A malformed token, invalid JSON and JSON that is not an object all give nullopt.
// exchangeCodeForToken works from claimsText directly because it reports invalid JSON with a
// message of its own.
std::optional<JSONObject> PublisherStore::decodeJWTClaims(const std::string& token) {
    const auto text = claimsText(token);
    if (!text) return std::nullopt;
    auto v = JSONValue::decode(text->toStdString());
    if (!v) return std::nullopt;
    if (auto* o = std::get_if<JSONObject>(&v->value)) return std::move(*o);
    return std::nullopt;
}

// Judges by substrings, with case counted. The 403 test comes first and wins: "HTTP 401" means a
// dead session, while "403 unauthorized" does not, since a refused permission is not cured by
// signing in again.
bool PublisherStore::isSessionDead(const std::string& text) {
    if (text.find("403") != std::string::npos) return false;
    for (const char* sign : {"401", "Authentication failed", "unauthorized", "Not authenticated"})
        if (text.find(sign) != std::string::npos) return true;
    return false;
}

void PublisherStore::setAccount(OptionalText name, OptionalText email) {
    assign(accountName_, std::move(name), &PublisherStore::accountNameChanged);
    assign(accountEmail_, std::move(email), &PublisherStore::accountEmailChanged);
}

// Without a token, or with one whose claims cannot be read, the account shown stays as it was.
// Readable claims replace both fields, and a claim that is missing empties its field.
void PublisherStore::updateAccountInfo() {
    if (!accessToken_) return;
    const auto claims = decodeJWTClaims(*accessToken_);
    if (!claims) return;
    auto [name, email] = accountOf(*claims);
    setAccount(std::move(name), std::move(email));
}

// Turns a lifetime into a moment: 300 seconds received at 1000 are kept as 1300. The saved copy
// lets applyStoredSession know the expiry after a restart without reading the token.
void PublisherStore::storeExpiry(double expiresIn) {
    tokenExpiry_ = now() + expiresIn;
    foundation::app_defaults().setValue(expiryKey, *tokenExpiry_);
}

void PublisherStore::failSignIn(std::string message) {
    setAuthState(AuthState::failed(std::move(message)));
}

void PublisherStore::startLogin() {
    const std::string verifier = generateCodeVerifier();
    // Returned unchanged by the identity service: only our own redirect matches it.
    const std::string state = generateCodeVerifier();
    // Both are kept until the redirect returns. A second startLogin overwrites them, so a redirect
    // from the earlier browser page no longer matches and is ignored.
    pendingCodeVerifier_ = verifier;
    pendingState_ = state;
    QUrl url = authorizationEndpoint();
    QUrlQuery query;
    const std::pair<const char*, std::string> items[] = {
        {"response_type", "code"},
        {"client_id", clientId},
        {"redirect_uri", redirectURI},
        {"scope", "openid profile email"},
        {"code_challenge", computeCodeChallenge(verifier)},
        {"code_challenge_method", "S256"},
        {"state", state},
    };
    for (const auto& [key, value] : items)
        query.addQueryItem(QString::fromLatin1(key), QString::fromStdString(value));
    url.setQuery(query);
    // An identity URL that is not https or has no host is refused before the browser opens. The
    // pending values are cleared first, so a later callback finds no sign-in to complete.
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
        pendingCodeVerifier_.reset();
        pendingState_.reset();
        failSignIn("Failed to build authorization URL");
        return;
    }
    foundation::openUrl(url);
}

// Checks run from the URL's shape to the pending sign-in to the state, and the code goes on to
// exchangeCodeForToken when all of them hold.
void PublisherStore::handleAuthCallback(const QUrl& url) {
    const QUrlQuery query(url);
    std::optional<QString> code;
    // The first code parameter counts if there are several. An empty one is turned down below just
    // like a missing one.
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
        if (name == QStringLiteral("code")) {
            code = value;
            break;
        }
    if (!url.isValid() || url.scheme() != QStringLiteral("velkorstudio") || !url.hasQuery() ||
        !code || code->isEmpty()) {
        failSignIn("No authorization code received");
        return;
    }
    if (!pendingCodeVerifier_) {
        failSignIn("No pending login session");
        return;
    }
    // Any program may open a "velkorstudio:" URL: only the registered redirect
    // carrying this sign-in's state may use up the verifier.
    const bool ours = url.host() == QStringLiteral("auth") &&
                      url.path() == QStringLiteral("/callback") && pendingState_ &&
                      query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) ==
                          QString::fromStdString(*pendingState_);
    // Returns without touching the pending values or the auth state, so the genuine redirect can
    // still complete the sign-in afterwards.
    if (!ours) {
        foundation::AppLog::info("Ignored a sign-in callback that does not match the pending sign-in");
        return;
    }
    // Taken out and cleared before the exchange starts, which makes the verifier good for one use:
    // the same callback delivered twice stops the second time at the missing verifier.
    std::string verifier = std::move(*pendingCodeVerifier_);
    pendingCodeVerifier_.reset();
    pendingState_.reset();
    exchangeCodeForToken(code->toStdString(), std::move(verifier));
}

QFuture<PublisherStore::TokenReply> PublisherStore::postTokenForm(
    const std::vector<std::pair<std::string, std::string>>& form) {
    // No redirect is followed, so the form (the code, the verifier) goes to this host only.
    QNetworkRequest request = publisherRequest(tokenEndpoint(), config_.extraCaCertificates);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // In milliseconds, and counted from the last progress: a server that sends a byte now and then
    // would keep resetting it. The scheduler's timer below bounds the request as a whole.
    request.setTransferTimeout(int(kTokenTimeout * 1000));
    QByteArray body;
    // Values are percent-encoded because '+', '&' and '=' have meanings in a form: a token
    // containing '+' would otherwise arrive with a space. Keys go in as they are, so they must be
    // plain names.
    for (const auto& [key, value] : form) {
        if (!body.isEmpty()) body += '&';
        body += QByteArray::fromStdString(key) + '=' +
                QUrl::toPercentEncoding(QString::fromStdString(value));
    }
    auto promise = std::make_shared<QPromise<TokenReply>>();
    promise->start();
    QNetworkReply* reply = network_->post(request, body);
    // The QPointer covers a reply deleted before the timer fires. abort() makes the reply emit
    // finished, so the handler below settles the promise for a time-out too, as a transport error.
    const foundation::TimerId limit = scheduler_->after(kTokenTimeout, [reply = QPointer(reply)] {
        if (reply && reply->isRunning()) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, promise, limit] {
        scheduler_->cancel(limit);
        reply->deleteLater();
        TokenReply r;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Qt numbers connection and proxy errors below ContentAccessDenied, for example 1 for a
        // refused connection and 5 for an aborted one. A 400 from the service has a higher number
        // and so reaches the caller with its status and body.
        const auto error = reply->error();
        // A failure of the connection (or a cut-off answer) is no answer; a 4xx or 5xx
        // is one, and so is a reply that is not HTTP at all (status 0).
        if (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) {
            r.transportError = reply->errorString().toStdString();
        } else {
            r.status = status.isValid() ? status.toInt() : 0;
            r.body = reply->readAll();
        }
        promise->addResult(std::move(r));
        promise->finish();
    });
    return promise->future();
}

// Runs in three stages: fetch the tokens, take the user id from the identity token, then store and
// publish the session. Until the id is known no session member is changed, so those failures leave
// earlier tokens in place and just set the failed state.
foundation::MainTask PublisherStore::exchangeCodeForToken(std::string code, std::string verifier) {
    // The form is made before the suspension: GCC cannot keep a braced list across one.
    const std::vector<std::pair<std::string, std::string>> form = {
        {"grant_type", "authorization_code"},
        {"code", code},
        {"redirect_uri", redirectURI},
        {"client_id", clientId},
        {"code_verifier", verifier}};
    const TokenReply reply = co_await postTokenForm(form);
    if (reply.transportError) {
        failSignIn("Token exchange failed: " + *reply.transportError);
        co_return;
    }
    if (reply.status != 200) {
        failSignIn("Token exchange failed (HTTP " + std::to_string(reply.status) + ")");
        co_return;
    }
    auto body = JSONValue::decode(reply.body.toStdString());
    if (!body) {
        // The reader's own message quotes the text it stopped at: say less.
        failSignIn("Token exchange failed: The token response is not valid JSON.");
        co_return;
    }
    // Points into body, which must stay alive and unmoved to the end of the coroutine. JSON that
    // is not an object leaves it null and ends at the missing identity token below.
    const auto* tokens = std::get_if<JSONObject>(&body->value);
    const std::string* idToken = tokens ? textOf(*tokens, "id_token") : nullptr;
    if (!idToken) {
        failSignIn("Invalid token response");
        co_return;
    }
    const auto claimsJson = claimsText(*idToken);
    std::optional<JSONObject> claims;
    // A token whose shape or Base64 is wrong skips this block and is reported further down as a
    // missing user ID; claims that decode but are not JSON get their own message here.
    if (claimsJson) {
        auto parsed = JSONValue::decode(claimsJson->toStdString());
        if (!parsed) {
            failSignIn("Token exchange failed: The identity token's claims are not valid JSON.");
            co_return;
        }
        if (auto* o = std::get_if<JSONObject>(&parsed->value)) claims = std::move(*o);
    }
    const auto sub = claims ? nonEmptyText(*claims, "sub") : std::nullopt;
    if (!sub) {
        failSignIn("Failed to extract user ID from token");
        co_return;
    }
    // Marks the start of a new session, so keyring reads that loadAuthState began earlier are
    // discarded when they answer and cannot overwrite the tokens set below.
    ++sessionEpoch_;
    // The id is stored first and its failure ends the sign-in, because applyStoredSession restores
    // nothing without it.
    if (auto stored = Keychain::set(*sub, kIdAccount, authService); !stored) {
        failSignIn("Token exchange failed: " + keychainText(stored.error()));
        co_return;
    }
    // Failures to keep the tokens only cost the next start-up its session.
    if (auto access = nonEmptyText(*tokens, "access_token")) {
        accessToken_ = access;
        (void)Keychain::set(*access, kAccessAccount, authService);
    }
    if (auto refresh = nonEmptyText(*tokens, "refresh_token")) {
        refreshToken_ = refresh;
        (void)Keychain::set(*refresh, kRefreshAccount, authService);
    }
    if (const double* expiresIn = numberOf(*tokens, "expires_in")) storeExpiry(*expiresIn);
    auto [name, email] = accountOf(*claims);
    // The identity token's claims are preferred. When they name neither user nor email, the access
    // token just stored is read instead, so this has to come after accessToken_ is set.
    if (name || email)
        setAccount(std::move(name), std::move(email));
    else
        updateAccountInfo();
    // Set last, so whatever reacts to the state finds the tokens, the expiry and the account
    // already in place.
    setAuthState(AuthState::authenticated(*sub));
    foundation::AppLog::info("OAuth login successful for Keycloak user: " + *sub);
}

QFuture<std::expected<void, RefreshFailure>> PublisherStore::refreshAccessToken() {
    // Callers that arrive during a refresh get the same future, so one request answers them all. A
    // service that replaces refresh tokens on use could refuse a second request carrying the same
    // one.
    if (refreshInFlight_) return *refreshInFlight_;
    auto promise = std::make_shared<QPromise<std::expected<void, RefreshFailure>>>();
    promise->start();
    refreshInFlight_ = promise->future();
    // Copied before runRefresh starts, because a run that ends early, as with no refresh token,
    // may already have emptied refreshInFlight_ by the time it returns.
    QFuture<std::expected<void, RefreshFailure>> shared = *refreshInFlight_;
    runRefresh(promise);
    return shared;
}

foundation::MainTask PublisherStore::runRefresh(
    std::shared_ptr<QPromise<std::expected<void, RefreshFailure>>> promise) {
    // Ends the one flight, whichever way it ends.
    const auto finish = [this, promise](std::expected<void, RefreshFailure> outcome) {
        // Emptied before the outcome is given out: a waiter that asks for another refresh as it
        // resumes then starts a new one and is not handed the finished future.
        refreshInFlight_.reset();
        promise->addResult(std::move(outcome));
        promise->finish();
    };
    if (!refreshToken_ || refreshToken_->empty()) {
        setAuthState(AuthState::notAuthenticated());
        finish(std::unexpected(RefreshFailure::of(PublishError::notAuthenticated)));
        co_return;
    }
    // The refresh token is copied into the form ahead of the suspension, so a change to the member
    // during the request does not affect what was sent.
    const std::vector<std::pair<std::string, std::string>> form = {
        {"grant_type", "refresh_token"}, {"client_id", clientId}, {"refresh_token", *refreshToken_}};
    const TokenReply reply = co_await postTokenForm(form);
    // No answer says nothing about the session, so tokens and auth state stay and a later call can
    // try again.
    if (reply.transportError) {
        finish(std::unexpected(RefreshFailure{std::nullopt, *reply.transportError}));
        co_return;
    }
    if (reply.status != 200) {
        // Signed out here only: the stored session stays for the next start-up.
        accessToken_.reset();
        refreshToken_.reset();
        tokenExpiry_.reset();
        setAuthState(AuthState::notAuthenticated());
        finish(std::unexpected(RefreshFailure::of(PublishError::tokenExpired)));
        co_return;
    }
    auto body = JSONValue::decode(reply.body.toStdString());
    if (!body) {
        finish(std::unexpected(
            RefreshFailure{std::nullopt, "The token response is not valid JSON."}));
        co_return;
    }
    const auto* tokens = std::get_if<JSONObject>(&body->value);
    if (!tokens) {
        finish(std::unexpected(RefreshFailure::of(PublishError::tokenExpired)));
        co_return;
    }
    if (auto access = nonEmptyText(*tokens, "access_token")) {
        accessToken_ = access;
        (void)Keychain::set(*access, kAccessAccount, authService);
    }
    // A reply may omit the refresh token; the current one is then kept in memory and in the
    // keyring for the next refresh.
    if (auto refresh = nonEmptyText(*tokens, "refresh_token")) {
        refreshToken_ = refresh;
        (void)Keychain::set(*refresh, kRefreshAccount, authService);
    }
    if (const double* expiresIn = numberOf(*tokens, "expires_in")) storeExpiry(*expiresIn);
    updateAccountInfo();
    foundation::AppLog::info("Keycloak access token refreshed successfully");
    finish({});
}

// With an access token, a refresh is due when the expiry is known and fewer than 60 seconds
// remain: with expiry 1000 that is so at 945 but not at 940. Without an access token, having a
// refresh token is enough. In other cases the future is ready at once.
QFuture<void> PublisherStore::ensureValidToken() {
    const bool due = accessToken_ ? tokenExpiry_ && *tokenExpiry_ - now() < kRefreshThreshold
                                  : refreshToken_.has_value();
    if (!due) return QtFuture::makeReadyFuture();
    auto done = startedPromise();
    QFuture<void> f = done->future();
    runEnsureValidToken(done);
    return f;
}

foundation::MainTask PublisherStore::runEnsureValidToken(std::shared_ptr<QPromise<void>> done) {
    // Noted before the refresh, which can set or clear accessToken_, so the log tells a recovery
    // from an ordinary renewal.
    const bool recovering = !accessToken_;
    const auto outcome = co_await refreshAccessToken();
    if (!outcome)
        foundation::AppLog::error(std::string(recovering ? "Token recovery via refresh token failed: "
                                                         : "Token refresh failed: ") +
                                  outcome.error().description);
    // Finished after a failure as well, which is just logged. Callers must look at accessToken_
    // and the auth state afterwards, as runValidAuthContext does.
    done->finish();
}

// An empty answer means there is no session to act for, and the publishing runs stop on it before
// raising their flag.
QFuture<std::optional<AuthContext>> PublisherStore::validAuthContext() {
    if (!authState_.isAuthenticated())
        return QtFuture::makeReadyFuture(std::optional<AuthContext>{});
    auto answer = std::make_shared<QPromise<std::optional<AuthContext>>>();
    answer->start();
    QFuture<std::optional<AuthContext>> f = answer->future();
    runValidAuthContext(answer);
    return f;
}

foundation::MainTask PublisherStore::runValidAuthContext(
    std::shared_ptr<QPromise<std::optional<AuthContext>>> answer) {
    // std::get throws if the state is anything else, so this relies on the check in
    // validAuthContext. The id is copied because the state can change during the wait.
    const std::string id = std::get<AuthState::Authenticated>(authState_.value).keycloakId;
    co_await ensureValidToken();
    std::optional<AuthContext> context;
    // Asked again because a refused refresh signs out while this waits; the answer is then empty.
    // If the refresh got no reply, the token still held is handed out.
    if (authState_.isAuthenticated()) {
        if (accessToken_) {
            context = AuthContext{id, *accessToken_};
        } else {
            foundation::AppLog::info(
                "Publisher session has no usable access token \u2014 signing out");
            // Reached when the state says signed in but no access token could be had. Clearing
            // brings the two back in line, and the user is told to sign in again.
            clearAuth();
            foundation::ToastManager::shared().show(
                QStringLiteral("Your %1 session has expired \u2014 please sign in again")
                    .arg(foundation::publishingHost()),
                foundation::Toasts::Style::Warning, 3);
        }
    }
    answer->addResult(std::move(context));
    answer->finish();
}

// Errors that isSessionDead does not recognise change nothing, so the session survives them.
void PublisherStore::handleBridgeError(const std::string& description) {
    if (!isSessionDead(description)) return;
    foundation::AppLog::info("Bridge auth failed -- clearing session for re-login");
    clearAuth();
    foundation::ToastManager::shared().show(
        QStringLiteral("Signed out of %1 \u2014 please sign in again")
            .arg(foundation::publishingHost()),
        foundation::Toasts::Style::Warning, 3);
}

void PublisherStore::clearAuth() {
    // Makes loadAuthState drop reads still on their way, which would otherwise bring the cleared
    // session back.
    ++sessionEpoch_;
    if (auto r = Keychain::remove(kIdAccount, authService); !r)
        foundation::log_line("Failed to delete Keycloak credentials from Keychain: " +
                             keychainText(r.error()));
    // Both token deletions are attempted: a refresh token left behind would
    // outlive a sign-out the screen already shows.
    for (const char* account : {kAccessAccount, kRefreshAccount})
        if (auto r = Keychain::remove(account, authService); !r)
            foundation::log_line("Failed to delete Keycloak tokens from Keychain: " +
                                 keychainText(r.error()));
    // Done whatever the keyring answered: a failed deletion is logged, and the session in memory
    // ends all the same.
    accessToken_.reset();
    refreshToken_.reset();
    tokenExpiry_.reset();
    setAccount(std::nullopt, std::nullopt);
    foundation::app_defaults().remove(expiryKey);
    setAuthState(AuthState::notAuthenticated());
}

// The future finishes once the third read has answered, whether or not the session was applied, so
// waiters must read the auth state for the result.
QFuture<void> PublisherStore::loadAuthState() {
    // The three items are asked for at once and applied together once all
    // have answered, as the synchronous reading applied them in turn.
    struct Reads {
        std::array<std::optional<foundation::KeychainRead>, 3> items;
        int answered = 0;
        QPromise<void> done;
    };
    // Shared by the three callbacks, which keeps the slots, the count and the promise alive until
    // the last of them has run.
    auto reads = std::make_shared<Reads>();
    reads->done.start();
    QFuture<void> done = reads->done.future();
    // Compared when the last read answers: a sign-in or sign-out completed meanwhile has raised
    // the counter, and the stored values are then dropped.
    const std::uint64_t epoch = sessionEpoch_;
    const std::array<const char*, 3> accounts = {kAccessAccount, kRefreshAccount, kIdAccount};
    QPointer<PublisherStore> self = this;
    for (std::size_t i = 0; i < accounts.size(); ++i)
        Keychain::getLater(accounts[i], authService,
                           [self, reads, i, epoch](foundation::KeychainRead read) {
                               // The answers may come in any sequence. Index i puts each in its
                               // own slot, so slots 0, 1 and 2 hold access token, refresh token
                               // and id as applyStoredSession expects.
                               reads->items[i] = std::move(read);
                               if (++reads->answered < int(reads->items.size())) return;
                               if (self && self->sessionEpoch_ == epoch)
                                   self->applyStoredSession(std::move(*reads->items[0]),
                                                            std::move(*reads->items[1]),
                                                            std::move(*reads->items[2]));
                               reads->done.finish();
                           });
    return done;
}

void PublisherStore::applyStoredSession(foundation::KeychainRead access,
                                        foundation::KeychainRead refresh,
                                        foundation::KeychainRead id) {
    // The access token comes first, and a failed read ends the loop, so the refresh token is then
    // not taken either. An item that is merely absent is no failure: it empties the member and the
    // loop goes on.
    for (auto [read, token] : {std::pair{&access, &accessToken_},
                               std::pair{&refresh, &refreshToken_}}) {
        if (!*read) {
            foundation::log_line("Failed to load Keycloak tokens from Keychain: " +
                                 keychainText(read->error()));
            break;
        }
        *token = std::move(**read);
    }
    const double stored = foundation::app_defaults().doubleValue(expiryKey, 0);
    // Zero is the default for a missing entry, so it leaves the expiry unknown and the exp claim
    // can supply it below.
    if (stored > 0) tokenExpiry_ = stored;
    if (!id) {
        foundation::log_line("Failed to load Keycloak ID from Keychain: " +
                             keychainText(id.error()));
        return;
    }
    // Without an id the function ends before setting any auth state, so tokens read above do not
    // by themselves make a signed-in session.
    if (!*id || (*id)->empty()) return;
    if (!accessToken_ && !refreshToken_) {
        foundation::AppLog::info(
            "Publisher keychain has keycloak_id but no tokens \u2014 clearing stale legacy session");
        // Also deletes the id from the keyring, so the next start-up does not meet the same
        // leftover.
        clearAuth();
        return;
    }
    // An access token with no known expiry would not be found due by ensureValidToken, so its own
    // exp claim fills the gap. That claim is already a moment in seconds and is stored without
    // adding the current time.
    if (!tokenExpiry_ && accessToken_)
        if (auto claims = decodeJWTClaims(*accessToken_))
            if (const double* exp = numberOf(*claims, "exp")) tokenExpiry_ = *exp;
    // An expired access token does not prevent this: the first validAuthContext call finds it due
    // and refreshes it. The account is then filled from the access token, if there is one.
    setAuthState(AuthState::authenticated(**id));
    updateAccountInfo();
}

}  // namespace velkor::publisher
