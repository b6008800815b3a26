// The read queries wired to a studio host: snapshot roots, transport, meters
// and statistics with and without a live engine, input readouts, waveforms and
// the manifest.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <unistd.h>
#include "velkor/render/scripted_host.hpp"

#include "read_fixtures.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/meters.hpp"
#include "velkor/agent_surface/host/provenance.hpp"
#include "velkor/agent_surface/host/snapshot.hpp"
#include "velkor/agent_surface/host/tile_queries.hpp"
#include "velkor/agent_surface/json_text.hpp"
#include "velkor/render/meters.hpp"
#include "velkor/render/stats.hpp"

namespace {

using namespace velkor::agent_surface;
namespace tc = velkor::timeline_core;
namespace render = velkor::render;
using nlohmann::json;

// The default nlohmann object keeps its keys sorted, so the result is in alphabetical order
// whatever order they were inserted in. Expected lists must be written that way too.
std::vector<std::string> keys_of(const json& obj) {
    std::vector<std::string> out;
    for (const auto& [k, v] : obj.items()) {
        (void)v;
        out.push_back(k);
    }
    return out;
}

StudioHost make_host(tc::Project p = test::project()) {
    // The journal lives in memory, so these hosts touch no package on disk.
    return StudioHost(tc::Session::with_sink(std::move(p), std::make_unique<tc::MemoryJournal>()));
}

// Reports a refused command but does not stop the test, since ASSERT cannot be used in a function
// that returns a value. The caller then gets a null json.
json submit(StudioHost& host, std::string_view name, json params) {
    auto r = host.submit(app_actor(), name, params);
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().text());
    return r ? *r : json();
}

// A running live engine with its own meter and statistics blocks.
class ReadableLive final : public LiveLink, public LiveOutputReadout {
  public:
    ReadableLive() : bank(4) {}
    bool running() const noexcept override { return true; }
    std::optional<std::string> push(const StudioHost&) override { return std::nullopt; }
    void transport(const LiveTransportMsg&) override {}
    void set_metronome(const MetronomeSettings&) override {}
    // Playing and position are read straight from the stats block, so a test moves the transport
    // by writing to block.
    bool playing() const noexcept override { return block.playing.load(); }
    std::uint64_t position_frame() const noexcept override { return block.position_frame.load(); }
    // This pointer and the one below lead into this object, so they are valid only until host.live
    // is replaced.
    const render::EngineStats* stats() const noexcept override { return &block; }
    const render::MeterBank* meters() const noexcept override { return &bank; }
    std::string output_device_name() const override { return "dummy out"; }
    bool output_audible() const override { return false; }

    render::EngineStats block;
    render::MeterBank bank;
};

TEST(HostReads, FullSnapshotRootWithoutLiveEngine) {
    auto host = make_host();
    const auto j = snapshot(host, std::nullopt);
    EXPECT_EQ(keys_of(j), (std::vector<std::string>{"audioInputDevices", "audioInputs", "inputOpen",
                                                    "liveRenderError", "midi", "performance",
                                                    "project", "seq", "stats", "transport"}));
    EXPECT_EQ(j["project"]["trackCount"], 0);
    EXPECT_EQ(j["project"]["clipCount"], 0);
    // With no engine running, the snapshot's statistics must equal the offline form exactly, not a
    // live form filled with zeros.
    EXPECT_EQ(j["stats"], engine_stats_offline(0, 0));
    // Compared as text, so the key order and the explicit nulls are part of what is checked.
    EXPECT_EQ(reply_text(j["transport"]),
              R"({"inputListening":false,"inputOpen":false,"live":false,"loop":null,)"
              R"("metronomeEnabled":false,"playing":false,"positionTicks":0,"recording":false,)"
              R"("recordingTrackId":null})");
    EXPECT_EQ(j["audioInputs"], json::array());
    EXPECT_EQ(j["inputOpen"], false);
    EXPECT_EQ(j["midi"], host.midi->snapshot_json());
    EXPECT_EQ(
        reply_text(j["performance"]),
        R"({"endTicks":null,"keepableNotes":0,"sounding":[],"startTicks":null,"trackId":null})");
}

// Compares the full snapshot with a stored text file, so any change to a key, a value or the
// layout shows up. Everything that goes in has to be the same on each run.
TEST(HostReads, SnapshotGolden) {
    auto p = test::project();
    // A fixed id replaces the generated kind, which would differ on each run and could never match
    // the stored file.
    p.project_id = "01HZX0000000000000000000PJ";
    p.name = "Golden";
    p.tracks.push_back(tc::Track::create("t1", "Vox"));
    p.tracks[0].clips.push_back(test::audio_clip("c1", std::string(64, 'a'), 0, 1920));
    tc::TakeRecord take;
    take.take_id = "tk1";
    take.request_id = "req1";
    take.source_command = "gen.song";
    take.asset_hashes["mix"] = std::string(64, 'a');
    take.status = tc::TakeStatus::Promoted;
    take.promoted_into = "c1";
    p.takes.push_back(take);
    auto host = make_host(std::move(p));
    submit(host, "transport.loop.set", {{"startTicks", 0}, {"endTicks", 3840}});
    submit(host, "transport.play", json::object());
    // The buffer goes into the cache directly, under the hash used by the clip and the take, so no
    // file at that path is needed.
    host.asset_cache[std::string(64, 'a')] = render::AudioBuf::from_samples(
        std::vector<render::Frame2>(48000, {0.0f, 0.0f}), "/pkg/audio/a.wav");
    const auto text = pretty_text(snapshot(host, std::nullopt));

    const std::filesystem::path golden =
        std::filesystem::path(VELKOR_TEST_DATA_DIR) / "snapshot_golden.json";
    // Any value of the variable triggers the rewrite, even "0". The file is closed at the end of
    // this statement and then read back, so a regenerating run compares the text with itself and
    // proves nothing about it.
    if (std::getenv("VELKOR_REGENERATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << golden << " (VELKOR_REGENERATE_GOLDEN=1 writes it)";
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(text, want.str());
}

TEST(HostReads, SinceSeqAnswersUnchangedScopesOrResync) {
    auto host = make_host();
    submit(host, "track.add", {{"trackId", "t1"}, {"name", "One"}});
    const auto seq = host.session.seq();
    // A reader that is up to date and one that claims to be ahead get the same short answer. With
    // one command submitted, seq is 1, so the values tried are 1 and 6.
    for (auto since : {seq, seq + 5}) {
        EXPECT_EQ(reply_text(snapshot(host, since)),
                  R"({"liveRenderError":null,"seq":1,"unchanged":true})");
    }
    const auto changed = snapshot(host, 0);
    ASSERT_TRUE(changed.contains("scopes"));
    EXPECT_FALSE(changed.contains("unchanged"));
    EXPECT_TRUE(changed["project"].is_object());

    // Each rename raises the sequence number, bringing it to 521. A reader still at 0 is then too
    // far behind to be told which scopes changed, and gets the whole state marked as a resync.
    for (int i = 0; i < 520; ++i) {
        submit(host, "track.rename", {{"trackId", "t1"}, {"name", "n" + std::to_string(i)}});
    }
    const auto resync = snapshot(host, 0);
    EXPECT_EQ(resync["resync"], true);
    EXPECT_FALSE(resync.contains("scopes"));
    EXPECT_EQ(resync["project"]["trackCount"], 1);
}

TEST(HostReads, LiveEngineDrivesTransportMetersAndStats) {
    auto host = make_host();
    submit(host, "track.add", {{"trackId", "t1"}, {"name", "One"}});
    // Deliberately unlike the engine's 1920 ticks, so each reading shows whether the position came
    // from the engine or from the host.
    host.position_ticks = 42;
    auto live = std::make_unique<ReadableLive>();
    // Valid only while host.live holds this engine; the swap to IdleLiveLink further down destroys
    // it, and the pointer is not used after that.
    auto* engine = live.get();
    host.live = std::move(live);
    // At 120 BPM one second is two beats, and at 960 ticks a beat that makes 1920.
    engine->block.position_frame = 48000;  // one second at 120 BPM: 1920 ticks
    engine->block.playing = true;
    engine->block.record_render(10000, 256, 48000);
    // A linear peak of 1.0 is full scale, which reads as 0 dB.
    engine->bank.raise_track_peaks(0, 1.0f, 0.0f);

    const auto t = host.transport_json();
    EXPECT_EQ(t["positionTicks"], 1920);
    EXPECT_EQ(t["playing"], true);
    EXPECT_EQ(t["live"], true);

    const auto stats = engine_stats(host);
    EXPECT_EQ(stats["live"], true);
    EXPECT_EQ(stats["deviceName"], "dummy out");
    EXPECT_EQ(stats["audible"], false);
    EXPECT_EQ(stats["callbacks"], 1);
    EXPECT_EQ(stats["seq"], 1);

    auto m = meters(host);
    EXPECT_EQ(m["live"], true);
    EXPECT_EQ(m["tracks"][0]["peakDb"], 0.0);
    EXPECT_TRUE(m["master"]["lufsIntegrated"].is_null());
    // Reading a meter clears its peak, so two readers would take peaks from each other. With
    // nothing raised since, the second reading falls to the floor of -120 dB.
    EXPECT_EQ(meters(host)["tracks"][0]["peakDb"], -120.0);  // the first reading took the peak

    host.live = std::make_unique<IdleLiveLink>();
    // Without a running engine the host's own stored position is used again, untouched by what the
    // engine reported.
    EXPECT_EQ(host.transport_json()["positionTicks"], 42);
    // The sizes pin the offline shape: fields that only a live engine can fill are left out.
    EXPECT_EQ(meters(host)["master"].size(), 2u);
    EXPECT_EQ(engine_stats(host).size(), 7u);
}

TEST(HostReads, RecordStateFeedsInputsAndMeters) {
    auto host = make_host();
    auto scripted = std::make_shared<render::ScriptedHost>();
    render::DeviceConfig mic;
    mic.channels = 2;
    mic.sample_rate = 48000;
    // Copied from mic and then changed, so the two devices differ in both channels and rate and
    // cannot be mixed up unnoticed.
    render::DeviceConfig interface = mic;
    interface.channels = 8;
    interface.sample_rate = 96000;
    scripted->devices_script.resize(2);
    scripted->devices_script[0].name = "Mic A";
    scripted->devices_script[0].input = mic;
    scripted->devices_script[1].name = "Interface";
    scripted->devices_script[1].input = interface;
    // Index 1 is "Interface". Since inputListen names no device, this default decides which one is
    // opened.
    scripted->default_input = 1;
    host.record = std::make_unique<RecordState>(RecordDevices{scripted});
    // Until an input is open the meter entry is null, not a block of silent values.
    EXPECT_TRUE(meters(host)["input"].is_null());
    auto listening = host.record->apply_record(host, "record.inputListen", {{"enabled", true}});
    ASSERT_TRUE(listening.has_value()) << listening.error().text();
    EXPECT_EQ((*listening)["deviceName"], "Interface");
    const auto j = snapshot(host, std::nullopt);
    EXPECT_EQ(j["audioInputs"], (json{"Mic A", "Interface"}));
    EXPECT_EQ(j["audioInputDevices"][1],
              (json{{"inputChannels", 8}, {"name", "Interface"}, {"sampleRate", 96000}}));
    EXPECT_EQ(j["inputOpen"], true);
    EXPECT_EQ(j["transport"]["inputListening"], true);
    // One frame of eight channels, each sample at full scale, which is enough to set the clip
    // latch.
    const std::vector<float> full(8, 1.0f);
    scripted->run_input(full.data(), 1);
    const auto m = meters(host);
    EXPECT_EQ(m["live"], false);
    EXPECT_EQ(m["input"]["deviceName"], "Interface");
    EXPECT_EQ(m["input"]["channelCount"], 8);
    // The latch holds whatever the held peak has decayed to since.
    EXPECT_EQ(m["input"]["clipLatched"], true);
    // Listening feeds the meters but stores nothing, so the captured count stays at 0 even after a
    // frame has come in.
    EXPECT_EQ(m["input"]["capturedFrames"], 0);
    ASSERT_TRUE(host.record->apply_record(host, "record.inputListen", {{"enabled", false}}));
    EXPECT_TRUE(meters(host)["input"].is_null());
}

TEST(HostReads, SnapshotTextNeverThrowsOnStoredText) {
    auto p = test::project();
    // By default nlohmann's dump throws on invalid UTF-8, so a stored name like this one could
    // break each snapshot. The two stray bytes must come out as a single U+FFFD, written below as
    // EF BF BD.
    p.name = "mix \xe2\x82";  // cut in the middle of a three-byte sequence
    auto host = make_host(std::move(p));
    std::string text;
    ASSERT_NO_THROW(text = snapshot_text(host, std::nullopt));
    EXPECT_NE(text.find("\"name\":\"mix \xef\xbf\xbd\""), std::string::npos);
}

// An unknown clip must come back as an error value with a stable code that callers can match on.
TEST(HostReads, WaveformThroughTheHost) {
    auto host = make_host();
    const auto err = waveform(host, "ghost", 0, 0, 16);
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().kind(), StudioErrorKind::Command);
    EXPECT_EQ(err.error().code(), "unknown_clip");
}

TEST(HostReads, ManifestValueAndFileBesideExport) {
    auto host = make_host();
    submit(host, "track.add", {{"trackId", "t1"}, {"name", "One"}});
    submit(host, "clip.placeMidi",
           {{"clipId", "m1"}, {"trackId", "t1"}, {"startTicks", 0}, {"lengthTicks", 960}});
    const auto a = pretty_text(manifest_value(host));
    // Two calls on an unchanged host give the same text, so nothing in the manifest may depend on
    // the time or on the call. The file comparison at the end relies on this.
    EXPECT_EQ(a, pretty_text(manifest_value(host)));
    const auto m = manifest_value(host);
    // One entry for each submitted command: track.add and clip.placeMidi.
    EXPECT_EQ(m["hashChain"]["entryCount"], 2);
    EXPECT_EQ(m["hashChain"]["tipHash"], host.session.tip());
    EXPECT_EQ(m["clips"][0]["origin"], "authored");
    EXPECT_EQ(provenance_brief(host)["summary"], "100% authored");

    // The process id keeps runs at the same time apart, and the removal below clears what an
    // earlier run with the same id may have left.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("velkor_host_manifest_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // Only a JSON true asks for a manifest. The string "yes" is not an error: the call succeeds
    // and reports that no file was written.
    EXPECT_EQ(maybe_write_manifest(host, {{"includeManifest", "yes"}}, dir / "mix.wav").value(),
              std::nullopt);
    // The folder was just removed, so the call also has to create it. The audio file itself never
    // exists; its path only supplies the folder and the stem "mix".
    const auto written = maybe_write_manifest(host, {{"includeManifest", true}}, dir / "mix.wav");
    // Two layers are checked: that the call succeeded, and that it returned a path.
    ASSERT_TRUE(written && *written);
    EXPECT_EQ(**written, (dir / "mix.manifest.json").string());
    std::ifstream in(dir / "mix.manifest.json");
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), a);
    std::filesystem::remove_all(dir);
}

}  // namespace
