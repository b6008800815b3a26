#pragma once
// Commands tried on a copy of the project before the host reads or writes
// anything for them, so a refusal the parameters alone decide changes nothing:
// no file read, no asset stored, no source loaded, no journal entry.
#include <expected>
#include <span>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/timeline_core/cmd.hpp"
#include "velkor/timeline_core/model.hpp"

namespace velkor::agent_surface {

// A command in wire form read as the session reads it: the catalogue's schema,
// then decoding.
std::expected<timeline_core::Cmd, StudioError> wire_cmd(std::string_view name,
                                                        const nlohmann::json& params);

// Whether the project accepts `cmds` one after another; the project is not
// changed.
std::expected<void, StudioError> trial_run(const timeline_core::Project& project,
                                           std::span<const timeline_core::Cmd> cmds);

}  // namespace velkor::agent_surface
