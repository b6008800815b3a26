#pragma once
// The agent tool surface: the one list of tools offered to every agent front
// end (the engine object's tool method, the built-in assistant, the MCP
// server), the dispatcher that validates and routes a tool call, and the
// capabilities report. Every call runs with the host lock held by its caller.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/timeline_core/journal.hpp"

namespace velkor::agent_surface {

class StudioHost;
class HostCell;

// What a tool reaches. Stored in 8 bits; the values are part of the contract.
enum class ToolKind : std::uint8_t {
    Command = 0,
    Read = 1,
    Gen = 2,
    Session = 3,
    Landing = 4,
    Revise = 5,
    Maintenance = 6,
};

// The weight of a call, read by the agent front ends (rate limits, hints).
enum class ToolTier : std::uint8_t {
    Read = 0,
    Perform = 1,
    Manage = 2,
};

// "command", "read", ... and "read", "perform", "manage".
std::string_view tool_kind_wire(ToolKind kind) noexcept;
std::string_view tool_tier_wire(ToolTier tier) noexcept;

struct ToolDef {
    std::string name;
    std::string description;
    ToolKind kind = ToolKind::Command;
    ToolTier tier = ToolTier::Perform;
    // A call must carry "confirm": true.
    bool confirmRequired = false;
    // The dotted catalogue command a command tool runs; none for hand-written tools.
    std::optional<std::string> catalogCommand;
    // The JSON Schema the arguments are validated against (always an object schema).
    nlohmann::json inputSchema;
};

// What a call may do to the project, as outside agents are told (hints) and
// limited (write rate): read-only, write, or destructive (deletes or writes
// outside the project, and needs "confirm": true).
enum class EffectClass : std::uint8_t {
    ReadOnly = 0,
    Write = 1,
    Destructive = 2,
};

// Derived from the tier: Read is read-only, Manage destructive, Perform write.
EffectClass effect_class(const ToolDef& def) noexcept;
// A write or destructive tool.
inline bool is_write_tool(const ToolDef& def) noexcept {
    return effect_class(def) != EffectClass::ReadOnly;
}

namespace registry {

// Every tool in registry order: the command tools in catalogue order (all but
// "gen.landed"), then the thirty hand-written tools. With the embedded
// catalogue, 148 tools.
std::vector<ToolDef> tool_defs();
// The same list built once for the life of the process.
const std::vector<ToolDef>& cached_tool_defs();
// The first tool with exactly this name (byte for byte).
std::optional<ToolDef> tool_by_name(std::string_view name);
// "studio_" and the dotted command name with "." as "_" and each capital
// letter as "_" (only after a lower-case letter or digit) and its lower case.
std::string tool_name_for(std::string_view command);
// {"additionalProperties": false, "properties", "required", "type": "object"}.
nlohmann::json obj_schema(nlohmann::json properties, const std::vector<std::string>& required);

// {"catalogVersion", "excludedCommands", "toolCount", "tools"}.
nlohmann::json tools_manifest();
// The manifest with two-space indentation followed by one "\n".
std::string tools_manifest_pretty();

}  // namespace registry

// The services behind the tools whose subsystems live elsewhere (recording
// and takes, performance capture, generation, landing, region revise, and the
// metronome of the live link). The base class calls each built subsystem.
class ToolBackends {
  public:
    virtual ~ToolBackends() = default;

    // Session and maintenance.
    virtual std::expected<nlohmann::json, StudioError> set_metronome(
        StudioHost& host, std::optional<bool> enabled, std::optional<double> level_db,
        std::optional<std::uint32_t> count_in_beats) const;
    virtual std::expected<nlohmann::json, StudioError> takes(StudioHost& host,
                                                             const nlohmann::json& arguments) const;
    virtual std::expected<nlohmann::json, StudioError> preview_note(
        StudioHost& host, const nlohmann::json& arguments) const;
    virtual std::expected<nlohmann::json, StudioError> performance_keep(StudioHost& host) const;
    virtual std::expected<nlohmann::json, StudioError> performance_discard(StudioHost& host) const;
    virtual std::expected<nlohmann::json, StudioError> purge_takes(
        StudioHost& host, const nlohmann::json& arguments) const;

    // Generation proxy: "gen_capabilities", "gen_submit", "gen_status", "gen_cancel".
    virtual std::expected<nlohmann::json, StudioError> gen_dispatch(
        std::string_view tool_name, const nlohmann::json& arguments) const;
    // Landing of a finished song as a new project.
    virtual std::expected<nlohmann::json, StudioError> open_in_studio(
        StudioHost& host, const timeline_core::Actor& actor, const nlohmann::json& arguments) const;
    // Region revise: "studio_revise", "studio_extend", "studio_layer",
    // "studio_commit", "studio_commit_extend", "studio_commit_layer",
    // "studio_finalize" (with the actor), "studio_discard" and
    // "studio_audition" (without one; the actor is then ignored).
    virtual std::expected<nlohmann::json, StudioError> revise(
        std::string_view tool_name, StudioHost& host, const timeline_core::Actor& actor,
        const nlohmann::json& arguments) const;
};

// The purge's own confirmation test: anything but "confirm": true is
// InvalidArgument "purge_takes requires confirm: true (it deletes take audio
// to reclaim space)". Runs before any purge service is called.
std::expected<void, StudioError> purge_takes_confirmed(const nlohmann::json& arguments);

// The process-wide backends that answer Unsupported.
const ToolBackends& unsupported_tool_backends();

// The text of a required string argument, else InvalidArgument
// "missing string arg '{}'".
std::expected<std::string, StudioError> req_str(const nlohmann::json& arguments,
                                                std::string_view key);

// Looks the tool up by exact name and dispatches it; "unknown tool: {}" when
// no tool has the name.
std::expected<nlohmann::json, StudioError> dispatch_tool(
    StudioHost& host, timeline_core::Actor actor, std::string_view name, nlohmann::json arguments,
    const ToolBackends& backends = unsupported_tool_backends());
// Validates the arguments against the definition's schema, applies the
// confirmation rule of command tools and routes by kind.
std::expected<nlohmann::json, StudioError> dispatch_def(
    StudioHost& host, timeline_core::Actor actor, const ToolDef& def, nlohmann::json arguments,
    const ToolBackends& backends = unsupported_tool_backends());

// Tools that must not run with the host lock held: the landing (it takes the
// lock itself only to read the roots and to open the new package) and the
// generation proxy (it needs no host, only the node, which may be slow).
bool runs_without_host_lock(std::string_view tool_name);
// The cell's road: schema check, then those tools without the lock and
// every other tool through `dispatch_def` under it.
std::expected<nlohmann::json, StudioError> dispatch_tool(
    HostCell& cell, timeline_core::Actor actor, std::string_view name, nlohmann::json arguments,
    const ToolBackends& backends = unsupported_tool_backends());

// The closed vocabularies an agent must choose from (17 members). Reads
// nothing of the project and never fails.
nlohmann::json capabilities();
// A copy of the "enum" of one parameter of one catalogue command; [] when
// the command, the property or its enum is missing.
nlohmann::json schema_enum(std::string_view command, std::string_view parameter);

}  // namespace velkor::agent_surface
