#pragma once
// The piano roll's note seam as the interface sees it: every requirement
// answers a QFuture; the work runs on a worker thread, one call at a time.

#include <QFuture>
#include <QPromise>

#include <memory>
#include <type_traits>

#include "velkor/engine_client/notes.hpp"
#include "velkor/engine_client_qt/engine_worker.hpp"

namespace velkor::engine_client {

class StudioNoteEngineProtocol {
  public:
    virtual ~StudioNoteEngineProtocol() = default;
    virtual QFuture<std::optional<StudioNoteSessionSnapshot>> noteSession(
        Uuid clipID, std::optional<uint64_t> ifNewerThan) = 0;
    virtual QFuture<StudioCommandResult> send(StudioNoteCommand command) = 0;
    virtual QFuture<bool> undo() = 0;
    virtual QFuture<bool> redo() = 0;
};

// Settles a started promise with what `f` answers.
template <class R, class F>
void settle(QPromise<R>& p, F& f) {
    if constexpr (std::is_void_v<R>) {
        f();
    } else {
        p.addResult(f());
    }
    p.finish();
}

// A note engine of its own (the preview one) on its own worker.
class AsyncNoteEngine final : public StudioNoteEngineProtocol {
  public:
    explicit AsyncNoteEngine(std::unique_ptr<StudioNoteEngineCore> core);

    template <class F>
    auto run(F f) -> QFuture<std::invoke_result_t<F&, StudioNoteEngineCore&>> {
        using R = std::invoke_result_t<F&, StudioNoteEngineCore&>;
        QPromise<R> promise;
        QFuture<R> future = promise.future();
        // Started here, so a caller that waits before the worker reaches the
        // call waits for its result instead of finding none.
        promise.start();
        worker_.push([this, p = std::move(promise), f = std::move(f)]() mutable {
            auto call = [&] { return f(*core_); };
            settle(p, call);
        });
        return future;
    }

    QFuture<std::optional<StudioNoteSessionSnapshot>> noteSession(
        Uuid clipID, std::optional<uint64_t> ifNewerThan) override;
    QFuture<StudioCommandResult> send(StudioNoteCommand command) override;
    QFuture<bool> undo() override;
    QFuture<bool> redo() override;

  private:
    std::unique_ptr<StudioNoteEngineCore> core_;
    EngineWorker worker_;  // after the core: it stops first
};

}  // namespace velkor::engine_client
