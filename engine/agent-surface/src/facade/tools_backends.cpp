// The tool services of the subsystems that live outside the facade: each
// base member calls the built subsystem; tests replace them to watch the
// dispatcher's routing.
#include <fmt/format.h>

#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/live_link.hpp"
#include "velkor/agent_surface/landing/gen.hpp"
#include "velkor/agent_surface/landing/landing.hpp"
#include "velkor/agent_surface/record/performance.hpp"
#include "velkor/agent_surface/record/takes.hpp"
#include "velkor/agent_surface/revise/revise.hpp"

namespace velkor::agent_surface {

using json = nlohmann::json;

// Forwards the dispatcher's tool calls to the subsystems that do the work and hands back their
// result or StudioError unchanged. The members shown keep no state: host, actor and arguments come
// with the call. Calls that share a member's name are written with agent_surface:: because, inside
// a member, the bare name would find the member itself and not the free function. Beside them
// stand a free check of the purge arguments and the accessor for one shared base instance.
std::expected<json, StudioError> ToolBackends::set_metronome(
    StudioHost& host, std::optional<bool> enabled, std::optional<double> level_db,
    std::optional<std::uint32_t> count_in_beats) const {
    return agent_surface::set_metronome(host, enabled, level_db, count_in_beats);
}

std::expected<json, StudioError> ToolBackends::takes(StudioHost& host,
                                                     const json& arguments) const {
    return list_takes(host, arguments);
}

std::expected<json, StudioError> ToolBackends::preview_note(StudioHost& host,
                                                            const json& arguments) const {
    // The host must have its `record` member set before this is called, as it is dereferenced
    // here.
    return host.record->preview_note(host, arguments);
}

std::expected<json, StudioError> ToolBackends::performance_keep(StudioHost& host) const {
    return agent_surface::performance_keep(host);
}

std::expected<json, StudioError> ToolBackends::performance_discard(StudioHost& host) const {
    return agent_surface::performance_discard(host);
}

std::expected<void, StudioError> purge_takes_confirmed(const json& arguments) {
    const auto confirm = arguments.is_object() ? arguments.find("confirm") : arguments.end();
    // The order of the tests matters: is_boolean comes before get<bool>, which throws on any other
    // JSON type. Only a literal true passes, so {"confirm": "true"}, {"confirm": 1}, a missing key
    // and a non-object argument all end in the same invalid_argument error.
    if (!arguments.is_object() || confirm == arguments.end() || !confirm->is_boolean() ||
        !confirm->get<bool>()) {
        return std::unexpected(StudioError::invalid_argument(
            "purge_takes requires confirm: true (it deletes take audio to reclaim space)"));
    }
    return {};
}

std::expected<json, StudioError> ToolBackends::purge_takes(StudioHost& host,
                                                           const json& arguments) const {
    return agent_surface::purge_takes(host, arguments);
}

std::expected<json, StudioError> ToolBackends::gen_dispatch(std::string_view tool_name,
                                                            const json& arguments) const {
    return gen::dispatch(tool_name, arguments);
}

std::expected<json, StudioError> ToolBackends::open_in_studio(StudioHost& host,
                                                              const timeline_core::Actor& actor,
                                                              const json& arguments) const {
    return dispatch_open_in_studio(host, actor, arguments);
}

std::expected<json, StudioError> ToolBackends::revise(std::string_view tool_name, StudioHost& host,
                                                      const timeline_core::Actor& actor,
                                                      const json& arguments) const {
    return revise::dispatch(tool_name, host, actor, arguments);
}

const ToolBackends& unsupported_tool_backends() {
    // Built on the first call, which the language makes thread-safe, and kept until the program
    // ends, so callers may hold the reference but do not own it. The members of this base instance
    // forward to the subsystems as above.
    static const ToolBackends backends;
    return backends;
}

}  // namespace velkor::agent_surface
