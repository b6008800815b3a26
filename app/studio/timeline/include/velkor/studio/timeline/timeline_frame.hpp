#pragma once
// One frame of the arrangement canvas: everything a paint needs, resolved on
// the GUI thread from the view model and its two caches (which it asks for
// what is missing, in drawing order), and the plain drawing routines that
// paint it into any QPainter. Building reads state; drawing only draws.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "velkor/engine_client/records.hpp"
#include "velkor/studio/timeline/timeline_math.hpp"

namespace velkor::engine_client {
class StudioNoteEngineProtocol;
}

namespace velkor::studio {

class StudioViewModel;

inline constexpr double kTimelineHeaderBand = 52;
inline constexpr double kTimelineBottomSlack = 80;

struct TimelineTileDraw {
    QPainterPath path;  // in bin units, shared with the tile store
    double x = 0;       // the tile's start on screen
    double binWidth = 0;
};
struct TimelineWaveformDraw {
    std::vector<TimelineTileDraw> tiles;
    int missing = 0;  // tiles asked for and not there yet: one centre line each
};
// A note bar in ticks from its clip's start and in rows of the clip's
// pitch window: the same at every zoom and wherever the clip lies.
struct TimelineNoteBar {
    int64_t startTicks = 0;
    int64_t lengthTicks = 0;
    int row = 0;  // down from the window's highest pitch
    bool operator==(const TimelineNoteBar&) const = default;
};
struct TimelineNoteBars {
    int rows = 1;  // the pitch window's
    // One run per velocity shade, in the notes' order (by their start).
    std::array<std::vector<TimelineNoteBar>, 6> shades;
    bool operator==(const TimelineNoteBars&) const = default;
};
struct TimelineNotesDraw {
    enum class Kind { unknown, empty, notes };
    Kind kind = Kind::unknown;
    // Shared with the build cache; none or no bars: nothing to fill.
    std::shared_ptr<const TimelineNoteBars> bars;
};
// Where a clip's note bars lie at a zoom, in points: across from the clip's
// left edge, down the view.
struct TimelineNoteLayout {
    double top = 0, rowHeight = 0, barHeight = 0, pxPerTick = 0;
    TimelineNoteLayout(const QRectF& clip, int rows, double pxPerTick)
        : top(clip.top() + 3),
          rowHeight(std::max(clip.height() - 6, 0.0) / std::max(rows, 1)),
          barHeight(std::max(rowHeight > 3 ? rowHeight - 1 : rowHeight, 1.5)),
          pxPerTick(pxPerTick) {}
    double left(const TimelineNoteBar& b) const {
        return static_cast<double>(b.startTicks) * pxPerTick;
    }
    double width(const TimelineNoteBar& b) const {
        return std::max(static_cast<double>(b.lengthTicks) * pxPerTick, 1.5);
    }
    double y(const TimelineNoteBar& b) const { return top + rowHeight * b.row; }
    QRectF rect(const TimelineNoteBar& b) const { return QRectF(left(b), y(b), width(b), barHeight); }
};

struct TimelineClipDraw {
    engine_client::StudioClipSnapshot clip;
    QRectF frame;
    uint32_t stemHex = 0;
    bool selected = false;
    bool provisional = false;  // the copy of a clip being moved, dimmed
    TimelineWaveformDraw waveform;
    TimelineNotesDraw notes;
};

struct TimelineTakeDraw {
    QRectF rect;
    QString name;
    bool rendering = false;
    bool picked = false;
    TimelineWaveformDraw waveform;
};

struct TimelineRowDraw {
    enum class Kind { track, takeLane, automation };
    Kind kind = Kind::track;
    double top = 0;  // on screen
    double height = 0;
    uint32_t stemHex = 0;
    std::vector<TimelineClipDraw> clips;
    bool takesInView = false;
    std::vector<TimelineTakeDraw> takes;
    engine_client::StudioAutoTarget target = engine_client::StudioAutoTarget::volume;
    std::vector<engine_client::StudioAutoPoint> points;
    std::optional<engine_client::StudioAutoPoint> dragProvisional;
};

struct TimelineFrame {
    QSizeF size;
    bool loading = true;  // no snapshot yet
    // The tick at the left edge (at or before it while the view follows the
    // playhead).
    int64_t scroll = 0;
    // A view following the playhead places ticks from `followFrom`, moved
    // `followShift` points (whole device pixels) to the left: two frames
    // then place every tick the same whole pixels apart, to the last bit.
    int64_t followFrom = 0;
    double followShift = 0;
    double scrollY = 0;  // the rows' tops carry it; a vertical slide reads it
    double pxPerTick = 0.025;
    double shimmerPhase = 0;
    bool reduceMotion = false;
    engine_client::StudioTimeSignature timeSignature;
    int64_t phaseAnchorTicks = 0;  // at least 0
    int64_t lengthBars = 0;
    std::vector<engine_client::StudioSectionSnapshot> sections;
    std::vector<TimelineRowDraw> rows;
    std::optional<std::pair<int64_t, int64_t>> revise;
    QString reviseLabel;
    std::optional<QRectF> rubberBand;
    std::optional<engine_client::StudioTickRange> loop;
    int64_t playheadTick = 0;
    bool scrubbing = false;
    // The stores' epochs the build read: while they stand, a clip shows the
    // same outline and notes wherever it sits.
    uint64_t tileEpoch = 0;
    uint64_t noteEpoch = 0;
    bool storesMoved = false;  // an epoch changed during the build

    // Where a tick lies across the view, in points.
    double tickX(int64_t ticks) const {
        if (followShift == 0) return static_cast<double>(ticks - scroll) * pxPerTick;
        return static_cast<double>(ticks - followFrom) * pxPerTick - followShift;
    }
};

// What one build made that the next can take again unchanged: note
// thumbnails by clip (while the note store holds the notes they were made
// from) and tile outlines cut to a clip's bins (while the tile store holds
// the tile they were cut from).
// Owned by whoever builds frames, on the GUI thread.
struct TimelineBuildCache {
    // The bars are in ticks and rows: the same notes, the same bars, at
    // every zoom and height.
    struct NotesKey {
        engine_client::Uuid clip;
        uint64_t epoch = 0;  // the note store's `changedAt` for the clip
        auto operator<=>(const NotesKey&) const = default;
    };
    // Seed, bucket and index of the tile, first and last bin, the tile's `storedAt`.
    using OutlineKey = std::tuple<uint64_t, int, int, int, int, uint64_t>;
    // Entries used by this build and the one before; older ones are dropped.
    std::map<NotesKey, std::shared_ptr<const TimelineNoteBars>> notes, oldNotes;
    std::map<OutlineKey, QPainterPath> outlines, oldOutlines;
    // Called once a build is done: what it did not use goes.
    void endBuild();
};

struct TimelineFrameInputs {
    double uptime = 0;       // the playhead's clock, read once per frame
    double wallSeconds = 0;  // the shimmer's clock
    bool reduceMotion = false;
    engine_client::StudioNoteEngineProtocol* noteEngine = nullptr;
    TimelineBuildCache* cache = nullptr;  // none: everything is built afresh
    double devicePixelRatio = 1;          // of the target: the steps of a followed view
};

// The pixels a partial paint is for: what cannot reach them may be left
// out, as it paints nothing there.
struct PaintWindow {
    QRect wanted;
    bool touches(double from, double to) const {
        return from < wanted.left() + wanted.width() && to > wanted.left();
    }
    bool reaches(double top, double bottom) const {
        return top < wanted.top() + wanted.height() && bottom > wanted.top();
    }
};
// Whether `window` (none: everything) touches the columns [from, to).
inline bool in_window(const PaintWindow* window, double from, double to) {
    return !window || window->touches(from, to);
}
// Whether `window` (none: everything) reaches the rows [top, bottom).
inline bool in_rows(const PaintWindow* window, double top, double bottom) {
    return !window || window->reaches(top, bottom);
}

// How the kept picture shows the next frame when the view has scrolled by
// whole points: the pixels of `band` move `dx` to the left (to the right
// when negative) and `dy` up (down when negative), and `redraw` (whole
// pixels, together with what of the band the moved pixels leave uncovered)
// is painted afresh: what enters the view and what stays where it is while
// the content moves under it.
struct LayerShift {
    int dx = 0;
    int dy = 0;
    QRect band;
    std::vector<QRect> redraw;
    // Pixels outside the band that stay as they are: what does not scroll
    // that way and shows the same (the piano roll's velocity lane).
    std::vector<QRect> stay;
};

// Reads the view model once; asks the tile and note stores for what the
// visible clips and takes lack.
TimelineFrame buildTimelineFrame(StudioViewModel& model, QSizeF size,
                                 const TimelineFrameInputs& in);
// The left edge the canvas draws at: the view model's scroll position, but
// while the view follows the playhead it moves on from `scrollTicks` by whole
// device pixels (the most that stays at or before the followed position), so
// that a playing frame shows the one before moved by whole pixels.
struct TimelineDrawnScroll {
    int64_t ticks = 0;   // at or before the left edge
    int64_t from = 0;    // where the view stood
    double shift = 0;    // points from there: whole device pixels
};
TimelineDrawnScroll timelineDrawnScroll(const StudioViewModel& model, double uptime, double width,
                                        double devicePixelRatio);
// The canvas's row list, content height (rows + 80 of slack) and the frames
// of every clip of every track row.
std::vector<StudioRowLayout> timelineRows(const StudioViewModel& model);
double timelineContentHeight(const std::vector<StudioRowLayout>& rows);
std::vector<std::pair<engine_client::Uuid, QRectF>> visibleClipFrames(const StudioViewModel& model,
                                                                      QSizeF viewport,
                                                                      double uptime);

// Drawing. `drawTimeline` paints a whole frame; the parts are public for
// tests and for the stem lanes.
void drawTimeline(QPainter& p, const TimelineFrame& f);
// All of `drawTimeline` but the playhead, which it paints last; given a
// window, what of the rows lies wholly outside it is left out (and the
// painter's own clip kept).
void drawTimelineLayer(QPainter& p, const TimelineFrame& f);
void drawTimelineLayer(QPainter& p, const TimelineFrame& f, const PaintWindow* window);
// A frame's picture but for its playhead, kept for the frames that paint the
// same (the timeline's and the piano roll's kept pictures). `paint` paints
// the layer on `target` itself and keeps a copy, or, while `same` holds for
// the kept frame and the render hints and target stand, copies it back.
// Given `shift`, a frame the kept one slides into is made from the kept
// pixels moved and the strips it names painted by `drawPart` (the layer,
// leaving out what cannot reach the strip) on a scratch picture clipped a
// little wider than each strip, so that only pixels the whole painting
// would paint the same are taken. A whole paint with `keep` false keeps
// nothing: the next frame is painted whole too. An image handed back as it
// was left (`drawsOver`) is itself the picture: only what was drawn over it
// is put back, and a slide moves its own pixels.
template <class Frame>
class KeptLayer {
  public:
    template <class Same, class DrawLayer>
    void paint(QPainter& p, const QImage& target, const Frame& f, Same same, DrawLayer drawLayer) {
        paint(
            p, target, f, same, drawLayer,
            [](const Frame&, const Frame&) { return std::optional<LayerShift>(); },
            [](QPainter&, const Frame&, const PaintWindow&) {});
    }
    template <class Same, class DrawLayer, class Shift, class DrawPart>
    void paint(QPainter& p, const QImage& target, const Frame& f, Same same, DrawLayer drawLayer,
               Shift shift, DrawPart drawPart, bool keep = true) {
        const bool shaped = shown_ && layer_.size() == target.size() &&
                            layer_.format() == target.format() &&
                            layer_.bytesPerLine() == target.bytesPerLine() &&
                            p.renderHints() == hints_;
        // The image left as the paint before left it (the same pixels, not
        // a copy: a copy or a new image has another serial number) is the
        // kept picture itself once what was drawn over it is put back.
        const bool handedBack = shaped && over_ && over_->serial == (target.cacheKey() >> 32) &&
                                over_->bits == target.constBits();
        std::optional<Over> over = std::exchange(over_, std::nullopt);
        if (handedBack) putBack(target, *over);
        // A picture slid or painted only on the image stands only there.
        const bool usable = shaped && (handedBack || !onlyOnTarget_);
        if (usable && same(*shown_, f)) {
            if (!handedBack) copyBack(target);
            return;
        }
        if (usable && slidable(target.format())) {
            if (const std::optional<LayerShift> s = shift(*shown_, f);
                s && slide(p, target, f, *s, drawPart, handedBack)) {
                onlyOnTarget_ = handedBack;
                shown_ = f;
                ++freshPaints_;
                ++slidPaints_;
                return;
            }
        }
        hints_ = p.renderHints();
        drawLayer(p, f);
        ++freshPaints_;
        if (!keep) {
            shown_.reset();
            return;
        }
        // An image handed back is likely to be handed back again: the copy
        // waits until it is not (and the picture is then painted afresh).
        onlyOnTarget_ = handedBack;
        if (!handedBack) keepPixels(target);
        shown_ = f;
    }
    void reset() {
        shown_.reset();
        over_.reset();
    }
    // After `paint`, before the caller draws over the picture on `target`
    // (the playhead): the device pixels it will draw on, kept. The next
    // paint handed the same image again puts them back and takes the image
    // as the picture: the caller promises that nothing else draws on it in
    // between.
    void drawsOver(const QImage& target, const QRect& rect) {
        if (!shown_) return;
        Over o{target.cacheKey() >> 32, target.constBits(),
               rect & QRect(QPoint(0, 0), layer_.size()), std::move(under_)};
        const size_t n = static_cast<size_t>(o.rect.width()) * 4;
        o.under.resize(n * static_cast<size_t>(std::max(o.rect.height(), 0)));
        const uchar* from = target.constBits();
        const qsizetype stride = target.bytesPerLine();
        for (int y = o.rect.top(); y <= o.rect.bottom(); ++y)
            std::memcpy(o.under.data() + n * static_cast<size_t>(y - o.rect.top()),
                        from + y * stride + o.rect.left() * 4, n);
        over_ = std::move(o);
    }
    int freshPaints() const { return freshPaints_; }
    // Of those, how many were slid from the picture before.
    int slidPaints() const { return slidPaints_; }

  private:
    // The painted target's pixels, into the picture kept before when it has
    // the same shape: a frame that paints afresh (a zoom) then costs one copy,
    // not a new image of the whole view whose pages the system must clear.
    void keepPixels(const QImage& target) {
        if (layer_.size() != target.size() || layer_.format() != target.format() ||
            layer_.bytesPerLine() != target.bytesPerLine() || !layer_.isDetached()) {
            layer_ = target.copy();
            return;
        }
        std::memcpy(layer_.bits(), target.constBits(), static_cast<size_t>(target.sizeInBytes()));
    }
    // The picture is opaque and of the target's own format and shape: a
    // plain copy of its pixels, at whatever scale the painter paints (the
    // raster engine paints straight into the image's pixels).
    void copyBack(const QImage& target) {
        std::memcpy(const_cast<uchar*>(target.constBits()), layer_.constBits(),
                    static_cast<size_t>(layer_.sizeInBytes()));
    }
    // The image drawn over after the last paint, where, and its pixels there before.
    struct Over {
        qint64 serial = 0;
        const uchar* bits = nullptr;
        QRect rect;
        std::vector<uchar> under;
    };
    void putBack(const QImage& target, Over& o) {
        uchar* to = const_cast<uchar*>(target.constBits());
        const qsizetype stride = target.bytesPerLine();
        const size_t n = static_cast<size_t>(o.rect.width()) * 4;
        for (int y = o.rect.top(); y <= o.rect.bottom(); ++y)
            std::memcpy(to + y * stride + o.rect.left() * 4,
                        o.under.data() + n * static_cast<size_t>(y - o.rect.top()), n);
        under_ = std::move(o.under);  // its room, for the next
    }
    std::optional<Over> over_;
    std::vector<uchar> under_;
    // The kept picture is the target's pixels alone, the copy left behind.
    bool onlyOnTarget_ = false;
    // Opaque and premultiplied targets only: on the others the raster engine
    // shades gradients a step apart as they move by whole points.
    static bool slidable(QImage::Format format) {
        return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied ||
               format == QImage::Format_RGBX8888 || format == QImage::Format_RGBA8888_Premultiplied;
    }
    // Pixels a strip's painting may get wrong at its clip's edge (pens
    // stroked into a clip start where it starts): painted, never taken.
    static constexpr int kClipMargin = 3;

    template <class DrawPart>
    bool slide(QPainter& p, const QImage& target, const Frame& f, const LayerShift& s,
               DrawPart drawPart, bool onTarget) {
        const QRect all(QPoint(0, 0), layer_.size());
        const QRect band = s.band & all;
        if (band.isEmpty() || std::abs(s.dx) >= band.width() || std::abs(s.dy) >= band.height())
            return false;
        // Everything the slid band does not cover is painted afresh, but
        // for what stays.
        QRegion fresh = QRegion(all) - QRegion(band);
        for (const QRect& r : s.stay)
            fresh -= QRegion(r & all) - QRegion(band);
        // Where the band's pixels land that come from within the band.
        const QRect moved = band.translated(-s.dx, -s.dy) & band;
        fresh += QRegion(band) - QRegion(moved);
        for (const QRect& r : s.redraw)
            fresh += r & all;
        // The band's pixels slide within the kept picture (the image itself
        // when it is the picture), each row read before it is written over.
        uchar* bits = onTarget ? const_cast<uchar*>(target.constBits()) : layer_.bits();
        const qsizetype stride = layer_.bytesPerLine();
        const size_t bytes = static_cast<size_t>(moved.width()) * 4;
        const int first = s.dy > 0 ? moved.top() : moved.bottom();
        const int step = s.dy > 0 ? 1 : -1;
        for (int i = 0; i < moved.height(); ++i) {
            const int y = first + i * step;
            std::memmove(bits + y * stride + moved.left() * 4,
                         bits + (y + s.dy) * stride + (moved.left() + s.dx) * 4, bytes);
        }
        // The strips, painted as the whole painting paints them, one by one,
        // each clipped a little wider than itself (its
        // margin may overlap the next strip: each is taken before the next
        // is painted), leaving out what cannot reach it.
        if (scratch_.size() != layer_.size() || scratch_.format() != layer_.format())
            scratch_ = QImage(layer_.size(), layer_.format());
        QPainter sp(&scratch_);
        sp.setRenderHints(~QPainter::RenderHints(), false);
        sp.setRenderHints(hints_, true);
        sp.setFont(p.font());
        sp.setPen(p.pen());
        sp.setBrush(p.brush());
        for (const QRect& r : fresh) {
            sp.save();
            sp.setClipRect(r.adjusted(-kClipMargin, -kClipMargin, kClipMargin, kClipMargin) & all);
            drawPart(sp, f, PaintWindow{r});
            sp.restore();
            // The raster engine paints straight into the image's pixels.
            const uchar* src = scratch_.constBits();
            const size_t n = static_cast<size_t>(r.width()) * 4;
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::memcpy(bits + y * stride + r.left() * 4, src + y * stride + r.left() * 4, n);
        }
        sp.end();
        if (!onTarget) copyBack(target);
        return true;
    }

    QImage layer_;
    QImage scratch_;
    std::optional<Frame> shown_;
    QPainter::RenderHints hints_;
    int freshPaints_ = 0;
    int slidPaints_ = 0;
};

// The picture of `drawTimeline` kept between paints: everything but the
// playhead, painted afresh only when what it shows changes, then copied
// under the playhead. It stands in for a painter on a QImage of the frame's
// own size at the painter's scale (its device pixels a point, as a screen
// of 2× paints), with no other transform and no clip; any other target is
// painted directly. It slides only at one pixel a point. One per canvas,
// used on its painting thread.
class TimelineLayerCache {
  public:
    void paint(QPainter& p, const TimelineFrame& f);
    // How often the kept picture was painted afresh (for tests and benchmarks),
    // and how often of those it was slid from the one before.
    int freshPaints() const { return kept_.freshPaints(); }
    int slidPaints() const { return kept_.slidPaints(); }

  private:
    KeptLayer<TimelineFrame> kept_;
    // The zoom of the frame painted before, and whether it was a new one.
    double lastPxPerTick_ = 0;
    bool zooming_ = false;
};
// Whether two frames paint the same picture but for the playhead.
bool sameTimelineLayer(const TimelineFrame& a, const TimelineFrame& b);
// Whether `next` paints `kept`'s picture scrolled sideways or up or down by
// whole points, and what then is painted afresh.
std::optional<LayerShift> shiftedTimelineLayer(const TimelineFrame& kept,
                                               const TimelineFrame& next);
// The image a painter paints on when a kept picture can stand in for the
// painting: the raster engine on a 32-bit QImage exactly `size` big, with
// no transform, clip, opacity, composition or device scale of its own.
// Shared with the piano roll's kept picture.
QImage* plainImageTarget(QPainter& p, QSizeF size);

// `drawTimeline` as the canvas paints it: the same picture, painted on a
// thread of the global pool when one is free (see timeline_draw.cpp), from
// the layer cache when one is given.
void paintTimeline(QPainter& p, const TimelineFrame& f, TimelineLayerCache* cache = nullptr);
// Runs `draw` on a thread of the global pool while the caller waits, or on
// the caller when none is free or it is one of the pool's threads.
void paintOnPoolThread(const std::function<void()>& draw);
void drawGrid(QPainter& p, const TimelineFrame& f);
void drawRows(QPainter& p, const TimelineFrame& f);
void drawRows(QPainter& p, const TimelineFrame& f, const PaintWindow* window);
void drawClip(QPainter& p, const TimelineFrame& f, const TimelineClipDraw& c);
void drawClip(QPainter& p, const TimelineFrame& f, const TimelineClipDraw& c,
              const PaintWindow* window);
void drawWaveform(QPainter& p, const TimelineWaveformDraw& w, const QRectF& rect, uint32_t stemHex,
                  bool dim);
void drawWaveform(QPainter& p, const TimelineWaveformDraw& w, const QRectF& rect, uint32_t stemHex,
                  bool dim, const PaintWindow* window);
void drawMidiNotes(QPainter& p, const TimelineNotesDraw& n, const QRectF& rect, double pxPerTick,
                   uint32_t stemHex, bool dim);
void drawRevise(QPainter& p, const TimelineFrame& f);
void drawRubberBand(QPainter& p, const TimelineFrame& f);
void drawRuler(QPainter& p, const TimelineFrame& f);
void drawLoopStrip(QPainter& p, const TimelineFrame& f);
void drawPlayhead(QPainter& p, const TimelineFrame& f);
// The points `drawPlayhead` can paint on (none while the playhead is out of view).
QRectF playheadReach(const TimelineFrame& f);
// A take lane row: the lane and, while in view, its takes.
void drawTakeLane(QPainter& p, const TimelineFrame& f, const TimelineRowDraw& row);
// The automation lane of a row; the studio kit's lane renderer draws it.
void drawAutomationRow(QPainter& p, const TimelineFrame& f, const TimelineRowDraw& row);

// Arithmetic of the drawing.
// The columns a clip's painting can reach, its name included.
std::pair<double, double> clipPaintSpan(const TimelineFrame& f, const TimelineClipDraw& c);
uint32_t stem_hex(engine_client::StudioStemKind kind);
int64_t ruler_stride(double barPx);
int64_t grid_stride(double barPx);
int velocity_shade(int velocity);
QString revise_label(int64_t firstBar, int64_t lastBar);
// The shimmer's triangle: 0 → 1 → 0 every 9 s.
double timeline_shimmer_phase(double wallSeconds);

}  // namespace velkor::studio
