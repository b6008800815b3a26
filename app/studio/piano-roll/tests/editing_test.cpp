// Pointer editing, selection commands, quantize, zoom, pan, fit and keys,
// each edit checked in the engine's own clip.
#include "roll_fixture.hpp"

namespace velkor::studio::roll_testing {
namespace {

class RollEditing : public ::testing::Test {
  protected:
    RollHarness h{RollEngineKind::real};
    StudioPianoRollController& c() { return *h.roll; }
    // Reads the engine and not the controller's session, so a test sees whether an edit has
    // arrived. An unknown id is recorded as a failure and gives a blank note, and the test runs on
    // without touching an empty optional.
    StudioNote engineNote(const std::string& id) {
        auto n = h.engine.read().clip.note(id);
        EXPECT_TRUE(n) << id;
        return n ? *n : StudioNote{};
    }
    // Sends dragged at the press point as well, as the view does for a real press, and returns
    // once the engine has answered.
    void click(QPointF p, StudioNoteModifiers m = {}) {
        c().press(p, m, h.layout());
        c().dragged(p, m, h.layout());
        c().released(p, m, h.layout());
        h.settle();
    }
    // The pointer goes to the target in one step, with the same modifiers from press to release.
    void gesture(QPointF from, QPointF to, StudioNoteModifiers m = {}) {
        c().press(from, m, h.layout());
        c().dragged(from, m, h.layout());
        c().dragged(to, m, h.layout());
        c().released(to, m, h.layout());
        h.settle();
    }
    // The one note of the clip that is not among `known`.
    StudioNote newNote(const NoteIDSet& known) {
        // Gives the first note with an unknown id, so the caller has to pass the ids of all notes
        // drawn before.
        for (const auto& n : h.engine.read().clip.notes)
            if (!known.contains(n.id)) return n;
        ADD_FAILURE() << "no new note";
        return {};
    }
};

TEST_F(RollEditing, VelocityLanePicksTheNearestStartASelectedOneCountingNearer) {
    // At 1/8 point per tick, 32 ticks are 4 points and 40 ticks 5.
    h.engine.seed(
        {roll_note("near", 1000 - 32, 240, 60, 50), roll_note("far", 1000 + 40, 240, 62, 50)});
    h.openAndWait();
    const auto l = h.layout();
    const double laneY = l.velocityLaneRect().center().y();
    const double x = l.xForTicks(c().clipOriginTicks() + 1000);
    // With nothing selected the plain distance decides: near at 4 points wins over far at 5.
    c().press({x, laneY}, {}, l);
    EXPECT_EQ(c().drag().anchorID, "near");
    EXPECT_EQ(c().selection(), NoteIDSet{"near"});
    c().released({x, laneY}, {}, l);
    h.settle();
    // Now far is selected and wins from the same point, although it is still 5 points away against
    // 4.
    c().setSelection({"far"});
    c().press({x, laneY}, {}, l);
    EXPECT_EQ(c().drag().anchorID, "far");
    // Drag to the lane's top margin: velocity 127, sent as one delta.
    c().dragged({x, l.velocityLaneRect().top() + 2}, {}, l);
    c().released({x, l.velocityLaneRect().top() + 2}, {}, l);
    h.settle();
    EXPECT_EQ(engineNote("far").velocity, 127);
    // The earlier press on near was let go in the middle of the lane without a drag, and that set
    // no velocity.
    EXPECT_EQ(engineNote("near").velocity, 50);
    // The velocity reached by the drag is also kept for the notes drawn next.
    EXPECT_EQ(c().drawVelocity(), 127);
    // More than 6 points from every start: nothing, and the release neither.
    c().press({x + 200, laneY}, {}, l);
    EXPECT_EQ(c().drag().kind, StudioNoteDragKind::none);
}

TEST_F(RollEditing, AClickSelectsAloneAndSendsNothing) {
    h.engine.seed({roll_note("a", 0, 960), roll_note("b", 1920, 960, 62)});
    h.openAndWait();
    c().setSelection({"b"});
    const uint64_t rev = h.revision();
    click(h.at(480, 60));
    EXPECT_EQ(c().selection(), NoteIDSet{"a"});
    EXPECT_EQ(h.revision(), rev);
    // One click sounds the note twice: at the press, and again at the first dragged step, even
    // though the pitch has not changed.
    EXPECT_EQ(h.previews, (std::vector<std::pair<int, int>>{{60, 100}, {60, 100}}));
    // Shift adds; shift on a selected note removes it, and the rest of that
    // gesture stays idle even when the pointer then moves.
    click(h.at(2400, 62), {.shift = true});
    EXPECT_EQ(c().selection(), (NoteIDSet{"a", "b"}));
    gesture(h.at(2400, 62), h.at(2400 + 960, 62), {.shift = true});
    EXPECT_EQ(c().selection(), NoteIDSet{"a"});
    EXPECT_EQ(engineNote("b").startTicks, 1920);
    EXPECT_EQ(h.revision(), rev);
}

TEST_F(RollEditing, DrawnNoteLengths) {
    h.engine.seed({});
    h.openAndWait();
    c().setTool(StudioPianoRollTool::draw);
    // Started 100 ticks before the clip's end (15,360; Ctrl keeps the start
    // off the grid): 120, not 100 and not the sixteenth's 240.
    click(h.at(15360 - 100, 60), {.command = true});
    auto n = newNote({});
    EXPECT_EQ(n.startTicks, 15360 - 100);
    // The minimum of 120 wins over the clip's end: the note runs to 15,380, 20 ticks past it.
    EXPECT_EQ(n.lengthTicks, 120);
    EXPECT_EQ(c().selection(), NoteIDSet{n.id});
    // Grid off: 960.
    c().setGrid(StudioNoteGrid::off);
    click(h.at(1003, 64));
    auto m = newNote({n.id});
    // With the grid off the start is kept as clicked; a sixteenth grid would have moved it to 960.
    EXPECT_EQ(m.startTicks, 1003);
    EXPECT_EQ(m.lengthTicks, 960);
    EXPECT_EQ(m.pitch, 64);
    EXPECT_EQ(m.velocity, 100);
}

TEST_F(RollEditing, DraggingADrawnNoteSnapsThePointer) {
    h.engine.seed({});
    h.openAndWait();
    c().setTool(StudioPianoRollTool::draw);
    gesture(h.at(960, 60), h.at(960 + 50, 60));
    auto a = newNote({});
    // The pointer stops at 1,010, nearest to the grid line at 960 where the note starts. Instead
    // of having no length the note keeps one grid step.
    EXPECT_EQ(a.lengthTicks, 240);
    gesture(h.at(3840, 62), h.at(3840 + 700, 62));
    auto b = newNote({a.id});
    EXPECT_EQ(b.startTicks, 3840);
    // The pointer at 4,540 snaps to 4,560, which is 720 ticks after the start.
    EXPECT_EQ(b.lengthTicks, 720);
    // Left of the anchor the note grows leftwards from it.
    gesture(h.at(7680, 64), h.at(7680 - 960, 64));
    auto d = newNote({a.id, b.id});
    EXPECT_EQ(d.startTicks, 7680 - 960);
    EXPECT_EQ(d.lengthTicks, 960);
}

TEST_F(RollEditing, MoveSnapsUnlessControlAndPreviewsPerPitch) {
    h.engine.seed({roll_note("a", 960, 240, 60)});
    h.openAndWait();
    const auto l = h.layout();
    c().press(h.at(1040, 60), {}, l);  // grabbed 80 ticks into the note
    EXPECT_EQ(h.previews.size(), 1u);
    c().dragged(h.at(1040 + 130, 60), {}, l);
    // Moved by 130 ticks the start would be 1,090; the nearest sixteenth is 1,200, so the delta
    // becomes 240.
    EXPECT_EQ(c().drag().moveDelta, (StudioNoteEdit::MoveDelta{240, 0}));
    EXPECT_EQ(h.previews.size(), 2u);  // the first step previews again
    c().dragged(h.at(1040 + 130, 60), {.command = true}, l);
    EXPECT_EQ(c().drag().moveDelta.ticks, 130);
    EXPECT_TRUE(c().drag().bypassSnap);
    // Each step works from the press point and the present modifiers, so letting go of Ctrl brings
    // the snap back and nothing is left of the 130.
    c().dragged(h.at(1040 + 130, 62), {}, l);
    EXPECT_EQ(c().drag().moveDelta, (StudioNoteEdit::MoveDelta{240, 2}));
    EXPECT_FALSE(c().drag().bypassSnap);
    EXPECT_EQ(h.previews.back(), (std::pair<int, int>{62, 100}));
    // The Ctrl step made no sound, because the pitch was still 60. After the first step only a
    // change of pitch previews.
    EXPECT_EQ(h.previews.size(), 3u);
    c().dragged(h.at(1040 + 140, 62), {}, l);
    EXPECT_EQ(h.previews.size(), 3u);
    // Shown provisionally, sent once at the release.
    EXPECT_EQ(c().displayNotes().front().startTicks, 1200);
    EXPECT_EQ(engineNote("a").startTicks, 960);
    c().released(h.at(1040 + 140, 62), {}, l);
    h.settle();
    EXPECT_EQ(engineNote("a").startTicks, 1200);
    EXPECT_EQ(engineNote("a").pitch, 62);
}

TEST_F(RollEditing, ResizeByTheEdges) {
    h.engine.seed({roll_note("a", 960, 960, 60)});
    h.openAndWait();
    // Right edge (the last 9 points) to 2,400.
    gesture(h.at(960 + 950, 60), h.at(2400, 60));
    // The edge was gripped 10 ticks before the note's end, yet the end lands on 2,400 and not on
    // 2,410.
    EXPECT_EQ(engineNote("a").lengthTicks, 2400 - 960);
    // Left edge to 480: the start moves, the end stays.
    gesture(h.at(960 + 10, 60), h.at(480, 60));
    EXPECT_EQ(engineNote("a").startTicks, 480);
    EXPECT_EQ(engineNote("a").endTicks(), 2400);
}

TEST_F(RollEditing, MarqueeAndItsTwoPointClick) {
    h.engine.seed(
        {roll_note("a", 0, 240, 60), roll_note("b", 960, 240, 62), roll_note("c", 4000, 240, 80)});
    h.openAndWait();
    // The rectangle spans pitches 63 to 59 from the clip's start to tick 1,300: a and b lie in it,
    // c at pitch 80 does not. The half point keeps the press inside the note area.
    gesture(h.at(0, 63) + QPointF(0.5, 0), h.at(1300, 59));
    EXPECT_EQ(c().selection(), (NoteIDSet{"a", "b"}));
    // A marquee of 2 points still counts as a click on empty ground, which clears the selection.
    gesture(h.at(3000, 70), h.at(3000, 70) + QPointF(2, 0));
    EXPECT_TRUE(c().selection().empty());
    c().setSelection({"c"});
    // With Shift the notes caught are added to c instead of replacing it.
    gesture(h.at(0, 63) + QPointF(0.5, 0), h.at(1300, 59), {.shift = true});
    EXPECT_EQ(c().selection(), (NoteIDSet{"a", "b", "c"}));
}

TEST_F(RollEditing, AltClickDuplicatesInPlaceSelectingTheCopies) {
    h.engine.seed({roll_note("a", 0, 240, 60), roll_note("b", 960, 240, 62)});
    h.openAndWait();
    c().setSelection({"a", "b"});
    click(h.at(100, 60), {.option = true});
    const auto notes = h.engine.read().clip.notes;
    // Two originals and two copies. The copies have ids of their own, so the selection, now on
    // them, cannot contain a.
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(c().selection().size(), 2u);
    EXPECT_FALSE(c().selection().contains("a"));
    for (const auto& id : c().selection()) {
        const auto n = engineNote(id);
        EXPECT_TRUE((n.startTicks == 0 && n.pitch == 60) || (n.startTicks == 960 && n.pitch == 62));
    }
}

TEST_F(RollEditing, RulerScrubsAndTheGutterPreviews) {
    h.engine.seed({});
    h.openAndWait();
    const auto l = h.layout();
    c().press({54 + 10, 5}, {}, l);
    EXPECT_EQ(c().drag().kind, StudioNoteDragKind::scrub);
    c().dragged({54 + 20, 5}, {}, l);
    c().released({54 + 20, 5}, {}, l);
    // The view is scrolled to the clip at 3,840, and 10 points at 1/8 point per tick are 80 ticks.
    // Press and drag each seek once, without snapping; the release adds no third seek.
    EXPECT_EQ(h.seeks, (std::vector<int64_t>{3840 + 80, 3840 + 160}));
    c().press({40, 5}, {}, l);  // left of the gutter's edge: not the ruler
    EXPECT_EQ(c().drag().kind, StudioNoteDragKind::none);
    // A press in the gutter sounds the pitch of its row at velocity 100 and starts no drag.
    c().press({20, h.at(0, 72).y()}, {}, l);
    EXPECT_EQ(c().drag().kind, StudioNoteDragKind::none);
    EXPECT_EQ(h.previews.back(), (std::pair<int, int>{72, 100}));
}

TEST_F(RollEditing, NudgeResizeDuplicateAndVelocityCommands) {
    h.engine.seed({roll_note("a", 0, 240, 60, 100), roll_note("b", 480, 960, 62, 120)});
    h.openAndWait();
    c().setSelection({"a", "b"});
    const uint64_t rev = h.revision();
    // Note a cannot go below 0, and the selection moves as one, so b is held back as well.
    c().nudgeSelection(-1, 0);  // at 0: nothing to send
    EXPECT_FALSE(c().busy());
    EXPECT_EQ(h.revision(), rev);
    c().nudgeSelection(1, 0);
    h.settle();
    EXPECT_EQ(engineNote("a").startTicks, 240);
    c().nudgeSelection(-1, 0);
    h.settle();
    EXPECT_EQ(engineNote("a").startTicks, 0);
    c().setGrid(StudioNoteGrid::off);
    c().nudgeSelection(1, 0);
    h.settle();
    // A nudge with the grid off still steps by a sixteenth, 240 ticks; the resize that follows has
    // no step then and sends nothing.
    EXPECT_EQ(engineNote("a").startTicks, 240);
    c().resizeSelection(1);
    EXPECT_FALSE(c().busy());
    c().setGrid(StudioNoteGrid::sixteenth);
    c().resizeSelection(-1);  // shortest 240 stops at 120
    h.settle();
    EXPECT_EQ(engineNote("a").lengthTicks, 120);
    // Note a can lose only 120 ticks before it reaches the minimum, and the whole selection takes
    // that amount: b goes from 960 to 840.
    EXPECT_EQ(engineNote("b").lengthTicks, 840);
    // Velocity 100 and 120 by +10: +7.
    c().nudgeVelocity(10);
    h.settle();
    EXPECT_EQ(engineNote("a").velocity, 107);
    EXPECT_EQ(engineNote("b").velocity, 127);
    // Values from the palette far past the 64-bit range hold at the limits.
    c().nudgeSelection(std::numeric_limits<int64_t>::max(), 0);
    h.settle();
    EXPECT_EQ(engineNote("b").endTicks(), 15360);
    c().nudgeVelocity(std::numeric_limits<int64_t>::min());
    h.settle();
    // Note a is the quieter of the two, so it sets the limit: 107 down to 0.
    EXPECT_EQ(engineNote("a").velocity, 0);
}

TEST_F(RollEditing, SemitoneNudgeHoldsTheGroupAndPreviews) {
    h.engine.seed({roll_note("a", 120, 240, 60, 90), roll_note("b", 480, 240, 120)});
    h.openAndWait();
    c().setSelection({"a", "b"});
    // Note b at pitch 120 has room for 7 semitones, so both notes rise by 7 instead of 12. Only a
    // is heard, at its new pitch 67, and before the engine has answered.
    c().nudgeSelection(0, 12);
    EXPECT_EQ(h.previews, (std::vector<std::pair<int, int>>{{67, 90}}));
    h.settle();
    EXPECT_EQ(engineNote("b").pitch, 127);
    EXPECT_EQ(engineNote("a").pitch, 67);
    c().nudgeSelection(-1, 0);
    h.settle();
    // A full step is 240, but a has only 120 ticks in front of it and stops at 0. A move in time
    // alone previews nothing.
    EXPECT_EQ(engineNote("a").startTicks, 0);
    EXPECT_EQ(h.previews.size(), 1u);
}

TEST_F(RollEditing, DuplicateOffsetsInFourFourAndThreeFour) {
    h.engine.seed({roll_note("a", 0, 500), roll_note("b", 500, 500, 62)});
    h.openAndWait();
    c().setSelection({"a", "b"});
    c().setGrid(StudioNoteGrid::quarter);
    c().duplicateSelection();
    h.settle();
    ASSERT_EQ(c().selection().size(), 2u);
    for (const auto& id : c().selection()) {
        const auto n = engineNote(id);
        // The selection spans 0 to 1,000. Rounded up to whole quarters of 960 the offset is 1,920,
        // so the copies start at 1,920 and 2,420.
        EXPECT_TRUE(n.startTicks == 1920 || n.startTicks == 2420) << n.startTicks;
    }
    ASSERT_TRUE(h.engine.command("project.setTimeSig", {{"numerator", 3}, {"denominator", 4}}));
    EXPECT_TRUE(roll_wait([&] {
        h.clock.advance(kPianoRollPollSeconds);
        return c().barGrid().timeSignature.beatsPerBar == 3;
    }));
    // The duplicate left its copies selected, so the originals are chosen again.
    c().setSelection({"a", "b"});
    c().setGrid(StudioNoteGrid::bar);
    c().duplicateSelection();
    h.settle();
    for (const auto& id : c().selection()) {
        const auto n = engineNote(id);
        // A bar in 3/4 is 3 * 960 = 2,880 ticks, long enough for the 1,000 of the selection, and
        // becomes the offset.
        EXPECT_TRUE(n.startTicks == 2880 || n.startTicks == 3380) << n.startTicks;
    }
}

TEST_F(RollEditing, VelocityDownStopsAtZeroAndDeleteTakesTheSelection) {
    h.engine.seed({roll_note("a", 0, 240, 60, 5), roll_note("b", 480, 240, 62, 60),
                   roll_note("c", 960, 240)});
    h.openAndWait();
    c().setSelection({"a", "b"});
    // Note a has only 5 to give, so both go down by 5: 5 to 0 and 60 to 55.
    c().nudgeVelocity(-10);
    h.settle();
    EXPECT_EQ(engineNote("a").velocity, 0);
    EXPECT_EQ(engineNote("b").velocity, 55);
    c().deleteSelection();
    h.settle();
    EXPECT_TRUE(c().selection().empty());
    EXPECT_EQ(h.engine.read().clip.notes.size(), 1u);
    const uint64_t rev = h.revision();
    // With the selection empty there is nothing to delete, and no command goes out.
    c().deleteSelection();
    EXPECT_FALSE(c().busy());
    EXPECT_EQ(h.revision(), rev);
}

TEST_F(RollEditing, QuantizeSendsTheGridAndSkipsAStrengthOfZero) {
    h.engine.seed({roll_note("a", 130, 240), roll_note("b", 1000, 240, 62)});
    h.openAndWait();
    c().setSelection({"a"});
    c().setQuantizeStrengthPercent(0);
    // A strength of 0 does not make the command unavailable; running it simply sends nothing.
    EXPECT_TRUE(c().canQuantizeSelection());
    c().quantizeSelection();
    EXPECT_FALSE(c().busy());
    c().setQuantizeStrengthPercent(100);
    EXPECT_TRUE(c().handleKey("u", std::nullopt, false, true));  // Ctrl+U
    h.settle();
    // 130 lies nearer to 240 than to 0. Note b is not selected and keeps its place until the whole
    // clip is quantized, when 1,000 goes to 960.
    EXPECT_EQ(engineNote("a").startTicks, 240);
    EXPECT_EQ(engineNote("b").startTicks, 1000);
    c().quantizeAllNotesInClip();
    h.settle();
    EXPECT_EQ(engineNote("b").startTicks, 960);
    c().setGrid(StudioNoteGrid::off);
    EXPECT_FALSE(c().canQuantizeSelection());
    EXPECT_FALSE(c().canQuantizeClip());
    EXPECT_EQ(c().quantizeInfo(), "Set a Grid other than Off to quantize");
    c().setGrid(StudioNoteGrid::eighthTriplet);
    EXPECT_EQ(c().quantizeInfo(), "Grid: 1/8T");
    c().setSelection({});
    EXPECT_FALSE(c().canQuantizeSelection());
}

TEST_F(RollEditing, ZoomAboutAnAnchorAndItsLimits) {
    const auto l = c().layout({1054, 700});
    c().setPxPerTick(0.5);
    c().zoomHorizontal(2, 54, l);
    // Twice 0.5 would be 1; the zoom is held at its upper limit.
    EXPECT_EQ(c().pxPerTick(), 0.625);
    // From 0.625 eight halvings pass the lower limit; the rest show that the zoom stays there.
    for (int i = 0; i < 40; ++i)
        c().zoomHorizontal(0.5, 300, l);
    EXPECT_EQ(c().pxPerTick(), 0.003125);
    EXPECT_EQ(c().scrollTicks(), 0);
    c().setPxPerTick(0.1);
    c().setScrollTicks(1000);
    c().zoomHorizontal(2, 54 + 100, l);
    // The tick under the anchor stays put: 1000 + 100 / 0.1 = 2,000 before, and 2,000 - 100 / 0.2
    // = 1,500 is the scroll that keeps it there.
    EXPECT_EQ(c().scrollTicks(), 1500);
    EXPECT_DOUBLE_EQ(c().pxPerTick(), 0.2);
    c().zoomHorizontal(1, 54 + 100, l);
    EXPECT_EQ(c().scrollTicks(), 1500);
}

TEST_F(RollEditing, PanLimits) {
    h.engine.seed({});
    h.openAndWait();  // clip at 3,840, scrolled there
    // The height is made of 20 points of ruler, 300 of note area and 66 of velocity lane.
    const auto l = c().layout({1054, 20 + 300 + 66});
    c().pan(-1e6, 0, l);
    EXPECT_EQ(c().scrollTicks(), 0);  // one bar before the clip
    c().pan(100, 0, l);
    // 100 points at 1/8 point per tick are 800 ticks.
    EXPECT_EQ(c().scrollTicks(), 800);
    c().pan(0, -50, l);
    EXPECT_EQ(c().scrollY(), 0);
    c().pan(0, 1e6, l);
    // The last row rests on the lower edge: 128 rows of 10 points less the 300 in view, 980.
    EXPECT_EQ(c().scrollY(), 10 * 128 - 300);
}

TEST_F(RollEditing, FitsRowsZoomAndScroll) {
    struct Case {
        std::vector<StudioNote> notes;
        double areaHeight;
        double rowHeight;
    } cases[] = {
        {{roll_note("a", 0, 240, 60), roll_note("b", 480, 240, 64)}, 240, 20},  // 12 rows
        {{roll_note("a", 0, 240, 48), roll_note("b", 480, 240, 72)}, 280, 10},  // 28 rows
        {{roll_note("a", 0, 240, 48), roll_note("b", 480, 240, 72)}, 50, 6},
        {{roll_note("a", 0, 240, 60)}, 2000, 40},
    };
    for (const auto& cs : cases) {
        h.engine.seed(cs.notes);
        // Opening a clip that is already open resets nothing, so it is closed first and the new
        // notes are read afresh.
        h.roll->close();
        h.openAndWait();
        c().setScrollTicks(0);
        c().fitToContent(c().layout({54 + 1536, 20 + cs.areaHeight + 66}));
        // The rows fill the height, 240 / 12 = 20 and 280 / 28 = 10, within 6 and 40: 50 / 28 is
        // below 2 and becomes 6, and a single pitch in 2,000 points stops at 40.
        EXPECT_DOUBLE_EQ(c().rowHeight(), cs.rowHeight) << cs.areaHeight;
        EXPECT_EQ(c().scrollTicks(), 3840);
        EXPECT_DOUBLE_EQ(c().pxPerTick(), 0.1);  // 1,536 points over 15,360 ticks
    }
    // Without notes only the scroll changes: pitch 60's row in the middle.
    h.engine.seed({});
    h.roll->close();
    h.openAndWait();
    c().setRowHeight(10);
    c().setPxPerTick(0.2);
    c().setScrollTicks(77);
    c().fitToContent(c().layout({1054, 20 + 300 + 66}));
    // 67 rows lie above pitch 60, 670 points. Less half the area, 150, plus half a row, 5, the
    // scroll is 525.
    EXPECT_DOUBLE_EQ(c().scrollY(), 10 * 67 - 150 + 5);
    EXPECT_EQ(c().scrollTicks(), 77);
    EXPECT_DOUBLE_EQ(c().pxPerTick(), 0.2);
}

TEST_F(RollEditing, AutoFitOncePerOpenedClip) {
    h.engine.seed({roll_note("a", 0, 240, 48), roll_note("b", 480, 240, 72)});
    const auto l = c().layout({54 + 1536, 20 + 280 + 66});
    c().autoFitIfNeeded(l);  // no session yet: remembered for the first one
    h.roll->open(h.engine.clip);
    EXPECT_TRUE(roll_wait([&] { return c().session().has_value(); }));
    EXPECT_DOUBLE_EQ(c().rowHeight(), 10);
    // Stands for a height set by hand; the clip has had its fit, so the next call must leave it
    // alone.
    c().setRowHeight(13);
    c().autoFitIfNeeded(l);
    EXPECT_DOUBLE_EQ(c().rowHeight(), 13);
}

TEST_F(RollEditing, KeysOfTheGrid) {
    struct Case {
        StudioNoteGrid from;
        const char* key;
        StudioNoteGrid to;
    } cases[] = {
        {StudioNoteGrid::sixteenth, "]", StudioNoteGrid::thirtySecond},
        {StudioNoteGrid::thirtySecond, "]", StudioNoteGrid::thirtySecond},
        {StudioNoteGrid::eighth, "[", StudioNoteGrid::eighthTriplet},
        {StudioNoteGrid::bar, "[", StudioNoteGrid::bar},
        {StudioNoteGrid::off, "[", StudioNoteGrid::quarter},
        {StudioNoteGrid::off, "]", StudioNoteGrid::sixteenth},
    };
    // The brackets step through the list of grids and hold at its ends, where the key still counts
    // as handled. From off they enter at a quarter or a sixteenth.
    for (const auto& cs : cases) {
        c().setGrid(cs.from);
        EXPECT_TRUE(c().handleKey(cs.key, std::nullopt, false, false));
        EXPECT_EQ(c().grid(), cs.to) << cs.key;
    }
    // Letters count in either case, and B switches back and forth between drawing and selecting.
    EXPECT_TRUE(c().handleKey("B", std::nullopt, true, false));
    EXPECT_EQ(c().tool(), StudioPianoRollTool::draw);
    EXPECT_TRUE(c().handleKey("b", std::nullopt, false, false));
    EXPECT_EQ(c().tool(), StudioPianoRollTool::select);
    EXPECT_TRUE(c().handleKey("v", std::nullopt, false, false));
    EXPECT_FALSE(c().velocityLaneShown());
    // Without Ctrl, U is not taken and stays free for others.
    EXPECT_FALSE(c().handleKey("u", std::nullopt, false, false));
    EXPECT_FALSE(c().wouldHandleKey("u", std::nullopt, false));
    EXPECT_TRUE(c().wouldHandleKey("U", std::nullopt, true));
    EXPECT_FALSE(c().handleKey("x", std::nullopt, false, false));
    // An arrow comes in its own argument with an empty text, and is handled even with no clip
    // open.
    EXPECT_TRUE(c().handleKey("", StudioPianoRollArrow::up, false, false));
}

}  // namespace
}  // namespace velkor::studio::roll_testing
