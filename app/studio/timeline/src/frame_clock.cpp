/*
 * Paces repaints with two signals: `frame` after each window swap at full rate, and `idleFrame`
 * from a one-shot timer that re-arms itself otherwise. `fullRate_` decides which of them runs, and
 * reduced motion stops the idle one.
 */
#include "velkor/studio/timeline/frame_clock.hpp"

#include <QQuickWindow>

#include "velkor/theme/studio_shimmer.hpp"

namespace velkor::studio {

StudioFrameClock::StudioFrameClock(QQuickItem* item, foundation::Scheduler* scheduler)
    : QObject(item), item_(item), scheduler_(scheduler) {
    if (item_) connect(item_, &QQuickItem::windowChanged, this, [this] { attachWindow(); });
    attachWindow();
    armIdle();
}

StudioFrameClock::~StudioFrameClock() {
    disarmIdle();
}

void StudioFrameClock::attachWindow() {
    QObject::disconnect(swapConnection_);
    QQuickWindow* w = item_ ? item_->window() : nullptr;
    if (!w) return;
    // Queued: the swap is reported on the render thread of a threaded loop.
    swapConnection_ = connect(
        w, &QQuickWindow::frameSwapped, this,
        [this] {
            if (fullRate_) emit frame();
        },
        Qt::QueuedConnection);
}

void StudioFrameClock::setFullRate(bool fullRate) {
    if (fullRate == fullRate_) return;
    fullRate_ = fullRate;
    if (fullRate_) {
        disarmIdle();
        // Starts the loop: the repaint this asks for leads to the swap that brings the next
        // `frame`.
        emit frame();
    } else {
        armIdle();
    }
}

void StudioFrameClock::schedule() {
    emit frame();
}

void StudioFrameClock::refresh() {
    if (fullRate_) return;
    if (theme::reduce_motion())
        disarmIdle();
    else
        armIdle();
}

void StudioFrameClock::armIdle() {
    if (fullRate_ || idleTimer_ || theme::reduce_motion()) return;
    QPointer<StudioFrameClock> self(this);
    idleTimer_ = scheduler().after(kIdleInterval, [self] {
        if (!self) return;
        // Reset first, as `armIdle` does nothing while a timer is held. Armed before the signal,
        // so that a listener going full rate cancels the new timer.
        self->idleTimer_.reset();
        self->armIdle();
        emit self->idleFrame();
    });
}

void StudioFrameClock::disarmIdle() {
    if (!idleTimer_) return;
    scheduler().cancel(*idleTimer_);
    idleTimer_.reset();
}

}  // namespace velkor::studio
