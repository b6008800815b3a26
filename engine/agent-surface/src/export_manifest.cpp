// The exports' one seam to the provenance manifest: building it, the brief,
// and writing it beside an export. The manifest proper (origin classes,
// composition, document term) is built by the provenance code; until it is in
// this library, the manifest here carries the journal identity of the project
// and the brief the clip count, so exports can already write and name it.
#include <fmt/format.h>

#include "velkor/agent_surface/export.hpp"
#include "velkor/agent_surface/host.hpp"
#include "velkor/timeline_core/file_replace.hpp"

namespace velkor::agent_surface {

namespace fs = std::filesystem;
namespace tc = velkor::timeline_core;
using nlohmann::json;

namespace {

std::uint64_t clip_count(const StudioHost& host) {
    std::uint64_t n = 0;
    for (const auto& t : host.session.project().tracks)
        n += t.clips.size();
    return n;
}

}  // namespace

json export_manifest_value(const StudioHost& host) {
    return json{{"entryCount", host.session.seq()},
                {"tipHash", host.session.tip()},
                {"clipCount", clip_count(host)}};
}

json export_provenance_brief(const StudioHost& host) {
    return json{{"clipCount", clip_count(host)}};
}

std::expected<void, StudioError> write_text_file(const fs::path& path, std::string_view bytes) {
    fs::path tmp = path;
    tmp += ".tmp";
    auto ok = tc::replace_file_via(path, tmp, bytes, tc::TempMode::Exclusive);
    if (!ok)
        return std::unexpected(StudioError::io(
            fmt::format("write {}: {}", path.string(), ok.error().error.message())));
    return {};
}

std::expected<std::optional<std::string>, StudioError> maybe_write_manifest(
    const StudioHost& host, const PathCaller& caller, const json& params,
    const fs::path& output_path) {
    auto flag = params.is_object() ? params.find("includeManifest") : params.end();
    if (!params.is_object() || flag == params.end() || !flag->is_boolean() || !flag->get<bool>())
        return std::optional<std::string>{};
    std::string bytes;
    try {
        bytes = export_manifest_value(host).dump(2);
    } catch (const json::exception& e) {
        return std::unexpected(StudioError::io(e));
    }
    std::string stem = output_path.stem().string();
    if (stem.empty()) stem = "export";
    const fs::path target = output_path.parent_path() / fmt::format("{}.manifest.json", stem);
    auto checked = checked_write_path(host, caller, target);
    if (!checked) return std::unexpected(std::move(checked.error()));
    std::error_code ec;
    if (checked->has_parent_path()) fs::create_directories(checked->parent_path(), ec);
    if (ec) return std::unexpected(StudioError::io(ec));
    if (auto ok = write_text_file(*checked, bytes); !ok)
        return std::unexpected(std::move(ok.error()));
    return std::optional<std::string>(target.string());
}

}  // namespace velkor::agent_surface
