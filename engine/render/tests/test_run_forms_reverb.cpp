// The reverb's run form against its frames at sample rates whose all-passes
// are shorter than a run's chunk, in place, with settled and moving damping
// and size, and into the flushed tail.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "effects_test_util.hpp"

using namespace fxtest;

namespace {

struct ReverbRunCase {
    std::uint32_t sr;
    std::uint32_t ramp;
    bool moving;  // damping and size change between runs
};

// 600 Hz gives all-passes of 1 to 10 cells and combs of 17 to 49, 8000 Hz an
// all-pass of 13 cells; at 48000 Hz every line outlasts a chunk.
const ReverbRunCase kReverbRunCases[] = {
    {600, 1, true},     {600, 240, false},   {8000, 30, true}, {8000, 30, false},
    {44100, 240, true}, {48000, 240, false}, {48000, 7, true},
};

const std::size_t kReverbRuns[] = {1, 4, 5, 13, 64, 65, 3, 128, 256, 2};

TEST(RunFormsReverb, RunsInPlaceMatchTheFramesAtEverySampleRate) {
    std::vector<Frame2> in = noise(2500, 0.6f, 21);
    const auto loud = noise(400, 3.0f, 22);
    in.insert(in.end(), loud.begin(), loud.end());
    // A long silence: the tail decays through the flush threshold.
    in.resize(in.size() + 30000, Frame2{0.0f, 0.0f});
    const auto last = noise(300, 1e-19f, 23);
    in.insert(in.end(), last.begin(), last.end());
    for (const ReverbRunCase& c : kReverbRunCases) {
        const std::string what = "sr " + std::to_string(c.sr) + " ramp " + std::to_string(c.ramp) +
                                 (c.moving ? " moving" : " settled");
        vr::ReverbBus bf(c.sr, c.ramp), br(c.sr, c.ramp);
        std::vector<Frame2> want, got = in;
        for (std::size_t at = 0, block = 0; at < in.size(); ++block) {
            const std::size_t n =
                std::min(kReverbRuns[block % std::size(kReverbRuns)], in.size() - at);
            const float damping = c.moving && block % 4 >= 2 ? 0.95f : 0.3f;
            const float size = c.moving && block % 3 == 0 ? 0.4f : 0.98f;
            for (std::size_t j = at; j < at + n; ++j)
                want.push_back(bf.process_frame(in[j], damping, size));
            br.process_run(got.data() + at, got.data() + at, n, damping, size);
            at += n;
        }
        expect_same_bits(want, got, what);
        // The frames after the run form go on from the same state.
        for (std::size_t j = 0; j < 500; ++j) {
            const Frame2 x = in[j];
            const Frame2 a = bf.process_frame(x, 0.5f, 0.9f);
            Frame2 b;
            br.process_run(&x, &b, 1, 0.5f, 0.9f);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b))
                << what << ": frame " << j << " after the runs";
        }
    }
}

TEST(RunFormsReverb, LowSampleRatesGiveLinesShorterThanAChunk) {
    // The cases above only reach short lines if the lengths are what they
    // assume.
    vr::ReverbBus low(600, 1), mid(8000, 1);
    EXPECT_EQ(low.allpass_length(0, 1), 1u);
    EXPECT_LT(low.comb_length(0, 0), 64u);
    EXPECT_LT(mid.allpass_length(0, 1), 64u);
}

}  // namespace
