#include "todays_timeline.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>

#include <algorithm>

#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio::timeline_testing {

namespace {

using theme::studio_mixed;
using theme::studio_rgb;
using theme::studio_token;

QColor with_alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(std::clamp(a, 0.0, 1.0) * c.alphaF()));
    return c;
}
QPen hairline(const QColor& c) {
    QPen pen(c, 1);
    pen.setCosmetic(true);
    return pen;
}
QColor white(double a) {
    return with_alpha(QColor(255, 255, 255), a);
}
QColor black(double a) {
    return with_alpha(QColor(0, 0, 0), a);
}
QFont ui_font(double pixels, QFont::Weight weight) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    f.setWeight(weight);
    return f;
}
void text_at(QPainter& p, const QString& s, double x, double y, const QFont& font,
             const QColor& c) {
    p.setFont(font);
    p.setPen(c);
    const QFontMetricsF m(font);
    p.drawText(QPointF(x, y + (m.ascent() - m.descent()) / 2), s);
}
void text_centred(QPainter& p, const QString& s, QPointF centre, const QFont& font,
                  const QColor& c) {
    const QFontMetricsF m(font);
    text_at(p, s, centre.x() - m.horizontalAdvance(s) / 2, centre.y(), font, c);
}
QLinearGradient shimmer_fill(const QRectF& r, double phase) {
    QLinearGradient g(QPointF(r.left() - phase * r.width(), r.top()),
                      QPointF(r.right() + (1 - phase) * r.width(), r.bottom()));
    for (const auto& stop : theme::kStudioGradientStops)
        g.setColorAt(stop.location, studio_rgb(stop.rgb));
    return g;
}
double still_or(const TimelineFrame& f) {
    return f.reduceMotion ? 0.5 : f.shimmerPhase;
}

void clip(QPainter& p, const TimelineFrame& f, const TimelineClipDraw& d) {
    const QRectF r = d.frame;
    const auto& c = d.clip;
    const uint32_t hex = d.stemHex;
    QPainterPath body;
    body.addRoundedRect(r, 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(studio_mixed(hex, 0x12121C, 0.16));
    p.drawPath(body);
    p.save();
    p.setClipPath(body, Qt::IntersectClip);
    if (c.isMidi)
        drawMidiNotes(p, d.notes, r, hex, d.provisional);
    else
        drawWaveform(p, d.waveform, r, hex, d.provisional);
    p.setPen(Qt::NoPen);
    if (c.fadeInTicks > 0) {
        const double w = std::min(r.width(), static_cast<double>(c.fadeInTicks) * f.pxPerTick);
        QLinearGradient g(r.left(), 0, r.left() + w, 0);
        g.setColorAt(0, black(0.55));
        g.setColorAt(1, black(0));
        p.setBrush(g);
        p.drawRect(QRectF(r.left(), r.top(), w, r.height()));
    }
    if (c.fadeOutTicks > 0) {
        const double w = std::min(r.width(), static_cast<double>(c.fadeOutTicks) * f.pxPerTick);
        QLinearGradient g(r.right() - w, 0, r.right(), 0);
        g.setColorAt(0, black(0));
        g.setColorAt(1, black(0.55));
        p.setBrush(g);
        p.drawRect(QRectF(r.right() - w, r.top(), w, r.height()));
    }
    p.restore();
    const QColor stem = studio_rgb(hex);
    p.setBrush(Qt::NoBrush);
    p.setPen(hairline(with_alpha(stem, d.provisional ? 0.80 : 0.45)));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (d.selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.06));
        p.drawPath(body);
        p.setBrush(Qt::NoBrush);
        p.setPen(hairline(white(0.85)));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 5, 5);
        p.setBrush(white(0.90));
        p.setPen(hairline(studio_token("bg")));
        const double inX = r.left() + static_cast<double>(c.fadeInTicks) * f.pxPerTick - 3.5;
        const double outX = r.right() - static_cast<double>(c.fadeOutTicks) * f.pxPerTick - 3.5;
        p.drawEllipse(QRectF(inX, r.top() + 1, 7, 7));
        p.drawEllipse(QRectF(outX, r.top() + 1, 7, 7));
    }
    if (r.width() > 40)
        text_at(p, QString::fromStdString(c.name), r.left() + 7, r.top() + 7,
                ui_font(9, QFont::Bold), studio_mixed(0xFFFFFF, hex, 0.2));
    if (c.generative && r.width() > 64) {
        const QRectF badge(r.right() - 26, r.top() + 3, 20, 11);
        p.setPen(Qt::NoPen);
        p.setBrush(shimmer_fill(badge, still_or(f)));
        p.drawRoundedRect(badge, 5.5, 5.5);
        text_centred(p, QStringLiteral("AI"), badge.center(), ui_font(7, QFont::Black),
                     QColor(255, 255, 255));
    }
    if (c.muted) {
        p.setPen(Qt::NoPen);
        p.setBrush(with_alpha(studio_token("bg"), 0.5));
        p.drawPath(body);
    }
}

void rows(QPainter& p, const TimelineFrame& f) {
    const double width = f.size.width();
    for (const auto& row : f.rows) {
        switch (row.kind) {
            case TimelineRowDraw::Kind::track:
                p.setPen(hairline(studio_token("strokeSoft")));
                p.drawLine(QPointF(0, row.top + row.height - 0.5),
                           QPointF(width, row.top + row.height - 0.5));
                for (const auto& c : row.clips)
                    clip(p, f, c);
                break;
            case TimelineRowDraw::Kind::takeLane:
                drawTakeLane(p, f, row);
                break;
            case TimelineRowDraw::Kind::automation:
                drawAutomationRow(p, f, row);
                break;
        }
    }
}

}  // namespace

void drawTimelineToday(QPainter& p, const TimelineFrame& f) {
    const QRectF all(QPointF(0, 0), f.size);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(all, studio_token("bg"));
    if (f.loading) {
        text_centred(p, QStringLiteral("Loading project"), all.center(),
                     ui_font(12, QFont::Normal), studio_token("dim"));
        return;
    }
    p.save();
    p.setClipRect(
        QRectF(0, kTimelineHeaderBand, f.size.width(), f.size.height() - kTimelineHeaderBand),
        Qt::ReplaceClip);
    drawGrid(p, f);
    rows(p, f);
    drawRevise(p, f);
    drawRubberBand(p, f);
    p.restore();
    drawRuler(p, f);
    drawLoopStrip(p, f);
    drawPlayhead(p, f);
}

}  // namespace velkor::studio::timeline_testing
