#pragma once
// What the routing pane knows besides the graph: the routable tracks and the
// ids handed out for edits the graph does not show yet. Every check, id and
// text of the routing edits is a pure function of these, here; the
// controller holds one model and sends what the edits produce.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velkor/engine_client/routing_records.hpp"

namespace velkor::studio {

using engine_client::StudioFx;
using engine_client::StudioFxKind;
using engine_client::StudioNodeRef;
using engine_client::StudioNodeRefHash;
using engine_client::StudioRouteNodeKind;
using engine_client::StudioRoutingCommand;
using engine_client::StudioRoutingState;
using engine_client::StudioTap;

struct StudioRoutingTrack {
    engine_client::Uuid uuid;
    std::optional<std::string> engineID;
    std::string name;
    engine_client::StudioStemKind kind = engine_client::StudioStemKind::other;
    bool operator==(const StudioRoutingTrack&) const = default;
};

// One id an edit reserved, so that a refused edit can hand it back.
struct StudioRoutingMint {
    enum class Kind { none, node, edge, fx };
    Kind kind = Kind::none;
    std::string id;
    StudioNodeRef host;  // for an effect id
    bool operator==(const StudioRoutingMint&) const = default;
};

// What an edit operation decided: a command to send, a refusal to show, or
// neither (its target is gone); `id` is the id it returns to its caller.
struct StudioRoutingEdit {
    std::optional<StudioRoutingCommand> command;
    std::optional<std::string> refusal;
    std::optional<std::string> id;
    StudioRoutingMint mint;
};

struct StudioFxChainLayout {
    double slotWidth = 0;
    double slotSpacing = 0;
    double slotHeight = 0;
    int count = 0;
    double scrollX = 0;
    bool operator==(const StudioFxChainLayout&) const = default;

    // The gap nearest to the pointer, 0 to `count` (gap i lies before slot i;
    // `count` is the gap after the last slot).
    int dropIndex(double x) const;
    // The slot under a point; may be `count`, just after the last effect.
    std::optional<int> slotIndex(double x, double y) const;
};

struct StudioFxChainDrag {
    std::string fxID;
    int dropIndex = 0;
    bool operator==(const StudioFxChainDrag&) const = default;
};

// The index a drag released at gap `dropIndex` moves an effect at `from` to,
// so that it lands in the marked gap.
int chain_drop_target(int from, int dropIndex);

inline constexpr int kMaxRouteNodes = 32;
inline constexpr int kMaxChainFx = 16;
inline constexpr int kMaxProjectFx = 256;
inline constexpr int kMaxEdges = 512;

class StudioRoutingModel {
  public:
    StudioRoutingState state;
    std::vector<StudioRoutingTrack> tracks;
    std::set<std::string> reservedNodeIDs;
    std::set<std::string> reservedEdgeIDs;
    std::unordered_map<StudioNodeRef, std::set<std::string>, StudioNodeRefHash> reservedFxIDs;

    // ---- hosts and names ----
    bool hostExists(const StudioNodeRef& ref) const;
    std::vector<StudioNodeRef> hosts() const;
    std::string displayName(const StudioNodeRef& ref) const;
    // "(no direct master path)" follows the destinations only when the host's
    // sound cannot reach the master.
    std::string routingSummary(const StudioNodeRef& ref) const;
    // Whether some chain of edges from `ref` ends in the master or in a node
    // that feeds it (one with no post-fader edge out); a missing node ends none.
    bool reachesMaster(const StudioNodeRef& ref) const;

    // ---- checks ----
    std::optional<std::string> connectionRefusal(const StudioNodeRef& from,
                                                 const StudioNodeRef& to) const;
    std::optional<std::string> sidechainRefusal(const StudioNodeRef& source,
                                                const StudioNodeRef& host) const;
    std::optional<std::vector<StudioNodeRef>> cyclePath(const StudioNodeRef& origin,
                                                        const StudioNodeRef& destination) const;
    int pendingChainCount(const StudioNodeRef& host) const;
    int pendingTotalFxCount() const;

    // ---- ids ----
    static std::string slug(std::string_view text, std::string_view fallback);
    static std::string unique(const std::string& base, const std::set<std::string>& taken);
    std::string mintNodeID(std::string_view name);
    std::string mintEdgeID();
    std::string mintFxID(StudioFxKind kind, const StudioNodeRef& host);
    // Hands back an id whose edit the engine refused.
    void release(const StudioRoutingMint& mint);
    // Drops the reservations the graph now shows.
    void releaseShown();

    // ---- edits (each checks, clamps and mints; none sends) ----
    StudioRoutingEdit addBus(StudioRouteNodeKind kind, std::string_view name);
    StudioRoutingEdit removeNode(const std::string& id) const;
    StudioRoutingEdit setNodeGain(const std::string& id, double gainDB) const;
    StudioRoutingEdit connect(const StudioNodeRef& from, const StudioNodeRef& to);
    StudioRoutingEdit disconnect(const std::string& edgeID) const;
    StudioRoutingEdit setEdge(const std::string& edgeID, double level, StudioTap tap) const;
    StudioRoutingEdit setEdgeLevel(const std::string& edgeID, double level) const;
    StudioRoutingEdit setEdgeTap(const std::string& edgeID, StudioTap tap) const;
    StudioRoutingEdit addFx(const StudioNodeRef& host, StudioFxKind kind);
    StudioRoutingEdit removeFx(const StudioNodeRef& host, const std::string& id) const;
    StudioRoutingEdit moveFx(const StudioNodeRef& host, const std::string& id, int toIndex) const;
    StudioRoutingEdit setFxParam(const StudioNodeRef& host, const std::string& id,
                                 const std::string& key, double value) const;
    StudioRoutingEdit clearFxParam(const StudioNodeRef& host, const std::string& id,
                                   const std::string& key) const;
    StudioRoutingEdit setFxBypass(const StudioNodeRef& host, const std::string& id,
                                  bool bypassed) const;
    StudioRoutingEdit setSidechain(const StudioNodeRef& host, const std::string& id,
                                   const StudioNodeRef& source) const;
    StudioRoutingEdit clearSidechain(const StudioNodeRef& host, const std::string& id) const;
};

}  // namespace velkor::studio
