// Audio import, sample binding, recording landing and the fabricated takes.
#include "preview_world.hpp"

namespace velkor::engine_client {
namespace {

using preview_testing::catalog;
using preview_testing::counting_uuid;
using preview_testing::PreviewWorld;

// Builds a sound that answers to a single key: root, low and high pitch are equal, which is the
// only shape a drum pad may have.
StudioSampleBinding pad(int key, std::string path = "/kit/hit.wav") {
    StudioSampleBinding b;
    b.sourcePath = std::move(path);
    b.rootPitch = key;
    b.loPitch = key;
    b.hiPitch = key;
    return b;
}

// Puts the pads on consecutive keys from first upward, so 36 and 16 give keys 36 to 51. A count of
// 0 makes a request without sounds, which the refusal cases use. No device is named, so an
// accepted kit creates one.
StudioSampleBindRequest drum_kit(const Uuid& track, int first, int count) {
    StudioSampleBindRequest r;
    r.trackID = track;
    r.kind = "drum";
    r.reason = "Load Drum Kit";
    for (int i = 0; i < count; ++i)
        r.bindings.push_back(pad(first + i, "/kit/pad" + std::to_string(i) + ".wav"));
    return r;
}

// The first track without an instrument.
int bare_track(const PreviewWorld& w) {
    for (int i = 0; i < static_cast<int>(w.engine.tracks().size()); ++i)
        if (w.track(i).devices.empty()) return i;
    // -1 is no valid track index, so a caller should check the result before it asks for the
    // track's id.
    return -1;
}

TEST(PreviewImport, PlacesANamedClipThroughThePipeline) {
    PreviewWorld w;
    const auto clips = w.track(0).clips.size();
    const auto depth = w.engine.undoStack().size();
    // Two inputs are corrected rather than refused: an id that names no track falls back to the
    // first track, and the negative start becomes 0.
    EXPECT_EQ(w.engine.importAudio("/music/Take 3.wav", counting_uuid(99999), -500),
              (StudioCommandResult{true, {}}));
    ASSERT_EQ(w.track(0).clips.size(), clips + 1);
    // The clip starts at tick 0 and is still the last element, so importing appends instead of
    // sorting by start.
    const auto& c = w.track(0).clips.back();
    EXPECT_EQ(c.name, "Take 3");
    EXPECT_EQ(c.startTicks, 0);
    EXPECT_EQ(w.engine.undoStack().size(), depth + 1);
    ASSERT_TRUE(w.engine.undo());
    EXPECT_EQ(w.track(0).clips.size(), clips);

    // An import past the end lengthens the song, and its undo leaves it long.
    const int bars = w.engine.lengthBars();
    // The clip starts exactly at the end of the song, so the growth of 4 bars is the length of the
    // imported clip.
    ASSERT_TRUE(w.engine.importAudio("/music/late.wav", w.trackID(2), int64_t(bars) * 3840).ok);
    EXPECT_EQ(w.engine.lengthBars(), bars + 4);
    ASSERT_TRUE(w.engine.undo());
    EXPECT_EQ(w.engine.lengthBars(), bars + 4);

    EXPECT_EQ(w.engine.importAudio("/music/x.wav", w.trackID(3), 7680).ok, true);
    EXPECT_EQ(w.track(3).clips.back().startTicks, 7680);
    EXPECT_FALSE(w.engine.importAudio("", w.trackID(3), 0).ok);

    // With no tracks there is nothing to fall back to, so the import has to be refused with a
    // message.
    PreviewWorld empty({0, 0});
    EXPECT_EQ(empty.engine.importAudio("/a.wav", std::nullopt, 0),
              (StudioCommandResult{false, "No track to import onto."}));
}

// All requests run against one world, which works only because a refusal must leave no trace; the
// checks after the loop confirm that for the tracks, the revision and the transaction.
TEST(PreviewBinding, Refusals) {
    PreviewWorld w;
    const int bare = bare_track(w);
    ASSERT_GE(bare, 0);
    const Uuid t = w.trackID(bare);
    // The synth goes on a track other than the bare one, so that the remaining cases still have a
    // track without an instrument.
    ASSERT_TRUE(w.accepted(cmd::DeviceAdd{w.trackID(bare == 0 ? 1 : 0), "syn", "synth"}));
    const Uuid synthTrack = w.trackID(bare == 0 ? 1 : 0);

    // Takes the request by value, so each case edits its own copy of a valid kit and differs from
    // it in just the detail under test.
    auto with = [](StudioSampleBindRequest r, auto change) {
        change(r);
        return r;
    };
    // Where a request breaks two rules, the message shows which check comes first: a high key of
    // 128 also makes the pad wider than one key, yet the note range is what gets reported.
    const struct {
        const char* label;
        StudioSampleBindRequest request;
        std::string message;
    } cases[] = {
        {"no such track", with(drum_kit(counting_uuid(4242), 36, 1), [](auto&) {}),
         "That track is no longer in the project."},
        {"no such instrument", with(drum_kit(t, 36, 1), [](auto& r) { r.deviceID = "nope"; }),
         "Unknown instrument nope."},
        {"a synth named", with(drum_kit(synthTrack, 36, 1), [](auto& r) { r.deviceID = "syn"; }),
         "A Synth synthesizes its sound and reads no audio file; a sound can only be loaded into "
         "a Sampler or a Drum Rack."},
        {"a track that plays a synth", drum_kit(synthTrack, 36, 1),
         "This track already plays a Synth. Remove it first, then load a different instrument."},
        {"no kind", with(drum_kit(t, 36, 1), [](auto& r) { r.kind.reset(); }),
         "Choose Sampler or Drum Rack."},
        {"a key past 127", with(drum_kit(t, 36, 1), [](auto& r) { r.bindings[0].hiPitch = 128; }),
         "A key has to be a note between 0 and 127."},
        {"a reversed range",
         with(drum_kit(t, 36, 1),
              [](auto& r) {
                  // A sampler sound may span several keys, so the fault here is the order alone:
                  // the low key 50 lies above the high key 36.
                  r.kind = "sampler";
                  r.bindings[0].loPitch = 50;
              }),
         "A key has to be a note between 0 and 127."},
        {"a root key of 128",
         with(drum_kit(t, 36, 1),
              [](auto& r) {
                  // The range stays at the valid 36 to 36, which shows that the root key is
                  // checked on its own.
                  r.kind = "sampler";
                  r.bindings[0].rootPitch = 128;
              }),
         "A key has to be a note between 0 and 127."},
        {"a wide pad", with(drum_kit(t, 36, 1), [](auto& r) { r.bindings[0].hiPitch = 37; }),
         "A drum pad covers exactly one key."},
        {"no sounds", with(drum_kit(t, 36, 0), [](auto&) {}),
         "That would leave the instrument with no sounds at all, and an instrument with nothing "
         "to play cannot render; remove the instrument instead."},
        {"two pads on a key", with(drum_kit(t, 36, 2), [](auto& r) { r.bindings[1] = pad(36); }),
         "Two pads would land on the same key; replace the pad instead."},
        {"pads 36 to 52", with(drum_kit(t, 36, 1), [](auto& r) { r.bindings.push_back(pad(52)); }),
         "Those pads span keys 36\u201352, wider than the 16-pad rack."},
    };
    // Copies the tracks, so the comparison after the loop is with the state before the first
    // request.
    const auto tracks = w.engine.tracks();
    const uint64_t rev = w.engine.revision();
    for (const auto& c : cases) {
        const auto out = w.engine.bindSamples(c.request);
        EXPECT_FALSE(out.ok) << c.label;
        EXPECT_EQ(out.message, c.message) << c.label;
        EXPECT_TRUE(out.zoneIDs.empty()) << c.label;
    }
    EXPECT_EQ(w.engine.tracks(), tracks);
    EXPECT_EQ(w.engine.revision(), rev);
    EXPECT_FALSE(w.engine.openTxn());
}

// Loading a kit takes many edits, one for the device and one per pad, but the user must be able to
// take it back with a single undo. The same holds for replacing all pads of an existing rack.
TEST(PreviewBinding, ADrumKitIsOneUndoStep) {
    PreviewWorld w;
    const int bare = bare_track(w);
    ASSERT_GE(bare, 0);
    const Uuid t = w.trackID(bare);
    const auto depth = w.engine.undoStack().size();
    const auto kit = w.engine.bindSamples(drum_kit(t, 36, 16));
    ASSERT_TRUE(kit.ok) << kit.message.value_or("");
    EXPECT_TRUE(kit.createdDevice);
    EXPECT_EQ(kit.kind, "drum");
    ASSERT_TRUE(kit.deviceID);
    EXPECT_TRUE(kit.deviceID->starts_with("inst_"));
    // The id is the 5-character prefix "inst_" followed by 16 more characters, 21 in all.
    EXPECT_EQ(kit.deviceID->size(), 5u + 16u);
    ASSERT_EQ(kit.zoneIDs.size(), 16u);
    ASSERT_EQ(w.track(bare).devices.size(), 1u);
    const auto& zones = w.track(bare).devices[0].zones;
    ASSERT_EQ(zones.size(), 16u);
    EXPECT_EQ(zones.front().loPitch, 36);
    EXPECT_EQ(zones.back().loPitch, 51);
    // A zone stores a source id instead of a path; loadedSources maps that id back to the file.
    EXPECT_EQ(w.engine.loadedSources().at(zones[0].sourceID), "/kit/pad0.wav");
    EXPECT_TRUE(zones[0].sourceID.starts_with("mock-"));
    EXPECT_EQ(w.engine.undoStack().size(), depth + 1);

    // The grid's Load Drum Kit: every pad out, 16 new ones in, one step.
    StudioSampleBindRequest reload = drum_kit(t, 36, 16);
    // The kind can be left out because the device named on the next line already settles it.
    // Without either, the request is refused, as in the "no kind" case above.
    reload.kind.reset();
    reload.deviceID = kit.deviceID;
    // Old and new pads use the same 16 keys. The request passes because the checks look at the
    // rack as it will be after the removals; counting both sets would report two pads on one key.
    for (const auto& z : zones)
        reload.removeZoneIDs.push_back(z.id);
    const auto replaced = w.engine.bindSamples(reload);
    ASSERT_TRUE(replaced.ok) << replaced.message.value_or("");
    EXPECT_FALSE(replaced.createdDevice);
    EXPECT_EQ(w.track(bare).devices[0].zones.size(), 16u);
    // The returned ids follow the order of the bindings, so the first one names the first zone of
    // the device.
    EXPECT_EQ(w.track(bare).devices[0].zones[0].id, replaced.zoneIDs[0]);
    EXPECT_EQ(w.engine.undoStack().size(), depth + 2);

    ASSERT_TRUE(w.engine.undo());
    EXPECT_EQ(w.track(bare).devices[0].zones.size(), 16u);
    EXPECT_EQ(w.track(bare).devices[0].zones[0].id, zones[0].id);
    // The first undo brought back the old pads. This one reverts the original load, which also
    // created the device, so the track ends up bare again.
    ASSERT_TRUE(w.engine.undo());
    EXPECT_TRUE(w.track(bare).devices.empty());
}

// The returned zone ids are those the call added, not those left on the device, so a request that
// only removes reports an empty list and still succeeds.
TEST(PreviewBinding, RemovingOneOfTwoZonesReportsNoZones) {
    PreviewWorld w;
    const int bare = bare_track(w);
    const Uuid t = w.trackID(bare);
    auto req = drum_kit(t, 36, 2);
    req.kind = "sampler";
    const auto made = w.engine.bindSamples(req);
    ASSERT_TRUE(made.ok);
    StudioSampleBindRequest drop;
    drop.trackID = t;
    drop.deviceID = made.deviceID;
    // An id that matches no zone is passed over without failing the request; the real one next to
    // it is still removed.
    drop.removeZoneIDs = {made.zoneIDs[0], "no-such-zone"};
    const auto out = w.engine.bindSamples(drop);
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.zoneIDs.empty());
    EXPECT_EQ(w.track(bare).devices[0].zones.size(), 1u);
    // This would take the last remaining zone. The outcome counts, so it meets the same refusal as
    // a new kit without sounds.
    drop.removeZoneIDs = {made.zoneIDs[1]};
    EXPECT_EQ(w.engine.bindSamples(drop).message,
              "That would leave the instrument with no sounds at all, and an instrument with "
              "nothing to play cannot render; remove the instrument instead.");
}

// Here the failure comes midway, after the device and the first zone have gone in, so the binding
// has to roll its own edits back.
TEST(PreviewBinding, ARefusedZoneTakesTheWholeBindingBack) {
    PreviewWorld w;
    const int bare = bare_track(w);
    const Uuid t = w.trackID(bare);
    // Two sounds on one range: the second zone is refused by the device.
    StudioSampleBindRequest req;
    req.trackID = t;
    req.kind = "sampler";
    // Sharing a key is checked up front for drum pads, not for a sampler. The pair therefore gets
    // past the early checks and fails only at the second device.zone.add.
    req.bindings = {pad(40, "/a.wav"), pad(40, "/b.wav")};
    const auto tracks = w.engine.tracks();
    const auto depth = w.engine.undoStack().size();
    const auto out = w.engine.bindSamples(req);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, "device.zone.add: rejected");
    EXPECT_TRUE(out.zoneIDs.empty());
    EXPECT_EQ(w.engine.tracks(), tracks);
    // The rollback covers the sources too: the paths registered for both sounds must not outlive
    // the refused binding.
    EXPECT_TRUE(w.engine.loadedSources().empty());
    EXPECT_FALSE(w.engine.openTxn());
    EXPECT_EQ(w.engine.undoStack().size(), depth);
    // The redo stack has to stay empty as well; otherwise a redo could bring back a binding that
    // was refused.
    EXPECT_TRUE(w.engine.redoStack().empty());

    // Inside a caller's transaction: nothing of the binding stays, the caller's edit does.
    ASSERT_TRUE(w.accepted(catalog("txn.begin", {{"txnId", "outer"}})));
    ASSERT_TRUE(w.accepted(cmd::TrackMute{w.trackID(0), true}));
    EXPECT_FALSE(w.engine.bindSamples(req).ok);
    ASSERT_TRUE(w.engine.openTxn());
    // The one edit left is the mute. The refused binding withdraws its own edits and leaves the
    // caller's transaction open and usable.
    EXPECT_EQ(w.engine.openTxn()->unit.forwards.size(), 1u);
    EXPECT_TRUE(w.track(bare).devices.empty());
    EXPECT_TRUE(w.track(0).muted);
}

// Inside an open transaction the binding adds its edits to that one and neither commits nor
// replaces it. The undo step appears when the caller commits, and it covers the device and its
// pads together.
TEST(PreviewBinding, JoinsAnOpenTransaction) {
    PreviewWorld w;
    const int bare = bare_track(w);
    ASSERT_TRUE(w.accepted(catalog("txn.begin", {{"txnId", "outer"}})));
    const auto depth = w.engine.undoStack().size();
    ASSERT_TRUE(w.engine.bindSamples(drum_kit(w.trackID(bare), 36, 4)).ok);
    ASSERT_TRUE(w.engine.openTxn());
    EXPECT_EQ(w.engine.openTxn()->id, "outer");
    EXPECT_EQ(w.engine.openTxn()->unit.forwards.size(), 5u);  // the device and four pads
    ASSERT_TRUE(w.accepted(catalog("txn.commit", {{"txnId", "outer"}})));
    EXPECT_EQ(w.engine.undoStack().size(), depth + 1);
    ASSERT_TRUE(w.engine.undo());
    EXPECT_TRUE(w.track(bare).devices.empty());
}

// Shared setup for the landing tests: track 2 is armed and the tempo set to 120, where one second
// is two beats or 1920 ticks. The world is new in each Recorder, so the track's last clip is the
// one just landed.
struct Recorder {
    PreviewWorld w;
    Recorder() {
        EXPECT_TRUE(w.accepted(cmd::ProjectSetTempo{120}));
        EXPECT_TRUE(w.accepted(cmd::TrackArm{w.trackID(2), true}));
    }
    // Both ticks are optional. Without a punch end, the length of the landed clip follows from the
    // time recorded.
    bool start(std::optional<int64_t> at, std::optional<int64_t> punch) {
        return w.accepted(cmd::RecordStart{w.trackID(2), {}, at, punch});
    }
};

TEST(PreviewLanding, TwoPassesOnOneLane) {
    Recorder r;
    const auto clips = r.w.track(2).clips.size();
    ASSERT_TRUE(r.start(7680, 15360));
    // Two seconds are only 3840 ticks, half of the punch range, yet the clip checked below is 7680
    // long: with a punch end, the range sets the length and not the time.
    r.w.advance(2);
    ASSERT_TRUE(r.w.accepted(cmd::RecordStop{}));
    ASSERT_TRUE(r.start(7680, 15360));
    r.w.advance(2);
    ASSERT_TRUE(r.w.accepted(cmd::RecordStop{}));
    const auto& t = r.w.track(2);
    // The second pass over the same range adds no clip. It joins the lane as "Pass 2" and becomes
    // the picked take in place of the first.
    ASSERT_EQ(t.clips.size(), clips + 1);
    EXPECT_EQ(t.clips.back().name, "Recording");
    EXPECT_EQ(t.clips.back().startTicks, 7680);
    EXPECT_EQ(t.clips.back().lengthTicks, 7680);
    ASSERT_TRUE(t.takeLane);
    ASSERT_EQ(t.takeLane->takes.size(), 2u);
    EXPECT_EQ(t.takeLane->takes[0].name, "Pass 1");
    EXPECT_EQ(t.takeLane->takes[1].name, "Pass 2");
    EXPECT_FALSE(t.takeLane->takes[0].picked);
    EXPECT_TRUE(t.takeLane->takes[1].picked);
    EXPECT_EQ(t.takeLane->takes[1].state, (StudioTakeState{StudioTakeRendered{0xC0FFEE01}}));
}

TEST(PreviewLanding, LengthAndBarRounding) {
    {
        Recorder r;
        ASSERT_TRUE(r.start(0, std::nullopt));
        // A tenth of a second is 192 ticks, far less than a bar, and still lands as one full bar.
        r.w.advance(0.1);
        ASSERT_TRUE(r.w.accepted(cmd::RecordStop{}));
        EXPECT_EQ(r.w.track(2).clips.back().lengthTicks, 3840);
    }
    {
        Recorder r;
        ASSERT_TRUE(r.start(0, std::nullopt));
        r.w.advance(4.0);  // 8 beats at 120 BPM
        ASSERT_TRUE(r.w.accepted(cmd::RecordStop{}));
        EXPECT_EQ(r.w.track(2).clips.back().lengthTicks, 7680);
    }
    // The start snaps to the nearest bar, and an exact half goes up: 1900 is below half of 3840
    // and falls to 0, while 1920 is exactly half and moves to 3840. No time passes before the
    // stop, so even an empty recording lands a clip.
    for (const auto& [start, landed] : {std::pair{1900, 0}, std::pair{1920, 3840}}) {
        Recorder r;
        ASSERT_TRUE(r.start(start, std::nullopt));
        ASSERT_TRUE(r.w.accepted(cmd::RecordStop{}));
        EXPECT_EQ(r.w.track(2).clips.back().startTicks, landed) << start;
    }
}

StudioReviseRequest revise_of(std::vector<Uuid> clips, int64_t start, int64_t end, int variants) {
    StudioReviseRequest r;
    r.clipIDs = std::move(clips);
    r.regionStartTicks = start;
    r.regionEndTicks = end;
    r.variants = variants;
    // The surrounding whitespace is deliberate: the records must hold the trimmed prompt
    // "brighter".
    r.instruction = "  brighter\t";
    return r;
}

TEST(PreviewTakes, ReviseVariantsLanesAndRecords) {
    PreviewWorld w;
    const Uuid c = w.clipID(0, 0);
    // The variant count is held between 1 and 8: asking for 0 yields one variant, and asking for
    // 12 further down yields eight.
    const auto one = w.engine.revise(revise_of({c}, 3840, 7680, 0));
    ASSERT_TRUE(one.ok);
    ASSERT_EQ(one.variants.size(), 1u);
    EXPECT_EQ(one.variants[0].seed, 659918u);
    // A take id is built from the first six characters of the clip id and the variant's index,
    // counted from 0.
    EXPECT_EQ(one.variants[0].promotions[0].takeID, "mocktake_" + c.text().substr(0, 6) + "_v0");
    ASSERT_TRUE(w.track(0).takeLane);
    EXPECT_EQ(w.track(0).takeLane->takes.size(), 1u);
    EXPECT_EQ(w.engine.revise(revise_of({c}, 3840, 7680, 12)).variants.size(), 8u);

    // The audition loop begins two bars ahead of the region but never before the song: 11520 -
    // 7680 = 3840, while a region at 3840 would give a negative start and gets 0.
    for (const auto& [start, loop] :
         {std::pair<int64_t, int64_t>{3840, 0}, {7680, 0}, {11520, 3840}})
        EXPECT_EQ(w.engine.revise(revise_of({c}, start, start + 3840, 1)).auditionLoopStart, loop);

    // This region is only 160 ticks long; the lane widens it to one bar.
    w.engine.revise(revise_of({c}, 3840, 4000, 1));
    EXPECT_EQ(w.track(0).takeLane->regionLengthTicks, 3840);

    const Uuid d = w.clipID(1, 0);
    const int64_t seq = w.engine.takeSeqCounter();
    const auto records = w.engine.takeRecords().size();
    // Two variants over two clips make four records, sorted by variant first and by clip within
    // each variant. The sequence numbers continue from the counter's value before the call.
    const auto two = w.engine.revise(revise_of({c, d}, 0, 7680, 2));
    ASSERT_EQ(w.engine.takeRecords().size(), records + 4);
    const std::vector<std::string> want{
        two.variants[0].promotions[0].takeID, two.variants[0].promotions[1].takeID,
        two.variants[1].promotions[0].takeID, two.variants[1].promotions[1].takeID};
    for (int i = 0; i < 4; ++i) {
        const auto& r = w.engine.takeRecords()[records + i];
        EXPECT_EQ(r.takeID, want[i]);
        EXPECT_EQ(r.createdSeq, seq + 1 + i);
        EXPECT_EQ(r.lineage.prompt, "brighter");
    }
    EXPECT_EQ(w.engine.reviseTrackIDs().size(), 2u);

    // Committing one variant promotes its takes; an empty commit clears the rest.
    ASSERT_TRUE(w.engine.commitRevise({two.variants[1].promotions[0]}, "r").ok);
    EXPECT_FALSE(w.track(0).takeLane);
    EXPECT_FALSE(w.track(1).takeLane);
    EXPECT_TRUE(w.track(0).clips[0].generative);
    const auto promoted = w.engine.takes({c.text(), {}, {}, false, false});
    ASSERT_EQ(promoted.size(), 1u);
    EXPECT_EQ(promoted[0].status, StudioTakeStatusKind::promoted);

    // Committing no take at all is a valid way to discard: it succeeds, removes the lane and
    // leaves no track waiting on a revise.
    w.engine.revise(revise_of({d}, 0, 7680, 1));
    ASSERT_TRUE(w.track(1).takeLane);
    EXPECT_TRUE(w.engine.commitRevise({}, "r").ok);
    EXPECT_FALSE(w.track(1).takeLane);
    EXPECT_TRUE(w.engine.reviseTrackIDs().empty());
}

TEST(PreviewTakes, PurgeAndBrowse) {
    PreviewWorld w;
    const Uuid c = w.clipID(0, 0);
    const auto out = w.engine.revise(revise_of({c}, 3840, 7680, 3));
    const std::string request = w.engine.takeRecords().back().requestID;
    // Placing a take promotes it, which shields it from the purge below; that leaves two of the
    // three candidates to be counted.
    ASSERT_TRUE(w.engine.placeTake(out.variants[0].promotions[0].takeID, c).ok);
    const auto purged = w.engine.purgeTakes(StudioPurgeRequest{request});
    EXPECT_EQ(purged.purgedCount, 2);  // the placed take is promoted, not purged
    EXPECT_FALSE(purged.message);
    const auto again = w.engine.purgeTakes(StudioPurgeRequest{request});
    // Finding nothing to purge is still a success, with a count of 0 and a message that says why.
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.purgedCount, 0);
    EXPECT_EQ(again.message, "No purgeable candidate takes.");

    StudioTakesQuery byRequest;
    byRequest.requestID = request;
    EXPECT_EQ(w.engine.takes(byRequest).size(), 1u);
    // Purged takes stay on record and are merely left out of a query by default, so this flag
    // brings the count back from 1 to 3.
    byRequest.includePurged = true;
    EXPECT_EQ(w.engine.takes(byRequest).size(), 3u);

    w.engine.purgeTakes(StudioPurgeAll{});
    // Even a purge of everything must spare landings and promoted takes: none of them may be
    // marked offline.
    for (const auto& r : w.engine.takes(StudioTakesQuery::all()))
        if (r.kind == StudioTakeKind::landing || r.status == StudioTakeStatusKind::promoted)
            EXPECT_FALSE(r.offline) << r.takeID;
}

TEST(PreviewTakes, ExtendAndLayer) {
    PreviewWorld w;
    // A 4-bar clip gets 2 bars behind it, a 1-bar clip 1 bar.
    for (const auto& [bars, added] : {std::pair{4, 2}, std::pair{1, 1}}) {
        // Both rounds run in one world on one track, so deriving the id from the bar count keeps
        // the two clips apart: 6004 and 6001.
        const Uuid id = counting_uuid(6000 + bars);
        ASSERT_TRUE(w.engine.applyForTesting(
            catalog("import.audio", {{"sourcePath", "/x.wav"},
                                     {"targetTrackId", w.trackID(5).text()},
                                     {"clipId", id.text()},
                                     {"startTicks", 0}})));
        // An import arrives 4 bars long, so the second round trims its clip to one bar before
        // extending it.
        if (bars == 1) ASSERT_TRUE(w.accepted(cmd::ClipTrim{id, 0, 3840}));
        // Both rounds pass the same arguments, so the different tails, 2 bars and 1 bar, follow
        // from the length of the clip.
        const auto ext = w.engine.extendClip(id, 4, "", 3);
        ASSERT_EQ(ext.takes.size(), 3u);
        EXPECT_EQ(ext.takes[2].label, "Tail 3");
        EXPECT_EQ(ext.takes[1].seed, 58495u);
        ASSERT_TRUE(w.engine.commitExtend(ext.takes[0].takeID, id).ok);
        const auto& clips = w.track(5).clips;
        auto it =
            std::find_if(clips.begin(), clips.end(), [&](const auto& c) { return c.id == id; });
        // The tail has to come right after its clip in the list. The assertion stops the test
        // before a missing neighbour is read.
        ASSERT_NE(it + 1, clips.end());
        EXPECT_EQ((it + 1)->startTicks, it->startTicks + it->lengthTicks);
        EXPECT_EQ((it + 1)->lengthTicks, added * 3840);
        EXPECT_EQ((it + 1)->fadeInTicks, 120);
    }

    // No target track is given, so the engine adds one at the end of the list and names it after
    // the first four words of the prompt.
    const auto layer = w.engine.addLayer("warm pad under the chorus", 3840, 5000, std::nullopt,
                                         StudioStemKind::other, 2);
    ASSERT_TRUE(layer.ok);
    ASSERT_TRUE(layer.targetTrackID);
    const auto& t = w.engine.tracks().back();
    EXPECT_EQ(t.name, "warm pad under the");
    EXPECT_EQ(t.volumeDB, -4.0);
    ASSERT_TRUE(t.takeLane);
    // The short range asked for, 3840 and 5000, again comes out as one whole bar.
    EXPECT_EQ(t.takeLane->regionLengthTicks, 3840);
    // Puts a clip on the new track before the commit. Only one clip may be left afterwards, and it
    // must be the layer's, so the commit has to replace this one.
    ASSERT_TRUE(w.engine.applyForTesting(
        catalog("import.audio", {{"sourcePath", "/y.wav"},
                                 {"targetTrackId", *layer.targetTrackID},
                                 {"clipId", counting_uuid(6100).text()}})));
    ASSERT_TRUE(w.engine.commitLayer(layer.takes[0].takeID, *layer.targetTrackID, 3840).ok);
    // Looks the track up again, as the import and the commit have both changed it since t was
    // taken.
    const auto& after = w.engine.tracks().back();
    ASSERT_EQ(after.clips.size(), 1u);
    EXPECT_EQ(after.clips[0].name, "warm pad under the");
    EXPECT_EQ(after.clips[0].waveformSeed, 7777u);
    EXPECT_EQ(after.clips[0].lengthTicks, 3840);
    EXPECT_FALSE(after.takeLane);
}

}  // namespace
}  // namespace velkor::engine_client
