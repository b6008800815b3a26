#include "velkor/library/dialogs/waveform_draw.hpp"

#include <QPainterPath>

#include <algorithm>

namespace velkor::library {

QColor waveformUnplayedGray() {
    QColor c(Qt::gray);
    c.setAlphaF(0.3f);
    return c;
}

QColor waveformLoadingGray() {
    QColor c(Qt::gray);
    c.setAlphaF(0.1f);
    return c;
}

QRectF compactWaveformBar(int index, int count, float value, const QSizeF& size) {
    const double step = size.width() / std::max(count, 1);
    const double w = std::max(step * 0.6, 1.0);
    const double h = std::max(double(value) * size.height(), 1.0);
    return {step * index, (size.height() - h) / 2, w, h};
}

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
    if (f.background.alpha() > 0) p.fillRect(all, f.background);
    const int n = int(f.samples.size());
    if (n == 0) {
        if (f.loading) {
            QPainterPath box;
            box.addRoundedRect(all, 4, 4);
            p.fillPath(box, waveformLoadingGray());
        }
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
    dim.setAlphaF(f.bar.alphaF() * 0.3f);
    p.fillPath(played, f.bar);
    p.fillPath(rest, dim);
    p.restore();
}

}  // namespace velkor::library
