/*
 * Paints a small decorative waveform: a faint rounded background with a centred row of gradient
 * bars. The drawing is a free function that works on any painter, and the Qt Quick item merely
 * passes it the shared heights and its current size.
 */
#include "velkor/create/mini_waveform.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace velkor::create {

namespace {
constexpr double kBarWidth = 2;
constexpr double kBarGap = 1.5;
// One gap fewer than there are bars, since gaps lie only between them.
constexpr double kRowWidth = kMiniWaveformBars * kBarWidth + (kMiniWaveformBars - 1) * kBarGap;

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}
}  // namespace

void drawMiniWaveform(QPainter& painter, const std::array<double, kMiniWaveformBars>& heights,
                      QSizeF size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 13));  // black at 5%
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), 6, 6);
    // Negative when the area is narrower than the row; the bars then spill over both sides
    // equally.
    const double left = (size.width() - kRowWidth) / 2;
    const QColor blue = withAlpha(QColor(0x007AFF), 0.6);
    const QColor purple = withAlpha(QColor(0xAF52DE), 0.4);
    for (int i = 0; i < kMiniWaveformBars; ++i) {
        const double h = heights[std::size_t(i)];
        const QRectF bar(left + i * (kBarWidth + kBarGap), (size.height() - h) / 2, kBarWidth, h);
        // Each bar gets its own gradient, so blue sits at the foot and purple at the tip whatever
        // its height.
        QLinearGradient fill(bar.bottomLeft(), bar.topLeft());
        fill.setColorAt(0, blue);
        fill.setColorAt(1, purple);
        painter.setBrush(fill);
        painter.drawRoundedRect(bar, 1, 1);
    }
    painter.restore();
}

MiniWaveformItem::MiniWaveformItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitHeight(32);
    setImplicitWidth(kRowWidth);
}

void MiniWaveformItem::paint(QPainter* painter) {
    // The heights are fixed for the run, so nothing needs copying before a paint.
    drawMiniWaveform(*painter, miniWaveformHeights(), size());
}

}  // namespace velkor::create
