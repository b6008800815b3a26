// The run renderer against the frame-by-frame walk: the same projects, the
// same commands at the same frames and the same block sizes give the same
// samples, meters and transport on both. The runs shared with helper threads
// against the runs on the calling thread alone: the same bits.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "render_fixture.hpp"
#include "velkor/render/alloc_guard.hpp"
#include "velkor/render/engine.hpp"
#include "velkor/render/offline.hpp"
#include "velkor/render/scripted_host.hpp"

using namespace rt_fixture;

namespace {

// One core with every channel; `frames` selects the frame-by-frame walk. With
// `engine` set, the cues go to that live engine instead (its commands and
// parameters) and the core stays idle.
struct RunRig {
    vr::CoreChannels ch = vr::CoreChannels::make(vr::kCommandCapacity, vr::kDropCapacity, 0);
    std::shared_ptr<vr::EngineParams> params = vr::EngineParams::create(8);
    std::shared_ptr<vr::MeterBank> meters = std::make_shared<vr::MeterBank>(8);
    std::shared_ptr<vr::EngineStats> stats = std::make_shared<vr::EngineStats>();
    vr::RenderCore core;
    vr::DropThread drop{ch.drop, "velkor-run-drop"};

    RunRig(bool frames, bool click, std::size_t helpers = 0, bool metering = true,
           HelperHold* hold = nullptr)
        : core(config(frames, click, helpers, metering, hold), params, meters, ch, stats) {}
    static vr::RenderCoreConfig config(bool frames, bool click, std::size_t helpers,
                                       bool metering, HelperHold* hold) {
        vr::RenderCoreConfig c{8, 48000, click, frames, helpers, true};
        c.metering = metering;
        if (hold) hold->into(c);
        return c;
    }
    std::unique_ptr<vr::Engine> engine;

    void send(vr::RenderCommand c) {
        if (engine)
            ASSERT_TRUE(engine->command(std::move(c)));
        else
            ASSERT_TRUE(ch.commands->try_enqueue(std::move(c)));
    }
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
    bool helpers = false;          // some block rendered on the helpers
    std::uint64_t taken_back = 0;  // claimed steps the calling thread took back
    std::uint64_t overlapped = 0;  // runs whose tail waited for the next run's round
    std::uint64_t left_tails = 0;  // blocks that left their last tail for the next block
};

// Walks the case's frames in stretches of at most `block` frames, each ending
// before the next cue; the cues due at a stretch's first frame act first.
template <class Render>
void walk_case(const RunCase& c, const Proj& proj, RunRig& rig, std::size_t block,
               Render&& render) {
    std::vector<RunCue> cues = c.cues(proj);
    std::stable_sort(cues.begin(), cues.end(),
                     [](const RunCue& a, const RunCue& b) { return a.frame < b.frame; });
    std::size_t next = 0;
    for (std::uint64_t p = 0; p < c.frames;) {
        while (next < cues.size() && cues[next].frame <= p)
            cues[next++].act(rig);
        std::uint64_t end = c.frames;
        if (next < cues.size()) end = std::min(end, cues[next].frame);
        const std::uint64_t n = std::min<std::uint64_t>(block, end - p);
        render(p, static_cast<std::size_t>(n));
        p += n;
    }
}

// `hold`, when given, is released at the first block from frame `release_at`
// on, or after the last block.
// With `leave_tails`, each block may leave its last tail for the next one
// (render_leaving_tail), the last finished once the walk ends.
RunResult run_case(const RunCase& c, const Proj& proj, bool frames, std::size_t block,
                   std::size_t helpers = 0, bool metering = true, HelperHold* hold = nullptr,
                   std::uint64_t release_at = ~std::uint64_t{0}, bool leave_tails = false) {
    RunRig rig(frames, c.click, helpers, metering, hold);
    std::optional<HelperHold::ReleaseOnExit> let_go;
    if (hold) let_go.emplace(*hold);
    vr::write_mix_params(proj.p, *rig.params);
    RunResult r;
    r.out.assign(2 * c.frames, 0.0f);
    walk_case(c, proj, rig, block, [&](std::uint64_t p, std::size_t n) {
        if (hold && p >= release_at) hold->release();
        if (leave_tails) {
            rig.core.render_leaving_tail(r.out.data() + 2 * p, n);
            if (rig.core.left_tail_frames() > 0) ++r.left_tails;
        } else {
            rig.core.render(r.out.data() + 2 * p, n);
        }
        r.helpers = r.helpers || rig.core.shared_runs() > 0;
        r.meters.push_back(rig.meters->snapshot(8));
    });
    rig.core.finish_left_tail();
    r.taken_back = rig.core.steps_taken_back();
    r.runs = rig.core.renders_in_runs();
    r.overlapped = rig.core.overlapped_tails();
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

// The first sample whose bits differ, or the length when none does.
std::size_t first_differing_sample(const std::vector<float>& got, const std::vector<float>& ref) {
    for (std::size_t i = 0; i < ref.size() && i < got.size(); ++i)
        if (std::memcmp(&got[i], &ref[i], sizeof(float)) != 0) return i;
    return got.size();
}

// The same bits, meters and transport from the runs shared with helpers as
// from the runs on the calling thread alone.
void expect_same_bits(const RunResult& got, const RunResult& ref) {
    ASSERT_EQ(got.out.size(), ref.out.size());
    const std::size_t first = first_differing_sample(got.out, ref.out);
    EXPECT_EQ(first, got.out.size()) << "first differing frame " << first / 2;
    EXPECT_EQ(got.playhead, ref.playhead);
    EXPECT_EQ(got.playing, ref.playing);
    EXPECT_EQ(got.underruns, ref.underruns);
    ASSERT_EQ(got.meters.size(), ref.meters.size());
    auto same = [](const vr::MeterSnapshot& g, const vr::MeterSnapshot& e) {
        if (g.tracks.size() != e.tracks.size()) return false;
        for (std::size_t t = 0; t < e.tracks.size(); ++t)
            if (g.tracks[t].peak_l != e.tracks[t].peak_l ||
                g.tracks[t].peak_r != e.tracks[t].peak_r || g.tracks[t].rms != e.tracks[t].rms)
                return false;
        return g.true_peak == e.true_peak && g.rms == e.rms &&
               g.gain_reduction_db == e.gain_reduction_db;
    };
    std::size_t block = 0;
    while (block < ref.meters.size() && same(got.meters[block], ref.meters[block]))
        ++block;
    EXPECT_EQ(block, ref.meters.size()) << "first block whose meters differ";
}

// Sends and the master gain moved once their ramps stood on their targets: a ramp that ends
// inside a run, a level held over whole runs, a send taken down to nothing and brought back, with
// and without meters.
TEST(RunRender, SendsAndMasterMovedAfterTheirRampsSettledGiveTheFrameWalksBits) {
    const RunCase c{"sends moved after settling",
                    [] {
                        Proj f;
                        f.assets["s"] = sine_buf(30000, 440.0);
                        auto& a = f.track("a");
                        f.clip(a, "c", "s", 0, 24000);
                        a.sends.a = *tc::Num::from_f64(0.4);
                        a.sends.b = *tc::Num::from_f64(0.25);
                        auto& b = f.track("b");
                        f.clip(b, "d", "s", 300, 20000, 70);
                        b.sends.b = *tc::Num::from_f64(0.5);
                        return f;
                    },
                    [](const Proj& p) {
                        const auto send = [](std::size_t t, vr::Send s, float v) {
                            return [=](RunRig& r) { r.params->set_track_send(t, s, v); };
                        };
                        return std::vector<RunCue>{
                            {0, run_install(p)},
                            {0, run_send(vr::cmd::Play{})},
                            {3000, send(0, vr::Send::A, 0.6f)},
                            {3333, send(0, vr::Send::B, 0.0f)},
                            {6000, send(0, vr::Send::A, 0.1f)},
                            {6100, send(1, vr::Send::B, 0.9f)},
                            {7000, [](RunRig& r) { r.params->set_master_gain_db(-4.0f); }},
                            {15000, [](RunRig& r) { r.params->set_master_gain_db(2.0f); }},
                            {9000, send(0, vr::Send::B, 0.75f)},
                            {12500, send(1, vr::Send::A, 0.3f)},
                        };
                    },
                    20000};
    const Proj proj = c.project();
    for (bool metering : {true, false})
        for (std::size_t block : {128u, 300u, 512u, 2048u}) {
            SCOPED_TRACE("blocks of " + std::to_string(block) + (metering ? "" : ", no meters"));
            const RunResult ref = run_case(c, proj, true, block, 0, metering);
            const RunResult got = run_case(c, proj, false, block, 0, metering);
            ASSERT_TRUE(got.runs);
            ASSERT_EQ(got.out.size(), ref.out.size());
            const std::size_t first = first_differing_sample(got.out, ref.out);
            EXPECT_EQ(first, got.out.size()) << "first differing frame " << first / 2;
        }
}

// A session with a track the one before lacks, installed while playing: the new track's clip
// fades in with the crossfade while the old session's track fades out.
TEST(RunRender, ATrackNewToTheSessionFadesInWithTheCrossfadeAsTheFrameWalksBits) {
    const RunCase c{"a track new to the session",
                    [] {
                        Proj f;
                        f.assets["s"] = sine_buf(30000, 440.0);
                        f.clip(f.track("a"), "c", "s", 0, 20000);
                        return f;
                    },
                    [](const Proj& p) {
                        auto bigger = std::make_shared<Proj>(p);
                        bigger->clip(bigger->track("b"), "d", "s", 0, 20000, 90);
                        return std::vector<RunCue>{
                            {0, run_install(p)},
                            {0, run_send(vr::cmd::Play{})},
                            {3000,
                             [bigger](RunRig& r) {
                                 r.send(vr::cmd::InstallSession{bigger->session()});
                             }},
                        };
                    },
                    8000};
    const Proj proj = c.project();
    for (std::size_t block : {128u, 512u}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        const RunResult ref = run_case(c, proj, true, block);
        const RunResult got = run_case(c, proj, false, block);
        ASSERT_TRUE(got.runs);
        const std::size_t first = first_differing_sample(got.out, ref.out);
        EXPECT_EQ(first, got.out.size()) << "first differing frame " << first / 2;
    }
}

TEST(SharedRender, SameBitsAsTheCallingThreadAlone) {
    for (const RunCase& c : run_cases()) {
        const Proj proj = c.project();
        for (std::size_t block : {7u, 300u, 2048u}) {
            const RunResult ref = run_case(c, proj, false, block);
            ASSERT_TRUE(ref.runs);
            ASSERT_FALSE(ref.helpers);
            for (std::size_t helpers : {1u, 3u}) {
                SCOPED_TRACE(c.name + ", blocks of " + std::to_string(block) + ", " +
                             std::to_string(helpers) + " helpers");
                const RunResult got = run_case(c, proj, false, block, helpers);
                EXPECT_TRUE(got.helpers);
                expect_same_bits(got, ref);
            }
        }
    }
}

// Without a click, a shared run's returns and master section wait for the
// next run's round, or for the block's end: the same bits, meters and
// transport as the calling thread alone, through seeks, stops, live notes, a
// limiter switch, crossfades and loops, in blocks of one run or several.
TEST(SharedRender, TailsLeftForTheNextRunGiveTheSameBits) {
    for (RunCase c : run_cases()) {
        c.click = false;
        const Proj proj = c.project();
        for (std::size_t block : {7u, 300u, 2048u}) {
            SCOPED_TRACE(c.name + ", blocks of " + std::to_string(block));
            const RunResult ref = run_case(c, proj, false, block);
            ASSERT_TRUE(ref.runs);
            const RunResult got = run_case(c, proj, false, block, 3);
            EXPECT_GT(got.overlapped, 0u);
            expect_same_bits(got, ref);
        }
    }
}

// A seeded random project: up to eight tracks of clips, synths and samplers
// with random effect chains (some keyed by another track or a bus), sends,
// lanes, and up to four buses fed by the tracks and by the buses before them.
Proj random_project(std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&](int percent) { return pick(0, 99) < percent; };
    auto level = [&] { return *tc::Num::from_f64(pick(0, 100) / 100.0); };
    Proj f;
    f.assets["s"] = sine_buf(20000, 110.0 * pick(1, 6));
    f.assets["k"] = sine_buf(5000, 70.0, 0.8f);
    const tc::FxKind kinds[] = {tc::FxKind::Eq,       tc::FxKind::Compressor, tc::FxKind::Gate,
                                tc::FxKind::Delay,    tc::FxKind::Reverb,     tc::FxKind::Saturator,
                                tc::FxKind::Chorus,   tc::FxKind::Utility,    tc::FxKind::Limiter};
    const int buses = pick(0, 4);
    for (int b = 0; b < buses; ++b) {
        tc::RouteNode n;
        n.id = "b" + std::to_string(b);
        n.gain_db = tc::Num::from_i64(pick(-12, 3));
        f.p.routing.nodes.push_back(n);
    }
    const int tracks = pick(1, 8);
    for (int t = 0; t < tracks; ++t) {
        const std::string id = "t" + std::to_string(t);
        auto& tr = f.track(id);
        const int kind = pick(0, 2);
        if (kind == 0) {
            const int clips = pick(1, 3);
            for (int c = 0; c < clips; ++c) {
                auto& cl = f.clip(tr, id + "c" + std::to_string(c), chance(70) ? "s" : "k",
                                  static_cast<std::uint64_t>(pick(0, 3000)),
                                  static_cast<std::uint64_t>(pick(500, 5000)),
                                  static_cast<std::uint64_t>(pick(0, 1000)));
                cl.fade_in_frames = static_cast<std::uint64_t>(pick(0, 400));
                cl.fade_out_frames = static_cast<std::uint64_t>(pick(0, 400));
            }
        } else {
            auto& dev =
                Proj::device(tr, "d", kind == 1 ? tc::DeviceKind::Synth : tc::DeviceKind::Sampler);
            if (kind == 2)
                Proj::zone(dev, "z", "k", tc::Num::from_u64(0), tc::Num::from_u64(127));
            auto& m = f.midi(tr, id + "m", 0, 960 * 8);
            for (int i = 0; i < pick(1, 12); ++i)
                Proj::note(m, "n" + std::to_string(i), static_cast<std::uint8_t>(pick(40, 80)),
                           static_cast<std::uint64_t>(pick(0, 250)),
                           static_cast<std::uint64_t>(pick(20, 200)));
        }
        for (int k = 0; k < pick(0, 3); ++k) {
            auto fx = Proj::fx(id + "f" + std::to_string(k), kinds[pick(0, 8)]);
            if ((fx.kind == tc::FxKind::Compressor || fx.kind == tc::FxKind::Gate) && chance(50)) {
                const int other = pick(0, tracks - 1);
                if (other != t) fx.sidechain = tc::NodeRef::track("t" + std::to_string(other));
                else if (buses > 0) fx.sidechain = tc::NodeRef::bus("b" + std::to_string(pick(0, buses - 1)));
            }
            tr.fx.push_back(fx);
        }
        if (chance(40)) tr.sends.a = level();
        if (chance(40)) tr.sends.b = level();
        tr.pan = *tc::Num::from_f64(pick(-100, 100) / 100.0);
        tr.gain = tc::Num::from_i64(pick(-9, 3));
        if (chance(30))
            tr.automation.volume = {run_point(id + "v1", 0, -pick(0, 18)),
                                    run_point(id + "v2", static_cast<std::uint64_t>(pick(100, 4000)),
                                              0.0)};
        if (chance(30)) tr.eq[static_cast<std::size_t>(pick(0, 2))].gain_db = tc::Num::from_i64(pick(-6, 6));
    }
    int edges = 0;
    auto edge = [&](tc::NodeRef from, tc::NodeRef to) {
        tc::RouteEdge e;
        e.id = "e" + std::to_string(edges++);
        e.from = std::move(from);
        e.to = std::move(to);
        e.tap = chance(70) ? tc::Tap::Post : tc::Tap::Pre;
        e.level = level();
        f.p.routing.edges.push_back(e);
    };
    for (int t = 0; t < tracks; ++t)
        for (int b = 0; b < buses; ++b)
            if (chance(35)) edge(tc::NodeRef::track("t" + std::to_string(t)), tc::NodeRef::bus("b" + std::to_string(b)));
    for (int a = 0; a < buses; ++a) {
        for (int b = a + 1; b < buses; ++b)
            if (chance(40)) edge(tc::NodeRef::bus("b" + std::to_string(a)), tc::NodeRef::bus("b" + std::to_string(b)));
        if (chance(40))
            f.p.routing.nodes[static_cast<std::size_t>(a)].fx.push_back(
                Proj::fx("bf" + std::to_string(a), kinds[pick(0, 8)]));
    }
    if (chance(50)) f.p.master.fx.push_back(Proj::fx("mf", kinds[pick(0, 8)]));
    f.p.master.limiter.enabled = chance(50);
    return f;
}

// Seeded random projects as run cases, played with a loop and a change of
// levels halfway, and half of them replaced by a smaller session while they
// play (a crossfade).
RunCase random_case(std::uint32_t seed, const Proj& proj) {
    auto smaller = std::make_shared<Proj>(proj);
    if (smaller->p.tracks.size() > 1) smaller->p.tracks.pop_back();
    const bool crossfade = seed % 2 == 0 && smaller->compile().has_value();
    RunCase c{"seed " + std::to_string(seed), [proj] { return proj; },
              [smaller, crossfade](const Proj& p) {
                  std::vector<RunCue> cues{
                      {0, run_install(p)},
                      {0, run_send(vr::cmd::Play{})},
                      {0, run_send(vr::cmd::SetLoop{500, 5500})},
                      {3000,
                       [](RunRig& r) {
                           r.params->set_track_mute(0, true);
                           r.params->set_edge_level(0, 0.3f);
                           r.params->set_node_gain_db(0, -6.0f);
                       }},
                  };
                  if (crossfade)
                      cues.push_back({4000, [smaller](RunRig& r) {
                                          r.send(vr::cmd::InstallSession{smaller->session()});
                                      }});
                  return cues;
              },
              8000};
    return c;
}

TEST(SharedRender, RandomProjectsGiveTheSameBits) {
    int compiled = 0, sounding = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        const Proj proj = random_project(seed);
        if (!proj.compile()) continue;
        ++compiled;
        const RunCase c = random_case(seed, proj);
        const RunResult ref = run_case(c, proj, false, 512);
        if (!ref.runs) continue;
        if (std::ranges::any_of(ref.out, [](float v) { return std::fabs(v) > 0.01f; })) ++sounding;
        for (std::size_t helpers : {1u, 3u}) {
            SCOPED_TRACE(c.name + ", " + std::to_string(helpers) + " helpers");
            const RunResult got = run_case(c, proj, false, 512, helpers);
            EXPECT_TRUE(got.helpers);
            expect_same_bits(got, ref);
        }
    }
    // The generator makes projects the compiler takes and that sound.
    EXPECT_GE(compiled, 30);
    EXPECT_GE(sounding, 25);
}

// The hand-made run cases, then the random projects (of seeds first, first + step, ... up to
// 40) that compile, each with its project.
std::vector<std::pair<RunCase, Proj>> hand_made_and_random_cases(std::uint32_t first,
                                                                 std::uint32_t step) {
    std::vector<std::pair<RunCase, Proj>> cases;
    for (const RunCase& c : run_cases())
        cases.emplace_back(c, c.project());
    for (std::uint32_t seed = first; seed <= 40; seed += step) {
        Proj proj = random_project(seed);
        if (proj.compile()) cases.emplace_back(random_case(seed, proj), proj);
    }
    return cases;
}

// A core that keeps no meters (an export's) renders the same bits, transport
// and underruns, alone and with helpers, on the hand-made and random projects.
TEST(SharedRender, WithoutMetersTheSameBits) {
    const auto cases = hand_made_and_random_cases(1, 3);
    for (const auto& [c, proj] : cases) {
        const RunResult ref = run_case(c, proj, false, 300);
        for (std::size_t helpers : {0u, 3u}) {
            SCOPED_TRACE(c.name + ", " + std::to_string(helpers) + " helpers");
            const RunResult got = run_case(c, proj, false, 300, helpers, false);
            ASSERT_EQ(got.out.size(), ref.out.size());
            EXPECT_EQ(std::memcmp(got.out.data(), ref.out.data(), ref.out.size() * sizeof(float)),
                      0);
            EXPECT_EQ(got.playhead, ref.playhead);
            EXPECT_EQ(got.playing, ref.playing);
            EXPECT_EQ(got.underruns, ref.underruns);
            EXPECT_EQ(got.meters.back().true_peak, 0.0f);
        }
    }
}

// Without meters, a block's last tail may wait for the next block's first
// round: the same bits and transport as the calling thread alone, through
// every command of the cases, and through changes of the master gain, the
// limiter and the master chain's effects between the blocks (each of which
// a left tail must still render with its own block's).
TEST(SharedRender, TailsLeftForTheNextBlockGiveTheSameBits) {
    auto chain_moves = [](RunRig& r) {
        const vr::RtSession* s = r.core.current();
        if (!s) return;
        for (const vr::RtStep& st : s->graph.steps) {
            if (st.kind != vr::NodeStepKind::MasterChain) continue;
            for (std::size_t i = st.fx_first; i < st.fx_end && i < s->graph.fx.size(); ++i) {
                const std::size_t slot = s->graph.fx[i].slot;
                r.params->set_fx_param(slot * vr::kFxCellsPerSlot + 1, 0.5f);
                r.params->set_fx_bypass(slot, i == st.fx_first);
            }
        }
    };
    std::uint64_t left_with_chain = 0;
    for (auto [c, proj] : hand_made_and_random_cases(2, 3)) {
        c.click = false;
        const auto cues = c.cues;
        c.cues = [cues, chain_moves](const Proj& p) {
            std::vector<RunCue> all = cues(p);
            all.push_back({2560, chain_moves});
            all.push_back({3584, [](RunRig& r) {
                               r.params->set_limiter(r.params->limiter_enabled(), -3.0f, 20.0f);
                           }});
            all.push_back({4608, [](RunRig& r) { r.params->set_master_gain_db(-4.5f); }});
            return all;
        };
        for (std::size_t block : {300u, 512u, 2048u}) {
            SCOPED_TRACE(c.name + ", blocks of " + std::to_string(block));
            const RunResult ref = run_case(c, proj, false, block, 0, false);
            if (!ref.runs) continue;
            const RunResult got = run_case(c, proj, false, block, 3, false, nullptr,
                                           ~std::uint64_t{0}, true);
            EXPECT_GT(got.left_tails, 0u);
            if (!proj.p.master.fx.empty()) left_with_chain += got.left_tails;
            ASSERT_EQ(got.out.size(), ref.out.size());
            const std::size_t first = first_differing_sample(got.out, ref.out);
            EXPECT_EQ(first, got.out.size()) << "first differing frame " << first / 2;
            EXPECT_EQ(got.playhead, ref.playhead);
            EXPECT_EQ(got.playing, ref.playing);
            EXPECT_EQ(got.underruns, ref.underruns);
        }
    }
    EXPECT_GT(left_with_chain, 0u);  // some left tail ran a master chain
}

// Without meters, the tracks' and buses' effects take a block's targets in their steps: their
// parameters and bypasses changed between blocks reach them from the next block on, on helpers
// as on the calling thread alone, whichever thread computes a step's first run of the block.
TEST(SharedRender, EffectsChangedBetweenBlocksGiveTheSameBitsOnHelpers) {
    const auto step_moves = [](float value, bool bypass) {
        return [value, bypass](RunRig& r) {
            const vr::RtSession* s = r.core.current();
            if (!s) return;
            for (const vr::RtStep& st : s->graph.steps) {
                if (st.kind != vr::NodeStepKind::Track && st.kind != vr::NodeStepKind::Bus)
                    continue;
                for (std::size_t i = st.fx_first; i < st.fx_end && i < s->graph.fx.size(); ++i) {
                    const std::size_t slot = s->graph.fx[i].slot;
                    r.params->set_fx_param(slot * vr::kFxCellsPerSlot + 1, value);
                    r.params->set_fx_bypass(slot, bypass && i == st.fx_first);
                }
            }
        };
    };
    std::size_t compared = 0;
    for (auto [c, proj] : hand_made_and_random_cases(2, 3)) {
        c.click = false;
        const auto cues = c.cues;
        c.cues = [cues, step_moves](const Proj& p) {
            std::vector<RunCue> all = cues(p);
            all.push_back({1536, step_moves(0.5f, true)});
            all.push_back({3100, step_moves(0.2f, false)});
            return all;
        };
        for (bool tails : {false, true}) {
            for (std::size_t block : {300u, 512u}) {
                SCOPED_TRACE(c.name + (tails ? ", tails left" : "") + ", blocks of " +
                             std::to_string(block));
                const RunResult ref = run_case(c, proj, false, block, 0, false);
                if (!ref.runs) continue;
                const RunResult got = run_case(c, proj, false, block, 3, false, nullptr,
                                               ~std::uint64_t{0}, tails);
                ++compared;
                EXPECT_TRUE(got.helpers);
                ASSERT_EQ(got.out.size(), ref.out.size());
                const std::size_t first = first_differing_sample(got.out, ref.out);
                EXPECT_EQ(first, got.out.size()) << "first differing frame " << first / 2;
                EXPECT_EQ(got.playhead, ref.playhead);
                EXPECT_EQ(got.underruns, ref.underruns);
            }
        }
    }
    EXPECT_GT(compared, 0u);
}

// An offline render on helpers tells its reader only frames that are final:
// each frame reported holds then what it holds once the render has ended.
TEST(SharedRender, OfflineRenderReportsOnlyFinalFrames) {
    const Proj proj = run_instruments_project();
    auto render = [&](std::size_t helpers, std::vector<vr::Frame2>& out,
                      const std::function<void(std::uint64_t)>& rendered) {
        vr::ManualRendererConfig cfg;
        cfg.track_slots = 8;
        cfg.core = {8, 48000, false};
        cfg.core.render_helpers = helpers;
        cfg.core.always_share = true;
        cfg.core.metering = false;
        vr::ManualRenderer r(cfg);
        vr::write_mix_params(proj.p, *r.params());
        std::vector<vr::ScheduledCommand> sched;
        sched.push_back({vr::cmd::InstallSession{proj.session()}, 0});
        sched.push_back({vr::cmd::Play{}, 0});
        sched.push_back({vr::cmd::Seek{3000}, 5000});
        vr::render_offline_into(r, sched, out.data(), out.size(), 512, rendered);
    };
    std::vector<vr::Frame2> ref(9000), out(9000), seen(9000);
    render(0, ref, {});
    std::uint64_t reported = 0;
    bool backwards = false;
    render(3, out, [&](std::uint64_t final_frames) {
        backwards = backwards || final_frames < reported;
        for (std::uint64_t i = reported; i < final_frames && i < out.size(); ++i)
            seen[i] = out[i];
        reported = std::max(reported, final_frames);
    });
    EXPECT_FALSE(backwards);
    EXPECT_EQ(reported, out.size());
    EXPECT_EQ(std::memcmp(out.data(), ref.data(), ref.size() * sizeof(vr::Frame2)), 0);
    EXPECT_EQ(std::memcmp(seen.data(), out.data(), out.size() * sizeof(vr::Frame2)), 0);
}

// A track whose output a key read feeds the key's track no more in the next
// session: its slot, written by the runs before, holds nothing of them then
// (the track reads it as its input), on helpers as on the calling thread alone.
TEST(SharedRender, AKeyLetGoOfLeavesNoOldAudioInItsTracksInput) {
    Proj keyed;
    keyed.assets["s"] = sine_buf(30000, 330.0);
    keyed.assets["k"] = sine_buf(30000, 55.0, 0.9f);
    auto& a = keyed.track("a");
    keyed.clip(a, "ca", "k", 0, 30000);
    auto& b = keyed.track("b");
    keyed.clip(b, "cb", "s", 0, 30000);
    auto comp = Proj::fx("bc", tc::FxKind::Compressor);
    comp.sidechain = tc::NodeRef::track("a");
    b.fx.push_back(comp);
    auto unkeyed = std::make_shared<Proj>(keyed);
    unkeyed->p.tracks[1].fx[0].sidechain.reset();
    const RunCase c{"a key let go of", [keyed] { return keyed; },
                    [unkeyed](const Proj& p) {
                        return std::vector<RunCue>{
                            {0, run_install(p)},
                            {0, run_send(vr::cmd::Play{})},
                            {2000, [unkeyed](RunRig& r) {
                                 r.send(vr::cmd::InstallSession{unkeyed->session()});
                             }},
                        };
                    },
                    6000};
    for (std::size_t block : {300u, 2048u}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        const RunResult ref = run_case(c, keyed, false, block);
        ASSERT_TRUE(ref.runs);
        const RunResult got = run_case(c, keyed, false, block, 3);
        EXPECT_TRUE(got.helpers);
        expect_same_bits(got, ref);
    }
}

// A round's steps shared among its participants: the costliest first, each to
// the participant with the least so far, counting what a participant has
// already (the rendering thread's tail); untimed steps go round in turn.
TEST(SharedRender, StepsGoCostliestFirstToTheLeastLoaded) {
    struct Case {
        const char* name;
        std::vector<float> cost, load;
        std::vector<std::uint8_t> home;
        std::vector<float> loaded;
    };
    const Case cases[] = {
        {"untimed: in turn", {0, 0, 0, 0, 0}, {0, 0, 0}, {0, 1, 2, 0, 1}, {2e-3f, 2e-3f, 1e-3f}},
        {"by cost, ties to the lowest", {5, 1, 4, 2, 3, 1}, {0, 0}, {0, 0, 1, 0, 1, 1}, {8, 8}},
        {"the tail counted first", {3, 3, 3, 3}, {6, 0, 0}, {1, 2, 1, 2}, {6, 6, 6}},
        {"one participant takes all", {2, 7, 1}, {0}, {0, 0, 0}, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> load = c.load;
        std::vector<std::uint32_t> scratch(c.cost.size());
        std::vector<std::uint8_t> home(c.cost.size(), 99);
        vr::share_steps(c.cost, load, scratch, home);
        EXPECT_EQ(home, c.home);
        for (std::size_t q = 0; q < load.size(); ++q)
            EXPECT_FLOAT_EQ(load[q], c.loaded[q]) << "participant " << q;
    }
    // Random costs: no participant ends with more than the mean and one step.
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        const std::size_t n = 1 + rng() % 40, parts = 1 + rng() % 8;
        std::vector<float> cost(n), load(parts, 0.0f);
        float total = 0, most = 0;
        for (float& v : cost) {
            v = static_cast<float>(1 + rng() % 100);
            total += v;
            most = std::max(most, v);
        }
        std::vector<std::uint32_t> scratch(n);
        std::vector<std::uint8_t> home(n, 99);
        vr::share_steps(cost, load, scratch, home);
        std::vector<float> sum(parts, 0.0f);
        for (std::size_t k = 0; k < n; ++k) {
            ASSERT_LT(home[k], parts);
            sum[home[k]] += cost[k];
        }
        for (std::size_t q = 0; q < parts; ++q) {
            EXPECT_FLOAT_EQ(sum[q], load[q]);
            EXPECT_LE(load[q], total / static_cast<float>(parts) + most);
        }
    }
}

// The homes of the rounds before stay while their largest load, by the new
// costs and with the rendering thread's tail, is within the margin of a new
// sharing's largest; an untimed step or a home beyond the participants moves them.
TEST(SharedRender, StepsKeepTheirHomesUnlessANewSharingIsClearlyBetter) {
    struct Case {
        const char* name;
        std::vector<float> cost;
        std::vector<std::uint8_t> kept;
        float first;
        bool keep;
    };
    // Each case's new sharing: share_steps over the same costs and tail.
    const Case cases[] = {
        {"the same sharing", {4, 3, 2, 1}, {0, 1, 1, 0}, 0, true},
        {"within a tenth", {5, 5, 5, 4.5f, 0.5f}, {0, 0, 1, 1, 0}, 0, true},  // 10.5 against 10
        {"a quarter worse", {6, 4, 4, 2}, {0, 0, 1, 1}, 0, false},               // 10 against 8
        {"the tail counted: as good", {2, 2, 4}, {0, 1, 1}, 4, true},         // 6 against 6
        {"the tail counted: worse", {2, 2, 4}, {1, 1, 0}, 4, false},          // 8 against 6
        {"an untimed step", {3, 0, 3}, {0, 1, 1}, 0, false},
        {"a home beyond the participants", {3, 3}, {0, 2}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> load = {c.first, 0.0f};
        std::vector<std::uint32_t> by_cost(c.cost.size());
        std::vector<std::uint8_t> home(c.cost.size());
        vr::share_steps(c.cost, load, by_cost, home);
        std::vector<float> scratch(2, -1.0f);
        EXPECT_EQ(vr::keep_homes(c.cost, c.kept, load, c.first, 0.1f, scratch), c.keep);
    }
}

// Runs alone time the steps every 256 runs, every 2048 once the steps alone took twice the
// sharing threshold or more.
TEST(SharedRender, HeavyStepsAreTimedAloneSeldom) {
    struct Case {
        double cost, threshold;
        std::uint32_t every;
    };
    const Case cases[] = {{0, 250, 256},      {100, 250, 256}, {499.9, 250, 256},
                          {500, 250, 2048},   {4000, 250, 2048}, {1e-3, 0, 2048}};
    for (const Case& c : cases)
        EXPECT_EQ(vr::runs_between_solo_timings(c.cost, c.threshold), c.every)
            << c.cost << " against " << c.threshold;
    // Steps far above a tiny threshold: after the first four runs, which time them alone, every
    // run of the next 1500 is shared.
    const Proj proj = run_instruments_project();
    vr::ManualRendererConfig cfg;
    cfg.track_slots = 8;
    cfg.core = {8, 48000, false};
    cfg.core.render_helpers = 1;
    cfg.core.share_above_ns = 1e-3;
    cfg.core.metering = false;
    vr::ManualRenderer r(cfg);
    vr::write_mix_params(proj.p, *r.params());
    ASSERT_TRUE(r.commands().try_enqueue(vr::cmd::InstallSession{proj.session()}));
    ASSERT_TRUE(r.commands().try_enqueue(vr::cmd::Play{}));
    std::vector<float> out(2 * vr::kRunFrames);
    for (int b = 0; b < 300; ++b)
        r.core().render(out.data(), vr::kRunFrames);
    const std::uint64_t before = r.core().shared_runs();
    EXPECT_GT(before, 0u);
    for (int b = 0; b < 1500; ++b)
        r.core().render(out.data(), vr::kRunFrames);
    EXPECT_EQ(r.core().shared_runs() - before, 1500u);
}

// Helpers held after they claimed a step, before they start it, as a busy
// machine may keep them from their cores: the rendering thread takes those
// steps back and renders on, the same bits as alone, whether the helpers stay
// held to the end (one of three, all three) or are let go half way and find
// their old claims taken.
TEST(SharedRender, HelpersHeldAfterTheirClaimStallNothing) {
    const auto cases = hand_made_and_random_cases(2, 3);
    struct Hold {
        std::size_t helpers, held;
        bool to_the_end;
    };
    const Hold holds[] = {{3, 1, true}, {3, 3, true}, {1, 1, false}, {3, 2, false}};
    std::size_t cases_held = 0;
    for (const auto& [c, proj] : cases) {
        const RunResult ref = run_case(c, proj, false, 300);
        for (const Hold& h : holds) {
            SCOPED_TRACE(c.name + ", " + std::to_string(h.held) + " of " +
                         std::to_string(h.helpers) + " helpers held" +
                         (h.to_the_end ? " to the end" : " half way"));
            HelperHold hold{h.held};
            const RunResult got = run_case(c, proj, false, 300, h.helpers, true, &hold,
                                           h.to_the_end ? ~std::uint64_t{0} : c.frames / 2);
            ASSERT_EQ(got.out.size(), ref.out.size());
            EXPECT_EQ(std::memcmp(got.out.data(), ref.out.data(), ref.out.size() * sizeof(float)),
                      0);
            EXPECT_EQ(got.meters.back().peak_l, ref.meters.back().peak_l);
            EXPECT_EQ(got.playhead, ref.playhead);
            EXPECT_EQ(got.underruns, ref.underruns);
            // A helper held to the end never starts its claimed step: only a
            // take-back lets its round end.
            if (h.to_the_end && hold.holding() > 0) EXPECT_GE(got.taken_back, hold.holding());
            if (hold.holding() > 0) ++cases_held;
        }
    }
    // Some helper woke, claimed and was held.
    EXPECT_GT(cases_held, 0u);
}

// The case through the live engine's device callback on a scripted stereo
// device, in device buffers of at most 128 frames, every block shared with
// `helpers` helpers; the output as the device got it.
std::vector<float> run_live_case(const RunCase& c, const Proj& proj, std::size_t helpers,
                                 HelperHold* hold) {
    RunRig rig(false, true);
    auto host = std::make_shared<vr::ScriptedHost>();
    host->devices_script = {{"live", vr::DeviceConfig{}, std::nullopt}};
    host->default_output = 0;
    vr::EngineConfig ec;
    ec.max_tracks = 8;
    ec.loudness_capacity = 0;
    ec.audible = true;
    ec.render_helpers = helpers;
    ec.always_share = true;
    if (hold) hold->into(ec);
    rig.engine = std::make_unique<vr::Engine>(ec, host);
    std::optional<HelperHold::ReleaseOnExit> let_go;
    if (hold) let_go.emplace(*hold);
    rig.params = rig.engine->params();
    vr::write_mix_params(proj.p, *rig.params);
    std::vector<float> out(2 * c.frames, 0.0f);
    if (!rig.engine->start_output()) {
        ADD_FAILURE() << "the scripted output did not start";
        return out;
    }
    walk_case(c, proj, rig, 128, [&](std::uint64_t p, std::size_t n) {
        EXPECT_TRUE(host->run_output_into(out.data() + 2 * p, n));
    });
    return out;
}

// The live callback with helpers (one of them held after its first claim, or
// none) renders the run cases and the random projects, with their cues, as the
// core alone does in the same blocks, without allocating.
TEST(SharedRender, LiveCallbackWithHelpersGivesTheCoreAlonesBits) {
    auto cases = hand_made_and_random_cases(1, 4);
    for (auto& [c, proj] : cases) {
        c.click = true;  // as the live core renders
        const RunResult ref = run_case(c, proj, false, 128);
        for (const std::size_t held : {0u, 1u}) {
            SCOPED_TRACE(c.name + ", " + std::to_string(held) + " of 3 helpers held");
            HelperHold hold{held};
            const auto before = vr::alloc_violations();
            const std::vector<float> got = run_live_case(c, proj, 3, held ? &hold : nullptr);
            EXPECT_EQ(vr::alloc_violations(), before);
            ASSERT_EQ(got.size(), ref.out.size());
            EXPECT_EQ(std::memcmp(got.data(), ref.out.data(), got.size() * sizeof(float)), 0);
        }
    }
}

TEST(SharedRender, HelpersAreNamedAndJoinedWithTheirCore) {
    // Helpers of the tests before this one may still be being reaped.
    ASSERT_TRUE(threads_named_once("velkor-rnd", 0).empty());
    {
        RunRig rig(false, false, 3);
        EXPECT_EQ(rig.core.render_helpers(), 3u);
        EXPECT_EQ(threads_named("velkor-rnd"),
                  (std::vector<std::string>{"velkor-rnd-1", "velkor-rnd-2", "velkor-rnd-3"}));
    }
    EXPECT_TRUE(threads_named_once("velkor-rnd", 0).empty());
    // Sized from the cores beside the rendering thread, capped by the setting.
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const auto cores = static_cast<std::size_t>(CPU_COUNT(&set));
    EXPECT_EQ(vr::RenderPool::helpers_for(0), 0u);
    EXPECT_EQ(vr::RenderPool::helpers_for(2), std::min<std::size_t>(2, cores - 1));
    EXPECT_EQ(vr::RenderPool::helpers_for(1000), std::min(cores - 1, vr::kMaxRenderHelpers));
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
