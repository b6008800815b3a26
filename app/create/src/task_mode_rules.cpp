/*
 * Holds the fixed rules behind the mode cards: which cards and texts belong to a generation mode,
 * how stem names and cover strength are worded, and the range of the repaint sliders. The
 * functions are pure, and the presenter calls them again on each read instead of caching results.
 */
#include "velkor/create/task_mode_rules.hpp"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace velkor::create {

using generation::params::StudioGenerationMode;

// The braces fill the group in order: card names, browse label, file hint. Text to music needs no
// audio file and has no group, so callers must handle nullopt.
std::optional<ModeGroup> modeGroup(StudioGenerationMode mode) {
    switch (mode) {
        case StudioGenerationMode::textToMusic: return std::nullopt;
        case StudioGenerationMode::cover:
            return ModeGroup{{"referenceAudioCard", "coverStrengthCard"},
                             "Choose reference audio file",
                             "Audio file whose style will be transferred to the new track"};
        case StudioGenerationMode::continuation:
            return ModeGroup{{"sourceAudioCard"},
                             "Choose source audio file to continue",
                             "Audio track to continue/extend. Duration 0 = double the source length."};
        case StudioGenerationMode::repaint:
            return ModeGroup{{"sourceAudioCard", "repaintRangeCard"},
                             "Choose source audio file to repaint",
                             "Track whose selected time range will be regenerated."};
        case StudioGenerationMode::extract:
            return ModeGroup{{"sourceAudioCard", "extractStemsCard"},
                             "Choose source audio file to extract stems from",
                             "Mix to isolate stems from."};
        case StudioGenerationMode::lego:
            return ModeGroup{
                {"sourceAudioCard", "legoStemCard"},
                "Choose source audio file for Lego",
                "Existing track the new stem should fit. Duration 0 matches the source length."};
        case StudioGenerationMode::autoComplete:
            return ModeGroup{{"sourceAudioCard"},
                             "Choose source audio file to auto-complete",
                             "Partial mix to fill missing instruments around."};
    }
    return std::nullopt;
}

// Capitalises the first letter of each space-separated word: "lead voice" becomes "Lead Voice". A
// space alone starts a new word, so a letter after a hyphen stays as it is.
std::string stemLabel(std::string_view name) {
    std::string out(name);
    bool start = true;
    for (char& c : out) {
        // The cast to unsigned char is required, as a negative char passed to these functions is
        // undefined behaviour.
        if (start && std::islower(static_cast<unsigned char>(c)))
            c = char(std::toupper(static_cast<unsigned char>(c)));
        start = c == ' ';
    }
    return out;
}

// The format rounds to the nearest whole number, so 0.756 reads "76%". The spoken form below must
// use the same rounding, or the two would disagree.
std::string coverStrengthText(double strength) {
    return QString::asprintf("%.0f%%", strength * 100).toStdString();
}

std::string coverStrengthSpoken(double strength) {
    return QString::asprintf("%.0f percent", strength * 100).toStdString();
}

// The upper end is at least 1, so the slider never has an empty range: durations of 0, 0.4, NaN or
// infinity give 1, and 30 gives 30.
SliderRange repaintRange(double duration) {
    const double high = std::isfinite(duration) ? std::max(duration, 1.0) : 1.0;
    return {0.0, high, 0.1, 10};
}

}  // namespace velkor::create
