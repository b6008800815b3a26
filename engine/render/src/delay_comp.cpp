/*
 * Works out how many frames of delay each edge needs so that parallel paths into a node line up
 * despite different latencies. One pass over the schedule finds when each node's output arrives,
 * and a second pass over the edges pads each one to its destination's input time. Both passes
 * return an error text instead of a result once a figure exceeds MAX_COMP_FRAMES.
 */
#include "velkor/render/delay_comp.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace velkor::render::pdc {

// The schedule must place a node after its predecessors, because an arrival not yet computed reads
// as 0.
std::expected<Pdc, std::string> compute(std::span<const std::size_t> schedule,
                                        std::span<const Pair> edges, std::span<const Pair> links,
                                        std::span<const std::uint32_t> own_latency,
                                        std::size_t node_count, const Namer& name) {
    std::vector<std::vector<std::size_t>> preds(node_count);
    auto add = [&](const Pair& p) {
        if (p.first < node_count && p.second < node_count) preds[p.second].push_back(p.first);
    };
    for (const Pair& e : edges)
        add(e);
    // Links push arrival times back just as edges do, but get no compensation entry.
    for (const Pair& l : links)
        add(l);

    Pdc out;
    out.arrival.assign(node_count, 0);
    auto own = [&](std::size_t n) -> std::uint32_t {
        return n < own_latency.size() ? own_latency[n] : 0;
    };
    for (std::size_t n : schedule) {
        if (n >= node_count) continue;
        std::uint32_t in = 0;
        for (std::size_t p : preds[n])
            in = std::max(in, out.arrival[p]);
        if (n < own_latency.size()) {
            const std::uint32_t l = own_latency[n];
            if (l > MAX_COMP_FRAMES)
                return std::unexpected(
                    "node " + name(n) + " reports " + std::to_string(l) +
                    " frames of latency, above the MAX_COMP_FRAMES cap of " +
                    std::to_string(MAX_COMP_FRAMES) +
                    "; refusing rather than silently truncating the compensation "
                    "(DESIGN-E5-routing.md §19.3)");
            // Saturates because a wrapped sum would make a late node look early.
            out.arrival[n] = l > std::numeric_limits<std::uint32_t>::max() - in
                                 ? std::numeric_limits<std::uint32_t>::max()
                                 : in + l;
        } else {
            out.arrival[n] = in;
        }
    }
    out.compensation.reserve(edges.size());
    for (const Pair& e : edges) {
        // Results match edges by index, so a skipped edge still has to push a 0.
        if (e.first >= node_count || e.second >= node_count) {
            out.compensation.push_back(0);
            continue;
        }
        const std::uint32_t dst_arrival = out.arrival[e.second];
        // Arrival includes the node's own latency, so that is taken off again. Predecessors
        // arriving at 100 and 0 with own latency 20 give arrival 120, input time 100 and
        // compensations 0 and 100.
        const std::uint32_t input_time =
            dst_arrival > own(e.second) ? dst_arrival - own(e.second) : 0;
        const std::uint32_t src = out.arrival[e.first];
        const std::uint32_t comp = input_time > src ? input_time - src : 0;
        if (comp > MAX_COMP_FRAMES)
            return std::unexpected(
                "edge into " + name(e.second) + " needs " + std::to_string(comp) +
                " frames of delay compensation, above the MAX_COMP_FRAMES cap of " +
                std::to_string(MAX_COMP_FRAMES) +
                "; refusing rather than silently phasing the parallel paths "
                "(DESIGN-E5-routing.md §19.3)");
        out.compensation.push_back(comp);
    }
    return out;
}

}  // namespace velkor::render::pdc
