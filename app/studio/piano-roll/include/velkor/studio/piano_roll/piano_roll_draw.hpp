#pragma once
// One frame of the note grid as plain values, and the routine that paints it
// into any QPainter: pitch rows, clip bounds, grid, notes, marquee, keyboard
// gutter, ruler, velocity lane and playhead. Lines and fills of one style are
// gathered into one path and painted once.

#include <QPainter>

#include "velkor/studio/piano_roll/piano_roll_math.hpp"
// The note shades by velocity are the arrangement's: one rule for clip thumbnails and the roll.
#include "velkor/studio/timeline/timeline_frame.hpp"

namespace velkor::studio {

struct PianoRollFrame {
    StudioPianoRollLayout layout;
    bool hasSession = false;
    int64_t clipStartTicks = 0;
    int64_t clipLengthTicks = 0;
    engine_client::StudioStemKind kind = engine_client::StudioStemKind::other;
    std::vector<StudioNote> notes;    // the notes to draw, the gesture applied
    std::vector<StudioNote> visible;  // those of them that can be seen
    NoteIDSet selection;
    StudioNoteDragKind dragKind = StudioNoteDragKind::none;
    bool dragDidMove = false;
    QPointF dragStart;
    QPointF dragCurrent;
    StudioBarGrid barGrid;
    StudioNoteGrid grid = StudioNoteGrid::sixteenth;
    int64_t playheadTicks = 0;
};

// Ruler numbering: every bar when it is at least 44 points wide, else every
// power of two bars that is; 16 for a zoom that gives no width.
int64_t ruler_label_step(double barWidth);

void drawPianoRoll(QPainter& p, const PianoRollFrame& frame);
// All of `drawPianoRoll` but the playhead, which it paints last; given a
// window, the notes and velocity stems wholly outside it are left out (and
// the painter's own clip kept).
void drawPianoRollLayer(QPainter& p, const PianoRollFrame& frame);
void drawPianoRollLayer(QPainter& p, const PianoRollFrame& frame, const PaintWindow* window);
// Whether two frames paint the same picture but for the playhead.
bool samePianoRollLayer(const PianoRollFrame& a, const PianoRollFrame& b);
// Whether `next` paints `kept`'s picture scrolled sideways or up or down by
// whole points, and what then is painted afresh.
std::optional<LayerShift> shiftedPianoRollLayer(const PianoRollFrame& kept,
                                                const PianoRollFrame& next);

// The picture of `drawPianoRoll` kept between paints: painted on the target
// as `drawPianoRoll` paints it and kept before the playhead goes on; while
// a frame shows the same, copied under the new playhead. On a target the
// picture cannot stand in for (see `plainImageTarget`) it paints directly.
// One per view, used on its painting thread.
class PianoRollLayerCache {
  public:
    void paint(QPainter& p, const PianoRollFrame& f);
    int freshPaints() const { return kept_.freshPaints(); }
    int slidPaints() const { return kept_.slidPaints(); }

  private:
    KeptLayer<PianoRollFrame> kept_;
};

// The view's paint: `layers` painting the frame on a thread of the global
// pool while the caller waits (see `paintOnPoolThread`: the raster engine
// then fills the many notes in place instead of handing slices of each fill
// to the pool and waiting for them).
void paintPianoRoll(QPainter& p, const PianoRollFrame& f, PianoRollLayerCache& layers);

}  // namespace velkor::studio
