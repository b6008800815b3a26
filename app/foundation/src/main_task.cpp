#include "velkor/foundation/main_task.hpp"

namespace velkor::foundation {

namespace detail {

namespace {

// Awaiters run on the thread of their task, so each thread lists its own.
thread_local AwaitedFuture* t_awaited = nullptr;

}  // namespace

AwaitedFuture::AwaitedFuture(std::function<bool()> finished)
    : finished_(std::move(finished)), next_(t_awaited) {
    if (next_) next_->prev_ = this;
    t_awaited = this;
}

AwaitedFuture::~AwaitedFuture() {
    unlist();
}

void AwaitedFuture::unlist() {
    if (!listed_) return;
    listed_ = false;
    if (prev_)
        prev_->next_ = next_;
    else
        t_awaited = next_;
    if (next_) next_->prev_ = prev_;
}

void TaskState::resume() {
    if (done || !handle) return;
    if (shouldEnd()) {
        end();
        return;
    }
    running = true;
    handle.resume();
}

void TaskState::end() {
    if (done || !handle) return;
    if (sleepTimer && sleepScheduler) sleepScheduler->cancel(*sleepTimer);
    sleepTimer.reset();
    done = true;
    running = false;
    auto h = handle;
    handle = {};
    h.destroy();
}

}  // namespace detail

int resumes_due() {
    int due = 0;
    for (const detail::AwaitedFuture* a = detail::t_awaited; a; a = a->next_)
        if (a->finished()) ++due;
    return due;
}

void MainTask::cancel() {
    if (!state_ || state_->done) return;
    state_->cancelled = true;
    // A sleeping task is woken and, being cancelled, ends there. A task that
    // is running or waits on a future ends at its next resume.
    if (!state_->running && state_->sleepTimer) state_->end();
}

}  // namespace velkor::foundation
