#pragma once
// A task on the GUI thread written as a coroutine. `co_await` on a QFuture
// resumes on the GUI thread once the future has finished; `co_await
// delay(seconds)` sleeps on the process-wide scheduler. A task whose
// coroutine is a member function of a QObject (or whose first QObject
// argument is given by pointer or reference) holds that owner weakly: at its
// next resume after the owner is gone it ends without running further. A
// cancelled task ends at its next resume too; `cancel()` wakes a pending
// delay at once. Tasks start at once and run unobserved: the handle only
// cancels and tells whether the task has ended.

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "velkor/foundation/scheduler.hpp"

namespace velkor::foundation {

int resumes_due();

namespace detail {

template <class T>
struct FutureAwaiter;

struct TaskState {
    std::coroutine_handle<> handle;
    QPointer<QObject> owner;
    bool ownerBound = false;
    bool cancelled = false;
    bool running = false;
    bool done = false;
    std::optional<TimerId> sleepTimer;  // set while suspended in a delay
    Scheduler* sleepScheduler = nullptr;

    bool shouldEnd() const { return cancelled || (ownerBound && owner.isNull()); }
    // Resumes the coroutine, or ends it when it was cancelled or lost its owner.
    void resume();
    // Ends the suspended coroutine without resuming it.
    void end();
};

template <class T>
QObject* as_owner(T& arg) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_pointer_v<D> &&
                  std::is_base_of_v<QObject, std::remove_cv_t<std::remove_pointer_t<D>>>) {
        return const_cast<QObject*>(static_cast<const QObject*>(arg));
    } else if constexpr (std::is_base_of_v<QObject, D>) {
        return const_cast<QObject*>(static_cast<const QObject*>(&arg));
    } else {
        return nullptr;
    }
}

}  // namespace detail

class MainTask {
  public:
    struct promise_type {
        std::shared_ptr<detail::TaskState> state = std::make_shared<detail::TaskState>();

        promise_type() = default;
        template <class First, class... Rest>
        explicit promise_type(First& first, Rest&... rest) {
            bind(first, rest...);
        }

        MainTask get_return_object() {
            state->handle = std::coroutine_handle<promise_type>::from_promise(*this);
            state->running = true;
            return MainTask(state);
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept {
            state->done = true;
            state->running = false;
            return {};
        }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }

        // `co_await` on a QFuture; every other awaitable passes through.
        template <class T>
        detail::FutureAwaiter<T> await_transform(QFuture<T> f);
        template <class A>
        A&& await_transform(A&& a) noexcept {
            return std::forward<A>(a);
        }

      private:
        template <class A, class... Rest>
        void bind(A& a, Rest&... rest) {
            if (QObject* o = detail::as_owner(a)) {
                state->owner = o;
                state->ownerBound = true;
                return;
            }
            if constexpr (sizeof...(Rest) > 0) bind(rest...);
        }
    };

    MainTask() = default;
    // Ends the task at its next resume; a pending delay is woken at once.
    void cancel();
    bool done() const { return !state_ || state_->done; }
    bool isCancelled() const { return state_ && state_->cancelled; }
    explicit operator bool() const { return static_cast<bool>(state_); }

  private:
    explicit MainTask(std::shared_ptr<detail::TaskState> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::TaskState> state_;
};

namespace detail {

// The state of the coroutine that is suspending, found through its promise.
inline std::shared_ptr<TaskState> state_of(std::coroutine_handle<> h) {
    return std::coroutine_handle<MainTask::promise_type>::from_address(h.address()).promise().state;
}

// A future a suspended task of this thread awaits, listed until the task's
// watcher takes its finish (or the watcher goes).
class AwaitedFuture {
  public:
    explicit AwaitedFuture(std::function<bool()> finished);
    ~AwaitedFuture();
    AwaitedFuture(const AwaitedFuture&) = delete;
    AwaitedFuture& operator=(const AwaitedFuture&) = delete;
    bool finished() const { return finished_(); }
    void unlist();

  private:
    friend int velkor::foundation::resumes_due();
    std::function<bool()> finished_;
    // The thread's list, linked through its entries (nothing to tear down at
    // the thread's end).
    AwaitedFuture* prev_ = nullptr;
    AwaitedFuture* next_ = nullptr;
    bool listed_ = true;
};

template <class T>
struct FutureAwaiter {
    QFuture<T> future;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        // Held on the stack: ending the task destroys the awaiter with its frame.
        auto s = state_of(h);
        s->running = false;
        if (s->shouldEnd()) {
            s->end();
            return;
        }
        auto awaited = std::make_shared<AwaitedFuture>([f = future] { return f.isFinished(); });
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, s, awaited] {
            awaited->unlist();
            watcher->deleteLater();
            // A cancelled future means its engine is gone: the task ends.
            bool ended = watcher->future().isCanceled();
            if constexpr (!std::is_void_v<T>) ended = ended || watcher->future().resultCount() == 0;
            if (ended)
                s->end();
            else
                s->resume();
        });
        watcher->setFuture(future);
    }
    T await_resume() {
        if constexpr (!std::is_void_v<T>) return future.result();
    }
};

struct DelayAwaiter {
    double seconds;
    Scheduler* scheduler;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        auto s = state_of(h);
        s->running = false;
        if (s->shouldEnd()) {
            s->end();
            return;
        }
        s->sleepScheduler = scheduler;
        s->sleepTimer = scheduler->after(seconds, [s] {
            s->sleepTimer.reset();
            s->resume();
        });
    }
    void await_resume() const noexcept {}
};

}  // namespace detail

template <class T>
detail::FutureAwaiter<T> MainTask::promise_type::await_transform(QFuture<T> f) {
    return detail::FutureAwaiter<T>{std::move(f)};
}

// Tasks of the calling thread whose awaited future has finished but which have
// not resumed yet: each resume is an event still queued. Whoever waits for the
// program to come to rest (a test) waits for this to be 0 as well.
int resumes_due();

// Sleeps on the given scheduler (the process-wide one by default).
inline detail::DelayAwaiter delay(double seconds, Scheduler& s = app_scheduler()) {
    return detail::DelayAwaiter{seconds, &s};
}

}  // namespace velkor::foundation
