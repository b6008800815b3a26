// The record commands over a real host and scripted input devices: the
// device callbacks run on the test thread, the capture and landing threads
// are real, and every check waits on their answers, never on time.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

#include "deliver_fixture.hpp"
#include "record_fixture.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/import.hpp"
#include "velkor/agent_surface/json_text.hpp"
#include "velkor/agent_surface/record/landing.hpp"
#include "velkor/agent_surface/record/record_state.hpp"
#include "velkor/agent_surface/record/takes.hpp"
#include "velkor/media/hash.hpp"
#include "velkor/render/wav.hpp"

namespace velkor::agent_surface {
namespace {

namespace fs = std::filesystem;
namespace tc = velkor::timeline_core;
using nlohmann::json;
using testing::ramp;
using testing::scripted_input;
using testing::TempDir;

// A private temporary folder, so that no other test's files are seen.
struct PrivateTmp {
    // A member is destroyed after the destructor body has run, so TMPDIR is put back while this
    // folder object still exists.
    TempDir dir;
    std::string saved;
    // Tells an unset TMPDIR from one set to an empty string. The first has to be unset again at
    // the end, not set to "".
    bool had = false;
    PrivateTmp() {
        if (const char* v = std::getenv("TMPDIR")) {
            had = true;
            // The value is copied at once, because the pointer from getenv may stop being valid
            // after the setenv that follows.
            saved = v;
        }
        ::setenv("TMPDIR", dir.path.c_str(), 1);
    }
    ~PrivateTmp() {
        if (had)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // Lists just the entries directly in the folder whose names carry the recorder's prefix, so
    // other temporary files don't disturb the checks. An empty result after a landing means that
    // its working file was moved or removed.
    std::vector<fs::path> leftovers() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir.path))
            if (e.path().filename().string().starts_with("velkor-record-")) out.push_back(e.path());
        return out;
    }
};

// A studio host whose record state runs on a scripted audio device. The test and the record state
// share that device, which is how play can feed samples into the stream that a record command has
// opened.
struct Studio {
    std::shared_ptr<render::ScriptedHost> audio;
    StudioHost host;

    explicit Studio(std::shared_ptr<render::ScriptedHost> a = scripted_input(4, 48000),
                    StudioHost h = testing::memory_host())
        : audio(std::move(a)), host(std::move(h)) {
        // The record state is put in after the host has been moved into place, so a host passed in
        // by a test also ends up on the scripted device.
        host.record = std::make_unique<RecordState>(RecordDevices{audio});
    }

    // Sends a command that must succeed. The check is not fatal: on a refusal the test goes on
    // with a null reply, and the command's name and error text are in the failure output.
    json ok(std::string_view name, const json& params = json::object()) {
        auto r = host.submit(app_actor(), name, params);
        EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().text());
        return r ? *r : json();
    }
    StudioError refused(std::string_view name, const json& params = json::object()) {
        auto r = host.submit(app_actor(), name, params);
        EXPECT_FALSE(r.has_value()) << name;
        return r ? StudioError::invalid_argument("accepted") : r.error();
    }
    // Adds an audio track and arms it, since recording needs an armed track. Channel 0 is not
    // sent: a new track is expected to start there, and the capture targets test below checks that
    // it does.
    void audio_track(const std::string& id, std::uint32_t channel = 0) {
        ok("track.add", {{"trackId", id}, {"name", id}});
        ok("track.arm", {{"trackId", id}, {"armed", true}});
        if (channel != 0) ok("track.setInputChannel", {{"trackId", id}, {"channel", channel}});
    }
    // The synth device is what makes this an instrument track, so that record.start on it records
    // MIDI and opens no audio input.
    void instrument_track(const std::string& id) {
        ok("track.add", {{"trackId", id}, {"name", id}});
        ok("device.add", {{"trackId", id}, {"deviceId", "synth1"}, {"kind", "synth"}});
        ok("track.arm", {{"trackId", id}, {"armed", true}});
    }
    // Interleaved frames of the default input's channel count.
    void play(const std::vector<float>& samples, std::size_t channels = 4) {
        // The division gives whole frames, so samples beyond the last full frame are not played.
        // The channel count has to match that of the open stream: a two-channel device needs 2
        // passed here, not the default 4.
        audio->run_input(samples.data(), samples.size() / channels);
    }
    RecordState& rec() { return *host.record; }
};

// Makes interleaved samples in which channels can be told apart. With base 0.1, frame 2 of channel
// 1 is 0.2 + 0.0002 = 0.2002. The small ramp repeats after 97 frames and adds at most 0.0096,
// which is less than the step between channels, so a landing from the wrong channel cannot match.
std::vector<float> tone(std::size_t frames, std::size_t channels, float base) {
    std::vector<float> out;
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            out.push_back(base * float(c + 1) + float(i % 97) * 1e-4f);
    return out;
}

// ---------------------------------------------------------------------------
// The state machine

enum class State { Idle, Listening, RecordingAudio, RecordingMidi };

// Runs one command from a known state for each row, then checks the whole reply and the three
// transport flags. Starting from Idle or Listening is not in the table, because the tests below
// cover those starts with their richer replies.
TEST(RecordState, StatesTimesCommands) {
    const std::string midi_note =
        "MIDI loop-pass stacking is not implemented; notes keep buffering until record.stop";
    // Shared by two rows: opening the input during a MIDI recording must answer just as it does
    // from Idle, since a MIDI recording holds no audio stream.
    const json listen_opened = {{"channels", 4},     {"deviceName", "Scripted In"},
                                {"inputOpen", true}, {"listening", true},
                                {"ok", true},        {"sampleRate", 48000}};
    struct Row {
        State state;
        std::string name;
        json params;
        json expected;  // the whole reply; a string: the refusal's message
        // The transport flags expected after the command, not those of the state it began in.
        bool recording, open, listening;
    };
    const json none = json::object();
    // Two patterns to keep when adding rows. Asking to listen while an input is already open gets
    // a short reply without deviceName, channels or sampleRate, even when another deviceId is
    // named. And an audio recording owns the stream, so inputListen cannot close it, while stop
    // and cancel do. A stream opened for listening outlives a stop or cancel.
    const std::vector<Row> rows = {
        {State::Idle,
         "record.rotate",
         none,
         {{"ok", true}, {"pendingLandings", 0}, {"recording", false}, {"rotated", false}},
         false,
         false,
         false},
        {State::Idle,
         "record.stop",
         none,
         {{"inputOpen", false}, {"landed", false}, {"ok", true}, {"recording", false}},
         false,
         false,
         false},
        {State::Idle,
         "record.cancel",
         none,
         {{"cancelled", false}, {"inputOpen", false}, {"ok", true}, {"recording", false}},
         false,
         false,
         false},
        {State::Idle, "record.inputListen", {{"enabled", true}}, listen_opened, false, true, true},
        {State::Idle,
         "record.inputListen",
         {{"enabled", false}},
         {{"inputOpen", false}, {"listening", false}, {"ok", true}},
         false,
         false,
         false},
        {State::Listening,
         "record.rotate",
         none,
         {{"ok", true}, {"pendingLandings", 0}, {"recording", false}, {"rotated", false}},
         false,
         true,
         true},
        {State::Listening,
         "record.stop",
         none,
         {{"inputOpen", true}, {"landed", false}, {"ok", true}, {"recording", false}},
         false,
         true,
         true},
        {State::Listening,
         "record.cancel",
         none,
         {{"cancelled", false}, {"inputOpen", true}, {"ok", true}, {"recording", false}},
         false,
         true,
         true},
        {State::Listening,
         "record.inputListen",
         {{"enabled", true}, {"deviceId", "Other"}},
         {{"inputOpen", true}, {"listening", true}, {"ok", true}},
         false,
         true,
         true},
        {State::Listening,
         "record.inputListen",
         {{"enabled", false}},
         {{"inputOpen", false}, {"listening", false}, {"ok", true}},
         false,
         false,
         false},
        {State::RecordingAudio,
         "record.start",
         {{"trackId", "a1"}},
         "a recording is already in progress; stop it first",
         true,
         true,
         false},
        {State::RecordingAudio,
         "record.rotate",
         none,
         {{"note", "no audio captured"},
          {"ok", true},
          {"pendingLandings", 0},
          {"recording", true},
          {"rotated", false}},
         true,
         true,
         false},
        {State::RecordingAudio,
         "record.stop",
         none,
         {{"inputOpen", false},
          {"landed", false},
          {"note", "no audio captured"},
          {"ok", true},
          {"recording", false}},
         false,
         false,
         false},
        {State::RecordingAudio,
         "record.cancel",
         none,
         {{"cancelled", true}, {"inputOpen", false}, {"ok", true}, {"recording", false}},
         false,
         false,
         false},
        {State::RecordingAudio,
         "record.inputListen",
         {{"enabled", true}},
         {{"inputOpen", true},
          {"listening", false},
          {"note", "capture already open; meters come from the recording stream"},
          {"ok", true}},
         true,
         true,
         false},
        {State::RecordingAudio,
         "record.inputListen",
         {{"enabled", false}},
         {{"inputOpen", true}, {"listening", false}, {"ok", true}},
         true,
         true,
         false},
        {State::RecordingMidi,
         "record.start",
         {{"trackId", "m1"}},
         "a recording is already in progress; stop it first",
         true,
         false,
         false},
        {State::RecordingMidi,
         "record.rotate",
         none,
         {{"kind", "midi"},
          {"note", midi_note},
          {"ok", true},
          {"recording", true},
          {"rotated", false}},
         true,
         false,
         false},
        {State::RecordingMidi,
         "record.stop",
         none,
         {{"kind", "midi"},
          {"landed", false},
          {"note", "no MIDI captured"},
          {"ok", true},
          {"recording", false}},
         false,
         false,
         false},
        {State::RecordingMidi,
         "record.cancel",
         none,
         {{"cancelled", true}, {"inputOpen", false}, {"ok", true}, {"recording", false}},
         false,
         false,
         false},
        {State::RecordingMidi,
         "record.inputListen",
         {{"enabled", true}},
         listen_opened,
         true,
         true,
         true},
        {State::RecordingMidi,
         "record.inputListen",
         {{"enabled", false}},
         {{"inputOpen", false}, {"listening", false}, {"ok", true}},
         true,
         false,
         false},
    };
    for (const Row& row : rows) {
        // The state is printed as its number: 0 Idle, 1 Listening, 2 RecordingAudio, 3
        // RecordingMidi.
        SCOPED_TRACE(std::to_string(int(row.state)) + " " + row.name + " " + row.params.dump());
        // A new studio for each row, so that no stream or recording is carried over from the row
        // before.
        Studio s;
        s.audio_track("a1");
        s.instrument_track("m1");
        // At most one of these three applies. An Idle row passes through them all and sends its
        // command to an untouched recorder.
        if (row.state == State::Listening) s.ok("record.inputListen", {{"enabled", true}});
        if (row.state == State::RecordingAudio) s.ok("record.start", {{"trackId", "a1"}});
        if (row.state == State::RecordingMidi) s.ok("record.start", {{"trackId", "m1"}});
        // Goes to the host directly instead of through ok or refused, because the row decides
        // which outcome is right.
        auto r = s.host.submit(app_actor(), row.name, row.params);
        if (row.expected.is_string()) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().code(), "invalid_argument");
            EXPECT_EQ(r.error().message(), row.expected.get<std::string>());
        } else {
            ASSERT_TRUE(r.has_value()) << r.error().text();
            // The printed replies are compared whole, so an extra key fails the row just as a
            // missing one does.
            EXPECT_EQ(reply_text(*r), reply_text(row.expected));
        }
        // Read from the transport afterwards, also for refused commands: a refusal must leave the
        // running recording and its stream as they were.
        const json t = s.host.transport_json();
        EXPECT_EQ(t["recording"], row.recording);
        EXPECT_EQ(t["inputOpen"], row.open);
        EXPECT_EQ(t["inputListening"], row.listening);
    }
}

TEST(RecordState, RefusalsAndUnknownNames) {
    Studio s;
    // This track exists but is not armed. The ghost track below does not exist at all, and both
    // get the same refusal.
    s.ok("track.add", {{"trackId", "u1"}, {"name", "u1"}});
    EXPECT_EQ(s.refused("record.start", {{"trackId", "u1"}}).message(),
              "record.start requires an armed track (send track.arm first)");
    EXPECT_EQ(s.refused("record.start", {{"trackId", "ghost"}}).message(),
              "record.start requires an armed track (send track.arm first)");
    // Calls the record state directly to reach its own answer for a name it doesn't handle. The
    // name is used in the journal as the reason of a landing's transaction, but it is not a
    // command.
    auto commit = s.rec().apply_record(s.host, "record.commit", json::object());
    ASSERT_FALSE(commit.has_value());
    EXPECT_EQ(commit.error().message(), "not a record command: record.commit");
    // Also a direct call, so that the missing parameter is judged by the record state itself.
    auto listen = s.rec().apply_record(s.host, "record.inputListen", json::object());
    ASSERT_FALSE(listen.has_value());
    EXPECT_EQ(listen.error().message(), "record.inputListen requires enabled");

    // A device host with no devices. Listening treats this as a normal reply with inputOpen false
    // and a note, while starting a recording is an error, because there would be nothing to
    // capture.
    Studio none(std::make_shared<render::ScriptedHost>());
    auto quiet = none.ok("record.inputListen", {{"enabled", true}});
    EXPECT_EQ(quiet["inputOpen"], false);
    // The note holds the error's full text with its code in brackets. In the refusal of
    // record.start below, the code and the message are checked separately.
    EXPECT_EQ(quiet["note"],
              "no input device: [audio_error] open input stream: no input device available");
    none.audio_track("a1");
    const auto err = none.refused("record.start", {{"trackId", "a1"}});
    EXPECT_EQ(err.code(), "audio_error");
    EXPECT_EQ(err.message(), "open input stream: no input device available");
    // A failed start must not leave a half-open input behind.
    EXPECT_FALSE(none.host.transport_json()["inputOpen"]);
}

// Checks how the requested start and punch-out are settled against the playhead. The capture
// origin is the playhead's position at the start. The tick where the take is to begin may lie
// later, and requests that cannot be met are dropped and reported, not refused.
TEST(RecordState, PunchRuleResults) {
    struct Row {
        bool rolling;
        std::uint64_t position;
        json params;
        std::uint64_t start;
        json punch;
        json ignored;
        json note;
    };
    // With the transport stopped, startTicks wins over the playhead: 500 with a request for 3840
    // starts at 3840. While rolling, startTicks counts only with a punch-out still ahead: at 1000
    // the region 3840 to 7680 is kept, but at 9000 it has passed and both are ignored. A punch-out
    // equal to the start leaves an empty region and is dropped. Negative or fractional ticks act
    // as if absent and are not listed as ignored.
    const std::vector<Row> rows = {
        {false,
         0,
         {{"startTicks", 3840}, {"punchOutTicks", 3840}},
         3840,
         nullptr,
         {"punchOutTicks"},
         "punchOutTicks was ignored because the punch region is behind the capture origin"},
        {true,
         1000,
         {{"startTicks", 3840}},
         1000,
         nullptr,
         {"startTicks"},
         "startTicks is ignored while the transport is rolling"},
        {true,
         9000,
         {{"startTicks", 3840}, {"punchOutTicks", 7680}},
         9000,
         nullptr,
         {"startTicks", "punchOutTicks"},
         "startTicks and punchOutTicks were ignored because the punch region is behind the "
         "rolling playhead"},
        {false,
         500,
         {{"startTicks", 3840}, {"punchOutTicks", 7680}},
         3840,
         7680,
         json::array(),
         nullptr},
        {true,
         1000,
         {{"startTicks", 3840}, {"punchOutTicks", 7680}},
         3840,
         7680,
         json::array(),
         nullptr},
        {false, 700, json::object(), 700, nullptr, json::array(), nullptr},
        {false,
         700,
         {{"startTicks", -5}, {"punchOutTicks", 1.5}},
         700,
         nullptr,
         json::array(),
         nullptr},
    };
    for (const auto& row : rows) {
        // Each row runs on an audio and on an instrument track, because both kinds of recording
        // must settle the punch in the same way.
        for (const char* track : {"a1", "m1"}) {
            SCOPED_TRACE(std::string(track) + " " + row.params.dump());
            Studio s;
            s.audio_track("a1");
            s.instrument_track("m1");
            // The transport fields are set by hand, so the playhead stands at an exact tick and
            // does not move during the test.
            s.host.playing = row.rolling;
            s.host.position_ticks = row.position;
            json params = row.params;
            params["trackId"] = track;
            // Passes the parameters straight to the record state, so that odd values such as -5
            // and 1.5 arrive as written.
            auto r = s.rec().apply_record(s.host, "record.start", params);
            ASSERT_TRUE(r.has_value()) << r.error().text();
            EXPECT_EQ((*r)["startTicks"], row.start);
            EXPECT_EQ((*r)["punchOutTicks"], row.punch);
            EXPECT_EQ((*r)["ignoredParams"], row.ignored);
            EXPECT_EQ((*r)["note"], row.note);
            // The origin stays at the playhead even when the take starts later. Placement needs
            // the distance between the two to trim a rolling capture.
            EXPECT_EQ((*r)["captureOriginTicks"], row.position);
            EXPECT_EQ((*r)["rolling"], row.rolling);
        }
    }
}

// The named track changes places with the first target; the others are not shifted. Starting on C
// turns A, B, C into C, B, A, where moving C to the front would give C, A, B.
TEST(RecordState, TargetsSwapTheNamedTrackFirst) {
    Studio s;
    s.audio_track("A", 0);
    s.audio_track("B", 1);
    s.audio_track("C", 2);
    s.instrument_track("M");  // an instrument track is never an audio target
    const auto r = s.ok("record.start", {{"trackId", "C"}});
    EXPECT_EQ(r["captureTargets"], (json{{{"channel", 2}, {"trackId", "C"}},
                                         {{"channel", 1}, {"trackId", "B"}},
                                         {{"channel", 0}, {"trackId", "A"}}}));
    EXPECT_EQ(r["kind"], "audio");
    EXPECT_EQ(r["deviceName"], "Scripted In");
    EXPECT_EQ(r["channels"], 4);
    // The device runs at 48000, which is also the project's rate, so no resampling is announced.
    EXPECT_EQ(r["rateMismatch"], false);
    EXPECT_EQ(s.host.transport_json()["recordingTrackId"], "C");
}

// A device the person chose that has since gone is refused rather than
// quietly replaced by the default input.
TEST(RecordState, ANamedInputThatIsNotListedIsRefusedAndOpensNothing) {
    auto audio = scripted_input(2, 48000, render::SampleFormat::F32, "Mic");
    render::ScriptedDevice second;
    second.name = "Other";
    // The input must hold a config before its fields can be set through the arrow below.
    second.input = render::DeviceConfig{};
    second.input->channels = 2;
    second.input->sample_rate = 48000;
    audio->devices_script.push_back(second);
    Studio s(audio);
    s.audio_track("a1");
    // Both commands can open a stream from a deviceId, so both have to refuse the missing name.
    for (const char* name : {"record.inputListen", "record.start"}) {
        SCOPED_TRACE(name);
        json params = std::string_view(name) == "record.start"
                          ? json{{"trackId", "a1"}, {"deviceId", "USB Mic (unplugged)"}}
                          : json{{"enabled", true}, {"deviceId", "USB Mic (unplugged)"}};
        const auto err = s.refused(name, params);
        EXPECT_EQ(err.code(), "invalid_argument");
        EXPECT_EQ(err.message(),
                  "input device not found: USB Mic (unplugged) (it is no longer connected)");
        const auto t = s.host.transport_json();
        // Checked after each command: the refusal must come before a stream is opened or a
        // recording begins, and the default input must not have been used instead.
        EXPECT_FALSE(t["inputOpen"]);
        EXPECT_FALSE(t["inputListening"]);
        EXPECT_FALSE(t["recording"]);
    }
    // A listed device and the default still open.
    const auto listed = s.ok("record.inputListen", {{"enabled", true}, {"deviceId", "Other"}});
    EXPECT_EQ(listed["deviceName"], "Other");
    // Listening has to end first. While a stream is open, the next inputListen would keep it, and
    // the default device would not be opened.
    s.ok("record.inputListen", {{"enabled", false}});
    const auto dflt = s.ok("record.inputListen", {{"enabled", true}});
    EXPECT_EQ(dflt["deviceName"], "Mic");
}

// A recording that starts while the input is open takes over that stream, whatever deviceId it is
// given. The reply must then describe the stream in use and not the device asked for.
TEST(RecordState, AReusedListeningInputKeepsItsDevice) {
    auto audio = scripted_input(2, 48000, render::SampleFormat::F32, "Mic");
    render::DeviceConfig other;
    // The second device differs in both channels and rate, so a switch to it would show in three
    // fields of the reply.
    other.channels = 8;
    other.sample_rate = 96000;
    render::ScriptedDevice second;
    second.name = "Other";
    second.input = other;
    audio->devices_script.push_back(second);
    Studio s(audio);
    s.audio_track("a1");
    s.ok("record.inputListen", {{"enabled", true}});
    // Fifty frames of a constant, played before the recording starts. If they leaked into the
    // take, it would have 150 frames and begin with 0.3.
    const std::vector<float> heard(2 * 50, 0.3f);
    s.play(heard, 2);
    const auto r = s.ok("record.start", {{"trackId", "a1"}, {"deviceId", "Other"}});
    EXPECT_EQ(r["deviceName"], "Mic");
    EXPECT_EQ(r["sampleRate"], 48000);
    EXPECT_EQ(r["channels"], 2);
    // The stream now belongs to the recording, so listening is off although the input is still
    // open. Stopping will therefore close it.
    EXPECT_FALSE(s.host.transport_json()["inputListening"]);
    // What was heard while listening is not in the take.
    const auto kept = ramp(100, 2);
    s.play(kept, 2);
    const auto stop = s.ok("record.stop");
    ASSERT_EQ(stop["landed"], true);
    const auto& buf = s.host.asset_cache.at(stop["landings"][0]["assetHash"].get<std::string>());
    ASSERT_EQ(buf->frames.size(), 100u);
    EXPECT_EQ(buf->frames[0][0], kept[0]);
}

// A MIDI recording needs no audio input, so starting one closes a stream left from listening. A
// stream opened afterwards is independent of it and survives the cancel.
TEST(RecordState, MidiStartClosesListeningAndCancelKeepsIt) {
    Studio s;
    s.instrument_track("m1");
    s.ok("record.inputListen", {{"enabled", true}});
    const auto r = s.ok("record.start", {{"trackId", "m1"}});
    EXPECT_EQ(r["inputOpen"], false);
    EXPECT_FALSE(s.host.transport_json()["inputOpen"]);
    s.ok("record.cancel");
    s.ok("record.inputListen", {{"enabled", true}});
    s.audio_track("a1");
    // An audio track is armed as well by now, but the named track decides the kind of recording.
    s.ok("record.start", {{"trackId", "m1"}});
    s.ok("record.inputListen", {{"enabled", true}});
    const auto cancelled = s.ok("record.cancel");
    EXPECT_EQ(cancelled["cancelled"], true);
    EXPECT_EQ(cancelled["inputOpen"], true);  // listening stays
}

// ---------------------------------------------------------------------------
// Placement and landing arithmetic

TEST(RecordPlacement, PunchFitting) {
    // At this tempo a beat of 960 ticks lasts half a second. At 48000 Hz that makes 25 frames a
    // tick, so the 3840 ticks between 3840 and 7680 are 96000 frames, the length that most cases
    // below expect.
    const tc::TempoMap tempo;  // 120 BPM
    // Frame i holds the value i on the left and -i on the right. A value read after placement
    // therefore tells which captured frame ended up there.
    const auto frames = [](std::size_t n) {
        std::vector<render::Frame2> f(n);
        for (std::size_t i = 0; i < n; ++i)
            f[i] = {float(i), -float(i)};
        return f;
    };
    auto cut = frames(100000);
    // The transport is stopped, so capture began at the punch-in and the origin of 0 is not used
    // for trimming. The 100000 frames are just cut at the punch-out.
    apply_record_placement(tempo, 3840, 0, false, true, 7680, 48000, cut);
    EXPECT_EQ(cut.size(), 96000u);
    EXPECT_EQ(cut.back()[0], 95999.0f);

    // A capture that ends before the punch-out is filled with silence: 50000 played frames and
    // then 46000 zeros.
    auto padded = frames(50000);
    apply_record_placement(tempo, 3840, 0, false, true, 7680, 48000, padded);
    ASSERT_EQ(padded.size(), 96000u);
    EXPECT_EQ(padded[49999][0], 49999.0f);
    EXPECT_EQ(padded[50000], (render::Frame2{0.0f, 0.0f}));

    // Rolling from 1920, the capture began 1920 ticks before the punch-in, which is 1920 * 25 =
    // 48000 frames. Of the 152000 left after dropping those, the first 96000 are kept.
    auto early = frames(200000);
    apply_record_placement(tempo, 3840, 1920, true, true, 7680, 48000, early);
    ASSERT_EQ(early.size(), 96000u);
    EXPECT_EQ(early[0][0], 48000.0f);  // the first 48000 frames are dropped

    // The capture began at 5760, halfway into the region, so 48000 silent frames go in front to
    // keep the sound at its time. Captured frame 0 lands at index 48000, and the tail is cut at
    // 96000.
    auto late = frames(100000);
    apply_record_placement(tempo, 3840, 5760, true, true, 7680, 48000, late);
    ASSERT_EQ(late.size(), 96000u);
    EXPECT_EQ(late[47999], (render::Frame2{0.0f, 0.0f}));
    EXPECT_EQ(late[48000][0], 0.0f);
    EXPECT_EQ(late[48001][0], 1.0f);

    // More than 30 minutes of punch region (at 10 Hz to keep it small).
    auto capped = frames(10);
    // The region is 4608000 ticks, or 40 minutes at this tempo, which would be 24000 frames at 10
    // Hz. The limit of 30 minutes leaves 1800 * 10 = 18000, so a far punch-out cannot make the
    // padding grow without bound.
    apply_record_placement(tempo, 0, 0, false, true, 960ull * 2 * 60 * 40, 10, capped);
    EXPECT_EQ(capped.size(), 18000u);

    // Without a punch region the frames stay as captured, even though a punch-out tick and an
    // earlier origin are passed in. This holds for both transport states.
    for (bool rolling : {false, true}) {
        auto untouched = frames(1234);
        apply_record_placement(tempo, 3840, 100, rolling, false, 7680, 48000, untouched);
        EXPECT_EQ(untouched, frames(1234));
    }
    auto gone = frames(40000);
    apply_record_placement(tempo, 3840, 1920, true, true, 7680, 48000, gone);
    EXPECT_EQ(gone.size(), 96000u);  // dropped whole, then padded to the punch length
    EXPECT_EQ(gone[0], (render::Frame2{0.0f, 0.0f}));
}

TEST(RecordPlacement, SpansAfterATempoChangeUseThatTempo) {
    // 120 BPM, then 60 BPM from tick 3840 (bar 2).
    auto tempo = tc::TempoMap::from_segments(
        {{0, *tc::Bpm::from_parts(120, 1)}, {3840, *tc::Bpm::from_parts(60, 1)}});
    ASSERT_TRUE(tempo.has_value());
    // The region holds four beats of one second each: 4 * 48000 = 192000 frames. Using the tempo
    // at tick 0 would give half of that.
    EXPECT_EQ(span_frames(*tempo, 3840, 7680, 48000), 192000u);
    // The 100000 frames have to be padded here. With the opening tempo the region would be 96000
    // frames long and they would be cut instead.
    std::vector<render::Frame2> f(100000, render::Frame2{0.5f, 0.5f});
    apply_record_placement(*tempo, 3840, 0, false, true, 7680, 48000, f);
    EXPECT_EQ(f.size(), 192000u);
    // 96000 frames from tick 3840 are 1920 ticks at 60 BPM, not 3840.
    EXPECT_EQ(recorded_length_ticks(*tempo, 3840, 96000, 48000), 1920u);
    EXPECT_EQ(recorded_length_ticks(*tempo, 0, 96000, 48000), 3840u);
    // A span across the change is measured piece by piece: the first 96000 frames fill 3840 ticks
    // at 120 BPM, and the last 48000 are one beat, or 960 ticks, at 60 BPM.
    EXPECT_EQ(recorded_length_ticks(*tempo, 0, 96000 + 48000, 48000), 3840u + 960u);
}

// A start goes to the nearest bar line, and the exact middle goes up: a 4/4 bar has 3840 ticks, so
// 1919 falls to 0 and 1920 rises to 3840. The second argument is where the bars are counted from:
// 9000 is 7000 past 2000, nearest to two bars, hence 2000 + 7680 = 9680. A 3/4 bar has 2880 ticks,
// so 1500 is already past its middle.
TEST(RecordLanding, SnappingAndLength) {
    EXPECT_EQ(snap_record_start(1919, 0, 4, 4), 0u);
    EXPECT_EQ(snap_record_start(1920, 0, 4, 4), 3840u);
    EXPECT_EQ(snap_record_start(0, 2000, 4, 4), 0u);
    EXPECT_EQ(snap_record_start(9000, 2000, 4, 4), 9680u);
    EXPECT_EQ(snap_record_start(1000, 0, 3, 4), 0u);
    EXPECT_EQ(snap_record_start(1500, 0, 3, 4), 2880u);
    const tc::TempoMap tempo;
    // Ten frames are less than the 25 of one tick. The length is raised to 1, so that a very short
    // recording still has a length. Longer ones are rounded down: 47999 frames give 1919 ticks.
    EXPECT_EQ(recorded_length_ticks(tempo, 0, 10, 48000), 1u);  // shorter than a tick
    EXPECT_EQ(recorded_length_ticks(tempo, 0, 48000, 48000), 1920u);
    EXPECT_EQ(recorded_length_ticks(tempo, 0, 47999, 48000), 1919u);
    EXPECT_EQ(recorded_length_ticks(tempo, 0, 48001, 48000), 1920u);
    // At 44100 Hz a tick is about 22.97 frames, not a whole number, so the rule is checked and not
    // fixed results: the length is the largest whose span fits in the frames. For 1000 frames that
    // is 43 ticks. The counts start at 25 because below one tick the minimum length would break
    // the first bound.
    for (std::uint64_t frames : {25u, 26u, 1000u, 44099u, 96001u}) {
        const auto len = recorded_length_ticks(tempo, 3840, frames, 44100);
        EXPECT_GE(len, 1u);
        EXPECT_LE(span_frames(tempo, 3840, 3840 + len, 44100), frames);
        EXPECT_GT(span_frames(tempo, 3840, 3840 + len + 1, 44100), frames);
    }
}

TEST(RecordLanding, ChannelsTheInputLacksAreSilent) {
    const std::vector<float> two = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};  // the last frame is short
    // The chosen channel is copied to both sides. Five samples on two channels make three frames,
    // and the last has no sample for channel 1, so it is silent but still counted.
    EXPECT_EQ(channel_stereo(two, 2, 1),
              (std::vector<render::Frame2>{{0.2f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.0f}}));
    // A channel the input does not have gives silence of full length, which keeps the take as long
    // as those of the other tracks.
    EXPECT_EQ(channel_stereo(two, 2, 3), (std::vector<render::Frame2>(3, {0.0f, 0.0f})));
    // With zero channels there is no frame count to work out, so the result is empty.
    EXPECT_TRUE(channel_stereo(two, 0, 0).empty());
}

// ---------------------------------------------------------------------------
// Landing into a package

struct PackageStudio {
    // Members are destroyed from the last to the first: the host goes before the folder that holds
    // its package, and TMPDIR is restored after both.
    PrivateTmp tmp;
    TempDir dir;
    fs::path pkg = dir.path / "Rec.vstudio";
    std::unique_ptr<Studio> s;

    explicit PackageStudio(std::shared_ptr<render::ScriptedHost> audio = scripted_input(4, 48000)) {
        auto host = StudioHost::create_at(pkg, "Rec");
        EXPECT_TRUE(host.has_value());
        // The package host is moved into the studio, which then gives it a record state on the
        // scripted device.
        s = std::make_unique<Studio>(std::move(audio), std::move(*host));
    }
};

// Reads a whole file as bytes. One that cannot be opened reads as empty, which is why the caller
// first asserts that the asset exists.
std::vector<std::uint8_t> recorded_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Hashes a file with the b3sum command line tool, as a second opinion that shares no code with the
// hash under test. If the tool is missing or fails, its message is thrown away and the result is
// empty, and the caller takes that as a failure.
std::string b3sum_of(const fs::path& p) {
    std::string cmd = "b3sum --no-names '" + p.string() + "' 2>/dev/null";
    std::FILE* f = ::popen(cmd.c_str(), "r");
    if (!f) return {};
    char buf[128] = {};
    std::string out;
    while (std::fgets(buf, sizeof buf, f))
        out += buf;
    ::pclose(f);
    // The tool ends its output with a newline, which would spoil the comparison with the bare
    // hash.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Follows one recording through to its end: the file in the package, its name and bytes, the
// journal entries, the project, and the undo.
TEST(RecordLanding, StopLandsAnAssetTakeAndClipInOneUndoableTransaction) {
    PackageStudio ps;
    Studio& s = *ps.s;
    s.audio_track("a1", 1);
    const auto started = s.ok("record.start", {{"trackId", "a1"}, {"startTicks", 1919}});
    // The start is reported just as it was asked for. Snapping to a bar happens at the landing, so
    // the reply to record.stop shows 0 instead.
    EXPECT_EQ(started["startTicks"], 1919);
    // Half a second at 48000 Hz, which is one beat or 960 ticks at the default tempo.
    const auto samples = tone(24000, 4, 0.1f);
    s.play(samples);
    // Taken just before the stop, this is also the index of the first entry that the landing adds
    // to the journal.
    const auto before = s.host.session.seq();
    const auto r = s.ok("record.stop");
    ASSERT_EQ(r["landed"], true) << r.dump();
    EXPECT_EQ(r["startTicks"], 0);  // snapped to the bar below
    EXPECT_EQ(r["lengthTicks"], 960);
    const auto& landing = r["landings"][0];
    EXPECT_EQ(landing["channel"], 1);
    EXPECT_EQ(landing["resampled"], false);
    const std::string hash = landing["assetHash"];

    // The asset is the WAV of the channel's stereo frames, named by its hash.
    const fs::path asset = ps.pkg / "audio" / (hash + ".wav");
    ASSERT_TRUE(fs::exists(asset));
    const fs::path mine = ps.dir.path / "mine.wav";
    // The expected file is built here from the samples that were played, so the bytes compared
    // cover the channel choice, the format and the header together.
    ASSERT_TRUE(render::write_wav_f32(mine, channel_stereo(samples, 4, 1), 48000));
    EXPECT_EQ(recorded_bytes(asset), recorded_bytes(mine));
    EXPECT_EQ(media::hash_bytes(recorded_bytes(asset)), hash);
    const auto oracle = b3sum_of(asset);
    // A missing tool fails the test; it does not skip the check.
    ASSERT_FALSE(oracle.empty()) << "b3sum is missing";
    EXPECT_EQ(oracle, hash);
    EXPECT_TRUE(ps.tmp.leftovers().empty());
    for (const auto& e : fs::directory_iterator(ps.pkg / "audio"))
        EXPECT_EQ(e.path().extension(), ".wav") << e.path();  // nothing half-written beside it
    EXPECT_EQ(s.host.asset_cache.at(hash)->sample_rate, 48000u);
    EXPECT_EQ(s.host.asset_cache.at(hash)->frames.size(), 24000u);

    const auto& entries = s.host.session.entries();
    // Four entries and no more: the landing is one transaction with the take and the clip inside
    // it.
    ASSERT_EQ(entries.size(), before + 4);
    const std::vector<std::string> names = {"txn.begin", "gen.landed", "clip.place", "txn.commit"};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& e = entries[before + i];
        EXPECT_EQ(e.name, names[i]);
        // The entries belong to the recorder's own actor, although the app actor sent the stop.
        EXPECT_EQ(e.actor, record_actor());
    }
    EXPECT_EQ(entries[before].params["reason"], "record.commit");
    const auto& landed = entries[before + 1].params;
    EXPECT_EQ(landed["sourceCommand"], "record.commit");
    EXPECT_EQ(landed["engineIdentity"], (json{{"device", "cpu"}, {"model", "coreaudio-input"}}));
    EXPECT_EQ(landed["assetHashes"], (json{{"mix", hash}}));
    EXPECT_EQ(r["seq"], s.host.session.seq());

    const auto& project = s.host.session.project();
    ASSERT_EQ(project.takes.size(), 1u);
    EXPECT_EQ(project.takes[0].take_id, r["takeId"].get<std::string>());
    ASSERT_NE(project.clip(r["clipId"].get<std::string>()), nullptr);

    // One undo takes the clip away; the take stays as the request's completion
    // record (gen.landed is not undoable).
    ASSERT_TRUE(s.host.undo(app_actor()).value_or(false));
    EXPECT_EQ(s.host.session.project().clip(r["clipId"].get<std::string>()), nullptr);
    EXPECT_EQ(s.host.session.project().takes.size(), 1u);
}

// A recorded take in the takes listing, read from the landing's journal
// entries; its audio is kept by a purge while its clip is placed.
TEST(RecordLanding, ARecordedTakeListsAsAnAuditionableRecordTake) {
    PackageStudio ps;
    Studio& s = *ps.s;
    s.audio_track("a1");
    s.ok("record.start", {{"trackId", "a1"}});
    s.play(tone(4800, 4, 0.1f));
    const auto r = s.ok("record.stop");
    ASSERT_EQ(r["landed"], true) << r.dump();
    const std::string hash = r["landings"][0]["assetHash"];
    // Calls the listing directly, with no filter. The later call with auditionableOnly must still
    // find the take, since its audio is there to play.
    const json listed = list_takes(s.host, json::object());
    ASSERT_EQ(listed["takes"].size(), 1u);
    const json& take = listed["takes"][0];
    EXPECT_EQ(take["takeId"], r["takeId"]);
    EXPECT_EQ(take["kind"], "record");
    EXPECT_EQ(take["stem"], "mix");
    EXPECT_EQ(take["auditionable"], true);
    EXPECT_EQ(take["provenance"], false);
    EXPECT_EQ(take["promotedInto"], nullptr);
    EXPECT_EQ(take["assetHashes"], (json{{"mix", hash}}));
    // A recording journals no request of its own: no prompt, no region.
    EXPECT_EQ(take["lineage"], (json{{"sourceCommand", "record.commit"},
                                     {"model", "coreaudio-input"},
                                     {"device", "cpu"}}));
    const auto& entries = s.host.session.entries();
    ASSERT_GE(entries.size(), 3u);
    const std::size_t at = entries.size() - 3;  // gen.landed, clip.place, txn.commit
    ASSERT_EQ(entries[at].name, "gen.landed");
    // The sequence number of a take is the index of its gen.landed entry, which is why the entry
    // is found by counting back from the end.
    EXPECT_EQ(take["createdSeq"], at);
    EXPECT_EQ(take["createdTs"], entries[at].ts);
    EXPECT_EQ(list_takes(s.host, {{"auditionableOnly", true}})["takes"].size(), 1u);

    auto purged = purge_takes(s.host, {{"confirm", true}});
    ASSERT_TRUE(purged.has_value()) << purged.error().text();
    // The take itself is purged from the listing, but its audio is shared with the placed clip.
    // That is why the take's id is reported while no asset is deleted.
    EXPECT_EQ((*purged)["purgedTakeIds"], json::array({r["takeId"]}));
    EXPECT_EQ((*purged)["assetsDeleted"], 0);
    EXPECT_TRUE(fs::exists(ps.pkg / "audio" / (hash + ".wav")));
}

// Each rotate ends a pass and queues its landing while the capture goes on. The passes of a track
// share one request, so they appear as alternative takes of it: the first one gets the clip, and
// later ones are added as takes beside it.
TEST(RecordLanding, LoopPassesOfEveryTargetLandAsCandidatesOfOneRequestPerTrack) {
    PackageStudio ps;
    Studio& s = *ps.s;
    s.audio_track("a1", 0);
    s.audio_track("b1", 1);
    s.ok("record.start", {{"trackId", "a1"}, {"startTicks", 3840}});
    s.play(tone(9600, 4, 0.1f));
    const auto rotated = s.ok("record.rotate");
    EXPECT_EQ(rotated["rotated"], true);
    EXPECT_EQ(rotated["resampled"], false);
    // Another level than in the first pass, so the two passes have different audio and the check
    // of the clip's source can tell them apart.
    s.play(tone(9600, 4, 0.05f));
    const auto stop = s.ok("record.stop");
    ASSERT_EQ(stop["landed"], true) << stop.dump();
    EXPECT_EQ(stop["trackId"], "a1");
    const auto& project = s.host.session.project();
    // Two passes on two tracks.
    ASSERT_EQ(project.takes.size(), 4u);
    // Queued passes land first, in pass order: a1, b1, then the final pass.
    std::map<std::string, std::set<std::string>> requests;
    for (const auto& t : project.takes)
        requests[t.asset_hashes.at("mix")].insert(t.request_id);
    std::set<std::string> ids;
    for (const auto& t : project.takes)
        ids.insert(t.request_id);
    EXPECT_EQ(ids.size(), 2u);  // one request group per track
    EXPECT_EQ(project.track("a1")->clips.size(), 1u);
    EXPECT_EQ(project.track("b1")->clips.size(), 1u);
    EXPECT_EQ(stop["clipId"], "");  // the final pass joined the group: take only
    // The takes come in the order a1, b1, a1, b1, so those two places apart belong to the same
    // track and must share a request.
    EXPECT_EQ(project.takes[0].request_id, project.takes[2].request_id);
    EXPECT_EQ(project.takes[1].request_id, project.takes[3].request_id);
    // The clip still plays the first pass; a later pass does not replace it.
    EXPECT_EQ(project.track("a1")->clips[0].source_id, project.takes[0].asset_hashes.at("mix"));
    EXPECT_TRUE(ps.tmp.leftovers().empty());

    // Once the group's clip is gone, the next recording starts a new group.
    s.ok("clip.remove", {{"clipId", project.track("a1")->clips[0].id}});
    // With b1 disarmed, the next recording lands on a1 alone and adds a single take.
    s.ok("track.arm", {{"trackId", "b1"}, {"armed", false}});
    // The same track and start as before, so the removed clip is what makes the difference: with
    // no clip left to join, the take must open a new request and place a clip.
    s.ok("record.start", {{"trackId", "a1"}, {"startTicks", 3840}});
    s.play(tone(4800, 4, 0.2f));
    const auto again = s.ok("record.stop");
    ASSERT_EQ(again["landed"], true);
    EXPECT_NE(again["clipId"], "");
    EXPECT_EQ(s.host.session.project().takes.size(), 5u);
    EXPECT_FALSE(ids.contains(s.host.session.project().takes.back().request_id));
}

// A host without a package has nowhere to write audio. The landing has to work all the same, with
// the sound held in the asset cache under its hash.
TEST(RecordLanding, WithoutAPackageTheTakeAndClipLandAndNoFileIsWritten) {
    PrivateTmp tmp;
    Studio s;
    s.audio_track("a1");
    s.ok("record.start", {{"trackId", "a1"}});
    s.play(tone(4800, 4, 0.1f));
    const auto r = s.ok("record.stop");
    ASSERT_EQ(r["landed"], true);
    EXPECT_NE(r["clipId"], "");
    EXPECT_EQ(s.host.session.project().takes.size(), 1u);
    EXPECT_TRUE(s.host.asset_cache.contains(r["landings"][0]["assetHash"].get<std::string>()));
    EXPECT_TRUE(tmp.leftovers().empty());
}

TEST(RecordLanding, FailuresLeaveNoTemporaryFileAndNoHalfLanding) {
    PackageStudio ps;
    Studio& s = *ps.s;
    s.audio_track("a1");
    // A copy, not a reference, so that it still shows the old state after the failed landings.
    const auto before = s.host.session.project();
    const std::vector<render::Frame2> frames(4800, render::Frame2{0.1f, 0.1f});

    // The clip cannot be placed: the transaction is rolled back.
    auto ghost = s.rec().land_capture(
        s.host, {"ghost", 0, std::nullopt, frames, 48000, "coreaudio-input", 0, false});
    ASSERT_FALSE(ghost.has_value());
    // Just the tracks are compared. A take is a completion record, which a failed clip placement
    // does not take away.
    EXPECT_EQ(s.host.session.project().tracks, before.tracks);
    // A transaction left open here would hold back later landings.
    EXPECT_FALSE(s.host.session.open_txn().has_value());
    EXPECT_TRUE(ps.tmp.leftovers().empty());

    // The asset folder cannot be made.
    fs::remove_all(ps.pkg / "audio");
    { std::ofstream(ps.pkg / "audio") << "not a folder"; }
    // A plain file now stands where the folder should be, so the folder cannot be created and the
    // copy into the package fails.
    auto copy = s.rec().land_capture(
        s.host, {"a1", 0, std::nullopt, frames, 48000, "coreaudio-input", 0, false});
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(copy.error().code(), "io_error");
    EXPECT_TRUE(ps.tmp.leftovers().empty());
    // Clears the obstacle, so that the next failure can come just from the writer. The different
    // codes, io_error and audio_error, show which step failed.
    fs::remove(ps.pkg / "audio");

    // The writer cannot create its file.
    ::setenv("TMPDIR", (ps.dir.path / "missing").c_str(), 1);
    // TMPDIR now names a folder that does not exist. The fixture puts the old value back at the
    // end, however the test finishes.
    auto written = s.rec().land_capture(
        s.host, {"a1", 0, std::nullopt, frames, 48000, "coreaudio-input", 0, false});
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code(), "audio_error");
    EXPECT_TRUE(written.error().message().starts_with("create ")) << written.error().text();
    EXPECT_EQ(s.host.session.project().tracks, before.tracks);

    // TMPDIR is still broken at this point, so this message also shows that the empty check comes
    // before the writer is tried.
    auto empty = s.rec().land_capture(
        s.host, {"a1", 0, std::nullopt, {}, 48000, "coreaudio-input", 0, false});
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().message(), "recording contains no frames");
    // Queuing refuses an empty capture at once, in its own result. The caller does not have to
    // wait for a worker to report it.
    auto queued = s.rec().queue_record_landing(
        s.host, {"a1", 0, std::nullopt, {}, 48000, "coreaudio-input", 0, false});
    ASSERT_FALSE(queued.has_value());
    EXPECT_EQ(queued.error().message(), "recording contains no frames");
}

// A landing is a transaction of its own and cannot be put inside one the user has open. Both the
// rotated and the final pass must wait, and then land in order as if nothing had been in the way.
TEST(RecordLanding, AnOpenTransactionHoldsEveryPassUntilItCloses) {
    PackageStudio ps;
    Studio& s = *ps.s;
    s.audio_track("a1");
    s.ok("record.start", {{"trackId", "a1"}});
    s.play(tone(4800, 4, 0.1f));
    s.ok("txn.begin", {{"txnId", "user-edit"}});
    s.ok("record.rotate");
    s.play(tone(4800, 4, 0.2f));
    const auto stop = s.ok("record.stop");
    EXPECT_EQ(stop["landed"], false);
    // The rotated pass and the one ended by the stop are both waiting.
    EXPECT_EQ(stop["pendingLandings"], 2);
    EXPECT_EQ(stop["note"], "a transaction is open; the recording lands when it closes");
    EXPECT_TRUE(s.host.session.project().takes.empty());
    s.rec().reap_record_landings(s.host, true);  // still open: nothing lands
    EXPECT_TRUE(s.host.session.project().takes.empty());

    s.ok("txn.commit", {{"txnId", "user-edit"}});
    // The second argument makes the call wait for workers that are still running, so the test can
    // check the project right after it.
    s.rec().reap_record_landings(s.host, true);
    const auto& project = s.host.session.project();
    ASSERT_EQ(project.takes.size(), 2u);
    // The wait does not split the group: both passes still share one request, and one clip is
    // placed.
    EXPECT_EQ(project.takes[0].request_id, project.takes[1].request_id);
    EXPECT_EQ(project.track("a1")->clips.size(), 1u);
    // In pass order: the clip holds the first pass.
    EXPECT_EQ(project.track("a1")->clips[0].source_id, project.takes[0].asset_hashes.at("mix"));
    const auto first = channel_stereo(tone(4800, 4, 0.1f), 4, 0);
    EXPECT_EQ(s.host.asset_cache.at(project.takes[0].asset_hashes.at("mix"))->frames, first);
}

TEST(RecordLanding, AFailedBackgroundLandingIsReportedNextTime) {
    PackageStudio ps;
    Studio& s = *ps.s;
    s.audio_track("a1");
    s.audio_track("b1", 1);
    // b1 already holds a clip where the take would land.
    std::vector<render::Frame2> other(96000, render::Frame2{0.3f, 0.3f});
    // The clip placed next needs an existing asset. Its 96000 frames are 3840 ticks at the default
    // tempo, the length that the clip is given.
    auto hash = ingest_asset(s.host, other);
    ASSERT_TRUE(hash.has_value());
    s.ok("clip.place", {{"clipId", "held"},
                        {"trackId", "b1"},
                        {"assetHash", *hash},
                        {"startTicks", 0},
                        {"lengthTicks", 3840}});
    s.ok("record.start", {{"trackId", "a1"}});
    s.play(tone(4800, 4, 0.1f));
    s.ok("record.rotate");
    s.play(tone(4800, 4, 0.2f));
    ::testing::internal::CaptureStderr();
    const auto stop = s.ok("record.stop");
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Both of b1's passes fail; a1's land, and the stop says what was lost.
    ASSERT_EQ(stop["landed"], true) << stop.dump();
    // Just the rotated pass is listed here. The failure of the final pass is in that track's own
    // entry under landings, so each lost pass is reported once.
    ASSERT_EQ(stop["failedLandings"].size(), 1u) << stop.dump();
    EXPECT_NE(err.find("record landing failed"), std::string::npos);
    ASSERT_EQ(stop["landings"].size(), 2u);
    EXPECT_EQ(stop["landings"][0]["trackId"], "a1");
    // The stop counts as landed because the named track succeeded. A caller has to look at each
    // entry for an error to learn about the others.
    EXPECT_TRUE(stop["landings"][0].contains("takeId"));
    EXPECT_EQ(stop["landings"][1]["trackId"], "b1");
    EXPECT_TRUE(stop["landings"][1].contains("error"));
    // b1 keeps only the clip it had; its takes stay as completion records.
    ASSERT_EQ(s.host.session.project().track("b1")->clips.size(), 1u);
    EXPECT_EQ(s.host.session.project().track("b1")->clips[0].id, "held");
    EXPECT_EQ(s.host.session.project().track("a1")->clips.size(), 1u);
    EXPECT_FALSE(s.host.session.open_txn().has_value());
}

TEST(RecordLanding, WorkersFinishingInReverseStillCommitInPassOrder) {
    PackageStudio ps;
    Studio& s = *ps.s;
    s.audio_track("a1");
    std::mutex mu;
    std::condition_variable cv;
    bool first_may_go = false;
    // The hook runs on the landing worker and is given the pass number, counted from 0. Holding
    // pass 0 here forces the order that the test needs.
    s.rec().before_landing_work = [&](std::uint64_t pass) {
        if (pass != 0) return;
        std::unique_lock lock(mu);
        // The flag is checked before waiting, so a notify that comes before the worker gets here
        // is not lost.
        cv.wait(lock, [&] { return first_may_go; });
    };
    // Let the first worker go even when a check below fails.
    struct Release {
        std::mutex& mu;
        std::condition_variable& cv;
        bool& flag;
        // Declared after the studio, this object is destroyed first. When an assertion leaves the
        // test early, the blocked worker is therefore let go before the host that owns it is torn
        // down.
        ~Release() {
            {
                std::lock_guard lock(mu);
                flag = true;
            }
            cv.notify_all();
        }
    } release{mu, cv, first_may_go};
    s.ok("record.start", {{"trackId", "a1"}});
    const auto one = tone(4800, 4, 0.1f);
    // Half the length of the first pass, so swapped takes would differ in size as well as in
    // level.
    const auto two = tone(2400, 4, 0.2f);
    s.play(one);
    s.ok("record.rotate");
    s.play(two);
    s.ok("record.rotate");
    ASSERT_EQ(s.rec().pending.size(), 2u);
    // Waits for the second worker's result while the first is held, so the reverse order is
    // certain and does not depend on timing.
    s.rec().pending[1].result.wait();  // the second pass is ready first
    // With false the call does not wait. It finds the first pass unfinished and must stop there,
    // without passing over it to the second, which is ready.
    s.rec().reap_record_landings(s.host, false);
    EXPECT_TRUE(s.host.session.project().takes.empty());  // it waits behind the first
    {
        std::lock_guard lock(mu);
        first_may_go = true;
    }
    cv.notify_all();
    // With true it waits for both workers, so the gate has to be open before this call or it would
    // not return.
    s.rec().reap_record_landings(s.host, true);
    const auto& takes = s.host.session.project().takes;
    ASSERT_EQ(takes.size(), 2u);
    EXPECT_EQ(s.host.asset_cache.at(takes[0].asset_hashes.at("mix"))->frames,
              channel_stereo(one, 4, 0));
    EXPECT_EQ(s.host.asset_cache.at(takes[1].asset_hashes.at("mix"))->frames,
              channel_stereo(two, 4, 0));
    // Rotating does not end a recording, so one is still running here with an empty pass.
    s.ok("record.cancel");
}

// ---------------------------------------------------------------------------
// Stopping

TEST(RecordStop, TwiceAndWhileListening) {
    Studio s;
    s.audio_track("a1");
    s.ok("record.start", {{"trackId", "a1"}});
    s.play(tone(480, 4, 0.1f));
    EXPECT_EQ(s.ok("record.stop")["landed"], true);
    EXPECT_EQ(s.ok("record.stop"),
              (json{{"inputOpen", false}, {"landed", false}, {"ok", true}, {"recording", false}}));
    s.ok("record.inputListen", {{"enabled", true}});
    const auto listening = s.ok("record.stop");
    EXPECT_EQ(listening["landed"], false);
    EXPECT_EQ(listening["inputOpen"], true);
    EXPECT_TRUE(s.host.transport_json()["inputListening"]);
}

// Both armed tracks capture from one stream, each taking its own channel. The landings follow the
// swapped target order, not the order in which the tracks were added.
TEST(RecordStop, TwoTracksLandTheNamedOneFirst) {
    Studio s;
    s.audio_track("a1", 0);
    s.audio_track("b1", 1);
    s.ok("record.start", {{"trackId", "b1"}});
    const auto samples = tone(4800, 4, 0.1f);
    s.play(samples);
    const auto r = s.ok("record.stop");
    ASSERT_EQ(r["landings"].size(), 2u);
    EXPECT_EQ(r["landings"][0]["trackId"], "b1");
    EXPECT_EQ(r["landings"][0]["channel"], 1);
    EXPECT_EQ(r["landings"][1]["trackId"], "a1");
    // The ids at the top of the reply repeat those of the first landing, which is the named
    // track's.
    EXPECT_EQ(r["takeId"], r["landings"][0]["takeId"]);
    EXPECT_EQ(r["clipId"], r["landings"][0]["clipId"]);
    EXPECT_EQ(s.host.asset_cache.at(r["landings"][0]["assetHash"])->frames,
              channel_stereo(samples, 4, 1));
    EXPECT_EQ(s.host.asset_cache.at(r["landings"][1]["assetHash"])->frames,
              channel_stereo(samples, 4, 0));
}

TEST(RecordStop, A44100DeviceIsResampledToTheProjectRate) {
    Studio s(scripted_input(4, 44100));
    s.audio_track("a1");
    s.audio_track("b1", 1);
    const auto started = s.ok("record.start", {{"trackId", "a1"}});
    // A device at another rate is accepted and flagged. The capture stays at the device's rate
    // until it lands.
    EXPECT_EQ(started["rateMismatch"], true);
    EXPECT_EQ(started["sampleRate"], 44100);
    EXPECT_EQ(started["projectSampleRate"], 48000);
    // One second of sound at the device's rate, which should become about 48000 frames.
    s.play(tone(44100, 4, 0.1f));
    const auto r = s.ok("record.stop");
    EXPECT_EQ(r["resampled"], true);
    for (const auto& l : r["landings"]) {
        EXPECT_EQ(l["deviceSampleRate"], 44100);
        EXPECT_EQ(l["landedSampleRate"], 48000);
        EXPECT_EQ(l["resampled"], true);
        const auto& buf = s.host.asset_cache.at(l["assetHash"].get<std::string>());
        EXPECT_EQ(buf->sample_rate, 48000u);
        // Two frames either way are allowed, since a resampler may differ slightly at the ends.
        EXPECT_NEAR(double(buf->frames.size()), 48000.0, 2.0);
    }
}

// The input was opened with two channels before the recording began and is reused as it is. The
// track that asks for channel 3 gets silence, and neither the start nor the landing is refused.
TEST(RecordStop, AChannelBeyondAReusedListeningStreamIsSilent) {
    Studio s(scripted_input(2, 48000));
    s.audio_track("a1", 0);
    s.audio_track("c1", 3);
    s.ok("record.inputListen", {{"enabled", true}});
    s.ok("record.start", {{"trackId", "a1"}});
    const std::vector<float> loud(2 * 960, 0.7f);
    // The device has two channels here, so the default of four would halve the frame count.
    s.play(loud, 2);
    const auto r = s.ok("record.stop");
    ASSERT_EQ(r["landings"].size(), 2u);
    const auto& far = s.host.asset_cache.at(r["landings"][1]["assetHash"].get<std::string>());
    // The silent take is as long as the one with sound, so the tracks stay aligned.
    ASSERT_EQ(far->frames.size(), 960u);
    for (const auto& f : far->frames)
        ASSERT_EQ(f, (render::Frame2{0.0f, 0.0f}));
    EXPECT_EQ(s.host.asset_cache.at(r["landings"][0]["assetHash"].get<std::string>())->frames[5],
              (render::Frame2{0.7f, 0.7f}));
}

// ---------------------------------------------------------------------------
// MIDI

struct RecordClock {
    // Time that moves just when a test moves it. It is held by a shared pointer so that a change
    // made here is seen by the function already given to the recorder.
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>();
    MonoClock fn() const {
        // The function holds its own share of the time point and not a pointer to this object, so
        // it stays valid when the clock is destroyed before the studio.
        return [now = now] { return *now; };
    }
};

TEST(RecordMidi, PlayedNotesLandAsOneMidiClip) {
    Studio s;
    s.instrument_track("m1");
    RecordClock clock;
    // Set before the recording starts, so that the start and the notes are timed by the same
    // clock.
    s.rec().mono_clock = clock.fn();
    s.host.position_ticks = 3840;
    s.ok("record.start", {{"trackId", "m1"}});
    // The arguments are pitch, velocity and whether the key goes down. Half a second later the key
    // is released, which is one beat or 960 ticks.
    s.rec().midi_record_event(s.host, 60, 100, true);
    *clock.now += std::chrono::milliseconds(500);
    s.rec().midi_record_event(s.host, 60, 0, false);
    // This note starts at tick 960 of the recording. The stop closes it one second later, so it
    // lasts 1920 ticks and the clip is 2880 long.
    s.rec().midi_record_event(s.host, 64, 90, true);  // still held at the stop
    *clock.now += std::chrono::seconds(1);
    const auto before = s.host.session.seq();
    const auto r = s.ok("record.stop");
    ASSERT_EQ(r["landed"], true) << r.dump();
    EXPECT_EQ(r["recording"], false);
    EXPECT_EQ(r["noteCount"], 2);
    // The start is the playhead's position, which lies on a bar line.
    EXPECT_EQ(r["startTicks"], 3840);
    EXPECT_EQ(r["lengthTicks"], 960 + 1920);
    const auto* clip = s.host.session.project().clip(r["clipId"].get<std::string>());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->kind, tc::ClipKind::Midi);
    ASSERT_EQ(clip->notes.size(), 2u);
    const auto& entries = s.host.session.entries();
    // Four entries in all, so the two notes do not take a note.add each.
    ASSERT_EQ(entries.size(), before + 4);
    EXPECT_EQ(entries[before].name, "txn.begin");
    EXPECT_EQ(entries[before].params["reason"], "record.midi");
    EXPECT_EQ(entries[before].actor, (tc::Actor{tc::ActorKind::User, "record"}));
    EXPECT_EQ(entries[before + 1].name, "clip.placeMidi");
    EXPECT_EQ(entries[before + 2].name, "note.add");
    // One undo removes the clip together with its notes, because they were landed in one
    // transaction.
    ASSERT_TRUE(s.host.undo(app_actor()).value_or(false));
    EXPECT_EQ(s.host.session.project().clip(r["clipId"].get<std::string>()), nullptr);
}

TEST(RecordMidi, PunchOutClosesHeldNotesThereAndAReusedClipTakesTheNotes) {
    Studio s;
    s.instrument_track("m1");
    s.ok("clip.placeMidi",
         {{"clipId", "mine"}, {"trackId", "m1"}, {"startTicks", 0}, {"lengthTicks", 3840}});
    RecordClock clock;
    s.rec().mono_clock = clock.fn();
    // The punch region lies inside the clip that is already on the track, so the landing adds its
    // notes there and creates no second clip.
    s.ok("record.start", {{"trackId", "m1"}, {"startTicks", 0}, {"punchOutTicks", 1920}});
    // Pressed at the start and not released. Five seconds would be 9600 ticks, but the note must
    // end at the punch-out, 1920.
    s.rec().midi_record_event(s.host, 62, 80, true);
    *clock.now += std::chrono::seconds(5);
    const auto r = s.ok("record.stop");
    ASSERT_EQ(r["landed"], true);
    EXPECT_EQ(r["clipId"], "mine");
    const auto* clip = s.host.session.project().clip("mine");
    ASSERT_EQ(clip->notes.size(), 1u);
    EXPECT_EQ(clip->notes[0].lengthTicks, 1920u);
}

TEST(RecordMidi, AnUnknownTrackAbortsCleanly) {
    Studio s;
    const auto before = s.host.session.project();
    // A capture built by hand for a track that the project doesn't have. Through record.start this
    // would be refused before it got here.
    MidiCapture capture("ghost", 0, false, 0, 120, 1);
    capture.note_on(60, 100, 0);
    // Closes the note, so the capture holds something to land and the failure comes from placing
    // the clip, not from the path for an empty capture.
    capture.close_all_at(480);
    auto r = land_midi_capture(s.host, capture, "ghost", 0, "record");
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(s.host.session.open_txn().has_value());
    // The whole project is compared here: a MIDI landing makes no take, so a failed one leaves
    // nothing behind.
    EXPECT_EQ(s.host.session.project(), before);
    auto empty =
        land_midi_capture(s.host, MidiCapture("m1", 0, false, 0, 120, 1), "m1", 0, "record");
    // An empty capture is a success with landed false. The track m1 doesn't exist in this studio
    // either, which shows that the empty check comes before the project is touched.
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, (json{{"kind", "midi"},
                            {"landed", false},
                            {"note", "no MIDI captured"},
                            {"noteCount", 0},
                            {"ok", true}}));
}

// ---------------------------------------------------------------------------
// Project switch

TEST(RecordState, AProjectSwitchLandsTheRecordingInTheOutgoingProject) {
    PackageStudio ps;
    Studio& s = *ps.s;
    s.audio_track("a1");
    s.ok("record.start", {{"trackId", "a1"}});
    s.play(tone(4800, 4, 0.1f));
    // One pass is now in the queue and the next is still being captured, so the switch has to deal
    // with both.
    s.ok("record.rotate");
    s.play(tone(4800, 4, 0.2f));
    s.host.replace_with(testing::memory_host());
    EXPECT_FALSE(s.host.transport_json()["recording"]);
    // A pass left in the queue would land in the new project instead of the one it was recorded
    // for.
    EXPECT_TRUE(s.rec().pending.empty());
    s.host.replace_with(testing::memory_host());  // lets the package go
    auto reopened = StudioHost::open_package(ps.pkg);
    ASSERT_TRUE(reopened.has_value()) << reopened.error().text();
    // Read back from disk, so the takes were not just in memory: one from the queued pass and one
    // from the pass that was still running.
    EXPECT_EQ(reopened->session.project().takes.size(), 2u);
}

}  // namespace
}  // namespace velkor::agent_surface
