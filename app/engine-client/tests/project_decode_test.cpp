// A project built by commands decodes to exactly what was sent.
#include "engine_fixture.hpp"

namespace velkor::engine_client {
namespace {

using testing::EngineFixture;

class ProjectDecodeTest : public EngineFixture {};

TEST_F(ProjectDecodeTest, CommandsComeBackAsTheSnapshotShowsThem) {
    const std::string wav = testing::sine_wav(dir);
    // Uses EXPECT, so a refused command is reported with its name and message and the remaining
    // ones still run.
    auto ok = [&](const StudioEngineCommand& c) {
        const auto r = engine->send(c);
        EXPECT_TRUE(r.ok) << catalogName(c) << ": " << r.message.value_or("");
    };
    // Tempo and meter come first because later expectations rest on them: a 6/8 bar is 6 * 3840 /
    // 8 = 2880 ticks, and one second at 90 BPM is 90 / 60 * 960 = 1440 ticks.
    ok(cmd::ProjectSetTempo{90});
    ok(cmd::ProjectSetTimeSig{6, 8});
    ok(cmd::TrackAdd{"t1", "Sine", 0});
    ok(cmd::TrackAdd{"t2", "Keys", 1});
    ok(cmd::TrackAdd{"t3", "Drums", 2});
    // This early poll is there to learn the UUIDs that the tracks received. The commands below
    // address the tracks by those, not by the engine ids they were created with.
    auto first = poll();
    ASSERT_EQ(first.tracks.size(), 3u);
    const Uuid t1 = first.tracks[0].id, t2 = first.tracks[1].id, t3 = first.tracks[2].id;

    // The track is named by its UUID text inside free-form JSON, and the clip must still end up on
    // the track created as t1.
    ok(cmd::Catalog{
        "import.audio",
        {{"sourcePath", wav}, {"targetTrackId", t1.text()}, {"startTicks", 0}, {"clipId", "a1"}}});
    // Start and length are both 2880, one bar of 6/8, so the clip fills exactly the second bar and
    // ends at tick 5760.
    ok(cmd::Catalog{
        "clip.placeMidi",
        {{"clipId", "m1"}, {"trackId", t2.text()}, {"startTicks", 2880}, {"lengthTicks", 2880}}});
    ok(cmd::Catalog{"note.add",
                    {{"clipId", "m1"},
                     {"notes", Json::array({{{"noteId", "N1"},
                                             {"startTicks", 0},
                                             {"lengthTicks", 480},
                                             {"pitch", 60},
                                             {"velocity", 100}}})}}});
    // Goes through the copilot client instead of send, so it names the track by its engine id, t3,
    // and returns a result with its own error. Root, low and high pitch are all 36, which makes a
    // zone of a single key.
    auto bound = engine->copilotClient().bindSamples(
        {{"trackId", "t3"},
         {"reason", "kit"},
         {"kind", "drum"},
         {"bindings",
          Json::array(
              {{{"sourcePath", wav}, {"rootPitch", 36}, {"loPitch", 36}, {"hiPitch", 36}}})}});
    ASSERT_TRUE(bound) << bound.error().description();
    // The 2 is the band's index; the values are read back from eq[2] below.
    ok(cmd::MixEq{t1, 2, 3000, -4, 1.5});
    ok(cmd::MixSend{t1, StudioSendBus::a, 0.3});
    ok(cmd::MixSend{t1, StudioSendBus::b, 0.6});
    ok(cmd::AutopointAdd{t1, StudioAutoTarget::volume, "p1", 960, -6});
    ok(cmd::Catalog{"section.set",
                    {{"sectionId", "s1"}, {"name", "Chorus"}, {"startTicks", 2880}}});
    ok(cmd::Catalog{"marker.set",
                    {{"markerId", "k1"}, {"positionTicks", 5760}, {"label", "Drop"}}});
    ok(cmd::MixLimiterSet{true, -1.5, 100});
    ok(cmd::MixGain{t2, -3});
    ok(cmd::MixPan{t2, 0.5});

    const auto s = poll();
    EXPECT_EQ(s.tempoBPM, 90);
    EXPECT_EQ(s.timeSignature, (StudioTimeSignature{6, 8}));
    EXPECT_EQ(s.name, "Test");
    ASSERT_EQ(s.tracks.size(), 3u);
    // The order and the UUIDs must survive all the edits since the first poll.
    EXPECT_EQ(s.tracks[0].id, t1);
    EXPECT_EQ(s.tracks[1].id, t2);
    EXPECT_EQ(s.tracks[2].id, t3);

    const auto& sine = s.tracks[0];
    ASSERT_EQ(sine.clips.size(), 1u);
    EXPECT_EQ(sine.clips[0].engineOrigin, StudioClipOrigin::imported);
    EXPECT_FALSE(sine.clips[0].isMidi);
    EXPECT_EQ(sine.clips[0].startTicks, 0);
    // One second at 90 BPM is 1.5 beats.
    EXPECT_NEAR(static_cast<double>(sine.clips[0].lengthTicks), 1440, 2);
    EXPECT_EQ(sine.eq[2], (StudioEqBand{2, 3000, -4, 1.5}));
    EXPECT_EQ(sine.sendA, 0.3);
    EXPECT_EQ(sine.sendB, 0.6);
    EXPECT_EQ(sine.volumeAutomation, (std::vector<StudioAutoPoint>{{"p1", 960, -6}}));
    // Holding an imported clip does not make the track itself imported: the clip carries that
    // origin, while the track named Sine stays other.
    EXPECT_EQ(sine.kind, StudioStemKind::other);

    const auto& keys = s.tracks[1];
    ASSERT_EQ(keys.clips.size(), 1u);
    EXPECT_TRUE(keys.clips[0].isMidi);
    EXPECT_EQ(keys.clips[0].startTicks, 2880);
    EXPECT_EQ(keys.clips[0].lengthTicks, 2880);
    EXPECT_EQ(keys.volumeDB, -3);
    EXPECT_EQ(keys.pan, 0.5);

    const auto& drums = s.tracks[2];
    EXPECT_EQ(drums.kind, StudioStemKind::drums);
    ASSERT_EQ(drums.devices.size(), 1u);
    EXPECT_EQ(drums.devices[0].kind, "drum");
    ASSERT_EQ(drums.devices[0].zones.size(), 1u);
    const auto& zone = drums.devices[0].zones[0];
    EXPECT_EQ(zone.rootPitch, 36);
    EXPECT_EQ(zone.loPitch, 36);
    EXPECT_EQ(zone.hiPitch, 36);
    // The zone refers to its sample by id, which sourceName turns into the last part of the path
    // that was bound.
    EXPECT_EQ(s.sourceName(zone.sourceID), "sine.wav");

    // The section was sent with a start but no end. Tick 2880 is bar 1 counted from 0, and the
    // length runs to the end of the project: 2 - 1 = 1 bar.
    EXPECT_EQ(s.sections, (std::vector<StudioSectionSnapshot>{
                              {"s1", "Chorus", 1, s.lengthBars - 1, StudioSectionRole::chorus}}));
    // The marker's tick becomes a bar counted from 0: 5760 / 2880 = 2, just past the last bar.
    EXPECT_EQ(s.markers, (std::vector<StudioMarker>{{"k1", "Drop", 2}}));
    EXPECT_TRUE(s.master.limiterEnabled);
    EXPECT_EQ(s.master.limiterCeilingDBTP, -1.5);
    EXPECT_EQ(s.master.limiterReleaseMs, 100);
    // Counts a1 and m1 as clips and only a1 as imported; the sample bound to the drum track is not
    // a clip.
    EXPECT_EQ(s.provenanceSummary, "2 clips, 1 imported");
    // The last clip ends at 5760, which is two bars of 2880.
    EXPECT_EQ(s.lengthBars, 2);
    // 48000 samples a second times 60, divided by 90 * 960 ticks a minute, is about 33.33 samples
    // per tick.
    EXPECT_NEAR(engine->samplesPerTick(), 48000.0 * 60 / (90 * 960), 1e-9);

    // The same engine ids keep their UUIDs on the next poll.
    const auto again = poll();
    // Nothing was sent between the two polls, so the clips keep their UUIDs and the revision
    // stands still.
    EXPECT_EQ(again.tracks[0].clips[0].id, sine.clips[0].id);
    EXPECT_EQ(again.tracks[1].clips[0].id, keys.clips[0].id);
    EXPECT_EQ(again.revision, s.revision);
}

}  // namespace
}  // namespace velkor::engine_client
