/*
 * Draws a track's samples as a row of bars in two styles, compact and audio, with the played part
 * set off from the rest. The bar functions compute the geometry, and the draw functions paint a
 * whole frame from it. WaveformLayers keeps a fully played and a fully unplayed image and shows a
 * part of each, so a moving playhead needs no new bars.
 */
#include "velkor/library/dialogs/waveform_draw.hpp"

#include <QPainterPath>

#include <algorithm>

namespace velkor::library::dialogs {

QColor waveformUnplayedGray() {
    QColor c(Qt::gray);
    c.setAlphaF(0.3f);
    return c;
}

// The bar starts at its slot's left edge and takes 60% of it, at least one unit wide and high, so
// silence stays visible. With 10 samples in 100×20, the bar at index 3 with value 0.5 is at x =
// 30, y = 5 and measures 6×10.
QRectF compactWaveformBar(int index, int count, float value, const QSizeF& size) {
    const double step = size.width() / std::max(count, 1);
    const double w = std::max(step * 0.6, 1.0);
    const double h = std::max(double(value) * size.height(), 1.0);
    return {step * index, (size.height() - h) / 2, w, h};
}

// Here the bar sits in the middle of its slot: with 10 samples in 100×40, the first one with value
// 0.5 is at x = 1.5, y = 11 and measures 7×18.
QRectF audioWaveformBar(int index, int count, float value, const QSizeF& size) {
    const double step = size.width() / std::max(count, 1);
    const double w = std::max(step * 0.7, 1.0);
    const double h = std::max(double(value) * size.height() * 0.9, 2.0);
    return {step * index + step / 2 - w / 2, size.height() / 2 - h / 2, w, h};
}

void drawCompactWaveform(QPainter& p, const CompactWaveformFrame& f) {
    const int n = int(f.samples.size());
    if (n == 0 || f.size.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Two paths, one fill each: a strip of a hundred bars costs two fills.
    QPainterPath played, rest;
    // Bars squeezed wider than their slots overlap: union, not holes.
    played.setFillRule(Qt::WindingFill);
    rest.setFillRule(Qt::WindingFill);
    for (int i = 0; i < n; ++i) {
        // A bar counts as played once progress reaches the start of its slot: of 4 bars at 0.5,
        // the first three do. At 0 the first one already does, so a negative progress is needed
        // for none.
        const QRectF r = compactWaveformBar(i, n, f.samples[i], f.size);
        (f.progress >= double(i) / n ? played : rest).addRoundedRect(r, 0.5, 0.5);
    }
    p.fillPath(played, f.accent);
    p.fillPath(rest, waveformUnplayedGray());
    p.restore();
}

void drawAudioWaveform(QPainter& p, const AudioWaveformFrame& f) {
    if (f.size.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF all(QPointF(0, 0), f.size);
    // Painted before the sample count is looked at, so a frame without samples still shows its
    // background.
    if (f.background.alpha() > 0) p.fillRect(all, f.background);
    const int n = int(f.samples.size());
    if (n == 0) {
        p.restore();
        return;
    }
    QPainterPath played, rest;
    played.setFillRule(Qt::WindingFill);
    rest.setFillRule(Qt::WindingFill);
    for (int i = 0; i < n; ++i) {
        const QRectF r = audioWaveformBar(i, n, f.samples[i], f.size);
        const double radius = r.width() / 2;
        (double(i) / n <= f.progress ? played : rest).addRoundedRect(r, radius, radius);
    }
    QColor dim = f.bar;
    // Scales the colour's own alpha, so a bar colour at half opacity dims to 0.15.
    dim.setAlphaF(f.bar.alphaF() * 0.3f);
    p.fillPath(played, f.bar);
    p.fillPath(rest, dim);
    p.restore();
}

// Must use the same test as the two draw functions, or the layers would split at a different bar.
// A count of 0 never reaches the division.
int playedWaveformBars(int count, double progress) {
    int played = 0;
    while (played < count && progress >= double(played) / count)
        ++played;
    return played;
}

namespace {

// Sized in device pixels but painted in logical units: 100×20 at ratio 2 holds 200×40 pixels. The
// fill is needed because a new QImage starts with undefined contents.
QImage waveformLayer(const QSizeF& size, double ratio) {
    QImage img((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::transparent);
    return img;
}

double paintRatio(const QPainter& p) {
    return p.device() ? p.device()->devicePixelRatio() : 1.0;
}

}  // namespace

// Shows the played layer left of the split and the other one right of it. The split lies on a slot
// edge: 10 of 50 bars in a width of 100 put it at 20.
void WaveformLayers::lay(QPainter& p, int played, int count, const QSizeF& size) {
    const double split = size.width() / std::max(count, 1) * played;
    p.save();
    p.setClipRect(QRectF(0, 0, split, size.height()));
    p.drawImage(QPointF(0, 0), played_);
    p.setClipRect(QRectF(split, 0, size.width() - split, size.height()));
    p.drawImage(QPointF(0, 0), rest_);
    p.restore();
}

void WaveformLayers::drawCompact(QPainter& p, const CompactWaveformFrame& f) {
    const int n = int(f.samples.size());
    if (n == 0 || f.size.isEmpty()) return;
    // Progress is left out of the key on purpose: playback moves the split and reuses the images.
    // The pixel ratio is in it, so another screen density draws them anew.
    const Key key{true, f.samples, f.size, f.accent, waveformUnplayedGray(), paintRatio(p)};
    if (!(key == key_)) {
        key_ = key;
        played_ = waveformLayer(f.size, key.ratio);
        rest_ = waveformLayer(f.size, key.ratio);
        QPainter a(&played_), b(&rest_);
        // Progress 1.0 marks each bar as played and -1.0 none, so each layer holds the full row in
        // one colour.
        drawCompactWaveform(a, {f.samples, 1.0, f.accent, f.size});
        drawCompactWaveform(b, {f.samples, -1.0, f.accent, f.size});
        ++layerDraws_;
    }
    lay(p, playedWaveformBars(n, f.progress), n, f.size);
}

void WaveformLayers::drawAudio(QPainter& p, const AudioWaveformFrame& f) {
    const int n = int(f.samples.size());
    if (n == 0 || f.size.isEmpty()) {
        drawAudioWaveform(p, f);  // the background alone
        return;
    }
    // The background goes straight to the target and the layers get a transparent one, so changing
    // it does not redraw them.
    if (f.background.alpha() > 0) p.fillRect(QRectF(QPointF(0, 0), f.size), f.background);
    const Key key{false, f.samples, f.size, f.bar, Qt::transparent, paintRatio(p)};
    if (!(key == key_)) {
        key_ = key;
        played_ = waveformLayer(f.size, key.ratio);
        rest_ = waveformLayer(f.size, key.ratio);
        // Both painters end with this block, before lay() reads the images they paint on.
        QPainter a(&played_), b(&rest_);
        drawAudioWaveform(a, {f.samples, 1.0, f.bar, Qt::transparent, f.size});
        drawAudioWaveform(b, {f.samples, -1.0, f.bar, Qt::transparent, f.size});
        ++layerDraws_;
    }
    lay(p, playedWaveformBars(n, f.progress), n, f.size);
}

}  // namespace velkor::library::dialogs
