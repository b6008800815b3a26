// Decoding of raw MIDI bytes, learn captures and the clock.
#include "velkor/midi/event.hpp"

#include <fmt/format.h>

#include "velkor/midi/clock.hpp"
#include "velkor/midi/learn.hpp"

namespace velkor::midi {

using nlohmann::json;

// One clock for the whole process, built on the first call; the language makes that first call
// thread-safe.
std::shared_ptr<const MonoClock> steady_clock() {
    static const auto clock = std::make_shared<const SteadyClock>();
    return clock;
}

// Decodes one complete message of a note, controller or pitch bend; anything else gives nullopt.
std::optional<MidiEvent> decode_message(std::span<const std::uint8_t> b) noexcept {
    // Needs a status byte, with its high bit set, and two data bytes. Two-byte messages such as
    // program change are dropped here.
    if (b.size() < 3 || (b[0] & 0x80) == 0) return std::nullopt;
    const std::uint8_t channel = b[0] & 0x0F;
    switch (b[0] >> 4) {
        case 0x8:
            return MidiEvent{ControlType::NoteOff, channel, b[1], b[2]};
        case 0x9:
            // MIDI lets a note-on with velocity 0 stand for a release, so it must not trigger a
            // note-on binding.
            return MidiEvent{b[2] == 0 ? ControlType::NoteOff : ControlType::NoteOn, channel, b[1],
                             b[2]};
        case 0xB:
            return MidiEvent{ControlType::ControlChange, channel, b[1], b[2]};
        case 0xE:
            // The low seven bits come first, and the centre is moved to 0: bytes 0, 64 give 0; 0,
            // 0 give -8192; 127, 127 give 8191.
            return MidiEvent{ControlType::PitchBend, channel, 0, (b[1] + 128 * b[2]) - 8192};
        default:
            return std::nullopt;
    }
}

std::string event_id(const MidiEvent& e) {
    switch (e.kind) {
        case ControlType::NoteOn:
            return fmt::format("note_on_{}_{}", e.channel, e.number);
        case ControlType::NoteOff:
            return fmt::format("note_off_{}_{}", e.channel, e.number);
        case ControlType::ControlChange:
            return fmt::format("cc_{}_{}", e.channel, e.number);
        case ControlType::PitchBend:
            return fmt::format("pb_{}", e.channel);
    }
    return {};
}

// A release is also reported as "noteOn", so learning from either edge of a key gives the same
// type. Pitch bend has no number and reports null.
json captured_control(std::string_view port, const MidiEvent& e) {
    const bool note = e.kind == ControlType::NoteOn || e.kind == ControlType::NoteOff;
    const bool bend = e.kind == ControlType::PitchBend;
    return json{{"channel", e.channel},
                {"device", std::string(port)},
                {"number", bend ? json(nullptr) : json(e.number)},
                {"type", note   ? "noteOn"
                         : bend ? "pitchBend"
                                : "controlChange"},
                {"value", e.value},
                {"valueShape", note   ? "button"
                               : bend ? "bipolar14"
                                      : "continuous"}};
}

// Returns whether the event was taken. The session stays active, so a later event replaces the
// captured one.
bool LearnSession::offer(std::string_view port, const MidiEvent& event) {
    if (!active) return false;
    if (device && *device != port) return false;
    captured = captured_control(port, event);
    return true;
}

json LearnSession::json(Nanos now) const {
    // Spelled in full because this method's own name hides the `json` alias inside its body.
    nlohmann::json age = nullptr;
    if (active && started) {
        const auto d = now - *started;
        // Whole seconds and the rest are converted apart to keep precision: 1,500,000,000 ns gives
        // 1 + 0.5 = 1.5.
        age = static_cast<double>(d.count() / 1'000'000'000) +
              static_cast<double>(d.count() % 1'000'000'000) / 1e9;
    }
    const nlohmann::json cap = captured ? *captured : nlohmann::json(nullptr);
    return nlohmann::json{{"active", active},
                          {"ageSeconds", age},
                          {"captured", cap},
                          {"current", cap},
                          {"device", device ? nlohmann::json(*device) : nlohmann::json(nullptr)}};
}

}  // namespace velkor::midi
