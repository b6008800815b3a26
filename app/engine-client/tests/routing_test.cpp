// Every typed command against the real engine: what goes out, and what the
// engine's journal or transport shows afterwards.
#include <functional>

#include "engine_fixture.hpp"

namespace velkor::engine_client {
namespace {

using testing::crossed;
using testing::EngineFixture;

// Every expected member is present in `got` with the same value.
::testing::AssertionResult has_members(const Json& got, const Json& want) {
    // A subset check: extra members in `got` pass, but a nested value such as `loop` must match as
    // a whole. A null `want` has no items and so accepts anything.
    for (const auto& [k, v] : want.items()) {
        // This has to come before the lookup: `got` is const, and nlohmann's operator[] may not be
        // used on a const object for a key it lacks.
        if (!got.contains(k))
            return ::testing::AssertionFailure() << "missing " << k << " in " << got;
        if (got[k] != v) return ::testing::AssertionFailure() << k << ": " << got[k] << " != " << v;
    }
    return ::testing::AssertionSuccess();
}

// Gives each test one track, t1, holding one clip, c1, and keeps the UUIDs the adapter gave them.
// Commands are written with the UUIDs, while the crossed parameters are checked against t1 and c1,
// so the translation is tested along the way.
class RoutingTest : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(engine->send(cmd::TrackAdd{"t1", "Lead Vox", 0}).ok);
        // Four seconds at 120 BPM: 7680 ticks of audio, so every clip edit applies.
        const auto imported =
            engine->send(cmd::Catalog{"import.audio",
                                      {{"sourcePath", testing::sine_wav(dir, 4.0)},
                                       {"targetTrackId", "t1"},
                                       {"startTicks", 0},
                                       {"clipId", "c1"}}});
        ASSERT_TRUE(imported.ok) << imported.message.value_or("");
        // The UUIDs are read from a snapshot taken after the import. The size checks are fatal
        // because the lines below index into both lists.
        auto s = poll();
        ASSERT_EQ(s.tracks.size(), 1u);
        ASSERT_EQ(s.tracks[0].clips.size(), 1u);
        track = s.tracks[0].id;
        clip = s.tracks[0].clips[0].id;
    }

    Uuid track, clip;
};

// One step of a single running session: rows share the engine, so each starts from what the
// earlier ones left behind, and moving a row can change the numbers expected further down.
struct Row {
    // A function, because some commands need a UUID that is found only when the row's turn comes.
    std::function<StudioEngineCommand()> command;
    bool ok;
    // In sending order. An empty list means the command must succeed or fail without anything
    // crossing to the engine.
    std::vector<testing::Crossed> sent;  // params: members that must match
    // Takes a new snapshot before the command is built, which also fills track2 and duplicate.
    bool pollFirst = false;
    Json transport = nullptr;  // members the engine's transport shows afterwards
};

TEST_F(RoutingTest, EveryCaseReachesTheEngineAsItsCatalogueCommand) {
    // Filled by the loop from a snapshot and read through the reference captures, so a row that
    // uses one of them must set pollFirst.
    Uuid track2;
    Uuid duplicate;
    auto t = [&] { return track; };
    auto c = [&] { return clip; };
    const std::vector<Row> rows = {
        {[] { return cmd::TransportSeek{1920}; },
         true,
         {{"transport:seek", {{"positionTicks", 1920}}}},
         false,
         {{"positionTicks", 1920}}},
        {[] { return cmd::TransportSeek{-5}; },
         true,
         {{"transport:seek", {{"positionTicks", 0}}}},
         false,
         {{"positionTicks", 0}}},
        {[] {
             return cmd::TransportLoopSet{0, 3840};
         },
         true,
         {{"transport.loop.set", {{"startTicks", 0}, {"endTicks", 3840}}}},
         false,
         {{"loop", {{"startTicks", 0}, {"endTicks", 3840}}}}},
        {[] { return cmd::TransportMetronome{true}; },
         true,
         {{"transport.metronome", {{"enabled", true}}}},
         false,
         {{"metronomeEnabled", true}}},
        {[&] {
             // Moves the four-second clip to 960, where it runs to 8640. The trim rows below count
             // from there.
             return cmd::ClipMove{c(), t(), 960};
         },
         true,
         {{"clip.move", {{"clipId", "c1"}, {"trackId", "t1"}, {"startTicks", 960}}}}},
        {[&] {
             // Start and length are what the clip already has, so there is no edge to move: the
             // command succeeds and nothing is sent.
             return cmd::ClipTrim{c(), 960, 7680};
         },
         true,
         {},
         true},
        {[&] {
             // The start goes from 960 to 1920, a delta of 960. When the start changes, that edge
             // alone is sent and the length of 100 is not used, so the clip still ends at 8640 and
             // is now 6720 long.
             return cmd::ClipTrim{c(), 1920, 100};
         },
         true,
         {{"clip.trim", {{"clipId", "c1"}, {"edge", "start"}, {"deltaTicks", 960}}}}},
        {[&] {
             // The start agrees this time, so the length decides: 5760 - 6720 = -960 on the end
             // edge. The clip then ends at 1920 + 5760 = 7680, which is where the next row's
             // duplicate begins.
             return cmd::ClipTrim{c(), 1920, 5760};
         },
         true,
         {{"clip.trim", {{"clipId", "c1"}, {"edge", "end"}, {"deltaTicks", -960}}}},
         true},
        {[&] { return cmd::ClipDuplicate{c()}; },
         true,
         {{"clip.duplicate", {{"clipId", "c1"}, {"startTicks", 7680}}}},
         true},
        {[&] {
             // The split point lies inside the clip's present span of 1920 to 7680.
             return cmd::ClipSplit{c(), 2400};
         },
         true,
         {{"clip.split", {{"clipId", "c1"}, {"atTicks", 2400}}}}},
        {[&] {
             // One command becomes two, the fade in before the fade out. The negative length is
             // raised to 0 and still sent.
             return cmd::ClipFadeSet{c(), -5, 120};
         },
         true,
         {{"clip.fade.set",
           {{"clipId", "c1"}, {"edge", "in"}, {"lengthTicks", 0}, {"shape", "equalPower"}}},
          {"clip.fade.set",
           {{"clipId", "c1"}, {"edge", "out"}, {"lengthTicks", 120}, {"shape", "equalPower"}}}}},
        {[&] {
             return cmd::TrackMute{t(), true};
         },
         true,
         {{"track.mute", {{"trackId", "t1"}, {"muted", true}}}}},
        {[&] {
             return cmd::TrackSolo{t(), true};
         },
         true,
         {{"track.solo", {{"trackId", "t1"}, {"soloed", true}}}}},
        {[&] {
             return cmd::TrackArm{t(), true};
         },
         true,
         {{"track.arm", {{"trackId", "t1"}, {"armed", true}}}}},
        {[&] {
             // A negative channel is raised to 0, as the negative track index is in the next row.
             return cmd::TrackSetInputChannel{t(), -3};
         },
         true,
         {{"track.setInputChannel", {{"trackId", "t1"}, {"channel", 0}}}}},
        {[] {
             // t2 stays until the track.remove row finds it as the one track that is not t1.
             return cmd::TrackAdd{"t2", "Bass", -1};
         },
         true,
         {{"track.add", {{"trackId", "t2"}, {"name", "Bass"}, {"index", 0}}}}},
        {[&] { return cmd::TrackRemove{track2}; },
         true,
         {{"track.remove", {{"trackId", "t2"}}}},
         true},
        {[&] {
             return cmd::DeviceAdd{t(), "dev1", "synth"};
         },
         true,
         {{"device.add", {{"trackId", "t1"}, {"deviceId", "dev1"}, {"kind", "synth"}}}}},
        {[&] {
             // Needs the dev1 added by the row above.
             return cmd::DeviceRemove{t(), "dev1"};
         },
         true,
         {{"device.remove", {{"trackId", "t1"}, {"deviceId", "dev1"}}}}},
        {[] { return cmd::ProjectSetTempo{90}; }, true, {{"project.setTempo", {{"bpm", 90.0}}}}},
        {[] {
             return cmd::ProjectSetTimeSig{6, 8};
         },
         true,
         {{"project.setTimeSig", {{"numerator", 6}, {"denominator", 8}}}}},
        {[] { return cmd::ProjectSetKey{"A minor"}; },
         true,
         {{"project.setKey", {{"key", "A minor"}}}}},
        {[&] {
             return cmd::MixGain{t(), -3.5};
         },
         true,
         {{"mix.gain", {{"trackId", "t1"}, {"gainDb", -3.5}}}}},
        {[&] {
             return cmd::MixPan{t(), 0.25};
         },
         true,
         {{"mix.pan", {{"trackId", "t1"}, {"pan", 0.25}}}}},
        {[&] {
             return cmd::MixEq{t(), 1, 500, 3, 0.7};
         },
         true,
         {{"mix.eq",
           {{"trackId", "t1"}, {"band", 1}, {"freqHz", 500.0}, {"gainDb", 3.0}, {"q", 0.7}}}}},
        {[&] {
             return cmd::MixSend{t(), StudioSendBus::b, 0.5};
         },
         true,
         {{"mix.send", {{"trackId", "t1"}, {"bus", "b"}, {"amount", 0.5}}}}},
        {[] { return cmd::MixMasterGain{-1.5}; }, true, {{"mix.master.gain", {{"gainDb", -1.5}}}}},
        {[] {
             return cmd::MixLimiterSet{true, -2, 80};
         },
         true,
         {{"mix.limiter.set", {{"enabled", true}, {"ceilingDb", -2.0}, {"releaseMs", 80.0}}}}},
        {[&] {
             return cmd::AutolaneShow{t(), StudioAutoTarget::volume, true};
         },
         true,
         {{"autolane.show", {{"trackId", "t1"}, {"target", "track.volume"}, {"visible", true}}}}},
        {[&] {
             // p1 is added, moved and removed by three rows in turn on the pan lane, so their
             // order matters.
             return cmd::AutopointAdd{t(), StudioAutoTarget::pan, "p1", 960, 0.5};
         },
         true,
         {{"autopoint.add",
           {{"trackId", "t1"},
            {"target", "track.pan"},
            {"pointId", "p1"},
            {"positionTicks", 960},
            {"value", 0.5}}}}},
        {[&] {
             return cmd::AutopointMove{t(), StudioAutoTarget::pan, "p1", 1920, -0.5};
         },
         true,
         {{"autopoint.move",
           {{"trackId", "t1"},
            {"target", "track.pan"},
            {"pointId", "p1"},
            {"positionTicks", 1920},
            {"value", -0.5}}}}},
        {[&] {
             return cmd::AutopointRemove{t(), StudioAutoTarget::pan, "p1"};
         },
         true,
         {{"autopoint.remove", {{"trackId", "t1"}, {"target", "track.pan"}, {"pointId", "p1"}}}}},
        {[&] {
             return cmd::AutolaneClear{t(), StudioAutoTarget::volume};
         },
         true,
         {{"autolane.clear", {{"trackId", "t1"}, {"target", "track.volume"}}}}},
        {[&] {
             // The generic command carries the UUID as text, and it is still exchanged for t1.
             return cmd::Catalog{"track.rename", {{"trackId", t().text()}, {"name", "Lead"}}};
         },
         true,
         {{"track.rename", {{"trackId", "t1"}, {"name", "Lead"}}}}},
        {[&] { return cmd::ClipRemove{duplicate}; }, true, {{"clip.remove", {}}}, true},
        {[] { return cmd::TransportPlay{}; },
         true,
         {{"transport:play", Json::object()}},
         false,
         {{"playing", true}}},
        {[] { return cmd::TransportStop{}; },
         true,
         {{"transport:stop", Json::object()}},
         false,
         {{"playing", false}}},
        {[] { return cmd::TransportLoopClear{}; },
         true,
         {{"transport.loop.clear", Json::object()}},
         false,
         {{"loop", nullptr}}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (row.pollFirst) {
            auto s = poll();
            for (const auto& tr : s.tracks) {
                if (tr.id != track) track2 = tr.id;
                // The last match wins. After the split there is more than one clip besides `clip`,
                // so the clip.remove row checks the command's name and leaves the id open.
                for (const auto& cl : tr.clips)
                    if (cl.id != clip) duplicate = cl.id;
            }
        }
        // Emptied after the poll, so that what is counted below comes from send() alone.
        crossed().clear();
        // Built only now, after the poll has filled the UUIDs that the lambdas read.
        const StudioEngineCommand command = row.command();
        const StudioCommandResult r = engine->send(command);
        EXPECT_EQ(r.ok, row.ok) << i << " " << catalogName(command) << ": "
                                << r.message.value_or("");
        // Fatal, because the loop below indexes crossed() by the expected count.
        ASSERT_EQ(crossed().size(), row.sent.size()) << i << " " << catalogName(command);
        for (size_t k = 0; k < row.sent.size(); ++k) {
            EXPECT_EQ(crossed()[k].name, row.sent[k].name) << i;
            EXPECT_TRUE(has_members(crossed()[k].params, row.sent[k].params)) << i;
        }
        if (!row.transport.is_null()) {
            // Transport commands are not journaled: the transport shows them.
            EXPECT_TRUE(has_members(rawSnapshot()["transport"], row.transport)) << i;
        } else if (!row.sent.empty() && r.ok && row.sent.back().name != "autolane.show") {
            // The engine journaled what was sent (lane visibility is view
            // state and is not journaled).
            const Json entry = lastJournalEntry();
            std::string name = row.sent.back().name;
            if (name.starts_with("transport:")) name = "transport." + name.substr(10);
            // Compares the newest entry with the last thing sent. For the fade row that is the
            // fade out; the fade in is checked only as it crosses.
            EXPECT_EQ(entry.value("name", ""), name) << i;
            EXPECT_TRUE(has_members(entry.value("params", Json::object()), row.sent.back().params))
                << i;
        }
    }
    // Minted clip ids: "clip_" and twelve characters of a fresh UUID, never repeated.
    EXPECT_EQ(logs.size(), 1u);  // live audio cannot start without a device
    // What the session leaves behind: the last rows stopped playback and cleared the loop, while
    // the tempo and time signature set midway still stand.
    const auto s = poll();
    EXPECT_FALSE(s.transport.isPlaying);
    EXPECT_FALSE(s.transport.loopRegion);
    EXPECT_EQ(s.tempoBPM, 90);
    EXPECT_EQ(s.timeSignature, (StudioTimeSignature{6, 8}));
}

TEST_F(RoutingTest, PlayIsSentEvenWhenLiveAudioCannotStartAndRetriesNextTime) {
    ASSERT_TRUE(engine->send(cmd::TransportPlay{}).ok);
    EXPECT_TRUE(poll().transport.isPlaying);
    ASSERT_TRUE(engine->send(cmd::TransportStop{}).ok);
    ASSERT_TRUE(engine->send(cmd::TransportPlay{}).ok);
    // One line for each of the two plays: the first failure did not keep the second play from
    // trying live audio again.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_TRUE(logs[0].starts_with("RealStudioEngine: startLive failed (")) << logs[0];
}

TEST_F(RoutingTest, MintedClipIdsAreFreshAndShaped) {
    crossed().clear();
    (void)engine->send(cmd::ClipDuplicate{clip});
    (void)engine->send(cmd::ClipDuplicate{clip});
    ASSERT_EQ(crossed().size(), 2u);
    // The id is chosen on the adapter's side and sent along as newClipId, so it can be read from
    // the crossing.
    const std::string a = crossed()[0].params["newClipId"];
    const std::string b = crossed()[1].params["newClipId"];
    EXPECT_NE(a, b);
    for (const auto& id : {a, b}) {
        // "clip_" is 5 characters and the UUID part 12, which makes 17. The UUID's first group has
        // 8 digits, at places 5 to 12, so its first dash falls on place 13.
        EXPECT_EQ(id.size(), 17u);
        EXPECT_TRUE(id.starts_with("clip_"));
        EXPECT_EQ(id[13], '-');
    }
}

TEST_F(RoutingTest, RecordingCasesShapeTheirParameters) {
    struct Case {
        StudioEngineCommand command;
        Json want;
        std::vector<std::string> absent;
    };
    // A negative start becomes 0. The punch-out is sent only with a start that it lies beyond: 100
    // after 0 goes out, while 200 after 200, or 500 with no start, is left out. An empty device
    // name is dropped by RecordStart but sent as it is by RecordInputListen.
    const Case cases[] = {
        {cmd::RecordStart{track, std::string(""), -5, 100},
         {{"trackId", "t1"}, {"startTicks", 0}, {"punchOutTicks", 100}},
         {"deviceId"}},
        {cmd::RecordStart{track, std::string("mic"), 200, 200},
         {{"startTicks", 200}, {"deviceId", "mic"}},
         {"punchOutTicks"}},
        {cmd::RecordStart{track, std::nullopt, std::nullopt, 500},
         {{"trackId", "t1"}},
         {"startTicks", "punchOutTicks", "deviceId"}},
        {cmd::RecordInputListen{true, std::string("")}, {{"enabled", true}, {"deviceId", ""}}, {}},
        {cmd::RecordInputListen{false, std::nullopt}, {{"enabled", false}}, {"deviceId"}},
        {cmd::RecordRotate{}, Json::object(), {}},
        {cmd::RecordStop{}, Json::object(), {}},
        {cmd::RecordCancel{}, Json::object(), {}},
    };
    for (const auto& c : cases) {
        crossed().clear();
        const auto r = engine->send(c.command);
        ASSERT_EQ(crossed().size(), 1u) << catalogName(c.command);
        EXPECT_EQ(crossed()[0].name, catalogName(c.command));
        EXPECT_TRUE(has_members(crossed()[0].params, c.want)) << catalogName(c.command);
        for (const auto& k : c.absent)
            EXPECT_FALSE(crossed()[0].params.contains(k)) << k;
        // Whether the engine accepts a recording command is left open here; if it refuses, the
        // message must begin with the command's name.
        if (!r.ok) {
            EXPECT_TRUE(r.message->starts_with(catalogName(c.command) + ": ")) << *r.message;
        }
    }
}

TEST_F(RoutingTest, RefusalsNameTheCommandAndSendNothing) {
    // A well-formed UUID that was never mapped. The generic commands refuse it too, whereas text
    // that is not a UUID is passed on, as the next test shows.
    const Uuid stranger = random_uuid_source()();
    struct Case {
        StudioEngineCommand command;
        std::string message;
    };
    const Case cases[] = {
        {cmd::MixGain{stranger, 0}, "mix.gain: unknown track id"},
        {cmd::ClipSplit{stranger, 10}, "clip.split: unknown clip id"},
        {cmd::ClipDuplicate{stranger}, "clip.duplicate: unknown clip id"},
        {cmd::ClipMove{clip, stranger, 0}, "clip.move: unknown clip/track id"},
        {cmd::ClipTrim{stranger, 0, 10}, "clip.trim: unknown clip id or no geometry"},
        {cmd::ClipFadeSet{stranger, 1, 1}, "clip.fade.set: unknown clip id"},
        {cmd::Catalog{"clip.setGain", {{"clipId", stranger.text()}, {"gainDb", 1}}},
         "clip.setGain: that clip is no longer in the project"},
        {cmd::Catalog{"track.rename", {{"trackId", stranger.text()}, {"name", "x"}}},
         "track.rename: that track is no longer in the project"},
    };
    // Compared again after the loop, so the refusals are known to have left the journal as it was.
    const size_t before = journalTotal();
    for (const auto& c : cases) {
        crossed().clear();
        const auto r = engine->send(c.command);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_TRUE(crossed().empty()) << c.message;
    }
    EXPECT_EQ(journalTotal(), before);
}

// Translation applies to strings that are mapped UUIDs. The number 5 under targetTrackId, the
// engine's own id t1 and the text "not-a-uuid" all cross unchanged, and judging them is left to
// the engine.
TEST_F(RoutingTest, GenericParametersPassThroughUnlessTheyAreMappedUuids) {
    crossed().clear();
    (void)engine->send(cmd::Catalog{
        "clip.setGain", {{"clipId", clip.text()}, {"gainDb", -2}, {"targetTrackId", 5}}});
    (void)engine->send(cmd::Catalog{"track.rename", {{"trackId", "t1"}, {"name", "Solo"}}});
    (void)engine->send(cmd::Catalog{"track.rename", {{"trackId", "not-a-uuid"}, {"name", "x"}}});
    ASSERT_EQ(crossed().size(), 3u);
    EXPECT_EQ(crossed()[0].params["clipId"], "c1");
    EXPECT_EQ(crossed()[0].params["targetTrackId"], 5);
    EXPECT_EQ(crossed()[1].params["trackId"], "t1");
    EXPECT_EQ(crossed()[2].params["trackId"], "not-a-uuid");
}

TEST_F(RoutingTest, EngineRefusalShowsOnlyItsMessage) {
    const auto r = engine->send(cmd::MixGain{track, 400});  // beyond the fader's range
    ASSERT_FALSE(r.ok);
    ASSERT_TRUE(r.message);
    EXPECT_TRUE(r.message->starts_with("mix.gain: ")) << *r.message;
    // The engine's code (for example unknown_track) is not part of the text.
    EXPECT_EQ(r.message->find("unknown_track"), std::string::npos) << *r.message;
    EXPECT_EQ(r.message->find("schema_violation"), std::string::npos) << *r.message;
    // There must be some text after the prefix, so dropping the code may not leave the message
    // empty.
    EXPECT_GT(r.message->size(), std::string("mix.gain: ").size());
}

}  // namespace
}  // namespace velkor::engine_client
