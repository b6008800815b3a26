/*
 * Quick items that paint the mixer's knobs, faders, meters, equalizer graphs and icons through
 * shared drawing functions. A setter given a new value stores it, signals the change and calls
 * update, which schedules a later paint. The knob and fader items hold a control object instead
 * and repaint on its signals. The equalizer item also passes drags to its graph object and emits
 * committed when one ends.
 */
#include "velkor/studio/mixer/painted_items.hpp"

#include <QPainter>

#include "velkor/studio/mixer/draw.hpp"
#include "velkor/theme/studio_icons.hpp"

namespace velkor::studio {

StudioKnobDial::StudioKnobDial(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void StudioKnobDial::setKnob(StudioKnob* k) {
    if (k == knob_) return;
    // Otherwise the old knob would go on triggering repaints of an item that no longer shows it.
    if (knob_) disconnect(knob_, nullptr, this, nullptr);
    knob_ = k;
    if (k) {
        connect(k, &StudioKnob::shownChanged, this, [this] { update(); });
        connect(k, &StudioKnob::accentChanged, this, [this] { update(); });
    }
    emit knobChanged();
    update();
}

void StudioKnobDial::paint(QPainter* p) {
    if (!knob_) return;
    // The dial is the largest centred square: a 60 by 40 item gets a 40 pixel dial starting at x =
    // 10.
    const double side = std::min(width(), height());
    const QRectF dial((width() - side) / 2, (height() - side) / 2, side, side);
    drawKnob(*p, dial, knob_->arcFraction(), knob_->pointerDegrees(), knob_->accent());
}

StudioFaderTrack::StudioFaderTrack(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void StudioFaderTrack::setFader(StudioFaderControl* f) {
    if (f == fader_) return;
    if (fader_) disconnect(fader_, nullptr, this, nullptr);
    fader_ = f;
    if (f) {
        connect(f, &StudioFaderControl::shownChanged, this, [this] { update(); });
        connect(f, &StudioFaderControl::accentChanged, this, [this] { update(); });
    }
    emit faderChanged();
    // Needed for a null fader too: paint then draws nothing, which clears the old picture.
    update();
}

void StudioFaderTrack::paint(QPainter* p) {
    if (!fader_) return;
    drawFader(*p, QRectF(0, 0, width(), height()), fader_->shownDB(), fader_->accent());
}

StudioMeterBarCanvas::StudioMeterBarCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void StudioMeterBarCanvas::setPeakDB(double v) {
    if (v == peakDB_) return;
    peakDB_ = v;
    emit levelsChanged();
    update();
}

void StudioMeterBarCanvas::setRmsDB(double v) {
    if (v == rmsDB_) return;
    rmsDB_ = v;
    emit levelsChanged();
    update();
}

void StudioMeterBarCanvas::paint(QPainter* p) {
    drawMeterBar(*p, QRectF(0, 0, width(), height()), peakDB_, rmsDB_);
}

StudioEqMiniCanvas::StudioEqMiniCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

QVariantList StudioEqMiniCanvas::bandList() const {
    // These four keys are the ones setBandList reads and eq_list in the strips model writes, so
    // they must change together.
    QVariantList out;
    for (const auto& b : eq_.bands)
        out.append(QVariantMap{{QStringLiteral("index"), b.index},
                               {QStringLiteral("freqHz"), b.freqHz},
                               {QStringLiteral("gainDB"), b.gainDB},
                               {QStringLiteral("q"), b.q}});
    return out;
}

void StudioEqMiniCanvas::setBandList(const QVariantList& list) {
    std::vector<StudioEqBand> bands;
    for (const auto& v : list) {
        const QVariantMap m = v.toMap();
        // A missing key reads as 0, except q, which defaults to 1.
        bands.push_back({m.value(QStringLiteral("index")).toInt(),
                         m.value(QStringLiteral("freqHz")).toDouble(),
                         m.value(QStringLiteral("gainDB")).toDouble(),
                         m.value(QStringLiteral("q"), 1.0).toDouble()});
    }
    setBands(std::move(bands));
}

void StudioEqMiniCanvas::setBands(std::vector<StudioEqBand> bands) {
    // The strips model builds a new list on each read, so equal contents are common and must not
    // cause a repaint.
    if (bands == eq_.bands) return;
    // A drag in progress survives this, since only the bands are replaced; its index is checked
    // against the new list when used.
    eq_.bands = std::move(bands);
    emit bandsChanged();
    update();
}

void StudioEqMiniCanvas::paint(QPainter* p) {
    drawEqMini(*p, QRectF(0, 0, width(), height()), eq_);
}

void StudioEqMiniCanvas::dragChanged(double startX, double startY, double x, double y) {
    // The start point comes with each call but counts only in the first one, when the band is
    // picked.
    eq_.dragChanged(QPointF(startX, startY), QPointF(x, y), width(), height());
    emit draggingChanged();
    update();
}

void StudioEqMiniCanvas::dragEnded() {
    // Ending the drag first means that listeners of draggingChanged already find it over.
    // committed follows last, and only if a drag was in progress.
    const auto c = eq_.dragEnded();
    emit draggingChanged();
    update();
    if (c) emit committed(c->index, c->freqHz, c->gainDB, c->q);
}

void StudioEqMiniCanvas::cancelDrag() {
    // No committed signal follows, so a cancelled drag leaves the track's equalizer as it was.
    eq_.cancelDrag();
    emit draggingChanged();
    update();
}

StudioMixerSymbol::StudioMixerSymbol(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void StudioMixerSymbol::setName(const QString& n) {
    if (n == name_) return;
    name_ = n;
    emit looksChanged();
    update();
}

void StudioMixerSymbol::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    emit looksChanged();
    update();
}

void StudioMixerSymbol::setSize(double s) {
    if (s == size_) return;
    size_ = s;
    emit looksChanged();
    update();
}

void StudioMixerSymbol::setWeight(double w) {
    if (w == weight_) return;
    weight_ = w;
    emit looksChanged();
    update();
}

void StudioMixerSymbol::paint(QPainter* p) {
    // Centred on the item but not limited by it: size 16 in a 24 by 24 item starts at 4, 4, while
    // a larger size reaches past the edges.
    const QRectF square(width() / 2 - size_ / 2, height() / 2 - size_ / 2, size_, size_);
    theme::drawStudioIcon(*p, name_, color_, square, weight_);
}

}  // namespace velkor::studio
