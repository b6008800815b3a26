/*
 * Connects the settings section for the publishing server to the shared settings object and tests
 * whether that server answers. testPublishServer builds the health address, getHealth sends one
 * GET and hands back a future, and runPublishServerTest awaits it and stores the line that
 * healthLine makes of the reply. The section can be destroyed while a request runs, so the
 * coroutine holds it through a QPointer and the request itself never touches it.
 */
#include "velkor/settings/ai/publishing_server_section.hpp"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>

#include <memory>

#include "busy_count.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/foundation/http_exchange.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/settings/ai/llm_settings_presenter.hpp"

namespace velkor::settings::ai {

namespace {

using foundation::MainTask;
using PublishSection = QPointer<PublishingServerSectionPresenter>;

// What came back from the publishing server's health address.
struct HealthReply {
    // Unset when no HTTP answer arrived.
    std::optional<int> status;
    QByteArray body;
    // When set, healthLine reports it and looks at neither status nor body.
    std::optional<QString> transportError;
};

// One GET, no key, set up as every request of the interface is (TLS
// verified with the seam's authorities added, no redirect followed), aborted
// when it has not ended in 10 s. The whole request is bounded, not the wait
// between bytes as in the shared exchange, and an abort reads as the
// network's own cancel: the exchange is kept here for those two.
QFuture<HealthReply> getHealth(const QUrl& url, const foundation::HttpSeam& seam,
                               foundation::Scheduler& scheduler) {
    // Created on the first call and owned by the application object, which must exist by then. It
    // serves calls whose seam brings no manager.
    static QNetworkAccessManager* own = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkAccessManager& network = seam.manager ? *seam.manager : *own;
    // QPromise cannot be copied; sharing it keeps it alive for the finished handler after this
    // function has returned.
    auto promise = std::make_shared<QPromise<HealthReply>>();
    promise->start();
    QFuture<HealthReply> future = promise->future();
    QNetworkReply* reply = network.get(foundation::http_request(url, seam));
    // abort() makes the reply emit finished, so a timeout also runs the handler below and the
    // future still gets its result.
    const auto timeout = scheduler.after(10.0, [r = QPointer<QNetworkReply>(reply)] {
        if (r) r->abort();
    });
    // The handler refers to the scheduler by reference, so the scheduler must outlive the request.
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, promise, timeout, &scheduler] {
                         scheduler.cancel(timeout);
                         HealthReply out;
                         const QVariant status =
                             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                         if (status.isValid()) out.status = status.toInt();
                         // Network, proxy and protocol failures (the abort too,
                         // also after the headers came) are the transport's;
                         // content and server errors carry their HTTP status.
                         const int e = reply->error();
                         // A 404 reply has Qt error 203 and keeps its status for healthLine; the
                         // abort has error 5 and becomes a transport error.
                         if (e != QNetworkReply::NoError &&
                             (e < 200 || (e >= 300 && e < 400) || !out.status))
                             out.transportError = reply->errorString();
                         // An aborted reply is closed: nothing to read.
                         if (reply->isOpen()) out.body = reply->readAll();
                         // The result must go in before finish(), because a finished future
                         // accepts no more.
                         promise->addResult(std::move(out));
                         promise->finish();
                         reply->deleteLater();
                     });
    return future;
}

QString healthLine(const HealthReply& r) {
    if (r.transportError) return QStringLiteral("✗ Connection failed: ") + *r.transportError;
    const int status = r.status.value_or(0);
    if (status < 200 || status > 299)
        return QStringLiteral("✗ Server returned HTTP ") + QString::number(status);
    // A body that is not JSON gives a null document: the server still counts as reachable, only
    // without a service name.
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    const QJsonValue service = doc.isObject() ? doc.object().value("service") : QJsonValue();
    return service.isString()
               ? QStringLiteral("✓ Publishing server is reachable (") + service.toString() + u')'
               : QStringLiteral("✓ Publishing server is reachable");
}

// The parameters are taken by value so that they live in the coroutine frame across the wait. The
// busy count lives there too and is destroyed after the result is written.
MainTask runPublishServerTest(PublishSection section, QFuture<HealthReply> reply) {
    BusyCount busy(section, &PublishingServerSectionPresenter::adjustTestingPublishServer);
    const HealthReply r = co_await reply;
    if (section) section->setPublishServerTestResult(healthLine(r));
}

}  // namespace

PublishingServerSectionPresenter::PublishingServerSectionPresenter(QObject* parent)
    : QObject(parent) {}

void PublishingServerSectionPresenter::setSettings(ai_settings::LLMProviderSettings* settings) {
    if (settings_ == settings) return;
    settings_ = settings;
    emit fieldsChanged();
}

void PublishingServerSectionPresenter::setNetworkAccess(QNetworkAccessManager* manager) {
    network_ = manager;
}

// Keeps a count instead of a flag so that overlapping tests can each add and take back their
// share; the signal goes out only when the visible state flips.
void PublishingServerSectionPresenter::adjustTestingPublishServer(int by) {
    const bool was = testingPublishServer();
    testingPublishServer_ += by;
    if (was != testingPublishServer()) emit testingPublishServerChanged();
}

void PublishingServerSectionPresenter::setPublishServerTestResult(std::optional<QString> v) {
    if (publishServerTestResult_ == v) return;
    publishServerTestResult_ = std::move(v);
    emit publishServerTestResultChanged();
}

// Without settings this reads as empty, which publishHealthUrl takes as the default site address.
QString PublishingServerSectionPresenter::publishServerURL() const {
    return settings_ ? settings_->publishServerURL() : QString();
}
void PublishingServerSectionPresenter::setPublishServerURL(const QString& v) {
    if (settings_) settings_->setPublishServerURL(v);
}
QString PublishingServerSectionPresenter::publishServerAPIKey() const {
    return settings_ ? settings_->publishServerAPIKey() : QString();
}
void PublishingServerSectionPresenter::setPublishServerAPIKey(const QString& v) {
    if (settings_) settings_->setPublishServerAPIKey(v);
}

QString PublishingServerSectionPresenter::publishingHostName() {
    return foundation::publishingHost();
}

QString PublishingServerSectionPresenter::publishingSiteAddress() {
    const QString built = publisher::configuredSiteAddress();
    return built.isEmpty() ? QStringLiteral("https://") + foundation::publishingHost() : built;
}

QString PublishingServerSectionPresenter::fixedFontFamily() {
    return LLMSettingsPresenter::fixedFontFamily();
}

// Typing only "///" leaves an empty base, so the URL becomes "/api/health" without a scheme and is
// refused.
std::optional<QUrl> PublishingServerSectionPresenter::publishHealthUrl(const QString& typed) {
    QString base = typed.isEmpty() ? publishingSiteAddress() : typed;
    while (base.startsWith(u'/'))
        base.remove(0, 1);
    while (base.endsWith(u'/'))
        base.chop(1);
    // Qt's network access also reads "file:", "qrc:" and "data:": only a
    // server is asked.
    const QUrl url(base + QStringLiteral("/api/health"), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return std::nullopt;
    return url;
}

void PublishingServerSectionPresenter::testPublishServer() {
    setPublishServerTestResult(std::nullopt);
    const auto url = publishHealthUrl(publishServerURL());
    if (!url) {
        setPublishServerTestResult(QStringLiteral("✗ The server address is not valid."));
        return;
    }
    foundation::Scheduler& scheduler = scheduler_ ? *scheduler_ : foundation::app_scheduler();
    // The seam is a local: getHealth uses it only before returning and must not keep a reference
    // to it in its handlers.
    const foundation::HttpSeam seam{network_.data(), &scheduler, trusted_};
    runPublishServerTest(PublishSection(this), getHealth(*url, seam, scheduler));
}

}  // namespace velkor::settings::ai
