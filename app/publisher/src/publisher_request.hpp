#pragma once
// The store's requests to the publishing site and its downloads: the
// interface's one set-up (TLS verified with the configured authorities beside
// the system's, no redirect followed, Qt's whole-transfer bound off), then
// what every request of the store adds: nothing kept in the cache, and no
// cookies or credentials carried from one request to the next. Each caller
// sets its own redirect policy, cache reading and time-out after.

#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QUrl>

#include "velkor/foundation/http_exchange.hpp"

namespace velkor::publisher {

inline QNetworkRequest publisherRequest(const QUrl& url, const QList<QSslCertificate>& trusted) {
    foundation::HttpSeam seam;
    seam.trusted = trusted;
    QNetworkRequest request = foundation::http_request(url, seam);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    return request;
}

}  // namespace velkor::publisher
