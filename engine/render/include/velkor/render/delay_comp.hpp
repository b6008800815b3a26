#pragma once
// Delay compensation: how late each node's output is and how much delay each
// edge must add so that all inputs of a node arrive together. Computed once
// when the render graph is built; a graph that would need more than
// MAX_COMP_FRAMES anywhere is refused rather than truncated.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace velkor::render::pdc {

inline constexpr std::uint32_t MAX_COMP_FRAMES = 4096;

using Pair = std::pair<std::size_t, std::size_t>;  // (from node, to node)
using Namer = std::function<std::string(std::size_t node)>;

struct Pdc {
    std::vector<std::uint32_t> arrival;       // per node
    std::vector<std::uint32_t> compensation;  // per edge, in edge order
};

// schedule: node indices in processing order; edges: audio connections;
// links: wait-only pairs (sidechain key sources); own_latency: per node, the
// frames its own chain delays (nodes past the list count as 0).
[[nodiscard]] std::expected<Pdc, std::string> compute(std::span<const std::size_t> schedule,
                                                      std::span<const Pair> edges,
                                                      std::span<const Pair> links,
                                                      std::span<const std::uint32_t> own_latency,
                                                      std::size_t node_count, const Namer& name);

}  // namespace velkor::render::pdc
