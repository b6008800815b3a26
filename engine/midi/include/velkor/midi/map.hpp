#pragma once
// Controller maps: what one hardware controller does in the studio. A map
// names the ports it is meant for by fragments of their names and binds
// controls (a note, a controller number or the pitch-bend wheel on one
// channel) to built-in actions, catalogue commands or assistant instructions.
// The file format is version 1; every record is a plain value.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkor::midi {

struct DeviceMatch {
    std::vector<std::string> name_patterns;
    friend bool operator==(const DeviceMatch&, const DeviceMatch&) = default;
};

enum class ControlType : std::uint8_t { NoteOn, NoteOff, ControlChange, PitchBend };

struct ControlMatch {
    ControlType type = ControlType::NoteOn;
    std::uint8_t channel = 0;
    std::uint8_t number = 0;  // unused for PitchBend
    friend bool operator==(const ControlMatch&, const ControlMatch&) = default;
};

// Same control: type and channel, and the number except for pitch bend.
bool same_control(const ControlMatch& a, const ControlMatch& b) noexcept;

std::string_view control_type_name(ControlType type) noexcept;
std::optional<ControlType> control_type_from(std::string_view name) noexcept;

struct CommandTarget {
    std::string name;
    nlohmann::json params = nlohmann::json::object();
    friend bool operator==(const CommandTarget&, const CommandTarget&) = default;
};
struct BuiltinTarget {
    std::string name;
    nlohmann::json params = nlohmann::json::object();
    friend bool operator==(const BuiltinTarget&, const BuiltinTarget&) = default;
};
struct AssistantTarget {
    std::string instruction;
    friend bool operator==(const AssistantTarget&, const AssistantTarget&) = default;
};
using Target = std::variant<CommandTarget, BuiltinTarget, AssistantTarget>;

enum class Curve : std::uint8_t { Linear, Exponential, Logarithmic };

struct ValueMap {
    double input_min = 0.0;
    double input_max = 127.0;
    double output_min = 0.0;
    double output_max = 1.0;
    Curve curve = Curve::Linear;
    friend bool operator==(const ValueMap&, const ValueMap&) = default;
};

// The curve applied to a raw control value: t clamped to 0..1 (NaN stays
// NaN), shaped, then scaled onto the output range.
double apply_value_map(const ValueMap& map, double raw) noexcept;

struct Binding {
    std::string id;
    std::string label;
    ControlMatch match;
    Target target;
    std::optional<ValueMap> value_map;
    bool enabled = true;
    std::optional<std::string> comment;
    friend bool operator==(const Binding&, const Binding&) = default;
};

struct MidiMap {
    std::uint8_t version = 1;
    std::string name;
    DeviceMatch device;
    std::optional<std::string> author;
    bool tested = false;
    std::optional<std::string> source_url;
    std::optional<std::string> unsupported_reason;
    std::vector<Binding> bindings;
    friend bool operator==(const MidiMap&, const MidiMap&) = default;
};

inline constexpr std::string_view kBuiltinNames[] = {
    "undo", "redo", "record.toggle", "transport.toggle", "metronome.toggle", "mix.gain.nudge"};

// Reads a map document. A key the format names that occurs twice in one
// record is refused; unknown keys are ignored. The error is the reader's
// text (for bad JSON with its line and column).
std::expected<MidiMap, std::string> read_map(std::string_view text);
// The same rules for a value that is already parsed (command parameters).
std::expected<Target, std::string> read_target(const nlohmann::json& value);
std::expected<ValueMap, std::string> read_value_map(const nlohmann::json& value);

// The file form: two-space indentation, fields in record order, absent
// optional fields as null, no trailing newline.
std::expected<std::string, std::string> write_map(const MidiMap& map);

// JSON value forms with sorted keys, as the snapshot shows them.
nlohmann::json control_match_json(const ControlMatch& match);
nlohmann::json target_json(const Target& target);

// The first problem of the map, none when it is valid.
std::optional<std::string> validate_map(const MidiMap& map);

// A command template with its placeholders swapped for values of the right
// type: "$value" becomes 0.0, "$track:…" the text "probe-track".
nlohmann::json probe_params(const nlohmann::json& params);

// Length of the longest pattern found in the port name (ASCII case folded),
// 0 when none is.
std::size_t match_specificity(std::string_view port_name,
                              const std::vector<std::string>& name_patterns);

}  // namespace velkor::midi
