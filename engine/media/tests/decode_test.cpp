/*
 * Checks decoding against sines generated in the tests, written as float WAV and turned into other
 * formats by the `ffmpeg` helper. Formats that keep the samples are compared value by value, lossy
 * ones by pitch, level and length. Further tests hold the ways in against one another: a path,
 * bytes in memory, a watched descriptor and frames handed on during decoding must give equal
 * frames. The rest cover cut, damaged, empty and refused input, down to the wording of the errors.
 */
#include "velkor/media/decode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

#include "media_test_util.hpp"
#include "velkor/media/resample.hpp"

namespace velkor::media {
namespace {

using testing::ffmpeg;
using testing::TempDir;

constexpr int kRate = 44100;
constexpr std::size_t kFrames = 22050;  // half a second
// A different pitch for each channel, so swapped or mixed channels show up in `frequency_of`.
const std::vector<double> kFreqs = {440.0, 660.0};

// Zero crossings per second of one channel over the middle of the signal: twice its frequency.
double frequency_of(const StereoFrames& frames, int channel, int rate) {
    // Uses the middle half only, away from the silence and padding that lossy encoders put at the
    // ends.
    const std::size_t from = frames.size() / 4, to = frames.size() * 3 / 4;
    std::size_t crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((frames[i - 1][channel] < 0.0f) != (frames[i][channel] < 0.0f)) ++crossings;
    // A sine crosses zero twice per period. For 22,050 frames the window is 11,025 long, and 440
    // Hz makes about 220 crossings in it: 220 * 44,100 / (2 * 11,025) = 440. One crossing more or
    // less shifts the result by 2 Hz.
    return double(crossings) * rate / (2.0 * double(to - from));
}

// Needs at least one frame, as the sum is divided by their number.
double rms_of(const StereoFrames& frames, int channel) {
    double s = 0.0;
    for (const auto& f : frames)
        s += double(f[channel]) * f[channel];
    return std::sqrt(s / double(frames.size()));
}

struct FormatCase {
    // Used in failure messages and as the suffix of the test's name, where GoogleTest accepts only
    // letters, digits and underscores.
    const char* name;
    const char* file;
    // Placed between input and output on the ffmpeg command line, so these options apply to the
    // output.
    const char* codec_args;
    double exact_tolerance;  // < 0: a lossy codec, compared by pitch and level only
};

class DecodeFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecodeFormats, DecodesBothChannelsAtTheSourceRate) {
    const FormatCase& c = GetParam();
    TempDir dir;
    const auto reference = testing::sines(kFreqs, kRate, kFrames);
    testing::write_float_wav(dir / "ref.wav", reference, 2, kRate);
    const auto file = dir / c.file;
    ASSERT_TRUE(ffmpeg("-i " + testing::quoted(dir / "ref.wav") + " " + c.codec_args + " " +
                       testing::quoted(file)))
        << c.name;

    // Asks for the file's own rate, so no conversion blurs the comparison with the reference.
    auto decoded = decode_to_stereo(file, kRate);
    ASSERT_TRUE(decoded.has_value()) << c.name << ": " << decoded.error().message();
    EXPECT_EQ(decoded->source_sample_rate, std::uint32_t(kRate));
    EXPECT_EQ(decoded->sample_rate, std::uint32_t(kRate));
    EXPECT_EQ(decoded->source_channels, 2);
    EXPECT_EQ(decoded->source_path, file.string());

    const auto& frames = decoded->frames;
    // Zero counts as exact too: the float WAV must give back each value unchanged.
    if (c.exact_tolerance >= 0.0) {
        // An ASSERT, because the loop below indexes `kFrames` frames and would run past the end of
        // a shorter result.
        ASSERT_EQ(frames.size(), kFrames) << c.name;
        double worst = 0.0;
        // The reference is interleaved, so channel `ch` of frame `i` sits at `2 * i + ch`. Only
        // the largest error is kept, which gives one check per case instead of 44,100.
        for (std::size_t i = 0; i < kFrames; ++i)
            for (int ch = 0; ch < 2; ++ch)
                worst = std::max(worst, std::fabs(double(frames[i][ch]) - reference[2 * i + ch]));
        EXPECT_LE(worst, c.exact_tolerance) << c.name;
    } else {
        // Encoders add priming and padding; the audio itself must be there, channels in order.
        EXPECT_NEAR(double(frames.size()), double(kFrames), 3000.0) << c.name;
        EXPECT_NEAR(frequency_of(frames, 0, kRate), 440.0, 10.0) << c.name;
        EXPECT_NEAR(frequency_of(frames, 1, kRate), 660.0, 10.0) << c.name;
        // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, so a changed gain
        // would be seen here.
        EXPECT_NEAR(rms_of(frames, 0), 0.5 / std::sqrt(2.0), 0.05) << c.name;
    }
}

// The tolerances follow the sample format: one step is 1/32768 at 16 bits and 1/128 at 8 bits, and
// 1e-6 covers the 24-bit step of about 1.2e-7. A-law and mu-law steps grow with the level, so they
// get a flat 0.02. Cases with -1.0 take the branch for lossy codecs.
INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeFormats,
    ::testing::Values(FormatCase{"wav_s16", "a.wav", "-c:a pcm_s16le", 1.0 / 32768.0},
                      FormatCase{"wav_s24", "a.wav", "-c:a pcm_s24le", 1e-6},
                      FormatCase{"wav_s32", "a.wav", "-c:a pcm_s32le", 1e-6},
                      FormatCase{"wav_u8", "a.wav", "-c:a pcm_u8", 1.0 / 128.0},
                      FormatCase{"wav_f32", "a.wav", "-c:a pcm_f32le", 0.0},
                      FormatCase{"wav_alaw", "a.wav", "-c:a pcm_alaw", 0.02},
                      FormatCase{"wav_mulaw", "a.wav", "-c:a pcm_mulaw", 0.02},
                      FormatCase{"flac", "a.flac", "-c:a flac", 1.0 / 32768.0},
                      FormatCase{"alac_m4a", "a.m4a", "-c:a alac -sample_fmt s16p", 1.0 / 32768.0},
                      FormatCase{"aiff", "a.aiff", "-c:a pcm_s16be", 1.0 / 32768.0},
                      FormatCase{"aif", "a.aif", "-c:a pcm_s24be", 1e-6},
                      FormatCase{"mp3", "a.mp3", "-c:a libmp3lame -b:a 128k", -1.0},
                      FormatCase{"aac_adts", "a.aac", "-c:a aac -b:a 128k", -1.0},
                      FormatCase{"aac_m4a", "a.m4a", "-c:a aac -b:a 128k", -1.0},
                      FormatCase{"vorbis_ogg", "a.ogg", "-c:a libvorbis -q:a 4", -1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// An MP4 edit list cuts both the encoder's priming and its last packet's
// padding: 24000 frames encoded to AAC decode as 24000 frames.
TEST(Decode, Mp4EditListGivesTheExactLength) {
    TempDir dir;
    testing::write_float_wav(dir / "half.wav", testing::sines({440.0, 660.0}, 48000, 24000), 2,
                             48000);
    ASSERT_TRUE(ffmpeg("-i " + testing::quoted(dir / "half.wav") + " -c:a aac " +
                       testing::quoted(dir / "half.m4a")));
    auto decoded = decode_to_stereo(dir / "half.m4a", 48000);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    // AAC packets usually hold 1,024 frames, and 24,000 is 23.4 of those, so a decode of whole
    // packets could not arrive at this count.
    EXPECT_EQ(decoded->frames.size(), 24000u);
}

TEST(Decode, MonoFramesHoldTheSameValueTwice) {
    TempDir dir;
    const auto mono = testing::sines({440.0}, kRate, 1000);
    testing::write_float_wav(dir / "mono.wav", mono, 1, kRate);
    auto decoded = decode_to_stereo(dir / "mono.wav", kRate);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(decoded->source_channels, 1);
    // Stops the test before the loop if the count is off, since the loop reads 1,000 frames.
    ASSERT_EQ(decoded->frames.size(), 1000u);
    for (std::size_t i = 0; i < 1000; ++i) {
        // Exact equality: a mono value goes to both sides at full level, with no gain applied for
        // the spread.
        EXPECT_EQ(decoded->frames[i][0], mono[i]);
        EXPECT_EQ(decoded->frames[i][1], mono[i]);
    }
}

TEST(Decode, ProbeReadsRateChannelsAndLengthAndFailsAsDecodeWould) {
    TempDir dir;
    // Rate and channel count differ in each case, so a fixed or mixed-up value in the probe would
    // fail at least one.
    const struct {
        const char* name;
        int rate;
        std::size_t channels;
    } cases[] = {{"mono.wav", 22050, 1}, {"stereo.wav", 48000, 2}, {"six.wav", 44100, 6}};
    for (const auto& c : cases) {
        // One pitch for all channels will do, as only the number of channels is looked at.
        std::vector<double> freqs(c.channels, 300.0);
        testing::write_float_wav(dir / c.name, testing::sines(freqs, c.rate, 500), c.channels,
                                 c.rate);
        const auto probed = probe(dir / c.name);
        ASSERT_TRUE(probed.has_value()) << c.name << ": " << probed.error().message();
        // The whole struct is compared, so the length must be exactly the quotient of 500 frames
        // and the rate.
        EXPECT_EQ(*probed,
                  (AudioProbe{std::uint32_t(c.rate), std::uint16_t(c.channels), 500.0 / c.rate}))
            << c.name;
    }
    // Compressed files state their length too: FLAC exactly, MP3 with the encoder's
    // delay and padding (at most two frames of 1,152 for so short a file).
    ASSERT_TRUE(ffmpeg("-i " + testing::quoted(dir / "stereo.wav") + " " +
                       testing::quoted(dir / "stereo.flac")));
    ASSERT_TRUE(ffmpeg("-i " + testing::quoted(dir / "stereo.wav") + " -c:a libmp3lame " +
                       testing::quoted(dir / "stereo.mp3")));
    const auto flac = probe(dir / "stereo.flac");
    ASSERT_TRUE(flac) << flac.error().message();
    // 500 / 48,000 is about 10.4 ms.
    EXPECT_DOUBLE_EQ(flac->duration, 500.0 / 48000);
    const auto mp3 = probe(dir / "stereo.mp3");
    ASSERT_TRUE(mp3) << mp3.error().message();
    // The allowance of 2,304 frames, 48 ms, is longer than the audio itself, so this only shows
    // that a plausible length is given.
    EXPECT_NEAR(mp3->duration, 500.0 / 48000, 2 * 1152.0 / 48000);
    // The first name is never created, so one case fails on opening and the other on content.
    for (const char* bad : {"missing.wav", "junk.wav"}) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // `probe` opens the file.
        if (std::string(bad) == "junk.wav") std::ofstream(dir / bad) << "RIFF and nothing";
        const auto probed = probe(dir / bad);
        const auto decoded = decode_to_stereo(dir / bad, kRate);
        ASSERT_FALSE(probed.has_value()) << bad;
        ASSERT_FALSE(decoded.has_value()) << bad;
        // Both must word the failure alike, so code that only probes can report what a decode
        // would have said.
        EXPECT_EQ(probed.error().message(), decoded.error().message()) << bad;
    }
}

TEST(Decode, SurroundKeepsTheFirstTwoChannels) {
    TempDir dir;
    // Six pitches, one to a channel: if a downmix added any other channel to the front pair, the
    // samples would miss the reference.
    const auto six = testing::sines({100.0, 200.0, 300.0, 400.0, 500.0, 600.0}, kRate, 4410);
    testing::write_float_wav(dir / "six.wav", six, 6, kRate);
    ASSERT_TRUE(ffmpeg("-i " + testing::quoted(dir / "six.wav") +
                       " -channel_layout 5.1 -c:a flac " + testing::quoted(dir / "six.flac")));
    // The same content from a plain WAV and from a FLAC with a stated 5.1 layout, so a known
    // layout must not set off a downmix either.
    for (const char* name : {"six.wav", "six.flac"}) {
        auto decoded = decode_to_stereo(dir / name, kRate);
        ASSERT_TRUE(decoded.has_value()) << name << ": " << decoded.error().message();
        EXPECT_EQ(decoded->source_channels, 6) << name;
        ASSERT_EQ(decoded->frames.size(), 4410u) << name;
        double worst = 0.0;
        for (std::size_t i = 0; i < 4410; ++i)
            for (int ch = 0; ch < 2; ++ch)
                worst =
                    std::max(worst, std::fabs(double(decoded->frames[i][ch]) - six[6 * i + ch]));
        // One 16-bit step of room, for the FLAC, which stores integers where the WAV holds floats.
        EXPECT_LE(worst, 1.0 / 32768.0) << name;
    }
}

TEST(Decode, ResamplesToTheRequestedRate) {
    TempDir dir;
    testing::write_float_wav(dir / "a.wav", testing::sines(kFreqs, kRate, 44100), 2, kRate);
    // The source is at 44,100 Hz, so this goes through the rate conversion.
    auto decoded = decode_to_stereo(dir / "a.wav", 48000);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(decoded->sample_rate, 48000u);
    EXPECT_EQ(decoded->source_sample_rate, std::uint32_t(kRate));
    // One second in must be one second out: 44,100 frames become exactly 48,000, with no extra or
    // lost frames at the ends.
    ASSERT_EQ(decoded->frames.size(), 48000u);
    // Conversion must keep the pitch. The window is 24,000 frames here, so one crossing is worth 1
    // Hz and the tolerance allows two.
    EXPECT_NEAR(frequency_of(decoded->frames, 0, 48000), 440.0, 2.0);
    EXPECT_NEAR(frequency_of(decoded->frames, 1, 48000), 660.0, 2.0);
}

TEST(Decode, FoldHandlesAShortLastRun) {
    const std::vector<float> interleaved = {1, 2, 3, 4, 5, 6, 7};
    // Seven values in threes are (1, 2, 3), (4, 5, 6) and (7). The third channel is dropped, and
    // the last run has only one value, which fills both sides.
    const StereoFrames got = fold_to_stereo(interleaved, 3);
    const StereoFrames want = {{1, 2}, {4, 5}, {7, 7}};
    EXPECT_EQ(got, want);
    // Zero channels is handled as mono, so each value becomes a frame of its own.
    const StereoFrames mono = fold_to_stereo(std::vector<float>{1, 2}, 0);
    EXPECT_EQ(mono, (StereoFrames{{1, 1}, {2, 2}}));
}

TEST(Decode, TruncatedWavKeepsTheFramesBeforeTheCut) {
    TempDir dir;
    const auto samples = testing::sines(kFreqs, kRate, 1000);
    testing::write_float_wav(dir / "full.wav", samples, 2, kRate);
    auto bytes = testing::read_bytes(dir / "full.wav");
    // Header of 44 bytes, then 500 whole frames and half of the next one.
    bytes.resize(44 + 500 * 8 + 4);
    testing::write_bytes(dir / "cut.wav", std::string(bytes.begin(), bytes.end()));
    auto decoded = decode_to_stereo(dir / "cut.wav", kRate);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    // The half frame at the end may be dropped or completed; both counts pass, and only the 500
    // whole frames are compared.
    ASSERT_GE(decoded->frames.size(), 500u);
    ASSERT_LE(decoded->frames.size(), 501u);
    // The right channel is the second float of each pair, so a slip in alignment near the cut
    // would show.
    for (std::size_t i = 0; i < 500; ++i)
        EXPECT_EQ(decoded->frames[i][1], samples[2 * i + 1]);
}

TEST(Decode, TruncatedMp3KeepsWhatDecoded) {
    TempDir dir;
    testing::write_float_wav(dir / "ref.wav", testing::sines(kFreqs, kRate, 44100), 2, kRate);
    ASSERT_TRUE(ffmpeg("-i " + testing::quoted(dir / "ref.wav") + " -c:a libmp3lame " +
                       testing::quoted(dir / "a.mp3")));
    auto bytes = testing::read_bytes(dir / "a.mp3");
    bytes.resize(bytes.size() / 2 + 77);  // cut inside a frame
    testing::write_bytes(dir / "cut.mp3", std::string(bytes.begin(), bytes.end()));
    auto decoded = decode_to_stereo(dir / "cut.mp3", kRate);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    // The file lasts one second at a roughly even bit rate, so half the bytes hold about 22,050
    // frames; 3,000 leaves room for encoder delay and the broken frame.
    EXPECT_NEAR(double(decoded->frames.size()), 22050.0, 3000.0);
}

TEST(Decode, DamagedPacketsAreSkipped) {
    TempDir dir;
    // Four seconds, so that the 600 bytes overwritten below are a small part of each file.
    testing::write_float_wav(dir / "ref.wav", testing::sines(kFreqs, kRate, 4 * 44100), 2, kRate);
    for (const char* name : {"a.mp3", "a.aac", "a.ogg"}) {
        ASSERT_TRUE(
            ffmpeg("-i " + testing::quoted(dir / "ref.wav") + " " + testing::quoted(dir / name)));
        // The undamaged decode sets the frame count that the damaged one is measured against.
        const auto clean = decode_to_stereo(dir / name, kRate);
        ASSERT_TRUE(clean.has_value()) << name << ": " << clean.error().message();
        // Scribble over a stretch in the middle: the packets there are damaged.
        auto bytes = testing::read_bytes(dir / name);
        // Starts at the middle of the file, well past the headers, so the container can still be
        // recognised. The formula gives the same bytes on each run.
        for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 600; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
        const auto damaged_path = dir / (std::string("damaged-") + name);
        testing::write_bytes(damaged_path, std::string(bytes.begin(), bytes.end()));
        auto damaged = decode_to_stereo(damaged_path, kRate);
        ASSERT_TRUE(damaged.has_value()) << name << ": " << damaged.error().message();
        // The damage begins halfway, so more than half the frames means that decoding went on
        // behind it.
        EXPECT_GT(damaged->frames.size(), clean->frames.size() / 2) << name;
        // The audio after the damage is still there.
        EXPECT_NEAR(frequency_of(damaged->frames, 1, kRate), 660.0, 30.0) << name;
    }
}

TEST(Decode, TextNamedWavIsRefusedByTheProber) {
    TempDir dir;
    const auto path = dir / "notes.wav";
    testing::write_bytes(path, "These are not audio samples, just a line of text.\n");
    auto decoded = decode_to_stereo(path, 48000);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind(), MediaError::Kind::Decode);
    // Only the prefix is fixed; the reason after it must be there but may be worded in any way.
    const std::string want_start = "probe " + path.string() + ": ";
    EXPECT_EQ(decoded.error().detail().rfind(want_start, 0), 0u) << decoded.error().detail();
    EXPECT_GT(decoded.error().detail().size(), want_start.size());
    // `message()` puts the kind of error before the detail, so both forms are checked.
    EXPECT_EQ(decoded.error().message().rfind("decode error: probe ", 0), 0u);
}

TEST(Decode, MissingFileIsAnIoError) {
    TempDir dir;
    const auto path = dir / "absent.flac";
    auto decoded = decode_to_stereo(path, 48000);
    ASSERT_FALSE(decoded.has_value());
    // A file that cannot be opened is told apart from one that cannot be understood, which has the
    // kind `Decode`.
    EXPECT_EQ(decoded.error().kind(), MediaError::Kind::Io);
    // The end of the text is the system's own wording for a missing file.
    EXPECT_EQ(decoded.error().message(),
              "io error: open " + path.string() + ": No such file or directory");
}

TEST(Decode, AudioWithoutSamplesIsRefused) {
    TempDir dir;
    // A WAV with a header and no frames.
    testing::write_float_wav(dir / "empty.wav", {}, 2, kRate);
    auto decoded = decode_to_stereo(dir / "empty.wav", kRate);
    ASSERT_FALSE(decoded.has_value());
    // The detail lacks the "probe" prefix: the format was recognised, and the failure is that
    // nothing came out of it.
    EXPECT_EQ(decoded.error().detail(), "no samples decoded from " + (dir / "empty.wav").string());
}

TEST(Decode, ContainersOutsideTheSupportedSetAreRefused) {
    TempDir dir;
    testing::write_float_wav(dir / "ref.wav", testing::sines(kFreqs, kRate, 4410), 2, kRate);
    // Ordinary 16-bit audio, so the container is the only ground for turning it down.
    ASSERT_TRUE(ffmpeg("-i " + testing::quoted(dir / "ref.wav") + " -c:a pcm_s16be " +
                       testing::quoted(dir / "a.au")));
    auto decoded = decode_to_stereo(dir / "a.au", kRate);
    ASSERT_FALSE(decoded.has_value());
    // The whole text is compared, including the short format name in quotes.
    EXPECT_EQ(decoded.error().detail(),
              "probe " + (dir / "a.au").string() + ": unsupported container format 'au'");
}

TEST(Decode, BytesInMemoryDecodeLikeTheFile) {
    TempDir dir;
    testing::write_float_wav(dir / "ref.wav", testing::sines(kFreqs, kRate, 8000), 2, kRate);
    // The MP4 case matters most here, since its index can lie behind the audio and reading from
    // memory must then jump back and forth.
    for (const char* name : {"a.flac", "a.mp3", "a.m4a"}) {
        ASSERT_TRUE(
            ffmpeg("-i " + testing::quoted(dir / "ref.wav") + " " + testing::quoted(dir / name)));
        const auto bytes = testing::read_bytes(dir / name);
        auto from_file = decode_to_stereo(dir / name, 48000);
        // With bytes there is no path, so the given name takes its place in `source_path` and in
        // error texts.
        auto from_memory = decode_bytes_to_stereo(bytes, name, 48000);
        ASSERT_TRUE(from_file.has_value()) << from_file.error().message();
        ASSERT_TRUE(from_memory.has_value()) << from_memory.error().message();
        EXPECT_EQ(from_memory->source_path, name);
        // Equal bit for bit, with the conversion to 48,000 Hz included on both sides.
        EXPECT_EQ(from_memory->frames, from_file->frames) << name;
    }
    // Without a name the content alone decides.
    const auto flac = testing::read_bytes(dir / "a.flac");
    EXPECT_TRUE(decode_bytes_to_stereo(flac, "", 44100).has_value());
    const std::vector<std::uint8_t> junk(300, 0x5A);
    // An audio name does not rescue bytes that match no format; it only appears in the message.
    auto bad = decode_bytes_to_stereo(junk, "junk.wav", 48000);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().detail().rfind("probe junk.wav: ", 0), 0u);
}

// At another rate the frames are converted as they are decoded: the result is the whole-buffer
// conversion of the frames at the file's own rate, bit for bit, an MP4 cut to its stated length
// first. Three seconds, so that the converter lets go of frames it no longer needs on the way.
TEST(Decode, ConvertingWhileDecodingGivesTheWholeBufferConversion) {
    TempDir dir;
    testing::write_float_wav(dir / "ref.wav", testing::sines(kFreqs, kRate, 3 * kRate), 2, kRate);
    for (const char* name : {"ref.wav", "a.mp3", "a.m4a"}) {
        // "ref.wav" is the source of the other files and exists already, so it is not encoded onto
        // itself.
        if (std::string_view(name) != "ref.wav")
            ASSERT_TRUE(ffmpeg("-i " + testing::quoted(dir / "ref.wav") + " " +
                               testing::quoted(dir / name)));
        // One rate above the file's own and one below, so both directions of conversion are
        // covered.
        for (const std::uint32_t target : {48000u, 22050u}) {
            // Decoded at the file's own rate, which gives the unconverted frames that the
            // whole-buffer conversion needs as input.
            auto own = decode_to_stereo(dir / name, kRate);
            auto converted = decode_to_stereo(dir / name, target);
            ASSERT_TRUE(own.has_value()) << own.error().message();
            ASSERT_TRUE(converted.has_value()) << converted.error().message();
            auto want = resample_stereo_sinc(own->frames, kRate, target);
            ASSERT_TRUE(want.has_value());
            // Exact equality, so state carried from piece to piece may not change even the last
            // bit of a sample.
            EXPECT_EQ(converted->frames, *want) << name << " at " << target;
            EXPECT_EQ(converted->source_sample_rate, std::uint32_t(kRate));
        }
    }
}

// A file read where the demuxer asks hands every byte to the watcher once, in file order, and
// decodes as the same bytes in memory do.
TEST(Decode, WatchedFileSeesEveryByteOnceInOrder) {
    TempDir dir;
    testing::write_float_wav(dir / "ref.wav", testing::sines(kFreqs, kRate, 2 * kRate), 2, kRate);
    // A chunk after the audio that no demuxer reads.
    {
        std::ofstream out(dir / "ref.wav", std::ios::binary | std::ios::app);
        // A RIFF chunk: a four-byte id, the length 4 in little-endian, and four bytes of data, 12
        // in all. The length is passed explicitly because the literal contains zero bytes.
        out.write("junk\x04\0\0\0abcd", 12);
    }
    for (const char* name : {"ref.wav", "a.mp3", "a.m4a", "a.flac"}) {
        if (std::string_view(name) != "ref.wav")
            ASSERT_TRUE(ffmpeg("-i " + testing::quoted(dir / "ref.wav") + " " +
                               testing::quoted(dir / name)));
        const auto bytes = testing::read_bytes(dir / name);
        std::vector<std::uint8_t> seen;
        // Appends whatever it gets, so a byte sent twice, left out or out of order makes `seen`
        // differ from the file.
        const ByteSink sink = [&seen](std::span<const std::uint8_t> b) {
            seen.insert(seen.end(), b.begin(), b.end());
        };
        const int fd = ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Starts as true, so the check below passes only if the call clears it.
        bool failed = true;
        auto watched = decode_watched_file(fd, name, 48000, sink, failed);
        ::close(fd);
        auto held = decode_bytes_to_stereo(bytes, name, 48000);
        ASSERT_TRUE(watched.has_value()) << watched.error().message();
        ASSERT_TRUE(held.has_value()) << held.error().message();
        EXPECT_FALSE(failed);
        // Covers the appended chunk as well: bytes the demuxer has no use for must still reach the
        // watcher.
        EXPECT_EQ(seen, bytes) << name;
        // Watching must not alter the audio, so the frames match those decoded from memory.
        EXPECT_EQ(watched->frames, held->frames) << name;
        EXPECT_EQ(watched->source_path, name);
    }
}

// The frames handed on while decoding are the result's, in order, each once: at the file's own
// rate (an MP4 cut to its stated length) and converted beside the decoder on no, one or several
// threads (the same frames each time), from a watched file and from bytes in memory. A file of
// three seconds comes in more than one piece.
TEST(Decode, FramesHandedOnAsDecodedAreTheResult) {
    TempDir dir;
    testing::write_float_wav(dir / "ref.wav", testing::sines(kFreqs, kRate, 3 * kRate), 2, kRate);
    for (const char* name : {"ref.wav", "a.mp3", "a.m4a", "a.flac"}) {
        if (std::string_view(name) != "ref.wav")
            ASSERT_TRUE(ffmpeg("-i " + testing::quoted(dir / "ref.wav") + " " +
                               testing::quoted(dir / name)));
        const auto bytes = testing::read_bytes(dir / name);
        // The first rate needs no conversion and the second does, so frames are handed on both
        // directly and through the converter.
        for (const std::uint32_t rate : {std::uint32_t(kRate), 48000u}) {
            auto whole = decode_to_stereo(dir / name, rate);
            ASSERT_TRUE(whole.has_value()) << whole.error().message();
            // Each pair is a way in and a number of converter threads: none, one and several, for
            // the watched file and for bytes in memory.
            for (const auto [watched, converters] :
                 {std::pair{true, std::size_t{1}}, {false, 1}, {true, 0}, {false, 0}, {true, 3},
                  {false, 4}}) {
                // Names the combination in each failure inside this block, as the checks
                // themselves do not say which turn of the loops they belong to.
                SCOPED_TRACE(::testing::Message() << name << " at " << rate
                                                  << (watched ? " watched" : " in memory") << ", "
                                                  << converters << " converters");
                StereoFrames handed;
                std::size_t pieces = 0;
                // Copies the frames, so the comparison does not depend on the span staying valid
                // after the callback returns.
                const FrameSink ready = [&](std::span<const StereoFrame> f) {
                    handed.insert(handed.end(), f.begin(), f.end());
                    ++pieces;
                };
                std::expected<DecodedAudio, MediaError> got;
                if (watched) {
                    const int fd = ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
                    ASSERT_GE(fd, 0);
                    bool failed = true;
                    got = decode_watched_file(
                        fd, name, rate, [](std::span<const std::uint8_t>) {}, failed, ready,
                        converters);
                    ::close(fd);
                    EXPECT_FALSE(failed);
                } else {
                    got = decode_bytes_to_stereo(bytes, name, rate, ready, converters);
                }
                ASSERT_TRUE(got.has_value()) << got.error().message();
                // The pieces joined in order of arrival must be the returned frames, which rules
                // out gaps, repeats and swapped pieces.
                EXPECT_EQ(handed, got->frames);
                // The thread count must not show in the result: each combination equals the plain
                // decode of the path.
                EXPECT_EQ(got->frames, whole->frames);
                // A single piece would mean that everything was handed over at once; at least two
                // show that it comes in parts.
                EXPECT_GT(pieces, 1u);
            }
        }
    }
}

}  // namespace
}  // namespace velkor::media
