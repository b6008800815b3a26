// The one road of every agent tool call: look the tool up, validate its
// arguments against its schema, apply the confirmation rule of command tools,
// and route by kind. Nothing is touched before every check has passed.
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/host/meters.hpp"
#include "velkor/agent_surface/host/provenance.hpp"
#include "velkor/agent_surface/host/snapshot.hpp"
#include "velkor/agent_surface/host/tile_queries.hpp"
#include "velkor/agent_surface/landing/landing.hpp"
#include "velkor/timeline_core/schema.hpp"

namespace velkor::agent_surface {

using json = nlohmann::json;
namespace tc = velkor::timeline_core;

namespace {

using Reply = std::expected<json, StudioError>;

// Returns the bare unexpected and not a Reply, so that req_str, whose success type is a string,
// can return it as well.
std::unexpected<StudioError> dispatch_invalid(std::string message) {
    return std::unexpected(StudioError::invalid_argument(std::move(message)));
}

// The pointer leads into args, so it is good only while args lives unchanged. A key that is
// present with a JSON null gives a pointer to that null, not nullptr, which is why the callers
// test the type as well.
const json* dispatch_member(const json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    const auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

// A non-negative whole JSON number (a double without fraction included);
// anything else reads as absent.
std::optional<std::uint64_t> whole_u64(const json* v) {
    if (v == nullptr) return std::nullopt;
    // Must come before the signed case: nlohmann also answers true to is_number_integer() for
    // unsigned values, and those above the int64 maximum would turn negative there and be dropped.
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer()) {
        const auto i = v->get<std::int64_t>();
        if (i >= 0) return static_cast<std::uint64_t>(i);
        return std::nullopt;
    }
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // The limit is 2^64, which a double holds exactly, while the largest uint64 would round up
        // to it. Casting a double at or above it is undefined, so it is excluded first. 3.0 gives
        // 3; 3.5 and -1.0 read as absent.
        if (std::isfinite(d) && d >= 0.0 && std::floor(d) == d && d < 18446744073709551616.0) {
            return static_cast<std::uint64_t>(d);
        }
    }
    return std::nullopt;
}

// A value too large for 32 bits reads as absent and does not wrap: 4294967296 gives nullopt, not
// 0.
std::optional<std::uint32_t> whole_u32(const json* v) {
    const auto n = whole_u64(v);
    if (!n || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

// Works on its own copy of the arguments, so it may remove confirm before the command is
// submitted. Only the boolean true confirms; the string "true" or the number 1 is refused like a
// missing key.
Reply dispatch_command(StudioHost& host, tc::Actor actor, const ToolDef& def, json arguments) {
    if (!def.catalogCommand) return dispatch_invalid("command tool missing catalog name");
    if (def.confirmRequired) {
        const json* confirm = dispatch_member(arguments, "confirm");
        if (confirm == nullptr || !confirm->is_boolean() || !confirm->get<bool>()) {
            return std::unexpected(StudioError::confirmation_required(
                fmt::format("{} requires confirm: true (Manage tier)", def.name)));
        }
        // The catalogue command's own schema does not list it.
        arguments.erase("confirm");
    }
    // Under the lock of the host's cell, a record stop releases it while its
    // audio is prepared.
    return HostCell::submit_held(host, std::move(actor), *def.catalogCommand, arguments);
}

// Routes by name, after dispatch_def has checked the arguments against the tool's schema. Optional
// arguments that are absent or of the wrong type fall back to a default, while a missing clipId is
// an error.
Reply dispatch_read(StudioHost& host, const ToolDef& def, const json& args,
                    const ToolBackends& backends) {
    const std::string_view name = def.name;
    if (name == "studio_snapshot")
        return snapshot(host, whole_u64(dispatch_member(args, "sinceSeq")));
    if (name == "studio_journal") {
        std::optional<std::string> after;
        if (const json* a = dispatch_member(args, "afterId"); a != nullptr && a->is_string()) {
            after = a->get<std::string>();
        }
        return host.journal_page(std::move(after),
                                 whole_u64(dispatch_member(args, "limit")).value_or(100));
    }
    if (name == "studio_lineage") {
        auto clip = req_str(args, "clipId");
        if (!clip) return std::unexpected(std::move(clip.error()));
        return host.lineage(*clip);
    }
    if (name == "studio_waveform") {
        auto clip = req_str(args, "clipId");
        if (!clip) return std::unexpected(std::move(clip.error()));
        // Without arguments this asks for zoom 0 from bin 0, at most 2048 bins.
        return waveform(host, *clip, whole_u32(dispatch_member(args, "zoom")).value_or(0),
                        whole_u64(dispatch_member(args, "startBin")).value_or(0),
                        whole_u64(dispatch_member(args, "maxBins")).value_or(2048));
    }
    if (name == "studio_meters") return meters(host);
    if (name == "studio_engine_stats") return engine_stats(host);
    if (name == "studio_manifest") return manifest_value(host);
    if (name == "studio_capabilities") return capabilities();
    if (name == "studio_takes") return backends.takes(host, args);
    return dispatch_invalid(fmt::format("unknown read tool: {}", name));
}

// Undo and redo act on the host directly; the note preview, metronome and performance tools are
// handed to the backends.
Reply dispatch_session(StudioHost& host, tc::Actor actor, const ToolDef& def, const json& args,
                       const ToolBackends& backends) {
    const std::string_view name = def.name;
    if (name == "studio_undo" || name == "studio_redo") {
        const bool undo = name == "studio_undo";
        auto done = undo ? host.undo(std::move(actor)) : host.redo(std::move(actor));
        if (!done) return std::unexpected(std::move(done.error()));
        // "ok" says that the call went through; what the step came to is the value under "undone"
        // or "redone". seq is read after the step, so it is the host's number as the step left it.
        return json{{"ok", true}, {undo ? "undone" : "redone", *done}, {"seq", host.session.seq()}};
    }
    if (name == "studio_note_preview") return backends.preview_note(host, args);
    if (name == "studio_metronome_set") {
        std::optional<bool> enabled;
        if (const json* e = dispatch_member(args, "enabled"); e != nullptr && e->is_boolean()) {
            enabled = e->get<bool>();
        }
        std::optional<double> level_db;
        if (const json* l = dispatch_member(args, "levelDb"); l != nullptr && l->is_number()) {
            level_db = l->get<double>();
        }
        // Settings the caller left out go on as nullopt, so the backend can tell "not given" from
        // false or 0.
        return backends.set_metronome(host, enabled, level_db,
                                      whole_u32(dispatch_member(args, "countInBeats")));
    }
    if (name == "studio_performance_keep") return backends.performance_keep(host);
    if (name == "studio_performance_discard") return backends.performance_discard(host);
    return dispatch_invalid(fmt::format("unknown session tool: {}", name));
}

// A new revise tool has to be named here as well as in the registry; otherwise dispatch_def
// refuses it before the backend is asked.
bool is_revise_tool(std::string_view name) {
    for (const std::string_view known :
         {"studio_revise", "studio_extend", "studio_layer", "studio_commit", "studio_commit_extend",
          "studio_commit_layer", "studio_finalize", "studio_discard", "studio_audition"}) {
        if (known == name) return true;
    }
    return false;
}

}  // namespace

// An empty string counts as present; only a missing key or another type is refused.
std::expected<std::string, StudioError> req_str(const json& arguments, std::string_view key) {
    const json* v = dispatch_member(arguments, key);
    if (v == nullptr || !v->is_string())
        return dispatch_invalid(fmt::format("missing string arg '{}'", key));
    return v->get<std::string>();
}

// The schema check comes before the switch, so a refused call reaches no backend and leaves the
// host alone. All violations go into one message, joined by "; ".
Reply dispatch_def(StudioHost& host, tc::Actor actor, const ToolDef& def, json arguments,
                   const ToolBackends& backends) {
    const auto violations = tc::schema::validate(def.inputSchema, arguments);
    if (!violations.empty()) {
        return dispatch_invalid(fmt::format("{}: {}", def.name, fmt::join(violations, "; ")));
    }
    switch (def.kind) {
        case ToolKind::Command:
            return dispatch_command(host, std::move(actor), def, std::move(arguments));
        case ToolKind::Read:
            return dispatch_read(host, def, arguments, backends);
        case ToolKind::Gen:
            // Takes neither host nor actor, which is what lets the HostCell overload make the same
            // call without the lock.
            return backends.gen_dispatch(def.name, arguments);
        case ToolKind::Session:
            return dispatch_session(host, std::move(actor), def, arguments, backends);
        case ToolKind::Landing:
            return backends.open_in_studio(host, actor, arguments);
        case ToolKind::Revise:
            if (!is_revise_tool(def.name)) {
                return dispatch_invalid(fmt::format("unknown revise tool: {}", def.name));
            }
            return backends.revise(def.name, host, actor, arguments);
        case ToolKind::Maintenance:
            if (def.name != "studio_purge_takes") {
                return dispatch_invalid(fmt::format("unknown maintenance tool: {}", def.name));
            }
            // Checked here, before any purge runs, whichever service does it.
            if (auto confirmed = purge_takes_confirmed(arguments); !confirmed) {
                return std::unexpected(std::move(confirmed.error()));
            }
            return backends.purge_takes(host, arguments);
    }
    // Reached only when kind matches none of the cases, since each case returns.
    return dispatch_invalid(fmt::format("unknown tool: {}", def.name));
}

Reply dispatch_tool(StudioHost& host, tc::Actor actor, std::string_view name, json arguments,
                    const ToolBackends& backends) {
    // The list never changes while the program runs, so one built list serves.
    for (const ToolDef& def : registry::cached_tool_defs()) {
        if (def.name == name)
            return dispatch_def(host, std::move(actor), def, std::move(arguments), backends);
    }
    return dispatch_invalid(fmt::format("unknown tool: {}", name));
}

// True for generation and landing tools. An unknown name gives false, so it takes the locked road
// and is refused there with "unknown tool".
bool runs_without_host_lock(std::string_view tool_name) {
    for (const ToolDef& def : registry::cached_tool_defs()) {
        if (def.name == tool_name)
            return def.kind == ToolKind::Gen || def.kind == ToolKind::Landing;
    }
    return false;
}

// For callers that do not hold the host lock. Generation tools run without it and landings are
// handed the cell itself; the rest take the lock here and go on to the StudioHost overload.
Reply dispatch_tool(HostCell& cell, tc::Actor actor, std::string_view name, json arguments,
                    const ToolBackends& backends) {
    const ToolDef* def = nullptr;
    for (const ToolDef& d : registry::cached_tool_defs()) {
        if (d.name == name) {
            def = &d;
            break;
        }
    }
    // An unknown name goes this way too, so that the refusal is written in one place, the inner
    // dispatch_tool.
    if (def == nullptr || (def->kind != ToolKind::Gen && def->kind != ToolKind::Landing)) {
        if (cell.poisoned())
            return std::unexpected(StudioError::unsupported("engine lock poisoned"));
        return cell.with_host([&](StudioHost& host) {
            return dispatch_tool(host, std::move(actor), name, std::move(arguments), backends);
        });
    }
    // Repeats the check of dispatch_def, because the two kinds that get this far do not pass
    // through it.
    const auto violations = tc::schema::validate(def->inputSchema, arguments);
    if (!violations.empty()) {
        return dispatch_invalid(fmt::format("{}: {}", def->name, fmt::join(violations, "; ")));
    }
    if (def->kind == ToolKind::Gen) return backends.gen_dispatch(def->name, arguments);
    return dispatch_open_in_studio(cell, actor, arguments);
}

}  // namespace velkor::agent_surface
