#pragma once
// MIDI learn: while it is on, the next control touched (on any port, or on
// the one port it is limited to) is captured for the next binding command.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velkor/midi/clock.hpp"
#include "velkor/midi/event.hpp"

namespace velkor::midi {

struct LearnSession {
    std::optional<std::string> device;
    std::optional<Nanos> started;
    std::optional<nlohmann::json> captured;
    bool active = false;

    // Captures the event when learning is on and the port is in scope.
    bool offer(std::string_view port, const MidiEvent& event);
    // {"active", "ageSeconds", "captured", "current", "device"}.
    nlohmann::json json(Nanos now) const;
};

// {"channel", "device", "number", "type", "value", "valueShape"} of one event.
nlohmann::json captured_control(std::string_view port, const MidiEvent& event);

}  // namespace velkor::midi
