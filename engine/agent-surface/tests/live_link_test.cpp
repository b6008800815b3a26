/*
 * Drives the live audio link without sound hardware: commands go into a StudioHost, the link turns
 * them into new sessions or parameter changes, and the test pulls blocks from a scripted device
 * and checks the samples. The first tests share LiveRig, where a block is rendered after pending
 * commands have been delivered, so results do not depend on thread timing. The count from
 * sessions_sent() tells a recompile from a plain mix change. Later tests build projects with
 * stretched clips directly, to check the warp overlay, its cache and offline rendering, and the
 * last one holds the stretcher behind a gate to look at the link in mid-job.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <span>

#include "velkor/agent_surface/host/export.hpp"
#include "velkor/agent_surface/host/live_link.hpp"
#include "velkor/render/scripted_host.hpp"
#include "velkor/render/stats.hpp"

namespace velkor::agent_surface {
namespace {

namespace tc = velkor::timeline_core;
namespace vr = velkor::render;
using nlohmann::json;

const std::string kLinkHash(64, 'a');
const std::string kOtherHash(64, 'b');
// Ten seconds at 48 kHz, longer than the eight-second clip LiveRig places, so that clip does not
// run out of source samples.
constexpr std::size_t kAssetFrames = 480000;

std::shared_ptr<vr::ScriptedHost> scripted_output() {
    auto h = std::make_shared<vr::ScriptedHost>();
    vr::DeviceConfig cfg;
    cfg.channels = 2;
    cfg.sample_rate = 48000;
    cfg.default_buffer_frames = 128;
    h->devices_script = {{"Scripted Out", cfg, std::nullopt}};
    h->default_output = 0;
    return h;
}

// A host with one track playing a constant 0.5 from tick 0 for eight seconds,
// and a scripted device whose callbacks the test drives.
struct LiveRig {
    std::shared_ptr<vr::ScriptedHost> audio = scripted_output();
    StudioHost host{
        tc::Session::with_sink(default_project("Live"), std::make_unique<tc::MemoryJournal>())};
    LiveStartOptions options;

    // The buffer is cached under the same hash the clip names, and the track is submitted before
    // the clip that refers to it. Nothing is started here, so a test can still change the options,
    // the device script or the project before its first start.
    LiveRig() {
        options.audio_host = audio;
        host.audible = true;
        host.asset_cache[kLinkHash] = vr::AudioBuf::from_samples(
            std::vector<vr::Frame2>(kAssetFrames, vr::Frame2{0.5f, 0.5f}), "dc");
        submit("track.add", {{"trackId", "t1"}, {"name", "One"}});
        // A beat is 960 ticks, which is 24000 frames in this project, so 960 * 16 ticks come to
        // 384000 frames, or eight seconds.
        submit("clip.place", {{"clipId", "c1"},
                              {"trackId", "t1"},
                              {"assetHash", kLinkHash},
                              {"startTicks", 0},
                              {"lengthTicks", 960 * 16}});
    }

    // A refused command is recorded as a test failure and yields a null json, so the test carries
    // on. A failed live compile is different: the command itself succeeds and the reply carries
    // the text in "liveRenderError".
    json submit(std::string_view name, const json& params) {
        auto r = host.submit(app_actor(), name, params);
        EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().text());
        return r.value_or(json());
    }
    json start() {
        auto r = start_live(host, options);
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
        return r.value_or(json());
    }
    // Looks the link up on each call, since a stop and start gives the host a new engine. Call it
    // only after a successful start.
    LiveAudioLink& link() { return *live_audio(host); }
    // Every command sent so far reaches the engine, then one device callback.
    std::vector<float> render(std::size_t frames) {
        // Without this wait the callback could run before a submitted change has reached the
        // engine, and the block would still show the old state.
        link().wait_delivered();
        return audio->run_output(frames);
    }
    std::uint64_t position() const { return host.live->position_frame(); }
};

// Smallest left-channel magnitude in an interleaved stereo buffer, hence the step of two. One
// silent frame anywhere pulls the result to 0, which is how a dropout is found. An empty buffer
// gives 1e9.
float min_abs_left(const std::vector<float>& buf) {
    float m = 1e9f;
    for (std::size_t i = 0; i < buf.size(); i += 2)
        m = std::min(m, std::fabs(buf[i]));
    return m;
}

// A second start has to return the same report, keep the same link object and send no further
// session. The unchanged generation and address together show that the running engine was reused
// and not rebuilt. After the stop the report shrinks to two fields and the device stream is
// closed.
TEST(LiveLink, StartReportsTheDeviceAndSecondStartStartsNothing) {
    LiveRig rig;
    const json info = rig.start();
    EXPECT_EQ(info, (json{{"ok", true},
                          {"live", true},
                          {"deviceName", "Scripted Out"},
                          {"deviceSampleRate", 48000},
                          {"configuredRate", 48000},
                          {"channels", 2},
                          {"audible", true},
                          {"generation", 1}}));
    EXPECT_EQ(rig.link().track_slots(), kMinLiveTracks);
    EXPECT_EQ(rig.link().sessions_sent(), 1u);
    const LiveAudioLink* first = &rig.link();

    EXPECT_EQ(rig.start(), info);
    EXPECT_EQ(&rig.link(), first);
    EXPECT_EQ(rig.link().sessions_sent(), 1u);

    stop_live(rig.host);
    EXPECT_EQ(live_info_json(rig.host), (json{{"ok", true}, {"live", false}}));
    EXPECT_FALSE(rig.audio->last_output()->alive);
}

TEST(LiveLink, MixChangeGoesThroughTheParameterBlockAndSoundContinues) {
    LiveRig rig;
    rig.start();
    rig.submit("transport.play", json::object());
    const auto before = rig.render(4096);
    // The samples are interleaved, so size() - 2 is the left sample of the last frame. Reading the
    // end of a long block gives the settled level, not one from the start of playback.
    const float level = before[before.size() - 2];
    ASSERT_GT(level, 0.1f);
    ASSERT_EQ(rig.link().sessions_sent(), 1u);

    // -6.0206 dB is a factor of 0.5, so the settled output should come out at half of the level
    // measured before.
    const json reply = rig.submit("mix.gain", {{"trackId", "t1"}, {"gainDb", -6.0206}});
    EXPECT_EQ(reply["liveRenderError"], nullptr);
    EXPECT_EQ(rig.link().sessions_sent(), 1u);  // no new session for a mix change
    EXPECT_NEAR(rig.link().params()->track_gain_db(0), -6.0206f, 1e-4f);

    const auto after = rig.render(4096);
    // The level moves from 1.0 to 0.5 times the old one, so every sample should stay above 0.4
    // times it. A restart or gap would put zeros in the block and fail here.
    EXPECT_GT(min_abs_left(after), 0.4f * level);  // no gap at the change
    EXPECT_NEAR(after[after.size() - 2], 0.5f * level, 0.01f * level);

    rig.submit("track.mute", {{"trackId", "t1"}, {"muted", true}});
    EXPECT_EQ(rig.link().sessions_sent(), 1u);
    const auto muted = rig.render(4096);
    // Only the last frame has to be silent, which leaves the mute room to fade within the block.
    EXPECT_NEAR(muted[muted.size() - 2], 0.0f, 1e-6f);

    // A structural change does compile and install.
    rig.submit("track.add", {{"trackId", "t2"}, {"name", "Two"}});
    EXPECT_EQ(rig.link().sessions_sent(), 2u);
}

// The project accepts the clip although its source is not in the asset cache, so project and
// engine differ after this command. The error goes into the reply, no session is sent and the old
// one keeps sounding at the same level.
TEST(LiveLink, RefusedCompileKeepsThePreviousSessionPlaying) {
    LiveRig rig;
    rig.start();
    rig.submit("transport.play", json::object());
    const float level = rig.render(2048).back();
    ASSERT_GT(level, 0.1f);

    const json reply = rig.submit("clip.place", {{"clipId", "c2"},
                                                 {"trackId", "t1"},
                                                 {"assetHash", kOtherHash},
                                                 {"startTicks", 960 * 16},
                                                 {"lengthTicks", 960}});
    EXPECT_EQ(reply["liveRenderError"],
              "[audio_error] clip c2 references unloaded source " + kOtherHash);
    EXPECT_EQ(rig.link().sessions_sent(), 1u);
    EXPECT_NEAR(rig.render(2048).back(), level, 1e-4f);

    // The next push compiles afresh (the refused state is not taken as installed).
    rig.host.asset_cache[kOtherHash] = rig.host.asset_cache[kLinkHash];
    // A pan change alone would normally travel as a parameter. Here the last compile was refused,
    // so the push has to compile the whole project, now with the source present, and the session
    // count goes from 1 to 2.
    EXPECT_EQ(rig.submit("mix.pan", {{"trackId", "t1"}, {"pan", 0.0}})["liveRenderError"], nullptr);
    EXPECT_EQ(rig.link().sessions_sent(), 2u);
}

// Transport commands given while no engine runs must be picked up by the next start. The first
// half covers a playing transport with a loop, the second a stopped one at a new position.
TEST(LiveLink, StartAndRestartRestoreTheTransport) {
    LiveRig rig;
    rig.submit("transport.loop.set", {{"startTicks", 0}, {"endTicks", 960 * 8}});
    rig.submit("transport.seek", {{"positionTicks", 960}});
    rig.submit("transport.play", json::object());
    rig.start();
    rig.render(1000);
    EXPECT_TRUE(rig.host.live->playing());
    // The seek to tick 960 is one beat, or 24000 frames, and the 1000 rendered frames come on top.
    // The loop ends at beat 8, frame 192000, so it does not wrap here.
    EXPECT_EQ(rig.position(), 24000u + 1000u);

    stop_live(rig.host);
    rig.submit("transport.stop", json::object());
    rig.submit("transport.seek", {{"positionTicks", 960 * 2}});
    EXPECT_FALSE(rig.host.live_running());
    EXPECT_EQ(rig.host.transport_json()["positionTicks"], 960 * 2);

    rig.start();
    rig.render(500);
    EXPECT_FALSE(rig.host.live->playing());
    // Tick 1920 is frame 48000. The transport is stopped, so rendering 500 frames leaves the
    // position where it was.
    EXPECT_EQ(rig.position(), 48000u);
    EXPECT_EQ(live_info_json(rig.host)["generation"], 1);  // a new engine
}

TEST(LiveLink, WithoutEngineAPushKeepsTheLaneRefusalAndStartRecompiles) {
    LiveRig rig;
    rig.start();
    stop_live(rig.host);
    // With the engine stopped nothing is compiled, yet the reply still reports the automation lane
    // that cannot be read. The expected text is taken from unreadable_lanes, so the two must agree
    // word for word.
    const json reply = rig.submit("autopoint.add", {{"trackId", "t1"},
                                                    {"target", "master.gain"},
                                                    {"pointId", "p1"},
                                                    {"positionTicks", 0},
                                                    {"value", 0.0}});
    const auto refusal = unreadable_lanes(rig.host.session.project());
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(reply["liveRenderError"], *refusal);

    rig.start();
    // Now the compile's own answer stands, whatever it is.
    const vr::AssetCache assets(rig.host.asset_cache.begin(), rig.host.asset_cache.end());
    const auto& project = rig.host.session.project();
    // Repeats the compile with the host's own assets, warp overlay and automation, then expects
    // the host to hold the same outcome: no error if it succeeds, the same text if it does not.
    // The earlier lane refusal must not linger after the start.
    auto compiled =
        vr::compile_session_full(project, assets, warp_overlay(rig.host),
                                 build_automation(project.tracks), kMinLiveTracks, true);
    EXPECT_EQ(rig.host.live_error,
              compiled ? std::nullopt : std::optional(StudioError::audio(compiled.error()).text()));
}

TEST(LiveLink, MetronomeLevelsAndBeatFrames) {
    struct Case {
        std::optional<double> level_db;
        float engine_level;
        double reported;
    };
    // The engine level lies 12 dB below the reported one: 0 dB gives 10^(-12/20) = 0.2512 and 6 dB
    // gives 10^(-6/20) = 0.5012. A request of -100 is clamped to -40, which gives 10^(-52/20) =
    // 0.00251. Without a level the default is 0 dB.
    const Case cases[] = {
        {std::nullopt, 0.25118864f, 0.0},
        {6.0, 0.50118723f, 6.0},
        {-100.0, 0.0025118864f, -40.0},
    };
    for (const auto& c : cases) {
        // A new rig for each case, so the case without a level sees the default and not the level
        // set by the case before.
        LiveRig rig;
        rig.start();
        const json reply = set_metronome(rig.host, true, c.level_db, std::nullopt);
        EXPECT_EQ(reply, (json{{"ok", true},
                               {"enabled", true},
                               {"levelDb", c.reported},
                               {"beatFrames", 24000},
                               {"live", true}}));
        EXPECT_NEAR(rig.link().params()->click_level(), c.engine_level, 1e-6f);
    }
}

// The click counter is cumulative, so each expectation builds on the last. The transport is never
// started, which shows that a count-in sounds without playback.
TEST(LiveLink, CountInIsCappedAtSixteenBeatsAndZeroCancels) {
    LiveRig rig;
    rig.start();
    const auto clicks = [&] { return rig.link().stats()->metronome_clicks.load(); };

    // Asks for 32 beats. Rendering covers 17 * 24000 = 408000 frames, one beat more than the cap,
    // so a seventeenth click would be counted if the cap failed.
    set_metronome(rig.host, std::nullopt, std::nullopt, 32u);
    for (int i = 0; i < 17 * 3; ++i)
        rig.render(8000);  // 17 beats of 24000 frames
    EXPECT_EQ(clicks(), 16u);

    // Clicks fall at frames 0 and 24000 of this count-in. The 32000 frames rendered below pass
    // both and stop short of the third at 48000, so the total is 16 + 2 = 18.
    set_metronome(rig.host, std::nullopt, std::nullopt, 4u);
    rig.render(8000);
    rig.render(8000);
    rig.render(8000);
    rig.render(8000);  // into the second beat
    EXPECT_EQ(clicks(), 18u);
    const json reply = set_metronome(rig.host, std::nullopt, std::nullopt, 0u);
    EXPECT_EQ(reply["live"], true);
    // 96000 frames are four more beats, enough for the two cancelled clicks to show up if the zero
    // had not ended the count-in.
    for (int i = 0; i < 12; ++i)
        rig.render(8000);
    EXPECT_EQ(clicks(), 18u);
}

// Each script breaks another stage, finding the device or starting its stream. Both must come back
// as an error from start_live with the stage named in the text, and leave no engine running.
TEST(LiveLink, StartFailuresLeaveTheHostWithoutEngine) {
    struct Case {
        std::string name;
        std::function<void(vr::ScriptedHost&)> script;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"no device", [](vr::ScriptedHost& h) { h.default_output.reset(); },
         "[audio_error] open output stream: no default output device"},
        {"start refused", [](vr::ScriptedHost& h) { h.fail_start = "device busy"; },
         "[audio_error] open output stream: start stream: device busy"},
    };
    for (const auto& c : cases) {
        LiveRig rig;
        c.script(*rig.audio);
        auto r = start_live(rig.host, rig.options);
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().text(), c.text) << c.name;
        EXPECT_FALSE(rig.host.live_running()) << c.name;
    }
}

// A device layer that does not come back until the test lets it.
class HangingHost final : public vr::ScriptedHost {
  public:
    // Blocks the calling thread until release(). The flag stays set, so later calls pass straight
    // through, and a release that comes before the call is not lost.
    std::shared_ptr<vr::AudioDevice> default_output_device() override {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return released; });
        return vr::ScriptedHost::default_output_device();
    }
    void release() {
        {
            std::lock_guard lock(mu);
            released = true;
        }
        cv.notify_all();
    }
    std::mutex mu;
    std::condition_variable cv;
    bool released = false;
};

TEST(LiveLink, StartGivesUpOnADeviceThatHangs) {
    LiveRig rig;
    auto hanging = std::make_shared<HangingHost>();
    hanging->devices_script = rig.audio->devices_script;
    hanging->default_output = 0;
    rig.options.audio_host = hanging;
    rig.options.start_timeout = std::chrono::milliseconds(20);

    auto r = start_live(rig.host, rig.options);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "[audio_error] audio output did not start within 20 ms");
    EXPECT_FALSE(rig.host.live_running());

    // Once the device layer returns, the abandoned thread closes its stream
    // and ends; a later start works and joins it.
    hanging->release();
    rig.options.audio_host = rig.audio;
    rig.options.start_timeout = kLiveStartTimeout;
    rig.start();
    EXPECT_TRUE(rig.host.live_running());
}

// The rig already has t1, so adding t2 to t64 fills exactly 64 slots. The 65th track no longer
// fits, and the engine is replaced by one with 128 slots while the transport plays.
TEST(LiveLink, MoreTracksThanSlotsGrowTheEngineAndKeepPlaying) {
    LiveRig rig;
    for (int i = 2; i <= 64; ++i)
        rig.submit("track.add", {{"trackId", "t" + std::to_string(i)}, {"name", "T"}});
    rig.start();
    ASSERT_EQ(rig.link().track_slots(), 64u);
    rig.submit("mix.gain", {{"trackId", "t1"}, {"gainDb", -6.0206}});
    rig.submit("transport.play", json::object());
    rig.render(4000);
    // The growth must cost one session and not reset the count, so later checks are made relative
    // to this value.
    const std::uint64_t sent = rig.link().sessions_sent();

    const json reply = rig.submit("track.add", {{"trackId", "t65"}, {"name", "T"}});
    EXPECT_EQ(reply["liveRenderError"], nullptr);
    EXPECT_EQ(rig.link().track_slots(), 128u);
    EXPECT_EQ(rig.link().sessions_sent(), sent + 1);
    // The new engine carries on where the old one was, with the mix applied.
    EXPECT_NEAR(rig.link().params()->track_gain_db(0), -6.0206f, 1e-4f);
    const auto out = rig.render(2000);
    EXPECT_TRUE(rig.host.live->playing());
    // 4000 frames from before the growth plus 2000 after it. An engine that began anew would
    // report 2000.
    EXPECT_EQ(rig.position(), 6000u);
    EXPECT_GT(out[out.size() - 2], 0.1f);

    // A later structural change on the grown engine pushes normally.
    rig.submit("track.add", {{"trackId", "t66"}, {"name", "T"}});
    EXPECT_EQ(rig.link().sessions_sent(), sent + 2);
}

// A host over a project with one track per stretch ratio ("t1" holding "c1"
// and so on), every clip one beat long and reading the same asset.
StudioHost warped_host(const std::vector<double>& ratios) {
    auto project = default_project("Warp");
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        auto track = tc::Track::create("t" + n, "T");
        auto clip = tc::Clip::new_catalog("c" + n, kLinkHash, 0, 960, 0);
        clip.warp.stretch_ratio = *tc::Num::from_f64(ratios[i]);
        // Runs after the ratio is set, so that what it derives from tempo and sample rate takes
        // the stretch into account.
        clip.rematerialize(project.tempo, project.sample_rate);
        track.clips.push_back(std::move(clip));
        project.tracks.push_back(std::move(track));
    }
    StudioHost host(
        tc::Session::with_sink(std::move(project), std::make_unique<tc::MemoryJournal>()));
    host.asset_cache[kLinkHash] = vr::AudioBuf::from_samples(
        std::vector<vr::Frame2>(kAssetFrames, vr::Frame2{0.5f, 0.5f}), "dc");
    return host;
}

// Ratios within a hair of 1, and those of zero or below, produce no overlay entry, while 10 is
// clamped to 4. One beat is 24000 frames, so the expected lengths are 96000 and 12000, each within
// one percent.
TEST(LiveLink, WarpOverlayRatios) {
    struct Case {
        double ratio;
        std::optional<double> warped_at;
    };
    const Case cases[] = {{1.00005, std::nullopt}, {10.0, 4.0},         {0.5, 0.5},
                          {1.0, std::nullopt},     {0.0, std::nullopt}, {-2.0, std::nullopt}};
    for (const auto& c : cases) {
        StudioHost host = warped_host({c.ratio});
        const auto overlay = warp_overlay(host);
        if (!c.warped_at) {
            EXPECT_TRUE(overlay.empty()) << c.ratio;
            continue;
        }
        ASSERT_EQ(overlay.count("c1"), 1u) << c.ratio;
        EXPECT_EQ(overlay.at("c1").ratio, *c.warped_at);
        ASSERT_TRUE(overlay.at("c1").buffer);
        EXPECT_NEAR(static_cast<double>(overlay.at("c1").buffer->frame_count()),
                    24000.0 * *c.warped_at, 24000.0 * *c.warped_at * 0.01);
    }
}

// Exports and bounces render warped clips stretched, as they play live: a
// clip warped to half its length sounds for half as long.
TEST(LiveLink, OfflineRendersUseTheWarpOverlay) {
    // Counts frames whose left sample exceeds 0.1, a measure of how long the clip sounds. A failed
    // render counts as 0, which the check on the plain clip then catches.
    auto sounding = [](const StudioHost& host) {
        auto frames = render_master(host);
        EXPECT_TRUE(frames.has_value());
        std::size_t n = 0;
        if (frames)
            for (const auto& f : *frames)
                n += std::fabs(f[0]) > 0.1f ? 1 : 0;
        return static_cast<double>(n);
    };
    const double plain = sounding(warped_host({1.0}));
    const double halved = sounding(warped_host({0.5}));
    EXPECT_GT(plain, 20000.0);
    EXPECT_NEAR(halved, plain / 2, plain * 0.05);
}

TEST(LiveLink, WarpCacheKeepsOnlyRenderingsInUse) {
    // Both clips read the same source over the same length and differ only in ratio, so two cache
    // entries show that the ratio is part of what tells renderings apart.
    StudioHost host = warped_host({2.0, 3.0});
    const auto first = warp_overlay(host).at("c1").buffer;
    EXPECT_EQ(host.warp_cache->size(), 2u);
    EXPECT_EQ(warp_overlay(host).at("c1").buffer, first);  // cached, not stretched again
    // The same cache under a project that only has the first clip.
    StudioHost later = warped_host({2.0});
    later.warp_cache = std::move(host.warp_cache);
    // The second project finds the rendering of ratio 2 by content, although another host made it.
    // Building the overlay also drops the one of ratio 3, which no clip here uses.
    EXPECT_EQ(warp_overlay(later).at("c1").buffer, first);
    EXPECT_EQ(later.warp_cache->size(), 1u);
}

// Holds every stretch until the test opens it.
struct Gate {
    // One mutex and one condition variable serve both directions: the test waits for a stretch to
    // arrive, the stretch waits for the gate to open. That is why the notifications go to all
    // waiters.
    std::mutex mu;
    std::condition_variable cv;
    bool opened = false;
    // Counts arrivals and is not lowered again, so wait_until_waiting() also returns at once if
    // the stretch arrived earlier.
    int waiting = 0;
    int stretches = 0;

    void open() {
        {
            std::lock_guard lock(mu);
            opened = true;
        }
        cv.notify_all();
    }
    void wait_until_waiting() {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return waiting > 0; });
    }
};

class GateStretcher final : public vr::Stretcher {
  public:
    explicit GateStretcher(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    std::string_view name() const noexcept override { return "gate"; }
    // Announces itself before it blocks; the wait gives up the mutex, so the test can take it to
    // open the gate. The output has the stretched length, 24000 * 2 = 48000 frames here, and a
    // constant 0.25 that cannot be mistaken for the source's 0.5.
    std::vector<vr::Frame2> stretch(std::span<const vr::Frame2> frames, double ratio) override {
        std::unique_lock lock(gate_->mu);
        ++gate_->waiting;
        ++gate_->stretches;
        gate_->cv.notify_all();
        gate_->cv.wait(lock, [&] { return gate_->opened; });
        return std::vector<vr::Frame2>(
            static_cast<std::size_t>(std::llround(static_cast<double>(frames.size()) * ratio)),
            vr::Frame2{0.25f, 0.25f});
    }

  private:
    std::shared_ptr<Gate> gate_;
};

TEST(LiveLink, StretchingRunsOffTheHostLockAndOnlyTheLatestProjectIsInstalled) {
    auto gate = std::make_shared<Gate>();
    StudioHost host = warped_host({2.0});
    // A failed ASSERT leaves the test early. This object is declared after host and so destroyed
    // before it, which frees the held stretch before the host is torn down.
    struct OpenAtEnd {
        std::shared_ptr<Gate> gate;
        ~OpenAtEnd() { gate->open(); }
    } open_at_end{gate};
    host.audible = true;
    auto audio = scripted_output();
    LiveStartOptions options;
    options.audio_host = audio;
    options.stretcher = [gate](double, std::uint32_t) {
        return std::make_unique<GateStretcher>(gate);
    };

    // The start returns while the stretch is held on the link's warp thread.
    ASSERT_TRUE(start_live(host, options).has_value());
    LiveAudioLink& link = *live_audio(host);
    gate->wait_until_waiting();
    EXPECT_EQ(link.sessions_sent(), 0u);

    // The host takes further changes meanwhile; the held job is superseded.
    auto reply = host.submit(app_actor(), "mix.gain", {{"trackId", "t1"}, {"gainDb", -6.0206}});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ((*reply)["liveRenderError"], nullptr);
    EXPECT_EQ(link.sessions_sent(), 0u);

    gate->open();
    link.wait_warped();
    EXPECT_EQ(link.sessions_sent(), 1u);
    // Read without the gate's mutex, which is fine once wait_warped() has returned and the stretch
    // is over.
    EXPECT_EQ(gate->stretches, 1);  // the later job found the rendering made

    // It plays the stretched rendering (0.25) at the new gain.
    ASSERT_TRUE(host.submit(app_actor(), "transport.play", json::object()).has_value());
    link.wait_delivered();
    const auto out = audio->run_output(4096);
    const float v = out[out.size() - 2];
    // 0.25 at half gain is 0.125, with some room below for further scaling in the mix. The
    // unstretched source at the new gain, or the stretched one at the old gain, would be twice as
    // loud and miss the upper bound.
    EXPECT_GT(v, 0.08f);
    EXPECT_LT(v, 0.13f);
}

}  // namespace
}  // namespace velkor::agent_surface
