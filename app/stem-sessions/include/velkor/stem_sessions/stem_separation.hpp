#pragma once
// Splitting a song into stems: the fixed order in which stems are shown, and
// the sentence a failed split shows the user.

#include <array>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::stem_sessions {

// Stem name to the path of the written stem file.
using StemFiles = std::map<std::string, std::string>;

namespace StemSeparation {

inline constexpr std::array<std::string_view, 6> canonicalOrder{"vocals", "drums", "bass",
                                                                "guitar", "piano", "other"};

struct Input {
    std::string displayName;
    std::filesystem::path url;
    bool operator==(const Input&) const = default;
};

// The separator's stems in the canonical order (names outside it last, by
// name), each name capitalised word by word.
std::vector<Input> orderedInputs(const StemFiles& stems);

// The session name made from a song title.
std::string sessionName(std::string_view title);

}  // namespace StemSeparation

namespace StemSeparationRefusal {

inline constexpr std::array<std::string_view, 7> missingDependencyMarkers{
    "modulenotfounderror", "no module named",    "import demucs", "cannot import",
    "demucs failed",       "stem export failed", "-32001"};

inline constexpr std::string_view kInstallHint =
    "The separator is not installed on the Python runtime this app is using. It normally "
    "downloads itself the first time you separate a song; if it cannot, install it with: "
    "python3 -m pip install demucs numpy (demucs does not install numpy as a dependency but "
    "imports it at load).";

// The user's sentence for a failed split: the separator's own words trimmed,
// with the install hint after a blank line when they show the separator
// package is missing.
std::string message(std::string_view errorDescription);
std::string message(const std::exception& error);

}  // namespace StemSeparationRefusal

}  // namespace velkor::stem_sessions
