// Parameter keys, their lookups and the unit's declicked bypass.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effects_test_util.hpp"

using namespace fxtest;
using vr::FxKindId;

// The size of a kind's table is the number of parameter indexes it has; the lookups below return
// places within it.
TEST(FxKeys, TableSizesPerKind) {
    const std::pair<FxKindId, std::size_t> cases[] = {
        {FxKindId::Eq, 12},    {FxKindId::Compressor, 8}, {FxKindId::Gate, 6},
        {FxKindId::Delay, 4},  {FxKindId::Reverb, 3},     {FxKindId::Saturator, 3},
        {FxKindId::Chorus, 4}, {FxKindId::Utility, 4},    {FxKindId::Limiter, 2},
    };
    for (auto [kind, n] : cases)
        EXPECT_EQ(vr::fx_param_table(kind).size(), n) << vr::fx_kind_name(kind);
}

TEST(FxKeys, ParamIndexLookup) {
    struct Case {
        FxKindId kind;
        std::string_view key;
        std::optional<std::size_t> expected;
    };
    // Names match exactly, case included, so "Band0Freq" finds nothing. The index is the place in
    // that kind's own table: "band3Q" at 11 is the last of Eq's 12. "bypass" is not a table entry
    // and gets no index.
    const Case cases[] = {
        {FxKindId::Utility, "polarity", 3}, {FxKindId::Limiter, "mix", std::nullopt},
        {FxKindId::Eq, "band3Q", 11},       {FxKindId::Compressor, "detector", 7},
        {FxKindId::Gate, "range", 4},       {FxKindId::Delay, "bypass", std::nullopt},
        {FxKindId::Chorus, "spread", 3},    {FxKindId::Eq, "Band0Freq", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vr::fx_param_index(c.kind, c.key), c.expected) << c.key;
}

TEST(FxKeys, KeyClasses) {
    // The class follows from the key alone, with no kind given. "bypass" has a class of its own
    // although it has no index, and an empty key is Unknown like any other foreign one.
    const std::pair<std::string_view, vr::FxKeyClass> cases[] = {
        {"release", vr::FxKeyClass::Coefficient},   {"attack", vr::FxKeyClass::Coefficient},
        {"band0Freq", vr::FxKeyClass::Coefficient}, {"band3Q", vr::FxKeyClass::Coefficient},
        {"mix", vr::FxKeyClass::PerFrame},          {"threshold", vr::FxKeyClass::PerFrame},
        {"ceiling", vr::FxKeyClass::PerFrame},      {"bypass", vr::FxKeyClass::Bypass},
        {"division", vr::FxKeyClass::Unknown},      {"", vr::FxKeyClass::Unknown},
    };
    for (auto [key, cls] : cases)
        EXPECT_EQ(vr::fx_key_class(key), cls) << key;
}

// The result tells whether the kind knows the key, not whether a value was stored: NaN, infinity
// and a slot out of range still return true.
TEST(FxKeys, SetByKeyStoresUnclampedAndRefusesForeignKeys) {
    vr::EngineParams p(1);
    // Each slot has 32 cells, so slot 5 starts at cell 160.
    const std::size_t slot = 5, base = slot * 32;
    EXPECT_FALSE(vr::set_fx_param_by_key(p, FxKindId::Eq, slot, "threshold", -20.0f));
    // The refused key must leave the whole slot untouched, not just its first cell.
    for (std::size_t c = 0; c < 32; ++c)
        EXPECT_EQ(p.fx_param(base + c), 0.0f);

    EXPECT_TRUE(vr::set_fx_param_by_key(p, FxKindId::Delay, slot, "time", 5000.0f));
    EXPECT_EQ(p.fx_param(base + 0), 5000.0f);  // clamped only when read
    EXPECT_TRUE(vr::set_fx_param_by_key(p, FxKindId::Delay, slot, "time", std::nanf("")));
    EXPECT_TRUE(vr::set_fx_param_by_key(p, FxKindId::Delay, slot, "time",
                                        std::numeric_limits<float>::infinity()));
    EXPECT_EQ(p.fx_param(base + 0), 5000.0f);  // not finite: left as it was
    EXPECT_TRUE(vr::set_fx_param_by_key(p, FxKindId::Delay, 256, "time", 100.0f));  // no such cell

    // Bypass is a switch with its threshold at 0.5: that value turns it on and 0.49 turns it off.
    EXPECT_TRUE(vr::set_fx_param_by_key(p, FxKindId::Reverb, slot, "bypass", 0.5f));
    EXPECT_TRUE(p.fx_bypassed(slot));
    EXPECT_TRUE(vr::set_fx_param_by_key(p, FxKindId::Reverb, slot, "bypass", 0.49f));
    EXPECT_FALSE(p.fx_bypassed(slot));
    EXPECT_TRUE(vr::set_fx_param_by_key(p, FxKindId::Reverb, 300, "bypass", 1.0f));
}

TEST(FxKeys, ReadingReplacesNaNByDefaultAndClamps) {
    struct Case {
        FxKindId kind;
        // Here this is the parameter's index in the table of its kind, not the place of a unit in
        // a chain.
        std::size_t slot;
        float raw;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN gives the default, such as -12 for the first compressor parameter, and a number out of
    // range gives the nearest limit, so -80 reads as -60. The last case asks for index 7 of the
    // limiter's 2 parameters and gets 0.
    const Case cases[] = {
        {FxKindId::Compressor, 0, nan, -12.0f}, {FxKindId::Compressor, 0, -80.0f, -60.0f},
        {FxKindId::Delay, 0, nan, 375.0f},      {FxKindId::Delay, 0, 5000.0f, 2000.0f},
        {FxKindId::Gate, 0, -100.0f, -96.0f},   {FxKindId::Eq, 2, 50.0f, 10.0f},
        {FxKindId::Limiter, 1, 0.0f, 1.0f},     {FxKindId::Limiter, 7, 3.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vr::fx_param_value(c.kind, c.slot, c.raw), c.expected)
            << vr::fx_kind_name(c.kind) << c.slot;

    // Through a unit: an unset delay time is 375 ms, 5000 ms is 2000 ms.
    vr::FxUnit d(FxKindId::Delay, kSr, kDeclick);
    d.load_block_targets(*params_for(FxKindId::Delay, {}), 0, 0.0f);
    // 375 ms at 48 frames per millisecond is 18000 frames.
    EXPECT_EQ(d.as<vr::DelayFx>()->delay_target(), 18000u);
    d.load_block_targets(*params_for(FxKindId::Delay, {{"time", 5000.0f}}), 0, 0.0f);
    EXPECT_EQ(d.as<vr::DelayFx>()->delay_target(), 96000u);
    // One frame has to run before the delay in use can be read; loading targets alone sets only
    // the goal.
    d.process_frame({0, 0}, {0, 0});
    // The target of 96000 is one more than the line can reach back, so the delay in use stops at
    // 95999.
    EXPECT_EQ(d.as<vr::DelayFx>()->bus().current_delay(), 95999u);  // line length - 1
}

TEST(FxUnit, LatencyAndDefaultMeters) {
    for (std::size_t k = 0; k < vr::kFxKinds; ++k) {
        vr::FxUnit u(static_cast<FxKindId>(k), kSr, kDeclick);
        // Only the limiter delays its signal, by 96 frames, which is 2 ms at 48 frames per
        // millisecond.
        EXPECT_EQ(u.latency_frames(), static_cast<FxKindId>(k) == FxKindId::Limiter ? 96u : 0u)
            << k;
        // With no frame processed yet the meter reads 1.0, and a bypass mix of 0 means the effect
        // is fully in.
        EXPECT_EQ(u.take_block_meter(), 1.0f) << k;
        EXPECT_EQ(u.bypass_mix(), 0.0f);
    }
}

TEST(FxUnit, BypassCrossfadesOver240FramesBothWays) {
    // A utility at -96 dB outputs silence, so the blended output is the bypass mix itself.
    auto u = settled_unit(FxKindId::Utility, {{"gain", -96.0f}});
    const Frame2 one{1.0f, 1.0f};
    // -96 dB is a factor of 10^(-96/20), about 1.585e-5, so the processed share of the blend
    // hardly counts.
    EXPECT_NEAR(u.run_frame(one, one)[0], 1.585e-5f, 1e-6f);
    // The second pass starts from the full bypass that the first one reached, so both directions
    // are measured on one unit.
    for (float target : {1.0f, 0.0f}) {
        u.set_bypass_target(target);
        float prev = u.run_frame(one, one)[0];
        // Starts at 1 because the frame run for prev is already the first of the fade. The limit
        // of 1000 ends the loop if the mix never arrives.
        int frames = 1;
        while (u.bypass_mix() != target && frames < 1000) {
            const float now = u.run_frame(one, one)[0];
            // A linear fade over 240 frames moves by 1/240 per frame; the small extra allows for
            // rounding and the remaining -96 dB signal.
            EXPECT_LE(std::fabs(now - prev), 1.0f / 240.0f + 1e-5f);  // never jumps
            prev = now;
            ++frames;
        }
        EXPECT_EQ(frames, 240) << "target " << target;
        if (target == 1.0f) {
            // Compared exactly, so nothing of the processed signal may be left in the output.
            EXPECT_EQ(u.run_frame(one, one), one);  // fully dry: input unchanged
        }
    }
}

TEST(FxUnit, BypassTargetComesWithTheBlockTargets) {
    vr::FxUnit u(FxKindId::Saturator, kSr, kDeclick);
    auto p = params_for(FxKindId::Saturator, {{"bypass", 1.0f}});
    // The caller turns the stored switch into a target of 1 or 0 and passes it with the other
    // block targets.
    u.load_block_targets(*p, 0, p->fx_bypassed(0) ? 1.0f : 0.0f);
    EXPECT_EQ(u.bypass_target(), 1.0f);
    // Jumps the mix straight to its target, so no frames need to run for the fade.
    u.snap_bypass();
    EXPECT_EQ(u.bypass_mix(), 1.0f);
}
