/*
 * Turns MIDI bindings and controls into the JSON parameters of the engine's catalog commands, and
 * captures and times into short display texts. The parameter builders share controlParams(), so
 * setting and clearing a binding describe its control in the same way. Nothing here keeps state:
 * the presenter passes in its latest snapshot where a device has to be picked from the port list.
 */
#include "velkor/settings/midi/midi_params.hpp"

#include <charconv>

namespace velkor::settings_midi {

// A missing number leaves its key out instead of writing null, so the object has two keys or
// three.
nlohmann::json controlParams(const StudioMidiControl& match) {
    nlohmann::json out = {{"type", match.type}, {"channel", match.channel}};
    if (match.number) out["number"] = *match.number;
    return out;
}

nlohmann::json bindingSetParams(const StudioMidiBinding& binding, bool enabled) {
    nlohmann::json target = {{"kind", std::string(engine_client::raw_value(binding.target.kind))}};
    if (binding.target.name) target["name"] = *binding.target.name;
    if (binding.target.params) target["params"] = *binding.target.params;
    if (binding.target.instruction) target["instruction"] = *binding.target.instruction;
    nlohmann::json out = {{"label", binding.label},
                          {"enabled", enabled},
                          {"control", controlParams(binding.match)},
                          {"target", target}};
    // A binding tied to no port sends no "device" key at all, unlike clearParams(), which writes
    // the key even when it is empty.
    if (!binding.port.empty()) out["device"] = binding.port;
    return out;
}

nlohmann::json clearParams(const StudioMidiBinding& binding,
                           const std::optional<StudioMidiSnapshot>& midi) {
    std::string device = binding.port;
    // A binding without a port falls back to the first listed port, the same one
    // learnStartParams() picks. With no snapshot or no ports the device stays an empty string.
    if (device.empty() && midi && !midi->ports.empty()) device = midi->ports.front().name;
    return {{"device", device}, {"control", controlParams(binding.match)}};
}

nlohmann::json learnStartParams(const std::optional<StudioMidiSnapshot>& midi) {
    return {{"device", midi && !midi->ports.empty() ? midi->ports.front().name : std::string()}};
}

std::string controlLabel(const StudioMidiControl& match) {
    std::string out = match.type + " ch" + std::to_string(match.channel);
    if (match.number) out += " #" + std::to_string(*match.number);
    return out;
}

namespace {

// A JSON integer that fits an int (1.0 is not one: the engine writes integers as such).
std::optional<long long> integerMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<long long>();
}

}  // namespace

// Accepts whatever JSON arrives: a wrongly typed or missing member falls back instead of throwing.
// {"type":"controlChange","channel":0,"number":7} gives "controlChange ch0 #7", while a value that
// is no object gives " ch0".
std::string captureDesc(const nlohmann::json& captured) {
    std::string type;
    if (captured.is_object())
        if (const auto it = captured.find("type"); it != captured.end() && it->is_string())
            type = it->get<std::string>();
    std::string out = type + " ch" + std::to_string(integerMember(captured, "channel").value_or(0));
    if (const auto number = integerMember(captured, "number"))
        out += " #" + std::to_string(*number);
    return out;
}

std::string elapsedText(double seconds) {
    // "%.1f" in the C locale whatever the process's own (Qt sets it from the
    // environment): to_chars never reads the locale.
    char text[64];
    // to_chars writes no terminating zero, so the string is built from the returned end pointer:
    // 3.24 becomes "3.2s elapsed".
    const auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 1);
    return std::string(text, end.ptr) + "s elapsed";
}

}  // namespace velkor::settings_midi
