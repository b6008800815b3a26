#pragma once
// The compiled session: one immutable, self-contained value made from the
// project on the control side, which the render core installs and renders
// from without ever reading the project. Also the services around it: the
// graph parameter sync, the end of a session's content, sample-zone audio,
// and the live link's test of whether a change needs a new session at all.
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velkor/render/audio_buf.hpp"
#include "velkor/render/baked_notes.hpp"
#include "velkor/render/graph_build.hpp"
#include "velkor/render/instruments.hpp"
#include "velkor/render/lanes.hpp"
#include "velkor/render/params.hpp"
#include "velkor/timeline_core/model.hpp"

namespace velkor::render {

inline constexpr std::size_t kLaneSlots = 32;
inline constexpr std::uint32_t kDeclickFrames = 240;

struct RtClip {
    std::uint64_t start_frame = 0;
    std::uint64_t source_offset = 0;
    std::uint64_t length = 1;
    std::uint64_t fade_in = 0;
    std::uint64_t fade_out = 0;
    std::shared_ptr<const AudioBuf> buffer;
    float gain = 1.0f;
    std::uint8_t fade_in_shape = 0;  // 1 sine quarter-wave, anything else linear
    std::uint8_t fade_out_shape = 0;
};

struct RtTrack {
    std::vector<RtClip> clips;                   // by start frame
    std::vector<std::optional<AutoLane>> lanes;  // by lane slot
    NoteLane notes;
    std::unique_ptr<TrackInstrument> instrument;
    std::uint64_t identity = 0;  // from the track id
    // Set by the core when a session replaces another: this track's instrument
    // took the running voices of the old one, or (on the old side) gave them
    // away. Either way only the new instrument is heard during the crossfade.
    bool took_over = false;
    bool handed_over = false;
};

// Identity -> index, sorted by identity, so the core can pair old and new
// nodes by binary search without allocating.
using IdentityIndex = std::vector<std::pair<std::uint64_t, std::uint32_t>>;

struct RtSession {
    std::vector<RtTrack> tracks;  // project order; track t is graph slot 35 + t
    RtGraph graph;
    LaneSlotTable lane_slots;
    std::size_t lane_slot_count = 2;
    std::optional<std::uint8_t> send_a_slot;
    std::optional<std::uint8_t> send_b_slot;

    // Stable identities of the stateful nodes (host + effect id + kind; edge
    // source, destination and id), prepared here for the hand-over at install.
    std::vector<std::uint64_t> fx_identity;    // per graph.fx
    std::vector<std::uint64_t> edge_identity;  // per graph.edges
    IdentityIndex fx_by_identity;
    IdentityIndex edge_by_identity;
    IdentityIndex track_by_identity;
};

// Index of an identity in a sorted table, or none.
[[nodiscard]] std::optional<std::uint32_t> find_identity(const IdentityIndex& index,
                                                         std::uint64_t identity) noexcept;

using AssetCache = std::map<std::string, std::shared_ptr<const AudioBuf>, std::less<>>;
struct WarpOverlayEntry {
    std::shared_ptr<const AudioBuf> buffer;  // may be empty
    double ratio = 1.0;
};
using WarpOverlay = std::map<std::string, WarpOverlayEntry, std::less<>>;

[[nodiscard]] std::expected<std::unique_ptr<RtSession>, std::string> compile_session_full(
    const timeline_core::Project& project, const AssetCache& assets, const WarpOverlay& warp,
    const AutomationStore& store, std::size_t track_capacity, bool declick);

// The last frame any clip or note event of the session reaches.
[[nodiscard]] std::uint64_t session_end_frame(const RtSession& session) noexcept;

[[nodiscard]] std::expected<std::shared_ptr<const AudioBuf>, std::string> resolve_zone_audio(
    const timeline_core::Track& track, const timeline_core::Device& device,
    const timeline_core::DeviceZone& zone, const AssetCache& assets);

// Routing edge levels, node gains and effect parameters into the block.
void sync_graph_params(const timeline_core::Project& project, EngineParams& params);

// ---- live link -------------------------------------------------------------

// What a project change asks of the live engine: nothing, new values in the
// parameter block only, or a new compiled session.
enum class ChangeKind : std::uint8_t { None = 0, Parameters = 1, Structure = 2 };

// Parameters are the values the render core reads from EngineParams: track
// gain, pan, sends, mute, solo and EQ; routing edge levels and node gains;
// effect parameters and bypass; master gain and limiter. A change of nothing
// else is a parameter change and must not rebuild the session.
[[nodiscard]] ChangeKind classify_change(const timeline_core::Project& before,
                                         const timeline_core::Project& after);

// The project's mixer values into the block in the writer's order: per-track
// values, the solo clear past the last track, the routing and effect tables,
// then master gain and limiter. The metronome values are the host's own.
void write_mix_params(const timeline_core::Project& project, EngineParams& params);

}  // namespace velkor::render
