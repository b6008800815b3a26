#pragma once
// "Open in Studio": a finished song's mix becomes a new saved project with
// measured tempo, downbeats and key, four separated stems on coloured
// bar-aligned tracks, sections and lineage, checked against the mix and
// opened in the shared host.
//
// The new project is built in a private host over its own package. The shared
// host's lock is taken only to read the data folder and the caller's roots
// (with the paths checked against them once) and to open the finished
// package; analysis, separation, imports and renders run without it, so the
// interface's polls and other commands go on meanwhile. Landings are
// serialised among themselves by a lock of their own.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/landing/checks.hpp"
#include "velkor/agent_surface/landing/separators.hpp"
#include "velkor/timeline_core/journal.hpp"

namespace velkor::agent_surface {

class StudioHost;
class HostCell;

struct LandingRequest {
    std::filesystem::path source;
    std::string prompt;
    std::optional<double> declared_bpm;
    std::optional<std::string> key;
    std::vector<std::string> section_tags;
    std::vector<double> section_times;
    std::optional<std::int64_t> seed;
    std::optional<std::string> gen_model;
    std::optional<std::string> gen_device;
    std::optional<std::string> source_kind;  // the "source" argument
    std::optional<std::string> project_name;
};

// ASCII letters, digits and "-" kept, every other character one "_";
// "OpenInStudio" when empty.
std::string sanitize_pkg_name(std::string_view name);
// "#FF5FA2" vocals, "#FFB020" drums, "#8B5CF6" bass, "#2BD9C7" other, else "#8A93A6".
std::string stem_color(std::string_view stem);
// "mlx", "mps", "cuda" or "remote" exactly; "cpu" otherwise.
std::string normalize_device(const std::optional<std::string>& device);
// "<A..G>[#|b] major|minor" after trimming; none for anything else.
std::optional<std::string> normalize_key(std::string_view key);

// Builds, saves and checks the new package; drops its private host.
std::expected<LandingReport, StudioError> build_landing(const std::filesystem::path& package_path,
                                                        const LandingRequest& request,
                                                        Separator& separator,
                                                        const std::filesystem::path& work_folder,
                                                        const timeline_core::Actor& actor);

// What the landing reads of the world besides the shared host.
struct LandingEnv {
    SeparatorEnv separator = SeparatorEnv::system();
};

// The whole landing through the cell: the lock only where the shared host is read or changed.
std::expected<nlohmann::json, StudioError> dispatch_open_in_studio(
    HostCell& cell, const timeline_core::Actor& actor, const nlohmann::json& args,
    const LandingEnv& env = {});
// The same for a caller that holds the host lock already.
std::expected<nlohmann::json, StudioError> dispatch_open_in_studio(
    StudioHost& host, const timeline_core::Actor& actor, const nlohmann::json& args,
    const LandingEnv& env = {});

}  // namespace velkor::agent_surface
