// The browser's redirect as the desktop delivers it: a second `velkor-studio`,
// launched with the "velkorstudio:" URL, hands it over the single-instance
// socket to the running application, whose sign-in takes it. The running one
// is the application hosted here, pointed at a loopback identity service over
// TLS from inside this process; the built program reads no address or
// certificate from its environment.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>

#include "shell_test_support.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"
#include "velkor/testing/endpoint_double.hpp"

using namespace velkor;
using shell::app::VelkorMusicStudioApp;

namespace {

constexpr const char* kTokenPath = "/realms/ochub/protocol/openid-connect/token";

std::string b64url(const std::string& text) {
    return QByteArray::fromStdString(text)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

std::string failure(const publisher::PublisherStore& s) {
    const auto* f = std::get_if<publisher::AuthState::Failed>(&s.authState().value);
    return f ? f->message : "<not failed>";
}

struct RedirectRig {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::InMemorySecretStore keys;
    velkor::testing::TlsFiles tls = velkor::testing::make_certificate(tmp.path().toStdString());
    velkor::testing::EndpointDouble identity{tls};
    std::vector<QUrl> opened;
    QByteArray realUser = qgetenv("USER");
    // This run's own socket name, so no studio of the machine's user takes the hand-over.
    QString user = "velkor-redirect-" + QString::number(QCoreApplication::applicationPid());
    QQmlApplicationEngine engine;
    std::unique_ptr<VelkorMusicStudioApp> app;
    QQuickWindow* window = nullptr;

    RedirectRig() {
        qputenv("USER", user.toUtf8());
        foundation::install_defaults(&defaults);
        foundation::KeychainStore::install(&keys);
        foundation::install_url_opener([this](const QUrl& u) {
            opened.push_back(u);
            return true;
        });
        defaults.setValue(VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
        app = std::make_unique<VelkorMusicStudioApp>(engine, QStringList{"velkor-studio"});
        const QUrl base(QStringLiteral("https://127.0.0.1:%1").arg(identity.port()));
        app->publisherStore.setConfigForTesting(
            {base, base, QSslCertificate::fromPath(QString::fromStdString(tls.cert))});
        EXPECT_TRUE(app->listenForLaterLaunches());
        window = app->openWindow("");
    }
    ~RedirectRig() {
        app.reset();
        foundation::install_url_opener({});
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
        qputenv("USER", realUser);
    }

    // The desktop's launch of the scheme's handler: the built program with the URL, in
    // a home of its own, the same user. It ends by itself only when it handed the URL
    // over: one that opened a window stays in the tray after the last window closes.
    // Returns its exit code, or -1 when it did not end.
    int launchWith(const QUrl& url) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("USER", user);
        env.insert("HOME", tmp.path() + "/second");
        env.insert("XDG_CONFIG_HOME", tmp.path() + "/second/config");
        env.insert("XDG_DATA_HOME", tmp.path() + "/second/data");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(VELKOR_STUDIO_BINARY, {url.toString(QUrl::FullyEncoded)});
        if (!second.waitForStarted(30000)) return -1;
        // This side's loop runs meanwhile, so the hand-over is read as it arrives.
        if (!shell_test::spin_until([&] { return second.state() == QProcess::NotRunning; },
                                    120000)) {
            second.kill();
            second.waitForFinished(30000);
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }
    static QUrl redirect(const QString& code, const QString& state) {
        QUrl u("velkorstudio://auth/callback");
        QUrlQuery q;
        q.addQueryItem("code", code);
        q.addQueryItem("state", state);
        u.setQuery(q);
        return u;
    }
    int windows() const {
        int n = 0;
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (qobject_cast<QQuickWindow*>(w) && w->isVisible()) ++n;
        return n;
    }
};

}  // namespace

TEST(SignInRedirect, ASecondLaunchWithNoSignInPendingIsAnsweredByTheRunningOne) {
    RedirectRig rig;
    ASSERT_NE(rig.window, nullptr);
    const int before = rig.windows();
    EXPECT_EQ(rig.launchWith(RedirectRig::redirect("code-1", "state-1")), 0);
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return failure(rig.app->publisherStore) != "<not failed>"; }, 60000));
    EXPECT_EQ(failure(rig.app->publisherStore), "No pending login session");
    EXPECT_TRUE(rig.identity.requests().empty()) << "no code is traded without a sign-in";
    EXPECT_EQ(rig.windows(), before) << "the running application shows its own window";
}

TEST(SignInRedirect, TheBrowsersRedirectThroughASecondLaunchCompletesTheSignIn) {
    RedirectRig rig;
    ASSERT_NE(rig.window, nullptr);
    const std::string idToken =
        b64url(R"({"alg":"none"})") + "." +
        b64url(R"({"sub":"kc-ada","preferred_username":"ada","email":"ada@example.net"})") + ".";
    rig.identity.script(
        kTokenPath,
        {velkor::testing::json_reply(R"({"id_token":")" + idToken +
                                     R"(","access_token":"acc-1","refresh_token":"ref-1",)"
                                     R"("expires_in":300})")});
    rig.app->publisherStore.startLogin();
    ASSERT_EQ(rig.opened.size(), 1u) << "the sign-in page goes to the browser";
    const QUrlQuery page(rig.opened.front());
    const QString state = page.queryItemValue("state", QUrl::FullyDecoded);
    ASSERT_FALSE(state.isEmpty());
    EXPECT_EQ(page.queryItemValue("redirect_uri", QUrl::FullyDecoded),
              "velkorstudio://auth/callback");

    // A page that opens the scheme with a code of its own uses up nothing.
    EXPECT_EQ(rig.launchWith(RedirectRig::redirect("planted", "not-the-state")), 0);
    EXPECT_EQ(rig.launchWith(RedirectRig::redirect("code-1", state)), 0);
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return rig.app->publisherStore.authState().isAuthenticated(); }, 60000))
        << failure(rig.app->publisherStore);
    EXPECT_EQ(rig.app->publisherStore.authState(), publisher::AuthState::authenticated("kc-ada"));
    EXPECT_EQ(rig.app->publisherStore.accountName(), "ada");
    EXPECT_EQ(rig.keys.raw("publisher_refresh_token", "com.velkor.musicstudio"), "ref-1");
    const auto sent = rig.identity.requests();
    ASSERT_EQ(sent.size(), 1u) << "only the real redirect traded a code";
    const QUrlQuery form(QString::fromStdString(sent.front().body));
    EXPECT_EQ(form.queryItemValue("code", QUrl::FullyDecoded), "code-1");
    EXPECT_EQ(form.queryItemValue("grant_type", QUrl::FullyDecoded), "authorization_code");
}
