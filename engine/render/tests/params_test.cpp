/*
 * Exercises the parameter block that a host thread writes while an audio thread reads it: fresh
 * values, clamping, indices past the tables, clearing of solos, and concurrent use. The
 * single-threaded tests build their own block, write through the setters and read back through the
 * matching getters. Floats are compared for exact equality, which holds because a clamped value is
 * the limit itself. The last test runs a writer thread against reads made inside an audio thread
 * scope and compares the allocation violation count before and after.
 */
#include "velkor/render/params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "velkor/render/alloc_guard.hpp"

namespace vr = velkor::render;

TEST(EngineParams, DefaultsOfAFreshBlock) {
    vr::EngineParams p(8);
    EXPECT_EQ(p.track_slots(), 8u);
    for (std::size_t t = 0; t < 8; ++t) {
        EXPECT_EQ(p.track_gain_db(t), 0.0f);
        EXPECT_FALSE(p.track_mute(t));
        // Indexed by band: the four bands differ only in their starting frequency and share 0 dB
        // and a Q of 0.71.
        const float freqs[] = {80.0f, 400.0f, 2500.0f, 8000.0f};
        for (std::size_t b = 0; b < 4; ++b) {
            const auto eq = p.track_eq(t, b);
            EXPECT_EQ(eq.freq_hz, freqs[b]);
            EXPECT_EQ(eq.gain_db, 0.0f);
            EXPECT_EQ(eq.q, 0.71f);
        }
    }
    EXPECT_EQ(p.limiter_ceiling_db(), -1.0f);
    EXPECT_EQ(p.limiter_release_ms(), 50.0f);
    EXPECT_FALSE(p.limiter_enabled());
    EXPECT_EQ(p.reverb_damping(), 0.35f);
    EXPECT_EQ(p.reverb_size(), 0.84f);
    EXPECT_EQ(p.delay_frames(), 18000u);
    EXPECT_EQ(p.delay_feedback(), 0.35f);
    EXPECT_EQ(p.delay_tone(), 0.4f);
    EXPECT_EQ(p.click_level(), 0.25118864f);
    EXPECT_EQ(p.tempo_num(), 120u);
    EXPECT_EQ(p.tempo_den(), 1u);
    EXPECT_EQ(p.beats_per_bar(), 4u);
    EXPECT_EQ(p.fx_param(0), 0.0f);
    EXPECT_EQ(p.fx_param(8191), 0.0f);
    EXPECT_FALSE(p.fx_bypassed(255));
}

// Each case pairs one setter call with one getter and the value expected after clamping. For
// example, a gain of +30 dB reads back as 24 and -200 dB as -96. The three eq cases make the same
// call, with all three arguments out of range, and each looks at a different field, so one clamped
// field cannot hide another.
TEST(EngineParams, SettersClampToTheirRanges) {
    struct Case {
        const char* name;
        std::function<void(vr::EngineParams&)> set;
        std::function<float(const vr::EngineParams&)> get;
        float expected;
    };
    const Case cases[] = {
        {"gain +30", [](auto& p) { p.set_track_gain_db(1, 30.0f); },
         [](auto& p) { return p.track_gain_db(1); }, 24.0f},
        {"gain -200", [](auto& p) { p.set_track_gain_db(1, -200.0f); },
         [](auto& p) { return p.track_gain_db(1); }, -96.0f},
        {"pan 1.5", [](auto& p) { p.set_track_pan(1, 1.5f); },
         [](auto& p) { return p.track_pan(1); }, 1.0f},
        {"send -0.2", [](auto& p) { p.set_track_send(1, vr::Send::A, -0.2f); },
         [](auto& p) { return p.track_send(1, vr::Send::A); }, 0.0f},
        {"send b 3", [](auto& p) { p.set_track_send(1, vr::Send::B, 3.0f); },
         [](auto& p) { return p.track_send(1, vr::Send::B); }, 1.0f},
        {"eq freq 10", [](auto& p) { p.set_track_eq(1, 2, 10.0f, 30.0f, 20.0f); },
         [](auto& p) { return p.track_eq(1, 2).freq_hz; }, 20.0f},
        {"eq gain 30", [](auto& p) { p.set_track_eq(1, 2, 10.0f, 30.0f, 20.0f); },
         [](auto& p) { return p.track_eq(1, 2).gain_db; }, 24.0f},
        {"eq q 20", [](auto& p) { p.set_track_eq(1, 2, 10.0f, 30.0f, 20.0f); },
         [](auto& p) { return p.track_eq(1, 2).q; }, 10.0f},
        {"ceiling +2", [](auto& p) { p.set_limiter(true, 2.0f, 50.0f); },
         [](auto& p) { return p.limiter_ceiling_db(); }, 0.0f},
        {"ceiling -9", [](auto& p) { p.set_limiter(true, -9.0f, 50.0f); },
         [](auto& p) { return p.limiter_ceiling_db(); }, -6.0f},
        {"release 0.5", [](auto& p) { p.set_limiter(true, -1.0f, 0.5f); },
         [](auto& p) { return p.limiter_release_ms(); }, 1.0f},
        {"release 5000", [](auto& p) { p.set_limiter(true, -1.0f, 5000.0f); },
         [](auto& p) { return p.limiter_release_ms(); }, 1000.0f},
        {"master +40", [](auto& p) { p.set_master_gain_db(40.0f); },
         [](auto& p) { return p.master_gain_db(); }, 24.0f},
        {"click 3", [](auto& p) { p.set_metronome_level(3.0f); },
         [](auto& p) { return p.click_level(); }, 2.0f},
        {"click -1", [](auto& p) { p.set_metronome_level(-1.0f); },
         [](auto& p) { return p.click_level(); }, 0.0f},
        // A NaN is no value: the cell keeps what it held.
        {"gain NaN",
         [](auto& p) {
             // Stores -6 first so that a kept value can be told from a reset one: had the NaN put
             // the default back, the getter would give 0.
             p.set_track_gain_db(1, -6.0f);
             p.set_track_gain_db(1, std::nanf(""));
         },
         [](auto& p) { return p.track_gain_db(1); }, -6.0f},
    };
    for (const auto& c : cases) {
        // A new block for each case, because most cases write to track 1 and would otherwise see
        // what an earlier case left there.
        vr::EngineParams p(4);
        c.set(p);
        EXPECT_EQ(c.get(p), c.expected) << c.name;
    }
}

// A write past the end is dropped and a read past the end gives a fixed fallback. The valid
// entries are read as well, so an index that wrapped or was clamped onto the last slot would show
// up as a changed neighbour.
TEST(EngineParams, OutOfRangeIndicesChangeNothing) {
    vr::EngineParams p(4);
    p.set_track_eq(1, 4, 1000.0f, 6.0f, 1.0f);  // band 4 does not exist
    // Looking for the 6 dB of the dropped call in all four bands of track 1.
    for (std::size_t b = 0; b < 4; ++b)
        EXPECT_EQ(p.track_eq(1, b).gain_db, 0.0f);
    p.set_track_gain_db(4, -10.0f);
    p.set_track_mute(4, true);
    p.set_track_solo(4, true);
    EXPECT_EQ(p.track_gain_db(4), 0.0f);
    EXPECT_FALSE(p.track_mute(4));
    EXPECT_FALSE(p.track_solo(4));
    EXPECT_EQ(p.track_eq(4, 0).freq_hz, 1000.0f);  // beyond the table: 1000 Hz, 0 dB, Q 0.71
    for (std::size_t t = 0; t < 4; ++t)
        EXPECT_EQ(p.track_gain_db(t), 0.0f);
    p.set_fx_param(vr::kFxCells, 1.0f);
    EXPECT_EQ(p.fx_param(vr::kFxCells), 0.0f);
    p.set_fx_bypass(vr::kMaxFxSlots, true);
    EXPECT_FALSE(p.fx_bypassed(vr::kMaxFxSlots));
    p.set_edge_level(vr::kMaxEdges, 2.0f);
    EXPECT_EQ(p.edge_level(vr::kMaxEdges), 0.0f);
}

TEST(EngineParams, MetronomeGridRaisesZeroesToOne) {
    vr::EngineParams p(1);
    // The arguments are tempo numerator, tempo denominator, anchor and beats per bar. The three
    // zeroes come back as 1, so a tempo ratio or a bar length taken from the block never divides
    // by zero, while the anchor passes through as 500.
    p.set_metronome_grid(0, 0, 500, 0);
    EXPECT_EQ(p.tempo_num(), 1u);
    EXPECT_EQ(p.tempo_den(), 1u);
    EXPECT_EQ(p.anchor_ticks(), 500u);
    EXPECT_EQ(p.beats_per_bar(), 1u);
}

// Clears solos from the given slot upwards and leaves the lower ones. With solos on 2 and 5,
// starting at 4 clears 5 and keeps 2, and starting at 0 clears both. A start equal to the slot
// count (8) or far beyond it (100) must clear nothing.
TEST(EngineParams, ClearSolosFromASlot) {
    struct Case {
        std::size_t first;
        std::array<bool, 8> expected;
    };
    const Case cases[] = {
        {4, {false, false, true, false, false, false, false, false}},
        {0, {}},
        {8, {false, false, true, false, false, true, false, false}},
        {100, {false, false, true, false, false, true, false, false}},
    };
    for (const auto& c : cases) {
        vr::EngineParams p(8);
        p.set_track_solo(2, true);
        p.set_track_solo(5, true);
        p.clear_track_solos_from(c.first);
        for (std::size_t t = 0; t < 8; ++t)
            EXPECT_EQ(p.track_solo(t), c.expected[t]) << c.first << " slot " << t;
    }
}

// The host thread keeps changing gains and effect cells while this thread reads them as a render
// would, for 2000 blocks of 64 tracks.
TEST(EngineParams, AudioThreadReadsWithoutAllocatingWhileTheHostWrites) {
    auto p = vr::EngineParams::create(64);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            // The written gains run from -20 to 9 dB, well inside the limits, so a reading outside
            // -96 to 24 could not be a value that was stored.
            p->set_track_gain_db(static_cast<std::size_t>(i % 64),
                                 static_cast<float>(i % 30) - 20.0f);
            p->set_fx_param(static_cast<std::size_t>(i % 8192), static_cast<float>(i));
        }
    });
    // Taken before the scope opens and compared after it closes, so the difference covers just the
    // reads below.
    const auto before = vr::thread_alloc_violations();
    double sum = 0.0;
    {
        vr::AudioThreadScope scope;
        for (int block = 0; block < 2000; ++block) {
            for (std::size_t t = 0; t < 64; ++t) {
                const float g = p->track_gain_db(t);
                ASSERT_GE(g, -96.0f);
                ASSERT_LE(g, 24.0f);
                // Adding the readings up and checking the sum at the end gives them a use, so the
                // compiler cannot drop the reads.
                sum += g + p->track_eq(t, 3).freq_hz;
            }
            for (std::size_t c = 0; c < 64; ++c)
                sum += p->fx_param(c * 32);
        }
    }
    // The flag has to be set before the join, since the writer loops until it sees it.
    stop = true;
    writer.join();
    EXPECT_EQ(vr::thread_alloc_violations(), before);
    EXPECT_TRUE(std::isfinite(sum));
}
