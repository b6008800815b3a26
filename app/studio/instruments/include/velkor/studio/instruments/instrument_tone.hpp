#pragma once
// The synth's named starting tones, the values the synth plays for keys a
// device does not hold, and the rule that tells which named tone a synth
// device is playing.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velkor/studio/instruments/instrument_preset.hpp"

namespace velkor::studio::StudioInstrumentTone {

// The five tones, in the order the editor shows them; every one holds the
// same eight keys. Built once and never changed.
const std::vector<StudioInstrumentPreset>& presets();

// What the synth plays for each key a device's sparse map leaves out.
const std::map<std::string, double>& dspDefaults();

// The tone whose values the device holds: the same keys, each value within
// 1e-6; none for a custom or default sound.
std::optional<StudioInstrumentPreset> current(const std::map<std::string, double>& params);

}  // namespace velkor::studio::StudioInstrumentTone
