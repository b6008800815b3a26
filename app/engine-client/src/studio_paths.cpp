/*
 * Works out where the studio keeps its files from the values in StudioPaths, which override what
 * the process and system would supply.
 */
#include "velkor/engine_client/studio_paths.hpp"

#include <cstdlib>
#include <filesystem>

namespace velkor::engine_client {

namespace fs = std::filesystem;

std::string StudioPaths::temporaryFolder() const {
    // An explicit folder wins; the error_code overload keeps a failed system lookup from throwing,
    // and /tmp is used instead.
    if (!temporary.empty()) return temporary;
    std::error_code ec;
    auto t = fs::temp_directory_path(ec);
    return ec ? std::string("/tmp") : t.string();
}

std::optional<std::string> StudioPaths::env(std::string_view name) const {
    // A supplied lookup replaces the process environment entirely: its nullopt is final.
    if (environment) return environment(name);
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

std::string default_project_path(const StudioPaths& paths) {
    const auto& args = paths.arguments;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--studio-project") continue;
        // The first flag decides. As the last argument it has no value, so the default path is
        // used.
        if (i + 1 < args.size()) return args[i + 1];
        break;
    }
    const fs::path base = paths.applicationSupport.empty() ? fs::path(paths.temporaryFolder())
                                                           : fs::path(paths.applicationSupport);
    const fs::path folder = base / "VelkorMusicStudio";
    std::error_code ec;
    fs::create_directories(folder, ec);  // the engine's own attempt decides
    return (folder / "Studio.vstudio").string();
}

bool audible_by_default(const StudioPaths& paths) {
    return !paths.unitTestHost;
}

}  // namespace velkor::engine_client
