#pragma once
// Where the studio finds things on this machine. The Qt layer fills it from
// the platform; the core only reads it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::engine_client {

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;

struct StudioPaths {
    std::string applicationSupport;  // empty when the platform names none
    std::string music;               // empty when the platform names none
    std::string temporary;           // the system's when empty
    std::string resources;           // the installed share/velkor; empty when none
    std::vector<std::string> arguments;
    bool unitTestHost = false;
    EnvironmentLookup environment;  // the process environment when empty

    std::string temporaryFolder() const;
    std::optional<std::string> env(std::string_view name) const;
};

// The project package the studio opens: the value after the first
// "--studio-project", else "Studio.vstudio" in the folder "VelkorMusicStudio"
// of the support folder (of the temporary folder when there is none), which
// is created here.
std::string default_project_path(const StudioPaths& paths);
// Live output stays silent under the unit-test host.
bool audible_by_default(const StudioPaths& paths);

}  // namespace velkor::engine_client
