/*
 * Runs the update checker against a loopback server whose reply each test picks, and looks at what
 * it offers, stores, prints and logs. Most tests fill in a rig's settings and reply, build the
 * checker from them, run a check and then read the checker and the recorded lines. Checks finish
 * through the event loop, so each wait spins it instead of blocking, as server and checker share
 * the test's thread. Time comes from a virtual clock that stands at 1.8e9 seconds until a test
 * advances it, while transfer timeouts run in real time.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "shell_test_support.hpp"
#include "update_double.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/shell/core/update_checker.hpp"

using namespace velkor;
using shell::core::UpdateChecker;

namespace {

// The third place takes either nothing or a further member with its own leading comma, so the text
// stays valid JSON both ways.
const char* kDoc =
    R"({"version":"%1","build":"77","releaseNotes":"Faster.","downloadURL":"%2","releaseDate":"2026-12-01"%3})";

// A null `minimum` leaves the member out, while an empty one writes "minimumVersion":"".
// QString("") is empty but not null, which lets a test ask for the second form.
QByteArray versionDoc(const QString& version, const QString& url = "https://velkor.studio/d",
                      const QString& minimum = {}) {
    QString extra =
        minimum.isNull() ? QString() : QString(",\"minimumVersion\":\"%1\"").arg(minimum);
    // The three texts go in with one arg() call, so a percent sign followed by a digit inside a
    // URL is not taken for a place to fill.
    return QString(kDoc).arg(version, url, extra).toUtf8();
}

using shell_test::UpdateDouble;

// Member order matters. The settings file needs the folder's path and the double needs its TCP
// server, so those come first; the checker comes last and is destroyed first, while the network,
// settings and clock it points to still exist.
struct CheckerRig {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/s.ini"};
    foundation::VirtualScheduler clock{1000, 1.8e9};
    QTcpServer tcp;
    UpdateDouble server{&tcp};
    QNetworkAccessManager network;
    std::vector<std::string> printed, logged;
    std::vector<QUrl> opened;
    std::unique_ptr<UpdateChecker> checker;

    // The log sink is global and its lambda holds this rig, so the destructor takes it out again
    // before `logged` goes away. Two rigs alive at once would compete for the one sink.
    CheckerRig() {
        foundation::install_log_sink([this](const std::string& l) { logged.push_back(l); });
    }
    ~CheckerRig() { foundation::install_log_sink({}); }

    // Builds the checker over this rig's seams and replaces an earlier one. Call it before
    // check(), which uses the pointer untested. The address carries the port the double is
    // listening on, so nothing here depends on a fixed port.
    UpdateChecker& make(QString current = "1.4.2", QString scheme = "http",
                        std::optional<QSslConfiguration> ssl = std::nullopt,
                        int timeoutMs = 60000) {
        shell::core::UpdateCheckerSeams s;
        s.network = &network;
        s.defaults = &defaults;
        s.scheduler = &clock;
        s.openURL = [this](const QUrl& u) { opened.push_back(u); };
        s.print = [this](const std::string& l) { printed.push_back(l); };
        s.currentVersion = current;
        s.updateURL =
            QUrl(QString("%1://127.0.0.1:%2/api/version.json").arg(scheme).arg(server.port()));
        s.allowedHosts = std::set<std::string>{"velkor.studio", "downloads.velkor.studio"};
        s.ssl = ssl;
        s.transferTimeoutMs = timeoutMs;
        checker = std::make_unique<UpdateChecker>(s);
        return *checker;
    }
    // Returns once the check's future has finished, whether the check succeeded or failed. The
    // ASSERT leaves only this helper, so after a timeout the calling test still goes on to its own
    // expectations.
    void check() {
        auto f = checker->checkForUpdates(false);
        ASSERT_TRUE(shell_test::spin_until([&] { return f.isFinished(); }));
    }
};

}  // namespace

TEST(UpdateVersions, ComponentsAndComparison) {
    using V = std::vector<int64_t>;
    struct C {
        const char* text;
        V parts;
    };
    for (C c : {C{"1.2.3", {1, 2, 3}}, C{"2.0-beta", {2}}, C{"beta.2", {2}}, C{"1..4", {1, 4}},
                C{"", {}}, C{"+3.-2", {3, -2}}, C{"+-1.5", {5}}, C{"99999999999999999999.1", {1}}})
        EXPECT_EQ(shell::core::versionComponents(c.text), c.parts) << c.text;
    struct O {
        const char* a;
        const char* b;
        std::strong_ordering order;
    };
    for (O o : {O{"1.2", "1.2.0.0", std::strong_ordering::equal},
                O{"1.10", "1.9", std::strong_ordering::greater},
                O{"2.0-beta", "2", std::strong_ordering::equal},
                O{"1.4", "1.4.0.1", std::strong_ordering::less},
                O{"", "0.0.0", std::strong_ordering::equal}})
        EXPECT_EQ(shell::core::compareVersions(o.a, o.b), o.order) << o.a << " " << o.b;
}

TEST(UpdateChecker, TheOfferFollowsTheDocument) {
    struct Case {
        const char* name;
        QString current;
        QByteArray doc;
        std::optional<QString> skipped;
        bool available, mandatory;
    };
    const Case cases[] = {
        {"same version", "1.4.2", versionDoc("1.4.2"), {}, false, false},
        {"newer fourth part", "1.4", versionDoc("1.4.0.1"), {}, true, false},
        {"older document", "1.10.0", versionDoc("1.9.9"), {}, false, false},
        {"empty version", "1.0", versionDoc(""), {}, false, false},
        {"empty minimum is absent",
         "1.0",
         versionDoc("1.0", "https://velkor.studio/d", ""),
         {},
         false,
         false},
        {"minimum decides alone", "1.0", versionDoc("1.0", "https://velkor.studio/d", "1.1"), "1.0",
         true, true},
        {"skipped exactly", "1.0", versionDoc("2.0"), "2.0", false, false},
        {"skipped text differs", "1.0", versionDoc("2.0.0"), "2.0", true, false},
        {"newer than skipped", "1.0", versionDoc("2.0.1"), "2.0", true, false},
        {"no bundle version", "0.0.0", versionDoc("0.0.1"), {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckerRig rig;
        // Stored before the checker is built, so the case holds whether the setting is read at
        // construction or at the check.
        if (c.skipped) rig.defaults.setValue(UpdateChecker::skipVersionKey, *c.skipped);
        rig.server.body = c.doc;
        auto& u = rig.make(c.current);
        rig.check();
        EXPECT_EQ(u.updateAvailable(), c.available);
        EXPECT_EQ(u.requiresMandatoryUpdate(), c.mandatory);
        // The latest version is held only while there is an offer; a document with nothing newer
        // leaves it empty.
        EXPECT_EQ(u.latestVersion().has_value(), c.available);
        EXPECT_FALSE(u.isChecking());
        ASSERT_TRUE(u.lastChecked().has_value());
        // A completed check stores the clock's time even when it finds nothing to offer.
        EXPECT_DOUBLE_EQ(rig.defaults.doubleValue(UpdateChecker::lastCheckKey), 1.8e9);
    }
}

// Each case first gets a good answer offering 2.0, then a failing one. The failure must write one
// error line and leave the offer and the time of the last good check as they were. Two of the bad
// bodies name version 9 or 9.0, so a half accepted document would show up as a changed offer.
TEST(UpdateChecker, FailuresLogKeepTheOfferAndClearChecking) {
    struct Case {
        const char* name;
        UpdateDouble::Mode mode;
        int status;
        QByteArray body;
        std::string line;  // the start of the error line
    };
    const Case cases[] = {
        {"304", UpdateDouble::Mode::answer, 304, "",
         "[ERROR] [UpdateChecker] Server returned HTTP 304"},
        {"500", UpdateDouble::Mode::answer, 500, "{}",
         "[ERROR] [UpdateChecker] Server returned HTTP 500"},
        {"bad JSON", UpdateDouble::Mode::answer, 200, "{nope", "[ERROR] [UpdateChecker] Failed: "},
        {"no build", UpdateDouble::Mode::answer, 200,
         R"({"version":"9","releaseNotes":"","downloadURL":"https://velkor.studio/","releaseDate":""})",
         "[ERROR] [UpdateChecker] Failed: "},
        {"stall", UpdateDouble::Mode::stall, 200, "", "[ERROR] [UpdateChecker] Failed: "},
        {"body cut short", UpdateDouble::Mode::cutBody, 200, versionDoc("9.0"),
         "[ERROR] [UpdateChecker] Failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckerRig rig;
        rig.server.body = versionDoc("2.0");
        // The short transfer timeout is what ends the stall case, where the double takes the
        // request and never replies.
        auto& u = rig.make("1.0", "http", std::nullopt, 1500);
        rig.check();  // a first check puts an offer up
        ASSERT_TRUE(u.updateAvailable());
        const double firstCheck = *u.lastChecked();
        // Moves the clock on so that a failure which wrongly renewed the check time would store
        // 1.8e9 + 60 and differ from `firstCheck`.
        rig.clock.advance(60);
        rig.server.mode = c.mode;
        rig.server.status = c.status;
        rig.server.body = c.body;
        rig.logged.clear();
        rig.check();
        ASSERT_EQ(rig.logged.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test; what
        // follows the prefix may vary with the cause.
        EXPECT_EQ(rig.logged[0].rfind(c.line, 0), 0u) << rig.logged[0];
        if (std::string(c.name) == "304") EXPECT_EQ(rig.logged[0], c.line);
        EXPECT_TRUE(u.updateAvailable());
        EXPECT_EQ(u.latestVersion()->version, "2.0");
        EXPECT_EQ(*u.lastChecked(), firstCheck);
        EXPECT_FALSE(u.isChecking());
    }
}

// No network is one warning line; a server that is there but refuses stays an error.
TEST(UpdateChecker, NoNetworkIsOneWarningNotAnError) {
    // Listening and closing again yields a port number that was free a moment ago, so connecting
    // to it is refused. The other case uses the reserved .invalid domain, which does not resolve.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 nobody = closed.serverPort();
    closed.close();
    const struct {
        const char* name;
        QString url;
        std::string line;  // the start of the one line
    } cases[] = {
        {"no name service", "http://updates.velkor-test.invalid/api/version.json",
         "[WARN] [UpdateChecker] Not checked: no network (Host updates.velkor-test.invalid"},
        {"nothing listening", QString("http://127.0.0.1:%1/api/version.json").arg(nobody),
         "[ERROR] [UpdateChecker] Failed: Connection refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheckerRig rig;
        // Filled in by hand because make() points at the rig's own double, while these addresses
        // must lead nowhere. `offline` is declared after the rig and so is destroyed before the
        // objects it points to.
        shell::core::UpdateCheckerSeams s;
        s.network = &rig.network;
        s.defaults = &rig.defaults;
        s.scheduler = &rig.clock;
        s.print = [&](const std::string& l) { rig.printed.push_back(l); };
        s.currentVersion = "1.0";
        s.updateURL = QUrl(c.url);
        UpdateChecker offline(s);
        offline.checkForUpdatesIfNeeded();
        // The flag goes up within the call itself, before any event is handled, so the wait below
        // cannot pass on a check that has not begun.
        ASSERT_TRUE(offline.isChecking());
        ASSERT_TRUE(shell_test::spin_until([&] { return !offline.isChecking(); }));
        ASSERT_EQ(rig.logged.size(), 1u);
        EXPECT_EQ(rig.logged[0].rfind(c.line, 0), 0u) << rig.logged[0];
        EXPECT_TRUE(rig.printed.empty());
        EXPECT_FALSE(offline.updateAvailable());
        // Not a check that happened: the next start asks again.
        EXPECT_FALSE(offline.lastChecked());
        EXPECT_FALSE(rig.defaults.contains(UpdateChecker::lastCheckKey));
    }
}

// The second call comes before the event loop turns, so the first is sure to be under way. It gets
// a future that is already finished, without waiting for the first result, and the request count
// shows that nothing more was sent.
TEST(UpdateChecker, OverlappingChecksCollapseIntoOne) {
    CheckerRig rig;
    rig.server.body = versionDoc("1.0");
    auto& u = rig.make();
    auto first = u.checkForUpdates(true);
    auto second = u.checkForUpdates(false);
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(rig.printed,
              std::vector<std::string>{
                  "[UpdateChecker] Check already in progress, skipping duplicate request"});
    ASSERT_TRUE(shell_test::spin_until([&] { return first.isFinished(); }));
    EXPECT_EQ(rig.server.requests, 1);
}

// The limit is inclusive: 43200 seconds runs and 43199 does not. A stored time in the future
// counts as a negative wait and so does not run either. The automatic check is on when its setting
// is absent, as the first case shows.
TEST(UpdateChecker, TheAutomaticCheckWaitsTwelveHours) {
    struct Case {
        const char* name;
        std::optional<double> lastAgo;  // seconds before now; negative: in the future
        bool autoOn;
        bool runs;
    };
    const Case cases[] = {
        {"never checked", std::nullopt, true, true},  {"exactly 12 h", 43200, true, true},
        {"just under", 43199, true, false},           {"in the future", -100, true, false},
        {"switched off", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckerRig rig;
        rig.server.body = versionDoc("1.4.2");
        // For exactly 12 hours this stores 1.8e9 - 43200 = 1799956800; for -100 it stores a time
        // 100 seconds ahead of the clock.
        if (c.lastAgo) rig.defaults.setValue(UpdateChecker::lastCheckKey, 1.8e9 - *c.lastAgo);
        if (!c.autoOn) rig.defaults.setValue(UpdateChecker::autoCheckKey, false);
        auto& u = rig.make();
        u.checkForUpdatesIfNeeded();
        EXPECT_EQ(u.isChecking(), c.runs);
        // Where no check runs this is true at once, and the request count then confirms that
        // nothing was sent.
        ASSERT_TRUE(shell_test::spin_until([&] { return !u.isChecking(); }));
        EXPECT_EQ(rig.server.requests, c.runs ? 1 : 0);
    }
}

// The host is judged before the scheme: a mailto address is reported for its missing host, and
// only an allowed host gets as far as the https message. Hosts must match an entry exactly, letter
// case and subdomain included, while the port plays no part.
TEST(UpdateChecker, SkipAndDownload) {
    struct Case {
        const char* name;
        QString url;
        bool opens;
        std::string line;
    };
    const Case cases[] = {
        {"allowed", "https://downloads.velkor.studio/v2.dmg", true, ""},
        {"port ignored", "https://velkor.studio:8443/get", true, ""},
        {"upper case host", "https://VELKOR.STUDIO/get", false,
         "[UpdateChecker] Download blocked: host 'VELKOR.STUDIO' not in allowlist"},
        {"subdomain", "https://evil.velkor.studio/get", false,
         "[UpdateChecker] Download blocked: host 'evil.velkor.studio' not in allowlist"},
        {"no host", "mailto:someone", false,
         "[UpdateChecker] Download blocked: host 'nil' not in allowlist"},
        {"not https on an allowed host", "smb://velkor.studio/share/app", false,
         "[UpdateChecker] Download blocked: 'smb://velkor.studio/share/app' is not an https "
         "address"},
        {"plain http", "http://velkor.studio/get", false,
         "[UpdateChecker] Download blocked: 'http://velkor.studio/get' is not an https address"},
        {"invalid", "ht tp://x", false, "[UpdateChecker] Download failed: invalid URL 'ht tp://x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckerRig rig;
        rig.server.body = versionDoc("2.0", c.url);
        auto& u = rig.make("1.0");
        rig.check();
        u.downloadUpdate();
        EXPECT_EQ(rig.opened.size(), c.opens ? 1u : 0u);
        if (!c.opens) {
            // An ASSERT, as back() on an empty vector is undefined.
            ASSERT_FALSE(rig.printed.empty());
            EXPECT_EQ(rig.printed.back(), c.line);
        }
        u.skipVersion();
        EXPECT_FALSE(u.updateAvailable());
        EXPECT_EQ(rig.defaults.stringValue(UpdateChecker::skipVersionKey), QString("2.0"));
        // Skipping also drops the held version, so even an address that opened before now has
        // nothing to download.
        u.downloadUpdate();
        EXPECT_EQ(rig.printed.back(),
                  "[UpdateChecker] Download failed: no latest version or download URL available");
    }
}

// The minimum of 1.5 lies above the installed 1.0, so the skip is refused: the offer stays and no
// skipped version is stored.
TEST(UpdateChecker, AMandatoryUpdateCannotBeSkipped) {
    CheckerRig rig;
    rig.server.body = versionDoc("2.0", "https://velkor.studio/d", "1.5");
    auto& u = rig.make("1.0");
    rig.check();
    u.skipVersion();
    EXPECT_EQ(rig.printed.back(), "[UpdateChecker] Cannot skip a mandatory update");
    EXPECT_TRUE(u.updateAvailable());
    EXPECT_FALSE(rig.defaults.contains(UpdateChecker::skipVersionKey));
}

// Checks the same server twice, once with its certificate as the client's authority and once with
// the default authorities. It skips without a TLS backend but fails if the openssl program cannot
// run.
TEST(UpdateChecker, OverTlsWithTheServersOwnCertificateTrusted) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    QTemporaryDir tmp;
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                   tmp.path() + "/key.pem", "-out", tmp.path() + "/cert.pem"});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0);
    QFile cf(tmp.path() + "/cert.pem"), kf(tmp.path() + "/key.pem");
    ASSERT_TRUE(cf.open(QIODevice::ReadOnly) && kf.open(QIODevice::ReadOnly));
    QSslCertificate cert(cf.readAll());
    QSslKey key(kf.readAll(), QSsl::Rsa);

    CheckerRig rig;
    QSslServer tls;
    QSslConfiguration serverConf = QSslConfiguration::defaultConfiguration();
    serverConf.setLocalCertificate(cert);
    serverConf.setPrivateKey(key);
    tls.setSslConfiguration(serverConf);
    // The double starts listening in its constructor, so the certificate and key are set on the
    // server before this.
    UpdateDouble secure(&tls);
    secure.body = versionDoc("3.0");

    QSslConfiguration clientConf = QSslConfiguration::defaultConfiguration();
    clientConf.setCaCertificates({cert});  // trusted by injection, verification stays on
    shell::core::UpdateCheckerSeams s;
    s.network = &rig.network;
    s.defaults = &rig.defaults;
    s.scheduler = &rig.clock;
    s.currentVersion = "1.0";
    s.ssl = clientConf;
    s.updateURL = QUrl(QString("https://127.0.0.1:%1/api/version.json").arg(secure.port()));
    UpdateChecker trusted(s);
    auto f = trusted.checkForUpdates();
    ASSERT_TRUE(shell_test::spin_until([&] { return f.isFinished(); }));
    EXPECT_TRUE(trusted.updateAvailable());

    // Without the injected trust the same server is refused.
    s.ssl.reset();
    QNetworkAccessManager fresh;  // no connection kept from the trusted check
    s.network = &fresh;
    UpdateChecker untrusted(s);
    rig.logged.clear();
    // The trusted check has just stored its time in the shared settings, yet this one still goes
    // out: the twelve hour wait applies to checkForUpdatesIfNeeded, not to a direct call.
    auto g = untrusted.checkForUpdates();
    ASSERT_TRUE(shell_test::spin_until([&] { return g.isFinished(); }));
    EXPECT_FALSE(untrusted.updateAvailable());
    ASSERT_EQ(rig.logged.size(), 1u);
    EXPECT_EQ(rig.logged[0].rfind("[ERROR] [UpdateChecker] Failed: ", 0), 0u);
}
