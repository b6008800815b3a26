/*
 * Checks the content hash over a byte buffer, an incremental hasher, a file and a list of audio
 * frames. hash_bytes is first pinned to fixed digests, and the other tests then use it as their
 * reference. The file test also compares with the b3sum command, which has to be installed where
 * the tests run.
 */
#include "velkor/media/hash.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "media_test_util.hpp"

namespace velkor::media {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(Hash, KnownDigests) {
    EXPECT_EQ(hash_bytes(bytes_of("abc")).substr(0, 8), "6437b3ac");
    EXPECT_EQ(hash_bytes({}).substr(0, 8), "af1349b9");
    EXPECT_EQ(hash_bytes({}).size(), 64u);
}

TEST(Hash, PiecesHashAsTheWholeBytes) {
    std::vector<std::uint8_t> bytes(300000);
    // The i * 7 part repeats every 256 bytes; adding i / 1000 shifts it along the buffer, so a
    // piece hashed out of place changes the digest.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 1000);
    ByteHasher hasher;
    EXPECT_EQ(hasher.hex(), hash_bytes({}));
    // Piece sizes grow as 1, 4, 13, 40 and so on. The last step asks for 265720 bytes with 167146
    // left, and std::min keeps subspan within the buffer.
    for (std::size_t at = 0, n = 1; at < bytes.size(); at += n, n = n * 3 + 1)
        hasher.update(
            std::span<const std::uint8_t>(bytes).subspan(at, std::min(n, bytes.size() - at)));
    EXPECT_EQ(hasher.hex(), hash_bytes(bytes));
    EXPECT_EQ(hasher.hex(), hash_bytes(bytes));  // reading the digest leaves the hasher as it was
}

TEST(Hash, FileMatchesB3sumAndItsBytes) {
    testing::TempDir dir;
    // Longer than one read piece, so pieces are fed in turn.
    std::string content(200000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 131 % 251);
    testing::write_bytes(dir / "a.bin", content);
    testing::write_bytes(dir / "other name.bin", content);
    testing::write_bytes(dir / "empty.bin", "");

    auto h = hash_file(dir / "a.bin");
    ASSERT_TRUE(h.has_value()) << h.error().message();
    EXPECT_EQ(*h, hash_bytes(bytes_of(content)));
    EXPECT_EQ(hash_file(dir / "other name.bin").value(), *h);
    EXPECT_EQ(hash_file(dir / "empty.bin").value(), hash_bytes({}));

    const std::string cmd = "b3sum --no-names " + testing::quoted(dir / "a.bin");
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[128] = {};
    const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
    ::pclose(p);
    ASSERT_TRUE(got) << "b3sum gave no output";
    // The line read ends in a newline, so only the 64 hex digits are compared.
    EXPECT_EQ(std::string(buf, 64), *h);
}

TEST(Hash, MissingFileAndUnreadableFile) {
    testing::TempDir dir;
    auto missing = hash_file(dir / "nope.wav");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(),
              "io error: open " + (dir / "nope.wav").string() + ": No such file or directory");
    // A folder can be opened but not read, so this error starts with "hash" where the missing
    // file's starts with "open".
    auto folder = hash_file(dir.path());
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().detail(), "hash " + dir.path().string() + ": Is a directory");
}

TEST(Hash, FramesHashAsLittleEndianFloats) {
    const StereoFrames frames = {{1.0f, -2.0f}, {0.5f, 0.0f}};
    std::vector<std::uint8_t> bytes;
    for (const auto& f : frames)
        for (float s : f) {
            // Shifting the bit pattern puts the low byte first on any host: 1.0f is 0x3F800000 and
            // gives 00 00 80 3F.
            const auto bits = std::bit_cast<std::uint32_t>(s);
            for (int i = 0; i < 4; ++i)
                bytes.push_back(std::uint8_t(bits >> (8 * i)));
        }
    EXPECT_EQ(hash_frames(frames), hash_bytes(bytes));
}

}  // namespace
}  // namespace velkor::media
