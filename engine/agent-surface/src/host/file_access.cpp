// The allowed roots of outside callers and the checks on the paths they name.
#include "velkor/agent_surface/host/file_access.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include <fmt/format.h>

#include "velkor/agent_surface/host/host.hpp"

namespace velkor::agent_surface {

namespace fs = std::filesystem;
namespace tc = velkor::timeline_core;

namespace {

// Follows "inside" and "into" in the refusals of resolve_outside, so it has to stay a noun phrase.
// It lists what allowed_roots collects; the two change together.
constexpr std::string_view kRootsHint =
    "the open project's package, the engine's data folder, or a folder added to the file-access "
    "setting";

// Extensions of files the system would run or load as code.
constexpr std::array<std::string_view, 24> kCodeExtensions = {
    "app", "bash", "bat", "cmd", "com", "command", "cpl", "csh", "desktop", "dll", "dylib", "exe",
    "jar", "js",   "lnk", "msi", "pl",  "ps1",     "py",  "rb",  "scpt",    "sh",  "so",    "vbs"};

// Judges by the last extension alone, in any case: "Run.SH" is cut to "SH", lowered to "sh" and
// found in the list. A name without an extension passes.
bool names_code(const fs::path& path) {
    std::string ext = path.extension().string();
    if (ext.empty()) return false;
    ext.erase(0, 1);
    // tolower is undefined for negative values, which a plain char of a non-ASCII name can hold;
    // hence the unsigned char.
    std::ranges::transform(ext, ext.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::ranges::find(kCodeExtensions, ext) != kCodeExtensions.end();
}

// Compares whole components, not text, so /data/song2 is not inside /data/song. Links and ".." are
// not interpreted here, so both arguments have to be resolved first.
bool inside(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // trailing separator
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// weakly_canonical follows links in the part of the path that exists and appends the rest, so a
// file yet to be created resolves too.
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : out;
}

// Roots are resolved like the paths they are compared with: where /tmp links to /private/tmp, an
// unresolved root would never match. Relative user folders are skipped, and with no roots at all
// resolve_outside refuses every path.
std::vector<fs::path> allowed_roots(const StudioHost& host, const PathCaller& caller) {
    std::vector<fs::path> roots;
    if (host.package_dir) roots.push_back(resolved(fs::absolute(*host.package_dir)));
    if (host.data_dir) roots.push_back(resolved(fs::absolute(*host.data_dir)));
    for (const auto& folder : caller.user_folders)
        if (folder.is_absolute()) roots.push_back(resolved(folder));
    return roots;
}

// The path an outside caller names, resolved and checked against the roots.
std::expected<fs::path, StudioError> resolve_outside(const StudioHost& host,
                                                     const PathCaller& caller,
                                                     const fs::path& given) {
    fs::path path = given;
    if (path.is_relative()) {
        if (!host.package_dir)
            return std::unexpected(StudioError::invalid_argument(fmt::format(
                "{} is a relative path and no project package is open; give an absolute path "
                "inside {}",
                given.string(), kRootsHint)));
        // With the package at /p/Song, "../b.wav" resolves to /p/b.wav and then needs another root
        // that holds it.
        path = fs::absolute(*host.package_dir) / path;
    }
    const fs::path real = resolved(path);
    const auto roots = allowed_roots(host, caller);
    if (std::ranges::none_of(roots, [&](const fs::path& root) { return inside(real, root); }))
        return std::unexpected(StudioError::invalid_argument(fmt::format(
            "{} is outside the folders this caller may use; move the file into {} (or add its "
            "folder to that setting) and try again",
            given.string(), kRootsHint)));
    // Tested on the resolved path, so a link song.wav that leads to run.sh is refused as run.sh.
    if (names_code(real))
        return std::unexpected(StudioError::invalid_argument(fmt::format(
            "{} names a program or script, which this caller may not read or write; use an "
            "audio or JSON file name instead",
            given.string())));
    return real;
}

}  // namespace

// Kind and name must both match; every other actor is Outside. The two pairs are those app_actor
// and copilot_actor build, so a name changed there alone would put that caller under the path
// checks.
PathOrigin path_origin(const tc::Actor& actor) noexcept {
    if (actor.kind == tc::ActorKind::User && actor.name == "app") return PathOrigin::Person;
    if (actor.kind == tc::ActorKind::Agent && actor.name == "copilot") return PathOrigin::Person;
    return PathOrigin::Outside;
}

PathCaller path_caller(const tc::Actor& actor, std::vector<fs::path> user_folders) {
    return {path_origin(actor), std::move(user_folders)};
}

std::optional<fs::path> project_exports_dir(const StudioHost& host) {
    if (!host.package_dir) return std::nullopt;
    return resolved(fs::absolute(*host.package_dir)) / "exports";
}

// A Person's path comes back as given, while an outside caller's comes back absolute and resolved.
// Use the returned path, since that is the one that was checked.
std::expected<fs::path, StudioError> checked_read_path(const StudioHost& host,
                                                       const PathCaller& caller,
                                                       std::string_view path) {
    if (caller.origin == PathOrigin::Person) return fs::path(path);
    return resolve_outside(host, caller, fs::path(path));
}

std::expected<fs::path, StudioError> checked_write_dir(const StudioHost& host,
                                                       const PathCaller& caller,
                                                       std::string_view path) {
    return checked_read_path(host, caller, path);
}

std::expected<fs::path, StudioError> checked_write_path(const StudioHost& host,
                                                        const PathCaller& caller,
                                                        const fs::path& path) {
    if (caller.origin == PathOrigin::Person) return path;
    auto real = resolve_outside(host, caller, path);
    if (!real) return real;
    std::error_code ec;
    // symlink_status does not follow a link, so a link whose target is missing still counts as
    // existing and is not written through as if it were a new file.
    const bool exists = fs::exists(fs::symlink_status(*real, ec));
    // Only here may an outside caller replace a file: an existing <package>/exports/mix.wav
    // passes, an existing <package>/mix.wav is refused.
    const auto exports = project_exports_dir(host);
    if (exists && !(exports && inside(*real, *exports)))
        return std::unexpected(StudioError::invalid_argument(fmt::format(
            "{} already exists and lies outside the project's exports folder, so this caller "
            "may not replace it; choose a new file name or export into {}",
            path.string(),
            exports ? exports->string() : std::string("the project's exports folder"))));
    return real;
}

}  // namespace velkor::agent_surface
