/*
 * Mints one id per index from first up to but excluding last: 2 and 5 give suffixes 2, 3, 4.
 */
#include <fmt/format.h>

#include "velkor/agent_surface/host/host.hpp"

namespace velkor::agent_surface {

std::vector<std::string> stem_track_ids(std::size_t first, std::size_t last) {
    std::vector<std::string> out;
    for (std::size_t i = first; i < last; ++i)
        out.push_back(fmt::format("stem_{}_{}", new_ulid(), i));
    return out;
}

}  // namespace velkor::agent_surface
