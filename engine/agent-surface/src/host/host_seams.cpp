// The stand-ins for recording and MIDI until those are built: every action is
// refused as unsupported, never answered with a made-up success.
#include <fmt/format.h>

#include "velkor/agent_surface/host/host.hpp"

namespace velkor::agent_surface {

std::expected<nlohmann::json, StudioError> NoRecording::apply_record(StudioHost&,
                                                                     std::string_view name,
                                                                     const nlohmann::json&) {
    return std::unexpected(StudioError::unsupported(
        fmt::format("{}: recording is not available in this build", name)));
}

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

nlohmann::json performance_note_specs(const std::vector<CapturedNote>& notes,
                                      std::uint64_t origin_ticks, std::string_view prefix) {
    nlohmann::json out = nlohmann::json::array();
    for (const CapturedNote& note : notes) {
        const std::uint64_t start =
            note.start_ticks > origin_ticks ? note.start_ticks - origin_ticks : 0;
        const std::uint64_t length =
            note.end_ticks > note.start_ticks ? note.end_ticks - note.start_ticks : 0;
        out.push_back({{"noteId", fmt::format("{}_{}", prefix, new_ulid())},
                       {"startTicks", start},
                       {"lengthTicks", std::max<std::uint64_t>(length, 1)},
                       {"pitch", note.pitch},
                       {"velocity", note.velocity}});
    }
    return out;
}

std::vector<std::string> stem_track_ids(std::size_t first, std::size_t last) {
    std::vector<std::string> out;
    for (std::size_t i = first; i < last; ++i)
        out.push_back(fmt::format("stem_{}_{}", new_ulid(), i));
    return out;
}

}  // namespace velkor::agent_surface
