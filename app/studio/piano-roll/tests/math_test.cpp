// The piano roll's arithmetic as tables: point mapping, culling, group
// deltas, duplicate offsets, hit priority and zones, the provisional notes.
#include <gtest/gtest.h>

#include <limits>

#include "velkor/studio/piano_roll/piano_roll_math.hpp"

namespace velkor::studio {
namespace {

// Checks pure calculations against numbers worked out by hand, so no window or session is needed.
// Two small helpers build notes and a layout whose defaults, one point per tick and 10-point rows,
// let table coordinates be read almost directly as ticks and rows. The tests go from layout and
// culling to the limits on group edits, then to hit testing and the note list shown during a
// gesture. Note starts are relative to the clip while the layout scrolls in absolute ticks, so
// culling also takes the clip origin.
StudioNote nt(std::string id, int64_t start, int64_t len, int pitch = 60, int vel = 100) {
    return StudioNote{std::move(id), start, len, static_cast<uint8_t>(pitch), vel};
}

// The default size leaves 1000 by 1280 points for notes after the 54-point gutter, the 20-point
// top strip and the 66-point lane, so all 128 rows fit exactly.
StudioPianoRollLayout lay(double px = 1, double row = 10, int64_t scroll = 0, double sy = 0,
                          QSizeF size = {1054, 1366}, double lane = 66) {
    StudioPianoRollLayout l;
    l.pxPerTick = px;
    l.rowHeight = row;
    l.scrollTicks = scroll;
    l.scrollY = sy;
    l.velocityLaneHeight = lane;
    l.size = size;
    return l;
}

TEST(PianoRollLayout, Rectangles) {
    // A view smaller than its margins gets an empty note area, not a negative one: 30 - 54 and 50
    // - 20 - 66 are both held at 0. The lane keeps its height, so its top lands at -16.
    const auto l = lay(1, 10, 0, 0, {30, 50});
    EXPECT_EQ(l.noteAreaRect(), QRectF(54, 20, 0, 0));
    EXPECT_EQ(l.velocityLaneRect(), QRectF(54, 50 - 66, 0, 66));
    const auto big = lay(1, 10, 0, 0, {554, 386});
    EXPECT_EQ(big.noteAreaRect(), QRectF(54, 20, 500, 300));
    EXPECT_EQ(big.velocityLaneRect(), QRectF(54, 320, 500, 66));
}

// Ticks are floored, which matters left of the note area: (53.9 - 54) / 0.5 is -0.2 and gives 100
// - 1 = 99, where truncation would give 100. A scale of zero or below returns the scroll position.
TEST(PianoRollLayout, TicksForX) {
    struct Case {
        double px;
        int64_t scroll;
        double x;
        int64_t ticks;
    } cases[] = {
        {1, 500, 54, 500},  {1, 500, 53, 499}, {0, 500, 900, 500},   {-1, 7, 3, 7},
        {0.1, 0, 54.05, 0}, {0.1, 0, 55, 10},  {0.5, 100, 53.9, 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lay(c.px, 10, c.scroll).ticksForX(c.x), c.ticks) << c.px << " " << c.x;
}

// Row 0 is pitch 127, so y 691 is row (691 - 20) / 10 = 67 and pitch 60. Outside the 128 rows the
// plain lookup is empty, while the clamped one returns the nearer end.
TEST(PianoRollLayout, PitchForY) {
    const auto l = lay(1, 10);
    struct Case {
        double y;
        std::optional<int> pitch;
        int clamped;
    } cases[] = {
        {20.5, 127, 127},           {20 + 10 * 128, std::nullopt, 0}, {19, std::nullopt, 127},
        {20 + 10 * 67 + 1, 60, 60}, {20 + 10 * 127 + 9.9, 0, 0},
    };
    for (const auto& c : cases) {
        const auto p = l.pitchForY(c.y);
        EXPECT_EQ(p ? std::optional<int>(*p) : std::nullopt, c.pitch) << c.y;
        EXPECT_EQ(l.clampedPitchForY(c.y), c.clamped) << c.y;
    }
    const auto flat = lay(1, 0);
    EXPECT_FALSE(flat.pitchForY(30));
    EXPECT_EQ(flat.clampedPitchForY(30), 60);
    // Scrolled by 15 points: the top row shown is half of pitch 126.
    EXPECT_EQ(*lay(1, 10, 0, 15).pitchForY(20), 126);
}

// The lane keeps 2 points free at each end, so 66 points leave 62 that count. A 4-point lane has
// none left and must give 0 rather than divide by zero.
TEST(PianoRollLayout, VelocityForY) {
    const auto l = lay(1, 10, 0, 0, {554, 386});  // lane 320 … 386
    EXPECT_EQ(l.velocityForY(384), 0);
    EXPECT_EQ(l.velocityForY(322), 127);
    EXPECT_EQ(l.velocityForY(400), 0);
    EXPECT_EQ(l.velocityForY(300), 127);
    EXPECT_EQ(l.velocityForY(353), 64);  // (31 / 62) × 127 = 63.5, away from zero
    EXPECT_EQ(lay(1, 10, 0, 0, {554, 386}, 0).velocityForY(380), 0);
    EXPECT_EQ(lay(1, 10, 0, 0, {554, 386}, 4).velocityForY(383), 0);
}

TEST(PianoRollLayout, VisibleRangesAndCulling) {
    const auto l = lay(1, 10, 1000, 0, {554, 386});  // 500 × 300 area
    EXPECT_EQ(l.visibleTickRange(), (std::pair<int64_t, int64_t>{1000, 1501}));
    // Pitches 127 to 98 fill the 300 points; the range reaches two rows further, to 96.
    EXPECT_EQ(l.visiblePitchRange(), (std::pair<int, int>{96, 127}));
    EXPECT_EQ(lay(0, 10, 1000).visibleTickRange(), (std::pair<int64_t, int64_t>{1000, 1000}));
    EXPECT_EQ(lay(1, 0).visiblePitchRange(), (std::pair<int, int>{0, 127}));
    EXPECT_EQ(lay(1, 10, 0, 1270, {554, 386}).visiblePitchRange(), (std::pair<int, int>{0, 0}));

    // Clip origin 400: a note ending exactly at the left edge passes.
    const std::vector<StudioNote> notes = {
        nt("edge", 500, 100, 120), nt("early", 499, 100, 120), nt("right", 1101, 10, 120),
        nt("past", 1102, 10, 120), nt("low", 700, 10, 95),     nt("lowest", 700, 10, 96),
    };
    std::vector<std::string> ids;
    // Both ends of the range count as visible. With the origin added, "edge" ends at 1000 and
    // "right" starts at 1501, so they stay; "early" ends at 999 and "past" starts at 1502, so they
    // go.
    for (const auto& n : l.culled(notes, 400))
        ids.push_back(n.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"edge", "right", "lowest"}));
}

// The offset is the span from the earliest start to the latest end, rounded up to whole grid
// steps: 1000 ticks become two quarters of 960, or one bar. With the grid off the span is kept,
// 1000 - 10 = 990.
TEST(NoteEditMath, DuplicateOffset) {
    const engine_client::StudioTimeSignature ts44{4, 4};
    const engine_client::StudioTimeSignature ts34{3, 4};
    struct Case {
        std::vector<StudioNote> notes;
        StudioNoteGrid grid;
        engine_client::StudioTimeSignature ts;
        int64_t offset;
    } cases[] = {
        {{}, StudioNoteGrid::quarter, ts44, 0},
        {{nt("a", 960, 240), nt("b", 1200, 240), nt("c", 1440, 240), nt("d", 1680, 240)},
         StudioNoteGrid::quarter,
         ts44,
         960},
        {{nt("a", 0, 1000)}, StudioNoteGrid::bar, ts44, 3840},
        {{nt("a", 0, 1000)}, StudioNoteGrid::quarter, ts44, 1920},
        {{nt("a", 0, 1000)}, StudioNoteGrid::bar, ts34, 2880},
        {{nt("a", 10, 990)}, StudioNoteGrid::off, ts44, 990},
        {{nt("a", 50, 0), nt("b", 50, 0)}, StudioNoteGrid::quarter, ts44, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StudioNoteEdit::duplicateOffsetTicks(c.notes, c.grid, c.ts), c.offset);
}

TEST(NoteEditMath, MoveDelta) {
    using D = StudioNoteEdit::MoveDelta;
    // The anchor only turns the proposed position into a delta; the limits come from the whole
    // group, here ticks 0 to 720 and pitches 60 to 120. Moving "a" to 500 asks for 500, but 1000 -
    // 720 allows 280. A clip length of 0 sets no end limit.
    const std::vector<StudioNote> pair = {nt("a", 0, 240, 60), nt("b", 480, 240, 120)};
    struct Case {
        std::string anchor;
        int64_t start;
        int pitch;
        int64_t clipLen;
        D delta;
    } cases[] = {
        {"b", 480 - 1000, 120, 0, {0, 0}},  // no start before tick 0
        {"b", 480, 132, 0, {0, 7}},         // highest pitch 120 goes up 7
        {"a", 0, 0, 0, {0, -60}},           // lowest pitch stops at 0
        {"a", 500, 60, 1000, {280, 0}},     // the latest end stops at the clip's end
        {"a", 10, 60, 100, {-620, 0}},      // the end limit wins a conflict
        {"missing", 900, 70, 0, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StudioNoteEdit::moveDelta(pair, c.anchor, c.start, c.pitch, c.clipLen), c.delta)
            << c.anchor << " " << c.start;
    // Proposals at the 64-bit limits hold there instead of wrapping.
    const auto far =
        StudioNoteEdit::moveDelta(pair, "a", std::numeric_limits<int64_t>::max(), 60, 0);
    EXPECT_EQ(far.ticks, std::numeric_limits<int64_t>::max());
    const auto near =
        StudioNoteEdit::moveDelta(pair, "b", std::numeric_limits<int64_t>::min(), 60, 0);
    // The subtraction has to stop at the lowest 64-bit value; the start limit then raises the
    // delta to 0, because "a" already sits at tick 0.
    EXPECT_EQ(near.ticks, 0);
}

TEST(NoteEditMath, ResizeDelta) {
    using E = StudioNoteEdit::Edge;
    // The proposal is a position for the dragged edge, not a distance, and the final argument of
    // 120 is the shortest length allowed. The limits are the group's: "a", 240 long, can lose 120,
    // and "b", ending at 1920, leaves 80 before a clip end of 2000.
    const std::vector<StudioNote> notes = {nt("a", 240, 240), nt("b", 960, 960)};
    struct Case {
        std::string anchor;
        E edge;
        int64_t proposal;
        int64_t clipLen;
        int64_t delta;
    } cases[] = {
        {"a", E::trailing, 480 - 500, 0, -120},    // shortest 240, m 120
        {"a", E::trailing, 480 + 5000, 2000, 80},  // latest end 1920, clip 2000
        {"a", E::trailing, 600, 0, 120},
        {"a", E::leading, 240 + 1000, 0, 120},  // never more than shortest − m
        {"a", E::leading, -500, 0, -240},       // no start before 0
        {"b", E::leading, 900, 0, -60},
        {"zz", E::trailing, 900, 0, 0},
        {"zz", E::leading, 900, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StudioNoteEdit::resizeDelta(notes, c.anchor, c.edge, c.proposal, c.clipLen, 120),
                  c.delta)
            << c.anchor << " " << c.proposal;
}

TEST(NoteEditMath, VelocityDeltaAndApply) {
    const std::vector<StudioNote> notes = {nt("a", 0, 10, 60, 10), nt("b", 0, 10, 61, 100)};
    EXPECT_EQ(StudioNoteEdit::velocityDelta(notes, 0, "a"), -10);
    // Raising "a" from 10 to 127 needs 117, but "b" at 100 has only 27 left, so the group stops
    // there and keeps its differences.
    EXPECT_EQ(StudioNoteEdit::velocityDelta(notes, 127, "a"), 27);
    EXPECT_EQ(StudioNoteEdit::velocityDelta(notes, 500, "a"), 27);
    EXPECT_EQ(StudioNoteEdit::velocityDelta(notes, 50, "none"), 0);
    // Applying a move holds the pitch, 61 + 100 becoming 127, but lets a start fall below 0; that
    // limit belongs to moveDelta.
    const auto moved = StudioNoteEdit::applyMove(notes, {-5, 100});
    EXPECT_EQ(moved[0].startTicks, -5);
    EXPECT_EQ(moved[1].pitch, 127);
    EXPECT_EQ(moved[1].lengthTicks, 10);
    const auto louder = StudioNoteEdit::applyVelocity(notes, 120);
    EXPECT_EQ(louder[0].velocity, 127);
    EXPECT_EQ(StudioNoteEdit::applyVelocity(notes, -50)[0].velocity, 0);
}

TEST(PianoRollHitTest, PriorityAndZones) {
    // 1 point per tick, 10-point rows; pitch 60's row is at y 690 … 700.
    const auto l = lay(1, 10);
    const double y = 695;
    // The notes share ticks 50 to 100. The second one wins there unless the first is selected.
    const std::vector<StudioNote> overlap = {nt("under", 0, 100), nt("over", 50, 100)};
    struct Case {
        std::vector<StudioNote> notes;
        NoteIDSet selected;
        double x;
        double y;
        std::optional<StudioNoteHit> hit;
    } cases[] = {
        {{}, {}, 100, y, std::nullopt},
        {overlap, {}, 54 + 75, y, StudioNoteHit{"over", StudioNoteHit::Zone::body}},
        {overlap, {"under"}, 54 + 75, y, StudioNoteHit{"under", StudioNoteHit::Zone::body}},
        {overlap, {}, 54 + 20, y, StudioNoteHit{"under", StudioNoteHit::Zone::body}},
        // 2 points left of a note still hits it, as its leading edge.
        {{nt("n", 100, 100)}, {}, 54 + 98, y, StudioNoteHit{"n", StudioNoteHit::Zone::leadingEdge}},
        {{nt("n", 100, 100)}, {}, 54 + 96, y, std::nullopt},
        {{nt("n", 100, 100)},
         {},
         54 + 195,
         y,
         StudioNoteHit{"n", StudioNoteHit::Zone::trailingEdge}},
        {{nt("n", 100, 100)}, {}, 54 + 150, 689.2, StudioNoteHit{"n", StudioNoteHit::Zone::body}},
        {{nt("n", 100, 100)}, {}, 54 + 150, 688, std::nullopt},
        // 12 points wide: the right half resizes the end, the left half moves.
        {{nt("n", 100, 12)},
         {},
         54 + 107,
         y,
         StudioNoteHit{"n", StudioNoteHit::Zone::trailingEdge}},
        {{nt("n", 100, 12)}, {}, 54 + 101, y, StudioNoteHit{"n", StudioNoteHit::Zone::body}},
        // Length 0 is 3 points wide.
        {{nt("n", 100, 0)}, {}, 54 + 102, y, StudioNoteHit{"n", StudioNoteHit::Zone::trailingEdge}},
        // 30 wide: edge zone 10 → held to 9.
        {{nt("n", 100, 30)}, {}, 54 + 109, y, StudioNoteHit{"n", StudioNoteHit::Zone::leadingEdge}},
        {{nt("n", 100, 30)}, {}, 54 + 110, y, StudioNoteHit{"n", StudioNoteHit::Zone::body}},
        {{nt("n", 100, 30)},
         {},
         54 + 121,
         y,
         StudioNoteHit{"n", StudioNoteHit::Zone::trailingEdge}},
    };
    // The slack around a note reaches 2 points sideways but not 4, and 0.8 points up but not 2.
    // Edge zones include their limit: on the 30-point note, 109 is still leading and 130 - 9 = 121
    // is already trailing.
    for (const auto& c : cases)
        EXPECT_EQ(StudioPianoRollGeometry::hitTest(c.notes, c.selected, l, 0, {c.x, c.y}), c.hit)
            << c.x << " " << c.y;
}

TEST(PianoRollDisplayNotes, GestureAppliedProvisionally) {
    const std::vector<StudioNote> clip = {nt("a", 0, 240, 60, 50), nt("b", 480, 240, 62, 60)};
    auto ids_starts = [](const std::vector<StudioNote>& v) {
        std::vector<std::pair<std::string, int64_t>> out;
        for (const auto& n : v)
            out.emplace_back(n.id, n.startTicks);
        return out;
    };
    StudioNoteDragState d;
    EXPECT_EQ(display_notes(clip, d), clip);
    d.kind = StudioNoteDragKind::move;
    d.originals = {clip[0]};
    // Only the originals take the delta, and the result is sorted by start again, so "a" at 960
    // comes after "b" at 480. When duplicating, the source stays and the moved copy is added.
    d.moveDelta = {960, 1};
    auto shown = display_notes(clip, d);
    EXPECT_EQ(ids_starts(shown),
              (std::vector<std::pair<std::string, int64_t>>{{"b", 480}, {"a", 960}}));
    EXPECT_EQ(shown[1].pitch, 61);
    d.duplicating = true;
    EXPECT_EQ(display_notes(clip, d).size(), 3u);
    d = {};
    d.kind = StudioNoteDragKind::resizeLeading;
    d.originals = clip;
    d.resizeDelta = 300;
    shown = display_notes(clip, d);
    // The start takes the full 300, yet the length, 240 - 300, is held at 1 so that it cannot turn
    // negative.
    EXPECT_EQ(shown[0].lengthTicks, 1);
    EXPECT_EQ(shown[0].startTicks, 300);
    d.kind = StudioNoteDragKind::resizeTrailing;
    d.resizeDelta = -1000;
    EXPECT_EQ(display_notes(clip, d)[1].lengthTicks, 1);
    d.kind = StudioNoteDragKind::velocity;
    d.velocityDelta = 100;
    EXPECT_EQ(display_notes(clip, d)[0].velocity, 127);
    d = {};
    d.kind = StudioNoteDragKind::draw;
    // A draw gesture can exist before it has a note; until then the clip's own notes are shown.
    EXPECT_EQ(display_notes(clip, d).size(), 2u);
    d.drawnNote = nt("new", 100, 120);
    EXPECT_EQ(ids_starts(display_notes(clip, d)),
              (std::vector<std::pair<std::string, int64_t>>{{"a", 0}, {"new", 100}, {"b", 480}}));
    // The first replacement of an id wins; unknown ids are dropped.
    EXPECT_EQ(replace_notes(clip, {nt("b", 1, 1), nt("b", 2, 2), nt("x", 3, 3)})[1].startTicks, 1);
}

}  // namespace
}  // namespace velkor::studio
