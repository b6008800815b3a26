// The publishing server's health test against a loopback HTTP double (plain,
// and TLS with a certificate made here and trusted by injection, or not):
// the address rules, every reply's line, the 10 s abort on the virtual
// clock, what is sent, and the busy flag.
#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QSslSocket>

#include "page_rig.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/testing/endpoint_double.hpp"

namespace ai_settings_page_test {
namespace {

namespace vt = velkor::testing;

// Joins the settings page with a real network manager, so that a health test sends true HTTP
// requests to a double on the loopback address while its time limit follows the rig's virtual
// clock. A test scripts the double's reply, puts the address into the settings and calls run,
// which starts the test and hands back the line the page would show. Tests that need to look at
// the page midway start the health test themselves.
struct HealthRig {
    PageRig rig;
    QNetworkAccessManager network;
    HealthRig() { rig.page->publishing()->setNetworkAccess(&network); }
    // Runs one test to its end; the line it left.
    std::string run() {
        rig.page->publishing()->testPublishServer();
        // EXPECT and not ASSERT, since a gtest ASSERT cannot be used in a function that returns a
        // value. After a timeout the line is still returned, and the caller's comparison fails
        // too.
        EXPECT_TRUE(wait_until([&] { return !rig.page->publishing()->testingPublishServer(); }));
        return rig.page->publishing()->publishServerTestResult().toStdString();
    }
};

// The double's own address, without the path its base carries.
QString originOf(const vt::EndpointDouble& server, bool tls = false) {
    return QString(tls ? "https" : "http") + "://127.0.0.1:" + QString::number(server.port());
}

// Each body is labelled as JSON, even the HTML one, so the page has to cope with the content
// itself and cannot rely on the header.
vt::Reply healthBody(int status, const std::string& reason, const std::string& body) {
    return vt::status_reply(status, reason, body, "application/json");
}

TEST(PagePublishServer, EachReplyLeavesItsLine) {
    struct Case {
        const char* name;
        std::optional<vt::Reply> reply;  // none: the connection is closed at once
        // Empty for a transport failure: the text after "✗ Connection failed: " comes from the
        // network layer, so only that beginning is compared.
        std::string line;
    } cases[] = {
        {"a service name", healthBody(200, "OK", R"({"service":"velkor-publish"})"),
         "✓ Publishing server is reachable (velkor-publish)"},
        {"an empty body", healthBody(200, "OK", ""), "✓ Publishing server is reachable"},
        {"a body that is not JSON", healthBody(200, "OK", "<html>ok</html>"),
         "✓ Publishing server is reachable"},
        {"a service that is no string", healthBody(204, "No Content", R"({"service":7})"),
         "✓ Publishing server is reachable"},
        {"503", healthBody(503, "Service Unavailable", "down"), "✗ Server returned HTTP 503"},
        {"a closed connection", vt::Reply{"", {}, false, 0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HealthRig h;
        vt::EndpointDouble server;
        // A closed connection: Qt asks a second time before it gives up.
        server.script("/api/health", c.line.empty() ? std::vector{*c.reply, *c.reply}
                                                    : std::vector{*c.reply});
        // The slash at the end is deliberate: the request must still go to /api/health and not to
        // //api/health.
        h.rig.settings->setPublishServerURL(originOf(server) + "/");
        // A key is set so that the checks on the authorization header and on the log have
        // something to find.
        h.rig.settings->setPublishServerAPIKey("sk-publish-secret");
        LogCapture log;
        const std::string line = h.run();
        if (c.line.empty())
            EXPECT_EQ(line.rfind("✗ Connection failed: ", 0), 0u) << line;
        else
            EXPECT_EQ(line, c.line);
        const auto asked = server.requests();
        // ASSERT, because the first request is read next and an empty list has none. The closed
        // connection counts two requests because of the repeated attempt.
        ASSERT_EQ(asked.size(), c.line.empty() ? 2u : 1u);
        EXPECT_EQ(asked[0].method, "GET");
        EXPECT_EQ(asked[0].target, "/api/health");
        // The health test asks without the server's key, even when one is set.
        EXPECT_FALSE(asked[0].headers.contains("authorization"));
        EXPECT_TRUE(asked[0].body.empty());
        for (const auto& l : log.lines())
            EXPECT_EQ(l.find("sk-publish-secret"), std::string::npos);
    }
}

TEST(PagePublishServer, TheAddressRules) {
    struct Case {
        QString typed;
        // std::nullopt means the address is refused; otherwise this is the full address that must
        // be asked.
        std::optional<QString> url;
    } cases[] = {
        {"", PublishingServerSectionPresenter::publishingSiteAddress() + "/api/health"},
        {"http://127.0.0.1:9/", "http://127.0.0.1:9/api/health"},
        {"http://127.0.0.1:9///", "http://127.0.0.1:9/api/health"},
        {"https://pub.example.net/base/", "https://pub.example.net/base/api/health"},
        {"file:///etc/hosts", std::nullopt},
        {"qrc:/x", std::nullopt},
        {"data:text/plain,hi", std::nullopt},
        {"server.local", std::nullopt},
        {" http://127.0.0.1:9", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const auto url = PublishingServerSectionPresenter::publishHealthUrl(c.typed);
        // ASSERT keeps the comparison below from reading an expected address that the row does not
        // have.
        ASSERT_EQ(url.has_value(), c.url.has_value());
        if (url) EXPECT_EQ(url->toString(), *c.url);
    }
    EXPECT_EQ(PublishingServerSectionPresenter::publishingSiteAddress(),
              "https://" + PublishingServerSectionPresenter::publishingHostName());
    // An invalid address asks nothing and clears the busy flag at once.
    HealthRig h;
    vt::EndpointDouble server;
    h.rig.settings->setPublishServerURL("file:///etc/hosts");
    h.rig.page->publishing()->testPublishServer();
    // Read with no wait after the call: a refused address must not leave the page busy, as no
    // reply will ever come to end it.
    EXPECT_FALSE(h.rig.page->publishing()->testingPublishServer());
    EXPECT_EQ(h.rig.page->publishing()->publishServerTestResult().toStdString(),
              "✗ The server address is not valid.");
    EXPECT_TRUE(server.requests().empty());
}

// The headers arrive, the body stalls: the abort is a transport failure.
TEST(PagePublishServer, AStallEndsAfterTenSecondsAndTheFlagSpansTheTest) {
    HealthRig h;
    vt::EndpointDouble server;
    vt::Reply stalled = healthBody(200, "OK", R"({"service":"late"})");
    // The double holds the reply back until release is called at the end of the test.
    stalled.held = true;
    server.script("/api/health", {stalled});
    h.rig.settings->setPublishServerURL(originOf(server));
    // Connected before the test starts, so that it sees the flag go up as well as down.
    QSignalSpy busy(h.rig.page->publishing(),
                    &PublishingServerSectionPresenter::testingPublishServerChanged);
    h.rig.page->publishing()->testPublishServer();
    EXPECT_TRUE(h.rig.page->publishing()->testingPublishServer());
    // No line may show while the test is running.
    EXPECT_FALSE(h.rig.page->publishing()->hasPublishServerTestResult());
    // The clock must not move until the request has arrived; otherwise the limit could run out
    // before there is a reply to abort.
    server.wait_requests(1);
    // 9.9 seconds is just short of the limit and the next 0.1 completes the 10. The event loop
    // turn between them would reveal an abort that comes too early.
    h.rig.clock.advance(9.9);
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.rig.page->publishing()->testingPublishServer());
    h.rig.clock.advance(0.1);
    // The abort reaches the page through the network reply, so its end is awaited and not read at
    // once.
    ASSERT_TRUE(wait_until([&] { return !h.rig.page->publishing()->testingPublishServer(); }));
    EXPECT_EQ(h.rig.page->publishing()->publishServerTestResult().toStdString().rfind("✗ Connection failed: ", 0),
              0u);
    // One change when the test begins and one when it ends; a third would mean that the flag
    // flickered.
    EXPECT_EQ(busy.count(), 2);
    server.release(1);
}

// A certificate of our own: trusted by injection it answers; untrusted the
// handshake fails and nothing is asked in the clear.
TEST(PagePublishServer, TlsIsVerifiedAgainstTheInjectedAuthority) {
    // Qt can be built or installed without TLS support; the test then has nothing to check and is
    // skipped.
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    QTemporaryDir tmp;
    QProcess openssl;
    // The subjectAltName entry is needed because the host check compares the address asked for
    // with the names in the certificate. -nodes leaves the private key without a passphrase, so
    // the double can load it unattended.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                              "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                              "-keyout", tmp.path() + "/key.pem", "-out", tmp.path() + "/cert.pem"});
    // Making an RSA key can take a while on a slow machine, hence the long limit. The wait also
    // fails if openssl cannot be started.
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0);
    QFile cf(tmp.path() + "/cert.pem");
    ASSERT_TRUE(cf.open(QIODevice::ReadOnly));
    const QSslCertificate cert(cf.readAll());
    const vt::TlsFiles files{(tmp.path() + "/cert.pem").toStdString(),
                             (tmp.path() + "/key.pem").toStdString()};
    // Both rounds use the same certificate and the same reply; the injected trust is the only
    // difference, so it alone explains the different outcomes.
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "untrusted");
        HealthRig h;
        if (trusted) h.rig.page->publishing()->setTrustedCertificates({cert});
        vt::EndpointDouble server(files);
        server.script("/api/health", {healthBody(200, "OK", R"({"service":"velkor-publish"})")});
        h.rig.settings->setPublishServerURL(originOf(server, true));
        const std::string line = h.run();
        if (trusted) {
            EXPECT_EQ(line, "✓ Publishing server is reachable (velkor-publish)");
            EXPECT_EQ(server.requests().size(), 1u);
        } else {
            EXPECT_EQ(line.rfind("✗ Connection failed: ", 0), 0u) << line;
            // The handshake fails before any HTTP is sent, so the double has seen no request, and
            // there is no second attempt over plain http.
            EXPECT_TRUE(server.requests().empty());
        }
    }
}

// ---- the account

TEST(PageAccount, TheSectionFollowsTheSignInStateLive) {
    using velkor::publisher::AuthState;
    // The title takes the name, else the e-mail, else a general wording. The e-mail moves to the
    // second line only when the name has the title, so it is not shown twice. A failed sign-in
    // shows neither, although the store still holds both.
    struct Case {
        const char* name;
        AuthState state;
        std::optional<std::string> accountName, accountEmail;
        bool signedIn;
        std::string title, second;
    } cases[] = {
        {"name and e-mail", AuthState::authenticated("u1"), "Ada", "ada@example.net", true,
         "Signed in as Ada", "ada@example.net"},
        {"e-mail only", AuthState::authenticated("u1"), std::nullopt, "ada@example.net", true,
         "Signed in as ada@example.net", ""},
        {"neither", AuthState::authenticated("u1"), std::nullopt, std::nullopt, true,
         "Signed in as Orbanth Commander user", ""},
        {"a failed sign-in", AuthState::failed("denied"), "Ada", "ada@example.net", false,
         "Not signed in", ""},
        {"signed out", AuthState::notAuthenticated(), std::nullopt, std::nullopt, false,
         "Not signed in", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        velkor::publisher::PublisherStore store;
        rig.page->setPublisher(&store);
        // Attached after the publisher is set, so the signal that this step may send is not
        // counted.
        QSignalSpy changed(rig.page->account(),
                           &velkor::settings::ai::AccountSectionPresenter::accountChanged);
        store.setAccountForTesting(c.accountName, c.accountEmail);
        store.setAuthStateForTesting(c.state);
        // The store announces real changes only: a fresh store set to signed out changes nothing.
        const bool differs = c.state != AuthState::notAuthenticated() || c.accountName ||
                             c.accountEmail;
        // At least one signal, not exactly one: the account and the state are set in two steps,
        // and each may announce itself.
        EXPECT_EQ(changed.count() >= 1, differs);
        EXPECT_EQ(rig.page->account()->accountSignedIn(), c.signedIn);
        EXPECT_EQ(rig.page->account()->accountTitle().toStdString(), c.title);
        EXPECT_EQ(rig.page->account()->accountSecondLine().toStdString(), c.second);
    }
}

TEST(PageAccount, SignInAndSignOutReachTheStore) {
    PageRig rig;
    velkor::publisher::PublisherStore store;
    rig.page->setPublisher(&store);
    // The browser is played here: the sign-in page is only recorded.
    std::vector<QUrl> opened;
    // The opener is installed for the whole process and refers to the local list, so it is taken
    // out again right after signIn. Returning true reports that the browser was opened.
    velkor::foundation::install_url_opener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    rig.page->account()->signIn();
    velkor::foundation::install_url_opener({});
    ASSERT_EQ(opened.size(), 1u);
    // Only the path is compared; the query of a sign-in address can differ from one attempt to the
    // next.
    EXPECT_EQ(opened[0].path(), "/realms/ochub/protocol/openid-connect/auth");
    EXPECT_EQ(store.authState(), velkor::publisher::AuthState::notAuthenticated())
        << "unchanged while the browser is open";
    EXPECT_FALSE(rig.page->account()->accountSignedIn());

    // The store's test setters stand in for the rest of the browser sign-in, which this test does
    // not play.
    store.setAccountForTesting("Ada", "ada@example.net");
    store.setAuthStateForTesting(velkor::publisher::AuthState::authenticated("u1"));
    // The three entries that signing out has to remove, under the service name the store itself
    // uses.
    for (const char* account : {"keycloak_id", "publisher_access_token", "publisher_refresh_token"})
        rig.store.secrets.items[{account, velkor::publisher::PublisherStore::authService}] = "t";
    // Without this state the checks after signOut would pass even if it did nothing.
    ASSERT_TRUE(rig.page->account()->accountSignedIn());
    rig.page->account()->signOut();
    EXPECT_FALSE(rig.page->account()->accountSignedIn());
    EXPECT_EQ(rig.page->account()->accountTitle().toStdString(), "Not signed in");
    EXPECT_FALSE(store.accountName());
    EXPECT_FALSE(store.accountEmail());
    for (const char* account : {"keycloak_id", "publisher_access_token", "publisher_refresh_token"})
        EXPECT_EQ(rig.store.secrets.raw(account, velkor::publisher::PublisherStore::authService),
                  std::nullopt)
            << account;

    // Deletions that fail: each of the three is still attempted and logged,
    // and the section is signed out all the same.
    store.setAuthStateForTesting(velkor::publisher::AuthState::authenticated("u1"));
    // From here each removal from the keyring reports an error.
    rig.store.secrets.failRemoves = -25300;
    // The first signOut has already removed entries, so only the difference is counted.
    const int before = rig.store.secrets.removes;
    LogCapture log;
    rig.page->account()->signOut();
    EXPECT_EQ(rig.store.secrets.removes - before, 3);
    // One credentials line and two token lines make up the three attempts, so the first failure
    // did not end the work.
    EXPECT_EQ(log.count("Failed to delete Keycloak credentials from Keychain: "), 1);
    EXPECT_EQ(log.count("Failed to delete Keycloak tokens from Keychain: "), 2);
    EXPECT_FALSE(rig.page->account()->accountSignedIn());
}

// The server fields reach disk with Save Settings and the back end at its
// next restart; the key in no log line.
TEST(PagePublishServer, SaveWritesTheFieldsAndTheRestartCarriesThem) {
    PageRig rig;
    rig.connect();
    LogCapture log;
    rig.page->publishing()->setPublishServerURL("https://pub.example.net");
    rig.page->publishing()->setPublishServerAPIKey("pub-key-sentinel");
    rig.page->saveSettings();
    // The two fields go to different places: the address into the INI file, the key into the
    // keyring.
    EXPECT_EQ(rig.onDisk()->stringValue("velkor_publish_server_url"), "https://pub.example.net");
    EXPECT_EQ(rig.store.secretOf("publish_server_api_key"), "pub-key-sentinel");
    // The restart comes after the save, and the new process gets both values in its environment.
    rig.page->restartBackend();
    rig.clock.advance(1.0);
    rig.waitForRun(2);
    rig.clock.advance(0.5);
    EXPECT_EQ(rig.fake.env("PUBLISH_SERVER_URL"), "https://pub.example.net");
    EXPECT_EQ(rig.fake.env("PUBLISH_SERVER_API_KEY"), "pub-key-sentinel");
    for (const auto& l : log.lines())
        EXPECT_EQ(l.find("pub-key-sentinel"), std::string::npos) << l;
}

}  // namespace
}  // namespace ai_settings_page_test
