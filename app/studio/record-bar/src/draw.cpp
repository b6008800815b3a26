/*
 * Paints the input level meter and the input scope with a caller's QPainter, taking colours from
 * the theme tokens and keeping no state between calls. Each public drawing function saves the
 * painter on entry and restores it on exit, and passes incoming levels through one clamp. The
 * scope's frame and its trace are separate steps, the first calling the second inside a clip.
 */
#include "velkor/studio/record_bar/draw.hpp"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "velkor/studio/record_bar/input_meter.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

using theme::studio_token;

namespace {

// NaN and minus infinity become 0 and plus infinity becomes 1, so no non-finite coordinate reaches
// a path.
double finite_fraction(double v) {
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : (v > 0 ? 1.0 : 0.0);
}

void fill_bar(QPainter& p, const QRectF& r, const QBrush& brush) {
    if (r.width() <= 0) return;
    QPainterPath path;
    path.addRoundedRect(r, 3, 3);
    p.fillPath(path, brush);
}

}  // namespace

// The stops are spread over x0 to x1. The meter passes the end of the lit part, so at width 200
// and fraction 0.5 the whole gradient fits in 100.
QLinearGradient studio_meter_gradient(double x0, double x1) {
    QLinearGradient g(QPointF(x0, 0), QPointF(x1, 0));
    for (const auto& s : StudioMeterScale::kStops)
        g.setColorAt(s.location, studio_token(s.token));
    return g;
}

void drawInputLevelMeter(QPainter& p, const QRectF& b, const StudioInputLevelFrame& f) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const double w = b.width();
    fill_bar(p, b, studio_token("clipBase"));
    const double rmsW = std::max(0.0, w * finite_fraction(f.rmsFraction));
    const double peakW = std::max(0.0, w * finite_fraction(f.peakFraction));
    if (rmsW > 0) {
        p.setOpacity(0.55);
        fill_bar(p, QRectF(b.left(), b.top(), rmsW, b.height()),
                 studio_meter_gradient(b.left(), b.left() + rmsW));
        p.setOpacity(1.0);
    }
    if (peakW > 0)
        fill_bar(p, QRectF(b.left(), b.top(), peakW, b.height()),
                 studio_meter_gradient(b.left(), b.left() + peakW));
    const double hold = finite_fraction(f.hold);
    // With width 200 and hold 0.5 the mark spans 99 to 101; a hold of 0.01 or less draws none.
    if (hold > 0.01) {
        QColor mark = studio_token("text");
        mark.setAlphaF(0.8);
        // Centred on the hold position: at full scale it reaches a point past the end.
        p.fillRect(QRectF(b.left() + std::max(0.0, w * hold - 1), b.top(), 2, b.height()), mark);
    }
    p.restore();
}

void drawInputScope(QPainter& p, const QRectF& b, const std::vector<double>& h, bool active) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath frame;
    // The half-unit inset keeps the one-wide stroke inside b.
    frame.addRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.fillPath(frame, studio_token("clipBase"));
    p.setClipPath(frame);
    drawInputScopeTrace(p, b, h, active);
    // Clipping ends before the stroke, or its outer half would be cut off.
    p.setClipping(false);
    p.setPen(QPen(studio_token("stroke"), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
    p.restore();
}

void drawInputScopeTrace(QPainter& p, const QRectF& b, const std::vector<double>& h, bool active) {
    const size_t n = h.size();
    // Two samples are the least that give a step; one would divide by zero.
    if (n < 2) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const double mid = b.top() + b.height() * 0.5;
    const double amplitude = b.height() * 0.5 - 1;
    const double step = b.width() / double(n - 1);
    auto at = [&](size_t i) { return finite_fraction(h[i]); };
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(b.left(), mid - amplitude * at(0));
    for (size_t i = 1; i < n; ++i)
        path.lineTo(b.left() + double(i) * step, mid - amplitude * at(i));
    // Returns along the mirrored lower edge. At height 40 a sample of 0.5 spans 10.5 to 29.5.
    for (size_t i = n; i-- > 0;)
        path.lineTo(b.left() + double(i) * step, mid + amplitude * at(i));
    path.closeSubpath();
    QColor fill = studio_token(active ? "bad" : "faint");
    fill.setAlphaF(0.85);
    p.fillPath(path, fill);
    QColor line = studio_token("stroke");
    line.setAlphaF(0.6);
    p.setPen(QPen(line, 1));
    p.drawLine(QPointF(b.left(), mid), QPointF(b.right(), mid));
    p.restore();
}

}  // namespace velkor::studio
