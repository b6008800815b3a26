#pragma once
// What a wheel or trackpad event over a studio canvas asks for: a pan by
// points or a zoom about a canvas x. Pure.

#include <QPoint>
#include <QPointF>
#include <Qt>

namespace velkor::studio {

struct StudioScrollEvent {
    enum class Kind { pan, zoom };
    Kind kind = Kind::pan;
    double dx = 0;  // pan: points as reported, horizontal and vertical
    double dy = 0;
    double factor = 1;  // zoom: multiplies the scale, keeping canvas x `atX`
    double atX = 0;
    bool operator==(const StudioScrollEvent&) const = default;

    static StudioScrollEvent pan(double dx, double dy) { return {Kind::pan, dx, dy, 1, 0}; }
    static StudioScrollEvent zoom(double factor, double atX) {
        return {Kind::zoom, 0, 0, factor, atX};
    }
};

// The pixel delta when the device reports one, else the angle delta / 8
// (points). Ctrl zooms by 1.0035^−dy at `pointerX`; Shift with dx exactly 0
// turns a vertical wheel into a horizontal pan.
StudioScrollEvent scrollEventFor(QPointF pixelDelta, QPoint angleDelta,
                                 Qt::KeyboardModifiers modifiers, double pointerX);

}  // namespace velkor::studio
