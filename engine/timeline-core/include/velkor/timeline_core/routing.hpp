#pragma once
// Routing records (node references, bus and group nodes, edges) and the
// routing graph: existence, self-loop and cycle checks for new edges and
// sidechain links, the implicit master feed and the processing order.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/error.hpp"
#include "velkor/timeline_core/extra.hpp"
#include "velkor/timeline_core/num.hpp"
#include "velkor/timeline_core/read_error.hpp"
#include "velkor/timeline_core/vocab.hpp"

namespace velkor::timeline_core {

// One node of the mix graph: the master, a track strip (by track id) or a
// bus/group node (by routing node id). Ordered by shape (master, track, bus),
// then by id bytes.
class NodeRef {
  public:
    enum class Shape : std::uint8_t { Master, Track, Bus };

    static NodeRef master() { return NodeRef(Shape::Master, {}); }
    static NodeRef track(std::string track_id) {
        return NodeRef(Shape::Track, std::move(track_id));
    }
    static NodeRef bus(std::string node_id) { return NodeRef(Shape::Bus, std::move(node_id)); }

    // "master", "track.<id>" or "bus.<id>" with a non-empty id of [A-Za-z0-9_-].
    static std::optional<NodeRef> parse(std::string_view text);
    // A JSON string through parse; a malformed one fails with
    // "malformed node ref \"...\"".
    static std::expected<NodeRef, ReadError> from_json(const nlohmann::json& value);

    Shape shape() const noexcept { return shape_; }
    bool is_master() const noexcept { return shape_ == Shape::Master; }
    bool is_track() const noexcept { return shape_ == Shape::Track; }
    bool is_bus() const noexcept { return shape_ == Shape::Bus; }
    // The track or node id; empty for the master.
    const std::string& id() const noexcept { return id_; }

    // Text, display and JSON form.
    std::string wire_name() const;
    nlohmann::json to_json() const { return wire_name(); }

    friend bool operator==(const NodeRef&, const NodeRef&) = default;
    friend std::strong_ordering operator<=>(const NodeRef& a, const NodeRef& b) noexcept {
        if (auto c = a.shape_ <=> b.shape_; c != 0) return c;
        return a.id_.compare(b.id_) <=> 0;
    }

  private:
    NodeRef(Shape s, std::string id) : shape_(s), id_(std::move(id)) {}
    Shape shape_;
    std::string id_;
};

inline void to_json(nlohmann::json& j, const NodeRef& r) {
    j = r.wire_name();
}

// A sidechain link: `source` keys the detector of an effect on `host`'s chain.
struct SidechainLink {
    NodeRef source;
    NodeRef host;
    friend bool operator==(const SidechainLink&, const SidechainLink&) = default;
};

// One effect in a chain (a track's, a routing node's or the master's).
struct Fx {
    std::string id;  // unique within its chain
    FxKind kind = FxKind::Eq;
    std::map<std::string, Num> params;
    std::optional<NodeRef> sidechain;
    Extra extra;

    friend bool operator==(const Fx&, const Fx&) = default;
};

using FxChain = std::vector<Fx>;

// Index of the effect with that id in a chain.
std::optional<std::size_t> fx_index(const FxChain& chain, std::string_view fx_id);

struct RouteNode {
    std::string id;
    NodeKind kind = NodeKind::Bus;
    std::string name;
    Num gain_db;  // dB; the integer 0 is the default
    FxChain fx;
    Extra extra;

    friend bool operator==(const RouteNode&, const RouteNode&) = default;
};

struct RouteEdge {
    std::string id;
    NodeRef from = NodeRef::master();
    NodeRef to = NodeRef::master();
    Num level = Num::from_u64(1);  // linear, 1 is unity
    Tap tap = Tap::Post;
    Extra extra;

    friend bool operator==(const RouteEdge&, const RouteEdge&) = default;
};

// True when a node gain is the integer zero (a float 0.0 is not the default).
bool gain_db_is_default(const Num& gain) noexcept;

// One entry of the processing order, in the shapes of NodeRef.
using ScheduleStep = NodeRef;

// Set of the project's track ids (ordered).
using TrackIdSet = std::set<std::string, std::less<>>;

struct Routing {
    std::vector<RouteNode> nodes;  // insertion order
    std::vector<RouteEdge> edges;  // insertion order
    Extra extra;

    bool empty() const noexcept { return nodes.empty() && edges.empty() && extra.empty(); }

    // Look-ups: the first match.
    const RouteNode* node(std::string_view node_id) const;
    RouteNode* node(std::string_view node_id);
    std::optional<std::size_t> node_index(std::string_view node_id) const;
    std::optional<std::size_t> edge_index(std::string_view edge_id) const;

    // Track references in the given order, bus references in `nodes` order, then the master.
    std::vector<NodeRef> all_nodes(std::span<const std::string> track_ids) const;
    std::vector<NodeRef> all_nodes(const TrackIdSet& track_ids) const;
    // Edges then links; successor lists sorted and deduplicated.
    std::map<NodeRef, std::vector<NodeRef>> adjacency_with(
        std::span<const SidechainLink> links) const;
    // For every edge its from then to, then every link's source then host; duplicates kept.
    std::vector<NodeRef> referenced_nodes(std::span<const SidechainLink> links) const;
    // A closed walk (first node repeated at the end), or none when acyclic.
    std::optional<std::vector<NodeRef>> find_cycle(const TrackIdSet& track_ids,
                                                   std::span<const SidechainLink> links) const;

    // Checks of a new edge / link before it is added (CommandError::Routing).
    std::expected<void, CommandError> validate_new_edge_with_links(
        const RouteEdge& edge, const TrackIdSet& track_ids,
        std::span<const SidechainLink> links) const;
    std::expected<void, CommandError> validate_new_link(const NodeRef& source, const NodeRef& host,
                                                        std::span<const SidechainLink> links,
                                                        const TrackIdSet& track_ids) const;

    // Topological order: among free nodes the smaller order index (tracks in
    // project order, routing nodes in `nodes` order, master) goes first.
    std::expected<std::vector<ScheduleStep>, CommandError> schedule(
        std::span<const std::string> track_ids, std::span<const SidechainLink> links) const;

    // No for the master; no when any post edge leaves the node; else yes.
    bool has_implicit_master_feed(const NodeRef& node) const;

    friend bool operator==(const Routing&, const Routing&) = default;
};

// A cycle's display: text forms joined with " -> ".
std::string format_cycle(std::span<const NodeRef> cycle);

void to_json(nlohmann::json& j, const Fx& fx);
void to_json(nlohmann::json& j, const RouteNode& node);
void to_json(nlohmann::json& j, const RouteEdge& edge);
void to_json(nlohmann::json& j, const Routing& routing);

}  // namespace velkor::timeline_core
