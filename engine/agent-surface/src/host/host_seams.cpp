// The stand-ins for recording until it is built: every action is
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

std::expected<std::string, StudioError> RecordState::instrument_target_for_note(StudioHost&) {
    return std::unexpected(StudioError::unsupported(
        "an instrument track cannot be created: played notes are not available in this build"));
}

void RecordState::midi_record_event(StudioHost&, std::uint8_t, std::uint8_t, bool) {}

std::expected<nlohmann::json, StudioError> RecordState::preview_note(StudioHost&,
                                                                     const nlohmann::json&) {
    return std::unexpected(
        StudioError::unsupported("note preview is not available in this build"));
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
