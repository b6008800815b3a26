// A stem streamed from its file at the session rate: sox-made files of both
// rates land their frames on the same session frame, from the start and
// after a seek.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include "stem_test_audio.hpp"
#include "velkor/media/reader.hpp"
#include "velkor/stem_sessions/store/stem_file_input.hpp"

namespace velkor::stem_sessions::store {
namespace {

using stem_testing::impulse_at;
using stem_testing::loudest_frame;
using stem_testing::sox_file;

std::unique_ptr<StemFileInput> open_stem(const QString& path, std::uint32_t sessionRate) {
    auto reader = media::AudioFileReader::open(path.toStdString());
    EXPECT_TRUE(reader.has_value()) << path.toStdString();
    if (!reader) return nullptr;
    return std::make_unique<StemFileInput>(std::move(*reader), sessionRate);
}

// Every frame the stem gives until its end, waiting (bounded) for its thread.
std::vector<float> drain(StemFileInput& in) {
    std::vector<float> all;
    std::vector<float> block(2 * 1000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!in.finished() && std::chrono::steady_clock::now() < deadline) {
        const std::int64_t n = in.read(block.data(), 1000);
        all.insert(all.end(), block.begin(), block.begin() + 2 * n);
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(in.finished()) << "the stem played to its end";
    return all;
}

TEST(StemFileInput, ImpulsesOfBothRatesLandOnOneSessionFrame) {
    QTemporaryDir dir;
    // Half a second into each file: frame 22,050 at 44.1 kHz, 24,000 at 48 kHz.
    const QString a = sox_file(dir, "a.wav", 44100, 1, impulse_at(44100, 22050));
    const QString b = sox_file(dir, "b.flac", 48000, 2, impulse_at(48000, 24000));
    for (const QString& path : {a, b}) {
        auto in = open_stem(path, 48000);
        ASSERT_TRUE(in);
        const auto frames = drain(*in);
        EXPECT_EQ(frames.size() / 2, 48000u) << "a second at the session rate";
        EXPECT_EQ(loudest_frame(frames, 0), 24000) << path.toStdString();
        EXPECT_EQ(loudest_frame(frames, 1), 24000) << "mono on both sides";
        EXPECT_EQ(in->handed(), 48000);
    }
}

TEST(StemFileInput, AfterASeekTheFirstFrameIsTheOneAtTheTarget) {
    QTemporaryDir dir;
    std::vector<float> rising(48000 * 3);
    for (size_t i = 0; i < rising.size(); ++i)
        rising[i] = float(i) / float(rising.size());
    const QString path = sox_file(dir, "rising.wav", 48000, 2, rising);
    auto in = open_stem(path, 48000);
    ASSERT_TRUE(in);
    in->seek(96000);
    EXPECT_EQ(in->handed(), 96000);
    std::vector<float> block(2 * 10);
    std::int64_t n = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (n == 0 && std::chrono::steady_clock::now() < deadline)
        n = in->read(block.data(), 10);
    ASSERT_EQ(n, 10);
    EXPECT_NEAR(block[0], 96000.0f / 144000.0f, 1e-5) << "the frame at the target comes first";
    EXPECT_NEAR(block[18], 96009.0f / 144000.0f, 1e-5);
    in->seek(200000);  // past the end: nothing more
    EXPECT_TRUE(drain(*in).empty());
}

}  // namespace
}  // namespace velkor::stem_sessions::store
