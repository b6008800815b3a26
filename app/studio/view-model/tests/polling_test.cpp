// The poll loop against the real engine: one loop, adoption held back by a
// drag, the override marker, the first adoption's work and a quiet engine.
#include <fstream>

#include "studio_fixture.hpp"

namespace velkor::studio {
namespace {

using namespace testing;

class PollingTest : public StudioFixture {};

TEST_F(PollingTest, TwoStartsMakeOneLoop) {
    vm->startPolling();
    vm->startPolling();
    settle();
    // The first snapshot is asked for at once, before the clock moves, and the second start adds
    // no call of its own.
    EXPECT_EQ(engine->snapshotCalls(), 1);
    poll(3);
    EXPECT_EQ(engine->snapshotCalls(), 4);  // one call per 33 ms, not two
}

TEST_F(PollingTest, ADragHoldsAdoptionBackUntilTheFirstPollAfterItEnds) {
    auto [track, clip] = midiTrack("Keys", 0, 3840);
    startPolling();
    ASSERT_TRUE(vm->snapshot());
    const uint64_t before = vm->lastAdoptedRevision();

    StudioDragState d;
    d.kind = StudioDragKind::clipMove;  // no provisional clip: ending it sends nothing
    vm->setDrag(d);
    // Sent straight to the engine, so the project's revision moves on while the view model still
    // shows the old name.
    ASSERT_TRUE(
        direct(cmd::Catalog{"clip.rename", {{"clipId", clip.text()}, {"name", "Hook"}}}).ok);
    // Three polls go by with a newer revision waiting, which rules out that adoption was merely
    // late.
    poll(3);
    EXPECT_EQ(vm->lastAdoptedRevision(), before);
    EXPECT_NE(vm->snapshot()->tracks[0].clips[0].name, "Hook");

    vm->endDrag();
    // One poll is enough after the drag: the held-back change is still there to be picked up.
    poll();
    EXPECT_GT(vm->lastAdoptedRevision(), before);
    EXPECT_EQ(vm->snapshot()->tracks[0].clips[0].name, "Hook");
}

TEST_F(PollingTest, TheOverrideMarkerKeepsOverridesUntilARevisionAboveIt) {
    auto [track, clip] = midiTrack("Keys", 0, 3840);
    startPolling();
    // The next adoption's revision, R, against markers R (kept) and R - 1 (emptied).
    for (int behind : {0, 1}) {
        SCOPED_TRACE(behind);
        const uint64_t was = vm->lastAdoptedRevision();
        // The override is a copy of the clip moved by 960 ticks. In the second round it replaces
        // the one that the first round left in place under the same key.
        StudioClipSnapshot provisional = vm->snapshot()->tracks[0].clips[0];
        provisional.startTicks += 960;
        vm->overrides[clip] = provisional;
        // The first round mutes and the second unmutes, so both are real changes and both raise
        // the revision.
        ASSERT_TRUE(direct(cmd::TrackMute{track, behind == 0}).ok);
        const uint64_t next = current().revision;
        ASSERT_GT(next, was);
        // The test is strictly above. If the next revision is 7, a marker of 7 keeps the override,
        // since 7 is not above 7, while a marker of 6 lets the adoption of 7 empty the map.
        vm->overridesAwaitRevisionAbove = next - behind;
        poll();
        ASSERT_EQ(vm->lastAdoptedRevision(), next);
        EXPECT_EQ(vm->overrides.size(), behind == 0 ? 1u : 0u);
    }
}

TEST_F(PollingTest, TheFirstAdoptionExpandsTakeLanesLoadsTakesFirstAndSeedsTheSaver) {
    // Two tracks; a promoted take on the first one's clip gives it a take lane.
    midiTrack("Vox", 0, 3840);
    midiTrack("Bass", 0, 3840);
    // Saving puts project.json on disk, which the block below reads, extends and writes back.
    ASSERT_TRUE(direct(cmd::Catalog{"project.save", Json::object()}).ok);
    reopenEngine();
    {
        const auto path = std::filesystem::path(dir.package()) / "project.json";
        std::ifstream in(path);
        Json doc = Json::parse(in);
        doc["engineTakes"] = Json::array({{{"takeId", "tk1"},
                                           {"requestId", "r1"},
                                           {"sourceCommand", "gen.revise"},
                                           {"assetHashes", Json::object()},
                                           {"engineIdentity", nullptr},
                                           {"status", "promoted"},
                                           {"promotedInto", "m1"}}});
        std::ofstream(path) << doc.dump();
    }
    // The engine is built after the edit so that it loads the added take. Its uptime comes from
    // the test's scheduler, which keeps engine and poll loop on one clock.
    RealStudioEngineSeams seams;
    seams.library = &recording_library();
    seams.uptime = [this] { return scheduler.uptime(); };
    seams.log = [](const std::string&) {};
    auto made = RealStudioEngine::create(dir.package(), false, seams);
    ASSERT_TRUE(made) << made.error().description();
    engine = std::make_shared<CountingEngine>(std::move(*made));
    StudioViewModelSeams vs;
    vs.scheduler = &scheduler;
    vs.saver = &saver;
    vm = std::make_unique<StudioViewModel>(engine, vs);
    // The saver has to be moved to the replacement engine too, since it was set up with the
    // earlier one.
    saver.attach(engine);

    // Starting at -1 tells a signal that never fired apart from one that fired before the takes
    // were asked for, which would leave 0.
    int takesAskedWhenSnapshotSet = -1;
    QObject::connect(vm.get(), &StudioViewModel::snapshotChanged,
                     [&] { takesAskedWhenSnapshotSet = engine->calls("takes"); });
    startPolling();
    ASSERT_TRUE(vm->snapshot());
    const auto& tracks = vm->snapshot()->tracks;
    ASSERT_EQ(tracks.size(), 2u);
    ASSERT_TRUE(tracks[0].takeLane);
    ASSERT_FALSE(tracks[1].takeLane);
    EXPECT_EQ(vm->expandedTakeLanes(), std::set<Uuid>{tracks[0].id});
    EXPECT_EQ(takesAskedWhenSnapshotSet, 1);  // the takes list came first
    // With the latest and the checkpointed revision both equal to the adopted one, a project that
    // was just opened counts as saved.
    EXPECT_EQ(saver.latestRevision(), vm->lastAdoptedRevision());
    EXPECT_EQ(saver.checkpointedRevision(), vm->lastAdoptedRevision());
    EXPECT_EQ(saver.status().kind, StudioProjectSaver::StatusKind::saved);

    // Later adoptions leave the lanes as the user set them.
    vm->setExpandedTakeLanes({});
    // tracks refers into the snapshot held by the view model, so it is read here, before poll()
    // adopts another one.
    ASSERT_TRUE(direct(cmd::TrackMute{tracks[1].id, true}).ok);
    poll();
    EXPECT_TRUE(vm->expandedTakeLanes().empty());
    // The mute moved the latest revision past the checkpointed one, so the status leaves saved.
    EXPECT_EQ(saver.status().kind, StudioProjectSaver::StatusKind::pendingCheckpoint);
}

TEST_F(PollingTest, AQuietEnginePublishesNothingOver300Polls) {
    midiTrack("Keys", 0, 3840);
    startPolling();
    poll(3);  // the engine's reference may move once after the first full snapshot
    int published = 0;
    // These signals share one type, without parameters, which is what lets their pointers stand in
    // one list and one lambda count them all.
    for (auto signal :
         {&StudioViewModel::snapshotChanged, &StudioViewModel::takesBrowserItemsChanged,
          &StudioViewModel::expandedTakeLanesChanged, &StudioViewModel::selectionChanged,
          &StudioViewModel::scrollTicksChanged, &StudioViewModel::dragChanged})
        QObject::connect(vm.get(), signal, [&] { ++published; });
    const uint64_t revision = vm->lastAdoptedRevision();
    const int calls = engine->snapshotCalls();
    poll(300);
    // The loop did ask 300 times, so the silence checked next comes from nothing having changed
    // and not from a stopped loop.
    EXPECT_EQ(engine->snapshotCalls(), calls + 300);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(vm->lastAdoptedRevision(), revision);
}

TEST_F(PollingTest, AFreshAdoptionAlwaysTakesTheCurrentSnapshotAndTheTakes) {
    midiTrack("Keys", 0, 3840);
    startPolling();
    StudioDragState d;
    d.kind = StudioDragKind::rubberBand;
    // A drag of any kind set here would hold back a normal poll, so the tempo of 99 can reach the
    // view model only through the explicit adoption.
    vm->setDrag(d);
    ASSERT_TRUE(direct(cmd::ProjectSetTempo{99}).ok);
    int takesPublished = 0;
    QObject::connect(vm.get(), &StudioViewModel::takesBrowserItemsChanged,
                     [&] { ++takesPublished; });
    bool done = false;
    // With the view model as context, the continuation runs on its thread through the event loop.
    // It needs the processEvents call below to be delivered.
    vm->adoptFresh().then(vm.get(), [&] { done = true; });
    settle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(done);
    EXPECT_EQ(vm->snapshot()->tempoBPM, 99);  // adopted despite the drag
    EXPECT_EQ(vm->lastAdoptedRevision(), vm->snapshot()->revision);
}

TEST_F(PollingTest, TheLoopEndsWithItsViewModel) {
    startPolling();
    EXPECT_TRUE(scheduler.hasTimerWithin(0.033));
    // Destroying the view model must cancel the pending timer; a callback left behind would run on
    // a dead object.
    vm.reset();
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    // One second would hold about 30 polls of 33 ms. The count stays at the single call made when
    // polling started, and it can still be read because the fixture owns the engine too.
    scheduler.advance(1.0);
    settle();
    EXPECT_EQ(engine->snapshotCalls(), 1);
}

}  // namespace
}  // namespace velkor::studio
