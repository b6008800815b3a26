#pragma once
// The maker-account sign-in: a device code approved in the browser, the
// token polled at the service's pace, the access token spent once on a
// gateway key, the key kept in the assistant's keychain item and the
// assistant pointed at the account's LLM gateway; then the configured model
// matched with the models the account serves and a connection test. The
// rest of the application reads the endpoint, the model id and the key from
// the settings and the keychain, never from this object. GUI thread only.

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkor/foundation/http_exchange.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/account/vantorel_model_catalog.hpp"
#include "velkor/assistant/vantorel_diagnostics.hpp"

namespace velkor::account {

inline constexpr const char* kClientId = "velkor-music-studio";
inline constexpr const char* kScope = "openid profile email";
// Every key the gateway mints starts with the service's short form and "_".
inline constexpr const char* kKeyPrefix = "oc_";

// The two https origins of the account service, without a trailing "/".
struct OrbanthServiceURLs {
    QString identity;
    QString accountApi;
    // From the build settings: the publishing site's identity service and
    // the account API.
    static OrbanthServiceURLs fromBuild();
    QUrl deviceURL() const;
    QUrl tokenURL() const;
    QUrl mintURL() const;
    QUrl creditsURL() const;
    QUrl revokeURL() const;
    // The assistant's endpoint on the account: the API's "/api/v1/llm".
    std::string gatewayEndpoint() const;
};

inline constexpr double kSignInTimeout = 20;  // device code and token polls
inline constexpr double kMintTimeout = 30;
inline constexpr double kAccountTimeout = 12;  // credits and revocation

struct DeviceAuth {
    std::string deviceCode;
    std::string userCode;
    std::string verificationURI;
    std::optional<std::string> verificationURIComplete;
    int interval = 5;     // seconds
    int expiresIn = 600;  // seconds
    bool operator==(const DeviceAuth&) const = default;
};

struct MintedKey {
    std::string apiKey;
    std::optional<std::string> email;
    std::optional<std::string> tier;
    std::optional<double> creditsRemaining;
    bool operator==(const MintedKey&) const = default;
};

struct PollResult {
    enum class Kind { pending, slowDown, denied, expired, token };
    Kind kind = Kind::pending;
    std::string accessToken;  // token only
    bool operator==(const PollResult&) const = default;
};

// A failure told to the user in one sentence: those made up here, and a
// transport failure's own description as the exchange gives it.
struct AccountError {
    std::string message;
    bool operator==(const AccountError&) const = default;
};

template <class T>
using AccountResult = std::expected<T, AccountError>;

struct AccountCredits {
    std::optional<double> credits;
    std::optional<std::string> tier;
    bool operator==(const AccountCredits&) const = default;
};

// One request as it goes out: its headers, body and inactivity limit.
struct AccountRequest {
    QNetworkRequest request;
    QByteArray body;
    double timeout = kSignInTimeout;
};

// ---- pure ----
AccountResult<DeviceAuth> parseDeviceAuth(int status, const QByteArray& data);
AccountResult<PollResult> classifyTokenResponse(int status, const QByteArray& data);
std::string signInFailureMessage(int status, const std::optional<std::string>& error,
                                 const std::optional<std::string>& description);
AccountResult<MintedKey> parseMintedKey(const QJsonObject& answer);
AccountCredits parseCredits(const QByteArray& data);
QJsonObject mintRequestBody();
AccountRequest mintRequest(const std::string& accessToken, const OrbanthServiceURLs& urls,
                           const foundation::HttpSeam& seam = {});
// Letters and digits of any script and "-._~" pass; every other character
// goes as %XX of its UTF-8 bytes.
QByteArray formEncode(const std::map<std::string, std::string>& fields);
// Equal once both are trimmed, stripped of trailing "/" and lower-cased.
bool isSignedInGateway(const std::string& endpoint, const std::string& gatewayEndpoint);
// Only an https address with a host is opened or offered: whatever else the
// service sent (file:, a custom scheme) would go to any handler the desktop has.
bool isOpenableVerificationURL(const std::string& text);

// ---- requests (GUI thread), each sent once, following no redirect ----
AccountRequest formRequest(const QUrl& url, const QByteArray& body,
                           const std::optional<std::string>& bearer,
                           const foundation::HttpSeam& seam);
AccountRequest jsonRequest(const QUrl& url, const QJsonObject& json,
                           const std::optional<std::string>& bearer, double timeout,
                           const foundation::HttpSeam& seam);
QFuture<foundation::HttpResult> exchange(const AccountRequest& request,
                                               const foundation::HttpSeam& seam);
// The answer of a JSON request: the body as an object (empty when it is
// none) for a 2xx status, else "Request failed (HTTP n).".
AccountResult<QJsonObject> sendResult(const foundation::HttpResult& r);
// The key's credit and tier; only a transport failure fails.
QFuture<AccountResult<AccountCredits>> fetchCredits(const std::string& key,
                                                    const OrbanthServiceURLs& urls,
                                                    const foundation::HttpSeam& seam);
QFuture<foundation::HttpResult> revoke(const std::string& key,
                                             const OrbanthServiceURLs& urls,
                                             const foundation::HttpSeam& seam);

struct OrbanthAccountSeams {
    OrbanthServiceURLs urls = OrbanthServiceURLs::fromBuild();
    // The scheduler here also paces the token polls.
    foundation::HttpSeam http;
};

// What a model made without seams uses (the assistant pane makes its own in
// QML): the build's addresses over the process's network, unless a test has
// installed others for the process; none puts the build's back. GUI thread.
void installAccountSeams(std::optional<OrbanthAccountSeams> seams);
OrbanthAccountSeams defaultAccountSeams();

class OrbanthAccountModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged FINAL)
    Q_PROPERTY(QString userCode READ userCodeText NOTIFY userCodeChanged FINAL)
    Q_PROPERTY(QString verificationURL READ verificationURLText NOTIFY verificationURLChanged FINAL)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged FINAL)
    Q_PROPERTY(QString email READ emailText NOTIFY emailChanged FINAL)
    Q_PROPERTY(QString tier READ tierText NOTIFY tierChanged FINAL)
    Q_PROPERTY(QVariant credits READ creditsValue NOTIFY creditsChanged FINAL)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged FINAL)
    Q_PROPERTY(bool probing READ probing NOTIFY probingChanged FINAL)
    Q_PROPERTY(bool reconcilingModel READ reconcilingModel NOTIFY reconcilingModelChanged FINAL)

  public:
    static constexpr const char* kSignedInKey = "vantorel.oc.signedIn";
    static constexpr const char* kEmailKey = "vantorel.oc.email";
    static constexpr const char* kTierKey = "vantorel.oc.tier";

    // Restores the signed-in state; sends nothing. Without seams, those of
    // `defaultAccountSeams()`.
    explicit OrbanthAccountModel(QObject* parent = nullptr);
    explicit OrbanthAccountModel(OrbanthAccountSeams seams, QObject* parent = nullptr);
    ~OrbanthAccountModel() override;

    bool busy() const { return busy_; }
    const std::optional<std::string>& userCode() const { return userCode_; }
    const std::optional<std::string>& verificationURL() const { return verificationURL_; }
    bool signedIn() const { return signedIn_; }
    const std::optional<std::string>& email() const { return email_; }
    const std::optional<std::string>& tier() const { return tier_; }
    const std::optional<double>& credits() const { return credits_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::optional<assistant::VantorelProbeOutcome>& probeOutcome() const {
        return probeOutcome_;
    }
    bool probing() const { return probing_; }
    const std::optional<VantorelModelResolution>& modelResolution() const {
        return modelResolution_;
    }
    bool reconcilingModel() const { return reconcilingModel_; }
    const std::vector<VantorelGatewayModel>& servedModels() const { return servedModels_; }
    const OrbanthServiceURLs& urls() const { return seams_.urls; }
    // Signed in, with "vantorel.endpoint" somewhere other than the gateway.
    bool manualEndpointOverridesAccount() const;

    // No-op while busy.
    Q_INVOKABLE void startSignIn();
    // Ends the flow at once (its request in flight aborted); sends nothing.
    Q_INVOKABLE void cancel();
    // Forgets the account here and asks the service to revoke the key,
    // without waiting for its answer.
    Q_INVOKABLE void signOut();

    foundation::MainTask refreshStatus();
    foundation::MainTask useAccountGateway();
    foundation::MainTask reconcileModel();
    foundation::MainTask runProbe();
    foundation::MainTask selectModel(std::string id);

    // The running sign-in (tests: whether it has ended).
    const foundation::MainTask& flow() const { return flow_; }

  signals:
    void busyChanged();
    void userCodeChanged();
    void verificationURLChanged();
    void signedInChanged();
    void emailChanged();
    void tierChanged();
    void creditsChanged();
    void errorChanged();
    void probingChanged();
    void reconcilingModelChanged();
    void probeOutcomeChanged();
    void modelResolutionChanged();
    void servedModelsChanged();

  private:
    QString userCodeText() const;
    QString verificationURLText() const;
    QString emailText() const;
    QString tierText() const;
    QVariant creditsValue() const;
    QString errorText() const;

    foundation::MainTask runFlow();
    // The request's answer, kept so that cancel() can abort it.
    QFuture<foundation::HttpResult> track(QFuture<foundation::HttpResult> f);
    void failFlow(std::string message);
    // Start the work unless it runs already; the future ends with it.
    QFuture<void> startReconcile();
    QFuture<void> startProbe();
    foundation::MainTask reconcileTask(std::shared_ptr<QPromise<void>> done);
    foundation::MainTask probeTask(std::shared_ptr<QPromise<void>> done);
    void restoreSignedIn();

    void setBusy(bool v);
    void setUserCode(std::optional<std::string> v);
    void setVerificationURL(std::optional<std::string> v);
    void setSignedIn(bool v);
    void setEmail(std::optional<std::string> v);
    void setTier(std::optional<std::string> v);
    void setCredits(std::optional<double> v);
    void setError(std::optional<std::string> v);
    void setProbing(bool v);
    void setReconciling(bool v);
    void setProbeOutcome(std::optional<assistant::VantorelProbeOutcome> v);
    void setModelResolution(std::optional<VantorelModelResolution> v);
    void setServedModels(std::vector<VantorelGatewayModel> v);

    OrbanthAccountSeams seams_;
    bool busy_ = false;
    std::optional<std::string> userCode_;
    std::optional<std::string> verificationURL_;
    bool signedIn_ = false;
    std::optional<std::string> email_;
    std::optional<std::string> tier_;
    std::optional<double> credits_;
    std::optional<std::string> error_;
    std::optional<assistant::VantorelProbeOutcome> probeOutcome_;
    bool probing_ = false;
    std::optional<VantorelModelResolution> modelResolution_;
    bool reconcilingModel_ = false;
    std::vector<VantorelGatewayModel> servedModels_;

    foundation::MainTask flow_;
    QFuture<foundation::HttpResult> inFlight_;
};

}  // namespace velkor::account
