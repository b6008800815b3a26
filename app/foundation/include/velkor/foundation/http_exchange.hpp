#pragma once
// The interface's one HTTP exchange over Qt's network access:
// redirects are never followed (so no key follows one), TLS is always
// verified (tests add their own authority), and a wait with no arriving
// bytes longer than the time-out aborts as a transport failure.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace velkor::foundation {

class Scheduler;

struct HttpSeam {
    QNetworkAccessManager* manager = nullptr;    // the process's own when null (GUI thread)
    Scheduler* scheduler = nullptr;              // the process-wide one when null
    QList<QSslCertificate> trusted;              // authorities added to the system's
};

struct HttpResult {
    std::optional<int> status;  // none: no HTTP answer
    QByteArray contentType;
    QByteArray body;       // at most the cap
    bool overCap = false;  // more than the cap arrived (the rest was not read)
    std::optional<std::string> transportError;
};

// A request that verifies TLS with the seam's authorities and follows no redirect.
QNetworkRequest http_request(const QUrl& url, const HttpSeam& seam);

// GUI thread. Sends and collects the answer up to `cap` bytes. Cancelling
// the returned future aborts the reply.
QFuture<HttpResult> http_exchange(const HttpSeam& seam, QNetworkRequest request,
                                  const QByteArray& verb, const QByteArray& body,
                                  double inactivitySeconds, int64_t cap);

// Text of bytes as UTF-8, invalid sequences repaired.
std::string repaired_utf8(const QByteArray& bytes);

}  // namespace velkor::foundation
