/*
 * Keeps the value of one ranged control in up to three layers: the one last received through
 * setValue, a committed one still awaiting its echo, and a live drag. The drag is shown before the
 * pending value and that before the received one, clamped to the range, and each change copies the
 * result into the typed field. Ending a drag and typing a number both go through commit.
 */
#include "velkor/studio/instruments/sound_picker/param_slider.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::studio {

namespace {

// The engine's value is the committed one when it is this close.
constexpr double kSliderCaughtUp = 1e-6;

}  // namespace

StudioParamSlider::StudioParamSlider(QString key, QString label, double lower, double upper,
                                     QString helpID, QString unit, StudioValueFormat format,
                                     double value, QObject* parent)
    : QObject(parent),
      key_(std::move(key)),
      label_(std::move(label)),
      lower_(lower),
      upper_(upper),
      helpID_(std::move(helpID)),
      format_(std::move(format)),
      value_(value),
      field_(new StudioTypedValueField(this)) {
    field_->setRange(lower_, upper_);
    field_->setUnit(unit);
    field_->setFormat(format_);
    field_->setLabel(label_);
    field_->setHelpID(QStringLiteral("control.typedValue"));
    field_->setFieldWidth(56);
    field_->onCommit = [this](double x) {
        drag_.reset();
        commit(x);
    };
    syncField();
}

void StudioParamSlider::setValue(double v) {
    if (v == value_) return;
    value_ = v;
    if (pending_ && std::abs(v - *pending_) < kSliderCaughtUp)
        pending_.reset();
    else if (!drag_)
        pending_.reset();  // an undo, another editor: follow it
    emit shownChanged();
    syncField();
}

double StudioParamSlider::shown() const {
    const double v = drag_ ? *drag_ : pending_ ? *pending_ : value_;
    return std::max(lower_, std::min(v, upper_));
}

void StudioParamSlider::dragTo(double v) {
    // A NaN would leave the clamp below as lower_ and an infinity as one of the bounds, so both
    // are dropped here.
    if (!std::isfinite(v)) return;
    drag_ = std::max(lower_, std::min(v, upper_));
    emit shownChanged();
    syncField();
}

void StudioParamSlider::endDrag() {
    if (!drag_) return;
    const double d = *drag_;
    drag_.reset();
    commit(d);
}

void StudioParamSlider::commit(double v) {
    // Set before the callbacks run, so a handler that answers at once through setValue finds it
    // and can clear it.
    pending_ = v;
    emit shownChanged();
    syncField();
    if (onCommit) onCommit(v);
    emit committed(v);
}

void StudioParamSlider::syncField() {
    field_->setValue(shown());
}

}  // namespace velkor::studio
