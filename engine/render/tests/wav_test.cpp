/*
 * Writes WAV files into temporary folders and checks the bytes, the frames read back, the error
 * texts and what is left in the folder. The one-call writer is pinned first against a fixed
 * header; the stream writer is then compared with it byte for byte. A stream is opened on a
 * folder, written in pieces and given its file name only at commit, so the folder listing shows
 * whether a staged file was renamed or removed. The reading tests cover sample scaling, refusals
 * and sample rates, where native loading keeps the file's rate and the 48k loader converts.
 */
#include "velkor/render/wav.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "io_test_util.hpp"
#include "velkor/media/resample.hpp"
#include "wav_format.hpp"

namespace vr = velkor::render;
using namespace iotest;

namespace {

// Holds only for two stereo frames at 48000: the size fields depend on the frame count, so a test
// with other data cannot compare against it whole.
const std::vector<std::uint8_t> kF32Header48k = {
    'R',  'I',  'F',  'F',  76,   0,    0,    0,    'W',  'A',  'V',  'E',
    'f',  'm',  't',  ' ',  //
    40,   0,    0,    0,    0xFE, 0xFF, 2,    0,    0x80, 0xBB, 0,    0,
    0x00, 0xDC, 0x05, 0,                                                  //
    8,    0,    32,   0,    22,   0,    32,   0,    3,    0,    0,    0,  //
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
    0x00, 0x38, 0x9B, 0x71, 'd',  'a',  't',  'a',  16,   0,    0,    0};

}  // namespace

TEST(WavF32, WritesTheExtensibleFloatHeaderAndReadsBackBitForBit) {
    TempDir dir;
    // -1.5 lies outside full scale and 1e-30 is far below any integer step, so clipping or a
    // detour through integers would show. Two frames of two 4-byte floats make the 16 data bytes.
    const std::vector<Frame2> frames = {{0.25f, -1.5f}, {1e-30f, 0.0f}};
    ASSERT_TRUE(vr::write_wav_f32(dir / "a.wav", frames, 48000));
    const auto bytes = read_bytes(dir / "a.wav");
    ASSERT_EQ(bytes.size(), 68u + 16u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 68), kF32Header48k);
    float first;
    // Copied out because the byte buffer holds no float object to point at; the comparison takes
    // the host to be little-endian, as the file is.
    std::memcpy(&first, &bytes[68], 4);
    EXPECT_EQ(first, 0.25f);

    auto buf = vr::load_wav_stereo_48k(dir / "a.wav");
    ASSERT_TRUE(buf) << buf.error();
    EXPECT_EQ((*buf)->frames, frames);
    EXPECT_EQ((*buf)->sample_rate, 48000u);
    EXPECT_EQ((*buf)->source_channels, 2u);
    EXPECT_EQ((*buf)->source, (dir / "a.wav").string());
}

TEST(WavF32, EmptyFileIsTheHeaderAlone) {
    TempDir dir;
    ASSERT_TRUE(vr::write_wav_f32(dir / "e.wav", {}, 48000));
    const auto bytes = read_bytes(dir / "e.wav");
    ASSERT_EQ(bytes.size(), 68u);
    // The RIFF size leaves out its own tag and size field: 68 - 8 = 60. A file with no frames
    // loads as an empty buffer, not as an error.
    EXPECT_EQ(le32(bytes, 4), 60u);
    EXPECT_EQ(le32(bytes, 64), 0u);
    auto buf = vr::load_wav_stereo(dir / "e.wav");
    ASSERT_TRUE(buf) << buf.error();
    EXPECT_TRUE((*buf)->frames.empty());
}

TEST(WavF32, ReplacesAnExistingFileWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    // The old file is longer than the new one's 92 bytes, so writing over it without replacing it
    // would leave a tail and a wrong size.
    write_bytes(dir / "a.wav", std::vector<std::uint8_t>(1000, 0xAB));
    ASSERT_TRUE(vr::write_wav_f32(dir / "a.wav", std::vector<Frame2>(3, {0.5f, 0.5f}), 44100));
    EXPECT_EQ(read_bytes(dir / "a.wav").size(), 68u + 24u);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a.wav"});
}

TEST(WavF32, FailedWriteLeavesNoPartialFile) {
    TempDir dir;
    // The destination is a folder: the staged file cannot be renamed onto it.
    std::filesystem::create_directory(dir / "taken.wav");
    auto r = vr::write_wav_f32(dir / "taken.wav", std::vector<Frame2>(100), 48000);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("finalize " + (dir / "taken.wav").string() + ": "))
        << r.error();
    EXPECT_EQ(dir.names(), std::vector<std::string>{"taken.wav"});
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.wav"));
}

TEST(WavF32, RiffSizeLimit) {
    // 60 + data bytes must fit in 32 bits.
    EXPECT_EQ(vr::detail::kWavMaxDataBytes, 0xFFFFFFFFull - 60);
    TempDir dir;
    const std::vector<Frame2> one(1);
    // A frame count past the limit is refused before the frames are touched
    // and before any file exists.
    const std::size_t too_many = vr::detail::kWavMaxDataBytes / 8 + 1;
    auto r =
        vr::detail::write_wav_file(dir / "big.wav", 48000, 32, vr::detail::WavSubFormat::IeeeFloat,
                                   too_many, [](std::uint64_t, std::uint64_t, std::string&) {
                                       ADD_FAILURE() << "samples read for a refused file";
                                   });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "create " + (dir / "big.wav").string() + ": " + std::to_string(too_many) +
                             " frames of 8 bytes exceed the 4 GiB size limit of a WAV file");
    EXPECT_TRUE(dir.names().empty());
}

namespace {
// Directory order is unspecified, so compare the result directly only where at most one name is
// expected.
std::vector<std::string> wav_stream_folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename());
    return out;
}
}  // namespace

// Written piece by piece and named at the end, the file holds write_wav_f32's bytes for the same
// frames; nothing but the named file is left in the folder.
TEST(WavF32Stream, PiecesMakeTheWholeWritersBytes) {
    const std::vector<Frame2> frames = sine(70001, 441.0, 0.5, 44100);
    // 70001 is no multiple of the pieces above 1, so those runs end in a short piece; with 4095,
    // for example, 17 full pieces leave 386 frames. Piece 0 stands for a stream with no frames at
    // all.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4095}, std::size_t{8192},
                                    std::size_t{65536}, frames.size(), std::size_t{0}}) {
        SCOPED_TRACE(piece);
        TempDir dir;
        const std::span<const Frame2> all =
            piece == 0 ? std::span<const Frame2>() : std::span<const Frame2>(frames);
        ASSERT_TRUE(vr::write_wav_f32(dir / "whole.wav", all, 44100));
        // The stream gets a folder of its own, so that whole.wav does not appear in the listing.
        std::filesystem::create_directory(dir / "s");
        vr::WavF32Stream stream;
        ASSERT_TRUE(stream.open(dir / "s", 44100));
        // Piece 0 comes with an empty span, so the loop is never entered; with frames present a
        // step of 0 would never end.
        for (std::size_t at = 0; at < all.size(); at += piece)
            ASSERT_TRUE(stream.write(all.subspan(at, std::min(piece, all.size() - at))));
        EXPECT_EQ(stream.frames(), all.size());
        ASSERT_TRUE(stream.commit(dir / "s" / "named.wav"));
        EXPECT_EQ(read_bytes(dir / "s" / "named.wav"), read_bytes(dir / "whole.wav"));
        EXPECT_EQ(wav_stream_folder_names(dir / "s"), std::vector<std::string>{"named.wav"});
    }
}

// A file long enough that its data is synced on the way, several times, while it is still
// written: the same bytes, named at the end; dropped instead, the stream leaves nothing (the
// syncing thread is done with the file before it goes).
TEST(WavF32Stream, LongFileSyncedOnTheWayHoldsTheWholeWritersBytes) {
    std::vector<Frame2> frames(5'300'001);  // about 40 MiB
    // The two periods are different primes, so no left and right pair repeats within the file, and
    // a lost, doubled or swapped piece changes the bytes.
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = {static_cast<float>(i % 9973) * 1e-4f, -static_cast<float>(i % 7919) * 1e-4f};
    TempDir dir;
    ASSERT_TRUE(vr::write_wav_f32(dir / "whole.wav", frames, 48000));
    std::filesystem::create_directory(dir / "s");
    const std::span<const Frame2> all(frames);
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named);
        {
            // The inner scope ends the stream before the folder is listed; in the unnamed pass it
            // is the destructor that has to remove the file.
            vr::WavF32Stream stream;
            ASSERT_TRUE(stream.open(dir / "s", 48000));
            constexpr std::size_t kPiece = 32768;
            for (std::size_t at = 0; at < all.size(); at += kPiece)
                ASSERT_TRUE(stream.write(all.subspan(at, std::min(kPiece, all.size() - at))));
            EXPECT_EQ(stream.frames(), all.size());
            if (named) {
                ASSERT_TRUE(stream.commit(dir / "s" / "named.wav"));
            }
        }
        if (named) {
            EXPECT_EQ(read_bytes(dir / "s" / "named.wav"), read_bytes(dir / "whole.wav"));
            EXPECT_EQ(wav_stream_folder_names(dir / "s"), std::vector<std::string>{"named.wav"});
            // Clears the folder for the second pass, which expects to find it empty.
            std::filesystem::remove(dir / "s" / "named.wav");
        } else {
            EXPECT_TRUE(wav_stream_folder_names(dir / "s").empty());
        }
    }
}

// A stream that goes without a commit, or whose commit fails, leaves nothing behind.
TEST(WavF32Stream, UncommittedOrFailedLeavesNoFile) {
    TempDir dir;
    {
        vr::WavF32Stream stream;
        ASSERT_TRUE(stream.open(dir.path(), 48000));
        ASSERT_TRUE(stream.write(std::vector<Frame2>(1000, {0.1f, 0.2f})));
        // While it is being written, the staged file is already visible in the target folder.
        EXPECT_EQ(dir.names().size(), 1u);
    }
    EXPECT_TRUE(dir.names().empty());
    std::filesystem::create_directory(dir / "taken.wav");
    vr::WavF32Stream stream;
    ASSERT_TRUE(stream.open(dir.path(), 48000));
    ASSERT_TRUE(stream.write(std::vector<Frame2>(10)));
    auto r = stream.commit(dir / "taken.wav");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("finalize " + (dir / "taken.wav").string() + ": "))
        << r.error();
    // A failed commit ends the stream: later writes are refused instead of starting another file.
    EXPECT_FALSE(stream.write(std::vector<Frame2>(1)));
    // Missing folders are not created on the way; opening fails at once.
    auto missing = vr::WavF32Stream().open(dir / "no" / "such", 48000);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("create " + (dir / "no" / "such").string() + ": "));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"taken.wav"});
}

TEST(WavRead, IntegerSamplesAreScaledByTheirWidth) {
    TempDir dir;
    struct Case {
        std::uint16_t bits;
        std::vector<std::uint8_t> data;  // one stereo frame
        Frame2 expected;
    };
    // Samples are little-endian and divided by half their range, so the lowest value is exactly -1
    // and the highest stays just below 1: 16 bits give 32767 / 32768. The 24-bit case with all
    // bits set must come out as -1 / 8388608, which needs sign extension. 8-bit samples are
    // unsigned around 128, so 0xC0 gives (192 - 128) / 128 = 0.5. Powers of two divide exactly,
    // which allows the exact comparison.
    const Case cases[] = {
        {16, {0x00, 0x80, 0xFF, 0x7F}, {-1.0f, 32767.0f / 32768.0f}},
        {24, {0x00, 0x00, 0x80, 0x00, 0x00, 0x40}, {-1.0f, 0.5f}},
        {24, {0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF}, {1.0f / 8388608.0f, -1.0f / 8388608.0f}},
        {32, {0, 0, 0, 0x80, 0, 0, 0, 0x40}, {-1.0f, 0.5f}},
        {8, {0x00, 0xC0}, {-1.0f, 0.5f}},
    };
    for (const auto& c : cases) {
        write_bytes(dir / "i.wav", make_wav(1, 2, 48000, c.bits, c.data));
        auto buf = vr::load_wav_stereo(dir / "i.wav");
        ASSERT_TRUE(buf) << buf.error();
        ASSERT_EQ((*buf)->frames.size(), 1u) << c.bits;
        EXPECT_EQ((*buf)->frames[0], c.expected) << c.bits << " bit";
    }
}

TEST(WavRead, RefusesWhatItCannotRead) {
    TempDir dir;
    const auto p = (dir / "x.wav").string();
    // The 16 bytes are one whole stereo frame of 64-bit samples, so only the sample format is left
    // to object to.
    write_bytes(dir / "x.wav", make_wav(3, 2, 48000, 64, std::vector<std::uint8_t>(16)));
    auto r = vr::load_wav_stereo(dir / "x.wav");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "unsupported wav format Float/64 bit in " + p);

    write_bytes(dir / "x.wav", {'n', 'o', 'p', 'e'});
    r = vr::load_wav_stereo(dir / "x.wav");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "open " + p + ": not a RIFF/WAVE file");

    // Only the start of this message is checked; the rest is the reason for the failed open.
    r = vr::load_wav_stereo(dir / "missing.wav");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("open " + (dir / "missing.wav").string() + ": "))
        << r.error();
}

TEST(WavRead, MonoAtAnotherRateIsFoldedAndConvertedOnlyWhenAsked) {
    TempDir dir;
    const std::size_t n = 44100;
    std::vector<std::uint8_t> data;
    for (const auto& f : sine(n, 1000.0, 0.5, 44100)) {
        const auto v = static_cast<std::int16_t>(std::lround(f[0] * 32767.0));
        data.push_back(static_cast<std::uint8_t>(v));
        // Goes through the unsigned type so that the shift takes the plain high byte of a negative
        // sample.
        data.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
    }
    write_bytes(dir / "m.wav", make_wav(1, 1, 44100, 16, data));

    auto native = vr::load_wav_stereo(dir / "m.wav");
    ASSERT_TRUE(native) << native.error();
    EXPECT_EQ((*native)->sample_rate, 44100u);
    EXPECT_EQ((*native)->frames.size(), n);
    // Mono is copied to both sides.
    EXPECT_EQ((*native)->frames[7][0], (*native)->frames[7][1]);
    EXPECT_EQ((*native)->source_channels, 1u);

    auto at48 = vr::load_wav_stereo_48k(dir / "m.wav");
    ASSERT_TRUE(at48) << at48.error();
    EXPECT_EQ((*at48)->sample_rate, 48000u);
    EXPECT_EQ((*at48)->source_sample_rate, 44100u);
    EXPECT_EQ((*at48)->source_channels, 1u);
    EXPECT_EQ((*at48)->frames.size(), velkor::media::resampled_length(n, 44100, 48000));
    // Tells conversion from mere relabelling: the same samples read as 48000 would measure about
    // 1088 Hz. The source rate above still reports 44100.
    EXPECT_NEAR(frequency_of((*at48)->frames, 48000), 1000.0, 2.0);
}

// An asset stored at a 44.1 kHz project's rate: reading it back keeps its
// real rate, and converting it for a 48 kHz render keeps its pitch. (Read
// back as if it were 48 kHz it would play 8.8 % fast.)
TEST(WavRead, AssetsKeepTheirRateThroughAReopen) {
    TempDir dir;
    const auto frames = sine(44100, 441.0, 0.5, 44100);
    ASSERT_TRUE(vr::write_wav_f32(dir / "asset.wav", frames, 44100));
    auto buf = vr::load_wav_stereo(dir / "asset.wav");
    ASSERT_TRUE(buf) << buf.error();
    EXPECT_EQ((*buf)->sample_rate, 44100u);
    EXPECT_EQ((*buf)->frames, frames);

    auto same = vr::audio_buf_at_rate(*buf, 44100);
    ASSERT_TRUE(same);
    // At the matching rate the very same buffer comes back, with no copy made.
    EXPECT_EQ(same->get(), buf->get());

    auto conv = vr::audio_buf_at_rate(*buf, 48000);
    ASSERT_TRUE(conv) << conv.error();
    EXPECT_EQ((*conv)->sample_rate, 48000u);
    // One second of audio stays one second: 44100 frames become 48000.
    EXPECT_EQ((*conv)->frames.size(), 48000u);
    EXPECT_NEAR(frequency_of((*conv)->frames, 48000), 441.0, 1.0);
    EXPECT_EQ((*conv)->source, (*buf)->source);
}

TEST(AudioBufFromSamples, KeepsExactlyTheFramesAndTheirRate) {
    std::vector<Frame2> f;
    // Gives the vector room it does not need. Moving it alone would carry that capacity along, so
    // the check for 3 shows that from_samples trims the storage.
    f.reserve(100);
    f.assign(3, {0.1f, 0.2f});
    auto buf = vr::AudioBuf::from_samples(std::move(f), "recorded");
    EXPECT_EQ(buf->frames.size(), 3u);
    EXPECT_EQ(buf->frames.capacity(), 3u);
    EXPECT_EQ(buf->source, "recorded");
    EXPECT_EQ(buf->sample_rate, 48000u);
    EXPECT_EQ(buf->source_channels, 2u);
    // Without a third argument the rate is 48000, as checked above; here the given rate wins, even
    // with no frames.
    EXPECT_EQ(vr::AudioBuf::from_samples({}, "x", 44100)->sample_rate, 44100u);
}

TEST(Resample, ErrorsAreTheMediaTexts) {
    // A rate of 0 must come back as an error, not as an empty result.
    auto r = vr::resample_stereo_sinc(std::vector<Frame2>(10), 0, 48000);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("resampler init: ")) << r.error();
}
