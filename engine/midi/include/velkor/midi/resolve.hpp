#pragma once
// The host-free half of event dispatch: which binding an event fires and what
// it becomes (a catalogue command with its placeholders filled, or an
// assistant instruction), the last-event record, the assistant queue, and the
// binding entries of the snapshot.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/midi/event.hpp"
#include "velkor/midi/map.hpp"
#include "velkor/midi/registry.hpp"
#include "velkor/midi/shared.hpp"

namespace velkor::midi {

// What the host looks like to a binding at the moment it fires.
struct DispatchCtx {
    std::vector<std::string> track_ids;
    std::vector<double> track_gains;
    std::optional<std::string> armed_track;
    bool playing = false;
    bool recording = false;
    bool metronome = false;
};

struct PreparedCommand {
    std::string name;
    nlohmann::json params;
    friend bool operator==(const PreparedCommand&, const PreparedCommand&) = default;
};
struct PreparedInstruction {
    std::string instruction;
    std::string binding_id;
    friend bool operator==(const PreparedInstruction&, const PreparedInstruction&) = default;
};
using Prepared = std::variant<PreparedCommand, PreparedInstruction>;

inline constexpr double kGainFloorDb = -60.0;
inline constexpr double kGainCeilingDb = 12.0;

// Empty or one element.
std::vector<Prepared> resolve(const MidiEvent& event, const DispatchCtx& ctx,
                              const std::vector<Binding>& bindings);
// Fills "$value" and "$track:N" at any depth; false when one cannot be filled.
bool replace(nlohmann::json& templ, const DispatchCtx& ctx, double value);
bool contains_value(const nlohmann::json& templ);
// The value a command target receives: raw / 127, or through the value map.
double binding_value(const Binding& binding, const MidiEvent& event) noexcept;
std::string target_summary(const Target& target);

struct ControlCoords {
    std::string type;
    std::uint8_t channel = 0;
    std::optional<std::uint8_t> number;
};
// A control from command parameters, else the learn capture. The error texts
// are the command's own.
std::expected<ControlCoords, std::string> resolve_control(const nlohmann::json* control,
                                                          const nlohmann::json* captured);

void record_last_event(MidiShared& shared, std::string_view port, const MidiEvent& event);
// Appends to the assistant queue, dropping the oldest past 16 entries.
void queue_instruction(MidiShared& shared, std::string_view port,
                       const PreparedInstruction& instruction);

// One entry per binding of the port's map, when the port is connected and
// resolves a map; `registry` null when its lock is poisoned.
std::vector<nlohmann::json> active_bindings_for(const PortState& port, const MapRegistry* registry);

// The "midi" member of the engine snapshot; poisoned locks fall back to
// empty values.
nlohmann::json snapshot_json(const MidiShared& shared);

}  // namespace velkor::midi
