#pragma once
// Cooperative stop of one sounds job: the job tests `cancelled()` between
// steps, and a transfer under way registers an abort that `cancel()` runs
// at once (so a stalled stream fails instead of waiting for its time-out).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace velkor::studio::browser {

class StudioSoundsCancel {
  public:
    void cancel();
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // Runs `abort` on cancel; at once when already cancelled. One at a time.
    void setAbort(std::function<void()> abort);
    void clearAbort();

  private:
    std::atomic<bool> cancelled_{false};
    std::mutex lock_;
    std::function<void()> abort_;
};

using CancelHandle = std::shared_ptr<StudioSoundsCancel>;

// True on the application's main (GUI) thread.
bool on_main_thread();

}  // namespace velkor::studio::browser
