/*
 * Checks two paths: the JSON waveform answer worked out from audio held in memory, and the tile
 * files that generate_tiles_at writes below a package directory. The waveform tests query a
 * WaveRig, whose clip and cache entry share one hash, and look at bin counts, windows, odd samples
 * and the offline form. The generation tests hand in their own lookup function, so that they can
 * count lookups, cancel jobs or hold them up behind a long job on a single worker. Each generation
 * test that has a package directory gets it from a TileDir, which removes it again.
 */
#include "velkor/agent_surface/host/tile_queries.hpp"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>
#include <unistd.h>

#include "read_fixtures.hpp"

namespace {

using namespace velkor::agent_surface;
namespace tc = velkor::timeline_core;
namespace render = velkor::render;
namespace media = velkor::media;
using nlohmann::json;

// Joins the clip to its samples: the clip is built with this string and the cache is keyed by it,
// so a query finds audio only while both sides use the same value.
const std::string kTileHash(64, 'd');

// A project with one audio clip over kHash (its frame window set directly)
// and one MIDI clip; the asset's frame k holds (k / 10000, -k / 20000).
struct WaveRig {
    tc::Project project = test::project();
    AssetCache cache;

    // A length of 0 stands for the full asset length, not for what remains after the offset, so
    // this rig cannot build an empty clip. Tests that set an offset give the length as well.
    explicit WaveRig(std::size_t frames, std::uint64_t offset = 0, std::uint64_t length = 0) {
        project.tracks.push_back(tc::Track::create("t1", "Audio"));
        auto clip = test::audio_clip("c1", kTileHash);
        clip.offset_frames = offset;
        clip.len_frames = length == 0 ? frames : length;
        project.tracks[0].clips.push_back(clip);
        project.tracks[0].clips.push_back(test::midi_clip("m1", 9600));
        std::vector<render::Frame2> data(frames);
        for (std::size_t k = 0; k < frames; ++k) {
            data[k] = {static_cast<float>(k) / 10000.0f, -static_cast<float>(k) / 20000.0f};
        }
        cache[kTileHash] = render::AudioBuf::from_samples(std::move(data), "mem");
    }

    json query(std::uint32_t zoom, std::uint64_t start, std::uint64_t max) const {
        // value() throws when the query fails, which ends the test at once. Tests of the error
        // result therefore call waveform_json directly.
        return waveform_json(project, cache, "c1", zoom, start, max).value();
    }
};

// The bin size is 256 shifted left by the zoom, with the zoom held at 16: 256 * 2^15 = 8388608 and
// 256 * 2^16 = 16777216. UINT32_MAX guards the clamp, since shifting a 64-bit value by that much
// would be undefined.
TEST(Waveform, SamplesPerBinFollowsZoomUpToSixteen) {
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> cases{
        {0, 256}, {1, 512}, {15, 8388608}, {16, 16777216}, {40, 16777216}, {UINT32_MAX, 16777216}};
    for (auto [zoom, spb] : cases)
        EXPECT_EQ(samples_per_bin_for(zoom), spb) << zoom;
    WaveRig rig(1000);
    const auto j = rig.query(40, 0, 10);
    // The answer repeats the zoom as it was asked for, while samplesPerBin shows the clamped one.
    EXPECT_EQ(j["zoom"], 40);
    EXPECT_EQ(j["samplesPerBin"], 16777216);
    EXPECT_EQ(j["totalBins"], 1);
}

TEST(Waveform, ThousandFramesGiveFourBinsTheLastShort) {
    WaveRig rig(1000);
    const auto j = rig.query(0, 0, 2048);
    EXPECT_EQ(j["totalBins"], 4);
    EXPECT_EQ(j["startBin"], 0);
    // Stops the test before the indexing below: j is const, and reading a missing element of a
    // const json array is undefined rather than null.
    ASSERT_EQ(j["peaks"].size(), 4u);
    // The left channel dominates: the largest frame of each bin.
    EXPECT_EQ(j["peaks"][0], static_cast<double>(255.0f / 10000.0f));
    // Bin 3 starts at frame 3 * 256 = 768 and holds only the 232 frames up to 999. The division is
    // done in float and then widened, as for the stored sample; a double division would give a
    // slightly different number.
    EXPECT_EQ(j["peaks"][3], static_cast<double>(999.0f / 10000.0f));
    EXPECT_EQ(j["clipId"], "c1");
    EXPECT_FALSE(j.contains("offline"));
}

TEST(Waveform, WindowStartsAtTheClipOffset) {
    // The clip covers frames 500 to 799, and bins are counted from the clip start, not the asset
    // start: bin 0 is 500 to 755, bin 1 is 756 to 799. Starting at bin 1 leaves one peak, from
    // frame 799.
    WaveRig rig(1000, 500, 300);
    const auto j = rig.query(0, 1, 5);
    EXPECT_EQ(j["totalBins"], 2);  // 300 frames
    ASSERT_EQ(j["peaks"].size(), 1u);
    EXPECT_EQ(j["peaks"][0], static_cast<double>(799.0f / 10000.0f));
}

TEST(Waveform, BinWindowAndCap) {
    // Exactly 3000 full bins at zoom 0. In the cases below a maximum of 0 is raised to 1, one of
    // 5000 is cut to 2048, and a start past the end is pulled back to 3000, where no peaks are
    // left.
    WaveRig rig(256 * 3000);
    struct Case {
        std::uint64_t start, max, want_start, want_peaks;
    };
    const std::vector<Case> cases{
        {0, 0, 0, 1},        {0, 5000, 0, 2048},   {2999, 10, 2999, 1},
        {3000, 10, 3000, 0}, {99999, 10, 3000, 0}, {100, 2048, 100, 2048},
    };
    for (const auto& c : cases) {
        const auto j = rig.query(0, c.start, c.max);
        EXPECT_EQ(j["totalBins"], 3000);
        EXPECT_EQ(j["startBin"], c.want_start) << c.start;
        EXPECT_EQ(j["peaks"].size(), c.want_peaks) << c.start << " " << c.max;
    }
}

TEST(Waveform, OffsetBeyondTheAssetGivesNoBins) {
    // The offset lies past all 1000 frames, so the length of 100 yields nothing, and the requested
    // start bin 3 is pulled back to 0.
    WaveRig rig(1000, 5000, 100);
    const auto j = rig.query(0, 3, 10);
    EXPECT_EQ(j["totalBins"], 0);
    EXPECT_EQ(j["startBin"], 0);
    EXPECT_EQ(j["peaks"], json::array());
}

TEST(Waveform, NanIsPassedOverAndInfinityIsNull) {
    WaveRig rig(512);
    // Works on a copy of the samples and then replaces the cache entry with a new buffer built
    // from them.
    auto frames = rig.cache[kTileHash]->frames;
    for (int k = 0; k < 256; ++k)
        frames[k] = {std::nanf(""), std::nanf("")};
    // Frame 300 falls in bin 1 (256 to 511). The infinity is negative and sits in the right
    // channel, so the peak must take magnitudes over both channels; JSON has no infinity, hence
    // null.
    frames[300] = {0.0f, -std::numeric_limits<float>::infinity()};
    rig.cache[kTileHash] = render::AudioBuf::from_samples(std::move(frames), "mem");
    const auto j = rig.query(0, 0, 10);
    EXPECT_EQ(j["peaks"][0], 0.0);
    EXPECT_TRUE(j["peaks"][1].is_null());
}

TEST(Waveform, OfflineFormAndUnknownClip) {
    WaveRig rig(100);
    // A clip without audio and an audio clip whose hash is not in the cache both succeed with the
    // same three-key form. Only an id that the project does not hold is an error.
    const auto midi = waveform_json(rig.project, rig.cache, "m1", 0, 0, 10).value();
    EXPECT_EQ(midi, (json{{"clipId", "m1"}, {"offline", true}, {"peaks", json::array()}}));
    const auto missing = waveform_json(rig.project, {}, "c1", 0, 0, 10).value();
    EXPECT_EQ(missing.size(), 3u);
    EXPECT_TRUE(missing["offline"].get<bool>());

    const auto err = waveform_json(rig.project, rig.cache, "nope", 0, 0, 10);
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().code(), "unknown_clip");
    EXPECT_EQ(err.error().message(), "unknown clip: nope");
}

// Owns a scratch directory for one test. The tag keeps tests apart and the process id keeps
// concurrent runs apart; the constructor clears leftovers because an earlier run may have had the
// same id.
struct TileDir {
    std::filesystem::path path;
    explicit TileDir(const std::string& tag)
        : path(std::filesystem::temp_directory_path() /
               ("velkor_tiles_" + tag + "_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TileDir() { std::filesystem::remove_all(path); }
};

std::vector<render::Frame2> tile_ramp(std::size_t n) {
    std::vector<render::Frame2> out(n);
    for (std::size_t k = 0; k < n; ++k)
        out[k] = {static_cast<float>(k % 100) / 100.0f, 0.0f};
    return out;
}

TEST(TileGeneration, NoPackageComputesNothing) {
    int lookups = 0;
    const TileLookupFn counting = [&](const std::filesystem::path& d, std::string_view n,
                                      media::SharedFrames f, std::uint32_t spb) {
        // Counts and then forwards to the real lookup, so a call that did slip through would still
        // behave normally and show up in the count.
        ++lookups;
        return media::get_or_spawn(d, n, std::move(f), spb);
    };
    const auto frames = tile_ramp(100);
    EXPECT_FALSE(generate_tiles_at(std::nullopt, "h", frames, counting, kTileWait));
    EXPECT_EQ(lookups, 0);
}

TEST(TileGeneration, WritesTheThreeResolutionsThenFindsThemCached) {
    TileDir dir("gen");
    const auto frames = tile_ramp(5000);
    EXPECT_TRUE(generate_tiles_at(dir.path, "abc", frames));
    for (std::uint32_t spb : kTileResolutions) {
        const auto file = dir.path / "tiles" / media::tile_file_name("abc", spb);
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
    }
    // All three present: every lookup is Ready, no job is started.
    media::TileWorkers workers(1);
    const TileLookupFn lookup = [&](const std::filesystem::path& d, std::string_view n,
                                    media::SharedFrames f, std::uint32_t spb) {
        return workers.get_or_spawn(d, n, std::move(f), spb);
    };
    EXPECT_TRUE(generate_tiles_at(dir.path, "abc", frames, lookup, kTileWait));
    EXPECT_EQ(workers.threads_started(), 0u);
}

TEST(TileGeneration, AWorkerErrorTextIsNotAReadyTile) {
    // Declared before the worker pool, so it is destroyed after it and the directory outlasts the
    // pool.
    TileDir dir("cancel");
    const auto frames = tile_ramp(2000);
    media::TileWorkers workers(1);
    std::vector<media::TileJobHandle> blockers;
    // Each job is queued behind a long one on the single worker and cancelled
    // before it can start, so the job's one message is the text "cancelled".
    const TileLookupFn cancelled = [&](const std::filesystem::path& d, std::string_view n,
                                       media::SharedFrames f, std::uint32_t spb) {
        auto big =
            std::make_shared<const media::StereoFrames>(1 << 22, media::StereoFrame{0.5f, 0.5f});
        // Each blocker gets its own name (big0, big1, ...), so a later one cannot match the tile
        // of an earlier one. Its separate directory keeps it out of the file check at the end.
        auto blocker =
            workers.get_or_spawn(d / "blocker", "big" + std::to_string(blockers.size()), big, 4096);
        blockers.push_back(std::get<media::TileJobHandle>(std::move(blocker)));
        auto found = workers.get_or_spawn(d, n, std::move(f), spb);
        // std::get throws if the lookup found a finished tile instead of starting a job, so the
        // test cannot pass without a job to cancel.
        std::get<media::TileJobHandle>(found).cancel();
        return found;
    };
    EXPECT_FALSE(generate_tiles_at(dir.path, "abc", frames, cancelled, kTileWait));
    for (std::uint32_t spb : kTileResolutions) {
        EXPECT_FALSE(
            std::filesystem::exists(dir.path / "tiles" / media::tile_file_name("abc", spb)));
    }
}

TEST(TileGeneration, AJobThatGivesNoMessageInTimeIsNotReady) {
    TileDir dir("slow");
    const auto frames = tile_ramp(2000);
    media::TileWorkers workers(1);
    std::vector<media::TileJobHandle> blockers;
    const TileLookupFn slow = [&](const std::filesystem::path& d, std::string_view n,
                                  media::SharedFrames f, std::uint32_t spb) {
        auto big =
            std::make_shared<const media::StereoFrames>(1 << 23, media::StereoFrame{0.5f, 0.5f});
        auto blocker =
            workers.get_or_spawn(d / "blocker", "big" + std::to_string(blockers.size()), big, 4096);
        blockers.push_back(std::get<media::TileJobHandle>(std::move(blocker)));
        return workers.get_or_spawn(d, n, std::move(f), spb);
    };
    // With a wait of 0 ms the outcome rests on the queue: every job stands behind a blocker of
    // 2^23 frames on the one worker, so its message is not there when it is asked for.
    EXPECT_FALSE(generate_tiles_at(dir.path, "abc", frames, slow, std::chrono::milliseconds(0)));
}

}  // namespace
