/*
 * Runs a Python back end as a child process and exposes its state to Qt as change-notified values.
 * A start looks up the interpreter and package folder on a worker thread, then resumes in a
 * coroutine that builds the environment, launches the client and publishes the connection. An
 * epoch number, raised by every start and stop, lets work that was waiting see that it has been
 * overtaken. An unexpected exit of the current child leads to a bounded number of restarts, spaced
 * apart in time, while replaced children wait in a retired list until their exit is reported.
 * Requests go straight to the current client and fail at once when there is none.
 */
#include "velkor/backend/backend_view_model.hpp"

#include <QPromise>

#include <cmath>
#include <cstdio>
#include <limits>

#include "velkor/foundation/app_log.hpp"

namespace velkor::backend {

namespace {

// A child must stay up this long after a launch before earlier crashes stop counting against the
// restart limit.
constexpr double kStableSeconds = 60;
// Minimum gap in seconds between two automatic restarts; a crash inside it waits out the
// remainder.
constexpr double kRestartSpacing = 5;
constexpr double kToastSeconds = 3;

// Flushes each time so the line shows up at once even when stdout is a buffered pipe.
void print_line(const std::string& s) {
    std::fputs((s + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

// Adds to the caller's map and overwrites entries of the same name, so a PYTHONPATH passed in
// `env` is lost; only the host's own value is appended.
std::map<std::string, std::string> backend_environment(std::map<std::string, std::string> env,
                                                       const std::string& packageFolder,
                                                       const BackendHost& host) {
    // The package folder goes first so its modules win the import search: folder `/a` with a host
    // value of `/b` gives `/a:/b`. An unset or empty host value adds no trailing colon, which
    // Python would read as an extra search entry.
    std::string path = packageFolder;
    if (auto own = host.env ? host.env("PYTHONPATH") : std::nullopt; own && !own->empty())
        path += ":" + *own;
    env["PYTHONPATH"] = path;
    env["PYTHONDONTWRITEBYTECODE"] = "1";
    // With the start in the package's own folder, no `velkor_backend` where the
    // application was started can run in place of the configured one.
    env["PYTHONSAFEPATH"] = "1";
    env["PYTORCH_ENABLE_MPS_FALLBACK"] = "1";
    if (!host.resources.empty()) {
        const std::string ffmpeg = host.resources + "/bin/ffmpeg";
        if (host.exists(ffmpeg)) env["VELKOR_FFMPEG_PATH"] = ffmpeg;
        const std::string ace = host.resources + "/ACE-Step";
        if (host.exists(ace)) {
            env["ACE_STEP_ROOT"] = ace;
            print_line("\u2705 Found bundled ACE-Step at: " + ace);
            // Looked for only inside a bundled ACE-Step folder, so the checkpoint variable is
            // never set here without the root.
            const std::string checkpoints = ace + "/checkpoints";
            if (host.exists(checkpoints)) {
                env["ACE_STEP_CHECKPOINT_DIR"] = checkpoints;
                print_line("\u2705 Found bundled ACE-Step checkpoints at: " + checkpoints);
            }
        }
    }
    return env;
}

BackendViewModel::BackendViewModel(QObject* parent)
    : BackendViewModel(Seams{BackendHost::system()}, parent) {}

BackendViewModel::BackendViewModel(Seams seams, QObject* parent)
    : QObject(parent), seams_(std::move(seams)) {
    resolveThread_.setObjectName("velkor-resolve");
}

// The tasks and the timer are cancelled first so that neither resumes on a store being torn down.
// The worker thread is joined before its object is deleted; a search still running there makes
// this wait until it ends.
BackendViewModel::~BackendViewModel() {
    launchTask_.cancel();
    restartTask_.cancel();
    if (restartStabilityTimer_) sched().cancel(*restartStabilityTimer_);
    // Clients hold children: ending them here leaves none behind.
    if (client_) client_->clearHandlers();
    for (auto& c : retired_)
        c->clearHandlers();
    client_.reset();
    retired_.clear();
    if (resolveThread_.isRunning()) {
        resolveThread_.quit();
        resolveThread_.wait();
    }
    delete resolver_;
}

// Like the setters below, stores before emitting so a slot reads the new value, and stays silent
// when nothing changed, which keeps bindings from updating needlessly.
void BackendViewModel::setStatus(QString s) {
    if (s == status_) return;
    status_ = std::move(s);
    emit statusChanged();
}

void BackendViewModel::setConnected(bool c) {
    if (c == isConnected_) return;
    isConnected_ = c;
    emit isConnectedChanged();
}

void BackendViewModel::setLastReply(QString s) {
    if (s == lastReply_) return;
    lastReply_ = std::move(s);
    emit lastReplyChanged();
}

void BackendViewModel::setIsThinking(bool b) {
    if (b == isThinking_) return;
    isThinking_ = b;
    emit isThinkingChanged();
}

void BackendViewModel::setPartialReply(QString s) {
    if (s == partialReply_) return;
    partialReply_ = std::move(s);
    emit partialReplyChanged();
}

// Does nothing without a client, so a repeated stop is harmless. A retired client leaves the list
// when its exit reaches handleUnexpectedTermination, or in the destructor.
void BackendViewModel::retireClient() {
    if (!client_) return;
    client_->stop();
    // Kept until its child reports the exit, so the SIGTERM gets its time.
    retired_.push_back(std::move(client_));
    client_.reset();
}

void BackendViewModel::start(Environment environment) {
    // Remembered so that later restarts can reuse the same environment; copied here because the
    // argument is moved into the launch below.
    lastEnvironment_ = environment;
    intentionalShutdown_ = false;
    ++epoch_;
    // Two children would otherwise run, one of them unowned.
    if (client_) {
        retireClient();
        setConnected(false);
    }
    launchTask_.cancel();
    launchTask_ = launch(epoch_, std::move(environment));
}

QFuture<BackendViewModel::Resolution> BackendViewModel::resolveOnWorker() {
    if (!resolver_) {
        // Created without a parent because Qt refuses to move an object that has one to another
        // thread.
        resolver_ = new QObject();
        resolver_->moveToThread(&resolveThread_);
        resolveThread_.start();
    }
    auto promise = std::make_shared<QPromise<Resolution>>();
    promise->start();
    QFuture<Resolution> future = promise->future();
    // The queued call runs on the worker's event loop. It captures a copy of the host and the
    // shared promise, not `this`, so it touches no state of the store.
    QMetaObject::invokeMethod(
        resolver_,
        [host = seams_.host, promise] {
            Resolution r;
            // The folder is searched for only once Python is found, so a missing interpreter is
            // the error reported when both are absent.
            if (auto python = resolvePythonExecutable(host); !python) {
                r = std::unexpected(python.error());
            } else if (auto folder = resolvePythonProjectDirectory(host); !folder) {
                r = std::unexpected(folder.error());
            } else {
                r = Resolved{*python, *folder};
            }
            promise->addResult(std::move(r));
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

// Takes the epoch by value: it is the number this launch was started under, to compare with the
// member after the wait.
foundation::MainTask BackendViewModel::launch(uint64_t epoch, Environment environment) {
    QFuture<Resolution> pending = resolveOnWorker();
    Resolution resolved = co_await pending;
    // A stop or another start came while the worker searched.
    if (epoch != epoch_) co_return;
    if (!resolved) {
        setConnected(false);
        setStatus("Backend failed to start: " + QString::fromStdString(resolved.error().message));
        co_return;
    }
    auto env = backend_environment(std::move(environment), resolved->packageFolder, seams_.host);
    auto client = std::make_shared<JSONRPCClient>(resolved->python, "-m", kBackendModule,
                                                  std::move(env), seams_.scheduler);
    QPointer<BackendViewModel> self = this;
    client->setProgressHandler([self](const GenerationProgress& p) {
        if (self) self->handleProgress(p);
    });
    // Runs on the client's thread; the handlers are cleared before this store
    // goes, so `this` is alive whenever it runs.
    const JSONRPCClient* from = client.get();
    client->setTerminationHandler([this, from](int32_t code) {
        // Queued to the store's thread, so client_ and retired_ are changed there and not on the
        // client's thread.
        QMetaObject::invokeMethod(
            this, [this, from, code] { handleUnexpectedTermination(code, from); },
            Qt::QueuedConnection);
    });
    client->setWorkingDirectory(resolved->packageFolder);
    if (auto started = client->start(); !started) {
        client->clearHandlers();
        setConnected(false);
        setStatus("Backend failed to start: " + QString::fromStdString(started.error()));
        co_return;
    }
    // Published only after a successful start, so a failed launch leaves client_ empty and calls
    // keep answering "not running".
    client_ = std::move(client);
    setConnected(true);
    foundation::AppLog::info("Backend Python executable: " + resolved->python);
    // Replaces the timer of an earlier child, so the sixty seconds are counted from this launch.
    if (restartStabilityTimer_) sched().cancel(*restartStabilityTimer_);
    restartStabilityTimer_ = sched().after(kStableSeconds, [self] {
        if (!self) return;
        self->restartStabilityTimer_.reset();
        self->restartCount_ = 0;
    });
    setStatus("Backend running (velkor_backend)");
}

void BackendViewModel::stop() {
    intentionalShutdown_ = true;
    // Outdates both a launch still resolving and a delayed restart; each compares its saved epoch
    // before acting.
    ++epoch_;
    launchTask_.cancel();
    if (restartStabilityTimer_) {
        sched().cancel(*restartStabilityTimer_);
        restartStabilityTimer_.reset();
    }
    retireClient();
    setConnected(false);
    setStatus("Backend stopped");
}

void BackendViewModel::handleProgress(const GenerationProgress& p) {
    // Partial chat text has its own property and returns early, leaving the generation values
    // untouched.
    if (p.stage == "chat_partial") {
        setPartialReply(QString::fromStdString(p.message));
        return;
    }
    // Both the stage and the wording must match, case included. The update still falls through to
    // the generation values below.
    if ((p.stage == "download" || p.stage == "loading") &&
        (p.message.find("Downloading") != std::string::npos ||
         p.message.find("Loading") != std::string::npos)) {
        // A percentage with no whole part to print leaves the message alone.
        const bool printable =
            std::isfinite(p.percent) && p.percent > -9.2e18 && p.percent < 9.2e18;
        downloads().setMlxDownloadProgress(
            printable ? p.message + " (" + std::to_string(int64_t(p.percent)) + "%)" : p.message);
    }
    generationProgress_ = p.percent;
    generationStage_ = QString::fromStdString(p.stage);
    generationMessage_ = QString::fromStdString(p.message);
    emit generationChanged();
}

void BackendViewModel::handleUnexpectedTermination(int32_t exitCode, const JSONRPCClient* from) {
    // A replaced child's exit is expected: dropping it from the list releases the store's hold on
    // the client, with no status change or restart.
    for (auto it = retired_.begin(); it != retired_.end(); ++it) {
        if (it->get() == from) {
            retired_.erase(it);
            return;
        }
    }
    // Only the current child's exit says anything about the back end.
    if (!client_ || client_.get() != from) return;
    if (intentionalShutdown_) return;
    foundation::AppLog::error("Backend process terminated unexpectedly (exit code " +
                              std::to_string(exitCode) + "), attempting restart...");
    client_->clearHandlers();
    client_.reset();
    setConnected(false);
    if (restartCount_ >= maxRestarts) {
        giveUp();
        return;
    }
    const double now = sched().uptime();
    if (lastRestartTime_ && now - *lastRestartTime_ < kRestartSpacing) {
        // With the last restart at 100 s and a crash at 102.5 s, the wait is 2.5 s and the status
        // shows 2s.
        const double wait = kRestartSpacing - (now - *lastRestartTime_);
        setStatus("Backend crashed — restarting in " + QString::number(int64_t(std::floor(wait))) +
                  "s...");
        QPointer<BackendViewModel> self = this;
        const uint64_t epoch = epoch_;
        sched().after(wait, [self, epoch] {
            // A stop or another start since then owns the back end now.
            if (self && self->epoch_ == epoch) self->performAutoRestart();
        });
        return;
    }
    performAutoRestart();
}

void BackendViewModel::performAutoRestart() {
    // Checked again because this also runs from the delayed callback, after time has passed.
    if (restartCount_ >= maxRestarts) {
        giveUp();
        return;
    }
    // The count and time are recorded before the start, so an attempt that fails to launch is
    // counted too.
    ++restartCount_;
    lastRestartTime_ = sched().uptime();
    const QString text = "Backend crashed — restarting (attempt " + QString::number(restartCount_) +
                         "/" + QString::number(maxRestarts) + ")...";
    setStatus(text);
    toasts().show(text, foundation::ToastStyle::Warning, kToastSeconds);
    start(lastEnvironment_.value_or(Environment{}));
}

void BackendViewModel::giveUp() {
    setStatus("Backend crashed repeatedly");
    toasts().show("Backend crashed repeatedly. Please restart the app.",
                  foundation::ToastStyle::Error, kToastSeconds);
}

// The future finishes whether or not the back end came up, so a caller must check the connection
// itself.
QFuture<void> BackendViewModel::restartForGeneration() {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    restartTask_ = restartTask(done);
    return future;
}

foundation::MainTask BackendViewModel::restartTask(std::shared_ptr<QPromise<void>> done) {
    foundation::AppLog::info("Restarting backend for clean memory before generation...");
    // A deliberate restart begins with the full allowance of automatic ones.
    restartCount_ = 0;
    stop();
    co_await foundation::delay(0.5, sched());
    start(lastEnvironment_.value_or(Environment{}));
    const double began = sched().uptime();
    // start() returns before the child runs, so the connection is polled every quarter second, for
    // about ten seconds at most.
    while (!isConnected_ && sched().uptime() - began < 10)
        co_await foundation::delay(0.25, sched());
    if (isConnected_)
        foundation::AppLog::info("Backend restarted successfully, ready for generation");
    else
        foundation::AppLog::error("Backend restart timed out after 10s — proceeding anyway");
    done->finish();
}

QFuture<RPCResult> BackendViewModel::call(const std::string& method,
                                          std::optional<JSONValue> params, double timeoutSeconds) {
    // Nothing is queued for later: a call made while a launch or delayed restart is pending gets
    // an already finished error.
    if (!client_)
        return QtFuture::makeReadyFuture<RPCResult>(
            std::unexpected(BackendError(RPCClientError::notRunning())));
    // Announced here, so that answers are taken up in the order they came.
    return client_->send(method, std::move(params), timeoutSeconds, this);
}

// Same rule as call(), but the parameters come from a builder handed to the client; with no client
// it is dropped without being run.
QFuture<RPCResult> BackendViewModel::callBuilt(const std::string& method,
                                               JSONRPCClient::ParamsBuilder build,
                                               double timeoutSeconds) {
    if (!client_)
        return QtFuture::makeReadyFuture<RPCResult>(
            std::unexpected(BackendError(RPCClientError::notRunning())));
    return client_->sendBuilt(method, std::move(build), timeoutSeconds, this);
}

}  // namespace velkor::backend
