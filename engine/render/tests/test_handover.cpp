// A change during playback must not cut sound: parameter changes reach the
// playing session through the parameter block, and a rebuilt session takes
// over the running voices, effect tails and delay lines of the old one.
#include <gtest/gtest.h>

#include <cmath>

#include "render_fixture.hpp"

using namespace rt_fixture;

namespace {

constexpr std::uint64_t kTotal = 96000;
constexpr std::uint64_t kChange = 48000 + 100;  // not on a block boundary

// A synth holding a long note through a delay and a chain limiter, and
// (optionally) an audio track with a reverb, sending into the returns.
Proj project(bool with_audio) {
    Proj f;
    auto& syn = f.track("syn");
    Proj::device(syn, "d", tc::DeviceKind::Synth);
    auto& m = f.midi(syn, "m", 0, 960 * 16);
    Proj::note(m, "held", 57, 0, 960 * 12);
    Proj::note(m, "short", 64, 960, 480);
    syn.fx.push_back(Proj::fx("dly", tc::FxKind::Delay));
    syn.fx.push_back(Proj::fx("lim", tc::FxKind::Limiter));
    if (with_audio) {
        syn.sends.a = *tc::Num::from_f64(0.3);
        f.assets["sine"] = sine_buf(200000, 440.0);
        auto& aud = f.track("aud");
        f.clip(aud, "c", "sine", 0, 200000);
        aud.fx.push_back(Proj::fx("rev", tc::FxKind::Reverb));
        aud.sends.b = *tc::Num::from_f64(0.2);
    }
    return f;
}

vr::ManualRendererConfig config() {
    return offline_config(4);
}

// Renders the project, applying `change` at kChange.
std::vector<vr::Frame2> render(const Proj& before,
                               const std::function<void(vr::ManualRenderer&)>& change) {
    vr::ManualRenderer r(config());
    vr::write_mix_params(before.p, *r.params());
    std::vector<vr::Frame2> out(kTotal, vr::Frame2{0, 0});
    auto head = play_schedule(before.session());
    vr::render_offline_into(r, head, out.data(), kChange, 512);
    if (change) change(r);
    std::vector<vr::ScheduledCommand> none;
    vr::render_offline_into(r, none, out.data() + kChange, kTotal - kChange, 512);
    return out;
}

double window_rms(const std::vector<vr::Frame2>& v, std::size_t at, std::size_t n) {
    double s = 0;
    for (std::size_t i = at; i < at + n; ++i)
        s += double(v[i][0]) * v[i][0] + double(v[i][1]) * v[i][1];
    return std::sqrt(s / (2.0 * n));
}

}  // namespace

TEST(Handover, FaderMoveDuringPlaybackGoesThroughTheParameterBlock) {
    const Proj before = project(false);
    Proj after = before;
    after.p.tracks[0].gain = tc::Num::from_i64(-6);
    ASSERT_EQ(vr::classify_change(before.p, after.p), vr::ChangeKind::Parameters);

    const auto ref = render(before, {});
    const auto out =
        render(before, [&](vr::ManualRenderer& r) { vr::write_mix_params(after.p, *r.params()); });
    ASSERT_GT(window_rms(ref, kChange, 2000), 0.01);
    for (std::size_t i = 0; i < kChange; ++i)
        ASSERT_EQ(out[i], ref[i]) << i;
    const float g = std::pow(10.0f, -6.0f / 20.0f);
    // The fader ramps over 240 frames, then the output is the old one at -6 dB:
    // the note, the delay and the limiter run on undisturbed.
    for (std::size_t i = kChange + 240; i < kTotal; ++i)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_NEAR(out[i][ch], g * ref[i][ch], 1e-5) << i;
    for (std::size_t i = kChange; i < kChange + 240; ++i)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_LE(std::fabs(out[i][ch]), std::fabs(ref[i][ch]) + 1e-6f) << i;
    for (std::size_t at = kChange; at + 64 < kChange + 1000; at += 64)
        EXPECT_GT(window_rms(out, at, 64), 0.4 * window_rms(ref, at, 64)) << at;
}

TEST(Handover, RebuiltSessionKeepsVoicesTailsAndDelayLines) {
    const Proj before = project(true);
    Proj after = before;
    after.track("added");  // a structural change that leaves the others alone
    ASSERT_EQ(vr::classify_change(before.p, after.p), vr::ChangeKind::Structure);
    auto next = after.session();
    ASSERT_TRUE(next);

    const auto ref = render(before, {});
    vr::RtSession* installed = next.get();
    const auto out = render(before, [&](vr::ManualRenderer& r) {
        vr::write_mix_params(after.p, *r.params());
        ASSERT_TRUE(r.commands().try_enqueue(vr::cmd::InstallSession{std::move(next)}));
    });
    ASSERT_GT(window_rms(ref, kChange, 2000), 0.01);
    double worst = 0;
    for (std::size_t i = 0; i < kTotal; ++i)
        for (int ch = 0; ch < 2; ++ch)
            worst = std::max(worst, double(std::fabs(out[i][ch] - ref[i][ch])));
    EXPECT_LT(worst, 1e-4);
    (void)installed;
}

TEST(Handover, ChangedInstrumentParameterKeepsTheHeldNote) {
    const Proj before = project(false);
    Proj after = before;
    after.p.tracks[0].devices[0].params["cutoff"] = tc::Num::from_u64(6000);
    ASSERT_EQ(vr::classify_change(before.p, after.p), vr::ChangeKind::Structure);
    auto next = after.session();
    const auto ref = render(before, {});
    const auto out = render(before, [&](vr::ManualRenderer& r) {
        ASSERT_TRUE(r.commands().try_enqueue(vr::cmd::InstallSession{std::move(next)}));
    });
    // The held note goes on (a darker tone, not a new attack or silence).
    for (std::size_t at = kChange; at + 64 < kChange + 4800; at += 64)
        EXPECT_GT(window_rms(out, at, 64), 0.5 * window_rms(ref, at, 64)) << at;
}

TEST(Handover, RemovingAnEarlierTrackKeepsTheNextOnesVoices) {
    // The held note's track moves from slot 1 to slot 0: its state follows
    // the track, not the slot.
    Proj before;
    Proj::device(before.track("quiet"), "q", tc::DeviceKind::Synth);
    auto& syn = before.track("syn");
    Proj::device(syn, "d", tc::DeviceKind::Synth);
    Proj::note(before.midi(syn, "m", 0, 960 * 16), "held", 57, 0, 960 * 12);
    syn.fx.push_back(Proj::fx("dly", tc::FxKind::Delay));
    syn.fx.push_back(Proj::fx("lim", tc::FxKind::Limiter));
    Proj after = before;
    after.p.tracks.erase(after.p.tracks.begin());
    auto next = after.session();
    const auto ref = render(before, {});
    const auto out = render(before, [&](vr::ManualRenderer& r) {
        vr::write_mix_params(after.p, *r.params());
        ASSERT_TRUE(r.commands().try_enqueue(vr::cmd::InstallSession{std::move(next)}));
    });
    ASSERT_GT(window_rms(ref, kChange, 2000), 0.01);
    double worst = 0;
    for (std::size_t i = 0; i < kTotal; ++i)
        for (int ch = 0; ch < 2; ++ch)
            worst = std::max(worst, double(std::fabs(out[i][ch] - ref[i][ch])));
    EXPECT_LT(worst, 1e-4);
}
