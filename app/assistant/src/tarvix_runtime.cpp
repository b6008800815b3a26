/*
 * Runs chat turns against Tarvix on a thread of their own and registers agents with the service.
 * send() records a turn, posts a Run to the Worker and returns an id, which the caller polls for a
 * JSON snapshot or cancels. The Worker reads the reply, adds events to the shared TarvixTurnState
 * under its lock, and on success stores the exchange in the per-agent history that later sends
 * include. A scheduler timer aborts a turn that has gone quiet. Registration is separate: it
 * builds a JSON body, waits for the key and returns a future.
 */
#include "velkor/assistant/tarvix_runtime.hpp"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QUtf8StringView>
#include <QUuid>

#include "velkor/foundation/json_read.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/assistant/tarvix.hpp"
#include "velkor/assistant/vantorel_diagnostics.hpp"

namespace velkor::assistant {

using nlohmann::json;

namespace {

CopilotFailure tarvix_failure(int code, std::string text) {
    return CopilotFailure{"Tarvix", code, std::move(text)};
}

// UTF-8 text of a body cut at a cap: a sequence the cut split is dropped;
// bytes that still do not decode give the empty text.
std::string strict_utf8(QByteArray bytes) {
    // A UTF-8 sequence has at most four bytes, so a cut leaves at most three to drop. If the cut
    // kept two bytes of a three-byte character, drops of 0 and 1 fail and a drop of 2 decodes.
    for (int drop = 0; drop < 4 && bytes.size() >= drop; ++drop) {
        const QByteArray head = bytes.left(bytes.size() - drop);
        if (QUtf8StringView(head).isValidUtf8()) return head.toStdString();
    }
    return {};
}

// Qt numbers connection errors from 1 to 99 and proxy errors from 100 to 199. A 404 gives
// ContentNotFoundError, 203, so it is not a transport error and goes on to the HTTP status path.
bool transport_error(QNetworkReply::NetworkError e) {
    return int(e) > 0 && int(e) < 200;
}

}  // namespace

// Numbering and appending happen under one lock, so the order of events in the text matches their
// seq. Events are stored already serialized, joined by commas without the brackets.
void TarvixTurnState::push(json event) {
    std::lock_guard guard(lock);
    event["seq"] = nextSeq++;
    if (!eventsJSON.empty()) eventsJSON += ',';
    eventsJSON += event.dump();
}

void TarvixTurnState::finish(const std::string& p) {
    std::lock_guard guard(lock);
    // The first final phase stays: a late "done" after "cancelled" changes nothing.
    if (phase == "running") phase = p;
}

std::string TarvixTurnState::snapshotJSON() const {
    std::lock_guard guard(lock);
    std::string out = R"({"turn_id":)" + std::to_string(id) + R"(,"state":)" + json(phase).dump() +
                      R"(,"events":[)";
    out.reserve(out.size() + eventsJSON.size() + 2);
    out += eventsJSON;
    out += "]}";
    return out;
}

// Takes one line without its newline and returns just the new text, while the member text gathers
// the whole answer. A delta whose content is "Hi" returns "Hi"; blank lines, other fields, [DONE],
// unreadable JSON and empty pieces return nullopt and leave the gathered text as it was.
std::optional<std::string> TarvixSSEAccumulator::push(std::string_view line) {
    if (line.substr(0, 5) != "data:") return std::nullopt;
    std::string_view payload = line.substr(5);
    while (!payload.empty() && (payload.front() == ' ' || payload.front() == '\t'))
        payload.remove_prefix(1);
    while (!payload.empty() && (payload.back() == ' ' || payload.back() == '\t'))
        payload.remove_suffix(1);
    if (payload.empty() || payload == "[DONE]") return std::nullopt;
    auto doc = foundation::read_json(payload);
    if (!doc || !doc->is_object()) return std::nullopt;
    auto choices = doc->find("choices");
    if (choices == doc->end() || !choices->is_array() || choices->empty() ||
        !(*choices)[0].is_object())
        return std::nullopt;
    const json& first = (*choices)[0];
    auto delta = first.find("delta");
    if (delta == first.end() || !delta->is_object()) return std::nullopt;
    auto content = delta->find("content");
    if (content == delta->end() || !content->is_string()) return std::nullopt;
    std::string piece = content->get<std::string>();
    if (piece.empty()) return std::nullopt;
    text += piece;
    return piece;
}

// Reads the unstreamed form, where the text lies in message.content and not delta.content. An
// empty string stands for both an empty answer and a body of another shape.
std::string TarvixCopilotBackend::parseCompletionJSON(const QByteArray& body) {
    auto doc = foundation::read_json(std::string_view(body.constData(), size_t(body.size())));
    if (!doc || !doc->is_object()) return {};
    auto choices = doc->find("choices");
    if (choices == doc->end() || !choices->is_array() || choices->empty() ||
        !(*choices)[0].is_object())
        return {};
    auto message = (*choices)[0].find("message");
    if (message == (*choices)[0].end() || !message->is_object()) return {};
    auto content = message->find("content");
    if (content == message->end() || !content->is_string()) return {};
    return content->get<std::string>();
}

// ---- the turns' thread ----

struct TarvixCopilotBackend::Worker {
    // One request on its way. The map runs holds it under the turn's id, and its fields are used
    // on the worker thread once start() has been posted.
    struct Run {
        std::shared_ptr<TarvixTurnState> turn;
        QNetworkReply* reply = nullptr;
        std::string key, agentID, displayName, user;
        enum class Mode { unknown, error, json, stream } mode = Mode::unknown;
        QByteArray buffer;
        TarvixSSEAccumulator accumulator;
        // Set once the outcome is decided; handlers that run later see it and leave the turn
        // alone.
        bool ended = false;
        bool timedOut = false;
    };

    TarvixCopilotBackend& owner;
    QThread thread;
    QObject* context = nullptr;                     // lives on `thread`
    QNetworkAccessManager* manager = nullptr;       // made and used on `thread`
    std::map<uint64_t, std::shared_ptr<Run>> runs;  // `thread` only
    bool closing = false;                           // `thread` only

    // The context object has no parent and is moved to the running thread, so calls queued on it
    // execute there. The network manager is not made here, since it must belong to the thread that
    // uses it.
    explicit Worker(TarvixCopilotBackend& o) : owner(o) {
        thread.setObjectName("tarvix-turns");
        thread.start();
        context = new QObject;
        context->moveToThread(&thread);
    }

    // Blocks until the worker has dropped its runs and deleted its objects, so it must not run on
    // the worker thread itself, where the wait would not end. Calls posted earlier run first,
    // because the queue keeps its order.
    ~Worker() {
        QMetaObject::invokeMethod(
            context,
            [this] {
                closing = true;
                // Aborting finishes a reply at once, and its handler looks
                // the run up: take them out of the map first.
                auto all = std::move(runs);
                runs.clear();
                for (auto& [id, run] : all) {
                    run->ended = true;
                    if (run->reply) run->reply->abort();
                }
                delete manager;  // and the replies it still holds
                delete context;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    void post(std::function<void()> f) {
        QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
    }

    // ---- on `thread` ----

    void fail(Run& run, const std::string& message) {
        if (run.ended) return;
        // Set before the abort because abort() emits finished() at once, and finished() would
        // otherwise call conclude() on this same run. The event is pushed before the phase
        // changes, so a poll that sees "failed" also finds the message.
        run.ended = true;
        run.turn->push(json{{"type", "turn_error"}, {"message", message}});
        run.turn->finish("failed");
        if (run.reply) run.reply->abort();
    }

    void cancelled(Run& run) {
        if (run.ended) return;
        run.ended = true;
        run.turn->finish("cancelled");
        if (run.reply) run.reply->abort();
    }

    std::string masked(const std::string& text, const Run& run) const {
        return mask_echoed_key(text, run.key);
    }

    void failHTTP(Run& run, int status) {
        // The body can be cut at the cap or not be text at all; strict_utf8() leaves something
        // that the JSON event can hold.
        std::string body = foundation::trim_white(strict_utf8(run.buffer));
        std::string message =
            "Tarvix " + run.displayName + " returned HTTP " + std::to_string(status) + ".";
        if (status == 402)
            message += " The Tarvix key name must be allow-listed in TARVIX_TRUSTED_KEY_NAMES.";
        message += " " + body;
        fail(run, masked(message, run));
    }

    void decideMode(Run& run) {
        // Decided once, when the status has arrived, and then kept. A 2xx reply that is not
        // application/json is read as a stream; the prefix test also accepts "application/json;
        // charset=utf-8".
        if (run.mode != Run::Mode::unknown) return;
        const QVariant status = run.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;
        const int code = status.toInt();
        if (code < 200 || code > 299)
            run.mode = Run::Mode::error;
        else if (run.reply->rawHeader("Content-Type").startsWith("application/json"))
            run.mode = Run::Mode::json;
        else
            run.mode = Run::Mode::stream;
    }

    void line(Run& run, std::string_view text) {
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (auto piece = run.accumulator.push(text))
            run.turn->push(json{{"type", "text_delta"}, {"text", *piece}});
    }

    void readSome(Run& run) {
        if (run.ended) return;
        // Each read moves the deadline that watch() checks, whatever the bytes hold.
        run.turn->lastByteAt.store(owner.scheduler_.uptime());
        decideMode(run);
        const QByteArray piece = run.reply->readAll();
        switch (run.mode) {
            case Run::Mode::unknown:
                run.buffer.append(piece);
                return;
            case Run::Mode::error: {
                // Takes at most what still fits: with 10 bytes of room, a 50-byte piece adds 10. A
                // full buffer fails the turn at once, without waiting for the rest of the body.
                const int64_t room = kErrorBodyCap - int64_t(run.buffer.size());
                run.buffer.append(piece.left(qsizetype(std::max<int64_t>(room, 0))));
                if (int64_t(run.buffer.size()) >= kErrorBodyCap)
                    failHTTP(
                        run,
                        run.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
                return;
            }
            case Run::Mode::json:
                run.buffer.append(piece);
                if (int64_t(run.buffer.size()) > kReplyCap)
                    fail(run, "Tarvix chat failed: the reply is longer than " +
                                  std::to_string(kReplyCap) + " bytes.");
                return;
            case Run::Mode::stream: {
                // Bytes arrive in pieces that ignore line ends. Complete lines are handled and the
                // unfinished rest stays for the next read, so a line split over two pieces is
                // parsed once, whole.
                run.buffer.append(piece);
                qsizetype start = 0;
                for (qsizetype nl; (nl = run.buffer.indexOf('\n', start)) >= 0; start = nl + 1) {
                    // Checked before each line, so a cancel takes effect within a large piece,
                    // ahead of the queued cancel().
                    if (run.turn->cancelRequested.load()) return cancelled(run);
                    line(run, std::string_view(run.buffer.constData() + start, size_t(nl - start)));
                }
                run.buffer.remove(0, start);
                if (int64_t(run.buffer.size()) > kLineCap)
                    fail(run, "Tarvix chat failed: a stream line is longer than " +
                                  std::to_string(kLineCap) + " bytes.");
                return;
            }
        }
    }

    // Also runs inside an abort that a handler of this run started, so the
    // run and its reply go only once the handlers have returned.
    void finished(uint64_t id) {
        auto it = runs.find(id);
        if (it == runs.end()) return;
        Run& run = *it->second;
        if (!run.ended && !closing) conclude(run);
        run.ended = true;
        run.reply->deleteLater();
        QMetaObject::invokeMethod(
            context, [this, id] { runs.erase(id); }, Qt::QueuedConnection);
    }

    // The order of the tests matters. An expired turn was ended by abort(), which Qt reports as an
    // error in the transport range, so the timeout is tested first or it would be told as a plain
    // transport error. The cancel flag comes before both, in case it was set while the queued
    // cancel() has not run yet.
    void conclude(Run& run) {
        if (run.turn->cancelRequested.load()) return cancelled(run);
        if (run.timedOut)
            return fail(run, "Tarvix chat failed: no answer arrived for " +
                                 std::to_string(int(owner.seams_.inactivitySeconds)) + " seconds.");
        const QVariant status = run.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (transport_error(run.reply->error()) || (!status.isValid() && run.reply->error()))
            return fail(run, "Tarvix chat failed: " + run.reply->errorString().toStdString());
        if (!status.isValid()) return fail(run, "Tarvix did not return an HTTP response.");
        // Drains what came with the end of the reply. This can itself end the run, through a cap
        // or a cancel, hence the check after it.
        readSome(run);
        if (run.ended) return;
        // The exchange is remembered before the phase becomes "done", so a caller that sees "done"
        // and sends again gets it in the history.
        switch (run.mode) {
            case Run::Mode::unknown:
            case Run::Mode::error:
                return failHTTP(run, status.toInt());
            case Run::Mode::json: {
                const std::string reply = parseCompletionJSON(run.buffer);
                if (!reply.empty()) {
                    run.turn->push(json{{"type", "text_delta"}, {"text", reply}});
                    owner.remember(run.agentID, run.user, reply);
                }
                break;
            }
            case Run::Mode::stream:
                // The last line may come without a newline and is then still in the buffer.
                if (!run.buffer.isEmpty())
                    line(run, std::string_view(run.buffer.constData(), size_t(run.buffer.size())));
                owner.remember(run.agentID, run.user, run.accumulator.text);
                break;
        }
        run.ended = true;
        run.turn->finish("done");
    }

    void start(std::shared_ptr<Run> run, QUrl url, QByteArray body) {
        if (closing) return;
        if (!manager) manager = new QNetworkAccessManager;
        HttpSeam seam;
        seam.trusted = owner.seams_.trusted;
        QNetworkRequest request = assistant_request(url, seam);
        request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + run->key));
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Accept", "application/json");
        // A cancel that came before this call ends the turn without a request; the run is not in
        // the map yet and has no reply to abort.
        if (run->turn->cancelRequested.load()) return cancelled(*run);
        const uint64_t id = run->turn->id;
        runs[id] = run;
        run->reply = manager->post(request, body);
        // The raw pointer stays valid because the map holds the Run until the erase that
        // finished() queues. finished() itself goes by id, since the destructor empties the map
        // before it aborts the replies.
        Run* r = run.get();
        QObject::connect(run->reply, &QNetworkReply::readyRead, context,
                         [this, r] { readSome(*r); });
        QObject::connect(run->reply, &QNetworkReply::finished, context,
                         [this, id] { finished(id); });
    }

    void cancel(uint64_t id) {
        auto it = runs.find(id);
        if (it != runs.end()) cancelled(*it->second);
    }

    void expire(uint64_t id) {
        auto it = runs.find(id);
        if (it == runs.end() || it->second->ended) return;
        // Unlike fail(), this leaves ended unset, so the abort leads through finished() to
        // conclude(), which writes the timeout message.
        it->second->timedOut = true;
        if (it->second->reply) it->second->reply->abort();
    }
};

TarvixCopilotBackend::TarvixCopilotBackend(Seams seams)
    : seams_(std::move(seams)),
      scheduler_(seams_.scheduler ? *seams_.scheduler : foundation::app_scheduler()),
      worker_(std::make_unique<Worker>(*this)) {}

TarvixCopilotBackend::~TarvixCopilotBackend() {
    // Timers go first because their callbacks use this object and worker_. The worker is then
    // stopped while history_ and lock_ still exist, since a run ending on its thread calls
    // remember().
    for (const auto& [id, timer] : watches_)
        scheduler_.cancel(timer);
    worker_.reset();
}

// Gives a turn one timer with a sliding deadline, instead of a new timer for each read. With 60
// seconds allowed, a turn sent at 100 is checked at 160; if its last byte came at 130, it is
// watched again until 190, and expires there if nothing more came.
void TarvixCopilotBackend::watch(const std::shared_ptr<TarvixTurnState>& turn, double due) {
    const uint64_t id = turn->id;
    std::weak_ptr<TarvixTurnState> weak = turn;
    watches_[id] = scheduler_.after(due - scheduler_.uptime(), [this, id, weak] {
        watches_.erase(id);
        auto t = weak.lock();
        if (!t) return;
        {
            std::lock_guard guard(t->lock);
            if (t->phase != "running") return;
        }
        const double next = t->lastByteAt.load() + seams_.inactivitySeconds;
        if (next > scheduler_.uptime()) return watch(t, next);
        worker_->post([w = worker_.get(), id] { w->expire(id); });
    });
}

// Returned errors cover what is known before a turn exists: wrong route, no key, bad base. After
// that the id is returned and failures show up in the polled snapshot, even when the body cannot
// be built.
CopilotResult<uint64_t> TarvixCopilotBackend::send(const StudioCopilotSendRequest& request) {
    if (!request.route.isTarvix())
        return std::unexpected(
            tarvix_failure(400, "Tarvix routing requires a Tarvix agent selection."));
    auto key = TarvixKeychain::key();
    if (!key)
        return std::unexpected(tarvix_failure(401, "Add a Tarvix key in Vantorel settings first."));
    auto url = TarvixConfig::normalizedURL("/chat/completions");
    if (!url) return std::unexpected(tarvix_failure(400, "The Tarvix base URL is not valid."));

    auto turn = std::make_shared<TarvixTurnState>();
    std::vector<TarvixOpenAIMessage> prior;
    {
        // The history is copied under the lock because the worker thread may add to it in
        // remember().
        std::lock_guard guard(lock_);
        turn->id = nextTurnID_++;
        turn->agentID = request.route.agentID;
        turns_[turn->id] = turn;
        if (auto it = history_.find(request.route.agentID); it != history_.end())
            prior = it->second;
    }
    json messages = json::array();
    for (const auto& m : prior)
        messages.push_back({{"role", m.role}, {"content", m.content}});
    // The new question goes last and is not stored yet; remember() adds it with its answer once
    // the turn succeeds, so a failed or cancelled turn leaves the history as it was.
    messages.push_back({{"role", "user"}, {"content", request.text}});
    const json body = {{"model", request.route.agentID},
                       {"messages", messages},
                       {"stream", true},
                       {"user", "velkor-studio"}};
    auto run = std::make_shared<Worker::Run>();
    run->turn = turn;
    run->key = *key;
    run->agentID = request.route.agentID;
    run->displayName = request.route.displayName.value_or(request.route.agentID);
    run->user = request.text;
    std::string text;
    try {
        text = body.dump();
    } catch (const json::exception& e) {
        // Text that is not UTF-8 cannot be written as JSON.
        turn->push(json{{"type", "turn_error"},
                        {"message", std::string("Tarvix chat failed: ") + e.what()}});
        turn->finish("failed");
        return turn->id;
    }
    // The quiet time is counted from here, as no byte has come yet. Stored before the post, so it
    // cannot overwrite a later time from the worker.
    turn->lastByteAt.store(scheduler_.uptime());
    worker_->post([w = worker_.get(), run, u = *url, b = QByteArray::fromStdString(text)] {
        w->start(run, u, b);
    });
    watch(turn, scheduler_.uptime() + seams_.inactivitySeconds);
    return turn->id;
}

std::optional<std::string> TarvixCopilotBackend::pollIfKnown(uint64_t turnID) {
    std::shared_ptr<TarvixTurnState> turn;
    {
        std::lock_guard guard(lock_);
        auto it = turns_.find(turnID);
        if (it == turns_.end()) return std::nullopt;
        turn = it->second;
    }
    return turn->snapshotJSON();
}

bool TarvixCopilotBackend::cancelIfKnown(uint64_t turnID) {
    std::shared_ptr<TarvixTurnState> turn;
    {
        std::lock_guard guard(lock_);
        auto it = turns_.find(turnID);
        if (it == turns_.end()) return false;
        turn = it->second;
    }
    // The flag stops a run that has not started or is between lines; the posted call aborts one
    // that is waiting for bytes. For a turn already over, neither changes the phase, and the
    // result is still true.
    turn->cancelRequested.store(true);
    worker_->post([w = worker_.get(), turnID] { w->cancel(turnID); });
    return true;
}

void TarvixCopilotBackend::clearHistory() {
    std::lock_guard guard(lock_);
    history_.clear();
}

std::vector<TarvixOpenAIMessage> TarvixCopilotBackend::history(const std::string& agentID) const {
    std::lock_guard guard(lock_);
    auto it = history_.find(agentID);
    return it == history_.end() ? std::vector<TarvixOpenAIMessage>{} : it->second;
}

void TarvixCopilotBackend::remember(const std::string& agentID, const std::string& user,
                                    const std::string& assistant) {
    std::lock_guard guard(lock_);
    auto& list = history_[agentID];
    list.push_back({"user", user});
    list.push_back({"assistant", assistant});
    // Drops the oldest entries: were the limit 20, a list of 22 would lose its first two, one
    // question and its answer.
    if (list.size() > kHistoryLimit)
        list.erase(list.begin(), list.begin() + std::ptrdiff_t(list.size() - kHistoryLimit));
}

// ---- registration ----

namespace TarvixRegistrationService {

// Lower-cases the name, turns each run of other characters into one dash and trims dashes at the
// ends: "Mix & Master!" gives mix-master. Bytes outside ASCII count as other characters, so a name
// without ASCII letters or digits becomes "agent". The first eight digits of the UUID tell apart
// agents that share a name.
std::string stableAgentID(const chat::ChatAgent& agent) {
    const std::string lowered = QString::fromStdString(agent.name).toLower().toStdString();
    std::string slug;
    bool inRun = false;
    for (char c : lowered) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (keep) {
            slug += c;
            inRun = false;
        } else if (!inRun) {
            slug += '-';
            inRun = true;
        }
    }
    while (!slug.empty() && slug.front() == '-')
        slug.erase(slug.begin());
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    if (slug.empty()) slug = "agent";
    const std::string id = agent.id.toString(QUuid::WithoutBraces).toLower().toStdString();
    return "velkor-" + slug + "-" + id.substr(0, 8);
}

json registrationBody(const chat::ChatAgent& agent,
                      const ai_settings::LLMProviderSettings& settings) {
    std::string prompt;
    for (const std::string* part : {&agent.systemPrompt, &agent.customInstructions}) {
        const std::string t = foundation::trim_white(*part);
        if (t.empty()) continue;
        if (!prompt.empty()) prompt += "\n\n";
        prompt += t;
    }
    if (prompt.empty()) prompt = "You are " + agent.name + ", a Velkor's Music Studio agent.";
    const auto defaults = settings.defaultsForModel(settings.primaryModel().toStdString(),
                                                    settings.primaryProvider());
    // An id given earlier wins over a fresh one, so renaming a registered agent does not change
    // the name it is sent under.
    return json{{"name", agent.tarvixAgentID.value_or(stableAgentID(agent))},
                {"displayName", agent.name},
                {"title", "Velkor's Music Studio agent"},
                {"avatar", "\U0001F39B\uFE0F"},
                {"bio", agent.summary},
                {"persona", agent.summary},
                {"systemPrompt", prompt},
                {"domain", "music"},
                {"subdomain", "velkor-studio"},
                {"status", "active"},
                {"type", "individual"},
                {"agentType", "analysis"},
                {"capabilities", agent.enabledToolIDs},
                {"model", agent.resolvedModel(settings)},
                {"temperature", agent.temperature.value_or(defaults.temperature)},
                {"maxTokens", agent.maxTokens.value_or(defaults.maxTokens)},
                {"tools", json::array()}};
}

namespace {
QFuture<CopilotResult<chat::ChatAgent>> registerWithKey(std::optional<std::string> key,
                                                        const chat::ChatAgent& agent,
                                                        const json& body, HttpSeam seam) {
    using R = CopilotResult<chat::ChatAgent>;
    if (key && key->empty()) key.reset();
    if (!key)
        return QtFuture::makeReadyFuture(R(
            std::unexpected(tarvix_failure(401, "Add a Tarvix key in Vantorel settings first."))));
    auto url = TarvixConfig::agentsURL();
    if (!url)
        return QtFuture::makeReadyFuture(
            R(std::unexpected(tarvix_failure(400, "The Tarvix base URL is not valid."))));
    std::string text;
    try {
        text = body.dump();
    } catch (const json::exception& e) {
        return QtFuture::makeReadyFuture(R(std::unexpected(tarvix_failure(0, e.what()))));
    }
    QNetworkRequest request = assistant_request(*url, seam);
    request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + *key));
    request.setRawHeader("Content-Type", "application/json");
    // Kept for the reply, and taken from the body so it matches what was sent; registrationBody()
    // fills it in.
    const std::string sentName = body["name"].get<std::string>();
    return http_exchange(seam, request, "POST", QByteArray::fromStdString(text), 30.0,
                         TarvixCopilotBackend::kErrorBodyCap)
        .then([agent, sentName, k = *key](const HttpResult& r) -> R {
            if (!r.status && r.transportError)
                return std::unexpected(CopilotFailure{"Network", 0, *r.transportError});
            if (!r.status)
                return std::unexpected(
                    tarvix_failure(500, "Tarvix did not return an HTTP response."));
            if (*r.status < 200 || *r.status > 299) {
                // An empty or undecodable body falls back to the status, as in "Tarvix
                // registration failed: HTTP 503".
                std::string detail = foundation::trim_white(strict_utf8(r.body));
                if (detail.empty()) detail = "HTTP " + std::to_string(*r.status);
                return std::unexpected(tarvix_failure(
                    *r.status, mask_echoed_key("Tarvix registration failed: " + detail, k)));
            }
            // A 2xx reply counts as registered even if its body cannot be read. The id in the
            // reply is preferred, then its name, then the name that was sent.
            chat::ChatAgent out = agent;
            out.tarvixAgentID = sentName;
            auto doc =
                foundation::read_json(std::string_view(r.body.constData(), size_t(r.body.size())));
            if (doc && doc->is_object()) {
                auto id = doc->find("id");
                auto name = doc->find("name");
                if (id != doc->end() && id->is_string())
                    out.tarvixAgentID = id->get<std::string>();
                else if (name != doc->end() && name->is_string())
                    out.tarvixAgentID = name->get<std::string>();
            }
            return out;
        });
}
}  // namespace

QFuture<CopilotResult<chat::ChatAgent>> registerAgent(
    const chat::ChatAgent& agent, const ai_settings::LLMProviderSettings& settings, HttpSeam seam) {
    // The body is built now, while the settings are at hand; the key may come
    // later from a locked keyring, and the registration waits for it, not the window.
    json body = registrationBody(agent, settings);
    QFuture<std::optional<std::string>> key = TarvixKeychain::item().valueLater();
    if (key.isFinished()) return registerWithKey(key.result(), agent, body, std::move(seam));
    // The late answer lands on the application's thread, where the request is made.
    return key
        .then(QtFuture::Launch::Sync,
              [agent, body = std::move(body), seam = std::move(seam)](
                  std::optional<std::string> late) {
                  // The request gives a future of its own inside this continuation; unwrap()
                  // flattens the two into one.
                  return registerWithKey(std::move(late), agent, body, seam);
              })
        .unwrap();
}

}  // namespace TarvixRegistrationService

}  // namespace velkor::assistant
