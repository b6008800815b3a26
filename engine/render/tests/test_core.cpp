/*
 * Runs the render core block by block and checks its samples, playhead, notes, meters and
 * counters. Tests either drive a Live core by hand, where commands are queued and take effect in a
 * following render call, or pass a schedule to the offline renderer, which cuts blocks at command
 * frames. Sources are mostly constant signals, so an output sample directly shows the gain in
 * force at that frame. Transport ramps, crossfades and limiter switches each last 240 frames, and
 * many expected values follow from counting frames along such a ramp.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <fstream>

#include "render_fixture.hpp"
#include "velkor/render/alloc_guard.hpp"

using namespace rt_fixture;

namespace {

// One track playing a constant clip from frame 0 for 50000 frames.
std::unique_ptr<vr::RtSession> dc_session(float level, bool left_only = false) {
    Proj f;
    // A silent right channel gives the correlation test a signal with no power on one side.
    f.assets["s"] = constant_buf(50000, level, left_only ? 0.0f : level);
    f.clip(f.track("t"), "c", "s", 0, 50000);
    // Declick is off, so the clip adds no ramps of its own and any slope in the output comes from
    // the core.
    return f.session(false);
}

// A core with every channel, as the live engine builds it.
struct Live {
    // Declaration order matters here: the core and the drop thread are built from these channels,
    // so the channels must come first. Destruction runs in reverse, which ends the drop thread
    // before the core and the channels.
    vr::CoreChannels ch = vr::CoreChannels::make(vr::kCommandCapacity, vr::kDropCapacity, 4096);
    std::shared_ptr<vr::EngineParams> params = vr::EngineParams::create(64);
    std::shared_ptr<vr::MeterBank> meters = std::make_shared<vr::MeterBank>(64);
    std::shared_ptr<vr::EngineStats> stats = std::make_shared<vr::EngineStats>();
    vr::RenderCore core;
    vr::DropThread drop{ch.drop, "velkor-test-drop"};
    std::vector<float> buf;

    explicit Live(bool click = true) : core({64, 48000, click}, params, meters, ch, stats) {}
    // Only queues the command; nothing changes until the next render. The ASSERT returns from this
    // helper alone, so a full queue marks the test as failed but does not stop it.
    void send(vr::RenderCommand c) { ASSERT_TRUE(ch.commands->try_enqueue(std::move(c))); }
    // Renders n frames in one block; returns left channel samples.
    std::vector<float> render(std::size_t n) {
        // The core writes interleaved stereo, hence two floats per frame, and the left channel is
        // at the even positions.
        buf.assign(2 * n, 0.0f);
        core.render(buf.data(), n);
        std::vector<float> l(n);
        for (std::size_t i = 0; i < n; ++i)
            l[i] = buf[2 * i];
        return l;
    }
};

std::vector<float> left(const std::vector<vr::Frame2>& f) {
    std::vector<float> l;
    for (const auto& x : f)
        l.push_back(x[0]);
    return l;
}

}  // namespace

TEST(Core, FirstInstallTakesMixerValuesSecondCrossfades) {
    vr::ManualRenderer r(offline_config(1));
    // Set before the first install, so the fader has no earlier value to glide from and must apply
    // in full at frame 0.
    r.params()->set_track_gain_db(0, -6.0f);
    auto sched = play_schedule(dc_session(1.0f));
    sched.push_back({vr::cmd::InstallSession{dc_session(0.5f)}, 1000});
    const auto out = left(vr::render_offline_with(r, std::move(sched), 1500, 512));
    const float g = std::pow(10.0f, -6.0f / 20.0f);
    EXPECT_NEAR(out[0], g / 240.0f, 1e-6);  // transport fade-in only, the fader is at -6 dB at once
    EXPECT_NEAR(out[239], g, 1e-6);
    EXPECT_NEAR(out[999], g, 1e-6);
    // The mix is linear and already moves on its first frame. At k = 119, x is 120 / 240 = 0.5 and
    // the output is g x 0.75, halfway between the old level 1.0 and the new 0.5.
    for (int k = 0; k < 240; ++k) {
        const float x = static_cast<float>(k + 1) / 240.0f;
        ASSERT_NEAR(out[1000 + k], g * (x * 0.5f + (1 - x) * 1.0f), 1e-5) << k;
    }
    EXPECT_NEAR(out[1300], g * 0.5f, 1e-6);
}

TEST(Core, InstallDuringCrossfadeWaitsAndOnlyTheLatestWaits) {
    Live l;
    l.send(vr::cmd::InstallSession{dc_session(1.0f)});
    l.send(vr::cmd::Play{});
    l.render(64);
    auto b = dc_session(0.5f), c = dc_session(0.25f), d = dc_session(0.125f);
    // The sessions are moved into the commands below. These pointers are kept for comparing
    // identity only and must not be dereferenced, as the core gives up c once d replaces it.
    const auto *pb = b.get(), *pc = c.get(), *pd = d.get();
    l.send(vr::cmd::InstallSession{std::move(b)});
    l.send(vr::cmd::InstallSession{std::move(c)});
    l.send(vr::cmd::InstallSession{std::move(d)});
    // b starts its crossfade at once and occupies 100 of 240 frames. Only one session can wait, so
    // c is displaced by d before it has ever played.
    l.render(100);
    EXPECT_EQ(l.core.current(), pb);
    EXPECT_EQ(l.core.pending(), pd);
    (void)pc;
    l.render(140);  // the crossfade ends with this block
    EXPECT_EQ(l.core.current(), pb);
    // The waiting session is taken up at the start of a block, not in the middle of one. That is
    // why b is still current after exactly 100 + 140 frames, and one more frame leaves 239 of the
    // new crossfade.
    l.render(1);
    EXPECT_EQ(l.core.current(), pd);
    EXPECT_EQ(l.core.crossfade_remaining(), 239u);
    EXPECT_EQ(l.stats->leaked_buffers.load(), 0u);
}

TEST(Core, SeekFadesOutJumpsAndFadesIn) {
    Live l(false);
    l.send(vr::cmd::InstallSession{dc_session(1.0f)});
    l.send(vr::cmd::Play{});
    l.render(1000);
    l.send(vr::cmd::Seek{10000});
    // 240 frames down and 240 up fill the block. The down ramp reaches zero at frame 239, and the
    // up ramp starts with 1 / 240 at frame 240.
    const auto out = l.render(480);
    EXPECT_NEAR(out[0], 239.0f / 240.0f, 1e-6);
    EXPECT_NEAR(out[238], 1.0f / 240.0f, 1e-6);
    EXPECT_EQ(out[239], 0.0f);
    EXPECT_NEAR(out[240], 1.0f / 240.0f, 1e-6);
    EXPECT_NEAR(out[479], 1.0f, 1e-6);
    // The jump takes place at the silent frame 239, which already counts from the target, so
    // frames 239 to 479 advance the playhead by 241.
    EXPECT_EQ(l.core.playhead(), 10000u + 241u);
    // Stopped: a seek jumps at once.
    Live s(false);
    s.send(vr::cmd::Seek{777});
    s.render(1);
    EXPECT_EQ(s.core.playhead(), 777u);
}

TEST(Core, StopThenPlayBeforeSilenceKeepsPlaying) {
    Live l(false);
    l.send(vr::cmd::InstallSession{dc_session(1.0f)});
    l.send(vr::cmd::Play{});
    l.render(300);
    l.send(vr::cmd::Stop{});
    // After 100 of the 240 fade frames the transport still counts as playing, so Play can turn the
    // fade round without a restart.
    l.render(100);
    EXPECT_TRUE(l.core.playing());
    l.send(vr::cmd::Play{});
    // The old Stop had 140 frames left. Ten blocks of 50 run well past that point, so a Stop that
    // was still pending would show up as a halt.
    for (int i = 0; i < 10; ++i) {
        l.render(50);
        EXPECT_TRUE(l.core.playing());
    }
    EXPECT_EQ(l.core.fade_gain(), 1.0f);
    l.send(vr::cmd::Stop{});
    l.render(240);
    EXPECT_FALSE(l.core.playing());
    const auto ph = l.core.playhead();
    l.render(10);
    EXPECT_EQ(l.core.playhead(), ph);
}

TEST(Core, LoopRefusesEmptyRangeAndWraps) {
    Live l(false);
    l.send(vr::cmd::SetLoop{1000, 1000});
    l.render(1);
    EXPECT_FALSE(l.core.loop_enabled());
    l.send(vr::cmd::SetLoop{1000, 2000});
    // The target lies behind the loop's end and is folded back: 1000 + (2500 - 1000) mod 1000 =
    // 1500. Rendering one frame then leaves the playhead at 1501.
    l.send(vr::cmd::Seek{2500});
    l.send(vr::cmd::Play{});
    l.render(1);
    EXPECT_TRUE(l.core.loop_enabled());
    EXPECT_EQ(l.core.playhead(), 1501u);
}

TEST(Core, LiveNotesStealTheOldestAndExpire) {
    Proj f;
    Proj::device(f.track("t"), "d", tc::DeviceKind::Synth);
    Live l;
    l.send(vr::cmd::InstallSession{f.session()});
    // One more note than the 16 voices for live notes. The last field is the duration; with 0 the
    // note is held until a NoteOff with its id arrives. Note 17 therefore has to take the place of
    // note 1, the oldest.
    for (std::uint32_t id = 1; id <= 17; ++id)
        l.send(vr::cmd::NoteOn{60, 1.0f, id, 0, 0});
    l.render(1);
    EXPECT_EQ(l.core.live_note_count(), 16u);
    bool has1 = false, has17 = false;
    for (const auto& s : l.core.live_notes()) {
        has1 = has1 || (s.active && s.id == 1);
        has17 = has17 || (s.active && s.id == 17);
    }
    EXPECT_FALSE(has1);
    EXPECT_TRUE(has17);
    l.send(vr::cmd::NoteOff{17, 0});
    l.render(1);
    EXPECT_EQ(l.core.live_note_count(), 15u);
    // A preview note sounds while stopped; one of duration 1 ends on its first frame.
    Live m;
    m.send(vr::cmd::InstallSession{f.session()});
    m.send(vr::cmd::NoteOn{69, 1.0f, 0xF0000045u, 0, 1});
    m.render(1);
    EXPECT_EQ(m.core.live_note_count(), 0u);
    Live h;
    h.send(vr::cmd::InstallSession{f.session()});
    h.send(vr::cmd::NoteOn{69, 1.0f, 5, 0, 0});
    const auto out = h.render(2000);
    float peak = 0;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
}

TEST(Core, NoSessionIsSilentAndStillCounted) {
    Live l(false);
    const auto out = l.render(256);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    // An empty block still counts as a callback, which gives 2, but adds nothing to the 256
    // rendered frames.
    l.render(0);
    EXPECT_EQ(l.stats->callbacks.load(), 2u);
    EXPECT_EQ(l.stats->deadline_misses.load(), 0u);  // the empty block has no budget to miss
    EXPECT_EQ(l.stats->frames_rendered.load(), 256u);
    const auto m = l.meters->snapshot(1);
    EXPECT_EQ(m.rms, 0.0f);
}

TEST(Core, LimiterSwitchFadesOutAndBackIn) {
    Live l(false);
    l.send(vr::cmd::InstallSession{dc_session(0.5f)});
    l.send(vr::cmd::Play{});
    l.render(300);
    l.params->set_limiter(true, -1.0f, 50.0f);
    const auto out = l.render(480);
    // The switch happens at silence, since changing the limiter at full level could click. The
    // ramp runs from 0.5 x 239 / 240 at k = 0 to exactly 0 at k = 239.
    for (int k = 0; k < 240; ++k)
        ASSERT_NEAR(out[k], 0.5f * static_cast<float>(239 - k) / 240.0f, 1e-6) << k;
    EXPECT_TRUE(l.core.limiter_on());
    EXPECT_EQ(l.core.limiter_switch(), vr::LimiterSwitch::Idle);
    // The limiter restarted clean: its look-ahead is silent, then the signal returns.
    for (int k = 240; k < 240 + 96; ++k)
        ASSERT_EQ(out[k], 0.0f) << k;
    // A loose lower bound: the source level is 0.5, and the check is only that the signal has come
    // back.
    EXPECT_GT(out[479], 0.3f);
}

TEST(Core, CountInClicksEveryBeatAndEnds) {
    Live l;
    l.send(vr::cmd::CountIn{4, 12000});
    // 100 blocks of 480 frames are exactly 4 beats of 12000, so the count-in must be finished by
    // the end of the last block. No Play is sent; the count-in runs while the transport is
    // stopped.
    for (int i = 0; i < 48000 / 480; ++i)
        l.render(480);
    EXPECT_EQ(l.stats->metronome_clicks.load(), 4u);
    EXPECT_EQ(l.core.count_in_beats(), 0u);
}

TEST(Core, MetronomeAccentsTheBar) {
    Live l;
    l.params->set_metronome_enabled(true);
    l.params->set_metronome_level(1.0f);
    l.send(vr::cmd::Play{});
    std::vector<float> out;
    // Five beats of 24000 frames, at 120 bpm, put clicks at 0, 24000, 48000, 72000 and 96000. The
    // next one is due at 120000, just outside these blocks, so it takes the extra frame below to
    // count six.
    for (int i = 0; i < 5; ++i) {
        auto b = l.render(24000);
        out.insert(out.end(), b.begin(), b.end());
    }
    l.render(1);  // frame 120000: the sixth beat
    EXPECT_EQ(l.stats->metronome_clicks.load(), 6u);
    auto peak = [&](std::size_t from) {
        float p = 0;
        for (std::size_t i = from; i < from + 1000; ++i)
            p = std::max(p, std::fabs(out[i]));
        return p;
    };
    EXPECT_GT(peak(0), 0.9f);       // accented: 1.0 x level
    EXPECT_LT(peak(24000), 0.63f);  // plain: 0.62 x level
    EXPECT_GT(peak(24000), 0.55f);
    EXPECT_GT(peak(96000), 0.9f);        // beat 4 starts the next bar
    // 30 ms at 48 kHz is 1440 frames, so this is the first sample after the click.
    EXPECT_EQ(out[24000 + 1440], 0.0f);  // a plain click lasts 30 ms
}

TEST(Core, ClickIsNeitherCapturedNorMetered) {
    Live l;
    vr::CaptureBuf cap;
    cap.storage.resize(1000);
    // The core owns the buffer while it records and hands it back through the capture channel; at
    // 1000 frames it is full after the single block below.
    l.send(vr::cmd::SetCapture{false, std::move(cap)});
    l.send(vr::cmd::CountIn{1, 500});
    const auto out = l.render(1000);
    float peak = 0;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    // Proves that the click was audible in the output. Without this, the silent capture and
    // loudness samples would prove nothing.
    EXPECT_GT(peak, 0.1f);
    vr::CaptureBuf got;
    ASSERT_TRUE(l.ch.capture->try_dequeue(got));
    EXPECT_EQ(got.length, 1000u);
    for (const auto& f : got.storage)
        ASSERT_EQ(f[0], 0.0f);
    vr::Frame2 lf;
    std::size_t n = 0;
    while (l.ch.loudness->try_dequeue(lf)) {
        ASSERT_EQ(lf[0], 0.0f);
        ++n;
    }
    EXPECT_EQ(n, 1000u);
}

TEST(Core, Correlation) {
    for (bool left_only : {true, false}) {
        Live l(false);
        l.send(vr::cmd::InstallSession{dc_session(1.0f, left_only)});
        l.send(vr::cmd::Play{});
        l.render(512);
        const float c = l.meters->snapshot(1).correlation;
        // With no power on one side the ratio has no value, so the meter reports NaN. It takes
        // isnan to test for it, because NaN compares unequal even to itself.
        if (left_only)
            EXPECT_TRUE(std::isnan(c));
        else
            EXPECT_FLOAT_EQ(c, 1.0f);
    }
}

TEST(Core, MutedClipIsSilent) {
    Proj f;
    f.assets["s"] = constant_buf(5000, 1, 1);
    f.clip(f.track("t"), "c", "s", 0, 5000).muted = true;
    vr::ManualRenderer r(offline_config(1));
    const auto out = vr::render_offline_with(r, play_schedule(f.session()), 4000, 512);
    for (const auto& x : out)
        ASSERT_EQ(x[0], 0.0f);
}

TEST(Offline, BlocksAreCutAtCommandFrames) {
    vr::ManualRenderer r(offline_config(1));
    std::vector<vr::ScheduledCommand> s;
    s.push_back({vr::cmd::InstallSession{dc_session(1.0f)}, 0});
    s.push_back({vr::cmd::Play{}, 700});
    // Left behind on purpose: if the renderer sent commands beyond its last frame, playing() below
    // would be false.
    s.push_back({vr::cmd::Stop{}, 1 << 20});  // beyond the end: never sent
    const auto out = vr::render_offline_with(r, std::move(s), 1300, 512);
    ASSERT_EQ(out.size(), 1300u);
    EXPECT_EQ(out[699][0], 0.0f);
    EXPECT_NEAR(out[700][0], 1.0f / 240.0f, 1e-6);
    // The command at 700 cuts the second block short, and counting in steps of 512 starts again
    // there: 0 to 512, to 700, to 1212, to 1300.
    EXPECT_EQ(r.stats()->callbacks.load(), 4u);  // 512, 188, 512, 88
    EXPECT_TRUE(r.core().playing());
    vr::ManualRenderer e(offline_config(1));
    const auto silent = vr::render_offline_with(e, {}, 100, 512);
    EXPECT_EQ(silent.size(), 100u);
}

TEST(Core, AfterStopTheTailsRingOutWhileThePlayheadStands) {
    Proj f;
    f.assets["s"] = constant_buf(2000, 0.5f, 0.5f);
    auto& t = f.track("t");
    f.clip(t, "c", "s", 0, 2000);
    t.fx.push_back(Proj::fx("d", tc::FxKind::Delay));  // 375 ms echo
    Live l(false);
    vr::write_mix_params(f.p, *l.params);
    l.send(vr::cmd::InstallSession{f.session()});
    l.send(vr::cmd::Play{});
    l.render(2000);
    l.send(vr::cmd::Stop{});
    l.render(240);
    ASSERT_FALSE(l.core.playing());
    const auto ph = l.core.playhead();
    // The echo comes 375 ms, or 18000 frames, after the clip. It falls well inside this block even
    // though the transport stopped at frame 2240.
    const auto out = l.render(48000);
    float peak = 0;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
    EXPECT_EQ(l.core.playhead(), ph);
}

TEST(Offline, DropThreadIsNamed) {
    vr::ManualRenderer r(offline_config(1));
    bool found = false;
    // Linux lists one directory per thread here, and its comm file holds the thread's name. The
    // kernel keeps at most 15 characters, exactly the length of velkor-off-drop, so a longer name
    // would not be found in full. The renderer r must still be alive during the scan.
    DIR* d = opendir("/proc/self/task");
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "velkor-off-drop") found = true;
    }
    closedir(d);
    EXPECT_TRUE(found);
}

TEST(Offline, CommandsAtOneFrameArriveInScheduleOrder) {
    vr::ManualRenderer r(offline_config(1));
    std::vector<vr::ScheduledCommand> s;
    // Given out of order on purpose. Sorting by frame must put 100 first but keep 300 before 200,
    // since both are due at frame 10; an unstable sort could let 300 win. The transport is
    // stopped, so the last seek is where the playhead stays.
    s.push_back({vr::cmd::Seek{300}, 10});
    s.push_back({vr::cmd::Seek{100}, 5});
    s.push_back({vr::cmd::Seek{200}, 10});
    (void)vr::render_offline_with(r, std::move(s), 20, 512);
    EXPECT_EQ(r.core().playhead(), 200u);
}

TEST(Core, RoutingThroughABusWithEdgeAndBusLanes) {
    Proj f;
    f.assets["s"] = constant_buf(20000, 1.0f, 1.0f);
    auto& t = f.track("t");
    f.clip(t, "c", "s", 0, 20000);
    tc::RouteNode n;
    n.id = "b";
    n.gain_db = tc::Num::from_i64(-6);
    f.p.routing.nodes.push_back(n);
    tc::RouteEdge e;
    e.id = "e1";
    e.from = tc::NodeRef::track("t");
    e.to = tc::NodeRef::bus("b");
    e.level = *tc::Num::from_f64(0.5);
    f.p.routing.edges.push_back(e);
    // Each call uses a new renderer, so no gain or ramp carries over between the two renders. The
    // lambda returns a value, which rules out ASSERT macros inside it.
    auto render = [&](const Proj& proj) {
        vr::ManualRenderer r(offline_config(1));
        vr::write_mix_params(proj.p, *r.params());
        auto s = proj.session(false);
        EXPECT_TRUE(s);
        return left(vr::render_offline_with(r, play_schedule(std::move(s)), 2000, 512));
    };
    // Expected without lanes: 0.5 x 0.5012 = 0.2506. Frame 1000 lies well past the 240-frame
    // fade-in.
    const float bus = std::pow(10.0f, -6.0f / 20.0f);
    // The track feeds only the bus (its post edge replaces the master feed); the bus feeds the
    // master.
    EXPECT_NEAR(render(f)[1000], 0.5f * bus, 1e-6);
    // Lanes on the edge level (on its source track) and on the bus gain replace the block values.
    tc::AutoPoint pt;
    pt.id = "p";
    pt.value = tc::Num::from_u64(1);
    // Both lanes sit on track t, although one names an edge and the other a bus. The params still
    // hold level 0.5 and -6 dB, so the result, 1.0 at -12 dB or 0.2512, shows that the lanes win.
    // It is close to the first result of 0.2506, and only the tight tolerance tells them apart.
    f.p.tracks[0].automation.lane_mut(*tc::ParamRef::parse("route.edge.e1.level")).push_back(pt);
    pt.value = tc::Num::from_i64(-12);
    f.p.tracks[0].automation.lane_mut(*tc::ParamRef::parse("bus.b.gain")).push_back(pt);
    EXPECT_NEAR(render(f)[1000], 1.0f * std::pow(10.0f, -12.0f / 20.0f), 1e-6);
}
