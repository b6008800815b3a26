/*
 * Paints a waveform pattern as a Qt Quick item, and offers the free functions on section boxes,
 * playhead and mood colour as methods. A resize leads to a polish, which stores the size in frame_
 * and asks for a repaint. The geometry methods keep no state.
 */
#include "velkor/create/waveform_pattern_item.hpp"

#include <QPainter>

#include "velkor/create/section_waveform.hpp"

namespace velkor::create {

WaveformPatternItem::WaveformPatternItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void WaveformPatternItem::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickPaintedItem::geometryChange(next, old);
    // A mere move leaves the picture valid, and several resizes before the next polish end in one
    // repaint.
    if (next.size() != old.size()) polish();
}

void WaveformPatternItem::updatePolish() {
    frame_ = size();
    update();
}

void WaveformPatternItem::paint(QPainter* painter) {
    drawWaveformPattern(*painter, strokeFractions(), frame_.width(), frame_.height());
}

bool SectionWaveformGeometry::drawsBoxes(double duration) const {
    return drawableDuration(duration);
}

double SectionWaveformGeometry::boxX(double start, double end, double duration,
                                     double width) const {
    const auto g = sectionBoxGeometry(start, end, duration, width);
    // 0 stands for no box as well as for a box at the left edge, so x alone does not tell them
    // apart.
    return g ? g->x : 0;
}

double SectionWaveformGeometry::boxWidth(double start, double end, double duration,
                                         double width) const {
    const auto g = sectionBoxGeometry(start, end, duration, width);
    return g ? g->width : 0;
}

bool SectionWaveformGeometry::playheadVisible(double currentTime, bool isPlaying,
                                              double duration) const {
    // The qualifier is needed: the plain name would find this method itself and recurse without
    // end.
    return create::playheadVisible(currentTime, isPlaying, duration);
}

double SectionWaveformGeometry::playheadX(double currentTime, double duration, double width) const {
    return create::playheadX(currentTime, duration, width);
}

QString SectionWaveformGeometry::sectionColor(const QString& mood) const {
    return create::sectionColor(mood);
}

}  // namespace velkor::create
