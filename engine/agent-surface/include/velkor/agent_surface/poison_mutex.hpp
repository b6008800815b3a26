#pragma once
// A mutex that remembers a failure: when an exception leaves a critical
// section, the data it guarded may be half-changed, so the lock is marked
// poisoned for good and later holders can refuse to touch that data.

#include <atomic>
#include <exception>
#include <mutex>

namespace velkor::agent_surface {

class PoisonMutex {
  public:
    // Holds the lock; marks it poisoned when destroyed by unwinding.
    class Guard {
      public:
        explicit Guard(PoisonMutex& m)
            : m_(m), lock_(m.mu_), uncaught_(std::uncaught_exceptions()) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (std::uncaught_exceptions() > uncaught_) m_.poison();
        }
        bool poisoned() const noexcept { return m_.poisoned(); }

      private:
        PoisonMutex& m_;
        std::lock_guard<std::mutex> lock_;
        int uncaught_;
    };

    bool poisoned() const noexcept { return poisoned_.load(std::memory_order_acquire); }
    // For holders that lock `raw()` themselves (try-locks).
    void poison() noexcept { poisoned_.store(true, std::memory_order_release); }
    std::mutex& raw() noexcept { return mu_; }

  private:
    std::mutex mu_;
    std::atomic<bool> poisoned_{false};
};

}  // namespace velkor::agent_surface
