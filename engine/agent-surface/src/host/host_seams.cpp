// What recording leaves to played notes until they are built: every such
// action is refused as unsupported, never answered with a made-up success.
#include <fmt/format.h>

#include "velkor/agent_surface/host/host.hpp"

namespace velkor::agent_surface {

std::expected<std::string, StudioError> RecordState::instrument_target_for_note(StudioHost&) {
    return std::unexpected(StudioError::unsupported(
        "an instrument track cannot be created: played notes are not available in this build"));
}

std::expected<nlohmann::json, StudioError> RecordState::preview_note(StudioHost&,
                                                                     const nlohmann::json&) {
    return std::unexpected(StudioError::unsupported("note preview is not available in this build"));
}

}  // namespace velkor::agent_surface

namespace velkor::agent_surface {

std::vector<std::string> stem_track_ids(std::size_t first, std::size_t last) {
    std::vector<std::string> out;
    for (std::size_t i = first; i < last; ++i)
        out.push_back(fmt::format("stem_{}_{}", new_ulid(), i));
    return out;
}

}  // namespace velkor::agent_surface
