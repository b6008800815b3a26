/*
 * Checks stereo sample rate conversion for output length, alignment, level, stop-band rejection
 * and error reports. The whole-buffer converter is measured in two ways: against closed-form
 * signals, and against the slower reference converter, which interpolates one kernel per output
 * frame. The whole-buffer result then becomes the yardstick for the streaming form, which takes
 * input in random pieces, either pushing straight to a list or cutting runs that are converted
 * separately. Random input comes from generators seeded by the case's own rates and length, so a
 * failing case repeats with the same samples.
 */
#include "velkor/media/resample.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <tuple>

#include "sinc_isa.hpp"
#include "sinc_reference.hpp"

namespace velkor::media {
namespace {

// `want_delay` is floor(128 * target / source / 2), in output frames: 44,100 -> 48,000 gives 64 *
// 1.0884 = 69.66, so 69. `want_frames` is the scaled length rounded to nearest: 1024 frames give
// 1114.56, so 1115, while 1 frame gives 1.09, so 1.
struct LengthCase {
    std::size_t frames;
    std::uint32_t source, target;
    std::size_t want_frames, want_delay;
};

class ResampleLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ResampleLength, GivesTheExactLengthAndDelay) {
    const auto& c = GetParam();
    EXPECT_EQ(resampler_delay(c.source, c.target), c.want_delay);
    EXPECT_EQ(resampled_length(c.frames, c.source, c.target), c.want_frames);
    StereoFrames in(c.frames, StereoFrame{0.25f, -0.25f});
    // The delay is already trimmed from this result: its size is the scaled length alone, not
    // length plus delay.
    auto out = resample_stereo_sinc(in, c.source, c.target);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    EXPECT_EQ(out->size(), c.want_frames);
}

// The cases cover both directions, equal rates (delay exactly 64), a single frame, and empty
// input, which must succeed with an empty result rather than fail.
INSTANTIATE_TEST_SUITE_P(Cases, ResampleLength,
                         ::testing::Values(LengthCase{44100, 44100, 48000, 48000, 69},
                                           LengthCase{48000, 48000, 44100, 44100, 58},
                                           LengthCase{1000, 22050, 48000, 2177, 139},
                                           LengthCase{1, 44100, 48000, 1, 69},
                                           LengthCase{1024, 44100, 48000, 1115, 69},
                                           LengthCase{5000, 48000, 48000, 5000, 64},
                                           LengthCase{0, 44100, 48000, 0, 69}));

TEST(Resample, ImpulseLandsAtLagZero) {
    for (auto [source, target] : {std::pair{44100u, 48000u}, {48000u, 44100u}, {22050u, 48000u}}) {
        StereoFrames in(4410, StereoFrame{0.0f, 0.0f});
        // Both channels carry this impulse but only the right one carries the second, so the left
        // channel's search below sees a single peak.
        in[0] = {1.0f, 1.0f};
        // A second impulse where input and output frames meet exactly (frame 441 at 44,100 Hz
        // is frame 480 at 48,000 Hz).
        const std::size_t second = source == 44100 ? 441 : source == 48000 ? 480 : 2205;
        // The division leaves no remainder for these pairs: 441 -> 480, 480 -> 441 and 2205 ->
        // 4800. The expected peak is therefore a whole output frame.
        const std::size_t second_out = second * target / source;
        in[second] = {0.0f, 1.0f};
        auto out = resample_stereo_sinc(in, source, target);
        ASSERT_TRUE(out.has_value());
        // The search starts from frame 1 and replaces it only on a strictly larger value, so frame
        // 0 has to win outright; a flat or silent output fails.
        std::size_t peak = 1;
        for (std::size_t i = 0; i < 200; ++i)
            if (std::fabs((*out)[i][0]) > std::fabs((*out)[peak][0])) peak = i;
        EXPECT_EQ(peak, 0u) << source << " -> " << target;
        // Starting at the edge of the search range has the same purpose: silence would leave
        // `peak_r` 20 frames early and fail. The smallest `second_out` is 441, so the unsigned
        // subtraction can't wrap.
        std::size_t peak_r = second_out - 20;
        for (std::size_t i = second_out - 20; i < second_out + 20; ++i)
            if ((*out)[i][1] > (*out)[peak_r][1]) peak_r = i;
        EXPECT_EQ(peak_r, second_out) << source << " -> " << target;
    }
}

// Each output is compared with the sine evaluated at its own time j / target, so a shift in time,
// a gain error or swapped channels all show up as a difference.
TEST(Resample, SineKeepsItsPhaseAndLevel) {
    const std::uint32_t source = 44100, target = 48000;
    StereoFrames in(8820);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double t = double(i) / source;
        in[i] = {float(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * t)),
                 float(0.5 * std::cos(2 * std::numbers::pi * 3000.0 * t))};
    }
    auto out = resample_stereo_sinc(in, source, target);
    ASSERT_TRUE(out.has_value());
    double worst = 0.0;
    // Near both ends the filter window reaches into the silence around the signal. Half a window
    // is 64 input frames, about 70 output frames here, so skipping 200 leaves a margin. Writing `j
    // + 200 < size` avoids an unsigned subtraction.
    for (std::size_t j = 200; j + 200 < out->size(); ++j) {
        const double t = double(j) / target;
        worst = std::max(
            worst, std::fabs((*out)[j][0] - 0.5 * std::sin(2 * std::numbers::pi * 1000.0 * t)));
        worst = std::max(
            worst, std::fabs((*out)[j][1] - 0.5 * std::cos(2 * std::numbers::pi * 3000.0 * t)));
    }
    EXPECT_LT(worst, 1e-4);
}

// Level (dB) that a tone at `hz` keeps after conversion, measured away from the edges.
double passed_level_db(double hz, std::uint32_t source, std::uint32_t target) {
    // Half a second of input; at 96,000 -> 44,100 that is 48,000 frames in and 22,050 out, of
    // which 500 are skipped at each end.
    StereoFrames in(source / 2);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float s = float(std::sin(2 * std::numbers::pi * hz * double(i) / source));
        in[i] = {s, s};
    }
    auto out = resample_stereo_sinc(in, source, target);
    double sq = 0.0;
    std::size_t n = 0;
    for (std::size_t j = 500; j + 500 < out->size(); ++j, ++n)
        sq += double((*out)[j][0]) * (*out)[j][0];
    // The RMS is taken relative to sqrt(0.5), that of a full-scale sine, so an unchanged tone
    // reads 0 dB and one at half amplitude about -6.02 dB. It counts energy at whatever frequency
    // it comes out, so a folded tone is measured too.
    return 20.0 * std::log10(std::sqrt(sq / double(n)) / std::sqrt(0.5));
}

TEST(Resample, RejectsTheStopBand) {
    // 96,000 -> 44,100: the cutoff is 0.95 of 22,050 Hz; tones above the output's Nyquist
    // frequency must not fold back into the band.
    const double pass = passed_level_db(10000.0, 96000, 44100);
    // Unfiltered, 24 kHz would fold to 44.1 - 24 = 20.1 kHz, 26 kHz to 18.1 kHz and 35 kHz to 9.1
    // kHz. The first lies on the filter's slope just above the cutoff, which is why its limit is
    // looser than those of the other two.
    const double transition = passed_level_db(24000.0, 96000, 44100);
    const double stop = passed_level_db(26000.0, 96000, 44100);
    const double deep_stop = passed_level_db(35000.0, 96000, 44100);
    RecordProperty("transition_24k_db", std::to_string(transition));
    RecordProperty("stopband_26k_db", std::to_string(stop));
    RecordProperty("stopband_35k_db", std::to_string(deep_stop));
    std::printf("96k->44.1k: 10 kHz %.4f dB, 24 kHz %.1f dB, 26 kHz %.1f dB, 35 kHz %.1f dB\n",
                pass, transition, stop, deep_stop);
    EXPECT_NEAR(pass, 0.0, 0.01);
    EXPECT_LT(transition, -40.0);
    EXPECT_LT(stop, -120.0);
    EXPECT_LT(deep_stop, -120.0);
}

struct ReferenceCase {
    std::uint32_t source, target;
    std::size_t frames;
};

// Runs one rate pair and length through the reference and through both entry points of the
// converter.
class ResampleMatchesReference : public ::testing::TestWithParam<ReferenceCase> {};

// The whole-buffer converter must give today's chunked converter's samples: the same delay,
// length and impulse response, whatever instruction set the machine offers.
TEST_P(ResampleMatchesReference, WithinOneMillionth) {
    const auto& c = GetParam();
    StereoFrames in(c.frames);
    std::mt19937 rng(c.source ^ (c.target << 3) ^ std::uint32_t(c.frames));
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double t = double(i) / c.source;
        // The two channels draw separate noise, so mixing or swapping them can't go unnoticed.
        in[i] = {float(0.4 * std::sin(2 * std::numbers::pi * 997.0 * t)) + noise(rng), noise(rng)};
    }
    // Impulses at the start, in the middle and at the very end reach the edges of the windows.
    if (!in.empty()) {
        // With one frame all three writes land on the same frame and the last one stands.
        in.front() = {1.0f, -1.0f};
        in[in.size() / 2] = {-1.0f, 1.0f};
        in.back() = {1.0f, 1.0f};
    }
    auto want = reference::reference_resample(in, c.source, c.target);
    ASSERT_TRUE(want.has_value());
    // The second pass calls the internal entry point with its last argument set to true, which the
    // failure text labels SSE2. Both passes are held to the same reference.
    for (const bool baseline : {false, true}) {
        auto got = baseline ? detail::resample_stereo_sinc_on(in, c.source, c.target, true)
                            : resample_stereo_sinc(in, c.source, c.target);
        ASSERT_TRUE(got.has_value()) << got.error().message();
        ASSERT_EQ(got->size(), want->size());
        double worst = 0.0;
        std::size_t at = 0;
        for (std::size_t j = 0; j < got->size(); ++j)
            for (int ch = 0; ch < 2; ++ch) {
                const double d = std::fabs(double((*got)[j][ch]) - double((*want)[j][ch]));
                if (d > worst) worst = d, at = j;
            }
        // The tolerance is about eight float steps at 1.0: enough for sums added in another order,
        // far too small for a wrong tap or a shifted frame.
        EXPECT_LE(worst, 1e-6) << c.source << " -> " << c.target << " at frame " << at
                               << (baseline ? " (SSE2)" : "");
    }
}

// The pairs 1000 -> 256,000 and 256,000 -> 1000 are ratios of exactly 256 and 1/256, the ends of
// the range the reference accepts. Their delays differ widely: 16,384 output frames against 0.
INSTANTIATE_TEST_SUITE_P(
    Rates, ResampleMatchesReference,
    ::testing::Values(ReferenceCase{44100, 48000, 20000}, ReferenceCase{48000, 44100, 20000},
                      ReferenceCase{22050, 48000, 5000}, ReferenceCase{96000, 44100, 20000},
                      ReferenceCase{8000, 48000, 3000}, ReferenceCase{48000, 8000, 30000},
                      // Rates with no small common step: every output interpolates its kernel.
                      ReferenceCase{44100, 48001, 9000}, ReferenceCase{47999, 44100, 9000},
                      // Shorter than one window, and one frame.
                      ReferenceCase{44100, 48000, 100}, ReferenceCase{44100, 48000, 1},
                      ReferenceCase{48000, 48000, 3000}, ReferenceCase{1000, 256000, 300},
                      ReferenceCase{256000, 1000, 70000}));

// Frames pushed in pieces of any size give the whole-buffer conversion, bit for bit, and so do
// runs cut from the stream and converted apart.
TEST(Resample, StreamGivesTheWholeBufferConversion) {
    for (auto [source, target, frames] : {std::tuple{44100u, 48000u, 200000u},
                                          {48000u, 44100u, 150000u},
                                          {44100u, 48001u, 90000u},
                                          {1000u, 256000u, 700u},
                                          {256000u, 1000u, 300000u},
                                          {44100u, 48000u, 100u},
                                          {44100u, 48000u, 1u}}) {
        StereoFrames in(frames);
        std::mt19937 rng(source + target + frames);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (auto& f : in)
            f = {noise(rng), noise(rng)};
        auto want = resample_stereo_sinc(in, source, target);
        ASSERT_TRUE(want.has_value());
        auto stream = SincStream::open(source, target);
        ASSERT_TRUE(stream.has_value());
        StereoFrames got;
        // Zero is a possible draw, so empty pushes are tested as well; the loop then simply draws
        // again.
        std::uniform_int_distribution<std::size_t> piece(0, 5000);
        for (std::size_t at = 0; at < in.size();) {
            const std::size_t n = std::min(piece(rng), in.size() - at);
            stream->push(std::span<const StereoFrame>(in).subspan(at, n), got);
            at += n;
        }
        // The last outputs have windows reaching past the final input frame, so the total can be
        // compared only after this call.
        stream->finish(got);
        EXPECT_EQ(stream->frames_in(), in.size());
        ASSERT_EQ(got.size(), want->size()) << source << " -> " << target;
        EXPECT_TRUE(got == *want) << source << " -> " << target;

        // Runs cut as the input comes, converted last to first, each into a buffer that held
        // another run's frames before, give the same once put in the order they were cut.
        auto cutting = SincStream::open(source, target);
        ASSERT_TRUE(cutting.has_value());
        std::vector<SincStream::Run> runs;
        // Runs may be up to 40,000 frames of input, or none at all, in which case a cut follows
        // without new input.
        std::uniform_int_distribution<std::size_t> longer(0, 40000);
        for (std::size_t at = 0; at < in.size();) {
            const std::size_t n = std::min(longer(rng), in.size() - at);
            cutting->take(std::span<const StereoFrame>(in).subspan(at, n));
            at += n;
            cutting->cut(false, runs.emplace_back());
        }
        cutting->cut(true, runs.emplace_back());
        std::vector<StereoFrames> made(runs.size());
        // The filler 9.0 lies far outside the noise's range of -0.5 to 0.5, so a kept frame that
        // `convert` fails to write shows as a mismatch.
        StereoFrames scratch(1 << 16, StereoFrame{9.0f, 9.0f});
        for (std::size_t i = runs.size(); i-- > 0;) {
            // `convert` gets a bare pointer, so the buffer must have the run's size beforehand.
            scratch.resize(runs[i].frames());
            cutting->convert(runs[i], scratch.data());
            made[i] = scratch;
        }
        StereoFrames joined;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // Neighbouring runs must meet exactly; a gap or overlap would lose or repeat frames
            // when they are joined.
            if (i > 0) EXPECT_EQ(runs[i].first, runs[i - 1].end);
            joined.insert(joined.end(), made[i].begin(), made[i].end());
        }
        EXPECT_TRUE(joined == *want) << source << " -> " << target << " in runs";

        // The same with three runs used in turn, as the decoder's converters use theirs: each
        // run's buffer, still holding the input it was converted from, goes back to the stream at
        // its next cut.
        auto again = SincStream::open(source, target);
        ASSERT_TRUE(again.has_value());
        std::vector<SincStream::Run> turns(3);
        StereoFrames cycled;
        std::size_t turn = 0;
        auto cut_and_convert = [&](bool last) {
            // The index goes 0, 1, 2, 0, so the fourth cut reuses the first run. Each run must
            // therefore be converted before its turn comes round again, as happens here right
            // after the cut.
            SincStream::Run& run = turns[turn++ % turns.size()];
            again->cut(last, run);
            const std::size_t at = cycled.size();
            cycled.resize(at + run.frames());
            // The pointer is taken after the resize, which may move the storage.
            again->convert(run, cycled.data() + at);
        };
        for (std::size_t at = 0; at < in.size();) {
            const std::size_t n = std::min(longer(rng), in.size() - at);
            again->take(std::span<const StereoFrame>(in).subspan(at, n));
            at += n;
            cut_and_convert(false);
        }
        cut_and_convert(true);
        EXPECT_TRUE(cycled == *want) << source << " -> " << target << " in runs used in turn";
    }
    // Opening a stream refuses a zero rate and also 1 -> 48,000, a ratio far above 256.
    EXPECT_FALSE(SincStream::open(0, 48000).has_value());
    EXPECT_FALSE(SincStream::open(1, 48000).has_value());
}

TEST(Resample, RateZeroIsAnError) {
    StereoFrames in(10, StereoFrame{0.1f, 0.1f});
    for (auto [s, t] : {std::pair{0u, 48000u}, {48000u, 0u}}) {
        auto out = resample_stereo_sinc(in, s, t);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error().kind(), MediaError::Kind::Decode);
        EXPECT_EQ(out.error().message(),
                  "decode error: resampler init: sample rate must be above 0");
    }
    // An extreme ratio is refused before anything is allocated for it.
    auto out = resample_stereo_sinc(in, 1, 48000);
    ASSERT_FALSE(out.has_value());
    // `rfind` from position 0 tests for a prefix only, leaving the wording of the reason free.
    EXPECT_EQ(out.error().detail().rfind("resampler init: ", 0), 0u);
}

TEST(Resample, ConverterTakesFixedChunksAndRejectsOversizedOnes) {
    auto conv = reference::SincResampler::create(48000.0 / 44100.0, 2, 1024);
    ASSERT_TRUE(conv.has_value());
    std::vector<float> zeros(2048, 0.0f);
    const float* in[2] = {zeros.data(), zeros.data()};
    std::vector<float> out_store[2];
    std::span<std::vector<float>> out(out_store, 2);
    // The reference checks the size before touching its history, so this refused call adds no
    // frames to the counts below.
    EXPECT_FALSE(conv->process(in, 2048, out).has_value());
    ASSERT_TRUE(conv->process(in, 1024, out).has_value());
    // The output runs D frames of delay ahead, so a chunk gives about 1024 * ratio frames.
    EXPECT_NEAR(double(out_store[0].size()), 1024.0 * 48000.0 / 44100.0, 2.0);
    // Null pointers are allowed because `process` reads the input only when `frames` is above 0.
    // The call still advances by a full chunk of silence and appends to the same lists, hence the
    // total for 2048 frames.
    const float* none[2] = {nullptr, nullptr};
    ASSERT_TRUE(conv->process(none, 0, out).has_value());
    EXPECT_NEAR(double(out_store[0].size()), 2048.0 * 48000.0 / 44100.0, 2.0);
}

}  // namespace
}  // namespace velkor::media
