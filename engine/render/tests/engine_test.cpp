/*
 * Drives the engine through a scripted audio host, with no real device, and checks starting,
 * stopping, command queueing and the live output. The engine holds a render core that moves into
 * the stream when output starts and comes back on stop; has_core tells which side has it. Commands
 * may be queued before a start and take effect once the test pulls frames with run_output, which
 * plays the part of the device callback. Sound tests compare those frames with an offline render
 * of the same project. The last test leaves the engine aside and checks pitch after sample-rate
 * conversion.
 */
#include "velkor/render/engine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "io_test_util.hpp"
#include "render_fixture.hpp"
#include "velkor/render/alloc_guard.hpp"
#include "velkor/render/scripted_host.hpp"
#include "velkor/render/wav.hpp"

namespace vr = velkor::render;
using vr::Frame2;

namespace {

vr::DeviceConfig out_cfg(std::uint16_t channels = 2, std::uint32_t rate = 44100) {
    vr::DeviceConfig c;
    c.channels = channels;
    c.sample_rate = rate;
    c.default_buffer_frames = 512;
    return c;
}

// Scripts a single device and makes it the default. The host is shared, so a test can go on
// changing the script and pulling frames while the engine holds it too.
std::shared_ptr<vr::ScriptedHost> host_with(vr::DeviceConfig cfg,
                                            std::optional<std::string> name = "Speakers") {
    auto h = std::make_shared<vr::ScriptedHost>();
    h->devices_script = {{std::move(name), cfg, std::nullopt}};
    h->default_output = 0;
    return h;
}

// Four tracks match the offline renderers these tests compare with. A loudness capacity of 0 is
// the default here; the test that reads the loudness meter sets its own.
vr::EngineConfig small_config() {
    vr::EngineConfig c;
    c.max_tracks = 4;
    c.loudness_capacity = 0;
    return c;
}

// Restores VELKORS_TEST_AUDIBLE after a test changes it.
struct EnvGuard {
    // Empty means the variable was not set, which differs from being set to an empty string. The
    // text is copied, because a later setenv may invalidate the pointer from getenv.
    std::optional<std::string> saved;
    EnvGuard() {
        if (const char* v = std::getenv("VELKORS_TEST_AUDIBLE")) saved = v;
    }
    ~EnvGuard() {
        if (saved)
            ::setenv("VELKORS_TEST_AUDIBLE", saved->c_str(), 1);
        else
            ::unsetenv("VELKORS_TEST_AUDIBLE");
    }
};

}  // namespace

// A host without devices makes the start fail before anything moves: the core stays with the
// engine and no generation is counted.
TEST(Engine, NoDeviceLeavesTheEngineAsItWas) {
    auto h = std::make_shared<vr::ScriptedHost>();
    vr::Engine e(small_config(), h);
    auto r = e.start_output();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "no default output device");
    EXPECT_TRUE(e.has_core());
    EXPECT_EQ(e.stats()->generation.load(), 0u);
    // Commands still queue for a later start.
    EXPECT_TRUE(e.command(vr::cmd::Play{}));
}

TEST(Engine, RefusalsBeforeTheCoreMovesKeepIt) {
    struct Case {
        const char* name;
        std::function<void(vr::ScriptedHost&)> setup;
        std::string expected;
        std::uint32_t generation;
    };
    // Format and configuration are refused before a generation is counted, so it stays 0. Building
    // and starting the stream fail later, when the count is already 1, and the core must still be
    // with the engine.
    const Case cases[] = {
        {"format", [](auto& h) { h.devices_script[0].output->format = vr::SampleFormat::I16; },
         "P0-B supports f32 output only, device offers i16", 0},
        {"config",
         [](auto& h) {
             h.devices_script[0].config_error = "busy";
             h.devices_script[0].output.reset();
         },
         "default output config: busy", 0},
        {"build", [](auto& h) { h.fail_build = "no such mode"; },
         "build output stream: no such mode", 1},
        {"start", [](auto& h) { h.fail_start = "denied"; }, "start stream: denied", 1},
    };
    for (const auto& c : cases) {
        auto h = host_with(out_cfg());
        c.setup(*h);
        vr::Engine e(small_config(), h);
        auto r = e.start_output();
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.expected) << c.name;
        EXPECT_TRUE(e.has_core()) << c.name;
        EXPECT_FALSE(e.running());
        EXPECT_EQ(e.stats()->generation.load(), c.generation) << c.name;
        // A failed start can be followed by a good one.
        h->fail_build.reset();
        h->fail_start.reset();
        // Brings back a usable f32 configuration for the first two cases. In the "config" case
        // config_error stays set, so the second start has to go by the configuration being
        // present.
        h->devices_script[0].output = out_cfg();
        EXPECT_TRUE(e.start_output()) << c.name;
    }
}

TEST(Engine, OutputInfoOfAStart) {
    struct Case {
        std::uint16_t device_channels;
        std::optional<vr::BufferRange> range;
        std::optional<std::string> name;
        std::uint16_t channels;
        bool fixed;
        std::uint32_t opened_buffer;
        std::string device_name;
    };
    // The buffer is fixed at 128 frames only if the range includes it, bounds counted: 128 to 128
    // does, 256 to 4096 does not, and without a range the device's default of 512 is used. A mono
    // device is opened with two channels, and a missing name is reported as "unknown".
    const Case cases[] = {
        {2, vr::BufferRange{64, 4096}, "Speakers", 2, true, 128, "Speakers"},
        {1, vr::BufferRange{128, 128}, "Mono", 2, true, 128, "Mono"},
        {6, vr::BufferRange{256, 4096}, "Surround", 6, false, 512, "Surround"},
        {2, std::nullopt, std::nullopt, 2, false, 512, "unknown"},
    };
    for (const auto& c : cases) {
        auto cfg = out_cfg(c.device_channels);
        cfg.buffer_range = c.range;
        auto h = host_with(cfg, c.name);
        vr::EngineConfig ec = small_config();
        ec.sample_rate = 48000;
        vr::Engine e(ec, h);
        auto r = e.start_output();
        ASSERT_TRUE(r) << r.error();
        // Reports the device's 44100 beside the engine's 48000, the rate the stream is opened at.
        // The 128 stays in the report even where the stream opens with 512.
        const vr::OutputInfo want{c.device_name, 44100, 48000, 128, 1, c.channels, c.fixed, false};
        EXPECT_EQ(*r, want) << c.device_name;
        EXPECT_EQ(h->last_output()->config.channels, c.channels);
        EXPECT_EQ(h->last_output()->config.sample_rate, 48000u);
        EXPECT_EQ(h->last_output()->config.buffer_frames, c.opened_buffer) << c.device_name;
        EXPECT_EQ(e.stats()->device_sample_rate.load(), 44100u);
        // A successful start has moved the core into the stream.
        EXPECT_FALSE(e.has_core());
    }
}

TEST(Engine, StartWhileRunningReportsTheSameStreamAndRestartCountsAGeneration) {
    auto h = host_with(out_cfg());
    vr::Engine e(small_config(), h);
    auto first = e.start_output();
    ASSERT_TRUE(first);
    h->run_output(300);
    // The size comes from the callback itself, 300 frames here, not from the 512 of the
    // configuration.
    EXPECT_EQ(e.stats()->device_buffer_frames.load(), 300u);
    auto again = e.start_output();
    ASSERT_TRUE(again);
    // A second start on a running stream returns the existing one, so the generation stays at 1.
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(e.stats()->generation.load(), 1u);

    e.stop_output();
    EXPECT_FALSE(e.running());
    EXPECT_TRUE(e.has_core());
    EXPECT_FALSE(e.output_info());
    EXPECT_TRUE(h->run_output(10).empty());  // the old stream is gone
    auto second = e.start_output();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->generation, 2u);
    // A new start clears the size seen by the old stream, so it reads 0 until the first callback
    // of the new one.
    EXPECT_EQ(e.stats()->device_buffer_frames.load(), 0u);
    h->run_output(77);
    EXPECT_EQ(e.stats()->device_buffer_frames.load(), 77u);
}

TEST(Engine, FullCommandQueueCountsEachRefusal) {
    vr::EngineConfig c = small_config();
    c.command_capacity = 4;
    vr::Engine e(c, host_with(out_cfg()));
    std::size_t accepted = 0;
    // Nothing takes commands out while the engine is stopped, so the queue has to fill up. The
    // limit of 100000 ends the loop if it never does, and the refused call that ends it is the
    // first overrun.
    while (accepted < 100000 && e.command(vr::cmd::Play{}))
        ++accepted;
    // At least 4, not exactly 4, so the queue may hold more than the capacity asked for.
    EXPECT_GE(accepted, 4u);
    EXPECT_EQ(e.stats()->command_overruns.load(), 1u);
    EXPECT_FALSE(e.command(vr::cmd::Stop{}));
    EXPECT_FALSE(e.command(vr::cmd::InstallSession{std::make_unique<vr::RtSession>()}));
    // The two refusals above add to the one that ended the loop, whatever the kind of command.
    EXPECT_EQ(e.stats()->command_overruns.load(), 3u);
}

TEST(Engine, StopDiscardsCommandsQueuedForTheOldCore) {
    rt_fixture::Proj p;
    auto& t = p.track("t");
    p.assets["dc"] = rt_fixture::constant_buf(48000, 0.5f, 0.25f);
    p.clip(t, "c", "dc", 0, 48000);
    auto h = host_with(out_cfg());
    vr::Engine e(small_config(), h);
    ASSERT_TRUE(e.start_output());
    // Gives the core back, so the two commands below are queued for a core that isn't in a stream.
    e.stop_output();
    ASSERT_TRUE(e.command(vr::cmd::InstallSession{p.session()}));
    ASSERT_TRUE(e.command(vr::cmd::Play{}));
    e.install_fresh_core();  // those two went with the core they were queued for
    ASSERT_TRUE(e.start_output());
    EXPECT_EQ(h->run_output(512), std::vector<float>(1024, 0.0f));
}

TEST(Engine, AudibleOnlyWhenConfiguredOrTheVariableIsExactlyOne) {
    // Puts the variable back even if an ASSERT leaves the test early.
    EnvGuard guard;
    const std::pair<const char*, bool> cases[] = {{nullptr, false}, {"true", false}, {"01", false},
                                                  {"", false},      {"1 ", false},   {"1", true}};
    for (const auto& [value, audible] : cases) {
        if (value)
            ::setenv("VELKORS_TEST_AUDIBLE", value, 1);
        else
            ::unsetenv("VELKORS_TEST_AUDIBLE");
        // A constant of 0.5 and 0.25 has no zero crossings, so one non-zero sample in the output
        // settles whether it is audible.
        rt_fixture::Proj p;
        auto& t = p.track("t");
        p.assets["dc"] = rt_fixture::constant_buf(48000, 0.5f, 0.25f);
        p.clip(t, "c", "dc", 0, 48000);
        auto h = host_with(out_cfg());
        vr::Engine e(small_config(), h);
        ASSERT_TRUE(e.command(vr::cmd::InstallSession{p.session()}));
        ASSERT_TRUE(e.command(vr::cmd::Play{}));
        auto info = e.start_output();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->audible, audible) << (value ? value : "(unset)");
        const auto buf = h->run_output(1000);
        const bool any_sound =
            std::any_of(buf.begin(), buf.end(), [](float s) { return s != 0.0f; });
        EXPECT_EQ(any_sound, audible) << (value ? value : "(unset)");
        // The engine renders all 1000 frames either way; when not audible, the buffer is silent
        // and only the audible counter stays at 0.
        EXPECT_EQ(e.stats()->frames_rendered.load(), 1000u);
        EXPECT_EQ(e.stats()->device_frames_audible.load(), audible ? 1000u : 0u);
    }
    ::unsetenv("VELKORS_TEST_AUDIBLE");
    // With the variable unset, the configuration alone must be enough.
    vr::EngineConfig c = small_config();
    c.audible = true;
    vr::Engine e(c, host_with(out_cfg()));
    EXPECT_TRUE(e.start_output()->audible);
}

// The live callback plays what the offline renderer renders, sample for
// sample, whatever the device's buffer size, and allocates nothing.
TEST(Engine, LiveOutputMatchesTheOfflineRenderWithoutAllocating) {
    rt_fixture::Proj p;
    auto& t = p.track("t");
    p.assets["sine"] = rt_fixture::sine_buf(20000, 330.0);
    p.clip(t, "c", "sine", 100, 16000);
    // 25576 frames, the sum of the two chunks pulled below, so live and offline renders have the
    // same length.
    const std::size_t total = 3 * 8192 + 1000;

    vr::ManualRenderer off(rt_fixture::offline_config(4));
    vr::write_mix_params(p.p, *off.params());
    const auto want =
        vr::render_offline_with(off, rt_fixture::play_schedule(p.session()), total, 8192);

    EnvGuard guard;
    ::unsetenv("VELKORS_TEST_AUDIBLE");
    vr::EngineConfig c = small_config();
    c.audible = true;
    // Four device channels: the stereo mix goes into the first two of each frame, and the other
    // two must be zero.
    auto h = host_with(out_cfg(4));
    vr::Engine e(c, h);
    vr::write_mix_params(p.p, *e.params());
    ASSERT_TRUE(e.command(vr::cmd::InstallSession{p.session()}));
    ASSERT_TRUE(e.command(vr::cmd::Play{}));
    ASSERT_TRUE(e.start_output());
    std::vector<float> got;
    const auto before = vr::alloc_violations();
    for (std::size_t chunk : {20000u, 5576u}) {  // one buffer cut into 8192, 8192, 3616
        const auto b = h->run_output(chunk);
        got.insert(got.end(), b.begin(), b.end());
    }
    EXPECT_EQ(vr::alloc_violations(), before);
    ASSERT_EQ(got.size(), total * 4);
    for (std::size_t i = 0; i < total; ++i) {
        ASSERT_EQ(got[4 * i], want[i][0]) << i;
        ASSERT_EQ(got[4 * i + 1], want[i][1]) << i;
        ASSERT_EQ(got[4 * i + 2], 0.0f);
        ASSERT_EQ(got[4 * i + 3], 0.0f);
    }
    // Guards against a match of silence with silence.
    EXPECT_GT(std::abs(want[5000][0]), 0.0f);
}

// With helpers beside the callback, every block shared with them, the live output is still the
// offline render of the calling thread alone, sample for sample, over tracks with effects and
// sends into the shared buses, and neither the callback nor a helper allocates; so too with
// helpers held after their first claim (never waking again while the stream plays), whose steps
// the callback takes back instead of waiting.
TEST(Engine, LiveOutputWithHelpersIsTheRenderOfOneThread) {
    rt_fixture::Proj p;
    p.assets["sine"] = rt_fixture::sine_buf(20000, 330.0);
    namespace tc = velkor::timeline_core;
    // Eight kinds, each used once, two in series on each of the four tracks.
    const tc::FxKind kinds[4][2] = {{tc::FxKind::Compressor, tc::FxKind::Eq},
                                    {tc::FxKind::Chorus, tc::FxKind::Saturator},
                                    {tc::FxKind::Gate, tc::FxKind::Delay},
                                    {tc::FxKind::Reverb, tc::FxKind::Utility}};
    for (int k = 0; k < 4; ++k) {
        auto& t = p.track("t" + std::to_string(k));
        // Start, length and the last argument all vary with k, so the tracks don't carry the same
        // signal: starts are 100, 137, 174 and 211, and lengths fall from 16000 to 13300.
        p.clip(t, "c" + std::to_string(k), "sine", 100 + 37 * k, 16000 - 900 * k, 50 * k);
        t.fx.push_back(rt_fixture::Proj::fx("a", kinds[k][0]));
        t.fx.push_back(rt_fixture::Proj::fx("b", kinds[k][1]));
        t.sends.a = *tc::Num::from_f64(0.1 * (k + 1));
        t.sends.b = *tc::Num::from_f64(0.3);
    }
    const std::size_t total = 2 * 8192 + 3000;
    vr::ManualRenderer off(rt_fixture::offline_config(4));
    vr::write_mix_params(p.p, *off.params());
    const auto want =
        vr::render_offline_with(off, rt_fixture::play_schedule(p.session()), total, 8192);
    ASSERT_GT(std::abs(want[5000][0]), 0.0f);

    EnvGuard guard;
    ::unsetenv("VELKORS_TEST_AUDIBLE");
    // Pairs of helpers and how many of them are held: none held, the only helper held, and two of
    // three held so that one still works beside the callback.
    const std::pair<std::size_t, std::size_t> helpers_held[] = {{1, 0}, {3, 0}, {1, 1}, {3, 2}};
    for (const auto [helpers, held] : helpers_held) {
        SCOPED_TRACE(std::to_string(helpers) + " helpers, " + std::to_string(held) + " held");
        rt_fixture::HelperHold hold{held};
        vr::EngineConfig c = small_config();
        c.audible = true;
        c.render_helpers = helpers;
        c.always_share = true;
        if (held > 0) hold.into(c);
        auto h = host_with(out_cfg(2));
        vr::Engine e(c, h);
        // Declared after the engine and thus destroyed before it, so held helpers are let go
        // before the engine shuts down, also when an ASSERT returns early.
        const rt_fixture::HelperHold::ReleaseOnExit let_go{hold};
        vr::write_mix_params(p.p, *e.params());
        ASSERT_TRUE(e.command(vr::cmd::InstallSession{p.session()}));
        ASSERT_TRUE(e.command(vr::cmd::Play{}));
        ASSERT_TRUE(e.start_output());
        // The core the callback runs has its helpers, named as every render helper is.
        // (The last round's helpers may still be listed while the kernel reaps them.)
        EXPECT_EQ(rt_fixture::threads_named_once("velkor-rnd-", helpers).size(), helpers);
        std::vector<float> got;
        const auto before = vr::alloc_violations();
        // A small block, a full one, one of 11000 that goes beyond 8192, and the remaining 64
        // frames, 19384 in all.
        for (const std::size_t chunk :
             {std::size_t{128}, std::size_t{8192}, std::size_t{11000}, total - 128 - 8192 - 11000})
            if (chunk > 0) {
                const auto b = h->run_output(chunk);
                got.insert(got.end(), b.begin(), b.end());
            }
        EXPECT_EQ(vr::alloc_violations(), before);
        ASSERT_EQ(got.size(), total * 2);
        for (std::size_t i = 0; i < total; ++i) {
            ASSERT_EQ(got[2 * i], want[i][0]) << i;
            ASSERT_EQ(got[2 * i + 1], want[i][1]) << i;
        }
    }
}

TEST(Engine, StreamErrorsAreCountedAndTheFlagClearsAtTheNextStart) {
    auto h = host_with(out_cfg());
    vr::Engine e(small_config(), h);
    ASSERT_TRUE(e.start_output());
    // Captures the message the error prints, to keep it out of the test log. The text itself isn't
    // checked.
    testing::internal::CaptureStderr();
    h->output_error("device not available");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(e.output_failed());
    EXPECT_EQ(e.stats()->stream_errors.load(), 1u);
    // The failure flag is read again only after a stop and a new start, since the start is what
    // clears it.
    e.stop_output();
    ASSERT_TRUE(e.start_output());
    EXPECT_FALSE(e.output_failed());
}

TEST(Engine, LoudnessMeterFollowsTheLiveMaster) {
    rt_fixture::Proj p;
    auto& t = p.track("t");
    p.assets["sine"] = rt_fixture::sine_buf(96000, 1000.0);
    p.clip(t, "c", "sine", 0, 96000);
    vr::EngineConfig c = small_config();
    c.loudness_capacity = 48000;
    auto h = host_with(out_cfg());
    // Held by pointer so the engine can be destroyed before the meter is read.
    auto e = std::make_unique<vr::Engine>(c, h);
    vr::write_mix_params(p.p, *e->params());
    ASSERT_TRUE(e->command(vr::cmd::InstallSession{p.session()}));
    ASSERT_TRUE(e->command(vr::cmd::Play{}));
    ASSERT_TRUE(e->start_output());
    h->run_output(24000);
    // This handle keeps the meters alive after the engine is gone.
    auto meters = e->meters();
    e.reset();  // the meter reads what is queued before it stops
    EXPECT_TRUE(std::isfinite(meters->snapshot(0).short_term_lufs));
}

// An asset of a 44.1 kHz project is stored at 44.1 kHz; after a reopen it is
// read back at its own rate and played at the project's rate at its pitch.
TEST(AssetRate, ReopenedAssetPlaysAtItsPitch) {
    iotest::TempDir dir;
    ASSERT_TRUE(vr::write_wav_f32(dir / "a.wav", iotest::sine(44100, 441.0, 0.5, 44100), 44100));
    // The tone has a period of exactly 100 frames at 44.1 kHz. Both loaders must lead to the same
    // pitch, whatever rate they return, because audio_buf_at_rate converts to the project's rate.
    for (auto loader : {&vr::load_wav_stereo, &vr::load_wav_stereo_48k}) {
        auto loaded = loader(dir / "a.wav");
        ASSERT_TRUE(loaded) << loaded.error();
        rt_fixture::Proj p;
        p.p = velkor::timeline_core::Project::create(44100, velkor::timeline_core::TempoMap());
        auto& t = p.track("t");
        auto at_rate = vr::audio_buf_at_rate(*loaded, p.p.sample_rate);
        ASSERT_TRUE(at_rate) << at_rate.error();
        p.assets["a"] = *at_rate;
        p.clip(t, "c", "a", 0, 44100);
        auto cfg = rt_fixture::offline_config(1);
        // The core must run at the project's rate, or the pitch would shift even with a correctly
        // converted asset.
        cfg.core.sample_rate = 44100;
        vr::ManualRenderer off(cfg);
        vr::write_mix_params(p.p, *off.params());
        const auto out =
            vr::render_offline_with(off, rt_fixture::play_schedule(p.session()), 44100, 512);
        // Drops a tenth of a second at each end, where the clip starts and stops. Audio at 48 kHz
        // played unconverted at 44.1 kHz would measure about 405 Hz, far outside the tolerance of
        // 1.5.
        std::vector<Frame2> mid(out.begin() + 4410, out.begin() + 39690);
        EXPECT_NEAR(iotest::frequency_of(mid, 44100), 441.0, 1.5);
    }
}
