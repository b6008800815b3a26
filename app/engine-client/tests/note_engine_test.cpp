// The real note engine: sessions and their gate, note commands, instrument
// tracks, note preview and the notes played live.
#include <random>

#include "canned_library.hpp"
#include "engine_fixture.hpp"

namespace velkor::engine_client {
namespace {

using testing::canned;
using testing::TempDir;

class NoteEngineTest : public ::testing::Test {
  protected:
    // The canned library is shared by the tests, so its answers and recorded calls are cleared
    // before an engine is made on it. If creation fails, the assertion ends SetUp and the test
    // body does not run with a null engine.
    void SetUp() override {
        testing::keep_off_audio_devices();
        canned().reset();
        RealStudioEngineSeams seams;
        seams.library = &testing::canned_library();
        auto made = RealStudioEngine::create(dir.package(), false, seams);
        ASSERT_TRUE(made) << made.error().description();
        engine = std::move(*made);
    }
    // A track with an empty MIDI clip, mapped by a poll.
    Uuid midiClip() {
        // EXPECT is used here because the ASSERT macros need a function that returns void. The
        // strings "t1" and "c1" are the engine's own ids; note commands and sessions take the Uuid
        // returned at the end.
        EXPECT_TRUE(engine->send(cmd::TrackAdd{"t1", "Keys", 0}).ok);
        EXPECT_TRUE(engine
                        ->send(cmd::Catalog{"clip.placeMidi",
                                            {{"clipId", "c1"},
                                             {"trackId", "t1"},
                                             {"startTicks", 3840},
                                             {"lengthTicks", 15360}}})
                        .ok);
        (void)engine->snapshot(std::nullopt);
        return engine->clipUUID("c1");
    }
    // Declared before the engine so that it is destroyed after it: members go in reverse order,
    // and the engine's package lies in this directory.
    TempDir dir;
    std::unique_ptr<RealStudioEngine> engine;
};

TEST_F(NoteEngineTest, SessionGate) {
    const Uuid clip = midiClip();
    EXPECT_FALSE(engine->noteSession(random_uuid_source()(), std::nullopt));
    auto first = engine->noteSession(clip, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->clip.startTicks, 3840);
    EXPECT_EQ(first->clip.lengthTicks, 15360);
    EXPECT_EQ(first->clip.trackID, engine->trackUUID("t1"));
    // The caller passes the revision it already holds. With nothing changed since, the result is
    // empty, which means "keep what you have" and not "no such clip".
    EXPECT_FALSE(engine->noteSession(clip, first->revision));
    EXPECT_TRUE(engine->noteSession(clip, std::nullopt));  // without a revision, always

    // The loop region is drawn: setting it with the journal unmoved shows.
    const uint64_t seq = first->revision;
    ASSERT_TRUE(engine->send(cmd::TransportLoopSet{0, 3840}).ok);
    auto looped = engine->noteSession(clip, seq);
    if (looped) {
        EXPECT_EQ(looped->transport.loopRegion, (StudioTickRange{0, 3840}));
        EXPECT_FALSE(engine->noteSession(clip, looped->revision));
    }
    // A revision above the engine's: another project is open, so answer.
    const auto now = engine->noteSession(clip, std::nullopt);
    EXPECT_TRUE(engine->noteSession(clip, now->revision + 5));

    // A seek while stopped moves the playhead without moving "seq".
    ASSERT_TRUE(engine->send(cmd::TransportSeek{960}).ok);
    // The old revision still gets an answer, so the gate must compare the playhead as well as the
    // revision. Once the new position has been delivered, the same question is answered with
    // nothing again.
    auto sought = engine->noteSession(clip, now->revision);
    ASSERT_TRUE(sought);
    EXPECT_EQ(sought->transport.positionTicks, 960);
    EXPECT_FALSE(engine->noteSession(clip, sought->revision));

    // An audio clip has no note session.
    ASSERT_TRUE(engine->send(cmd::TrackAdd{"t2", "Audio", 1}).ok);
    ASSERT_TRUE(engine->importAudio(testing::sine_wav(dir), engine->trackUUID("t2"), 0).ok);
    // The imported clip's id is read from a snapshot. Track "t2" was added at index 1, so its clip
    // is the first one under tracks.at(1).
    auto s = engine->snapshot(std::nullopt);
    EXPECT_FALSE(engine->noteSession(s->tracks.at(1).clips.at(0).id, std::nullopt));
}

// The loop region with an unchanged journal, on a canned reply.
TEST_F(NoteEngineTest, LoopRegionChangeAloneAnswersASession) {
    // No clip has been made in this test. clipUUID gives an id for an engine id before any
    // snapshot has named it, and the canned replies below then match it through "c1".
    const Uuid clip = engine->clipUUID("c1");
    // Builds a snapshot whose "seq" stays at 4. The loop text is spliced in after positionTicks,
    // inside the transport object, so it must bring its own leading comma; an empty text leaves
    // the loop out.
    auto reply = [](const std::string& loop) {
        return R"({"seq":4,"transport":{"playing":false,"positionTicks":0)" + loop +
               R"(},"project":{"tracks":[{"id":"t1","clips":[{"id":"c1","kind":"midi","notes":[]}]}]}})";
    };
    canned().answers["snapshot"] = {reply(""), {}};
    ASSERT_TRUE(engine->noteSession(clip, std::nullopt));
    EXPECT_FALSE(engine->noteSession(clip, 4));
    canned().answers["snapshot"] = {reply(R"(,"loop":{"startTicks":0,"endTicks":3840})"), {}};
    // The caller already holds revision 4 and the reply still says 4. Only the loop differs from
    // the last session given out, so this poll answers once and the next identical one does not.
    auto s = engine->noteSession(clip, 4);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->transport.loopRegion, (StudioTickRange{0, 3840}));
    EXPECT_FALSE(engine->noteSession(clip, 4));
    // A loop that starts and ends at 3840 has no length and is decoded as no loop region. That
    // differs from the earlier 0 to 3840, so the poll answers.
    canned().answers["snapshot"] = {reply(R"(,"loop":{"startTicks":3840,"endTicks":3840})"), {}};
    s = engine->noteSession(clip, 4);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->transport.loopRegion);
    // Playing: every poll answers.
    canned().answers["snapshot"] = {
        R"({"seq":4,"transport":{"playing":true,"positionTicks":10},"project":{"tracks":[{"id":"t1","clips":[{"id":"c1","kind":"midi"}]}]}})",
        {}};
    EXPECT_TRUE(engine->noteSession(clip, 4));
    // The position is 10 in both replies, so it is the playing state and not a moved playhead that
    // lets the second poll through.
    EXPECT_TRUE(engine->noteSession(clip, 4));
    // A failed snapshot gives no session, even without a revision, where a known note clip is
    // otherwise always answered.
    canned().answers["snapshot"] = {"", FfiError{FfiErrorKind::Io, {}, "x"}};
    EXPECT_FALSE(engine->noteSession(clip, std::nullopt));
}

TEST_F(NoteEngineTest, DecodingDefaults) {
    const Uuid clip = engine->clipUUID("c1");
    // The reply leaves fields out, mixes both spellings of keys such as "start_ticks" and
    // "startTicks", and holds values outside their ranges. The checks below show what each
    // becomes.
    canned().answers["snapshot"] = {R"({
      "seq": 9,
      "transport": {"playing": false, "positionTicks": 5},
      "project": {
        "time_sig": {"numerator": 3, "denominator": 8},
        "phase_anchor_ticks": -20,
        "tempoMap": [{"startTicks": 0, "bpm": 0}],
        "bpm_wire": 0,
        "undoDepth": 3, "redoDepth": 1,
        "tracks": [
          {"clips": [{"id": "c1", "kind": "midi"}]},
          {"trackId": "t9", "clips": [
            {"clipId": "c1", "kind": "midi", "start_ticks": 480, "lengthTicks": 0, "notes": [
              {"noteId": "b", "startTicks": 10, "pitch": 200, "velocity": -5, "lengthTicks": 0},
              {"startTicks": 1},
              {"id": "a", "start_ticks": 10}
            ]}]}
        ]}})",
                                    {}};
    auto s = engine->noteSession(clip, std::nullopt);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->revision, 9u);
    // Two tracks hold a clip "c1". The first track has no id and is passed over, so the clip comes
    // from the second, whose id is given as "trackId".
    EXPECT_EQ(s->clip.trackID, engine->trackUUID("t9"));
    // The clip has no name in the reply, so its engine id stands in.
    EXPECT_EQ(s->clip.name, "c1");
    EXPECT_EQ(s->clip.startTicks, 480);
    // A length of 0 is raised to 1, for the clip here and for note "b" below.
    EXPECT_EQ(s->clip.lengthTicks, 1);
    // Three notes are listed, but the one without an id is dropped, since no command could refer
    // to it.
    ASSERT_EQ(s->clip.notes.size(), 2u);
    // Note "a" gives only an id and a start, so it gets length 1, pitch 60 and velocity 100. It
    // comes first although listed last: both notes start at 10, and pitch 60 sorts before 127.
    EXPECT_EQ(s->clip.notes[0], (StudioNote{"a", 10, 1, 60, 100}));
    // Pitch 200 is limited to 127 and velocity -5 to 0.
    EXPECT_EQ(s->clip.notes[1], (StudioNote{"b", 10, 1, 127, 0}));
    EXPECT_EQ(s->barGrid.timeSignature, (StudioTimeSignature{3, 8}));
    // The anchor of -20 is raised to 0.
    EXPECT_EQ(s->barGrid.phaseAnchorTicks, 0);
    // Both the tempo map's segment and "bpm_wire" say 0, which is no usable tempo, so the map has
    // one segment at 120.
    EXPECT_EQ(s->tempoMap, StudioTempoMap({{0, 0, 120}}));
    EXPECT_EQ(s->undoDepth, 3);
    EXPECT_EQ(s->redoDepth, 1);
    EXPECT_EQ(s->transport.positionTicks, 5);
}

TEST_F(NoteEngineTest, CommandsTheirParametersAndRefusals) {
    const Uuid clip = midiClip();
    // No note "a" exists yet. A move by nothing is answered as a no-op all the same, so that check
    // does not depend on the clip's notes.
    EXPECT_EQ(engine->send(notecmd::Move{clip, {"a"}, 0, 0}).message,
              "No-op command was not journaled.");
    EXPECT_EQ(engine->send(notecmd::Remove{random_uuid_source()(), {"a"}}).message,
              "Unknown clip.");
    ASSERT_TRUE(
        engine->send(notecmd::Add{clip, {{"a", 0, 480, 60, 100}, {"b", 480, 480, 62, 90}}}).ok);
    // The recorded arguments carry the engine's id "c1" where the command held a Uuid, while note
    // ids pass through as they are. The comparison is exact, so an extra or renamed key fails it.
    EXPECT_EQ(canned().callsOf("command:note.add").at(0).args, (Json{{"clipId", "c1"},
                                                                     {"notes",
                                                                      {{{"noteId", "a"},
                                                                        {"startTicks", 0},
                                                                        {"lengthTicks", 480},
                                                                        {"pitch", 60},
                                                                        {"velocity", 100}},
                                                                       {{"noteId", "b"},
                                                                        {"startTicks", 480},
                                                                        {"lengthTicks", 480},
                                                                        {"pitch", 62},
                                                                        {"velocity", 90}}}}}));
    ASSERT_TRUE(engine->send(notecmd::Resize{clip, {"a"}, StudioNoteEdge::leading, 10}).ok);
    EXPECT_EQ(canned().callsOf("command:note.resize").at(0).args.at("edge"), "leading");
    ASSERT_TRUE(engine->send(notecmd::Quantize{clip, {"a", "b"}, 240, 50, true}).ok);
    EXPECT_EQ(canned().callsOf("command:note.quantize").at(0).args, (Json{{"clipId", "c1"},
                                                                          {"noteIds", {"a", "b"}},
                                                                          {"gridTicks", 240},
                                                                          {"strengthPercent", 50},
                                                                          {"quantizeEnds", true}}));
    // The copy is placed 960 ticks later and 12 semitones up. Note "a" has pitch 60, so "a2" must
    // read back as 72 at the end of the test.
    ASSERT_TRUE(engine->send(notecmd::Duplicate{clip, {"a"}, {"a2"}, 960, 12}).ok);
    EXPECT_EQ(canned().callsOf("command:note.duplicate").at(0).args.at("newNoteIds"), Json{"a2"});
    // The move would put the note far before the clip's start. The real engine refuses it whole,
    // where the mock engine limits the start to 0.
    auto refused = engine->send(notecmd::Move{clip, {"a"}, -100000, 0});
    EXPECT_FALSE(refused.ok);
    ASSERT_TRUE(refused.message);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with the command's name. The next check keeps the error type's name out of text
    // meant for the user.
    EXPECT_EQ(refused.message->rfind("note.move: ", 0), 0u) << *refused.message;
    EXPECT_EQ(refused.message->find("FfiError"), std::string::npos);
    auto s = engine->noteSession(clip, std::nullopt);
    ASSERT_EQ(s->clip.notes.size(), 3u);
    EXPECT_EQ(s->clip.note("a2")->pitch, 72);
}

// Edits of every kind that the engine takes, then as many undos: the clip's
// notes are back exactly.
TEST_F(NoteEngineTest, RandomEditsThenUndosRestoreTheClip) {
    const Uuid clip = midiClip();
    std::vector<StudioNote> seed;
    // Starts run from 1000 to 3640 in steps of 240 and pitches from 48 to 59. The room before the
    // first note lets many of the leftward moves below succeed.
    for (int i = 0; i < 12; ++i)
        seed.push_back({"s" + std::to_string(i), 240 * i + 1000, 240, uint8_t(48 + i), 80});
    ASSERT_TRUE(engine->send(notecmd::Add{clip, seed}).ok);
    // Taken after the seeding Add, which is not counted in "applied". The undos at the end must
    // therefore stop just short of removing the seed.
    const auto start = engine->noteSession(clip, std::nullopt)->clip;
    // A fixed seed gives the same edits on every run. The draws inside one command also keep their
    // order, because braced initialisers are evaluated from left to right.
    std::mt19937 gen(9);
    int applied = 0;
    int serial = 0;
    for (int i = 0; i < 120; ++i) {
        const auto notes = engine->noteSession(clip, std::nullopt)->clip.notes;
        // The notes are read again each round because edits add and remove ids. With none left,
        // pick would take a remainder by zero.
        if (notes.empty()) break;
        auto pick = [&] { return notes[gen() % notes.size()].id; };
        std::vector<std::string> ids{pick()};
        // The second id is kept only if it differs from the first, so no command names the same
        // note twice.
        if (auto other = pick(); other != ids[0]) ids.push_back(other);
        StudioNoteCommand c;
        switch (gen() % 8) {
            case 0:
                c = notecmd::Add{
                    clip,
                    {{"n" + std::to_string(++serial), int64_t(gen() % 14000),
                      int64_t(1 + gen() % 900), uint8_t(gen() % 128), int(gen() % 128)}}};
                break;
            case 1:
                c = notecmd::Remove{clip, {ids[0]}};
                break;
            case 2:
                // The cast comes before the subtraction because the generator's values are
                // unsigned: 0 - 200 would wrap to a huge number. The result runs from -200 to 199
                // ticks, and the pitch step from -4 to 4.
                c = notecmd::Move{clip, ids, int64_t(gen() % 400) - 200, int(gen() % 9) - 4};
                break;
            case 3:
                c = notecmd::Resize{clip, ids,
                                    gen() % 2 ? StudioNoteEdge::leading : StudioNoteEdge::trailing,
                                    int64_t(gen() % 100) - 50};
                break;
            case 4:
                c = notecmd::SetVelocity{clip, ids, int(gen() % 21) - 10};
                break;
            case 5:
                c = notecmd::Duplicate{clip, {ids[0]}, {"d" + std::to_string(++serial)}, 480, 0};
                break;
            case 6:
                c = notecmd::SetTiming{
                    clip, {{ids[0], int64_t(gen() % 14000), int64_t(1 + gen() % 500)}}};
                break;
            default:
                c = notecmd::Quantize{clip, ids, 120, int(1 + gen() % 100), gen() % 2 == 0};
                break;
        }
        // A refused command leaves nothing to undo, so only accepted ones are counted. Each
        // accepted command must be exactly one undo step for the loop below to come out right.
        if (engine->send(c).ok) ++applied;
    }
    // Keeps the test from passing merely because the engine refused nearly everything.
    ASSERT_GT(applied, 40);
    for (int i = 0; i < applied; ++i)
        ASSERT_TRUE(engine->undo()) << i;
    EXPECT_EQ(engine->noteSession(clip, std::nullopt)->clip, start);
}

TEST_F(NoteEngineTest, InstrumentTrackNamedNumberedAndPlaced) {
    ASSERT_TRUE(engine->send(cmd::TrackAdd{"a", "A", 0}).ok);
    ASSERT_TRUE(engine->send(cmd::TrackAdd{"b", "B", 1}).ok);
    // An empty name asks for a numbered one: two tracks exist, so the new one is "Instrument 3"
    // and is placed after them at index 2. The clip length of 0 is raised to 1.
    auto out = engine->addInstrumentTrack("", 0);
    ASSERT_TRUE(out.ok) << out.message.value_or("");
    const Json add = canned().callsOf("command:track.add").back().args;
    EXPECT_EQ(add.at("name"), "Instrument 3");
    EXPECT_EQ(add.at("index"), 2);
    EXPECT_EQ(canned().callsOf("command:clip.placeMidi").back().args.at("lengthTicks"), 1);
    EXPECT_EQ(canned().callsOf("command:device.add").back().args.at("kind"), "synth");
    const auto s = engine->snapshot(std::nullopt);
    ASSERT_EQ(s->tracks.size(), 3u);
    EXPECT_EQ(s->tracks[2].id, out.trackID);
    EXPECT_EQ(s->tracks[2].clips.at(0).id, out.clipID);
    EXPECT_EQ(s->tracks[2].devices.size(), 1u);
}

// A track another editor adds meanwhile is not filled with the user's
// instrument and clip.
TEST_F(NoteEngineTest, InstrumentGoesOnTheTrackThisCallAdded) {
    // Between this call's track.add and its read-back, another editor puts a
    // track in front.
    bool added = false;
    bool once = false;
    // The hook runs ahead of the library calls. It first waits for the track.add whose id begins
    // with "t_", the one made by addInstrumentTrack, and then acts at the next snapshot, which is
    // the read-back.
    canned().before = [&](VelkorEngineHandle h, const std::string& entry, const Json& args) {
        if (entry == "command:track.add" && args.value("trackId", "").starts_with("t_"))
            added = true;
        if (once || !added || entry != "snapshot") return;
        // Set before the injected command so that this happens a single time; later snapshots,
        // including the test's own, pass straight through.
        once = true;
        VelkorCallStatus st{};
        // The injected command uses the linked library's entries directly, because the engine
        // object is in the middle of its own call. Index 0 pushes the new track to position 1, so
        // finding it again by its old position would pick the wrong track.
        const auto& real = EngineLibrary::linked().entries();
        const std::string env =
            R"({"name":"track.add","params":{"trackId":"agent","name":"Agent's","index":0}})";
        VelkorByteBuffer b = real.buffer_from_bytes(
            VelkorByteView{int32_t(env.size()), reinterpret_cast<const uint8_t*>(env.data())}, &st);
        VelkorByteBuffer r = real.command(real.clone(h, &st), b, &st);
        ASSERT_EQ(st.code, 0);
        real.buffer_free(r, &st);
    };
    auto out = engine->addInstrumentTrack("Keys", 3840);
    ASSERT_TRUE(out.ok) << out.message.value_or("");
    const auto s = engine->snapshot(std::nullopt);
    ASSERT_EQ(s->tracks.size(), 2u);
    EXPECT_EQ(s->tracks[0].name, "Agent's");
    EXPECT_TRUE(s->tracks[0].devices.empty());
    EXPECT_TRUE(s->tracks[0].clips.empty());
    EXPECT_EQ(s->tracks[1].name, "Keys");
    EXPECT_EQ(s->tracks[1].id, out.trackID);
    EXPECT_EQ(s->tracks[1].devices.size(), 1u);
}

TEST_F(NoteEngineTest, InstrumentTrackFailureTexts) {
    canned().answers["command:track.add"] = {
        "", FfiError{FfiErrorKind::Command, "invalid_params", "track.add: name must not be empty"}};
    EXPECT_EQ(
        engine->addInstrumentTrack("x", 10),
        (StudioInstrumentTrackOutcome{false, std::nullopt, std::nullopt,
                                      "Could not add a track: track.add: name must not be empty"}));
    canned().answers.clear();
    // The track is really added this time and only the device fails. The outcome keeps the track's
    // id, since the track stays in the project, and has no clip id. The clip is never requested,
    // because the device comes first.
    canned().answers["command:device.add"] = {"", FfiError{FfiErrorKind::Io, {}, "disk"}};
    auto out = engine->addInstrumentTrack("x", 10);
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.trackID);
    EXPECT_FALSE(out.clipID);
    EXPECT_EQ(out.message, "Added the track but could not finish it: disk");
    EXPECT_TRUE(canned().callsOf("command:clip.placeMidi").empty());
    // The engine took the track but the read-back does not show it.
    canned().answers.clear();
    // The canned success never reaches the library, so the project holds no such track when it is
    // read back.
    canned().answers["command:track.add"] = {"{}", {}};
    EXPECT_EQ(engine->addInstrumentTrack("y", 10).message,
              "Added a track but could not read it back.");
}

TEST_F(NoteEngineTest, PreviewArgumentsAndSilenceWithoutADevice) {
    canned().answers["tool:studio_note_preview"] = {R"({"audible":true})", {}};
    // An unknown track is not an error here: the call goes out without a "trackId". Velocity 300
    // is limited to 127.
    auto out = engine->previewNote(random_uuid_source()(), 60, 300, StudioNoteAuditionGate::on);
    EXPECT_EQ(out, (StudioNotePreviewOutcome{true, std::nullopt}));
    EXPECT_EQ(canned().callsOf("tool:studio_note_preview").at(0).args,
              (Json{{"pitch", 60}, {"velocity", 127}, {"gate", "on"}}));
    canned().answers["tool:studio_note_preview"] = {
        "", FfiError{FfiErrorKind::InvalidArgument, {}, "no track x"}};
    EXPECT_EQ(engine->previewNote(std::nullopt, 1, 1, StudioNoteAuditionGate::off),
              (StudioNotePreviewOutcome{false, "no track x"}));
    canned().answers.clear();

    auto track = engine->addInstrumentTrack("Keys", 3840);
    ASSERT_TRUE(track.ok);
    // Tests are kept off audio devices, so the real engine takes the note but reports it as not
    // audible. Its reason is passed on.
    auto silent = engine->previewNote(track.trackID, 64, 100, StudioNoteAuditionGate::oneShot);
    EXPECT_FALSE(silent.audible);
    ASSERT_TRUE(silent.reason);
    EXPECT_NE(silent.reason->find("not configured for audible output"), std::string::npos)
        << *silent.reason;
    EXPECT_EQ(canned().callsOf("tool:studio_note_preview").back().args.at("trackId"),
              engine->engineTrackID(*track.trackID).value());
}

TEST_F(NoteEngineTest, PlayedNotesKeptAsAClipOrDiscarded) {
    EXPECT_EQ(engine->keepPerformance(), StudioKeepOutcome{});
    EXPECT_EQ(engine->discardPerformance(), 0);
    auto track = engine->addInstrumentTrack("Keys", 3840);
    ASSERT_TRUE(track.ok);
    // These notes make no sound without a device, yet they count as played and can be kept.
    for (uint8_t p : {60, 64, 67})
        (void)engine->previewNote(track.trackID, p, 100, StudioNoteAuditionGate::oneShot);
    auto kept = engine->keepPerformance();
    EXPECT_EQ(kept.noteCount, 3);
    EXPECT_GT(kept.lengthTicks, 0);
    const auto s = engine->snapshot(std::nullopt);
    // The kept notes are in the project, in a note clip of the played track.
    size_t notes = 0;
    // Asking every clip for a session without a revision sorts out the note clips, as others give
    // nothing. The empty clip made with the track adds 0, so the sum is the kept notes wherever
    // they were put.
    for (const auto& t : s->tracks)
        for (const auto& c : t.clips)
            if (auto session = engine->noteSession(c.id, std::nullopt))
                notes += session->clip.notes.size();
    EXPECT_EQ(notes, 3u);

    for (uint8_t p : {50, 52})
        (void)engine->previewNote(track.trackID, p, 100, StudioNoteAuditionGate::oneShot);
    EXPECT_EQ(engine->discardPerformance(), 2);
    // Discarding has emptied the performance, so nothing is left to keep.
    EXPECT_EQ(engine->keepPerformance().noteCount, 0);

    // The count matters only if something was discarded: with "discarded" false the result is 0,
    // although the reply says 4.
    canned().answers["tool:studio_performance_discard"] = {R"({"discarded":false,"noteCount":4})",
                                                           {}};
    EXPECT_EQ(engine->discardPerformance(), 0);
    canned().answers["tool:studio_performance_keep"] = {
        R"({"kept":true,"noteCount":2,"startTicks":960,"lengthTicks":480,"snapped":true})", {}};
    EXPECT_EQ(engine->keepPerformance(), (StudioKeepOutcome{2, 960, 480, true, std::nullopt}));
}

}  // namespace
}  // namespace velkor::engine_client
