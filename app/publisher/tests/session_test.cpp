// The publishing-site session against a loopback identity service over TLS
// (trusted by injection only), with the test playing the browser and the
// redirect, the keyring in memory and the defaults in a file of their own.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <memory>

#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/testing/endpoint_double.hpp"

#include "settle.hpp"

using namespace velkor::publisher;
using velkor::publisher::testing::restored;
using velkor::publisher::testing::settle;
namespace foundation = velkor::foundation;
using velkor::foundation::JSONValue;
using velkor::testing::EndpointDouble;
using velkor::testing::json_reply;
using velkor::testing::Reply;
using velkor::testing::status_reply;

namespace {

// The path the test scripts its replies under. Sign-in exchanges and refresh grants both post
// here, so tests tell them apart by the form's `grant_type`, not by the path.
constexpr const char* kTokenPath = "/realms/ochub/protocol/openid-connect/token";
constexpr const char* kService = "com.velkor.musicstudio";


// Base64url without padding is the form used both by the segments of a JWT and by an S256 code
// challenge, so this one helper builds fake tokens and also checks the challenge.
std::string b64url(const std::string& text) {
    return QByteArray::fromStdString(text)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

// An unsigned token with these claims.
std::string jwt(const std::string& claimsJson) {
    // The closing dot leaves an empty signature segment, so the result still splits into three
    // parts: header, claims, nothing.
    return b64url(R"({"alg":"none"})") + "." + b64url(claimsJson) + ".";
}

// `extra` is spliced in just before the closing brace, so it has to be empty or start with a
// comma, as in `,"expires_in":300`. Nothing is escaped: the identity token must not hold quotes or
// backslashes, which base64url text cannot.
std::string tokens(const std::string& idToken, const std::string& extra = {}) {
    return R"({"id_token":")" + idToken + R"(","access_token":"acc-1","refresh_token":"ref-1")" +
           extra + "}";
}

// The `exp` here belongs to the identity token. `NoKnownExpiryNeverRefreshes` signs in with these
// claims and no `expires_in`, and expects no refresh even long afterwards, so this claim must not
// be taken for the access token's expiry.
const std::string kAda = jwt(
    R"({"sub":"kc-ada","preferred_username":"ada","name":"Ada Vale","email":"ada@example.net","exp":1700000900})");

std::map<std::string, std::string> formOf(const std::string& body) {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : QUrlQuery(QString::fromStdString(body)).queryItems(QUrl::FullyDecoded))
        out[k.toStdString()] = v.toStdString();
    return out;
}

// One test's whole world: server, clock, keyring, defaults, browser and log, with a store wired to
// them. Member order matters, because members are built top to bottom: the directory comes before
// the certificate and the defaults file placed in it, and the certificate before the server that
// presents it.
struct Identity {
    QTemporaryDir dir;
    velkor::testing::TlsFiles tls = velkor::testing::make_certificate(dir.path().toStdString());
    EndpointDouble site{tls};
    // Expiry and request timeouts are measured on this clock, which moves when a test calls
    // `advance`. A sixty-second stall therefore costs no real time, and sums such as
    // `wallSeconds() + 300` can be compared exactly.
    foundation::VirtualScheduler clock;
    foundation::InMemorySecretStore keys;
    std::unique_ptr<foundation::SettingsDefaults> defaults =
        std::make_unique<foundation::SettingsDefaults>(dir.filePath("defaults.ini"));
    // Stands in for the browser: each address the store asks to open is kept here, and tests read
    // the challenge and the state back out of it.
    std::vector<QUrl> opened;
    std::vector<std::string> log;
    std::unique_ptr<PublisherStore> store;

    // `desktopKeyring`: the desktop's secret service in place of the one in memory.
    explicit Identity(bool desktopKeyring = false) {
        // With the desktop keyring nothing is installed here and `keys` stays unused, so `item()`
        // and `keys.items` tell nothing about such a run; the live test looks entries up from
        // outside instead.
        if (!desktopKeyring) foundation::KeychainStore::install(&keys);
        foundation::install_defaults(defaults.get());
        // The handler captures `this`, as does the log sink below, so the fixture has to stay
        // where it was built and must withdraw both before its members go.
        foundation::install_url_opener([this](const QUrl& u) {
            opened.push_back(u);
            return true;
        });
        foundation::install_log_sink([this](const std::string& line) { log.push_back(line); });
        // Built last, so that whatever the store reads, logs or opens from its first moment
        // already meets the doubles.
        store = make();
    }
    ~Identity() {
        // The store goes first, while the things it may still call are installed. The installed
        // hooks are process-wide and point into this object; left in place, they would dangle into
        // the next test.
        store.reset();
        foundation::install_log_sink({});
        foundation::install_url_opener({});
        foundation::install_defaults(nullptr);
        foundation::KeychainStore::install(nullptr);
    }
    // A further store from here shares the keyring, defaults and clock of the first, which is how
    // tests play a restart of the program. `identity` is optional so that an empty `QUrl()` can be
    // passed on as it is: it counts as a value, and `value_or` does not replace it with the
    // loopback base.
    std::unique_ptr<PublisherStore> make(std::optional<QUrl> identity = std::nullopt) {
        const QUrl base(QStringLiteral("https://127.0.0.1:%1").arg(site.port()));
        return std::make_unique<PublisherStore>(
            PublisherConfig{base, identity.value_or(base),
                            QSslCertificate::fromPath(QString::fromStdString(tls.cert))},
            &clock);
    }
    // Reads the in-memory keyring directly rather than through the store, so a test sees what was
    // really written and not what the store remembers.
    std::optional<std::string> item(const char* account) const {
        return keys.raw(account, kService);
    }
    // Returns whatever the server has received, sign-in exchange included and not filtered by
    // path. After `signIn`, the first refresh is therefore request number two.
    std::vector<velkor::testing::Recorded> tokenRequests() const { return site.requests(); }
    // Needs an earlier `startLogin` that opened a page; `back()` on an empty list is undefined.
    std::string stateOfLastLogin() const {
        return QUrlQuery(opened.back()).queryItemValue("state", QUrl::FullyDecoded).toStdString();
    }
    QUrl redirect(const std::string& code, const std::string& state) const {
        QUrl u("velkorstudio://auth/callback");
        QUrlQuery q;
        q.addQueryItem("code", QString::fromStdString(code));
        q.addQueryItem("state", QString::fromStdString(state));
        u.setQuery(q);
        return u;
    }
    // A whole sign-in through the browser, answered with `answer`.
    void signIn(Reply answer) {
        // The reply has to be in place before the callback, since the callback is what sends the
        // code to the server.
        site.script(kTokenPath, {std::move(answer)});
        // Counted beforehand so that the wait below is for this sign-in's own request, even when
        // the fixture has served others.
        const std::size_t before = site.requests().size();
        store->startLogin();
        store->handleAuthCallback(redirect("code-1", stateOfLastLogin()));
        // Waits for the request to arrive, the pending login to be used up and the state to leave
        // `NotAuthenticated`. Success and `Failed` both satisfy this, so callers check which one
        // they got. A failed assertion here returns from `signIn` alone; the calling test runs on.
        ASSERT_TRUE(settle([&] {
            return site.requests().size() > before && !store->hasPendingLoginForTesting() &&
                   !std::holds_alternative<AuthState::NotAuthenticated>(store->authState().value);
        }));
    }
    // Matches any part of a line, so tests can leave out a prefix. `logHolds` is the same search,
    // used to show that a secret appears nowhere, not even inside a longer message.
    bool logged(const std::string& text) const {
        for (const auto& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    bool logHolds(const std::string& secret) const { return logged(secret); }
};

// Gives a marker text instead of failing when the store is in another state, so a mismatch prints
// something readable and the function can be polled from `settle`.
std::string failure(const PublisherStore& s) {
    const auto* f = std::get_if<AuthState::Failed>(&s.authState().value);
    return f ? f->message : "<not failed>";
}

}  // namespace

// Follows one PKCE sign-in from end to end: the page carries the challenge, the exchange carries
// the verifier, and hashing the second has to give the first.
TEST(PublisherSignIn, OpensTheSignInPageWithTheChallengeOfTheKeptVerifier) {
    Identity id;
    id.store->startLogin();
    ASSERT_EQ(id.opened.size(), 1u);
    const QUrl url = id.opened[0];
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.path(), "/realms/ochub/protocol/openid-connect/auth");
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // Fatal on purpose: the checks below index `items` up to 6 and would read past the end of a
    // shorter list. The loop also fixes the order of the parameters, not just their presence.
    ASSERT_EQ(items.size(), 7);
    const char* names[] = {"response_type", "client_id",      "redirect_uri",          "scope",
                           "code_challenge", "code_challenge_method", "state"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(items[i].first.toStdString(), names[i]);
    EXPECT_EQ(items[0].second, "code");
    EXPECT_EQ(items[1].second, "velkor-studio");
    EXPECT_EQ(items[2].second, "velkorstudio://auth/callback");
    EXPECT_EQ(items[3].second, "openid profile email");
    // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character that takes 43 characters
    // once the padding is dropped.
    EXPECT_EQ(items[4].second.size(), 43);
    EXPECT_EQ(items[5].second, "S256");
    EXPECT_EQ(items[6].second.size(), 43);
    EXPECT_EQ(id.store->authState(), AuthState::notAuthenticated()) << "unchanged while the browser is open";
    EXPECT_TRUE(id.store->hasPendingLoginForTesting());

    // The verifier the exchange sends is the one the challenge was made from.
    id.site.script(kTokenPath, {json_reply(tokens(kAda))});
    // The state is taken from the opened address itself, as an identity service would echo it. A
    // different value would be ignored and the wait below would run out.
    id.store->handleAuthCallback(id.redirect("code-1", items[6].second.toStdString()));
    ASSERT_TRUE(settle([&] { return id.store->authState().isAuthenticated(); }));
    const auto form = formOf(id.tokenRequests().at(0).body);
    const std::string verifier = form.at("code_verifier");
    EXPECT_EQ(verifier.size(), 43u);
    // Checked twice: once with the store's own function and once with a hash worked out here, so
    // that an error inside `computeCodeChallenge` cannot agree with itself.
    EXPECT_EQ(PublisherStore::computeCodeChallenge(verifier), items[4].second.toStdString());
    EXPECT_EQ(b64url(QCryptographicHash::hash(QByteArray::fromStdString(verifier),
                                              QCryptographicHash::Sha256)
                         .toStdString()),
              items[4].second.toStdString());
    EXPECT_EQ(form.at("grant_type"), "authorization_code");
    EXPECT_EQ(form.at("code"), "code-1");
    EXPECT_EQ(form.at("redirect_uri"), "velkorstudio://auth/callback");
    EXPECT_EQ(form.at("client_id"), "velkor-studio");
    EXPECT_EQ(id.tokenRequests()[0].headers.at("content-type"), "application/x-www-form-urlencoded");
    // The exchange identifies itself by the form alone; no cookie may travel with it.
    EXPECT_EQ(id.tokenRequests()[0].headers.count("cookie"), 0u);
}

TEST(PublisherSignIn, EveryLoginHasItsOwnVerifierAndState) {
    Identity id;
    id.store->startLogin();
    // Called again with no redirect in between, so the second login starts while the first is
    // still pending, and must not reuse its values.
    id.store->startLogin();
    ASSERT_EQ(id.opened.size(), 2u);
    EXPECT_NE(QUrlQuery(id.opened[0]).queryItemValue("code_challenge"),
              QUrlQuery(id.opened[1]).queryItemValue("code_challenge"));
    EXPECT_NE(QUrlQuery(id.opened[0]).queryItemValue("state"),
              QUrlQuery(id.opened[1]).queryItemValue("state"));
}

TEST(PublisherSignIn, ABaseThatFormsNoUrlFails) {
    Identity id;
    // The empty address is the identity base, while the site base stays valid. The failure has to
    // come before anything is kept or opened: no pending login, no browser page.
    id.store = id.make(QUrl());
    id.store->startLogin();
    EXPECT_EQ(failure(*id.store), "Failed to build authorization URL");
    EXPECT_FALSE(id.store->hasPendingLoginForTesting());
    EXPECT_TRUE(id.opened.empty());
}

// `pending` says both whether a login is started first and whether one must remain afterwards: a
// redirect without a code reports a failure but leaves the login open. The `state=s` row matches
// no login and still reports the missing code, so the code is looked at before the state.
TEST(PublisherSignIn, RedirectsWithoutAUsableCodeOrSignIn) {
    const struct {
        const char* url;
        bool pending;
        const char* message;
    } cases[] = {
        {"https://auth/callback?code=x", true, "No authorization code received"},
        {"velkorstudio://auth/callback", true, "No authorization code received"},
        {"velkorstudio://auth/callback?state=s", true, "No authorization code received"},
        {"velkorstudio://auth/callback?code=", true, "No authorization code received"},
        {"velkorstudio://auth/callback?error=access_denied", true, "No authorization code received"},
        {"velkorstudio://auth/callback?code=abc", false, "No pending login session"},
    };
    for (const auto& k : cases) {
        Identity id;
        if (k.pending) id.store->startLogin();
        id.store->handleAuthCallback(QUrl(k.url));
        EXPECT_EQ(failure(*id.store), k.message) << k.url;
        EXPECT_EQ(id.store->hasPendingLoginForTesting(), k.pending) << k.url;
        QCoreApplication::processEvents();
        EXPECT_TRUE(id.tokenRequests().empty()) << k.url;
    }
}

TEST(PublisherSignIn, AForeignRedirectIsIgnoredAndTheRealOneCompletes) {
    Identity id;
    // A fallback answers whatever request comes. Had a foreign redirect set off an exchange, it
    // would have succeeded and shown up in the checks, rather than failing for want of a scripted
    // reply.
    id.site.set_fallback(json_reply(tokens(kAda)));
    id.store->startLogin();
    const std::string state = id.stateOfLastLogin();
    // The first address has a wrong state. The other two end in `state=` and get the live one
    // appended below, so they are wrong only in host or in path: a correct state does not make up
    // for a wrong address.
    for (const char* foreign : {"velkorstudio://auth/callback?code=evil&state=other",
                                "velkorstudio://evil/callback?code=evil&state=",
                                "velkorstudio://auth/elsewhere?code=evil&state="}) {
        QUrl u(foreign);
        if (u.query().endsWith("state=")) u.setQuery(u.query() + QString::fromStdString(state));
        id.store->handleAuthCallback(u);
        EXPECT_EQ(id.store->authState(), AuthState::notAuthenticated()) << foreign;
        EXPECT_TRUE(id.store->hasPendingLoginForTesting()) << foreign;
    }
    EXPECT_TRUE(id.logged("[INFO] Ignored a sign-in callback that does not match the pending sign-in"));
    id.store->handleAuthCallback(id.redirect("code-1", state));
    ASSERT_TRUE(settle([&] { return id.store->authState().isAuthenticated(); }));
    // One request, carrying `code-1`, shows that the code `evil` was not sent at any point in the
    // loop.
    ASSERT_EQ(id.tokenRequests().size(), 1u);
    EXPECT_EQ(formOf(id.tokenRequests()[0].body).at("code"), "code-1");

    // The first redirect used up the pending login, so replaying it finds none, and the store
    // reports a failure although it was signed in a moment before.
    id.store->handleAuthCallback(id.redirect("code-1", state));
    EXPECT_EQ(failure(*id.store), "No pending login session") << "one redirect per sign-in";
}

TEST(PublisherSignIn, ASuccessfulExchangeKeepsTheSession) {
    Identity id;
    id.signIn(json_reply(tokens(kAda, R"(,"expires_in":300)")));
    EXPECT_EQ(id.store->authState(), AuthState::authenticated("kc-ada"));
    EXPECT_EQ(id.item("keycloak_id"), "kc-ada");
    EXPECT_EQ(id.item("publisher_access_token"), "acc-1");
    EXPECT_EQ(id.item("publisher_refresh_token"), "ref-1");
    // `expires_in` is relative; the store turns it into a wall-clock time when the answer arrives.
    // The same number goes into the defaults, from where a later start can read it.
    EXPECT_EQ(id.store->tokenExpiryForTesting(), id.clock.wallSeconds() + 300);
    EXPECT_EQ(id.defaults->doubleValue(PublisherStore::expiryKey), id.clock.wallSeconds() + 300);
    EXPECT_EQ(id.store->accountName(), "ada");
    EXPECT_EQ(id.store->accountEmail(), "ada@example.net");
    EXPECT_TRUE(id.logged("[INFO] OAuth login successful for Keycloak user: kc-ada"));
    // The one-time code counts as a secret here too, beside both tokens.
    for (const char* secret : {"acc-1", "ref-1", "code-1"})
        EXPECT_FALSE(id.logHolds(secret)) << secret;
}

TEST(PublisherSignIn, NameFallsBackAndNoExpiryKeepsTheOldOne) {
    Identity id;
    // Clears the expiry so that the value to be kept is known. The answer brings no `expires_in`,
    // so the store has to leave this empty and write nothing to the defaults.
    id.store->setTokenExpiryForTesting(std::nullopt);
    id.signIn(json_reply(tokens(jwt(R"({"sub":"kc-2","name":"Ben Ora"})"))));
    EXPECT_EQ(id.store->authState(), AuthState::authenticated("kc-2"));
    // These claims have no `preferred_username`, so `name` is used instead; the missing email
    // stays absent rather than becoming an empty text.
    EXPECT_EQ(id.store->accountName(), "Ben Ora");
    EXPECT_EQ(id.store->accountEmail(), std::nullopt);
    EXPECT_EQ(id.store->tokenExpiryForTesting(), std::nullopt);
    EXPECT_FALSE(id.defaults->contains(PublisherStore::expiryKey));
}

TEST(PublisherSignIn, FailedExchangesSayWhyAndStoreNothing) {
    // The odd reason phrase would show if a message were built from it; the expected texts carry
    // the status number alone.
    auto reply = [](int status, const std::string& body) {
        return status_reply(status, "Whatever", body, "application/json");
    };
    // The rows go from the outside in: HTTP status, JSON of the answer, its shape, the identity
    // token's segments, its claims, and last the `sub`. Claims that cannot be decoded and claims
    // that decode to broken JSON such as `{nope` give different messages.
    const struct {
        const char* name;
        Reply answer;
        std::string message;
    } cases[] = {
        {"400", reply(400, R"({"error":"invalid_grant"})"), "Token exchange failed (HTTP 400)"},
        {"500", reply(500, "oops"), "Token exchange failed (HTTP 500)"},
        {"not JSON", json_reply("acc-1 <html>"),
         "Token exchange failed: The token response is not valid JSON."},
        {"an array", json_reply("[1,2]"), "Invalid token response"},
        {"no id_token", json_reply(R"({"access_token":"acc-1"})"), "Invalid token response"},
        {"one segment", json_reply(tokens("onlyonepiece")), "Failed to extract user ID from token"},
        {"bad base64", json_reply(tokens("a.%%%%.c")), "Failed to extract user ID from token"},
        {"claims an array", json_reply(tokens(jwt("[1]"))), "Failed to extract user ID from token"},
        {"claims not JSON", json_reply(tokens(b64url("x") + "." + b64url("{nope") + ".")),
         "Token exchange failed: The identity token's claims are not valid JSON."},
        {"no sub", json_reply(tokens(jwt(R"({"name":"x"})"))), "Failed to extract user ID from token"},
        {"empty sub", json_reply(tokens(jwt(R"({"sub":""})"))), "Failed to extract user ID from token"},
    };
    for (const auto& k : cases) {
        Identity id;
        id.site.set_fallback(k.answer);  // Qt asks once more after an answer it cannot read
        id.signIn(k.answer);
        EXPECT_EQ(failure(*id.store), k.message) << k.name;
        // A sign-in that fails at whatever stage leaves no partial session, neither in the keyring
        // nor in memory.
        EXPECT_TRUE(id.keys.items.empty()) << k.name;
        EXPECT_EQ(id.store->accessTokenForTesting(), std::nullopt) << k.name;
        // The row that is not JSON has `acc-1` in its body, so a parse error that quoted the
        // answer in the log would be caught here.
        EXPECT_FALSE(id.logHolds("acc-1")) << k.name;
    }
}

TEST(PublisherSignIn, ATransportFailureOrAStallIsAnExchangeFailure) {
    {
        // Qt reads an answer that is not HTTP as the connection's failure.
        Identity id;
        const Reply ssh{"SSH-2.0-OpenSSH_9.2\r\n\r\n", {}};
        id.site.set_fallback(ssh);  // Qt asks once more after an answer it cannot read
        id.signIn(ssh);
        EXPECT_EQ(failure(*id.store), "Token exchange failed: Connection closed");
    }
    {
        Identity id;
        Reply cut = status_reply(200, "OK", tokens(kAda), "application/json");
        cut.close_after = 0;  // the head, then the connection closes
        id.signIn(cut);
        // `rfind` with position 0 tests for a prefix. The rest of the message is the transport's
        // own wording, which this case leaves open.
        EXPECT_EQ(failure(*id.store).rfind("Token exchange failed: ", 0), 0u) << failure(*id.store);
    }
    {
        Identity id;
        Reply held = json_reply(tokens(kAda));
        // A held reply is not sent until `release()`, so the exchange stays in flight while the
        // clock is moved.
        held.held = true;
        id.site.script(kTokenPath, {held});
        id.store->startLogin();
        id.store->handleAuthCallback(id.redirect("code-1", id.stateOfLastLogin()));
        // The request must have reached the server before time moves, so that what runs out is the
        // wait for an answer.
        ASSERT_TRUE(settle([&] { return id.tokenRequests().size() == 1; }));
        // The limit is sixty seconds: at 59.9 nothing may have changed, and the next 0.1 has to
        // cancel the exchange.
        id.clock.advance(59.9);
        QCoreApplication::processEvents();
        EXPECT_EQ(id.store->authState(), AuthState::notAuthenticated());
        id.clock.advance(0.1);
        ASSERT_TRUE(settle([&] { return !failure(*id.store).empty() && failure(*id.store) != "<not failed>"; }));
        EXPECT_EQ(failure(*id.store), "Token exchange failed: Operation canceled");
        id.site.release();
    }
}

TEST(PublisherSignIn, AKeyringFailureOnTheIdFailsTheSignInAndOnTokensIsIgnored) {
    {
        Identity id;
        // The id is what a later start recognises the session by, so failing to keep it fails the
        // sign-in. The empty keyring below shows that no tokens are left there without their id.
        id.keys.failWritesOf["keycloak_id"] = -25293;
        id.signIn(json_reply(tokens(kAda)));
        EXPECT_EQ(failure(*id.store), "Token exchange failed: KeychainStore error -25293");
        EXPECT_TRUE(id.keys.items.empty());
    }
    {
        Identity id;
        // Here the id is kept but neither token is. The session works from memory; a later start
        // would find an id without tokens and clear it, as `RestoresWhatTheKeyringHolds` shows.
        id.keys.failWritesOf["publisher_access_token"] = 5;
        id.keys.failWritesOf["publisher_refresh_token"] = 5;
        id.signIn(json_reply(tokens(kAda)));
        EXPECT_EQ(id.store->authState(), AuthState::authenticated("kc-ada"));
        EXPECT_EQ(id.store->accessTokenForTesting(), "acc-1");
        EXPECT_EQ(id.item("publisher_access_token"), std::nullopt);
    }
}

namespace {

// Signed in with tokens and `left` seconds on the access token.
void signedIn(Identity& id, std::optional<double> left) {
    // `std::to_string` writes 59.0 as `59.000000`, so the lifetime arrives as a JSON number with a
    // fraction. Without a value the field is left out altogether, which gives a session of unknown
    // expiry.
    id.signIn(json_reply(tokens(kAda, left ? ",\"expires_in\":" + std::to_string(*left) : "")));
    ASSERT_TRUE(id.store->authState().isAuthenticated());
}

// Counts by grant type, so the exchange made while signing in is not included. A request without
// the field reads as an empty text and is not counted either.
std::size_t refreshGrants(const Identity& id) {
    std::size_t n = 0;
    for (const auto& r : id.tokenRequests())
        if (formOf(r.body)["grant_type"] == "refresh_token") ++n;
    return n;
}

}  // namespace

TEST(PublisherRefresh, RefreshesOnlyWithFewerThanSixtySecondsLeft) {
    // The two sides of the limit: 59 seconds left is under sixty and refreshes, exactly 60 is not
    // and leaves `acc-1` in place. The clock stands still between sign-in and check, so the
    // remaining time is exact.
    for (auto [left, refreshes] : {std::pair{59.0, true}, std::pair{60.0, false}}) {
        Identity id;
        signedIn(id, left);
        id.site.script(kTokenPath,
                       {json_reply(R"({"access_token":"acc-2","refresh_token":"ref-2","expires_in":300})")});
        auto done = id.store->ensureValidToken();
        ASSERT_TRUE(settle([&] { return done.isFinished(); }));
        EXPECT_EQ(refreshGrants(id), refreshes ? 1u : 0u) << left;
        EXPECT_EQ(id.store->accessTokenForTesting(), refreshes ? "acc-2" : "acc-1") << left;
        if (refreshes) {
            const auto form = formOf(id.tokenRequests().back().body);
            EXPECT_EQ(form.at("client_id"), "velkor-studio");
            // The old refresh token is spent on the request and the new one replaces it in the
            // keyring. Keeping the old one would break the next refresh wherever the service
            // accepts a token once.
            EXPECT_EQ(form.at("refresh_token"), "ref-1");
            EXPECT_EQ(id.item("publisher_refresh_token"), "ref-2");
            EXPECT_EQ(id.store->tokenExpiryForTesting(), id.clock.wallSeconds() + 300);
            EXPECT_TRUE(id.logged("[INFO] Keycloak access token refreshed successfully"));
        }
    }
}

TEST(PublisherRefresh, NoKnownExpiryNeverRefreshes) {
    Identity id;
    signedIn(id, std::nullopt);
    // More than a day passes, yet with no known expiry the access token is handed out as it
    // stands.
    id.clock.advance(100000);
    auto context = id.store->validAuthContext();
    ASSERT_TRUE(settle([&] { return context.isFinished(); }));
    EXPECT_EQ(context.result(), (AuthContext{"kc-ada", "acc-1"}));
    EXPECT_EQ(refreshGrants(id), 0u);
}

TEST(PublisherRefresh, CallsArrivingTogetherShareOneRefresh) {
    Identity id;
    signedIn(id, 30);
    Reply held = json_reply(R"({"access_token":"acc-2","expires_in":300})");
    // Holding the answer keeps the first refresh open while the other two calls arrive; an
    // immediate answer could let each call find a fresh token and prove nothing about sharing.
    held.held = true;
    id.site.script(kTokenPath, {held});
    std::vector<QFuture<std::optional<AuthContext>>> calls;
    for (int i = 0; i < 3; ++i)
        calls.push_back(id.store->validAuthContext());
    // Two requests: the sign-in and the one shared refresh.
    ASSERT_TRUE(settle([&] { return id.tokenRequests().size() == 2; }));
    id.site.release();
    ASSERT_TRUE(settle([&] {
        return std::all_of(calls.begin(), calls.end(), [](auto& f) { return f.isFinished(); });
    }));
    EXPECT_EQ(refreshGrants(id), 1u);
    for (auto& f : calls)
        EXPECT_EQ(f.result(), (AuthContext{"kc-ada", "acc-2"}));
}

// A refused refresh ends the session in memory but leaves the keyring and the saved expiry alone,
// unlike `clearAuth`, which removes both.
TEST(PublisherRefresh, ARejectedRefreshSignsOutInMemoryOnly) {
    Identity id;
    signedIn(id, 30);
    id.site.script(kTokenPath, {status_reply(401, "Unauthorized", "{}", "application/json")});
    auto outcome = id.store->refreshAccessToken();
    ASSERT_TRUE(settle([&] { return outcome.isFinished(); }));
    EXPECT_EQ(outcome.result(), std::unexpected(RefreshFailure::of(PublishError::tokenExpired)));
    EXPECT_EQ(id.store->authState(), AuthState::notAuthenticated());
    EXPECT_EQ(id.store->accessTokenForTesting(), std::nullopt);
    EXPECT_EQ(id.store->refreshTokenForTesting(), std::nullopt);
    EXPECT_EQ(id.store->tokenExpiryForTesting(), std::nullopt);
    EXPECT_EQ(id.item("publisher_refresh_token"), "ref-1");
    EXPECT_TRUE(id.defaults->contains(PublisherStore::expiryKey));

    // A second store over the same keyring plays the restart. The id and refresh token that were
    // left behind are enough to sign it in again.
    auto restarted = id.make();
    ASSERT_TRUE(restored(*restarted));
    EXPECT_EQ(restarted->authState(), AuthState::authenticated("kc-ada"));
}

TEST(PublisherRefresh, FailuresThatChangeNothingAndThoseThatEndTheSession) {
    // An empty `error` means a failure with no `PublishError` behind it, such as unreadable JSON.
    // The array row gives `tokenExpired`, the same error as a 401, yet the session stays: callers
    // cannot conclude from the error alone that the user was signed out.
    const struct {
        const char* name;
        Reply answer;
        std::optional<PublishError> error;
    } cases[] = {
        {"not JSON", json_reply("<html>"), std::nullopt},
        {"an array", json_reply("[]"), PublishError::tokenExpired},
    };
    for (const auto& k : cases) {
        Identity id;
        signedIn(id, 30);
        id.site.script(kTokenPath, {k.answer});
        auto outcome = id.store->refreshAccessToken();
        ASSERT_TRUE(settle([&] { return outcome.isFinished(); }));
        ASSERT_FALSE(outcome.result().has_value()) << k.name;
        EXPECT_EQ(outcome.result().error().error, k.error) << k.name;
        EXPECT_EQ(id.store->authState(), AuthState::authenticated("kc-ada")) << k.name;
        EXPECT_EQ(id.store->accessTokenForTesting(), "acc-1") << k.name;
    }
    {
        Identity id;
        signedIn(id, 30);
        Reply cut = json_reply("{}");
        cut.close_after = 0;
        // The head promises 50 bytes and the connection closes after none, so the answer is cut
        // short although its status is 200.
        cut.head = "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n";
        id.site.script(kTokenPath, {cut});
        auto outcome = id.store->refreshAccessToken();
        ASSERT_TRUE(settle([&] { return outcome.isFinished(); }));
        ASSERT_FALSE(outcome.result().has_value());
        EXPECT_EQ(outcome.result().error().error, std::nullopt) << "a transport error";
        EXPECT_EQ(id.store->authState(), AuthState::authenticated("kc-ada"));
    }
    {
        Identity id;
        // With nothing to refresh with, the store gives up without asking the server, and signs
        // out.
        id.store->signInForTesting({"kc-1", "tok"});  // no refresh token
        auto outcome = id.store->refreshAccessToken();
        ASSERT_TRUE(settle([&] { return outcome.isFinished(); }));
        EXPECT_EQ(outcome.result(), std::unexpected(RefreshFailure::of(PublishError::notAuthenticated)));
        EXPECT_EQ(id.store->authState(), AuthState::notAuthenticated());
        EXPECT_TRUE(id.tokenRequests().empty());
    }
}

TEST(PublisherAuthContext, SignedOutGivesNoneAndNoToast) {
    Identity id;
    // The toast manager is shared by the whole process. Showing a known message first gives the
    // later check something definite to find unchanged.
    foundation::ToastManager::shared().show("before", foundation::Toasts::Style::Info, 3);
    auto context = id.store->validAuthContext();
    // Asserted without `settle`: signed out, the answer is ready on return and needs no event
    // loop.
    ASSERT_TRUE(context.isFinished());
    EXPECT_EQ(context.result(), std::nullopt);
    EXPECT_EQ(foundation::ToastManager::shared().currentMessage(), "before");
}

TEST(PublisherAuthContext, NoAccessTokenAfterTheRefreshSignsOutWithAToast) {
    Identity id;
    // Written straight into the keyring under account and service, as an earlier run would have
    // left it: an id and a refresh token, but no access token.
    id.keys.items[{"keycloak_id", kService}] = "kc-ada";
    id.keys.items[{"publisher_refresh_token", kService}] = "ref-1";
    ASSERT_TRUE(restored(*id.store));
    ASSERT_EQ(id.store->authState(), AuthState::authenticated("kc-ada"));
    // The refresh succeeds but brings no access token.
    id.site.script(kTokenPath, {json_reply(R"({"expires_in":300})")});
    auto context = id.store->validAuthContext();
    ASSERT_TRUE(settle([&] { return context.isFinished(); }));
    // No expiry is known here either, yet a refresh is made: a missing access token is reason
    // enough by itself, whereas an access token with unknown expiry is used as it is.
    EXPECT_EQ(refreshGrants(id), 1u);
    EXPECT_EQ(context.result(), std::nullopt);
    EXPECT_EQ(id.store->authState(), AuthState::notAuthenticated());
    EXPECT_TRUE(id.logged("[INFO] Publisher session has no usable access token \u2014 signing out"));
    EXPECT_EQ(foundation::ToastManager::shared().currentMessage(),
              "Your " + foundation::publishingHost() +
                  " session has expired \u2014 please sign in again");
    EXPECT_EQ(foundation::ToastManager::shared().currentStyle(), foundation::Toasts::Style::Warning);
    // This way out also empties the keyring, so the next start does not bring the unusable session
    // back, in contrast to a refresh refused with 401.
    EXPECT_TRUE(id.keys.items.empty());
}

TEST(PublisherSessionErrors, TellsADeadSessionFromOtherFailures) {
    // The match is by exact case: `unauthorized` counts and `Unauthorized` does not. Containing a
    // known phrase is not enough either, since `Not authenticated` alone is dead but `403 Not
    // authenticated` is not.
    const std::pair<const char*, bool> cases[] = {
        {"403 Not authenticated", false}, {"HTTP 401", true},   {"Authentication failed", true},
        {"unauthorized", true},           {"Unauthorized", false}, {"", false},
        {"Not authenticated", true},
    };
    for (const auto& [text, dead] : cases)
        EXPECT_EQ(PublisherStore::isSessionDead(text), dead) << text;
}

TEST(PublisherSessionErrors, ADeadSessionSignsOutWithAToast) {
    Identity id;
    signedIn(id, 300);
    // A timeout says nothing about the session, so it must survive. The second message has text
    // after `HTTP 401` and still ends it.
    id.store->handleBridgeError("Backend request timed out.");
    EXPECT_TRUE(id.store->authState().isAuthenticated());
    id.store->handleBridgeError("HTTP 401 from the site");
    EXPECT_EQ(id.store->authState(), AuthState::notAuthenticated());
    EXPECT_TRUE(id.logged("[INFO] Bridge auth failed -- clearing session for re-login"));
    EXPECT_EQ(foundation::ToastManager::shared().currentMessage(),
              "Signed out of " + foundation::publishingHost() + " \u2014 please sign in again");
}

TEST(PublisherStartUp, RestoresWhatTheKeyringHolds) {
    const double exp = 1.7e9 + 5000;
    // The expiry is 1700005000, written with `std::to_string` as `1700005000.000000`, which reads
    // back as the same double and allows the exact comparison below.
    const std::string access = jwt(R"({"sub":"kc-9","preferred_username":"nine","exp":)" +
                                   std::to_string(exp) + "}");
    {
        Identity id;
        // The store already exists at this point. Filling the keyring now works because the stored
        // session is read during `restored()`, not on construction.
        id.keys.items[{"keycloak_id", kService}] = "kc-9";
        id.keys.items[{"publisher_access_token", kService}] = access;
        ASSERT_TRUE(restored(*id.store));
        EXPECT_EQ(id.store->authState(), AuthState::authenticated("kc-9"));
        EXPECT_EQ(id.store->tokenExpiryForTesting(), exp) << "the access token's own expiry";
        EXPECT_EQ(id.store->accountName(), "nine");
    }
    {
        Identity id;
        id.keys.items[{"keycloak_id", kService}] = "kc-9";
        id.keys.items[{"publisher_refresh_token", kService}] = "ref-9";
        // There is no access token to read an expiry from in this case, so the value saved in the
        // defaults has to be used.
        id.defaults->setValue(PublisherStore::expiryKey, 1.7e9 + 42);
        ASSERT_TRUE(restored(*id.store));
        EXPECT_EQ(id.store->authState(), AuthState::authenticated("kc-9"));
        EXPECT_EQ(id.store->tokenExpiryForTesting(), 1.7e9 + 42);
    }
    {
        Identity id;
        // An id alone cannot lead to an access token, so it is removed rather than shown as a
        // session.
        id.keys.items[{"keycloak_id", kService}] = "kc-9";
        ASSERT_TRUE(restored(*id.store));
        EXPECT_EQ(id.store->authState(), AuthState::notAuthenticated());
        EXPECT_TRUE(id.logged(
            "[INFO] Publisher keychain has keycloak_id but no tokens \u2014 clearing stale legacy session"));
        EXPECT_EQ(id.item("keycloak_id"), std::nullopt);
    }
    {
        Identity id;
        id.keys.items[{"keycloak_id", kService}] = "kc-9";
        id.keys.items[{"publisher_access_token", kService}] = access;
        // A failed read is not the same as a missing id: the store logs it and stays as it was,
        // without announcing a change. The spy is connected before the load so that no signal
        // could slip by.
        id.keys.failReadsOf["keycloak_id"] = 7;
        QSignalSpy changed(id.store.get(), &PublisherStore::authStateChanged);
        ASSERT_TRUE(restored(*id.store));
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(id.logged("Failed to load Keycloak ID from Keychain: KeychainStore error 7"));
        EXPECT_FALSE(id.logHolds(access));
    }
}

TEST(PublisherStartUp, ALockedKeyringHoldsTheSessionNotTheWindowAndASignInMeanwhileWins) {
    // Start-up asks and returns at once; the stored session lands when the keyring answers.
    {
        Identity id;
        id.keys.items[{"keycloak_id", kService}] = "kc-9";
        id.keys.items[{"publisher_refresh_token", kService}] = "ref-9";
        id.keys.holdReads = true;
        const QFuture<void> done = id.store->loadAuthState();
        // Three reads are waiting at once, so they are asked for together rather than one after
        // another's answer.
        EXPECT_EQ(id.keys.heldReads(), 3u);
        EXPECT_FALSE(done.isFinished());
        EXPECT_EQ(id.store->authState(), AuthState::notAuthenticated());
        id.keys.answerHeldReads();
        ASSERT_TRUE(settle([&] { return done.isFinished(); }));
        EXPECT_EQ(id.store->authState(), AuthState::authenticated("kc-9"));
        EXPECT_EQ(id.store->refreshTokenForTesting(), "ref-9");
    }
    // Signed in, or signed in and out, while the keyring was locked: what the
    // person did stays; the late answer restores nothing over it.
    for (const bool signOutToo : {false, true}) {
        Identity id;
        id.keys.items[{"keycloak_id", kService}] = "kc-old";
        id.keys.items[{"publisher_refresh_token", kService}] = "ref-old";
        id.keys.holdReads = true;
        const QFuture<void> done = id.store->loadAuthState();
        // The sign-in happens while the old session's reads are still open. Their answers come
        // afterwards and have to be dropped, both when the new session stands and when it was
        // already signed out again.
        id.store->signInForTesting({"kc-new", "tok-new"});
        if (signOutToo) id.store->clearAuth();
        id.keys.answerHeldReads();
        ASSERT_TRUE(settle([&] { return done.isFinished(); }));
        EXPECT_EQ(id.store->authState(), signOutToo ? AuthState::notAuthenticated()
                                                    : AuthState::authenticated("kc-new"))
            << signOutToo;
        // The new session has no refresh token, so `ref-old` appearing here would mean the late
        // answer had been mixed into it.
        EXPECT_EQ(id.store->refreshTokenForTesting(), std::nullopt) << signOutToo;
    }
}

TEST(PublisherSignOut, RemovesEverythingAndTriesEveryItem) {
    {
        Identity id;
        signedIn(id, 300);
        id.store->clearAuth();
        EXPECT_EQ(id.store->authState(), AuthState::notAuthenticated());
        EXPECT_TRUE(id.keys.items.empty());
        EXPECT_FALSE(id.defaults->contains(PublisherStore::expiryKey));
        EXPECT_EQ(id.store->accountName(), std::nullopt);
        EXPECT_EQ(id.store->accountEmail(), std::nullopt);
        EXPECT_EQ(id.store->accessTokenForTesting(), std::nullopt);
    }
    {
        Identity id;
        signedIn(id, 300);
        id.keys.failRemoves = 9;
        // Removals are counted from here on, so that earlier ones do not matter. Each of the three
        // fails, and the count still rises by three: one failure must not keep the others from
        // being tried.
        const int before = id.keys.removes;
        id.store->clearAuth();
        EXPECT_EQ(id.keys.removes - before, 3);
        EXPECT_TRUE(id.logged("Failed to delete Keycloak credentials from Keychain: KeychainStore error 9"));
        EXPECT_TRUE(id.logged("Failed to delete Keycloak tokens from Keychain: KeychainStore error 9"));
        // Signing out in memory does not depend on the keyring: the user is signed out even when
        // nothing could be deleted.
        EXPECT_EQ(id.store->authState(), AuthState::notAuthenticated());
        EXPECT_EQ(id.store->accountName(), std::nullopt);
    }
}

namespace {

// Asks the desktop's secret service through a separate program, so the answer does not rest on the
// store's own reading code. The attributes `server` and `user` correspond to the service and
// account names used in memory.
std::string secretToolLookup(const char* account) {
    QProcess lookup;
    lookup.start("secret-tool", {"lookup", "server", kService, "user", account});
    // Also false when the program could not be started. The marker differs from the empty text of
    // a missing item, so such a run cannot pass for a successful deletion.
    if (!lookup.waitForFinished(30000)) return "<secret-tool did not finish>";
    return lookup.readAllStandardOutput().toStdString();
}

}  // namespace

// Runs under its own session bus with an unlocked keyring (see CMakeLists).
TEST(LivePublisherKeyring, TheRefreshTokenIsKeptUntilSignOut) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    Identity id(/*desktopKeyring=*/true);
    id.signIn(json_reply(tokens(kAda, R"(,"expires_in":300)")));
    ASSERT_EQ(id.store->authState(), AuthState::authenticated("kc-ada"));
    // Finding the entries first gives the later checks their meaning: an empty answer after
    // sign-out then shows a removal, not a lookup under the wrong attributes.
    EXPECT_EQ(secretToolLookup("publisher_refresh_token"), "ref-1");
    EXPECT_EQ(secretToolLookup("keycloak_id"), "kc-ada");
    id.store->clearAuth();
    for (const char* account : {"keycloak_id", "publisher_access_token", "publisher_refresh_token"})
        EXPECT_EQ(secretToolLookup(account), "") << account;
    // A fresh store reading the same desktop keyring must find no session to restore.
    auto restarted = id.make();
    ASSERT_TRUE(restored(*restarted));
    EXPECT_EQ(restarted->authState(), AuthState::notAuthenticated());
}
