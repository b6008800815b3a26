/*
 * Lets a test play a whole device-code sign-in without a network service or real waiting. A test
 * scripts replies per path on the two servers, calls make() to build a model from seams(), starts
 * the flow, and moves it on with untilSleeping() and drive(). Results are then read from the
 * servers' recorded requests, the keychain, the defaults and the list of opened pages. The
 * certificate is shared by a whole suite, while servers, clock and model belong to one test. State
 * written by signedInBefore() has to be there before make() is called.
 */
#pragma once
// The maker-account sign-in's rig: the identity service and the account API
// as two doubles over TLS, the answers they give, and a model on the virtual clock.

#include <QFile>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QProcess>
#include <QUrlQuery>
#include <nlohmann/json.hpp>
#include "assistant_test_support.hpp"
#include "velkor/account/orbanth_account_model.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/assistant/copilot_backend.hpp"

namespace velkor::account {
namespace {

using namespace assistant::testing;
using nlohmann::json;
using assistant::VantorelKeychain::item;
using Kind = PollResult::Kind;

const QByteArray kDeviceCode = "dev-code-7f3a9";
const std::string kAccessToken = "eyJ-access-token-91b2";
const std::string kKey = "oc_live_4c7e11aa";

// Entries in extra replace or add fields, and a null entry removes one: {"interval": null} gives
// an answer with no interval at all, while {"interval": 7} gives 7 in place of 5.
std::string device_body(json extra = json::object()) {
    json j = {{"device_code", kDeviceCode.toStdString()},
              {"user_code", "WDJB-MJHT"},
              {"verification_uri", "https://id.example/device"},
              {"verification_uri_complete", "https://id.example/device?user_code=WDJB-MJHT"},
              {"interval", 5},
              {"expires_in", 600}};
    for (auto& [k, v] : extra.items()) {
        if (v.is_null())
            j.erase(k);
        else
            j[k] = v;
    }
    return j.dump();
}

Reply token_error(const std::string& error, int status = 400) {
    return json_reply(json{{"error", error}}.dump(), status);
}
Reply token_ok() {
    return json_reply(json{{"access_token", kAccessToken}, {"token_type", "Bearer"}}.dump());
}
// Follows the same merge rule as device_body(), so a test can drop the email or the tier by
// passing null for it. The default 12.5 credits are what the section later prints as $12.50.
Reply minted(json fields = json::object()) {
    json j = {{"api_key", kKey}, {"email", "ada@example.com"}, {"tier", "pro"},
              {"credits_remaining", 12.5}};
    for (auto& [k, v] : fields.items()) {
        if (v.is_null())
            j.erase(k);
        else
            j[k] = v;
    }
    return json_reply(j.dump());
}
Reply redirect_to(const std::string& location) {
    Reply r;
    // The head is complete in itself: a zero length and a closed connection let the client finish
    // the reply without waiting for a body.
    r.head = "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + location +
             "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    return r;
}

// Percent escapes are decoded before comparison. The map holds one value per name, so if a field
// were sent twice only the last value would be seen.
std::map<std::string, std::string> form_of(const std::string& body) {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : QUrlQuery(QString::fromStdString(body)).queryItems(QUrl::FullyDecoded))
        out[k.toStdString()] = v.toStdString();
    return out;
}

std::string origin_of(const EndpointDouble& d) {
    std::string base = d.base_url();
    return base.substr(0, base.size() - 3);  // without "/v1"
}


// ---- the model over the doubles ----

class AccountFlow : public AssistantEnv {
  protected:
    // Generating a certificate is done once per suite; derived fixtures inherit this and fill the
    // same statics again for their own suite. A file that cannot be opened leaves the authorities
    // as they were, and SetUp() checks that the list is not empty.
    static void SetUpTestSuite() {
        certDir = new QTemporaryDir;
        files = make_certificate((certDir->path() + "/tls").toStdString());
        QFile cert(QString::fromStdString(files.cert));
        if (cert.open(QIODevice::ReadOnly)) authorities = QSslCertificate::fromData(cert.readAll());
    }
    static void TearDownTestSuite() {
        delete certDir;
        certDir = nullptr;
    }
    void SetUp() override {
        AssistantEnv::SetUp();
        foundation::install_scheduler(&clock);
        item().deleteItem();
        foundation::install_url_opener([this](const QUrl& u) {
            opened.push_back(u.toString().toStdString());
            return true;
        });
        identity = std::make_unique<EndpointDouble>(files);
        api = std::make_unique<EndpointDouble>(files);
        // Stands after both servers are created, because GoogleTest still runs TearDown() when
        // SetUp() fails fatally, and TearDown() dereferences both.
        ASSERT_FALSE(authorities.isEmpty());
    }
    // The model goes first, while the clock, the servers and the installed seams it was built on
    // still exist. The process-wide hooks are put back afterwards, so that the opener's captured
    // fixture pointer does not outlive the test.
    void TearDown() override {
        model.reset();
        // Held pieces go out so the doubles' sessions end.
        identity->release(100);
        api->release(100);
        foundation::install_url_opener({});
        installAccountSeams(std::nullopt);
        AssistantEnv::TearDown();
    }
    // Needs both servers running, as their origins are known only then. The suite's own
    // certificate is made a trusted authority, since no system store would vouch for it.
    OrbanthAccountSeams seams() {
        OrbanthAccountSeams s;
        s.urls = {QString::fromStdString(origin_of(*identity)),
                  QString::fromStdString(origin_of(*api))};
        s.http = seam(&clock);
        s.http.trusted = authorities;
        return s;
    }
    // A second call destroys the model of the first, so references to the earlier one must not be
    // used again and a presenter or view has to be given the new one.
    OrbanthAccountModel& make() {
        model = std::make_unique<OrbanthAccountModel>(seams());
        return *model;
    }
    std::string gateway() { return origin_of(*api) + "/api/v1/llm"; }
    static constexpr const char* kModelsPath = "/api/v1/llm/models";
    static constexpr const char* kChatPath = "/api/v1/llm/chat/completions";
    static constexpr const char* kTokenPath = "/realms/ochub/protocol/openid-connect/token";
    static constexpr const char* kDevicePath = "/realms/ochub/protocol/openid-connect/auth/device";
    static constexpr const char* kMintPath = "/api/v1/account/oc-api-keys/mint-via-token";
    static constexpr const char* kRevokePath = "/api/v1/account/oc-api-keys/revoke-self";

    // The account serves exactly one model, vendor/m1, and one chat call is answered. A test that
    // needs a further list or chat call scripts it itself.
    void scriptGateway() {
        api->script(kModelsPath, {json_reply(json{{"data", json::array({json{{"id", "vendor/m1"}}})}}.dump())});
        api->script(kChatPath, {json_reply(R"({"choices":[{"message":{"content":"pong"}}]})")});
    }
    // The flow sleeps between polls: its one timer is the sleep, due sooner
    // than any request's inactivity limit.
    bool sleeping(double within) const { return clock.hasTimerWithin(within); }
    // Also returns when the flow ends early, so a failed sign-in cannot hang the wait. Returning
    // is therefore no proof of a sleep; callers check what they need next.
    void untilSleeping(double within) {
        spin_until([&] { return sleeping(within) || !model->busy(); });
    }
    // Runs the flow to its end, stepping the clock one sleep at a time.
    void drive(double interval = 5) {
        // Time moves only when a sleep is due within the interval; otherwise real socket events
        // are processed. Advancing during a request could trip its inactivity limit. The default
        // of 5 matches the interval in device_body(), and a longer sleep needs a larger argument.
        while (model->busy()) {
            if (sleeping(interval))
                clock.advance(interval);
            else
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Compares the target up to any question mark. Without one, find() gives npos and substr()
    // keeps the whole target, so both forms count as the same path.
    std::size_t count(const EndpointDouble& d, const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : d.requests())
            if (r.target.substr(0, r.target.find('?')) == path) ++n;
        return n;
    }
    std::optional<std::string> storedKey() const {
        return secrets.raw(assistant::VantorelKeychain::kAccount,
                           assistant::VantorelKeychain::kService);
    }
    // The chosen model is not among these keys: vantorel.model may remain set and this still
    // answers false.
    bool anyAccountSetting() const {
        for (const char* k : {OrbanthAccountModel::kSignedInKey, OrbanthAccountModel::kEmailKey,
                              OrbanthAccountModel::kTierKey, "vantorel.endpoint"})
            if (defaults->contains(QString::fromLatin1(k))) return true;
        return false;
    }
    // Leaves the state of an earlier sign-in: key, flag, email, tier, and an endpoint equal to
    // gateway(), so no override note is due. The email and tier differ from those in minted(),
    // which tells old values from newly fetched ones.
    void signedInBefore(const std::string& key = kKey) {
        ASSERT_TRUE(item().set(key));
        defaults->setValue(OrbanthAccountModel::kSignedInKey, true);
        defaults->setValue(OrbanthAccountModel::kEmailKey, "old@example.com");
        defaults->setValue(OrbanthAccountModel::kTierKey, "starter");
        defaults->setValue("vantorel.endpoint", QString::fromStdString(gateway()));
        defaults->setValue("vantorel.model", "vendor/m1");
    }

    static inline QTemporaryDir* certDir = nullptr;
    static inline TlsFiles files;
    static inline QList<QSslCertificate> authorities;
    foundation::VirtualScheduler clock;
    std::unique_ptr<EndpointDouble> identity;
    std::unique_ptr<EndpointDouble> api;
    std::unique_ptr<OrbanthAccountModel> model;
    std::vector<std::string> opened;
};


}  // namespace
}  // namespace velkor::account
