/*
 * Answers questions about the routing graph of tracks, buses and master: whether a new edge or
 * sidechain link may be added, where a cycle runs, and in what order nodes are processed. Cycle
 * checks and scheduling share build_graph, which numbers the nodes and treats edges and sidechain
 * links alike as dependencies. The validate methods test a trial addition and change nothing;
 * storing it is left to the caller. A stored graph may still name nodes that do not exist or
 * contain a cycle, so schedule copes with the first and reports the second. The to_json functions
 * leave out most empty parts.
 */
#include "velkor/timeline_core/routing.hpp"

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>

namespace velkor::timeline_core {
namespace {

bool id_char(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// The empty id is refused separately, because all_of is true for an empty range.
bool valid_id(std::string_view id) noexcept {
    return !id.empty() && std::all_of(id.begin(), id.end(), id_char);
}

CommandError routing_error(std::string text) {
    return CommandError(CommandErrorKind::Routing, std::move(text));
}

// OnPath marks nodes on the path being walked, so meeting one again closes a cycle. Finished marks
// nodes whose successors have all been explored without finding one; they need no second visit.
enum class Mark : std::uint8_t { Unvisited, OnPath, Finished };

// The graph of edges plus links with every node numbered in NodeRef order,
// so that walking numbers in ascending order is walking references in order.
struct IndexedGraph {
    // The pointers refer to the node list, edges and links given to build_graph, so these must
    // outlive the graph. That is why callers keep the node list in a named local.
    std::vector<const NodeRef*> refs;              // sorted, unique
    std::vector<std::vector<std::uint32_t>> succ;  // sorted, deduplicated
    std::vector<std::uint32_t> endpoint;  // graph index of each entered reference, in entry order
};

// Borrows the id instead of copying it, so a key must not outlive its reference. The shape is part
// of the key because a track and a bus may have the same id.
struct RefKey {
    NodeRef::Shape shape;
    std::string_view id;
    friend bool operator==(const RefKey&, const RefKey&) = default;
};
struct RefKeyHash {
    std::size_t operator()(const RefKey& k) const noexcept {
        // Adding the shape gives a track and a bus with the same id different hashes.
        return std::hash<std::string_view>{}(k.id) * 3 + static_cast<std::size_t>(k.shape);
    }
};

// `listed` are the nodes that exist; every endpoint of an edge or link is
// entered too. The extra edge/link (a trial addition) goes after its list.
IndexedGraph build_graph(const std::vector<NodeRef>& listed, std::span<const RouteEdge> edges,
                         const RouteEdge* extra_edge, std::span<const SidechainLink> links,
                         const SidechainLink* extra_link) {
    // Number the distinct references in order of first entry, then renumber in NodeRef order.
    std::unordered_map<RefKey, std::uint32_t, RefKeyHash> seen;
    std::vector<const NodeRef*> firsts;
    std::vector<std::uint32_t> entered;
    // Two entries for each edge and link, plus one pair for a trial addition; callers pass at most
    // one. It only sizes the reservations.
    const std::size_t total = listed.size() + 2 * (edges.size() + links.size() + 1);
    seen.reserve(total);
    entered.reserve(total);
    auto enter = [&](const NodeRef& r) {
        // A reference seen before keeps its first number, but each occurrence is still added to
        // entered, because the pairs are read back from there by position.
        auto [it, fresh] =
            seen.try_emplace(RefKey{r.shape(), r.id()}, static_cast<std::uint32_t>(firsts.size()));
        if (fresh) firsts.push_back(&r);
        entered.push_back(it->second);
    };
    for (const auto& n : listed)
        enter(n);
    // Fixes the entry order: edges, trial edge, links, trial link. schedule relies on it when it
    // ranks nodes that are referenced but not listed.
    auto each_pair = [&](auto&& fn) {
        for (const auto& e : edges)
            fn(e.from, e.to);
        if (extra_edge) fn(extra_edge->from, extra_edge->to);
        for (const auto& l : links)
            fn(l.source, l.host);
        if (extra_link) fn(extra_link->source, extra_link->host);
    };
    each_pair([&](const NodeRef& a, const NodeRef& b) {
        enter(a);
        enter(b);
    });

    // perm maps a sorted position to a first-entry number, and rank is its inverse. If entries 0,
    // 1 and 2 sort as 2, 0, 1, then perm is {2, 0, 1}, and rank gives entry 2 number 0, entry 0
    // number 1 and entry 1 number 2.
    std::vector<std::uint32_t> perm(firsts.size());
    for (std::uint32_t i = 0; i < perm.size(); ++i)
        perm[i] = i;
    std::sort(perm.begin(), perm.end(),
              [&](std::uint32_t a, std::uint32_t b) { return *firsts[a] < *firsts[b]; });
    std::vector<std::uint32_t> rank(firsts.size());
    IndexedGraph g;
    g.refs.resize(firsts.size());
    for (std::uint32_t i = 0; i < perm.size(); ++i) {
        rank[perm[i]] = i;
        g.refs[i] = firsts[perm[i]];
    }
    g.endpoint.reserve(entered.size());
    for (auto e : entered)
        g.endpoint.push_back(rank[e]);

    g.succ.resize(g.refs.size());
    // Listed nodes were entered singly and everything after them in pairs, so the walk starts past
    // them and takes two at a time. With three listed nodes and one edge, entries 3 and 4 are its
    // source and destination.
    for (std::size_t k = listed.size(); k + 1 < g.endpoint.size(); k += 2) {
        g.succ[g.endpoint[k]].push_back(g.endpoint[k + 1]);
    }
    // Parallel edges between the same two nodes collapse into one. The predecessor counts in
    // schedule come from these same lists, so counting up and counting down agree.
    for (auto& s : g.succ) {
        std::sort(s.begin(), s.end());
        s.erase(std::unique(s.begin(), s.end()), s.end());
    }
    return g;
}

// Depth-first search from every node in NodeRef order; successors in
// adjacency order, so the reported cycle depends only on the graph.
std::optional<std::vector<NodeRef>> search_cycle(const IndexedGraph& g) {
    const std::size_t n = g.refs.size();
    std::vector<Mark> marks(n, Mark::Unvisited);
    std::vector<std::uint32_t> path;
    // Holds a node and the index of its next successor. The explicit stack keeps long chains from
    // using up the call stack.
    std::vector<std::pair<std::uint32_t, std::size_t>> stack;
    for (std::uint32_t start = 0; start < n; ++start) {
        if (marks[start] != Mark::Unvisited) continue;
        marks[start] = Mark::OnPath;
        path.push_back(start);
        stack.emplace_back(start, 0);
        while (!stack.empty()) {
            // The pair is copied before pop_back, which destroys the stack entry.
            auto [node, i] = stack.back();
            stack.pop_back();
            const auto& succ = g.succ[node];
            if (i < succ.size()) {
                // The node goes back with its next index before any successor is pushed, so the
                // walk resumes there once that successor is finished.
                stack.emplace_back(node, i + 1);
                const std::uint32_t next = succ[i];
                if (marks[next] == Mark::OnPath) {
                    // The cycle is the part of the path from the first visit of next, closed by
                    // naming next again. With path 0, 4, 2, 5 and next 4, it is 4, 2, 5, 4; the
                    // lead-in node 0 is left out.
                    auto pos = std::find(path.begin(), path.end(), next);
                    std::vector<NodeRef> cycle;
                    for (auto p = pos; p != path.end(); ++p)
                        cycle.push_back(*g.refs[*p]);
                    cycle.push_back(*g.refs[next]);
                    return cycle;
                }
                // Two routes that meet again at one node are not a cycle, so a finished node is
                // just skipped.
                if (marks[next] == Mark::Finished) continue;
                marks[next] = Mark::OnPath;
                path.push_back(next);
                stack.emplace_back(next, 0);
            } else {
                marks[node] = Mark::Finished;
                if (!path.empty() && path.back() == node) path.pop_back();
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// Accepts "master", or a "track." or "bus." prefix followed by an id. A bare prefix gives nothing,
// and neither does "track.a.b", since a dot is not an id character.
std::optional<NodeRef> NodeRef::parse(std::string_view text) {
    if (text == "master") return master();
    constexpr std::string_view kTrack = "track.";
    constexpr std::string_view kBus = "bus.";
    if (text.starts_with(kTrack) && text.size() > kTrack.size()) {
        auto id = text.substr(kTrack.size());
        if (valid_id(id)) return track(std::string(id));
        return std::nullopt;
    }
    if (text.starts_with(kBus) && text.size() > kBus.size()) {
        auto id = text.substr(kBus.size());
        if (valid_id(id)) return bus(std::string(id));
    }
    return std::nullopt;
}

std::expected<NodeRef, ReadError> NodeRef::from_json(const nlohmann::json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    const auto& text = value.get_ref<const std::string&>();
    auto parsed = parse(text);
    if (!parsed) return std::unexpected(ReadError{"malformed node ref " + quote_debug(text)});
    return std::move(*parsed);
}

// The inverse of parse: a reference read from text gives back the same text.
std::string NodeRef::wire_name() const {
    switch (shape_) {
        case Shape::Master:
            return "master";
        case Shape::Track:
            return "track." + id_;
        case Shape::Bus:
            return "bus." + id_;
    }
    return "master";
}

// Returns the position of the first effect with this id in the chain, or nothing when none
// matches.
std::optional<std::size_t> fx_index(const FxChain& chain, std::string_view fx_id) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (chain[i].id == fx_id) return i;
    }
    return std::nullopt;
}

// Decides whether to_json leaves out the gain of a route node.
bool gain_db_is_default(const Num& gain) noexcept {
    return gain.is_integer_zero();
}

// Prints the nodes as given and does not close the loop itself; search_cycle already repeats the
// first node at the end, as in "track.a -> bus.b -> track.a".
std::string format_cycle(std::span<const NodeRef> cycle) {
    std::string out;
    for (std::size_t i = 0; i < cycle.size(); ++i) {
        if (i) out += " -> ";
        out += cycle[i].wire_name();
    }
    return out;
}

// Scans in order and returns the first match, or null. The pointer refers into nodes, so it must
// not be kept across a change to that list.
const RouteNode* Routing::node(std::string_view node_id) const {
    for (const auto& n : nodes) {
        if (n.id == node_id) return &n;
    }
    return nullptr;
}

RouteNode* Routing::node(std::string_view node_id) {
    for (auto& n : nodes) {
        if (n.id == node_id) return &n;
    }
    return nullptr;
}

std::optional<std::size_t> Routing::node_index(std::string_view node_id) const {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].id == node_id) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> Routing::edge_index(std::string_view edge_id) const {
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (edges[i].id == edge_id) return i;
    }
    return std::nullopt;
}

// The order matters: tracks as given, then routing nodes, then master, which is present even when
// the rest is empty. schedule uses these positions as priorities.
std::vector<NodeRef> Routing::all_nodes(std::span<const std::string> track_ids) const {
    std::vector<NodeRef> out;
    out.reserve(track_ids.size() + nodes.size() + 1);
    for (const auto& id : track_ids)
        out.push_back(NodeRef::track(id));
    for (const auto& n : nodes)
        out.push_back(NodeRef::bus(n.id));
    out.push_back(NodeRef::master());
    return out;
}

// Tracks come in the order of the set, not project order. That is enough for cycle checks, where
// build_graph renumbers the nodes; schedule uses the other overload.
std::vector<NodeRef> Routing::all_nodes(const TrackIdSet& track_ids) const {
    std::vector<std::string> ids(track_ids.begin(), track_ids.end());
    return all_nodes(std::span<const std::string>(ids));
}

// Only nodes with an outgoing edge or link get a key, so a missing key means no successors. Each
// list is sorted and free of duplicates.
std::map<NodeRef, std::vector<NodeRef>> Routing::adjacency_with(
    std::span<const SidechainLink> links) const {
    std::map<NodeRef, std::vector<NodeRef>> adj;
    for (const auto& e : edges)
        adj[e.from].push_back(e.to);
    for (const auto& l : links)
        adj[l.source].push_back(l.host);
    for (auto& [from, succ] : adj) {
        std::sort(succ.begin(), succ.end());
        succ.erase(std::unique(succ.begin(), succ.end()), succ.end());
    }
    return adj;
}

// Lists both ends of each edge, then of each link, with repeats kept and without checking that the
// nodes exist.
std::vector<NodeRef> Routing::referenced_nodes(std::span<const SidechainLink> links) const {
    std::vector<NodeRef> out;
    out.reserve(2 * (edges.size() + links.size()));
    for (const auto& e : edges) {
        out.push_back(e.from);
        out.push_back(e.to);
    }
    for (const auto& l : links) {
        out.push_back(l.source);
        out.push_back(l.host);
    }
    return out;
}

// Returns the closed list of nodes on the first cycle found, or nothing. Nodes named only by an
// edge or link take part in the search too.
std::optional<std::vector<NodeRef>> Routing::find_cycle(
    const TrackIdSet& track_ids, std::span<const SidechainLink> links) const {
    const auto listed = all_nodes(track_ids);
    return search_cycle(build_graph(listed, edges, nullptr, links, nullptr));
}

namespace {

// Master exists by definition, a track must be in the given set, and a bus must be among the nodes
// of this Routing.
bool resolves(const Routing& r, const NodeRef& ref, const TrackIdSet& track_ids) {
    switch (ref.shape()) {
        case NodeRef::Shape::Master:
            return true;
        case NodeRef::Shape::Track:
            return track_ids.contains(ref.id());
        case NodeRef::Shape::Bus:
            return r.node(ref.id()) != nullptr;
    }
    return false;
}

}  // namespace

// The simple checks come first, so each problem gets its own message, and the graph is built and
// searched only for an edge that passes them. Success means only that the edge may be added; it is
// not stored here.
std::expected<void, CommandError> Routing::validate_new_edge_with_links(
    const RouteEdge& edge, const TrackIdSet& track_ids,
    std::span<const SidechainLink> links) const {
    if (edge_index(edge.id))
        return std::unexpected(routing_error("edge " + edge.id + " already exists"));
    if (!resolves(*this, edge.from, track_ids)) {
        return std::unexpected(routing_error("edge " + edge.id + ": source " +
                                             edge.from.wire_name() + " does not exist"));
    }
    if (!resolves(*this, edge.to, track_ids)) {
        return std::unexpected(routing_error("edge " + edge.id + ": destination " +
                                             edge.to.wire_name() + " does not exist"));
    }
    // The shape comparison lets master to master pass, so that case is reported as a self-loop
    // below.
    if (edge.from.shape() != edge.to.shape() && edge.from.is_master()) {
        return std::unexpected(
            routing_error("edge " + edge.id + ": master is the sink and can never be a source"));
    }
    if (edge.from == edge.to) {
        return std::unexpected(
            routing_error("edge " + edge.id + ": self-loop on " + edge.from.wire_name()));
    }
    // The trial graph is the live one plus the new edge at the end of `edges`.
    const auto listed = all_nodes(track_ids);
    if (auto cycle = search_cycle(build_graph(listed, edges, &edge, links, nullptr))) {
        return std::unexpected(
            routing_error("edge " + edge.id + " would create a cycle: " + format_cycle(*cycle)));
    }
    return {};
}

// Checks a link much like an edge, with source feeding host. The given links must be the ones
// already present, since a cycle can run through edges and links together.
std::expected<void, CommandError> Routing::validate_new_link(const NodeRef& source,
                                                             const NodeRef& host,
                                                             std::span<const SidechainLink> links,
                                                             const TrackIdSet& track_ids) const {
    if (!resolves(*this, source, track_ids)) {
        return std::unexpected(
            routing_error("sidechain source " + source.wire_name() + " does not exist"));
    }
    if (!resolves(*this, host, track_ids)) {
        return std::unexpected(
            routing_error("sidechain host " + host.wire_name() + " does not exist"));
    }
    // Master as both source and host passes this test and gets the message about the fx's own host
    // instead.
    if (source.shape() != host.shape() && source.is_master()) {
        return std::unexpected(
            routing_error("master is the sink and can never be a sidechain key source"));
    }
    if (source == host) {
        return std::unexpected(
            routing_error("sidechain source " + source.wire_name() +
                          " is the fx's own host; that is the internal detector (no link), not a "
                          "sidechain"));
    }
    // The graph points into this trial link, so it has to stay alive until the search has
    // returned.
    const SidechainLink trial{source, host};
    const auto listed = all_nodes(track_ids);
    if (auto cycle = search_cycle(build_graph(listed, edges, nullptr, links, &trial))) {
        return std::unexpected(routing_error("sidechain " + source.wire_name() + " -> " +
                                             host.wire_name() +
                                             " would create a cycle: " + format_cycle(*cycle)));
    }
    return {};
}

// Repeatedly takes a node with no unprocessed predecessors, choosing the lowest order index when
// several are ready. Equal input therefore gives an equal order.
std::expected<std::vector<ScheduleStep>, CommandError> Routing::schedule(
    std::span<const std::string> track_ids, std::span<const SidechainLink> links) const {
    // Order index: tracks in project order, routing nodes, master, then any
    // node a stored graph names that does not exist, in order of first reference.
    const auto listed = all_nodes(track_ids);
    const IndexedGraph g = build_graph(listed, edges, nullptr, links, nullptr);
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> order_of(g.refs.size(), kNone);  // graph index -> order index
    std::vector<std::uint32_t> by_order;                      // order index -> graph index
    by_order.reserve(g.refs.size());
    // Entry order is: listed nodes, then edge endpoints, then link endpoints.
    for (auto gi : g.endpoint) {
        if (order_of[gi] == kNone) {
            order_of[gi] = by_order.size();
            by_order.push_back(gi);
        }
    }

    std::vector<std::size_t> preds(by_order.size(), 0);
    for (const auto& succ : g.succ) {
        for (auto t : succ)
            ++preds[order_of[t]];
    }
    // A min-heap on the order index. For tracks a and b, bus x and master, the indexes are 0 to 3.
    // If x feeds a, then b, x and master are ready at first; b and x are taken, which frees a, and
    // index 0 goes ahead of master: b, x, a, master.
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t i = 0; i < by_order.size(); ++i) {
        if (preds[i] == 0) ready.push(i);
    }
    std::vector<ScheduleStep> steps;
    steps.reserve(by_order.size());
    while (!ready.empty()) {
        auto i = ready.top();
        ready.pop();
        for (auto t : g.succ[by_order[i]]) {
            // A node becomes ready exactly once, when its last predecessor has been taken.
            if (--preds[order_of[t]] == 0) ready.push(order_of[t]);
        }
        steps.push_back(*g.refs[by_order[i]]);
    }
    // Nodes on a cycle, and those that depend on them, never reach zero predecessors, so a short
    // result means there is a cycle. The loop above does not know which nodes form it, so
    // find_cycle is run to name them.
    if (steps.size() != by_order.size()) {
        TrackIdSet set(track_ids.begin(), track_ids.end());
        auto cycle = find_cycle(set, links);
        return std::unexpected(
            routing_error("routing graph is not a DAG (cycle: " +
                          (cycle ? format_cycle(*cycle) : std::string("unknown")) +
                          "); it should have been rejected at command time"));
    }
    return steps;
}

// Only an outgoing edge tapped Post replaces the implicit feed; a node whose edges all use another
// tap still has it. schedule adds no dependency for this feed: master follows the ready tracks and
// buses through its higher order index.
bool Routing::has_implicit_master_feed(const NodeRef& node) const {
    if (node.is_master()) return false;
    return std::none_of(edges.begin(), edges.end(), [&node](const RouteEdge& e) {
        return e.from == node && e.tap == Tap::Post;
    });
}

void to_json(nlohmann::json& j, const Fx& fx) {
    j = nlohmann::json::object();
    j["id"] = fx.id;
    j["kind"] = vocab_name(fx.kind);
    if (!fx.params.empty()) {
        nlohmann::json params = nlohmann::json::object();
        for (const auto& [k, v] : fx.params)
            params[k] = v.to_json();
        j["params"] = std::move(params);
    }
    // Stored as the node's text name, the form that NodeRef::from_json reads; without a sidechain
    // the key is absent.
    if (fx.sidechain) j["sidechain"] = fx.sidechain->wire_name();
    if (!fx.extra.empty()) j["extra"] = fx.extra;
}

void to_json(nlohmann::json& j, const RouteNode& node) {
    j = nlohmann::json::object();
    j["id"] = node.id;
    j["kind"] = vocab_name(node.kind);
    j["name"] = node.name;
    // A default gain is left out, so a reader has to treat a missing gain_db as the default.
    if (!gain_db_is_default(node.gain_db)) j["gain_db"] = node.gain_db.to_json();
    if (!node.fx.empty()) j["fx"] = node.fx;
    if (!node.extra.empty()) j["extra"] = node.extra;
}

void to_json(nlohmann::json& j, const RouteEdge& edge) {
    j = nlohmann::json::object();
    j["id"] = edge.id;
    j["from"] = edge.from.wire_name();
    j["to"] = edge.to.wire_name();
    // The level is written whatever its value, unlike the gain of a node.
    j["level"] = edge.level.to_json();
    j["tap"] = vocab_name(edge.tap);
    if (!edge.extra.empty()) j["extra"] = edge.extra;
}

// A Routing without nodes, edges or extra becomes an empty object.
void to_json(nlohmann::json& j, const Routing& routing) {
    j = nlohmann::json::object();
    if (!routing.nodes.empty()) j["nodes"] = routing.nodes;
    if (!routing.edges.empty()) j["edges"] = routing.edges;
    if (!routing.extra.empty()) j["extra"] = routing.extra;
}

}  // namespace velkor::timeline_core
