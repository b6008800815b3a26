/*
 * Turns a project, its node schedule and its automation into the RtGraph the audio side renders
 * from. Whatever cannot be represented is refused with an explanatory string, so a caller gets a
 * complete graph or an error. Nodes are addressed by slot, effects by a running number and edges
 * by their place in the built list, and build_graph has to keep these numberings in step. Effect
 * numbers come from the host order of fx_hosts, which is walked once for ranges and lanes and
 * again to create the units. Edges are built along the schedule, after which delay compensation is
 * computed and written back to them by position.
 */
#include "velkor/render/graph_build.hpp"

#include <algorithm>
#include <set>
#include <variant>

#include "velkor/render/delay_comp.hpp"
#include "velkor/timeline_core/paramref.hpp"

namespace velkor::render {

namespace tc = velkor::timeline_core;
namespace pk = velkor::timeline_core::param_kind;

namespace {

std::string capacity_msg(std::size_t count, const std::string& what, std::size_t cap) {
    return "project uses " + std::to_string(count) + " " + what + ", engine capacity is " +
           std::to_string(cap) +
           " (the audio thread's tables are preallocated, so this is refused control-side and the "
           "render never sees it)";
}

std::string join(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v)
        out += (out.empty() ? "" : ", ") + s;
    return out;
}

// Buses use their index in the routing list as slot, the master has a fixed slot, and tracks
// follow from kFirstTrackSlot. Empty means that the project lacks the node or that the bus index
// is past kMaxRouteNodes; callers decide whether that is an error.
std::optional<std::uint16_t> slot_of(const tc::Project& p, const tc::NodeRef& n) {
    if (n.is_master()) return kMasterSlot;
    if (n.is_track()) {
        if (auto i = p.track_index(n.id())) return static_cast<std::uint16_t>(kFirstTrackSlot + *i);
        return std::nullopt;
    }
    if (auto i = p.routing.node_index(n.id()); i && *i < kMaxRouteNodes)
        return static_cast<std::uint16_t>(*i);
    return std::nullopt;
}

// Converts by number, so both enums must list the effect kinds in the same order; a kind added to
// one needs the same place in the other.
FxKindId kind_id(tc::FxKind k) {
    return static_cast<FxKindId>(static_cast<std::uint8_t>(k));
}

}  // namespace

// The order, tracks then buses then master, fixes the running effect numbers. The entries point
// into the project's own chains, so the project must outlive the list and stay unchanged while it
// is used.
std::vector<FxHost> fx_hosts(const tc::Project& project) {
    std::vector<FxHost> hosts;
    for (const auto& t : project.tracks)
        hosts.push_back({tc::NodeRef::track(t.id), &t.fx});
    for (const auto& n : project.routing.nodes)
        hosts.push_back({tc::NodeRef::bus(n.id), &n.fx});
    hosts.push_back({tc::NodeRef::master(), &project.master.fx});
    return hosts;
}

// Groups edges by source in schedule order and keeps project order within a source. If edges 0 and
// 2 leave B and edge 1 leaves A, the schedule A, B gives 1, 0, 2.
std::vector<std::size_t> edge_order(std::span<const tc::RouteEdge> edges,
                                    std::span<const tc::NodeRef> schedule) {
    std::vector<std::size_t> order;
    std::vector<bool> listed(edges.size(), false);
    for (const auto& step : schedule) {
        for (std::size_t i = 0; i < edges.size(); ++i) {
            // The listed flag keeps an edge from appearing twice should a node occur twice in the
            // schedule.
            if (!listed[i] && edges[i].from == step) {
                order.push_back(i);
                listed[i] = true;
            }
        }
    }
    // Edges whose source is not scheduled go last, so the result is a full permutation and each
    // edge gets a position.
    for (std::size_t i = 0; i < edges.size(); ++i)
        if (!listed[i]) order.push_back(i);
    return order;
}

// Goes from slot back to name for messages. Slots can be reserved beyond what the project fills,
// so an index past the lists gets a generic name instead of being read.
std::string slot_name(const tc::Project& p, std::size_t slot) {
    if (slot < kReverbSlot) {
        if (slot < p.routing.nodes.size()) return "bus." + p.routing.nodes[slot].id;
        return "node slot " + std::to_string(slot);
    }
    if (slot == kReverbSlot) return "the legacy reverb bus";
    if (slot == kDelaySlot) return "the legacy delay bus";
    if (slot == kMasterSlot) return "master";
    const std::size_t t = slot - kFirstTrackSlot;
    if (t < p.tracks.size()) return "track." + p.tracks[t].id;
    return "track slot " + std::to_string(t);
}

// Stops at the first problem and returns its message. The inputs are only read, so a refused build
// leaves them as they were.
std::expected<RtGraph, std::string> build_graph(
    const tc::Project& project, std::span<const tc::NodeRef> schedule,
    const LaneSlotTable& lane_slots, const AutomationStore& store, const tc::TempoMap& tempo,
    std::uint32_t sample_rate, std::size_t track_capacity) {
    const auto& routing = project.routing;
    // 1. Capacity.
    if (routing.nodes.size() > kMaxRouteNodes)
        return std::unexpected(capacity_msg(routing.nodes.size(), "routing nodes", kMaxRouteNodes));
    if (routing.edges.size() > kMaxRouteEdges)
        return std::unexpected(capacity_msg(routing.edges.size(), "routing edges", kMaxRouteEdges));

    // 2. Effect hosts: running effect numbers, per-host ranges and latencies.
    const auto hosts = fx_hosts(project);
    // Sized by the track capacity and not by the number of tracks, so the latency table has an
    // entry for each slot up to that capacity.
    const std::size_t slot_count = track_capacity + kFirstTrackSlot;
    std::vector<std::uint32_t> latency(slot_count, 0);
    struct FxEntry {
        std::uint32_t number;
        FxKindId kind;
    };
    // Keyed by host and id together, so two hosts may use the same effect id.
    std::map<std::pair<tc::NodeRef, std::string>, FxEntry> fx_map;
    std::map<tc::NodeRef, std::pair<std::uint32_t, std::uint32_t>> host_range;
    std::uint32_t total = 0;
    for (const FxHost& h : hosts) {
        if (h.chain->size() > kMaxChainEffects)
            return std::unexpected(capacity_msg(h.chain->size(),
                                                "effects in the chain on " + h.node.wire_name(),
                                                kMaxChainEffects));
        // Ranges are half open. Chains of two, one and zero effects get [0, 2), [2, 3) and [3, 3),
        // the last being empty.
        const std::uint32_t first = total;
        std::uint32_t lat = 0;
        for (const tc::Fx& fx : *h.chain) {
            // If an id repeats within a chain, try_emplace keeps the first entry and lanes bind to
            // that one; the number still advances so that it matches the units created in step 9.
            fx_map.try_emplace({h.node, fx.id}, FxEntry{total, kind_id(fx.kind)});
            ++total;
            // Limiters are the only kind counted as adding latency, and the amounts add up: two in
            // a chain delay it by twice kLimiterLatency.
            if (fx.kind == tc::FxKind::Limiter) lat += kLimiterLatency;
        }
        host_range[h.node] = {first, total};
        if (auto s = slot_of(project, h.node); s && *s < slot_count) latency[*s] = lat;
    }
    if (total > kMaxEffects)
        return std::unexpected(capacity_msg(total, "effect instances", kMaxEffects));

    // 3. Effect lanes.
    std::vector<std::vector<RtFxLane>> fx_lanes(total);
    for (const auto& [key, points] : store.lanes()) {
        const auto& [track_id, path] = key;
        auto ref = tc::ParamRef::parse(path);
        if (!ref) continue;
        auto kind = ref->kind();
        if (!kind) continue;
        std::optional<tc::NodeRef> host;
        std::string fx_id, fx_key;
        // A track effect's path does not name its track, so the host comes from the lane's key.
        // Bus and master paths settle the host themselves, and the key then only says which track
        // stores the points.
        if (auto* t = std::get_if<pk::TrackFx>(&*kind)) {
            host = tc::NodeRef::track(track_id);
            fx_id = t->fx_id;
            fx_key = t->key;
        } else if (auto* b = std::get_if<pk::BusFx>(&*kind)) {
            host = tc::NodeRef::bus(b->node_id);
            fx_id = b->fx_id;
            fx_key = b->key;
        } else if (auto* m = std::get_if<pk::MasterFx>(&*kind)) {
            host = tc::NodeRef::master();
            fx_id = m->fx_id;
            fx_key = m->key;
        } else {
            continue;
        }
        const std::string host_text = host->wire_name();
        if (!host->is_track()) {
            auto tracks = store.tracks_for_path(path);
            // Sorting and removing repeats means that only distinct tracks count as a conflict,
            // and the names appear in the message in a fixed order.
            std::sort(tracks.begin(), tracks.end());
            tracks.erase(std::unique(tracks.begin(), tracks.end()), tracks.end());
            if (tracks.size() > 1)
                return std::unexpected(
                    "automation lane '" + path + "' has points on more than one track (" +
                    join(tracks) + "); an fx parameter on " + host_text +
                    " is SESSION-scoped, so nothing says which track's lane wins. Clear "
                    "all but one with autolane.clear — this is refused rather than "
                    "resolved by iteration luck");
        }
        auto it = fx_map.find({*host, fx_id});
        if (it == fx_map.end())
            return std::unexpected(
                "automation lane '" + path + "' on track " + track_id + " names fx '" + fx_id +
                "' on " + host_text +
                ", which this project does not contain; refused rather than compiled "
                "into a binding nothing reads. NOTHING IS LOST — the points are still "
                "saved and still undoable (autolane.clear removes the lane)");
        const FxKindId k = it->second.kind;
        const auto index = fx_param_index(k, fx_key);
        const std::string kind_name(fx_kind_name(k));
        if (!index)
            return std::unexpected(
                "automation lane '" + path + "' on track " + track_id + " binds to fx '" + fx_id +
                "' on " + host_text + ", which is a '" + kind_name + "' — a kind with no '" +
                fx_key +
                "' parameter — so the lane would render nothing. Clear it with "
                "autolane.clear, or automate a key this kind declares. NOTHING IS LOST "
                "— the points are still saved and still undoable");
        if (fx_param_table(k)[*index].coefficient)
            return std::unexpected(
                "automation lane '" + path + "' on track " + track_id + ": '" + fx_key +
                "' on a '" + kind_name +
                "' is a block-rate COEFFICIENT parameter and has no per-frame reader (" +
                lane_gap_reason(path) + "); clear the lane with autolane.clear");
        // A lane that bakes to nothing is left out without an error, and the effect then has no
        // lane for that parameter.
        if (auto baked = store.bake_path(track_id, path, tempo, sample_rate))
            fx_lanes[it->second.number].push_back(
                {std::move(*baked), 0, static_cast<std::uint8_t>(*index)});
    }
    // Lanes arrive in the order of the store; sorting by parameter gives each effect an order that
    // does not depend on how the paths are keyed.
    for (auto& lanes : fx_lanes)
        std::stable_sort(lanes.begin(), lanes.end(),
                         [](const RtFxLane& a, const RtFxLane& b) { return a.param < b.param; });

    RtGraph g;
    g.edge_count = routing.edges.size();
    g.node_count = routing.nodes.size();

    // 4. Node gain lanes.
    for (const auto& node : routing.nodes) {
        const std::string path = "bus." + node.id + ".gain";
        const auto tracks = store.tracks_for_path(path);
        if (tracks.size() > 1)
            return std::unexpected(
                "automation lane '" + path + "' has points on more than one track (" +
                join(tracks) +
                "); a routing node's fader is SESSION-scoped, so nothing says which "
                "track's lane wins. Clear all but one with autolane.clear — this is "
                "refused rather than resolved by iteration luck");
        // One entry is added per node, empty where there is no automation, so the position in this
        // list equals the node's index.
        if (tracks.size() == 1)
            g.node_gain_lanes.push_back(store.bake_path(tracks.front(), path, tempo, sample_rate));
        else
            g.node_gain_lanes.emplace_back();
    }

    // 5. Edge lanes.
    std::vector<std::uint16_t> edge_lane(routing.edges.size(), kNone16);
    for (const auto& [key, points] : store.lanes()) {
        const auto& [track_id, path] = key;
        auto ref = tc::ParamRef::parse(path);
        if (!ref) continue;
        auto kind = ref->kind();
        auto* e = kind ? std::get_if<pk::RouteEdgeLevel>(&*kind) : nullptr;
        if (!e) continue;
        auto idx = routing.edge_index(e->edge_id);
        if (!idx)
            return std::unexpected(
                "automation lane '" + path + "' on track " + track_id + " names edge '" +
                e->edge_id +
                "', which this project does not contain; refused rather than compiled "
                "into a slot nothing reads. NOTHING IS LOST — the points are still saved "
                "and still undoable (autolane.clear removes the lane)");
        const auto& edge = routing.edges[*idx];
        // An edge that starts at a bus fails this test for any track, so passing it means that the
        // source is the very track holding the lane.
        if (edge.from != tc::NodeRef::track(track_id))
            return std::unexpected(
                "automation lane '" + path + "' is on track " + track_id + ", but edge '" +
                e->edge_id + "' is sourced by " + edge.from.wire_name() +
                ". An edge level is read from its SOURCE track's lane table, so this "
                "lane would render nothing. Move it to the source, or clear it with "
                "autolane.clear. (A bus-sourced edge cannot be automated at all in this "
                "build — DESIGN-E5-routing.md §6.5.)");
        // A path without a slot in the table leaves the edge at kNone16 and raises no error.
        if (auto s = lane_slots.find(path); s != lane_slots.end()) edge_lane[*idx] = s->second;
    }

    // 6. Edge order: gain parameter indices.
    const auto order = edge_order(routing.edges, schedule);
    std::vector<std::uint16_t> gain_param(routing.edges.size(), kNone16);
    for (std::size_t pos = 0; pos < order.size(); ++pos) {
        // Inverts the permutation: order goes from position to edge, gain_param from edge to
        // position. With the order 1, 0, 2, edge 1 gets parameter 0, edge 0 gets 1 and edge 2 gets
        // 2.
        gain_param[order[pos]] = static_cast<std::uint16_t>(pos);
        g.edge_index[routing.edges[order[pos]].id] = static_cast<std::uint16_t>(pos);
    }

    // 7. Steps and their edges.
    std::vector<pdc::Pair> pairs;
    std::vector<std::size_t> pdc_order;
    // Appends the edges leaving one node and records their range and the node's effect range in
    // the step. Each push to g.edges is paired with one to pairs, which lets step 8 match delays
    // to edges by index. An empty result means success; a string is the error.
    auto add_edges = [&](RtStep& step, std::uint16_t slot,
                         const tc::NodeRef& node) -> std::optional<std::string> {
        step.edges_first = static_cast<std::uint32_t>(g.edges.size());
        for (std::size_t i = 0; i < routing.edges.size(); ++i) {
            const auto& e = routing.edges[i];
            if (e.from != node) continue;
            auto dst = slot_of(project, e.to);
            if (!dst)
                return "edge " + e.id + " points at " + e.to.wire_name() +
                       ", which this project does not contain";
            g.edges.push_back({0, *dst, gain_param[i], edge_lane[i],
                               static_cast<std::uint8_t>(e.tap == tc::Tap::Post ? 1 : 0)});
            pairs.emplace_back(slot, *dst);
        }
        // A node that feeds the master implicitly gets an edge of its own here, tapped post, with
        // neither a gain parameter nor a lane, because no project edge stands behind it.
        if (!node.is_master() && routing.has_implicit_master_feed(node)) {
            g.edges.push_back({0, kMasterSlot, kNone16, kNone16, 1});
            pairs.emplace_back(slot, kMasterSlot);
        }
        step.edges_end = static_cast<std::uint32_t>(g.edges.size());
        if (auto r = host_range.find(node); r != host_range.end()) {
            step.fx_first = r->second.first;
            step.fx_end = r->second.second;
        }
        return std::nullopt;
    };
    for (const auto& entry : schedule) {
        // The master entry becomes two steps: the returns are handled first because they feed the
        // master, and the compensation order lists reverb and delay ahead of it for the same
        // reason.
        if (entry.is_master()) {
            g.steps.push_back({NodeStepKind::Returns, 0, 0, 0, 0, 0});
            pdc_order.push_back(kReverbSlot);
            pdc_order.push_back(kDelaySlot);
            RtStep m{NodeStepKind::MasterChain, 0, 0, 0, 0, 0};
            if (auto err = add_edges(m, kMasterSlot, entry)) return std::unexpected(*err);
            g.steps.push_back(m);
            pdc_order.push_back(kMasterSlot);
            continue;
        }
        const bool track = entry.is_track();
        const auto index = track ? project.track_index(entry.id()) : routing.node_index(entry.id());
        const auto slot = slot_of(project, entry);
        if (!index || !slot) {
            // An entry that cannot be resolved still takes a step, but brings no edges and stays
            // out of the compensation order.
            g.steps.push_back({NodeStepKind::Unresolved, 0, 0, 0, 0, 0});
            continue;
        }
        RtStep s{track ? NodeStepKind::Track : NodeStepKind::Bus, *index, 0, 0, 0, 0};
        if (auto err = add_edges(s, *slot, entry)) return std::unexpected(*err);
        g.steps.push_back(s);
        pdc_order.push_back(*slot);
    }

    // 8. Delay compensation.
    const std::size_t edge_pairs = pairs.size();
    // Each track is paired with both legacy buses, so that the plan takes into account audio
    // arriving there from tracks of different latency.
    for (std::size_t t = 0; t < project.tracks.size(); ++t) {
        pairs.emplace_back(kFirstTrackSlot + t, kReverbSlot);
        pairs.emplace_back(kFirstTrackSlot + t, kDelaySlot);
    }
    // These two must stay last, because their results are read from the end of the list. With 3
    // edges and 2 tracks, pairs 0 to 2 are edges, 3 to 6 are sends, and 7 and 8 are the returns.
    pairs.emplace_back(kReverbSlot, kMasterSlot);
    pairs.emplace_back(kDelaySlot, kMasterSlot);
    std::vector<pdc::Pair> links;
    for (const auto& l : project.sidechain_links()) {
        auto a = slot_of(project, l.source);
        auto b = slot_of(project, l.host);
        // A link with an unknown end is left out here; step 9 looks up each effect's key node
        // itself and refuses the build if it is absent.
        if (a && b) links.emplace_back(*a, *b);
    }
    auto plan = pdc::compute(pdc_order, pairs, links, latency, slot_count,
                             [&project](std::size_t s) { return slot_name(project, s); });
    if (!plan) return std::unexpected(plan.error());
    g.edge_delays.reserve(edge_pairs);
    for (std::size_t i = 0; i < edge_pairs; ++i) {
        // Fills in the delay that add_edges left at 0. The delay lines are created in the same
        // order, so one index serves both lists.
        g.edges[i].delay = plan->compensation[i];
        g.edge_delays.emplace_back(plan->compensation[i]);
    }
    g.return_delay_frames = {plan->compensation[pairs.size() - 2],
                             plan->compensation[pairs.size() - 1]};
    g.return_delays.emplace_back(g.return_delay_frames[0]);
    g.return_delays.emplace_back(g.return_delay_frames[1]);

    // 9. Effect units.
    g.fx.reserve(total);
    // Counts through the same hosts in the same order as step 2, so the number again identifies
    // the effect whose lanes were collected and whose host range covers it.
    std::uint32_t number = 0;
    for (const FxHost& h : hosts) {
        for (const tc::Fx& fx : *h.chain) {
            // Stays empty for an effect without a sidechain; a named key node that the project
            // lacks is an error instead, so the two cases cannot be confused.
            std::optional<std::uint16_t> key;
            if (fx.sidechain) {
                key = slot_of(project, *fx.sidechain);
                if (!key)
                    return std::unexpected("effect " + fx.id + " on " + h.node.wire_name() +
                                           " is keyed by " + fx.sidechain->wire_name() +
                                           ", which this project does not contain");
            }
            g.fx.push_back(RtFx{std::move(fx_lanes[number]),
                                FxUnit(kind_id(fx.kind), sample_rate, kFxRampFrames), number, key});
            ++number;
        }
    }
    return g;
}

}  // namespace velkor::render
