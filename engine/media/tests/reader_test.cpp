// The streaming reader against the whole-file decoder on the same files: the same frames in the
// same order, wherever a seek lands, in chunks of any size.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "media_test_util.hpp"
#include "velkor/media/decode.hpp"
#include "velkor/media/reader.hpp"

namespace velkor::media {
namespace {

using testing::quoted;
using testing::TempDir;

// Two sweeps (nothing repeats, so a frame read from the wrong place shows), 16-bit.
std::filesystem::path sox_sweeps(const TempDir& dir, const std::string& name, int rate,
                                 int channels, double seconds) {
    const auto path = dir / name;
    // sox picks the file format from the extension in `name`, so the same helper makes both WAV
    // and FLAC files.
    const std::string cmd = "sox -n -r " + std::to_string(rate) + " -c " +
                            std::to_string(channels) + " -b 16 " + quoted(path) + " synth " +
                            std::to_string(seconds) + " sine 300-3000 sine 500-5000 vol 0.5";
    // A nonfatal check, because the ASSERT macros cannot be used in a function that returns a
    // value. After a failure the caller still gets the path, and its own open or decode then
    // fails.
    EXPECT_TRUE(testing::run(cmd)) << cmd;
    return path;
}

// Everything the reader gives, read `chunk` frames at a time.
std::vector<float> read_all(AudioFileReader& r, std::size_t chunk) {
    std::vector<float> all;
    // read counts in frames while the buffer counts in samples, so it needs room for chunk times
    // the channel count.
    std::vector<float> piece(chunk * r.info().channels);
    for (;;) {
        auto got = r.read(piece.data(), chunk);
        EXPECT_TRUE(got.has_value()) << got.error().message();
        // Zero frames means the end of the file. An error has to stop the loop too, or a reader
        // that keeps failing would be asked forever.
        if (!got || *got == 0) break;
        // Only the frames just read are copied; after a short last read the rest of `piece` still
        // holds older samples.
        all.insert(all.end(), piece.begin(), piece.begin() + *got * r.info().channels);
    }
    return all;
}

// The decoder's frame i, channel c, as the reader would give it (the file's own channels).
float decoded_sample(const DecodedAudio& d, std::size_t i, std::size_t c) {
    // The decoder's frames are stereo whatever the file holds, so a mono file is compared with the
    // left side alone.
    return d.frames[i][c == 0 ? 0 : 1];
}

struct FileCase {
    const char* name;
    int rate;
    int channels;
    double seconds;
};
// Covers both formats, both channel counts and both rates. The 3.5 second FLAC is the long case,
// with 154350 frames.
constexpr FileCase kFiles[] = {
    {"mono44.wav", 44100, 1, 1.0},
    {"stereo48.wav", 48000, 2, 1.0},
    {"stereo44.flac", 44100, 2, 3.5},
    {"mono48.flac", 48000, 1, 1.0},
};

TEST(AudioFileReader, ReadsEveryFrameAsTheWholeFileDecoderDoes) {
    TempDir dir;
    for (const auto& c : kFiles) {
        SCOPED_TRACE(c.name);
        const auto path = sox_sweeps(dir, c.name, c.rate, c.channels, c.seconds);
        // Decoding at the file's own rate keeps resampling out of the comparison, so frame i means
        // the same frame on both sides.
        const auto decoded = decode_to_stereo(path, c.rate);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        auto opened = AudioFileReader::open(path);
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        AudioFileReader& r = **opened;
        EXPECT_EQ(r.info().sample_rate, std::uint32_t(c.rate));
        EXPECT_EQ(r.info().channels, c.channels);
        EXPECT_NEAR(r.info().duration, c.seconds, 1.0 / c.rate);
        // The stated duration may be one frame off the requested length, but the reader and probe
        // must agree exactly.
        EXPECT_EQ(r.info().duration, probe(path)->duration);
        for (std::size_t chunk : {std::size_t(1000), std::size_t(4096)}) {
            // The pass before left the reader at the end of the file, so the second chunk size
            // would read nothing without this.
            ASSERT_TRUE(r.seek(0).has_value());
            const auto all = read_all(r, chunk);
            // Must be fatal: the loop below indexes `all` by the decoder's frame count and would
            // run past a shorter result.
            ASSERT_EQ(all.size() / c.channels, decoded->frames.size()) << chunk;
            std::size_t off = 0;
            // Stops after about five mismatches, since one misplaced frame usually puts all the
            // later ones wrong as well.
            for (std::size_t i = 0; i < decoded->frames.size() && off < 5; ++i)
                for (int ch = 0; ch < c.channels; ++ch)
                    if (std::abs(all[i * c.channels + ch] - decoded_sample(*decoded, i, ch)) >
                        1e-6f) {
                        ADD_FAILURE()
                            << "frame " << i << " channel " << ch << " (chunk " << chunk << ")";
                        ++off;
                    }
            // The position counts frames, not samples, so after a full read it equals the frame
            // count for mono and stereo alike.
            EXPECT_EQ(r.position(), decoded->frames.size());
        }
    }
}

TEST(AudioFileReader, APlanarReadGivesEachChannelOfTheSameFramesAndTheLengthIsStated) {
    TempDir dir;
    for (const auto& c : kFiles) {
        SCOPED_TRACE(c.name);
        const auto path = sox_sweeps(dir, c.name, c.rate, c.channels, c.seconds);
        // Two readers on one file, each with its own position: `a` supplies the interleaved
        // reference in full while `b` is read in planes.
        auto a = AudioFileReader::open(path);
        auto b = AudioFileReader::open(path);
        ASSERT_TRUE(a.has_value() && b.has_value());
        const auto interleaved = read_all(**a, 1000);
        const std::size_t total = interleaved.size() / c.channels;
        // Asked before `b` has read anything, so the length cannot come from counting frames as
        // they are delivered.
        EXPECT_EQ((*b)->length_frames(), total);
        // Odd piece sizes, so pieces straddle the decoder's own buffers.
        std::vector<std::vector<float>> planes(c.channels, std::vector<float>(777));
        // One pointer per channel, aimed into the vectors in `planes`, which must not be resized
        // while these pointers are in use.
        std::vector<float*> heads;
        for (auto& p : planes)
            heads.push_back(p.data());
        std::size_t at = 0;
        for (;;) {
            auto got = (*b)->read_planar(heads.data(), 777);
            ASSERT_TRUE(got.has_value()) << got.error().message();
            if (*got == 0) break;
            // `at` is the number of frames from earlier reads, so the first sample of the second
            // full piece is compared with frame 777. The match must be exact, as both readers
            // deliver the same decoded samples.
            for (std::size_t i = 0; i < *got; ++i)
                for (int ch = 0; ch < c.channels; ++ch)
                    ASSERT_EQ(planes[ch][i], interleaved[(at + i) * c.channels + ch])
                        << "frame " << at + i << " channel " << ch;
            at += *got;
        }
        EXPECT_EQ(at, total);
    }
}

TEST(AudioFileReader, ASeekStartsTheNextReadAtThatFrame) {
    TempDir dir;
    for (const auto& c : kFiles) {
        SCOPED_TRACE(c.name);
        const auto path = sox_sweeps(dir, c.name, c.rate, c.channels, c.seconds);
        const auto decoded = decode_to_stereo(path, c.rate);
        ASSERT_TRUE(decoded.has_value());
        const std::size_t total = decoded->frames.size();
        auto opened = AudioFileReader::open(path);
        ASSERT_TRUE(opened.has_value());
        // One reader serves all the targets in turn, so state left by one seek or read would show
        // in the next. The last step goes from past the end back to frame 3, which fails if
        // reaching the end is not undone.
        AudioFileReader& r = **opened;
        // Forwards, backwards, onto buffer edges, near and past the end.
        const std::uint64_t targets[] = {22050, 1,         4095,  4096,        total - 7,
                                         0,     total / 2, total, total + 100, 3};
        std::vector<float> piece(256 * c.channels);
        for (std::uint64_t at : targets) {
            SCOPED_TRACE(at);
            ASSERT_TRUE(r.seek(at).has_value());
            // A seek past the end succeeds and keeps the position asked for; only the read that
            // follows shows that nothing is there.
            EXPECT_EQ(r.position(), at);
            auto got = r.read(piece.data(), 256);
            ASSERT_TRUE(got.has_value()) << got.error().message();
            // With 44100 frames, a seek to total - 7 gives 7 frames and one to total + 100 gives
            // none. The comparison comes first because total - at is unsigned and would wrap to a
            // huge count past the end.
            const std::size_t want = at >= total ? 0 : std::min<std::size_t>(256, total - at);
            ASSERT_EQ(*got, want);
            for (std::size_t i = 0; i < want; ++i)
                for (int ch = 0; ch < c.channels; ++ch)
                    ASSERT_NEAR(piece[i * c.channels + ch], decoded_sample(*decoded, at + i, ch),
                                1e-6f)
                        << "frame " << at + i;
        }
    }
}

TEST(AudioFileReader, AnMp3ReadsToItsEnd) {
    TempDir dir;
    const auto wav = sox_sweeps(dir, "src.wav", 44100, 2, 3.5);
    const auto mp3 = dir / "song.mp3";
    ASSERT_TRUE(testing::ffmpeg("-i " + quoted(wav) + " -b:a 128k " + quoted(mp3)));
    auto opened = AudioFileReader::open(mp3);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    AudioFileReader& r = **opened;
    EXPECT_EQ(r.info().channels, 2);
    // MP3 encoding can pad the sound, so the duration gets a tolerance of a tenth of a second,
    // while the frame count below must equal the decoder's exactly.
    EXPECT_NEAR(r.info().duration, 3.5, 0.1);
    const auto all = read_all(r, 1500);
    const auto decoded = decode_to_stereo(mp3, 44100);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(all.size() / 2, decoded->frames.size());
    float peak = 0;
    for (float v : all)
        peak = std::max(peak, std::abs(v));
    // The sweeps were made at half volume, so a peak above 0.2 shows that real sound was read and
    // not just the right number of silent frames.
    EXPECT_GT(peak, 0.2f);
}

TEST(AudioFileReader, RefusesWhatTheDecoderRefusesWithItsText) {
    TempDir dir;
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // anything opens the file.
    std::ofstream(dir / "notes.wav") << "these are words, not sound\n";
    std::ofstream(dir / "riff.wav") << "RIFF and nothing";
    // Three ways to fail: no file at all, text without a RIFF header, and a file that starts with
    // RIFF but has no valid content after it.
    for (const char* bad : {"missing.wav", "notes.wav", "riff.wav"}) {
        SCOPED_TRACE(bad);
        const auto opened = AudioFileReader::open(dir / bad);
        ASSERT_FALSE(opened.has_value());
        const auto probed = probe(dir / bad);
        ASSERT_FALSE(probed.has_value());
        // Compares the whole error with the one from probe, so a caller sees the same failure
        // whichever way it opens the file.
        EXPECT_EQ(opened.error(), probed.error());
    }
}

}  // namespace
}  // namespace velkor::media
