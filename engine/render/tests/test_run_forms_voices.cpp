// The run forms of the chorus, the delay bus and the synth voices against
// their frame-by-frame forms: the same input in runs of many lengths gives the
// same bits while parameters move, taps reach past a chunk, envelopes change
// stage and voices end inside a run.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "effects_test_util.hpp"
#include "velkor/render/fx_delay.hpp"
#include "velkor/render/voices.hpp"

using namespace fxtest;

namespace run_forms_voices {

// Runs shorter and longer than the 64-frame chunks, and ones that end a
// chunk one frame short or over.
const std::size_t kRunLengths[] = {1, 3, 64, 65, 200, 7, 63, 256, 12, 129};

std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// Noise with a silent stretch and a loud burst in it.
std::vector<Frame2> signal(std::size_t n) {
    std::vector<Frame2> in = noise(n, 0.5f, 5);
    for (std::size_t i = n / 3; i < n / 3 + 700 && i < n; ++i)
        in[i] = {0.0f, 0.0f};
    for (std::size_t i = n / 2; i < n / 2 + 300 && i < n; ++i)
        in[i] = {in[i][0] * 6.0f, in[i][1] * 6.0f};
    return in;
}

// ---- chorus ------------------------------------------------------------------

struct ChorusCase {
    const char* name;
    std::uint32_t sr;
    float depth_a, depth_b;  // ms; the depth alternates between them
};

TEST(RunFormsVoices, ChorusRunMatchesItsFramesWhileRateDepthAndMixMove) {
    const ChorusCase cases[] = {
        // Every tap well behind the chunk: the chunk is written before its taps.
        {"48 kHz", 48000, 0.5f, 9.0f},
        // Delays reaching the line's end: most chunks take the frame-by-frame path.
        {"48 kHz, depth past the line", 48000, 9.0f, 80.0f},
        // A 90-frame line: a shallow depth fits a chunk ahead, a deep one does not.
        {"1.5 kHz", 1500, 1.0f, 9.0f},
        // The shortest line, 64 frames: no whole chunk ever fits.
        {"1 kHz", 1000, 0.0f, 9.0f},
    };
    const std::vector<Frame2> in = signal(9000);
    for (const ChorusCase& c : cases) {
        vr::ChorusFx frames(c.sr, 30), runs(c.sr, 30);
        std::vector<Frame2> want = in, got = in;
        for (std::size_t at = 0, block = 0; at < in.size(); ++block) {
            const float depth = block % 4 < 2 ? c.depth_a : c.depth_b;
            const float rate = block % 3 == 0 ? 20.0f : (block % 3 == 1 ? 0.01f : 3.0f);
            // Exactly 0 and 1 take the mix's shortcuts.
            const float mix = block % 5 == 0 ? 1.0f : (block % 5 == 1 ? 0.0f : 0.6f);
            const float spread = block % 7 < 3 ? 0.25f : 0.9f;
            for (vr::ChorusFx* fx : {&frames, &runs}) {
                fx->set_frame_param(0, rate);
                fx->set_frame_param(1, depth);
                fx->set_frame_param(2, mix);
                fx->set_frame_param(3, spread);
            }
            const std::size_t n =
                std::min(kRunLengths[block % std::size(kRunLengths)], in.size() - at);
            for (std::size_t j = at; j < at + n; ++j)
                want[j] = frames.process_frame(want[j], want[j]);
            runs.process_run(got.data() + at, n, nullptr, false);
            at += n;
        }
        expect_same_bits(want, got, c.name);
    }
}

// ---- delay bus ---------------------------------------------------------------

struct DelayCase {
    const char* name;
    std::uint32_t sr;
    std::uint32_t taps[4];  // the requested tap moves through these
};

TEST(RunFormsVoices, DelayBusRunMatchesItsFramesWhileTheTapFeedbackAndToneMove) {
    const DelayCase cases[] = {
        // Taps shorter than a run read what the same run wrote; long ones wrap the line.
        {"48 kHz", 48000, {1, 5, 70, 95999}},
        // A 16-frame line: writes and reads wrap many times a run.
        {"8 Hz", 8, {1, 15, 3, 0}},
        {"1 kHz", 1000, {2, 1999, 64, 700}},
    };
    const std::vector<Frame2> in = signal(12000);
    for (const DelayCase& c : cases) {
        vr::DelayBus frames(c.sr, 100, 50), runs(c.sr, 100, 50);
        std::vector<Frame2> want(in.size()), got(in.size());
        for (std::size_t at = 0, block = 0; at < in.size(); ++block) {
            // The tap moves again before its fade is done on some runs.
            const std::uint32_t tap = c.taps[(block / 2) % 4];
            const float feedback = block % 3 == 0 ? 0.9f : 0.2f;
            const float tone = block % 5 < 2 ? 0.0f : 0.95f;
            const std::size_t n =
                std::min(kRunLengths[block % std::size(kRunLengths)], in.size() - at);
            for (std::size_t j = at; j < at + n; ++j)
                want[j] = frames.process_frame(in[j], tap, feedback, tone);
            runs.process_run(in.data() + at, got.data() + at, n, tap, feedback, tone);
            ASSERT_EQ(frames.current_delay(), runs.current_delay()) << c.name;
            ASSERT_EQ(frames.previous_delay(), runs.previous_delay()) << c.name;
            ASSERT_EQ(bits(frames.crossfade()), bits(runs.crossfade())) << c.name;
            at += n;
        }
        expect_same_bits(want, got, c.name);
    }
}

TEST(RunFormsVoices, DelayBusRunInPlaceKeepsTrackOfSilence) {
    vr::DelayBus frames(48000, 300, 50), runs(48000, 300, 50);
    std::vector<Frame2> in(500, Frame2{0.0f, 0.0f});
    std::vector<Frame2> want = in, got = in;
    for (std::size_t j = 0; j < in.size(); ++j)
        want[j] = frames.process_frame(want[j], 300, 0.5f, 0.3f);
    runs.process_run(got.data(), got.data(), got.size(), 300, 0.5f, 0.3f);
    expect_same_bits(want, got, "silence");
    // Only silence so far: both may skip.
    EXPECT_TRUE(frames.skip_silence(10, 300, 0.5f, 0.3f));
    EXPECT_TRUE(runs.skip_silence(10, 300, 0.5f, 0.3f));
    // One sounding frame at the end of a run: neither may skip any more.
    std::vector<Frame2> x(70, Frame2{0.0f, 0.0f});
    x.back() = {0.0f, 0.25f};
    want = got = x;
    for (auto& f : want)
        f = frames.process_frame(f, 300, 0.5f, 0.3f);
    runs.process_run(got.data(), got.data(), got.size(), 300, 0.5f, 0.3f);
    expect_same_bits(want, got, "one frame");
    EXPECT_FALSE(frames.skip_silence(10, 300, 0.5f, 0.3f));
    EXPECT_FALSE(runs.skip_silence(10, 300, 0.5f, 0.3f));
}

TEST(RunFormsVoices, DelayBusSkippingSilenceLeavesItAsSilentFramesWould) {
    // Silent runs while the tap, feedback and tone move, the tap again before
    // its fade is done; then sound shows where every fade and smoother stands.
    struct Step {
        std::size_t n;
        std::uint32_t tap;
        float feedback, tone;
    };
    const Step silent[] = {{3, 300, 0.5f, 0.3f},   {10, 40, 0.9f, 0.0f}, {30, 700, 0.9f, 0.9f},
                           {128, 700, 0.1f, 0.9f}, {1, 5, 0.1f, 0.2f},   {64, 5, 0.1f, 0.2f}};
    vr::DelayBus frames(48000, 300, 50), skips(48000, 300, 50);
    for (const Step& st : silent) {
        for (std::size_t j = 0; j < st.n; ++j)
            (void)frames.process_frame({0.0f, 0.0f}, st.tap, st.feedback, st.tone);
        ASSERT_TRUE(skips.skip_silence(st.n, st.tap, st.feedback, st.tone));
        ASSERT_EQ(frames.current_delay(), skips.current_delay());
        ASSERT_EQ(frames.previous_delay(), skips.previous_delay());
        ASSERT_EQ(bits(frames.crossfade()), bits(skips.crossfade()));
    }
    const std::vector<Frame2> in = noise(3000, 0.5f, 2);
    std::vector<Frame2> want(in.size()), got(in.size());
    for (std::size_t j = 0; j < in.size(); ++j) {
        const std::uint32_t tap = j < 20 ? 5 : 90;
        want[j] = frames.process_frame(in[j], tap, j < 40 ? 0.8f : 0.3f, 0.6f);
        got[j] = skips.process_frame(in[j], tap, j < 40 ? 0.8f : 0.3f, 0.6f);
    }
    expect_same_bits(want, got, "after skipping");
}

// ---- envelope ------------------------------------------------------------------

struct EnvCase {
    const char* name;
    vr::EnvTimes times;
    std::size_t release_at;  // frame of the note-off; past the end for none
};

const EnvCase kEnvCases[] = {
    {"release during decay", {10, 50, 40, 0.6f}, 30},
    {"release during attack", {100, 20, 77, 0.5f}, 37},
    {"release in sustain", {3, 5, 130, 0.25f}, 200},
    {"no sustain: decay ends it", {7, 90, 10, 0.0f}, 100000},
    {"one-frame stages", {1, 1, 1, 0.8f}, 64},
    {"zero-length stages", {0, 0, 0, 0.4f}, 65},
    {"long attack", {1000, 300, 200, 1.0f}, 1500},
};

TEST(RunFormsVoices, EnvelopeRunGivesNextsLevelsAndState) {
    for (const EnvCase& c : kEnvCases) {
        vr::Envelope frames, runs;
        frames.start(c.times);
        runs.start(c.times);
        std::size_t at = 0;
        for (std::size_t block = 0; block < 60; ++block) {
            const std::size_t n = kRunLengths[block % std::size(kRunLengths)];
            // The note-off lands at the start of the run that holds its frame.
            if (at <= c.release_at && c.release_at < at + n) {
                frames.release();
                runs.release();
            }
            std::vector<float> want(n, -1.0f), got(n, -1.0f);
            std::size_t lived = 0;
            while (lived < n && frames.next(want[lived]))
                ++lived;
            const std::size_t ran = runs.run(got.data(), n);
            ASSERT_EQ(lived, ran) << c.name << " block " << block;
            for (std::size_t i = 0; i < ran; ++i)
                ASSERT_EQ(bits(want[i]), bits(got[i])) << c.name << " frame " << at + i;
            ASSERT_EQ(frames.stage, runs.stage) << c.name << " block " << block;
            ASSERT_EQ(frames.counter, runs.counter) << c.name << " block " << block;
            ASSERT_EQ(bits(frames.level), bits(runs.level)) << c.name << " block " << block;
            at += n;
        }
        EXPECT_EQ(runs.stage, vr::EnvStage::Idle) << c.name;  // every case ends
    }
}

// ---- synth voices ----------------------------------------------------------------

struct GroupCase {
    const char* name;
    std::uint8_t waves[4];
    std::size_t count;
};

TEST(RunFormsVoices, SynthGroupMatchesItsVoicesFrameByFrame) {
    const GroupCase cases[] = {
        {"sines", {0, 0, 0, 0}, 4},     {"saws", {1, 1, 1, 1}, 4},  {"squares", {2, 2, 2, 2}, 3},
        {"triangles", {3, 3, 3, 3}, 4}, {"mixed", {0, 1, 2, 3}, 4}, {"one sine", {0, 0, 0, 0}, 1},
        {"two saws", {1, 1, 1, 1}, 2},
    };
    constexpr std::uint32_t sr = 48000;
    vr::SvfCoefs coefs;
    const vr::SynthFrameCtx ctx{&coefs};
    for (const GroupCase& c : cases) {
        vr::SynthVoice frames[4], runs[4];
        for (std::size_t i = 0; i < c.count; ++i) {
            vr::SynthNoteParams p;
            p.waveform = c.waves[i];
            // Stages of different lengths, so the voices change stage on different frames.
            p.env.attack = static_cast<std::uint32_t>(5 + 40 * i);
            p.env.decay = static_cast<std::uint32_t>(30 + 17 * i);
            p.env.release = static_cast<std::uint32_t>(60 + 90 * i);
            p.env.sustain = i == 2 ? 0.0f : 0.7f;
            // High notes take the saw's and square's corrections often.
            const auto pitch = static_cast<std::uint8_t>(60 + 19 * i);
            frames[i].start(pitch, p, 0.9f, sr);
            runs[i].start(pitch, p, 0.9f, sr);
        }
        bool alive_f[4] = {true, true, true, true}, alive_r[4] = {true, true, true, true};
        std::vector<Frame2> want, got;
        for (std::size_t block = 0, at = 0; block < 40; ++block) {
            coefs.update(block % 4 < 2 ? 9000.0f : 700.0f, block % 3 == 0 ? 0.9f : 0.2f, sr);
            // Note-offs between runs, each voice at its own time.
            for (std::size_t i = 0; i < c.count; ++i)
                if (block == 3 + 2 * i) {
                    frames[i].release();
                    runs[i].release();
                }
            const std::size_t n = kRunLengths[block % std::size(kRunLengths)];
            want.resize(at + n, Frame2{0.0f, 0.0f});
            got.resize(at + n, Frame2{0.0f, 0.0f});
            for (std::size_t t = 0; t < n; ++t)
                for (std::size_t i = 0; i < c.count; ++i)
                    if (alive_f[i] && !frames[i].render(ctx, 1.0f, want[at + t]))
                        alive_f[i] = false;
            // As the pool calls it: the voices still sounding, in their order.
            vr::SynthVoice* group[4];
            std::size_t idx[4], k = 0;
            for (std::size_t i = 0; i < c.count; ++i)
                if (alive_r[i]) {
                    idx[k] = i;
                    group[k++] = &runs[i];
                }
            bool alive[4];
            if (k > 0) vr::SynthVoice::render_group(group, k, ctx, got.data() + at, n, alive);
            for (std::size_t g = 0; g < k; ++g)
                alive_r[idx[g]] = alive[g];
            for (std::size_t i = 0; i < c.count; ++i) {
                ASSERT_EQ(alive_f[i], alive_r[i]) << c.name << " voice " << i << " block " << block;
                if (!alive_f[i]) continue;
                ASSERT_EQ(bits(frames[i].phase), bits(runs[i].phase)) << c.name << " voice " << i;
                ASSERT_EQ(bits(frames[i].filter.s1), bits(runs[i].filter.s1)) << c.name;
                ASSERT_EQ(bits(frames[i].filter.s2), bits(runs[i].filter.s2)) << c.name;
                ASSERT_EQ(bits(frames[i].env.level), bits(runs[i].env.level)) << c.name;
            }
            at += n;
        }
        expect_same_bits(want, got, c.name);
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_FALSE(alive_r[i]) << c.name << ": voice " << i << " should have ended";
    }
}

TEST(RunFormsVoices, SynthGroupFlushesFilterStatesAboutTheLimitAsItsVoicesDo) {
    // A sine's first sample is 0, so under a 20 Hz cutoff each voice's first
    // frame leaves its filter's states next to the ones it started from: these
    // straddle the flush limit, on both signs.
    const float limit = vr::kFlush;
    const float below = std::nextafter(limit, 0.0f), above = 1.05f * limit;
    const float seeds[4][2] = {
        {below, -above}, {above, -below}, {-0.5f * limit, 3.0f * limit}, {-above, 1e-40f}};
    constexpr std::uint32_t sr = 48000;
    vr::SvfCoefs coefs;
    coefs.update(20.0f, 0.0f, sr);
    const vr::SynthFrameCtx ctx{&coefs};
    vr::SynthVoice frames[4], runs[4];
    for (std::size_t i = 0; i < 4; ++i) {
        vr::SynthNoteParams p;
        p.env.attack = 10;
        p.env.decay = 10;
        p.env.release = 10;
        p.env.sustain = 0.5f;
        for (vr::SynthVoice* v : {&frames[i], &runs[i]}) {
            v->start(60, p, 0.9f, sr);
            v->filter.s1 = seeds[i][0];
            v->filter.s2 = seeds[i][1];
        }
    }
    Frame2 want{0.0f, 0.0f}, got{0.0f, 0.0f};
    for (vr::SynthVoice& v : frames)
        ASSERT_TRUE(v.render(ctx, 1.0f, want));
    vr::SynthVoice* group[4] = {&runs[0], &runs[1], &runs[2], &runs[3]};
    bool alive[4];
    vr::SynthVoice::render_group(group, 4, ctx, &got, 1, alive);
    EXPECT_EQ(bits(want[0]), bits(got[0]));
    EXPECT_EQ(bits(want[1]), bits(got[1]));
    std::size_t flushed = 0, kept = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const float states[2] = {frames[i].filter.s1, frames[i].filter.s2};
        const float group_states[2] = {runs[i].filter.s1, runs[i].filter.s2};
        for (std::size_t s = 0; s < 2; ++s) {
            EXPECT_EQ(bits(states[s]), bits(group_states[s])) << "voice " << i << " state " << s;
            flushed += states[s] == 0.0f ? 1 : 0;
            kept += states[s] != 0.0f && std::fabs(states[s]) < 2.0f * limit ? 1 : 0;
        }
    }
    // The limit was reached from both sides.
    EXPECT_GT(flushed, 0u);
    EXPECT_GT(kept, 0u);
}

}  // namespace run_forms_voices
