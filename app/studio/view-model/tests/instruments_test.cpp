// Instruments, samplers and drum racks over the real engine: what each
// operation asks the engine, the toasts, the checks that send nothing, the
// one-step undo of a tone and of a new track whose sound could not load, and
// which MIDI clip the piano roll edits.

#include <filesystem>

#include "record_fixture.hpp"

namespace velkor::studio::testing {
namespace {

// Runs view-model operations against an engine and reads the outcome in three places: the toast,
// the calls recorded by heard() and names(), and the tracks read back from the view model's
// snapshot. Most tests follow one order: build tracks with direct engine commands, adopt() them
// into the view model, clear_heard() so that setup calls are not counted, start one operation,
// settle(), then check. The two helpers serve that path: bareTrack makes a track with no device,
// and track() looks one up again in the newest snapshot after a change.
class InstrumentsTest : public RecordFixture {
  protected:
    // A track without any instrument.
    Uuid bareTrack(const std::string& name) {
        // The counter gives every bare track its own id text, "b1", then "b2". The position sent
        // is the present track count, so the track goes to the end.
        const std::string tid = "b" + std::to_string(++madeTracks);
        EXPECT_TRUE(direct(cmd::TrackAdd{tid, name, static_cast<int>(current().tracks.size())}).ok);
        // The Uuid is found by name and the first match wins, so a test must not use one name
        // twice in the same project.
        for (const auto& t : current().tracks)
            if (t.name == name) return t.id;
        // This failure does not stop the test, which goes on with an empty Uuid.
        ADD_FAILURE() << "no track " << name;
        return {};
    }
    // The pointer leads into the view model's current snapshot, and null means the track is not in
    // it. Tests call this again after each settle() and copy out a device they want to compare
    // later.
    const engine_client::StudioTrackSnapshot* track(const Uuid& id) {
        for (const auto& t : vm->snapshot()->tracks)
            if (t.id == id) return &t;
        return nullptr;
    }
};

// The sizes sit on both sides of the limit: 20 leaves 4 files over, 17 leaves 1, 16 fits exactly.
// Together with the single file they also cover "1 pad" against "16 pads" and "1 file" against "4
// files".
TEST_F(InstrumentsTest, DrumRacksKeepSixteenPadsAndSayWhatDidNotFit) {
    struct Case {
        size_t files;
        std::string text;
    };
    const std::string created =
        "Rack had nothing to play sounds with, so a Drum Rack — an instrument that puts one sound "
        "on each key — was made on it, with ";
    const std::string back = ". Ctrl+Z takes the instrument and every pad back together.";
    const Case cases[] = {
        {20, created + "16 pads starting at C1" + back + " 4 files did not fit: a rack holds 16."},
        {17, created + "16 pads starting at C1" + back + " 1 file did not fit: a rack holds 16."},
        {16, created + "16 pads starting at C1" + back},
        {1, created + "1 pad starting at C1" + back},
    };
    // The files are written once, ahead of the cases. Each case loads the first c.files of them,
    // so bindings[i] must carry files[i].
    std::vector<std::string> files;
    for (int i = 0; i < 20; ++i)
        files.push_back(wav("hit" + std::to_string(i) + ".wav", 0.1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        // Each case needs a new engine. On a shared one the name "Rack" would exist twice, and
        // bareTrack would return the older track, which already has a rack.
        makeEngine(false);
        const Uuid rack = bareTrack("Rack");
        adopt();
        clear_heard();
        vm->loadDrumRack(rack, std::vector<std::string>(files.begin(), files.begin() + c.files));
        settle();
        EXPECT_EQ(toastText(), c.text);
        EXPECT_EQ(toastStyle(), foundation::ToastStyle::Success);
        EXPECT_EQ(toastSeconds(), 5);
        // One bind carries both the new instrument and all its pads, which is why the toast can
        // promise that one Ctrl+Z takes everything back.
        ASSERT_EQ(names(), (std::vector<std::string>{"bind"}));
        const Json bindings = heard().front().params["bindings"];
        // A wrong size ends the test here, before the loop below indexes into files with it.
        ASSERT_EQ(bindings.size(), std::min<size_t>(c.files, 16));
        for (size_t i = 0; i < bindings.size(); ++i) {
            // Pads go up from key 36, the C1 of the toast, so the sixteenth is on key 51. Equal
            // low, high and root keys confine a sound to one key, where it plays at its original
            // speed.
            const int key = 36 + static_cast<int>(i);
            EXPECT_EQ(bindings[i]["sourcePath"], files[i]);
            EXPECT_EQ(bindings[i]["rootPitch"], key);
            EXPECT_EQ(bindings[i]["loPitch"], key);
            EXPECT_EQ(bindings[i]["hiPitch"], key);
        }
        EXPECT_EQ(heard().front().params["kind"], "drum");
        ASSERT_NE(track(rack), nullptr);
        ASSERT_EQ(track(rack)->devices.size(), 1u);
        EXPECT_EQ(track(rack)->devices[0].zones.size(), bindings.size());
    }
}

// Three kinds of request are compared: a root that is no change or off the keyboard is dropped in
// silence, an unloaded sound is dropped with a warning, and a valid one goes through.
TEST_F(InstrumentsTest, RootKeyChangesThatCannotHappenSendNothing) {
    const Uuid keys = bareTrack("Keys");
    adopt();
    vm->loadSamplerSound(keys, wav("Pad.wav"), 60);
    settle();
    ASSERT_EQ(track(keys)->devices.size(), 1u);
    const auto device = track(keys)->devices[0];
    ASSERT_EQ(device.zones.size(), 1u);
    const auto zone = device.zones[0];
    EXPECT_EQ(zone.rootPitch, 60);
    // The load above left a toast. An empty one lasting zero seconds takes its place and runDue()
    // lets it expire, so the hasToast() checks below can only see a toast from setZoneRootPitch.
    foundation::ToastManager::shared().show("", foundation::ToastStyle::Info, 0);
    scheduler.runDue();
    clear_heard();
    // The current root, and a key beyond the keyboard: nothing, not a word.
    for (int root : {60, 128, -1}) {
        // 60 is the root the zone already has, while 128 and -1 lie one step outside the keys 0 to
        // 127. The false result is the only sign the caller gets.
        EXPECT_FALSE(vm->setZoneRootPitch(keys, device.id, zone, root)) << root;
        settle();
        EXPECT_TRUE(names().empty()) << root;
        EXPECT_FALSE(foundation::ToastManager::shared().hasToast()) << root;
    }
    // A zone whose sound the engine has not loaded.
    auto stray = zone;
    // Only the source id differs from the real zone, so the refusal must come from looking up the
    // source and not from the zone or the key, 48, which is accepted below.
    stray.sourceID = "not-a-loaded-source";
    EXPECT_FALSE(vm->setZoneRootPitch(keys, device.id, stray, 48));
    settle();
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(toastText(),
              "This sound's file is not loaded, so its root key cannot be changed here.");
    EXPECT_EQ(toastStyle(), foundation::ToastStyle::Warning);
    // The real zone moves.
    EXPECT_TRUE(vm->setZoneRootPitch(keys, device.id, zone, 48));
    settle();
    EXPECT_EQ(toastText(), "This sound now plays at its original speed on C2. Ctrl+Z undoes it.");
    EXPECT_EQ(track(keys)->devices[0].zones.at(0).rootPitch, 48);
}

TEST_F(InstrumentsTest, ASamplerOnABareTrackIsMadeAndNamedInTheText) {
    const Uuid keys = bareTrack("Keys");
    adopt();
    const std::string kick = wav("Kick 01.wav");
    // Root 60 is the key the toast calls C3.
    vm->loadSamplerSound(keys, kick, 60);
    settle();
    EXPECT_EQ(toastText(),
              "Keys had nothing to play sounds with, so a Sampler — an instrument that plays a "
              "recording back at whatever key you press — was made on it, with Kick 01.wav "
              "loaded across the keyboard. Play any key to hear it; C3 plays it at its original "
              "speed. Ctrl+Z takes the instrument and the sound back together.");
    // The sampler now there takes another sound in place of its zone.
    const auto device = vm->snapshot()->tracks.at(0).devices.at(0);
    vm->replaceSamplerSound(keys, device.id, device.zones.at(0), wav("Snare 02.wav"));
    settle();
    EXPECT_EQ(toastText(), "Now playing Snare 02.wav. Ctrl+Z puts the old sound back.");
    // Still one zone: the new sound took the old one's place and was not layered over it.
    ASSERT_EQ(vm->snapshot()->tracks.at(0).devices.at(0).zones.size(), 1u);
}

TEST_F(InstrumentsTest, ASynthGoesOnlyOnATrackWithoutDevices) {
    const Uuid bare = bareTrack("Bare");
    const Uuid synth = instrumentTrack("Synth", false);
    adopt();
    clear_heard();
    // The first track already has a device and the empty Uuid names no track. Both calls return
    // false, and nothing reaches the engine.
    EXPECT_FALSE(vm->addInstrument(synth));
    EXPECT_FALSE(vm->addInstrument(Uuid{}));
    settle();
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(vm->addInstrument(bare));
    settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"device.add"}));
    // The id comes from the view model, not the engine: "inst_" is 5 characters and 16 follow
    // without dashes, 21 in all. Removing the device by this same id below shows that the engine
    // kept it.
    const std::string id = heard().front().params["deviceId"];
    EXPECT_EQ(id.size(), 5u + 16u);
    EXPECT_EQ(id.rfind("inst_", 0), 0u);
    EXPECT_EQ(id.find('-'), std::string::npos);
    EXPECT_EQ(toastText(), "Added a Synth to Bare. Play the keys to hear it. Ctrl+Z undoes it.");
    ASSERT_EQ(track(bare)->devices.size(), 1u);
    vm->removeInstrument(bare, id);
    settle();
    EXPECT_EQ(toastText(),
              "Removed the Synth. Press + Instrument on the track to put one back, or Ctrl+Z.");
    EXPECT_TRUE(track(bare)->devices.empty());
}

// Both cases run on the same engine, so the second starts with the track the first one added. That
// is why the track count is taken anew in each pass.
TEST_F(InstrumentsTest, ANewSamplerTrackIsNamedAfterItsFileAndTakenBackWhenItsSoundFails) {
    struct Case {
        bool fileExists;
        std::vector<std::string> tail;  // what follows txn.begin and track.add
    };
    // When the sound fails, the transaction is still committed, and an undo after it takes the new
    // track away again. Expecting the exact tail also proves that no undo follows a successful
    // load.
    for (const Case c :
         {Case{true, {"bind", "txn.commit"}}, Case{false, {"bind", "txn.commit", "undo"}}}) {
        SCOPED_TRACE(c.fileExists ? "a real file" : "a missing file");
        adopt();
        const size_t before = current().tracks.size();
        clear_heard();
        // The recorded binds are emptied separately from the heard calls. Otherwise the second
        // pass would find two requests, with the first pass's in front.
        observed->binds.clear();
        // The folder "gone" is never created, so the path cannot be opened. The file name is the
        // same in both cases, so the expected track name is too.
        const std::string path =
            c.fileExists ? wav("Kick 01.wav") : (dir.path() / "gone" / "Kick 01.wav").string();
        vm->addSamplerTrack(path);
        settle();
        ASSERT_EQ(observed->binds.size(), 1u);
        const auto& request = observed->binds.front();
        EXPECT_EQ(request.kind, std::optional<std::string>("sampler"));
        EXPECT_EQ(request.reason, "Add a sampler track");
        ASSERT_EQ(request.bindings.size(), 1u);
        // Root 60 with the range 0 to 127 spreads the one sound over the whole keyboard.
        EXPECT_EQ(request.bindings[0].rootPitch, 60);
        EXPECT_EQ(request.bindings[0].loPitch, 0);
        EXPECT_EQ(request.bindings[0].hiPitch, 127);
        const auto all = heard();
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all[0].name, "txn.begin");
        // The name uses the file name without its folder or extension, and the same text is the
        // reason of the transaction.
        EXPECT_EQ(all[0].params["reason"], "Sampler · Kick 01");
        EXPECT_EQ(all[1].name, "track.add");
        EXPECT_EQ(all[1].params["name"], "Sampler · Kick 01");
        // The track and its sound travel in separate calls, so both must carry the same id or the
        // sound would land elsewhere.
        EXPECT_EQ(all[1].params["trackId"], request.trackID.text());
        std::vector<std::string> tail;
        // The first two calls were checked above with their parameters. From index 2 on only names
        // and order count.
        for (size_t i = 2; i < all.size(); ++i)
            tail.push_back(all[i].name);
        EXPECT_EQ(tail, c.tail);
        EXPECT_EQ(toastSeconds(), 3);
        if (c.fileExists) {
            // The track the view model named binds its sound under that name and stays.
            EXPECT_EQ(toastStyle(), foundation::ToastStyle::Success);
            EXPECT_EQ(toastText(),
                      "Sampler · Kick 01 added. Ctrl+Z removes the track and its sound.");
            ASSERT_EQ(current().tracks.size(), before + 1);
            const auto* added = track(request.trackID);
            ASSERT_NE(added, nullptr);
            ASSERT_EQ(added->devices.size(), 1u);
            EXPECT_EQ(added->devices[0].kind, "sampler");
            EXPECT_EQ(added->devices[0].zones.size(), 1u);
        } else {
            // No empty track stays behind a sound that failed.
            EXPECT_EQ(toastStyle(), foundation::ToastStyle::Warning);
            // The track was really added and then undone, so the count must be back at its value
            // from before the call.
            EXPECT_EQ(current().tracks.size(), before);
        }
    }
}

// At 960 ticks to a quarter note a bar is numerator * 3840 / denominator: 3/4 gives 2880 and so
// does 6/8. Zero bars count as one, so those two cases expect 2880, while two bars of 6/8 give
// 5760 and four of 4/4 give 15360.
TEST_F(InstrumentsTest, InstrumentTracksAreOneBarAtLeastInTheProjectsMetre) {
    struct Case {
        int numerator, denominator, bars;
        int64_t ticks;
    };
    for (const Case c :
         {Case{3, 4, 0, 2880}, Case{6, 8, 0, 2880}, Case{4, 4, 4, 15360}, Case{6, 8, 2, 5760}}) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        makeEngine(false);
        ASSERT_TRUE(direct(cmd::ProjectSetTimeSig{c.numerator, c.denominator}).ok);
        // This older track makes the new one the second, hence "Instrument 2". Its clip also gives
        // the selection check below something wrong to pick.
        midiTrack("Old", 0, 3840);
        adopt();
        vm->addInstrumentTrack(c.bars);
        settle();
        ASSERT_EQ(observed->instrumentTracks.size(), 1u);
        EXPECT_EQ(observed->instrumentTracks[0].first, "Instrument 2");
        EXPECT_EQ(observed->instrumentTracks[0].second, c.ticks);
        EXPECT_EQ(toastText(), "Instrument track added. Draw notes in the piano roll.");
        // The new clip, not the older one, is selected and remembered.
        ASSERT_TRUE(vm->newlyCreatedMidiClipID());
        EXPECT_EQ(vm->selection().clipIDs, std::set<Uuid>{*vm->newlyCreatedMidiClipID()});
        EXPECT_FALSE(vm->selection().region);
        bool onNewTrack = false;
        // The clip is searched for on all tracks by its id, so the check fails if it was put on
        // the old track or has another length.
        for (const auto& t : vm->snapshot()->tracks)
            for (const auto& cl : t.clips)
                if (cl.id == *vm->newlyCreatedMidiClipID())
                    onNewTrack = t.name == "Instrument 2" && cl.lengthTicks == c.ticks;
        EXPECT_TRUE(onNewTrack);
    }
}

TEST_F(InstrumentsTest, AToneIsOneUndoStep) {
    const Uuid keys = instrumentTrack("Keys", false);
    adopt();
    // This is a copy, so its parameters stay as the baseline for both comparisons below while the
    // live device changes.
    const auto device = track(keys)->devices.at(0);
    const StudioInstrumentPreset warm{
        "warm", "Warm Pad", "", {{"attack", 0.25}, {"release", 1.25}, {"cutoff", 1800}}};
    vm->applyInstrumentPreset(keys, device.id, warm);
    settle();
    EXPECT_EQ(toastText(), "Warm Pad. Play a key to hear it — Ctrl+Z puts the old sound back.");
    const auto changed = track(keys)->devices.at(0).params;
    EXPECT_EQ(changed.at("attack"), 0.25);
    EXPECT_EQ(changed.at("release"), 1.25);
    EXPECT_EQ(changed.at("cutoff"), 1800);
    // One undo has to bring back all three parameters. If each were its own step, only the last
    // would return and the comparison would fail.
    vm->undo();
    settle();
    adopt();
    EXPECT_EQ(track(keys)->devices.at(0).params, device.params);

    // A refused parameter: the engine's reason inside the toast's own sentence, nothing kept.
    const StudioInstrumentPreset broken{"bad", "Broken", "", {{"attack", 0.5}, {"nonsense", 1}}};
    vm->applyInstrumentPreset(keys, device.id, broken);
    settle();
    // Only the start and the end of the sentence are fixed. The engine's own reason stands between
    // them and is free to change.
    EXPECT_EQ(toastText().rfind("Could not change Broken: ", 0), 0u) << toastText();
    EXPECT_NE(toastText().find(" Make sure this track still has a Synth instrument, then try "
                               "again."),
              std::string::npos);
    adopt();
    EXPECT_EQ(track(keys)->devices.at(0).params, device.params);
}

TEST_F(InstrumentsTest, DrumPadsAreNamedByTheirKeyOrADash) {
    const Uuid rack = bareTrack("Rack");
    adopt();
    const std::string snare = wav("Snare.wav", 0.1);
    // Two files fill keys 36 and 37, C1 and C#1, so key 38, D1, is the first empty one.
    vm->loadDrumRack(rack, {wav("Kick.wav", 0.1), wav("Hat.wav", 0.1)});
    settle();
    const auto device = track(rack)->devices.at(0);
    // No zone id means the pad is empty and a zone is added. The call for key 36 below passes the
    // id of the zone it replaces.
    vm->loadDrumPad(rack, device.id, 38, snare, std::nullopt);
    settle();
    EXPECT_EQ(toastText(), "D1 now plays Snare.wav. Ctrl+Z undoes it.");
    // A key off the keyboard: the engine refuses it in its own words.
    vm->loadDrumPad(rack, device.id, 128, snare, std::nullopt);
    settle();
    EXPECT_EQ(toastStyle(), foundation::ToastStyle::Warning);
    const auto zones = track(rack)->devices.at(0).zones;
    // Two pads from the kit and one on D1: the refused key 128 added nothing.
    ASSERT_EQ(zones.size(), 3u);
    vm->loadDrumPad(rack, device.id, 36, snare, zones.at(0).id);
    settle();
    EXPECT_EQ(toastText(), "C1 now plays Snare.wav. Ctrl+Z undoes it.");
    EXPECT_EQ(heard().back().params["reason"], "Change a drum pad's sound");
    vm->clearDrumPad(rack, device.id, track(rack)->devices.at(0).zones.at(1));
    settle();
    EXPECT_EQ(toastText(), "C#1 is empty again. Ctrl+Z puts the sound back.");
    // The list is read again, since the pad cleared above is gone. Only the copy's low key is
    // changed, which shows that the name in the toast comes from the zone passed in: 128 has no
    // key name and becomes a dash.
    auto off = track(rack)->devices.at(0).zones.at(1);
    off.loPitch = 128;
    vm->clearDrumPad(rack, device.id, off);
    settle();
    EXPECT_EQ(toastText(), "— is empty again. Ctrl+Z puts the sound back.");
}

// A kit onto a rack that exists: its device and every zone it holds go with
// the one bind, which the engine takes as one undo step. Without them the
// engine refuses, since the track already plays a drum.
TEST_F(InstrumentsTest, AKitReplacesEveryPadOfTheRackInOneStep) {
    const Uuid rack = bareTrack("Rack");
    adopt();
    vm->loadDrumRack(rack, {wav("Kick.wav", 0.1), wav("Hat.wav", 0.1), wav("Tom.wav", 0.1)});
    settle();
    // A copy of the whole device, used to show that the refused kit changed nothing and that the
    // undo restores each zone.
    const auto before = track(rack)->devices.at(0);
    ASSERT_EQ(before.zones.size(), 3u);
    const std::vector<std::string> kit = {wav("K2.wav", 0.1), wav("S2.wav", 0.1)};
    clear_heard();
    // Same kit, but without the device and its zones.
    vm->loadDrumRack(rack, kit);
    settle();
    EXPECT_EQ(toastStyle(), foundation::ToastStyle::Warning);
    EXPECT_EQ(track(rack)->devices.at(0), before);

    clear_heard();
    vm->loadDrumRack(rack, kit, before.id, before.zones);
    settle();
    EXPECT_EQ(toastText(),
              "Built a drum rack with 2 pads, starting at C1. Ctrl+Z undoes the "
              "whole thing.");
    ASSERT_EQ(names(), (std::vector<std::string>{"bind"}));
    const Json sent = heard().front().params;
    EXPECT_EQ(sent["deviceId"], before.id);
    // All three old zones are named for removal although only two pads come in. Otherwise the
    // third, on key 38, would keep its old sound.
    EXPECT_EQ(sent["removeZoneIds"].size(), 3u);
    const auto after = track(rack)->devices.at(0);
    // The rack is refilled rather than made anew, so its device id stays the same.
    EXPECT_EQ(after.id, before.id);
    ASSERT_EQ(after.zones.size(), 2u);
    EXPECT_EQ(after.zones[0].loPitch, 36);
    EXPECT_EQ(after.zones[1].loPitch, 37);
    vm->undo();
    settle();
    adopt();
    EXPECT_EQ(track(rack)->devices.at(0).zones, before.zones);
}

TEST_F(InstrumentsTest, ThePianoRollEditsTheFirstSelectedMidiClipElseTheFirst) {
    // With no MIDI clip in the project there is nothing to edit, and the result is empty.
    EXPECT_FALSE(vm->editableMidiClipID());
    const auto [audioTrackID, audioClip] = audioTrack("Audio", 1.0);
    const auto [t1, first] = midiTrack("One", 0, 3840);
    const auto [t2, second] = midiTrack("Two", 3840, 3840);
    adopt();
    struct Case {
        std::set<Uuid> selected;
        Uuid want;
    };
    // An audio clip in the selection counts as no selection. A set of ids keeps no picking order,
    // so with both MIDI clips selected the earlier track's clip wins, although the case lists the
    // other first.
    for (const auto& c : {Case{{}, first}, Case{{audioClip}, first}, Case{{second}, second},
                          Case{{second, first}, first}}) {
        StudioSelection s;
        s.clipIDs = c.selected;
        vm->setSelection(s);
        EXPECT_EQ(vm->editableMidiClipID(), c.want);
    }
}

TEST_F(InstrumentsTest, TheInstrumentSheetOpensOnlyForAnInstrument) {
    const Uuid bare = bareTrack("Bare");
    const Uuid synth = instrumentTrack("Synth", false);
    adopt();
    vm->openInstrumentPanel(bare);
    // A refused call leaves the sheet's track unset, so the next check can only pass through the
    // call for the synth.
    EXPECT_FALSE(vm->instrumentPanelTrackID());
    vm->openInstrumentPanel(synth);
    EXPECT_EQ(vm->instrumentPanelTrackID(), synth);
}

}  // namespace
}  // namespace velkor::studio::testing
