// The region splice and the fixture generator: pure functions, no host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "velkor/agent_surface/revise/generators.hpp"
#include "velkor/agent_surface/revise/splice.hpp"

namespace velkor::agent_surface::revise {
namespace {

using nlohmann::json;
using render::Frame2;

// The left channel rises from base and the right is its exact negative, so a swapped channel or a
// shifted frame changes the bits. With base 0.1 and step 0.0001, frame 2 is about {0.1002,
// -0.1002}. The tests give the source a positive base and the generated audio a negative one that
// never climbs to zero, so no frame can match the wrong buffer by chance.
std::vector<Frame2> splice_ramp(std::size_t n, float base, float step) {
    std::vector<Frame2> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = {base + step * static_cast<float>(i), -(base + step * static_cast<float>(i))};
    return out;
}

// Compares bytes rather than values: 0.0 and -0.0 count as different here, and a frame left
// untouched must come back with its exact bits.
bool same_bits(const Frame2& a, const Frame2& b) {
    return std::memcmp(a.data(), b.data(), sizeof(Frame2)) == 0;
}

TEST(RegionSplice, EdgeCases) {
    const auto source = splice_ramp(1200, 0.1f, 0.0001f);
    const auto gen = splice_ramp(1000, -0.5f, 0.0003f);
    struct Case {
        const char* name;
        std::size_t gen_frames;
        std::uint64_t start;
        std::uint64_t crossfade;
        std::uint64_t written;  // frames that differ from the source
    };
    // Rows differ in how many frames get written. In "past the end", start 700 in a source of 1200
    // leaves room for 500 of the 1000 generated frames, and the rest are dropped. The one-frame
    // row asks for a 960-frame crossfade, yet frame 300 must be gen[0] unblended.
    const Case cases[] = {
        {"empty generated", 0, 100, 960, 0},
        {"start at the end", 1000, 1200, 960, 0},
        {"past the end: only the rest", 1000, 700, 0, 500},
        {"one frame, no fade", 1, 300, 960, 1},
        {"hard cut", 1000, 100, 0, 1000},
    };
    for (const Case& c : cases) {
        // The span views only the first gen_frames of the shared ramp, so each row picks its own
        // length without building a new buffer.
        const std::span<const Frame2> g(gen.data(), c.gen_frames);
        const auto out = splice_region(source, g, c.start, c.crossfade);
        ASSERT_EQ(out.size(), source.size()) << c.name;
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Where written is 0 this is never true, so the whole output must equal the source.
            // The subtraction i - c.start below runs only when inside is true, which keeps the
            // unsigned index from wrapping.
            const bool inside = i >= c.start && i < c.start + c.written;
            const Frame2& want = inside ? gen[i - c.start] : source[i];
            ASSERT_TRUE(same_bits(out[i], want)) << c.name << " frame " << i;
        }
    }
}

// A 1000-frame region can't hold two 960-frame fades, so each is cut to half the region, 500
// frames. The fade-in then covers j = 0..499 and the fade-out j = 500..999.
TEST(RegionSplice, CrossfadesMeetInTheMiddleOfAShortRegion) {
    const auto source = splice_ramp(1100, 0.2f, 0.0002f);
    const auto gen = splice_ramp(1000, -0.3f, 0.0004f);
    const auto out = splice_region(source, gen, 50, 960);  // a = 500, no middle
    EXPECT_TRUE(same_bits(out[50], source[50]));           // j = 0: the source exactly
    EXPECT_TRUE(same_bits(out[50 + 500], gen[500]));       // j = a: the generated exactly
    // The region is frames 50..1049, so 49 and 1050 are its nearest neighbours on either side and
    // must stay untouched.
    EXPECT_TRUE(same_bits(out[49], source[49]));
    EXPECT_TRUE(same_bits(out[1050], source[1050]));
    // Every other frame of the region is a blend, none the generated alone.
    for (std::size_t j = 1; j < 1000; ++j) {
        // At j = 500 the fade-out angle is 0, where the cosine is 1 and the sine 0, so this is the
        // one frame that equals the generated audio.
        if (j == 500) continue;
        EXPECT_FALSE(same_bits(out[50 + j], gen[j])) << j;
    }
    // The fade angle is taken in float with pi/2 as 1.5707964.
    const std::size_t j = 123;
    // For j = 123 the angle is 0.246 of a quarter turn, about 0.386, giving weights near 0.377 for
    // the generated frame and 0.926 for the source. The comparison below is exact, so doing this
    // arithmetic in double or in another order could fail on the last bit.
    const float theta = static_cast<float>(j) / 500.0f * 1.5707964f;
    const float want = gen[j][0] * std::sin(theta) + source[50 + j][0] * std::cos(theta);
    EXPECT_EQ(out[50 + j][0], want);
    // The fade-out counts from its own start at j = 500 and swaps the roles: cosine weights the
    // generated frame, sine the source. At j = 700 the angle is 0.4 of a quarter turn, so the
    // weights are about 0.809 and 0.588. This checks the right channel, the fade-in above the
    // left.
    const float theta_out = static_cast<float>(700 - 500) / 500.0f * 1.5707964f;
    EXPECT_EQ(out[50 + 700][1],
              gen[700][1] * std::cos(theta_out) + source[750][1] * std::sin(theta_out));
}

// One millisecond is 48 frames. Results are rounded to the nearest frame, since truncation would
// turn 960.96 into 960, and short requests are raised to 240: 1 ms would otherwise be 48.
TEST(RegionSplice, CrossfadeLengthsFromMilliseconds) {
    EXPECT_EQ(crossfade_frames_for_ms(20), 960u);
    EXPECT_EQ(crossfade_frames_for_ms(5), 240u);
    EXPECT_EQ(crossfade_frames_for_ms(1), 240u);        // the floor
    EXPECT_EQ(crossfade_frames_for_ms(20.01), 960u);    // 960.48
    EXPECT_EQ(crossfade_frames_for_ms(20.02), 961u);    // 960.96
    EXPECT_EQ(region_crossfade_frames(20, 250), 125u);  // half a short region
    // Half of one frame would be 0 in whole numbers, but the result stays at 1.
    EXPECT_EQ(region_crossfade_frames(20, 1), 1u);
    EXPECT_EQ(region_crossfade_frames(20, 100000), 960u);
}

// --- generators ---------------------------------------------------------------

TEST(RegionGenerators, Mix64IsTheSplitMixOutputStep) {
    // The input is SplitMix64's state increment, so the result is that generator's first output
    // from state 0. Fixed values here catch a changed constant or shift, which would alter the
    // audio made from every seed.
    EXPECT_EQ(mix64(0x9e3779b97f4a7c15ull), 0xe220a8397b1dcdafull);
    EXPECT_EQ(variant_seed(16621, 0), 2627307954761482747ull);
}

// Magnitude of the left channel's Fourier sum at one frequency, at 48000 frames a second. It isn't
// divided by the length, so compare results only between buffers of equal length.
double goertzel(const std::vector<Frame2>& x, double hz) {
    const double w = 6.283185307179586 * hz / 48000.0;
    double re = 0, im = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        re += x[i][0] * std::cos(w * static_cast<double>(i));
        im -= x[i][0] * std::sin(w * static_cast<double>(i));
    }
    return std::hypot(re, im);
}

TEST(RegionGenerators, FixtureToneFollowsSeedStemAndRung) {
    MockGenerator gen;
    GenSpec spec;
    spec.stem = "bass";
    spec.frames = 48000;
    spec.seed = 0;
    spec.op = GenOp::Revise;
    spec.rung = QualityRung::Draft;
    const auto out = gen.generate(spec).value();
    ASSERT_EQ(out.size(), 48000u);
    // This residue sets the pitch: 535 becomes 0.535, its distance from 0.5 is scaled by 0.12, and
    // 82 * 1.0042 gives 82.3444 Hz.
    EXPECT_EQ(mix64(0 + kGolden) % 1000, 535u);
    // The sine starts at phase 1.175, which isn't zero, so the silence in frame 0 comes from the
    // window alone.
    EXPECT_TRUE(same_bits(out[0], Frame2{0.0f, 0.0f}));
    const double f = 82.0 * (1.0 + (0.535 - 0.5) * 0.12);
    EXPECT_NEAR(f, 82.3444, 1e-9);
    for (std::size_t i : {1000u, 12000u, 24000u, 40000u}) {
        const double t = static_cast<double>(i) / 48000.0;
        // A raised-cosine window as long as the region: 0 at frame 0, 0.5 at 12000, 1 at 24000 and
        // 0.25 at 40000.
        const double w = 0.5 - 0.5 * std::cos(6.283185307179586 * static_cast<double>(i) / 48000.0);
        EXPECT_NEAR(out[i][0], 0.04f * w * std::sin(1.175 + 6.283185307179586 * f * t), 1e-7) << i;
        EXPECT_EQ(out[i][0], out[i][1]);
    }
    // The spectrum's peak is at f.
    double best_hz = 0, best = 0;
    for (double hz = 80.0; hz <= 85.0; hz += 0.01) {
        const double m = goertzel(out, hz);
        if (m > best) best = m, best_hz = hz;
    }
    EXPECT_NEAR(best_hz, f, 0.02);

    // Equal specs give equal bits; each field changes the audio.
    EXPECT_EQ(gen.generate(spec).value(), out);
    // The unary plus turns each lambda into a plain function pointer. Without it every lambda has
    // its own type and the braced list has no common element type to loop over.
    for (auto change :
         {+[](GenSpec& s) { s.seed = 1; }, +[](GenSpec& s) { s.op = GenOp::Layer; },
          +[](GenSpec& s) { s.rung = QualityRung::Full; }, +[](GenSpec& s) { s.stem = "mix"; }}) {
        // Starts from a fresh copy each time, so exactly one field differs from the spec that made
        // out.
        GenSpec other = spec;
        change(other);
        EXPECT_NE(gen.generate(other).value(), out);
    }
}

TEST(RegionGenerators, OnlyTheHigherRungsCarryASecondHarmonic) {
    MockGenerator gen;
    GenSpec spec;
    spec.stem = "other";
    spec.frames = 48000;
    spec.seed = 42;
    // The same detuning as above with another stem and seed: u is 0..999, which keeps f within
    // about 6% of 220 Hz.
    const double u = static_cast<double>(mix64(42 + kGolden) % 1000);
    const double f = 220.0 * (1.0 + (u / 1000.0 - 0.5) * 0.12);
    const std::pair<QualityRung, double> rungs[] = {
        {QualityRung::Draft, 0.0}, {QualityRung::Standard, 0.15}, {QualityRung::Full, 0.3}};
    for (const auto& [rung, level] : rungs) {
        spec.rung = rung;
        const auto out = gen.generate(spec).value();
        // Both sums come from the same buffer, so overall gain and length cancel and the ratio is
        // the harmonic's level relative to the fundamental.
        const double ratio = goertzel(out, 2 * f) / goertzel(out, f);
        EXPECT_NEAR(ratio, level, 0.01) << rung.wire();
    }
    spec.frames = 1;
    EXPECT_TRUE(same_bits(gen.generate(spec).value().at(0), Frame2{0.0f, 0.0f}));
    spec.frames = 0;
    EXPECT_EQ(gen.generate(spec).error(), StudioError::audio("region has zero frames"));
}

TEST(RegionGenerators, SelectionRungsAndModelNames) {
    const std::string live =
        "live generation needs a Gen Node (set VELKORS_GEN_RPC_URL and use the gen proxy); the "
        "deterministic fixture generator is the default engine for revise/extend/layer";
    // A missing engine or one that isn't a string falls back to the fixture instead of failing.
    // Names are case-sensitive, so "Mock" is refused as an invalid argument, while the live names
    // are known but give a gen error.
    const std::pair<json, std::optional<StudioError>> cases[] = {
        {json::object(), std::nullopt},
        {{{"engine", "mock"}}, std::nullopt},
        {{{"engine", "fixture"}}, std::nullopt},
        {{{"engine", 7}}, std::nullopt},
        {{{"engine", "live"}}, StudioError::gen(live)},
        {{{"engine", "gen-node"}}, StudioError::gen(live)},
        {{{"engine", "acestep"}}, StudioError::gen(live)},
        {{{"engine", "Mock"}},
         StudioError::invalid_argument("unknown revise engine 'Mock' (want mock|live)")},
    };
    for (const auto& [args, error] : cases) {
        auto g = select_generator(args);
        if (error) {
            ASSERT_FALSE(g) << args;
            EXPECT_EQ(g.error(), *error) << args;
        } else {
            ASSERT_TRUE(g) << args;
            EXPECT_EQ((*g)->label(), "mock-fixture");
            EXPECT_EQ((*g)->device(), "cpu");
        }
    }
    // Parsing a rung never fails: text that matches no wire name exactly, such as "Full" with a
    // capital, becomes Standard.
    const std::pair<const char*, QualityRung> wires[] = {{"draft", QualityRung::Draft},
                                                         {"full", QualityRung::Full},
                                                         {"standard", QualityRung::Standard},
                                                         {"Full", QualityRung::Standard},
                                                         {"", QualityRung::Standard}};
    for (const auto& [text, rung] : wires)
        EXPECT_EQ(QualityRung::from_wire(text), rung) << text;
    MockGenerator gen;
    EXPECT_EQ(gen.model_name(QualityRung::Draft), "acestep-v15-turbo-mock");
    EXPECT_EQ(gen.model_name(QualityRung::Standard), "acestep-v15-quality-mock");
    EXPECT_EQ(gen.model_name(QualityRung::Full), "acestep-v15-base-mock");
    EXPECT_EQ(QualityRung(QualityRung::Standard).steps(), 25u);
    EXPECT_EQ(sizeof(QualityRung), 1u);
}

}  // namespace
}  // namespace velkor::agent_surface::revise
