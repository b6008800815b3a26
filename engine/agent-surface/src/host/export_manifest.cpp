// The exports' one seam to the provenance manifest: the path rule for outside
// callers in front of the provenance code's manifest writer.
#include "velkor/agent_surface/host/export.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/provenance.hpp"

namespace velkor::agent_surface {

namespace fs = std::filesystem;
using nlohmann::json;

std::expected<std::optional<std::string>, StudioError> write_manifest_beside(
    const StudioHost& host, const PathCaller& caller, const json& params,
    const fs::path& output_path) {
    const auto flag = params.is_object() ? params.find("includeManifest") : params.end();
    if (!params.is_object() || flag == params.end() || !flag->is_boolean() || !flag->get<bool>())
        return std::optional<std::string>{};
    if (auto checked = checked_write_path(host, caller, manifest_path_for(output_path)); !checked)
        return std::unexpected(std::move(checked.error()));
    return maybe_write_manifest(host, params, output_path);
}

}  // namespace velkor::agent_surface
