/*
 * Checks how a tempo is built as a fraction from JSON numbers or integer pairs, and how a tempo
 * map converts between ticks and frames at a given rate. The helpers build accepted inputs, and
 * the table tests run them through the factories and converters, comparing exact integers or whole
 * error texts. The expected values follow from 960 ticks to a beat: at 120 bpm and 48000 Hz a tick
 * is 60 * 48000 / (960 * 120) = 25 frames. Results round to nearest and saturate at the 64-bit
 * maximum instead of wrapping.
 */
#include "velkor/timeline_core/tempo.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace velkor::timeline_core {
namespace {

using nlohmann::json;
// Serves both as the largest input and as the expected result wherever a conversion would not fit
// in 64 bits.
constexpr std::uint64_t kTickMax = std::numeric_limits<std::uint64_t>::max();

// Starts from JSON text because the spelling matters: 120 parses as an integer and 120.0 as a
// float, and the two take different range checks.
Num num(const char* text) {
    return Num::from_json(json::parse(text)).value();
}

// Only for pairs that from_parts accepts. Refused pairs go straight to the factory under test so
// that the error can be inspected.
Bpm bpm(std::uint32_t n, std::uint32_t d) {
    return Bpm::from_parts(n, d).value();
}

TEST(Bpm, FromJsonNumberTable) {
    struct Case {
        const char* value;
        std::uint32_t num, den;  // 0/0: refused
        // Null marks an accepted value; otherwise this is the whole payload, without the "invalid
        // params: " prefix that message() adds.
        const char* error;
    } cases[] = {
        {"120", 120, 1, nullptr},
        {"120.0", 120, 1, nullptr},
        {"999", 999, 1, nullptr},
        {"999.0", 999, 1, nullptr},
        {"5000", 5000, 1, nullptr},  // the integer shape has no 999 bound here
        {"4294967295", 4294967295u, 1, nullptr},
        {"120.5", 241, 2, nullptr},
        {"120.1", 1201, 10, nullptr},
        {"99.999", 99999, 1000, nullptr},
        {"0.0000005", 1, 1000000, nullptr},
        {"999.5", 0, 0, "bpm must be in (0, 999], got 999.5"},
        {"999.0001", 0, 0, "bpm must be in (0, 999], got 999.0001"},
        {"4294967296", 0, 0, "bpm 4294967296 out of range"},
        {"18446744073709551615", 0, 0, "bpm 18446744073709551615 out of range"},
        {"0", 0, 0, "bpm numerator and denominator must be nonzero"},
        {"-5", 0, 0, "bpm must be in (0, 999], got -5"},
        {"-9223372036854775808", 0, 0, "bpm must be in (0, 999], got -9223372036854776000"},
        {"0.0", 0, 0, "bpm must be in (0, 999], got 0"},
        {"-0.0", 0, 0, "bpm must be in (0, 999], got -0"},
        {"1000.0", 0, 0, "bpm must be in (0, 999], got 1000"},
        {"0.0000004", 0, 0, "bpm 0.0000004 rounds to zero"},
    };
    for (const auto& c : cases) {
        // Names the input in a failure report. A failed ASSERT leaves the test, so the cases after
        // it do not run.
        SCOPED_TRACE(c.value);
        auto r = Bpm::from_json_number(num(c.value));
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind(), CommandErrorKind::InvalidParams);
            EXPECT_EQ(r.error().payload(), c.error);
        } else {
            // The streamed error is evaluated only when the assertion fails, so error() is not
            // called on a success.
            ASSERT_TRUE(r) << r.error().message();
            // Comparing both parts pins the reduced form: 120.5 must give 241/2, not an equal
            // fraction such as 1205/10.
            EXPECT_EQ(r->num(), c.num);
            EXPECT_EQ(r->den(), c.den);
        }
    }
}

TEST(Bpm, FromIntAndFromParts) {
    EXPECT_EQ(Bpm::from_int(90).value(), bpm(90, 1));
    auto zero = Bpm::from_int(0);
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().message(),
              "invalid params: bpm numerator and denominator must be nonzero");
    // 1000000 is the largest denominator that TempoMap::single accepts, so this sits right on the
    // bound.
    EXPECT_EQ(bpm(1, 1000000).den(), 1000000u);
    EXPECT_EQ(bpm(240, 2).num(), 240u);  // a stored pair is kept unreduced
    EXPECT_EQ(bpm(120, 1).to_json().dump(), R"({"den":1,"num":120})");
}

// The promise of exact, non-overflowing arithmetic holds only for
// denominators up to 1,000,000: anything else is refused up front.
TEST(TempoMap, SingleRefusesPairsOutsideThePromise) {
    struct Case {
        std::uint32_t num, den;
        const char* error;
    } cases[] = {
        {0, 1, "bpm numerator and denominator must be nonzero"},
        {120, 0, "bpm numerator and denominator must be nonzero"},
        {1, 1000001, "bpm denominator 1000001 exceeds 1000000"},
        {4294967295u, 4294967295u, "bpm denominator 4294967295 exceeds 1000000"},
    };
    for (const auto& c : cases) {
        auto m = TempoMap::single(c.num, c.den);
        ASSERT_FALSE(m);
        EXPECT_EQ(m.error().kind(), CommandErrorKind::InvalidParams);
        EXPECT_EQ(m.error().payload(), c.error);
    }
    // The largest numerator over the largest allowed denominator: only the denominator has an
    // upper bound below the 32-bit range.
    auto ok = TempoMap::single(4294967295u, 1000000);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->segments().size(), 1u);
}

TEST(TempoMap, TickToFrameTable) {
    const TempoMap m120 = TempoMap::single(120, 1).value();
    // 960 ticks at 120.5 bpm last 60 / 120.5 s, which is 23900.41 frames at 48000 Hz and rounds to
    // 23900.
    const TempoMap m1205 = TempoMap::single(bpm(241, 2));
    // One tick here is 3,000,000,000 frames at 48000 Hz, so a large tick must saturate.
    const TempoMap slowest = TempoMap::single(1, 1000000).value();
    const TempoMap fastest = TempoMap::single(4294967295u, 1).value();
    const TempoMap empty;
    struct Case {
        const TempoMap* map;
        std::uint64_t tick;
        std::uint32_t rate;
        std::uint64_t frame;
    } cases[] = {
        {&m120, 960, 48000, 24000},
        {&m120, 1, 48000, 25},
        {&m120, 0, 48000, 0},
        {&m1205, 960, 48000, 23900},
        {&empty, 960, 48000, 24000},  // empty map converts as 120/1
        {&slowest, kTickMax, 48000, kTickMax},
        {&slowest, kTickMax, 4294967295u, kTickMax},
        {&m120, kTickMax, 4294967295u, kTickMax},
        {&m120, kTickMax, 48000, kTickMax},
        {&m120, kTickMax / 25, 48000, (kTickMax / 25) * 25},
        {&fastest, kTickMax, 4294967295u, 1152921504606846976ull},  // exactly t/16, rounded
        {&fastest, 1, 48000, 0},                                // rounds to nearest, not up
        {&m120, 960, 0, 0},
        {&m120, kTickMax, 0, 0},
        {&m120, 1, 44100, 23},  // 22.97 rounds to 23
        {&m120, 2, 44100, 46},  // 45.9375 rounds to 46
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.map->tick_to_frame(c.tick, c.rate), c.frame)
            << "tick " << c.tick << " rate " << c.rate;
    }
}

TEST(TempoMap, HalfwayRoundsUp) {
    // 120/1 at 1 Hz: a tick is 1/1920 frame; 960 ticks are exactly half a frame.
    const TempoMap m = TempoMap::single(120, 1).value();
    // 959/1920 is just under one half and rounds down, which pins the threshold from below.
    EXPECT_EQ(m.tick_to_frame(959, 1), 0u);
    EXPECT_EQ(m.tick_to_frame(960, 1), 1u);
    // At 3840 Hz a frame is half a tick.
    EXPECT_EQ(m.frame_to_tick(1, 3840), 1u);
    // One frame is 1920/3841 of a tick, just under one half.
    EXPECT_EQ(m.frame_to_tick(1, 3841), 0u);
}

TEST(TempoMap, FrameToTickTable) {
    const TempoMap m120 = TempoMap::single(120, 1).value();
    // At 1 Hz one frame spans 16 * 4294967295 ticks, so the largest frame saturates.
    const TempoMap fastest = TempoMap::single(4294967295u, 1).value();
    const TempoMap empty;
    struct Case {
        const TempoMap* map;
        std::uint64_t frame;
        std::uint32_t rate;
        std::uint64_t tick;
    } cases[] = {
        {&m120, 12, 48000, 0},
        {&m120, 13, 48000, 1},
        {&m120, 24000, 48000, 960},
        {&empty, 13, 48000, 1},
        {&m120, 0, 48000, 0},
        {&fastest, kTickMax, 1, kTickMax},
        {&m120, kTickMax, 48000, kTickMax / 25 + 1},  // (2^64-1)/25 = ...0.6 rounds up
        // A stored project may carry rate 0: no frame grid, every frame is tick 0.
        {&m120, 12345, 0, 0},
        {&fastest, kTickMax, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.map->frame_to_tick(c.frame, c.rate), c.tick)
            << "frame " << c.frame << " rate " << c.rate;
    }
}

TEST(TempoMap, SeveralSegments) {
    auto m = TempoMap::from_segments({{0, bpm(120, 1)}, {960, bpm(60, 1)}}).value();
    // 960 ticks at 120 (24000 frames), then 960 at 60 (48000 frames).
    EXPECT_EQ(m.tick_to_frame(960, 48000), 24000u);
    // The two directions are not inverses past a tempo change: tick 1920 maps to frame 72000, but
    // that frame maps back to 72000 / 25 = 2880.
    EXPECT_EQ(m.tick_to_frame(1920, 48000), 72000u);
    EXPECT_EQ(m.tick_to_frame(kTickMax, 48000), kTickMax);
    // frame_to_tick only consults the tempo in force at tick 0.
    EXPECT_EQ(m.frame_to_tick(72000, 48000), 2880u);

    // The last of the leading segments at tick 0 is the one in force there.
    auto lead =
        TempoMap::from_segments({{0, bpm(60, 1)}, {0, bpm(120, 1)}, {960, bpm(30, 1)}}).value();
    // If the 60 bpm segment governed, a tick would be 50 frames and this would give 480.
    EXPECT_EQ(lead.frame_to_tick(24000, 48000), 960u);
    EXPECT_EQ(lead.tick_to_frame(960, 48000), 24000u);

    // A first segment stored with a later start still governs from tick 0.
    auto late = TempoMap::from_segments({{480, bpm(120, 1)}}).value();
    // 100 ticks * 25 frames, although tick 100 lies before the stored start of 480.
    EXPECT_EQ(late.tick_to_frame(100, 48000), 2500u);
    EXPECT_EQ(late.tick_to_frame(960, 48000), 24000u);

    // Start ticks may repeat, as in the leading pair above, but must not decrease.
    auto bad = TempoMap::from_segments({{960, bpm(120, 1)}, {0, bpm(60, 1)}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), CommandErrorKind::InvalidParams);
}

TEST(TempoMap, SetSingleAndJson) {
    auto m = TempoMap::from_segments({{0, bpm(120, 1)}, {960, bpm(60, 1)}}).value();
    // Replaces both segments with one that starts at tick 0.
    m.set_single(bpm(241, 2));
    EXPECT_EQ(m.to_json().dump(), R"({"segments":[{"bpm":{"den":2,"num":241},"start_tick":0}]})");
    // An empty map is written as empty; the 120/1 it converts with does not appear in the JSON.
    EXPECT_EQ(TempoMap().to_json().dump(), R"({"segments":[]})");
}

}  // namespace
}  // namespace velkor::timeline_core
