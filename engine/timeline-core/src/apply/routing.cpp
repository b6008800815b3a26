// Bus and group nodes of the routing graph and the edges between mix nodes.

#include "apply/routing.hpp"

#include <fmt/format.h>

#include "apply/fx.hpp"

namespace velkor::timeline_core {

namespace {

std::unexpected<CommandError> no_such_node(std::string_view id) {
    return command_failure(CommandErrorKind::Routing, fmt::format("no such routing node {}", id));
}
std::unexpected<CommandError> no_such_edge(std::string_view id) {
    return command_failure(CommandErrorKind::Routing, fmt::format("no such routing edge {}", id));
}

// Builds the command that recreates an edge under its own id. The edge's extra data is not carried
// over, so the branches that remove edges refuse those that hold any before relying on this.
RouteConnect connect_of(const RouteEdge& e) {
    return RouteConnect{e.id, e.from, e.to, e.level, e.tap};
}

}  // namespace

ApplyResult apply_one(Project& project, const RouteNodeAdd& cmd) {
    if (project.routing.node(cmd.node_id))
        return command_failure(CommandErrorKind::DuplicateId, cmd.node_id);
    // The name is refused here so that a stored node cannot share its id with the implicit master.
    if (cmd.node_id == "master")
        return command_failure(CommandErrorKind::Routing, "'master' is a reserved implicit node");
    // A new node starts with integer gain 0 and an empty chain, which is why the undo of a removal
    // needs extra commands for gain and effects.
    project.routing.nodes.push_back(
        RouteNode{cmd.node_id, cmd.kind, cmd.name, Num::from_u64(0), {}, {}});
    return CmdEffect::single(RouteNodeRemove{cmd.node_id}, ChangeScope::routing());
}

// Works in two phases. First come the checks, on the untouched project: extra data on the node,
// its effects and its edges, then whether the undo commands would be accepted. Only then are the
// node, its edges and the links keyed from it taken out, while the undo list is assembled in the
// order in which it must run.
ApplyResult apply_one(Project& project, const RouteNodeRemove& cmd) {
    constexpr std::string_view kName = "route.node.remove";
    const auto index = project.routing.node_index(cmd.node_id);
    if (!index) return no_such_node(cmd.node_id);
    const RouteNode& node = project.routing.nodes[*index];
    const NodeRef self = NodeRef::bus(node.id);
    if (auto ok = refuse_unrestorable_extra(kName, "node", node.id, node.extra.size()); !ok)
        return std::unexpected(ok.error());
    for (const Fx& fx : node.fx)
        if (auto ok = refuse_unrestorable_extra(kName, "fx", fx.id, fx.extra.size()); !ok)
            return std::unexpected(ok.error());
    // An edge counts if either end is this node, the same test that later decides which edges are
    // dropped.
    for (const RouteEdge& e : project.routing.edges)
        if (e.from == self || e.to == self)
            if (auto ok = refuse_unrestorable_extra(kName, "routing edge", e.id, e.extra.size());
                !ok)
                return std::unexpected(ok.error());

    // The undo starts with route.node.add; when that would be refused (a
    // stored id "master", or another node with this id) the undo fails whole
    // at its first step. Otherwise each later step must pass as well.
    bool head_restorable = node.id != "master";
    // A second node with this id would still be present when the undo runs, so route.node.add
    // would meet a duplicate. With "verb" at positions 1 and 3, removing position 1 finds the one
    // at 3 and clears the flag.
    for (std::size_t i = 0; i < project.routing.nodes.size(); ++i)
        if (i != *index && project.routing.nodes[i].id == node.id) head_restorable = false;
    if (head_restorable) {
        if (!gain_db_in_range(node.gain_db))
            return command_failure(
                CommandErrorKind::InvalidParams,
                fmt::format("{}: node {} stores gainDb {}, outside [{}, {}], which route.node.set "
                            "would refuse on undo, "
                            "so removing it would not be undoable. Set the gain within range first "
                            "(route.node.set).",
                            kName, node.id, format_float_plain(node.gain_db.as_f64()),
                            format_float_plain(kGainDbMin), format_float_plain(kGainDbMax)));
        // Has to run before any change, because it needs the chain inside the project together
        // with the edges and links that are about to go.
        if (auto ok = check_host_restore(project, kName, self, node.fx); !ok)
            return std::unexpected(ok.error());
    }

    // Moving the node out leaves the reference taken above pointing at a moved-from element, and
    // the erase then invalidates it, so the code below reads from the moved-out copy.
    RouteNode removed = std::move(project.routing.nodes[*index]);
    project.routing.nodes.erase(project.routing.nodes.begin() +
                                static_cast<std::ptrdiff_t>(*index));
    std::vector<RouteEdge> kept;
    std::vector<RouteEdge> dropped;
    // Splits the edges in one pass, and both lists keep their stored order, so the undo reconnects
    // dropped edges in the order they had.
    for (RouteEdge& e : project.routing.edges)
        ((e.from == self || e.to == self) ? dropped : kept).push_back(std::move(e));
    project.routing.edges = std::move(kept);

    std::vector<Cmd> undo;
    // The node must come first, since the later commands refer to it. For a node with gain -6, one
    // unkeyed effect without stored parameters, and one edge, the undo is route.node.add,
    // route.node.set, fx.add and route.connect.
    undo.emplace_back(RouteNodeAdd{removed.id, removed.kind, removed.name});
    if (!gain_db_is_default(removed.gain_db))
        undo.emplace_back(RouteNodeSet{removed.id, removed.gain_db});
    for (Cmd& c : fx_restore_sequence(self, removed.fx))
        undo.push_back(std::move(c));
    for (const RouteEdge& e : dropped)
        undo.emplace_back(connect_of(e));
    // Called once the node is gone, so this covers links on the chains that remain; links on the
    // node's own chain are already part of its effect sequence. They are restored last, matching
    // the order that check_host_restore tested.
    for (Cmd& c : clear_links_to(project, self))
        undo.push_back(std::move(c));
    return CmdEffect::sequence(std::move(undo), {ChangeScope::routing()});
}

ApplyResult apply_one(Project& project, const RouteConnect& cmd) {
    RouteEdge edge{cmd.edge_id, cmd.from, cmd.to, cmd.level, cmd.tap, {}};
    // The candidate is tested against the track ids and the existing sidechain links as well as
    // the graph, and is stored only if accepted.
    if (auto ok = project.routing.validate_new_edge_with_links(edge, project.track_id_set(),
                                                               project.sidechain_links());
        !ok)
        return std::unexpected(ok.error());
    project.routing.edges.push_back(std::move(edge));
    // The id comes from the command because the edge has just been moved into the list.
    return CmdEffect::single(RouteDisconnect{cmd.edge_id}, ChangeScope::routing());
}

ApplyResult apply_one(Project& project, const RouteDisconnect& cmd) {
    const auto index = project.routing.edge_index(cmd.edge_id);
    if (!index) return no_such_edge(cmd.edge_id);
    auto& edges = project.routing.edges;
    if (auto ok = refuse_unrestorable_extra("route.disconnect", "routing edge", cmd.edge_id,
                                            edges[*index].extra.size());
        !ok)
        return std::unexpected(ok.error());
    // Copied out before the erase, which removes the edge it is read from.
    RouteConnect inverse = connect_of(edges[*index]);
    edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(*index));
    return CmdEffect::single(std::move(inverse), ChangeScope::routing());
}

ApplyResult apply_one(Project& project, const RouteEdgeSet& cmd) {
    const auto index = project.routing.edge_index(cmd.edge_id);
    if (!index) return no_such_edge(cmd.edge_id);
    RouteEdge& edge = project.routing.edges[*index];
    // Only level and tap can change here; both ends stay as they are, so the graph needs no new
    // validation.
    RouteEdgeSet inverse{cmd.edge_id, edge.level, edge.tap};
    edge.level = cmd.level;
    edge.tap = cmd.tap;
    return CmdEffect::single(std::move(inverse), ChangeScope::routing());
}

ApplyResult apply_one(Project& project, const RouteNodeSet& cmd) {
    // Checked ahead of the look-up, so an out-of-range gain is reported even when the node does
    // not exist.
    if (auto ok = check_gain_db("route.node.set", cmd.gain_db); !ok)
        return std::unexpected(ok.error());
    const auto index = project.routing.node_index(cmd.node_id);
    if (!index) return no_such_node(cmd.node_id);
    RouteNode& node = project.routing.nodes[*index];
    RouteNodeSet inverse{cmd.node_id, node.gain_db};
    node.gain_db = cmd.gain_db;
    return CmdEffect::single(std::move(inverse), ChangeScope::routing());
}

}  // namespace velkor::timeline_core
