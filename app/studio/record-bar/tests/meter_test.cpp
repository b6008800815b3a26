/*
 * Checks the numbers behind the input meter by calling them directly, with no presenter involved.
 * Decibels and seconds go through StudioMeterScale, a meter becomes a StudioInputLevelReading, and
 * StudioInputLevelState turns successive readings into a lamp and a hold mark, so the order of its
 * observe calls decides the outcome. The scope history and the record pulse are tested from their
 * arguments alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "velkor/studio/record_bar/input_meter.hpp"

namespace velkor::studio {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Tenths are cut, not rounded, so 59.99 reads 0:59.9 rather than 0:60.0. Minutes run past 59 with
// no hours field (3725 s is 62:05.0), and negative, non-finite or huge values fall back to zero.
TEST(StudioMeterScale, ClockTable) {
    const std::pair<double, const char*> rows[] = {
        {0, "0:00.0"},     {1.0, "0:01.0"},   {75.37, "1:15.3"},  {3725, "62:05.0"},
        {59.99, "0:59.9"}, {-3, "0:00.0"},    {kNaN, "0:00.0"},   {kInf, "0:00.0"},
        {-kInf, "0:00.0"}, {1e300, "0:00.0"}, {600.05, "10:00.0"}};
    for (auto [s, text] : rows)
        EXPECT_EQ(StudioMeterScale::clock(s), text) << s;
}

// The fraction is (dB + 60) / 60 held to 0..1, so -30 gives 30 / 60 = 0.5. NaN has no place on
// that line and counts as empty.
TEST(StudioMeterScale, FractionIsLinearInDecibelsAndClamped) {
    const std::pair<double, double> rows[] = {{-60, 0},   {-90, 0},  {0, 1},    {3, 1},
                                              {-30, 0.5}, {kNaN, 0}, {kInf, 1}, {-kInf, 0}};
    for (auto [dB, f] : rows)
        EXPECT_DOUBLE_EQ(StudioMeterScale::fraction(dB), f) << dB;
}

engine_client::StudioInputMeter reading(double peakDB, bool latched = false) {
    engine_client::StudioInputMeter m;
    m.peakDB = peakDB;
    m.rmsDB = peakDB - 10;
    m.clipLatched = latched;
    return m;
}

TEST(StudioInputLevel, ClipsStrictlyAboveMinusHalfADecibel) {
    EXPECT_FALSE(studio_input_level_reading(reading(-0.5), true).clippingNow);
    EXPECT_TRUE(studio_input_level_reading(reading(-0.49), true).clippingNow);
    // The engine's own latch counts as clipping at any level, here at -40 dB.
    EXPECT_TRUE(studio_input_level_reading(reading(-40, true), true).clippingNow);
    // Inactive: empty bars, but a present meter's clip still shows.
    const auto off = studio_input_level_reading(reading(1.0), false);
    EXPECT_EQ(off.peakFraction, 0);
    EXPECT_EQ(off.rmsFraction, 0);
    EXPECT_TRUE(off.clippingNow);
    // Active without a meter: empty and unlit.
    EXPECT_EQ(studio_input_level_reading(std::nullopt, true), StudioInputLevelReading{});
}

// Inactive input is "no signal" whatever the meter holds. Active values round to whole decibels,
// and -0.2 must read "0", not "-0".
TEST(StudioInputLevel, SpokenValues) {
    EXPECT_EQ(studio_input_level_spoken(reading(-12), false), "no signal");
    EXPECT_EQ(studio_input_level_spoken(std::nullopt, true), "silent");
    EXPECT_EQ(studio_input_level_spoken(reading(-120), true), "silent");
    EXPECT_EQ(studio_input_level_spoken(reading(-12), true), "-12 dBFS");
    EXPECT_EQ(studio_input_level_spoken(reading(-12.4), true), "-12 dBFS");
    EXPECT_EQ(studio_input_level_spoken(reading(-0.2), true), "0 dBFS");
    EXPECT_EQ(studio_input_level_spoken(reading(kNaN), true), "no signal");
}

TEST(StudioInputLevel, TheLampStaysLitUntilPressedAndAPressDuringAClipShowsNothing) {
    StudioInputLevelState st;
    auto see = [&](double dB, bool latched = false) {
        st.observe(studio_input_level_reading(reading(dB, latched), true));
    };
    see(-20);
    see(-0.2);  // clips
    see(-40);   // quiet again
    EXPECT_TRUE(st.lampLit());
    EXPECT_TRUE(st.pressLamp());
    EXPECT_FALSE(st.lampLit());
    // While the engine still latches, a press changes nothing visible.
    see(-40, true);
    EXPECT_TRUE(st.lampLit());
    // The press does clear the latch, but the lamp stays lit because the current reading still
    // clips. The next unlatched reading shows that the press took effect.
    st.pressLamp();
    EXPECT_TRUE(st.lampLit());
    see(-40, false);
    EXPECT_FALSE(st.lampLit());
}

// The first reading is only a baseline. Latching needs a step from not clipping to clipping, so
// this lamp follows the live reading and goes out with it.
TEST(StudioInputLevel, AClipAlreadyThereWhenFirstShownLatchesNothing) {
    StudioInputLevelState st;
    st.observe(studio_input_level_reading(reading(0), true));
    EXPECT_TRUE(st.lampLit());
    EXPECT_FALSE(st.latched());
    st.observe(studio_input_level_reading(reading(-30), true));
    EXPECT_FALSE(st.lampLit());
}

TEST(StudioInputLevel, HoldJumpsToPeaksSinksPerChangeAndStaysWhileSteady) {
    StudioInputLevelState st;
    auto see = [&](double fraction) {
        st.observe(StudioInputLevelReading{fraction, 0, false});
        return st.hold();
    };
    EXPECT_DOUBLE_EQ(see(0.5), 0) << "the first showing moves nothing";
    EXPECT_DOUBLE_EQ(see(0.8), 0.8);
    // The mark sinks by 0.02 for each changed peak below it: 0.8 to 0.78 here, then 0.76 at 0.31
    // even though that peak rose.
    EXPECT_DOUBLE_EQ(see(0.3), 0.78);
    EXPECT_DOUBLE_EQ(see(0.3), 0.78) << "a steady peak leaves the mark";
    EXPECT_DOUBLE_EQ(see(0.31), 0.76);
    EXPECT_DOUBLE_EQ(see(0.9), 0.9);
    EXPECT_DOUBLE_EQ(see(0.0), 0.88);
    st.reset();
    EXPECT_EQ(st.hold(), 0);
    EXPECT_FALSE(st.holdShown());
}

// An empty result means nothing to repaint. Active, the oldest sample drops out and the clamped
// level is appended; inactive, the level is ignored and the newest sample minus 0.08 is appended,
// stopping at 0. From 1.0 that takes 1 / 0.08 = 12.5, hence 13 ticks.
TEST(StudioInputScopeAdvance, Table) {
    using H = std::vector<double>;
    EXPECT_FALSE(StudioInputScope::advanced({}, 0.5, true));
    EXPECT_EQ(StudioInputScope::advanced(H{0, 0, 0}, 1.5, true), (H{0, 0, 1}));
    EXPECT_EQ(StudioInputScope::advanced(H{0, 0, 1}, -1, true), (H{0, 1, 0}));
    EXPECT_EQ(StudioInputScope::advanced(H{0, 0, 1}, kNaN, true), (H{0, 1, 0}));
    EXPECT_FALSE(StudioInputScope::advanced(H{0.5, 0.5, 0.5}, 0.5, true)) << "no change";
    EXPECT_EQ(StudioInputScope::advanced(H{0.5, 0.5, 0.5}, 0.5, false), (H{0.5, 0.5, 0.42}));
    EXPECT_FALSE(StudioInputScope::advanced(H{0, 0, 0}, 0.9, false));
    // Inactive, the newest sample falls from full scale to 0 in 13 ticks.
    H h(120, 0.0);
    h.back() = 1.0;
    int ticks = 0;
    while (h.back() > 0) {
        auto next = StudioInputScope::advanced(h, 0.7, false);
        ASSERT_TRUE(next);
        h = *next;
        ++ticks;
    }
    EXPECT_EQ(ticks, 13);
    EXPECT_EQ(h.size(), 120u);
}

// One swing from low to low lasts pi / 2.4, about 1.31 s, with the peak halfway. The 5 s sweep
// covers nearly four swings, and the 1e-12 slack absorbs rounding at the bounds.
TEST(RecordPulse, OpacitySwingsBetweenItsBounds) {
    const double pi = std::acos(-1.0);
    EXPECT_NEAR(record_pulse_opacity(0), 0.55, 1e-9);
    EXPECT_NEAR(record_pulse_opacity(pi / 4.8), 1.0, 1e-9);
    EXPECT_NEAR(record_pulse_opacity(pi / 2.4), 0.55, 1e-9);
    for (double t = 0; t < 5; t += 0.037) {
        EXPECT_GE(record_pulse_opacity(t), 0.55 - 1e-12);
        EXPECT_LE(record_pulse_opacity(t), 1.0 + 1e-12);
    }
}

}  // namespace
}  // namespace velkor::studio
