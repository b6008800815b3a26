// The mix of a session: stages, alignment, levels and the read that must not
// allocate, with inputs held in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "velkor/render/alloc_guard.hpp"
#include "velkor/stem_sessions/stem_mix_graph.hpp"

namespace velkor::stem_sessions {
namespace {

// A stem whose samples lie interleaved in a vector, so a mix can be checked frame by frame without
// files. It keeps its own read position, which only read() moves, so a test can tell from at()
// whether the graph pulled from it. The tests share an input with the graph by shared_ptr to keep
// that view.
class MemoryInput final : public StemMixInput {
  public:
    MemoryInput(std::vector<float> samples, std::uint16_t channels)
        : samples_(std::move(samples)), channels_(channels) {}
    std::int64_t read(float* out, std::int64_t frames) override {
        // Counts are in frames, not samples: 12000 samples on two channels are 6000 frames. The
        // channel count must not be zero, as it divides here.
        const auto total = static_cast<std::int64_t>(samples_.size() / channels_);
        // A read near the end is cut short and later ones give 0. With 500 frames in all and 300
        // already read, a request for 2000 returns 200. The rest of `out` is left untouched, so
        // the caller has to rely on the returned count.
        const std::int64_t n = std::clamp<std::int64_t>(total - at_, 0, frames);
        std::copy_n(samples_.data() + at_ * channels_, n * channels_, out);
        at_ += n;
        return n;
    }
    std::uint16_t channels() const override { return channels_; }
    std::int64_t at() const { return at_; }

  private:
    std::vector<float> samples_;
    std::uint16_t channels_;
    std::int64_t at_ = 0;
};

// Silence but for one frame, which holds `v` on every channel. `at` must be below `frames`, since
// the index is not checked.
std::vector<float> impulse(std::int64_t frames, std::int64_t at, std::uint16_t channels, float v) {
    std::vector<float> s(static_cast<size_t>(frames) * channels, 0.0f);
    for (std::uint16_t c = 0; c < channels; ++c)
        s[size_t(at * channels + c)] = v;
    return s;
}

std::vector<float> constant(std::int64_t frames, float v) {
    return std::vector<float>(static_cast<size_t>(frames), v);
}

// Reads `frames` in uneven pieces, as an output asks.
std::vector<float> pull(StemMixGraph& graph, std::int64_t frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    // The sizes repeat in this order and the last is trimmed to fit: 6000 frames are read as 300,
    // 2000, 17 and 3683.
    const std::int64_t pieces[] = {300, 2000, 17, 4096};
    std::int64_t done = 0;
    for (size_t i = 0; done < frames; ++i) {
        const std::int64_t n = std::min(pieces[i % 4], frames - done);
        // The graph must fill each request in full, even after a stem has run out; a short count
        // fails here.
        EXPECT_EQ(graph.read(out.data() + done * 2, n), n);
        done += n;
    }
    return out;
}

TEST(StemGainStage, CutsAtMinusSixtyClampsAtPlusTwentyFourAndMutesNotANumber) {
    // An empty `gain` means the stage gives no gain value at all and silences by volume 0 alone.
    struct Case {
        double db;
        bool muted;
        float volume;
        std::optional<float> gain;
    };
    const Case cases[] = {
        {-60.0, false, 0.0f, std::nullopt},
        {-59.9, false, 1.0f, -59.9f},
        {30.0, false, 1.0f, 24.0f},
        {24.0, false, 1.0f, 24.0f},
        {0.0, false, 1.0f, 0.0f},
        {-200.0, false, 0.0f, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), false, 0.0f, std::nullopt},
        {0.0, true, 0.0f, std::nullopt},
        {12.0, true, 0.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        const GainStageTargets t = gain_stage(c.db, c.muted);
        EXPECT_EQ(t.volume, c.volume) << c.db << " muted " << c.muted;
        // This has to be an ASSERT: the next line dereferences the optional, which must hold a
        // value by then.
        ASSERT_EQ(t.gainDB.has_value(), c.gain.has_value()) << c.db;
        if (c.gain) EXPECT_FLOAT_EQ(*t.gainDB, *c.gain) << c.db;
    }
    // Decibels are amplitude, 10^(dB/20): -59.9 gives 10^-2.995, about 0.00101, and 24 gives
    // 10^1.2, about 15.85.
    EXPECT_NEAR(db_to_linear(-59.9f), 0.00101f, 0.00001f);
    EXPECT_NEAR(db_to_linear(24.0f), 15.85f, 0.01f);
}

TEST(StemMixGraph, StemsReadInUnevenPiecesStayOnTheirFramesAndSum) {
    auto a = std::make_shared<MemoryInput>(impulse(6000, 100, 2, 0.25f), 2);
    auto b = std::make_shared<MemoryInput>(impulse(6000, 2500, 1, 0.5f), 1);
    auto c = std::make_shared<MemoryInput>(impulse(6000, 2500, 2, 0.125f), 2);
    StemMixGraph graph({a, b, c});
    graph.running() = true;
    const auto out = pull(graph, 6000);
    for (std::int64_t f = 0; f < 6000; ++f) {
        // Frame 2500 sums the mono 0.5 and the stereo 0.125 to 0.625, so a mono stem reaches both
        // sides at full value. It falls 183 frames into the fourth piece, so a stem that slipped
        // at a piece boundary would miss it.
        const float want = f == 100 ? 0.25f : f == 2500 ? 0.625f : 0.0f;
        ASSERT_FLOAT_EQ(out[size_t(2 * f)], want) << "left at " << f;
        ASSERT_FLOAT_EQ(out[size_t(2 * f + 1)], want) << "right at " << f;
    }
}

TEST(StemMixGraph, StagesAndTheMasterScaleEachSide) {
    struct Case {
        const char* what;
        float volume, gainDB, pan, masterDB, masterVolume;
        float left, right;
    };
    // Panning lowers only the far side, along a cosine: half left keeps the left at 0.5 and scales
    // the right by cos(pi/4), about 0.707, to 0.354.
    const float quarter = std::cos(0.5f * std::numbers::pi_v<float> / 2);
    const Case cases[] = {
        {"unity", 1, 0, 0, 0, 1, 0.5f, 0.5f},
        {"volume 0", 0, 0, 0, 0, 1, 0, 0},
        {"+6 dB", 1, 6, 0, 0, 1, 0.5f * 1.99526f, 0.5f * 1.99526f},
        {"pan full right", 1, 0, 1, 0, 1, 0, 0.5f},
        {"pan half left", 1, 0, -0.5f, 0, 1, 0.5f, 0.5f * quarter},
        {"master -6 dB", 1, 0, 0, -6, 1, 0.5f * 0.501187f, 0.5f * 0.501187f},
        {"master muted", 1, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto mono = std::make_shared<MemoryInput>(constant(2048, 0.5f), 1);
        StemMixGraph graph({mono});
        graph.stem(0).volume = c.volume;
        graph.stem(0).gainDB = c.gainDB;
        graph.stem(0).pan = c.pan;
        graph.masterGainDB() = c.masterDB;
        graph.masterVolume() = c.masterVolume;
        graph.running() = true;
        const auto out = pull(graph, 2048);
        // Checking the first and last frames shows that values set before the first read apply
        // from frame 0, with no ramp, and hold across the piece boundary at 300.
        EXPECT_NEAR(out[0], c.left, 1e-4) << c.what;
        EXPECT_NEAR(out[1], c.right, 1e-4) << c.what;
        EXPECT_NEAR(out[2 * 2047], c.left, 1e-4) << c.what;
        EXPECT_NEAR(out[2 * 2047 + 1], c.right, 1e-4) << c.what;
    }
}

TEST(StemMixGraph, AShortStemFallsSilentWhileTheOthersPlayOn) {
    auto shortStem = std::make_shared<MemoryInput>(constant(500, 0.25f), 1);
    auto longStem = std::make_shared<MemoryInput>(constant(3000, 0.5f), 1);
    StemMixGraph graph({shortStem, longStem});
    graph.running() = true;
    // The short stem ends at frame 500, inside the second piece (300 to 2299), so the graph gets a
    // partial read there and must add nothing for the remaining frames: 0.75 drops to 0.5 at once.
    const auto out = pull(graph, 3000);
    EXPECT_FLOAT_EQ(out[2 * 499], 0.75f);
    EXPECT_FLOAT_EQ(out[2 * 500], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * 2999 + 1], 0.5f);
}

TEST(StemMixGraph, StoppedItGivesSilenceAndReadsNoStem) {
    auto in = std::make_shared<MemoryInput>(constant(3000, 0.5f), 1);
    StemMixGraph graph({in});
    // Filled with ones so that the zeros found later must have been written by the read. `running`
    // is never set, so this also covers the graph's initial state.
    std::vector<float> out(2000, 1.0f);
    EXPECT_EQ(graph.read(out.data(), 1000), 1000);
    EXPECT_EQ(in->at(), 0) << "a stopped mix keeps every stem where it was";
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

TEST(StemMixGraph, AHalfAmplitudeSinePublishesItsPeakAndRmsAndThePeakResets) {
    // 750 Hz at 48 kHz: 64 frames a period, 16 periods a level window.
    std::vector<float> sine(48000);
    // Taking the index modulo 64 repeats the same values each period, and sample 16 lands on the
    // crest, so the peak is 0.5. A window of 16 whole periods is 1024 frames, which leaves no
    // partial period to skew the RMS of 0.5/√2.
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * std::sin(2 * std::numbers::pi_v<float> * float(i % 64) / 64.0f);
    auto in = std::make_shared<MemoryInput>(sine, 1);
    StemMixGraph graph({in});
    graph.running() = true;
    EXPECT_EQ(graph.stem(0).level.take(), StemLevels{}) << "nothing measured yet";
    // 4096 frames complete four windows, though the pieces of 300, 2000, 17 and 1779 do not line
    // up with them.
    pull(graph, 4096);
    const StemLevels stem = graph.stem(0).level.take();
    EXPECT_NEAR(stem.peak, 0.5f, 1e-5);
    EXPECT_NEAR(stem.rms, 0.5f / std::numbers::sqrt2_v<float>, 1e-3);
    const StemLevels master = graph.masterLevel().take();
    EXPECT_NEAR(master.peak, 0.5f, 1e-5);
    EXPECT_NEAR(master.rms, 0.3536f, 1e-3);
    const StemLevels again = graph.stem(0).level.take();
    EXPECT_EQ(again.peak, 0.0f) << "the peak is held until taken, then starts over";
    EXPECT_NEAR(again.rms, 0.3536f, 1e-3) << "the RMS is the last window's";
    // Gain on the stem is measured after it, the master after the master gain.
    graph.stem(0).gainDB = -6.0f;
    graph.masterGainDB() = -6.0f;
    // Two more windows at the new gains. The earlier takes cleared the 0.5 peaks; otherwise those
    // would still be held and hide the lower ones, about 0.251 for the stem and 0.126 for the
    // master.
    pull(graph, 2048);
    EXPECT_NEAR(graph.stem(0).level.take().peak, 0.5f * 0.501187f, 1e-4);
    EXPECT_NEAR(graph.masterLevel().take().peak, 0.5f * 0.501187f * 0.501187f, 1e-4);
    // Unlike take(), reset() clears the RMS as well.
    graph.stem(0).level.reset();
    EXPECT_EQ(graph.stem(0).level.take(), StemLevels{});
}

TEST(StemMixGraph, TheReadAllocatesNothing) {
    auto a = std::make_shared<MemoryInput>(constant(20000, 0.1f), 1);
    auto b = std::make_shared<MemoryInput>(impulse(20000, 5, 2, 0.5f), 2);
    StemMixGraph graph({a, b});
    graph.running() = true;
    std::vector<float> out(8192 * 2);
    // The count is compared with this starting value, not with zero, so earlier violations on the
    // thread do not matter.
    const std::uint64_t before = render::thread_alloc_violations();
    {
        render::AudioThreadScope scope;
        // The largest read just fits `out`, at 8192 stereo frames. All reads together, with the
        // 512 below, take 11484 of the 20000 frames, so both stems still supply samples
        // throughout.
        for (std::int64_t n : {256, 1024, 1500, 8192})
            graph.read(out.data(), n);
        // Changing a stage and taking a level are held to the same rule as the read.
        graph.stem(1).pan = 0.3f;
        graph.read(out.data(), 512);
        graph.stem(0).level.take();
    }
    EXPECT_EQ(render::thread_alloc_violations(), before);
    // The count is live in this process: an allocation in the scope is seen.
    {
        render::AudioThreadScope scope;
        auto made = std::make_unique<std::vector<float>>(16);
        EXPECT_EQ(made->size(), 16u);
    }
    EXPECT_GT(render::thread_alloc_violations(), before);
}

// Hundredths are cut, not rounded: 83.456 shows 23.45, and 59.999 stays at 0:59.99 instead of
// reaching the next minute. Negative, non-finite and hugely large times all fall back to zero.
TEST(StemTimecode, MinutesSecondsAndTruncatedHundredths) {
    const std::pair<double, const char*> cases[] = {
        {-3, "0:00.00"},
        {0, "0:00.00"},
        {600, "10:00.00"},
        {83.456, "1:23.45"},
        {59.999, "0:59.99"},
        {std::numeric_limits<double>::infinity(), "0:00.00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00.00"},
        {1e300, "0:00.00"},
    };
    for (auto [seconds, text] : cases)
        EXPECT_EQ(format_timecode(seconds), text) << seconds;
}

}  // namespace
}  // namespace velkor::stem_sessions
