#pragma once
// What the queue's workers share about the call they wait for: a future that
// also ends, with the call's own cancellation value, the moment the worker
// is stopped. Stopping cancels the call's future as well and runs the
// client's own stop (its cancel token), so the client gives the request up.
// GUI thread only.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>
#include <utility>

namespace velkor::generation::detail {

template <class T>
QFuture<T> interruptible(QFuture<T> call, std::function<void()>& interrupt,
                         std::function<T()> cancelledValue, std::function<void()> onStop = {}) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> out = promise->future();
    auto settle = [promise](T r) {
        if (promise->future().isFinished()) return;
        promise->addResult(std::move(r));
        promise->finish();
    };
    auto* watcher = new QFutureWatcher<T>();
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, settle, cancelledValue] {
                         watcher->deleteLater();
                         const QFuture<T> f = watcher->future();
                         if (f.isCanceled() || f.resultCount() == 0)
                             settle(cancelledValue());
                         else
                             settle(f.result());
                     });
    watcher->setFuture(call);
    interrupt = [call, settle, cancelledValue, onStop = std::move(onStop)]() mutable {
        if (onStop) onStop();
        settle(cancelledValue());
        call.cancel();
    };
    return out;
}

}  // namespace velkor::generation::detail
