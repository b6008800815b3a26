// Under Xvfb (run_live_settings.sh, once at 1280 x 800 and once at 1920 x 1080):
// the Settings window on its "Vantorel" tab, the maker-account section first
// in the pane, over two TLS doubles standing for the identity service and the
// account API with its gateway. Signed out, the sign-in button is pressed
// with the pointer; the waiting body with its code, then (the browser approving) the
// signed-in body with the account's figures, the gateway note, the served
// models to pick from and the connection test: every control the
// accessibility tree shows lies inside the window and under no other, no
// secret is in any text, and the pictures are kept for review.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include "page_fit.hpp"
#include "pointer_input.hpp"
#include "shell_test_support.hpp"
#include "velkor/account/orbanth_account_model.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"
#include "velkor/testing/endpoint_double.hpp"

using namespace velkor;

namespace account_section_live {

using nlohmann::json;
using velkor::testing::json_reply;
namespace doubles = velkor::testing;

constexpr const char* kDevicePath = "/realms/ochub/protocol/openid-connect/auth/device";
constexpr const char* kTokenPath = "/realms/ochub/protocol/openid-connect/token";
constexpr const char* kMintPath = "/api/v1/account/oc-api-keys/mint-via-token";
constexpr const char* kModelsPath = "/api/v1/llm/models";
constexpr const char* kChatPath = "/api/v1/llm/chat/completions";
constexpr const char* kCreditsPath = "/api/v1/llm/credits/me";
// What the section must never show.
const std::string kDeviceCode = "dev-code-live-5e1";
const std::string kAccessToken = "eyJ-live-access-73c";
const std::string kKey = "oc_live_section_9d2";

std::string origin(const doubles::EndpointDouble& d) {
    const std::string base = d.base_url();
    return base.substr(0, base.size() - 3);  // without "/v1"
}

std::size_t sent(const doubles::EndpointDouble& d, const std::string& path) {
    std::size_t n = 0;
    for (const auto& r : d.requests())
        if (r.target.substr(0, r.target.find('?')) == path) ++n;
    return n;
}

QString picture(const QString& state) {
    const QString dir = QStringLiteral(VELKOR_SETTINGS_WINDOW_SHOT_DIR);
    QDir().mkpath(dir);
    return dir + "/account-section-" + shell_test::screen_name("VELKOR_ACCOUNT_SCREEN") + "-" +
           state + ".png";
}

// Reads the pane until two readings agree, checks the part in view and keeps
// the picture.
void check_and_keep(QQuickWindow* w, QQuickItem* pane, std::size_t atLeast, const QString& state) {
    QStringList last, now;
    ASSERT_TRUE(shell_test::spin_until([&] {
        QTest::qWait(50);
        now = shell_test::page_fit_problems(w, pane, atLeast);
        QStringList key;
        for (const auto& x : shell_test::page_controls(w, pane))
            key << shell_test::describe(x);
        const bool same = key == last;
        last = key;
        return same;
    }));
    EXPECT_TRUE(now.isEmpty()) << state.toStdString() << ":\n" << now.join('\n').toStdString();
    // No secret in what the tree reads.
    for (const auto& c : shell_test::page_controls(w, pane)) {
        const std::string text = shell_test::describe(c).toStdString();
        for (const std::string& secret : {kDeviceCode, kAccessToken, kKey})
            EXPECT_EQ(text.find(secret), std::string::npos) << state.toStdString() << ": " << text;
    }
    ASSERT_TRUE(w->grabWindow().save(picture(state)));
}

// Every text under `item`, for the secrets check of what is drawn.
void texts_under(QQuickItem* item, QStringList& out) {
    if (!item) return;
    const QVariant t = item->property("text");
    if (t.isValid()) out << t.toString();
    for (auto* child : item->childItems())
        texts_under(child, out);
}

// A settings file and keyring of this run's own, the account's services on
// the doubles, a recorder in place of the browser.
struct AccountStores {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::InMemorySecretStore secrets;
    doubles::TlsFiles files = doubles::make_certificate((tmp.path() + "/tls").toStdString());
    doubles::EndpointDouble identity{files};
    doubles::EndpointDouble api{files};
    // The account's connections, closed with the run (a manager of the
    // process's would close them as the application goes).
    QNetworkAccessManager manager;
    // The token polls' pace and the requests' silences, stepped by the test.
    foundation::VirtualScheduler clock;
    std::vector<QString> opened;
    AccountStores() {
        foundation::install_defaults(&defaults);
        defaults.setValue(shell::app::VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
        foundation::KeychainStore::install(&secrets);
        foundation::install_url_opener([this](const QUrl& u) {
            opened.push_back(u.toString());
            return true;
        });
        account::OrbanthAccountSeams seams;
        seams.urls = {QString::fromStdString(origin(identity)),
                      QString::fromStdString(origin(api))};
        seams.http.manager = &manager;
        seams.http.scheduler = &clock;
        QFile cert(QString::fromStdString(files.cert));
        if (cert.open(QIODevice::ReadOnly))
            seams.http.trusted = QSslCertificate::fromData(cert.readAll());
        account::installAccountSeams(seams);
    }
    ~AccountStores() {
        account::installAccountSeams(std::nullopt);
        identity.release(100);
        api.release(100);
        foundation::install_url_opener({});
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
    }
};

}  // namespace account_section_live

TEST(LiveAccountSection, WaitingAndSignedInInTheSettingsWindow) {
    using namespace account_section_live;
    using shell_test::click_at;
    using shell_test::named;
    ASSERT_TRUE(shell_test::spin_until([] { return QAccessible::isActive(); }, 30000))
        << "no accessibility bus";
    AccountStores stores;
    // A model the account serves on two machines: the signed-in body asks
    // which one, and offers every served model.
    stores.defaults.setValue("vantorel.model", "alpha");
    stores.identity.script(
        kDevicePath,
        {json_reply(json{
            {"device_code", kDeviceCode},
            {"user_code", "WDJB-MJHT"},
            {"verification_uri", "https://id.example/device"},
            {"verification_uri_complete", "https://id.example/device?user_code=WDJB-MJHT"},
            {"interval", 5},
            {"expires_in",
             600}}.dump())});
    stores.identity.script(
        kTokenPath,
        {json_reply(json{{"access_token", kAccessToken}, {"token_type", "Bearer"}}.dump())});
    stores.api.script(kMintPath, {json_reply(json{{"api_key", kKey},
                                                  {"email", "ada@example.com"},
                                                  {"tier", "pro"},
                                                  {"credits_remaining", 12.5}}
                                                 .dump())});
    const std::string models =
        json{{"data", json::array({json{{"id", "vendor/alpha"}, {"name", "Alpha"}},
                                   json{{"id", "fastlane/alpha"}, {"name", "Alpha (fast)"}},
                                   json{{"id", "vendor/beta"}}})}}
            .dump();
    stores.api.script(kModelsPath, {json_reply(models), json_reply(models)});
    stores.api.set_fallback(json_reply(R"({"choices":[{"message":{"content":"pong"}}]})"));
    stores.api.script(kCreditsPath, {json_reply(R"({"credits_remaining":12.5})")});
    {
        QQmlApplicationEngine engine;
        shell::app::VelkorMusicStudioApp app{engine, QCoreApplication::arguments()};
        QQuickWindow* w = app.openWindow("settings-window");
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
        w->setGeometry(w->screen()->availableGeometry());
        w->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30000));
        auto* view = w->findChild<QQuickItem*>("settingsView");
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(click_at(named(w->contentItem(), "vantorel")));
        ASSERT_TRUE(
            shell_test::spin_until([&] { return view->property("selectedTab").toInt() == 7; }));
        QQuickItem* pane = nullptr;
        ASSERT_TRUE(shell_test::spin_until([&] {
            pane = named(w->contentItem(), "vantorelPane");
            return pane && pane->isVisible() && named(pane, "signedOutBody") &&
                   named(pane, "signedOutBody")->isVisible();
        }));
        EXPECT_LE(w->height(), w->screen()->availableGeometry().height());

        // Signed out; the button pressed as a person would.
        check_and_keep(w, pane, 4, "signed-out");
        ASSERT_TRUE(click_at(named(pane, "signInButton")));
        ASSERT_TRUE(
            shell_test::spin_until([&] { return named(pane, "waitingBody")->isVisible(); }));
        ASSERT_TRUE(shell_test::spin_until([&] { return stores.clock.hasTimerWithin(5); }));
        EXPECT_EQ(named(pane, "userCode")->property("text").toString(), "WDJB-MJHT");
        EXPECT_TRUE(named(pane, "openPageButton")->isVisible());
        check_and_keep(w, pane, 4, "waiting");

        // The browser approves: the next poll answers a token, the key is minted,
        // the served models are read and the connection is tested.
        stores.clock.advance(5);
        ASSERT_TRUE(
            shell_test::spin_until([&] { return named(pane, "signedInBody")->isVisible(); }));
        ASSERT_TRUE(shell_test::spin_until([&] {
            return sent(stores.api, kChatPath) >= 1 && named(pane, "chooser")->isVisible() &&
                   named(pane, "testButton")->isEnabled();
        }));
        EXPECT_EQ(named(pane, "firstRow")->property("text").toString(), "ada@example.com");
        EXPECT_EQ(named(pane, "tierText")->property("text").toString(), "Tier: pro");
        EXPECT_EQ(named(pane, "creditsText")->property("text").toString(), "Credits: $12.50");
        EXPECT_TRUE(named(pane, "pointedText")->isVisible());
        for (const char* candidate : {"candidate_vendor/alpha", "candidate_fastlane/alpha"}) {
            ASSERT_NE(named(pane, candidate), nullptr) << candidate;
            EXPECT_TRUE(named(pane, candidate)->isVisible()) << candidate;
        }
        EXPECT_EQ(named(pane, "allModelsButton")->property("text").toString(),
                  "All 3 models on your account");
        check_and_keep(w, pane, 6, "signed-in");
        QStringList drawn;
        texts_under(pane, drawn);
        for (const QString& t : drawn)
            for (const std::string& secret : {kDeviceCode, kAccessToken, kKey})
                EXPECT_FALSE(t.contains(QString::fromStdString(secret))) << t.toStdString();
        EXPECT_EQ(sent(stores.identity, kTokenPath), 1u);
    }
}
