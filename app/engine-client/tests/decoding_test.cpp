// Engine replies into project snapshots: defaults, coercions, orderings and
// the side tables the adapter keeps.
#include <fstream>
#include <random>
#include <sstream>

#include "engine_fixture.hpp"

namespace velkor::engine_client {
namespace {

using testing::EngineFixture;

// A file that can't be opened yields empty text, so the check names the fixture here and later
// expectations don't fail without a visible cause. It is EXPECT and not ASSERT because a fatal
// assertion can't be used in a function that returns a value.
EngineJSON fixture(const char* name) {
    std::ifstream in(std::string(VELKOR_TEST_DATA_DIR) + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    auto j = EngineJSON::parse(ss.str());
    EXPECT_FALSE(j.empty()) << name;
    return j;
}

// Decodes literal replies by calling buildSnapshot directly, without a poll. The engine is still
// the fixture's, so the ids and geometry it maps carry over from one decode to the next within a
// test.
class DecodingTest : public EngineFixture {
  protected:
    // Without a meters text a null pointer is passed, which means no meter reply at all and not an
    // empty one. The revision is always 7, so a test can tell that it comes from the argument and
    // not from the reply.
    StudioProjectSnapshot decode(std::string_view snap, const char* meters = nullptr) {
        const auto s = EngineJSON::parse(snap);
        if (!meters) return engine->buildSnapshot(s, nullptr, 7);
        const auto m = EngineJSON::parse(meters);
        return engine->buildSnapshot(s, &m, 7);
    }
};

// An array is valid JSON but has none of the members looked up, so each value below is the
// decoder's own default. A project without clips still counts as one bar long.
TEST_F(DecodingTest, AnEmptyReplyDecodesToTheDefaults) {
    const auto s = decode("[]");
    EXPECT_EQ(s.name, "Untitled");
    EXPECT_EQ(s.tempoBPM, 120);
    EXPECT_EQ(s.timeSignature, (StudioTimeSignature{4, 4}));
    EXPECT_EQ(s.lengthBars, 1);
    EXPECT_TRUE(s.tracks.empty());
    EXPECT_EQ(s.stats.engineLabel, "engine (offline)");
    EXPECT_EQ(s.master, StudioMasterSnapshot{});
    EXPECT_EQ(s.master.limiterCeilingDBTP, -1.0);
    EXPECT_EQ(s.master.limiterReleaseMs, 50);
    EXPECT_EQ(s.provenanceSummary, "empty project");
    EXPECT_FALSE(s.midi);
    EXPECT_EQ(s.performance, StudioPerformanceSnapshot::idle());
    EXPECT_EQ(s.revision, 7u);
    EXPECT_EQ(s.tempoMap, StudioTempoMap());
}

// One engine serves all the cases in turn. Among them, a single non-object in the tracks array
// empties the whole list, so even the valid track "t" beside the string is lost.
TEST_F(DecodingTest, ProjectLevelCases) {
    struct Case {
        const char* project;
        std::function<void(const StudioProjectSnapshot&, double samplesPerTick)> check;
    };
    // Bar counts round up. A 4/4 bar is 3840 ticks, so a clip ending at 7680 fills two bars and
    // one ending at 7681 needs a third. In 7/3 a bar is 7 × 3840 / 3 = 8960 ticks, so a clip
    // ending at 8961 reaches into bar two.
    const Case cases[] = {
        {R"({"time_sig": {"numerator": 0, "denominator": 0}, "timeSig": {"numerator": 6, "denominator": 8}})",
         [](auto& s, double) {
             // With both spellings present the snake_case one wins, even though its values are
             // unusable. Zeros are then raised to 1, which keeps later divisions by the signature
             // defined.
             EXPECT_EQ(s.timeSignature, (StudioTimeSignature{1, 1}));
         }},
        {R"({"timeSig": {"numerator": 7, "denominator": 3}, "tracks": [{"id": "t", "clips": [{"id": "c", "startTicks": 0, "lengthTicks": 8961}]}]})",
         [](auto& s, double) { EXPECT_EQ(s.lengthBars, 2); }},
        {R"({"bpm_wire": 0})",
         [](auto& s, double spt) {
             // The displayed tempo keeps the zero, while the tempo map and the tick length, which
             // can't work with it, stay at their defaults.
             EXPECT_EQ(s.tempoBPM, 0);
             EXPECT_EQ(s.tempoMap, StudioTempoMap());
             // 25 is 48000 × 60 / (120 × 960): samples per minute over ticks per minute at 120 BPM
             // with 960 ticks to the quarter. The next case gives 44100 × 60 / (60 × 960) =
             // 45.9375 in the same way.
             EXPECT_EQ(spt, 25);
         }},
        {R"({"bpm_wire": 60, "sample_rate": 44100})",
         [](auto&, double spt) { EXPECT_EQ(spt, 45.9375); }},
        {R"({"bpmWire": 100, "tempoMap": [{"bpm": -1}, {"startTicks": "x"}]})",
         [](auto& s, double) {
             // A negative tempo and a start that is not a number leave a single segment at zero
             // that carries the project's own tempo of 100.
             EXPECT_EQ(s.tempoMap.segments, (std::vector<StudioTempoSegment>{{0, 0, 100}}));
         }},
        {R"({"tempoMap": [{"bpm": 90}, {"startTicks": 1920, "bpm": 120}]})",
         [](auto& s, double) {
             ASSERT_EQ(s.tempoMap.segments.size(), 2u);
             // The reply has no seconds, so the decoder works them out from the tempo before: 1920
             // ticks are two quarters, and at 90 BPM those last 2 × 60 / 90 = 4/3 seconds.
             EXPECT_EQ(s.tempoMap.segments[1].startSeconds, 4.0 / 3.0);
         }},
        {R"({"tracks": [{"id": "t", "clips": [{"id": "a", "start_ticks": 0, "length_ticks": 7680}]}]})",
         [](auto& s, double) { EXPECT_EQ(s.lengthBars, 2); }},
        {R"({"tracks": [{"id": "t", "clips": [{"id": "a", "start_ticks": 1, "length_ticks": 7680}]}]})",
         [](auto& s, double) { EXPECT_EQ(s.lengthBars, 3); }},
        {R"({"tracks": [{"id": "t", "clips": [{"id": "a", "length_ticks": -5}, {"name": "no id"}]}, {"name": "no id", "clips": [{"id": "z", "start_ticks": 99999}]}]})",
         [](auto& s, double) {
             // A track without an id is dropped together with its clips, so the clip at tick 99999
             // doesn't lengthen the project. A clip without an id is dropped on its own.
             ASSERT_EQ(s.tracks.size(), 1u);
             ASSERT_EQ(s.tracks[0].clips.size(), 1u);
             // A negative length is raised to one tick, so a decoded clip is never empty.
             EXPECT_EQ(s.tracks[0].clips[0].lengthTicks, 1);
             EXPECT_EQ(s.lengthBars, 1);
             EXPECT_EQ(s.provenanceSummary, "1 clip, 0 imported");
         }},
        {R"({"tracks": [{"id": "t", "clips": [{"id": "a", "origin": "imported"}, {"id": "b", "origin": "Imported"}, {"id": "c", "origin": "generated"}]}]})",
         [](auto& s, double) {
             // The origin is matched by exact case: "Imported" adds to the clip total but not to
             // the imported count.
             EXPECT_EQ(s.provenanceSummary, "3 clips, 1 imported");
             EXPECT_FALSE(s.tracks[0].clips[1].engineOrigin);
             EXPECT_TRUE(s.tracks[0].clips[2].generative);
         }},
        {R"({"tracks": [{"id": "t"}, "string"]})",
         [](auto& s, double) { EXPECT_TRUE(s.tracks.empty()); }},
        {R"({"sections": [{"id": "s0", "startTicks": 0, "name": "Verse"}, {"id": "s8", "start_ticks": 30720}, {"id": "s4", "startTicks": 15360, "name": "Big Drop"}, {"id": "sx"}], "tracks": [{"id": "t", "clips": [{"id": "c", "lengthTicks": 61440}]}]})",
         [](auto& s, double) {
             // The section without a start is dropped and the others keep the order of the reply,
             // which here is not the order in time.
             ASSERT_EQ(s.sections.size(), 3u);
             // A length runs to the next start in time, not to the next entry in the list. The
             // verse is followed by s8 in the reply but ends at s4, at 15360 / 3840 = bar 4.
             EXPECT_EQ(s.sections[0],
                       (StudioSectionSnapshot{"s0", "Verse", 0, 4, StudioSectionRole::verse}));
             // The last section in time runs to the end of the project: 61440 ticks are 16 bars,
             // less its start at bar 8. Its fallback name counts places in the reply, so it is
             // "Section 2" although it starts last.
             EXPECT_EQ(s.sections[1], (StudioSectionSnapshot{"s8", "Section 2", 8, 8,
                                                             StudioSectionRole::neutral}));
             // No role is sent for any section, and "Big Drop" still comes out as a chorus.
             EXPECT_EQ(s.sections[2],
                       (StudioSectionSnapshot{"s4", "Big Drop", 4, 4, StudioSectionRole::chorus}));
         }},
        {R"({"markers": [{"id": "m1", "positionTicks": 7679, "label": "Hook"}, {"markerId": "m2", "position_ticks": 7680}, {"id": "m3"}]})",
         [](auto& s, double) {
             // Marker bars round down, unlike the project length: tick 7679 is still in bar 1 and
             // 7680 starts bar 2, counting from zero. A missing label falls back to the id, and a
             // marker without a position is dropped.
             EXPECT_EQ(s.markers, (std::vector<StudioMarker>{{"m1", "Hook", 1}, {"m2", "m2", 2}}));
         }},
        {R"({"loadedSources": {"h1": {"path": "/a/kick.wav"}, "h2": {"lenFrames": 3}, "h3": "x"}, "phaseAnchorTicks": 240, "master": {"gainDb": -2, "limiter": {"enabled": true, "ceiling_db": -0.3}}})",
         [](auto& s, double) {
             // Only an entry with a path is kept; h2 has none and h3 is not an object.
             EXPECT_EQ(s.loadedSources,
                       (std::map<std::string, std::string>{{"h1", "/a/kick.wav"}}));
             EXPECT_EQ(s.sourceName("h1"), "kick.wav");
             EXPECT_EQ(s.phaseAnchorTicks, 240);
             EXPECT_EQ(s.master.volumeDB, -2);
             EXPECT_TRUE(s.master.limiterEnabled);
             // The two spellings can be mixed within one reply: ceiling_db sits beside gainDb
             // under the same master.
             EXPECT_EQ(s.master.limiterCeilingDBTP, -0.3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.project);
        const auto s = decode(std::string(R"({"project": )") + c.project + "}");
        // samplesPerTick is engine state that follows the reply just decoded, so it has to be read
        // after decode and before the next case.
        c.check(s, engine->samplesPerTick());
    }
}

// Mixes valid members with missing and mistyped ones in a single track, to show that a bad member
// costs only itself and not the track around it.
TEST_F(DecodingTest, TrackMembers) {
    const auto s = decode(
        R"({"project": {"tracks": [{
        "trackId": "t1", "name": "Lead Vox", "muted": true, "solo": true, "armed": true,
        "inputChannel": 2.7, "gainDb": -4, "pan": -0.5, "origin": "played",
        "sends": {"a": 0.25, "b": "x"},
        "eq": [{"freqHz": 100}, {}, {}, {}, {"gain_db": 3}, {"q": 2}],
        "automation": {"volume": [{"id": "p1", "positionTicks": 960, "value": -6}, {"value": 1}],
                       "pan": "nope"},
        "devices": [{"id": "d1", "kind": "sampler", "params": {"attack": 0.1, "name": "x"},
                     "zones": [{"id": "z1", "sourceId": "h1", "rootPitch": 62},
                               {"id": "z2"}, {"source_id": "h2"}]},
                    {"kind": "drum"}, {"id": "d2"}]
    }]}})",
        R"({"tracks": [{"trackId": "t1", "peakDb": -6, "rmsDb": -12}, {"trackId": "t1", "peakDb": -3}]})");
    ASSERT_EQ(s.tracks.size(), 1u);
    const auto& t = s.tracks[0];
    EXPECT_EQ(t.name, "Lead Vox");
    // The reply states no kind; a track named "Lead Vox" comes out as vocals.
    EXPECT_EQ(t.kind, StudioStemKind::vocals);
    EXPECT_TRUE(t.muted && t.soloed && t.armed);
    // A fractional channel is cut to a whole number, not refused: 2.7 becomes 2.
    EXPECT_EQ(t.inputChannel, 2);
    EXPECT_EQ(t.volumeDB, -4);
    EXPECT_EQ(t.pan, -0.5);
    EXPECT_EQ(t.origin, StudioTrackOrigin::played);
    EXPECT_EQ(t.sendA, 0.25);
    // A send that is not a number reads as zero.
    EXPECT_EQ(t.sendB, 0);
    ASSERT_EQ(t.eq.size(), 6u);
    EXPECT_EQ(t.eq[0].freqHz, 100);
    // An empty band still holds its place and takes the default frequency for its index.
    EXPECT_EQ(t.eq[1].freqHz, 250);
    // Defaults fill a band member by member: the reply gives only a gain of 3 here, so the
    // frequency and q are the default ones. The sixth band below works the same way with only its
    // q given.
    EXPECT_EQ(t.eq[4], (StudioEqBand{4, 8000, 3, 1}));
    EXPECT_EQ(t.eq[5], (StudioEqBand{5, 8000, 0, 2}));
    // The second point has neither id nor position and is dropped, while an automation value that
    // is not a list, as for pan, counts as no automation.
    EXPECT_EQ(t.volumeAutomation, (std::vector<StudioAutoPoint>{{"p1", 960, -6}}));
    EXPECT_TRUE(t.hasVolumeAutomation);
    EXPECT_FALSE(t.hasPanAutomation);
    // The device without an id is dropped; the one without a kind stays and becomes a synth.
    ASSERT_EQ(t.devices.size(), 2u);
    EXPECT_EQ(t.devices[0].kind, "sampler");
    // Parameters are a map of numbers, so the text member is left out.
    EXPECT_EQ(t.devices[0].params, (std::map<std::string, double>{{"attack", 0.1}}));
    // A zone needs both an id and a source: z2 lacks the source and the third lacks the id. The
    // one that stays gets the full 0 to 127 range by default.
    EXPECT_EQ(t.devices[0].zones,
              (std::vector<StudioZoneSnapshot>{{"z1", "h1", 62, 0, 127, 0, 0}}));
    EXPECT_EQ(t.devices[1].kind, "synth");
    // The later entry replaces the earlier one whole. It has no rmsDb, so the level is the -120
    // floor and not the -12 sent before.
    EXPECT_EQ(t.meter, (StudioChannelMeter{-3, -120}));  // the later entry wins
    EXPECT_EQ(t.color, "");
    EXPECT_EQ(t.height, 0);
    // An empty band list means the default bands, not a track without any.
    EXPECT_EQ(decode(R"({"project": {"tracks": [{"id": "x", "eq": []}]}})").tracks[0].eq,
              StudioEqBand::defaults());
}

TEST_F(DecodingTest, TransportAndStats) {
    struct Case {
        const char* transport;
        std::optional<StudioTickRange> loop;
    };
    // A loop needs two numeric ends with the end after the start, so an empty range, a missing end
    // and a start sent as text all mean no loop. A fractional end is cut to a whole tick, 10.5 to
    // 10.
    for (auto c : {Case{R"({"loop": {"startTicks": 960, "endTicks": 960}})", std::nullopt},
                   Case{R"({"loop": {"startTicks": 960}})", std::nullopt},
                   Case{R"({"loop": {"startTicks": "0", "endTicks": 10}})", std::nullopt},
                   Case{R"({"loop": {"startTicks": 0, "endTicks": 10.5}})", StudioTickRange{0, 10}},
                   Case{R"({"loop": null})", std::nullopt}}) {
        const auto s = decode(std::string(R"({"transport": )") + c.transport + "}");
        EXPECT_EQ(s.transport.loopRegion, c.loop) << c.transport;
    }
    const auto s =
        decode(R"({"transport": {"playing": true, "positionTicks": 480, "recording": true,
        "recordingTrackId": "t9", "inputOpen": true, "inputListening": true, "metronomeEnabled": true},
        "stats": {"live": true, "callbackP95Ms": 1.5, "underruns": 3, "metronomeClicks": 4,
        "deviceFramesAudible": 256}, "audioInputs": ["Mic", 3, "Line"]})");
    EXPECT_TRUE(s.transport.isPlaying && s.transport.recording && s.transport.inputOpen &&
                s.transport.inputListening && s.transport.metronomeEnabled);
    EXPECT_EQ(s.transport.positionTicks, 480);
    // The track is not in this reply, yet its id still maps: asking trackUUID for the same engine
    // id gives the same value.
    EXPECT_EQ(s.transport.recordingTrackID, engine->trackUUID("t9"));
    EXPECT_EQ(s.stats, (StudioEngineStats{1.5, 3, "engine (live)", 4, 256}));
    // The number between the two names is skipped without dropping the rest of the list.
    EXPECT_EQ(s.inputDevices, (std::vector<std::string>{"Mic", "Line"}));
}

TEST_F(DecodingTest, MidiAndPerformanceBlocks) {
    const auto s = engine->buildSnapshot(fixture("midi_block.json"), nullptr, 3);
    ASSERT_TRUE(s.midi);
    const auto& m = *s.midi;
    EXPECT_TRUE(m.enabled);
    ASSERT_EQ(m.ports.size(), 2u);
    EXPECT_EQ(m.ports[0].name, "Keys 49");
    EXPECT_EQ(m.ports[0].role, "instrument");
    // The field has three states. An absent result must stay distinct from false, or an untested
    // port would look like one that failed.
    EXPECT_EQ(m.ports[0].tested, std::nullopt);
    EXPECT_EQ(m.ports[0].override_, "pads");
    EXPECT_EQ(m.ports[1].role, "control");
    EXPECT_EQ(m.ports[1].tested, true);
    ASSERT_EQ(m.maps.size(), 2u);
    EXPECT_EQ(m.maps[0].bindingCount, 0);
    EXPECT_EQ(m.maps[1].bindingCount, 4);
    EXPECT_EQ(m.maps[1].loadError, "bad file");
    ASSERT_EQ(m.activeBindings.size(), 3u);
    EXPECT_EQ(m.activeBindings[0].match, (StudioMidiControl{"noteOn", 2, 36}));
    EXPECT_EQ(m.activeBindings[0].target.kind, StudioMidiTargetKind::builtin);
    EXPECT_EQ(m.activeBindings[1].target.kind, StudioMidiTargetKind::vantorel);
    EXPECT_EQ(m.activeBindings[1].target.instruction, "make it brighter");
    EXPECT_EQ(m.activeBindings[1].match.channel, 0);
    EXPECT_FALSE(m.activeBindings[1].enabled);
    EXPECT_TRUE(m.activeBindings[1].suppressedByRole);
    EXPECT_EQ(m.activeBindings[2].target.kind, StudioMidiTargetKind::command);
    // The "$value" placeholder has to come through as plain text; decoding doesn't substitute
    // anything for it.
    EXPECT_EQ(m.activeBindings[2].target.params, (Json{{"gainDb", "$value"}}));
    EXPECT_TRUE(m.learn.active);
    EXPECT_EQ(m.learn.ageSeconds, 2.5);
    EXPECT_EQ(m.learn.captured, (Json{{"type", "controlChange"}, {"number", 7}}));
    EXPECT_FALSE(m.learn.current);
    ASSERT_TRUE(m.lastEvent);
    EXPECT_EQ(*m.lastEvent, (StudioMidiLastEvent{41, "Keys 49", "controlChange", 0, 7, 0}));
    ASSERT_TRUE(m.vantorel);
    EXPECT_EQ(m.vantorel->nextSeq, 9);
    ASSERT_EQ(m.vantorel->pending.size(), 2u);
    EXPECT_EQ(m.vantorel->pending[0], (StudioMidiVantorelItem{7, "add reverb", "b2", "Keys 49"}));
    // An item equal to the defaults is still kept in the list, so pending items are not filtered
    // by content.
    EXPECT_EQ(m.vantorel->pending[1], StudioMidiVantorelItem{});

    // Sounding notes are a list and not a set: the same pitch can appear twice.
    EXPECT_EQ(s.performance.sounding, (std::vector<uint8_t>{60, 60, 127}));
    EXPECT_EQ(s.performance.keepableNotes, 4);
    EXPECT_EQ(s.performance.startTicks, 960);
    // A missing end stays absent, since a zero would read as a real position before the start.
    EXPECT_EQ(s.performance.endTicks, std::nullopt);

    const auto empty = decode(R"({"midi": {}})");
    // An empty object is a MIDI block with default values, while a value that is not an object
    // means no block at all.
    ASSERT_TRUE(empty.midi);
    EXPECT_EQ(*empty.midi, StudioMidiSnapshot{});
    EXPECT_FALSE(decode(R"({"midi": []})").midi);
}

TEST_F(DecodingTest, MetersInputAndNodes) {
    const auto meters = fixture("meters_input.json");
    // The project reply is empty, so the meter values below can come only from the second
    // argument.
    const auto s = engine->buildSnapshot(EngineJSON(), &meters, 1);
    EXPECT_EQ(s.master.meter, (StudioMasterMeter{-1, -9, -0.5, 2}));
    EXPECT_EQ(s.master.lufsIntegrated, -14);
    // A loudness with no reading stays absent and is not replaced by a floor value, unlike the
    // channel levels, which use -120.
    EXPECT_EQ(s.master.lufsShortTerm, std::nullopt);
    EXPECT_EQ(s.master.correlation, 0.9);
    ASSERT_TRUE(s.inputMeter);
    EXPECT_EQ(*s.inputMeter,
              (StudioInputMeter{-20, -120, true, 48000, 2, 44100, {{-20, -30}, {-120, -120}}}));
    EXPECT_EQ(s.nodeMeters, (std::map<std::string, StudioChannelMeter>{{"busA", {-2, -5}}}));
    // No meters reply means no input meter, but an empty "input" object gives a meter at its
    // defaults, so presence alone decides.
    const auto bare = engine->buildSnapshot(EngineJSON(), nullptr, 1);
    EXPECT_FALSE(bare.inputMeter);
    const auto emptyInput = EngineJSON::parse(R"({"input": {}})");
    EXPECT_EQ(engine->buildSnapshot(EngineJSON(), &emptyInput, 1).inputMeter, StudioInputMeter{});
}

TEST_F(DecodingTest, TakeLanes) {
    const auto reply = fixture("take_lanes.json");
    const auto a = engine->buildSnapshot(reply, nullptr, 1);
    // The same reply is decoded twice to tell ids that last from those made anew each time.
    const auto b = engine->buildSnapshot(reply, nullptr, 1);
    ASSERT_EQ(a.tracks.size(), 3u);
    const auto& lane = a.tracks[0].takeLane;
    ASSERT_TRUE(lane);
    EXPECT_EQ(lane->regionStartTicks, 960);
    EXPECT_EQ(lane->regionLengthTicks, 1);
    ASSERT_EQ(lane->takes.size(), 3u);
    EXPECT_EQ(lane->takes[0].name, "Pass 1");
    EXPECT_EQ(lane->takes[2].name, "Pass 3");
    // The largest unsigned 64-bit value is used because a trip through a double or a signed
    // integer would change it.
    EXPECT_EQ(lane->takes[0].state, StudioTakeState(StudioTakeRendered{UINT64_MAX}));
    EXPECT_TRUE(lane->takes[0].picked);
    EXPECT_EQ(lane->takes[0].id, a.tracks[0].clips[0].id);  // take ids share the clip map
    // A lane gets a new id on each decode while its takes keep theirs, so code that follows a lane
    // across polls can't rely on the lane id.
    EXPECT_NE(lane->id, b.tracks[0].takeLane->id);
    EXPECT_EQ(lane->takes[1].id, b.tracks[0].takeLane->takes[1].id);
    ASSERT_TRUE(a.tracks[1].takeLane);
    // A lane without takes is still a lane, of length zero; the third track shows the case with no
    // lane.
    EXPECT_EQ(a.tracks[1].takeLane->regionLengthTicks, 0);
    EXPECT_TRUE(a.tracks[1].takeLane->takes.empty());
    EXPECT_FALSE(a.tracks[2].takeLane);
}

// Decoding also fills the maps that later commands read, so the snapshot itself can be thrown away
// here.
TEST_F(DecodingTest, SideTablesFollowTheClips) {
    (void)decode(R"({"project": {"bpm_wire": 120, "tracks": [{"id": "t", "clips": [
        {"id": "a", "source_id": "src", "startTicks": 10, "lengthTicks": 20, "sourceOffsetTicks": 5},
        {"id": "b", "assetHash": "hash"}, {"id": "c"}]}]}})");
    const Uuid a = engine->clipUUID("a");
    EXPECT_EQ(engine->engineClipID(a), "a");
    // Trim reads the decoded geometry: the same start and length send nothing.
    testing::crossed().clear();
    EXPECT_TRUE(engine->send(cmd::ClipTrim{a, 10, 20}).ok);
    EXPECT_TRUE(testing::crossed().empty());
    EXPECT_EQ(engine->clipUUID("a"), a);
    EXPECT_NE(engine->clipUUID("b"), a);
    // This reply leaves out the geometry and the other two clips, and clip "a" still has the id
    // from the first decode.
    const auto s = decode(
        R"({"project": {"tracks": [{"id": "t", "clips": [{"id": "a", "source_id": "src"}]}]}})");
    EXPECT_EQ(s.tracks[0].clips[0].id, a);
    // The waveform seed comes from the source id and not from the clip id.
    EXPECT_EQ(s.tracks[0].clips[0].waveformSeed, waveform_seed("src"));
}

// Random edits of a real reply never make the decoder throw or crash.
TEST_F(DecodingTest, FuzzedRepliesNeverThrow) {
    // The track and the MIDI clip give the reply some nested members to damage; an untouched
    // project would leave the edits little to reach.
    ASSERT_TRUE(engine->send(cmd::TrackAdd{"t1", "Keys", 0}).ok);
    ASSERT_TRUE(
        engine
            ->send(cmd::Catalog{
                "clip.placeMidi",
                {{"clipId", "c1"}, {"trackId", "t1"}, {"startTicks", 0}, {"lengthTicks", 960}}})
            .ok);
    const Json base = rawSnapshot();
    // A fixed seed, with the generator's raw output reduced by modulo, repeats the same edits on
    // each run, so a failure can be reproduced.
    std::mt19937 rng(1234);
    // Covers each JSON type plus numbers beyond the usual ranges: 1e300, UINT64_MAX and INT64_MIN
    // are where a careless narrowing would go wrong.
    const Json values[] = {Json(),
                           Json(true),
                           Json(-1),
                           Json(1e300),
                           Json(2.5),
                           Json("x"),
                           Json::array({1, "a"}),
                           Json::object(),
                           Json(UINT64_MAX),
                           Json(INT64_MIN)};
    for (int round = 0; round < 300; ++round) {
        Json doc = base;
        for (int edit = 0; edit < 4; ++edit) {
            // Walk to a random member and replace it.
            Json* at = &doc;
            // The walk ends at a scalar or an empty container, which has no member to step into,
            // and after six levels at most.
            for (int depth = 0; depth < 6 && (at->is_object() || at->is_array()) && !at->empty();
                 ++depth) {
                auto it = at->begin();
                std::advance(it, rng() % at->size());
                // One time in three the walk stops before stepping down, so whole containers get
                // replaced too. When that happens at depth 0, the entire document becomes the new
                // value.
                if (rng() % 3 == 0) break;
                at = &*it;
            }
            *at = values[rng() % std::size(values)];
        }
        // The damaged document also serves as the meters reply, so both readers face it in each
        // round.
        const EngineJSON meters(doc);
        EXPECT_NO_THROW((void)engine->buildSnapshot(EngineJSON(doc), &meters, 1));
    }
}

}  // namespace
}  // namespace velkor::engine_client
