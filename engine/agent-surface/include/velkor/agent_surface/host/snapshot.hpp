#pragma once
// The snapshot the interface polls: either the short "unchanged" answer, decided from the sequence
// number and the change log alone, or the whole project enriched with counts, tempo data, track and
// clip origins, take lanes and the host's transport, input, MIDI and performance state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/host/host.hpp"

namespace velkor::agent_surface {

// The take kind of a source command ("gen.song" -> "landing", ... "other").
std::string_view take_kind(std::string_view source_command) noexcept;

// The "unchanged" answer {"liveRenderError", "seq", "unchanged"} when
// `since_seq` is given and the change log has nothing after it; none otherwise.
std::optional<nlohmann::json> unchanged_answer(const timeline_core::Session& session,
                                               const std::optional<std::string>& live_error,
                                               std::optional<std::uint64_t> since_seq);

// The "project" member: the project's serialised form with the counts, tempo
// data, undo depths, track origins, clip origins and take lanes added; null
// when the project cannot be serialised.
nlohmann::json snapshot_project_json(const timeline_core::Session& session,
                                     const AssetCache& asset_cache);

// {"endTicks", "keepableNotes", "sounding", "startTicks", "trackId"}.
nlohmann::json performance_json(const std::optional<MidiCapture>& capture);

// The snapshot object; never fails.
nlohmann::json snapshot(const StudioHost& host, std::optional<std::uint64_t> since_seq);
// Its compact text; stored text that is not valid UTF-8 is written with
// U+FFFD in place of the bad bytes, so this never throws.
std::string snapshot_text(const StudioHost& host, std::optional<std::uint64_t> since_seq);

// The interface's cheap poll: the snapshot's members other than "project"
// (the same values the snapshot would write now) with "seq" and
// "projectKey", a number that stays the same exactly while the snapshot's
// "project" member would be written the same. Marks the host, so not const.
nlohmann::json poll_state(StudioHost& host);
std::string poll_state_text(StudioHost& host);

}  // namespace velkor::agent_surface
