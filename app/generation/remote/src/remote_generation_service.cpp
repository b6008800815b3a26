/*
 * Public calls copy their arguments into a job queued on one worker thread and return a future
 * that the job's `done` callback completes. The `*_on_worker` functions describe a request and
 * interpret its reply, while `send` does the common work of URL checks, headers, time-outs,
 * cancellation and status mapping. `Flow` chains those functions into a whole generation, each
 * step starting the next from its callback. Timers cross threads: they are set and cancelled on
 * the GUI thread and their callbacks return to the worker, so a `QCoreApplication` must exist and
 * process events. Queued work shares ownership of the connection settings, so it does not depend
 * on the service object still existing.
 */
#include "velkor/generation/remote/remote_generation_service.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QStringDecoder>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "velkor/foundation/http_exchange.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/generation/params/sampler_fields.hpp"

namespace velkor::generation::remote {

namespace {

// Counted from the start of the request and applied even while bytes keep arriving; the inactivity
// limit is separate.
constexpr double kRequestWholeSeconds = 600;
constexpr double kPollWaitSeconds = 2;
constexpr const char* kUserAgent = "VelkorMusicStudio/3.2.0";

// The one worker thread of every client, with its own network access. It
// lives as long as the process.
struct Worker {
    QThread thread;
    // Lives on the worker thread and is the target of queued calls, which is what makes them run
    // there.
    QObject* context = nullptr;
    // Created and used on the worker thread, because a network access manager must be used from
    // the thread it belongs to.
    QNetworkAccessManager* manager = nullptr;
};

// The static local is initialised once even when several threads arrive together. The object is
// never deleted, so no running thread is destroyed at exit.
Worker& worker() {
    static Worker* w = [] {
        auto* made = new Worker;
        made->thread.setObjectName(QStringLiteral("remote-clients"));
        made->thread.start();
        made->context = new QObject;
        made->context->moveToThread(&made->thread);
        // Blocking ensures `manager` is set before anyone can queue a request. It cannot deadlock
        // on the worker, since that thread is only being created by this first call.
        QMetaObject::invokeMethod(
            made->context, [made] { made->manager = new QNetworkAccessManager(made->context); },
            Qt::BlockingQueuedConnection);
        return made;
    }();
    return *w;
}

// Work that may still read the scheduler or set its timers: a hand-over to
// the worker or to the GUI thread not yet run, a request not yet wound up.
// Each piece of work holds one `UnderWay` until it is done.
std::atomic<int> under_way_count{0};

// Copying is deleted so that each increment has one matching decrement. Work with several parts
// shares a `Hold` instead, and the count drops when the last copy goes.
struct UnderWay {
    UnderWay() { under_way_count.fetch_add(1); }
    ~UnderWay() { under_way_count.fetch_sub(1); }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;
};
using Hold = std::shared_ptr<UnderWay>;

Hold under_way() {
    return std::make_shared<UnderWay>();
}

// Queues even when called from the worker itself, so `f` never runs inside its caller. The
// captured hold is released with the lambda, after `f` has run.
template <class F>
void on_worker(F&& f) {
    QMetaObject::invokeMethod(
        worker().context, [f = std::forward<F>(f), hold = under_way()]() mutable { f(); },
        Qt::QueuedConnection);
}

// A scheduler timer armed from the worker: the scheduler's timers belong to
// the GUI thread, so arming and disarming go there, and the firing comes
// back to the worker.
struct GuiTimer {
    // Empty until the GUI thread has set the timer, and again once it has fired or been cancelled.
    std::optional<foundation::TimerId> id;
    bool disarmed = false;  // GUI thread only
};

// Returns the handle at once, before the timer exists; the delay starts when the GUI thread
// reaches the hand-over. Dropping the handle does not stop the timer.
std::shared_ptr<GuiTimer> arm(foundation::Scheduler* s, double seconds,
                              std::function<void()> fireOnWorker) {
    auto t = std::make_shared<GuiTimer>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [t, s, seconds, fire = std::move(fireOnWorker), hold = under_way()] {
            if (t->disarmed) return;
            t->id = s->after(seconds, [t, fire] {
                // Cleared first, so a later `disarm` does not cancel a timer that has already
                // fired.
                t->id.reset();
                // A callback may already be queued for the worker when `disarm` takes effect, so
                // callbacks that can be overtaken must check their own state too.
                if (!t->disarmed) on_worker(fire);
            });
        },
        Qt::QueuedConnection);
    return t;
}

// `hold` keeps the request counted until its timer is cancelled.
void disarm(foundation::Scheduler* s, const std::shared_ptr<GuiTimer>& t, Hold hold) {
    if (!t) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [t, s, hold = std::move(hold)] {
            // The flag covers what the id cannot: a timer not yet set, or one whose firing has not
            // yet been passed to the worker.
            t->disarmed = true;
            if (t->id) s->cancel(*t->id);
            t->id.reset();
        },
        Qt::QueuedConnection);
}

std::string body_text(const QByteArray& bytes) {
    // Stateless decoding also reports a character cut off at the end of the body as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Conversion to `QString` is what performs the decoding, so `hasError` has a meaning only
    // after this line.
    const QString text = decoder(bytes);
    if (decoder.hasError()) return "<binary>";
    return text.toStdString();
}

// Counts Unicode code points, not bytes, so the cut never splits a multi-byte character: "aéb"
// with `n` 2 gives "aé", which is three bytes.
std::string first_characters(const std::string& text, size_t n) {
    const QList<uint> points = QString::fromStdString(text).toUcs4();
    if (size_t(points.size()) <= n) return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), qsizetype(n))
        .toStdString();
}

RemoteFailure failure(RemoteGenerationError e) {
    return RemoteFailure{std::move(e)};
}
RemoteFailure platform(std::string domain, int code, std::string description) {
    return RemoteFailure{PlatformFailure{std::move(domain), code, std::move(description)}};
}
RemoteFailure cancelled() {
    return RemoteFailure{RemoteCancelled{}};
}

// A null token counts as not cancelled, which lets callers leave it out.
bool is_cancelled(const RemoteGenerationService::Token& t) {
    return t && t->isCancelled();
}

// Turns the parser's exception into an empty result, so none escapes into Qt's event handling on
// the worker. `error` is written only on failure; an empty body is one.
std::optional<nlohmann::json> parse_json(const QByteArray& body, std::string* error) {
    try {
        return nlohmann::json::parse(body.constData(), body.constData() + body.size());
    } catch (const nlohmann::json::exception& e) {
        *error = e.what();
        return std::nullopt;
    }
}

// The platform's text form of a JSON value that is not text: its compact JSON.
std::string text_of(const nlohmann::json& v) {
    // Text loses its JSON quotes while other values keep their JSON spelling: 120 gives "120",
    // true gives "true" and null gives "null".
    return v.is_string() ? v.get<std::string>() : v.dump();
}

}  // namespace

// Filled by the service's constructor before anything is queued and only read afterwards, so the
// worker needs no lock. The scheduler is a plain pointer and is not kept alive from here.
struct RemoteGenerationService::Shared {
    std::string serverURL;
    std::string apiKey;
    foundation::Scheduler* scheduler = nullptr;
    QList<QSslCertificate> trusted;
};

namespace {

using SharedPtr = std::shared_ptr<RemoteGenerationService::Shared>;

// The job's own path: the id as one percent-encoded segment. An id that is
// empty or only dots cannot be one segment (the HTTP layer resolves dot
// segments), so it gives no path.
std::optional<std::string> job_path(const std::string& id) {
    if (!usable_job_id(id)) return std::nullopt;
    // An id of "a/b" gives "/api/v1/studio/jobs/a%2Fb", still a single segment.
    return "/api/v1/studio/jobs/" + encoded_job_id(id);
}
using Done = std::function<void(RemoteResult<QByteArray>)>;

// `path` is appended directly to the server URL, so it starts with a slash and is already
// percent-encoded. `inactivity` is the number of seconds allowed without any bytes moving.
struct Request {
    QByteArray verb;
    std::optional<std::string> path;  // none: the job id gave no path
    std::optional<QByteArray> body;   // POST bodies; an absent one still says JSON
    double inactivity = 60;
};

// Worker thread. One request: URL, headers, inactivity and whole-request
// limits, and the status mapping every operation shares.
void send(const SharedPtr& shared, const Request& r, const RemoteGenerationService::Token& token,
          Done done) {
    // On this and the two checks below, `done` runs before `send` returns; otherwise it runs from
    // the reply's finished slot. Either way it is called once.
    if (is_cancelled(token)) return done(std::unexpected(cancelled()));
    if (!r.path)
        return done(std::unexpected(failure(RemoteGenerationError::invalidURL(
            "Invalid server URL: " + shared->serverURL + "/api/v1/studio/jobs/"))));
    const std::string text = shared->serverURL + *r.path;
    // Strict parsing rejects a malformed address instead of repairing it.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(text), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return done(std::unexpected(
            failure(RemoteGenerationError::invalidURL("Invalid server URL: " + text))));

    // The scheduler's limits decide, not Qt's transfer bound.
    foundation::HttpSeam seam;
    seam.trusted = shared->trusted;
    QNetworkRequest request = foundation::http_request(url, seam);
    // A redirect to another scheme, host or port is not followed, so the bearer key set below
    // stays with the configured origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + shared->apiKey));
    request.setRawHeader("User-Agent", kUserAgent);
    if (r.verb == "POST") request.setRawHeader("Content-Type", "application/json");

    QNetworkReply* reply =
        worker().manager->sendCustomRequest(request, r.verb, r.body.value_or(QByteArray()));

    // Shared by the reply's slots, the time-out callback and the cancel hook, any of which may
    // outlive the others. The flags are written on the worker thread only. `timedOut` and
    // `cancelled` record why the request was aborted, which the reply's own error would not tell
    // apart.
    struct State {
        double started = 0;
        std::atomic<double> lastActivity{0};
        bool finished = false;
        bool timedOut = false;
        bool cancelled = false;
        std::shared_ptr<GuiTimer> timer;
        std::optional<uint64_t> cancelHook;
        Hold underWay = under_way();  // until the result is delivered and the timer cancelled
    };
    auto state = std::make_shared<State>();
    foundation::Scheduler* s = shared->scheduler;
    state->started = s->uptime();
    state->lastActivity = state->started;
    // Becomes null once the reply is deleted, so a late cancel or time-out finds nothing to abort.
    QPointer<QNetworkReply> weak(reply);
    // A cancel aborts the request where it stands; the worker thread does it.
    if (token)
        state->cancelHook = token->onCancel([state, weak] {
            // The token may be cancelled on any thread, but the reply belongs to the worker.
            // Queuing also covers a token cancelled just before this registration: the hook then
            // runs at once, yet the abort waits until the finished slot below is connected.
            on_worker([state, weak] {
                if (state->finished) return;
                // Set before `abort`, because the finished slot may run inside that call and reads
                // the flag.
                state->cancelled = true;
                if (weak) weak->abort();
            });
        });
    const double inactivity = r.inactivity;

    // Armed lazily: when it fires early (bytes arrived meanwhile) it re-arms
    // for what is left, so a long download costs no timer traffic per piece.
    auto watch = std::make_shared<std::function<void(double)>>();
    *watch = [state, s, weak, inactivity, w = std::weak_ptr(watch)](double seconds) {
        // The function refers to itself through a weak pointer, since a strong one would be a
        // cycle that never frees. The finished slot holds the strong reference, so re-arming works
        // for as long as the reply exists.
        state->timer = arm(s, seconds, [state, s, weak, inactivity, w] {
            if (state->finished) return;
            // With a 60 s inactivity limit, a start at 0 and last bytes at 45, the timer fires at
            // 60, finds `due` at 105 and re-arms for 45 s. With a 120 s limit and bytes at 590,
            // `due` is 600, because the whole-request limit comes first.
            const double now = s->uptime();
            const double due = std::min(state->lastActivity.load() + inactivity,
                                        state->started + kRequestWholeSeconds);
            // The small tolerance keeps a timer that fires a rounding error early from re-arming
            // for almost nothing.
            if (now + 1e-9 >= due) {
                state->timedOut = true;
                if (weak) weak->abort();
            } else if (auto again = w.lock()) {
                (*again)(due - now);
            }
        });
    };
    (*watch)(std::min(inactivity, kRequestWholeSeconds));

    // Traffic in either direction counts as activity, so a slow upload is not cut off while it
    // still progresses.
    auto touch = [state, s] { state->lastActivity = s->uptime(); };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, touch);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, touch);
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [state, s, reply, watch, token, done = std::move(done)] {
            // Set first, so that a cancel or time-out already queued for this request does nothing
            // when it runs.
            state->finished = true;
            // Taken out of `state`, which queued callbacks may keep alive for longer. The count
            // can then fall once `done` has returned and the GUI thread has cancelled the timer,
            // whichever is later.
            const Hold hold = std::move(state->underWay);
            disarm(s, state->timer, hold);
            // A generation uses one token for many polls; without this the token would gather a
            // handler, with its state, for each finished request.
            if (token && state->cancelHook) token->removeOnCancel(*state->cancelHook);
            // The reply is still emitting its signal here, so deletion has to wait for the event
            // loop.
            reply->deleteLater();
            // The two abort flags are read before the status: a request aborted after its headers
            // arrived still has one, and a 200 would pass a partial body off as complete. When
            // both flags are set, the cancellation is reported.
            if (state->cancelled) return done(std::unexpected(cancelled()));
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (state->timedOut)
                return done(std::unexpected(platform("Network", int(QNetworkReply::TimeoutError),
                                                     "The request timed out.")));
            if (!status.isValid()) {
                const auto e = reply->error();
                if (e != QNetworkReply::NoError)
                    return done(std::unexpected(
                        platform("Network", int(e), reply->errorString().toStdString())));
                return done(std::unexpected(
                    failure(RemoteGenerationError::invalidResponse("Not an HTTP response"))));
            }
            const int code = status.toInt();
            QByteArray body = reply->readAll();
            // Any 2xx is a success, even with no body; `download_on_worker` is the caller that
            // rejects an empty one.
            if (code < 200 || code > 299)
                return done(std::unexpected(
                    failure(RemoteGenerationError::httpError(code, body_text(body)))));
            done(std::move(body));
        });
}

void submit_on_worker(const SharedPtr& shared, const RemoteGenerationParams& p,
                      const RemoteGenerationService::Token& token,
                      std::function<void(RemoteResult<std::string>)> done) {
    // The nested braces build an object with the single member "params", not an array.
    const nlohmann::json body = {{"params", p.toDictionary()}};
    send(shared, {"POST", "/api/v1/studio/generate", QByteArray::fromStdString(body.dump()), 60},
         token, [done = std::move(done)](RemoteResult<QByteArray> r) {
             if (!r) return done(std::unexpected(r.error()));
             std::string err;
             const auto j = parse_json(*r, &err);
             if (!j) return done(std::unexpected(platform("JSON", 0, err)));
             if (j->is_object()) {
                 // "job_id" is looked at only when "id" is missing or not text:
                 // {"id":7,"job_id":"a"} gives "a". An "id" that is text but unusable is not
                 // replaced by "job_id" and ends in the error below.
                 std::optional<std::string> id;
                 if (auto it = j->find("id"); it != j->end() && it->is_string())
                     id = it->get<std::string>();
                 else if (auto alt = j->find("job_id"); alt != j->end() && alt->is_string())
                     id = alt->get<std::string>();
                 // An empty or dot-only id would name the jobs folder or its parent.
                 if (id && usable_job_id(*id)) return done(*id);
             }
             done(std::unexpected(
                 failure(RemoteGenerationError::invalidResponse("No job ID in response"))));
         });
}

// Maps the server's wording to three outcomes, ignoring case. A missing or unknown status counts
// as in progress, so `Flow` keeps polling it until its deadline.
RemoteJobStatus read_poll(const nlohmann::json& j) {
    std::string status;
    if (auto it = j.find("status"); it != j.end() && it->is_string())
        status = it->get<std::string>();
    // The `unsigned char` parameter matters: `tolower` is undefined for the negative values a
    // plain `char` can hold.
    std::transform(status.begin(), status.end(), status.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    RemoteJobStatus out;
    if (status == "completed" || status == "complete") {
        out.kind = RemoteJobStatus::Kind::finished;
        const auto result = j.find("result");
        // A missing or oddly shaped result still means finished, just without metadata, because
        // the audio is fetched by a separate request.
        if (result == j.end() || !result->is_object()) return out;
        const auto variants = result->find("variants");
        if (variants == result->end() || !variants->is_array() || variants->empty()) return out;
        const nlohmann::json& first = (*variants)[0];
        if (!first.is_object()) return out;
        const auto meta = first.find("metadata");
        if (meta == first.end() || !meta->is_object()) return out;
        for (auto it = meta->begin(); it != meta->end(); ++it)
            out.metadata[it.key()] = text_of(*it);
        return out;
    }
    if (status == "failed" || status == "error") {
        out.kind = RemoteJobStatus::Kind::jobFailed;
        // An "error" that is not text, such as an object, is passed over in favour of "message".
        if (auto it = j.find("error"); it != j.end() && it->is_string())
            out.message = it->get<std::string>();
        else if (auto m = j.find("message"); m != j.end() && m->is_string())
            out.message = m->get<std::string>();
        else
            out.message = "Unknown error";
        return out;
    }
    out.status = status;
    return out;
}

void poll_on_worker(const SharedPtr& shared, const std::string& jobId,
                    const RemoteGenerationService::Token& token,
                    std::function<void(RemoteResult<RemoteJobStatus>)> done) {
    send(shared, {"GET", job_path(jobId), std::nullopt, 60}, token,
         [done = std::move(done)](RemoteResult<QByteArray> r) {
             if (!r) return done(std::unexpected(r.error()));
             std::string err;
             const auto j = parse_json(*r, &err);
             // A body that does not parse is a platform failure of the "JSON" domain, while valid
             // JSON that is not an object is an invalid response.
             if (!j) return done(std::unexpected(platform("JSON", 0, err)));
             if (!j->is_object())
                 return done(std::unexpected(failure(
                     RemoteGenerationError::invalidResponse("Invalid JSON in poll response"))));
             done(read_poll(*j));
         });
}

void download_on_worker(const SharedPtr& shared, const std::string& jobId, int64_t variant,
                        const RemoteGenerationService::Token& token,
                        std::function<void(RemoteResult<QByteArray>)> done) {
    // `transform` leaves an absent path absent, so an unusable id still reaches `send` and is
    // reported there. The query is added after the id was encoded, so a "?" inside the id stays
    // part of the segment. Audio is allowed 120 s of silence, twice the limit of a poll.
    send(shared,
         {"GET", job_path(jobId).transform([&](std::string p) {
              return p + "/audio?variant=" + std::to_string(variant);
          }),
          std::nullopt, 120},
         token, [done = std::move(done)](RemoteResult<QByteArray> r) {
             if (r && r->isEmpty())
                 return done(std::unexpected(failure(RemoteGenerationError::emptyResponse())));
             done(std::move(r));
         });
}

void save_on_worker(const SharedPtr& shared, const std::string& jobId,
                    const std::optional<nlohmann::json>& metadata,
                    const RemoteGenerationService::Token& token,
                    std::function<void(RemoteResult<bool>)> done) {
    // Without metadata the POST has an empty body, which differs from sending a JSON null.
    std::optional<QByteArray> body;
    if (metadata) body = QByteArray::fromStdString(metadata->dump());
    send(shared,
         {"POST", job_path(jobId).transform([](std::string p) { return p + "/save"; }), body, 60},
         token, [done = std::move(done)](RemoteResult<QByteArray> r) {
             // The reply's content is ignored; a 2xx status is enough for `true`.
             if (!r) return done(std::unexpected(r.error()));
             done(true);
         });
}

// Every failure, from the network to the shape of the JSON, ends in an empty list. The empty token
// means that the request cannot be cancelled, only time out.
void models_on_worker(const SharedPtr& shared, std::function<void(std::vector<std::string>)> done) {
    send(shared, {"GET", "/v1/models", std::nullopt, 10}, {},
         [done = std::move(done)](RemoteResult<QByteArray> r) {
             std::vector<std::string> ids;
             if (!r) return done(ids);
             std::string err;
             const auto j = parse_json(*r, &err);
             if (!j || !j->is_object()) return done(ids);
             // Accepts an array only when all its elements are objects. An empty array passes too,
             // so an empty "data" is chosen over a filled "models".
             auto objects = [](const nlohmann::json& v) {
                 return v.is_array() && std::all_of(v.begin(), v.end(),
                                                    [](const auto& e) { return e.is_object(); });
             };
             const nlohmann::json* list = nullptr;
             if (auto d = j->find("data"); d != j->end() && objects(*d))
                 list = &*d;
             else if (auto m = j->find("models"); m != j->end() && objects(*m))
                 list = &*m;
             if (!list) return done(ids);
             // Entries without a text "id" are skipped and the rest keep the server's order.
             for (const auto& e : *list)
                 if (auto id = e.find("id"); id != e.end() && id->is_string())
                     ids.push_back(id->get<std::string>());
             done(ids);
         });
}

// Worker thread. The whole flow of one generation, step by step.
struct Flow : std::enable_shared_from_this<Flow> {
    // Each pending callback holds a shared pointer to the flow, which keeps it alive between steps
    // and frees it after the last one.
    SharedPtr shared;
    RemoteGenerationParams params;
    QString outputDir;
    bool saveToServer = false;
    RemoteProgress progress;
    RemoteGenerationService::Token token;
    // Completes the caller's future; each path through the flow ends in a single call, from `fail`
    // or `complete`.
    std::function<void(RemoteResult<RemoteGenerationOutcome>)> done;
    std::string jobId;
    double limit = 0;
    double started = 0;
    double deadline = 0;

    void report(const std::string& stage, double pct, const std::string& message) const {
        if (progress) progress(stage, pct, message);
    }
    void fail(RemoteFailure f) { done(std::unexpected(std::move(f))); }

    void start() {
        report("submitting", 5, "Submitting to remote server...");
        submit_on_worker(shared, params, token, [self = shared_from_this()](auto r) {
            if (!r) return self->fail(r.error());
            self->jobId = *r;
            self->report("generating", 10, "Job submitted, generating...");
            // The limit grows with the requested length: 60 s of audio allows 60 * 180 + 300 =
            // 11100 s. The clock starts once the job is accepted, so time spent submitting is not
            // counted.
            self->limit = double(self->params.duration) * 180 + 300;
            self->started = self->shared->scheduler->uptime();
            self->deadline = self->started + self->limit;
            self->waitAndPoll();
        });
    }

    // The deadline is checked before each wait, not during it, so a last poll can start up to
    // about two seconds past it. The first poll waits as well.
    void waitAndPoll() {
        if (shared->scheduler->uptime() >= deadline)
            return fail(failure(RemoteGenerationError::timeout(
                "Generation timed out after " + std::to_string(int64_t(limit)) + " seconds")));
        // The handle is dropped, so this wait is never disarmed. A cancel during it is noticed
        // when the timer fires, at the check below.
        arm(shared->scheduler, kPollWaitSeconds, [self = shared_from_this()] {
            if (is_cancelled(self->token)) return self->fail(cancelled());
            poll_on_worker(self->shared, self->jobId, self->token,
                           [self](RemoteResult<RemoteJobStatus> r) { self->onPoll(std::move(r)); });
        });
    }

    void onPoll(RemoteResult<RemoteJobStatus> r) {
        // A failed poll ends the generation at once; there is no retry.
        if (!r) return fail(r.error());
        switch (r->kind) {
            case RemoteJobStatus::Kind::inProgress: {
                const double elapsed = shared->scheduler->uptime() - started;
                // Progress follows elapsed time, not the server's own figure. With a limit of
                // 11100 s, 1110 s elapsed gives 10 + 70 * 0.1 = 17 percent. The cap of 0.9 stops
                // it at 73, below the 85 that downloading reports.
                report("generating", 10 + 70 * std::min(elapsed / limit, 0.9),
                       "Generating on remote server (" + r->status + ")...");
                return waitAndPoll();
            }
            case RemoteJobStatus::Kind::jobFailed:
                return fail(failure(RemoteGenerationError::generationFailed(r->message)));
            case RemoteJobStatus::Kind::finished:
                return download(std::move(r->metadata));
        }
    }

    void download(std::map<std::string, std::string> serverMeta) {
        report("downloading", 85, "Downloading audio...");
        // Variants count from zero on the server, so variant 0 is the one `write` stores as
        // "variant-1.wav".
        download_on_worker(
            shared, jobId, 0, token,
            [self = shared_from_this(), serverMeta = std::move(serverMeta)](auto r) mutable {
                if (!r) return self->fail(r.error());
                self->write(*r, std::move(serverMeta));
            });
    }

    void write(const QByteArray& audio, std::map<std::string, std::string> serverMeta) {
        // A caller that gave up meanwhile may have removed the folder: nothing lands.
        if (is_cancelled(token)) return fail(cancelled());
        if (!QDir().mkpath(outputDir))
            return fail(
                platform("File", 0, "Could not create the folder " + outputDir.toStdString()));
        // The name is fixed, so another generation into the same folder replaces the earlier file.
        const QString path = QDir(outputDir).filePath(QStringLiteral("variant-1.wav"));
        QFile file(path);
        // The flush brings out errors still hidden in the file's buffer before the audio is
        // reported as saved. The tests run in order and stop at the first failure.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(audio) != audio.size() || !file.flush())
            return fail(platform("File", int(file.error()), file.errorString().toStdString()));
        file.close();
        report("saved", 95, "Audio saved");
        auto finish = [self = shared_from_this(), path, serverMeta = std::move(serverMeta)] {
            self->complete(path, serverMeta);
        };
        if (!saveToServer) return finish();
        // The outcome of the library save is ignored: the audio is already on disk, so a failure
        // or cancel here still completes the generation.
        save_on_worker(shared, jobId, std::nullopt, token, [finish](auto) { finish(); });
    }

    void complete(const QString& path, const std::map<std::string, std::string>& serverMeta) {
        std::map<std::string, std::string> meta;
        meta["file_path"] = path.toStdString();
        meta["remote_server"] = shared->serverURL;
        meta["caption"] = params.tags;
        meta["model"] = "acestep-v15-turbo";
        // Later writes win. The server's metadata replaces the defaults above, and the tempo, key
        // and lyrics the user set replace the server's: a server "bpm" of "118" with a tempo of
        // 120 ends as "120". The outcome's own path comes from `path`, not from this map.
        for (const auto& [k, v] : serverMeta)
            meta[k] = v;
        if (params.tempo) meta["bpm"] = std::to_string(*params.tempo);
        if (params.key) meta["key"] = *params.key;
        if (!params.lyrics.empty()) meta["lyrics"] = params.lyrics;
        // Reported before `done`, so the last progress call has returned by the time the future
        // finishes.
        report("done", 100, "Generation complete");
        done(RemoteGenerationOutcome{path, std::move(meta)});
    }
};

// `QPromise` can only be moved, while `std::function` needs a copyable target, hence the shared
// pointer. The function is meant for one call, which finishes the future. If all its copies go
// without a call, the future ends cancelled and without a result.
template <class T>
std::pair<QFuture<T>, std::function<void(T)>> promise_pair() {
    auto p = std::make_shared<QPromise<T>>();
    p->start();
    QFuture<T> f = p->future();
    return {f, [p](T v) {
                p->addResult(std::move(v));
                p->finish();
            }};
}

}  // namespace

nlohmann::json RemoteGenerationParams::toDictionary() const {
    nlohmann::json j = nlohmann::json::object();
    j["tags"] = tags;
    j["lyrics"] = lyrics;
    j["instrumental"] = instrumental;
    // Sent as a floating-point number, so 60 is written as 60.0.
    j["duration"] = double(duration);
    // An unset optional is left out entirely rather than sent as null.
    if (tempo) j["tempo"] = *tempo;
    if (key) j["key"] = *key;
    if (seed) j["seed"] = *seed;
    j["num_inference_steps"] = numInferenceSteps;
    j["guidance_scale"] = guidanceScale;
    if (genre) j["genre"] = *genre;
    if (mood) j["mood"] = *mood;
    if (artist) j["artist"] = *artist;
    if (album) j["album"] = *album;
    if (modelId) j["model_id"] = *modelId;
    if (lmModel) j["lm_model"] = *lmModel;
    j["time_signature"] = timeSignature;
    j["vocal_language"] = vocalLanguage;
    // The remaining sampler members come from this visitor, which passes each key with its value.
    // Eight members are always set by hand above, so 13 of the 21 that the header promises have to
    // come from here.
    params::forEachSamplerField(
        *this, [&j](std::string_view key, const auto& value) { j[std::string(key)] = value; });
    return j;
}

std::string RemoteGenerationError::errorDescription() const {
    switch (kind) {
        case Kind::invalidResponse:
            return "Invalid response: " + message;
        case Kind::httpError:
            // Only the description is shortened; `message` keeps the whole body for callers that
            // need it.
            return "HTTP " + std::to_string(statusCode) + ": " + first_characters(message, 200);
        case Kind::generationFailed:
            return "Generation failed: " + message;
        case Kind::timeout:
            return "Remote generation timed out: " + message;
        case Kind::invalidURL:
            return "Invalid URL: " + message;
        case Kind::emptyResponse:
            return "Empty response from server";
    }
    return {};
}

std::string RemoteFailure::description() const {
    if (const auto* e = std::get_if<RemoteGenerationError>(&what)) return e->errorDescription();
    if (const auto* p = std::get_if<PlatformFailure>(&what)) return p->description;
    return "Cancelled";
}

int RemoteGenerationService::requestsUnderWay() {
    // A thread that waits for this to reach zero must let the GUI thread process events, because
    // time-outs are cancelled there and hold the count until then.
    return under_way_count.load();
}

void RemoteCancelToken::cancel() {
    std::map<uint64_t, std::function<void()>> run;
    {
        std::lock_guard lock(mutex_);
        // Only the first cancel gets past this line, so the handlers run once however often or
        // from however many threads it is called.
        if (cancelled_.exchange(true)) return;
        // The handlers are moved out and run after the lock is released. One that calls `onCancel`
        // or `removeOnCancel` on this token would otherwise block on its own mutex.
        run.swap(handlers_);
    }
    for (auto& [id, f] : run)
        f();
}

uint64_t RemoteCancelToken::onCancel(std::function<void()> f) {
    {
        std::lock_guard lock(mutex_);
        // Tested under the same lock that `cancel` holds when it sets the flag. A handler is
        // therefore either stored in time to be taken by `cancel` or run directly below, and never
        // lost.
        if (!cancelled_) {
            const uint64_t id = next_++;
            handlers_.emplace(id, std::move(f));
            return id;
        }
    }
    f();
    // Zero is never a stored id, as they start at 1, so passing it to `removeOnCancel` does
    // nothing.
    return 0;
}

// Does not wait for a handler that `cancel` has already taken, which may still run after this
// returns. Handlers must therefore tolerate a late call, as the one in `send` does by checking
// `finished`.
void RemoteCancelToken::removeOnCancel(uint64_t id) {
    std::lock_guard lock(mutex_);
    handlers_.erase(id);
}

std::string encoded_job_id(const std::string& id) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned bytes keep the shift below within 0 to 15; a negative `char` would index outside
    // the digit table.
    for (unsigned char c : id) {
        // The range test comes first so that a locale cannot make `isalnum` accept a byte of a
        // multi-byte character.
        if (c < 0x80 && (std::isalnum(c) || c == '-' || c == '_' || c == '~' || c == '.')) {
            out.push_back(char(c));
        } else {
            // A space, byte 0x20, becomes "%20", and "é", bytes C3 A9, becomes "%C3%A9".
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

bool usable_job_id(const std::string& id) {
    // Dots pass through the encoding unchanged, so these names have to be refused separately.
    // "..." is accepted, as it is not a dot segment.
    return !id.empty() && id != "." && id != "..";
}

RemoteGenerationService::RemoteGenerationService(std::string serverURL, std::string apiKey,
                                                 RemoteServiceSeam seam)
    : serverURL_(std::move(serverURL)),
      apiKey_(std::move(apiKey)),
      shared_(std::make_shared<Shared>()) {
    if (!serverURL_.empty() && serverURL_.back() == '/') serverURL_.pop_back();
    shared_->serverURL = serverURL_;
    shared_->apiKey = apiKey_;
    shared_->scheduler = seam.scheduler ? seam.scheduler : &foundation::app_scheduler();
    shared_->trusted = seam.trusted;
    // Starts the worker thread here if no client has done so yet, which blocks briefly; later
    // calls only return it.
    worker();
}

QFuture<RemoteResult<std::string>> RemoteGenerationService::submitJob(
    const RemoteGenerationParams& p, Token t) const {
    auto [future, done] = promise_pair<RemoteResult<std::string>>();
    // Everything is captured by value, because the caller's arguments and this service may be gone
    // when the worker runs the job. The other operations below do the same.
    on_worker([s = shared_, p, t, done] { submit_on_worker(s, p, t, done); });
    return future;
}

QFuture<RemoteResult<RemoteJobStatus>> RemoteGenerationService::pollJob(const std::string& jobId,
                                                                        Token t) const {
    auto [future, done] = promise_pair<RemoteResult<RemoteJobStatus>>();
    on_worker([s = shared_, jobId, t, done] { poll_on_worker(s, jobId, t, done); });
    return future;
}

QFuture<RemoteResult<QByteArray>> RemoteGenerationService::downloadAudio(const std::string& jobId,
                                                                         int64_t variant,
                                                                         Token t) const {
    auto [future, done] = promise_pair<RemoteResult<QByteArray>>();
    on_worker(
        [s = shared_, jobId, variant, t, done] { download_on_worker(s, jobId, variant, t, done); });
    return future;
}

QFuture<RemoteResult<bool>> RemoteGenerationService::saveToServerLibrary(
    const std::string& jobId, std::optional<nlohmann::json> metadata, Token t) const {
    auto [future, done] = promise_pair<RemoteResult<bool>>();
    on_worker(
        [s = shared_, jobId, metadata, t, done] { save_on_worker(s, jobId, metadata, t, done); });
    return future;
}

// The future carries a plain list instead of a `RemoteResult`, so a caller cannot tell a failed
// request from a server without models.
QFuture<std::vector<std::string>> RemoteGenerationService::listModels() const {
    auto [future, done] = promise_pair<std::vector<std::string>>();
    on_worker([s = shared_, done] { models_on_worker(s, done); });
    return future;
}

QFuture<RemoteResult<RemoteGenerationOutcome>> RemoteGenerationService::generate(
    const RemoteGenerationParams& p, const QString& outputDir, bool saveToServer,
    RemoteProgress progress, Token t) const {
    auto [future, done] = promise_pair<RemoteResult<RemoteGenerationOutcome>>();
    auto flow = std::make_shared<Flow>();
    flow->shared = shared_;
    flow->params = p;
    flow->outputDir = outputDir;
    flow->saveToServer = saveToServer;
    flow->progress = std::move(progress);
    flow->token = std::move(t);
    flow->done = done;
    // All fields are set before this hand-over; from here on only the worker touches the flow, so
    // it needs no lock.
    on_worker([flow] { flow->start(); });
    return future;
}

}  // namespace velkor::generation::remote
