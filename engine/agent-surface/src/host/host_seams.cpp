// The stand-in for MIDI until it is built: every action is
// refused as unsupported, never answered with a made-up success.
#include <fmt/format.h>

#include "velkor/agent_surface/host/host.hpp"

namespace velkor::agent_surface {

std::expected<nlohmann::json, StudioError> NoMidi::apply(std::string_view name,
                                                         const nlohmann::json&) {
    return std::unexpected(StudioError::unsupported(
        fmt::format("{}: MIDI controller mapping is not available in this build", name)));
}

nlohmann::json NoMidi::snapshot_json() const {
    // No ports, maps or bindings: what a build without MIDI input really has.
    return nlohmann::json{{"activeBindings", nlohmann::json::array()},
                          {"enabled", false},
                          {"lastEvent", nullptr},
                          {"learn", nullptr},
                          {"maps", nlohmann::json::array()},
                          {"ports", nlohmann::json::array()},
                          {"vantorel", {{"nextSeq", 0}, {"pending", nlohmann::json::array()}}}};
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
