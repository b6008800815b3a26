/*
 * Carries out cloud generations over HTTP and lands the audio as a WAV file. The public class is a
 * thin front: runOn posts each call to an Actor on the client's thread, and the answer comes back
 * through a future. In the Actor, send makes the requests and guards them with timers, and its
 * callbacks parse the replies and start the next step. A generation keeps its state in a shared
 * Gen record, which finish closes once, whether by result, failure, cancel or the client's end.
 * Timers are armed on the application's thread, so that thread must run an event loop; Anchor and
 * SchedulerRef stop messages that arrive after the Actor or the scheduler is gone.
 */
#include "velkor/generation/cloud/cloud_generation_client.hpp"

#include "velkor/foundation/decimal_text.hpp"
#include "velkor/foundation/http_exchange.hpp"
#include "velkor/foundation/utf8_check.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QPromise>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace velkor::generation::cloud {

using foundation::Scheduler;
using foundation::TimerId;
using nlohmann::ordered_json;

std::string cloudGenerationDefaultURL() {
    return VELKOR_CLOUD_GENERATION_URL;
}

std::string cloudGenerationPublicHost() {
    return QUrl(QStringLiteral(VELKOR_CLOUD_GENERATION_URL)).host().toStdString();
}

QString cloudApiKeyPageAddress(const QString& pageSetting, const QString& cloudURL) {
    if (!pageSetting.isEmpty()) return pageSetting;
    const QUrl u(cloudURL);
    if (!u.isValid() || u.host().isEmpty() || u.scheme().isEmpty()) return {};
    // The authority keeps a port while the path is dropped: host h with port 8443 and path "/v1"
    // gives "h:8443/playground/api-key" after the scheme.
    return u.scheme() + "://" + u.authority(QUrl::FullyEncoded) + "/playground/api-key";
}

QString cloudApiKeyPageAddress() {
    return cloudApiKeyPageAddress(QStringLiteral(VELKOR_CLOUD_API_KEY_PAGE),
                                  QString::fromStdString(cloudGenerationDefaultURL()));
}

std::string cloudConverterDefaultPath() {
    return VELKOR_CLOUD_CONVERTER;
}

namespace {

// Seconds one request may last in total, however steadily its bytes arrive. The time-out in Call
// bounds just the quiet stretches.
constexpr double kResourceLimit = 660.0;
// Seconds of wait before each status query, the first one included.
constexpr double kPollInterval = 2.5;
// Seconds a submitted task may take. It is compared when a poll timer fires, and 660 itself still
// passes: with instant replies the polls fall on multiples of 2.5, so the time-out comes at 662.5.
constexpr double kWaitLimit = 660.0;
const char* const kUserAgent = "VelkorMusicStudio/3.2.0";

CloudFailure fail(CloudGenerationError e) {
    return CloudFailure{std::move(e)};
}

CloudFailure platformFailure(std::string domain, int code, std::string description) {
    return CloudFailure{CloudPlatformFailure{std::move(domain), code, std::move(description)}};
}

template <class T>
CloudOutcome<T> failed(CloudFailure f) {
    return std::unexpected(std::move(f));
}

// Turns the parser's exception into a failure in `why`, which is set just when nothing is
// returned. An empty body counts as bad JSON. The ordered type keeps the reply's key order, which
// shows in the key list of an error message.
std::optional<ordered_json> parseJson(const std::string& body, CloudFailure& why) {
    try {
        return ordered_json::parse(body.data(), body.data() + body.size());
    } catch (const ordered_json::parse_error& e) {
        why =
            platformFailure("JSON", e.id, "The data couldn't be read because it isn't valid JSON.");
        return std::nullopt;
    }
}

// The value must be an object, since an array's iterator has no key. Unsorted, {"b":1,"a":2} gives
// "b, a".
std::string joinKeys(const ordered_json& object, bool sorted) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    if (sorted) std::sort(keys.begin(), keys.end());
    std::string out;
    for (const auto& k : keys) {
        if (!out.empty()) out += ", ";
        out += k;
    }
    return out;
}

// An empty array passes, as there is no element to fail the test. Code that goes on to take the
// first element has to check for emptiness itself.
bool isArrayOfObjects(const ordered_json& v) {
    if (!v.is_array()) return false;
    return std::all_of(v.begin(), v.end(), [](const ordered_json& e) { return e.is_object(); });
}

bool endsWith(const std::string& s, std::string_view tail) {
    // The size test comes first because the subtraction would wrap around for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

CloudOutcome<void> makeFolder(const std::string& dir) {
    // mkpath also succeeds when the folder is already there, so a repeated generation into one
    // folder works.
    if (!QDir().mkpath(QString::fromStdString(dir)))
        return failed<void>(platformFailure("QDir", 0, "Could not create the folder " + dir));
    return {};
}

CloudOutcome<void> writeFile(const std::string& path, const std::string& bytes) {
    QFile f(QString::fromStdString(path));
    // A short write counts as a failure. The flush pushes buffered bytes out here, so that an
    // error such as a full disk is reported by this call and not lost when the file closes. An
    // existing file is replaced.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !f.flush())
        return failed<void>(
            platformFailure("QFile", int(f.error()), f.errorString().toStdString()));
    return {};
}

std::string joinPath(const std::string& dir, const std::string& name) {
    return QDir(QString::fromStdString(dir)).filePath(QString::fromStdString(name)).toStdString();
}

// One timer on the scheduler, armed and cancelled on the scheduler's (GUI) thread
// while the actor lives on its own; `dead` makes a late firing harmless.
struct TimerSlot {
    // Flipped once by exchange, either by the firing or by disarm. Whichever comes first wins, so
    // a timer that was disarmed in time does not run its callback.
    std::atomic<bool> dead{false};
    bool armed = false;  // GUI thread only
    TimerId id = 0;      // GUI thread only
};

}  // namespace

// Lives on the client's thread, where its requests, replies and generation steps run one after
// another; that is why Gen records and most fields need no lock. Other threads must post to it
// instead of calling its methods.
struct VIRIdiziDovevIzuveza::Actor : QObject {
    // Reached from other threads (timer firings, cancel tokens) to post work to the actor.
    struct Anchor {
        std::mutex mutex;
        Actor* actor = nullptr;
        template <class F>
        void post(F&& f) {
            // The lock is held across the post, so the destructor cannot clear the pointer between
            // the test and the use. A post still queued when the actor is deleted is dropped by
            // Qt.
            std::lock_guard lock(mutex);
            if (actor) QMetaObject::invokeMethod(actor, std::forward<F>(f), Qt::QueuedConnection);
        }
    };

    struct HttpReply {
        int status = 0;
        std::string body;
        std::string contentType;
    };

    struct Call {
        QNetworkAccessManager::Operation op = QNetworkAccessManager::GetOperation;
        QUrl url;
        // Used for a POST; without a value an empty body is sent.
        std::optional<nlohmann::json> body;
        // Seconds without arriving data before the call is given up, not a limit on its whole
        // length.
        double timeout = 60;
    };

    std::string apiKey;
    std::string baseURL;
    CloudClientOptions options;
    Scheduler* sched;
    // Timers and cancel tokens hold this weakly, so one that outlasts the client finds it gone or
    // its actor pointer null.
    std::shared_ptr<Anchor> anchor = std::make_shared<Anchor>();
    // The scheduler as the GUI thread reaches it; cleared when the client goes, so
    // work posted to the GUI thread never touches a scheduler that left with it.
    struct SchedulerRef {
        std::mutex mutex;
        Scheduler* scheduler = nullptr;
    };
    std::shared_ptr<SchedulerRef> schedRef = std::make_shared<SchedulerRef>();
    QNetworkAccessManager* nam = nullptr;

    Actor(std::string key, std::string base, CloudClientOptions opts)
        : apiKey(std::move(key)), baseURL(std::move(base)), options(std::move(opts)) {
        sched = options.scheduler ? options.scheduler : &foundation::app_scheduler();
        schedRef->scheduler = sched;
        anchor->actor = this;
    }
    ~Actor() override {
        {
            // Cleared before the generations are ended, so timer firings and cancels from here on
            // post nothing to an actor being destroyed.
            std::lock_guard lock(anchor->mutex);
            anchor->actor = nullptr;
        }
        // A client dropped mid-generation still answers its caller.
        for (auto& weak : live)
            if (auto g = weak.lock()) finish(g, std::unexpected(CloudFailure{CloudCancelled{}}));
    }

    QNetworkAccessManager& network() {
        // Made at the first request, hence on the actor's thread, where the replies then deliver
        // their signals.
        if (!nam) {
            nam = new QNetworkAccessManager(this);
            // The key must never travel to another host.
            nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        }
        return *nam;
    }

    // Starts a one-shot timer. The request goes from the actor to the application's thread, which
    // arms the scheduler; the firing is posted back, and `fire` runs on the actor's thread. The
    // seconds count from when the application's thread handles the post. `fire` receives the
    // scheduler's time at the firing, so a delay in the actor's queue does not lengthen the
    // measured wait.
    std::shared_ptr<TimerSlot> arm(double seconds, std::function<void(double)> fire) {
        auto slot = std::make_shared<TimerSlot>();
        std::weak_ptr<Anchor> weak = anchor;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [slot, ref = schedRef, seconds, weak, fire = std::move(fire)]() mutable {
                // Held while the timer is being armed: the client's destructor clears the
                // scheduler under the same mutex and so has to wait until this is done.
                std::lock_guard lock(ref->mutex);
                Scheduler* s = ref->scheduler;
                // A slot disarmed before this post ran is already dead and does not reach the
                // scheduler.
                if (slot->dead || !s) return;
                slot->armed = true;
                slot->id = s->after(seconds, [slot, s, weak, fire = std::move(fire)]() {
                    slot->armed = false;
                    if (slot->dead) return;
                    // The moment the wait ended, read where the scheduler fired it.
                    const double at = s->uptime();
                    if (auto a = weak.lock())
                        a->post([slot, fire, at] {
                            // The slot is tested again on the actor's thread, as disarm may have
                            // run there after the scheduler fired but before this post was
                            // handled.
                            if (slot->dead.exchange(true)) return;
                            fire(at);
                        });
                });
            },
            Qt::QueuedConnection);
        return slot;
    }

    // Accepts a null slot, and does nothing for one that has fired or was disarmed before. Setting
    // `dead` takes effect at once; the scheduler's entry is removed later, on the application's
    // thread. Posts to one thread keep their order, so the arming has been handled by the time the
    // cancel runs.
    void disarm(const std::shared_ptr<TimerSlot>& slot) {
        if (!slot || slot->dead.exchange(true)) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [slot, ref = schedRef] {
                std::lock_guard lock(ref->mutex);
                if (slot->armed && ref->scheduler) ref->scheduler->cancel(slot->id);
                slot->armed = false;
            },
            Qt::QueuedConnection);
    }

    // Joins by plain concatenation: the path must begin with a slash, and the constructor has
    // taken one trailing slash off the base. A base ending in "/api" with "/v1/models" gives
    // "/api/v1/models".
    std::optional<QUrl> urlFor(const std::string& path) const {
        QUrl url(QString::fromStdString(baseURL + path), QUrl::StrictMode);
        if (!url.isValid()) return std::nullopt;
        return url;
    }

    static CloudFailure badUrl(const std::string& path) {
        return fail(CloudGenerationError::invalidResponse("Invalid API URL for " + path));
    }

    // Key masking for every description built from a reply.
    CloudFailure masked(CloudFailure f) const {
        // Error texts can quote a server's reply, and a server may echo the key. Platform failures
        // and cancels pass through unchanged.
        if (auto* e = std::get_if<CloudGenerationError>(&f.value))
            e->text = cloud_detail::maskKey(std::move(e->text), apiKey);
        return f;
    }

    // Sends one request and hands the outcome to `done` on the actor's thread. `done` is called
    // directly when the body cannot be serialised, otherwise from the finished signal, which an
    // abort raises too; so time-outs, transport errors and replies leave by the same way.
    void send(Call call, std::function<void(CloudOutcome<HttpReply>)> done) {
        foundation::HttpSeam seam;
        seam.trusted = options.extraCaCertificates;
        QNetworkRequest req = foundation::http_request(call.url, seam);
        req.setRawHeader("User-Agent", kUserAgent);
        if (call.op == QNetworkAccessManager::PostOperation)
            req.setRawHeader("Content-Type", "application/json");
        if (!apiKey.empty())
            req.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + apiKey));
        // An attribute on the request takes precedence over the manager's policy, so the rule is
        // set here as well.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
        QNetworkReply* reply = nullptr;
        if (call.op == QNetworkAccessManager::PostOperation) {
            QByteArray data;
            try {
                // dump throws when a string is not valid UTF-8, for example in the lyrics. That
                // becomes a platform failure and no request leaves.
                data = QByteArray::fromStdString(call.body ? call.body->dump() : std::string());
            } catch (const nlohmann::json::exception& e) {
                done(failed<HttpReply>(platformFailure("JSON", e.id, e.what())));
                return;
            }
            reply = network().post(req, data);
        } else {
            reply = network().get(req);
        }

        // Shared by the reply's handlers and both timers, because it has to live on after send
        // returns.
        struct InFlight {
            double lastActivity = 0;
            bool timedOut = false;
            std::shared_ptr<TimerSlot> idle, whole;
            std::string body;  // read as it arrives, so the reply never buffers it whole
        };
        auto flight = std::make_shared<InFlight>();
        flight->lastActivity = sched->uptime();
        // Only arriving bytes count as activity: the wait for the answer starts at the send.
        auto touch = [this, flight] { flight->lastActivity = sched->uptime(); };
        // The reply is also the context object, so the connection ends with it and the raw pointer
        // in the handler stays valid.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [touch, flight, reply] {
            touch();
            drain(reply, flight->body);
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [touch, flight, reply] {
            touch();
            // Room for the announced body, within reason: the header is the server's word.
            bool ok = false;
            const qint64 length =
                reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
            // With no length, or one above 1 GiB, nothing is reserved and the string grows as data
            // comes. The length is a hint for capacity; drain sets the body's size from the bytes
            // that really arrived.
            if (ok && length > 0 && length <= (qint64(1) << 30))
                flight->body.reserve(size_t(length));
        });

        const double timeout = call.timeout;
        // Becomes null when the reply is deleted, so an expiry that comes late does not abort a
        // dead object.
        QPointer<QNetworkReply> guard(reply);
        auto expire = [flight, guard] {
            // Set before the abort, since the abort raises finished and that handler reads the
            // flag to choose the time-out failure.
            flight->timedOut = true;
            if (guard) guard->abort();
        };
        // The call's time-out bounds each wait for data: it fires at the last
        // activity plus the time-out, re-armed for what is left while data flows.
        auto idleFire = std::make_shared<std::function<void(double)>>();
        // The function refers to itself weakly, as a strong reference would be a cycle that is not
        // freed. The finished connection below holds the strong one for as long as the request
        // runs.
        std::weak_ptr<std::function<void(double)>> self = idleFire;
        *idleFire = [this, flight, timeout, expire, self](double at) {
            // With a time-out of 30 and the last bytes at second 20, the firing at 30 finds 10
            // quiet seconds and re-arms for 20; if nothing more arrives, the firing at 50 finds 30
            // and expires. The tiny margin absorbs rounding, which could otherwise arm a timer for
            // almost nothing.
            const double quiet = at - flight->lastActivity;
            auto again = self.lock();
            if (quiet + 1e-9 < timeout && again)
                flight->idle = arm(timeout - quiet, *again);
            else
                expire();
        };
        flight->idle = arm(timeout, *idleFire);
        // Not re-armed by arriving data, so a reply that trickles on without end is still cut off.
        flight->whole = arm(kResourceLimit, [expire](double) { expire(); });

        QObject::connect(reply, &QNetworkReply::finished, this,
                         [this, reply, flight, idleFire, done = std::move(done)] {
                             // Both timers are stopped before the outcome is built, so neither can
                             // expire a request that has ended.
                             disarm(flight->idle);
                             disarm(flight->whole);
                             // Deletion is deferred because the reply is still in the middle of
                             // emitting its signal.
                             reply->deleteLater();
                             // Takes the bytes that were left unread since the last readyRead;
                             // without this the tail of a body could be missing.
                             drain(reply, flight->body);
                             done(outcomeOf(reply, flight->timedOut, std::move(flight->body)));
                         });
    }

    // Reads straight into the string's own storage. The string is grown by what is available and
    // then cut to what was read: 100 bytes held, 50 available and 40 read leave 140. A failed read
    // returns -1 and counts as 0.
    static void drain(QNetworkReply* reply, std::string& body) {
        const qint64 n = reply->bytesAvailable();
        if (n <= 0) return;
        const size_t at = body.size();
        body.resize(at + size_t(n));
        const qint64 got = reply->read(body.data() + at, n);
        body.resize(at + size_t(std::max<qint64>(got, 0)));
    }

    static CloudOutcome<HttpReply> outcomeOf(QNetworkReply* reply, bool timedOut,
                                             std::string body) {
        // Comes first because an aborted reply also carries a cancel error, which would hide the
        // real reason.
        if (timedOut)
            return failed<HttpReply>(platformFailure("QNetworkReply", QNetworkReply::TimeoutError,
                                                     "The request timed out."));
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const auto err = reply->error();
        // Status errors (content and server classes) still carry the HTTP reply.
        const bool transport = err != QNetworkReply::NoError &&
                               (int(err) < 200 || (int(err) >= 300 && int(err) < 400));
        // In Qt's numbering a 404 is error 203 and has a status, so it goes on to
        // validateHTTPResponse, while a refused connection is error 1 and stops here. A content or
        // server error without a status is treated as a transport failure too.
        if (transport || (!status.isValid() && err != QNetworkReply::NoError))
            return failed<HttpReply>(
                platformFailure("QNetworkReply", int(err), reply->errorString().toStdString()));
        // Local files answer with a made-up status 200; only http and https are HTTP.
        const QString scheme = reply->url().scheme();
        if (!status.isValid() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return failed<HttpReply>(
                fail(CloudGenerationError::invalidResponse("Not an HTTP response")));
        HttpReply r;
        r.status = status.toInt();
        r.body = std::move(body);
        r.contentType = reply->rawHeader("Content-Type").toStdString();
        // After this test a reply passed on to a caller has a 2xx status. The body of any other
        // may become error text, which the callers mask.
        if (auto ok = validateHTTPResponse(r.status, r.body); !ok)
            return failed<HttpReply>(fail(ok.error()));
        return r;
    }

    // ---- model list ----

    void listModels(std::function<void(CloudOutcome<std::vector<nlohmann::json>>)> done) {
        using Out = CloudOutcome<std::vector<nlohmann::json>>;
        auto url = urlFor("/v1/models");
        if (!url) return done(failed<std::vector<nlohmann::json>>(badUrl("/v1/models")));
        send({QNetworkAccessManager::GetOperation, *url, std::nullopt, 15},
             [this, done](CloudOutcome<HttpReply> r) {
                 if (!r) return done(Out(std::unexpected(masked(r.error()))));
                 CloudFailure why;
                 auto j = parseJson(r->body, why);
                 if (!j) return done(Out(std::unexpected(why)));
                 std::vector<nlohmann::json> out;
                 // "data" is preferred over "models". A valid reply with neither as an array of
                 // objects gives an empty list, not a failure.
                 if (j->is_object()) {
                     const ordered_json* list = nullptr;
                     if (j->contains("data") && isArrayOfObjects((*j)["data"]))
                         list = &(*j)["data"];
                     else if (j->contains("models") && isArrayOfObjects((*j)["models"]))
                         list = &(*j)["models"];
                     // Writing out and parsing again turns the key-ordered type into the plain one
                     // that the public interface returns.
                     if (list)
                         for (const auto& e : *list)
                             out.push_back(nlohmann::json::parse(e.dump()));
                 }
                 done(Out(std::move(out)));
             });
    }

    // ---- task API ----

    void submitTask(const CloudGenerationParams& params,
                    std::function<void(CloudOutcome<std::string>)> done) {
        using Out = CloudOutcome<std::string>;
        auto url = urlFor("/release_task");
        if (!url) return done(failed<std::string>(badUrl("/release_task")));
        send(
            {QNetworkAccessManager::PostOperation, *url, params.toNativeRequestBody(apiKey), 30},
            [this, done](CloudOutcome<HttpReply> r) {
                if (!r) return done(Out(std::unexpected(masked(r.error()))));
                CloudFailure why;
                auto j = parseJson(r->body, why);
                if (!j) return done(Out(std::unexpected(why)));
                auto bad = [&](CloudGenerationError e) {
                    done(Out(std::unexpected(masked(fail(e)))));
                };
                if (!j->is_object())
                    return bad(CloudGenerationError::invalidResponse("Response is not valid JSON"));
                // Gives the value when it is a string and null otherwise, so a numeric "task_id"
                // counts as missing.
                auto str = [&](const char* k) -> const ordered_json* {
                    auto it = j->find(k);
                    return it != j->end() && it->is_string() ? &*it : nullptr;
                };
                // The first match decides: "task_id", "id", "error", then a "message" that
                // contains "error" in any case. So {"message":"Internal Error"} is a failed
                // generation, while {"message":"ok"} is an invalid response that lists the key
                // "message".
                if (auto* id = str("task_id")) return done(Out(id->get<std::string>()));
                if (auto* id = str("id")) return done(Out(id->get<std::string>()));
                if (auto* e = str("error"))
                    return bad(CloudGenerationError::generationFailed(e->get<std::string>()));
                if (auto* m = str("message")) {
                    std::string text = m->get<std::string>(), lower = text;
                    // The parameter is unsigned char because tolower is undefined for the negative
                    // values a plain char can have in UTF-8 text.
                    std::transform(lower.begin(), lower.end(), lower.begin(),
                                   [](unsigned char c) { return char(std::tolower(c)); });
                    if (lower.find("error") != std::string::npos)
                        return bad(CloudGenerationError::generationFailed(text));
                }
                bad(CloudGenerationError::invalidResponse("No task_id in response: " +
                                                          joinKeys(*j, false)));
            });
    }

    static CloudOutcome<TaskResult> readTaskResult(const ordered_json& j,
                                                   const std::string& taskId) {
        if (!j.is_object())
            return failed<TaskResult>(
                fail(CloudGenerationError::invalidResponse("Response is not valid JSON")));
        // The record is the whole reply unless "results" offers a better one: the first element of
        // an array of objects, or the entry under the task's id in an object whose values are all
        // objects. Any other form of "results" is ignored.
        const ordered_json* rec = &j;
        if (auto it = j.find("results"); it != j.end()) {
            if (it->is_array() && !it->empty() && isArrayOfObjects(*it)) {
                rec = &(*it)[0];
            } else if (it->is_object() && it->contains(taskId) &&
                       std::all_of(it->begin(), it->end(),
                                   [](const ordered_json& v) { return v.is_object(); })) {
                rec = &(*it)[taskId];
            }
        }
        // Accepts null and non-objects, so that the lookups below can be made on `data` without
        // testing it each time.
        auto field = [](const ordered_json* o, const char* k) -> const ordered_json* {
            if (!o || !o->is_object()) return nullptr;
            auto it = o->find(k);
            return it == o->end() ? nullptr : &*it;
        };
        const ordered_json* data = field(rec, "data");
        if (data && !data->is_object()) data = nullptr;

        TaskResult out;
        std::optional<int64_t> raw;
        // "status" wins over "code", and a value that is not an integer is passed over. With
        // neither, the status stays queued, so a generation keeps polling until its wait limit.
        if (auto* s = field(rec, "status"); s && s->is_number_integer())
            raw = s->get<int64_t>();
        else if (auto* c = field(rec, "code"); c && c->is_number_integer())
            raw = c->get<int64_t>();
        if (raw) {
            // An integer outside -1 to 2 is an error: 3 gives "Unknown task status: 3" and does
            // not count as still running.
            auto st = cloudTaskStatus(*raw);
            if (!st)
                return failed<TaskResult>(fail(CloudGenerationError::invalidResponse(
                    "Unknown task status: " + std::to_string(*raw))));
            out.status = *st;
        }
        // One element that is not a string rejects the whole list. An empty list is accepted and
        // ends the search below, which leaves no audio path; pollCycle reports that for a
        // successful task.
        auto paths = [&](const ordered_json* o) -> std::optional<std::vector<std::string>> {
            if (auto* a = field(o, "audio_paths");
                a && a->is_array() && std::all_of(a->begin(), a->end(), [](const ordered_json& e) {
                    return e.is_string();
                })) {
                std::vector<std::string> v;
                for (const auto& e : *a)
                    v.push_back(e.get<std::string>());
                return v;
            }
            return std::nullopt;
        };
        auto path = [&](const ordered_json* o) -> std::optional<std::vector<std::string>> {
            if (auto* p = field(o, "audio_path"); p && p->is_string())
                return std::vector<std::string>{p->get<std::string>()};
            return std::nullopt;
        };
        // The record comes before its nested "data", and at each level the list comes before the
        // single path.
        if (auto v = paths(rec))
            out.audioPaths = *v;
        else if (auto v = path(rec))
            out.audioPaths = *v;
        else if (auto v = paths(data))
            out.audioPaths = *v;
        else if (auto v = path(data))
            out.audioPaths = *v;

        // The record is read first and a value once found is kept, so "data" fills the gaps. A
        // tempo must be an integer, so 120.5 is ignored, while the duration may be any number.
        for (auto* o : {rec, data}) {
            if (auto* d = field(o, "duration"); !out.duration && d && d->is_number())
                out.duration = d->get<double>();
            if (auto* b = field(o, "bpm"); !out.bpm && b && b->is_number_integer())
                out.bpm = b->get<int64_t>();
            if (auto* k = field(o, "key_scale"); !out.keyScale && k && k->is_string())
                out.keyScale = k->get<std::string>();
        }
        // A failed task gets an error text in every case, from "error", then "message", then the
        // fixed words.
        if (out.status == CloudTaskStatus::failed) {
            if (auto* e = field(rec, "error"); e && e->is_string())
                out.error = e->get<std::string>();
            else if (auto* m = field(rec, "message"); m && m->is_string())
                out.error = m->get<std::string>();
            else
                out.error = "Unknown error";
        }
        return out;
    }

    void queryResult(const std::string& taskId,
                     std::function<void(CloudOutcome<TaskResult>)> done) {
        using Out = CloudOutcome<TaskResult>;
        auto url = urlFor("/query_result");
        if (!url) return done(failed<TaskResult>(badUrl("/query_result")));
        // The service takes a list of ids; this client asks for one, which is why the first array
        // element is enough in readTaskResult.
        nlohmann::json body = {{"task_ids", nlohmann::json::array({taskId})}};
        send({QNetworkAccessManager::PostOperation, *url, body, 30},
             [this, taskId, done](CloudOutcome<HttpReply> r) {
                 if (!r) return done(Out(std::unexpected(masked(r.error()))));
                 CloudFailure why;
                 auto j = parseJson(r->body, why);
                 if (!j) return done(Out(std::unexpected(why)));
                 auto res = readTaskResult(*j, taskId);
                 if (!res) return done(Out(std::unexpected(masked(res.error()))));
                 done(std::move(res));
             });
    }

    // Writes WAV bytes straight to "variant-1.wav", or others through "temp-cloud.<word>" and
    // the converter; a failed conversion keeps the temporary file for the record.
    CloudOutcome<std::string> land(const std::string& dir, const std::string& bytes, bool direct,
                                   const std::string& formatWord,
                                   const VIRIdiziDovevIzuveza* client) {
        const std::string target = joinPath(dir, "variant-1.wav");
        if (direct) {
            if (auto w = writeFile(target, bytes); !w) return failed<std::string>(w.error());
            return target;
        }
        const std::string temp = joinPath(dir, "temp-cloud." + formatWord);
        if (auto w = writeFile(temp, bytes); !w) return failed<std::string>(w.error());
        // A stale result must not pass for the converter's output.
        QFile::remove(QString::fromStdString(target));
        // Blocks the actor's thread until the converter exits. Cancels, timers and other requests
        // of this client wait in its queue meanwhile.
        if (auto c = client->convertToWAV(temp, target); !c) return failed<std::string>(c.error());
        QFile::remove(QString::fromStdString(temp));
        return target;
    }

    void downloadAudio(const std::string& remotePath, const std::string& localDir,
                       const VIRIdiziDovevIzuveza* client,
                       std::function<void(CloudOutcome<std::string>)> done,
                       std::function<bool()> wanted = {}) {
        using Out = CloudOutcome<std::string>;
        auto url = urlFor("/v1/audio");
        if (!url) return done(failed<std::string>(badUrl("/v1/audio")));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("path"), QString::fromStdString(remotePath));
        url->setQuery(q);
        if (!url->isValid())
            return done(failed<std::string>(fail(
                CloudGenerationError::invalidResponse("Could not construct audio download URL"))));
        send({QNetworkAccessManager::GetOperation, *url, std::nullopt, 120},
             [this, remotePath, localDir, client, done, wanted](CloudOutcome<HttpReply> r) {
                 // A generation given up meanwhile writes nothing.
                 if (wanted && !wanted())
                     return done(Out(std::unexpected(CloudFailure{CloudCancelled{}})));
                 if (!r) return done(Out(std::unexpected(masked(r.error()))));
                 // A 2xx reply with no bytes is a failure here, so an empty file is not landed as
                 // a result.
                 if (r->body.empty())
                     return done(failed<std::string>(fail(CloudGenerationError::emptyResponse())));
                 // The ending of the remote path decides first and is matched by case; the content
                 // type is asked next, and "wav" is the last resort. A path "/out/a" served as
                 // "audio/mpeg" becomes "mp3".
                 std::string word;
                 if (endsWith(remotePath, ".flac"))
                     word = "flac";
                 else if (endsWith(remotePath, ".mp3"))
                     word = "mp3";
                 else if (endsWith(remotePath, ".wav"))
                     word = "wav";
                 else if (r->contentType.find("flac") != std::string::npos)
                     word = "flac";
                 else if (r->contentType.find("mp3") != std::string::npos ||
                          r->contentType.find("mpeg") != std::string::npos)
                     word = "mp3";
                 else
                     word = "wav";
                 if (auto m = makeFolder(localDir); !m) return done(failed<std::string>(m.error()));
                 // The word "wav" is accepted without looking at the bytes. For the other words a
                 // RIFF/WAVE header overrides the name, so a WAV file called ".flac" is written as
                 // it is and skips the converter.
                 const bool direct = word == "wav" || isWAVData(r->body);
                 done(land(localDir, r->body, direct, word, client));
             });
    }

    // ---- generation ----

    struct Gen {
        // A Gen is kept alive by the callbacks that wait on it; once none is pending the record
        // goes away, and the weak entry in `live` expires.
        CloudGenerationParams params;
        std::string outputDir;
        CloudProgressCallback progress;
        std::shared_ptr<CloudCancelToken> cancel;
        std::function<void(CloudOutcome<CloudGenerationResult>)> done;
        // 0 means no handler is registered, since the token's ids start at 1.
        uint64_t cancelHandler = 0;
        // Set once by finish. Callbacks that arrive afterwards test it and stop.
        bool finished = false;
        std::string taskId;
        // Scheduler time at which the submit was answered, the zero point for progress and the
        // wait limit.
        double start = 0;
        std::shared_ptr<TimerSlot> wait;
        // The reply of the successful query, kept so that nativeResult can prefer the server's
        // values.
        TaskResult last;
        void report(const std::string& stage, double value, const std::string& message) const {
            if (progress) progress(stage, value, message);
        }
    };

    std::vector<std::weak_ptr<Gen>> live;  // generations under way

    // The one way out of a generation. The first call wins and later ones do nothing, which lets a
    // cancel, a late reply and the destructor compete without answering twice. It stops the poll
    // timer, takes the handler off the token, masks the key and then answers the caller.
    void finish(const std::shared_ptr<Gen>& g, CloudOutcome<CloudGenerationResult> r) {
        if (g->finished) return;
        g->finished = true;
        disarm(g->wait);
        if (g->cancel && g->cancelHandler) g->cancel->removeOnCancel(g->cancelHandler);
        // Moved out so that the finished record no longer holds the caller's callback and its
        // promise.
        auto done = std::move(g->done);
        if (!r) r = std::unexpected(masked(r.error()));
        done(std::move(r));
    }

    // A cancel ends the generation at once, in a wait or in a request; the
    // request's late answer then finds it finished and lands nothing.
    void watchCancel(const std::shared_ptr<Gen>& g) {
        if (!g->cancel) return;
        // Both references are weak, so a token the caller keeps for long holds neither the actor's
        // anchor nor the generation.
        std::weak_ptr<Anchor> weak = anchor;
        std::weak_ptr<Gen> weakGen = g;
        // The handler runs on whichever thread cancels, so it just posts; finish has to run on the
        // actor's thread.
        g->cancelHandler = g->cancel->onCancel([weak, weakGen] {
            if (auto a = weak.lock())
                a->post([a, weakGen] {
                    auto g = weakGen.lock();
                    // This runs on the actor's thread, the same one that clears the pointer, so it
                    // can be read here without the lock.
                    if (!g || !a->actor || g->finished) return;
                    a->actor->finish(g, std::unexpected(CloudFailure{CloudCancelled{}}));
                });
        });
    }

    void generateNative(std::shared_ptr<Gen> g, const VIRIdiziDovevIzuveza* client) {
        watchCancel(g);
        // Needed although the handler is registered: for a token already cancelled the handler has
        // only posted its work, and the submit would be sent before that post is handled.
        if (g->cancel && g->cancel->isCancelled())
            return finish(g, std::unexpected(CloudFailure{CloudCancelled{}}));
        g->report("submitting", 5, "Submitting to ZAR Odozu Cloud...");
        submitTask(g->params, [this, g, client](CloudOutcome<std::string> id) {
            if (g->finished) return;
            if (!id) return finish(g, std::unexpected(id.error()));
            g->taskId = *id;
            g->report("submitted", 10, "Task submitted, waiting for generation...");
            // Time spent submitting is not counted against the wait limit.
            g->start = sched->uptime();
            pollCycle(g, client);
        });
    }

    // One cycle is a wait, a query and a decision. The next cycle starts from the query's
    // callback, so one generation has at most one query under way, and a slow server stretches the
    // interval instead of piling up requests.
    void pollCycle(std::shared_ptr<Gen> g, const VIRIdiziDovevIzuveza* client) {
        if (g->finished) return;
        if (g->cancel && g->cancel->isCancelled())
            return finish(g, std::unexpected(CloudFailure{CloudCancelled{}}));
        g->wait = arm(kPollInterval, [this, g, client](double at) {
            if (g->finished) return;
            const double t = at - g->start;
            // Tested before the query, so a task past its limit costs no further request.
            if (t > kWaitLimit)
                return finish(g,
                              failed<CloudGenerationResult>(fail(CloudGenerationError::timeout())));
            queryResult(g->taskId, [this, g, client, t](CloudOutcome<TaskResult> r) {
                if (g->finished) return;
                // A failed query ends the generation; there is no second try.
                if (!r) return finish(g, std::unexpected(r.error()));
                switch (r->status) {
                    case CloudTaskStatus::queued:
                        // Rises from 10 to 25 over 660 seconds: at t = 330 the share is 0.075 and
                        // the report says 17.5.
                        g->report("queued", 10 + 100 * std::min(0.15 * t / 660.0, 0.15),
                                  "Queued on ZAR Odozu Cloud...");
                        return pollCycle(g, client);
                    case CloudTaskStatus::processing: {
                        // The expected time is twice the song's length, at least 30 seconds. For
                        // 30 seconds of music it is 60, so t = 30 reports 15 + 65 × 0.5 = 47.5.
                        // The cap of 0.85 holds the value at 70.25 from t = 51 on, below the 85 of
                        // the download.
                        const double T = std::max(2.0 * g->params.duration, 30.0);
                        g->report("generating", 15 + 65 * std::min(t / T, 0.85),
                                  "Generating on ZAR Odozu Cloud...");
                        return pollCycle(g, client);
                    }
                    case CloudTaskStatus::failed:
                        return finish(g, failed<CloudGenerationResult>(
                                             fail(CloudGenerationError::generationFailed(
                                                 r->error.value_or("Cloud generation failed")))));
                    case CloudTaskStatus::success:
                        break;
                }
                g->last = *r;
                g->report("downloading", 85, "Downloading audio from cloud...");
                // A task may list several files; the first is the one downloaded, and an empty
                // name counts as none.
                if (r->audioPaths.empty() || r->audioPaths.front().empty())
                    return finish(
                        g, failed<CloudGenerationResult>(fail(CloudGenerationError::invalidResponse(
                               "No audio paths returned in successful task result"))));
                downloadAudio(
                    r->audioPaths.front(), g->outputDir, client,
                    [this, g](CloudOutcome<std::string> file) {
                        // A cancel may have finished the generation before this answer; the
                        // predicate passed below lets the download itself stop before it writes.
                        if (g->finished) return;
                        if (!file) return finish(g, std::unexpected(file.error()));
                        g->report("saved", 95, "Audio saved");
                        finish(g, nativeResult(*g, *file));
                    },
                    [g] { return !g->finished; });
            });
        });
    }

    // Describes the landed file. Where the server reported a tempo or key it wins over the
    // request: 120 asked and 118 reported gives "118". Values neither side gave are left out of
    // the map.
    static CloudOutcome<CloudGenerationResult> nativeResult(Gen& g, const std::string& file) {
        const auto& p = g.params;
        CloudGenerationResult out;
        out.filePath = file;
        auto& m = out.metadata;
        m["file_path"] = file;
        m["generated_by"] = "ace-music-cloud";
        m["cloud_task_id"] = g.taskId;
        m["caption"] = p.caption;
        m["model"] = p.model.empty() ? "acemusic/acestep-v15-turbo" : p.model;
        if (g.last.bpm)
            m["bpm"] = std::to_string(*g.last.bpm);
        else if (p.bpm)
            m["bpm"] = std::to_string(*p.bpm);
        if (g.last.keyScale)
            m["key"] = *g.last.keyScale;
        else if (p.key)
            m["key"] = *p.key;
        if (!p.lyrics.empty()) m["lyrics"] = p.lyrics;
        // Taken from the server's report alone; the completions route records the requested length
        // instead.
        if (g.last.duration) m["duration"] = foundation::decimalWithFraction(*g.last.duration);
        if (p.audioFormat != "wav") m["cloud_format"] = p.audioFormat;
        // Reported before the caller's future is answered, since finish is called with this
        // method's return value.
        g.report("done", 100, "Generation complete");
        return out;
    }

    void generateCompletions(std::shared_ptr<Gen> g, const VIRIdiziDovevIzuveza* client) {
        using Res = CloudGenerationResult;
        auto url = urlFor("/v1/chat/completions");
        // No cancel handler is registered yet at this point, so finish has none to remove.
        if (!url) return finish(g, failed<Res>(badUrl("/v1/chat/completions")));
        watchCancel(g);
        if (g->cancel && g->cancel->isCancelled())
            return finish(g, std::unexpected(CloudFailure{CloudCancelled{}}));
        g->report("generating", 0, "Generating on ZAR Odozu Cloud...");
        // The reply comes when the song is ready, so the quiet time allowed must cover the whole
        // generation: 30 seconds of music get 180 seconds and 60 get 240. Above 165 seconds of
        // music the product passes 660, and the limit on the whole request ends the call first.
        const double timeout = std::max(4.0 * g->params.duration, 180.0);
        send({QNetworkAccessManager::PostOperation, *url, g->params.toCompletionsRequestBody(),
              timeout},
             [this, g, client](CloudOutcome<HttpReply> r) {
                 if (g->finished) return;
                 if (!r) return finish(g, std::unexpected(r.error()));
                 g->report("processing", 80, "Processing response...");
                 auto audio = readCompletions(r->body);
                 if (!audio) return finish(g, std::unexpected(audio.error()));
                 auto decoded = decodeAudio(*audio);
                 if (!decoded) return finish(g, std::unexpected(decoded.error()));
                 g->report("saving", 90, "Saving audio...");
                 if (auto m = makeFolder(g->outputDir); !m)
                     return finish(g, std::unexpected(m.error()));
                 // These names refer into `decoded`, which therefore has to stay alive until the
                 // file is written.
                 const auto& [bytes, mime] = *decoded;
                 // The word becomes the temporary file's ending, with "mp3" for any type that
                 // names neither of the others.
                 std::string word = mime.find("wav") != std::string::npos    ? "wav"
                                    : mime.find("flac") != std::string::npos ? "flac"
                                                                             : "mp3";
                 // Here the bytes alone decide. Data announced as WAV but without the RIFF/WAVE
                 // header goes through the converter, unlike in downloadAudio.
                 auto file = land(g->outputDir, bytes, isWAVData(bytes), word, client);
                 if (!file) return finish(g, std::unexpected(file.error()));
                 const auto& p = g->params;
                 Res out;
                 out.filePath = *file;
                 auto& m = out.metadata;
                 m["file_path"] = *file;
                 m["generated_by"] = "ace-music-cloud";
                 m["caption"] = p.caption;
                 m["model"] = p.model.empty() ? "acemusic/acestep-v1.5-turbo" : p.model;
                 if (p.bpm) m["bpm"] = std::to_string(*p.bpm);
                 if (p.key) m["key"] = *p.key;
                 if (!p.lyrics.empty()) m["lyrics"] = p.lyrics;
                 // The length asked for, as this reply is not read for a measured one.
                 m["duration"] = std::to_string(p.duration);
                 m["cloud_api"] = "completions";
                 g->report("done", 100, "Generation complete");
                 finish(g, std::move(out));
             });
    }

    // The reply carries the whole song as one JSON string: Qt's reader takes it at about
    // three times the speed of nlohmann's, which only tells a scalar from bad JSON here.
    static CloudOutcome<std::string> readCompletions(const std::string& body) {
        auto invalid = [](std::string t) {
            return failed<std::string>(fail(CloudGenerationError::invalidResponse(std::move(t))));
        };
        QJsonParseError pe;
        // The raw-data wrapper does not copy the body, which can be tens of megabytes; the body
        // outlives the parse, as the wrapper requires.
        const QJsonDocument doc = QJsonDocument::fromJson(
            QByteArray::fromRawData(body.data(), qsizetype(body.size())), &pe);
        if (pe.error != QJsonParseError::NoError) {
            CloudFailure why;
            // Broken JSON leaves as a platform failure, while a body the second parser accepts,
            // such as a bare 42, is an invalid response.
            if (!parseJson(body, why)) return failed<std::string>(why);
            return invalid("Completions response is not valid JSON");
        }
        if (!doc.isObject()) return invalid("Completions response is not valid JSON");
        const QJsonObject j = doc.object();
        auto sortedKeys = [](const QJsonObject& o) {
            QStringList keys = o.keys();
            // Compared as UTF-8 bytes, which is code point order; QString's own comparison goes by
            // UTF-16 units and differs for characters beyond the basic plane.
            std::sort(keys.begin(), keys.end(), [](const QString& x, const QString& y) {
                return x.toStdString() < y.toStdString();
            });
            return keys.join(QStringLiteral(", ")).toStdString();
        };
        auto objects = [](const QJsonValue& v) {
            if (!v.isArray()) return false;
            const QJsonArray a = v.toArray();
            return std::all_of(a.begin(), a.end(),
                               [](const QJsonValue& e) { return e.isObject(); });
        };
        const QJsonValue choices = j.value(QStringLiteral("choices"));
        // The emptiness test is separate because `objects` accepts an empty array. When there is
        // no usable choice or message, control falls through to the "error" field.
        if (objects(choices) && !choices.toArray().isEmpty()) {
            const QJsonValue message =
                choices.toArray().first().toObject().value(QStringLiteral("message"));
            if (message.isObject()) {
                const QJsonObject msg = message.toObject();
                const QJsonValue audio = msg.value(QStringLiteral("audio"));
                if (objects(audio) && !audio.toArray().isEmpty()) {
                    const QJsonValue u =
                        audio.toArray().first().toObject().value(QStringLiteral("audio_url"));
                    // On a value that is not an object, toObject gives an empty one, so the chain
                    // ends in an undefined value and the test below fails cleanly.
                    const QJsonValue url = u.toObject().value(QStringLiteral("url"));
                    if (u.isObject() && url.isString()) return url.toString().toStdString();
                }
                // Once a message exists the answer is decided here, and a top-level "error" is no
                // longer looked at. The key names show what the service sent instead, without
                // quoting its content.
                return invalid("No audio data in completions response. Message keys: " +
                               sortedKeys(msg));
            }
        }
        // Two forms are understood: an object with a "message" string, and a plain string. Any
        // other form ends in the key listing below.
        const QJsonValue error = j.value(QStringLiteral("error"));
        if (error.isObject() && error.toObject().value(QStringLiteral("message")).isString())
            return failed<std::string>(fail(CloudGenerationError::generationFailed(
                error.toObject().value(QStringLiteral("message")).toString().toStdString())));
        if (error.isString())
            return failed<std::string>(
                fail(CloudGenerationError::generationFailed(error.toString().toStdString())));
        return invalid("No choices in completions response: " + sortedKeys(j));
    }

    static CloudOutcome<std::pair<std::string, std::string>> decodeAudio(const std::string& text) {
        using Out = CloudOutcome<std::pair<std::string, std::string>>;
        std::string_view payload = text;
        // The type assumed for bare base64, or for a header that does not begin with "data:".
        std::string mime = "audio/mpeg";
        // For "data:audio/wav;base64," the semicolon is at 14, so 14 - 5 = 9 characters from
        // position 5 give "audio/wav". Without a semicolon the count is huge and substr stops at
        // the header's end. Whatever precedes the first comma is cut off in any case.
        if (auto comma = text.find(','); comma != std::string::npos) {
            const std::string_view header = payload.substr(0, comma);
            payload.remove_prefix(comma + 1);
            if (header.starts_with("data:"))
                mime = std::string(header.substr(5, header.find(';') - 5));
        }
        auto bytes = cloud_detail::decodeBase64(payload);
        if (!bytes) {
            // Characters, not bytes: the payload is text.
            const auto chars = QString::fromUtf8(payload.data(), qsizetype(payload.size())).size();
            return Out(std::unexpected(fail(CloudGenerationError::invalidResponse(
                "Failed to decode base64 audio data (" + std::to_string(chars) + " chars)"))));
        }
        if (bytes->empty())
            return Out(std::unexpected(fail(CloudGenerationError::emptyResponse())));
        return Out(std::pair{std::move(*bytes), std::move(mime)});
    }
};

namespace {

template <class T, class Op>
QFuture<T> runOn(VIRIdiziDovevIzuveza::Actor* actor, Op op) {
    // Shared because QPromise can only be moved, while the callback that holds it is stored in
    // copyable std::function objects. A promise destroyed unanswered cancels its future.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    // Queued, so the caller gets its future at once and `op` runs later on the actor's thread.
    // Calls from one thread run in the order they were made.
    QMetaObject::invokeMethod(
        actor,
        [actor, promise, op = std::move(op)]() mutable {
            op(*actor, [promise](T r) {
                promise->addResult(std::move(r));
                promise->finish();
            });
        },
        Qt::QueuedConnection);
    return future;
}

}  // namespace

VIRIdiziDovevIzuveza::VIRIdiziDovevIzuveza(std::string apiKey, std::string baseURL,
                                           CloudClientOptions options)
    : apiKey_(std::move(apiKey)), baseURL_(std::move(baseURL)), options_(std::move(options)) {
    // urlFor appends paths that begin with a slash, so one trailing slash is removed to avoid a
    // double one.
    if (!baseURL_.empty() && baseURL_.back() == '/') baseURL_.pop_back();
    // The host is searched for in the whole base URL as text. The empty case is tested apart
    // because an empty string is found in every string, which would turn the task API off.
    useNativeAPI_ =
        options_.publicHost.empty() || baseURL_.find(options_.publicHost) == std::string::npos;
    if (options_.converterPath.empty()) options_.converterPath = cloudConverterDefaultPath();
    thread_ = new QThread();
    thread_->setObjectName(QStringLiteral("cloud-client"));
    // Created without a parent, since Qt does not move an object that has one to another thread.
    // The move comes before the start, so the actor's work runs on its own thread from the
    // beginning.
    actor_ = new Actor(apiKey_, baseURL_, options_);
    actor_->moveToThread(thread_);
    thread_->start();
}

VIRIdiziDovevIzuveza::~VIRIdiziDovevIzuveza() {
    // A copy of the shared reference, as the actor holding it is deleted in the next step but the
    // scheduler still has to be cleared afterwards.
    auto ref = actor_->schedRef;
    // The actor is deleted on its own thread, and this waits until that is done, including a
    // conversion that is running. The client must therefore not be destroyed from that thread, for
    // example in a progress callback, as the wait would not end.
    QMetaObject::invokeMethod(
        actor_, [a = actor_] { delete a; }, Qt::BlockingQueuedConnection);
    {
        // Waits for an arming or cancelling in progress. Posts handled later on the application's
        // thread then find no scheduler and do nothing, so the scheduler may go once the client is
        // gone.
        std::lock_guard lock(ref->mutex);
        ref->scheduler = nullptr;
    }
    thread_->quit();
    // A QThread must not be deleted while it runs, so its end is awaited first.
    thread_->wait();
    delete thread_;
}

QFuture<CloudOutcome<std::string>> VIRIdiziDovevIzuveza::submitTask(
    const CloudGenerationParams& params) {
    // The parameters are captured by value, because the caller's object may be gone when the
    // posted work runs. The other calls do the same.
    return runOn<CloudOutcome<std::string>>(
        actor_, [params](Actor& a, auto done) { a.submitTask(params, done); });
}

QFuture<CloudOutcome<TaskResult>> VIRIdiziDovevIzuveza::queryResult(const std::string& taskId) {
    return runOn<CloudOutcome<TaskResult>>(
        actor_, [taskId](Actor& a, auto done) { a.queryResult(taskId, done); });
}

QFuture<CloudOutcome<std::string>> VIRIdiziDovevIzuveza::downloadAudio(
    const std::string& remotePath, const std::string& localDir) {
    // Capturing `this` relies on the destructor, which waits for the actor's deletion; the client
    // thus outlives the work that calls its converter.
    return runOn<CloudOutcome<std::string>>(actor_,
                                            [this, remotePath, localDir](Actor& a, auto done) {
                                                a.downloadAudio(remotePath, localDir, this, done);
                                            });
}

QFuture<CloudOutcome<std::vector<nlohmann::json>>> VIRIdiziDovevIzuveza::listModels() {
    return runOn<CloudOutcome<std::vector<nlohmann::json>>>(
        actor_, [](Actor& a, auto done) { a.listModels(done); });
}

QFuture<std::vector<std::string>> VIRIdiziDovevIzuveza::listModelIds() {
    return runOn<std::vector<std::string>>(actor_, [](Actor& a, auto done) {
        a.listModels([done](CloudOutcome<std::vector<nlohmann::json>> r) {
            std::vector<std::string> ids;
            // A failure leaves the list empty, and entries without a string "id" are skipped.
            if (r)
                for (const auto& e : *r)
                    if (auto it = e.find("id"); it != e.end() && it->is_string())
                        ids.push_back(it->get<std::string>());
            done(std::move(ids));
        });
    });
}

QFuture<CloudOutcome<CloudGenerationResult>> VIRIdiziDovevIzuveza::generate(
    const CloudGenerationParams& parameters, const std::string& outputDir,
    CloudProgressCallback progressCallback, std::shared_ptr<CloudCancelToken> cancel) {
    // Read on the calling thread and carried along, so the route is settled when the call is made.
    const bool native = useNativeAPI_;
    return runOn<CloudOutcome<CloudGenerationResult>>(
        actor_,
        [this, native, parameters, outputDir, progressCallback, cancel](Actor& a, auto done) {
            auto g = std::make_shared<Actor::Gen>();
            g->params = parameters;
            g->outputDir = outputDir;
            g->progress = progressCallback;
            g->cancel = cancel;
            g->done = done;
            // Drops the records of generations that are over, so the list does not grow with the
            // client's age.
            std::erase_if(a.live, [](const auto& w) { return w.expired(); });
            // Entered before the first step, so the destructor can answer this generation whenever
            // the client goes.
            a.live.push_back(g);
            if (native)
                a.generateNative(g, this);
            else
                a.generateCompletions(g, this);
        });
}

std::expected<void, CloudGenerationError> VIRIdiziDovevIzuveza::validateHTTPResponse(
    int statusCode, std::string_view body) {
    if (statusCode >= 200 && statusCode <= 299) return {};
    // A body that is not UTF-8 is replaced by a marker, because the text ends up in a message
    // shown to the user.
    const std::string text =
        foundation::isValidUtf8(body) ? std::string(body) : std::string("<binary>");
    // A refused key gets a fixed text with the status; the server's body is left out.
    if (statusCode == 401 || statusCode == 403)
        return std::unexpected(CloudGenerationError::authenticationFailed(
            "Invalid API key (HTTP " + std::to_string(statusCode) + ")"));
    return std::unexpected(CloudGenerationError::httpError(statusCode, text));
}

// A WAV header is "RIFF", four size bytes and "WAVE", hence at least 12 bytes. The size field is
// not looked at, so a wrong size still passes.
bool VIRIdiziDovevIzuveza::isWAVData(std::string_view b) {
    return b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WAVE";
}

CloudOutcome<void> VIRIdiziDovevIzuveza::convertToWAV(const std::string& inputPath,
                                                      const std::string& outputPath) const {
    QProcess proc;
    // Standard error is the failure's text; standard output goes where ours goes.
    proc.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    proc.setInputChannelMode(QProcess::ManagedInputChannel);
    // "-y" lets the converter overwrite without asking, and "-nostdin" keeps it from reading keys,
    // so it cannot stop at a prompt. The output is 16-bit PCM in a WAV container whatever the
    // input's format.
    const QStringList args = {"-nostdin",
                              "-hide_banner",
                              "-loglevel",
                              "error",
                              "-y",
                              "-i",
                              QString::fromStdString(inputPath),
                              "-c:a",
                              "pcm_s16le",
                              "-f",
                              "wav",
                              QString::fromStdString(outputPath)};
    proc.start(QString::fromStdString(options_.converterPath), args);
    // False here means that the program could not be started, for example because the path is
    // wrong; that is a platform failure, apart from a conversion that ran and failed.
    if (!proc.waitForStarted(-1))
        return failed<void>(
            platformFailure("QProcess", int(proc.error()), proc.errorString().toStdString()));
    // Closes the converter's input, so a tool that does read it meets the end instead of waiting
    // for data.
    proc.closeWriteChannel();
    // Waits without a limit; the error output collected meanwhile is read afterwards.
    proc.waitForFinished(-1);
    const std::string err = proc.readAllStandardError().toStdString();
    // A crash can leave an exit code of 0, which would read like success in the message, so it is
    // shown as -1.
    const int code =
        proc.exitStatus() == QProcess::CrashExit && proc.exitCode() == 0 ? -1 : proc.exitCode();
    if (proc.exitStatus() == QProcess::CrashExit || code != 0)
        return failed<void>(fail(CloudGenerationError::conversionFailed(
            "afconvert failed (" + std::to_string(code) +
            "): " + (foundation::isValidUtf8(err) ? err : "Unknown error"))));
    // An exit code of 0 is not enough. The test means something because land removes an older
    // target before the converter runs.
    if (!QFileInfo::exists(QString::fromStdString(outputPath)))
        return failed<void>(
            fail(CloudGenerationError::conversionFailed("afconvert produced no output file")));
    return {};
}

}  // namespace velkor::generation::cloud
