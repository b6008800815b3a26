#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "velkor/media/audio.hpp"
#include "velkor/media/error.hpp"

namespace velkor::media {

// Lowest and highest sample of one run of frames.
struct PeakBin {
    float min;
    float max;
};

struct WaveformTile {
    std::vector<PeakBin> left;
    std::vector<PeakBin> right;
    std::uint32_t samples_per_bin = 0;
};

// Compares bins by bit pattern, so NaN and infinite bins compare equal to themselves.
bool same_tile(const WaveformTile& a, const WaveformTile& b);

// Bins of n = max(samples_per_bin, 1) samples each (the last may be shorter). NaN samples change
// nothing, so an all-NaN run gives (+infinity, -infinity).
std::vector<PeakBin> compute_peaks_mono(std::span<const float> samples,
                                        std::size_t samples_per_bin);

// Both channels' bins; the tile records samples_per_bin as given (0 stays 0).
WaveformTile compute_tile(std::span<const StereoFrame> frames, std::uint32_t samples_per_bin);

// The tiles of several resolutions of frames handed over piece by piece, made in one pass as
// they come: compute_tile's bins for all of them at once, bit for bit.
class TileStream {
  public:
    explicit TileStream(std::span<const std::uint32_t> samples_per_bin);
    void add(std::span<const StereoFrame> frames);
    std::uint64_t frames() const noexcept { return count_; }
    // The tiles, in the order of the resolutions given. Once only.
    std::vector<WaveformTile> finish();

  private:
    struct Open {
        WaveformTile tile;
        std::size_t n = 1;        // samples in a bin
        std::size_t filled = 0;   // samples in the bin being made
        PeakBin left, right;      // the bin being made
    };
    std::vector<Open> open_;
    std::uint64_t count_ = 0;
};

// The ".vmtl" file: "VMTL", u16 version 1, u16 0, u32 samples per bin, u32 left count, u32 right
// count, then left bins and right bins as (f32 min, f32 max), all little-endian.
inline constexpr std::uint16_t kTileFileVersion = 1;
inline constexpr std::size_t kTileHeaderSize = 20;
std::vector<std::uint8_t> encode_tile(const WaveformTile& tile);
// Replaces the file at `path` with encode_tile's bytes, written a chunk at a time.
std::expected<void, MediaError> write_tile_file(const std::filesystem::path& path,
                                                const WaveformTile& tile);
std::expected<WaveformTile, MediaError> decode_tile(std::span<const std::uint8_t> bytes);

// "{name}.{samples_per_bin}.vmtl".
std::string tile_file_name(std::string_view name, std::uint32_t samples_per_bin);

// A job's one message: the tile, or an error text ("cancelled", "failed to spawn thread").
using TileJobResult = std::expected<WaveformTile, std::string>;

// The caller's side of one tile job. Dropping it neither cancels nor waits for the job.
class TileJobHandle {
  public:
    struct State;
    explicit TileJobHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Asks the job to stop; it takes effect before the peaks are computed or before the file is
    // written, and the job then delivers "cancelled".
    void cancel();
    // Waits for the job's message for at most `timeout`. Empty when none came in time, or when
    // the message was already taken.
    std::optional<TileJobResult> wait_for(std::chrono::milliseconds timeout);
    // Waits as long as it takes. After the message was taken: the error "no result".
    TileJobResult wait();

  private:
    std::shared_ptr<State> state_;
};

// Ready: the tile read from the cache file. Pending: a job computes and writes it.
using TileLookup = std::variant<WaveformTile, TileJobHandle>;

// Runs tile jobs on a bounded set of named worker threads ("velkor-tile-N"), started as jobs
// come in and joined when the object is destroyed. Jobs beyond the bound wait in a queue; jobs
// still queued at destruction deliver "cancelled". Each job writes its file under a temporary
// name of its own and renames it into place, so concurrent jobs for one tile never expose a
// half-written file.
class TileWorkers {
  public:
    explicit TileWorkers(std::size_t max_workers = default_worker_count());
    ~TileWorkers();
    TileWorkers(const TileWorkers&) = delete;
    TileWorkers& operator=(const TileWorkers&) = delete;

    // Reads "{dir}/{name}.{samples_per_bin}.vmtl"; when it reads and decodes, Ready with it
    // (samples per bin as stored). Otherwise a job computes the tile from the frames, writes the
    // file (file system errors are ignored) and delivers the tile. Never fails.
    TileLookup get_or_spawn(const std::filesystem::path& dir, std::string_view name,
                            SharedFrames frames, std::uint32_t samples_per_bin);
    // The same for a tile already made from the frames (by a TileStream): the job only writes it.
    TileLookup get_or_spawn(const std::filesystem::path& dir, std::string_view name,
                            SharedFrames frames, std::uint32_t samples_per_bin,
                            std::optional<WaveformTile> made);

    std::size_t max_workers() const { return max_workers_; }
    // Worker threads started so far (never more than max_workers()).
    std::size_t threads_started() const;

    static std::size_t default_worker_count();
    // The process-wide set used by the free get_or_spawn.
    static TileWorkers& shared();

  private:
    struct Job {
        std::shared_ptr<TileJobHandle::State> state;
        std::filesystem::path path;
        SharedFrames frames;
        std::uint32_t samples_per_bin = 0;
        std::optional<WaveformTile> made;  // the tile, when it needs no computing
    };
    void worker_loop(std::size_t index);
    static void run_job(Job& job);

    std::size_t max_workers_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// TileWorkers::shared().get_or_spawn(...).
TileLookup get_or_spawn(const std::filesystem::path& dir, std::string_view name,
                        SharedFrames frames, std::uint32_t samples_per_bin,
                        std::optional<WaveformTile> made = std::nullopt);

}  // namespace velkor::media
