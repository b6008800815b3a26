// The polled snapshot and its gate, undo and redo, metronome settings and the
// id maps, against the real engine.
#include "engine_fixture.hpp"

namespace velkor::engine_client {
namespace {

using testing::EngineFixture;
using testing::TempDir;

const EngineEntryPoints& polling_real() {
    return EngineLibrary::linked().entries();
}

// These outlive a single test: FailedCallsAnswerNothingOrDefaults ends with g_fail_meters still
// true. SetUp therefore resets all three before it makes an engine.
bool g_fail_snapshot = false;
bool g_fail_meters = false;
int g_tool_calls = 0;

// Either forwards to pass or fails without calling it. On the failing path the handle is freed
// here, since no real call takes it, and pass may be null because it is not used.
VelkorByteBuffer failing(VelkorEngineHandle h, VelkorCallStatus* st, bool fail,
                         VelkorByteBuffer (*pass)(VelkorEngineHandle, VelkorCallStatus*)) {
    if (!fail) return pass(h, st);
    VelkorCallStatus inner{};
    polling_real().free(h, &inner);
    st->code = 2;
    return {0, 0, nullptr};
}
VelkorByteBuffer flaky_snapshot(VelkorEngineHandle h, VelkorByteBuffer since,
                                VelkorCallStatus* st) {
    if (!g_fail_snapshot) return polling_real().snapshot(h, since, st);
    VelkorCallStatus inner{};
    // The since buffer was handed over by the caller, so the failing path frees it before
    // failing() frees the handle. The nullptr is harmless with fail set to true.
    polling_real().buffer_free(since, &inner);
    return failing(h, st, true, nullptr);
}
VelkorByteBuffer flaky_meters(VelkorEngineHandle h, VelkorCallStatus* st) {
    return failing(h, st, g_fail_meters, polling_real().meters);
}
VelkorByteBuffer counted_tool(VelkorEngineHandle h, VelkorByteBuffer n, VelkorByteBuffer a,
                              VelkorCallStatus* st) {
    ++g_tool_calls;
    return polling_real().tool(h, n, a, st);
}

// poll_state is not replaced here, so g_fail_snapshot breaks the whole fetch alone and the cheap
// read goes on working.
EngineLibrary& flaky_library() {
    static EngineLibrary lib([] {
        EngineEntryPoints t = polling_real();
        t.snapshot = flaky_snapshot;
        t.meters = flaky_meters;
        t.tool = counted_tool;
        return t;
    }());
    return lib;
}

class PollingTest : public EngineFixture {
  protected:
    void SetUp() override {
        testing::keep_off_audio_devices();
        g_fail_snapshot = g_fail_meters = false;
        g_tool_calls = 0;
        RealStudioEngineSeams seams;
        seams.library = &flaky_library();
        seams.log = [this](const std::string& l) { logs.push_back(l); };
        auto made = RealStudioEngine::create(dir.package(), false, seams);
        ASSERT_TRUE(made);
        engine = std::move(*made);
    }
    // The view model's poll: adopts what it is given.
    std::optional<StudioProjectSnapshot> viewPoll() {
        auto s = engine->snapshot(revision);
        if (s) revision = s->revision;
        return s;
    }
    // Polls until the gate answers nothing (the first poll with a revision
    // may still differ from the start-up reference).
    bool settled() {
        // Stops at the first silent poll, so at most two answers are tolerated before the third
        // must be silent.
        for (int i = 0; i < 3; ++i)
            if (!viewPoll()) return true;
        return false;
    }
    std::optional<uint64_t> revision;
};

TEST_F(PollingTest, AStillStudioAnswersNothingUntilSomethingMoves) {
    ASSERT_TRUE(engine->snapshot(std::nullopt));
    ASSERT_TRUE(engine->snapshot(std::nullopt));  // no revision: always a snapshot
    ASSERT_TRUE(viewPoll());
    ASSERT_TRUE(settled());
    EXPECT_FALSE(viewPoll());

    ASSERT_TRUE(engine->send(cmd::TrackAdd{"t1", "Keys", 0}).ok);
    // The command moved the revision, so one poll delivers the new track; having adopted that
    // revision, the next poll gets nothing.
    auto s = viewPoll();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tracks.size(), 1u);
    EXPECT_FALSE(viewPoll());
}

TEST_F(PollingTest, TransportChangesWhileStoppedArrive) {
    ASSERT_TRUE(viewPoll());
    ASSERT_TRUE(settled());
    // Pairs a command with the check its snapshot must pass. The steps run on one engine in order
    // and build on each other: the clear at the end only shows as a change because a loop was set
    // before it.
    struct Step {
        StudioEngineCommand command;
        std::function<bool(const StudioProjectSnapshot&)> seen;
    };
    const Step steps[] = {
        {cmd::TransportMetronome{true}, [](auto& s) { return s.transport.metronomeEnabled; }},
        {cmd::TransportSeek{1920}, [](auto& s) { return s.transport.positionTicks == 1920; }},
        {cmd::TransportLoopSet{0, 3840},
         [](auto& s) {
             return s.transport.loopRegion == StudioTickRange{0, 3840};
         }},
        {cmd::TransportLoopSet{960, 3840},
         [](auto& s) {
             // Only the start moved, from 0 to 960, while the end stayed at 3840, so a gate that
             // compared just the loop's end or its presence would miss this step.
             return s.transport.loopRegion == StudioTickRange{960, 3840};
         }},
        {cmd::TransportLoopClear{}, [](auto& s) { return !s.transport.loopRegion; }},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(engine->send(step.command).ok) << catalogName(step.command);
        // Each step must give exactly one answer. The first poll carries the change and the one at
        // the end of the loop body must be silent, which shows that the new state became the one
        // compared against.
        auto s = viewPoll();
        ASSERT_TRUE(s) << catalogName(step.command);
        EXPECT_TRUE(step.seen(*s)) << catalogName(step.command);
        EXPECT_FALSE(viewPoll()) << catalogName(step.command);
    }
}

TEST_F(PollingTest, PlayingAnswersEveryPoll) {
    ASSERT_TRUE(engine->send(cmd::TransportPlay{}).ok);
    for (int i = 0; i < 3; ++i) {
        auto s = viewPoll();
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->transport.isPlaying);
    }
    ASSERT_TRUE(engine->send(cmd::TransportStop{}).ok);
    // The first poll after the stop has to report it. Further answers may follow before the gate
    // closes, so settled() is used in place of a single silent poll.
    ASSERT_TRUE(viewPoll());
    EXPECT_TRUE(settled());
}

TEST_F(PollingTest, ALowerJournalIsAnotherProjectNotNothing) {
    auto s = viewPoll();
    ASSERT_TRUE(s);
    // The caller's revision is 5 ahead of the engine's, as if it came from another project. A gate
    // asking only whether the engine is newer would stay silent here, so it has to test for any
    // difference.
    EXPECT_TRUE(engine->snapshot(s->revision + 5));
}

TEST_F(PollingTest, PollsWithoutARevisionDoNotSwallowChanges) {
    ASSERT_TRUE(viewPoll());
    ASSERT_TRUE(settled());
    ASSERT_TRUE(engine->send(cmd::TransportSeek{960}).ok);
    ASSERT_TRUE(engine->snapshot(std::nullopt));  // the hub sees the seek first
    // If the ungated call had updated the state that gated polls compare against, the seek would
    // look old by now and this poll would drop it.
    auto s = viewPoll();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->transport.positionTicks, 960);
}

TEST_F(PollingTest, FailedCallsAnswerNothingOrDefaults) {
    ASSERT_TRUE(viewPoll());
    ASSERT_TRUE(settled());
    g_fail_snapshot = true;
    // Without a revision the gate cannot explain a missing answer, so nullopt here comes from the
    // failed fetch.
    EXPECT_FALSE(engine->snapshot(std::nullopt));
    EXPECT_FALSE(viewPoll());
    g_fail_snapshot = false;
    EXPECT_FALSE(viewPoll());  // compared against the values from before the failure

    g_fail_meters = true;
    auto s = engine->snapshot(std::nullopt);
    // A meters failure costs only the meters: the project still arrives, with a default master
    // meter, no input meter and no node meters.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->master.meter, StudioMasterMeter{});
    EXPECT_FALSE(s->inputMeter);
    EXPECT_TRUE(s->nodeMeters.empty());
}

TEST_F(PollingTest, MetronomeSettingsOnlyWhenGiven) {
    // With no setting given, no tool call may go out; with three given, the count of 1 shows that
    // they travel in a single call.
    engine->setMetronome(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(g_tool_calls, 0);
    engine->setMetronome(true, -6.0, 2);
    EXPECT_EQ(g_tool_calls, 1);
    EXPECT_TRUE(engine->snapshot(std::nullopt)->transport.metronomeEnabled);
}

TEST_F(PollingTest, UndoAndRedoAnswerWhetherAStepMoved) {
    // A new project has no step in either direction, so both answer false without failing.
    EXPECT_FALSE(engine->undo());
    EXPECT_FALSE(engine->redo());
    ASSERT_TRUE(engine->send(cmd::TrackAdd{"t1", "Keys", 0}).ok);
    EXPECT_TRUE(engine->undo());
    EXPECT_TRUE(engine->snapshot(std::nullopt)->tracks.empty());
    ASSERT_TRUE(engine->send(cmd::TrackAdd{"t2", "Pad", 0}).ok);
    EXPECT_FALSE(engine->redo());  // the new change cleared the redo history
    // The undone t1 stays gone after the refused redo, leaving t2 as the only track.
    EXPECT_EQ(engine->snapshot(std::nullopt)->tracks.size(), 1u);
}

TEST_F(PollingTest, EngineIdsKeepTheirUuids) {
    ASSERT_TRUE(engine->send(cmd::TrackAdd{"t1", "Keys", 0}).ok);
    ASSERT_TRUE(engine->send(cmd::TrackAdd{"t2", "Pad", 1}).ok);
    const auto a = engine->snapshot(std::nullopt);
    // Removes both tracks and brings them back under the same engine ids. The id map must not
    // forget an id while its track is gone, or the comparisons below would find new UUIDs.
    ASSERT_TRUE(engine->undo());
    ASSERT_TRUE(engine->undo());
    ASSERT_TRUE(engine->redo());
    ASSERT_TRUE(engine->redo());
    const auto b = engine->snapshot(std::nullopt);
    ASSERT_EQ(a->tracks.size(), 2u);
    ASSERT_EQ(b->tracks.size(), 2u);
    EXPECT_EQ(a->tracks[0].id, b->tracks[0].id);
    EXPECT_EQ(a->tracks[1].id, b->tracks[1].id);
    EXPECT_NE(a->tracks[0].id, a->tracks[1].id);
    // The map also works backwards, from UUID to engine id, and gives nullopt for a UUID it did
    // not hand out.
    EXPECT_EQ(engine->routingTrackID(a->tracks[1].id), "t2");
    EXPECT_EQ(engine->routingTrackID(random_uuid_source()()), std::nullopt);
    EXPECT_EQ(engine->routingState(),
              StudioRoutingState{});  // the graph of a project without routing
}

TEST_F(PollingTest, LaterRequirementsSayTheyAreNotAvailable) {
    EXPECT_EQ(engine->commitRevise({}, "r").message, "Not available in this build.");
    EXPECT_TRUE(engine->takes({}).empty());
    // The reply must have a value before it is dereferenced. The check after it rejects only the
    // case where both flags are set; either one alone passes.
    ASSERT_TRUE(engine->openRecovery());
    EXPECT_FALSE(engine->openRecovery()->checkpointMissing &&
                 engine->openRecovery()->replayedFromJournal);
}

}  // namespace
}  // namespace velkor::engine_client
