#pragma once
// `continue_on(context, future, fn)` is `future.then(context, fn)` made safe
// for a future another thread finishes. Qt 6.4's `then` runs the continuation
// at once on the calling thread when the future has already finished, and then
// keeps it; the finishing thread, a moment behind, runs it a second time with
// its promise already moved out (a crash in `QFutureInterfaceBase::reportStarted`).
// Run at once, it also overtakes what that thread posted before it finished (a
// request's progress lines before its answer). Here a watcher carries the
// finish: `fn` runs once, as an event on the context's thread, after every
// event posted before the future finished.
//
// `fn` takes the value, the future itself, or nothing (a void future). A
// cancelled future (or one without a result, for a value) cancels the returned
// one without calling `fn`; so does the context going first. Call it on the
// context's thread.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace velkor::foundation {

namespace detail {

template <class T, class F>
auto continuation_result() {
    if constexpr (std::is_invocable_v<F&, QFuture<T>>)
        return std::type_identity<std::invoke_result_t<F&, QFuture<T>>>{};
    else if constexpr (std::is_void_v<T>)
        return std::type_identity<std::invoke_result_t<F&>>{};
    else
        return std::type_identity<std::invoke_result_t<F&, T>>{};
}

}  // namespace detail

template <class T, class F>
auto continue_on(QObject* context, QFuture<T> future, F fn) {
    using R = typename decltype(detail::continuation_result<T, F>())::type;
    Q_ASSERT(context && context->thread() == QThread::currentThread());
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> out = promise->future();
    // Owned by the context: if it goes first, the promise goes with the watcher
    // and the returned future reads cancelled.
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, watcher,
        [watcher, promise, fn = std::move(fn)]() mutable {
            watcher->deleteLater();
            QFuture<T> done = watcher->future();
            bool usable = !done.isCanceled();
            if constexpr (!std::is_void_v<T> && !std::is_invocable_v<F&, QFuture<T>>)
                usable = usable && done.resultCount() > 0;
            if (!usable) {
                promise->future().cancel();
                promise->finish();
                return;
            }
            auto call = [&]() -> R {
                if constexpr (std::is_invocable_v<F&, QFuture<T>>)
                    return std::invoke(fn, done);
                else if constexpr (std::is_void_v<T>)
                    return std::invoke(fn);
                else
                    return std::invoke(fn, done.result());
            };
            if constexpr (std::is_void_v<R>)
                call();
            else
                promise->addResult(call());
            promise->finish();
        });
    watcher->setFuture(std::move(future));
    return out;
}

}  // namespace velkor::foundation
