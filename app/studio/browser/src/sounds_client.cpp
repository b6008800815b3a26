/*
 * Fetches the sounds catalogue and streams downloads, giving callers blocking calls while a worker
 * thread runs Qt's network code. stream() posts a request to that thread and waits for the status;
 * NetworkStream::next() then takes body bytes from a shared Exchange, cuts them into chunks and
 * has a paused worker read on. Cancelling posts an abort the same way, so the reply is used on the
 * worker thread alone. The catalogue client builds URLs, maps the status to an error and hands the
 * body to the decoder. The transport must outlive its streams, which hold a bare pointer to its
 * worker.
 */
#include "velkor/studio/browser/sounds_client.hpp"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <unordered_set>

#include "velkor/foundation/http_exchange.hpp"

namespace velkor::studio::browser {

void StudioSoundsCancel::cancel() {
    std::function<void()> abort;
    {
        std::lock_guard lock(lock_);
        // Flag and hook are handled under one lock, so a cancel() racing setAbort() is not lost:
        // either cancel() finds the hook or setAbort() finds the flag.
        cancelled_.store(true, std::memory_order_release);
        abort = abort_;
    }
    if (abort) abort();
}

void StudioSoundsCancel::setAbort(std::function<void()> abort) {
    {
        std::lock_guard lock(lock_);
        abort_ = abort;
        if (!cancelled()) return;
    }
    if (abort) abort();
}

// A hook that cancel() has already copied can still run after this returns; the abort it posts
// does nothing once its exchange has finished.
void StudioSoundsCancel::clearAbort() {
    std::lock_guard lock(lock_);
    abort_ = nullptr;
}

bool on_main_thread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The transport stores names in lower case, so "Content-Length" finds nothing where
// "content-length" does.
std::optional<std::string> StudioSoundsResponse::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

// Cuts a byte flow into pieces of exactly size_, carrying the rest over to the next call. With
// size_ 4, adding 10 bytes gives two pieces and keeps 2, and 2 more bytes complete a third. size_
// must be above 0, or the loop would not advance.
std::vector<QByteArray> ChunkAssembler::add(const QByteArray& bytes) {
    std::vector<QByteArray> out;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype take = std::min(size_ - pending_.size(), bytes.size() - at);
        pending_.append(bytes.constData() + at, take);
        at += take;
        if (pending_.size() == size_) {
            out.push_back(std::move(pending_));
            pending_ = QByteArray();
            pending_.reserve(size_);
        }
    }
    return out;
}

// Hands out the short last piece once; a second call finds nothing, which next() relies on to
// reach its error or end.
std::optional<QByteArray> ChunkAssembler::finish() {
    if (pending_.isEmpty()) return std::nullopt;
    return std::exchange(pending_, QByteArray());
}

namespace {

// Beyond this much unread body the worker stops reading until the consumer catches up.
constexpr qsizetype kHighWater = 8 << 20;

// One transfer, shared by the worker thread (which fills it) and the job (which drains it).
struct Exchange {
    std::mutex m;
    std::condition_variable cv;
    bool headReady = false;
    StudioSoundsResponse response;
    QByteArray buffered;
    bool paused = false;
    bool finished = false;
    std::optional<StudioSoundsError> error;
    QPointer<QNetworkReply> reply;  // worker thread only
    bool aborted = false;           // worker thread only: stopped before it started
};

// Tells a failure of the connection from an answer with an error status: Qt reports a 404 as an
// error too, but that one must reach the caller as a status.
bool below_http(QNetworkReply::NetworkError e) {
    using E = QNetworkReply::NetworkError;
    switch (e) {
        case E::ConnectionRefusedError:
        case E::HostNotFoundError:
        case E::TimeoutError:
        case E::OperationCanceledError:
        case E::SslHandshakeFailedError:
        case E::TemporaryNetworkFailureError:
        case E::NetworkSessionFailedError:
        case E::BackgroundRequestNotAllowedError:
        case E::TooManyRedirectsError:
        case E::InsecureRedirectError:
        case E::UnknownNetworkError:
            return true;
        default:
            return int(e) > 100 && int(e) < 200;  // the proxy's
    }
}

}  // namespace

struct StudioSoundsNetworkTransport::Worker {
    QThread thread;
    QNetworkAccessManager* manager = nullptr;
    QList<QSslCertificate> trusted;
    double wholeSeconds = 3600;
    double inactivityCap = 0;

    void start(const StudioSoundsRequest& request, const std::shared_ptr<Exchange>& ex);
    void drain(const std::shared_ptr<Exchange>& ex);
    void abort(const std::shared_ptr<Exchange>& ex);
};

void StudioSoundsNetworkTransport::Worker::start(const StudioSoundsRequest& request,
                                                 const std::shared_ptr<Exchange>& ex) {
    // abort() may have run before this call was delivered, or while it waited for the network; the
    // exchange is already finished then.
    if (ex->aborted) return;
    // Offline by the platform's word: wait for a way out, then start.
    QNetworkInformation* info = QNetworkInformation::instance();
    if (info && info->reachability() == QNetworkInformation::Reachability::Disconnected) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(info, &QNetworkInformation::reachabilityChanged, manager,
                                 [this, request, ex, once](QNetworkInformation::Reachability now) {
                                     if (now == QNetworkInformation::Reachability::Disconnected)
                                         return;
                                     // Cut first, or a later change of network would start the
                                     // same request again. start() then repeats the checks above,
                                     // so a cancel made during the wait holds.
                                     QObject::disconnect(*once);
                                     start(request, ex);
                                 });
        return;
    }
    foundation::HttpSeam seam;
    seam.trusted = trusted;
    QNetworkRequest r = foundation::http_request(request.url, seam);
    for (const auto& [name, value] : request.headers)
        r.setRawHeader(name, value);
    // Only within the base's origin, so the bearer key never leaves it.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   QNetworkRequest::SameOriginRedirectPolicy);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A cap of 0 or less means none: a cap of 5 turns a request's 60 seconds into 5, a cap of 0
    // leaves 60.
    const double inactivity = inactivityCap > 0 ? std::min(inactivityCap, request.inactivitySeconds)
                                                : request.inactivitySeconds;
    r.setTransferTimeout(int(inactivity * 1000));
    QNetworkReply* reply = manager->get(r);
    // Qt stops taking data from the connection when this much lies unread; without the limit,
    // pausing at kHighWater would only move the growth into the reply.
    reply->setReadBufferSize(4 << 20);
    {
        std::lock_guard lock(ex->m);
        ex->reply = reply;
    }
    // Both this timer and a caller's cancel end as OperationCanceledError; the flag tells them
    // apart in the finished handler. The reply is the timer's context, so the timer goes with it.
    auto whole = std::make_shared<bool>(false);
    QTimer::singleShot(int(wholeSeconds * 1000), reply, [reply, whole] {
        *whole = true;
        reply->abort();
    });
    // Publishes status and headers once, whichever signal comes first. It takes ex->m itself, so
    // it must be called without that lock.
    auto head = [ex, reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;
        const int code = status.toInt();
        if (code >= 300 && code < 400 &&
            reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
            return;  // a redirect that is being followed
        std::lock_guard lock(ex->m);
        if (ex->headReady) return;
        ex->response.status = code;
        for (const auto& [name, value] : reply->rawHeaderPairs())
            ex->response.headers[name.toLower().toStdString()] = value.toStdString();
        ex->headReady = true;
        ex->cv.notify_all();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, head);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [ex, reply, head] {
        head();
        std::lock_guard lock(ex->m);
        // Tested before the append, so a buffer just under the mark still takes one more read.
        // What is left unread waits in the reply until drain() or the finished handler takes it.
        if (ex->buffered.size() >= kHighWater) {
            ex->paused = true;
            return;
        }
        if (reply->isOpen()) ex->buffered.append(reply->readAll());
        ex->cv.notify_all();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [ex, reply, head, whole] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const auto e = reply->error();
        if (status.isValid()) head();
        QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
        std::lock_guard lock(ex->m);
        ex->buffered.append(rest);
        // The order matters: the time limit also shows as a cancel, and a missing status must be
        // handled before errors that came after one. An HTTP error such as 404 matches no branch
        // and leaves error empty.
        if (*whole) {
            ex->error = StudioSoundsError::transport("The transfer took longer than an hour.");
        } else if (e == QNetworkReply::OperationCanceledError) {
            ex->error = StudioSoundsError::cancelled();
        } else if (!status.isValid()) {
            ex->error = below_http(e)
                            ? StudioSoundsError::transport(reply->errorString().toStdString())
                            : StudioSoundsError::badResponse("not an HTTP response");
        } else if (e != QNetworkReply::NoError &&
                   (below_http(e) || e == QNetworkReply::RemoteHostClosedError ||
                    e == QNetworkReply::ProtocolFailure)) {
            // The answer began but its body did not arrive whole.
            ex->error = StudioSoundsError::transport(reply->errorString().toStdString());
        }
        ex->finished = true;
        ex->reply = nullptr;
        ex->cv.notify_all();
        reply->deleteLater();
    });
}

// Resumes a paused transfer after next() has emptied the buffer. This read is needed: with the
// reply's own buffer full, no new data arrives, so readyRead would not fire again by itself.
void StudioSoundsNetworkTransport::Worker::drain(const std::shared_ptr<Exchange>& ex) {
    QNetworkReply* reply;
    {
        std::lock_guard lock(ex->m);
        reply = ex->reply.data();
        if (!reply || !ex->paused || ex->buffered.size() >= kHighWater) return;
        ex->paused = false;
    }
    const QByteArray more = reply->isOpen() ? reply->readAll() : QByteArray();
    std::lock_guard lock(ex->m);
    ex->buffered.append(more);
    ex->cv.notify_all();
}

void StudioSoundsNetworkTransport::Worker::abort(const std::shared_ptr<Exchange>& ex) {
    QNetworkReply* reply;
    {
        std::lock_guard lock(ex->m);
        reply = ex->reply.data();
        if (!reply && !ex->finished) {
            // Not started yet (or waiting for the network): end it here.
            ex->aborted = true;
            ex->error = StudioSoundsError::cancelled();
            ex->finished = true;
            ex->cv.notify_all();
        }
    }
    // Called without the lock: QNetworkReply::abort() emits finished() at once, and that handler
    // locks ex->m.
    if (reply) reply->abort();
}

namespace {

class NetworkStream final : public StudioSoundsStream {
  public:
    NetworkStream(StudioSoundsNetworkTransport::Worker* worker, std::shared_ptr<Exchange> ex,
                  StudioSoundsCancel* cancel)
        : worker_(worker), ex_(std::move(ex)), cancel_(cancel) {}
    ~NetworkStream() override {
        if (cancel_) cancel_->clearAbort();
        // A stream dropped before its end stops the transfer.
        auto* worker = worker_;
        auto ex = ex_;
        // After a complete transfer this does nothing, since the exchange is finished and its
        // reply is null. The lambda holds the exchange, which therefore outlives this object.
        QMetaObject::invokeMethod(
            worker->manager, [worker, ex] { worker->abort(ex); }, Qt::QueuedConnection);
    }

    // Blocks until a full chunk, the end or an error is there. After the transfer ends it hands
    // out, in order, the chunks still ready, the short remainder, then the error or an empty
    // optional, and repeats that last answer on later calls.
    SoundsResult<std::optional<QByteArray>> next() override {
        for (;;) {
            if (!ready_.empty()) {
                QByteArray chunk = std::move(ready_.front());
                ready_.erase(ready_.begin());
                return chunk;
            }
            if (done_) {
                if (auto last = assembler_.finish()) return *last;
                if (error_) return std::unexpected(*error_);
                return std::optional<QByteArray>();
            }
            QByteArray bytes;
            bool wasPaused;
            {
                std::unique_lock lock(ex_->m);
                ex_->cv.wait(lock, [&] { return !ex_->buffered.isEmpty() || ex_->finished; });
                // Taking the whole buffer makes room for the worker. When the transfer has
                // finished, these are its last bytes, and they still go through add() below
                // although done_ is already set.
                bytes = std::exchange(ex_->buffered, QByteArray());
                wasPaused = ex_->paused;
                if (ex_->finished && ex_->buffered.isEmpty()) {
                    done_ = true;
                    error_ = ex_->error;
                }
            }
            if (wasPaused) {
                auto* worker = worker_;
                auto ex = ex_;
                QMetaObject::invokeMethod(
                    worker->manager, [worker, ex] { worker->drain(ex); }, Qt::QueuedConnection);
            }
            // A failed body still hands on what arrived, then the error.
            ready_ = assembler_.add(bytes);
        }
    }

  private:
    StudioSoundsNetworkTransport::Worker* worker_;
    std::shared_ptr<Exchange> ex_;
    StudioSoundsCancel* cancel_;
    ChunkAssembler assembler_;
    std::vector<QByteArray> ready_;
    bool done_ = false;
    std::optional<StudioSoundsError> error_;
};

}  // namespace

StudioSoundsNetworkTransport::StudioSoundsNetworkTransport(QList<QSslCertificate> trusted,
                                                           double wholeSeconds,
                                                           double inactivityCap)
    : worker_(std::make_unique<Worker>()) {
    worker_->trusted = std::move(trusted);
    worker_->wholeSeconds = wholeSeconds;
    worker_->inactivityCap = inactivityCap;
    worker_->thread.setObjectName(QStringLiteral("velkor-sounds-net"));
    // Made without a parent, because moveToThread() refuses an object that has one. The lambdas
    // posted to it run on its new thread.
    worker_->manager = new QNetworkAccessManager();
    worker_->manager->setCache(nullptr);
    worker_->manager->moveToThread(&worker_->thread);
    worker_->thread.start();
    // Connectivity, where the platform has a backend for it (none: never waited for).
    // Loaded on the GUI thread, which outlives every transport.
    if (on_main_thread() && !QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
}

// Must run outside the worker thread, which would otherwise wait for itself. The manager is
// deleted where it lives, then the loop ends, and wait() returns before the QThread is destroyed,
// as Qt demands.
StudioSoundsNetworkTransport::~StudioSoundsNetworkTransport() {
    QNetworkAccessManager* manager = worker_->manager;
    QMetaObject::invokeMethod(
        manager, [manager] { delete manager; }, Qt::BlockingQueuedConnection);
    worker_->thread.quit();
    worker_->thread.wait();
}

// Blocks until the head arrives, so a caller gets status and headers before any of the body.
// `cancel`, if given, must outlive the returned stream, which clears its hook.
SoundsResult<std::pair<StudioSoundsResponse, std::unique_ptr<StudioSoundsStream>>>
StudioSoundsNetworkTransport::stream(const StudioSoundsRequest& request,
                                     StudioSoundsCancel* cancel) {
    auto ex = std::make_shared<Exchange>();
    Worker* worker = worker_.get();
    if (cancel) {
        // Hooked before start() is posted: a cancel from here on reaches the worker as abort(),
        // and if that is delivered ahead of start(), it marks the exchange and no request is made.
        cancel->setAbort([worker, ex] {
            QMetaObject::invokeMethod(
                worker->manager, [worker, ex] { worker->abort(ex); }, Qt::QueuedConnection);
        });
        if (cancel->cancelled()) {
            cancel->clearAbort();
            return std::unexpected(StudioSoundsError::cancelled());
        }
    }
    QMetaObject::invokeMethod(
        worker->manager, [worker, request, ex] { worker->start(request, ex); },
        Qt::QueuedConnection);
    StudioSoundsResponse response;
    {
        std::unique_lock lock(ex->m);
        ex->cv.wait(lock, [&] { return ex->headReady || ex->finished; });
        // Finished with no head: the connection failed, the request was cancelled, or a redirect
        // was not followed. A missing error falls back to badResponse.
        if (!ex->headReady) {
            if (cancel) cancel->clearAbort();
            return std::unexpected(
                ex->error.value_or(StudioSoundsError::badResponse("not an HTTP response")));
        }
        response = ex->response;
    }
    return std::pair(std::move(response),
                     std::unique_ptr<StudioSoundsStream>(new NetworkStream(worker, ex, cancel)));
}

SoundsResult<std::pair<StudioSoundsResponse, QByteArray>> StudioSoundsNetworkTransport::data(
    const StudioSoundsRequest& request, const StudioSoundsCancel* cancel) {
    auto opened = stream(request, const_cast<StudioSoundsCancel*>(cancel));
    if (!opened) return std::unexpected(opened.error());
    QByteArray body;
    for (;;) {
        auto chunk = opened->second->next();
        if (!chunk) return std::unexpected(chunk.error());
        if (!*chunk) break;
        body.append(**chunk);
    }
    return std::pair(std::move(opened->first), std::move(body));
}

// A base path "/v1" with segments "api" and "a b" gives "/v1/api/a%20b". A "/" within a segment is
// kept, not encoded.
QUrl sounds_url(const QUrl& base, const std::vector<std::string>& segments) {
    QUrl url = base;
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/')) path += u'/';
    bool first = true;
    for (const auto& s : segments) {
        if (!first && !path.endsWith(u'/')) path += u'/';
        first = false;
        path += QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(s), "/"));
    }
    // Tolerant mode reads %20 as an escape; decoded mode would encode its percent sign again.
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

StudioSoundsCatalogClient::StudioSoundsCatalogClient(
    std::shared_ptr<StudioSoundsTransport> transport, QUrl base)
    : transport_(std::move(transport)), base_(std::move(base)) {}

SoundsResult<void> StudioSoundsCatalogClient::check(const StudioSoundsResponse& response) {
    const int s = response.status;
    if (s >= 200 && s <= 299) return {};
    if (s == 403) return std::unexpected(StudioSoundsError::notEntitled("That sound"));
    if (s == 401) return std::unexpected(StudioSoundsError::notSignedIn());
    return std::unexpected(StudioSoundsError::http(s));
}

SoundsResult<std::vector<StudioSoundsCatalogPack>> StudioSoundsCatalogClient::packs(
    long long page, const StudioSoundsCancel* cancel) const {
    QUrl url = sounds_url(base_, {"api", "sounds", "packs"});
    // The limit of 200 is what allPacks() compares a page's size with to see the last one; change
    // both together.
    url.setQuery(QStringLiteral("page=%1&limit=200").arg(std::max(1LL, page)));
    auto got = transport_->data({url, {}, 60}, cancel);
    if (!got) return std::unexpected(got.error());
    if (auto c = check(got->first); !c) return std::unexpected(c.error());
    return StudioSoundsCatalogDecoder::packs(got->second);
}

SoundsResult<StudioSoundsCatalogPack> StudioSoundsCatalogClient::pack(
    const std::string& slug, const StudioSoundsCancel* cancel) const {
    // The slug is one path addition: a "/" inside it adds a level.
    QUrl url = base_;
    QString path = sounds_url(base_, {"api", "sounds", "packs"}).path(QUrl::FullyEncoded) + u'/' +
                   QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(slug), "/"));
    url.setPath(path, QUrl::TolerantMode);
    auto got = transport_->data({url, {}, 60}, cancel);
    if (!got) return std::unexpected(got.error());
    if (auto c = check(got->first); !c) return std::unexpected(c.error());
    return StudioSoundsCatalogDecoder::packDetail(got->second);
}

// Collects pages until one is empty or short, or pageLimit is reached: 450 packs take three
// requests, of 200, 200 and 50. A failed page discards those before it.
SoundsResult<std::vector<StudioSoundsCatalogPack>> StudioSoundsCatalogClient::allPacks(
    long long pageLimit, const StudioSoundsCancel* cancel) const {
    pageLimit = std::max(1LL, pageLimit);
    std::vector<StudioSoundsCatalogPack> out;
    std::unordered_set<std::string> seen;
    for (long long page = 1;; ++page) {
        auto got = packs(page, cancel);
        if (!got) return std::unexpected(got.error());
        if (got->empty()) return out;
        // A pack can come twice when the list shifts between two requests; the first copy is kept.
        for (auto& p : *got)
            if (seen.insert(p.id).second) out.push_back(std::move(p));
        if (got->size() < 200) return out;
        if (cancel && cancel->cancelled()) return std::unexpected(StudioSoundsError::cancelled());
        if (page == pageLimit) return out;
    }
}

}  // namespace velkor::studio::browser
