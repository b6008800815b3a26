#include "velkor/stem_sessions/stem_lane_render.hpp"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velkor::stem_sessions {

namespace {

QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// Not positive (or NaN) → 0, above 1 → 1.
double unitClamped(double v) {
    if (!(v > 0)) return 0;
    return std::min(v, 1.0);
}

}  // namespace

double levelMeterFraction(double amplitude) {
    if (!(amplitude > 0)) return 0;
    return std::clamp((20 * std::log10(amplitude) + 60) / 60, 0.0, 1.0);
}

double levelMeterPeakX(double peak, double width) {
    const double w = std::max(width, 1.0);
    return std::min(w - 2, std::max(0.0, levelMeterFraction(peak) * w - 1));
}

void drawLevelMeter(QPainter& painter, const LevelMeterFrame& frame) {
    const double w = std::max(frame.size.width(), 1.0);
    const double h = frame.size.height();
    if (!(h > 0)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const QRectF full(0, 0, w, h);
    const double radius = h / 2;
    painter.setBrush(withOpacity(frame.colors.track, 0.15));
    painter.drawRoundedRect(full, radius, radius);

    // The colour belongs to the position along the bar, not to the level.
    const double lit = levelMeterFraction(frame.rms) * w;
    if (lit > 0) {
        QLinearGradient gradient(0, 0, w, 0);
        gradient.setColorAt(0, withOpacity(frame.colors.blue, 0.85));
        gradient.setColorAt(0.5, frame.colors.purple);
        gradient.setColorAt(1, frame.colors.pink);
        painter.save();
        painter.setClipRect(QRectF(0, 0, lit, h));
        painter.setBrush(gradient);
        painter.drawRoundedRect(full, radius, radius);
        painter.restore();
    }

    if (frame.peak > 0) {
        painter.setBrush(frame.peak >= 1 ? frame.colors.red
                                         : withOpacity(frame.colors.primary, 0.55));
        painter.drawRoundedRect(QRectF(levelMeterPeakX(frame.peak, w), 0, 2, h), 1, 1);
    }
    painter.restore();
}

double stemLanePlayedOpacity(bool dimmed) {
    return dimmed ? 0.28 : 0.75;
}

double stemLaneUnplayedOpacity(bool dimmed) {
    return dimmed ? 0.14 : 0.28;
}

void drawStemLaneWaveform(QPainter& painter, const StemLaneWaveformFrame& frame) {
    const double width = frame.size.width(), height = frame.size.height();
    if (frame.binCount <= 0 || frame.outline.isEmpty() || !(width > 0) || !(height > 0)) return;
    const double drawn = width * unitClamped(frame.widthFraction);
    if (!(drawn > 0)) return;
    const double played = drawn * unitClamped(frame.progress);
    const double yScale = height * 0.5 * 0.92;
    // One outline filled twice under complementary clips: the shades meet
    // exactly at the playhead.
    auto fill = [&](const QRectF& clip, double opacity) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setClipRect(clip);
        painter.translate(0, height / 2);
        painter.scale(drawn / frame.binCount, yScale);
        painter.fillPath(frame.outline, withOpacity(frame.color, opacity));
        painter.restore();
    };
    if (played > 0) fill(QRectF(0, 0, played, height), stemLanePlayedOpacity(frame.dimmed));
    if (drawn > played)
        fill(QRectF(played, 0, drawn - played, height), stemLaneUnplayedOpacity(frame.dimmed));
}

}  // namespace velkor::stem_sessions
