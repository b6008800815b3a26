// The view model on the preview engine: quiet polls publish nothing, an edit
// and its undo round-trip, and refusals reach the toast.
#include "studio_fixture.hpp"
#include "velkor/engine_client/preview/mock_engine.hpp"

namespace velkor::studio {
namespace {

using namespace testing;

class PreviewViewModelTest : public StudioFixture {
  protected:
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before anything is built on the fixture.
    void SetUp() override {
        StudioFixture::SetUp();
        if (HasFatalFailure()) return;
        openPreview({8, 100});
    }
    // The view model anew, over a preview engine holding `project`.
    void openPreview(StudioMockEngine::SyntheticProject project) {
        // The old view model goes before its engine is replaced, and settling lets work already
        // under way finish. This makes the method repeatable within one test, as the placed-sound
        // rows need.
        vm.reset();
        settle();
        StudioMockEngine::Seams seams;
        // The engine reads the same virtual clock that drives the view model, so the two agree on
        // the time.
        seams.clock = [this] { return scheduler.uptime(); };
        engine = std::make_shared<CountingEngine>(std::make_unique<StudioMockEngine>(project, seams));
        StudioViewModelSeams vs;
        vs.scheduler = &scheduler;
        vs.saver = &saver;
        vm = std::make_unique<StudioViewModel>(engine, vs);
    }
    // Gives an empty string when no toast is showing, so a missing toast fails the comparison
    // instead of being dereferenced.
    std::string previewToast() {
        const auto& t = foundation::ToastManager::shared().currentToast();
        return t ? t->message.toStdString() : std::string();
    }
};

TEST_F(PreviewViewModelTest, AQuietPreviewEnginePublishesNothingOver300Polls) {
    startPolling();
    poll(3);
    ASSERT_TRUE(vm->snapshot());
    EXPECT_EQ(vm->snapshot()->name, "Neon Getaway");
    int published = 0;
    // The connections come after the first three polls, so the initial adoption is not counted.
    // The list compiles only while all its signals share one signature; a signal with other
    // parameters needs its own connect.
    for (auto signal :
         {&StudioViewModel::snapshotChanged, &StudioViewModel::takesBrowserItemsChanged,
          &StudioViewModel::expandedTakeLanesChanged, &StudioViewModel::selectionChanged,
          &StudioViewModel::scrollTicksChanged, &StudioViewModel::dragChanged})
        QObject::connect(vm.get(), signal, [&] { ++published; });
    const uint64_t revision = vm->lastAdoptedRevision();
    const int calls = engine->snapshotCalls();
    // Each poll must still read one snapshot. Without this check, a poller that had simply stopped
    // would also publish nothing.
    poll(300);
    EXPECT_EQ(engine->snapshotCalls(), calls + 300);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(vm->lastAdoptedRevision(), revision);
}

TEST_F(PreviewViewModelTest, AnEditAndItsUndoRoundTrip) {
    startPolling();
    poll();
    ASSERT_TRUE(vm->snapshot());
    // The id is copied because later polls replace the snapshot. The test needs track 4 to start
    // unmuted, which the next line asserts.
    const Uuid bass = vm->snapshot()->tracks[4].id;
    ASSERT_FALSE(vm->snapshot()->tracks[4].muted);
    // Each step has the same three parts: the call, settling until the engine has answered, and a
    // poll that brings the result into the snapshot.
    vm->setTrackMute(bass, true);
    settle();
    poll();
    EXPECT_TRUE(vm->snapshot()->tracks[4].muted);
    vm->undo();
    settle();
    poll();
    EXPECT_FALSE(vm->snapshot()->tracks[4].muted);
    vm->redo();
    settle();
    poll();
    EXPECT_TRUE(vm->snapshot()->tracks[4].muted);
    // The exact list also shows that the view model sent no extra command of its own between the
    // three steps.
    EXPECT_EQ(engine->sent(), (std::vector<std::string>{"track.mute", "undo", "redo"}));
}

TEST_F(PreviewViewModelTest, RefusalsReachTheToastAndChangeNothing) {
    startPolling();
    poll();
    ASSERT_TRUE(vm->snapshot());
    const auto before = current();
    Uuid gone;
    gone.bytes.fill(0xCD);
    const struct {
        std::function<void()> act;
        const char* text;
    } rows[] = {
        {[&] { vm->setTrackGain(gone, 0); }, kNothingAltered},
        {[&] { vm->setTrackMute(gone, true); }, kNothingAltered},
        {[&] { vm->renameTrack(gone, "Lead"); },
         "Could not rename that track. It still has its old name."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // The toast manager is shared and the first two rows expect the same text. Overwriting the
        // toast before each act keeps the second row from passing on what the first left behind.
        foundation::ToastManager::shared().show("", foundation::ToastStyle::Info, 0);
        r.act();
        settle();
        EXPECT_EQ(previewToast(), r.text);
    }
    // Compared once after all the rows: a refusal that still bumped the revision or touched a
    // track would show here.
    const auto after = current();
    EXPECT_EQ(after.revision, before.revision);
    EXPECT_EQ(after.tracks, before.tracks);
}

TEST_F(PreviewViewModelTest, ImportsAFileAndCommitsAReviseVariant) {
    startPolling();
    poll();
    ASSERT_TRUE(vm->snapshot());
    const Uuid onto = vm->snapshot()->tracks[1].id;
    const auto clips = vm->snapshot()->tracks[1].clips.size();
    // Stays empty until the continuation runs, which tells an import that never answered from one
    // that answered false.
    std::optional<bool> got;
    vm->performImport("/music/Take 3.wav", onto, false, std::nullopt).then(vm.get(), [&](bool ok) {
        got = ok;
    });
    settle();
    // The continuation is bound to the view model as its context object, so the event loop gets a
    // turn to deliver it before the result is read.
    QCoreApplication::processEvents();
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got);
    poll();
    ASSERT_EQ(vm->snapshot()->tracks[1].clips.size(), clips + 1);
    // The clip takes the file's name without folder or extension: "/music/Take 3.wav" becomes
    // "Take 3".
    EXPECT_EQ(vm->snapshot()->tracks[1].clips.back().name, "Take 3");

    const auto& clip = vm->snapshot()->tracks[0].clips[0];
    // Copied out because the reference points into a snapshot that the later poll replaces.
    const Uuid clipID = clip.id;
    vm->setSelection(
        StudioSelection{{}, StudioRegionSelection{clip.startTicks, clip.startTicks + 3840, {}}});
    // The count must be set before generating; the audition is then expected to hold exactly that
    // many variants.
    vm->reviseVariantCount = 2;
    vm->generateRevise();
    settle();
    ASSERT_TRUE(vm->audition());
    ASSERT_EQ(vm->audition()->variants.size(), 2u);
    vm->auditionKey(2);
    vm->commitAudition();
    settle();
    poll();
    const auto& after = vm->snapshot()->tracks[0];
    // Searched by id, not by position: the commit must keep the clip's identity while marking it
    // generative, and must leave no take lane on the track.
    auto it = std::find_if(after.clips.begin(), after.clips.end(),
                           [&](const auto& c) { return c.id == clipID; });
    ASSERT_NE(it, after.clips.end());
    EXPECT_TRUE(it->generative);
    EXPECT_FALSE(after.takeLane);
}

TEST_F(PreviewViewModelTest, ADrumRackOf16PadsIsOneUndoStep) {
    startPolling();
    poll();
    ASSERT_TRUE(vm->snapshot());
    const auto& tracks = vm->snapshot()->tracks;
    // Only a track without devices will do, since the test ends by expecting the undo to leave
    // none.
    auto bare =
        std::find_if(tracks.begin(), tracks.end(), [](const auto& t) { return t.devices.empty(); });
    ASSERT_NE(bare, tracks.end());
    const Uuid rack = bare->id;
    std::vector<std::string> pads;
    for (int i = 0; i < 16; ++i)
        pads.push_back("/kit/pad" + std::to_string(i) + ".wav");
    vm->loadDrumRack(rack, pads);
    settle();
    poll();
    // Returns a copy, so each call reads the latest snapshot and nothing dangles after a poll. The
    // recorded failure matters: the empty track returned for a missing one would otherwise satisfy
    // the final check.
    auto find = [&] {
        for (const auto& t : vm->snapshot()->tracks)
            if (t.id == rack) return t;
        ADD_FAILURE() << "the track is gone";
        return engine_client::StudioTrackSnapshot{};
    };
    ASSERT_EQ(find().devices.size(), 1u);
    EXPECT_EQ(find().devices[0].kind, "drum");
    EXPECT_EQ(find().devices[0].zones.size(), 16u);
    EXPECT_EQ(vm->snapshot()->loadedSources.size(), 16u);
    // A single undo must remove the device with all 16 zones; a step for each pad would leave part
    // of the rack in place.
    vm->undo();
    settle();
    poll();
    EXPECT_TRUE(find().devices.empty());
}

// A dropped sound: the preview engine takes an unknown track to be its first
// and keeps the tick; only a project without tracks refuses, in its own words.
TEST_F(PreviewViewModelTest, APlacedSoundTakesTheFirstTrackForAnUnknownOneAndNeedsATrack) {
    const struct {
        int tracks;
        const char* toast;
    } cases[] = {
        {8, "Added Shaker. Undo takes it straight back off."},
        {0, "No track to import onto."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracks);
        // The second value drops to 0 together with the tracks, so the rows open as {8, 100} and
        // {0, 0}.
        openPreview({c.tracks, c.tracks ? 100 : 0});
        startPolling();
        poll();
        ASSERT_TRUE(vm->snapshot());
        const size_t clips = c.tracks ? vm->snapshot()->tracks[0].clips.size() : 0;
        Uuid unknown;
        unknown.bytes.fill(0x5A);
        // With snapping on, tick 1234 could be moved to a grid line, and the check below wants it
        // back exactly.
        vm->setSnapMode(StudioSnapMode::off);
        vm->placeSound("/sounds/Shaker.wav", unknown, 1234);
        settle();
        poll();
        EXPECT_EQ(previewToast(), c.toast);
        // Without tracks there is no clip list to look at; the toast is the whole result.
        if (!c.tracks) continue;
        ASSERT_EQ(vm->snapshot()->tracks[0].clips.size(), clips + 1);
        EXPECT_EQ(vm->snapshot()->tracks[0].clips.back().startTicks, 1234);
    }
}

}  // namespace
}  // namespace velkor::studio
