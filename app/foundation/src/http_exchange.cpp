/*
 * Sends one HTTP request and delivers its outcome as a future. http_request prepares the request;
 * http_exchange sends it, collects the body up to a cap and aborts after a stretch without data.
 * The reply's handlers and the timer share one State, and each abort is explained by a flag set
 * beforehand, which the finished handler reads to fill in the single HttpResult.
 */
#include "velkor/foundation/http_exchange.hpp"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QSslConfiguration>

#include <memory>

#include "velkor/foundation/scheduler.hpp"

namespace velkor::foundation {

namespace {
QNetworkAccessManager& process_manager() {
    // A pointer parented to the application object, so the manager goes with the application and
    // not during static destruction.
    static QNetworkAccessManager* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

// Failures below the HTTP answer: the network, the proxy, a cancel.
bool is_transport_error(QNetworkReply::NetworkError e) {
    const int code = int(e);
    // Qt numbers errors drawn from the HTTP answer from 201 up: a 404 arrives as 203, is not
    // counted here and so keeps its status.
    return code > 0 && code < 200;
}
}  // namespace

std::string repaired_utf8(const QByteArray& bytes) {
    // Decoding replaces malformed sequences with U+FFFD, so the result is valid UTF-8 whatever the
    // server sent.
    return QString::fromUtf8(bytes).toStdString();
}

QNetworkRequest http_request(const QUrl& url, const HttpSeam& seam) {
    QNetworkRequest request(url);
    // Redirects are not followed: a 3xx answer reaches the caller with its own status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Added to the default authorities, not put in their place.
    if (!seam.trusted.isEmpty()) tls.addCaCertificates(seam.trusted);
    request.setSslConfiguration(tls);
    // Qt's own whole-transfer bound stays off: the caller's inactivity
    // time-out (on the scheduler) decides.
    request.setTransferTimeout(0);
    return request;
}

QFuture<HttpResult> http_exchange(const HttpSeam& seam, QNetworkRequest request,
                                  const QByteArray& verb, const QByteArray& body,
                                  double inactivitySeconds, int64_t cap) {
    struct State {
        QPromise<HttpResult> promise;
        HttpResult result;
        std::optional<TimerId> timer;
        bool timedOut = false;
    };
    auto state = std::make_shared<State>();
    state->promise.start();
    QFuture<HttpResult> future = state->promise.future();

    QNetworkAccessManager& manager = seam.manager ? *seam.manager : process_manager();
    Scheduler* scheduler =
        seam.scheduler ? seam.scheduler : &app_scheduler();
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, body);
    QPointer<QNetworkReply> weak(reply);

    auto arm = [state, scheduler, weak, inactivitySeconds] {
        if (state->timer) scheduler->cancel(*state->timer);
        state->timer = scheduler->after(inactivitySeconds, [state, weak] {
            // This timer has fired, so its id is dropped before abort() leads to the finished
            // handler, which would otherwise cancel it.
            state->timer.reset();
            state->timedOut = true;
            if (weak) weak->abort();
        });
    };
    arm();

    // Cancelling the answer's future aborts the reply (a sign-in cancelled
    // mid-request, say); the answer then carries the abort as a transport failure.
    auto* cancelWatch = new QFutureWatcher<HttpResult>(reply);
    QObject::connect(cancelWatch, &QFutureWatcherBase::canceled, reply, [weak] {
        if (weak && weak->isRunning()) weak->abort();
    });
    // Set after the connection, so that a cancel cannot slip by before anyone listens.
    cancelWatch->setFuture(future);

    QObject::connect(reply, &QNetworkReply::readyRead, reply, [state, reply, arm, cap] {
        // Each arrival of data restarts the wait, so a slow but steady transfer is not cut off.
        arm();
        if (state->result.overCap) return;
        const QByteArray piece = reply->readAll();
        const int64_t room = cap - int64_t(state->result.body.size());
        // With a cap of 10 and 8 bytes held, room is 2: a piece of 5 adds 2 bytes and sets
        // overCap. A body of exactly 10 is still within the cap.
        if (int64_t(piece.size()) > room) {
            state->result.body.append(piece.left(qsizetype(room)));
            // Set before abort(), which can run the finished handler at once; that handler must
            // see the cap, not a network failure, as the cause.
            state->result.overCap = true;
            reply->abort();
            return;
        }
        state->result.body.append(piece);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [state, reply, scheduler, cap] {
        if (state->timer) scheduler->cancel(*state->timer);
        state->timer.reset();
        HttpResult& r = state->result;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) r.status = status.toInt();
        r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        if (!r.overCap) {
            // An aborted reply is closed: nothing more to read.
            const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
            const int64_t room = cap - int64_t(r.body.size());
            r.overCap = int64_t(rest.size()) > room;
            r.body.append(r.overCap ? rest.left(qsizetype(room)) : rest);
        }
        // The order matters: a time-out and a cap both end in an abort, which Qt reports as a
        // cancelled operation. The time-out gets its own message and loses any status; an answer
        // over the cap keeps its status and its shortened body, without a transport error.
        if (state->timedOut) {
            r.status.reset();
            r.transportError = "The request timed out (no answer arrived in time).";
        } else if (!r.overCap &&
                   (is_transport_error(reply->error()) || (!r.status && reply->error()))) {
            r.status.reset();
            r.transportError = reply->errorString().toStdString();
        } else if (!r.status && !r.overCap) {
            r.transportError = "The answer was not an HTTP response.";
        }
        reply->deleteLater();
        state->promise.addResult(std::move(r));
        state->promise.finish();
    });
    return future;
}

}  // namespace velkor::foundation
