// Routing edits on the in-memory graph: bus and group nodes, connections,
// effect chains and sidechain keys, within the graph's limits and never
// closing a loop. Every test runs before the state is touched.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "params.hpp"
#include "velkor/engine_client/preview/mock_engine.hpp"

namespace velkor::engine_client {

namespace {

namespace RP = preview_params;

// The node limit counts the entries of routing_.nodes, so tracks and the master take no share of
// it. kMaxChain bounds the effects on one host, and kMaxProjectFx the effects of the whole project
// together.
constexpr std::size_t kMaxNodes = 32;
constexpr std::size_t kMaxEdges = 512;
constexpr std::size_t kMaxChain = 16;
constexpr int kMaxProjectFx = 256;

// The ids a command creates: ASCII letters, digits, "_" and "-", never empty.
bool creatable_id(const std::string& id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

// A missing tap and a word that names no tap both come back empty, and the callers refuse the
// command in either case.
std::optional<StudioTap> tap_of(const nlohmann::json& params) {
    const std::string* t = RP::text(params, "tap");
    if (!t) return std::nullopt;
    return from_raw<StudioTap>(*t);
}

// Both ends of the range are allowed and nothing is clamped: 4 passes, 4.1 comes back empty and
// the caller refuses the command.
std::optional<double> level_of(const nlohmann::json& params) {
    const auto level = RP::number(params, "level");
    if (!level || *level < 0 || *level > 4) return std::nullopt;
    return level;
}

// The iterator belongs to the chain passed in and is its end when no effect has that id. Inserting
// or erasing in that chain makes it unusable.
std::vector<StudioFx>::iterator fx_named(std::vector<StudioFx>& chain, const std::string& id) {
    return std::find_if(chain.begin(), chain.end(), [&](const auto& f) { return f.id == id; });
}

}  // namespace

// The master always exists. A bus must be among the routing nodes, and a track must be found in
// the engine's own track list, as the routing state keeps no list of tracks.
bool StudioMockEngine::routingResolves(const StudioNodeRef& ref) const {
    if (StudioNodeRefs::isMaster(ref)) return true;
    if (const auto* b = std::get_if<StudioNodeRefBus>(&ref)) return routing_.node(b->nodeID);
    return trackIndex(std::string_view(std::get<StudioNodeRefTrack>(ref).trackID)).has_value();
}

void StudioMockEngine::setRoutingChain(const StudioNodeRef& host, std::vector<StudioFx> chain) {
    if (const auto* t = std::get_if<StudioNodeRefTrack>(&host)) {
        // A track without effects has no entry in the map, so an emptied chain erases the entry
        // instead of storing an empty list.
        if (chain.empty())
            routing_.trackFx.erase(t->trackID);
        else
            routing_.trackFx[t->trackID] = std::move(chain);
    } else if (const auto* b = std::get_if<StudioNodeRefBus>(&host)) {
        for (auto& n : routing_.nodes)
            if (n.id == b->nodeID) {
                n.fx = std::move(chain);
                return;
            }
    } else {
        routing_.masterFx = std::move(chain);
    }
}

// Drops the sidechain key of every effect that listens to this node, on tracks, buses and the
// master alike. The effects themselves stay in their chains.
void StudioMockEngine::clearRoutingLinks(const StudioNodeRef& to) {
    auto clear = [&](std::vector<StudioFx>& chain) {
        for (auto& f : chain)
            if (f.sidechain && *f.sidechain == to) f.sidechain.reset();
    };
    for (auto& [id, chain] : routing_.trackFx)
        clear(chain);
    for (auto& n : routing_.nodes)
        clear(n.fx);
    clear(routing_.masterFx);
}

// Tells whether a new link from one node to another would close a loop, by walking forward from
// the target and looking for the source. With A to B and B to C present, asking for C to A starts
// at A, reaches B, then finds C and answers true.
bool StudioMockEngine::routingWouldCycle(const StudioNodeRef& from, const StudioNodeRef& to) const {
    if (from == to) return true;
    std::unordered_map<StudioNodeRef, std::vector<StudioNodeRef>, StudioNodeRefHash> next;
    for (const auto& e : routing_.edges)
        next[e.from].push_back(e.to);
    // A sidechain key carries signal from its source into the host, so it counts as a link like
    // any edge. Without it, a loop made partly of keys would go unnoticed.
    for (auto& [source, host] : routing_.sidechainLinks())
        next[source].push_back(std::move(host));
    std::vector<StudioNodeRef> stack{to};
    std::unordered_set<StudioNodeRef, StudioNodeRefHash> visited{to};
    while (!stack.empty()) {
        const StudioNodeRef at = std::move(stack.back());
        stack.pop_back();
        auto it = next.find(at);
        if (it == next.end()) continue;
        for (const auto& n : it->second) {
            if (n == from) return true;
            // A node is stacked only the first time it is met, so paths that join again are walked
            // once and the search always ends.
            if (visited.insert(n).second) stack.push_back(n);
        }
    }
    return false;
}

// Returns false when a command is refused, and the graph is then exactly as before. send relies on
// this, since it keeps no record of a refused command.
bool StudioMockEngine::applyRouting(const std::string& name, const nlohmann::json& params) {
    if (name == "route.node.add") {
        const std::string* id = RP::text(params, "nodeId");
        const std::string* kind = RP::text(params, "kind");
        const std::string* label = RP::text(params, "name");
        if (!id || !creatable_id(*id) || !kind) return false;
        const auto k = from_raw<StudioRouteNodeKind>(*kind);
        if (!k || !label || label->empty()) return false;
        // Node ids must be unique because edges and keys refer to nodes by id alone. With 31 nodes
        // one more is accepted, with 32 it is refused.
        if (routing_.node(*id) || routing_.nodes.size() >= kMaxNodes) return false;
        routing_.nodes.push_back({*id, *k, *label, 0.0, {}});
        return true;
    }

    if (name == "route.node.remove") {
        const std::string* id = RP::text(params, "nodeId");
        if (!id) return false;
        auto it = std::find_if(routing_.nodes.begin(), routing_.nodes.end(),
                               [&](const auto& n) { return n.id == *id; });
        if (it == routing_.nodes.end()) return false;
        routing_.nodes.erase(it);
        // The erase has ended the iterator's life, so the reference is rebuilt from the id. Edges
        // at either end and sidechain keys must go too, or they would name a node that no longer
        // resolves. The node's own effects went with it.
        const StudioNodeRef gone = StudioNodeRefs::bus(*id);
        std::erase_if(routing_.edges,
                      [&](const auto& e) { return e.from == gone || e.to == gone; });
        clearRoutingLinks(gone);
        return true;
    }

    if (name == "route.node.set") {
        const std::string* id = RP::text(params, "nodeId");
        const auto gain = RP::number(params, "gainDb");
        // Both limits are allowed, and a gain outside them is refused, not clamped: -60 passes,
        // -60.5 does not.
        if (!id || !gain || *gain < -60 || *gain > 12) return false;
        for (auto& n : routing_.nodes)
            if (n.id == *id) {
                n.gainDB = *gain;
                return true;
            }
        return false;
    }

    if (name == "route.connect") {
        const std::string* id = RP::text(params, "edgeId");
        if (!id || !creatable_id(*id)) return false;
        // route.disconnect and route.edge.set find an edge by its id alone, so the id must be
        // unique. Two edges with different ids may still join the same pair of nodes.
        if (std::any_of(routing_.edges.begin(), routing_.edges.end(),
                        [&](const auto& e) { return e.id == *id; }))
            return false;
        const auto from = RP::ref(params, "from");
        const auto to = RP::ref(params, "to");
        if (!from || !to) return false;
        const auto level = level_of(params);
        const auto tap = tap_of(params);
        if (!level || !tap) return false;
        // The master is the sink: it feeds nothing.
        if (StudioNodeRefs::isMaster(*from)) return false;
        if (*from == *to || !routingResolves(*from) || !routingResolves(*to)) return false;
        if (routing_.edges.size() >= kMaxEdges) return false;
        // Asked only once both ends are known to exist and the edge list has room, as it is the
        // one test that walks the whole graph.
        if (routingWouldCycle(*from, *to)) return false;
        routing_.edges.push_back({*id, *from, *to, *level, *tap});
        return true;
    }

    if (name == "route.disconnect") {
        const std::string* id = RP::text(params, "edgeId");
        if (!id) return false;
        auto it = std::find_if(routing_.edges.begin(), routing_.edges.end(),
                               [&](const auto& e) { return e.id == *id; });
        if (it == routing_.edges.end()) return false;
        routing_.edges.erase(it);
        return true;
    }

    if (name == "route.edge.set") {
        const std::string* id = RP::text(params, "edgeId");
        if (!id) return false;
        auto it = std::find_if(routing_.edges.begin(), routing_.edges.end(),
                               [&](const auto& e) { return e.id == *id; });
        const auto level = level_of(params);
        const auto tap = tap_of(params);
        // Level and tap are set together: a command that gives only one of them is refused and the
        // edge keeps both old values.
        if (it == routing_.edges.end() || !level || !tap) return false;
        it->level = *level;
        it->tap = *tap;
        return true;
    }

    if (!name.starts_with("fx.")) return false;

    // Every effect command works on the chain of its "target" host.
    const auto host = RP::ref(params, "target");
    if (!host || !routingResolves(*host)) return false;
    // This is a copy. The branches below edit it freely, and any return false simply drops it, so
    // the stored chain changes only through setRoutingChain.
    std::vector<StudioFx> chain = routing_.chain(*host);
    const std::string* fxID = RP::text(params, "fxId");
    if (!fxID) return false;

    if (name == "fx.add") {
        const std::string* kind = RP::text(params, "kind");
        // An effect id has to be unique only within its own chain, because every effect command
        // also names the host.
        if (!creatable_id(*fxID) || fx_named(chain, *fxID) != chain.end() || !kind) return false;
        const auto k = from_raw<StudioFxKind>(*kind);
        if (!k || chain.size() >= kMaxChain || routing_.totalFxCount() >= kMaxProjectFx)
            return false;
        chain.push_back({*fxID, *k, {}, std::nullopt});
        setRoutingChain(*host, std::move(chain));
        return true;
    }

    auto it = fx_named(chain, *fxID);
    if (it == chain.end()) return false;

    if (name == "fx.remove") {
        chain.erase(it);
    } else if (name == "fx.move") {
        const auto index = RP::integer(params, "index");
        // The index is the place the effect ends up in, counted after it has been taken out. In A,
        // B, C, moving A to 2 leaves B, C and inserts at 2, giving B, C, A. So 2 is the highest
        // index allowed for three effects.
        if (!index || *index < 0 || *index >= static_cast<int64_t>(chain.size())) return false;
        // Taken out before the erase, which destroys the element and invalidates the iterator.
        StudioFx moved = std::move(*it);
        chain.erase(it);
        chain.insert(chain.begin() + *index, std::move(moved));
    } else if (name == "fx.param.set") {
        const std::string* key = RP::text(params, "key");
        const auto value = RP::number(params, "value");
        if (!key || !value) return false;
        // "bypass" is accepted for every kind of effect; any other key must be one that the
        // effect's kind has a spec for.
        if (*key != "bypass" && !StudioFxKinds::spec(it->kind, *key)) return false;
        it->params[*key] = *value;
    } else if (name == "fx.param.clear") {
        const std::string* key = RP::text(params, "key");
        // Clearing a key that was never set is refused, so send does not raise the revision for
        // it.
        if (!key || it->params.erase(*key) == 0) return false;
    } else if (name == "fx.sidechain.set") {
        const auto source = RP::ref(params, "source");
        if (!source || StudioNodeRefs::isMaster(*source)) return false;
        if (*source == *host || !routingResolves(*source)) return false;
        // The key would run from source to host, so it is tested in that direction. If a track
        // already feeds a bus, keying an effect on that track from the bus is refused.
        if (routingWouldCycle(*source, *host)) return false;
        it->sidechain = *source;
    } else if (name == "fx.sidechain.clear") {
        if (!it->sidechain) return false;
        it->sidechain.reset();
    } else {
        return false;
    }
    // The one place where the edits of the branches above reach the graph. If fx.remove took a
    // track's last effect, the empty chain also removes the track's entry.
    setRoutingChain(*host, std::move(chain));
    return true;
}

}  // namespace velkor::engine_client
