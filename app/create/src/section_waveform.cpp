/*
 * Holds the geometry and painting for a waveform strip with section boxes and a playhead. Times
 * become x positions by scaling with the area width over the duration, and drawableDuration guards
 * those divisions. The stroke pattern is decorative: its heights are random fractions made once
 * per process, not taken from audio.
 */
#include "velkor/create/section_waveform.hpp"

#include <QColor>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>

namespace velkor::create {

// Rejects zero, negatives, NaN and infinity, so callers can divide by a duration that passes.
bool drawableDuration(double duration) {
    return std::isfinite(duration) && duration > 0;
}

// With a total of 120 s and a width of 400, a section from 30 to 60 gets x = 100 and width 100. An
// end before the start gives width 0, and non-finite results give no box.
std::optional<BoxGeometry> sectionBoxGeometry(double start, double end, double totalDuration,
                                              double areaWidth) {
    if (!drawableDuration(totalDuration)) return std::nullopt;
    const double x = areaWidth * start / totalDuration;
    const double w = areaWidth * (end - start) / totalDuration;
    if (!std::isfinite(x) || !std::isfinite(w)) return std::nullopt;
    return BoxGeometry{x, std::max(0.0, w)};
}

// At time 0 the playhead shows just while playing.
bool playheadVisible(double currentTime, bool isPlaying, double duration) {
    return drawableDuration(duration) && (currentTime > 0 || isPlaying);
}

double playheadX(double currentTime, double duration, double areaWidth) {
    if (!drawableDuration(duration) || !std::isfinite(currentTime)) return 0;
    return areaWidth * currentTime / duration;
}

QString sectionColor(const QString& mood) {
    if (mood == QLatin1String("intro") || mood == QLatin1String("outro"))
        return QStringLiteral("purple");
    if (mood == QLatin1String("verse")) return QStringLiteral("blue");
    if (mood == QLatin1String("hook")) return QStringLiteral("orange");
    if (mood == QLatin1String("bridge")) return QStringLiteral("green");
    return QStringLiteral("gray");
}

const std::array<double, kStrokeFractionCount>& strokeFractions() {
    // A function-local static: made once, safely under concurrent first calls.
    static const std::array<double, kStrokeFractionCount> fractions = [] {
        std::array<double, kStrokeFractionCount> f{};
        for (double& v : f)
            v = 0.25 + 0.75 * QRandomGenerator::system()->generateDouble();
        return f;
    }();
    return fractions;
}

// Width 10 gives 3 strokes; anything under 3 gives none.
int strokeCount(double width) {
    if (!std::isfinite(width) || width < 3) return 0;
    return static_cast<int>(std::floor(width / 3));
}

void drawWaveformPattern(QPainter& painter,
                         const std::array<double, kStrokeFractionCount>& fractions, double width,
                         double height) {
    const int n = strokeCount(width);
    // Written as !(height > 0) so that NaN is refused as well.
    if (n == 0 || !(height > 0)) return;
    painter.save();
    painter.setClipRect(QRectF(0, 0, width, height));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    QColor blue(0x00, 0x7A, 0xFF);
    blue.setAlphaF(0.3);
    painter.setBrush(blue);
    // Strokes are 2 wide and 4 apart, but counted at one per 3 units, so long rows overrun the
    // area and are centred and clipped. Width 300 gives 100 strokes, a row of 398 and left = -49.
    const double rowWidth = 4.0 * n - 2;
    const double left = (width - rowWidth) / 2;
    for (int i = 0; i < n; ++i) {
        const double h =
            fractions[static_cast<std::size_t>(i) % kStrokeFractionCount] * height * 0.8;
        const double x = left + 4.0 * i;
        // Skips strokes wholly outside the clip; at width 300 the first one drawn is i = 12, at x
        // = -1.
        if (x + 2 < 0 || x > width) continue;
        painter.drawRoundedRect(QRectF(x, (height - h) / 2, 2, h), 1, 1);
    }
    painter.restore();
}

}  // namespace velkor::create
