// Arrangement and mixer edits on the real engine: clamps, empty names,
// colours, refusal texts, section and marker ids, clip and track deletion.
#include "studio_fixture.hpp"
#include "velkor/theme/track_colors.hpp"

namespace velkor::studio {
namespace {

using namespace testing;

// Helpers for tests that run one edit and then look at the commands it sent, the toast it raised
// and the clips that remain.
class EditsTest : public StudioFixture {
  protected:
    // What crossed into the engine while `act` ran and settled.
    std::vector<Crossed> crossing(const std::function<void()>& act) {
        // Work still under way must land before the record is cleared, or its commands would be
        // counted as those of act.
        settle();
        clear_crossed();
        act();
        settle();
        return crossed();
    }
    std::string toastText() {
        const auto& t = foundation::ToastManager::shared().currentToast();
        return t ? t->message.toStdString() : std::string();
    }
    // Fails when the edit returned no task at all. The assertion leaves only this helper, so the
    // calling test goes on.
    void wait(std::optional<QFuture<void>> task) {
        ASSERT_TRUE(task);
        settle();
        QCoreApplication::processEvents();
        EXPECT_TRUE(task->isFinished());
    }
    // An id that the tests give to no track or clip, used to provoke refusals or to find nothing.
    Uuid strangerID() {
        Uuid u;
        u.bytes.fill(0xCD);
        return u;
    }
    // Counted over all tracks through current(), not through the view model's snapshot, which is
    // checked separately where it matters.
    size_t clipCount() {
        size_t n = 0;
        for (const auto& t : current().tracks)
            n += t.clips.size();
        return n;
    }
};

// Values outside the range must arrive as the nearest limit and not be dropped: a track gain of 20
// is sent as 12, one of -90 as -60.
TEST_F(EditsTest, MixerAndTrackValuesAreClampedBeforeTheySend) {
    auto [track, clip] = midiTrack("Keys", 0, 3840);
    startPolling();
    // Each row gives an edit, the one command it must cause and the parameters to compare. The
    // limiter rows push two values at once: a ceiling of 1 with a release of 0 must arrive as 0
    // and 1, and -10 with 5000 as -6 and 1000.
    const struct {
        const char* what;
        std::function<void()> act;
        const char* command;
        std::vector<std::pair<const char*, double>> values;
    } rows[] = {
        {"gain up", [&] { vm->setTrackGain(track, 20); }, "mix.gain", {{"gainDb", 12}}},
        {"gain down", [&] { vm->setTrackGain(track, -90); }, "mix.gain", {{"gainDb", -60}}},
        {"pan", [&] { vm->setTrackPan(track, 1.5); }, "mix.pan", {{"pan", 1}}},
        {"send",
         [&] { vm->setTrackSend(track, StudioSendBus::a, -0.2); },
         "mix.send",
         {{"amount", 0}}},
        {"limiter low",
         [&] { vm->setLimiter(true, 1, 0); },
         "mix.limiter.set",
         {{"ceilingDb", 0}, {"releaseMs", 1}}},
        {"limiter high",
         [&] { vm->setLimiter(true, -10, 5000); },
         "mix.limiter.set",
         {{"ceilingDb", -6}, {"releaseMs", 1000}}},
        {"master", [&] { vm->setMasterGain(40); }, "mix.master.gain", {{"gainDb", 12}}},
        {"height low",
         [&] { vm->setTrackHeight(track, 10); },
         "track.setHeight",
         {{"heightPx", 40}}},
        {"height high",
         [&] { vm->setTrackHeight(track, 1000); },
         "track.setHeight",
         {{"heightPx", 400}}},
        {"clip gain", [&] { vm->setClipGain(clip, -100); }, "clip.setGain", {{"gainDb", -60}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto sent = crossing(r.act);
        // Exactly one command: a value out of range is corrected before sending, not sent and then
        // corrected by a second command.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].name, r.command);
        for (const auto& [key, value] : r.values)
            EXPECT_EQ(sent[0].params.value(key, Json()).get<double>(), value) << key;
        // The engine took every clamped value.
        EXPECT_FALSE(foundation::ToastManager::shared().hasToast()) << toastText();
    }
}

// Only the empty string is held back, for names and for section and marker ids alike. A single
// space counts as a name and goes out untrimmed.
TEST_F(EditsTest, AnEmptyNameSendsNothingAndASpaceIsSent) {
    auto [track, clip] = midiTrack("Keys", 0, 3840);
    startPolling();
    // All six calls share one crossing, so a command from any of them fails the check.
    EXPECT_TRUE(crossing([&] {
                    vm->renameTrack(track, "");
                    vm->renameClip(clip, "");
                    vm->setSection("", 1);
                    vm->setMarker("", 1);
                    vm->removeSection("");
                    vm->removeMarker("");
                }).empty());
    const auto sent = crossing([&] {
        vm->renameTrack(track, " ");
        vm->renameClip(clip, " ");
    });
    // The two renames must arrive in the order in which they were called.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, "track.rename");
    EXPECT_EQ(sent[0].params["name"], " ");
    EXPECT_EQ(sent[1].name, "clip.rename");
    EXPECT_EQ(sent[1].params["name"], " ");
}

// The command carries the colour as a hex string, and looking that string up in the theme's table
// must lead back to the same colour.
TEST_F(EditsTest, ARecolourSendsTheStoredValueAndTheEngineKeepsIt) {
    auto [track, clip] = midiTrack("Keys", 0, 3840);
    startPolling();
    const struct {
        StudioTrackColor color;
        const char* hex;
    } rows[] = {{StudioTrackColor::blue, "#4C8DFF"},
                {StudioTrackColor::teal, "#40C8E0"},
                {StudioTrackColor::gray, "#8E8E93"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.hex);
        const auto sent = crossing([&] { vm->setTrackColor(track, r.color); });
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].params["color"], r.hex);
        // Accepted by the engine: no refusal shown.
        EXPECT_FALSE(foundation::ToastManager::shared().hasToast()) << toastText();
        // Read back through the same table, the value names the colour chosen.
        EXPECT_EQ(theme::track_color_name(sent[0].params["color"].get<std::string>()),
                  raw_value(r.color));
    }
    // The colour's bare name is what the engine would refuse.
    EXPECT_FALSE(
        direct(cmd::Catalog{"track.setColor", {{"trackId", track.text()}, {"color", "blue"}}}).ok);
}

// The id is unknown to the engine, so each edit is refused, and the toast must carry the text that
// belongs to that edit. Muting and unmuting go through the same method but have separate texts,
// and a gain change falls back on the general one.
TEST_F(EditsTest, RefusalsSayWhatFailedAndWhatStayed) {
    startPolling();
    const Uuid gone = strangerID();
    const struct {
        std::function<void()> act;
        const char* text;
    } rows[] = {
        {[&] { vm->setClipMute(gone, true); }, "Could not mute that clip."},
        {[&] { vm->setClipMute(gone, false); }, "Could not unmute that clip."},
        {[&] { vm->renameTrack(gone, "A"); },
         "Could not rename that track. It still has its old name."},
        {[&] { vm->setTrackColor(gone, StudioTrackColor::pink); },
         "Could not recolour that track. It kept its old colour."},
        {[&] { vm->removeSection("nope"); },
         "Could not remove that section. It may already be gone."},
        {[&] { vm->setTrackGain(gone, 0); }, kNothingAltered},
    };
    // No two rows share a text, so a toast left over from the row before cannot satisfy the check.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        crossing(r.act);
        EXPECT_EQ(toastText(), r.text);
    }
}

// Bars count from 0 and last 3840 ticks here, so bar 2 starts at 7680 and bar 5 at 19200. Bar -3
// is taken as bar 0, which has no section yet and so gets a new id.
TEST_F(EditsTest, SectionsAtAnExistingBarReuseTheirIdAndNewOnesAreMinted) {
    ASSERT_TRUE(
        direct(cmd::Catalog{"section.set",
                            {{"sectionId", "verse1"}, {"name", "Verse"}, {"startTicks", 7680}}})
            .ok);
    startPolling();
    // The reuse case depends on this: the view model must already see the section at bar 2.
    ASSERT_EQ(vm->snapshot()->sections.at(0).startBar, 2);
    const struct {
        const char* what;
        int bar;
        const char* id;  // empty: a new one
        int64_t ticks;
    } rows[] = {{"existing", 2, "verse1", 7680}, {"new", 5, "", 19200}, {"negative", -3, "", 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto sent = crossing([&] { vm->setSection("Chorus", r.bar); });
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].params["startTicks"], r.ticks);
        const std::string id = sent[0].params["sectionId"];
        // A minted id varies from run to run beyond its prefix, so only the prefix is compared.
        if (*r.id)
            EXPECT_EQ(id, r.id);
        else
            EXPECT_TRUE(id.starts_with("sec_")) << id;
        EXPECT_FALSE(foundation::ToastManager::shared().hasToast()) << toastText();
    }
}

// A bar of 3/4 has three beats of 960 ticks, 2880 in all, so bar 2 starts at 5760. With four beats
// it would be 7680.
TEST_F(EditsTest, AMarkerAtBarTwoInThreeFourIsAtTick5760) {
    // Set before polling starts, so that the view model's snapshot has the new bar length when the
    // marker is placed.
    ASSERT_TRUE(direct(cmd::ProjectSetTimeSig{3, 4}).ok);
    startPolling();
    const auto sent = crossing([&] { vm->setMarker("Drop", 2); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "marker.set");
    EXPECT_EQ(sent[0].params["positionTicks"], 5760);
    EXPECT_EQ(sent[0].params["label"], "Drop");
    const std::string id = sent[0].params["markerId"];
    EXPECT_TRUE(id.starts_with("mk_")) << id;
    // The marker has to reach the view model's snapshot first, because that is where its id is
    // read for the comparison below.
    poll(2);
    ASSERT_EQ(vm->snapshot()->markers.size(), 1u);
    // The same bar again updates that marker.
    const auto again = crossing([&] { vm->setMarker("Drop 2", 2); });
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].params["markerId"], vm->snapshot()->markers[0].id);
}

// A single clip needs no transaction, being one undo step already. Several clips are wrapped in
// one, so that a single undo brings them all back.
TEST_F(EditsTest, OneClipIsAPlainRemoveAndThreeAreOneUndoStep) {
    auto [t1, c1] = midiTrack("A", 0, 3840);
    auto [t2, c2] = midiTrack("B", 0, 3840);
    auto [t3, c3] = midiTrack("C", 0, 3840);
    auto [t4, c4] = midiTrack("D", 0, 3840);
    startPolling();

    // Clip and region are selected together to show that deleting takes only the clip out of the
    // selection.
    vm->setSelection(StudioSelection{{c4}, StudioRegionSelection{0, 3840, {}}});
    auto one = crossing([&] { wait(vm->deleteSelection()); });
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one[0].name, "clip.remove");
    EXPECT_EQ(clipCount(), 3u);
    EXPECT_TRUE(vm->selection().clipIDs.empty());
    EXPECT_TRUE(vm->selection().region);  // the region stays

    vm->setSelection(StudioSelection{{c1, c2, c3}, std::nullopt});
    auto three = crossing([&] { wait(vm->deleteSelection()); });
    std::vector<std::string> names;
    for (const auto& c : three)
        names.push_back(c.name);
    // The whole list is compared, so an extra command or a removal outside the brackets fails.
    EXPECT_EQ(names, (std::vector<std::string>{"txn.begin", "clip.remove", "clip.remove",
                                               "clip.remove", "txn.commit"}));
    EXPECT_EQ(three[0].params["reason"], "delete 3 clips");
    EXPECT_EQ(clipCount(), 0u);
    EXPECT_EQ(vm->snapshot()->tracks.at(0).clips.size(), 0u);  // the fresh snapshot is adopted
    // One undo brings back the three clips of the transaction. The count is 3 and not 4 because
    // the clip from D was deleted in an earlier step and stays gone.
    vm->undo();
    settle();
    EXPECT_EQ(clipCount(), 3u);

    // The deleted clips left the selection, and the undo did not select them again.
    EXPECT_FALSE(vm->deleteSelection());  // nothing selected: no task
}

// The task still finishes when the engine refuses, and the selection must come through equal to
// what it was, so that the person can try again.
TEST_F(EditsTest, AFailedDeleteSaysSoAndKeepsTheSelection) {
    startPolling();
    const StudioSelection s{{strangerID()}, std::nullopt};
    vm->setSelection(s);
    wait(vm->deleteSelection());
    EXPECT_FALSE(toastText().empty());
    EXPECT_EQ(vm->selection(), s);
}

TEST_F(EditsTest, ATrackWithClipsGoesInOneTransactionAndComesBackWithOneUndo) {
    auto [keys, k1] = midiTrack("Keys", 0, 3840);
    // A second clip on the Keys track, addressed here by the engine's own track id; the two clip
    // removals expected below rest on it.
    ASSERT_TRUE(
        direct(
            cmd::Catalog{
                "clip.placeMidi",
                {{"clipId", "m9"}, {"trackId", "t1"}, {"startTicks", 7680}, {"lengthTicks", 3840}}})
            .ok);
    auto [bass, b1] = midiTrack("Bass", 0, 3840);
    ASSERT_TRUE(direct(cmd::TrackAdd{"t9", "Empty", 2}).ok);
    startPolling();
    // Read from the snapshot because the track was added directly, without the helper that returns
    // an id.
    const Uuid empty = vm->snapshot()->tracks.at(2).id;
    // Both tracks get lanes and a selected clip, so the test can tell that deleting Keys clears
    // its own entries and leaves those of Bass.
    vm->setExpandedTakeLanes({keys, bass});
    vm->setAutoLaneVisible(keys, StudioAutoTarget::volume, true);
    vm->setAutoLaneVisible(keys, StudioAutoTarget::pan, true);
    vm->setAutoLaneVisible(bass, StudioAutoTarget::pan, true);
    vm->setSelection(StudioSelection{{k1, b1}, std::nullopt});
    settle();

    auto sent = crossing([&] { wait(vm->deleteTrack(keys)); });
    std::vector<std::string> names;
    for (const auto& c : sent)
        names.push_back(c.name);
    // The clips go before their track, all inside the same brackets, which is what lets one undo
    // restore the track with its clips.
    EXPECT_EQ(names, (std::vector<std::string>{"txn.begin", "clip.remove", "clip.remove",
                                               "track.remove", "txn.commit"}));
    EXPECT_EQ(sent[0].params["reason"], "delete track Keys");
    EXPECT_EQ(toastText(), "Deleted Keys. Ctrl+Z brings it back.");
    EXPECT_EQ(vm->snapshot()->tracks.size(), 2u);  // adopted before the toast
    // Of the two selected clips only the one on the deleted track is dropped.
    EXPECT_EQ(vm->selection().clipIDs, std::set<Uuid>{b1});
    EXPECT_EQ(vm->expandedTakeLanes(), std::set<Uuid>{bass});
    EXPECT_EQ(vm->visibleAutomationLanes(),
              (std::set<StudioAutoLaneKey>{{bass, StudioAutoTarget::pan}}));
    vm->undo();
    settle();
    // Three tracks again, with Keys back in first place and holding both of its clips.
    ASSERT_EQ(current().tracks.size(), 3u);
    EXPECT_EQ(current().tracks[0].clips.size(), 2u);

    auto alone = crossing([&] { wait(vm->deleteTrack(empty)); });
    ASSERT_FALSE(alone.empty());
    // With no clips to remove first, the track's removal is sent without a transaction around it.
    EXPECT_EQ(alone[0].name, "track.remove");
    EXPECT_EQ(toastText(), "Deleted Empty. Ctrl+Z brings it back.");

    // An unknown track gives no task, unlike an unknown clip in a selection, whose deletion is
    // tried and refused.
    EXPECT_FALSE(vm->deleteTrack(strangerID()));
}

// Which lanes are visible is kept by the view model, so the engine's refusal raises a toast but
// does not hide the lane again.
TEST_F(EditsTest, AnAutomationLaneStaysShownAfterARefusal) {
    auto [track, clip] = midiTrack("Keys", 0, 3840);
    startPolling();
    const Uuid gone = strangerID();
    crossing([&] { vm->setAutoLaneVisible(gone, StudioAutoTarget::volume, true); });
    EXPECT_EQ(toastText(), kNothingAltered);
    EXPECT_TRUE(vm->visibleAutomationLanes().contains({gone, StudioAutoTarget::volume}));

    // A lane with points is shown whatever the set says.
    ASSERT_TRUE(direct(cmd::AutopointAdd{track, StudioAutoTarget::pan, "p1", 0, 0.5}).ok);
    // The point was added directly on the engine, so the view model learns of it only by polling.
    poll(2);
    const auto& t = vm->snapshot()->tracks.at(0);
    EXPECT_TRUE(vm->isAutoLaneShown(t, StudioAutoTarget::pan));
    // Volume has neither points nor an entry for this track in the set; the entry made above
    // belongs to the unknown id.
    EXPECT_FALSE(vm->isAutoLaneShown(t, StudioAutoTarget::volume));
    // Two toggles in a row must end where they began.
    vm->toggleTakeLane(track);
    EXPECT_TRUE(vm->expandedTakeLanes().contains(track));
    vm->toggleTakeLane(track);
    EXPECT_FALSE(vm->expandedTakeLanes().contains(track));
}

// Unlike deleting several clips, this uses no transaction: each copy is an undo step of its own.
// Two clips become four, and one undo leaves three.
TEST_F(EditsTest, DuplicateCopiesEachSelectedClipAsItsOwnStep) {
    auto [t1, c1] = midiTrack("A", 0, 3840);
    auto [t2, c2] = midiTrack("B", 0, 3840);
    startPolling();
    const StudioSelection s{{c1, c2}, std::nullopt};
    vm->setSelection(s);
    const auto sent = crossing([&] { vm->duplicateSelection(); });
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, "clip.duplicate");
    EXPECT_EQ(sent[1].name, "clip.duplicate");
    // The originals stay selected, not the copies.
    EXPECT_EQ(vm->selection(), s);
    EXPECT_EQ(clipCount(), 4u);
    vm->undo();
    settle();
    EXPECT_EQ(clipCount(), 3u);  // one undo takes back one copy
    vm->setSelection(StudioSelection{});
    EXPECT_TRUE(crossing([&] { vm->duplicateSelection(); }).empty());
}

// A clip is split only if it is both selected and under the playhead. At tick 1920 that holds for
// A and B; C is under the playhead but not selected, and D is selected but starts at 7680.
TEST_F(EditsTest, SplitCutsTheSelectedClipsUnderThePlayhead) {
    auto [t1, c1] = midiTrack("A", 0, 3840);
    auto [t2, c2] = midiTrack("B", 0, 3840);
    auto [t3, c3] = midiTrack("C", 0, 3840);
    auto [t4, c4] = midiTrack("D", 7680, 3840);
    // Moved before polling starts, so that the view model's snapshot has the playhead at 1920 when
    // the split is asked for.
    ASSERT_TRUE(direct(cmd::TransportSeek{1920}).ok);
    startPolling();
    vm->setSelection(StudioSelection{{c1, c2, c4}, std::nullopt});
    const auto sent = crossing([&] { vm->splitAtPlayhead(); });
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& s : sent) {
        EXPECT_EQ(s.name, "clip.split");
        EXPECT_EQ(s.params["atTicks"], 1920);
    }
    // With D alone selected nothing qualifies, and no command is sent.
    vm->setSelection(StudioSelection{{c4}, std::nullopt});
    EXPECT_TRUE(crossing([&] { vm->splitAtPlayhead(); }).empty());
}

}  // namespace
}  // namespace velkor::studio

namespace velkor::studio {
namespace {

using namespace testing;

// Under a JACK server with its dummy driver (the test program's live run):
// a capture runs onto a track.
class LiveEditsTest : public StudioFixture {
  protected:
    // Skipping here also keeps the test body from running, so a run without the variable does not
    // try to record.
    void SetUp() override {
        if (std::getenv("VELKOR_LIVE_JACK_SERVER") == nullptr)
            GTEST_SKIP() << "no JACK server for this run";
        StudioFixture::SetUp();
    }
};

TEST_F(LiveEditsTest, TheTrackACaptureRunsOntoCannotBeDeleted) {
    auto [track, clip] = midiTrack("Vox", 0, 3840);
    auto [other, oc] = midiTrack("Keys", 0, 3840);
    // The track is armed first, and then the capture is started on it.
    ASSERT_TRUE(direct(cmd::TrackArm{track, true}).ok);
    const auto started = direct(cmd::RecordStart{track, std::nullopt, 0, std::nullopt});
    ASSERT_TRUE(started.ok) << started.message.value_or("");
    startPolling();
    // These two conditions make the case: the view model must know that a recording runs, and onto
    // which track, before the deletion is tried.
    ASSERT_TRUE(vm->snapshot()->transport.recording);
    ASSERT_EQ(vm->snapshot()->transport.recordingTrackID, track);
    clear_crossed();
    // The view model turns this down by itself: no task comes back and no command reaches the
    // engine, not even the start of a transaction.
    EXPECT_FALSE(vm->deleteTrack(track));
    settle();
    EXPECT_TRUE(crossed().empty());
    const auto& t = foundation::ToastManager::shared().currentToast();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->message.toStdString(),
              "Stop recording before deleting the track it is capturing onto.");
    EXPECT_EQ(t->style, foundation::ToastStyle::Warning);
    EXPECT_EQ(t->seconds, 3);
    EXPECT_EQ(current().tracks.size(), 2u);
    // Ends the capture, so that it does not run on past the test.
    EXPECT_TRUE(direct(cmd::RecordCancel{}).ok);
}

}  // namespace
}  // namespace velkor::studio
