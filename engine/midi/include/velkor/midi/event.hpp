#pragma once
// One decoded MIDI channel message: a note-on, note-off, control change or
// pitch bend, channel 0-based.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "velkor/midi/map.hpp"

namespace velkor::midi {

struct MidiEvent {
    ControlType kind = ControlType::NoteOn;
    std::uint8_t channel = 0;
    std::uint8_t number = 0;  // note or controller; 0 for a pitch bend
    int value = 0;            // velocity, controller value, or the bend -8192..8191

    friend bool operator==(const MidiEvent&, const MidiEvent&) = default;
};

// Note-off (0x8), note-on (0x9, velocity 0 as a note-off), control change
// (0xB) and pitch bend (0xE) of at least three bytes; everything else none.
std::optional<MidiEvent> decode_message(std::span<const std::uint8_t> bytes) noexcept;

// The identity of the control whatever its value: "note_on_0_60", "cc_0_7", "pb_3".
std::string event_id(const MidiEvent& event);

// The velocity, the controller value or the signed bend.
inline double raw_value(const MidiEvent& e) noexcept {
    return static_cast<double>(e.value);
}

}  // namespace velkor::midi
