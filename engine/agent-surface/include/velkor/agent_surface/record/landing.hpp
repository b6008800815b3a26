#pragma once
// The journaled halves of a landing: the recorded take's transaction and the
// MIDI take's. Both run under the host lock.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/record/midi_capture.hpp"
#include "velkor/timeline_core/journal.hpp"

namespace velkor::agent_surface {

class StudioHost;

// User "record": the author of every recorded take's entries.
timeline_core::Actor record_actor();

// Inside the open transaction `txn_id`: gen.landed of the take, clip.place
// when asked, txn.commit. The placed clip's id (empty when none) and the
// session's sequence number after the commit. Never aborts: the caller does.
std::expected<std::pair<std::string, std::uint64_t>, StudioError> finish_recorded_txn(
    StudioHost& host, std::string_view txn_id, std::string_view take_id,
    std::string_view asset_hash, std::string_view source, std::string_view request_id,
    bool place_clip, std::string_view track_id, std::uint64_t start_ticks,
    std::uint64_t length_ticks);

// Lands a closed capture's completed notes as one MIDI clip (reusing a MIDI
// clip of the track that starts at `start_ticks`) in one transaction
// journaled as user `source`.
std::expected<nlohmann::json, StudioError> land_midi_capture(StudioHost& host,
                                                             const MidiCapture& capture,
                                                             std::string_view track_id,
                                                             std::uint64_t start_ticks,
                                                             std::string_view source);

}  // namespace velkor::agent_surface
