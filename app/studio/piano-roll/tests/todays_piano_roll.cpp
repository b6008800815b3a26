// Today's drawing of the note grid, kept as it was, as the reference the
// drawing is held to pixel for pixel: each note's shape added point by
// point, in the notes' order.
#include "todays_piano_roll.hpp"

#include <QFont>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <set>

#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio::roll_testing {

namespace {

using theme::studio_token;

QColor with_alpha(QColor c, double a) {
    // Replaces the colour's own alpha rather than multiplying it.
    c.setAlphaF(static_cast<float>(a));
    return c;
}
QColor white(double a) {
    return with_alpha(Qt::white, a);
}
QColor black(double a) {
    return with_alpha(Qt::black, a);
}

QColor clip_colour(engine_client::StudioStemKind k) {
    using K = engine_client::StudioStemKind;
    switch (k) {
        case K::vocals:
            return studio_token("stemVocals");
        case K::drums:
            return studio_token("stemDrums");
        case K::bass:
            return studio_token("stemBass");
        case K::other:
            return studio_token("stemOther");
        case K::imported:
            return studio_token("stemImported");
    }
    // Reached when the value matches none of the enumerators; it is drawn like `other`.
    return studio_token("stemOther");
}

QFont ui_font(double size, QFont::Weight weight) {
    QFont f;
    // Pixel sizes are whole numbers and must be above zero, hence the rounding and the floor of 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setWeight(weight);
    return f;
}

bool is_black_key(int pitch) {
    // Pitch 0 is a C, so the remainder counts semitones above C: 61 % 12 = 1 is a C sharp, a black
    // key.
    switch (pitch % 12) {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

// A rounded rectangle as straight segments, three per quarter turn: at these
// few points of radius it looks the same as the curve and costs far less to
// fill and stroke thousands of times a frame.
void add_rounded(QPainterPath& path, const QRectF& r, double radius) {
    // Half the shorter side is the most a corner can take before opposite corners cross: a note 3
    // wide asked for radius 2 gets 1.5. Nothing left to round, as with rows of no height, falls
    // back to a plain rectangle.
    const double rad = std::min({radius, r.width() / 2, r.height() / 2});
    if (rad <= 0) {
        path.addRect(r);
        return;
    }
    // Cosine and sine of 0, 30, 60 and 90 degrees, the four points of one quarter turn.
    static constexpr double kCos[] = {1, 0.8660254037844387, 0.5, 0};
    static constexpr double kSin[] = {0, 0.5, 0.8660254037844387, 1};
    // Corner centres in the order the quarters visit them: bottom right, bottom left, top left,
    // top right. With y growing downwards, quarter 0 has both offsets positive and so belongs to
    // the bottom right; reordering these would twist the outline.
    const double cx[] = {r.right() - rad, r.left() + rad, r.left() + rad, r.right() - rad};
    const double cy[] = {r.bottom() - rad, r.bottom() - rad, r.top() + rad, r.top() + rad};
    bool first = true;
    for (int q = 0; q < 4; ++q)
        for (int i = 0; i < 4; ++i) {
            // Quarter q turns from angle q × 90°: (cos, sin) rotated.
            double dx = kCos[i];
            double dy = kSin[i];
            // Each pass turns the offset by 90 degrees, (x, y) to (-y, x). For q = 2 the point (1,
            // 0) becomes (0, 1) and then (-1, 0), the left side of the top left corner.
            for (int t = 0; t < q; ++t) {
                const double ndx = -dy;
                dy = dx;
                dx = ndx;
            }
            const QPointF pt(cx[q] + dx * rad, cy[q] + dy * rad);
            if (first) {
                path.moveTo(pt);
                first = false;
            } else {
                // The straight sides need no code of their own: the last point of one quarter and
                // the first of the next share a direction, so the line between them is the side.
                path.lineTo(pt);
            }
        }
    path.closeSubpath();
}

// A small round head as an octagon.
void add_dot(QPainterPath& path, QPointF c, double radius) {
    // Cosine of 45 degrees. The path starts at the point for index 0, so the loop adds the other
    // seven.
    static constexpr double k = 0.7071067811865476;
    const double xs[] = {1, k, 0, -k, -1, -k, 0, k};
    const double ys[] = {0, k, 1, k, 0, -k, -1, -k};
    path.moveTo(c.x() + radius, c.y());
    for (int i = 1; i < 8; ++i)
        path.lineTo(c.x() + xs[i] * radius, c.y() + ys[i] * radius);
    path.closeSubpath();
}

// Text whose leading (or trailing) edge's middle sits at `at`.
void draw_anchored(QPainter& p, QPointF at, const QString& text, bool trailing) {
    // The box exists for alignment only: the anchor is the middle of its left edge, or of its
    // right edge when trailing, and Qt sets the text against that edge. Its height comes from the
    // painter's current font, so callers set the font first.
    constexpr double kBox = 400;
    const QFontMetricsF fm(p.font());
    const double h = fm.height();
    const QRectF box = trailing ? QRectF(at.x() - kBox, at.y() - h / 2, kBox, h)
                                : QRectF(at.x(), at.y() - h / 2, kBox, h);
    p.drawText(box, (trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
}

void stroke(QPainter& p, const QPainterPath& path, QColor c, double width) {
    if (path.isEmpty()) return;
    p.strokePath(path, QPen(c, width));
}

void fill(QPainter& p, const QPainterPath& path, QColor c) {
    if (path.isEmpty()) return;
    p.fillPath(path, c);
}

void drawPitchRows(QPainter& p, const StudioPianoRollLayout& l) {
    // Written as a negated comparison so that a NaN height is turned away along with zero and
    // negative ones.
    if (!(l.rowHeight > 0)) return;
    const QRectF area = l.noteAreaRect();
    const auto [lo, hi] = l.visiblePitchRange();
    QPainterPath blacks;
    QPainterPath cs;
    for (int pitch = lo; pitch <= hi; ++pitch) {
        const double top = l.rowTop(pitch);
        if (is_black_key(pitch)) blacks.addRect(area.left(), top, area.width(), l.rowHeight);
        if (pitch % 12 == 0) {
            // Higher pitches lie higher up, so the lower edge of a C's row is the border with the
            // B below it, where the octave changes.
            cs.moveTo(area.left(), top + l.rowHeight);
            cs.lineTo(area.right(), top + l.rowHeight);
        }
    }
    fill(p, blacks, black(0.22));
    stroke(p, cs, white(0.1), 1);
}

void drawClipBounds(QPainter& p, const StudioPianoRollLayout& l, const PianoRollFrame& f) {
    const QRectF area = l.noteAreaRect();
    const double sx = l.xForTicks(f.clipStartTicks);
    // The saturating sum keeps a huge start plus length from overflowing into a negative end,
    // which would shade the whole area.
    const double ex = l.xForTicks(saturating_add(f.clipStartTicks, f.clipLengthTicks));
    QPainterPath path;
    // Only what lies outside the clip is darkened. A clip that starts left of the view gets no
    // left part and one that ends beyond it no right part; a rectangle reaching past the area is
    // cut by the clip the caller has set.
    if (sx > area.left())
        path.addRect(QRectF(area.left(), area.top(), sx - area.left(), area.height()));
    if (ex < area.right()) path.addRect(QRectF(ex, area.top(), area.right() - ex, area.height()));
    fill(p, path, with_alpha(studio_token("bg"), 0.55));
}

void drawGridLines(QPainter& p, const StudioPianoRollLayout& l, const PianoRollFrame& f) {
    if (!(l.pxPerTick > 0)) return;
    const QRectF area = l.noteAreaRect();
    const auto [t0, t1] = l.visibleTickRange();
    const auto& ts = f.barGrid.timeSignature;
    auto lines = [&](const std::vector<int64_t>& ticks) {
        QPainterPath path;
        for (int64_t t : ticks) {
            const double x = l.xForTicks(t);
            path.moveTo(x, area.top());
            path.lineTo(x, area.bottom());
        }
        return path;
    };
    // With the grid off, sixteenth lines are still drawn as a visual guide.
    const StudioNoteGrid fine = f.grid == StudioNoteGrid::off ? StudioNoteGrid::sixteenth : f.grid;
    // Fine lines appear once they are at least 5 points apart; a step of 240 ticks needs about
    // 0.021 points per tick. A grid without a step draws none.
    if (const auto step = note_grid_ticks(fine, ts);
        step && l.pxPerTick * static_cast<double>(*step) >= 5)
        stroke(p, lines(grid_lines(f.barGrid, t0, t1, fine)), white(0.05), 1);
    // A whole note is 3840 ticks, so a beat unit of 4 gives 960 and one of 8 gives 480. The clamp
    // keeps the division away from zero and its result at 1 or more.
    const int unit = std::clamp(ts.beatUnit, 1, 3840);
    if (l.pxPerTick * static_cast<double>(3840 / unit) >= 8)
        stroke(p, lines(grid_lines(f.barGrid, t0, t1, StudioNoteGrid::quarter)), white(0.09), 1);
    // Bars have no spacing limit here and come last, so where a bar falls on a beat or a fine line
    // its stronger white blends over theirs.
    stroke(p, lines(bar_lines(f.barGrid, t0, t1)), white(0.2), 1);
}

void drawNotes(QPainter& p, const StudioPianoRollLayout& l, const PianoRollFrame& f,
               const PaintWindow* window) {
    if (f.visible.empty()) return;
    // Notes are gathered into one path per colour and filled together. A QPainterPath fills by the
    // odd-even rule unless told otherwise, so where two notes of the same path overlap, the
    // overlap cancels out. Filling notes one at a time, or grouping them differently, would change
    // the picture.
    QPainterPath shades[6];
    QPainterPath selected;
    QPainterPath outline;
    QPainterPath handles;
    struct Label {
        // Points into `f.visible`, which outlives the list because the frame is not changed during
        // the call.
        const StudioNote* note;
        QRectF rect;
    };
    std::vector<Label> labels;
    // The gap above and below a note grows with the row up to 1 point, and the radius up to 3: a
    // row of 6 gives 0.48 and 2, a row of 13 gives 1 and 3.
    const double inset = std::min(l.rowHeight * 0.08, 1.0);
    const double radius = std::min(l.rowHeight / 3, 3.0);
    for (const auto& n : f.visible) {
        QRectF r = StudioPianoRollGeometry::noteRect(n, l, f.clipStartTicks);
        // The outline's pen reaches half a point out; a label 48 in, and
        // up or down a point or two past a row as tall as it needs.
        if (!in_window(window, r.left() - 2, std::max(r.right(), r.left() + 48) + 2) ||
            !in_rows(window, r.top() - 4, r.bottom() + 4))
            continue;
        r.adjust(0, inset, 0, -inset);
        const bool isSelected = f.selection.contains(n.id);
        add_rounded(isSelected ? selected : shades[velocity_shade(n.velocity)], r, radius);
        add_rounded(outline, r, radius);
        if (isSelected) {
            // Narrower notes get no edge handles, since two strips of 2 points would take up much
            // of the body.
            if (r.width() >= 15) {
                handles.addRect(QRectF(r.left(), r.top(), 2, r.height()));
                handles.addRect(QRectF(r.right() - 2, r.top(), 2, r.height()));
            }
        }
        // Labels need a row and a width that can hold them, and stop at 96 in the order of the
        // visible notes, which bounds the text drawn per frame.
        if (l.rowHeight >= 11 && r.width() >= 30 && labels.size() < 96) labels.push_back({&n, r});
    }
    const QColor clip = clip_colour(f.kind);
    // Opacity rises evenly with the shade, from 0.34 at 0 through 0.604 at 2 to 1 at 5.
    // `velocity_shade` has to stay within 0 to 5, as it indexes the array. Selected notes are
    // filled after these and therefore cover plain ones.
    for (int j = 0; j < 6; ++j)
        fill(p, shades[j], with_alpha(clip, 0.34 + 0.66 * j / 5.0));
    fill(p, selected, white(0.92));
    stroke(p, outline, with_alpha(studio_token("bg"), 0.85), 1);
    fill(p, handles, with_alpha(studio_token("cyan"), 0.9));
    if (labels.empty()) return;
    p.setFont(ui_font(8, QFont::Bold));
    const QColor onSelected = studio_token("bg");
    const QColor onPlain = with_alpha(studio_token("text"), 0.85);
    for (const auto& lab : labels) {
        p.setPen(f.selection.contains(lab.note->id) ? onSelected : onPlain);
        draw_anchored(p, {lab.rect.left() + 4, lab.rect.center().y()},
                      QString::fromStdString(StudioPitchName::label(lab.note->pitch)), false);
    }
}

void drawMarquee(QPainter& p, const PianoRollFrame& f) {
    if (f.dragKind != StudioNoteDragKind::marquee || !f.dragDidMove) return;
    // A drag up or to the left gives a negative width or height; normalizing turns it into the
    // same rectangle drawn the other way.
    const QRectF r = QRectF(f.dragStart, f.dragCurrent).normalized();
    QPainterPath path;
    path.addRect(r);
    fill(p, path, white(0.06));
    stroke(p, path, white(0.3), 1);
}

void drawGutter(QPainter& p, const StudioPianoRollLayout& l, const PianoRollFrame& f,
                Qt::ClipOperation op) {
    const QRectF gutter(0, l.rulerHeight, l.gutterWidth, l.noteAreaRect().height());
    p.save();
    p.setClipRect(gutter, op);
    p.fillRect(gutter, studio_token("panel"));
    if (l.rowHeight > 0) {
        // Keys light up for selected notes among the visible ones, so a selected note left out of
        // `f.visible` lights none. The set folds several notes on one pitch into one key.
        std::set<int> lit;
        for (const auto& n : f.visible)
            if (f.selection.contains(n.id)) lit.insert(n.pitch);
        const auto [lo, hi] = l.visiblePitchRange();
        QPainterPath whites;
        QPainterPath blacks;
        QPainterPath highlights;
        QPainterPath octaves;
        for (int pitch = lo; pitch <= hi; ++pitch) {
            const double top = l.rowTop(pitch);
            // A lit key takes the full width even when it is black; an unlit black key covers 62%
            // of it and leaves the panel colour showing to its right.
            if (lit.contains(pitch))
                highlights.addRect(0, top, l.gutterWidth, l.rowHeight);
            else if (is_black_key(pitch))
                blacks.addRect(0, top, l.gutterWidth * 0.62, l.rowHeight);
            else
                whites.addRect(0, top, l.gutterWidth, l.rowHeight);
            if (pitch % 12 == 0) {
                octaves.moveTo(0, top + l.rowHeight);
                octaves.lineTo(l.gutterWidth, top + l.rowHeight);
            }
        }
        fill(p, whites, with_alpha(studio_token("faderCap"), 0.82));
        fill(p, blacks, black(0.88));
        fill(p, highlights, with_alpha(studio_token("cyan"), 0.85));
        stroke(p, octaves, black(0.5), 1);
        if (l.rowHeight >= 8) {
            p.setFont(ui_font(8, QFont::Black));
            p.setPen(studio_token("bg"));
            for (int pitch = lo; pitch <= hi; ++pitch)
                if (pitch % 12 == 0)
                    draw_anchored(p, {l.gutterWidth - 5, l.rowTop(pitch) + l.rowHeight / 2},
                                  QString::fromStdString(StudioPitchName::label(pitch)), true);
        }
    }
    // The clip is dropped before the edge is drawn, because the line runs on down beside the
    // velocity lane, below the gutter's rectangle. Half a point in, a pen of 1 covers exactly the
    // gutter's last point.
    p.restore();
    QPainterPath edge;
    edge.moveTo(l.gutterWidth - 0.5, l.rulerHeight);
    edge.lineTo(l.gutterWidth - 0.5, l.size.height());
    stroke(p, edge, studio_token("stroke"), 1);
}

void drawRuler(QPainter& p, const StudioPianoRollLayout& l, const PianoRollFrame& f,
               Qt::ClipOperation op) {
    const QRectF ruler(0, 0, l.size.width(), l.rulerHeight);
    p.save();
    p.setClipRect(ruler, op);
    p.fillRect(ruler, studio_token("panel"));
    const double barWidth = l.pxPerTick * static_cast<double>(bar_length(f.barGrid.timeSignature));
    const int64_t step = ruler_label_step(barWidth);
    const auto [t0, t1] = l.visibleTickRange();
    QPainterPath ticks;
    p.setFont(ui_font(9, QFont::Medium));
    p.setPen(studio_token("faint"));
    for (int64_t t : bar_lines(f.barGrid, t0, t1)) {
        const int64_t n = bar_number(f.barGrid, t);
        // Bars between labels lose their tick as well as their number. With a step of 4, bars 4, 8
        // and 12 are marked and bar 1 is not.
        if (n % step != 0) continue;
        const double x = l.xForTicks(t);
        ticks.moveTo(x, 0);
        ticks.lineTo(x, l.rulerHeight);
        draw_anchored(p, {x + 4, l.rulerHeight / 2}, QString::number(n), false);
    }
    stroke(p, ticks, white(0.14), 1);
    p.restore();
    QPainterPath base;
    base.moveTo(0, l.rulerHeight - 0.5);
    base.lineTo(l.size.width(), l.rulerHeight - 0.5);
    stroke(p, base, studio_token("strokeSoft"), 1);
}

void drawVelocityLane(QPainter& p, const StudioPianoRollLayout& l, const PianoRollFrame& f,
                      const PaintWindow* window) {
    const QRectF lane = l.velocityLaneRect();
    p.save();
    p.setClipRect(lane, window ? Qt::IntersectClip : Qt::ReplaceClip);
    p.fillRect(lane, with_alpha(studio_token("panel"), 0.9));
    QPainterPath top;
    top.moveTo(lane.left(), lane.top() + 0.5);
    top.lineTo(lane.right(), lane.top() + 0.5);
    stroke(p, top, studio_token("stroke"), 1);
    QPainterPath stems;
    QPainterPath heads;
    QPainterPath selStems;
    QPainterPath selHeads;
    for (const auto& n : f.visible) {
        // Rounded to a whole point and moved by a half, so a stem sits on the middle of a pixel
        // column at scale 1 instead of shifting between columns as the view scrolls.
        const double x =
            std::round(l.xForTicks(saturating_add(f.clipStartTicks, n.startTicks))) + 0.5;
        if (!in_window(window, x - 4, x + 4)) continue;  // a head is 5 across
        const double v = std::clamp(n.velocity, 0, 127);
        // Velocities outside the range are drawn at its ends, -7 as 0 and 300 as 127. Two points
        // stay free at the top and bottom: in a lane 66 high, 127 rises 62 points, 64 about 31,
        // and 0 leaves just the head on the base line.
        const double y = lane.bottom() - 2 - (v / 127) * (l.velocityLaneHeight - 4);
        const bool sel = f.selection.contains(n.id);
        QPainterPath& s = sel ? selStems : stems;
        s.moveTo(x, lane.bottom() - 2);
        s.lineTo(x, y);
        const double d = sel ? 5 : 4;
        add_dot(sel ? selHeads : heads, QPointF(x, y), d / 2);
    }
    const QColor clip = clip_colour(f.kind);
    stroke(p, stems, with_alpha(clip, 0.6), 1.5);
    fill(p, heads, clip);
    // Selected stems and heads follow the plain ones, so they stay on top where notes start at the
    // same tick.
    stroke(p, selStems, white(0.85), 1.5);
    fill(p, selHeads, Qt::white);
    QFont caption = ui_font(8, QFont::Black);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(caption);
    p.setPen(studio_token("faint"));
    draw_anchored(p, {lane.left() + 6, lane.top() + 9}, QStringLiteral("VEL"), false);
    p.restore();
}

void drawPlayhead(QPainter& p, const StudioPianoRollLayout& l, const PianoRollFrame& f) {
    const QRectF area = l.noteAreaRect();
    const double x = l.xForTicks(f.playheadTicks);
    // The head reaches 5 points to each side, so a playhead just outside the area can still show
    // part of it; beyond 8 nothing would.
    if (x < area.left() - 8 || x > area.right() + 8) return;
    p.save();
    // This clip spans the ruler and the velocity lane too, and leaves out the gutter, so the head
    // and line are cut off at the keyboard.
    p.setClipRect(QRectF(l.gutterWidth, 0, l.size.width() - l.gutterWidth, l.size.height()));
    QPainterPath line;
    line.moveTo(x, 0);
    line.lineTo(x, l.size.height());
    // A wide faint stroke first, then the thin solid one over it, gives the line a soft glow.
    stroke(p, line, white(0.22), 3);
    stroke(p, line, Qt::white, 1);
    QPainterPath head;
    head.moveTo(x - 5, 0);
    head.lineTo(x + 5, 0);
    head.lineTo(x, 7);
    head.closeSubpath();
    fill(p, head, Qt::white);
    p.restore();
}

void layer(QPainter& p, const PianoRollFrame& f, const PaintWindow* window) {
    const StudioPianoRollLayout& l = f.layout;
    // A partial paint keeps its painter's clip within each part's.
    const Qt::ClipOperation op = window ? Qt::IntersectClip : Qt::ReplaceClip;
    const QRectF all(QPointF(0, 0), l.size);
    p.fillRect(all, studio_token("bg"));
    if (!f.hasSession) {
        p.setFont(ui_font(12, QFont::Normal));
        p.setPen(studio_token("dim"));
        p.drawText(all, Qt::AlignCenter, QStringLiteral("No note clip open"));
        return;
    }
    // Each part paints within its own clip (the gutter's edge a point right
    // of it): a partial paint leaves out the parts that cannot reach it.
    const QRectF area = l.noteAreaRect();
    const QRectF lane = l.velocityLaneRect();
    // Rounding the area outwards counts pixels it covers only in part, so a paint touching a
    // fractional edge is not skipped.
    if (!window || window->wanted.intersects(area.toAlignedRect())) {
        p.save();
        p.setClipRect(area, op);
        // Back to front: the shading outside the clip darkens the rows but not the grid lines,
        // which are drawn after it, and notes cover both.
        drawPitchRows(p, l);
        drawClipBounds(p, l, f);
        drawGridLines(p, l, f);
        drawNotes(p, l, f, window);
        drawMarquee(p, f);
        p.restore();
    }
    if (in_window(window, 0, l.gutterWidth + 1)) drawGutter(p, l, f, op);
    if (in_rows(window, 0, l.rulerHeight + 1)) drawRuler(p, l, f, op);
    if (l.velocityLaneHeight > 0 && (!window || window->wanted.intersects(lane.toAlignedRect())))
        drawVelocityLane(p, l, f, window);
}

}  // namespace

void drawPianoRollToday(QPainter& p, const PianoRollFrame& f) {
    // A null window means a full paint, in which each part replaces the painter's clip instead of
    // narrowing it. The playhead comes last, over every part, and is left out when there is just
    // the message to show.
    layer(p, f, nullptr);
    if (f.hasSession) drawPlayhead(p, f.layout, f);
}


}  // namespace velkor::studio::roll_testing
