/*
 * Keeps the record indicators blinking in step by giving them one shared opacity computed from
 * wall time. While there are subscribers, a one-shot timer sets itself again after each tick. An
 * indicator joins when it turns active with motion allowed, relays the source's signal as its own,
 * and leaves when it turns inactive or is destroyed.
 */
#include "velkor/studio/record_bar/record_pulse.hpp"

#include <QPointer>

#include "velkor/studio/record_bar/input_meter.hpp"
#include "velkor/theme/studio_shimmer.hpp"

namespace velkor::studio {

StudioRecordPulseSource& StudioRecordPulseSource::shared() {
    static StudioRecordPulseSource* s = new StudioRecordPulseSource;  // lives with the process
    return *s;
}

void StudioRecordPulseSource::subscribe() {
    // Only the first subscriber computes a fresh opacity and starts the timer; later ones join the
    // running pulse.
    if (subscribers_++ == 0) {
        opacity_ = record_pulse_opacity(foundation::app_scheduler().wallSeconds());
        emit opacityChanged();
        schedule();
    }
}

void StudioRecordPulseSource::unsubscribe() {
    if (subscribers_ == 0) return;
    if (--subscribers_ == 0) {
        stop();
        opacity_ = 1.0;
    }
}

void StudioRecordPulseSource::schedule() {
    if (timer_) return;
    scheduler_ = &foundation::app_scheduler();
    QPointer<StudioRecordPulseSource> self(this);
    timer_ = scheduler_->after(kInterval, [self] {
        if (self) self->tick();
    });
}

void StudioRecordPulseSource::stop() {
    if (!timer_) return;
    // The timer belongs to the scheduler it was set on.
    if (scheduler_ == &foundation::app_scheduler()) scheduler_->cancel(timer_);
    timer_ = 0;
    scheduler_ = nullptr;
}

void StudioRecordPulseSource::tick() {
    // Cleared first, because schedule() returns early while timer_ is nonzero and the pulse would
    // end after one tick.
    timer_ = 0;
    if (subscribers_ == 0) return;
    // Reduced motion switched on meanwhile: the indicators stand still.
    if (theme::reduce_motion()) {
        opacity_ = 1.0;
        emit opacityChanged();
        return;
    }
    const double o = record_pulse_opacity(foundation::app_scheduler().wallSeconds());
    if (o != opacity_) {
        opacity_ = o;
        emit opacityChanged();
    }
    schedule();
}

StudioRecordPulse::StudioRecordPulse(QObject* parent) : QObject(parent) {}

StudioRecordPulse::~StudioRecordPulse() {
    if (subscribed_) StudioRecordPulseSource::shared().unsubscribe();
}

void StudioRecordPulse::setActive(bool v) {
    if (v == active_) return;
    active_ = v;
    auto& source = StudioRecordPulseSource::shared();
    const bool want = v && !theme::reduce_motion();
    if (want && !subscribed_) {
        subscribed_ = true;
        // Connected before subscribing, so the signal that a first subscribe() emits already
        // reaches this indicator.
        link_ = connect(&source, &StudioRecordPulseSource::opacityChanged, this,
                        &StudioRecordPulse::opacityChanged);
        source.subscribe();
    } else if (!want && subscribed_) {
        subscribed_ = false;
        disconnect(link_);
        source.unsubscribe();
    }
    emit activeChanged();
    emit opacityChanged();
}

double StudioRecordPulse::opacity() const {
    if (!subscribed_ || theme::reduce_motion()) return 1.0;
    return StudioRecordPulseSource::shared().opacity();
}

}  // namespace velkor::studio
