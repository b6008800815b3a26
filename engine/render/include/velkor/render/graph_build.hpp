#pragma once
// The routing graph of a compiled session: the processing steps, the edges
// with their gain cells, lanes and compensation delays, the effect units of
// every host with their per-frame lanes, and the bus gain lanes. Everything is
// resolved to small slot numbers here, on the control side, so the render
// core never looks anything up by name; the tables' limits are enforced here
// by refusal.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velkor/render/effects.hpp"
#include "velkor/render/lanes.hpp"
#include "velkor/timeline_core/model.hpp"
#include "velkor/timeline_core/routing.hpp"

namespace velkor::render {

// Graph slots.
inline constexpr std::size_t kMaxRouteNodes = 32;
inline constexpr std::size_t kMaxRouteEdges = 512;
inline constexpr std::size_t kMaxChainEffects = 16;
inline constexpr std::size_t kMaxEffects = 256;
inline constexpr std::uint16_t kReverbSlot = 32;
inline constexpr std::uint16_t kDelaySlot = 33;
inline constexpr std::uint16_t kMasterSlot = 34;
inline constexpr std::uint16_t kFirstTrackSlot = 35;
inline constexpr std::uint16_t kNone16 = 0xFFFF;
inline constexpr std::uint32_t kFxRampFrames = 240;
inline constexpr std::uint32_t kLimiterLatency = 96;

enum class NodeStepKind : std::uint8_t {
    Track = 0,
    Bus = 1,
    Returns = 2,
    MasterChain = 3,
    Unresolved = 4
};

struct RtStep {
    NodeStepKind kind = NodeStepKind::Unresolved;
    std::uint64_t index = 0;  // track index or node index
    std::uint32_t edges_first = 0, edges_end = 0;
    std::uint32_t fx_first = 0, fx_end = 0;
};

struct RtEdge {
    std::uint32_t delay = 0;
    std::uint16_t destination = 0;
    std::uint16_t gain_param = kNone16;  // cell in EngineParams::edge_levels; none = unity
    std::uint16_t lane_slot = kNone16;   // in the source track's lane table
    std::uint8_t tap = 1;                // 1 post-fader, 0 pre-fader
};

struct RtFxLane {
    AutoLane lane;
    std::uint64_t cursor = 0;
    std::uint8_t param = 0;  // index in the kind's parameter table
};

struct RtFx {
    std::vector<RtFxLane> lanes;  // by parameter index
    FxUnit unit;
    std::uint32_t slot = 0;            // effect slot in EngineParams
    std::optional<std::uint16_t> key;  // graph slot of the sidechain source
};

struct RtGraph {
    std::vector<RtStep> steps;
    std::vector<RtEdge> edges;
    std::vector<CompDelay> edge_delays;  // one per edge
    std::vector<RtFx> fx;
    std::vector<std::optional<AutoLane>> node_gain_lanes;  // by node index
    std::vector<CompDelay> return_delays;                  // reverb, delay
    std::array<std::uint32_t, 2> return_delay_frames{};
    std::map<std::string, std::uint16_t, std::less<>> edge_index;  // edge id -> gain parameter
    std::uint64_t edge_count = 0;
    std::uint64_t node_count = 0;
};

// Lane path -> lane slot of the compiled session's per-track lane table.
using LaneSlotTable = std::map<std::string, std::uint8_t, std::less<>>;

struct FxHost {
    timeline_core::NodeRef node;
    const timeline_core::FxChain* chain;
};

// Every track's chain in project order, every routing node's, then the master's.
[[nodiscard]] std::vector<FxHost> fx_hosts(const timeline_core::Project& project);

// Per schedule entry the edges sourced there (declaration order), then the rest.
[[nodiscard]] std::vector<std::size_t> edge_order(std::span<const timeline_core::RouteEdge> edges,
                                                  std::span<const timeline_core::NodeRef> schedule);

// Graph slot display name, as in delay compensation messages.
[[nodiscard]] std::string slot_name(const timeline_core::Project& project, std::size_t slot);

[[nodiscard]] std::expected<RtGraph, std::string> build_graph(
    const timeline_core::Project& project, std::span<const timeline_core::NodeRef> schedule,
    const LaneSlotTable& lane_slots, const AutomationStore& store,
    const timeline_core::TempoMap& tempo, std::uint32_t sample_rate, std::size_t track_capacity);

}  // namespace velkor::render
