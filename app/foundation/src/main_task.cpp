#include "velkor/foundation/main_task.hpp"

namespace velkor::foundation {

namespace detail {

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

void MainTask::cancel() {
    if (!state_ || state_->done) return;
    state_->cancelled = true;
    // A sleeping task is woken and, being cancelled, ends there. A task that
    // is running or waits on a future ends at its next resume.
    if (!state_->running && state_->sleepTimer) state_->end();
}

}  // namespace velkor::foundation
