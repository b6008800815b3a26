#pragma once
// One frame of the arrangement canvas: everything a paint needs, resolved on
// the GUI thread from the view model and its two caches (which it asks for
// what is missing, in drawing order), and the plain drawing routines that
// paint it into any QPainter. Building reads state; drawing only draws.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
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
struct TimelineNotesDraw {
    enum class Kind { unknown, empty, notes };
    Kind kind = Kind::unknown;
    std::array<QPainterPath, 6> shades;  // one path per velocity shade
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
    int64_t scroll = 0;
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
};

// What one build made that the next can take again unchanged: note
// thumbnails by clip (valid while the note store's epoch stands) and tile
// outlines cut to a clip's bins (while the tile store's epoch stands).
// Owned by whoever builds frames, on the GUI thread.
struct TimelineBuildCache {
    struct NotesKey {
        engine_client::Uuid clip;
        uint64_t epoch = 0;
        double left = 0, top = 0, height = 0, pxPerTick = 0, from = 0, to = 0;
        auto operator<=>(const NotesKey&) const = default;
    };
    // Seed, bucket and index of the tile, first and last bin, tile epoch.
    using OutlineKey = std::tuple<uint64_t, int, int, int, int, uint64_t>;
    // Entries used by this build and the one before; older ones are dropped.
    std::map<NotesKey, std::array<QPainterPath, 6>> notes, oldNotes;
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
};

// Reads the view model once; asks the tile and note stores for what the
// visible clips and takes lack.
TimelineFrame buildTimelineFrame(StudioViewModel& model, QSizeF size,
                                 const TimelineFrameInputs& in);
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
// All of `drawTimeline` but the playhead, which it paints last.
void drawTimelineLayer(QPainter& p, const TimelineFrame& f);
// A frame's picture but for its playhead, kept for the frames that paint the
// same (the timeline's and the piano roll's kept pictures). `paint` paints
// the layer on `target` itself and keeps a copy, or, while `same` holds for
// the kept frame and the render hints and target stand, copies it back.
template <class Frame>
class KeptLayer {
  public:
    template <class Same, class DrawLayer>
    void paint(QPainter& p, const QImage& target, const Frame& f, Same same, DrawLayer drawLayer) {
        if (!shown_ || layer_.size() != target.size() || layer_.format() != target.format() ||
            p.renderHints() != hints_ || !same(*shown_, f)) {
            hints_ = p.renderHints();
            drawLayer(p, f);
            layer_ = target.copy();
            shown_ = f;
            ++freshPaints_;
        } else {
            // The picture is opaque and of the target's own format: a plain copy.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPointF(0, 0), layer_);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    void reset() { shown_.reset(); }
    int freshPaints() const { return freshPaints_; }

  private:
    QImage layer_;
    std::optional<Frame> shown_;
    QPainter::RenderHints hints_;
    int freshPaints_ = 0;
};

// The picture of `drawTimeline` kept between paints: everything but the
// playhead, painted afresh only when what it shows changes, then copied
// under the playhead. It stands in for a painter on a QImage of the frame's
// own whole-point size with no transform, clip or scale; any other target
// is painted directly. One per canvas, used on its painting thread.
class TimelineLayerCache {
  public:
    void paint(QPainter& p, const TimelineFrame& f);
    // How often the kept picture was painted afresh (for tests and benchmarks).
    int freshPaints() const { return kept_.freshPaints(); }

  private:
    KeptLayer<TimelineFrame> kept_;
};
// Whether two frames paint the same picture but for the playhead.
bool sameTimelineLayer(const TimelineFrame& a, const TimelineFrame& b);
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
void drawClip(QPainter& p, const TimelineFrame& f, const TimelineClipDraw& c);
void drawWaveform(QPainter& p, const TimelineWaveformDraw& w, const QRectF& rect, uint32_t stemHex,
                  bool dim);
void drawMidiNotes(QPainter& p, const TimelineNotesDraw& n, const QRectF& rect, uint32_t stemHex,
                   bool dim);
void drawRevise(QPainter& p, const TimelineFrame& f);
void drawRubberBand(QPainter& p, const TimelineFrame& f);
void drawRuler(QPainter& p, const TimelineFrame& f);
void drawLoopStrip(QPainter& p, const TimelineFrame& f);
void drawPlayhead(QPainter& p, const TimelineFrame& f);
// The automation lane of a row; the studio kit's lane renderer draws it.
void drawAutomationRow(QPainter& p, const TimelineFrame& f, const TimelineRowDraw& row);

// Arithmetic of the drawing.
uint32_t stem_hex(engine_client::StudioStemKind kind);
int64_t ruler_stride(double barPx);
int64_t grid_stride(double barPx);
int velocity_shade(int velocity);
QString revise_label(int64_t firstBar, int64_t lastBar);
// The shimmer's triangle: 0 → 1 → 0 every 9 s.
double timeline_shimmer_phase(double wallSeconds);

}  // namespace velkor::studio
