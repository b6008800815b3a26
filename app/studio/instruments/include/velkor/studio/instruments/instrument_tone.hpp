#pragma once
// The synth's named starting tones, its waveform choices and envelope
// stages, the values the synth plays for keys a device does not hold, the
// rule that tells which named tone a synth device is playing, and the key
// layout of a drum rack.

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

// One choice of the "waveform" key: its number, its chip's name and what it
// sounds like.
struct Waveform {
    double value = 0;
    std::string name;
    std::string blurb;
    bool operator==(const Waveform&) const = default;
};
// Soft, Bright, Hollow, Round: sine, saw, square, triangle.
const std::vector<Waveform>& waveforms();

// One envelope slider: the parameter key it sets, its caption, its bounds
// and the unit text shown after its value (empty for none).
struct EnvelopeStage {
    struct Range {
        double lower = 0;
        double upper = 0;
        bool operator==(const Range&) const = default;
    };
    std::string id;
    std::string label;
    Range range;
    std::string unit;
    bool operator==(const EnvelopeStage&) const = default;
};
// Attack, decay, sustain, release, in that order.
const std::vector<EnvelopeStage>& envelope();

// The tone whose values the device holds: the same keys, each value within
// 1e-6; none for a custom or default sound.
std::optional<StudioInstrumentPreset> current(const std::map<std::string, double>& params);

}  // namespace velkor::studio::StudioInstrumentTone

namespace velkor::studio::StudioDrumRack {

// The sixteen consecutive keys of a rack whose lowest pad is `baseKey`.
std::vector<int> keys(int baseKey);

}  // namespace velkor::studio::StudioDrumRack
