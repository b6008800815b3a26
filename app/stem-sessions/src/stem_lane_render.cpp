/*
 * Paints the level meters and the waveform lanes of the stems. A lane can be drawn straight from
 * its outline, or the outline can be rastered once and that image painted repeatedly with the
 * current progress and dimming. Both ways take their geometry from laneWidths and their shades
 * from the same two opacity functions, so they agree on where the played part ends. Each drawing
 * function restores the painter state it changes.
 */
#include "velkor/stem_sessions/stem_lane_render.hpp"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velkor::stem_sessions {

namespace {

// Scales the alpha the colour already has, so a half-transparent colour at opacity 0.5 ends at a
// quarter.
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

// Maps -60 dB to 0 and full scale to 1, linear in decibels: amplitude 0.1 is -20 dB, so 40/60 or
// about 0.67. The first test also catches NaN and keeps zero away from the logarithm.
double levelMeterFraction(double amplitude) {
    if (!(amplitude > 0)) return 0;
    return std::clamp((20 * std::log10(amplitude) + 60) / 60, 0.0, 1.0);
}

// Left edge of a mark 2 wide, centred on the level but kept inside the bar: at width 100 a
// full-scale peak gives 98, not 99.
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
        // The full bar is clipped instead of drawn shorter, so its rounded left end keeps its
        // shape at low levels.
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

namespace {

// The drawn and the played width; none when nothing is drawn.
struct LaneWidths {
    double drawn = 0;
    double played = 0;
};

// Progress counts along the drawn part, not the whole lane: width 400, widthFraction 0.5 and
// progress 0.25 give 200 drawn and 50 played.
std::optional<LaneWidths> laneWidths(const StemLaneWaveformFrame& frame) {
    const double width = frame.size.width(), height = frame.size.height();
    if (frame.binCount <= 0 || frame.outline.isEmpty() || !(width > 0) || !(height > 0))
        return std::nullopt;
    const double drawn = width * unitClamped(frame.widthFraction);
    if (!(drawn > 0)) return std::nullopt;
    return LaneWidths{drawn, drawn * unitClamped(frame.progress)};
}

void fillLaneOutline(QPainter& painter, const StemLaneWaveformFrame& frame, double drawn,
                     const QRectF& clip, double opacity) {
    const double height = frame.size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The clip is in lane coordinates, so it has to be set before the painter is moved and scaled.
    painter.setClipRect(clip);
    painter.translate(0, height / 2);
    // The outline runs in bins along x and around zero along y. A height of 1 in it becomes 46 in
    // a lane 100 high, which leaves 4 free at the edge.
    painter.scale(drawn / frame.binCount, height * 0.5 * 0.92);
    painter.fillPath(frame.outline, withOpacity(frame.color, opacity));
    painter.restore();
}

}  // namespace

void drawStemLaneWaveform(QPainter& painter, const StemLaneWaveformFrame& frame) {
    const auto widths = laneWidths(frame);
    if (!widths) return;
    const auto [drawn, played] = *widths;
    const double height = frame.size.height();
    // One outline filled twice under complementary clips: the shades meet
    // exactly at the playhead.
    if (played > 0)
        fillLaneOutline(painter, frame, drawn, QRectF(0, 0, played, height),
                        stemLanePlayedOpacity(frame.dimmed));
    if (drawn > played)
        fillLaneOutline(painter, frame, drawn, QRectF(played, 0, drawn - played, height),
                        stemLaneUnplayedOpacity(frame.dimmed));
}

// Rasters at opacity 1 without a played edge, so a change of progress or dimming can reuse the
// image. A new size, widthFraction, colour or outline needs a new one.
QImage rasterStemLaneOutline(const StemLaneWaveformFrame& frame, double devicePixelRatio) {
    const auto widths = laneWidths(frame);
    if (!widths) return {};
    const double dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // Rounded up so that a fractional size doesn't lose its last partial pixel: 101 wide at a
    // ratio of 1.5 takes 152.
    QImage raster(int(std::ceil(frame.size.width() * dpr)),
                  int(std::ceil(frame.size.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, so that fillLaneOutline can work in the same logical units
    // as on screen.
    raster.setDevicePixelRatio(dpr);
    raster.fill(Qt::transparent);
    QPainter p(&raster);
    fillLaneOutline(p, frame, widths->drawn, QRectF(0, 0, widths->drawn, frame.size.height()), 1);
    return raster;
}

void drawStemLaneWaveformRaster(QPainter& painter, const QImage& raster,
                                const StemLaneWaveformFrame& frame) {
    const auto widths = laneWidths(frame);
    if (!widths || raster.isNull()) return;
    const auto [drawn, played] = *widths;
    const double height = frame.size.height();
    auto blit = [&](const QRectF& clip, double opacity) {
        painter.save();
        painter.setClipRect(clip);
        // Multiplied into the painter's own opacity, so a lane painted inside a faded parent stays
        // faded.
        painter.setOpacity(painter.opacity() * opacity);
        painter.drawImage(QPointF(0, 0), raster);
        painter.restore();
    };
    if (played > 0) blit(QRectF(0, 0, played, height), stemLanePlayedOpacity(frame.dimmed));
    if (drawn > played)
        blit(QRectF(played, 0, drawn - played, height), stemLaneUnplayedOpacity(frame.dimmed));
}

}  // namespace velkor::stem_sessions
