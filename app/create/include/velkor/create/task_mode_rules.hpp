#pragma once
// The task-mode groups' texts without a window: which cards a mode shows,
// the Browse button's spoken label and the hint under the file row, the
// lego presets, the stems' shown labels, the cover strength's texts and the
// repaint sliders' upper end.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/create/form_rules.hpp"
#include "velkor/generation/params/music_parameters.hpp"

namespace velkor::create {

struct ModeGroup {
    std::vector<std::string> cards;  // object names in order: "referenceAudioCard", …
    std::string browseLabel;
    std::string fileHint;
    bool operator==(const ModeGroup&) const = default;
};
// The group of a task mode; none for text to music.
std::optional<ModeGroup> modeGroup(generation::params::StudioGenerationMode mode);

inline constexpr std::array<std::string_view, 6> kLegoPresets = {"bass", "drums", "guitar",
                                                                 "keys", "vocals", "sax"};
// Each word's first letter upper case: "vocals" → "Vocals".
std::string stemLabel(std::string_view name);

// The cover strength slider: 0 to 1 in steps of 0.05.
inline constexpr SliderRange kCoverStrengthRange{0.0, 1.0, 0.05, 100};
std::string coverStrengthText(double strength);    // "%.0f%%"
std::string coverStrengthSpoken(double strength);  // "%.0f percent"

// Both repaint sliders run from 0 to the larger of the duration and 1 second, in tenths.
SliderRange repaintRange(double duration);

}  // namespace velkor::create
