/*
 * Feeds the track renderer constant-level clips, so an output sample can be read directly as a
 * gain. Clip mixing and the effect chain are tested on their own; pan, sends and mute go through a
 * rig whose state carries ramps from one frame to the next. Frames are therefore played in order,
 * and a changed target needs time to take full effect.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render_fixture.hpp"
#include "velkor/render/track_render.hpp"

using namespace rt_fixture;

namespace {

vr::RtClip clip(std::uint64_t start, std::uint64_t len, float level, std::uint64_t fade_in = 0) {
    vr::RtClip c;
    c.start_frame = start;
    c.length = len;
    c.fade_in = fade_in;
    c.buffer = constant_buf(len, level, level);
    return c;
}

std::optional<vr::AutoLane> flat_lane(float v) {
    return vr::AutoLane::make({{vr::Interp::Hold, 1, 0, v}});
}

// The input struct points at the rig's own track, state and scratch, so a copied rig would still
// render from the old one. Tests change track and targets in place, then call at().
struct TrackRig {
    vr::RtTrack track;
    vr::TrackState state{48000};
    vr::NoteOut scratch;
    vr::TrackFrameIn in;
    TrackRig() {
        track.lanes.resize(4);
        in.current = &track;
        in.state = &state;
        in.scratch = &scratch;
        in.playing = true;
        in.transport_fade = 1.0f;
        in.targets = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    }
    vr::TrackFrameOut at(std::uint64_t frame) {
        in.playhead = frame;
        return vr::render_track_frame(in);
    }
};

}  // namespace

TEST(TrackFrame, ClipFadesAndOverlaps) {
    vr::RtTrack t;
    t.clips = {clip(0, 1000, 1.0f, 2000), clip(500, 1000, 0.5f), clip(2000, 10, 1.0f)};
    bool under = false;
    EXPECT_EQ(vr::render_clips(t, 0, under)[0], 0.0f);  // position 0 of a fade-in is silent
    EXPECT_NEAR(vr::render_clips(t, 250, under)[0], 0.25f,
                1e-6);  // the fade is the clip's 1000 frames
    EXPECT_NEAR(vr::render_clips(t, 750, under)[0], 0.75f + 0.5f, 1e-6);  // overlapping clips add
    // This frame is in the gap between the second clip's end at 1500 and the third's start at
    // 2000: silence, but no underrun.
    EXPECT_EQ(vr::render_clips(t, 1999, under)[0], 0.0f);
    EXPECT_FALSE(under);
    // Audio shorter than the clip: silence and an underrun.
    vr::RtTrack s;
    s.clips = {clip(0, 100, 1.0f)};
    s.clips[0].length = 200;
    EXPECT_EQ(vr::render_clips(s, 150, under)[0], 0.0f);
    EXPECT_TRUE(under);
}

TEST(TrackFrame, PanLawLanesAndSends) {
    struct Case {
        const char* name;
        float pan_target;
        std::optional<float> pan_lane;
        float want_l, want_r;
    };
    // Pan acts as a balance: centre leaves both sides at 1, and a hard turn silences only the
    // opposite side. The lane adds to the target before clamping, so 0.8 + 0.5 = 1.3 becomes 1.
    const std::vector<Case> cases = {
        {"centre", 0.0f, std::nullopt, 1.0f, 1.0f},
        {"hard right", 1.0f, std::nullopt, 0.0f, 1.0f},
        {"hard left", -1.0f, std::nullopt, 1.0f, 0.0f},
        {"lane clamps", 0.8f, 0.5f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        TrackRig r;
        r.track.clips = {clip(0, 48000, 1.0f)};
        if (c.pan_lane) r.track.lanes[1] = flat_lane(*c.pan_lane);
        r.in.targets.pan = c.pan_target;
        vr::TrackFrameOut o;
        // 300 frames outlast a 240-frame ramp, so the settled value is measured.
        for (int i = 0; i < 300; ++i)
            o = r.at(i);
        EXPECT_NEAR(o.post[0], c.want_l, 1e-6) << c.name;
        EXPECT_NEAR(o.post[1], c.want_r, 1e-6) << c.name;
    }
    TrackRig g;
    g.track.clips = {clip(0, 48000, 1.0f)};
    // Lane 0 is read in dB: -6 gives a gain of about 0.501. Send A adds lane 2's 1.5 to its target
    // of 0 and clamps to 1; send B clamps -0.2 to 0.
    g.track.lanes[0] = flat_lane(-6.0f);
    g.track.lanes[2] = flat_lane(1.5f);
    g.in.send_a_lane = 2;
    g.in.targets.send_b = -0.2f;
    vr::TrackFrameOut o;
    for (int i = 0; i < 300; ++i)
        o = g.at(i);
    EXPECT_NEAR(o.post[0], std::pow(10.0f, -6.0f / 20.0f), 1e-6);
    EXPECT_EQ(o.send_a, 1.0f);
    EXPECT_EQ(o.send_b, 0.0f);
}

TEST(TrackFrame, MuteRampsPostAndPreOver240Frames) {
    TrackRig r;
    r.track.clips = {clip(0, 48000, 1.0f)};
    r.at(0);
    r.in.targets.fader = 0.0f;
    r.in.targets.audible = 0.0f;
    // Each frame takes off 1/240, so frame 120 stands at 0.5. Fader and audible fall together, yet
    // the result stays linear; the product of two such ramps would be 0.25 there.
    for (int i = 1; i <= 240; ++i) {
        const auto o = r.at(i);
        ASSERT_NEAR(o.post[0], 1.0f - i / 240.0f, 1e-5) << i;
        ASSERT_NEAR(o.pre[0], 1.0f - i / 240.0f, 1e-5) << i;
    }
    EXPECT_EQ(r.at(241).post[0], 0.0f);
    r.in.targets = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_NEAR(r.at(242).post[0], 1.0f / 240.0f, 1e-6);
}

TEST(TrackFrame, BypassedEffectPassesItsInput) {
    vr::RtFx fx{{}, vr::FxUnit(vr::FxKindId::Saturator, 48000, 240), 0, std::nullopt};
    auto params = vr::EngineParams::create(1);
    params->set_fx_param(0, 24.0f);  // heavy drive
    fx.unit.load_block_targets(*params, 0, 1.0f);
    // Without this the bypass could still be fading in, and the first frame would not equal the
    // input exactly.
    fx.unit.snap_bypass();
    std::vector<vr::RtFx> chain;
    // Moved in, since an initializer list could only copy. From here on the unit is reached
    // through chain[0].
    chain.push_back(std::move(fx));
    const vr::Frame2 in{0.5f, -0.25f};
    EXPECT_EQ(vr::run_fx_chain(chain, {}, 0, in), in);
    chain[0].unit.set_bypass_target(0.0f);
    const auto wet = vr::run_fx_chain(chain, {}, 1, in);  // one step into the crossfade
    EXPECT_NE(wet, in);
    EXPECT_EQ(vr::run_fx_chain({}, {}, 0, in), in);
}
