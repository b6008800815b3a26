#pragma once
// The piano roll's pure arithmetic: the canvas geometry that maps points to
// ticks, pitches and velocities and back, the group edit rules that turn a
// proposal for one anchor note into one delta for a whole selection, the hit
// test, the pointer gesture's state and the notes it shows provisionally.

#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "velkor/engine_client/notes.hpp"
#include "velkor/studio/view_model/musical_time.hpp"

namespace velkor::studio {

using engine_client::StudioMidiClipSnapshot;
using engine_client::StudioNote;
using engine_client::StudioNoteCommand;
using engine_client::StudioNoteSessionSnapshot;
using NoteIDSet = std::set<std::string>;

// Additions and products that hold at the 64-bit limits instead of wrapping.
int64_t saturating_add(int64_t a, int64_t b);
int64_t saturating_mul(int64_t a, int64_t b);

struct StudioPianoRollLayout {
    double pxPerTick = 0.1;
    double rowHeight = 13;
    int64_t scrollTicks = 0;
    double scrollY = 0;
    double gutterWidth = 54;
    double rulerHeight = 20;
    double velocityLaneHeight = 66;
    QSizeF size;
    bool operator==(const StudioPianoRollLayout&) const = default;

    QRectF noteAreaRect() const;
    QRectF velocityLaneRect() const;

    int64_t ticksForX(double x) const;
    std::optional<uint8_t> pitchForY(double y) const;
    uint8_t clampedPitchForY(double y) const;
    int velocityForY(double y) const;
    // Closed ranges, low to high.
    std::pair<int64_t, int64_t> visibleTickRange() const;
    std::pair<int, int> visiblePitchRange() const;
    std::vector<StudioNote> culled(const std::vector<StudioNote>& notes,
                                   int64_t clipOriginTicks) const;

    // The canvas x of an absolute tick and the top of a pitch's row.
    double xForTicks(int64_t absoluteTicks) const;
    double rowTop(int pitch) const;
};

namespace StudioNoteEdit {
struct MoveDelta {
    int64_t ticks = 0;
    int pitch = 0;
    bool operator==(const MoveDelta&) const = default;
};
using Edge = engine_client::StudioNoteEdge;

int64_t duplicateOffsetTicks(const std::vector<StudioNote>& notes, StudioNoteGrid grid,
                             const engine_client::StudioTimeSignature& ts);
MoveDelta moveDelta(const std::vector<StudioNote>& notes, const std::string& anchorID,
                    int64_t proposedAnchorStart, int proposedAnchorPitch, int64_t clipLengthTicks);
int64_t resizeDelta(const std::vector<StudioNote>& notes, const std::string& anchorID, Edge edge,
                    int64_t proposedAnchorEdge, int64_t clipLengthTicks, int64_t minLengthTicks);
int velocityDelta(const std::vector<StudioNote>& notes, int64_t proposedAnchorVelocity,
                  const std::string& anchorID);
std::vector<StudioNote> applyMove(std::vector<StudioNote> notes, MoveDelta delta);
std::vector<StudioNote> applyVelocity(std::vector<StudioNote> notes, int delta);
}  // namespace StudioNoteEdit

struct StudioNoteHit {
    enum class Zone { body, leadingEdge, trailingEdge };
    std::string noteID;
    Zone zone = Zone::body;
    bool operator==(const StudioNoteHit&) const = default;
};

namespace StudioPianoRollGeometry {
std::optional<StudioNoteHit> hitTest(const std::vector<StudioNote>& notes,
                                     const NoteIDSet& selected, const StudioPianoRollLayout& layout,
                                     int64_t clipOriginTicks, QPointF point);
// The rectangle a note occupies on the canvas, at least 3 points wide.
QRectF noteRect(const StudioNote& note, const StudioPianoRollLayout& layout,
                int64_t clipOriginTicks);
}  // namespace StudioPianoRollGeometry

enum class StudioPianoRollTool { select, draw };
enum class StudioNoteDragKind {
    none,
    draw,
    move,
    resizeLeading,
    resizeTrailing,
    marquee,
    velocity,
    scrub
};

// The pointer gesture in progress; QML reads its kind and points.
struct StudioNoteDragState {
    Q_GADGET
    Q_PROPERTY(int kind READ kindValue)
    Q_PROPERTY(QPointF startPoint MEMBER startPoint)
    Q_PROPERTY(QPointF currentPoint MEMBER currentPoint)
    Q_PROPERTY(bool didMove MEMBER didMove)
    Q_PROPERTY(bool duplicating MEMBER duplicating)
    Q_PROPERTY(QString anchorID READ anchorIDText)

  public:
    StudioNoteDragKind kind = StudioNoteDragKind::none;
    QPointF startPoint;
    QPointF currentPoint;
    bool shift = false;
    bool bypassSnap = false;
    bool duplicating = false;
    bool didMove = false;
    std::string anchorID;
    std::vector<StudioNote> originals;
    NoteIDSet marqueeBase;
    int64_t grabOffsetTicks = 0;
    StudioNoteEdit::MoveDelta moveDelta;
    int64_t resizeDelta = 0;
    int velocityDelta = 0;
    int64_t drawAnchorTicks = 0;
    std::optional<StudioNote> drawnNote;
    std::optional<uint8_t> lastPreviewedPitch;
    bool operator==(const StudioNoteDragState&) const = default;

    int kindValue() const { return static_cast<int>(kind); }
    QString anchorIDText() const { return QString::fromStdString(anchorID); }
};

// The clip's notes with the gesture in progress applied, in note order.
std::vector<StudioNote> display_notes(const std::vector<StudioNote>& clipNotes,
                                      const StudioNoteDragState& drag);
// `notes` in their order, each swapped for the first replacement of its id.
std::vector<StudioNote> replace_notes(const std::vector<StudioNote>& notes,
                                      const std::vector<StudioNote>& replacements);

// Display labels of the grids ("Off", "Bar", "1/2" … "1/16T").
QString note_grid_label(StudioNoteGrid g);

}  // namespace velkor::studio

Q_DECLARE_METATYPE(velkor::studio::StudioNoteDragState)
