#pragma once
// The routing graph's vocabulary beyond the bare records: the text form of a
// node reference, the effect kinds' parameter tables, the reader of the
// engine's routing JSON and the routing edits with their wire form. Plain
// values and pure functions; nothing here talks to an engine.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velkor/engine_client/engine_json.hpp"
#include "velkor/engine_client/records.hpp"

namespace velkor::engine_client {

// ---- node references ----

namespace StudioNodeRefs {
inline StudioNodeRef master() {
    return StudioNodeRefMaster{};
}
inline StudioNodeRef track(std::string id) {
    return StudioNodeRefTrack{std::move(id)};
}
inline StudioNodeRef bus(std::string id) {
    return StudioNodeRefBus{std::move(id)};
}
inline bool isMaster(const StudioNodeRef& r) {
    return std::holds_alternative<StudioNodeRefMaster>(r);
}
// The id of a track or bus reference; empty for the master.
const std::string& idOf(const StudioNodeRef& r);
// "master", "track.<id>" or "bus.<id>" (a group is a bus here too).
std::string text(const StudioNodeRef& r);
// The reference whose text form is `text` exactly, or none.
std::optional<StudioNodeRef> parse(std::string_view text);
}  // namespace StudioNodeRefs

struct StudioNodeRefHash {
    std::size_t operator()(const StudioNodeRef& r) const;
};

// ---- effect kinds and their parameters ----

struct StudioFxParamSpec {
    std::string key;
    std::string label;
    std::string unit;
    double defaultValue = 0;
    double minValue = 0;
    double maxValue = 0;
    bool isSwitch = false;
    bool automatable = true;
    bool operator==(const StudioFxParamSpec&) const = default;

    // The value as the knob and readout show it; not clamped.
    std::string format(double value) const;

    static const std::vector<StudioFxParamSpec>& eq();
    static const std::vector<StudioFxParamSpec>& compressor();
    static const std::vector<StudioFxParamSpec>& gate();
    static const std::vector<StudioFxParamSpec>& delay();
    static const std::vector<StudioFxParamSpec>& reverb();
    static const std::vector<StudioFxParamSpec>& saturator();
    static const std::vector<StudioFxParamSpec>& chorus();
    static const std::vector<StudioFxParamSpec>& utility();
    static const std::vector<StudioFxParamSpec>& limiter();
};

namespace StudioFxKinds {
// The nine kinds in the order every list shows them.
const std::vector<StudioFxKind>& allCases();
std::string label(StudioFxKind kind);
bool acceptsSidechain(StudioFxKind kind);
int latencyFrames(StudioFxKind kind);
const std::vector<StudioFxParamSpec>& paramSpecs(StudioFxKind kind);
// The kind's parameter with exactly this key, or none ("bypass" is none).
std::optional<StudioFxParamSpec> spec(StudioFxKind kind, std::string_view key);
}  // namespace StudioFxKinds

namespace StudioEffectsCatalog {
const std::vector<std::string>& labels();
}

namespace StudioRoutingCapability {
std::optional<std::string> fxAutomationNote(StudioFxKind kind);
}

// ---- reading the engine's routing graph ----

namespace StudioRoutingJSON {
StudioRoutingState parseProject(const EngineJSON& project);
std::optional<StudioRouteNode> parseNode(const EngineJSON& object);
std::optional<StudioRouteEdge> parseEdge(const EngineJSON& object);
std::optional<StudioFx> parseFx(const EngineJSON& object);
std::map<std::string, StudioChannelMeter> parseNodeMeters(const EngineJSON* meters);
// The graph of a whole snapshot reply; none when it has no "project" object.
std::optional<StudioRoutingState> parseSnapshotText(std::string_view text);
}  // namespace StudioRoutingJSON

// ---- routing edits ----

namespace route_cmd {
#define VELKOR_EQ(T) bool operator==(const T&) const = default;
struct NodeAdd {
    std::string nodeID;
    StudioRouteNodeKind kind = StudioRouteNodeKind::bus;
    std::string name;
    VELKOR_EQ(NodeAdd)
};
struct NodeRemove {
    std::string nodeID;
    VELKOR_EQ(NodeRemove)
};
struct NodeSet {
    std::string nodeID;
    double gainDB = 0;
    VELKOR_EQ(NodeSet)
};
struct Connect {
    std::string edgeID;
    StudioNodeRef from;
    StudioNodeRef to;
    double level = 1;
    StudioTap tap = StudioTap::post;
    VELKOR_EQ(Connect)
};
struct Disconnect {
    std::string edgeID;
    VELKOR_EQ(Disconnect)
};
struct EdgeSet {
    std::string edgeID;
    double level = 1;
    StudioTap tap = StudioTap::post;
    VELKOR_EQ(EdgeSet)
};
struct FxAdd {
    StudioNodeRef target;
    std::string fxID;
    StudioFxKind kind = StudioFxKind::eq;
    VELKOR_EQ(FxAdd)
};
struct FxRemove {
    StudioNodeRef target;
    std::string fxID;
    VELKOR_EQ(FxRemove)
};
struct FxMove {
    StudioNodeRef target;
    std::string fxID;
    int index = 0;
    VELKOR_EQ(FxMove)
};
struct FxParamSet {
    StudioNodeRef target;
    std::string fxID;
    std::string key;
    double value = 0;
    VELKOR_EQ(FxParamSet)
};
struct FxParamClear {
    StudioNodeRef target;
    std::string fxID;
    std::string key;
    VELKOR_EQ(FxParamClear)
};
struct SidechainSet {
    StudioNodeRef target;
    std::string fxID;
    StudioNodeRef source;
    VELKOR_EQ(SidechainSet)
};
struct SidechainClear {
    StudioNodeRef target;
    std::string fxID;
    VELKOR_EQ(SidechainClear)
};
#undef VELKOR_EQ
}  // namespace route_cmd

using StudioRoutingCommand =
    std::variant<route_cmd::NodeAdd, route_cmd::NodeRemove, route_cmd::NodeSet, route_cmd::Connect,
                 route_cmd::Disconnect, route_cmd::EdgeSet, route_cmd::FxAdd, route_cmd::FxRemove,
                 route_cmd::FxMove, route_cmd::FxParamSet, route_cmd::FxParamClear,
                 route_cmd::SidechainSet, route_cmd::SidechainClear>;

// A routing edit as the catalogue command it becomes; no value is changed.
struct StudioRoutingWire {
    std::string name;
    Json params = Json::object();
    bool operator==(const StudioRoutingWire&) const = default;
};
StudioRoutingWire wire(const StudioRoutingCommand& command);

}  // namespace velkor::engine_client

template <>
struct std::hash<velkor::engine_client::StudioNodeRefTrack> {
    std::size_t operator()(const velkor::engine_client::StudioNodeRefTrack& r) const {
        return std::hash<std::string>{}(r.trackID) * 3 + 1;
    }
};
template <>
struct std::hash<velkor::engine_client::StudioNodeRefBus> {
    std::size_t operator()(const velkor::engine_client::StudioNodeRefBus& r) const {
        return std::hash<std::string>{}(r.nodeID) * 3 + 2;
    }
};
template <>
struct std::hash<velkor::engine_client::StudioNodeRefMaster> {
    std::size_t operator()(const velkor::engine_client::StudioNodeRefMaster&) const { return 0; }
};
