#include "velkor/backend/json_rpc_client.hpp"

#include <QCoreApplication>
#include <QObject>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QPromise>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "velkor/backend/line_buffer.hpp"
#include "velkor/backend/partial_line.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/utf8_check.hpp"

namespace velkor::backend {

namespace {

constexpr double kKillAfterSeconds = 5;
// The pipe holds this much of a fast back end's output: a long stream costs
// few wake-ups of either side.
constexpr std::size_t kPipeSize = 1024 * 1024;
// One read takes a part of it small enough to stay in the core's cache while
// its lines are split and scanned; a read of the whole pipe went to memory
// and back, and a 50,000-piece reply took a third longer.
constexpr std::size_t kReadSize = 128 * 1024;
constexpr int kGraceMilliseconds = 2000;

using Promise = QPromise<RPCResult>;

void finish(Promise& p, RPCResult r) {
    // A future the caller cancelled takes no result; it is finished all the same.
    if (!p.isCanceled()) p.addResult(std::move(r));
    p.finish();
}

// `inner` carried over to `context`'s thread by a watcher set before the
// request goes out, so the client's thread posts its finish in the order the
// answers come. Without a result the carried future reads cancelled; so it
// does when the context goes first.
QFuture<RPCResult> announced_on(QObject* context, QFuture<RPCResult> inner) {
    auto outer = std::make_shared<Promise>();
    outer->start();
    QFuture<RPCResult> out = outer->future();
    auto* watcher = new QFutureWatcher<RPCResult>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, outer] {
        watcher->deleteLater();
        const QFuture<RPCResult> done = watcher->future();
        if (!done.isCanceled() && done.resultCount() > 0)
            outer->addResult(done.result());
        else
            outer->future().cancel();
        outer->finish();
    });
    watcher->setFuture(std::move(inner));
    return out;
}

}  // namespace

// Lives on the client's thread: the child, the waiting calls, the buffer.
class RpcIo final : public QObject {
  public:
    explicit RpcIo(JSONRPCClient::Core* core) : core_(core) {}

    std::expected<void, std::string> launch();
    void enqueue(const std::string& id, const QByteArray& line, std::shared_ptr<Promise> promise);
    void expire(const std::string& id);
    void failAll(const RPCClientError& e);
    void terminateChild();
    void killIfAlive();
    // Ends the child without telling anyone (the client is going away).
    void shutDown();

  private:
    void readStdout();
    void closeStdout();
    void stdoutFinished();
    void readStderr();
    void exited(int code, QProcess::ExitStatus status);
    void handleLine(std::string_view line);
    void postProgress(GenerationProgress progress);
    void postPiece(GenerationProgress piece);
    void postNewestPiece();
    template <class Fill>
    void foldPiece(Fill fill);
    void scheduleKill();

    JSONRPCClient::Core* core_;
    QProcess* process_ = nullptr;
    // The child's standard output is a pipe of our own: QProcess reports no
    // end of output while the child lives, and the client must see one.
    int stdoutFd_ = -1;
    QSocketNotifier* stdoutNotifier_ = nullptr;
    std::unordered_map<std::string, std::shared_ptr<Promise>> pending_;
    LineBuffer buffer_;
    // A streamed reply's pieces ("chat_partial") each replace the last, so
    // those the GUI thread has not taken yet fold into the newest: one GUI
    // turn for a burst, however many pieces it held. Any other line closes
    // the open slot, so nothing is handed over out of order. Within a run a
    // piece is kept as its line and decoded only if the GUI thread takes it:
    // most are replaced unread.
    struct PieceSlot {
        std::mutex lock;
        bool waiting = false;
        std::string line;                          // the newest, still encoded
        std::optional<GenerationProgress> decoded;  // or the newest, decoded
    };
    std::shared_ptr<PieceSlot> openPiece_;
    bool inPieceRun_ = false;
    // The newest piece of the read being split, not in the slot yet: only
    // the last of a read is copied there.
    std::string_view newestPiece_;
    bool reading_ = true;
    bool terminating_ = false;
};

struct JSONRPCClient::Core : std::enable_shared_from_this<JSONRPCClient::Core> {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
    QString workingDirectory;
    foundation::Scheduler* scheduler = nullptr;
    QThread thread;
    std::unique_ptr<QObject> gui;  // posts onto the GUI thread
    RpcIo* io = nullptr;

    mutable std::mutex stateLock;  // guards `running` and nothing else
    bool running = false;
    bool launched = false;  // GUI thread only

    std::mutex handlerLock;
    ProgressHandler progress;
    TerminationHandler termination;
    std::atomic<int64_t> pid{0};

    foundation::Scheduler& sched() const {
        return scheduler ? *scheduler : foundation::app_scheduler();
    }
    void setRunning(bool r) {
        std::lock_guard lock(stateLock);
        running = r;
    }
    // Clears the running flag; whether it was set.
    bool takeRunning() {
        std::lock_guard lock(stateLock);
        return std::exchange(running, false);
    }
    template <class F>
    void onIo(F f) {
        QMetaObject::invokeMethod(io, std::move(f), Qt::QueuedConnection);
    }
    template <class F>
    void onGui(F f) {
        QMetaObject::invokeMethod(gui.get(), std::move(f), Qt::QueuedConnection);
    }
    // The SIGKILL that follows a SIGTERM the child may ignore; timed on the
    // scheduler, which lives on the GUI thread.
    void scheduleKill() {
        std::weak_ptr<Core> weak = weak_from_this();
        sched().after(kKillAfterSeconds, [weak] {
            if (auto c = weak.lock()) c->onIo([io = c->io] { io->killIfAlive(); });
        });
    }
};

std::expected<void, std::string> RpcIo::launch() {
    process_ = new QProcess(this);
    process_->setProgram(core_->program);
    process_->setArguments(core_->arguments);
    process_->setProcessEnvironment(core_->environment);
    // Never the folder the application was started from.
    process_->setWorkingDirectory(core_->workingDirectory);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        const std::string error = std::strerror(errno);
        delete process_;
        process_ = nullptr;
        return std::unexpected("Could not create the output pipe: " + error);
    }
    process_->setStandardOutputFile(QProcess::nullDevice());
    // In the child, between fork and exec: only dup2, which is safe there.
    process_->setChildProcessModifier([w = fds[1]] { ::dup2(w, STDOUT_FILENO); });
    QObject::connect(process_, &QProcess::readyReadStandardError, this, [this] { readStderr(); });
    QObject::connect(process_, &QProcess::finished, this,
                     [this](int code, QProcess::ExitStatus s) { exited(code, s); });
    process_->start();
    const bool started = process_->waitForStarted(-1);
    ::close(fds[1]);
    if (!started) {
        std::string error = process_->errorString().toStdString();
        ::close(fds[0]);
        process_->disconnect(this);
        delete process_;
        process_ = nullptr;
        return std::unexpected(std::move(error));
    }
    stdoutFd_ = fds[0];
    ::fcntl(stdoutFd_, F_SETFL, ::fcntl(stdoutFd_, F_GETFL) | O_NONBLOCK);
    // Refused past the system's limit: the pipe keeps its own size then.
    (void)::fcntl(stdoutFd_, F_SETPIPE_SZ, int(kPipeSize));
    stdoutNotifier_ = new QSocketNotifier(qintptr(stdoutFd_), QSocketNotifier::Read, this);
    QObject::connect(stdoutNotifier_, &QSocketNotifier::activated, this, [this] { readStdout(); });
    core_->pid = process_->processId();
    core_->setRunning(true);
    return {};
}

void RpcIo::enqueue(const std::string& id, const QByteArray& line, std::shared_ptr<Promise> p) {
    if (p->isCanceled()) {
        p->finish();
        return;
    }
    bool running;
    {
        std::lock_guard lock(core_->stateLock);
        running = core_->running;
    }
    if (!running || !process_) {
        finish(*p, std::unexpected(BackendError(RPCClientError::notRunning())));
        return;
    }
    pending_.emplace(id, p);
    // Into the process's own buffer: the child takes it when it reads, and
    // this thread goes on meanwhile.
    if (process_->write(line) != line.size()) {
        pending_.erase(id);
        finish(*p, std::unexpected(BackendError(
                       RPCClientError::pipeWrite(process_->errorString().toStdString()))));
    }
}

void RpcIo::expire(const std::string& id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    auto p = std::move(it->second);
    pending_.erase(it);
    finish(*p, std::unexpected(BackendError(RPCClientError::timedOut())));
}

void RpcIo::failAll(const RPCClientError& e) {
    auto taken = std::move(pending_);
    pending_.clear();
    for (auto& [id, p] : taken)
        finish(*p, std::unexpected(BackendError(e)));
}

void RpcIo::terminateChild() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        terminating_ = true;
        process_->terminate();
    }
}

void RpcIo::killIfAlive() {
    if (process_ && process_->state() != QProcess::NotRunning) process_->kill();
}

void RpcIo::shutDown() {
    if (!process_) return;
    process_->disconnect(this);
    // A child already asked to end gets a moment to do so cleanly (the app
    // quits right after stopping it); any other ends at once.
    if (terminating_ && process_->state() != QProcess::NotRunning)
        process_->waitForFinished(kGraceMilliseconds);
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(-1);
    }
    delete process_;
    process_ = nullptr;
    closeStdout();
    core_->setRunning(false);
    failAll(RPCClientError::notRunning());
}

void RpcIo::closeStdout() {
    delete stdoutNotifier_;
    stdoutNotifier_ = nullptr;
    if (stdoutFd_ >= 0) ::close(stdoutFd_);
    stdoutFd_ = -1;
}

void RpcIo::readStdout() {
    static thread_local std::string chunk(kReadSize, '\0');
    while (reading_ && stdoutFd_ >= 0) {
        const ssize_t n = ::read(stdoutFd_, chunk.data(), chunk.size());
        if (n > 0) {
            buffer_.feed(std::string_view(chunk.data(), std::size_t(n)),
                         [this](std::string_view line) { handleLine(line); },
                         [this] { postNewestPiece(); });
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of output (or a read error, which ends it just the same).
        closeStdout();
        stdoutFinished();
        return;
    }
}

void RpcIo::handleLine(std::string_view line) {
    if (inPieceRun_ && is_chat_partial_line(line)) {
        newestPiece_ = line;
        return;
    }
    postNewestPiece();
    IncomingLine in = read_incoming_line(line);
    if (auto* error = std::get_if<std::string>(&in.value)) {
        foundation::AppLog::error("[RPCClient] Failed to decode response line: " + *error);
        return;
    }
    if (auto* n = std::get_if<ProgressNotification>(&in.value)) {
        if (!n->params) return;
        if (n->params->stage == "chat_partial") {
            postPiece(std::move(*n->params));
            return;
        }
        postProgress(std::move(*n->params));
        return;
    }
    openPiece_.reset();
    inPieceRun_ = false;
    auto& response = std::get<RPCResponse>(in.value);
    if (!response.id) return;
    auto it = pending_.find(*response.id);
    if (it == pending_.end()) return;
    auto p = std::move(it->second);
    pending_.erase(it);
    if (response.error)
        finish(*p,
               std::unexpected(BackendError(RPCClientError::server(std::move(*response.error)))));
    else
        finish(*p, std::move(response));
}

namespace {

// On the GUI thread: the owner's progress handler, if it still has one.
void handOver(const std::weak_ptr<JSONRPCClient::Core>& weak, const GenerationProgress& progress) {
    auto c = weak.lock();
    if (!c) return;
    JSONRPCClient::ProgressHandler handler;
    {
        std::lock_guard lock(c->handlerLock);
        handler = c->progress;
    }
    // Same thread as `clearHandlers`, so a copy cannot outlive the owner's wish.
    if (handler) handler(progress);
}

}  // namespace

void RpcIo::postProgress(GenerationProgress progress) {
    openPiece_.reset();
    inPieceRun_ = false;
    core_->onGui([weak = core_->weak_from_this(), progress = std::move(progress)] {
        handOver(weak, progress);
    });
}

void RpcIo::postPiece(GenerationProgress piece) {
    foldPiece([&](PieceSlot& slot) {
        slot.decoded = std::move(piece);
        slot.line.clear();
    });
}

void RpcIo::postNewestPiece() {
    if (newestPiece_.empty()) return;
    foldPiece([&](PieceSlot& slot) {
        slot.line.assign(newestPiece_);
        slot.decoded.reset();
    });
    newestPiece_ = {};
}

template <class Fill>
void RpcIo::foldPiece(Fill fill) {
    if (openPiece_) {
        std::lock_guard lock(openPiece_->lock);
        if (openPiece_->waiting) {
            fill(*openPiece_);
            return;
        }
    }
    auto slot = std::make_shared<PieceSlot>();
    fill(*slot);
    slot->waiting = true;
    // The first piece after any other line goes alone, as it came, so the
    // reply row shows it at once; the ones after it fold.
    openPiece_ = inPieceRun_ ? slot : nullptr;
    inPieceRun_ = true;
    core_->onGui([weak = core_->weak_from_this(), slot] {
        std::string line;
        std::optional<GenerationProgress> newest;
        {
            std::lock_guard lock(slot->lock);
            if (!std::exchange(slot->waiting, false)) return;
            line.swap(slot->line);
            newest.swap(slot->decoded);
        }
        if (!newest && !line.empty()) {
            // Recognised as a whole piece when it was read: it decodes.
            IncomingLine in = read_incoming_line(line);
            if (auto* n = std::get_if<ProgressNotification>(&in.value)) newest = std::move(n->params);
        }
        if (newest) handOver(weak, *newest);
    });
}

void RpcIo::stdoutFinished() {
    if (!reading_) return;
    reading_ = false;
    // Bytes left without their line feed are never read as a line.
    buffer_.clear();
    const bool wasRunning = core_->takeRunning();
    if (wasRunning)
        foundation::AppLog::error(
            "[RPCClient] Backend stdout closed (EOF). Process may have crashed.");
    failAll(RPCClientError::notRunning());
    // A child that closed its output and lives on can answer nobody: it is
    // ended, and its exit takes the crash road.
    if (wasRunning && process_ && process_->state() != QProcess::NotRunning) {
        terminateChild();
        std::weak_ptr<JSONRPCClient::Core> weak = core_->weak_from_this();
        core_->onGui([weak] {
            if (auto c = weak.lock()) c->scheduleKill();
        });
    }
}

void RpcIo::readStderr() {
    const QByteArray chunk = process_->readAllStandardError();
    if (chunk.isEmpty()) return;
    if (!foundation::isValidUtf8(std::string_view(chunk.constData(), std::size_t(chunk.size()))))
        return;
    foundation::AppLog::error("[Backend stderr] " + chunk.toStdString());
}

void RpcIo::exited(int code, QProcess::ExitStatus) {
    // What the child wrote before it went is read first.
    readStdout();
    // On a crash Qt gives the signal number as the code.
    core_->setRunning(false);
    core_->pid = 0;
    failAll(RPCClientError::notRunning());
    std::lock_guard lock(core_->handlerLock);
    if (core_->termination) core_->termination(int32_t(code));
}

JSONRPCClient::JSONRPCClient(std::string pythonPath, std::string scriptPath, std::string moduleName,
                             Environment environment, foundation::Scheduler* scheduler)
    : core_(std::make_shared<Core>()) {
    core_->program = QString::fromStdString(pythonPath);
    core_->arguments = {QString::fromStdString(scriptPath), QString::fromStdString(moduleName)};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [k, v] : environment)
        env.insert(QString::fromStdString(k), QString::fromStdString(v));
    env.insert("PYTHONDONTWRITEBYTECODE", "1");
    // Python 3.11 and later leave the working folder off the module path.
    env.insert("PYTHONSAFEPATH", "1");
    core_->environment = env;
    // A bare name is looked up on PATH: its folder is not known, the root is.
    core_->workingDirectory = core_->program.contains('/')
                                  ? QFileInfo(core_->program).absolutePath()
                                  : QDir::rootPath();
    core_->scheduler = scheduler;
    core_->gui = std::make_unique<QObject>();
    core_->io = new RpcIo(core_.get());
    core_->io->moveToThread(&core_->thread);
    core_->thread.setObjectName("velkor-rpc");
    core_->thread.start();
}

JSONRPCClient::~JSONRPCClient() {
    clearHandlers();
    RpcIo* io = core_->io;
    QMetaObject::invokeMethod(
        io, [io] { io->shutDown(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        io, [io] { delete io; }, Qt::BlockingQueuedConnection);
    core_->io = nullptr;
    core_->thread.quit();
    core_->thread.wait();
}

void JSONRPCClient::setWorkingDirectory(const std::string& folder) {
    core_->workingDirectory = QString::fromStdString(folder);
}

std::expected<void, std::string> JSONRPCClient::start() {
    if (core_->launched) return {};
    core_->launched = true;
    std::expected<void, std::string> result;
    RpcIo* io = core_->io;
    QMetaObject::invokeMethod(
        io, [io, &result] { result = io->launch(); }, Qt::BlockingQueuedConnection);
    return result;
}

bool JSONRPCClient::isRunning() const {
    std::lock_guard lock(core_->stateLock);
    return core_->running;
}

int64_t JSONRPCClient::processId() const {
    return core_->pid.load();
}

QFuture<RPCResult> JSONRPCClient::send(const std::string& method, std::optional<JSONValue> params,
                                       double timeoutSeconds, QObject* announceOn) {
    auto promise = std::make_shared<Promise>();
    QFuture<RPCResult> future = promise->future();
    promise->start();
    if (!isRunning()) {
        finish(*promise, std::unexpected(BackendError(RPCClientError::notRunning())));
        return future;
    }
    RPCRequest request{"2.0", new_request_id(), method, std::move(params)};
    auto line = encode_request_line(request);
    if (!line) {
        finish(*promise, std::unexpected(BackendError(line.error())));
        return future;
    }
    QByteArray bytes(line->data(), qsizetype(line->size()));
    if (announceOn) future = announced_on(announceOn, std::move(future));
    RpcIo* io = core_->io;
    std::string id = request.id;
    core_->onIo([io, id, bytes = std::move(bytes), promise] { io->enqueue(id, bytes, promise); });
    // The clock starts as the line is handed over: the write itself never
    // waits, so a back end that stops reading cannot hold it up.
    std::weak_ptr<Core> weak = core_;
    core_->sched().after(timeoutSeconds, [weak, id] {
        if (auto c = weak.lock()) c->onIo([io = c->io, id] { io->expire(id); });
    });
    return future;
}

QFuture<RPCResult> JSONRPCClient::sendBuilt(const std::string& method, ParamsBuilder build,
                                            double timeoutSeconds, QObject* announceOn) {
    auto promise = std::make_shared<Promise>();
    QFuture<RPCResult> future = promise->future();
    promise->start();
    if (!isRunning()) {
        finish(*promise, std::unexpected(BackendError(RPCClientError::notRunning())));
        return future;
    }
    if (announceOn) future = announced_on(announceOn, std::move(future));
    RpcIo* io = core_->io;
    std::string id = new_request_id();
    core_->onIo([io, id, method, build = std::move(build), promise] {
        RPCRequest request{"2.0", id, method, build()};
        auto line = encode_request_line(request);
        if (!line) {
            finish(*promise, std::unexpected(BackendError(line.error())));
            return;
        }
        io->enqueue(id, QByteArray(line->data(), qsizetype(line->size())), promise);
    });
    std::weak_ptr<Core> weak = core_;
    core_->sched().after(timeoutSeconds, [weak, id] {
        if (auto c = weak.lock()) c->onIo([io = c->io, id] { io->expire(id); });
    });
    return future;
}

void JSONRPCClient::stop() {
    if (!core_->takeRunning()) return;
    RpcIo* io = core_->io;
    core_->onIo([io] {
        io->failAll(RPCClientError::notRunning());
        io->terminateChild();
    });
    core_->scheduleKill();
}

void JSONRPCClient::setProgressHandler(ProgressHandler h) {
    std::lock_guard lock(core_->handlerLock);
    core_->progress = std::move(h);
}

void JSONRPCClient::setTerminationHandler(TerminationHandler h) {
    std::lock_guard lock(core_->handlerLock);
    core_->termination = std::move(h);
}

void JSONRPCClient::clearHandlers() {
    std::lock_guard lock(core_->handlerLock);
    core_->progress = {};
    core_->termination = {};
}

}  // namespace velkor::backend
