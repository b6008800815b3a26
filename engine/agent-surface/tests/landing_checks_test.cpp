/*
 * Tests the checks run on landed audio: usability figures for stems, the residual between summed
 * stems and their mix, the WAV header probe, and tempo limits. Most signals are simple stereo
 * frames made in memory, so the expected figures can be worked out by hand. Checks that read files
 * get them from a scratch directory that lasts as long as the test. One case calls the sox
 * command, which must be installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/landing/checks.hpp"
#include "velkor/agent_surface/landing/stem_usability.hpp"
#include "velkor/render/wav.hpp"

namespace velkor::agent_surface {
namespace {

namespace fs = std::filesystem;
using render::Frame2;

// Gives both channels the same sine, starting at phase zero for a 48 kHz rate, so 48000 frames
// last one second. The level is the peak amplitude.
std::vector<Frame2> check_tone(double hz, std::size_t frames, float level = 0.5f) {
    std::vector<Frame2> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v =
            static_cast<float>(level * std::sin(2.0 * std::numbers::pi * hz * i / 48000.0));
        out[i] = {v, v};
    }
    return out;
}

class ScratchDir {
  public:
    // The fresh ulid in the name keeps tests running at the same time out of each other's files.
    ScratchDir() : root_(fs::temp_directory_path() / ("velkor-checks-" + new_ulid())) {
        fs::create_directories(root_);
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec, so it doesn't throw out of
        // the destructor.
        fs::remove_all(root_, ec);
    }
    fs::path operator/(std::string_view name) const { return root_ / name; }

  private:
    fs::path root_;
};

fs::path write(const fs::path& path, const std::vector<Frame2>& frames) {
    EXPECT_TRUE(render::write_wav_f32(path, frames, 48000).has_value());
    // Handing the path back lets a call stand directly in a StemSet initializer.
    return path;
}

TEST(StemUsability, HighBandFractionSeparatesScreechFromMusic) {
    const auto high = stem_usability::measure(check_tone(20000.0, 48000));
    EXPECT_GT(high.high_band_fraction, 0.99);
    const auto low = stem_usability::measure(check_tone(1000.0, 48000));
    EXPECT_LT(low.high_band_fraction, 0.01);
    EXPECT_LT(low.zero_ratio, 0.01);
}

TEST(StemUsability, FramesAreWholeWindowsAtHop1024) {
    // The count is 0 below 2048 frames, otherwise 1 + (n - 2048) / 1024 rounded down: 3071 gives 1
    // + 0, and 4096 gives 1 + 2.
    EXPECT_EQ(stem_usability::fft_frame_count(2047), 0u);
    EXPECT_EQ(stem_usability::fft_frame_count(2048), 1u);
    EXPECT_EQ(stem_usability::fft_frame_count(3071), 1u);
    EXPECT_EQ(stem_usability::fft_frame_count(3072), 2u);
    EXPECT_EQ(stem_usability::fft_frame_count(4096), 3u);
    // One frame short of a window, so nothing is analysed and the fraction is 0 even for a pure
    // high tone.
    EXPECT_EQ(stem_usability::measure(check_tone(20000.0, 2047)).high_band_fraction, 0.0);

    // 4096 frames with the tone only in the last 1024: only the third frame
    // (starting at 2048) hears it, and it is all of the energy.
    auto late = check_tone(20000.0, 4096);
    for (std::size_t i = 0; i < 3072; ++i)
        late[i] = {0.0f, 0.0f};
    const auto u = stem_usability::measure(late);
    EXPECT_GT(u.high_band_fraction, 0.9);
    // 3072 of the 4096 frames are zero.
    EXPECT_DOUBLE_EQ(u.zero_ratio, 0.75);
}

TEST(StemUsability, EmptyAndSilentStems) {
    // No frames gives a zero ratio of 0, not 1 and not a division by zero.
    EXPECT_EQ(stem_usability::measure({}), (StemUsability{0.0, 0.0}));
    const std::vector<Frame2> silent(5000, Frame2{0.0f, 0.0f});
    // Silence has no energy to divide by, so its high band fraction is defined as 0.
    EXPECT_EQ(stem_usability::measure(silent), (StemUsability{1.0, 0.0}));
    EXPECT_EQ(StemUsability({0.25, 0.5}).to_json(),
              (nlohmann::json{{"highBandFraction", 0.5}, {"zeroRatio", 0.25}}));
}

TEST(LandingChecks, ResidualLevels) {
    const std::vector<Frame2> a(100, Frame2{0.5f, 0.5f});
    const std::vector<Frame2> z(80, Frame2{0.0f, 0.0f});
    const auto r = residual_dbfs(a, z);  // over the shorter, 80 frames
    // A constant difference of 0.5 makes peak and RMS equal: 20 * log10(0.5) is about -6.0206.
    EXPECT_NEAR(r.peak_dbfs, -6.0206, 1e-3);
    EXPECT_NEAR(r.rms_dbfs, -6.0206, 1e-3);
    const auto same = residual_dbfs(a, a);
    // A zero difference would be minus infinity in decibels; -200 is the floor that stands in for
    // it.
    EXPECT_EQ(same.peak_dbfs, -200.0);
    EXPECT_EQ(same.rms_dbfs, -200.0);
    EXPECT_EQ(residual_dbfs({}, a).peak_dbfs, -200.0);
    // An amplitude of 1e-15 is -300 dBFS, well under the floor.
    const std::vector<Frame2> tiny(10, Frame2{1e-15f, 0.0f});
    EXPECT_EQ(residual_dbfs(tiny, z).peak_dbfs, -200.0);  // floored, never below
}

TEST(LandingChecks, PureSumAgainstTheMix) {
    ScratchDir dir;
    const auto mix_frames = check_tone(440.0, 9600);
    const fs::path mix = write(dir / "mix.wav", mix_frames);
    std::vector<Frame2> a(mix_frames.size()), b(mix_frames.size());
    // Even frames go to one stem and odd frames to the other. Each sum then adds only zeros to a
    // mix sample, so the residual is exactly zero with no rounding error.
    for (std::size_t i = 0; i < mix_frames.size(); ++i) {
        a[i] = i % 2 == 0 ? mix_frames[i] : Frame2{0.0f, 0.0f};
        b[i] = i % 2 == 0 ? Frame2{0.0f, 0.0f} : mix_frames[i];
    }
    const std::vector<Frame2> silent(mix_frames.size(), Frame2{0.0f, 0.0f});
    // A stem longer than the mix is cut at the mix's length.
    std::vector<Frame2> longer = silent;
    // The loud frames from 9600 on would dominate the residual if they were counted.
    longer.resize(20000, Frame2{0.9f, 0.9f});
    StemSet stems{write(dir / "v.wav", a), write(dir / "d.wav", b), write(dir / "b.wav", silent),
                  write(dir / "o.wav", longer)};
    auto exact = pure_sum_residual(stems, mix);
    ASSERT_TRUE(exact) << exact.error().text();
    EXPECT_EQ(exact->peak_dbfs, -200.0);
    EXPECT_EQ(exact->usability.size(), 4u);
    // Half the frames were blanked; the tolerance leaves room for zeros in the sine itself.
    EXPECT_NEAR(exact->usability.at("vocals").zero_ratio, 0.5, 0.01);
    EXPECT_DOUBLE_EQ(exact->usability.at("bass").zero_ratio, 1.0);

    // A shorter stem leaves the rest of the mix in the residual.
    stems.drums = write(dir / "short.wav", std::vector<Frame2>(b.begin(), b.begin() + 4800));
    auto partial = pure_sum_residual(stems, mix);
    ASSERT_TRUE(partial);
    // From frame 4800 on, the odd frames of the mix are no longer cancelled. The tone still
    // reaches 0.5 there, so the peak is about -6.02 dBFS.
    EXPECT_NEAR(partial->peak_dbfs, 20.0 * std::log10(0.5), 0.01);

    stems.bass = dir / "nope.wav";
    auto missing = pure_sum_residual(stems, mix);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), StudioErrorKind::Audio);
    // Only the start is compared, because the reason after the path comes from the reader.
    EXPECT_TRUE(missing.error().message().starts_with("open " + (dir / "nope.wav").string() + ": "))
        << missing.error().message();
}

TEST(LandingChecks, HeaderProbeUsesTheReadersMessages) {
    ScratchDir dir;
    const fs::path good = write(dir / "good.wav", check_tone(440.0, 100));
    EXPECT_TRUE(probe_wav_header(good));
    const fs::path mp3 = dir / "song.mp3";
    {
        // The enclosing scope closes the stream, so the bytes are on disk before the probe opens
        // the file.
        std::ofstream out(mp3, std::ios::binary);
        out << "ID3\x03\x00\x00\x00\x00\x00\x00 not a wave file at all";
    }
    EXPECT_EQ(probe_wav_header(mp3).error(), "open " + mp3.string() + ": not a RIFF/WAVE file");
    // The probe and the full load must refuse a file with the same text, so a caller sees one
    // message whichever runs first.
    EXPECT_EQ(render::load_wav_stereo(mp3).error(), probe_wav_header(mp3).error());
    const auto missing = probe_wav_header(dir / "none.wav");
    EXPECT_EQ(missing.error(), render::load_wav_stereo(dir / "none.wav").error());
    // 64-bit float samples: the reader's own refusal.
    const fs::path f64 = dir / "f64.wav";
    // ASSERT, because without the generated file both calls below would merely agree that it is
    // missing.
    ASSERT_EQ(std::system(("sox -n -r 48000 -c 2 -e floating-point -b 64 '" + f64.string() +
                           "' synth 0.01 sine 440")
                              .c_str()),
              0);
    EXPECT_EQ(probe_wav_header(f64).error(), render::load_wav_stereo(f64).error());
}

TEST(LandingChecks, TempoIsClampedAndRoundedToThreeDecimals) {
    EXPECT_EQ(landing_tempo(128.00049), 128.0);
    // Rounding alone would turn 0.0001 into 0; the lower limit keeps the tempo above zero.
    EXPECT_EQ(landing_tempo(0.0001), 0.001);
    EXPECT_EQ(landing_tempo(5000.0), 999.0);
}

}  // namespace
}  // namespace velkor::agent_surface
