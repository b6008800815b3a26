// The canvas's kept picture. A frame changes mostly in its playhead (the
// transport plays, the clock ticks at 12 frames a second while idle), so the
// rest is painted once into an image and copied under the playhead until
// something it shows changes. The comparison is exact, number for number and
// path element for path element: a kept picture is only ever used where the
// painting would issue the very same operations.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "velkor/studio/timeline/timeline_frame.hpp"

namespace velkor::studio {

namespace {

bool same_rect(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// Whether two paths are copies of one: a path is one pointer to its
// implicitly shared data.
static_assert(sizeof(QPainterPath) == sizeof(void*));
bool shared_path(const QPainterPath& a, const QPainterPath& b) {
    return std::memcmp(&a, &b, sizeof(QPainterPath)) == 0;
}

// QPainterPath's own == allows a relative difference of 1e-12. Copies of one
// path (the stores' and the build cache's) are the same without a look.
bool same_path(const QPainterPath& a, const QPainterPath& b) {
    if (shared_path(a, b)) return true;
    const int n = a.elementCount();
    if (n != b.elementCount() || a.fillRule() != b.fillRule()) return false;
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element& x = a.elementAt(i);
        const QPainterPath::Element& y = b.elementAt(i);
        if (x.type != y.type || x.x != y.x || x.y != y.y) return false;
    }
    return true;
}

bool same_waveform(const TimelineWaveformDraw& a, const TimelineWaveformDraw& b) {
    if (a.missing != b.missing || a.tiles.size() != b.tiles.size()) return false;
    for (size_t i = 0; i < a.tiles.size(); ++i) {
        const auto& x = a.tiles[i];
        const auto& y = b.tiles[i];
        if (x.x != y.x || x.binWidth != y.binWidth || !same_path(x.path, y.path)) return false;
    }
    return true;
}

// The bars are in ticks: the frames' zoom and the clips' frames, compared
// beside them, place them alike. Copies of one (the build cache's) are the
// same without a look.
bool same_notes(const TimelineNotesDraw& a, const TimelineNotesDraw& b) {
    if (a.kind != b.kind) return false;
    if (a.bars == b.bars) return true;
    return a.bars && b.bars && *a.bars == *b.bars;
}

bool same_clip(const TimelineClipDraw& a, const TimelineClipDraw& b) {
    return a.clip == b.clip && same_rect(a.frame, b.frame) && a.stemHex == b.stemHex &&
           a.selected == b.selected && a.provisional == b.provisional &&
           same_waveform(a.waveform, b.waveform) && same_notes(a.notes, b.notes);
}

bool same_take(const TimelineTakeDraw& a, const TimelineTakeDraw& b) {
    return same_rect(a.rect, b.rect) && a.name == b.name && a.rendering == b.rendering &&
           a.picked == b.picked && same_waveform(a.waveform, b.waveform);
}

bool same_row(const TimelineRowDraw& a, const TimelineRowDraw& b) {
    if (a.kind != b.kind || a.top != b.top || a.height != b.height || a.stemHex != b.stemHex ||
        a.takesInView != b.takesInView || a.target != b.target || a.points != b.points ||
        a.dragProvisional != b.dragProvisional || a.clips.size() != b.clips.size() ||
        a.takes.size() != b.takes.size())
        return false;
    for (size_t i = 0; i < a.clips.size(); ++i)
        if (!same_clip(a.clips[i], b.clips[i])) return false;
    for (size_t i = 0; i < a.takes.size(); ++i)
        if (!same_take(a.takes[i], b.takes[i])) return false;
    return true;
}

// Whether anything painted slides with the shimmer's phase.
bool shimmers(const TimelineFrame& f) {
    if (f.revise) return true;
    for (const auto& row : f.rows) {
        for (const auto& c : row.clips)
            if (c.clip.generative && c.frame.width() > 64) return true;
        if (row.takesInView)
            for (const auto& t : row.takes)
                if (t.rendering) return true;
    }
    return false;
}

// Whether two frames place every tick alike.
bool same_place(const TimelineFrame& a, const TimelineFrame& b) {
    return a.scroll == b.scroll && a.followShift == b.followShift &&
           (a.followShift == 0 || a.followFrom == b.followFrom);
}

// Where a clip's name starts within it, and how wide a clip shows one (as
// the clip drawing places it).
constexpr double kNameInset = 7;
constexpr double kNamedWidth = 40;

// The points of margin at either end of the view painted afresh when the
// picture slides: what is cut or left out where the view ends (outlines cut
// a point beyond it, lines skipped beyond a point) stays outside them.
constexpr int kSlideEdge = 4;

// Whether `a` shows what `b` showed, `dx` points further left and `dy` up.
bool same_clip_shifted(const TimelineClipDraw& a, const TimelineClipDraw& b, int dx, int dy) {
    const double x = b.frame.x() - dx, y = b.frame.y() - dy;
    const bool placed = dy == 0 ? std::abs(a.frame.x() - x) <= 1e-6 && a.frame.y() == y
                                : a.frame.x() == x && std::abs(a.frame.y() - y) <= 1e-6;
    return a.clip == b.clip && placed && a.frame.width() == b.frame.width() &&
           a.frame.height() == b.frame.height() && a.stemHex == b.stemHex &&
           a.selected == b.selected && a.provisional == b.provisional &&
           a.waveform.missing == b.waveform.missing && a.notes.kind == b.notes.kind;
}

// Every clip painted in the kept columns [keepFrom, keepTo) of one row
// shows in the other, moved by `dx` and `dy`.
bool same_clips_shifted(const TimelineFrame& kept, const TimelineRowDraw& before,
                        const TimelineFrame& next, const TimelineRowDraw& now, int dx, int dy,
                        double keepFrom, double keepTo) {
    auto find = [](const TimelineRowDraw& row, const TimelineClipDraw& c) {
        return std::find_if(row.clips.begin(), row.clips.end(), [&](const TimelineClipDraw& o) {
            return o.clip.id == c.clip.id && o.provisional == c.provisional;
        });
    };
    for (const auto& c : now.clips) {
        const auto [from, to] = clipPaintSpan(next, c);
        if (!(from < keepTo && to > keepFrom)) continue;
        const auto it = find(before, c);
        if (it == before.clips.end() || !same_clip_shifted(c, *it, dx, dy)) return false;
    }
    for (const auto& c : before.clips) {
        const auto [from, to] = clipPaintSpan(kept, c);
        if (!(from - dx < keepTo && to - dx > keepFrom)) continue;
        if (find(now, c) == now.clips.end()) return false;
    }
    return true;
}

// Whether a row shows in the other frame what it showed, moved by `dx` and
// `dy`, in the kept columns [keepFrom, keepTo): track rows with the same
// clips; a lane with no take in view is one fill across; automation, never.
bool same_row_shifted(const TimelineFrame& kept, const TimelineRowDraw& before,
                      const TimelineFrame& next, const TimelineRowDraw& now, int dx, int dy,
                      double keepFrom, double keepTo) {
    if (before.kind != now.kind || before.height != now.height || before.stemHex != now.stemHex)
        return false;
    switch (now.kind) {
        case TimelineRowDraw::Kind::track:
            return same_clips_shifted(kept, before, next, now, dx, dy, keepFrom, keepTo);
        case TimelineRowDraw::Kind::takeLane:
            return !before.takesInView && !now.takesInView;
        case TimelineRowDraw::Kind::automation:
            return false;
    }
    return false;
}

// Scrolled up or down by whole points (`dy`, content moving up when
// positive): the rows that reach the kept part of the band show in both
// frames, each `dy` points apart, with the same clips.
std::optional<LayerShift> shiftedVertically(const TimelineFrame& a, const TimelineFrame& b) {
    const double by = b.scrollY - a.scrollY;
    const double whole = std::round(by);
    const int w = static_cast<int>(b.size.width()), h = static_cast<int>(b.size.height());
    const int head = static_cast<int>(kTimelineHeaderBand);
    if (whole == 0 || std::abs(by - whole) > 1e-6 || std::abs(whole) > (h - head) / 2)
        return std::nullopt;
    const int dy = static_cast<int>(whole);
    const int keepTop = head + kSlideEdge + std::max(0, -dy);
    const int keepBottom = h - kSlideEdge - std::max(0, dy);
    // What a row paints reaches a point or two past its bounds at most.
    auto reaches = [&](const TimelineRowDraw& r, double shift) {
        const double top = r.top - shift;
        return top - 2 < keepBottom && top + r.height + 2 > keepTop;
    };
    auto counterpart = [](const TimelineFrame& in, double top) -> const TimelineRowDraw* {
        for (const auto& r : in.rows)
            if (std::abs(r.top - top) <= 1e-6) return &r;
        return nullptr;
    };
    for (const auto& x : a.rows)
        if (reaches(x, dy) && !counterpart(b, x.top - dy)) return std::nullopt;
    for (const auto& y : b.rows) {
        if (!reaches(y, 0)) continue;
        const TimelineRowDraw* x = counterpart(a, y.top + dy);
        if (!x || !same_row_shifted(a, *x, b, y, 0, dy, 0, w)) return std::nullopt;
    }
    LayerShift s;
    s.dy = dy;
    s.band = QRect(0, head, w, h - head);
    s.redraw = {QRect(0, 0, w, head), QRect(0, head, w, keepTop - head),
                QRect(0, keepBottom, w, h - keepBottom)};
    return s;
}

}  // namespace

std::optional<LayerShift> shiftedTimelineLayer(const TimelineFrame& a, const TimelineFrame& b) {
    if (a.loading || b.loading || a.storesMoved || b.storesMoved || a.size != b.size ||
        a.pxPerTick != b.pxPerTick || a.reduceMotion != b.reduceMotion ||
        a.timeSignature != b.timeSignature || a.phaseAnchorTicks != b.phaseAnchorTicks ||
        a.lengthBars != b.lengthBars || a.sections != b.sections || a.revise != b.revise ||
        a.reviseLabel != b.reviseLabel || a.loop != b.loop || a.rubberBand || b.rubberBand ||
        a.tileEpoch != b.tileEpoch || a.noteEpoch != b.noteEpoch)
        return std::nullopt;
    // A revise region shades its edges and label across the band.
    if (a.revise || b.revise) return std::nullopt;
    const double width = b.size.width(), height = b.size.height();
    if (width != std::floor(width) || height != std::floor(height) ||
        height <= kTimelineHeaderBand)
        return std::nullopt;
    if (a.shimmerPhase != b.shimmerPhase && (shimmers(a) || shimmers(b))) return std::nullopt;
    // One way at a time.
    if (same_place(a, b)) return a.scrollY != b.scrollY ? shiftedVertically(a, b) : std::nullopt;
    if (a.scrollY != b.scrollY || a.rows.size() != b.rows.size()) return std::nullopt;
    // Whole points only, and not so far that little of the picture stays.
    const double by = a.tickX(b.scroll) - b.tickX(b.scroll);
    const double whole = std::round(by);
    if (whole == 0 || std::abs(by - whole) > 1e-6 || std::abs(whole) > width / 2)
        return std::nullopt;
    const int dx = static_cast<int>(whole);
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const int head = static_cast<int>(kTimelineHeaderBand);
    const int left = kSlideEdge + std::max(0, -dx), right = kSlideEdge + std::max(0, dx);
    const double keepFrom = left, keepTo = w - right;
    for (size_t i = 0; i < a.rows.size(); ++i) {
        const auto& x = a.rows[i];
        const auto& y = b.rows[i];
        if (x.top != y.top || !same_row_shifted(a, x, b, y, dx, 0, keepFrom, keepTo))
            return std::nullopt;
    }
    LayerShift s;
    s.dx = dx;
    s.band = QRect(0, head, w, h - head);
    // A name whose first glyph starts left of the view is laid on other
    // pixels than the same name moved by whole ones: the strip at the left
    // end reaches past every name starting there in either frame, and it is
    // painted afresh.
    int leftStrip = left;
    for (const auto& row : b.rows)
        for (const auto& c : row.clips) {
            const double origin = c.frame.left() + kNameInset;
            if (c.frame.width() <= kNamedWidth || (origin >= 1 && origin + dx >= 1)) continue;
            const double reach = clipPaintSpan(b, c).second;
            leftStrip = std::max(leftStrip, static_cast<int>(std::ceil(reach)));
        }
    leftStrip = std::min(leftStrip, w - right);
    s.redraw = {QRect(0, 0, w, head), QRect(0, head, leftStrip, h - head),
                QRect(w - right, head, right, h - head)};
    return s;
}

namespace {

// The image a painter paints on at `scale` device pixels a point (the
// image's own ratio or the painter's scale, nothing else), `size` points
// filling it exactly, on the raster engine, with no clip, opacity or
// composition of its own; 32-bit pixels.
QImage* scaled_image_target(QPainter& p, QSizeF size, double& scale) {
    QPaintDevice* dev = p.device();
    if (!dev || dev->devType() != QInternal::Image || !p.paintEngine() ||
        p.paintEngine()->type() != QPaintEngine::Raster)
        return nullptr;
    auto* image = static_cast<QImage*>(dev);
    const QTransform m = p.deviceTransform();
    if (m.type() > QTransform::TxScale || m.m11() != m.m22() || !(m.m11() > 0) || m.dx() != 0 ||
        m.dy() != 0 || p.hasClipping() ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1)
        return nullptr;
    scale = m.m11();
    if (static_cast<double>(image->width()) != size.width() * scale ||
        static_cast<double>(image->height()) != size.height() * scale)
        return nullptr;
    switch (image->format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:  // the scene graph's painted items
            return image;
        default:
            return nullptr;
    }
}

}  // namespace

QImage* plainImageTarget(QPainter& p, QSizeF size) {
    double scale = 0;
    QImage* image = scaled_image_target(p, size, scale);
    return image && scale == 1 && image->devicePixelRatio() == 1 ? image : nullptr;
}

bool sameTimelineLayer(const TimelineFrame& a, const TimelineFrame& b) {
    if (a.size != b.size || a.loading != b.loading || !same_place(a, b) ||
        a.pxPerTick != b.pxPerTick || a.reduceMotion != b.reduceMotion ||
        a.timeSignature != b.timeSignature || a.phaseAnchorTicks != b.phaseAnchorTicks ||
        a.lengthBars != b.lengthBars || a.sections != b.sections || a.revise != b.revise ||
        a.reviseLabel != b.reviseLabel || a.loop != b.loop || a.rows.size() != b.rows.size() ||
        a.rubberBand.has_value() != b.rubberBand.has_value())
        return false;
    if (a.rubberBand && !same_rect(*a.rubberBand, *b.rubberBand)) return false;
    for (size_t i = 0; i < a.rows.size(); ++i)
        if (!same_row(a.rows[i], b.rows[i])) return false;
    // The rows are the same by now: the phase counts only where it is painted.
    return a.shimmerPhase == b.shimmerPhase || !shimmers(a);
}

void TimelineLayerCache::paint(QPainter& p, const TimelineFrame& f) {
    double scale = 0;
    QImage* target = scaled_image_target(p, f.size, scale);
    if (!target || f.loading) {
        kept_.reset();
        drawTimeline(p, f);
        return;
    }
    // Painted on the target itself, as drawTimeline paints it, and kept
    // before the playhead goes on.
    // Scrolled sideways by whole points, the kept picture slides and only
    // the strips at the ends and the ruler are painted.
    // A zoom paints every frame of its run whole: a picture kept from the
    // run's second frame on would only be copied and never shown again, so
    // the first still frame after the run is painted whole instead. One
    // step of zoom keeps its picture.
    const bool zoomed = lastPxPerTick_ != 0 && f.pxPerTick != lastPxPerTick_;
    const bool keep = !(zoomed && zooming_);
    zooming_ = zoomed;
    lastPxPerTick_ = f.pxPerTick;
    kept_.paint(
        p, *target, f, sameTimelineLayer,
        [](QPainter& q, const TimelineFrame& g) { drawTimelineLayer(q, g); },
        // Slid and painted in strips on a scratch of its own pixels: only at
        // one pixel a point.
        [scale](const TimelineFrame& a, const TimelineFrame& b) {
            return scale == 1 ? shiftedTimelineLayer(a, b) : std::nullopt;
        },
        [](QPainter& q, const TimelineFrame& g, const PaintWindow& w) {
            drawTimelineLayer(q, g, &w);
        },
        keep);
    // In device pixels, a pixel wider either way than the points it covers.
    const QRectF reach = playheadReach(f);
    kept_.drawsOver(*target, reach.isEmpty() ? QRect()
                                             : QRectF(reach.topLeft() * scale, reach.size() * scale)
                                                   .toAlignedRect()
                                                   .adjusted(-1, -1, 1, 1));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    drawPlayhead(p, f);
}

}  // namespace velkor::studio
