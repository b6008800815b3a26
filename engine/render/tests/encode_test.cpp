/*
 * Checks that exported audio holds what was rendered: the exact bytes of a 24-bit WAV, the
 * loudness gain with its report, and the length and signal of AAC in an M4A file. Most tests write
 * into a temporary folder, read the file back as bytes or through a loader, and compare it with
 * the source frames. Normalizing changes the frames in place, so it runs before the write and its
 * report can be held against the file. Several failure tests also list the folder afterwards,
 * because a write that fails must leave no partial or temporary file behind.
 */
#include "velkor/render/encode.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "io_test_util.hpp"
#include "velkor/media/decode.hpp"
#include "velkor/render/loudness.hpp"
#include "velkor/render/wav.hpp"

namespace vr = velkor::render;
using namespace iotest;

namespace {

// A steady stereo 1 kHz sine at `lufs` integrated loudness (K-weighting is
// about +0.7 dB at 1 kHz, measured once and scaled).
std::vector<Frame2> sine_at_lufs(float lufs, std::size_t frames, std::uint32_t rate) {
    // Starts from an arbitrary amplitude of 0.1, measures it, and scales by the difference in dB.
    // If the measurement were -23 and -20 is wanted, the factor would be 10^(3/20), about 1.41.
    auto s = sine(frames, 1000.0, 0.1, rate);
    const float now = vr::integrated_lufs(s, rate);
    const float g = std::pow(10.0f, (lufs - now) / 20.0f);
    for (auto& f : s)
        f = {f[0] * g, f[1] * g};
    return s;
}

}  // namespace

TEST(WavI24, SampleBytesClampAndRoundHalfAwayFromZero) {
    TempDir dir;
    const std::vector<Frame2> frames = {{1.0f, -1.0f}, {2.0f, -3.0f}, {0.5f, -0.5f}};
    ASSERT_TRUE(vr::write_wav_i24(dir / "a.wav", frames, 44100));
    const auto b = read_bytes(dir / "a.wav");
    // A 68-byte header, then three frames of two 3-byte samples. The RIFF size in the header
    // leaves out its first 8 bytes, hence 78, and the byte rate 0x040998 is 44100 * 6 = 264600.
    ASSERT_EQ(b.size(), 68u + 18u);
    const std::vector<std::uint8_t> header = {
        'R',  'I',  'F',  'F',  78,   0,    0,    0,    'W',  'A',  'V',  'E',
        'f',  'm',  't',  ' ',  //
        40,   0,    0,    0,    0xFE, 0xFF, 2,    0,    0x44, 0xAC, 0,    0,
        0x98, 0x09, 0x04, 0,                                                  //
        6,    0,    24,   0,    22,   0,    24,   0,    3,    0,    0,    0,  //
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
        0x00, 0x38, 0x9B, 0x71, 'd',  'a',  't',  'a',  18,   0,    0,    0};
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 68), header);
    // Little-endian samples scaled by 8388607: 1.0 gives 0x7FFFFF and -1.0 gives 0x800001, so the
    // lowest 24-bit value isn't used. 2.0 and -3.0 clamp to the same two. 0.5 scales to 4194303.5,
    // which rounds away from zero to 0x400000, and -0.5 to 0xC00000.
    const std::vector<std::uint8_t> samples = {0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x80,  //
                                               0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x80,  //
                                               0x00, 0x00, 0x40, 0x00, 0x00, 0xC0};
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 68, b.end()), samples);
}

TEST(WavI24, SizesOfAThousandFramesAndMissingFolders) {
    TempDir dir;
    const auto path = dir / "deep" / "er" / "x.wav";
    // Neither parent folder exists yet, so the writer has to create both levels.
    ASSERT_TRUE(vr::write_wav_i24(path, std::vector<Frame2>(1000), 48000));
    const auto b = read_bytes(path);
    // 1000 frames take 6000 bytes: 6068 with the header, 6060 in the RIFF size at offset 4, and
    // 6000 in the data size at offset 64.
    EXPECT_EQ(b.size(), 6068u);
    EXPECT_EQ(le32(b, 4), 6060u);
    EXPECT_EQ(le32(b, 64), 6000u);
}

TEST(WavI24, MkdirFailureNamesTheFolder) {
    TempDir dir;
    // A plain file stands where a parent folder is needed, so creating "sub" below it must fail.
    // Only the start of the message is compared, since the rest is the reason for the failure.
    write_bytes(dir / "file", {1});
    auto r = vr::write_wav_i24(dir / "file" / "sub" / "x.wav", std::vector<Frame2>(1), 48000);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("mkdir " + (dir / "file" / "sub").string() + ": "))
        << r.error();
}

// A WAV written while another thread still writes the frames, a block at a
// time: the bytes of write_wav_i24 of the finished frames, past full scale
// included. Dropped before its frames are all there, it leaves no file.
TEST(WavI24Follower, WritesTheFinishedFramesBytesOrNothing) {
    TempDir dir;
    auto frames = sine(30000, 440.0, 1.4, 48000);
    ASSERT_TRUE(vr::write_wav_i24(dir / "expected.wav", frames, 48000));
    // One frame at a time, blocks that don't divide 30000 evenly, and everything at once. With 512
    // the last step is cut to the 304 frames that are left.
    for (std::size_t block : {1u, 512u, 8192u, 30000u}) {
        SCOPED_TRACE(block);
        const auto path = dir / ("got-" + std::to_string(block) + ".wav");
        // Begins as zeros, so a writer that read beyond the frames announced so far would put
        // zeros in the file and the byte comparison would catch it. It is declared before the
        // writer and thus outlives it.
        std::vector<Frame2> out(frames.size(), Frame2{0.0f, 0.0f});
        vr::WavI24Follower writer(path, out, 48000);
        std::thread render([&] {
            for (std::size_t at = 0; at < out.size(); at += block) {
                const std::size_t end = std::min(out.size(), at + block);
                std::copy(frames.begin() + static_cast<std::ptrdiff_t>(at),
                          frames.begin() + static_cast<std::ptrdiff_t>(end),
                          out.begin() + static_cast<std::ptrdiff_t>(at));
                // Called only after the copy is done: the count tells the writer that the frames
                // below end are final and won't change again.
                writer.advance(end);
            }
        });
        render.join();
        ASSERT_TRUE(writer.result());
        EXPECT_EQ(read_bytes(path), read_bytes(dir / "expected.wav"));
    }
    // Nothing announced, part of it, and one frame short of the end. Leaving the inner scope
    // destroys the writer, which must then remove whatever it had begun.
    for (std::uint64_t ready : {0u, 8192u, 29999u}) {
        TempDir empty;
        {
            vr::WavI24Follower writer(empty / "dropped.wav", frames, 48000);
            writer.advance(ready);
        }
        EXPECT_TRUE(empty.names().empty()) << ready;
    }
    // Frames that stop coming fail the write, naming the path.
    TempDir stopped;
    // The callback answers whether the frames up to `to` will come. It refuses beyond 8192, so the
    // write breaks off partway through the 30000.
    auto r = vr::write_wav_i24_as_final(stopped / "s.wav", frames, 48000,
                                        [](std::uint64_t to) { return to <= 8192; });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "write " + (stopped / "s.wav").string() + ": the frames ended early");
    EXPECT_TRUE(stopped.names().empty());
}

// Parsing ignores case and surrounding white space and takes "stream" as a short form; unknown or
// empty text means no target rather than an error.
TEST(LoudnessTarget, WireNames) {
    const std::pair<const char*, vr::LoudnessTarget> cases[] = {
        {" Streaming ", vr::LoudnessTarget::Streaming},
        {"STREAM", vr::LoudnessTarget::Streaming},
        {"broadcast", vr::LoudnessTarget::Broadcast},
        {"\tclub\n", vr::LoudnessTarget::Club},
        {"loud", vr::LoudnessTarget::None},
        {"", vr::LoudnessTarget::None},
        {"none", vr::LoudnessTarget::None},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(vr::loudness_target_from_wire(text), want) << text;
    EXPECT_EQ(vr::loudness_target_wire(vr::LoudnessTarget::Club), "club");
}

TEST(Normalize, SilenceIsLeftAlone) {
    std::vector<Frame2> zeros(48000);
    // Silence measures minus infinity, so the distance to the target would be an infinite gain.
    // The gain must stay at 0 dB instead and the zeros must stay zeros.
    const auto r = vr::normalize_to_target(zeros, 48000, vr::LoudnessTarget::Club);
    EXPECT_TRUE(std::isinf(r.before) && r.before < 0);
    EXPECT_TRUE(std::isinf(r.after) && r.after < 0);
    EXPECT_TRUE(std::isinf(r.peak) && r.peak < 0);
    EXPECT_EQ(r.gain, 0.0f);
    EXPECT_FALSE(r.clipped);
    for (const auto& f : zeros)
        ASSERT_EQ(f, (Frame2{0.0f, 0.0f}));
}

TEST(Normalize, NoTargetChangesNothing) {
    auto s = sine_at_lufs(-20.0f, 48000, 48000);
    const auto copy = s;
    const auto r = vr::normalize_to_target(s, 48000, vr::LoudnessTarget::None);
    EXPECT_EQ(s, copy);
    EXPECT_EQ(r.gain, 0.0f);
    // Exact equality, because without a target the figure measured before is also the one after.
    EXPECT_EQ(r.after, r.before);
    EXPECT_NEAR(r.before, -20.0f, 0.05f);
}

// The written 24-bit file, measured again, is within 0.1 LU of each target.
TEST(Normalize, UnclippedRenderLandsOnTheTargetInTheWrittenFile) {
    TempDir dir;
    const std::pair<vr::LoudnessTarget, float> targets[] = {{vr::LoudnessTarget::Streaming, -14.0f},
                                                            {vr::LoudnessTarget::Broadcast, -16.0f},
                                                            {vr::LoudnessTarget::Club, -7.0f}};
    for (const auto& [target, goal] : targets) {
        // A sine at -20 LUFS leaves enough headroom for the largest gain here, 13 dB for Club, so
        // none of the three targets clips.
        auto s = sine_at_lufs(-20.0f, 3 * 44100, 44100);
        const auto r = vr::normalize_to_target(s, 44100, target);
        EXPECT_FALSE(r.clipped);
        EXPECT_NEAR(r.before, -20.0f, 0.05f);
        EXPECT_NEAR(r.gain, goal + 20.0f, 0.15f);
        EXPECT_NEAR(r.after, goal, 0.1f);
        ASSERT_TRUE(vr::write_wav_i24(dir / "n.wav", s, 44100));
        auto back = vr::load_wav_stereo(dir / "n.wav");
        ASSERT_TRUE(back) << back.error();
        EXPECT_NEAR(vr::integrated_lufs((*back)->frames, 44100), goal, 0.1f) << int(target);
    }
}

// Quiet music with rare full-scale hits: the gain to -7 LUFS drives the hits
// far over full scale. The report says so and describes the clipped file.
TEST(Normalize, ClippingGainIsReportedWithTheFiguresOfTheWrittenFile) {
    TempDir dir;
    auto s = sine(4 * 48000, 1000.0, 0.05, 48000);
    // 40 single-frame hits in four seconds add little loudness but set the peak. At a gain of 15
    // dB, a factor of 5.6, a hit of 0.9 would reach about 5.
    for (std::size_t i = 0; i < s.size(); i += 4800)
        s[i] = {0.9f, -0.9f};
    const auto r = vr::normalize_to_target(s, 48000, vr::LoudnessTarget::Club);
    EXPECT_TRUE(r.clipped);
    EXPECT_GT(r.clipped_samples, 0u);
    EXPECT_GT(r.gain, 15.0f);
    EXPECT_EQ(r.peak, 0.0f);  // full scale, not the unclipped +17 dBFS

    ASSERT_TRUE(vr::write_wav_i24(dir / "c.wav", s, 48000));
    auto back = vr::load_wav_stereo(dir / "c.wav");
    ASSERT_TRUE(back) << back.error();
    // The report must describe the frames after clipping, which are the ones written, so it is
    // held to a tighter tolerance than the target itself.
    EXPECT_NEAR(vr::integrated_lufs((*back)->frames, 48000), r.after, 0.01f);
    float peak = 0.0f;
    for (const auto& f : (*back)->frames)
        peak = std::max({peak, std::fabs(f[0]), std::fabs(f[1])});
    EXPECT_NEAR(20.0f * std::log10(peak), r.peak, 0.001f);
}

// The decoded export has exactly the render's frames: the encoder's priming
// and padding are trimmed by the edit list.
TEST(AacM4a, DecodesBackWithTheRendersLength) {
    TempDir dir;
    for (std::uint32_t rate : {48000u, 44100u}) {
        // A single frame, exactly one AAC packet of 1024, and a little over a second that doesn't
        // fill its last packet.
        for (std::size_t n : {std::size_t(1), std::size_t(1024), std::size_t(rate + 123)}) {
            const auto src = sine(n, 440.0, 0.5, rate);
            const auto path =
                dir / "sub" / ("a" + std::to_string(rate) + "-" + std::to_string(n) + ".m4a");
            auto r = vr::encode_aac_m4a(path, src, rate);
            ASSERT_TRUE(r) << r.error();
            auto dec = velkor::media::decode_to_stereo(path, rate);
            ASSERT_TRUE(dec) << dec.error().message();
            EXPECT_EQ(dec->frames.size(), n) << rate << " Hz, " << n << " frames";
            EXPECT_EQ(dec->source_sample_rate, rate);
            EXPECT_EQ(dec->source_channels, 2u);
            if (n > 10000) {
                // Same signal, aligned: the error is small next to the signal.
                double err = 0.0, sig = 0.0;
                // Leaves out 2048 frames at each end, where the codec has less context. The bound
                // adds to i instead of subtracting from n, which is unsigned.
                for (std::size_t i = 2048; i + 2048 < n; ++i) {
                    err += std::pow(double(dec->frames[i][0]) - src[i][0], 2);
                    sig += std::pow(double(src[i][0]), 2);
                }
                // Tight enough to catch a misalignment: shifting a 440 Hz sine by two frames at 48
                // kHz already gives a ratio of about 0.013.
                EXPECT_LT(err / sig, 0.01) << rate;
            }
        }
    }
}

TEST(AacM4a, FailureKeepsTheOldFileAndLeavesNothingElse) {
    TempDir dir;
    write_bytes(dir / "x.m4a", {'o', 'l', 'd'});
    // The encoder has no mode for 12345 Hz.
    auto r = vr::encode_aac_m4a(dir / "x.m4a", sine(5000, 440.0, 0.5, 12345), 12345);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("ExtAudioFileCreateWithURL failed (")) << r.error();
    // The old bytes must survive a failed encode, and the listing below shows that no temporary
    // file stays beside them.
    EXPECT_EQ(read_bytes(dir / "x.m4a"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"x.m4a"});
}

TEST(AacM4a, ReplacesAnExistingFile) {
    TempDir dir;
    write_bytes(dir / "x.m4a", {'o', 'l', 'd'});
    ASSERT_TRUE(vr::encode_aac_m4a(dir / "x.m4a", sine(4800, 440.0, 0.5, 48000), 48000));
    auto dec = velkor::media::decode_to_stereo(dir / "x.m4a", 48000);
    ASSERT_TRUE(dec) << dec.error().message();
    EXPECT_EQ(dec->frames.size(), 4800u);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"x.m4a"});
}
