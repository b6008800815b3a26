#include "velkor/studio/kit/automation_lane.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio::kit {

namespace {

using engine_client::StudioAutoPoint;
using engine_client::StudioAutoTarget;

QColor lane_token(std::string_view name, double opacity = 1) {
    QColor c = theme::studio_token(name);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

QFont lane_font(QFont::Weight weight) {
    QFont f;
    f.setPixelSize(8);
    f.setWeight(weight);
    return f;
}

// Text whose leading edge is at `at`, centred on its y.
void draw_centred_text(QPainter& p, QPointF at, const QString& text, const QFont& font) {
    const QFontMetricsF m(font);
    p.setFont(font);
    p.drawText(QPointF(at.x(), at.y() + (m.ascent() - m.descent()) / 2), text);
}

// A handle drawn into a small image: radius 4 and white for the dragged
// point, radius 3 in the fader-cap colour otherwise, outlined in cyan.
constexpr double kStampHalf = 6;

QImage draw_handle_stamp(bool dragged, qreal dpr) {
    const int side = static_cast<int>(std::ceil(2 * kStampHalf * dpr));
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(lane_token("cyan"), 1));
    p.setBrush(dragged ? QColor(Qt::white) : lane_token("faderCap"));
    const double r = dragged ? 4 : 3;
    p.drawEllipse(QPointF(kStampHalf, kStampHalf), r, r);
    return img;
}

const QImage& handle_stamp(bool dragged, qreal dpr) {
    // Screens have one or two pixel ratios; the last one drawn at is kept.
    thread_local qreal stampDpr = 0;
    thread_local QImage stamps[2];
    if (dpr != stampDpr) {
        stamps[0] = draw_handle_stamp(false, dpr);
        stamps[1] = draw_handle_stamp(true, dpr);
        stampDpr = dpr;
    }
    return stamps[dragged ? 1 : 0];
}

}  // namespace

AutomationLaneScale automation_lane_scale(StudioAutoTarget target) {
    return target == StudioAutoTarget::pan ? AutomationLaneScale{-1, 2}
                                           : AutomationLaneScale{-24, 30};
}

double automation_lane_x(const AutomationLaneFrame& frame, int64_t ticks) {
    return static_cast<double>(ticks - frame.scroll) * frame.pxPerTick;
}

double automation_lane_y(const AutomationLaneFrame& frame, double value) {
    const AutomationLaneScale s = automation_lane_scale(frame.target);
    const double t = std::min((value - s.low) / s.span, 1.0);
    if (t < 0) return frame.rowY + frame.height;
    return frame.rowY + frame.height * (1 - t);
}

const char* automation_lane_hint(StudioAutoTarget target) {
    return target == StudioAutoTarget::pan ? "pan automation, click to add points"
                                           : "volume automation, click to add points";
}

void drawAutomationLane(QPainter& p, const AutomationLaneFrame& f) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);

    p.fillRect(QRectF(0, f.rowY, f.width, f.height), lane_token("panel"));

    QPen dashed(lane_token("stroke"), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setMiterLimit(10);
    dashed.setDashPattern({3, 3});
    dashed.setDashOffset(0);
    p.setPen(dashed);
    p.drawLine(QPointF(0, f.rowY + 0.5), QPointF(f.width, f.rowY + 0.5));

    const double zeroY = automation_lane_y(f, 0);
    p.setPen(QPen(QColor(255, 255, 255, 255 * 5 / 100), 1));
    p.drawLine(QPointF(0, zeroY), QPointF(f.width, zeroY));

    // The list as drawn: only a drag needs a copy, sorted stably by time.
    std::vector<StudioAutoPoint> withDrag;
    std::span<const StudioAutoPoint> points = f.points;
    if (f.dragProvisional) {
        withDrag.reserve(f.points.size() + 1);
        for (const StudioAutoPoint& pt : f.points)
            if (pt.id != f.dragProvisional->id) withDrag.push_back(pt);
        withDrag.push_back(*f.dragProvisional);
        std::stable_sort(withDrag.begin(), withDrag.end(),
                         [](const StudioAutoPoint& a, const StudioAutoPoint& b) {
                             return a.positionTicks < b.positionTicks;
                         });
        points = withDrag;
    }

    if (points.empty()) {
        p.setPen(lane_token("faint"));
        draw_centred_text(p, QPointF(8, f.rowY + f.height * 0.5),
                          QString::fromLatin1(automation_lane_hint(f.target)),
                          lane_font(QFont::DemiBold));
        p.restore();
        return;
    }

    // The curve, in time order, with level runs to both edges.
    QPolygonF curve;
    curve.reserve(static_cast<qsizetype>(points.size()) + 4);
    curve.append(QPointF(0, automation_lane_y(f, points.front().value)));
    for (const StudioAutoPoint& pt : points)
        curve.append(
            QPointF(automation_lane_x(f, pt.positionTicks), automation_lane_y(f, pt.value)));
    curve.append(QPointF(f.width, automation_lane_y(f, points.back().value)));

    // A wide antialiased stroke costs the painter's stroker more than linearly
    // in the length of one polyline: short runs sharing their end points look
    // the same at a fraction of the cost.
    p.setPen(QPen(lane_token("cyan", 0.9), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    constexpr qsizetype kRun = 16;
    for (qsizetype i = 0; i + 1 < curve.size(); i += kRun)
        p.drawPolyline(curve.constData() + i,
                       static_cast<int>(std::min(kRun + 1, curve.size() - i)));

    // The faint tint under the curve: the points run left to right, so it is
    // one polygon closed along the bottom; at 8 % it needs no antialiasing.
    curve.append(QPointF(f.width, f.rowY + f.height));
    curve.append(QPointF(0, f.rowY + f.height));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(lane_token("cyan", 0.08));
    p.drawPolygon(curve);
    p.setRenderHint(QPainter::Antialiasing, true);

    // Handles from two stamps drawn once per pixel ratio.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QImage& plain = handle_stamp(false, dpr);
    const QImage& white = handle_stamp(true, dpr);
    for (const StudioAutoPoint& pt : points) {
        const double x = automation_lane_x(f, pt.positionTicks);
        if (x < -6 || x > f.width + 6) continue;
        const bool dragged = f.dragProvisional && pt.id == f.dragProvisional->id;
        const QPointF centre(x, automation_lane_y(f, pt.value));
        p.drawImage(centre - QPointF(kStampHalf, kStampHalf), dragged ? white : plain);
    }

    p.setPen(lane_token("faint"));
    draw_centred_text(
        p, QPointF(6, f.rowY + 8),
        f.target == StudioAutoTarget::pan ? QStringLiteral("PAN") : QStringLiteral("VOLUME"),
        lane_font(QFont::Bold));
    p.restore();
}

}  // namespace velkor::studio::kit
