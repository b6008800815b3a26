#pragma once
// What the MIDI pane sends and shows, as plain functions over the engine
// client's records: the control and binding objects of "midi.binding.set",
// the clear and learn-start objects, and the texts of a control and of a
// control captured by MIDI learn. Channels stay 0-based throughout.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "velkor/engine_client/records.hpp"

namespace velkor::settings_midi {

using engine_client::StudioMidiBinding;
using engine_client::StudioMidiControl;
using engine_client::StudioMidiSnapshot;

// {"type", "channel"} and "number" only when the control has one.
nlohmann::json controlParams(const StudioMidiControl& match);
// The "midi.binding.set" object: label, enabled, control and target (kind,
// and name, params and instruction when present), with "device" only for a
// binding on a named port. The id and the summary are never sent.
nlohmann::json bindingSetParams(const StudioMidiBinding& binding, bool enabled);
// The "midi.binding.clear" object: the binding's port, else the first port's
// name, else an empty text, and its control.
nlohmann::json clearParams(const StudioMidiBinding& binding,
                           const std::optional<StudioMidiSnapshot>& midi);
// The "midi.learn.start" object: the first port, or an empty device.
nlohmann::json learnStartParams(const std::optional<StudioMidiSnapshot>& midi);

// "controlChange ch0 #7", "pitchBend ch3".
std::string controlLabel(const StudioMidiControl& match);
// The same text for a captured object as the engine reports it: "type" when
// a text (else empty), "channel" when an integer (else 0), "#" and "number"
// only when an integer.
std::string captureDesc(const nlohmann::json& captured);
// "3.2s elapsed", in the C locale.
std::string elapsedText(double seconds);

}  // namespace velkor::settings_midi
