// Played notes over a real host: the preview's arguments and messages to the
// live engine (a recording link stands in for the audio thread), the
// instrument track made on the first note, and keeping or discarding the
// buffer. The buffer's clock is a manual one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "deliver_fixture.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/live_link.hpp"
#include "velkor/agent_surface/record/performance.hpp"
#include "velkor/agent_surface/record/record_state.hpp"
#include "velkor/render/scripted_host.hpp"

namespace velkor::agent_surface {
namespace {

namespace tc = velkor::timeline_core;
using nlohmann::json;

// A live engine that runs and keeps every note message it is sent.
class NoteLink final : public LiveLink {
  public:
    // The vector belongs to the caller and must outlive this link, which keeps only its address.
    explicit NoteLink(std::vector<LiveNoteMsg>* sent) : sent_(sent) {}
    // Reporting a running engine lets a preview come back as audible while no device is open; the
    // tests then read the messages out of the vector.
    bool running() const noexcept override { return true; }
    std::optional<std::string> push(const StudioHost&) override { return std::nullopt; }
    void transport(const LiveTransportMsg&) override {}
    void set_metronome(const MetronomeSettings&) override {}
    void note(const LiveNoteMsg& msg) override { sent_->push_back(msg); }
    bool playing() const noexcept override { return false; }
    std::uint64_t position_frame() const noexcept override { return 0; }

  private:
    std::vector<LiveNoteMsg>* sent_;
};

// The time point is shared: the function from fn() holds its own reference to it, so moving the
// time here moves it for a performance buffer that already took the function. Time stands still
// until a test advances it.
struct PreviewClock {
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>();
    MonoClock fn() const {
        return [now = now] { return *now; };
    }
};

// A host on the manual clock whose engine is off until go_live() is called. Helpers report
// failures with EXPECT and hand back an empty json, because ASSERT needs a function that returns
// void.
struct Player {
    StudioHost host;
    PreviewClock clock;
    std::vector<LiveNoteMsg> sent;

    explicit Player(StudioHost h = testing::memory_host()) : host(std::move(h)) {
        // Set before a note is played, so that buffers made later by the host measure time with
        // the manual clock.
        host.record->mono_clock = clock.fn();
    }
    // The link stores the address of this object's `sent`, so a Player must not be moved once it
    // is live.
    void go_live() { host.live = std::make_unique<NoteLink>(&sent); }
    json ok(std::string_view name, const json& params = json::object()) {
        auto r = host.submit(app_actor(), name, params);
        EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().text());
        return r ? *r : json();
    }
    // Goes straight to preview_note rather than through submit, since a preview is a call on the
    // record state and not a named command like those that ok() sends.
    json play(const json& args) {
        auto r = host.record->preview_note(host, args);
        EXPECT_TRUE(r.has_value()) << args.dump() << ": " << (r ? "" : r.error().text());
        return r ? *r : json();
    }
    // The track needs the synth as well as its name: a track without a device gives no sound and
    // is passed over when a note names no track.
    void instrument(const std::string& id, bool armed = false) {
        ok("track.add", {{"trackId", id}, {"name", id}});
        ok("device.add", {{"trackId", id}, {"deviceId", "d_" + id}, {"kind", "synth"}});
        if (armed) ok("track.arm", {{"trackId", id}, {"armed", true}});
    }
    void advance_ms(int ms) { *clock.now += std::chrono::milliseconds(ms); }
    std::size_t tracks() const { return host.session.project().tracks.size(); }
};

TEST(NotePreview, ArgumentsAndWhatTheEngineIsSent) {
    struct Case {
        json args;
        std::string error;  // empty: played
        // A row that leaves out the last two fields expects the defaults: velocity 100 of 127, and
        // a hold of 350 ms, which at 48,000 frames a second is 0.35 * 48000 = 16800.
        float velocity = 100.0f / 127.0f;
        std::uint64_t hold_frames = 16800;
    };
    // A pitch out of range or not a whole number is refused, while velocity and hold are clamped.
    // Velocity 200 becomes 1.0 and -5 becomes 0.0; a hold of 0 or -20 ms becomes 1 ms (48 frames)
    // and 9000 ms becomes 5 s (240000 frames). Gate "on" sends a hold of 0, meaning no timed
    // release.
    const std::vector<Case> cases = {
        {{{"pitch", 128}}, "pitch 128 is outside the MIDI range 0..=127"},
        {{{"pitch", -1}}, "pitch -1 is outside the MIDI range 0..=127"},
        {{{"pitch", 60.5}}, "preview_note needs a pitch"},
        {json::object(), "preview_note needs a pitch"},
        {{{"pitch", 60}, {"gate", "ON"}}, "gate must be oneShot|on|off, got ON"},
        {{{"pitch", 60}, {"trackId", "nope"}}, "no track nope"},
        {{{"pitch", 60}}, ""},
        {{{"pitch", 60}, {"velocity", 200}}, "", 1.0f},
        {{{"pitch", 60}, {"velocity", -5}}, "", 0.0f},
        {{{"pitch", 60}, {"holdMs", 0}}, "", 100.0f / 127.0f, 48},
        {{{"pitch", 60}, {"holdMs", -20}}, "", 100.0f / 127.0f, 48},
        {{{"pitch", 60}, {"holdMs", 9000}}, "", 100.0f / 127.0f, 240000},
        {{{"pitch", 60}, {"gate", "on"}}, "", 100.0f / 127.0f, 0},
    };
    for (const auto& c : cases) {
        // A new Player for each row keeps the message count and the track index independent of the
        // rows before it.
        Player p;
        p.go_live();
        p.instrument("keys");
        auto r = p.host.record->preview_note(p.host, c.args);
        if (!c.error.empty()) {
            ASSERT_FALSE(r.has_value()) << c.args.dump();
            EXPECT_EQ(r.error().kind(), StudioError::Kind::InvalidArgument) << c.args.dump();
            EXPECT_EQ(r.error().message(), c.error);
            // Arguments are checked before anything is sent, so a refused preview leaves the
            // engine untouched.
            EXPECT_TRUE(p.sent.empty());
            continue;
        }
        ASSERT_TRUE(r.has_value()) << c.args.dump() << r.error().text();
        EXPECT_EQ((*r)["audible"], true) << r->dump();
        // The key is present and holds json null when the note is audible; it carries text only
        // when there is something to explain.
        EXPECT_EQ((*r)["reason"], nullptr);
        EXPECT_EQ((*r)["trackId"], "keys");
        EXPECT_EQ((*r)["trackIndex"], 0);
        ASSERT_EQ(p.sent.size(), 1u) << c.args.dump();
        const LiveNoteMsg& m = p.sent.front();
        EXPECT_TRUE(m.on);
        EXPECT_EQ(m.pitch, 60);
        // The voice id is a fixed base plus the pitch, so a later off can work out the same id
        // from its own arguments.
        EXPECT_EQ(m.id, 0xF0000000u + 60);
        EXPECT_EQ(m.track, 0u);
        EXPECT_FLOAT_EQ(m.velocity, c.velocity) << c.args.dump();
        EXPECT_EQ(m.hold_frames, c.hold_frames) << c.args.dump();
    }
}

// Through the real live link over a scripted device whose callbacks the
// test runs: what the render core makes of the preview's messages.
struct Heard {
    std::shared_ptr<render::ScriptedHost> audio = std::make_shared<render::ScriptedHost>();
    StudioHost host = testing::memory_host();

    Heard() {
        render::DeviceConfig cfg;
        cfg.channels = 2;
        cfg.sample_rate = 48000;
        cfg.default_buffer_frames = 256;
        audio->devices_script = {{"Scripted Out", cfg, std::nullopt}};
        audio->default_output = 0;
        // Replaces the record state that came with the host, so the live link opens the scripted
        // device. This has to come before the first note.
        host.record = std::make_unique<RecordState>(RecordDevices{audio});
        // Without this flag a preview reports that the host is not configured for audible output
        // and opens no device.
        host.audible = true;
        for (const auto& [name, params] :
             {std::pair<const char*, json>{"track.add", {{"trackId", "keys"}, {"name", "Keys"}}},
              {"device.add", {{"trackId", "keys"}, {"deviceId", "synth"}, {"kind", "synth"}}}}) {
            auto r = host.submit(app_actor(), name, params);
            EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().text());
        }
    }
    json play(const json& args) {
        auto r = host.record->preview_note(host, args);
        EXPECT_TRUE(r.has_value()) << args.dump() << ": " << (r ? "" : r.error().text());
        return r.value_or(json());
    }
    // Every message sent so far reaches the core, then one device callback
    // of `frames` frames; whether each frame sounds.
    std::vector<bool> sounding(std::size_t frames) {
        // Waiting first keeps the result independent of thread timing: a note-on that arrived
        // after the callback had run would be missing from this block.
        live_audio(host)->wait_delivered();
        const std::vector<float> out = audio->run_output(frames);
        // The device has two channels and the samples are interleaved, so frame i is out[2 * i]
        // and out[2 * i + 1]. A frame counts as sounding when either one is not zero.
        EXPECT_EQ(out.size(), frames * 2);
        std::vector<bool> loud(out.size() / 2);
        for (std::size_t i = 0; i < loud.size(); ++i)
            loud[i] = out[2 * i] != 0.0f || out[2 * i + 1] != 0.0f;
        return loud;
    }
};

// The index of the last sounding frame + 1 (0 when none sounds).
std::size_t sound_end(const std::vector<bool>& loud) {
    // Counts down from the size and reads i - 1, so the unsigned index does not wrap below zero.
    // For sounding, sounding, silent it returns 2.
    for (std::size_t i = loud.size(); i > 0; --i)
        if (loud[i - 1]) return i;
    return 0;
}

// The longest run of silent frames from `from` on (a waveform may cross
// zero on a frame, a released voice stays silent).
std::size_t longest_silence(const std::vector<bool>& loud, std::size_t from) {
    std::size_t longest = 0, run = 0;
    // A sounding frame resets the run. Sounding, silent, silent, sounding, silent gives 2; a start
    // at or past the end gives 0.
    for (std::size_t i = from; i < loud.size(); ++i) {
        run = loud[i] ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// Checks three things: the note starts promptly, has no gap while it is held, and stops on the
// exact frame.
TEST(NotePreview, AOneShotSoundsForItsHoldAndIsThenReleased) {
    Heard h;
    const json r = h.play({{"pitch", 69}});
    ASSERT_EQ(r["audible"], true) << r.dump();
    ASSERT_NE(live_audio(h.host), nullptr);
    // The default 350 ms at 48 kHz: the core releases the voice on the
    // 16,800th frame after the note-on; with the transport stopped the track
    // then falls silent at once.
    const auto loud = h.sounding(16800 + 4800);
    EXPECT_TRUE(std::any_of(loud.begin(), loud.begin() + 64, [](bool b) { return b; }))
        << "the note-on was not heard in the first block";
    // The first 64 frames are left out because the start was checked above. Runs under 8 frames
    // are allowed for zero crossings; a voice that dropped out would give a longer one.
    EXPECT_LT(longest_silence(std::vector<bool>(loud.begin(), loud.begin() + 16799), 64), 8u);
    // The 16,800th frame has index 16799 and is already silent, so the last sounding index is
    // 16798 and sound_end returns 16799.
    EXPECT_EQ(sound_end(loud), 16799u);
    // Nothing is left to sound.
    EXPECT_EQ(sound_end(h.sounding(4800)), 0u);
}

TEST(NotePreview, AHeldNoteSoundsUntilItsOff) {
    Heard h;
    ASSERT_EQ(h.play({{"pitch", 60}, {"gate", "on"}})["audible"], true);
    // One second is well past the default hold of 16,800 frames, so sound up to the last frame
    // shows that gate "on" has no timed release.
    const auto held = h.sounding(48000);
    EXPECT_EQ(sound_end(held), 48000u);
    EXPECT_LT(longest_silence(held, 64), 8u);
    // An off for another pitch leaves it sounding.
    ASSERT_EQ(h.play({{"pitch", 61}, {"gate", "off"}})["audible"], true);
    // Pitch 61 gives an id one higher than the held note's, so its off matches no voice here,
    // although the preview still reports it as audible.
    EXPECT_EQ(sound_end(h.sounding(4800)), 4800u);
    ASSERT_EQ(h.play({{"pitch", 60}, {"gate", "off"}})["audible"], true);
    // The off is delivered before the callback starts, so the whole block is silent from its first
    // frame.
    EXPECT_EQ(sound_end(h.sounding(4800)), 0u);
}

TEST(NotePreview, OffFindsTheVoiceItsOnStartedOnThatTrack) {
    Player p;
    p.go_live();
    // The plain track takes index 0 and pushes the instrument to index 1, so a message that merely
    // left the track at 0 would fail the test.
    p.ok("track.add", {{"trackId", "audio"}, {"name", "audio"}});
    p.instrument("keys");
    p.play({{"pitch", 64}, {"gate", "on"}});
    p.play({{"pitch", 64}, {"gate", "off"}});
    ASSERT_EQ(p.sent.size(), 2u);
    // The off names no track, so it has to arrive at the same track index and id as the on. Its
    // hold is 0 because a release has no length.
    EXPECT_EQ(p.sent[1], (LiveNoteMsg{false, 64, 1.0f, 0xF0000000u + 64, 1, 0}));
    EXPECT_EQ(p.sent[0].track, 1u);
}

TEST(NotePreview, ATrackWithoutADeviceIsNotAudibleAndBuffersNothing) {
    Player p;
    p.go_live();
    p.ok("track.add", {{"trackId", "audio"}, {"name", "audio"}});
    // Naming the track is respected even though it cannot sound: the call succeeds with a reason
    // instead of failing or switching to another track.
    const auto r = p.play({{"pitch", 60}, {"trackId", "audio"}});
    EXPECT_EQ(r["audible"], false);
    EXPECT_EQ(r["reason"], "the track has no instrument device");
    EXPECT_TRUE(p.sent.empty());
    EXPECT_FALSE(p.host.performance.has_value());
}

// Buffering does not depend on sound: a host with no output still collects notes that can be kept
// later.
TEST(NotePreview, AHostNeverSetAudibleSaysSoAndStillBuffers) {
    Player p;
    p.instrument("keys");
    const auto r = p.play({{"pitch", 60}});
    EXPECT_EQ(r["audible"], false);
    EXPECT_EQ(r["reason"],
              "this host is not configured for audible output (set_audible_output was never "
              "called), so playing a note does not open a device");
    ASSERT_TRUE(p.host.performance.has_value());
    // A one-shot goes in as a finished note at once, with its end worked out from the hold, so the
    // clock need not be advanced first.
    ASSERT_EQ(p.host.performance->completed.size(), 1u);
    // The default one-shot at 120 BPM.
    EXPECT_EQ(
        p.host.performance->completed[0].end_ticks - p.host.performance->completed[0].start_ticks,
        672u);
    // 1 ms at 30 BPM is 0.48 of a tick at 960 ticks a quarter, yet gives 1, so a note has some
    // length. 350 ms at 120 BPM is 0.7 of a quarter, which is 672 ticks.
    EXPECT_EQ(one_shot_hold_ticks(1, 30.0), 1u);
    EXPECT_EQ(one_shot_hold_ticks(350, 120.0), 672u);
}

TEST(NotePreview, TheFirstNoteMakesAnInstrumentInOneUndoStep) {
    Player p;
    // The journal length before the note is also the index of the first entry the note adds, which
    // has to be the opening of the transaction.
    const auto before = p.host.session.entries().size();
    const auto r = p.play({{"pitch", 60}});
    ASSERT_EQ(p.tracks(), 1u);
    const tc::Track& t = p.host.session.project().tracks[0];
    EXPECT_EQ(t.name, "Instrument 1");
    ASSERT_EQ(t.devices.size(), 1u);
    EXPECT_EQ(t.devices[0].kind, tc::DeviceKind::Synth);
    EXPECT_EQ(r["trackId"], t.id);
    EXPECT_EQ(r["trackIndex"], 0);
    EXPECT_EQ(p.host.auto_instrument_track, t.id);
    const auto& entries = p.host.session.entries();
    ASSERT_GT(entries.size(), before);
    EXPECT_EQ(entries[before].name, "txn.begin");
    EXPECT_EQ(entries[before].params["reason"], "play.firstInstrument");
    EXPECT_EQ(entries[before].actor, (tc::Actor{tc::ActorKind::User, "performance"}));
    // A single undo takes away both the track and its synth because they were made inside one
    // transaction. The host must also forget the remembered track id, which would otherwise name a
    // track that is gone.
    ASSERT_TRUE(p.host.undo(app_actor()).value_or(false));
    EXPECT_EQ(p.tracks(), 0u);
    EXPECT_FALSE(p.host.auto_instrument_track.has_value());
}

// Having a device counts for more than being armed: "keys" wins over an armed track with no
// device. Among tracks with a device the armed one wins, so "lead" is chosen although "keys" comes
// first.
TEST(NotePreview, TheInstrumentRulePrefersATrackWithADevice) {
    Player p;
    p.ok("track.add", {{"trackId", "armed"}, {"name", "armed"}});
    p.ok("track.arm", {{"trackId", "armed"}, {"armed", true}});
    p.instrument("keys");
    EXPECT_EQ(p.play({{"pitch", 60}})["trackId"], "keys");
    p.instrument("lead", true);
    EXPECT_EQ(p.play({{"pitch", 60}})["trackId"], "lead");
}

TEST(NotePreview, OffWithoutAnInstrumentCreatesNothing) {
    Player p;
    const auto r = p.play({{"pitch", 60}, {"gate", "off"}});
    // The whole object is compared, so this also checks that no trackIndex is reported when there
    // is no track.
    EXPECT_EQ(r, (json{{"audible", false},
                       {"reason", "the project has no instrument track"},
                       {"trackId", nullptr},
                       {"pitch", 60},
                       {"gate", "off"}}));
    EXPECT_EQ(p.tracks(), 0u);
}

// While the key that made the instrument is still down, a further note must not bring back what
// the user just undid. Once that key is released, the next note may make an instrument again.
TEST(NotePreview, UndoingTheMadeInstrumentWithAKeyHeldWaitsForThatKey) {
    Player p;
    p.play({{"pitch", 60}, {"gate", "on"}});
    ASSERT_EQ(p.tracks(), 1u);
    ASSERT_TRUE(p.host.undo(app_actor()).value_or(false));
    ASSERT_EQ(p.tracks(), 0u);
    const auto r = p.play({{"pitch", 62}});
    EXPECT_EQ(r["audible"], false);
    EXPECT_TRUE(r["reason"].get<std::string>().starts_with("you just undid the instrument"));
    EXPECT_EQ(r["trackId"], nullptr);
    EXPECT_EQ(p.tracks(), 0u);
    // The off for the held key ends the wait but makes no track itself; only the next note does.
    p.play({{"pitch", 60}, {"gate", "off"}});
    EXPECT_EQ(p.tracks(), 0u);
    const auto again = p.play({{"pitch", 62}});
    ASSERT_EQ(p.tracks(), 1u);
    EXPECT_EQ(again["trackId"], p.host.session.project().tracks[0].id);
}

// A buffer belongs to one track. The two notes on "a" are dropped and the anchor moves to the
// first note on "b", so the notes of two tracks are not mixed in one phrase.
TEST(PlayedNotes, AnotherTrackRestartsTheBuffer) {
    Player p;
    p.instrument("a");
    p.instrument("b");
    p.play({{"pitch", 60}, {"trackId", "a"}});
    p.advance_ms(500);
    p.play({{"pitch", 62}, {"trackId", "a"}});
    p.advance_ms(500);
    p.play({{"pitch", 64}, {"trackId", "b"}});
    ASSERT_TRUE(p.host.performance.has_value());
    EXPECT_EQ(p.host.performance->track_id, "b");
    ASSERT_EQ(p.host.performance->completed.size(), 1u);
    EXPECT_EQ(p.host.performance->completed[0].pitch, 64);
    EXPECT_EQ(p.host.performance->anchor_ticks, p.host.performance->completed[0].start_ticks);
}

TEST(PlayedNotes, HistoryIsTrimmedPastItsBoundaryOnly) {
    // The first note ends at 672; 122880 ticks later is 64.35 s at 120 BPM.
    for (const auto& [ms, kept] : {std::pair{64350, 2u}, std::pair{64351, 1u}}) {
        // 64350 ms is 123552 ticks, exactly 122880 after the first note's end at 672, and that
        // note stays. One millisecond more is about 123554 ticks, past the limit, and only the new
        // note is left.
        Player p;
        p.instrument("keys");
        p.play({{"pitch", 60}});
        p.advance_ms(ms);
        p.play({{"pitch", 62}});
        EXPECT_EQ(p.host.performance->completed.size(), kept) << ms;
    }
}

TEST(PlayedNotes, TheBufferKeepsTheLatest4096Notes) {
    Player p;
    p.instrument("keys");
    // 4100 notes at 10 ms apart take about 41 s, less than the 64 s of history that is kept, so
    // only the limit on the number of notes can remove the extra four.
    for (int i = 0; i < 4100; ++i) {
        p.play({{"pitch", 40 + i % 40}, {"holdMs", 1}});
        p.advance_ms(10);
    }
    ASSERT_EQ(p.host.performance->completed.size(), 4096u);
}

TEST(PlayedNotes, NothingIsBufferedWhileAMidiTakeRecords) {
    Player p;
    p.go_live();
    p.instrument("keys", true);
    p.play({{"pitch", 60}});
    ASSERT_TRUE(p.host.performance.has_value());
    p.ok("record.start", {{"trackId", "keys"}});
    p.play({{"pitch", 62}});
    // The buffer held a note before recording began, so this shows that the old notes go too, not
    // just that new ones are left out.
    EXPECT_FALSE(p.host.performance.has_value());
    // Both notes still reach the engine: recording changes where notes are stored, not whether
    // they are heard.
    EXPECT_EQ(p.sent.size(), 2u);
}

// Keeping: a buffer of notes starting at `earliest` (one quarter long each)
// in a project with clips up to `content_end`.
StudioHost keep_host(std::uint32_t num, std::uint32_t den, std::uint64_t anchor = 0) {
    auto project = default_project("Keep");
    // The anchor shifts the bar grid: with 960 in 4/4, bars start at 960, 4800, 8640 and so on.
    project.phase_anchor_ticks = anchor;
    project.time_sig = tc::TimeSig{num, den};
    return StudioHost(
        tc::Session::with_sink(std::move(project), std::make_unique<tc::MemoryJournal>()));
}

// A phrase far behind the song moves to the first bar line at or after the song's end; one that
// starts close to the end, or before it, stays where it was played.
TEST(PlayedNotes, KeepSnapsAFarPhraseToTheBarAfterTheSong) {
    struct Case {
        std::uint32_t num, den;
        std::uint64_t anchor, content_end, earliest, start;
        bool snapped;
    };
    // A bar is 3840 ticks in 4/4, 2880 in 6/8 and 1680 in 7/16. With the song ending at 7680, a
    // 4/4 phrase at 12000 is 4320 past it, more than a bar, and lands on 7680; one at 11000 is
    // 3320 past and stays. In 6/8 the next bar line is 3 * 2880 = 8640, in 7/16 it is 5 * 1680 =
    // 8400.
    const std::vector<Case> cases = {
        {4, 4, 0, 7680, 12000, 7680, true},   {4, 4, 0, 7680, 11000, 11000, false},
        {4, 4, 0, 7680, 7000, 7000, false},   {6, 8, 0, 7680, 12000, 8640, true},
        {7, 16, 0, 7680, 12000, 8400, true},  {4, 4, 0, 0, 5000, 0, true},
        {4, 4, 960, 7680, 16000, 8640, true}, {4, 4, 960, 0, 5000, 960, true},
    };
    for (const auto& c : cases) {
        Player p(keep_host(c.num, c.den, c.anchor));
        p.instrument("keys");
        p.ok("track.add", {{"trackId", "bed"}, {"name", "bed"}});
        // Rows with a content end of 0 place no clip, so the phrase is measured against an empty
        // song and lands on the first bar line, 0 or the anchor.
        if (c.content_end > 0) {
            p.ok("clip.placeMidi", {{"clipId", "song"},
                                    {"trackId", "bed"},
                                    {"startTicks", 0},
                                    {"lengthTicks", c.content_end}});
        }
        // The buffer is built by hand so that it can start at a chosen tick without running the
        // clock up to it.
        p.host.performance.emplace("keys", c.earliest, false, 0, 120, 1, p.clock.fn());
        p.host.performance->note_on(60, 100, c.earliest);
        p.host.performance->note_off(60, c.earliest + 960);
        p.host.performance->note_on(64, 90, c.earliest + 480);  // still held
        auto r = performance_keep(p.host);
        ASSERT_TRUE(r.has_value()) << r.error().text();
        EXPECT_EQ((*r)["kept"], true);
        EXPECT_EQ((*r)["startTicks"], c.start) << c.num << "/" << c.den << " " << c.earliest;
        EXPECT_EQ((*r)["snapped"], c.snapped);
        // The held note is counted as one of the two, but does not stretch the clip beyond the 960
        // ticks of the finished one.
        EXPECT_EQ((*r)["lengthTicks"], 960);
        EXPECT_EQ((*r)["noteCount"], 2);
        if (c.snapped) {
            // The original position is reported only when the phrase was moved; otherwise it
            // equals startTicks and is left out.
            EXPECT_EQ((*r)["playedAtTicks"], c.earliest);
        } else {
            EXPECT_FALSE(r->contains("playedAtTicks"));
        }
        EXPECT_FALSE(p.host.performance.has_value());
        const auto* clip = p.host.session.project().clip((*r)["clipId"].get<std::string>());
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->start_ticks, c.start);
        ASSERT_EQ(clip->notes.size(), 2u);
        // One undo takes the kept phrase away again.
        ASSERT_TRUE(p.host.undo(app_actor()).value_or(false));
        // Looked up again by id, because the pointer taken above refers to a clip that the undo
        // has removed.
        EXPECT_EQ(p.host.session.project().clip((*r)["clipId"].get<std::string>()), nullptr);
    }
}

TEST(PlayedNotes, DiscardCountsFinishedNotesAndKeepAfterItHasNothing) {
    Player p;
    p.instrument("keys");
    for (int pitch : {60, 62, 64}) {
        p.play({{"pitch", pitch}});
        // 400 ms is longer than the default hold of 350 ms, so the notes do not overlap.
        p.advance_ms(400);
    }
    p.play({{"pitch", 67}, {"gate", "on"}});
    const auto before = p.host.session.entries().size();
    auto d = performance_discard(p.host);
    ASSERT_TRUE(d.has_value());
    // The key at 67 is still down, so it is thrown away with the rest but not included in the
    // count of 3.
    EXPECT_EQ(*d, (json{{"discarded", true}, {"noteCount", 3}, {"trackId", "keys"}}));
    // The buffer is not part of the project, so discarding it adds nothing to the journal and
    // leaves nothing to undo.
    EXPECT_EQ(p.host.session.entries().size(), before);
    auto k = performance_keep(p.host);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(*k,
              (json{{"kept", false}, {"reason", "nothing has been played yet"}, {"noteCount", 0}}));
    // Discarding with no buffer is an ordinary answer and not an error, the same as keeping with
    // none.
    EXPECT_EQ(performance_discard(p.host).value()["discarded"], false);
}

TEST(PlayedNotes, AnOpenMidiTakeRefusesBothAndKeepsEverything) {
    Player p;
    p.instrument("keys", true);
    p.play({{"pitch", 60}});
    p.ok("record.start", {{"trackId", "keys"}});
    // The take owns played notes now; a buffer set aside stays where it is.
    p.host.performance.emplace("keys", 0, false, 0, 120, 1, p.clock.fn());
    p.host.performance->note_on(60, 100, 0);
    p.host.performance->note_off(60, 10);
    p.host.record->midi->note_on(62, 100, 5);
    // A copy of the take's open notes, compared at the end to show that neither refusal closed the
    // held 62.
    const auto take = p.host.record->midi->open;
    auto k = performance_keep(p.host);
    ASSERT_FALSE(k.has_value());
    EXPECT_EQ(k.error().message(),
              "a MIDI take is recording; stop it with record.stop to land that take");
    auto d = performance_discard(p.host);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().message(),
              "a MIDI take is recording; discard that take with record.cancel");
    ASSERT_TRUE(p.host.performance.has_value());
    EXPECT_EQ(p.host.performance->completed.size(), 1u);
    ASSERT_TRUE(p.host.record->midi.has_value());
    EXPECT_EQ(p.host.record->midi->open, take);
}

TEST(PlayedNotes, KeepOnADeletedTrackDropsTheBuffer) {
    Player p;
    p.instrument("keys");
    p.play({{"pitch", 60}});
    p.ok("track.remove", {{"trackId", "keys"}});
    // A missing track gives a normal result with kept false, and the buffer is dropped, since
    // another try could not succeed either.
    auto k = performance_keep(p.host);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(*k, (json{{"kept", false},
                        {"reason", "the track that was played no longer exists"},
                        {"noteCount", 0}}));
    EXPECT_FALSE(p.host.performance.has_value());
}

TEST(PlayedNotes, AFailedLandingHandsTheNotesBackForAnotherTry) {
    Player p;
    p.instrument("keys");
    p.play({{"pitch", 60}});
    const auto notes = p.host.performance->completed;
    // A clip where the phrase would land makes the landing fail.
    p.ok("clip.placeMidi",
         {{"clipId", "block"}, {"trackId", "keys"}, {"startTicks", 100}, {"lengthTicks", 3840}});
    auto failed = performance_keep(p.host);
    ASSERT_FALSE(failed.has_value());
    ASSERT_TRUE(p.host.performance.has_value());
    // The notes must come back unchanged, or a failed keep would lose what was played.
    EXPECT_EQ(p.host.performance->completed, notes);
    EXPECT_EQ(p.host.session.project().track("keys")->clips.size(), 1u);
    // This undo has to remove the blocking clip. It would not if the failed keep had left a step
    // of its own on top, and the second keep would then fail again.
    ASSERT_TRUE(p.host.undo(app_actor()).value_or(false));
    auto kept = performance_keep(p.host);
    ASSERT_TRUE(kept.has_value()) << kept.error().text();
    EXPECT_EQ((*kept)["kept"], true);
    EXPECT_EQ((*kept)["noteCount"], 1);
    EXPECT_EQ((*kept)["startTicks"], 0);
}

}  // namespace
}  // namespace velkor::agent_surface
