#pragma once
// Waveform reads: the peaks of one clip's audio at a zoom level, a window of
// bins at a time, from the decoded audio in memory; and the generation of an
// asset's tile cache files at the three fixed resolutions.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/media/tiles.hpp"
#include "velkor/render/frame.hpp"

namespace velkor::agent_surface {

inline constexpr std::uint32_t kMaxZoomShift = 16;
inline constexpr std::uint64_t kMaxWaveformBins = 2048;
// Resolutions of the tile files, in the order they are made.
inline constexpr std::uint32_t kTileResolutions[] = {64, 256, 1024};
inline constexpr std::chrono::milliseconds kTileWait{10000};

// 256 << min(zoom, 16).
std::uint64_t samples_per_bin_for(std::uint32_t zoom) noexcept;

// The tiles JSON of one clip, or the offline form when its asset is not in the
// cache; "unknown_clip" when no clip has the id.
std::expected<nlohmann::json, StudioError> waveform_json(
    const timeline_core::Project& project, const AssetCache& asset_cache, std::string_view clip_id,
    std::uint32_t zoom, std::uint64_t start_bin, std::uint64_t max_bins);

std::expected<nlohmann::json, StudioError> waveform(const StudioHost& host,
                                                    std::string_view clip_id, std::uint32_t zoom,
                                                    std::uint64_t start_bin,
                                                    std::uint64_t max_bins);

// Looks a tile up in the cache or starts its job (the media library's
// get_or_spawn); a seam for tests.
using TileLookupFn =
    std::function<media::TileLookup(const std::filesystem::path& dir, std::string_view name,
                                    media::SharedFrames frames, std::uint32_t samples_per_bin)>;

// Makes sure the tile files of `name` exist at 64, 256 and 1024 samples per
// bin in the package's "tiles" folder, the three jobs side by side, waiting up to `wait` for
// each.
// True only when all three tiles were delivered; a job that answers with an
// error text ("cancelled", a failed start) or not in time counts as not ready.
// Without a package folder: false, nothing computed.
bool generate_tiles_at(const std::optional<std::filesystem::path>& package_dir,
                       std::string_view name, std::span<const render::Frame2> frames);
bool generate_tiles_at(const std::optional<std::filesystem::path>& package_dir,
                       std::string_view name, std::span<const render::Frame2> frames,
                       const TileLookupFn& lookup, std::chrono::milliseconds wait);
// The same over frames the jobs share with the caller instead of a copy of them.
bool generate_tiles_at(const std::optional<std::filesystem::path>& package_dir,
                       std::string_view name, media::SharedFrames frames);
bool generate_tiles_at(const std::optional<std::filesystem::path>& package_dir,
                       std::string_view name, media::SharedFrames frames,
                       const TileLookupFn& lookup, std::chrono::milliseconds wait);

// A tile job one step started: the file it writes and its handle, so that a
// step refused afterwards can stop it and take the file back.
struct StartedTile {
    std::filesystem::path file;
    media::TileJobHandle job;
};
// `generate_tiles_at` over shared frames, noting the jobs it started. `made`: the tiles already
// made from the frames, one per resolution in kTileResolutions' order, or none.
bool generate_tiles_at(const std::optional<std::filesystem::path>& package_dir,
                       std::string_view name, media::SharedFrames frames,
                       std::vector<StartedTile>& started,
                       std::vector<media::WaveformTile> made = {});

// The same in two steps, so that other work runs beside the tile jobs: start_tiles_at starts (or
// finds) every resolution's tile and notes the jobs it started; wait_for_tiles then gives what
// generate_tiles_at gives.
using PendingTiles = std::vector<media::TileLookup>;
PendingTiles start_tiles_at(const std::optional<std::filesystem::path>& package_dir,
                            std::string_view name, media::SharedFrames frames,
                            std::vector<StartedTile>& started,
                            std::vector<media::WaveformTile> made = {});
bool wait_for_tiles(PendingTiles& pending);

}  // namespace velkor::agent_surface
