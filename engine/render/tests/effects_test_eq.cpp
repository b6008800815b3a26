// Equaliser, saturator and utility.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "effects_test_util.hpp"

using namespace fxtest;
using vr::FxKindId;

namespace {

// |H(e^jw)| of a biquad at frequency f.
double magnitude(const vr::Biquad& k, double sr, double f) {
    // z1 is e^(-jw), one sample of delay. Dividing the two polynomials gives the response; the
    // leading 1.0 stands for a0, so the coefficients must already be normalised by it.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / sr);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((double(k.b0) + double(k.b1) * z1 + double(k.b2) * z2) /
                    (1.0 + double(k.a1) * z1 + double(k.a2) * z2));
}

}  // namespace

TEST(EqDesign, GainsAtTheirDefiningFrequencies) {
    struct Case {
        vr::EqBandType type;
        double freq, gain_db, probe_hz, expected_db;
    };
    // A peaking band has its full gain at the centre, but a shelf only far from its corner, so
    // shelves are probed at extremes: 1 Hz for the low shelf, and 23999 Hz, just under half the
    // sample rate, for the high one.
    const Case cases[] = {
        {vr::EqBandType::Peaking, 1000, 6, 1000, 6},
        {vr::EqBandType::Peaking, 1000, -12, 1000, -12},
        {vr::EqBandType::LowShelf, 200, 9, 1, 9},
        {vr::EqBandType::LowShelf, 200, 9, 20000, 0},
        {vr::EqBandType::HighShelf, 4000, -6, 23999, -6},
        {vr::EqBandType::HighShelf, 4000, -6, 10, 0},
        {vr::EqBandType::Peaking, 1000, 0, 3000, 0},
    };
    for (const auto& c : cases) {
        const auto k = vr::eq_design(c.type, 48000, c.freq, c.gain_db, 0.71);
        EXPECT_NEAR(20 * std::log10(magnitude(k, 48000, c.probe_hz)), c.expected_db, 0.05)
            << int(c.type) << " " << c.freq << " Hz probed at " << c.probe_hz;
    }
}

// Frequency is held between 10 Hz and 0.45 of the sample rate (0.45 * 44100 = 19845), and Q
// between 0.05 and 10. Identical coefficients for a limited and an out-of-range value show that
// the limit is applied before any other arithmetic.
TEST(EqDesign, FrequencyAndQAreLimited) {
    using T = vr::EqBandType;
    EXPECT_DOUBLE_EQ(vr::eq_design_freq(44100, 20000), 19845.0);
    EXPECT_DOUBLE_EQ(vr::eq_design_freq(44100, 5), 10.0);
    EXPECT_EQ(vr::eq_design(T::Peaking, 44100, 20000, 6, 1),
              vr::eq_design(T::Peaking, 44100, 19845, 6, 1));
    EXPECT_EQ(vr::eq_design(T::LowShelf, 44100, 5, 6, 1),
              vr::eq_design(T::LowShelf, 44100, 10, 6, 1));
    EXPECT_EQ(vr::eq_design(T::Peaking, 48000, 1000, 6, 0.01),
              vr::eq_design(T::Peaking, 48000, 1000, 6, 0.05));
    EXPECT_EQ(vr::eq_design(T::Peaking, 48000, 1000, 6, 50),
              vr::eq_design(T::Peaking, 48000, 1000, 6, 10));
}

TEST(EqFx, DefaultIsBitTransparent) {
    vr::FxUnit u(FxKindId::Eq, kSr, kDeclick);
    const auto in = noise(20000, 0.9f);
    // Fresh; after default block targets read from unset cells; and from explicit defaults.
    auto unset = params_for(FxKindId::Eq, {});
    // These values repeat the defaults. Setting them explicitly must lead to the same result as
    // leaving the cells unset, which the pass before covers.
    auto explicit_defaults =
        params_for(FxKindId::Eq, {{"band0Freq", 80}, {"band1Q", 0.71f}, {"band3Gain", 0}});
    // One unit serves all three passes, so loading targets must not disturb a running equaliser
    // either. Comparison is bit for bit, which filter arithmetic could miss through rounding
    // alone.
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 1) u.load_block_targets(*unset, 0, 0.0f);
        if (pass == 2) u.load_block_targets(*explicit_defaults, 0, 0.0f);
        for (const auto& f : in)
            ASSERT_EQ(u.run_frame(f, f), f) << "pass " << pass;
    }
}

TEST(EqFx, ChangeWhileRingingRampsOver240FramesAndAtOnceWhenSilent) {
    vr::FxUnit u(FxKindId::Eq, kSr, kDeclick);
    auto* eq = u.as<vr::EqFx>();
    // Silent band: +6 dB applies at once.
    u.load_block_targets(*params_for(FxKindId::Eq, {{"band1Gain", 6}}), 0, 0.0f);
    // A band with no signal in its state cannot click, so the ramp is skipped: position 1 means
    // finished, and the coefficients already equal the design exactly.
    EXPECT_EQ(eq->bank().band(1).pos, 1.0f);
    EXPECT_EQ(eq->bank().band(1).cur, vr::eq_design(vr::EqBandType::Peaking, kSr, 400, 6, 0.71f));
    // Noise fills the band's state, and this is what makes the next change ramp instead of jump.
    for (const auto& f : noise(500))
        u.process_frame(f, f);

    // Ringing band: back to 0 dB ramps linearly over 240 frames.
    const auto start = eq->bank().band(1).cur;
    const auto end = vr::eq_design(vr::EqBandType::Peaking, kSr, 400, 0, 0.71f);
    u.load_block_targets(*params_for(FxKindId::Eq, {{"band1Gain", 0}}), 0, 0.0f);
    EXPECT_EQ(eq->bank().band(1).pos, 0.0f);
    const auto sig = noise(240, 0.5f, 7);
    for (int i = 0; i < 240; ++i) {
        u.process_frame(sig[i], sig[i]);
        const auto& b = eq->bank().band(1);
        // Index 119 is the 120th frame: 120 / 240 = 0.5, where each coefficient is half way
        // between start and end.
        if (i == 119) {
            EXPECT_NEAR(b.pos, 0.5f, 1e-4f);
            EXPECT_NEAR(b.cur.b0, start.b0 + (end.b0 - start.b0) * 0.5f, 1e-5f);
        }
        if (i < 239) {
            EXPECT_LT(b.pos, 1.0f) << i;
        }
    }
    EXPECT_EQ(eq->bank().band(1).pos, 1.0f);
    // The last frame must land on the target itself. Summing 240 rounded steps could end a few
    // floats away, and the band would then never match its design.
    EXPECT_EQ(eq->bank().band(1).cur, end);
}

TEST(EqFx, SettlesToTransparentAfterGainsReturnToZero) {
    vr::FxUnit u(FxKindId::Eq, kSr, kDeclick);
    auto* eq = u.as<vr::EqFx>();
    // One boost and one cut, in the lowest and the highest band, so both ends must return to flat.
    u.load_block_targets(*params_for(FxKindId::Eq, {{"band0Gain", 9}, {"band3Gain", -9}}), 0, 0.0f);
    for (const auto& f : noise(2000))
        u.process_frame(f, f);
    auto flat = params_for(FxKindId::Eq, {});
    u.load_block_targets(*flat, 0, 0.0f);
    // Flat targets alone are not enough: the ramp still has to run and the filter state to die
    // away before the bank may be bypassed.
    EXPECT_FALSE(eq->bank().settled());
    // Silence lets the tails die; maintenance runs once per 64-frame block.
    for (int block = 0; block < 400 && !eq->bank().settled(); ++block) {
        for (int i = 0; i < 64; ++i)
            u.process_frame({0, 0}, {0, 0});
        u.load_block_targets(*flat, 0, 0.0f);
    }
    ASSERT_TRUE(eq->bank().settled());
    for (const auto& f : noise(1000, 0.7f, 3))
        ASSERT_EQ(u.process_frame(f, f), f);
}

TEST(EqFx, ResetKeepsTheDeclickRampForLaterChanges) {
    vr::FxUnit u(FxKindId::Eq, kSr, kDeclick);
    auto* eq = u.as<vr::EqFx>();
    u.load_block_targets(*params_for(FxKindId::Eq, {{"band2Gain", 6}}), 0, 0.0f);
    for (const auto& f : noise(500))
        u.process_frame(f, f);
    u.reset();
    // The reset keeps the target and clears the state: the band still boosts.
    EXPECT_EQ(eq->bank().band(2).cur, vr::eq_design(vr::EqBandType::Peaking, kSr, 2500, 6, 0.71f));
    // An empty state does not count as settled while a band still has gain, since bypassing it
    // would drop the 6 dB boost.
    EXPECT_FALSE(eq->bank().settled());
    // The reset emptied the state, so the band must ring again first; on a silent band the change
    // below would apply at once and no ramp would be seen.
    for (const auto& f : noise(500, 0.5f, 9))
        u.process_frame(f, f);
    // A change while ringing after the reset ramps over 240 frames, not one.
    u.load_block_targets(*params_for(FxKindId::Eq, {{"band2Gain", -6}}), 0, 0.0f);
    u.process_frame({0.1f, 0.1f}, {0.1f, 0.1f});
    // One frame of 240 is 0.0042. A ramp length lost in the reset would show here as position 1.
    EXPECT_NEAR(eq->bank().band(2).pos, 1.0f / 240.0f, 1e-6f);
}

TEST(SaturatorFx, DriveMixAndGainCases) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<std::string_view, float>> values;
        float in, expected, tol;
    };
    // The wet signal is tanh(drive * x) / drive, so small signals keep their level at any drive.
    // At +12 dB, drive is 3.98 and 0.5 becomes tanh(1.99) / 3.98 = 0.242; half mix then gives
    // 0.371. Output gain multiplies afterwards.
    const Case cases[] = {
        {"unity drive", {}, 0.5f, std::tanh(0.5f), 1e-6f},
        {"drive -24 dB barely saturates",
         {{"drive", -24}},
         0.5f,
         std::tanh(0.0630957f * 0.5f) / 0.0630957f,
         1e-5f},
        {"drive +12 dB clips", {{"drive", 12}}, 0.5f, std::tanh(3.98107f * 0.5f) / 3.98107f, 1e-5f},
        {"output gain -6 dB", {{"gain", -6}}, 0.25f, 0.501187f * std::tanh(0.25f), 1e-5f},
        {"half mix",
         {{"mix", 0.5f}, {"drive", 12}},
         0.5f,
         0.5f + 0.5f * (std::tanh(3.98107f * 0.5f) / 3.98107f - 0.5f),
         1e-5f},
    };
    for (const auto& c : cases) {
        auto u = settled_unit(FxKindId::Saturator, c.values);
        const auto out = u.process_frame({c.in, -c.in}, {c.in, -c.in});
        EXPECT_NEAR(out[0], c.expected, c.tol) << c.name;
        EXPECT_NEAR(out[1], -c.expected, c.tol) << c.name;
    }
    // With mix 0 even a drive of 36 dB must leave no trace, not so much as a rounding error.
    auto dry = settled_unit(FxKindId::Saturator, {{"mix", 0}, {"drive", 36}});
    for (const auto& f : noise(1000, 1.0f))
        ASSERT_EQ(dry.process_frame(f, f), f);  // bit-exact input
}

TEST(SaturatorFx, DriveChangesGlide) {
    auto u = settled_unit(FxKindId::Saturator, {});
    u.set_frame_param(0, 12.0f);  // target 3.98 linear, step 64/240 per frame
    const float x = 0.5f;
    const float first = u.process_frame({x, x}, {x, x})[0];
    // The first frame already uses the advanced drive, 1.267 and not 1, and the division uses the
    // same value, giving about 0.442. At this step the target 3.98 is reached in 12 frames.
    const float d1 = 1.0f + 64.0f / 240.0f;
    EXPECT_NEAR(first, std::tanh(d1 * x) / d1, 1e-6f);
}

TEST(UtilityFx, WidthPanPolarityAndGain) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<std::string_view, float>> values;
        Frame2 in, expected;
    };
    const float c45 = std::cos(0.5f * 1.5707963f);
    // Width scales the side signal: for 0.5 and -0.25, mid is 0.125 and side 0.375, so width 2
    // gives 0.125 + 0.75 = 0.875 and 0.125 - 0.75 = -0.625. Pan leaves the side it moves toward at
    // full level and scales the other by cos(pan * pi / 2), 0.707 at half pan. Polarity switches
    // at 0.5.
    const Case cases[] = {
        {"neutral", {}, {0.5f, -0.25f}, {0.5f, -0.25f}},
        {"width 0 is mono", {{"width", 0}}, {0.5f, -0.25f}, {0.125f, 0.125f}},
        {"width 2 doubles the side", {{"width", 2}}, {0.5f, -0.25f}, {0.875f, -0.625f}},
        {"pan +1 silences the left",
         {{"pan", 1}},
         {0.5f, 0.5f},
         {std::cos(1.5707963f) * 0.5f, 0.5f}},
        {"pan -0.5", {{"pan", -0.5f}}, {0.5f, 0.5f}, {0.5f, 0.5f * c45}},
        {"polarity 0.5 inverts", {{"polarity", 0.5f}}, {0.5f, -0.25f}, {-0.5f, 0.25f}},
        {"polarity 0.49 does not", {{"polarity", 0.49f}}, {0.5f, -0.25f}, {0.5f, -0.25f}},
        {"gain -6 dB", {{"gain", -6}}, {0.5f, 0.5f}, {0.5f * 0.501187f, 0.5f * 0.501187f}},
    };
    for (const auto& c : cases) {
        auto u = settled_unit(FxKindId::Utility, c.values);
        const auto out = u.process_frame(c.in, c.in);
        EXPECT_NEAR(out[0], c.expected[0], 1e-5f) << c.name;
        EXPECT_NEAR(out[1], c.expected[1], 1e-5f) << c.name;
    }
}

TEST(UtilityFx, PolarityFlipPassesThroughZeroOver240Frames) {
    auto u = settled_unit(FxKindId::Utility, {});
    // Parameter 3 is polarity. The sign glides from +1 to -1 through every value between, because
    // switching at once would make a jump of 2 in the output.
    u.set_frame_param(3, 1.0f);
    float prev = 1.0f;
    bool crossed_zero = false;
    for (int i = 0; i < 240; ++i) {
        const float y = u.process_frame({1, 1}, {1, 1})[0];
        // The whole change of 2 over 240 frames is 0.0083 per frame. That is also less than the
        // 0.01 window below, so a steady glide cannot step over zero unnoticed.
        EXPECT_LE(std::fabs(y - prev), 2.0f / 240.0f + 1e-5f);
        if (std::fabs(y) < 0.01f) crossed_zero = true;
        prev = y;
    }
    EXPECT_TRUE(crossed_zero);
    // The glide must finish on exactly -1 in frame 240, with no remainder left to scale the
    // signal.
    EXPECT_EQ(prev, -1.0f);
}
