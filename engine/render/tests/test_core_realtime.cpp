// The render path allocates nothing, and the live core driven block by block
// gives the offline renderer's samples at the same block boundaries.
#include <gtest/gtest.h>

#include "render_fixture.hpp"
#include "velkor/render/alloc_guard.hpp"

using namespace rt_fixture;

namespace {

// Track t0 plays notes 60 to 67 through a synth and a limiter, while t1 and t2 play the shared
// sine asset from 1000 and 2000 through an equaliser and a compressor. All three also get a delay
// and both sends, so one render passes through voices, clips, effect chains, returns and the
// master limiter.
Proj busy_project() {
    Proj f;
    f.assets["sine"] = sine_buf(100000, 220.0);
    for (int t = 0; t < 3; ++t) {
        auto& tr = f.track("t" + std::to_string(t));
        if (t == 0) {
            Proj::device(tr, "d", tc::DeviceKind::Synth);
            auto& m = f.midi(tr, "m", 0, 960 * 8);
            for (int n = 0; n < 8; ++n)
                Proj::note(m, "n" + std::to_string(n), 60 + n, n * 960, 700);
            tr.fx.push_back(Proj::fx("lim", tc::FxKind::Limiter));
        } else {
            f.clip(tr, "c" + std::to_string(t), "sine", 1000 * t, 90000);
            tr.fx.push_back(Proj::fx("eq", tc::FxKind::Eq));
            tr.fx.push_back(Proj::fx("cmp", tc::FxKind::Compressor));
        }
        tr.fx.push_back(Proj::fx("dly", tc::FxKind::Delay));
        tr.sends.a = *tc::Num::from_f64(0.25);
        tr.sends.b = *tc::Num::from_f64(0.1);
    }
    f.p.master.fx.push_back(Proj::fx("mlim", tc::FxKind::Limiter));
    f.p.master.limiter.enabled = true;
    return f;
}

// The members depend on their order: core is built from params, meters, ch and stats, and drop
// from ch.drop, so those must stand above them. Destruction runs in reverse, which ends the drop
// thread before the core and the channels go away.
struct LiveRig {
    vr::CoreChannels ch = vr::CoreChannels::make(vr::kCommandCapacity, vr::kDropCapacity, 48000);
    std::shared_ptr<vr::EngineParams> params = vr::EngineParams::create(64);
    std::shared_ptr<vr::MeterBank> meters = std::make_shared<vr::MeterBank>(64);
    std::shared_ptr<vr::EngineStats> stats = std::make_shared<vr::EngineStats>();
    vr::RenderCore core{{64, 48000, true}, params, meters, ch, stats};
    vr::DropThread drop{ch.drop, "velkor-test-drop"};
};

}  // namespace

TEST(CoreRealtime, NoAllocationAcrossTenThousandLiveBlocks) {
    const Proj f = busy_project();
    LiveRig rig;
    vr::write_mix_params(f.p, *rig.params);
    rig.params->set_metronome_enabled(true);
    // Everything the blocks will receive is built up front, off the audio thread.
    std::vector<std::unique_ptr<vr::RtSession>> sessions;
    // Session 0 starts playback and sessions 1 to 10 are installed at blocks 500, 1500 and so on
    // to 9500, so at least eleven are needed. Each is moved into its command and can be installed
    // just once.
    for (int i = 0; i < 12; ++i)
        sessions.push_back(f.session());
    std::vector<float> buf(2 * 128);
    vr::CaptureBuf cap;
    cap.storage.resize(4096);

    // Both counters are read after the set-up and compared as differences, so violations counted
    // earlier in the same process do not fail this test.
    const auto before = vr::alloc_violations();
    const auto before_thread = vr::thread_alloc_violations();
    ASSERT_TRUE(rig.ch.commands->try_enqueue(vr::cmd::InstallSession{std::move(sessions[0])}));
    ASSERT_TRUE(rig.ch.commands->try_enqueue(vr::cmd::Play{}));
    ASSERT_TRUE(rig.ch.commands->try_enqueue(vr::cmd::SetCapture{false, std::move(cap)}));
    for (int b = 0; b < 10000; ++b) {
        // The index 1 + b / 1000 gives 1 at block 500 and 10 at block 9500. A note is queued right
        // behind each new session, so both are waiting when the next block is rendered.
        if (b % 1000 == 500) {
            ASSERT_TRUE(rig.ch.commands->try_enqueue(
                vr::cmd::InstallSession{std::move(sessions[1 + b / 1000])}));
            ASSERT_TRUE(rig.ch.commands->try_enqueue(vr::cmd::NoteOn{70, 0.8f, 99, 0, 300}));
        }
        // These edits fall 400 blocks after each session change. At block 900 the seek goes to
        // 6300, the limiter is switched on and track 1 gets -4 dB (900 % 7 is 4); at block 1900
        // the limiter is switched off again.
        if (b % 1000 == 900) {
            ASSERT_TRUE(
                rig.ch.commands->try_enqueue(vr::cmd::Seek{static_cast<std::uint64_t>(b) * 7}));
            rig.params->set_limiter(b % 2000 == 900, -1.0f, 50.0f);
            rig.params->set_track_gain_db(1, static_cast<float>(-(b % 7)));
            rig.params->set_track_eq(2, 1, 500.0f, 3.0f, 1.0f);
        }
        if (b == 3000) {
            ASSERT_TRUE(rig.ch.commands->try_enqueue(vr::cmd::CountIn{4, 2000}));
        }
        // No ClearLoop follows, so the loop stays set while later seeks aim past its end: block
        // 6900 seeks to 48300, beyond 30000.
        if (b == 6000) {
            ASSERT_TRUE(rig.ch.commands->try_enqueue(vr::cmd::SetLoop{1000, 30000}));
        }
        if (b == 8000) {
            ASSERT_TRUE(rig.ch.commands->try_enqueue(vr::cmd::Stop{}));
        }
        // Block 8500 also meets the b % 1000 == 500 case, so a new session, a note and Play are
        // all queued before the same block, after 500 blocks without playback.
        if (b == 8500) {
            ASSERT_TRUE(rig.ch.commands->try_enqueue(vr::cmd::Play{}));
        }
        vr::render_device_buffer(rig.core, buf.data(), 128);
    }
    EXPECT_EQ(vr::thread_alloc_violations() - before_thread, 0u);
    EXPECT_EQ(vr::alloc_violations() - before, 0u);
    // The snapshot holds a total and not a difference, so zero can be expected only if the process
    // had no violation before this test.
    if (before == 0) {
        EXPECT_EQ(rig.stats->snapshot().alloc_violations, 0u);  // "allocViolations"
    }
    // A 128-frame buffer fits in one block, so each call counts as one callback. The click count
    // shows that the metronome really ran during the measured blocks.
    EXPECT_EQ(rig.stats->callbacks.load(), 10000u);
    EXPECT_GT(rig.stats->metronome_clicks.load(), 0u);
}

TEST(CoreRealtime, NoAllocationAcrossTenThousandOfflineBlocks) {
    const Proj f = busy_project();
    vr::ManualRenderer r(offline_config(3));
    vr::write_mix_params(f.p, *r.params());
    std::vector<vr::ScheduledCommand> sched = play_schedule(f.session());
    // Neither 300000 nor 600000 is a multiple of 128, so both commands fall inside a block and not
    // on its edge.
    sched.push_back({vr::cmd::InstallSession{f.session()}, 300000});
    sched.push_back({vr::cmd::Seek{1000}, 600000});
    std::vector<vr::Frame2> out(128 * 10000);
    const auto before = vr::thread_alloc_violations();
    vr::render_offline_into(r, sched, out.data(), out.size(), 128);
    EXPECT_EQ(vr::thread_alloc_violations() - before, 0u);
    // The lower bound leaves room for the extra blocks made when a scheduled command cuts a
    // 128-frame block in two.
    EXPECT_GE(r.stats()->callbacks.load(), 10000u);
}

TEST(CoreRealtime, LiveBlocksMatchTheOfflineRender) {
    const Proj f = busy_project();
    // The device split: 20,000 frames are rendered as 8,192 + 8,192 + 3,616.
    for (const std::size_t device : {std::size_t{20000}, std::size_t{128}}) {
        LiveRig rig;
        vr::write_mix_params(f.p, *rig.params);
        ASSERT_TRUE(rig.ch.commands->try_enqueue(vr::cmd::InstallSession{f.session()}));
        ASSERT_TRUE(rig.ch.commands->try_enqueue(vr::cmd::Play{}));
        const std::size_t total = 60000;
        std::vector<float> live(2 * total);
        // The last buffer may be short: with 128 frames per buffer, 468 full ones cover 59904
        // frames and the final call renders 96. The pointer moves by 2 * at because the samples
        // are interleaved stereo.
        for (std::size_t at = 0; at < total; at += device)
            vr::render_device_buffer(rig.core, live.data() + 2 * at, std::min(device, total - at));

        vr::ManualRenderer r(offline_config(3));
        vr::write_mix_params(f.p, *r.params());
        // Offline blocks of 8192 cut where the device buffers start.
        std::vector<vr::ScheduledCommand> sched = play_schedule(f.session());
        // No loop is set here, so ClearLoop changes nothing audible and serves only to start a new
        // block at that frame. For 20000 the cuts are at 20000 and 40000.
        for (std::size_t at = device; at < total; at += device)
            sched.push_back({vr::cmd::ClearLoop{}, at});
        const auto off = vr::render_offline_with(r, std::move(sched), total,
                                                 std::min(device, vr::kMaxDeviceBlock));
        // The samples are compared exactly, without a tolerance, which works only while both
        // renders use the same block boundaries.
        for (std::size_t i = 0; i < total; ++i) {
            ASSERT_EQ(live[2 * i], off[i][0]) << device << " " << i;
            ASSERT_EQ(live[2 * i + 1], off[i][1]) << device << " " << i;
        }
        // Three device buffers of 20,000 frames: three blocks each.
        if (device == 20000) {
            EXPECT_EQ(rig.stats->callbacks.load(), 9u);
        }
    }
}

TEST(CoreRealtime, DeviceBufferSplitsIntoMaximumBlocks) {
    LiveRig rig;
    // The buffer starts at 1.0 so that a frame the core skipped would show up. With no session
    // installed, the expected output is silence.
    std::vector<float> buf(2 * 20000, 1.0f);
    vr::render_device_buffer(rig.core, buf.data(), 20000);
    EXPECT_EQ(rig.stats->callbacks.load(), 3u);
    EXPECT_EQ(rig.stats->frames_rendered.load(), 20000u);
    for (float v : buf)
        ASSERT_EQ(v, 0.0f);  // every frame was written
    // An empty buffer must not count as a callback, so the total stays at 3.
    vr::render_device_buffer(rig.core, buf.data(), 0);
    EXPECT_EQ(rig.stats->callbacks.load(), 3u);
}

TEST(CoreRealtime, DeviceBlocksGoThroughTheScratch) {
    LiveRig rig;
    // The scratch holds one maximum block of stereo samples and is reused for each block, while
    // the callback gets the offset in frames within the whole device buffer.
    std::vector<float> scratch(2 * vr::kMaxDeviceBlock);
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    vr::render_device_blocks(
        rig.core, scratch.data(), vr::kMaxDeviceBlock, 20000,
        [&](const float*, std::size_t offset, std::size_t n) { blocks.emplace_back(offset, n); });
    const std::vector<std::pair<std::size_t, std::size_t>> want = {
        {0, 8192}, {8192, 8192}, {16384, 3616}};
    EXPECT_EQ(blocks, want);
    EXPECT_EQ(rig.stats->callbacks.load(), 3u);
}
