/*
 * Saves the project through the engine and tracks which revision the last save covers. The view
 * model reports adopted revisions and calls refreshStatus; save runs as a coroutine and answers
 * through a future. Only one save runs at a time, and saving on quit turns an event loop until
 * that future is ready.
 */
#include "velkor/studio/view_model/project_saver.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace velkor::studio {

using engine_client::StudioCommandResult;
using foundation::MainTask;

namespace {
// Outside the coroutine: g++ 12 cannot initialise an aggregate from a string
// literal inside a coroutine body.
engine_client::StudioEngineCommand project_save() {
    return engine_client::cmd::Catalog{"project.save", nlohmann::json::object()};
}
}  // namespace

StudioProjectSaver::StudioProjectSaver(foundation::Scheduler* scheduler) : scheduler_(scheduler) {}

StudioProjectSaver& StudioProjectSaver::shared() {
    static StudioProjectSaver* saver = new StudioProjectSaver();  // lives for the process
    return *saver;
}

void StudioProjectSaver::attach(std::shared_ptr<engine_client::StudioEngineProtocol> engine) {
    // The first engine stays; later calls and null are ignored.
    if (engine_ || !engine) return;
    engine_ = std::move(engine);
}

void StudioProjectSaver::setStatus(Status s) {
    if (s == status_) return;
    status_ = std::move(s);
    emit statusChanged();
}

QFuture<bool> StudioProjectSaver::save(bool force) {
    QPromise<bool> p;
    QFuture<bool> f = p.future();
    p.start();
    runSave(std::move(p), force);
    return f;
}

MainTask StudioProjectSaver::runSave(QPromise<bool> promise, bool force) {
    auto finish = [&promise](bool ok) {
        promise.addResult(ok);
        promise.finish();
    };
    if (!engine_) {
        finish(false);
        co_return;
    }
    // With nothing new to save, an unforced save succeeds without asking the engine.
    if (!force && !hasUnsavedRevisions()) {
        setStatus({StatusKind::saved, scheduler().wallSeconds(), {}});
        finish(true);
        co_return;
    }
    // A second caller gets false at once and does not wait for the running save.
    if (inFlight_) {
        finish(false);
        co_return;
    }
    inFlight_ = true;
    setStatus({StatusKind::saving, std::nullopt, {}});
    // If 12 is the latest now and 14 arrives during the wait, the checkpoint becomes 12, and 14
    // still counts as unsaved.
    const std::optional<uint64_t> covering = latest_;
    const StudioCommandResult r = co_await engine_->send(project_save());
    // Cleared before any status signal or result goes out, so whoever reacts to them can start a
    // new save.
    inFlight_ = false;
    if (r.ok) {
        // Only what was adopted when the save began is covered.
        checkpointed_ = covering;
        setStatus({StatusKind::saved, scheduler().wallSeconds(), {}});
        finish(true);
        co_return;
    }
    const std::string message = r.message.value_or("the engine refused project.save");
    foundation::log_line("[ERROR] project.save failed: " + message);
    setStatus({StatusKind::failed, std::nullopt, message});
    finish(false);
}

bool StudioProjectSaver::saveSynchronouslyForQuit(double timeout) {
    // False here means that nothing was saved, which includes having nothing to save.
    if (!engine_ || !latest_ || !hasUnsavedRevisions()) return false;
    QFuture<bool> f = save(true);
    QDeadlineTimer deadline(static_cast<qint64>(timeout * 1000.0));
    // The save resumes on this thread: it progresses only while the loop turns.
    while (!f.isFinished() && !deadline.hasExpired()) {
        // Slices of about 20 ms bring the deadline check round even when no other event arrives.
        QEventLoop slice;
        QTimer::singleShot(20, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return f.isFinished() && f.resultCount() > 0 && f.result();
}

void StudioProjectSaver::refreshStatus() {
    if (inFlight_) return;
    // A failure stays on show until another save replaces it; newly adopted revisions do not hide
    // it.
    if (status_.kind == StatusKind::failed) return;
    if (!hasUnsavedRevisions()) {
        // Only a pending status turns to saved, so repeated calls do not renew the time of the
        // last save.
        if (status_.kind == StatusKind::pendingCheckpoint)
            setStatus({StatusKind::saved, scheduler().wallSeconds(), {}});
        return;
    }
    setStatus({StatusKind::pendingCheckpoint, std::nullopt, {}});
}

}  // namespace velkor::studio
