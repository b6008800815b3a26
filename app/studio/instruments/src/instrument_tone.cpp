/*
 * Holds the fixed tables behind the instrument controls: named tones, default values, waveforms
 * and envelope stages, plus the run of keys for a drum rack. Tones and defaults are both built by
 * tone_values, so they share the same eight keys, and current() relies on that to recognise a tone
 * from a device's parameters. Each table is built on first use and handed out by reference, valid
 * for the rest of the program.
 */
#include "velkor/studio/instruments/instrument_tone.hpp"

#include <cmath>

namespace velkor::studio::StudioInstrumentTone {

namespace {

// All eight arguments are doubles, so two swapped values still compile; check the order here when
// editing a table row. The keys are also the names sent to the engine.
std::map<std::string, double> tone_values(double waveform, double cutoff, double resonance,
                                          double attack, double decay, double sustain,
                                          double release, double gain) {
    return {{"waveform", waveform}, {"cutoff", cutoff}, {"resonance", resonance},
            {"attack", attack},     {"decay", decay},   {"sustain", sustain},
            {"release", release},   {"gain", gain}};
}

}  // namespace

// The engine publishes the same five tones in its capabilities report; the
// two tables change together.
const std::vector<StudioInstrumentPreset>& presets() {
    static const std::vector<StudioInstrumentPreset> table{
        {"electricPiano", "Electric Piano",
         "Bell-like and percussive. Loudest the instant you press the key, then it fades on its "
         "own — like a struck key rather than a held note.",
         tone_values(3, 3800, 0.1, 0.002, 0.85, 0.12, 0.35, -4)},
        {"softPad", "Soft Pad",
         "Slow and warm. It swells in over about half a second and hangs on after you let go, so "
         "a held chord becomes a bed for everything else.",
         tone_values(1, 1200, 0.08, 0.4, 0.6, 0.75, 1.1, -10)},
        {"pluck", "Pluck",
         "Short and bright, like a plucked string. Gone in a fifth of a second however long you "
         "hold the key, so fast parts stay clear instead of turning to mush.",
         tone_values(1, 3200, 0.22, 0.001, 0.2, 0, 0.16, -6)},
        {"bass", "Bass",
         "Dark and round, made for the bottom two octaves. The bright half of the sound is "
         "filtered away so it sits under everything else instead of fighting it.",
         tone_values(2, 700, 0.18, 0.004, 0.3, 0.6, 0.12, -5)},
        {"organ", "Organ",
         "Holds dead steady for as long as you hold the key, and stops almost the moment you let "
         "go. No fade in, no fade out — the sound is either on or off.",
         tone_values(2, 5200, 0.02, 0.006, 0.006, 1, 0.05, -9)},
    };
    return table;
}

// Matches none of the presets: it shares waveform 3 with Electric Piano, but its cutoff is 12000
// against 3800, so current() gives nullopt for it.
const std::map<std::string, double>& dspDefaults() {
    static const std::map<std::string, double> table =
        tone_values(3, 12000, 0.15, 0.005, 0.12, 0.75, 0.2, -6);
    return table;
}

// The first number is the value stored under "waveform" in a tone: Pluck has 1, which is Bright
// here, and Organ has 2, Hollow.
const std::vector<Waveform>& waveforms() {
    static const std::vector<Waveform> table{
        {0, "Soft", "One pure tone and nothing else. The quietest, roundest of the four."},
        {1, "Bright",
         "Every harmonic at once. The buzziest — good under a filter, harsh on its own."},
        {2, "Hollow", "Woody and hollow, like a clarinet. Sits between the other two."},
        {3, "Round", "Soft like the first but with a little more body. A good default."},
    };
    return table;
}

// Each stage names its parameter key, label, range and unit. Sustain is a level from 0 to 1 and
// has no unit, while the others are times in seconds. The presets' values all lie inside these
// ranges.
const std::vector<EnvelopeStage>& envelope() {
    static const std::vector<EnvelopeStage> table{
        {"attack", "Fade in", {0, 2}, "s"},
        {"decay", "Fall to", {0, 4}, "s"},
        {"sustain", "Hold at", {0, 1}, ""},
        {"release", "Fade out", {0, 4}, "s"},
    };
    return table;
}

// Finds the preset whose values the parameters equal, or nullopt once any has been changed. For
// Pluck, a cutoff of 3200.0000001 still matches, while 3201 does not.
std::optional<StudioInstrumentPreset> current(const std::map<std::string, double>& params) {
    for (const auto& preset : presets()) {
        // With equal sizes, finding every preset key in params also proves that params has no
        // extra key. An empty map is ruled out here as well.
        if (preset.params.size() != params.size()) continue;
        bool same = true;
        for (const auto& [key, value] : preset.params) {
            const auto it = params.find(key);
            // Written as "not within" so a NaN never matches.
            if (it == params.end() || !(std::fabs(it->second - value) < 1e-6)) {
                same = false;
                break;
            }
        }
        if (same) return preset;
    }
    return std::nullopt;
}

}  // namespace velkor::studio::StudioInstrumentTone

namespace velkor::studio::StudioDrumRack {

// Sixteen consecutive keys starting at baseKey: 36 gives 36 to 51.
std::vector<int> keys(int baseKey) {
    std::vector<int> out(16);
    for (int i = 0; i < 16; ++i)
        out[static_cast<size_t>(i)] = baseKey + i;
    return out;
}

}  // namespace velkor::studio::StudioDrumRack
