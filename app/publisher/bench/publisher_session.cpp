// One sign-in's code exchange against the loopback identity service over TLS
// (the redirect taken, the form posted, the reply read, the session kept in
// an in-memory keyring), next to curl posting the same form to the same
// service with the same certificate trusted: curl's figure includes its
// process start, ours the store's own work on the GUI thread.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/testing/endpoint_double.hpp"

using namespace velkor::publisher;
namespace foundation = velkor::foundation;

namespace {

// Drops the "=" padding, as the parts of a JWT carry none: the 14 bytes of {"alg":"none"} give 19
// characters instead of 20.
std::string b64url(const std::string& text) {
    return QByteArray::fromStdString(text)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

// Member order matters: the certificate is written into dir, site serves with it, and base needs
// the port site has taken.
struct Rig {
    QTemporaryDir dir;
    velkor::testing::TlsFiles tls = velkor::testing::make_certificate(dir.path().toStdString());
    velkor::testing::EndpointDouble site{tls};
    foundation::InMemorySecretStore keys;
    foundation::SettingsDefaults defaults{dir.filePath("defaults.ini")};
    QUrl base{QStringLiteral("https://127.0.0.1:%1").arg(site.port())};
    QUrl opened;

    Rig() {
        // Header, claims and an empty signature, hence the trailing dot: the token has its three
        // parts but is unsigned.
        const std::string id = b64url(R"({"alg":"none"})") + "." +
                               b64url(R"({"sub":"kc-bench","preferred_username":"bench"})") + ".";
        site.set_fallback(velkor::testing::json_reply(
            R"({"id_token":")" + id +
            R"(","access_token":"acc","refresh_token":"ref","expires_in":300})"));
        foundation::KeychainStore::install(&keys);
        foundation::install_defaults(&defaults);
        // No browser starts: the address is kept in opened, where the benchmark reads the state
        // value back.
        foundation::install_url_opener([this](const QUrl& u) {
            opened = u;
            return true;
        });
    }
    // The body runs before the members are destroyed, so the globals let go of keys, defaults and
    // this while they still exist.
    ~Rig() {
        foundation::install_url_opener({});
        foundation::install_defaults(nullptr);
        foundation::KeychainStore::install(nullptr);
    }
};

void BM_CodeExchange(benchmark::State& state) {
    Rig rig;
    // Declared after rig, so it is destroyed first, with the installed doubles still in place.
    PublisherStore store(
        PublisherConfig{rig.base, rig.base, QSslCertificate::fromPath(QString::fromStdString(rig.tls.cert))});
    for (auto _ : state) {
        state.PauseTiming();
        // Signs out the previous iteration, so that the check after the loop judges this exchange
        // alone.
        store.clearAuth();
        store.startLogin();
        QUrl redirect("velkorstudio://auth/callback");
        // The redirect must carry the state of the login just started; FullyEncoded keeps its
        // escapes intact for setQuery.
        redirect.setQuery("code=bench-code&state=" +
                          QUrlQuery(rig.opened).queryItemValue("state", QUrl::FullyEncoded));
        // Woken by the store's own signal: a polling wait would add its sleeps.
        QEventLoop loop;
        // Connected after clearAuth and startLogin, so their signals cannot end the wait. The
        // exchange's signal must come once exec() runs, since an earlier quit() has no effect.
        QObject::connect(&store, &PublisherStore::authStateChanged, &loop, &QEventLoop::quit);
        state.ResumeTiming();
        store.handleAuthCallback(redirect);
        loop.exec();
        if (!store.authState().isAuthenticated()) {
            state.SkipWithError("the exchange did not end signed in");
            break;
        }
    }
}
// Wall time, because CPU time would miss the waiting on the service.
BENCHMARK(BM_CodeExchange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlSameForm(benchmark::State& state) {
    Rig rig;
    const QString url = rig.base.toString() + "/realms/ochub/protocol/openid-connect/token";
    // curl sends --data as given, so the redirect address is already percent-encoded.
    const QStringList args{"-s", "-o", "/dev/null", "--cacert", QString::fromStdString(rig.tls.cert),
                           "-H", "Content-Type: application/x-www-form-urlencoded", "--data",
                           "grant_type=authorization_code&code=bench-code&redirect_uri=velkorstudio%3A%2F%2Fauth%2Fcallback&client_id=velkor-studio&code_verifier=0123456789abcdefghijklmnopqrstuvwxyzABCDEFG",
                           url};
    for (auto _ : state) {
        QProcess curl;
        curl.start("curl", args);
        // This blocks without an event loop, so the service has to answer from another thread. It
        // is also false when curl cannot start.
        if (!curl.waitForFinished(30000) || curl.exitCode() != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
}
BENCHMARK(BM_CurlSameForm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // QEventLoop and QProcess need the application object before a benchmark runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
