/*
 * Checks waveform tiles, the min/max bins taken over runs of stereo frames, from making them to
 * storing them. The tests take compute_tile as the reference: streamed, encoded, file-written and
 * job-made tiles are held against its bins, mostly through same_tile. The byte format is then
 * pinned with literal bytes and with headers damaged in one respect at a time. The job tests go
 * through get_or_spawn, which answers with a ready tile when the cache file decodes and with a
 * handle to wait on otherwise. The last tests cover replacing a file by way of a temporary name
 * beside it.
 */
#include "velkor/media/tiles.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <thread>

#include "media_test_util.hpp"
#include "velkor/media/file_replace.hpp"

namespace velkor::media {
namespace {

using namespace std::chrono_literals;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Deterministic test audio: a sine on the left and a sawtooth of period 97 on the right. 97 shares
// no factor with 64 or 256, so the sawtooth does not line up with those bin edges. Equal n gives
// equal frames, so a test can call it twice and compare the results.
SharedFrames ramp(std::size_t n) {
    auto frames = std::make_shared<StereoFrames>(n);
    for (std::size_t i = 0; i < n; ++i)
        (*frames)[i] = {float(std::sin(double(i) * 0.01)), float(i % 97) / 97.0f - 0.5f};
    return frames;
}

// 1000 frames at 256 per bin make 4 bins, the last holding 232 frames. The odd values sit on both
// sides of the edge at 768, so an edge off by one frame would move 2.0 into bin 3 or -0.5 into bin
// 2.
TEST(Tiles, BinsCoverRunsAndTheLastIsShorter) {
    StereoFrames frames(1000, StereoFrame{0.0f, 0.0f});
    frames[999] = {0.75f, -0.25f};  // in the last bin, which covers frames 768..999
    frames[768] = {-0.5f, 0.5f};
    frames[767] = {2.0f, 2.0f};  // still in bin 2
    const WaveformTile tile = compute_tile(frames, 256);
    ASSERT_EQ(tile.left.size(), 4u);
    ASSERT_EQ(tile.right.size(), 4u);
    EXPECT_EQ(tile.samples_per_bin, 256u);
    EXPECT_EQ(tile.left[3].min, -0.5f);
    EXPECT_EQ(tile.left[3].max, 0.75f);
    EXPECT_EQ(tile.right[3].min, -0.25f);
    EXPECT_EQ(tile.right[3].max, 0.5f);
    EXPECT_EQ(tile.left[2].max, 2.0f);
}

// The stored resolution stays 0 although the bins are one frame wide, and encoding must carry that
// 0 through too. With one frame in a bin, min and max are the same value.
TEST(Tiles, ZeroSamplesPerBinMeansOneFrameBins) {
    const StereoFrames frames = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
    const WaveformTile tile = compute_tile(frames, 0);
    EXPECT_EQ(tile.samples_per_bin, 0u);
    ASSERT_EQ(tile.left.size(), 3u);
    EXPECT_EQ(tile.left[1].min, 0.3f);
    EXPECT_EQ(tile.left[1].max, 0.3f);
    const auto decoded = decode_tile(encode_tile(tile));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(same_tile(*decoded, tile));
}

// Tiles made as the frames come, in pieces of any size, are compute_tile's bins, bit for bit:
// NaN passed over, the first of a +0 and a -0 kept, a short last bin, a resolution of 0.
TEST(Tiles, StreamMakesTheWholeFramesTiles) {
    StereoFrames frames(10000);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = {std::sin(0.01f * float(i)), 0.5f * std::cos(0.003f * float(i))};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // These 64 frames fill no bin of 64 (they straddle bins 4 and 5), but at 3 per bin they fill
    // bins 100 to 120 entirely. Both the partly and the wholly NaN bin are therefore met.
    for (std::size_t i = 300; i < 300 + 64; ++i)
        frames[i] = {nan, nan};
    // At 3 per bin, frames 699 to 701 share bin 233. Its left min is a zero, and +0 from frame 700
    // comes first; its right max is a zero too, and there -0 comes first. Only a comparison of
    // bits can tell these apart.
    frames[700] = {0.0f, -0.0f};
    frames[701] = {-0.0f, 0.0f};
    const std::uint32_t resolutions[] = {64, 256, 1024, 0, 3};
    struct Case {
        std::size_t frames, piece;
    };
    // The pieces fall on, inside and across bin edges. 9999 frames by 4096 end in a piece of 1807
    // and leave 15 frames in the last bin of 64; 63 frames never fill such a bin; 0 frames means
    // add is never called.
    for (const Case c : {Case{10000, 1}, Case{10000, 100}, Case{10000, 64}, Case{9999, 4096},
                         Case{10000, 10000}, Case{63, 7}, Case{0, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames in pieces of " << c.piece);
        const auto part = std::span<const StereoFrame>(frames).first(c.frames);
        TileStream stream(resolutions);
        for (std::size_t at = 0; at < part.size(); at += c.piece)
            stream.add(part.subspan(at, std::min(c.piece, part.size() - at)));
        EXPECT_EQ(stream.frames(), c.frames);
        const auto tiles = stream.finish();
        // One tile comes back for each resolution, in the order given, even when no frame was
        // added.
        ASSERT_EQ(tiles.size(), std::size(resolutions));
        for (std::size_t r = 0; r < tiles.size(); ++r)
            EXPECT_TRUE(same_tile(tiles[r], compute_tile(part, resolutions[r])))
                << resolutions[r] << " samples per bin";
    }
}

// Bins whose ends are zeros of both signs or sit beside NaN, at every place in a group of four
// frames: the streamed bins are the whole frames' bins bit for bit (the first of equal values
// stays, NaN never enters).
TEST(Tiles, StreamKeepsTheFirstOfEqualEndsAndSkipsNan) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[][2] = {{0.0f, -0.0f}, {-0.0f, 0.0f}, {nan, 0.25f}, {-inf, nan},
                            {inf, -0.0f},  {-0.5f, 0.5f}, {0.5f, -0.5f}};
    // Every two places within eight frames of each other, each pair of odd frames, over a
    // ground that is neither bin's end (so the odd frames make both ends).
    for (std::size_t p1 = 0; p1 < 8; ++p1)
        for (std::size_t p2 = p1 + 1; p2 <= p1 + 8; ++p2)
            for (std::size_t a = 0; a < std::size(odd); ++a)
                for (std::size_t b = 0; b < std::size(odd); ++b) {
                    // Left ground is high and right ground is low, so a zero placed on it becomes
                    // the left min or the right max, where its sign shows. p2 is at most 15, which
                    // keeps both odd frames in the first bin even at 17 frames per bin.
                    StereoFrames frames(40, StereoFrame{0.75f, -0.75f});
                    frames[p1] = {odd[a][0], odd[a][1]};
                    frames[p2] = {odd[b][0], odd[b][1]};
                    // A varied tail, so that the later bins do not hold the ground alone.
                    for (std::size_t i = 30; i < frames.size(); ++i)
                        frames[i] = {0.1f * float(i % 7) - 0.3f, -0.05f * float(i % 5)};
                    // 40 is exactly one bin, 17 and 32 leave short last bins of 6 and 8 frames,
                    // and 64 is more than there are frames.
                    const std::uint32_t resolutions[] = {40, 17, 32, 64};
                    TileStream stream(resolutions);
                    // The cut at 23 falls inside the 17-frame bin that covers 17 to 33 and is no
                    // multiple of four, so a bin and a group of four must both carry over from one
                    // add to the next.
                    stream.add(std::span<const StereoFrame>(frames).first(23));
                    stream.add(std::span<const StereoFrame>(frames).subspan(23));
                    const auto tiles = stream.finish();
                    for (std::size_t r = 0; r < tiles.size(); ++r)
                        ASSERT_TRUE(same_tile(tiles[r], compute_tile(frames, resolutions[r])))
                            << "odd frames " << a << " at " << p1 << " and " << b << " at " << p2
                            << ", " << resolutions[r] << " samples per bin";
                }
}

// Fixes the layout itself, which a round trip could not: an encoder and decoder that changed
// together would still agree. Numbers are little-endian, min precedes max, and the left bins all
// come before the right ones. The channels have different counts here, so swapped counts would
// show.
TEST(Tiles, EncodesTheExactBytes) {
    WaveformTile tile;
    tile.samples_per_bin = 256;
    tile.left = {{-1.0f, 0.5f}};
    tile.right = {{-0.25f, 1.0f}, {kInf, -kInf}};
    const std::vector<std::uint8_t> want = {
        'V',  'M',  'T',  'L',  1,    0,    0,    0,     // signature, version 1, reserved
        0x00, 0x01, 0,    0,                             // samples per bin 256
        1,    0,    0,    0,    2,    0,    0,    0,     // counts 1 and 2
        0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x3F,  // -1.0, 0.5
        0x00, 0x00, 0x80, 0xBE, 0x00, 0x00, 0x80, 0x3F,  // -0.25, 1.0
        0x00, 0x00, 0x80, 0x7F, 0x00, 0x00, 0x80, 0xFF,  // +inf, -inf
    };
    EXPECT_EQ(encode_tile(tile), want);
    EXPECT_EQ(encode_tile(WaveformTile{}).size(), kTileHeaderSize);
}

TEST(Tiles, NanRunsStoreInfinitiesAndReadBackTheSame) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const StereoFrames frames = {{nan, 0.0f}, {nan, 0.0f}};
    const WaveformTile tile = compute_tile(frames, 2);
    ASSERT_EQ(tile.left.size(), 1u);
    // No frame entered the bin, so its ends are inverted: min is +inf and max is -inf. Code that
    // reads bins must expect min above max here.
    EXPECT_EQ(tile.left[0].min, kInf);
    EXPECT_EQ(tile.left[0].max, -kInf);
    auto back = decode_tile(encode_tile(tile));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(same_tile(*back, tile));
    // Stored NaN bit patterns come back unchanged.
    WaveformTile odd;
    // NaN compares unequal to itself under ==, so this expectation needs same_tile to look at the
    // bits, the sign of the NaN included.
    odd.left = {{nan, -nan}};
    auto odd_back = decode_tile(encode_tile(odd));
    ASSERT_TRUE(odd_back.has_value());
    EXPECT_TRUE(same_tile(*odd_back, odd));
    EXPECT_TRUE(compute_peaks_mono({}, 256).empty());
}

// Builds a bare header by patching that of an empty tile: signature at 0, version at 4, left count
// at 12, right count at 16, little-endian. No bins are appended, so the counts may claim more than
// the bytes hold.
std::vector<std::uint8_t> header(const char* magic, std::uint16_t version, std::uint32_t left,
                                 std::uint32_t right) {
    WaveformTile t;
    auto b = encode_tile(t);
    std::memcpy(b.data(), magic, 4);
    b[4] = std::uint8_t(version);
    b[5] = std::uint8_t(version >> 8);
    for (int i = 0; i < 4; ++i) {
        b[12 + i] = std::uint8_t(left >> (8 * i));
        b[16 + i] = std::uint8_t(right >> (8 * i));
    }
    return b;
}

// Pins which error wins when several apply, since callers see only the first. Below 16 bytes the
// header is truncated whatever the signature says; from 16 on, signature and then version are
// judged; only then are the full 20 bytes required, and last the payload.
TEST(Tiles, DecodeErrorsInOrder) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* want;
    };
    auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
        b.resize(n);
        return b;
    };
    // Appends zeroed bins of 8 bytes each, two floats, without touching the counts in the header.
    auto with_bins = [](std::vector<std::uint8_t> b, std::size_t bins) {
        b.resize(b.size() + 8 * bins, 0);
        return b;
    };
    // The payload cases go just short and far short. One bin needs 20 + 8 = 28 bytes, so 27 must
    // fail. A count of 0xFFFFFFFF claims almost 32 GiB and must be refused by comparing it with
    // the few bytes at hand.
    const std::vector<Case> cases = {
        {{}, "tile cache: truncated header"},
        {cut(header("VMTL", 1, 0, 0), 15), "tile cache: truncated header"},
        {cut(header("XMTL", 1, 0, 0), 15), "tile cache: truncated header"},
        {cut(header("VMTL", 1, 0, 0), 16), "tile cache: truncated header"},
        {cut(header("VMTL", 1, 0, 0), 19), "tile cache: truncated header"},
        {cut(header("VMTX", 1, 0, 0), 16), "tile cache: bad magic"},
        {cut(header("vmtl", 1, 0, 0), 19), "tile cache: bad magic"},
        {cut(header("VMTL", 2, 0, 0), 16), "tile cache: unsupported version 2"},
        {header("VMTL", 0, 0, 0), "tile cache: unsupported version 0"},
        {with_bins(header("VMTL", 1, 2, 1), 2), "tile cache: truncated payload"},
        {cut(with_bins(header("VMTL", 1, 1, 0), 1), 27), "tile cache: truncated payload"},
        {with_bins(header("VMTL", 1, 0xFFFFFFFFu, 0), 3), "tile cache: truncated payload"},
        {header("VMTL", 1, 0, 0xFFFFFFFFu), "tile cache: truncated payload"},
    };
    for (const auto& c : cases) {
        auto r = decode_tile(c.bytes);
        ASSERT_FALSE(r.has_value()) << c.want;
        EXPECT_EQ(r.error().kind(), MediaError::Kind::TileCache);
        EXPECT_EQ(r.error().detail(), c.want) << c.bytes.size() << " bytes";
        EXPECT_EQ(r.error().message(), std::string("tile cache error: ") + c.want);
    }
}

// 1000 frames at 64 per bin give 16 bins a channel, so the tile ends after 20 + 2 * 16 * 8 = 276
// bytes. The counts decide where it ends, and the 5 bytes beyond are not an error.
TEST(Tiles, DecodeIgnoresTrailingBytesAndKeepsStoredSamplesPerBin) {
    WaveformTile t = compute_tile(*ramp(1000), 64);
    auto bytes = encode_tile(t);
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
    auto back = decode_tile(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(same_tile(*back, t));
}

// Waits for a job and flattens the outcomes into one result. A lookup that was ready already is an
// error here, so a test that uses this also proves that a job was started. The result is moved
// out, so call it once per lookup.
TileJobResult wait_result(TileLookup& lookup) {
    auto* job = std::get_if<TileJobHandle>(&lookup);
    if (!job) return std::unexpected(std::string("was ready"));
    auto r = job->wait_for(20s);
    // An empty outer value means the time ran out; a failure of the job itself is inside *r and is
    // passed on as it is.
    if (!r) return std::unexpected(std::string("timed out"));
    return std::move(*r);
}

TEST(TileJobs, MissComputesWritesAndThenReadsFromTheCache) {
    // The folder is declared before the workers here and in the tests below, so it is destroyed
    // after them and a job still running keeps its folder.
    testing::TempDir dir;
    TileWorkers workers(2);
    const auto frames = ramp(5000);
    const auto folder = dir / "tiles";  // made by the job
    TileLookup first = workers.get_or_spawn(folder, "abc", frames, 256);
    auto got = wait_result(first);
    ASSERT_TRUE(got.has_value()) << got.error();
    const WaveformTile want = compute_tile(*frames, 256);
    EXPECT_TRUE(same_tile(*got, want));

    // The cache name is the key, the samples per bin and the extension, joined by dots.
    const auto path = folder / "abc.256.vmtl";
    auto on_disk = decode_tile(testing::read_bytes(path));
    ASSERT_TRUE(on_disk.has_value());
    EXPECT_TRUE(same_tile(*on_disk, want));
    // Any other entry would be a temporary file that the job failed to rename or remove.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "abc.256.vmtl") << "left behind";

    TileLookup second = workers.get_or_spawn(folder, "abc", frames, 256);
    ASSERT_TRUE(std::holds_alternative<WaveformTile>(second));
    EXPECT_TRUE(same_tile(std::get<WaveformTile>(second), want));
}

// A job given the tile already made writes and delivers that tile as it is, without computing
// one from the frames (here a tile of other frames, to tell the two apart).
TEST(TileJobs, AMadeTileIsWrittenAsGiven) {
    testing::TempDir dir;
    TileWorkers workers(2);
    const auto frames = ramp(5000);
    // The two are easy to tell apart: 3000 frames at 64 per bin make 47 bins, while the 5000
    // frames handed to the job would make 79.
    const WaveformTile made = compute_tile(*ramp(3000), 64);
    TileLookup job = workers.get_or_spawn(dir / "tiles", "abc", frames, 64, made);
    auto got = wait_result(job);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_TRUE(same_tile(*got, made));
    EXPECT_EQ(testing::read_bytes(dir / "tiles" / "abc.64.vmtl"), encode_tile(made));
}

// The file name alone decides a hit. The file says 7 samples per bin where 64 are asked for, and
// it is still returned unchanged. Threads start only when a job needs one, so a hit leaves the
// count at 0.
TEST(TileJobs, ReadableCacheFileIsReadyWithoutAThreadWhateverItsResolution) {
    testing::TempDir dir;
    WaveformTile stored = compute_tile(*ramp(100), 7);
    ASSERT_TRUE(replace_file(dir / "h.64.vmtl", encode_tile(stored)).has_value());
    TileWorkers workers(2);
    TileLookup lookup = workers.get_or_spawn(dir.path(), "h", ramp(10), 64);
    ASSERT_TRUE(std::holds_alternative<WaveformTile>(lookup));
    EXPECT_EQ(std::get<WaveformTile>(lookup).samples_per_bin, 7u);
    EXPECT_EQ(workers.threads_started(), 0u);
}

TEST(TileJobs, DamagedCacheFileIsReplaced) {
    testing::TempDir dir;
    // Five bytes: the right signature, but far short of a header, so decoding fails and the lookup
    // must become a job instead of a ready tile or an error.
    testing::write_bytes(dir / "h.64.vmtl", "VMTL\x01");
    TileWorkers workers(1);
    const auto frames = ramp(300);
    TileLookup lookup = workers.get_or_spawn(dir.path(), "h", frames, 64);
    ASSERT_TRUE(wait_result(lookup).has_value());
    auto on_disk = decode_tile(testing::read_bytes(dir / "h.64.vmtl"));
    ASSERT_TRUE(on_disk.has_value());
    EXPECT_TRUE(same_tile(*on_disk, compute_tile(*frames, 64)));
}

// A folder cannot be created below a regular file, so the cache write has to fail. The cache is
// only a saving of time: the caller still gets the tile, here 300 frames at 64 per bin, which is 5
// bins.
TEST(TileJobs, UnwritableFolderStillDeliversTheTile) {
    testing::TempDir dir;
    testing::write_bytes(dir / "file", "x");  // a file where the folder should be
    TileWorkers workers(1);
    TileLookup lookup = workers.get_or_spawn(dir / "file" / "tiles", "h", ramp(300), 64);
    auto got = wait_result(lookup);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->left.size(), 5u);
}

TEST(TileJobs, CancelledJobSendsCancelledAndWritesNothing) {
    testing::TempDir dir;
    TileWorkers workers(1);
    // The one worker is busy with a long job while the second is cancelled.
    TileLookup busy = workers.get_or_spawn(dir.path(), "busy", ramp(2'000'000), 256);
    TileLookup lookup = workers.get_or_spawn(dir.path(), "h", ramp(1000), 64);
    auto& job = std::get<TileJobHandle>(lookup);
    job.cancel();
    auto got = job.wait_for(20s);
    // The outer check says that a message came in time, the inner one that it is an error.
    // Cancelling still sends a message, so a waiter is not left hanging.
    ASSERT_TRUE(got.has_value());
    ASSERT_FALSE(got->has_value());
    EXPECT_EQ(got->error(), "cancelled");
    EXPECT_FALSE(std::filesystem::exists(dir / "h.64.vmtl"));
    // The message is taken once.
    EXPECT_FALSE(job.wait_for(0ms).has_value());
    // With the message gone, a wait without a time limit must return an error at once instead of
    // blocking for good.
    EXPECT_EQ(job.wait().error(), "no result");
    // Lets the long job stop early, since destroying the workers joins their thread.
    std::get<TileJobHandle>(busy).cancel();
}

TEST(TileJobs, WorkerCountIsBounded) {
    testing::TempDir dir;
    TileWorkers workers(2);
    const auto frames = ramp(20000);
    std::vector<TileLookup> lookups;
    // Sixteen different keys, so each lookup misses and becomes its own job, queued for at most
    // two threads.
    for (int i = 0; i < 16; ++i)
        lookups.push_back(workers.get_or_spawn(dir.path(), "a" + std::to_string(i), frames, 64));
    for (auto& l : lookups)
        ASSERT_TRUE(wait_result(l).has_value());
    EXPECT_LE(workers.threads_started(), 2u);
    EXPECT_GE(workers.threads_started(), 1u);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::filesystem::exists(dir / ("a" + std::to_string(i) + ".64.vmtl")));
}

// Reads the names of the threads of this process from Linux's /proc, one directory per thread. A
// multiset keeps equal names apart, so they can be counted. A thread that ends during the walk may
// add an empty name, which does not disturb the count of another name.
std::multiset<std::string> thread_names() {
    std::multiset<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        names.insert(name);
    }
    return names;
}

TEST(TileJobs, WorkersAreNamedAndJoined) {
    testing::TempDir dir;
    // Counted first, so the test compares differences and does not depend on threads left from
    // elsewhere in the process.
    const auto before = thread_names().count("velkor-tile-0");
    {
        TileWorkers workers(1);
        TileLookup l = workers.get_or_spawn(dir.path(), "n", ramp(100), 64);
        ASSERT_TRUE(wait_result(l).has_value());
        EXPECT_EQ(thread_names().count("velkor-tile-0"), before + 1);
    }
    // A joined thread can stay listed under /proc/self/task for a moment: the
    // kernel wakes the joiner before it has reaped the task.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (thread_names().count("velkor-tile-0") != before &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(thread_names().count("velkor-tile-0"), before);
}

TEST(TileJobs, ConcurrentJobsForOneTileNeverExposeAHalfWrittenFile) {
    testing::TempDir dir;
    TileWorkers workers(6);
    const auto frames = ramp(100000);  // 1.6 MB file at one frame per bin
    const auto path = dir / "same.1.vmtl";
    std::atomic<bool> done{false};
    std::atomic<int> partial{0}, whole{0};
    // Reads the file over and over while jobs replace it. A file that is absent, as just after a
    // remove, is skipped; one that opens must decode in full. That holds only if a finished file
    // is renamed into place, since writing straight to the path would show short contents.
    std::thread reader([&] {
        while (!done.load()) {
            std::ifstream in(path, std::ios::binary);
            if (!in) continue;
            std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
            if (decode_tile(b).has_value())
                ++whole;
            else
                ++partial;
        }
    });
    for (int round = 0; round < 3; ++round) {
        std::vector<TileLookup> lookups;
        for (int i = 0; i < 6; ++i) {
            // Start every job even when an earlier one already wrote the file.
            std::filesystem::remove(path);
            lookups.push_back(workers.get_or_spawn(dir.path(), "same", frames, 1));
        }
        for (auto& l : lookups) {
            // A job started earlier may write the file between the remove and the lookup, which
            // then returns a ready tile. That is a proper outcome, so only the handles are waited
            // on.
            if (std::holds_alternative<TileJobHandle>(l)) {
                ASSERT_TRUE(wait_result(l).has_value());
            }
        }
    }
    // Must come before the join, because the reader loops until it sees the flag. The count of
    // partial reads is final once the thread has ended.
    done = true;
    reader.join();
    EXPECT_EQ(partial.load(), 0);
    auto final_tile = decode_tile(testing::read_bytes(path));
    ASSERT_TRUE(final_tile.has_value());
    EXPECT_TRUE(same_tile(*final_tile, compute_tile(*frames, 1)));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "same.1.vmtl") << "left behind";
}

// A fine tile of a long file is written in many chunks; the file holds every bin once, in order.
TEST(Tiles, AFileWrittenInChunksHoldsTheWholeTile) {
    testing::TempDir dir;
    WaveformTile tile;
    tile.samples_per_bin = 64;
    // Each left bin has its own values, so a chunk lost, repeated or out of place changes the
    // bytes. The unequal counts, 20001 and 3, also put the change from left to right away from the
    // middle of the file.
    for (int i = 0; i < 20001; ++i)
        tile.left.push_back({-static_cast<float>(i), static_cast<float>(i) + 0.5f});
    for (int i = 0; i < 3; ++i)
        tile.right.push_back({static_cast<float>(-i) - 0.25f, static_cast<float>(i)});
    const auto path = dir / "t.64.vmtl";
    ASSERT_TRUE(write_tile_file(path, tile).has_value());
    const auto bytes = testing::read_bytes(path);
    EXPECT_EQ(bytes.size(), kTileHeaderSize + 8 * (20001 + 3));
    EXPECT_EQ(bytes, encode_tile(tile));
    const auto back = decode_tile(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(same_tile(*back, tile));
    // Writing a tile file does not create the folder; in the job tests above it is the job that
    // does so.
    EXPECT_FALSE(write_tile_file(dir / "missing" / "t.64.vmtl", tile).has_value());
}

// Two writers of one file need different temporary names, or they would write into each other. The
// name must lie in the same folder because a rename cannot cross file systems. rfind with position
// 0 tests for a prefix.
TEST(FileReplace, TemporaryNamesAreOwnAndBesideTheFile) {
    const std::filesystem::path p = "/some/folder/x.256.vmtl";
    const auto a = temporary_path_for(p), b = temporary_path_for(p);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), p.parent_path());
    EXPECT_EQ(a.filename().string().rfind("x.256.vmtl.", 0), 0u);
}

TEST(FileReplace, ReplacesContentAndFailsCleanly) {
    testing::TempDir dir;
    // The second content is shorter, so a leftover third byte would show that the old file was
    // written over in place rather than replaced.
    const std::vector<std::uint8_t> one = {1, 2, 3}, two = {9, 8};
    ASSERT_TRUE(replace_file(dir / "f.bin", one).has_value());
    ASSERT_TRUE(replace_file(dir / "f.bin", two).has_value());
    EXPECT_EQ(testing::read_bytes(dir / "f.bin"), two);
    auto bad = replace_file(dir / "missing" / "f.bin", one);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind(), MediaError::Kind::Io);
    // Only the start of the message is compared, because the temporary name that follows "f.bin."
    // differs from call to call.
    EXPECT_EQ(bad.error().detail().rfind("create " + (dir / "missing").string() + "/f.bin.", 0),
              0u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // Just f.bin is left: neither the two replacements nor the failed one may leave a temporary
    // file or make the missing folder.
    EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace velkor::media
