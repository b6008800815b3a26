#include "todays_timeline.hpp"


#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio::timeline_testing {

namespace {

using theme::studio_token;

QPen hairline(const QColor& c) {
    QPen pen(c, 1);
    pen.setCosmetic(true);
    return pen;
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
                    drawClip(p, f, c);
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
        drawTimeline(p, f);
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
