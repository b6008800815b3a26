#pragma once
// The monotonic clock of the pump, the repeat filter and learn: injected, so
// tests step time instead of waiting for it.

#include <atomic>
#include <chrono>
#include <memory>

namespace velkor::midi {

using Nanos = std::chrono::nanoseconds;

class MonoClock {
  public:
    virtual ~MonoClock() = default;
    virtual Nanos now() const noexcept = 0;
};

class SteadyClock final : public MonoClock {
  public:
    Nanos now() const noexcept override {
        return std::chrono::duration_cast<Nanos>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

// Time that moves only when told.
class ManualClock final : public MonoClock {
  public:
    explicit ManualClock(Nanos start = std::chrono::seconds(100)) : now_(start.count()) {}
    Nanos now() const noexcept override { return Nanos(now_.load()); }
    void advance(Nanos by) noexcept { now_.fetch_add(by.count()); }

  private:
    std::atomic<Nanos::rep> now_;
};

std::shared_ptr<const MonoClock> steady_clock();

}  // namespace velkor::midi
