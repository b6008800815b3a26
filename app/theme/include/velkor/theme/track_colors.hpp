#pragma once
// The track colours the studio offers, by name, and the "#RRGGBB" value the
// engine stores for each. Written with the value, read back through the
// same table, so a colour survives the round trip by name.

#include <array>
#include <cctype>
#include <optional>
#include <string_view>

namespace velkor::theme {

struct TrackColorEntry {
    std::string_view name;
    std::string_view hex;
};

inline constexpr std::array<TrackColorEntry, 8> kTrackColors{{
    {"blue", "#4C8DFF"},
    {"orange", "#FF9F0A"},
    {"green", "#32D74B"},
    {"purple", "#BF5AF2"},
    {"pink", "#FF6482"},
    {"yellow", "#FFD60A"},
    {"teal", "#40C8E0"},
    {"gray", "#8E8E93"},
}};

// The stored value of a colour name; none for a name outside the table.
constexpr std::optional<std::string_view> track_color_hex(std::string_view name) {
    for (const auto& e : kTrackColors)
        if (e.name == name) return e.hex;
    return std::nullopt;
}

// The name of a stored value, letter case ignored; none for a value outside
// the table.
inline std::optional<std::string_view> track_color_name(std::string_view hex) {
    for (const auto& e : kTrackColors) {
        if (e.hex.size() != hex.size()) continue;
        bool same = true;
        for (size_t i = 0; i < hex.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(hex[i])) == e.hex[i];
        if (same) return e.name;
    }
    return std::nullopt;
}

}  // namespace velkor::theme
