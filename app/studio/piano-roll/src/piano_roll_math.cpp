/*
 * Converts between pixels, ticks and pitches, and limits edits for groups of notes, without
 * keeping state between calls. The layout methods map points to musical positions and back, and
 * the hit test builds on the same rectangles that noteRect() gives. The delta functions turn a
 * proposed value for one anchor note into a single change that the whole group can take, so the
 * notes keep their relation to each other. display_notes() applies such a delta to the copies in
 * the drag state to show the result before anything is sent. Tick sums mostly go through
 * saturating helpers, so extreme positions stick at the limits instead of wrapping.
 */
#include "velkor/studio/piano_roll/piano_roll_math.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace velkor::studio {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// A double held inside the 64-bit range before it becomes a tick.
int64_t to_ticks(double v) {
    // Casting NaN or an out-of-range double to an integer is undefined in C++. The bound of 9.2e18
    // sits just below 2^63, about 9.223e18, because kMax itself rounds up to 2^63 as a double.
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return kMax;
    if (v <= -9.2e18) return kMin;
    return static_cast<int64_t>(v);
}

int clamp_pitch(int64_t p) {
    return static_cast<int>(std::clamp<int64_t>(p, 0, 127));
}

// Returns a pointer into the given vector, or null when the id is absent; it is valid as long as
// that vector is not changed.
const StudioNote* find_note(const std::vector<StudioNote>& notes, const std::string& id) {
    for (const auto& n : notes)
        if (n.id == id) return &n;
    return nullptr;
}

}  // namespace

int64_t saturating_add(int64_t a, int64_t b) {
    int64_t r = 0;
    // A sum can overflow only when both operands have the same sign, so the sign of b alone tells
    // the direction.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
    return r;
}

int64_t saturating_mul(int64_t a, int64_t b) {
    int64_t r = 0;
    // Differing signs overflow downwards, equal signs upwards. A zero factor cannot overflow and
    // does not get here.
    if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kMin : kMax;
    return r;
}

namespace {
int64_t saturating_sub(int64_t a, int64_t b) {
    int64_t r = 0;
    // Subtracting a negative b pushes the result up, so the test is the reverse of the one for
    // addition: 0 minus kMin gives kMax.
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
    return r;
}
}  // namespace

QRectF StudioPianoRollLayout::noteAreaRect() const {
    // The floors at 0 keep the rectangle from turning inside out when the view is smaller than its
    // margins.
    return {gutterWidth, rulerHeight, std::max(0.0, size.width() - gutterWidth),
            std::max(0.0, size.height() - rulerHeight - velocityLaneHeight)};
}

QRectF StudioPianoRollLayout::velocityLaneRect() const {
    return {gutterWidth, size.height() - velocityLaneHeight,
            std::max(0.0, size.width() - gutterWidth), velocityLaneHeight};
}

int64_t StudioPianoRollLayout::ticksForX(double x) const {
    // Written as a negated comparison so that NaN is caught along with zero and negative scales.
    if (!(pxPerTick > 0)) return scrollTicks;
    // Flooring instead of truncating keeps points left of the gutter on earlier ticks: -0.5
    // becomes -1, not 0.
    return saturating_add(scrollTicks, to_ticks(std::floor((x - gutterWidth) / pxPerTick)));
}

std::optional<uint8_t> StudioPianoRollLayout::pitchForY(double y) const {
    if (!(rowHeight > 0)) return std::nullopt;
    // Row 0 is pitch 127 and pitches fall downwards. With a ruler of 20, rows of 10 and no scroll,
    // y = 45 gives row 2 and pitch 125.
    const double r = std::floor((y - rulerHeight + scrollY) / rowHeight);
    if (r < 0 || r > 127) return std::nullopt;
    return static_cast<uint8_t>(127 - static_cast<int>(r));
}

uint8_t StudioPianoRollLayout::clampedPitchForY(double y) const {
    if (!(rowHeight > 0)) return 60;
    const double r = std::floor((y - rulerHeight + scrollY) / rowHeight);
    // For drags that leave the rows: the nearest end pitch is returned instead of nothing.
    // Limiting the row to a million either way first keeps the subtraction far from overflow.
    return static_cast<uint8_t>(clamp_pitch(127 - to_ticks(std::clamp(r, -1e6, 1e6))));
}

int StudioPianoRollLayout::velocityForY(double y) const {
    const QRectF lane = velocityLaneRect();
    // The scale below leaves 2 px free at each end, so a lane of 4 px or less would divide by zero
    // or a negative height.
    if (!(lane.height() > 4)) return 0;
    // In a lane 64 px high, 60 px are usable; a point 32 px above the bottom gives 30 / 60 * 127 =
    // 63.5, rounded to 64.
    const double v = std::round(((lane.bottom() - 2 - y) / (lane.height() - 4)) * 127);
    return static_cast<int>(std::clamp(v, 0.0, 127.0));
}

std::pair<int64_t, int64_t> StudioPianoRollLayout::visibleTickRange() const {
    if (!(pxPerTick > 0)) return {scrollTicks, scrollTicks};
    // Rounded up with one tick to spare, so a partly visible tick at the right edge still counts.
    const int64_t span =
        std::max<int64_t>(to_ticks(std::ceil(noteAreaRect().width() / pxPerTick)) + 1, 1);
    return {scrollTicks, saturating_add(scrollTicks, span)};
}

std::pair<int, int> StudioPianoRollLayout::visiblePitchRange() const {
    if (!(rowHeight > 0)) return {0, 127};
    const int64_t top = to_ticks(std::floor(scrollY / rowHeight));
    const int64_t rows = to_ticks(std::ceil(noteAreaRect().height() / rowHeight));
    const int hi = clamp_pitch(saturating_sub(127, top));
    // The extra row covers a scroll position that cuts through rows. With scroll 25, rows of 10
    // and a height of 100, the range is 114 to 125.
    const int lo = clamp_pitch(saturating_sub(127, saturating_add(saturating_add(top, rows), 1)));
    return {lo, hi};
}

std::vector<StudioNote> StudioPianoRollLayout::culled(const std::vector<StudioNote>& notes,
                                                      int64_t clipOriginTicks) const {
    const auto [t0, t1] = visibleTickRange();
    const auto [p0, p1] = visiblePitchRange();
    std::vector<StudioNote> out;
    for (const auto& n : notes) {
        const int64_t a = saturating_add(clipOriginTicks, n.startTicks);
        // Tests the note's end against the left border, so a long note that starts before the view
        // is kept while part of it shows.
        if (saturating_add(a, n.lengthTicks) >= t0 && a <= t1 && n.pitch >= p0 && n.pitch <= p1)
            out.push_back(n);
    }
    return out;
}

double StudioPianoRollLayout::xForTicks(int64_t absoluteTicks) const {
    // The scroll offset is subtracted as integers before the conversion, which keeps precision
    // when both tick values are large.
    return gutterWidth +
           pxPerTick * static_cast<double>(saturating_sub(absoluteTicks, scrollTicks));
}

double StudioPianoRollLayout::rowTop(int pitch) const {
    return rulerHeight + (127 - pitch) * rowHeight - scrollY;
}

namespace StudioNoteEdit {

int64_t duplicateOffsetTicks(const std::vector<StudioNote>& notes, StudioNoteGrid grid,
                             const engine_client::StudioTimeSignature& ts) {
    if (notes.empty()) return 0;
    int64_t first = kMax;
    int64_t last = kMin;
    for (const auto& n : notes) {
        first = std::min(first, n.startTicks);
        last = std::max(last, saturating_add(n.startTicks, n.lengthTicks));
    }
    // The group is measured from its earliest start to its latest end, gaps included.
    const int64_t span = saturating_sub(last, first);
    if (span <= 0) return 0;
    const auto step = note_grid_ticks(grid, ts);
    if (!step || *step <= 0) return span;
    // Rounded up to whole grid steps so the copy does not overlap the group: a span of 700 with a
    // step of 240 gives 3 steps, or 720 ticks. Without a step the bare span is used.
    const int64_t steps = span / *step + (span % *step != 0 ? 1 : 0);
    return saturating_mul(steps, *step);
}

MoveDelta moveDelta(const std::vector<StudioNote>& notes, const std::string& anchorID,
                    int64_t proposedAnchorStart, int proposedAnchorPitch, int64_t clipLengthTicks) {
    const StudioNote* a = find_note(notes, anchorID);
    // An unknown anchor yields a zero delta, so nothing moves.
    if (!a) return {};
    int64_t earliest = kMax;
    int64_t latestEnd = kMin;
    int lo = 127;
    int hi = 0;
    for (const auto& n : notes) {
        earliest = std::min(earliest, n.startTicks);
        latestEnd = std::max(latestEnd, saturating_add(n.startTicks, n.lengthTicks));
        lo = std::min<int>(lo, n.pitch);
        hi = std::max<int>(hi, n.pitch);
    }
    int64_t dt = saturating_sub(proposedAnchorStart, a->startTicks);
    // The earliest note may reach tick 0 but not pass it, and this limit holds for the whole
    // group. The end limit comes after it and has the last word if the two conflict.
    dt = std::max(dt, saturating_sub(0, earliest));
    // With the latest end at 1200 in a clip of 1920, a proposed shift of 960 is cut to 720. A clip
    // length of 0 or less means no end limit.
    if (clipLengthTicks > 0) dt = std::min(dt, saturating_sub(clipLengthTicks, latestEnd));
    int dp = proposedAnchorPitch - a->pitch;
    // The lowest and highest pitch set the limits: a group from 60 to 120 asked to rise by 12
    // rises by 7, so the chord keeps its shape.
    dp = std::max(dp, -lo);
    dp = std::min(dp, 127 - hi);
    return {dt, dp};
}

int64_t resizeDelta(const std::vector<StudioNote>& notes, const std::string& anchorID, Edge edge,
                    int64_t proposedAnchorEdge, int64_t clipLengthTicks, int64_t m) {
    const StudioNote* a = find_note(notes, anchorID);
    if (!a) return 0;
    int64_t shortest = kMax;
    int64_t earliest = kMax;
    int64_t latestEnd = kMin;
    for (const auto& n : notes) {
        shortest = std::min(shortest, n.lengthTicks);
        earliest = std::min(earliest, n.startTicks);
        latestEnd = std::max(latestEnd, saturating_add(n.startTicks, n.lengthTicks));
    }
    if (edge == Edge::trailing) {
        int64_t d =
            saturating_sub(proposedAnchorEdge, saturating_add(a->startTicks, a->lengthTicks));
        // The shortest note decides how far the group can shrink: with lengths of 240 and 480 and
        // a minimum of 120, -300 becomes -120.
        d = std::max(d, saturating_sub(m, shortest));
        if (clipLengthTicks > 0) d = std::min(d, saturating_sub(clipLengthTicks, latestEnd));
        return d;
    }
    // On the leading edge a positive delta shortens the notes, so the minimum length is an upper
    // limit here. The ends stay where they are, so the clip length is not needed.
    int64_t d = saturating_sub(proposedAnchorEdge, a->startTicks);
    d = std::max(d, saturating_sub(0, earliest));
    d = std::min(d, saturating_sub(shortest, m));
    return d;
}

int velocityDelta(const std::vector<StudioNote>& notes, int64_t proposedAnchorVelocity,
                  const std::string& anchorID) {
    const StudioNote* a = find_note(notes, anchorID);
    if (!a) return 0;
    int lowest = std::numeric_limits<int>::max();
    int highest = std::numeric_limits<int>::min();
    for (const auto& n : notes) {
        lowest = std::min(lowest, n.velocity);
        highest = std::max(highest, n.velocity);
    }
    // Clamped while still 64 bits wide, because callers may pass a saturated sum that would not
    // fit an int.
    const int held = static_cast<int>(std::clamp<int64_t>(proposedAnchorVelocity, 0, 127));
    int d = held - a->velocity;
    d = std::max(d, -lowest);
    // Velocities 100 and 120 with the first proposed at 120 give 20, cut to 7 so that the second
    // stops at 127.
    d = std::min(d, 127 - highest);
    return d;
}

std::vector<StudioNote> applyMove(std::vector<StudioNote> notes, MoveDelta delta) {
    for (auto& n : notes) {
        n.startTicks = saturating_add(n.startTicks, delta.ticks);
        n.pitch = static_cast<uint8_t>(clamp_pitch(int64_t{n.pitch} + delta.pitch));
    }
    return notes;
}

std::vector<StudioNote> applyVelocity(std::vector<StudioNote> notes, int delta) {
    for (auto& n : notes)
        n.velocity = static_cast<int>(std::clamp<int64_t>(int64_t{n.velocity} + delta, 0, 127));
    return notes;
}

}  // namespace StudioNoteEdit

namespace StudioPianoRollGeometry {

QRectF noteRect(const StudioNote& n, const StudioPianoRollLayout& layout, int64_t clipOriginTicks) {
    const int64_t a = saturating_add(clipOriginTicks, n.startTicks);
    // At least 3 px wide, so a very short note stays visible and can be hit when zoomed out.
    return {layout.xForTicks(a), layout.rowTop(n.pitch),
            std::max(static_cast<double>(n.lengthTicks) * layout.pxPerTick, 3.0), layout.rowHeight};
}

std::optional<StudioNoteHit> hitTest(const std::vector<StudioNote>& notes,
                                     const NoteIDSet& selected, const StudioPianoRollLayout& layout,
                                     int64_t clipOriginTicks, QPointF p) {
    std::optional<StudioNoteHit> firstUnselected;
    // Runs backwards so that later notes win among overlapping ones, with a margin of 3 px at the
    // sides and 1 px above and below.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
        const QRectF r = noteRect(*it, layout, clipOriginTicks);
        if (p.x() < r.left() - 3 || p.x() > r.right() + 3 || p.y() < r.top() - 1 ||
            p.y() > r.bottom() + 1)
            continue;
        const double w = r.width();
        // A third of the width, held between 5 and 9 px: a note 18 px wide gets edges of 6 px.
        // Below 15 px there is no leading zone, and everything from the centre rightwards counts
        // as trailing, which leaves the left part for moving.
        const double edge = std::clamp(w / 3, 5.0, 9.0);
        StudioNoteHit::Zone zone = StudioNoteHit::Zone::body;
        if (p.x() >= r.right() - edge)
            zone = StudioNoteHit::Zone::trailingEdge;
        else if (w >= 15 && p.x() <= r.left() + edge)
            zone = StudioNoteHit::Zone::leadingEdge;
        else if (w < 15 && p.x() >= r.center().x())
            zone = StudioNoteHit::Zone::trailingEdge;
        // A selected note ends the search at once, while an unselected one is merely remembered,
        // so a selected note underneath can still be grabbed.
        if (selected.contains(it->id)) return StudioNoteHit{it->id, zone};
        if (!firstUnselected) firstUnselected = StudioNoteHit{it->id, zone};
    }
    return firstUnselected;
}

}  // namespace StudioPianoRollGeometry

std::vector<StudioNote> replace_notes(const std::vector<StudioNote>& notes,
                                      const std::vector<StudioNote>& replacements) {
    std::unordered_map<std::string, const StudioNote*> by_id;
    by_id.reserve(replacements.size());
    for (const auto& r : replacements)
        by_id.try_emplace(r.id, &r);
    std::vector<StudioNote> out;
    out.reserve(notes.size());
    for (const auto& n : notes) {
        auto it = by_id.find(n.id);
        // Order and count follow the input notes; replacements whose id is not among them are
        // dropped.
        out.push_back(it == by_id.end() ? n : *it->second);
    }
    return out;
}

std::vector<StudioNote> display_notes(const std::vector<StudioNote>& clipNotes,
                                      const StudioNoteDragState& drag) {
    std::vector<StudioNote> out;
    switch (drag.kind) {
        case StudioNoteDragKind::draw:
            out = clipNotes;
            if (drag.drawnNote) out.push_back(*drag.drawnNote);
            break;
        case StudioNoteDragKind::move: {
            auto moved = StudioNoteEdit::applyMove(drag.originals, drag.moveDelta);
            // When duplicating, the originals stay and the moved copies are appended. These
            // previews still carry the ids of their originals, since released() mints the new
            // ones.
            if (drag.duplicating) {
                out = clipNotes;
                out.insert(out.end(), moved.begin(), moved.end());
            } else {
                out = replace_notes(clipNotes, moved);
            }
            break;
        }
        case StudioNoteDragKind::resizeLeading: {
            auto r = drag.originals;
            for (auto& n : r) {
                // Start and length change in opposite directions so the end stays put: start 480
                // and length 480 with a delta of 120 become 600 and 360, still ending at 960.
                n.startTicks = saturating_add(n.startTicks, drag.resizeDelta);
                n.lengthTicks =
                    std::max<int64_t>(saturating_sub(n.lengthTicks, drag.resizeDelta), 1);
            }
            out = replace_notes(clipNotes, r);
            break;
        }
        case StudioNoteDragKind::resizeTrailing: {
            auto r = drag.originals;
            for (auto& n : r)
                n.lengthTicks =
                    std::max<int64_t>(saturating_add(n.lengthTicks, drag.resizeDelta), 1);
            out = replace_notes(clipNotes, r);
            break;
        }
        case StudioNoteDragKind::velocity:
            out = replace_notes(clipNotes,
                                StudioNoteEdit::applyVelocity(drag.originals, drag.velocityDelta));
            break;
        default:
            out = clipNotes;
            break;
    }
    // Moved, resized or appended notes can break the order, so the list is sorted again for each
    // kind of drag.
    return engine_client::sorted_notes(std::move(out));
}

QString note_grid_label(StudioNoteGrid g) {
    switch (g) {
        case StudioNoteGrid::off:
            return QStringLiteral("Off");
        case StudioNoteGrid::bar:
            return QStringLiteral("Bar");
        case StudioNoteGrid::half:
            return QStringLiteral("1/2");
        case StudioNoteGrid::quarter:
            return QStringLiteral("1/4");
        case StudioNoteGrid::eighth:
            return QStringLiteral("1/8");
        case StudioNoteGrid::sixteenth:
            return QStringLiteral("1/16");
        case StudioNoteGrid::thirtySecond:
            return QStringLiteral("1/32");
        case StudioNoteGrid::eighthTriplet:
            return QStringLiteral("1/8T");
        case StudioNoteGrid::sixteenthTriplet:
            return QStringLiteral("1/16T");
    }
    // Reached for a value outside the named grids, which yields an empty label.
    return {};
}

}  // namespace velkor::studio
