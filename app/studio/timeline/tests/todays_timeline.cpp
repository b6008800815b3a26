/*
 * Paints the reference picture of the arrangement and judges the canvas's own drawing against it.
 * The comparison paints a frame with and without waveforms and note bars through both drawings,
 * and takes the bare pictures as backgrounds that show which pixels a shape has changed. It
 * compares the bare pictures first, then looks at where the full ones differ, then for missing
 * note bars and shortened waveforms, returning at the first failure. The places where pixels may
 * differ come from clip shapes rebuilt here in points, to which device pixels are converted.
 */
#include "todays_timeline.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio::timeline_testing {

namespace {

using theme::studio_token;

// How many levels a channel of a pixel may differ from today's outside the
// waveforms and note bars.
constexpr int kBareLevels = 4;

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
                // The line sits half a unit above the row's bottom so that its width stays inside
                // the row, at 89.5 for a row from 0 to 90; the clips are painted over it.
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
    // Keeps the grid, rows and overlays below the header band. The clip replaces any the painter
    // came with, so the save and restore around it are what let the ruler, loop strip and playhead
    // reach the band afterwards.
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

namespace velkor::studio::timeline_testing {

namespace {

// A tile's outline in bin units as its two edges, left to right.
struct TileShape {
    // `x` is the point where bin 0 lies and `binWidth` the points per bin: with x 100 and width
    // 0.5, a point at 110 is bin 20. Heights are fractions of the clip's amplitude about its
    // centre line, growing downwards.
    double x = 0, binWidth = 0;
    std::vector<QPointF> upper, lower;
};

// Interpolates the edge's height at bin `b`; the edge needs at least one point and must be sorted
// by x. `upper_bound` finds the first point beyond `b`, so the two neighbours differ in x and the
// division is not by zero. From (2, -0.5) to (3, -0.1), bin 2.25 gives -0.4. Outside the ends the
// end heights hold.
double edge_y(const std::vector<QPointF>& edge, double b) {
    auto it = std::upper_bound(edge.begin(), edge.end(), b,
                               [](double v, const QPointF& q) { return v < q.x(); });
    if (it == edge.begin()) return edge.front().y();
    if (it == edge.end()) return edge.back().y();
    const QPointF a = *(it - 1), c = *it;
    return a.y() + (b - a.x()) / (c.x() - a.x()) * (c.y() - a.y());
}

// One clip's shapes in points: its rounded outline, and the waveform
// outlines or note bars inside it.
struct ClipShape {
    QRectF body;
    double rx = 0, ry = 0;
    double cy = 0, amplitude = 0;
    std::vector<TileShape> tiles;
    std::vector<QRectF> notes;

    ClipShape(const TimelineClipDraw& d, double pxPerTick) : body(d.frame) {
        // Corners shrink with a small clip: a body 8 points wide gets a radius of 4, not 6.
        rx = std::min(6.0, body.width() / 2);
        ry = std::min(6.0, body.height() / 2);
        cy = body.center().y();
        // Leaves three points free above and below: a body 40 high gives 17.
        amplitude = body.height() / 2 - 3;
        for (const auto& t : d.waveform.tiles) {
            TileShape s{t.x, t.binWidth, {}, {}};
            const int n = t.path.elementCount();
            // The outline runs its upper edge out and its lower edge back.
            for (int i = 0; i < n; ++i) {
                const auto e = t.path.elementAt(i);
                // Split by count, dropping an odd last element: of 9, elements 0 to 3 are the
                // upper edge, 4 to 7 the lower, and 8 goes to neither.
                if (i < n / 2)
                    s.upper.emplace_back(e.x, e.y);
                else if (i < 2 * (n / 2))
                    s.lower.emplace_back(e.x, e.y);
            }
            // `edge_y` searches by rising x, and the way back ran right to left.
            std::reverse(s.lower.begin(), s.lower.end());
            if (s.upper.size() >= 2) tiles.push_back(std::move(s));
        }
        if (d.notes.bars) {
            const TimelineNoteLayout at(d.frame, d.notes.bars->rows, pxPerTick);
            for (const auto& shade : d.notes.bars->shades)
                for (const auto& bar : shade)
                    // Across from the clip's left edge.
                    notes.push_back(at.rect(bar).translated(d.frame.left(), 0));
        }
        // Must follow the last bar added, as `inShape` relies on the bars' order and on the widest
        // of them.
        sortNotes();
    }
    // Takes the nearest spot of the body inset by the radii and asks whether the rest of the way
    // fits the corner's ellipse; away from the corners u or v is 0 and the test passes. For a body
    // from (0, 0) with radii 6, (1, 1) gives twice 25/36, above 1, so it is out, while (3, 3)
    // gives 0.5 and is in.
    bool inBody(QPointF q) const {
        if (!body.contains(q)) return false;
        const double cx = q.x() < body.left() + rx    ? body.left() + rx
                          : q.x() > body.right() - rx ? body.right() - rx
                                                      : q.x();
        const double cyc = q.y() < body.top() + ry      ? body.top() + ry
                           : q.y() > body.bottom() - ry ? body.bottom() - ry
                                                        : q.y();
        if (rx <= 0 || ry <= 0) return true;
        const double u = (q.x() - cx) / rx, v = (q.y() - cyc) / ry;
        return u * u + v * v <= 1;
    }
    // Bars by their left edge, and the widest.
    void sortNotes() {
        std::sort(notes.begin(), notes.end(),
                  [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
        for (const auto& n : notes)
            widest = std::max(widest, n.width());
    }
    double widest = 0;
    // A clip's bare body does not count as shape: without tiles or bars this is false everywhere,
    // so such a clip has no edge that could excuse a differing pixel.
    bool inShape(QPointF q) const {
        if (!inBody(q)) return false;
        for (const auto& t : tiles) {
            const double b = (q.x() - t.x) / t.binWidth;
            // Without this skip `edge_y` would stretch the end heights sideways past the tile.
            if (b < t.upper.front().x() || b > t.upper.back().x()) continue;
            const double yb = (q.y() - cy) / amplitude;
            if (yb >= edge_y(t.upper, b) && yb <= edge_y(t.lower, b)) return true;
        }
        // A bar starting further left than the widest bar's width cannot reach the point. With a
        // widest of 12 and a point at 100, just the bars starting from 88 to 100 are tested.
        auto from = std::lower_bound(notes.begin(), notes.end(), q.x() - widest,
                                     [](const QRectF& n, double x) { return n.left() < x; });
        for (auto it = from; it != notes.end() && it->left() <= q.x(); ++it)
            if (it->contains(q)) return true;
        return false;
    }
};

// Whether the pixel whose centre is `centre` (points) lies within `reach`
// points of the edge of the clip's shape: within that distance of it lie
// points both in and out of the shape.
bool near_edge(const ClipShape& s, QPointF centre, double reach) {
    // Sample offsets in 24 directions, 15 degrees apart, at the full and the half reach; the inner
    // ring can catch thin shapes lying between the centre and the outer ring. Built once, as the
    // test may run for many pixels.
    static const std::vector<QPointF> around = [] {
        std::vector<QPointF> out;
        for (const double r : {1.0, 0.5})
            for (int k = 0; k < 24; ++k) {
                const double angle = k * 3.14159265358979 / 12;
                out.push_back(r * QPointF(std::cos(angle), std::sin(angle)));
            }
        return out;
    }();
    const bool in = s.inShape(centre);
    for (const QPointF& d : around)
        if (s.inShape(centre + reach * d) != in) return true;
    return false;
}

}  // namespace

TimelineFrame withoutShapes(const TimelineFrame& f) {
    TimelineFrame bare = f;
    for (auto& row : bare.rows)
        for (auto& c : row.clips) {
            c.waveform.tiles.clear();
            c.notes.bars.reset();
        }
    return bare;
}

::testing::AssertionResult drawsLikeToday(const TimelineFrame& f, const PaintFrame& paint,
                                          double scale) {
    const TimelineFrame bare = withoutShapes(f);
    const QImage bareNew = paint(drawTimeline, bare), bareToday = paint(drawTimelineToday, bare);
    if (bareNew.size() != bareToday.size() || bareNew.format() != bareToday.format())
        return ::testing::AssertionFailure() << "the bare pictures' sizes or formats differ";
    // The clips' bodies and fades are blended as the raster engine blends
    // them, not by it: a pixel may be a few levels off (a fade's shade, the
    // rounding of a part-covered edge under a name), which no eye tells apart.
    {
        QRect box;
        int n = 0, worst = 0;
        for (int y = 0; y < bareNew.height(); ++y)
            for (int x = 0; x < bareNew.width(); ++x) {
                const QRgb a = bareNew.pixel(x, y), b = bareToday.pixel(x, y);
                if (a == b) continue;
                const int d =
                    std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                worst = std::max(worst, d);
                // A difference of 4 passes and 5 fails. `worst` also follows the differences that
                // pass, while the box holds just the failing pixels.
                if (d > kBareLevels) {
                    ++n;
                    box |= QRect(x, y, 1, 1);
                }
            }
        if (n > 0)
            return ::testing::AssertionFailure()
                   << "without waveforms and note bars " << n << " pixels differ by more than "
                   << kBareLevels << " levels (at most " << worst << "), within " << box.x() << ","
                   << box.y() << " " << box.width() << "x" << box.height();
    }
    const QImage drawn = paint(drawTimeline, f), today = paint(drawTimelineToday, f);
    // The bare pair already agreed in size, so after this all four pictures share one, which the
    // unchecked reads of raw lines below depend on.
    if (drawn.size() != today.size() || drawn.size() != bareNew.size())
        return ::testing::AssertionFailure() << "the pictures' sizes differ";

    std::vector<ClipShape> clips;
    for (const auto& row : f.rows)
        for (const auto& c : row.clips)
            clips.emplace_back(c, f.pxPerTick);
    // Shapes are tested at pixel centres, hence the half: at scale 2, pixel 10 lies at 5.25
    // points.
    auto centre = [&](int x, int y) { return QPointF((x + 0.5) / scale, (y + 0.5) / scale); };
    // Every format the tests paint on holds a pixel in 32 bits.
    auto at = [](const QImage& img, int x, int y) {
        return reinterpret_cast<const quint32*>(img.constScanLine(y))[x];
    };
    auto shows = [&](const QImage& with, const QImage& without, int x, int y) {
        return at(with, x, y) != at(without, x, y);
    };
    // Must come before the first call of `at`, which reads four bytes a pixel.
    if (drawn.depth() != 32)
        return ::testing::AssertionFailure() << "the pictures are not of 32-bit pixels";
    const int w = drawn.width(), h = drawn.height();
    // The clips whose outline, two points wider, holds a pixel.
    std::vector<std::vector<int>> owners(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < clips.size(); ++i) {
        const QRectF wide = clips[i].body.adjusted(-2, -2, 2, 2);
        // Rounded outwards and cut to the picture, which keeps the index into `owners` in range; a
        // clip wholly outside leaves an empty box that the loops skip.
        const QRect box = QRect(QPoint(static_cast<int>(std::floor(wide.left() * scale)),
                                       static_cast<int>(std::floor(wide.top() * scale))),
                                QPoint(static_cast<int>(std::ceil(wide.right() * scale)),
                                       static_cast<int>(std::ceil(wide.bottom() * scale)))) &
                          QRect(0, 0, w, h);
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                owners[static_cast<size_t>(y) * w + x].push_back(static_cast<int>(i));
    }
    // Inside a clip a few points wide the raster engine's smoothed clip
    // covers a pixel a few levels short of whole, and bodies and fades are
    // blended here a few levels apart from it: as good as the same.
    auto alike = [](quint32 a, quint32 b) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(static_cast<int>((a >> shift) & 0xff) -
                         static_cast<int>((b >> shift) & 0xff)) > kBareLevels)
                return false;
        return true;
    };
    int far = 0;
    QPoint firstFar;
    std::pair<quint32, quint32> firstColours;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (alike(at(drawn, x, y), at(today, x, y))) continue;
            const QPointF q = centre(x, y);
            bool near = false;
            // Only the clips listed for this pixel are sampled, with a reach of one device pixel
            // in points, 0.5 at scale 2.
            for (const int i : owners[static_cast<size_t>(y) * w + x])
                if (near_edge(clips[i], q, 1 / scale)) {
                    near = true;
                    break;
                }
            if (!near && far++ == 0) {
                firstFar = QPoint(x, y);
                firstColours = {at(today, x, y), at(drawn, x, y)};
            }
        }
    if (far > 0)
        return ::testing::AssertionFailure()
               << far << " pixels differ further than a pixel from today's shapes, the first at "
               << firstFar.x() << "," << firstFar.y() << " (" << std::hex << firstColours.first
               << " today, " << firstColours.second << " now)";

    // No note bar today shows is missing: a pixel of it shows within a pixel.
    auto deviceRect = [&](const QRectF& r) {
        return QRect(QPoint(static_cast<int>(std::floor(r.left() * scale)),
                            static_cast<int>(std::floor(r.top() * scale))),
                     QPoint(static_cast<int>(std::ceil(r.right() * scale)),
                            static_cast<int>(std::ceil(r.bottom() * scale)))) &
               QRect(0, 0, w, h);
    };
    int notes = 0;
    for (const auto& c : clips)
        for (const auto& n : c.notes) {
            const QRect box = deviceRect(n);
            bool todayShows = false, shown = false;
            for (int y = box.top(); y <= box.bottom() && !todayShows; ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    if (n.contains(centre(x, y)) && c.inBody(centre(x, y)) &&
                        shows(today, bareToday, x, y)) {
                        todayShows = true;
                        break;
                    }
            // A bar that marks no pixel centre today, such as one narrower than a pixel and lying
            // between two centres, is not asked for.
            if (!todayShows) continue;
            ++notes;
            const QRect around = box.adjusted(-1, -1, 1, 1) & QRect(0, 0, w, h);
            for (int y = around.top(); y <= around.bottom() && !shown; ++y)
                for (int x = around.left(); x <= around.right(); ++x)
                    if (shows(drawn, bareNew, x, y)) {
                        shown = true;
                        break;
                    }
            if (!shown)
                return ::testing::AssertionFailure()
                       << "a note bar at " << n.x() << "," << n.y() << " is missing";
        }

    // Waveforms reach as high and as low in every column as today's do.
    for (const auto& c : clips) {
        if (c.tiles.empty()) continue;
        const QRect box = deviceRect(c.body);
        // Gives the row of the first pixel that a shape changed, coming from the top or the bottom
        // of the clip, or -1 when the column is untouched.
        auto reach = [&](const QImage& with, const QImage& without, int x, bool top) {
            for (int i = 0; i < box.height(); ++i) {
                const int y = top ? box.top() + i : box.bottom() - i;
                if (shows(with, without, x, y)) return y;
            }
            return -1;
        };
        for (int x = box.left(); x <= box.right(); ++x)
            for (const bool top : {true, false}) {
                const int was = reach(today, bareToday, x, top);
                if (was < 0) continue;
                bool reached = false;
                for (int dx = -1; dx <= 1 && !reached; ++dx) {
                    if (x + dx < 0 || x + dx >= w) continue;
                    const int now = reach(drawn, bareNew, x + dx, top);
                    // Rows grow downwards, so reaching as high means a row no greater: if it was
                    // 40, 38 passes and 41 does not. The test for -1 is needed, as an untouched
                    // column would otherwise pass for a very high top.
                    reached = now >= 0 && (top ? now <= was : now >= was);
                }
                if (!reached)
                    return ::testing::AssertionFailure()
                           << "the waveform in column " << x << " reaches less far than today's";
            }
    }
    return ::testing::AssertionSuccess() << notes << " note bars shown";
}

}  // namespace velkor::studio::timeline_testing
