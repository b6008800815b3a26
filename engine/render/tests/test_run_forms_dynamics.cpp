// The run forms of the compressor, gate, limiter, saturator, utility and equaliser against their
// frame-by-frame forms, bit for bit: levels that cross threshold and knee, smoothed controls on
// the move, sidechain and silent keys, zeros and denormals; and the vector db_to_gain against
// the scalar one over a dense sweep, at both group widths.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "effects_test_util.hpp"

using namespace fxtest;

namespace {

// Runs that cross the 64-frame chunks, the groups of four and eight, and the detectors' rings.
const std::size_t kDynRunLengths[] = {1, 2, 5, 8, 13, 63, 64, 65, 100, 128, 200, 257, 3, 31};

using DynSetting = std::vector<std::pair<std::string_view, float>>;

std::unique_ptr<vr::EngineParams> dyn_params(vr::FxKindId kind, const DynSetting& values) {
    auto p = params_for(kind, {});
    for (const auto& [k, v] : values)
        vr::set_fx_param_by_key(*p, kind, 0, k, v);
    return p;
}

bool dyn_same(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

void dyn_expect_same_frames(const std::vector<Frame2>& want, const std::vector<Frame2>& got,
                            const std::string& what) {
    ASSERT_EQ(want.size(), got.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i)
        for (std::size_t c = 0; c < 2; ++c)
            ASSERT_TRUE(dyn_same(want[i][c], got[i][c]))
                << what << ": frame " << i << " channel " << c << " want " << want[i][c] << " got "
                << got[i][c];
}

// Noise whose level climbs from -150 dB to +12 dB and back, then stretches that sit on fixed
// levels, exact zeros, denormals, values about the flush limit, a loud square and a long
// silence for the tails to die out in.
std::vector<Frame2> dyn_levels(unsigned seed) {
    std::vector<Frame2> out;
    const auto base = noise(9000, 1.0f, seed);
    for (std::size_t i = 0; i < base.size(); ++i) {
        const double ph = static_cast<double>(i) / static_cast<double>(base.size());
        const double db = -150.0 + 162.0 * (ph < 0.5 ? 2.0 * ph : 2.0 - 2.0 * ph);
        const float a = static_cast<float>(std::pow(10.0, db / 20.0));
        out.push_back({base[i][0] * a, base[i][1] * a});
    }
    const auto append = [&](std::size_t n, Frame2 f) { out.insert(out.end(), n, f); };
    append(500, {0.0f, 0.0f});
    for (int i = 0; i < 300; ++i)
        out.push_back({i % 2 ? 1e-40f : -1e-40f, i % 3 ? 1.4e-45f : -0.0f});
    append(300, {1e-20f, -1e-20f});
    for (float db : {-24.0f, -27.0f, -21.0f, -12.0f, -36.0f, -6.0f, 0.0f, -60.0f, -96.0f}) {
        const float a = std::pow(10.0f, db / 20.0f);
        append(400, {a, -a});  // a steady envelope: the gain settles too
    }
    for (int i = 0; i < 600; ++i)
        out.push_back(i / 50 % 2 ? Frame2{1.5f, -1.5f} : Frame2{-1.5f, 1.5f});
    append(3000, {0.0f, 0.0f});
    const auto tail = noise(800, 0.02f, seed + 1);
    out.insert(out.end(), tail.begin(), tail.end());
    append(200, {-0.0f, 0.0f});
    return out;
}

// Where a run's keys come from: the input itself, a sidechain of its own, or silence (a key
// route to nothing).
enum class DynKeys { Own, Sidechain, Silent, Each };

// Two units of one kind take the same signal, one frame by frame and one in runs of many
// lengths, with the settings changing every `hold` runs (the smoothers then move through the
// next runs) and, now and then, a reset. Frames, block meters and the final state must agree.
void dyn_check(vr::FxKindId kind, const std::vector<DynSetting>& settings, std::size_t hold,
               const std::vector<Frame2>& in, DynKeys keys_from, const std::string& what) {
    vr::FxUnit frames(kind, kSr, kDeclick), runs(kind, kSr, kDeclick);
    std::vector<std::unique_ptr<vr::EngineParams>> params;
    for (const auto& s : settings)
        params.push_back(dyn_params(kind, s));
    const std::vector<Frame2> side = noise(in.size(), 0.7f, 99);
    std::vector<Frame2> want = in, got = in;
    std::size_t block = 0;
    for (std::size_t at = 0; at < in.size(); ++block) {
        const vr::EngineParams& p = *params[(block / hold) % params.size()];
        frames.load_block_targets(p, 0, 0.0f);
        runs.load_block_targets(p, 0, 0.0f);
        if (block == 90) {
            frames.reset();
            runs.reset();
        }
        const std::size_t n =
            std::min(kDynRunLengths[block % std::size(kDynRunLengths)], in.size() - at);
        DynKeys mode = keys_from;
        if (mode == DynKeys::Each) mode = static_cast<DynKeys>((block / 5) % 3);
        const Frame2* keys = mode == DynKeys::Sidechain ? side.data() + at : nullptr;
        const bool silent = mode == DynKeys::Silent;
        for (std::size_t j = at; j < at + n; ++j) {
            const Frame2 key = keys ? side[j] : (silent ? Frame2{0.0f, 0.0f} : want[j]);
            want[j] = frames.run_frame(want[j], key);
        }
        runs.run_block(got.data() + at, n, keys, silent);
        const float mf = frames.take_block_meter(), mr = runs.take_block_meter();
        ASSERT_TRUE(dyn_same(mf, mr))
            << what << ": block " << block << " meter " << mf << " / " << mr;
        at += n;
    }
    dyn_expect_same_frames(want, got, what);
    if (auto* c = frames.as<vr::CompressorFx>()) {
        EXPECT_TRUE(dyn_same(c->envelope(), runs.as<vr::CompressorFx>()->envelope())) << what;
    }
    if (auto* g = frames.as<vr::GateFx>()) {
        EXPECT_TRUE(dyn_same(g->envelope(), runs.as<vr::GateFx>()->envelope())) << what;
        EXPECT_TRUE(dyn_same(g->gain(), runs.as<vr::GateFx>()->gain())) << what;
    }
}

const DynKeys kDynKeyModes[] = {DynKeys::Own, DynKeys::Sidechain, DynKeys::Silent, DynKeys::Each};

std::string dyn_mode_name(DynKeys k) {
    switch (k) {
        case DynKeys::Own:
            return "own key";
        case DynKeys::Sidechain:
            return "sidechain";
        case DynKeys::Silent:
            return "silent key";
        case DynKeys::Each:
        default:
            return "keys changing";
    }
}

// ---- compressor -----------------------------------------------------------------------------

TEST(RunFormsDynamics, CompressorRunsMatchItsFramesAcrossThresholdAndKnee) {
    const std::vector<DynSetting> settings = {
        {{"threshold", -24}, {"knee", 6}},
        {{"threshold", -24}, {"knee", 0}, {"ratio", 20}},
        {{"threshold", -60}, {"knee", 24}, {"ratio", 1.5f}, {"makeup", 12}},
        {{"threshold", 0}, {"knee", 0}, {"ratio", 1}},  // slope 0
        {{"threshold", -12}, {"knee", 12}, {"mix", 0.4f}, {"detector", 1}},
        {{"threshold", -36}, {"knee", 3}, {"ratio", 8}, {"attack", 0}, {"release", 1}},
        {{"threshold", -6}, {"knee", 24}, {"mix", 0}, {"makeup", -24}},
        {{"threshold", -48},
         {"knee", 0},
         {"ratio", 20},
         {"detector", 1},
         {"attack", 200},
         {"release", 2000},
         {"makeup", 24}},
    };
    for (unsigned seed : {3u, 8u}) {
        const auto in = dyn_levels(seed);
        for (DynKeys k : kDynKeyModes)
            for (std::size_t hold : {1u, 9u})
                dyn_check(vr::FxKindId::Compressor, settings, hold, in, k,
                          "compressor, " + dyn_mode_name(k) + ", hold " + std::to_string(hold) +
                              ", seed " + std::to_string(seed));
    }
}

TEST(RunFormsDynamics, CompressorRunsMatchItsFramesOnSteadyLevels) {
    // Each setting long enough for every smoother to settle: the still-curve path with its
    // quiet bound decides most frames, and levels sit at and about threshold and knee edges.
    std::vector<Frame2> in;
    for (float db = -80.0f; db <= 6.0f; db += 0.37f) {
        const float a = std::pow(10.0f, db / 20.0f);
        in.insert(in.end(), 97, Frame2{a, a * 0.5f});
    }
    for (float thr : {-60.0f, -24.0f, -20.0f, 0.0f})
        for (float knee : {0.0f, 0.5f, 6.0f, 24.0f})
            dyn_check(vr::FxKindId::Compressor,
                      {{{"threshold", thr}, {"knee", knee}, {"ratio", 3}, {"release", 5}}}, 1000,
                      in, DynKeys::Own,
                      "steady compressor, threshold " + std::to_string(thr) + " knee " +
                          std::to_string(knee));
}

TEST(RunFormsDynamics, CompressorControlsSetFrameByFrameMatchBetweenRuns) {
    // Targets set directly between runs (as a lane would before a block), moving every run.
    vr::FxUnit frames(vr::FxKindId::Compressor, kSr, 16), runs(vr::FxKindId::Compressor, kSr, 16);
    const auto in = dyn_levels(5);
    std::vector<Frame2> want = in, got = in;
    for (std::size_t at = 0, block = 0; at < in.size(); ++block) {
        const float v[] = {-60.0f + static_cast<float>(block % 61),
                           1.0f + static_cast<float>(block % 7),
                           static_cast<float>(block % 25),
                           0.0f,
                           0.0f,
                           -24.0f + static_cast<float>(block % 49),
                           (block % 11) / 10.0f,
                           static_cast<float>(block / 40 % 2)};
        for (std::size_t s : {0u, 1u, 2u, 5u, 6u, 7u}) {
            frames.set_frame_param(s, v[s]);
            runs.set_frame_param(s, v[s]);
        }
        const std::size_t n =
            std::min(kDynRunLengths[block % std::size(kDynRunLengths)], in.size() - at);
        for (std::size_t j = at; j < at + n; ++j)
            want[j] = frames.run_frame(want[j], want[j]);
        runs.run_block(got.data() + at, n, nullptr, false);
        ASSERT_TRUE(dyn_same(frames.take_block_meter(), runs.take_block_meter())) << block;
        at += n;
    }
    dyn_expect_same_frames(want, got, "compressor, targets every run");
}

// ---- gate -----------------------------------------------------------------------------------

TEST(RunFormsDynamics, GateRunsMatchItsFrames) {
    const std::vector<DynSetting> settings = {
        {{"threshold", -30}},
        {{"threshold", -60}, {"hold", 0}, {"range", -20}},
        {{"threshold", -12}, {"hold", 500}, {"attack", 0}, {"release", 1}},
        {{"threshold", 0}, {"range", 0}, {"detector", 1}},
        {{"threshold", -96}, {"hold", 2000}, {"range", -96}, {"attack", 200}, {"release", 2000}},
        {{"threshold", -40}, {"hold", 1}, {"range", -6}, {"detector", 1}, {"attack", 5}},
    };
    for (unsigned seed : {4u, 12u}) {
        const auto in = dyn_levels(seed);
        for (DynKeys k : kDynKeyModes)
            for (std::size_t hold : {1u, 7u})
                dyn_check(vr::FxKindId::Gate, settings, hold, in, k,
                          "gate, " + dyn_mode_name(k) + ", hold " + std::to_string(hold) +
                              ", seed " + std::to_string(seed));
    }
}

// ---- limiter --------------------------------------------------------------------------------

TEST(RunFormsDynamics, LimiterEffectRunsMatchItsFrames) {
    const std::vector<DynSetting> settings = {
        {{"ceiling", -1}},
        {{"ceiling", -24}, {"release", 1}},
        {{"ceiling", 0}, {"release", 500}},
        {{"ceiling", -6}, {"release", 50}},
    };
    const auto in = dyn_levels(6);
    for (std::size_t hold : {1u, 6u})
        dyn_check(vr::FxKindId::Limiter, settings, hold, in, DynKeys::Each,
                  "limiter effect, hold " + std::to_string(hold));
}

TEST(RunFormsDynamics, MasterLimiterRunsMatchItsFramesPastTheSumsRecompute) {
    // Beyond 3 x 16384 frames, so the running sums are rebuilt inside runs of every length.
    std::vector<Frame2> in;
    while (in.size() < 60000) {
        const auto more = dyn_levels(static_cast<unsigned>(in.size() % 17));
        in.insert(in.end(), more.begin(), more.end());
    }
    const auto loud = noise(5000, 3.0f, 21);
    in.insert(in.end(), loud.begin(), loud.end());
    // A steady level under the ceiling with a short peak now and then: the gain dips and comes
    // back to exactly 1 while the output stays loud, so the output peaks right after it does
    // must come from the detector, not from the line.
    const std::size_t steady_from = in.size();
    for (int i = 0; i < 40000; ++i)
        in.push_back(i % 1999 < 3 ? Frame2{0.9f, -0.9f} : Frame2{0.2f, 0.2f - (i % 5) * 0.01f});
    for (float release : {0.0f, 0.9f, 0.9995f}) {
        vr::Limiter lf, lr;
        lf.measure_output_peak(true);
        lr.measure_output_peak(true);
        std::vector<Frame2> want, got = in;
        for (std::size_t at = 0, block = 0; at < in.size(); ++block) {
            // Long runs through the noise, short ones through the steady stretch, whose starts
            // then fall in the frames right after the gain comes back to 1.
            const std::size_t len = at < steady_from
                                        ? kDynRunLengths[block % std::size(kDynRunLengths)] * 3
                                        : kDynRunLengths[block % 5];
            const std::size_t n = std::min(len, in.size() - at);
            const float ceiling = block % 5 == 0 ? 0.25f : (block % 3 == 0 ? 1.0f : 0.7f);
            for (std::size_t j = at; j < at + n; ++j)
                want.push_back(lf.process_frame(in[j], ceiling, release));
            lr.process_run(got.data() + at, n, ceiling, release);
            ASSERT_TRUE(dyn_same(lf.min_gain(), lr.min_gain())) << block;
            ASSERT_TRUE(dyn_same(lf.input_peak(), lr.input_peak())) << block;
            ASSERT_TRUE(dyn_same(lf.output_peak(), lr.output_peak())) << block;
            // The output peak of every run on its own; the others over a few runs.
            lf.clear_output_peak();
            lr.clear_output_peak();
            if (block % 4 == 0) {
                lf.reset_min_gain();
                lr.reset_min_gain();
                lf.clear_input_peak();
                lr.clear_input_peak();
            }
            at += n;
        }
        dyn_expect_same_frames(want, got, "master limiter, release " + std::to_string(release));
        EXPECT_LT(lr.min_gain(), 1.0f);
    }
}

// ---- saturator, utility, equaliser ----------------------------------------------------------

TEST(RunFormsDynamics, SaturatorRunsMatchItsFrames) {
    const std::vector<DynSetting> settings = {
        {{"drive", 12}},
        {{"drive", -24}, {"mix", 0.5f}, {"gain", -6}},
        {{"drive", 36}, {"mix", 0}, {"gain", 12}},
        {{"drive", 0}, {"mix", 1}, {"gain", 0}},
        {{"drive", 20}, {"mix", 0.25f}, {"gain", -24}},
    };
    const auto in = dyn_levels(2);
    for (std::size_t hold : {1u, 8u})
        dyn_check(vr::FxKindId::Saturator, settings, hold, in, DynKeys::Own,
                  "saturator, hold " + std::to_string(hold));
}

TEST(RunFormsDynamics, SaturatorRunsMatchItsFramesOnAMonoSource) {
    // Both sides alike, as a mono source gives them (the right side's curve is the left's), then
    // zeros of opposite signs on the two sides, which compare equal and keep their signs.
    std::vector<Frame2> in;
    for (const Frame2& f : dyn_levels(4))
        in.push_back({f[0], f[0]});
    for (int i = 0; i < 400; ++i)
        in.push_back(i % 2 ? Frame2{0.0f, -0.0f} : Frame2{-0.0f, 0.0f});
    const std::vector<DynSetting> settings = {
        {{"drive", 0}, {"mix", 1}, {"gain", 0}},
        {{"drive", 18}, {"mix", 1}, {"gain", -6}},
        {{"drive", -12}, {"mix", 0.5f}, {"gain", 6}},
    };
    for (std::size_t hold : {1u, 40u})
        dyn_check(vr::FxKindId::Saturator, settings, hold, in, DynKeys::Own,
                  "mono saturator, hold " + std::to_string(hold));
}

TEST(RunFormsDynamics, UtilityRunsMatchItsFrames) {
    const std::vector<DynSetting> settings = {
        {{"width", 1.4f}, {"pan", 0.3f}},
        {{"width", 1}, {"pan", 0}, {"gain", -6}},
        {{"width", 0}, {"pan", -1}, {"polarity", 1}},
        {{"width", 2}, {"pan", 1}, {"gain", 12}, {"polarity", 1}},
        {{"width", 0.5f}, {"pan", -0.3f}, {"gain", 0}},
    };
    const auto in = dyn_levels(9);
    for (std::size_t hold : {1u, 8u})
        dyn_check(vr::FxKindId::Utility, settings, hold, in, DynKeys::Own,
                  "utility, hold " + std::to_string(hold));
}

TEST(RunFormsDynamics, EqRunsMatchItsFramesWhileBandsRampAndSettle) {
    const std::vector<DynSetting> settings = {
        {{"band0Gain", 4}, {"band1Gain", -3}, {"band2Gain", 2}, {"band3Gain", -5}},
        {{"band0Gain", 0}, {"band1Gain", 0}, {"band2Gain", 0}, {"band3Gain", 0}},  // settles
        {{"band1Gain", 12}, {"band1Freq", 300}, {"band1Q", 8}},
        {{"band0Gain", -12}, {"band0Freq", 40}, {"band3Gain", 9}, {"band3Freq", 15000}},
        {{"band2Gain", -18}, {"band2Q", 0.1f}, {"band2Freq", 2500}},
    };
    const auto in = dyn_levels(10);
    for (std::size_t hold : {1u, 3u, 12u})
        dyn_check(vr::FxKindId::Eq, settings, hold, in, DynKeys::Own,
                  "eq, hold " + std::to_string(hold));
}

// ---- db_to_gain in groups -------------------------------------------------------------------

class RunFormsDbToGain : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        chosen_ = vr::db_to_gain_wide();
        vr::set_db_to_gain_wide(GetParam());
    }
    void TearDown() override { vr::set_db_to_gain_wide(chosen_); }

  private:
    bool chosen_ = false;
};

INSTANTIATE_TEST_SUITE_P(Widths, RunFormsDbToGain, ::testing::Bool());

TEST_P(RunFormsDbToGain, GroupsGiveTheScalarsFloatForEveryValueTried) {
    std::vector<float> db;
    // The compressor's range (-96..0 dB) densely, the fader range, every 97th float of either
    // sign up to past the table's reach, and the values that leave it.
    for (int i = -9600000; i <= 0; i += 3)
        db.push_back(static_cast<float>(i) * 1e-5f);
    for (int i = 0; i <= 2400000; i += 7)
        db.push_back(static_cast<float>(i) * 1e-5f);
    const std::uint32_t top = std::bit_cast<std::uint32_t>(250.0f);
    for (std::uint32_t b = 0; b <= top; b += 97) {
        db.push_back(std::bit_cast<float>(b));
        db.push_back(-std::bit_cast<float>(b));
    }
    for (float v :
         {0.0f, -0.0f, 200.0f, -200.0f, 200.00002f, -200.00002f, 1e-45f, -1e-45f, 1e4f, -1e4f,
          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max()})
        db.push_back(v);
    // Values whose gain lies next to a rounding boundary take the scalar form's pow: count them,
    // to know that lane's fallback was reached.
    std::size_t near_boundary = 0;
    for (float v : db) {
        const double r = std::pow(10.0, static_cast<double>(v) / 20.0);
        if (std::fabs(v) <= 200.0f &&
            static_cast<float>(r * (1.0 - 4e-13)) != static_cast<float>(r * (1.0 + 4e-13)))
            ++near_boundary;
    }
    EXPECT_GT(near_boundary, 3u);
    // Every length up to two groups and every start within one, then the whole sweep at once.
    std::vector<float> got(db.size());
    for (std::size_t off = 0; off < 8; ++off)
        for (std::size_t n = 0; n <= 17; ++n) {
            vr::db_to_gain_run(db.data() + off * 1000 + n, got.data(), n);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_TRUE(dyn_same(vr::db_to_gain(db[off * 1000 + n + i]), got[i]))
                    << "offset " << off << " length " << n << " value " << i;
        }
    vr::db_to_gain_run(db.data(), got.data(), db.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < db.size(); ++i) {
        const float want = vr::db_to_gain(db[i]);
        if (!dyn_same(want, got[i]) && ++wrong < 5)
            ADD_FAILURE() << "dB " << db[i] << ": scalar " << want << ", groups " << got[i];
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
