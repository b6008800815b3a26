#pragma once
// Audio import: a file is read once, hashed, decoded from those bytes to
// stereo at the project rate, stored in the package under its content hash,
// given waveform tiles and placed as one clip in a transaction of four
// commands (txn.begin, import.audio, clip.place, txn.commit).
//
// The slow half (read, hash, decode, analysis, asset file, tiles) needs no
// host: `prepare_asset` runs it without the host lock, and only the landing
// and the commands take the lock (see the HostCell overloads).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/host/file_access.hpp"
#include "velkor/agent_surface/host/tile_queries.hpp"
#include "velkor/render/audio_buf.hpp"
#include "velkor/timeline_core/journal.hpp"
#include "velkor/timeline_core/model.hpp"

namespace velkor::render {
class WavF32Stream;
}

namespace velkor::agent_surface {

class StudioHost;
class HostCell;

struct AssetIngest {
    std::string hash;
    std::string source_path;  // as the caller passed it
    std::uint64_t frames = 0;
    bool tiles_ready = false;
};

struct ImportOutcome {
    std::optional<double> measured_bpm;
    std::optional<double> loudness_lufs;
    std::string clip_id;
    std::string track_id;
    std::string asset_hash;
    std::uint64_t start_ticks = 0;
    std::uint64_t length_ticks = 0;
    std::uint64_t seq = 0;
    bool tiles_ready = false;

    nlohmann::json to_json() const;
};

// A decoded asset as the placement checks see it: its hash and its length in
// frames at the project rate.
struct AssetExtent {
    std::string hash;
    std::uint64_t frames = 0;
};

// What the unlocked half needs to know of the host, read under the lock.
struct IngestPlan {
    std::filesystem::path path;  // checked for the caller
    std::string source_text;     // as the caller passed it
    std::uint32_t rate = 48000;
    std::optional<std::filesystem::path> package_dir;
    bool analyse = true;
    // Run once the file is decoded and before anything is stored or tiled: a
    // refusal here leaves the package as it was.
    std::function<std::expected<void, StudioError>(const AssetExtent&)> accept;
    // Threads beside the caller's that the steps may use: the rate's converters, and the asset's
    // writer, the loudness and the tempo's envelope following the decode. Fewer when the machine
    // has fewer cores, and capped by the host's offline_render_threads; 0 runs every step on the
    // calling thread, one after another. The results are the same bytes either way.
    std::size_t helpers = 0;
};

// An asset decoded, hashed, stored and tiled, not yet in the host's cache.
struct PreparedAsset {
    IngestPlan plan;
    std::string hash;
    std::shared_ptr<const render::AudioBuf> audio;
    std::optional<double> measured_bpm;
    std::optional<double> loudness_lufs;
    bool tiles_ready = false;
    // What storing it wrote into the package, which `discard_prepared` takes
    // back: the asset file when it was not there before, and the tile jobs
    // it started.
    bool wrote_asset = false;
    std::vector<StartedTile> started_tiles;
    // The asset's file as it was written while decoding, not yet named (the hash names it);
    // removed when it goes unnamed.
    std::shared_ptr<render::WavF32Stream> written;
    // The tiles made while it was decoded, in kTileResolutions' order; empty when none were.
    std::vector<media::WaveformTile> tiles;
};

// The actor of every import entry: user "import".
timeline_core::Actor import_actor();

std::expected<IngestPlan, StudioError> plan_ingest(const StudioHost& host, const PathCaller& caller,
                                                   std::string_view path, bool analyse);
// Needs no host and takes no lock.
std::expected<PreparedAsset, StudioError> prepare_asset(IngestPlan plan);
// The two halves of `prepare_asset`, for callers that ingest several files
// and store none unless every one decodes: read, hash, decode and analyse;
// then write the asset into the plan's package and make its tiles.
std::expected<PreparedAsset, StudioError> decode_asset(IngestPlan plan);
std::expected<void, StudioError> store_prepared(PreparedAsset& asset);
// After a step that stored `asset` was refused: stops its tile jobs and
// removes the asset file and the tile files it wrote, so the package is as
// a refusal before reading leaves it. Kept when the open project uses the
// asset (`host`: the host as it is now; none: nothing is known to use it).
void discard_prepared(const StudioHost* host, PreparedAsset& asset);
// A landing of `asset` refused with `error`: its cache entry goes unless it
// was there before (`was_cached`), then `discard_prepared`.
std::unexpected<StudioError> refuse_prepared(StudioHost& host, PreparedAsset& asset,
                                             bool was_cached, StudioError error);

// Puts a prepared asset into the host's cache; refused when the open package
// or its rate changed since the plan was made. An asset file another step's
// discard took away meanwhile is written again.
std::expected<AssetIngest, StudioError> land_asset(StudioHost& host, const PreparedAsset& asset);

// The whole ingest under the caller's lock.
std::expected<AssetIngest, StudioError> ingest_asset_file(StudioHost& host,
                                                          const PathCaller& caller,
                                                          std::string_view path);
// Audio made in memory, hashed over its little-endian float frames.
std::expected<std::string, StudioError> ingest_asset(StudioHost& host,
                                                     std::vector<render::Frame2> frames);

// Whether the project accepts the clip an import would place, tried on a copy:
// the import.audio record and its clip.place, the start snapped to the bar.
// With no `asset` (the file not read yet) the clip is one tick long, so what
// the parameters alone refuse (an unknown track, a clip id in use, a start
// inside another clip) is refused before any byte of the file is read.
std::expected<void, StudioError> check_import_placement(const timeline_core::Project& project,
                                                        std::string_view target_track_id,
                                                        std::uint64_t start_ticks,
                                                        std::string_view clip_id,
                                                        const std::optional<AssetExtent>& asset);

// Where a placed clip starts: on the nearest bar line, or exactly at the
// tick given (a landing's stems and reference mix start at its lead-in).
enum class Placement : std::uint8_t { SnapToBar, Exact };

// Places a landed asset: the four-command transaction.
std::expected<ImportOutcome, StudioError> place_import(StudioHost& host, const PreparedAsset& asset,
                                                       const AssetIngest& ingest,
                                                       std::string_view target_track_id,
                                                       std::uint64_t start_ticks,
                                                       std::optional<std::string> clip_id,
                                                       Placement placement = Placement::SnapToBar);

// The whole import under the caller's lock.
std::expected<ImportOutcome, StudioError> import_audio(StudioHost& host, const PathCaller& caller,
                                                       std::string_view source_path,
                                                       std::string_view target_track_id,
                                                       std::uint64_t start_ticks,
                                                       std::optional<std::string> clip_id);

// "import.audio" with its parameter object: under the caller's lock, or
// through the cell with the lock held only to plan and to land.
std::expected<nlohmann::json, StudioError> import_audio_command(StudioHost& host,
                                                                const PathCaller& caller,
                                                                const nlohmann::json& params);
std::expected<nlohmann::json, StudioError> import_audio_command(HostCell& cell,
                                                                const PathCaller& caller,
                                                                const nlohmann::json& params);

// Start snapped to the nearest bar of the time signature (halves forward).
std::uint64_t snap_to_bar(std::uint64_t start_ticks, std::uint32_t numerator,
                          std::uint32_t denominator) noexcept;

}  // namespace velkor::agent_surface
