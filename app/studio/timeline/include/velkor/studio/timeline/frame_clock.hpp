#pragma once
// When a studio canvas draws: a frame on every swap of its window while
// something moves (full rate), otherwise an idle tick at most every 1/12 s
// on the scheduler, and not at all while idle under reduced motion. Observed
// state changes ask for one frame with `schedule()`. An idle tick is only a
// look: the owner reads what it would draw and draws it only when it
// differs from what is shown, so a canvas at rest draws nothing while
// whatever moves without telling (the shimmer, polled state) still shows
// within a tick. GUI thread only.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <optional>

#include "velkor/foundation/scheduler.hpp"

namespace velkor::studio {

class StudioFrameClock final : public QObject {
    Q_OBJECT
  public:
    static constexpr double kIdleInterval = 1.0 / 12.0;

    // Over `item`'s window; the process-wide scheduler when none is given.
    explicit StudioFrameClock(QQuickItem* item, foundation::Scheduler* scheduler = nullptr);
    ~StudioFrameClock() override;

    bool fullRate() const { return fullRate_; }
    // Starting full rate asks for a frame at once.
    void setFullRate(bool fullRate);
    // One frame soon, whatever the rate.
    void schedule();
    // Whether the idle tick is running (false at full rate and under reduced motion).
    bool idleTicking() const { return idleTimer_.has_value(); }
    // Re-reads the reduced-motion seam (the idle tick stops or starts).
    void refresh();

  signals:
    // Draw now: the owner polishes and updates its item.
    void frame();
    // The idle tick: the owner draws only what changed since the frame shown.
    void idleFrame();

  private:
    void attachWindow();
    void armIdle();
    void disarmIdle();
    foundation::Scheduler& scheduler() const {
        return scheduler_ ? *scheduler_ : foundation::app_scheduler();
    }

    QPointer<QQuickItem> item_;
    foundation::Scheduler* scheduler_;
    bool fullRate_ = false;
    std::optional<foundation::TimerId> idleTimer_;
    QMetaObject::Connection swapConnection_;
};

}  // namespace velkor::studio
