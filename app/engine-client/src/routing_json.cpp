// Reading the engine's routing graph and node meters, and the wire form of the
// routing edits. The reader never fails: what is malformed is left out.
#include "velkor/engine_client/routing_records.hpp"

namespace velkor::engine_client {

namespace StudioRoutingJSON {

namespace {
// Applies read to each element and keeps those that give a value. A rejected element leaves no
// gap, and the others keep their order.
template <class T, class F>
std::vector<T> read_list(const EngineJSON& owner, std::string_view key, F read) {
    std::vector<T> out;
    for (const EngineJSON& e : owner.array(key))
        if (auto v = read(e)) out.push_back(std::move(*v));
    return out;
}
}  // namespace

// An effect needs an id and a kind from StudioFxKind; without either it is left out of its chain,
// because nothing else here could look up its parameters.
std::optional<StudioFx> parseFx(const EngineJSON& object) {
    auto id = object.string({"id"});
    auto kindText = object.string({"kind"});
    if (!id || !kindText) return std::nullopt;
    auto kind = from_raw<StudioFxKind>(*kindText);
    if (!kind) return std::nullopt;
    StudioFx fx;
    fx.id = std::move(*id);
    fx.kind = *kind;
    // Values that do not convert to a number are skipped one by one. Keys are not compared with
    // the parameter tables, and no default is filled in for a missing one.
    if (const Json* params = object.member("params"); params && params->is_object())
        for (const auto& [k, v] : params->items())
            if (auto d = json_double(v)) fx.params[k] = *d;
    // A reference that does not parse leaves the sidechain unset, but the effect itself is kept.
    if (auto sc = object.string({"sidechain"})) fx.sidechain = StudioNodeRefs::parse(*sc);
    return fx;
}

std::optional<StudioRouteNode> parseNode(const EngineJSON& object) {
    auto id = object.string({"id"});
    auto kindText = object.string({"kind"});
    if (!id || !kindText) return std::nullopt;
    auto kind = from_raw<StudioRouteNodeKind>(*kindText);
    if (!kind) return std::nullopt;
    StudioRouteNode n;
    // Copied, not moved as in parseFx, because the id is read again below as the fallback for the
    // name.
    n.id = *id;
    n.kind = *kind;
    n.name = object.string({"name"}).value_or(*id);
    // Accepts either spelling of the key. Without a number the gain is 0 dB, which leaves the
    // level unchanged.
    n.gainDB = object.number({"gain_db", "gainDb"}).value_or(0);
    n.fx = read_list<StudioFx>(object, "fx", parseFx);
    return n;
}

// Both ends and the tap must be present and readable, since an edge with a guessed end would show
// a connection that the project does not have. Only the level has a fallback, 1.
std::optional<StudioRouteEdge> parseEdge(const EngineJSON& object) {
    auto id = object.string({"id"});
    auto fromText = object.string({"from"});
    auto toText = object.string({"to"});
    auto tapText = object.string({"tap"});
    if (!id || !fromText || !toText || !tapText) return std::nullopt;
    auto from = StudioNodeRefs::parse(*fromText);
    auto to = StudioNodeRefs::parse(*toText);
    auto tap = from_raw<StudioTap>(*tapText);
    if (!from || !to || !tap) return std::nullopt;
    return StudioRouteEdge{*id, *from, *to, object.number({"level"}).value_or(1), *tap};
}

// Gathers effects from three places: bus chains come with their nodes, track chains from the
// project's tracks, and the master chain from its own object. Each part is optional, so an empty
// project gives an empty state.
StudioRoutingState parseProject(const EngineJSON& project) {
    StudioRoutingState s;
    if (auto routing = project.dict("routing")) {
        s.nodes = read_list<StudioRouteNode>(*routing, "nodes", parseNode);
        s.edges = read_list<StudioRouteEdge>(*routing, "edges", parseEdge);
    }
    for (const EngineJSON& track : project.array("tracks")) {
        auto id = track.string({"id", "trackId"});
        if (!id) continue;
        auto chain = read_list<StudioFx>(track, "fx", parseFx);
        // A track without readable effects gets no entry. StudioRoutingState::chain returns an
        // empty chain for an absent track, so readers see no difference.
        if (!chain.empty()) s.trackFx[*id] = std::move(chain);
    }
    if (auto master = project.dict("master"))
        s.masterFx = read_list<StudioFx>(*master, "fx", parseFx);
    return s;
}

std::map<std::string, StudioChannelMeter> parseNodeMeters(const EngineJSON* meters) {
    // A null pointer means there are no meters and gives an empty map.
    if (meters == nullptr) return {};
    return parse_node_meters(&meters->raw());
}

std::optional<StudioRoutingState> parseSnapshotText(std::string_view text) {
    const EngineJSON reply = EngineJSON::parse(text);
    auto project = reply.dict("project");
    // No value means that the reply held no project, which a caller can tell apart from a project
    // whose routing is empty.
    if (!project) return std::nullopt;
    return parseProject(*project);
}

}  // namespace StudioRoutingJSON

// Pure translation into an edit name and its params: ids, indexes and values are copied as given,
// with no range check and no look at the current graph.
StudioRoutingWire wire(const StudioRoutingCommand& command) {
    using namespace route_cmd;
    // Node references travel as text such as "track.t1" or "master", the form that
    // StudioNodeRefs::parse reads back.
    auto ref = [](const StudioNodeRef& r) { return StudioNodeRefs::text(r); };
    auto raw = [](auto v) { return std::string(raw_value(v)); };
    return std::visit(
        [&](const auto& c) -> StudioRoutingWire {
            using T = std::decay_t<decltype(c)>;
            // The chain of branches ends in a plain else that sends fx.sidechain.clear. A new
            // command type therefore needs its own branch before that one: if it has target and
            // fxID members it would compile without one and be sent as a sidechain clear.
            if constexpr (std::is_same_v<T, NodeAdd>)
                return {"route.node.add",
                        {{"nodeId", c.nodeID}, {"kind", raw(c.kind)}, {"name", c.name}}};
            else if constexpr (std::is_same_v<T, NodeRemove>)
                return {"route.node.remove", {{"nodeId", c.nodeID}}};
            else if constexpr (std::is_same_v<T, NodeSet>)
                return {"route.node.set", {{"nodeId", c.nodeID}, {"gainDb", c.gainDB}}};
            else if constexpr (std::is_same_v<T, Connect>)
                return {"route.connect",
                        {{"edgeId", c.edgeID},
                         {"from", ref(c.from)},
                         {"to", ref(c.to)},
                         {"level", c.level},
                         {"tap", raw(c.tap)}}};
            else if constexpr (std::is_same_v<T, Disconnect>)
                return {"route.disconnect", {{"edgeId", c.edgeID}}};
            else if constexpr (std::is_same_v<T, EdgeSet>)
                return {"route.edge.set",
                        {{"edgeId", c.edgeID}, {"level", c.level}, {"tap", raw(c.tap)}}};
            else if constexpr (std::is_same_v<T, FxAdd>)
                return {"fx.add",
                        {{"target", ref(c.target)}, {"fxId", c.fxID}, {"kind", raw(c.kind)}}};
            else if constexpr (std::is_same_v<T, FxRemove>)
                return {"fx.remove", {{"target", ref(c.target)}, {"fxId", c.fxID}}};
            else if constexpr (std::is_same_v<T, FxMove>)
                return {"fx.move",
                        {{"target", ref(c.target)}, {"fxId", c.fxID}, {"index", c.index}}};
            else if constexpr (std::is_same_v<T, FxParamSet>)
                return {"fx.param.set",
                        {{"target", ref(c.target)},
                         {"fxId", c.fxID},
                         {"key", c.key},
                         {"value", c.value}}};
            else if constexpr (std::is_same_v<T, FxParamClear>)
                return {"fx.param.clear",
                        {{"target", ref(c.target)}, {"fxId", c.fxID}, {"key", c.key}}};
            else if constexpr (std::is_same_v<T, SidechainSet>)
                return {"fx.sidechain.set",
                        {{"target", ref(c.target)}, {"fxId", c.fxID}, {"source", ref(c.source)}}};
            else
                return {"fx.sidechain.clear", {{"target", ref(c.target)}, {"fxId", c.fxID}}};
        },
        command);
}

}  // namespace velkor::engine_client
