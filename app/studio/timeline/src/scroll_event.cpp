/*
 * Turns a wheel or touchpad delta into a zoom with Control held, else a pan.
 */
#include "velkor/studio/timeline/scroll_event.hpp"

#include <cmath>

namespace velkor::studio {

StudioScrollEvent scrollEventFor(QPointF pixelDelta, QPoint angleDelta,
                                 Qt::KeyboardModifiers modifiers, double pointerX) {
    const bool hasPixels = !pixelDelta.isNull();
    // Angles come in eighths of a degree: a notch of 120 gives 15, and with Control a zoom of
    // 1.0035^-15, about 0.95.
    const double dx = hasPixels ? pixelDelta.x() : angleDelta.x() / 8.0;
    const double dy = hasPixels ? pixelDelta.y() : angleDelta.y() / 8.0;
    if (modifiers & Qt::ControlModifier)
        return StudioScrollEvent::zoom(std::pow(1.0035, -dy), pointerX);
    if ((modifiers & Qt::ShiftModifier) && dx == 0) return StudioScrollEvent::pan(dy, 0);
    return StudioScrollEvent::pan(dx, dy);
}

}  // namespace velkor::studio
