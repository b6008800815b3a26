#pragma once
// One file placed as one clip of a landing's private host, starting exactly
// at the given tick. The paths were checked for the caller already, so the
// import runs as the person's; the tempo analysis of a plain import is
// skipped (the landing analysed the mix itself).
#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/import.hpp"

namespace velkor::agent_surface {

// The tile jobs it started go into `started`, so that a landing refused later
// can stop them before it takes its package away. A refusal here takes back
// what storing the file wrote.
inline std::expected<ImportOutcome, StudioError> place_landing_file(
    StudioHost& host, const std::filesystem::path& path, std::string_view track_id,
    std::uint64_t start_ticks, std::string clip_id, std::vector<StartedTile>& started) {
    auto plan = plan_ingest(host, PathCaller::person(), path.string(), false);
    if (!plan) return std::unexpected(std::move(plan.error()));
    auto prepared = prepare_asset(std::move(*plan));
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    const bool cached = host.asset_cache.contains(prepared->hash);
    auto ingest = land_asset(host, *prepared);
    if (!ingest) return refuse_prepared(host, *prepared, cached, std::move(ingest.error()));
    auto placed = place_import(host, *prepared, *ingest, track_id, start_ticks, std::move(clip_id),
                               Placement::Exact);
    if (!placed) return refuse_prepared(host, *prepared, cached, std::move(placed.error()));
    for (auto& tile : prepared->started_tiles)
        started.push_back(std::move(tile));
    return placed;
}

}  // namespace velkor::agent_surface
