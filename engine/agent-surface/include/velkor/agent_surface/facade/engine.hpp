#pragma once
// The engine object: the one thing the interface drives. It owns the studio
// host behind its mutex, the built-in assistant and the MCP server slot; its
// methods take and return JSON text, flags, sequence numbers and turn ids and
// report every failure as an `FfiError`.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/facade/ffi_error.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/poison_mutex.hpp"

namespace velkor::agent_surface {

// What one assistant turn is started with.
struct CopilotConfig {
    std::string endpoint;
    std::string model;
    std::optional<std::string> api_key;
    std::optional<std::string> system_prompt_override;
};

// The built-in assistant as the engine object calls it. Refusals are texts.
class Assistant {
  public:
    virtual ~Assistant() = default;
    virtual std::expected<std::uint64_t, std::string> send(const CopilotConfig& config,
                                                           std::string_view text) = 0;
    // {"events", "state", "turn_id"}; none for an unknown turn.
    virtual std::optional<nlohmann::json> poll(std::uint64_t turn_id) = 0;
    virtual bool cancel(std::uint64_t turn_id) = 0;
    virtual std::expected<void, std::string> reset_history() = 0;
};

// A running MCP server; destroying it shuts the server down.
class McpServerHandle {
  public:
    virtual ~McpServerHandle() = default;
    virtual std::string connection_snippet() const = 0;
};

inline constexpr std::uint16_t kDefaultMcpPort = 8478;

using JsonResult = std::expected<nlohmann::json, StudioError>;

// The engine object's roads to the parts built elsewhere, one function each.
// `default_engine_services()` fills every one that is not in this build with
// a function that answers Unsupported, so nothing reports a success it did
// not have.
struct EngineServices {
    // Tool dispatch of a named tool under the host lock.
    std::function<JsonResult(StudioHost&, std::string_view name, const nlohmann::json& args,
                             timeline_core::Actor actor)>
        dispatch_tool;
    // The pretty-printed tool manifest and the assistant's tool summary
    // {"count", "tools"} (written compact by the engine). Never fail.
    std::function<std::string()> tool_manifest;
    std::function<nlohmann::json()> copilot_tool_summary;
    // Tool dispatch of the tools that run without the host lock held
    // (`runs_without_host_lock`), through the cell.
    std::function<JsonResult(HostCell&, std::string_view name, const nlohmann::json& args,
                             timeline_core::Actor actor)>
        dispatch_tool_unlocked;
    // The landing takes the host lock itself, only where it needs it.
    std::function<JsonResult(HostCell&, timeline_core::Actor, const nlohmann::json& args)>
        open_in_studio;
    std::function<JsonResult(StudioHost&, const nlohmann::json& args)> revise_discard;
    std::function<JsonResult(StudioHost&, const nlohmann::json& args)> revise_audition;
    std::function<JsonResult(StudioHost&, const nlohmann::json& args)> bind_samples;
    std::function<JsonResult(StudioHost&, std::string_view output_path)> bounce_master;
    // Starts the live engine if none runs; the live information.
    std::function<JsonResult(StudioHost&)> start_live;
    // The audio input the record commands open (none: the platform's).
    RecordDevices record_devices;
    std::function<std::expected<void, StudioError>(const std::shared_ptr<HostCell>&)>
        start_midi_pump;
    std::function<std::unique_ptr<Assistant>(const std::shared_ptr<HostCell>&)> make_assistant;
    std::function<std::expected<std::unique_ptr<McpServerHandle>, StudioError>(
        const std::shared_ptr<HostCell>&, std::uint16_t port, bool enabled, std::string token)>
        mcp_start;
};

EngineServices default_engine_services();

template <class T>
using EngineResult = std::expected<T, FfiError>;

class VelkorEngine {
  public:
    // Opens the package at `data_dir` or creates it, named after the last
    // path component without its extension ("Studio" when there is none).
    static EngineResult<std::unique_ptr<VelkorEngine>> initialize(
        std::string_view data_dir, EngineServices services = default_engine_services());

    VelkorEngine(const VelkorEngine&) = delete;
    VelkorEngine& operator=(const VelkorEngine&) = delete;
    ~VelkorEngine();

    EngineResult<std::string> command(std::string_view envelope_json);
    EngineResult<std::string> tool(std::string_view name, std::string_view args_json);
    EngineResult<std::string> transport(std::string_view action,
                                        std::optional<std::uint64_t> position_ticks);
    EngineResult<bool> undo();
    EngineResult<bool> redo();
    EngineResult<void> save();
    EngineResult<std::uint64_t> seq();
    EngineResult<std::string> snapshot(std::optional<std::uint64_t> since_seq);
    // The interface's poll: everything of the snapshot but the project, with
    // a key that changes when the project member would.
    EngineResult<std::string> poll_state();
    EngineResult<std::string> meters();
    EngineResult<std::string> engine_stats();
    EngineResult<std::string> tiles(std::string_view clip_id, std::uint32_t zoom,
                                    std::uint64_t start_bin, std::uint32_t max_bins);
    EngineResult<std::string> open_recovery();
    EngineResult<std::string> open_in_studio(std::string_view args_json);
    EngineResult<std::string> bind_samples(std::string_view args_json);
    EngineResult<std::string> bounce_master(std::string_view output_path);
    EngineResult<std::string> start_live();
    EngineResult<bool> stop_live();
    EngineResult<void> set_audible_output(bool audible);
    EngineResult<bool> live_running();
    // The draft-and-commit family: tool dispatch of `tool_name` as user "app".
    EngineResult<std::string> revise_dispatch(std::string_view tool_name,
                                              std::string_view args_json);
    EngineResult<std::string> discard(std::string_view args_json);
    EngineResult<std::string> audition(std::string_view args_json);

    EngineResult<std::uint64_t> copilot_send(std::string_view text, std::string_view endpoint,
                                             std::string_view model,
                                             std::optional<std::string> api_key,
                                             std::optional<std::string> system_prompt_override);
    EngineResult<std::string> copilot_poll(std::uint64_t turn_id);
    EngineResult<void> copilot_cancel(std::uint64_t turn_id);
    EngineResult<void> copilot_clear_history();
    std::string copilot_tools();
    std::string tools_manifest();

    EngineResult<std::string> mcp_start(std::uint16_t port, std::string_view pat, bool enabled);
    void mcp_stop();
    bool mcp_running();

    // The shared handle to the host, as the assistant and the MCP server hold it.
    const std::shared_ptr<HostCell>& host_cell() const noexcept { return host_; }

  private:
    VelkorEngine(std::shared_ptr<HostCell> host, std::unique_ptr<Assistant> copilot,
                 EngineServices services);

    template <class T, class F>
    EngineResult<T> locked(F&& f);
    // The app's refused txn.commit leaves the session's transaction open (the
    // journal could not take the commit); the app has no other way to close it.
    void settle_refused_commit(const std::string& txn_id);

    std::shared_ptr<HostCell> host_;
    // A refused commit whose rollback could not be written either; the next
    // undo takes it back first. Read and written under the host lock.
    bool stale_app_txn_ = false;
    std::unique_ptr<Assistant> copilot_;  // null when no assistant is built
    PoisonMutex mcp_mu_;
    std::unique_ptr<McpServerHandle> mcp_;
    EngineServices services_;
};

// Offset of the first byte that does not belong to well-formed UTF-8, or none.
std::optional<std::size_t> utf8_error_offset(std::string_view bytes) noexcept;

}  // namespace velkor::agent_surface
