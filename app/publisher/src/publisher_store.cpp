#include "velkor/publisher/publisher_store.hpp"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>

#include <algorithm>

#include "velkor/foundation/app_log.hpp"

#include "publisher_request.hpp"

namespace velkor::publisher {

namespace {

constexpr double kHealthInterval = 60;  // seconds between checks
constexpr double kHealthTimeout = 10;   // seconds a check may take

}  // namespace

PublisherStore::PublisherStore(PublisherConfig config, foundation::Scheduler* scheduler,
                               QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      scheduler_(scheduler ? scheduler : &foundation::app_scheduler()),
      network_(new QNetworkAccessManager(this)) {
    // Nothing is answered from a cache (each request also keeps no cookie).
    network_->setCache(nullptr);
}

PublisherStore::~PublisherStore() {
    // Replies still out go with their manager, while the store can still hear them.
    delete network_;
}

QUrl PublisherStore::healthCheckURL() const {
    QUrl url = config_.siteURL;
    QString path = url.path();
    while (path.endsWith('/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/api/health"));
    return url;
}

void PublisherStore::startHealthCheckTimer() {
    stopHealthCheckTimer();
    armHealthTick();
    checkServerHealth();
}

void PublisherStore::stopHealthCheckTimer() {
    if (healthTimer_) scheduler_->cancel(*healthTimer_);
    healthTimer_.reset();
}

void PublisherStore::armHealthTick() {
    // The tick holds the store weakly: one due after the store is gone does nothing.
    healthTimer_ = scheduler_->after(kHealthInterval, [store = QPointer(this)] {
        if (!store) return;
        store->armHealthTick();
        store->checkServerHealth();
    });
}

void PublisherStore::checkServerHealth() {
    QNetworkRequest request = publisherRequest(healthCheckURL(), config_.extraCaCertificates);
    // Qt's own policy, as the check always had: redirects followed, never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(kHealthTimeout * 1000));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = network_->get(request);
    // The whole check's limit, on the store's clock; Qt's transfer time-out
    // above covers a stalled connection the same way.
    const foundation::TimerId limit =
        scheduler_->after(kHealthTimeout, [reply = QPointer(reply)] {
            if (reply && reply->isRunning()) reply->abort();
        });
    connect(reply, &QNetworkReply::finished, this, [this, reply, limit] {
        scheduler_->cancel(limit);
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.isValid() ? status.toInt() : 0;
        // A 4xx or 5xx also ends in an error; only a whole 2xx answer counts.
        const bool answered =
            reply->error() == QNetworkReply::NoError && code >= 200 && code <= 299;
        assign(serverReachable_, answered, &PublisherStore::serverReachableChanged);
    });
}

void PublisherStore::setCatalogue(std::vector<CatalogueTrack> tracks) {
    if (tracks == catalogueTracks_) return;
    catalogueTracks_ = std::move(tracks);
    publishedIds_.clear();
    for (const CatalogueTrack& t : catalogueTracks_)
        if (!t.studioTrackId.empty()) publishedIds_.insert(t.studioTrackId);
    emit catalogueChanged();
}

void PublisherStore::setCatalogueState(CatalogueLoadState s) {
    assign(catalogueState_, std::move(s), &PublisherStore::catalogueStateChanged);
}

void PublisherStore::setAuthState(AuthState s) {
    assign(authState_, std::move(s), &PublisherStore::authStateChanged);
}

void PublisherStore::setCatalogueForTesting(std::vector<CatalogueTrack> tracks) {
    const auto n = std::int64_t(tracks.size());
    setCatalogue(std::move(tracks));
    setCatalogueState({CatalogueLoadState::Kind::loaded, n, {}});
}

void PublisherStore::signInForTesting(AuthContext context) {
    ++sessionEpoch_;
    accessToken_ = std::move(context.accessToken);
    setAuthState(AuthState::authenticated(std::move(context.keycloakId)));
}

void PublisherStore::setAccountForTesting(OptionalText name, OptionalText email) {
    assign(accountName_, std::move(name), &PublisherStore::accountNameChanged);
    assign(accountEmail_, std::move(email), &PublisherStore::accountEmailChanged);
}

void PublisherStore::setAuthStateForTesting(AuthState state) {
    if (!state.isAuthenticated()) {
        accessToken_.reset();
        refreshToken_.reset();
    }
    setAuthState(std::move(state));
}

}  // namespace velkor::publisher
