#pragma once
// The library's record of one song: the fields other areas read.

#include <QUuid>

#include <optional>
#include <string>

namespace velkor::library {

struct Track {
    QUuid id;
    std::string title;
    std::string caption;
    std::string audioFileName;  // relative to the audio folder
    std::optional<double> bpm;
    std::optional<std::string> key;
    std::optional<std::string> lyrics;
    std::optional<std::string> originalPrompt;
    bool operator==(const Track&) const = default;
};

}  // namespace velkor::library
