/*
 * Converts a volume slider between pixels, a 0 to 1 fraction and decibels. The value shown is the
 * drag position if there is one, then a committed value still waiting to be confirmed, then the
 * last value given to setValueDB. Dragging only changes what is shown; release, a double click or
 * a step goes through commit, which calls onCommit.
 */
#include "velkor/studio/window/transport_volume.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::studio {

namespace {

double volume_fraction(double db) {
    return std::clamp(
        (db - StudioTransportVolumeControl::kMinDB) /
            (StudioTransportVolumeControl::kMaxDB - StudioTransportVolumeControl::kMinDB),
        0.0, 1.0);
}

double volume_db(double fraction) {
    return (StudioTransportVolumeControl::kMaxDB - StudioTransportVolumeControl::kMinDB) *
               std::clamp(fraction, 0.0, 1.0) +
           StudioTransportVolumeControl::kMinDB;
}

}  // namespace

StudioTransportVolumeControl::StudioTransportVolumeControl(QObject* parent) : QObject(parent) {}

void StudioTransportVolumeControl::setValueDB(double v) {
    if (v == valueDB_) return;
    valueDB_ = v;
    // A report within 0.05 dB confirms the commit: -5.97 settles a pending -6.0, while an older,
    // more distant value leaves the pending one on show.
    if (pending_ && std::abs(v - *pending_) < 0.05) pending_.reset();
    emit changed();
}

double StudioTransportVolumeControl::shownDB() const {
    if (dragPos_) return volume_db(*dragPos_);
    if (pending_) return *pending_;
    return valueDB_;
}

QString StudioTransportVolumeControl::text() const {
    return QString::asprintf("%.1f dB", shownDB());
}

double StudioTransportVolumeControl::thumbX() const {
    return std::max(kWidth - kThumb, 0.0) * volume_fraction(shownDB());
}

double StudioTransportVolumeControl::fillWidth() const {
    return std::max(thumbX() + kThumb / 2, 4.0);
}

void StudioTransportVolumeControl::press(double x) {
    move(x);
}

void StudioTransportVolumeControl::move(double x) {
    // Puts the thumb's centre under the pointer, the inverse of thumbX. The lower bound of 1.0
    // prevents division by zero when the thumb is as wide as the track.
    dragPos_ = std::clamp((x - kThumb / 2) / std::max(kWidth - kThumb, 1.0), 0.0, 1.0);
    emit changed();
}

void StudioTransportVolumeControl::release() {
    if (!dragPos_) return;
    const double v = volume_db(*dragPos_);
    dragPos_.reset();
    commit(v);
}

void StudioTransportVolumeControl::doubleClick() {
    // The double click's own release must not send the pressed position after it.
    dragPos_.reset();
    commit(0);
}

void StudioTransportVolumeControl::increment() {
    commit(std::clamp(shownDB() + 1, kMinDB, kMaxDB));
}

void StudioTransportVolumeControl::decrement() {
    commit(std::clamp(shownDB() - 1, kMinDB, kMaxDB));
}

void StudioTransportVolumeControl::commit(double v) {
    // Set before onCommit runs, so a callback that reports the value straight back can clear it.
    pending_ = v;
    emit changed();
    if (onCommit) onCommit(v);
}

}  // namespace velkor::studio
