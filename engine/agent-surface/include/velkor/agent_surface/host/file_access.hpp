#pragma once
// Which files a caller may name. Paths from the embedding application (the
// person chose them) are taken as given; paths from the built-in assistant,
// MCP clients and MIDI bindings are outside input and must resolve, without a
// symlink or ".." escape, inside the allowed roots. The origin travels with
// the call to where the path is used; it is never guessed from the text.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "velkor/agent_surface/error.hpp"
#include "velkor/timeline_core/journal.hpp"

namespace velkor::agent_surface {

class StudioHost;

enum class PathOrigin : std::uint8_t {
    Person,   // the embedding application: user "app", agent "copilot"
    Outside,  // the built-in assistant, MCP clients, MIDI bindings, anyone else
};

// Who issued a call that names files, and the folders the user added in the
// file-access setting (used only for outside callers).
struct PathCaller {
    PathOrigin origin = PathOrigin::Person;
    std::vector<std::filesystem::path> user_folders;

    static PathCaller person() { return {}; }
    static PathCaller outside(std::vector<std::filesystem::path> folders = {}) {
        return {PathOrigin::Outside, std::move(folders)};
    }
};

// Person for user "app" and agent "copilot"; Outside for every other actor.
PathOrigin path_origin(const timeline_core::Actor& actor) noexcept;
PathCaller path_caller(const timeline_core::Actor& actor,
                       std::vector<std::filesystem::path> user_folders = {});

// The folder exports may overwrite files in: "exports" inside the package.
std::optional<std::filesystem::path> project_exports_dir(const StudioHost& host);

// A file or folder to read. Outside callers: resolved and inside a root, and
// not a program or script.
std::expected<std::filesystem::path, StudioError> checked_read_path(const StudioHost& host,
                                                                    const PathCaller& caller,
                                                                    std::string_view path);
// A file to write. Outside callers additionally may not replace an existing
// file outside the project's exports folder.
std::expected<std::filesystem::path, StudioError> checked_write_path(
    const StudioHost& host, const PathCaller& caller, const std::filesystem::path& path);
// A folder to write into (created later by the caller); the same root rule.
std::expected<std::filesystem::path, StudioError> checked_write_dir(const StudioHost& host,
                                                                    const PathCaller& caller,
                                                                    std::string_view path);

}  // namespace velkor::agent_surface
