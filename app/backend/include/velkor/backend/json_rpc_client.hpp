#pragma once
// The one transport to the local back-end process: the child is spoken to in
// JSON-RPC 2.0, one JSON object per line, requests on its standard input,
// responses and "progress" notifications on its standard output. Calls
// overlap freely; each response is matched to its call by id.
//
// One thread of its own ("velkor-rpc") owns the child process, the table of
// waiting calls and the read buffer; nothing else touches them. Writes never
// block that thread: a back end that stops reading holds up nobody, each call
// still ends by its own time-out. One client serves one launch of the child.

#include <QFuture>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "velkor/backend/rpc_models.hpp"
#include "velkor/foundation/scheduler.hpp"

class QObject;

namespace velkor::backend {

class JSONRPCClient {
  public:
    using Environment = std::map<std::string, std::string>;
    using ProgressHandler = std::function<void(const GenerationProgress&)>;
    // The exit code, or the signal number when the child was killed by one.
    using TerminationHandler = std::function<void(int32_t)>;

    // Prepares the child (nothing runs yet): `pythonPath` with the two
    // arguments `scriptPath` and `moduleName`, in this process's environment
    // with `environment` laid over it, PYTHONDONTWRITEBYTECODE=1 and
    // PYTHONSAFEPATH=1 (the working folder is never on the module path), in the
    // interpreter's own folder unless `setWorkingDirectory` names one. Time-outs
    // run on `scheduler` (the process-wide one when null). GUI thread.
    JSONRPCClient(std::string pythonPath, std::string scriptPath, std::string moduleName,
                  Environment environment, foundation::Scheduler* scheduler = nullptr);
    // Ends a child that still runs and joins the thread: at once, or after
    // up to 2 s when it was already asked to terminate.
    ~JSONRPCClient();
    JSONRPCClient(const JSONRPCClient&) = delete;
    JSONRPCClient& operator=(const JSONRPCClient&) = delete;

    // Launches the child; the error is the platform's launch error. A client
    // launches at most once: a second call does nothing.
    std::expected<void, std::string> start();
    bool isRunning() const;

    // GUI thread. The response whose id matches (never one carrying an error:
    // that is a `serverError`), or why there is none. Cancelling the future
    // gives the call up: nothing more is sent for it.
    // With `announceOn` (an object of the GUI thread), the future finishes on
    // that thread, the calls in the order their answers came, however late the
    // caller watches it; its cancelling then gives nothing up. A future the
    // client's thread finishes can be done before the caller has begun to
    // watch it, and a watcher set on a finished future announces it behind
    // answers that came after it.
    QFuture<RPCResult> send(const std::string& method, std::optional<JSONValue> params,
                            double timeoutSeconds, QObject* announceOn = nullptr);
    // The same with the parameters made by `build` and the line encoded on
    // the client's own thread: a long request never holds the GUI thread.
    using ParamsBuilder = std::function<std::optional<JSONValue>()>;
    QFuture<RPCResult> sendBuilt(const std::string& method, ParamsBuilder build,
                                 double timeoutSeconds, QObject* announceOn = nullptr);

    // Asks the child to terminate (SIGTERM, SIGKILL 5 s later if it is still
    // there), marks the client not running and fails every waiting call with
    // `processNotRunning`. Nothing when not running. GUI thread.
    void stop();

    // The folder the child starts in (the back end's own package folder).
    // Set before `start()`.
    void setWorkingDirectory(const std::string& folder);

    // Set before `start()`. Progress reaches the GUI thread in the order its
    // lines arrived; the termination handler runs on the client's thread.
    void setProgressHandler(ProgressHandler h);
    void setTerminationHandler(TerminationHandler h);
    // After this returns no handler runs any more (an owner going away).
    void clearHandlers();

    // The child's process id while it runs (tests), else 0.
    int64_t processId() const;

    struct Core;

  private:
    std::shared_ptr<Core> core_;
};

// The outcome of a finished call: a call its caller cancelled has no result
// of its own and reads as `CallCancelled`.
inline RPCResult call_result(const QFuture<RPCResult>& f) {
    if (f.isCanceled() || f.resultCount() == 0)
        return std::unexpected(BackendError(CallCancelled{}));
    return f.result();
}

}  // namespace velkor::backend
