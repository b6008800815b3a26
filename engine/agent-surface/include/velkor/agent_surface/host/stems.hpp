#pragma once
// Stem import: every supported audio file directly in a folder becomes one
// clip at a common start, the first on an existing track and each further one
// on a new track, all in one transaction. The stems are read, decoded, stored
// and tiled before the transaction opens; through the cell that happens with
// the host lock released.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/host/file_access.hpp"

namespace velkor::agent_surface {

class StudioHost;
class HostCell;

struct StemFile {
    std::filesystem::path path;
    std::string name;  // the file name without its last extension, or "Stem"
};

// The stem files of a folder in stem order (byte order of the paths).
std::expected<std::vector<StemFile>, StudioError> scan_stem_dir(const std::filesystem::path& dir,
                                                                std::string_view shown);

// "import.stems" with its parameter object, under the caller's lock.
std::expected<nlohmann::json, StudioError> import_stems_params(StudioHost& host,
                                                               const PathCaller& caller,
                                                               const nlohmann::json& params);
// The same through the cell: the lock is held to plan and to place only.
std::expected<nlohmann::json, StudioError> import_stems_params(HostCell& cell,
                                                               const PathCaller& caller,
                                                               const nlohmann::json& params);

}  // namespace velkor::agent_surface
