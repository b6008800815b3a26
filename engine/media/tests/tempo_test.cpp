#include "velkor/media/tempo.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "media_test_util.hpp"
#include "velkor/media/fft.hpp"
#include "velkor/media/hash.hpp"

namespace velkor::media {
namespace {

constexpr int kTempoRate = 48000;

class ClickTrack : public ::testing::TestWithParam<double> {};

TEST_P(ClickTrack, FindsTheTempoBeatsAndDownbeats) {
    const double bpm = GetParam();
    const auto clicks = testing::click_track(bpm, kTempoRate, 8.0);
    const TempoMapEstimate est = estimate_tempo(clicks, kTempoRate, std::nullopt);
    const double period = 60.0 / bpm;
    EXPECT_NEAR(est.bpm, bpm, bpm * 0.005);
    EXPECT_GT(est.confidence, 0.8);
    EXPECT_FALSE(est.declared_used);
    EXPECT_EQ(est.time_signature, "4/4");
    EXPECT_GE(est.first_beat, 0.0);
    EXPECT_LT(est.first_beat, period);
    ASSERT_GE(est.beats.size(), 8u);
    EXPECT_NEAR(double(est.beats.size()), 8.0 / period, 1.5);
    for (std::size_t i = 1; i < est.beats.size(); ++i)
        EXPECT_NEAR(est.beats[i] - est.beats[i - 1], period, 0.01);
    // Beats sit on the clicks (within the analysis frame's reach).
    for (double b : est.beats) {
        const double off = std::remainder(b, period);
        EXPECT_LT(std::fabs(off), 0.05) << b;
    }
    ASSERT_FALSE(est.downbeats.empty());
    // Downbeats are every fourth beat, starting at one of the first four.
    const auto first = std::find(est.beats.begin(), est.beats.end(), est.downbeats[0]);
    ASSERT_NE(first, est.beats.end());
    const auto m = static_cast<std::size_t>(first - est.beats.begin());
    EXPECT_LT(m, 4u);
    for (std::size_t i = 0; i < est.downbeats.size(); ++i)
        EXPECT_EQ(est.downbeats[i], est.beats[m + 4 * i]);
    for (std::size_t i = 1; i < est.downbeats.size(); ++i)
        EXPECT_NEAR(est.downbeats[i] - est.downbeats[i - 1], 4.0 * period, 0.04);
}

INSTANTIATE_TEST_SUITE_P(Tempi, ClickTrack, ::testing::Values(90.0, 120.0, 174.0));

TEST(Tempo, DeclaredHalfTempoIsNotUsed) {
    const auto clicks = testing::click_track(120.0, kTempoRate, 8.0);
    const TempoMapEstimate est = estimate_tempo(clicks, kTempoRate, 60.0);
    EXPECT_NEAR(est.bpm, 120.0, 0.6);
    EXPECT_FALSE(est.declared_used);
    for (double declared : {0.0, -10.0}) {
        const TempoMapEstimate e = estimate_tempo(clicks, kTempoRate, declared);
        EXPECT_NEAR(e.bpm, 120.0, 0.6);
        EXPECT_FALSE(e.declared_used);
    }
}

void expect_default(const TempoMapEstimate& est) {
    EXPECT_EQ(est.bpm, 120.0);
    EXPECT_EQ(est.confidence, 0.0);
    EXPECT_TRUE(est.beats.empty());
    EXPECT_TRUE(est.downbeats.empty());
    EXPECT_EQ(est.first_beat, 0.0);
    EXPECT_FALSE(est.declared_used);
    EXPECT_EQ(est.time_signature, "4/4");
}

TEST(Tempo, UndecidableSignalsGiveTheDefault) {
    expect_default(estimate_tempo(std::vector<float>(2047, 0.5f), kTempoRate, std::nullopt));
    expect_default(
        estimate_tempo(std::vector<float>(kTempoRate * 3, 0.0f), kTempoRate, std::nullopt));
    // One click only: at most one onset.
    auto one = std::vector<float>(kTempoRate * 3, 0.0f);
    for (std::size_t i = 0; i < 480; ++i)
        one[kTempoRate + i] = 0.8f * std::exp(-float(i) / 96.0f);
    expect_default(estimate_tempo(one, kTempoRate, 120.0));
}

TEST(Tempo, NonFiniteSamplesDoNotFail) {
    auto clicks = testing::click_track(120.0, kTempoRate, 4.0);
    clicks[kTempoRate] = std::nanf("");
    clicks[kTempoRate + 5] = INFINITY;
    const TempoMapEstimate est = estimate_tempo(clicks, kTempoRate, 100.0);
    EXPECT_GE(est.confidence, 0.0);
    EXPECT_LE(est.confidence, 1.0);
}

TEST(Tempo, EnvelopeGridAndInterpolation) {
    const auto clicks = testing::click_track(120.0, kTempoRate, 2.0);
    const OnsetEnvelope env = onset_envelope(clicks, kTempoRate);
    EXPECT_EQ(env.hop, 480u);
    EXPECT_EQ(env.values.size(), (clicks.size() - 2048) / 480 + 1);
    // Frame j is dated at (1536 + 480 j) / 48000 s; halfway between two frames is their mean.
    const double t3 = (1536.0 + 3 * 480.0) / kTempoRate;
    EXPECT_FLOAT_EQ(env.at(t3), env.values[3]);
    EXPECT_FLOAT_EQ(env.at(t3 + 240.0 / kTempoRate), 0.5f * (env.values[3] + env.values[4]));
    EXPECT_EQ(env.at(-5.0), 0.0f);
    EXPECT_EQ(env.at(1e9), 0.0f);
}

// Long enough for the envelope to be shared between threads: the stereo frames give what their
// mono list gives, value for value, and the envelope what one pass over the windows gives.
TEST(Tempo, StereoFramesGiveWhatTheirMonoListGives) {
    const auto clicks = testing::click_track(128.0, kTempoRate, 50.0);
    StereoFrames frames(clicks.size());
    std::vector<float> mono(clicks.size());
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        frames[i] = {clicks[i], 0.25f * clicks[(i + 700) % clicks.size()]};
        mono[i] = (frames[i][0] + frames[i][1]) * 0.5f;
    }
    const OnsetEnvelope from_mono = onset_envelope(mono, kTempoRate);
    const OnsetEnvelope from_frames = onset_envelope(frames, kTempoRate);
    EXPECT_EQ(from_frames.values, from_mono.values);
    PlannedFft fft(kTempoFrameSize);
    std::vector<float> previous(kTempoFrameSize / 2 + 1, 0.0f);
    ASSERT_GT(from_mono.values.size(), 4096u);
    for (std::size_t w = 0; w < from_mono.values.size(); ++w) {
        const auto mags = fft.magnitude(std::span<const float>(mono).subspan(w * 480, 2048));
        float flux = 0.0f;
        for (std::size_t k = 0; k < mags.size(); ++k) {
            const float c = std::log(mags[k] + 1.0f);
            flux += std::max(0.0f, c - previous[k]);
            previous[k] = c;
        }
        ASSERT_EQ(from_mono.values[w], flux) << "window " << w;
    }
    const TempoMapEstimate a = estimate_tempo(mono, kTempoRate, std::nullopt);
    const TempoMapEstimate b = estimate_tempo(frames, kTempoRate, std::nullopt);
    EXPECT_EQ(a.bpm, b.bpm);
    EXPECT_EQ(a.beats, b.beats);
    EXPECT_EQ(a.downbeats, b.downbeats);
    EXPECT_EQ(a.confidence, b.confidence);
    EXPECT_NEAR(a.bpm, 128.0, 1.0);
}

// The envelope made while the frames come, in pieces of any size and shared between stripes,
// is the envelope of the whole frames value for value, and so gives the same estimate; lengths
// around the first window and a block's end included.
TEST(Tempo, EnvelopeStreamGivesTheWholeEnvelope) {
    const auto clicks = testing::click_track(128.0, kTempoRate, 40.0);
    StereoFrames all(clicks.size());
    for (std::size_t i = 0; i < clicks.size(); ++i)
        all[i] = {clicks[i], 0.25f * clicks[(i + 700) % clicks.size()]};
    struct Case {
        std::size_t frames, stripes, piece;
    };
    const std::size_t block_end = 2048 + 480 * 255;  // the last frame of the first block's windows
    const Case cases[] = {{all.size(), 1, 4800}, {all.size(), 2, 65536},
                          {all.size(), 3, 1000}, {all.size(), 3, all.size()},
                          {block_end, 2, 333},   {block_end + 1, 2, 480},
                          {2048, 2, 100},        {2047, 1, 100},
                          {0, 3, 100},           {all.size() / 3, 3, 123457}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.frames << " frames, " << c.stripes << " stripes, pieces of " << c.piece);
        const auto frames = std::span<const StereoFrame>(all).first(c.frames);
        std::vector<EnvelopeStream> streams;
        for (std::size_t s = 0; s < c.stripes; ++s)
            streams.emplace_back(kTempoRate, s, c.stripes);
        for (std::size_t at = 0; at < frames.size(); at += c.piece)
            for (auto& s : streams)
                s.add(frames.subspan(at, std::min(c.piece, frames.size() - at)));
        const OnsetEnvelope got = EnvelopeStream::finish(streams);
        const OnsetEnvelope want = onset_envelope(frames, kTempoRate);
        EXPECT_EQ(got.values, want.values);
        EXPECT_EQ(got.hop, want.hop);
        const TempoMapEstimate a = estimate_tempo(got, frames.size(), std::nullopt);
        const TempoMapEstimate b = estimate_tempo(frames, kTempoRate, std::nullopt);
        EXPECT_EQ(a.bpm, b.bpm);
        EXPECT_EQ(a.beats, b.beats);
        EXPECT_EQ(a.downbeats, b.downbeats);
        EXPECT_EQ(a.confidence, b.confidence);
        EXPECT_EQ(a.first_beat, b.first_beat);
    }
}

// The envelope of a fixed signal keeps its values to the bit, whichever road makes it: a mono list,
// stereo frames, and the stream in one stripe or three. A click track under a tone with a slow
// swell, forty seconds, so that the whole envelope is shared between threads and the stream's
// blocks follow each other. The value is that of an x86-64 processor with AVX2 and FMA, whose
// kernels the transform and the logarithm then run; one with AVX-512 as well gives the same bits.
TEST(Tempo, EnvelopeOfAFixedSignalKeepsItsBits) {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "the recorded bits are those of AVX2 and FMA kernels";
    const auto clicks = testing::click_track(123.0, kTempoRate, 40.0);
    StereoFrames frames(clicks.size());
    std::vector<float> mono(clicks.size());
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        const double t = double(i) / kTempoRate;
        const float tone = static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 220.0 * t) *
                                              (0.6 + 0.4 * std::sin(2.0 * std::numbers::pi * t)));
        frames[i] = {clicks[i] + tone, tone - 0.5f * clicks[i]};
        mono[i] = (frames[i][0] + frames[i][1]) * 0.5f;
    }
    auto bits = [](const OnsetEnvelope& env) {
        return hash_bytes(std::span(reinterpret_cast<const std::uint8_t*>(env.values.data()),
                                    env.values.size() * sizeof(float)));
    };
    const char* const kWant = "7fe337403e069c7de73e05e74bafacf024ade6865fc9e2e7ebbd24acc6ebf10f";
    EXPECT_EQ(bits(onset_envelope(std::span<const float>(mono), kTempoRate)), kWant);
    EXPECT_EQ(bits(onset_envelope(std::span<const StereoFrame>(frames), kTempoRate)), kWant);
    for (const std::size_t stripes : {1u, 3u}) {
        SCOPED_TRACE(::testing::Message() << stripes << " stripes");
        std::vector<EnvelopeStream> streams;
        for (std::size_t s = 0; s < stripes; ++s)
            streams.emplace_back(kTempoRate, s, stripes);
        for (std::size_t at = 0; at < frames.size(); at += 32768)
            for (auto& s : streams)
                s.add(std::span<const StereoFrame>(frames).subspan(
                    at, std::min<std::size_t>(32768, frames.size() - at)));
        EXPECT_EQ(bits(EnvelopeStream::finish(streams)), kWant);
    }
}

// An envelope at 48 kHz made without the transform: a low hiss from a fixed generator under
// pulses on a beat grid, every fourth stronger, so that only this module's arithmetic sets it.
OnsetEnvelope pulsed_envelope(double bpm, double seconds, double offset) {
    OnsetEnvelope env;
    env.sample_rate = kTempoRate;
    env.hop = 480;
    env.values.resize(static_cast<std::size_t>(seconds * 100.0));
    std::uint32_t state = 12345;
    for (float& v : env.values) {
        state = state * 1664525u + 1013904223u;
        v = float(state >> 8) * (0.05f / 16777216.0f);
    }
    const double period = 60.0 / bpm;
    for (std::size_t k = 0;; ++k) {
        const double t = offset + double(k) * period;
        const double x = (t * kTempoRate - 0.75 * double(env.frame_size)) / double(env.hop);
        const auto j = static_cast<std::size_t>(std::llround(x));
        if (j + 1 >= env.values.size()) break;
        env.values[j] += k % 4 == 0 ? 1.5f : 1.0f;
        env.values[j + 1] += 0.3f;
        if (j > 0) env.values[j - 1] += 0.2f;
    }
    return env;
}

// The estimate and the best phases of fixed envelopes, long enough to be shared between threads,
// held to the bits they have: a changed order of any sum moves them. The bits are those of this
// module's own double arithmetic, as x86-64 compilers emit it without fused multiply-adds.
TEST(Tempo, EstimateOfAFixedEnvelopeKeepsItsBits) {
    struct Case {
        double bpm, seconds, offset;
        std::optional<double> declared;
        const char* want;
    };
    const Case cases[] = {
        {97.0, 75.0, 0.31, std::nullopt,
         "e655a871ed36792e83d075126a710f07e1d78b6d3108d7246195428e8abfa93c"},
        {128.0, 600.0, 0.05, std::nullopt,
         "b832a1e80326c2bd28be7f07c739479d53b4ee7ae796ea1ce52a02657e7fda66"},
        {141.0, 200.0, 0.77, 70.0,
         "bd457fbdeaeacedd0bf168f311224debd6f04ba3248e6cbed5a813319fc047ee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bpm << " BPM, " << c.seconds << " s");
        const OnsetEnvelope env = pulsed_envelope(c.bpm, c.seconds, c.offset);
        const std::size_t samples = static_cast<std::size_t>(c.seconds * kTempoRate);
        const TempoMapEstimate est = estimate_tempo(env, samples, c.declared);
        std::vector<double> bits{est.bpm, est.confidence, est.first_beat,
                                 est.declared_used ? 1.0 : 0.0};
        bits.insert(bits.end(), est.beats.begin(), est.beats.end());
        bits.insert(bits.end(), est.downbeats.begin(), est.downbeats.end());
        // Also over a part of the envelope: beats past the end of the part must add nothing.
        for (const double period : {60.0 / c.bpm, 0.5, 1.37})
            for (const double over : {c.seconds, 0.9 * c.seconds})
                bits.push_back(best_phase(env, period, over));
        EXPECT_EQ(hash_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bits.data()),
                                       bits.size() * sizeof(double))),
                  c.want);
        EXPECT_GT(est.confidence, 0.0);  // a grid was found, not the default taken
    }
}

// A beat grid over [0, duration) collects nothing at or past `duration`: an envelope that is
// silent but for a pulse just past it gives the phase a silent envelope gives, while the same
// pulse just before it moves the phase.
TEST(Tempo, BestPhaseTakesNoBeatPastTheDuration) {
    struct Case {
        double period, duration;
    };
    const Case cases[] = {{0.4, 1.041}, {0.53, 2.047}, {0.77, 1.545}, {1.1, 2.449}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.period << " s over " << c.duration << " s");
        OnsetEnvelope silent;
        silent.sample_rate = kTempoRate;
        silent.hop = 480;
        silent.values.assign(300, 0.0f);
        // The window where the duration falls: beats before it interpolate only up to the one
        // after it, so a pulse two windows on is reached by later beats alone.
        const double x =
            (c.duration * kTempoRate - 0.75 * double(silent.frame_size)) / double(silent.hop);
        const auto at = static_cast<std::size_t>(std::floor(x));
        OnsetEnvelope after = silent, before = silent;
        after.values[at + 2] = 1.0f;
        before.values[at - 3] = 1.0f;
        const double none = best_phase(silent, c.period, c.duration);
        EXPECT_EQ(best_phase(after, c.period, c.duration), none);
        EXPECT_NE(best_phase(before, c.period, c.duration), none);
    }
}

// From the length where a candidate's phases are searched on several threads, the estimate is the
// one a single core makes.
TEST(Tempo, PhasesSearchedOnThreadsGiveTheOneCoreEstimate) {
    const auto clicks = testing::click_track(97.0, kTempoRate, 75.0);
    std::vector<float> signal(clicks.size());
    for (std::size_t i = 0; i < clicks.size(); ++i)
        signal[i] = clicks[i] + 0.4f * clicks[(i + 9000) % clicks.size()];
    const OnsetEnvelope env = onset_envelope(signal, kTempoRate);
    ASSERT_GT(env.values.size(), 4096u);
    const TempoMapEstimate shared = estimate_tempo(env, signal.size(), 100.0);
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    ASSERT_GT(CPU_COUNT(&all), 1);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const TempoMapEstimate alone = estimate_tempo(env, signal.size(), 100.0);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(shared.bpm, alone.bpm);
    EXPECT_EQ(shared.beats, alone.beats);
    EXPECT_EQ(shared.downbeats, alone.downbeats);
    EXPECT_EQ(shared.confidence, alone.confidence);
    EXPECT_EQ(shared.first_beat, alone.first_beat);
    EXPECT_NEAR(shared.bpm, 97.0, 1.0);
}

}  // namespace
}  // namespace velkor::media
