/*
 * Decodes commands from wire form and tries lists of them on a private copy of the project,
 * handing back the first refusal as a StudioError.
 */
#include "trial.hpp"

#include <fmt/format.h>

#include "velkor/timeline_core/apply.hpp"
#include "velkor/timeline_core/catalog.hpp"

namespace velkor::agent_surface {

namespace tc = velkor::timeline_core;

std::expected<tc::Cmd, StudioError> wire_cmd(std::string_view name, const nlohmann::json& params) {
    if (auto ok = tc::Catalog::get().validate_params(name, params); !ok)
        return std::unexpected(StudioError(std::move(ok.error())));
    auto cmd = tc::Cmd::from_wire(name, params);
    if (!cmd)
        return std::unexpected(StudioError(tc::CommandError(
            tc::CommandErrorKind::SchemaViolation, fmt::format("{}: {}", name, cmd.error().text))));
    return std::move(*cmd);
}

std::expected<void, StudioError> trial_run(const tc::Project& project,
                                           std::span<const tc::Cmd> cmds) {
    tc::Project trial = project;
    // Each command meets the project as the earlier ones left it, so a list may use a track that
    // it adds itself.
    for (const tc::Cmd& cmd : cmds)
        if (auto ok = trial.apply_cmd(cmd); !ok)
            return std::unexpected(StudioError(std::move(ok.error())));
    return {};
}

}  // namespace velkor::agent_surface
