/*
 * Gives the application one engine object whose methods mostly take and answer JSON text. A call
 * is parsed first, then usually runs through locked(), which holds the lock of the shared HostCell
 * and turns a StudioError into an FfiError. Commands, generation tools and landings are given the
 * cell instead and manage the lock themselves. The work behind many calls sits in EngineServices,
 * a set of replaceable functions that default_engine_services() fills. The assistant stays outside
 * the host lock, and the MCP server sits in a slot with a mutex of its own.
 */
#include "velkor/agent_surface/facade/engine.hpp"
#include "velkor/agent_surface/copilot.hpp"
#include "velkor/agent_surface/host/export.hpp"
#include "velkor/agent_surface/host/file_access.hpp"
#include "velkor/agent_surface/host/live_link.hpp"
#include "velkor/agent_surface/host/sample_binding.hpp"
#include "velkor/agent_surface/landing/landing.hpp"
#include "velkor/agent_surface/midi/midi.hpp"
#include "velkor/agent_surface/revise/revise.hpp"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/meters.hpp"
#include "velkor/agent_surface/host/snapshot.hpp"
#include "velkor/agent_surface/host/tile_queries.hpp"
#include "velkor/agent_surface/json_text.hpp"
#include "velkor/agent_surface/mcp.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace velkor::agent_surface {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Each StudioError that leaves the engine object is wrapped here, so the methods can go on using
// StudioError inside.
std::unexpected<FfiError> fail(StudioError e) {
    return std::unexpected(FfiError(std::move(e)));
}

// Every text entering through the engine object goes through the engine's own
// reader: it refuses a NUL byte and anything after the document, nesting
// deeper than the cap, and numbers beyond a finite double.
EngineResult<json> parse_text(std::string_view text, std::string_view what) {
    auto parsed = timeline_core::parse_json(text);
    if (!parsed)
        return fail(StudioError::invalid_argument(
            fmt::format("bad {} json: {}", what, parsed.error().message)));
    return std::move(*parsed);
}

// Labels the text as "args", so a refusal reads "bad args json: " and then the reader's message.
EngineResult<json> parse_args(std::string_view text) {
    return parse_text(text, "args");
}

// An engine made without the built-in assistant (its services gave none) says so.
StudioError no_assistant() {
    return StudioError::unsupported("this engine runs without the built-in assistant");
}

}  // namespace

// Answers the offset of the first byte of the first malformed sequence, or nullopt when the text
// is valid UTF-8 throughout; empty text is valid. Offset 0 is a real answer, so test the optional
// and not the number in it.
std::optional<std::size_t> utf8_error_offset(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
        // C0 and C1 are left out because they could only encode ASCII in two bytes, an overlong
        // form.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;  // no overlong forms
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            // F0 followed by less than 90 would encode a character below U+10000, which fits in
            // three bytes.
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            // Reached by a continuation byte with no lead before it, by C0 and C1, and by F5 and
            // above.
            return i;
        }
        // Has to precede the reads below, which would otherwise run past the end. Text that ends
        // in E2 82, two bytes of a three-byte character, answers the offset of the E2.
        if (i + len > n) return i;
        if (p[i + 1] < lo || p[i + 1] > hi) return i;
        // The second byte was held to its narrower bounds above; the bytes after it may be
        // anything from 80 to BF.
        for (std::size_t k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return i;
        i += len;
    }
    return std::nullopt;
}

// Fills the slots with the real implementations; a caller may replace some before passing the set
// to initialize(). Order matters here: the assistant and the MCP server copy slots that were set
// earlier, so those have to be filled first.
EngineServices default_engine_services() {
    EngineServices s;
    // The type of the first argument picks the overload: a StudioHost means that the caller
    // already holds the lock, a HostCell in the next slot that dispatch_tool decides on locking
    // itself.
    s.dispatch_tool = [](StudioHost& host, std::string_view name, const json& args,
                         timeline_core::Actor actor) -> JsonResult {
        return agent_surface::dispatch_tool(host, std::move(actor), name, args);
    };
    s.dispatch_tool_unlocked = [](HostCell& cell, std::string_view name, const json& args,
                                  timeline_core::Actor actor) -> JsonResult {
        return agent_surface::dispatch_tool(cell, std::move(actor), name, args);
    };
    s.tool_manifest = [] { return registry::tools_manifest_pretty(); };
    s.copilot_tool_summary = [] { return copilot::tool_manifest(); };
    s.open_in_studio = [](HostCell& cell, timeline_core::Actor actor, const json& args) {
        return dispatch_open_in_studio(cell, actor, args);
    };
    // The engine object's audition and discard skip the schema check.
    s.revise_discard = [](StudioHost& host, const json& args) -> JsonResult {
        return revise::dispatch_discard(host, args);
    };
    s.revise_audition = [](StudioHost&, const json& args) -> JsonResult {
        return revise::dispatch_audition(args);
    };
    // The engine object's own methods are the person's: their paths may
    // point anywhere.
    s.bind_samples = [](StudioHost& host, const json& args) -> JsonResult {
        return bind_samples_json(host, PathCaller::person(), args);
    };
    // The report becomes JSON here, so the engine method can treat this service like the others
    // that answer JSON.
    s.bounce_master = [](StudioHost& host, std::string_view output_path) -> JsonResult {
        auto report = agent_surface::bounce_master(host, PathCaller::person(), output_path);
        if (!report) return std::unexpected(std::move(report.error()));
        return report->to_json();
    };
    s.start_live = [](StudioHost& host) -> JsonResult { return agent_surface::start_live(host); };
    s.start_midi_pump = [](const std::shared_ptr<HostCell>& cell) {
        return agent_surface::start_pump(cell);
    };
    // The assistant's tool calls reach the same backends as the `tool` method.
    s.make_assistant = [dispatch = s.dispatch_tool](const std::shared_ptr<HostCell>& cell) {
        // dispatch is a copy made when the defaults were built. Replacing s.dispatch_tool
        // afterwards changes the `tool` method but not the assistant, which needs its own
        // replacement.
        return copilot::make_assistant(cell, dispatch);
    };
    // The server gets the same pump and the same tool backends as the
    // engine's own tool method; replace it too when replacing either.
    s.mcp_start = mcp::engine_start_service(s.start_midi_pump, unsupported_tool_backends());
    return s;
}

// ---------------------------------------------------------------------------

EngineResult<std::unique_ptr<VelkorEngine>> VelkorEngine::initialize(std::string_view data_dir,
                                                                     EngineServices services) {
    const fs::path path{std::string(data_dir)};
    // Takes the last path element without its extension: "/music/Demo.proj" gives "Demo". A path
    // that ends in a slash has an empty last element.
    std::string name = path.filename().stem().string();
    // The optional is true when a bad byte was found, so a name that is not valid UTF-8 is
    // replaced just like an empty one.
    if (name.empty() || utf8_error_offset(name)) name = "Studio";

    // A host that cannot be opened ends the call here, before the pump or the assistant exists.
    auto host = StudioHost::open_or_create(path, name);
    if (!host) return fail(std::move(host.error()));
    host->record = std::make_unique<RecordState>(services.record_devices);
    // Only the engine's own host keeps its MIDI maps and settings beside its
    // package; other hosts (landings, project switches) stay in memory.
    host->midi = make_midi_state(host->data_dir);
    // The host moves into the cell, so its record and midi parts are set before this line and
    // `host` is not used after it. The cell is shared because the pump, the assistant and the MCP
    // server are each given a handle.
    auto cell = std::make_shared<HostCell>(std::move(*host));

    // A pump that fails to start is only reported on stderr; the engine still comes up, without
    // MIDI input from it.
    if (auto pump = services.start_midi_pump(cell); !pump)
        std::fputs(fmt::format("MIDI pump unavailable: {}\n", pump.error().text()).c_str(), stderr);
    // May be null when the services provide no assistant, so each copilot method that needs it
    // checks first. The services are moved into the engine last, since they are still called here.
    auto copilot = services.make_assistant(cell);
    return std::unique_ptr<VelkorEngine>(
        new VelkorEngine(std::move(cell), std::move(copilot), std::move(services)));
}

VelkorEngine::VelkorEngine(std::shared_ptr<HostCell> host, std::unique_ptr<Assistant> copilot,
                           EngineServices services)
    : host_(std::move(host)), copilot_(std::move(copilot)), services_(std::move(services)) {}

// Resetting by hand fixes the order, whatever order the members are declared in. The first step
// drops just the engine's own handle: the host lives on while another owner of the cell remains.
VelkorEngine::~VelkorEngine() {
    // Host handle first, then the assistant, then the MCP slot.
    host_.reset();
    copilot_.reset();
    mcp_.reset();
}

// Runs `f(host)` under the host lock; `f` answers T or expected<T, StudioError>.
template <class T, class F>
EngineResult<T> VelkorEngine::locked(F&& f) {
    return host_->with_host([&](StudioHost& host) -> EngineResult<T> {
        // Tested with the lock held and before f runs, so f does not work on a poisoned host.
        if (host_->poisoned()) return fail(StudioError::unsupported("engine lock poisoned"));
        using R = decltype(f(host));
        // The return type of f picks the branch. An expected is unwrapped and its error converted,
        // as in transport(); a void f, as in set_audible_output(), answers plain success; any
        // other value is taken as the result itself.
        if constexpr (std::is_same_v<R, std::expected<T, StudioError>>) {
            auto r = f(host);
            if (!r) return fail(std::move(r.error()));
            if constexpr (std::is_void_v<T>)
                return {};
            else
                return std::move(*r);
        } else if constexpr (std::is_void_v<R>) {
            f(host);
            return {};
        } else {
            return f(host);
        }
    });
}

EngineResult<std::string> VelkorEngine::command(std::string_view envelope_json) {
    auto parsed = parse_text(envelope_json, "envelope");
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    const json& env = *parsed;
    // The key is looked for before it is read because env is const: operator[] on a const object
    // does not insert a missing key, and reading one is undefined.
    if (!env.is_object() || !env.contains("name") || !env["name"].is_string())
        return fail(StudioError::invalid_argument("envelope has no name"));
    const std::string name = env["name"].get<std::string>();
    // An envelope without params counts as one with an empty object.
    const json params = env.contains("params") ? env["params"] : json::object();
    // project.open releases the lock while it loads, so it goes through the cell.
    if (host_->poisoned()) return fail(StudioError::unsupported("engine lock poisoned"));
    auto r = host_->submit(app_actor(), name, params);
    if (!r) {
        // A refused commit can leave its bracket open, so it is settled before the error goes
        // back. contains() is false on anything but an object, so params of another type do no
        // harm here.
        if (name == "txn.commit" && params.contains("txnId") && params["txnId"].is_string())
            settle_refused_commit(params["txnId"].get<std::string>());
        return fail(std::move(r.error()));
    }
    return reply_text(*r);
}

// submit() has returned by now, so this takes the lock anew and looks again at which transaction
// is open. The result is dropped on purpose: the caller still gets the commit's own error.
void VelkorEngine::settle_refused_commit(const std::string& txn_id) {
    (void)locked<void>([&](StudioHost& h) {
        // Only the outermost bracket whose commit the journal refused: a
        // commit refused for a wrong id leaves other callers' brackets alone.
        const auto& open = h.session.open_txn();
        // ids holds the open brackets, innermost last. With ids a, b a refused commit of b changes
        // nothing; with a alone a refused commit of a is rolled back.
        if (!open || open->ids.size() != 1 || open->ids.back() != txn_id) return;
        h.rollback_txn(app_actor());
        // Stays true if the rollback did not close the bracket; undo() then tries again.
        stale_app_txn_ = h.session.open_txn().has_value();
    });
}

// Runs as the assistant's actor, while command() and revise_dispatch() run as the application's.
EngineResult<std::string> VelkorEngine::tool(std::string_view name, std::string_view args_json) {
    auto args = parse_args(args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    // These tools have to branch off before locked(), because they run without the host lock or
    // take it themselves through the cell.
    if (runs_without_host_lock(name)) {
        auto r = services_.dispatch_tool_unlocked(*host_, name, *args, copilot_actor());
        if (!r) return fail(std::move(r.error()));
        return reply_text(*r);
    }
    return locked<std::string>([&](StudioHost& h) -> std::expected<std::string, StudioError> {
        auto r = services_.dispatch_tool(h, name, *args, copilot_actor());
        if (!r) return std::unexpected(std::move(r.error()));
        return reply_text(*r);
    });
}

EngineResult<std::string> VelkorEngine::transport(std::string_view action,
                                                  std::optional<std::uint64_t> position_ticks) {
    std::string name;
    json params = json::object();
    if (action == "play") {
        name = "transport.play";
    } else if (action == "stop") {
        name = "transport.stop";
    } else if (action == "seek") {
        name = "transport.seek";
        // A seek without a position goes to tick 0; play and stop ignore the position.
        params["positionTicks"] = position_ticks.value_or(0);
    } else {
        // An unknown action is refused before the lock is taken.
        return fail(StudioError::invalid_argument(
            fmt::format("transport action must be play|stop|seek, got {}", action)));
    }
    return locked<std::string>([&](StudioHost& h) -> std::expected<std::string, StudioError> {
        auto r = h.submit(app_actor(), name, params);
        if (!r) return std::unexpected(std::move(r.error()));
        return reply_text(*r);
    });
}

EngineResult<bool> VelkorEngine::undo() {
    return locked<bool>([this](StudioHost& h) -> std::expected<bool, StudioError> {
        // Set when a refused commit's bracket survived its rollback. While it is set, undo first
        // tries to close that bracket.
        if (stale_app_txn_) {
            // Taking back the refused commit's edits is the step the person
            // asked to undo.
            const bool open = h.session.open_txn().has_value();
            if (open) h.rollback_txn(app_actor());
            stale_app_txn_ = h.session.open_txn().has_value();
            // Closing the bracket counts as the undo. If it is still open, or was already gone
            // when this call began, the ordinary undo below runs; in the second case the flag has
            // just been cleared.
            if (open && !stale_app_txn_) return true;
        }
        return h.undo(app_actor());
    });
}
EngineResult<bool> VelkorEngine::redo() {
    return locked<bool>([](StudioHost& h) { return h.redo(app_actor()); });
}
EngineResult<void> VelkorEngine::save() {
    return locked<void>([](StudioHost& h) { return h.save(); });
}
EngineResult<std::uint64_t> VelkorEngine::seq() {
    return locked<std::uint64_t>([](StudioHost& h) { return h.session.seq(); });
}
EngineResult<std::string> VelkorEngine::snapshot(std::optional<std::uint64_t> since_seq) {
    return locked<std::string>([&](StudioHost& h) { return snapshot_text(h, since_seq); });
}
EngineResult<std::string> VelkorEngine::poll_state() {
    return locked<std::string>([](StudioHost& h) { return poll_state_text(h); });
}
EngineResult<std::string> VelkorEngine::meters() {
    // The qualifier is needed: inside the class plain `meters` names this method and hides the
    // free function. engine_stats() does the same.
    return locked<std::string>([](StudioHost& h) { return reply_text(agent_surface::meters(h)); });
}
EngineResult<std::string> VelkorEngine::engine_stats() {
    return locked<std::string>(
        [](StudioHost& h) { return reply_text(agent_surface::engine_stats(h)); });
}
EngineResult<std::string> VelkorEngine::tiles(std::string_view clip_id, std::uint32_t zoom,
                                              std::uint64_t start_bin, std::uint32_t max_bins) {
    return locked<std::string>([&](StudioHost& h) -> std::expected<std::string, StudioError> {
        auto r = waveform(h, clip_id, zoom, start_bin, max_bins);
        if (!r) return std::unexpected(std::move(r.error()));
        return reply_text(*r);
    });
}
EngineResult<std::string> VelkorEngine::open_recovery() {
    return locked<std::string>([](StudioHost& h) { return reply_text(h.open_recovery_json()); });
}

namespace {
// Runs a JSON-answering service and writes its reply as compact text.
template <class F>
std::expected<std::string, StudioError> as_text(F&& f) {
    // Leaves the error a StudioError; locked() converts it on the way out.
    auto r = f();
    if (!r) return std::unexpected(std::move(r.error()));
    return reply_text(*r);
}
}  // namespace

EngineResult<std::string> VelkorEngine::open_in_studio(std::string_view args_json) {
    auto args = parse_args(args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    // Not under the host lock: the landing takes it only where it needs it.
    auto r = services_.open_in_studio(*host_, app_actor(), *args);
    if (!r) return fail(std::move(r.error()));
    return reply_text(*r);
}
// The text is parsed before the lock is taken, so malformed arguments are refused without waiting
// for the host.
EngineResult<std::string> VelkorEngine::bind_samples(std::string_view args_json) {
    auto args = parse_args(args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    return locked<std::string>(
        [&](StudioHost& h) { return as_text([&] { return services_.bind_samples(h, *args); }); });
}
EngineResult<std::string> VelkorEngine::bounce_master(std::string_view output_path) {
    return locked<std::string>([&](StudioHost& h) {
        return as_text([&] { return services_.bounce_master(h, output_path); });
    });
}
EngineResult<std::string> VelkorEngine::start_live() {
    return locked<std::string>(
        [&](StudioHost& h) { return as_text([&] { return services_.start_live(h); }); });
}
EngineResult<bool> VelkorEngine::stop_live() {
    return locked<bool>([](StudioHost& h) {
        // Read before the link is replaced, since the answer says whether live output was running
        // until now. Replacing h.live destroys the old link while the host lock is held, and
        // leaves an idle one so the pointer is not null.
        const bool was = h.live_running();
        h.live = std::make_unique<IdleLiveLink>();
        return was;
    });
}
EngineResult<void> VelkorEngine::set_audible_output(bool audible) {
    return locked<void>([&](StudioHost& h) { h.audible = audible; });
}
EngineResult<bool> VelkorEngine::live_running() {
    return locked<bool>([](StudioHost& h) { return h.live_running(); });
}
// Goes through the dispatch_tool service, so with the default services the arguments meet the
// tool's schema, unlike in discard() and audition() below.
EngineResult<std::string> VelkorEngine::revise_dispatch(std::string_view tool_name,
                                                        std::string_view args_json) {
    auto args = parse_args(args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    return locked<std::string>([&](StudioHost& h) {
        return as_text([&] { return services_.dispatch_tool(h, tool_name, *args, app_actor()); });
    });
}
EngineResult<std::string> VelkorEngine::discard(std::string_view args_json) {
    auto args = parse_args(args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    return locked<std::string>(
        [&](StudioHost& h) { return as_text([&] { return services_.revise_discard(h, *args); }); });
}
EngineResult<std::string> VelkorEngine::audition(std::string_view args_json) {
    auto args = parse_args(args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    return locked<std::string>([&](StudioHost& h) {
        return as_text([&] { return services_.revise_audition(h, *args); });
    });
}

// -- assistant: never takes the host lock -------------------------------------

namespace {
// Text of nothing but white space gives an empty string. The cast matters because isspace is
// undefined for negative values, which a plain char above 7F may be.
std::string trim(std::string_view s) {
    auto ws = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && ws(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && ws(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}
}  // namespace

// The number returned on success is the turn id that copilot_poll() and copilot_cancel() expect.
EngineResult<std::uint64_t> VelkorEngine::copilot_send(
    std::string_view text, std::string_view endpoint, std::string_view model,
    std::optional<std::string> api_key, std::optional<std::string> system_prompt_override) {
    if (!copilot_) return fail(no_assistant());
    CopilotConfig config{std::string(endpoint), std::string(model), std::nullopt, std::nullopt};
    // An empty key is treated as none, and config.api_key stays unset. The prompt override below
    // follows the same rule once trimmed, so "  " does not replace the default prompt.
    if (api_key && !api_key->empty()) config.api_key = std::move(api_key);
    if (system_prompt_override) {
        auto trimmed = trim(*system_prompt_override);
        if (!trimmed.empty()) config.system_prompt_override = std::move(trimmed);
    }
    auto r = copilot_->send(config, text);
    // The assistant reports failures as plain text; each is passed on as an invalid argument.
    if (!r) return fail(StudioError::invalid_argument(std::move(r.error())));
    return *r;
}

EngineResult<std::string> VelkorEngine::copilot_poll(std::uint64_t turn_id) {
    // Without an assistant no turn can exist, so the answer is the same as for an unknown id.
    std::optional<json> state = copilot_ ? copilot_->poll(turn_id) : std::nullopt;
    if (!state)
        return fail(
            StudioError::invalid_argument(fmt::format("unknown copilot turn id {}", turn_id)));
    return reply_text(*state);
}

EngineResult<void> VelkorEngine::copilot_cancel(std::uint64_t turn_id) {
    // The null test comes first, so cancel() is called only on an assistant that exists.
    if (!copilot_ || !copilot_->cancel(turn_id))
        return fail(
            StudioError::invalid_argument(fmt::format("unknown copilot turn id {}", turn_id)));
    return {};
}

EngineResult<void> VelkorEngine::copilot_clear_history() {
    if (!copilot_) return fail(no_assistant());
    auto r = copilot_->reset_history();
    if (!r) return fail(StudioError::invalid_argument(std::move(r.error())));
    return {};
}

std::string VelkorEngine::copilot_tools() {
    return reply_text(services_.copilot_tool_summary());
}
std::string VelkorEngine::tools_manifest() {
    return services_.tool_manifest();
}

// -- MCP slot: its own lock, never the host's ----------------------------------

EngineResult<std::string> VelkorEngine::mcp_start(std::uint16_t port, std::string_view pat,
                                                  bool enabled) {
    // Port 0 stands for the default port here, not for "any free port".
    if (port == 0) port = kDefaultMcpPort;
    // Started before the slot's mutex is taken, so a slow start does not block mcp_running(). If
    // it fails, the slot has not been touched and the server already in it stays.
    auto started = services_.mcp_start(host_, port, enabled, std::string(pat));
    if (!started) return fail(std::move(started.error()));
    std::unique_ptr<McpServerHandle> old;
    {
        PoisonMutex::Guard guard(mcp_mu_);
        // The new server is dropped (and stops) on the way out.
        if (guard.poisoned()) return fail(StudioError::unsupported("mcp lock"));
        // Both moves happen under one guard, so mcp_running() does not see an empty slot halfway
        // through a replacement.
        old = std::move(mcp_);
        mcp_ = std::move(*started);
        // The snippet is read while the slot still holds this server.
        auto snippet = mcp_->connection_snippet();
        // Shut the replaced server down before answering.
        old.reset();
        return snippet;
    }
}

void VelkorEngine::mcp_stop() {
    std::unique_ptr<McpServerHandle> taken;
    PoisonMutex::Guard guard(mcp_mu_);
    if (guard.poisoned()) return;
    taken = std::move(mcp_);
    // The server is shut down while the guard is still held, so a concurrent mcp_start() can fill
    // the slot only once this one is gone. With an empty slot this does nothing.
    taken.reset();
}

bool VelkorEngine::mcp_running() {
    PoisonMutex::Guard guard(mcp_mu_);
    // A poisoned mutex reads as "not running", since a bool leaves no room to report it.
    if (guard.poisoned()) return false;
    return mcp_ != nullptr;
}

}  // namespace velkor::agent_surface
