#pragma once
// Region revise: draft variants of a bar region, draft tails of a clip and
// draft layers on a prepared track land as candidate takes and leave the
// arrangement as it was; commit makes one undo step of the chosen drafts;
// finalize re-renders committed revise drafts at a higher rung and swaps
// them in as one more undo step. Every operation runs on the caller's thread
// with the host lock held, and every change is a catalogue command.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/revise/generators.hpp"
#include "velkor/render/wav.hpp"
#include "velkor/timeline_core/journal.hpp"

namespace velkor::agent_surface {
class StudioHost;
}

namespace velkor::agent_surface::revise {

// The most frames one asset file holds: a two-channel 32-bit float WAV whose
// RIFF size still fits in 32 bits. A longer draft could never be stored, and
// asking the generator for it first would only exhaust memory.
inline constexpr std::uint64_t kMaxAssetFrames =
    (0xFFFFFFFFull - (render::kWavF32HeaderBytes - 8)) / 8;

// Argument readers: a non-negative integer JSON number; a JSON string; any
// JSON number. Anything else counts as absent.
std::optional<std::uint64_t> arg_u64(const nlohmann::json& args, std::string_view key);
std::optional<std::string> arg_str(const nlohmann::json& args, std::string_view key);
std::optional<double> arg_number(const nlohmann::json& args, std::string_view key);

// The part of one clip's asset that lies under a tick region.
struct ClipRegion {
    std::string trackId;
    std::string assetHash;
    std::uint64_t startFrame = 0;
    std::uint64_t frames = 0;  // at least 1
};

// One clip to revise.
struct Target {
    std::string stem;  // a stem name, or "mix" for the full-mix clip
    std::string clipId;
    std::string requestId;
};

// The region clamped to what the clip overlaps, in frames of its asset;
// none when the clip is unknown or the region covers no frame of it.
std::optional<ClipRegion> resolve_clip_region(const StudioHost& host, std::string_view clip_id,
                                              std::uint64_t start_ticks, std::uint64_t end_ticks);

// Lands one draft as a candidate take through "gen.landed".
std::expected<void, StudioError> land_take(StudioHost& host, const timeline_core::Actor& actor,
                                           std::string_view request_id,
                                           std::string_view source_command,
                                           std::string_view take_id, std::string_view stem,
                                           std::string_view asset_hash,
                                           const RegionGenerator& generator, QualityRung rung,
                                           std::uint64_t seed);

// The drafts: "studio_revise", "studio_extend", "studio_layer".
std::expected<nlohmann::json, StudioError> dispatch_revise(StudioHost& host,
                                                           const timeline_core::Actor& actor,
                                                           const nlohmann::json& args);
std::expected<nlohmann::json, StudioError> dispatch_extend(StudioHost& host,
                                                           const timeline_core::Actor& actor,
                                                           const nlohmann::json& args);
std::expected<nlohmann::json, StudioError> dispatch_layer(StudioHost& host,
                                                          const timeline_core::Actor& actor,
                                                          const nlohmann::json& args);

// Two bars (7680 ticks) of pre-roll before the region: {"loopEndTicks",
// "loopStartTicks", "preRollBars", "regionEndTicks", "regionStartTicks"}.
nlohmann::json audition_bounds(std::uint64_t start_ticks, std::uint64_t end_ticks);
std::expected<nlohmann::json, StudioError> dispatch_audition(const nlohmann::json& args);
// Echoes the ids of takes that exist; changes nothing.
std::expected<nlohmann::json, StudioError> dispatch_discard(const StudioHost& host,
                                                            const nlohmann::json& args);
std::expected<nlohmann::json, StudioError> dispatch_commit(StudioHost& host,
                                                           const timeline_core::Actor& actor,
                                                           const nlohmann::json& args);
std::expected<nlohmann::json, StudioError> dispatch_commit_layer(StudioHost& host,
                                                                 const timeline_core::Actor& actor,
                                                                 const nlohmann::json& args);
std::expected<nlohmann::json, StudioError> dispatch_commit_extend(StudioHost& host,
                                                                  const timeline_core::Actor& actor,
                                                                  const nlohmann::json& args);

std::expected<nlohmann::json, StudioError> dispatch_finalize(StudioHost& host,
                                                             const timeline_core::Actor& actor,
                                                             const nlohmann::json& args);

// Routes one of the nine tool names; invalid_argument "unknown revise tool: {}"
// for any other.
std::expected<nlohmann::json, StudioError> dispatch(std::string_view tool_name, StudioHost& host,
                                                    const timeline_core::Actor& actor,
                                                    const nlohmann::json& args);

}  // namespace velkor::agent_surface::revise
