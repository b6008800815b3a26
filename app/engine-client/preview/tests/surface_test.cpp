// The preview engine's protocol surface: the first snapshot, the snapshot
// rule, the refusals of what needs the real engine, routing ids, the metronome.
#include "preview_world.hpp"
#include "velkor/engine_client/stand_in_engine.hpp"

namespace velkor::engine_client {
namespace {

using preview_testing::PreviewWorld;

// The world is untouched before the call, so the values below are starting values, compared
// exactly; a change to the preview's seed data must be made here too. Passing no revision is what
// makes a stopped engine answer at all.
TEST(PreviewSurface, FirstSnapshot) {
    PreviewWorld w;
    auto snap = w.engine.snapshot(std::nullopt);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->revision, 1u);
    EXPECT_TRUE(w.engine.undoStack().empty());
    EXPECT_TRUE(w.engine.redoStack().empty());
    EXPECT_FALSE(w.engine.openTxn());
    EXPECT_FALSE(snap->transport.metronomeEnabled);
    EXPECT_FALSE(snap->transport.isPlaying);
    EXPECT_FALSE(snap->transport.recording);
    EXPECT_EQ(snap->transport.positionTicks, 0);
    // Exact equality works because host time is a fixed number in the test world; a reading of the
    // machine's clock would not match.
    EXPECT_EQ(snap->transport.capturedAtHostTime, 1000.0);
    EXPECT_FALSE(snap->transport.loopRegion);
    EXPECT_EQ(
        snap->inputDevices,
        (std::vector<std::string>{"Built-in Microphone", "Scarlett 2i2 USB", "Aggregate Device"}));
    ASSERT_TRUE(snap->midi);
    // Asserted rather than expected, so `ports[0]` is not read from an empty list. The size check
    // on the maps guards `maps[3]` the same way.
    ASSERT_EQ(snap->midi->ports.size(), 1u);
    EXPECT_EQ(snap->midi->ports[0].name, "SX-KC211 Keyboard (USB MIDI Interface)");
    EXPECT_EQ(snap->midi->ports[0].mapKey, "sxkc211");
    ASSERT_EQ(snap->midi->maps.size(), 4u);
    EXPECT_EQ(snap->midi->maps[0], (StudioMidiMap{"generic", "Generic MIDI Controller", "builtin",
                                                  true, 40, std::nullopt}));
    EXPECT_EQ(snap->midi->maps[3].name, "KORG nanoKONTROL2");
    EXPECT_EQ(snap->midi->activeBindings.size(), 9u);
    EXPECT_FALSE(snap->midi->learn.active);
    EXPECT_EQ(snap->master.lufsIntegrated, -14.2);
    EXPECT_EQ(snap->master.limiterCeilingDBTP, -1.0);
    EXPECT_FALSE(snap->master.limiterEnabled);
    EXPECT_EQ(snap->master.limiterReleaseMs, 50);
    EXPECT_TRUE(snap->markers.empty());
    EXPECT_TRUE(snap->loadedSources.empty());
    EXPECT_EQ(snap->stats.engineLabel, "mock");
    EXPECT_EQ(snap->performance, StudioPerformanceSnapshot::idle());
    EXPECT_EQ(w.engine.routingState(), StudioRoutingState{});
}

// Crosses three kinds of given revision with three transport states. No answer is due just where
// the engine is stopped and the given revision is equal or higher; while it plays or records, each
// poll answers although the revision stays put.
TEST(PreviewSurface, SnapshotRule) {
    enum class Run { stopped, playing, recording };
    enum class Given { none, equal, higher };
    struct Case {
        Given given;
        Run run;
        bool answers;
    } cases[] = {
        {Given::none, Run::stopped, true},     {Given::none, Run::playing, true},
        {Given::none, Run::recording, true},   {Given::equal, Run::stopped, false},
        {Given::equal, Run::playing, true},    {Given::equal, Run::recording, true},
        {Given::higher, Run::stopped, false},  {Given::higher, Run::playing, true},
        {Given::higher, Run::recording, true},
    };
    // A new world for each row keeps one row's playing or recording out of the next.
    for (const auto& c : cases) {
        PreviewWorld w;
        if (c.run == Run::playing) ASSERT_TRUE(w.accepted(cmd::TransportPlay{}));
        if (c.run == Run::recording) {
            ASSERT_TRUE(w.accepted(cmd::TrackArm{w.trackID(0), true}));
            ASSERT_TRUE(w.accepted(cmd::RecordStart{w.trackID(0), {}, {}, {}}));
        }
        // Read after the transport commands, because an accepted command can raise the revision.
        // Read earlier, the "equal" rows could hand in a lower revision, which answers even when
        // stopped.
        const uint64_t rev = w.engine.revision();
        std::optional<uint64_t> given;
        if (c.given == Given::equal) given = rev;
        if (c.given == Given::higher) given = rev + 5;
        // Polling three times with the clock moved in between shows that the answer does not wear
        // off: a poll must neither use up a playing engine's answer nor make a stopped one start
        // answering.
        for (int poll = 0; poll < 3; ++poll) {
            w.advance(0.033);
            auto snap = w.engine.snapshot(given);
            EXPECT_EQ(snap.has_value(), c.answers)
                << int(c.given) << "/" << int(c.run) << " poll " << poll;
            // The snapshot carries the engine's own revision, not the caller's: with the engine at
            // 1 and 6 given, a playing engine still reports 1.
            if (snap) EXPECT_EQ(snap->revision, rev);
        }
        EXPECT_EQ(w.engine.revision(), rev);
    }
    // A lower revision always answers, with the current one.
    PreviewWorld w;
    // The seek takes the revision from 1 to 2, so the 1 given below is out of date and even a
    // stopped engine must answer.
    ASSERT_TRUE(w.accepted(cmd::TransportSeek{960}));
    auto snap = w.engine.snapshot(1);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->revision, 2u);
    EXPECT_EQ(snap->transport.positionTicks, 960);
}

// Whole results are compared, message text included, so rewording a refusal in the engine breaks
// this test. The revision and track count are read after all the calls, which shows that none of
// them left a change behind.
TEST(PreviewSurface, RefusalsOfTheRealEnginesWork) {
    PreviewWorld w;
    const uint64_t rev = w.engine.revision();
    const auto exported = w.engine.exportAudio({});
    EXPECT_EQ(exported,
              (StudioExportOutcome{false, "Export runs on the on-device engine.", std::nullopt,
                                   std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(w.engine.writeManifest("/tmp/x.json"), exported);
    EXPECT_EQ(w.engine.publishToVelkor({}),
              (StudioCommandResult{false, "Publishing runs on the on-device engine."}));
    EXPECT_EQ(
        w.engine.openInStudio({}),
        (StudioCommandResult{
            false, "Open in Studio runs on the on-device engine (this is the preview engine)."}));
    EXPECT_EQ(
        w.engine.finalizeRevise({"a", "b"}),
        (StudioCommandResult{
            false, "Re-rendering a committed take at full quality runs on the on-device engine."}));
    EXPECT_EQ(
        w.engine.addInstrumentTrack("Keys", 3840),
        (StudioInstrumentTrackOutcome{
            false, std::nullopt, std::nullopt,
            "Instrument tracks need the on-device engine (this build is running on the mock)."}));
    EXPECT_EQ(w.engine.revision(), rev);
    EXPECT_EQ(w.engine.tracks().size(), 8u);
}

TEST(PreviewSurface, TakeRefusalsChangeNothing) {
    PreviewWorld w;
    const uint64_t rev = w.engine.revision();
    // `const auto` makes copies here, so the comparisons at the end are against the earlier state
    // even if the engine's getters return references.
    const auto tracks = w.engine.tracks();
    const auto records = w.engine.takeRecords();
    const Uuid stranger = preview_testing::counting_uuid(424242);
    // An empty request and an unknown clip id are separate cases: the first has its message
    // pinned, the second just has to fail.
    EXPECT_EQ(w.engine.revise({}).message, "No clip under the selection.");
    StudioReviseRequest unknown;
    unknown.clipIDs = {stranger};
    EXPECT_FALSE(w.engine.revise(unknown).ok);
    EXPECT_EQ(w.engine.extendClip(stranger, 4, "x", 1).message, "Unknown clip.");
    EXPECT_EQ(w.engine.commitExtend("t", stranger), (StudioCommandResult{false, "Unknown clip."}));
    // The track id arrives as text, so text that is no uuid and a well-formed uuid of no track
    // must both end in the same refusal.
    EXPECT_EQ(w.engine.commitLayer("t", "not a uuid", 0),
              (StudioCommandResult{false, "Unknown layer track."}));
    EXPECT_EQ(w.engine.commitLayer("t", stranger.text(), 0),
              (StudioCommandResult{false, "Unknown layer track."}));
    // Each of these two calls has one bad argument and one good one, so the message shows which
    // check refused it.
    EXPECT_EQ(w.engine.placeTake("nope", w.clipID(2, 0)),
              (StudioCommandResult{false, "Unknown take."}));
    EXPECT_EQ(w.engine.placeTake(records.at(0).takeID, stranger),
              (StudioCommandResult{false, "Drop a take onto a clip to use it there."}));
    EXPECT_EQ(w.engine.auditionMix("nope", {}), (StudioCommandResult{false, "Unknown take."}));
    // The one accepted call in this test: auditioning a known take succeeds with no message, yet
    // the revision check below must still hold.
    EXPECT_EQ(w.engine.auditionMix(records.at(0).takeID, {}), (StudioCommandResult{true, {}}));
    EXPECT_EQ(w.engine.revision(), rev);
    EXPECT_EQ(w.engine.tracks(), tracks);
    EXPECT_EQ(w.engine.takeRecords(), records);
}

// Discarding with a default-built argument still succeeds and still counts as a change, taking the
// revision from 1 to 2.
TEST(PreviewSurface, DiscardReviseRaisesTheRevision) {
    PreviewWorld w;
    EXPECT_EQ(w.engine.discardRevise({}), (StudioCommandResult{true, std::nullopt}));
    EXPECT_EQ(w.engine.revision(), 2u);
}

// A routing id is the track's place counted from one: the third track is "t3" and becomes "t2"
// once the first is removed. The uuid stays the same throughout, so a routing id kept across a
// removal can name another track.
TEST(PreviewSurface, RoutingTrackIDsFollowThePosition) {
    PreviewWorld w;
    const Uuid first = w.trackID(0);
    const Uuid third = w.trackID(2);
    EXPECT_EQ(w.engine.routingTrackID(third), "t3");
    EXPECT_EQ(w.engine.routingTrackID(first), "t1");
    // Index 0 is looked up again on each pass, since a removal moves the next clip there. The
    // assert also ends the test on a refusal, where the loop would otherwise never finish.
    while (!w.track(0).clips.empty())
        ASSERT_TRUE(w.accepted(cmd::ClipRemove{w.clipID(0, 0)}));
    ASSERT_TRUE(w.accepted(cmd::TrackRemove{first}));
    EXPECT_EQ(w.engine.routingTrackID(third), "t2");
    // A track that was removed and an id that was never a track both give an empty answer, not a
    // stale or made-up name.
    EXPECT_FALSE(w.engine.routingTrackID(first));
    EXPECT_FALSE(w.engine.routingTrackID(preview_testing::counting_uuid(999999)));
}

// An empty argument means "leave this setting alone": the first call passes two values but no
// on/off flag, and the metronome stays off.
TEST(PreviewSurface, SetMetronomeLeavesTheRevision) {
    PreviewWorld w;
    w.engine.setMetronome(std::nullopt, -6.0, 4);
    EXPECT_FALSE(w.engine.metronomeEnabled());
    w.engine.setMetronome(true, std::nullopt, std::nullopt);
    EXPECT_TRUE(w.engine.metronomeEnabled());
    EXPECT_EQ(w.engine.revision(), 1u);
    EXPECT_FALSE(w.engine.snapshot(1));  // nothing moved for the poller
    EXPECT_TRUE(w.engine.snapshot(std::nullopt)->transport.metronomeEnabled);
}

// A tile is worked out from its key: the engine's answer must equal what the static generator
// makes of the same key. Asking for one must not raise the revision.
TEST(PreviewSurface, TilesForAnyKeyLeaveTheRevision) {
    PreviewWorld w;
    const StudioTileKey key{w.track(0).clips[0].waveformSeed, 0, 1};
    auto tile = w.engine.waveformTile(key);
    ASSERT_TRUE(tile);
    EXPECT_EQ(*tile, StudioMockEngine::generateTile(key));
    // This key still gets a tile, 256 zero peaks, rather than an empty answer.
    auto odd = w.engine.waveformTile({1, 400, -7});
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->peaks, std::vector<float>(256, 0.0f));
    EXPECT_EQ(w.engine.revision(), 1u);
}

}  // namespace
}  // namespace velkor::engine_client
