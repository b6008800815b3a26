// The run forms of the effects, the detectors, the reverb bus and the synth
// against their frame-by-frame forms: the same input in runs of many lengths
// gives the same bits, while parameters move, voices end and steals happen.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "effects_test_util.hpp"
#include "velkor/render/instruments.hpp"

using namespace fxtest;

namespace {

// Runs that cross the detectors' 12-frame ring, their 64-frame chunks and the
// reverb's shortest line.
const std::size_t kRunLengths[] = {1, 3, 12, 13, 64, 65, 81, 200, 256, 7};

// Noise, a loud stretch, then silence long enough for tails to die out.
std::vector<Frame2> test_signal() {
    std::vector<Frame2> in = noise(3000, 0.4f, 7);
    const auto loud = noise(1500, 2.0f, 9);
    in.insert(in.end(), loud.begin(), loud.end());
    in.resize(in.size() + 3000, Frame2{0.0f, 0.0f});
    const auto tail = noise(600, 0.05f, 11);
    in.insert(in.end(), tail.begin(), tail.end());
    return in;
}

// A kind's parameters at a fraction of every key's range.
std::unique_ptr<vr::EngineParams> params_at(vr::FxKindId kind, float at) {
    auto p = params_for(kind, {});
    for (const vr::FxParamSpec& spec : vr::fx_param_table(kind))
        vr::set_fx_param_by_key(*p, kind, 0, spec.key, spec.min + at * (spec.max - spec.min));
    return p;
}

TEST(RunForms, EveryEffectKindRendersARunAsItsFrames) {
    const std::vector<Frame2> in = test_signal();
    for (std::size_t k = 0; k < vr::kFxKinds; ++k) {
        const auto kind = static_cast<vr::FxKindId>(k);
        const std::string name(vr::fx_kind_name(kind));
        vr::FxUnit frames(kind, kSr, kDeclick), runs(kind, kSr, kDeclick);
        const auto a = params_at(kind, 0.3f), b = params_at(kind, 0.8f);
        std::vector<Frame2> want = in, got = in;
        std::size_t block = 0;
        for (std::size_t at = 0; at < in.size(); ++block) {
            // Parameters move every few runs; one stretch is bypassed.
            const vr::EngineParams& p = (block / 3) % 2 == 0 ? *a : *b;
            const float bypass = block >= 20 && block < 24 ? 1.0f : 0.0f;
            frames.load_block_targets(p, 0, bypass);
            runs.load_block_targets(p, 0, bypass);
            const std::size_t n =
                std::min(kRunLengths[block % std::size(kRunLengths)], in.size() - at);
            for (std::size_t j = at; j < at + n; ++j)
                want[j] = frames.run_frame(want[j], want[j]);
            runs.run_block(got.data() + at, n, nullptr, false);
            at += n;
        }
        expect_same_bits(want, got, name);
    }
}

// Both widths of the detector's groups, whatever this CPU would choose.
class RunFormsTruePeak : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        chosen_ = vr::TruePeakDetector::wide_groups();
        vr::TruePeakDetector::set_wide_groups(GetParam());
    }
    void TearDown() override { vr::TruePeakDetector::set_wide_groups(chosen_); }

  private:
    bool chosen_ = false;
};

INSTANTIATE_TEST_SUITE_P(Widths, RunFormsTruePeak, ::testing::Bool());

TEST_P(RunFormsTruePeak, TruePeakAndLimiterRunsMatchTheirFrames) {
    const std::vector<Frame2> in = test_signal();
    vr::TruePeakDetector df, dr;
    vr::Limiter lf, lr, unmeasured;
    lf.measure_output_peak(true);
    lr.measure_output_peak(true);
    std::vector<float> peaks_f, peaks_r;
    std::vector<Frame2> want, got = in, got_unmeasured = in;
    for (std::size_t at = 0, block = 0; at < in.size(); ++block) {
        const std::size_t n = std::min(kRunLengths[block % std::size(kRunLengths)], in.size() - at);
        const float ceiling = block % 2 == 0 ? 0.5f : 0.9f;  // the limiter works on the loud part
        for (std::size_t j = at; j < at + n; ++j) {
            peaks_f.push_back(df.process_frame(in[j]));
            want.push_back(lf.process_frame(in[j], ceiling, 0.999f));
        }
        peaks_r.resize(at + n);
        dr.process_run(in.data() + at, n, peaks_r.data() + at);
        lr.process_run(got.data() + at, n, ceiling, 0.999f);
        unmeasured.process_run(got_unmeasured.data() + at, n, ceiling, 0.999f);
        at += n;
    }
    ASSERT_EQ(peaks_f.size(), peaks_r.size());
    for (std::size_t i = 0; i < peaks_f.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(peaks_f[i]),
                  std::bit_cast<std::uint32_t>(peaks_r[i]))
            << "frame " << i;
    expect_same_bits(want, got, "limiter");
    EXPECT_LT(lr.min_gain(), 0.5f);
    EXPECT_EQ(lf.min_gain(), lr.min_gain());
    EXPECT_EQ(lf.input_peak(), lr.input_peak());
    EXPECT_EQ(lf.output_peak(), lr.output_peak());
    // Without the output's peak, the same frames and readings.
    expect_same_bits(want, got_unmeasured, "limiter, output peak not taken");
    EXPECT_EQ(unmeasured.min_gain(), lr.min_gain());
    EXPECT_EQ(unmeasured.input_peak(), lr.input_peak());
}

TEST(RunForms, ReverbBusRunMatchesItsFramesWhileDampingAndSizeMove) {
    const std::vector<Frame2> in = test_signal();
    vr::ReverbBus bf(kSr, kDeclick), br(kSr, kDeclick);
    std::vector<Frame2> want, got(in.size());
    for (std::size_t at = 0, block = 0; at < in.size(); ++block) {
        const std::size_t n = std::min(kRunLengths[block % std::size(kRunLengths)], in.size() - at);
        const float damping = block % 4 < 2 ? 0.2f : 0.9f, size = block % 3 == 0 ? 0.5f : 0.97f;
        for (std::size_t j = at; j < at + n; ++j)
            want.push_back(bf.process_frame(in[j], damping, size));
        br.process_run(in.data() + at, got.data() + at, n, damping, size);
        at += n;
    }
    expect_same_bits(want, got, "reverb bus");
}

TEST(RunForms, CompensationDelayRunsMatchItsFrames) {
    const std::vector<Frame2> in = noise(2000, 0.5f, 3);
    const std::vector<Frame2> base = noise(2000, 0.25f, 4);
    for (std::uint32_t len : {0u, 1u, 5u, 96u, 300u}) {
        vr::CompDelay df(len), dr(len), da(len);
        std::vector<Frame2> want, got = in, summed = base;
        for (std::size_t at = 0, block = 0; at < in.size(); ++block) {
            const std::size_t n =
                std::min(kRunLengths[block % std::size(kRunLengths)], in.size() - at);
            for (std::size_t j = at; j < at + n; ++j)
                want.push_back(df.process(in[j]));
            dr.process_run(got.data() + at, n);
            da.add_run(in.data() + at, summed.data() + at, n);
            at += n;
        }
        // Added into other frames: each the frame before plus the line's, as an add gives it.
        std::vector<Frame2> want_summed = base;
        for (std::size_t j = 0; j < base.size(); ++j)
            want_summed[j] = {base[j][0] + want[j][0], base[j][1] + want[j][1]};
        expect_same_bits(want_summed, summed, "compensation delay added, " + std::to_string(len));
        expect_same_bits(want, got, "length " + std::to_string(len));
    }
}

TEST(RunForms, SynthSpansMatchItsFrames) {
    // Waveforms 0..3 and a mix of them among the sounding voices.
    for (int wave = 0; wave <= 4; ++wave) {
        vr::Synth frames(kSr), spans(kSr);
        vr::InstrumentParams p;
        p[vr::kRelease] = 0.002f;  // voices end inside spans
        p[vr::kAttack] = 0.001f;
        std::vector<Frame2> want, got;
        vr::NoteKey key = 1;
        for (std::size_t block = 0, at = 0; block < 120; ++block) {
            p[vr::kWaveform] = static_cast<float>(wave == 4 ? block % 4 : wave);
            p[vr::kCutoff] = (block / 10) % 2 == 0 ? 12000.0f : 800.0f;  // the filter glides
            p[vr::kGain] = block % 7 == 0 ? -12.0f : -6.0f;
            // Bursts of notes beyond the 32 voices make steals; offs end others.
            const std::size_t ons = block % 5 == 0 ? 9 : 1;
            for (std::size_t i = 0; i < ons; ++i) {
                const auto pitch = static_cast<std::uint8_t>(40 + (block * 7 + i * 5) % 60);
                frames.note_on(pitch, key, p, 0.8f);
                spans.note_on(pitch, key, p, 0.8f);
                ++key;
            }
            if (block % 2 == 1) {
                frames.note_off(key - 3);
                spans.note_off(key - 3);
            }
            const std::size_t n = kRunLengths[block % std::size(kRunLengths)];
            for (std::size_t j = 0; j < n; ++j)
                want.push_back(frames.render_frame(p));
            got.resize(at + n);
            spans.render_span(p, got.data() + at, n);
            at += n;
        }
        expect_same_bits(want, got, "waveform " + std::to_string(wave));
        EXPECT_GT(spans.pool().steals(), 0u);
        EXPECT_EQ(frames.pool().active_count(), spans.pool().active_count());
    }
}

TEST(NoteCursor, QuietFramesReachUpToTheNextEvent) {
    const vr::NoteLane lane(
        {{10, 0.5f, 1, 60, true}, {10, 0.5f, 2, 64, true}, {25, 0.0f, 1, 60, false}});
    vr::NoteCursor c;
    vr::NoteOut out;
    EXPECT_EQ(c.quiet_frames(lane, 0, 100), 0u);  // not started: the next advance must run
    c.advance(lane, 0, out);
    EXPECT_EQ(c.quiet_frames(lane, 0, 100), 9u);  // frames 1..9
    EXPECT_EQ(c.quiet_frames(lane, 0, 4), 4u);
    EXPECT_EQ(c.quiet_frames(lane, 5, 100), 0u);  // not where the cursor stands
    c.skip_quiet(9);
    c.advance(lane, 10, out);
    EXPECT_EQ(out.count, 2u);  // skipping left the cursor following on
    EXPECT_EQ(c.quiet_frames(lane, 10, 100), 14u);
    c.skip_quiet(24);
    c.advance(lane, 25, out);
    ASSERT_EQ(out.count, 1u);
    EXPECT_FALSE(out.events[0].on);
    EXPECT_EQ(c.quiet_frames(lane, 25, 100), 100u);  // nothing after the last event
}

}  // namespace

namespace {

TEST(DbToGain, GivesPowsFloatForEveryValueTried) {
    const auto pow_gain = [](float db) { return static_cast<float>(std::pow(10.0, db / 20.0)); };
    std::size_t tried = 0, wrong = 0;
    const auto check = [&](float db) {
        ++tried;
        const float want = pow_gain(db), got = vr::db_to_gain(db);
        if (std::bit_cast<std::uint32_t>(want) != std::bit_cast<std::uint32_t>(got) && ++wrong < 5)
            ADD_FAILURE() << "dB " << db << ": pow gives " << want << ", db_to_gain " << got;
    };
    // Every 331st float of either sign up to 250 dB (past the table's reach),
    // then the fader and compressor range densely.
    const std::uint32_t top = std::bit_cast<std::uint32_t>(250.0f);
    for (std::uint32_t b = 0; b <= top; b += 331) {
        check(std::bit_cast<float>(b));
        check(-std::bit_cast<float>(b));
    }
    for (int i = -1200000; i <= 300000; ++i)
        check(static_cast<float>(i) * 1e-4f);
    for (float v : {0.0f, -0.0f, 6.0f, -6.0f, -96.0f, 200.0f, -200.0f, 1e-30f})
        check(v);
    EXPECT_GT(tried, 8000000u);
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(std::isnan(vr::db_to_gain(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(vr::db_to_gain(-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(vr::db_to_gain(1e4f), std::numeric_limits<float>::infinity());
}

}  // namespace
