// The run renderer against the frame-by-frame walk: the same projects, the
// same commands at the same frames and the same block sizes give the same
// samples, meters and transport on both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "render_fixture.hpp"

using namespace rt_fixture;

namespace {

// One core with every channel; `frames` selects the frame-by-frame walk.
struct RunRig {
    vr::CoreChannels ch = vr::CoreChannels::make(vr::kCommandCapacity, vr::kDropCapacity, 0);
    std::shared_ptr<vr::EngineParams> params = vr::EngineParams::create(8);
    std::shared_ptr<vr::MeterBank> meters = std::make_shared<vr::MeterBank>(8);
    std::shared_ptr<vr::EngineStats> stats = std::make_shared<vr::EngineStats>();
    vr::RenderCore core;
    vr::DropThread drop{ch.drop, "velkor-run-drop"};

    RunRig(bool frames, bool click)
        : core(vr::RenderCoreConfig{8, 48000, click, frames}, params, meters, ch, stats) {}
    void send(vr::RenderCommand c) { ASSERT_TRUE(ch.commands->try_enqueue(std::move(c))); }
};

// Something that happens at a frame: commands sent, parameters written.
struct RunCue {
    std::uint64_t frame;
    std::function<void(RunRig&)> act;
};

struct RunCase {
    std::string name;
    std::function<Proj()> project;
    std::function<std::vector<RunCue>(const Proj&)> cues;
    std::uint64_t frames;
    bool click = false;
};

struct RunResult {
    std::vector<float> out;
    std::vector<vr::MeterSnapshot> meters;  // one per block
    std::uint64_t playhead = 0;
    bool playing = false;
    std::uint64_t underruns = 0;
    bool runs = false;
};

RunResult run_case(const RunCase& c, const Proj& proj, bool frames, std::size_t block) {
    RunRig rig(frames, c.click);
    vr::write_mix_params(proj.p, *rig.params);
    std::vector<RunCue> cues = c.cues(proj);
    std::stable_sort(cues.begin(), cues.end(),
                     [](const RunCue& a, const RunCue& b) { return a.frame < b.frame; });
    RunResult r;
    r.out.assign(2 * c.frames, 0.0f);
    std::size_t next = 0;
    for (std::uint64_t p = 0; p < c.frames;) {
        while (next < cues.size() && cues[next].frame <= p)
            cues[next++].act(rig);
        std::uint64_t end = c.frames;
        if (next < cues.size()) end = std::min(end, cues[next].frame);
        const std::uint64_t n = std::min<std::uint64_t>(block, end - p);
        rig.core.render(r.out.data() + 2 * p, static_cast<std::size_t>(n));
        r.meters.push_back(rig.meters->snapshot(8));
        p += n;
    }
    r.runs = rig.core.renders_in_runs();
    r.playhead = rig.core.playhead();
    r.playing = rig.core.playing();
    r.underruns = rig.stats->underruns.load();
    return r;
}

std::function<void(RunRig&)> run_install(const Proj& proj) {
    return [&proj](RunRig& r) { r.send(vr::cmd::InstallSession{proj.session()}); };
}
template <class Command>
std::function<void(RunRig&)> run_send(Command c) {
    return [c](RunRig& r) { r.send(vr::RenderCommand(c)); };
}

tc::AutoPoint run_point(const std::string& id, std::uint64_t ticks, double value) {
    tc::AutoPoint pt;
    pt.id = id;
    pt.position_ticks = ticks;
    pt.value = *tc::Num::from_f64(value);
    return pt;
}

// Audio clips: fades of both shapes, overlapping clips, a seamless split of
// one source; gain, pan and send lanes; sends
// to both returns; a channel EQ that rings.
Proj run_clips_project() {
    Proj f;
    f.assets["s"] = sine_buf(30000, 440.0);
    f.assets["short"] = sine_buf(3000, 660.0, 0.3f);
    auto& a = f.track("a");
    auto& c1 = f.clip(a, "c1", "s", 0, 4000);
    c1.fade_in_frames = 700;
    c1.fade_out_frames = 300;
    c1.fade_shape = tc::FadeShape::EqualPower;
    f.clip(a, "c2", "s", 4000, 6000, 4000);  // continues the same audio
    auto& c3 = f.clip(a, "c3", "short", 2500, 3000);
    c3.fade_in_frames = 2000;
    c3.fade_shape = tc::FadeShape::Linear;
    c3.gain_db = -3.0f;
    a.automation.volume = {run_point("v1", 0, -6.0), run_point("v2", 3000, 0.0)};
    a.automation.pan = {run_point("p1", 0, -0.5), run_point("p2", 4000, 0.7)};
    a.sends.a = *tc::Num::from_f64(0.4);
    a.sends.b = *tc::Num::from_f64(0.25);
    a.automation.lane_mut(*tc::ParamRef::parse("track.send.a.level")) = {
        run_point("s1", 0, 0.0), run_point("s2", 2000, 0.9)};
    a.eq[1].gain_db = tc::Num::from_i64(6);
    auto& b = f.track("b");
    f.clip(b, "d1", "s", 100, 9000, 50);
    b.pan = *tc::Num::from_f64(0.3);
    return f;
}

// Instruments through every kind of effect, with effect lanes, bypass, a
// sidechain key and a master chain.
Proj run_instruments_project() {
    Proj f;
    f.assets["s"] = sine_buf(30000, 220.0);
    f.assets["z"] = sine_buf(6000, 261.6);
    auto& syn = f.track("syn");
    Proj::device(syn, "d", tc::DeviceKind::Synth);
    auto& m = f.midi(syn, "m", 0, 960 * 16);
    for (int i = 0; i < 24; ++i)
        Proj::note(m, "n" + std::to_string(i), static_cast<std::uint8_t>(48 + (i * 5) % 24),
                   static_cast<std::uint64_t>(i) * 120, 300);
    const tc::FxKind kinds[] = {tc::FxKind::Eq,     tc::FxKind::Compressor, tc::FxKind::Gate,
                                tc::FxKind::Delay,  tc::FxKind::Reverb,     tc::FxKind::Saturator,
                                tc::FxKind::Chorus, tc::FxKind::Utility,    tc::FxKind::Limiter};
    for (std::size_t k = 0; k < std::size(kinds); ++k)
        syn.fx.push_back(Proj::fx("f" + std::to_string(k), kinds[k]));
    syn.automation.lane_mut(*tc::ParamRef::parse("track.fx.f3.mix")) = {run_point("x1", 0, 0.1),
                                                                        run_point("x2", 1920, 0.9)};
    syn.automation.lane_mut(*tc::ParamRef::parse("track.fx.f6.depth")) = {
        run_point("y1", 0, 1.0), run_point("y2", 960, 8.0)};
    auto& smp = f.track("smp");
    auto& dev = Proj::device(smp, "d", tc::DeviceKind::Sampler);
    Proj::zone(dev, "z1", "z", tc::Num::from_u64(0), tc::Num::from_u64(127));
    auto& m2 = f.midi(smp, "m2", 0, 960 * 16);
    for (int i = 0; i < 10; ++i)
        Proj::note(m2, "k" + std::to_string(i), static_cast<std::uint8_t>(55 + i),
                   static_cast<std::uint64_t>(i) * 200, 500);
    auto comp = Proj::fx("kc", tc::FxKind::Compressor);
    comp.sidechain = tc::NodeRef::track("syn");
    smp.fx.push_back(comp);
    auto& aud = f.track("aud");
    f.clip(aud, "c", "s", 0, 30000);
    aud.fx.push_back(Proj::fx("ag", tc::FxKind::Gate));
    aud.fx.push_back(Proj::fx("ar", tc::FxKind::Reverb));
    aud.sends.b = *tc::Num::from_f64(0.5);
    f.p.master.fx.push_back(Proj::fx("mq", tc::FxKind::Eq));
    f.p.master.fx.push_back(Proj::fx("ms", tc::FxKind::Saturator));
    f.p.master.limiter.enabled = true;
    return f;
}

// Two buses: a track feeds one post-fader with a level lane and the other
// pre-fader; the first bus has its own effects and gain lane and feeds the
// second.
Proj run_routing_project() {
    Proj f;
    f.assets["s"] = sine_buf(30000, 330.0);
    auto& t = f.track("t");
    f.clip(t, "c", "s", 0, 30000);
    auto& u = f.track("u");
    f.clip(u, "c", "s", 500, 20000, 1000);
    for (const char* id : {"b1", "b2"}) {
        tc::RouteNode n;
        n.id = id;
        n.gain_db = tc::Num::from_i64(-3);
        f.p.routing.nodes.push_back(n);
    }
    f.p.routing.nodes[0].fx.push_back(Proj::fx("be", tc::FxKind::Delay));
    f.p.routing.nodes[0].fx.push_back(Proj::fx("bc", tc::FxKind::Chorus));
    auto edge = [&](std::string id, tc::NodeRef from, tc::NodeRef to, tc::Tap tap, double level) {
        tc::RouteEdge e;
        e.id = std::move(id);
        e.from = std::move(from);
        e.to = std::move(to);
        e.tap = tap;
        e.level = *tc::Num::from_f64(level);
        f.p.routing.edges.push_back(e);
    };
    edge("e1", tc::NodeRef::track("t"), tc::NodeRef::bus("b1"), tc::Tap::Post, 0.7);
    edge("e2", tc::NodeRef::track("t"), tc::NodeRef::bus("b2"), tc::Tap::Pre, 0.5);
    edge("e3", tc::NodeRef::bus("b1"), tc::NodeRef::bus("b2"), tc::Tap::Post, 0.8);
    edge("e4", tc::NodeRef::track("u"), tc::NodeRef::bus("b1"), tc::Tap::Post, 1.0);
    f.p.tracks[0].automation.lane_mut(*tc::ParamRef::parse("route.edge.e1.level")) = {
        run_point("l1", 0, 0.2), run_point("l2", 1920, 1.5)};
    f.p.tracks[0].automation.lane_mut(*tc::ParamRef::parse("bus.b1.gain")) = {
        run_point("g1", 0, -12.0), run_point("g2", 2880, 0.0)};
    auto keyed = Proj::fx("kg", tc::FxKind::Gate);
    keyed.sidechain = tc::NodeRef::track("u");
    f.p.routing.nodes[1].fx.push_back(keyed);
    return f;
}

// Tracks without lanes, so their fader, pan and sends stand still from the
// first frames on and each run takes the settled form: one with a channel EQ
// that boosts and cuts, one whose EQ band moves while it plays, one flat.
Proj run_settled_eq_project() {
    Proj f;
    f.assets["s"] = sine_buf(30000, 523.25);
    auto& a = f.track("a");
    f.clip(a, "c", "s", 0, 30000);
    a.eq[0].gain_db = tc::Num::from_i64(9);
    a.eq[2].gain_db = tc::Num::from_i64(-6);
    a.pan = *tc::Num::from_f64(-0.2);
    auto& b = f.track("b");
    f.clip(b, "c", "s", 200, 25000, 300);
    b.eq[1].gain_db = tc::Num::from_i64(4);
    auto& c = f.track("c");
    f.clip(c, "c", "s", 0, 20000);
    return f;
}

// The same project with one track fewer and another gain: installed while the
// first plays, it crossfades, and the track it lacks fades out on its own.
Proj run_smaller(Proj f) {
    f.p.tracks.pop_back();
    f.p.tracks[0].gain = tc::Num::from_i64(-4);
    return f;
}

std::vector<RunCase> run_cases() {
    std::vector<RunCase> cases;
    cases.push_back({"clips with a loop", run_clips_project,
                     [](const Proj& p) {
                         return std::vector<RunCue>{
                             {0, run_install(p)},
                             {0, run_send(vr::cmd::Play{})},
                             {0, run_send(vr::cmd::SetLoop{1000, 7000})},
                             {15000, run_send(vr::cmd::ClearLoop{})},
                         };
                     },
                     24000});
    cases.push_back({"transport: seeks, stop, play, timed and held live notes, click",
                     run_instruments_project,
                     [](const Proj& p) {
                         return std::vector<RunCue>{
                             {0, run_install(p)},
                             {0, run_send(vr::cmd::Play{})},
                             {0,
                              [](RunRig& r) {
                                  r.params->set_metronome_enabled(true);
                                  r.params->set_metronome_level(0.5f);
                              }},
                             {1500, run_send(vr::cmd::NoteOn{64, 0.8f, 7, 0, 700})},
                             {2100, run_send(vr::cmd::NoteOn{67, 0.9f, 8, 1, 0})},
                             {3000, run_send(vr::cmd::Seek{12000})},
                             {3100, run_send(vr::cmd::CountIn{2, 1000})},
                             {6000, run_send(vr::cmd::NoteOff{8, 1})},
                             {9000, run_send(vr::cmd::Stop{})},
                             {9100, run_send(vr::cmd::NoteOn{60, 1.0f, 9, 0, 1})},
                             {9150, run_send(vr::cmd::NoteOn{62, 1.0f, 10, 0, 0})},
                             {9600, run_send(vr::cmd::Seek{2000})},
                             {10400, run_send(vr::cmd::Play{})},
                             {10500, run_send(vr::cmd::Stop{})},
                             {10600, run_send(vr::cmd::Play{})},
                             {12000,
                              [](RunRig& r) {
                                  r.params->set_fx_bypass(4, true);
                                  r.params->set_fx_bypass(1, true);
                                  r.params->set_track_mute(2, true);
                                  r.params->set_limiter(false, -1.0f, 50.0f);
                              }},
                             {15000,
                              [](RunRig& r) {
                                  r.params->set_track_solo(1, true);
                                  r.params->set_fx_bypass(4, false);
                              }},
                         };
                     },
                     20000, true});
    cases.push_back({"routing through buses with lanes and keys", run_routing_project,
                     [](const Proj& p) {
                         return std::vector<RunCue>{
                             {0, run_install(p)},
                             {0, run_send(vr::cmd::Play{})},
                             {5000, [](RunRig& r) { r.params->set_edge_level(1, 0.1f); }},
                             {7000, [](RunRig& r) { r.params->set_node_gain_db(0, 3.0f); }},
                         };
                     },
                     12000});
    cases.push_back(
        {"settled tracks through their channel equalisers", run_settled_eq_project,
         [](const Proj& p) {
             return std::vector<RunCue>{
                 {0, run_install(p)},
                 {0, run_send(vr::cmd::Play{})},
                 {6000, [](RunRig& r) { r.params->set_track_eq(1, 1, 1000.0f, -8.0f, 0.7f); }},
             };
         },
         12000});
    cases.push_back(
        {"session crossfades: pending, replaced, a track only the old session has",
         run_instruments_project,
         [](const Proj& p) {
             // The later sessions are built here and kept alive by the cues.
             auto smaller = std::make_shared<Proj>(run_smaller(p));
             auto again = std::make_shared<Proj>(p);
             again->p.tracks[1].gain = tc::Num::from_i64(2);
             return std::vector<RunCue>{
                 {0, run_install(p)},
                 {0, run_send(vr::cmd::Play{})},
                 {3000,
                  [smaller](RunRig& r) { r.send(vr::cmd::InstallSession{smaller->session()}); }},
                 {3100, [again](RunRig& r) { r.send(vr::cmd::InstallSession{again->session()}); }},
                 {3150,
                  [smaller](RunRig& r) { r.send(vr::cmd::InstallSession{smaller->session()}); }},
                 {3500, run_send(vr::cmd::SetLoop{2000, 6000})},
                 {6500, [again](RunRig& r) { r.send(vr::cmd::InstallSession{again->session()}); }},
             };
         },
         12000});
    return cases;
}

TEST(RunRender, SameSamplesAsTheFrameByFrameWalk) {
    for (const RunCase& c : run_cases()) {
        const Proj proj = c.project();
        for (std::size_t block : {1u, 7u, 128u, 300u, 512u, 2048u}) {
            SCOPED_TRACE(c.name + ", blocks of " + std::to_string(block));
            const RunResult ref = run_case(c, proj, true, block);
            const RunResult got = run_case(c, proj, false, block);
            ASSERT_EQ(got.out.size(), ref.out.size());
            float worst = 0.0f;
            std::size_t at = 0;
            float loudest = 0.0f;
            for (std::size_t i = 0; i < ref.out.size(); ++i) {
                const float d = std::fabs(got.out[i] - ref.out[i]);
                if (d > worst || std::isnan(d)) {
                    worst = std::isnan(d) ? 1e9f : d;
                    at = i / 2;
                }
                loudest = std::max(loudest, std::fabs(ref.out[i]));
            }
            EXPECT_TRUE(got.runs);
            EXPECT_FALSE(ref.runs);
            EXPECT_LE(worst, 1e-6f) << "first worst frame " << at;
            EXPECT_GT(loudest, 0.01f);  // the case sounds at all
            EXPECT_EQ(got.playhead, ref.playhead);
            EXPECT_EQ(got.playing, ref.playing);
            EXPECT_EQ(got.underruns, ref.underruns);
            ASSERT_EQ(got.meters.size(), ref.meters.size());
            for (std::size_t b = 0; b < ref.meters.size(); ++b) {
                const auto& g = got.meters[b];
                const auto& e = ref.meters[b];
                for (std::size_t t = 0; t < e.tracks.size(); ++t) {
                    EXPECT_NEAR(g.tracks[t].peak_l, e.tracks[t].peak_l, 1e-6f) << b;
                    EXPECT_NEAR(g.tracks[t].rms, e.tracks[t].rms, 1e-6f) << b;
                }
                EXPECT_NEAR(g.true_peak, e.true_peak, 1e-6f) << b;
                EXPECT_NEAR(g.rms, e.rms, 1e-6f) << b;
            }
        }
    }
}

// A loop wrap, a seek and a timed live note each take effect at their own
// frame inside a long block, not at the block's start or end.
TEST(RunRender, EventsInsideABlockApplyAtTheirFrame) {
    Proj f;
    f.assets["s"] = constant_buf(20000, 0.5f, 0.5f);
    f.clip(f.track("t"), "c", "s", 0, 20000);
    RunRig rig(false, false);
    vr::write_mix_params(f.p, *rig.params);
    rig.send(vr::cmd::InstallSession{f.session(false)});
    rig.send(vr::cmd::Play{});
    rig.send(vr::cmd::SetLoop{100, 1100});
    std::vector<float> out(2 * 4000);
    rig.core.render(out.data(), 1400);
    // Frames 0..1099 play 0..1099, then 1100 wraps to 100: 300 frames later
    // the playhead stands at 400.
    EXPECT_EQ(rig.core.playhead(), 400u);
    rig.send(vr::cmd::ClearLoop{});
    rig.send(vr::cmd::Seek{5000});
    rig.core.render(out.data(), 4000);
    // The seek waited for the 240-frame fade-out, then jumped: after 4000
    // frames the playhead is 240 frames short of 5000 + 4000.
    EXPECT_EQ(rig.core.playhead(), 5000u + (4000u - 239u));
    EXPECT_FLOAT_EQ(out[2 * 239], 0.0f);   // silent at the jump
    EXPECT_GT(out[2 * 120], 0.2f);         // half way down the fade
    EXPECT_FLOAT_EQ(out[2 * 3999], 0.5f);  // back at full level
}

}  // namespace
