/*
 * Runs `analyze_file` on files written to a temporary directory and checks the report against the
 * signal that went in: a stereo click track, silence, and text under an audio name.
 */
#include "velkor/media/analysis.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "media_test_util.hpp"
#include "velkor/media/hash.hpp"

namespace velkor::media {
namespace {

TEST(Analysis, ClickTrackReport) {
    testing::TempDir dir;
    // 126 BPM clicks in stereo at 44,100 Hz, analysed at 48,000 Hz.
    const auto mono = testing::click_track(126.0, 44100, 6.0);
    std::vector<float> stereo;
    for (float s : mono)
        stereo.insert(stereo.end(), {s, s});
    testing::write_float_wav(dir / "clicks.wav", stereo, 2, 44100);

    auto r = analyze_file(dir / "clicks.wav", 120.0);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->sample_rate, 48000u);
    EXPECT_EQ(r->source_sample_rate, 44100u);
    EXPECT_EQ(r->source_channels, 2);
    EXPECT_EQ(r->content_hash, hash_file(dir / "clicks.wav").value());
    ASSERT_TRUE(r->measured_bpm.has_value());
    EXPECT_NEAR(*r->measured_bpm, 126.0, 0.7);
    EXPECT_EQ(*r->measured_bpm, r->tempo.bpm);
    EXPECT_DOUBLE_EQ(*r->duration_seconds, 6.0);
    EXPECT_EQ(r->declared_bpm, 120.0);
    ASSERT_TRUE(r->declared_vs_measured_pct.has_value());
    // Equal to the last few bits, because the expected value is worked out from the measured
    // tempo, not from 126.
    EXPECT_DOUBLE_EQ(*r->declared_vs_measured_pct, (*r->measured_bpm - 120.0) / 120.0 * 100.0);
    // 126 against a declared 120 is 6 / 120 = 5 %. The 0.7 BPM allowed above is 0.58 %, so 0.6
    // covers it.
    EXPECT_NEAR(*r->declared_vs_measured_pct, 5.0, 0.6);
    EXPECT_EQ(r->downbeats, r->tempo.downbeats);
    EXPECT_EQ(r->key, r->key_estimate.tonic + (r->key_estimate.minor ? " minor" : " major"));
    ASSERT_TRUE(r->loudness_lufs.has_value());
    EXPECT_TRUE(std::isfinite(*r->loudness_lufs));
    EXPECT_LT(*r->true_peak_dbtp, 0.0);
}

TEST(Analysis, SilentMonoFileAndDeclaredZero) {
    testing::TempDir dir;
    testing::write_float_wav(dir / "silence.wav", std::vector<float>(48000 * 2, 0.0f), 1, 48000);
    auto r = analyze_file(dir / "silence.wav", 0.0);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->source_channels, 1);
    // Silence has no key or tempo, so these lines pin the fallback values the report carries
    // instead of leaving fields out.
    EXPECT_EQ(r->key, "C major");
    EXPECT_EQ(r->key_estimate.confidence, 0.5);
    EXPECT_EQ(*r->measured_bpm, 120.0);
    // Silent loudness is minus infinity, while the true peak stops at a finite floor.
    EXPECT_TRUE(std::isinf(*r->loudness_lufs) && *r->loudness_lufs < 0);
    EXPECT_DOUBLE_EQ(*r->true_peak_dbtp, -240.0);
    EXPECT_EQ(r->declared_bpm, 0.0);
    // A declared tempo of zero is kept in the report but gives no percentage, which would mean
    // dividing by it.
    EXPECT_FALSE(r->declared_vs_measured_pct.has_value());

    auto none = analyze_file(dir / "silence.wav", std::nullopt);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->declared_bpm.has_value());
    EXPECT_FALSE(none->declared_vs_measured_pct.has_value());
}

TEST(Analysis, UndecodableFileFailsWithTheDecodeError) {
    testing::TempDir dir;
    testing::write_bytes(dir / "text.mp3", "not audio at all\n");
    auto r = analyze_file(dir / "text.mp3", 120.0);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), MediaError::Kind::Decode);
    // `rfind` with position 0 matches only at the start, so the reason after the prefix is left
    // open.
    EXPECT_EQ(r.error().detail().rfind("probe " + (dir / "text.mp3").string() + ": ", 0), 0u);
}

}  // namespace
}  // namespace velkor::media
