/*
 * Carries levels from the GUI side to paint() in two stages. A change calls polish() and update();
 * updatePolish() then copies the current values, and paint() reads only those copies and the
 * item's size. The meter gets its values through property setters, while the scope pulls them from
 * the presenter whose signals it follows.
 */
#include "velkor/studio/record_bar/painted_items.hpp"

namespace velkor::studio {

StudioInputLevelMeterItem::StudioInputLevelMeterItem(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void StudioInputLevelMeterItem::setPeakFraction(double v) {
    if (v == next_.peakFraction) return;
    next_.peakFraction = v;
    moved();
}

void StudioInputLevelMeterItem::setRmsFraction(double v) {
    if (v == next_.rmsFraction) return;
    next_.rmsFraction = v;
    moved();
}

void StudioInputLevelMeterItem::setHold(double v) {
    if (v == next_.hold) return;
    next_.hold = v;
    moved();
}

void StudioInputLevelMeterItem::moved() {
    emit frameChanged();
    polish();
    update();
}

void StudioInputLevelMeterItem::updatePolish() {
    drawn_ = next_;
}

void StudioInputLevelMeterItem::paint(QPainter* p) {
    drawInputLevelMeter(*p, QRectF(0, 0, width(), height()), drawn_);
}

StudioInputScopeItem::StudioInputScopeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void StudioInputScopeItem::setSource(StudioRecordBarPresenter* s) {
    // The old source's links must go first, or its signals would still ask for repaints.
    if (s == source_) return;
    for (auto& l : links_)
        disconnect(l);
    links_.clear();
    source_ = s;
    if (s) {
        links_.push_back(connect(s, &StudioRecordBarPresenter::scopeChanged, this,
                                 &StudioInputScopeItem::moved));
        // The trace's colour follows the meter's presence.
        links_.push_back(connect(s, &StudioRecordBarPresenter::levelsChanged, this, [this] {
            // levelsChanged comes with ordinary meter movement, so this compares with the last
            // copied flag and asks for a repaint only when the activity differs.
            if (source_ && source_->levelFaces().scopeActive != active_) moved();
        }));
    }
    emit sourceChanged();
    moved();
}

void StudioInputScopeItem::moved() {
    ++repaintsAsked_;
    polish();
    update();
}

void StudioInputScopeItem::updatePolish() {
    if (source_) {
        history_ = source_->scope().samples();
        active_ = source_->levelFaces().scopeActive;
    } else {
        // An empty history leaves just the frame, since the trace needs two samples.
        history_.clear();
        active_ = false;
    }
}

void StudioInputScopeItem::paint(QPainter* p) {
    drawInputScope(*p, QRectF(0, 0, width(), height()), history_, active_);
}

}  // namespace velkor::studio
