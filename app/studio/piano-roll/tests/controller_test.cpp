// The controller's session, polling and edit road on both note engines.
#include <QSignalSpy>

#include "roll_fixture.hpp"

namespace velkor::studio::roll_testing {
namespace {

class RollController : public ::testing::TestWithParam<RollEngineKind> {
  protected:
    RollHarness h{GetParam()};
    StudioPianoRollController& c() { return *h.roll; }
};

INSTANTIATE_TEST_SUITE_P(BothEngines, RollController,
                         ::testing::Values(RollEngineKind::real, RollEngineKind::preview),
                         [](const auto& info) {
                             // These words end the test names in place of the indexes 0 and 1.
                             return info.param == RollEngineKind::real ? "Real" : "Preview";
                         });

TEST_P(RollController, WithoutASession) {
    EXPECT_EQ(c().barGrid(), make_bar_grid({4, 4}, 0));
    EXPECT_EQ(c().clipOriginTicks(), 0);
    // The argument is a host time. With no session there is no captured position to count from, so
    // any time gives 0.
    EXPECT_EQ(c().playheadTicks(5000), 0);
    EXPECT_TRUE(c().displayNotes().empty());
    EXPECT_EQ(c().title(), "PIANO ROLL");
    EXPECT_EQ(c().selectionSummary(), "0 notes");
    EXPECT_EQ(c().layout({500, 400}).velocityLaneHeight, 66);
    c().setVelocityLaneShown(false);
    EXPECT_EQ(c().layout({500, 400}).velocityLaneHeight, 0);
}

TEST_P(RollController, SecondOpenOfTheSameClipResetsNothing) {
    h.engine.seed({roll_note("a", 0, 240), roll_note("b", 480, 240)});
    h.openAndWait();
    c().setSelection({"a"});
    // A copy, because open might replace the session it is compared with.
    const auto before = *c().session();
    c().open(h.engine.clip);
    EXPECT_EQ(*c().session(), before);
    EXPECT_EQ(c().selection(), NoteIDSet{"a"});
    // Another clip: session and selection go; the next poll asks without a
    // revision (the stale clip's answer is dropped, so nothing comes back).
    c().open(random_uuid_source()());
    EXPECT_FALSE(c().session());
    EXPECT_TRUE(c().selection().empty());
    h.pass();
    EXPECT_FALSE(c().session());
    c().open(h.engine.clip);
    // The clock moves only when told to, so the condition itself steps one poll interval on each
    // try.
    EXPECT_TRUE(roll_wait([&] {
        h.clock.advance(kPianoRollPollSeconds);
        return c().session().has_value();
    }));
}

TEST_P(RollController, PollDuringAMoveIsDroppedAndTheNextAdopted) {
    h.engine.seed({roll_note("a", 0, 240), roll_note("b", 960, 240, 62)});
    h.openAndWait();
    const auto l = h.layout();
    // Tick 100 lies inside note a, away from both edges, so the press starts a move and not a
    // resize.
    c().press(h.at(100, 60), {}, l);
    ASSERT_EQ(c().drag().kind, StudioNoteDragKind::move);
    h.engine.seed(
        {roll_note("a", 0, 240), roll_note("b", 960, 240, 62), roll_note("c", 2000, 240)});
    h.pass();
    h.pass();
    // The engine has three notes by now, but answers that arrive during a drag are not taken over:
    // the notes under the pointer must not change.
    EXPECT_EQ(c().session()->clip.notes.size(), 2u);
    c().released(h.at(100, 60), {}, l);  // no movement: nothing sent
    EXPECT_FALSE(c().busy());
    EXPECT_TRUE(roll_wait([&] {
        h.clock.advance(kPianoRollPollSeconds);
        return c().session()->clip.notes.size() == 3u;
    }));
}

TEST_P(RollController, AVanishedNoteLeavesTheSelection) {
    h.engine.seed({roll_note("a", 0, 240), roll_note("b", 480, 240)});
    h.openAndWait();
    c().setSelection({"a", "b"});
    // Taking over the new session trims the selection to the ids still in the clip: a goes and b
    // stays.
    h.engine.seed({roll_note("b", 480, 240)});
    EXPECT_TRUE(roll_wait([&] {
        h.clock.advance(kPianoRollPollSeconds);
        return c().session()->clip.notes.size() == 1u;
    }));
    EXPECT_EQ(c().selection(), NoteIDSet{"b"});
}

TEST_P(RollController, ZeroMoveSendsNothingAndAddSelectsExactlyTheNewNote) {
    h.engine.seed({roll_note("a", 0, 240)});
    h.openAndWait();
    const uint64_t rev = h.revision();
    // A move by 0 ticks and 0 semitones is stopped before the engine, so the controller is not
    // busy and the revision stands still.
    c().dispatch(notecmd::Move{h.engine.clip, {"a"}, 0, 0});
    EXPECT_FALSE(c().busy());
    EXPECT_EQ(h.revision(), rev);
    c().setSelection({"a"});
    const std::string fresh = StudioNoteIDMinter::mint();
    // The last argument is the selection to take once the add has landed; it replaces a instead of
    // joining it.
    c().dispatch(notecmd::Add{h.engine.clip, {roll_note(fresh, 960, 240, 64)}}, NoteIDSet{fresh});
    h.settle();
    EXPECT_EQ(c().selection(), NoteIDSet{fresh});
    EXPECT_TRUE(c().session()->clip.note(fresh));
    EXPECT_TRUE(h.engine.read().clip.note(fresh));
}

TEST_P(RollController, EditsLandInOrderAndUndoRedoReadTheResult) {
    h.engine.seed({roll_note("a", 0, 240)});
    h.openAndWait();
    QSignalSpy changed(&c(), &StudioPianoRollController::changed);
    // Three edits back to back: each waits for the one before.
    c().dispatch(notecmd::Move{h.engine.clip, {"a"}, 240, 0});
    c().dispatch(notecmd::Move{h.engine.clip, {"a"}, 240, 1});
    c().dispatch(notecmd::SetVelocity{h.engine.clip, {"a"}, -10});
    h.settle();
    // All three edits add up: the start is 0 + 240 + 240 = 480, the pitch 60 + 0 + 1 = 61 and the
    // velocity 100 - 10 = 90.
    auto a = *c().session()->clip.note("a");
    EXPECT_EQ(a.startTicks, 480);
    EXPECT_EQ(a.pitch, 61);
    EXPECT_EQ(a.velocity, 90);
    EXPECT_GE(c().undoDepth(), 1);
    EXPECT_GT(changed.count(), 0);
    // One undo takes back the last edit, the velocity: 90 returns to 100. The redo makes it 90
    // again, in the session and in the engine.
    c().undo();
    h.settle();
    EXPECT_EQ(c().session()->clip.note("a")->velocity, 100);
    EXPECT_GE(c().redoDepth(), 1);
    c().redo();
    h.settle();
    EXPECT_EQ(c().session()->clip.note("a")->velocity, 90);
    EXPECT_EQ(h.engine.read().clip.note("a")->velocity, 90);
}

TEST_P(RollController, PollingEndsWhenTheControllerIsGone) {
    h.openAndWait();
    // Destroys the controller while the engine and the clock live on.
    h.roll.reset();
    for (int i = 0; i < 5; ++i) {
        h.clock.advance(kPianoRollPollSeconds);
        QCoreApplication::processEvents();
    }
    (void)h.engine.read();
    QCoreApplication::processEvents();
    // Five poll intervals have passed since; a poll that still rescheduled itself would be counted
    // here.
    EXPECT_EQ(h.clock.pendingTimers(), 0u);
}

TEST(RollControllerReal, RefusalKeepsTheSelection) {
    RollHarness h(RollEngineKind::real);
    h.engine.seed({roll_note("a", 0, 240), roll_note("b", 960, 240)});
    h.openAndWait();
    auto& c = *h.roll;
    const auto l = h.layout();
    c.press(h.at(100, 60), {}, l);
    // The pointer goes from tick 100 to 1,060, which moves note a from 0 to 960.
    c.dragged(h.at(100 + 960, 60), {}, l);
    ASSERT_EQ(c.drag().moveDelta.ticks, 960);
    // The clip goes by a studio command while the pointer is down.
    ASSERT_TRUE(h.engine.command("clip.remove", {{"clipId", "c1"}}));
    const NoteIDSet before = c.selection();
    // The release sends the move to a clip that is gone. busy shows that it was sent; after the
    // refusal the selection is as before and note a is back at tick 0.
    c.released(h.at(100 + 960, 60), {}, l);
    EXPECT_TRUE(c.busy());
    h.settle();
    EXPECT_EQ(c.selection(), before);
    EXPECT_EQ(c.session()->clip.note("a")->startTicks, 0);
}

// A note engine answering one canned, playing session.
class PlayingEngine final : public StudioNoteEngineProtocol {
  public:
    // The test fills this in before it opens the clip. Each query gets a copy, whichever clip or
    // revision it asks for.
    StudioNoteSessionSnapshot s;
    QFuture<std::optional<StudioNoteSessionSnapshot>> noteSession(
        Uuid, std::optional<uint64_t>) override {
        return QtFuture::makeReadyFuture(std::optional<StudioNoteSessionSnapshot>(s));
    }
    // Edits, undo and redo all report failure, so the session changes only through the field
    // above.
    QFuture<StudioCommandResult> send(StudioNoteCommand) override {
        return QtFuture::makeReadyFuture(StudioCommandResult{false, "no"});
    }
    QFuture<bool> undo() override { return QtFuture::makeReadyFuture(false); }
    QFuture<bool> redo() override { return QtFuture::makeReadyFuture(false); }
};

TEST(RollControllerPlayhead, ExtrapolatesFromTheCaptureAndNeverBackwards) {
    foundation::VirtualScheduler clock;
    foundation::install_scheduler(&clock);
    auto engine = std::make_shared<PlayingEngine>();
    engine->s.clip.id = random_uuid_source()();
    engine->s.transport.isPlaying = true;
    engine->s.transport.positionTicks = 960;
    engine->s.transport.capturedAtHostTime = 100;
    {
        StudioPianoRollController c(engine);
        c.open(engine->s.clip.id);
        ASSERT_TRUE(roll_wait([&] { return c.session().has_value(); }));
        // Host time 50 lies before the capture at 100, and the position is held at 960 instead of
        // running back. Half a second after the capture one beat of 960 ticks is added: 1,920.
        EXPECT_EQ(c.playheadTicks(50), 960);
        EXPECT_EQ(c.playheadTicks(100), 960);
        EXPECT_EQ(c.playheadTicks(100.5), 1920);  // 120 BPM: a beat every half second
    }
    // The inner scope has destroyed the controller while the virtual clock was still installed;
    // this step runs whatever may be left on the clock.
    clock.advance(1);
    // Taken out before the local clock goes out of scope, or the program would keep a pointer to a
    // dead scheduler.
    foundation::install_scheduler(nullptr);
}

}  // namespace
}  // namespace velkor::studio::roll_testing
