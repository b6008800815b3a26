#pragma once
// The interface's one clock and timer source. Everything that waits or reads
// the time goes through a Scheduler so that tests drive time themselves.

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "velkor/foundation/log_line.hpp"

namespace velkor::foundation {

using TimerId = uint64_t;

class Scheduler {
  public:
    virtual ~Scheduler() = default;
    // Monotonic seconds: the clock of the engine's `capturedAtHostTime`.
    virtual double uptime() const = 0;
    // Seconds since 1970 (wall time).
    virtual double wallSeconds() const = 0;
    // Runs `fire` on the GUI thread once `seconds` have passed (0 or less:
    // at the next turn of the event loop).
    virtual TimerId after(double seconds, std::function<void()> fire) = 0;
    // A cancelled timer never fires; an unknown id is ignored.
    virtual void cancel(TimerId id) = 0;
};

// The uptime is the monotonic clock the engine reads (as QElapsedTimer does), the
// timers are QTimers on the GUI thread.
class RealScheduler final : public Scheduler {
  public:
    RealScheduler();
    ~RealScheduler() override;
    double uptime() const override;
    double wallSeconds() const override;
    TimerId after(double seconds, std::function<void()> fire) override;
    void cancel(TimerId id) override;

  private:
    std::unique_ptr<QObject> context_;
    std::map<TimerId, QTimer*> timers_;
    TimerId next_ = 1;
};

// Time stands still until the test advances it.
class VirtualScheduler final : public Scheduler {
  public:
    explicit VirtualScheduler(double uptime = 1000.0, double wall = 1.7e9)
        : uptime_(uptime), wall_(wall) {}
    // Readable from any thread (an engine worker stamps its answers with it).
    double uptime() const override { return uptime_.load(); }
    double wallSeconds() const override { return wall_.load(); }
    TimerId after(double seconds, std::function<void()> fire) override;
    void cancel(TimerId id) override;

    // Moves both clocks forward, firing every timer that falls due on the way
    // in time order (ties in the order they were set), each at its own time.
    void advance(double seconds);
    // Fires the timers due now (delays of 0 or less), as the next turn would.
    void runDue() { advance(0); }
    size_t pendingTimers() const { return timers_.size(); }
    // Whether a timer falls due in (now, now + within].
    bool hasTimerWithin(double within) const;

  private:
    struct Due {
        double at;
        TimerId id;
        auto operator<=>(const Due&) const = default;
    };
    std::atomic<double> uptime_;
    std::atomic<double> wall_;
    std::map<Due, std::function<void()>> timers_;
    std::map<TimerId, double> dueOf_;
    TimerId next_ = 1;
};

// The process-wide scheduler: the real one unless a test installed another.
Scheduler& app_scheduler();
// Installs `s` (not owned) as the process-wide scheduler; null restores the real one.
void install_scheduler(Scheduler* s);

}  // namespace velkor::foundation
