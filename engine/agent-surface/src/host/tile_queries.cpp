/*
 * Answers waveform queries with peaks computed from the decoded frames in the asset cache, and has
 * waveform tiles made in a package's `tiles` folder. The two halves are independent: the query
 * never looks at the tiles. On the tile side, the overloads of generate_tiles_at lead to
 * start_all, which asks for every resolution at once, and then to wait_all, which reports whether
 * all of them arrived. Callers with other work to do in between use start_tiles_at and
 * wait_for_tiles as separate steps. A missing package folder gives an empty list of pending tiles,
 * which counts as not ready.
 */
#include "velkor/agent_surface/host/tile_queries.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>
#include <vector>

namespace velkor::agent_surface {

namespace tc = velkor::timeline_core;
using nlohmann::json;

// Each zoom step doubles the bin: 256 frames at zoom 0, 512 at zoom 1. The cap also keeps the
// shift count in range, since shifting by 64 or more is undefined.
std::uint64_t samples_per_bin_for(std::uint32_t zoom) noexcept {
    return std::uint64_t{256} << std::min(zoom, kMaxZoomShift);
}

// Bins are counted from the start of the clip, not of its source. An unknown clip is an error, but
// a clip whose asset is absent from the cache is a normal answer marked `offline` with no peaks.
std::expected<json, StudioError> waveform_json(const tc::Project& project,
                                               const AssetCache& asset_cache,
                                               std::string_view clip_id, std::uint32_t zoom,
                                               std::uint64_t start_bin, std::uint64_t max_bins) {
    const auto pos = project.find_clip(clip_id);
    if (!pos) {
        return std::unexpected(
            StudioError(tc::CommandError(tc::CommandErrorKind::UnknownClip, std::string(clip_id))));
    }
    const tc::Clip& clip = project.tracks[pos->first].clips[pos->second];
    const auto asset = asset_cache.find(clip.source_id);
    if (asset == asset_cache.end() || !asset->second) {
        return json{{"clipId", clip_id}, {"offline", true}, {"peaks", json::array()}};
    }
    const auto& frames = asset->second->frames;
    const std::uint64_t total = frames.size();
    // An offset past the end of the source is pulled back to the end, which leaves an empty
    // window, 0 bins and an empty peak list.
    const std::uint64_t lo = std::min(clip.offset_frames, total);
    std::uint64_t end = 0;
    // A sum past 64 bits counts as the largest value, so it is cut to the source length below
    // instead of wrapping to a small end.
    if (__builtin_add_overflow(clip.offset_frames, clip.len_frames, &end)) {
        end = std::numeric_limits<std::uint64_t>::max();
    }
    const std::uint64_t hi = std::min(end, total);
    const std::uint64_t window = hi > lo ? hi - lo : 0;

    const std::uint64_t spb = samples_per_bin_for(zoom);
    // Rounds up without an addition that could overflow. A window of 1000 frames at 256 per bin
    // gives 3 full bins and a remainder, so 4; the last covers frames 768 to 999.
    const std::uint64_t total_bins = window / spb + (window % spb != 0 ? 1 : 0);
    // Clamped so that `total_bins - first` cannot go below zero; a start past the end returns no
    // peaks, and `startBin` in the reply is the clamped value.
    const std::uint64_t first = std::min(start_bin, total_bins);
    // A request for 0 bins is treated as a request for 1.
    const std::uint64_t limit = max_bins == 0 ? 1 : std::min(max_bins, kMaxWaveformBins);
    const std::uint64_t count = std::min(total_bins - first, limit);

    json peaks = json::array();
    for (std::uint64_t b = first; b < first + count; ++b) {
        const std::uint64_t from = lo + b * spb;
        const std::uint64_t to = lo + std::min((b + 1) * spb, window);
        float peak = 0.0f;
        for (std::uint64_t f = from; f < to; ++f) {
            // NaN compares false and is passed over.
            const float l = std::fabs(frames[f][0]);
            const float r = std::fabs(frames[f][1]);
            if (l > peak) peak = l;
            if (r > peak) peak = r;
        }
        // JSON has no infinity, so a bin with an infinite sample is sent as null.
        peaks.push_back(std::isfinite(peak) ? json(static_cast<double>(peak)) : json(nullptr));
    }
    return json{{"clipId", clip_id},       {"zoom", zoom},
                {"samplesPerBin", spb},    {"startBin", first},
                {"totalBins", total_bins}, {"peaks", std::move(peaks)}};
}

std::expected<json, StudioError> waveform(const StudioHost& host, std::string_view clip_id,
                                          std::uint32_t zoom, std::uint64_t start_bin,
                                          std::uint64_t max_bins) {
    return waveform_json(host.session.project(), host.asset_cache, clip_id, zoom, start_bin,
                         max_bins);
}

namespace {

media::TileLookup shared_lookup(const std::filesystem::path& dir, std::string_view name,
                                media::SharedFrames frames, std::uint32_t samples_per_bin) {
    return media::get_or_spawn(dir, name, std::move(frames), samples_per_bin);
}

}  // namespace

bool generate_tiles_at(const std::optional<std::filesystem::path>& package_dir,
                       std::string_view name, std::span<const render::Frame2> frames) {
    return generate_tiles_at(package_dir, name, frames, shared_lookup, kTileWait);
}

// The frames are copied into shared ownership because a job can outlast the wait, and this call,
// while the span's memory belongs to the caller. Without a package folder it returns before paying
// for the copy.
bool generate_tiles_at(const std::optional<std::filesystem::path>& package_dir,
                       std::string_view name, std::span<const render::Frame2> frames,
                       const TileLookupFn& lookup, std::chrono::milliseconds wait) {
    if (!package_dir) return false;
    return generate_tiles_at(
        package_dir, name,
        std::make_shared<const media::StereoFrames>(frames.begin(), frames.end()), lookup, wait);
}

bool generate_tiles_at(const std::optional<std::filesystem::path>& package_dir,
                       std::string_view name, media::SharedFrames frames) {
    return generate_tiles_at(package_dir, name, std::move(frames), shared_lookup, kTileWait);
}

namespace {

PendingTiles start_all(const std::optional<std::filesystem::path>& package_dir,
                       std::string_view name, media::SharedFrames frames,
                       const TileLookupFn& lookup) {
    PendingTiles found;
    if (!package_dir) return found;
    const auto dir = *package_dir / "tiles";
    // Every resolution's job is started before any is waited for, so that they run side by side.
    found.reserve(std::size(kTileResolutions));
    // `frames` is passed on without a move, as each resolution's job needs it.
    for (const std::uint32_t spb : kTileResolutions)
        found.push_back(lookup(dir, name, frames, spb));
    return found;
}

// The wait applies to each job in turn, not to the whole list: with three unfinished jobs and 500
// ms, the call can take up to 1.5 s. A failure does not end the loop, so the other jobs still get
// their time.
bool wait_all(PendingTiles& found, std::chrono::milliseconds wait) {
    if (found.empty()) return false;  // no package folder
    bool all_ready = true;
    for (auto& one : found) {
        if (std::holds_alternative<media::WaveformTile>(one)) continue;
        auto& job = std::get<media::TileJobHandle>(one);
        // Only a delivered tile is ready: an error text means no tile was made.
        const auto message = job.wait_for(wait);
        // An empty `message` means the wait ran out; a filled one can still hold an error.
        if (!message || !message->has_value()) all_ready = false;
        // The handle goes when `found` does; the job is never cancelled.
    }
    return all_ready;
}

}  // namespace

bool generate_tiles_at(const std::optional<std::filesystem::path>& package_dir,
                       std::string_view name, media::SharedFrames frames,
                       const TileLookupFn& lookup, std::chrono::milliseconds wait) {
    PendingTiles found = start_all(package_dir, name, std::move(frames), lookup);
    return wait_all(found, wait);
}

// Adds to `started` the file path and handle of each resolution that came back as a job; tiles
// that were ready at once are not listed. `made` holds tiles the caller has already computed,
// which are handed over so the lookup can use them.
PendingTiles start_tiles_at(const std::optional<std::filesystem::path>& package_dir,
                            std::string_view name, media::SharedFrames frames,
                            std::vector<StartedTile>& started,
                            std::vector<media::WaveformTile> made) {
    // Holds references to the caller's list and this function's parameter, which is sound because
    // start_all calls it only before returning.
    const TileLookupFn noting = [&started, &made](const std::filesystem::path& dir,
                                                  std::string_view n, media::SharedFrames f,
                                                  std::uint32_t spb) {
        std::optional<media::WaveformTile> ready;
        // Tiles are matched by resolution and moved out; a resolution without a match passes an
        // empty optional.
        for (auto& tile : made)
            if (tile.samples_per_bin == spb) ready = std::move(tile);
        media::TileLookup found = media::get_or_spawn(dir, n, std::move(f), spb, std::move(ready));
        if (auto* job = std::get_if<media::TileJobHandle>(&found))
            started.push_back({dir / media::tile_file_name(n, spb), *job});
        return found;
    };
    return start_all(package_dir, name, std::move(frames), noting);
}

bool wait_for_tiles(PendingTiles& pending) {
    return wait_all(pending, kTileWait);
}

bool generate_tiles_at(const std::optional<std::filesystem::path>& package_dir,
                       std::string_view name, media::SharedFrames frames,
                       std::vector<StartedTile>& started, std::vector<media::WaveformTile> made) {
    PendingTiles pending =
        start_tiles_at(package_dir, name, std::move(frames), started, std::move(made));
    return wait_for_tiles(pending);
}

}  // namespace velkor::agent_surface
