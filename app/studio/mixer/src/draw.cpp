#include "velkor/studio/mixer/draw.hpp"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velkor/studio/mixer/controls.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

using theme::studio_token;

namespace {

QColor with_alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

}  // namespace

void drawKnob(QPainter& p, const QRectF& dial, double arcFraction, double pointerDegrees,
              const QColor& accent) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = dial.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(studio_token("stroke"), 1));
    p.setBrush(studio_token("panelHi"));
    p.drawEllipse(disc);
    if (arcFraction > 0) {
        QPen arc(accent, 2.5);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        p.setBrush(Qt::NoBrush);
        // Qt counts angles counter-clockwise in sixteenths; ours run clockwise.
        p.drawArc(disc, static_cast<int>(std::lround(-135 * 16.0)),
                  static_cast<int>(std::lround(-arcFraction * 360 * 16.0)));
    }
    QPen pointer(studio_token("text"), 1.5);
    pointer.setCapStyle(Qt::FlatCap);
    p.setPen(pointer);
    const double length = dial.width() / 2 - 4;
    const double a = pointerDegrees * std::numbers::pi / 180;
    const QPointF c = dial.center();
    p.drawLine(c, c + QPointF(std::cos(a) * length, std::sin(a) * length));
    p.restore();
}

void drawFader(QPainter& p, const QRectF& track, double shownDB, const QColor& accent) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double h = track.height();
    const double cx = track.center().x();
    p.setPen(Qt::NoPen);
    p.setBrush(studio_token("stroke"));
    p.drawRoundedRect(QRectF(cx - 2, track.top(), 4, h), 2, 2);
    p.setBrush(with_alpha(studio_token("dim"), 0.5));
    p.drawRect(QRectF(cx - 8, track.top() + studio_fader_zero_mark_top(h), 16, 1));
    const QRectF thumb(cx - 10, track.top() + studio_fader_thumb_top(shownDB, h), 20,
                       kFaderThumbHeight);
    // The shadow: black at 40 % blurred over 2 points, 1 point down.
    for (int i = 2; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 40 * (3 - i)));
        p.drawRoundedRect(thumb.translated(0, 1).adjusted(-i, -i, i, i), 3 + i, 3 + i);
    }
    p.setBrush(QColor(0, 0, 0, 102));
    p.drawRoundedRect(thumb.translated(0, 1), 3, 3);
    p.setBrush(accent);
    p.drawRoundedRect(thumb, 3, 3);
    p.setBrush(with_alpha(studio_token("bg"), 0.4));
    p.drawRect(QRectF(thumb.left(), thumb.center().y() - 0.5, thumb.width(), 1));
    p.restore();
}

void drawMeterBar(QPainter& p, const QRectF& bar, double peakDB, double rmsDB) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(bar, 3, 3);
    p.setClipPath(clip);
    p.fillRect(bar, studio_token("bg"));
    const double fill = std::max(0.0, studio_meter_fraction(rmsDB) * bar.height());
    if (fill > 0) {
        const QRectF body(bar.left(), bar.bottom() - fill, bar.width(), fill);
        // Stretched over the fill, not the bar: a short fill shows the whole gradient.
        QLinearGradient g(body.bottomLeft(), body.topLeft());
        g.setColorAt(0, studio_token("good"));
        g.setColorAt(0.7, studio_token("good"));
        g.setColorAt(0.88, studio_token("warn"));
        g.setColorAt(1.0, studio_token("bad"));
        p.fillRect(body, g);
    }
    if (peakDB > -60) {
        const double level = bar.bottom() - studio_meter_fraction(peakDB) * bar.height();
        p.fillRect(QRectF(bar.left(), level - 0.75, bar.width(), 1.5), Qt::white);
    }
    p.restore();
}

void drawEqMini(QPainter& p, const QRectF& area, const StudioEqMini& eq) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(area, 5, 5);
    p.setClipPath(clip);
    p.fillRect(area, studio_token("bg"));
    p.translate(area.topLeft());
    const double w = area.width();
    const double h = area.height();
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
    const auto bands = eq.effectiveBands();
    p.setPen(QPen(with_alpha(studio_token("cyan"), 0.9), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(eq.curvePath(bands, w, h));
    p.setPen(QPen(QColor(255, 255, 255, 179), 1));
    for (const auto& b : bands) {
        p.setBrush(std::abs(b.gainDB) < 0.1 ? studio_token("faderCap") : studio_token("cyan"));
        p.drawEllipse(QPointF(eq.xOf(b.freqHz, w), eq.yOf(b.gainDB, h)), 3.5, 3.5);
    }
    p.restore();
}

}  // namespace velkor::studio
