#pragma once
// Every controller map the studio knows, and which one each MIDI input port
// uses: the two built-in maps, the user's maps in the data directory's
// "midi-maps" folder, and per-port choices (a pinned map, the port's role)
// kept in "midi-settings.json" beside that folder. Without a data directory
// the registry holds the built-in maps only and touches no file.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "velkor/midi/map.hpp"

namespace velkor::midi {

inline constexpr std::string_view kMapsFolder = "midi-maps";
inline constexpr std::string_view kSettingsFile = "midi-settings.json";
inline constexpr std::string_view kSxKc211Key = "sx-kc211";
inline constexpr std::string_view kGenericKey = "generic-controller";

// Whether a port's keys play the instrument or drive the bindings.
enum class PortRole : std::uint8_t { Instrument, Control };
std::string_view port_role_name(PortRole role) noexcept;

struct LoadedMap {
    std::string key;
    MidiMap map;
    std::string source;                     // "bundled" or "user"
    std::optional<std::string> load_error;  // a placeholder for a file that did not load
};

// The embedded text of a built-in key, none for any other key.
std::optional<std::string_view> builtin_text(std::string_view key) noexcept;

class MapRegistry {
  public:
    std::optional<std::filesystem::path> data_dir;
    std::unordered_map<std::string, LoadedMap> maps;
    std::unordered_map<std::string, std::string> overrides;  // "none": no map at all
    std::unordered_map<std::string, PortRole> port_roles;

    // The built-in maps only.
    static MapRegistry bundled();
    // Built-in maps, seeded copies and user maps of the folder, and the
    // settings file. Never fails: what does not load is left out or listed
    // as a placeholder with its error.
    static MapRegistry load(const std::optional<std::filesystem::path>& data_dir);
    // Creates "midi-maps" and writes each built-in text whose file is
    // missing; leaves existing files alone. The system's error text.
    static std::optional<std::string> install(const std::filesystem::path& data_dir);
    static bool is_bundled_key(std::string_view key) noexcept;

    void invalid(const std::string& key, std::string source, std::string error);
    // By key, else the first map of that name.
    const LoadedMap* find(std::string_view key_or_name) const;
    // The map the port uses: a usable override, else the best-fitting map by
    // name (a user map beats a built-in one of equal fit), else none.
    const LoadedMap* resolve(std::string_view port) const;
    std::optional<std::string> unsupported_reason_for(std::string_view port) const;
    // A port without an entry plays the instrument.
    PortRole role_of(std::string_view port) const;

    // "auto" removes the port's override; anything else, "none" included, is stored.
    void set_override(const std::string& port, const std::string& key);
    // Writes the overrides and roles, each sorted by port; nothing without a
    // data directory. The system's error text.
    std::optional<std::string> save_overrides() const;
    // Writes "midi-maps/{key}.json"; the path written, or the error text.
    std::expected<std::filesystem::path, std::string> write_map_file(const std::string& key,
                                                                     const MidiMap& map) const;
    // One entry per map, sorted by key: "bindingCount", "key", "loadError",
    // "name", "source", "tested".
    nlohmann::json json() const;
};

// ASCII letters, digits and "-" kept; every other character one "_";
// "untitled" when empty.
std::string sanitize(std::string_view name);

// Replaces `target` with `bytes` through a temporary file beside it, so a
// failed write never leaves a torn file. A symbolic link stays a link: the
// file it points to is replaced. The system's error text.
std::optional<std::string> replace_file(const std::filesystem::path& target,
                                        std::string_view bytes);

}  // namespace velkor::midi
