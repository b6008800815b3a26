#pragma once
// The local MCP server: outside AI clients reach the open project's agent
// tools over the MCP streamable HTTP transport on 127.0.0.1, behind a bearer
// token, as agent "mcp", with write tools limited to one per 10 ms.
//
// Three layers, each usable on its own: `McpServer` answers JSON-RPC messages
// (initialize, tools/list, tools/call, ...); `Transport` answers whole HTTP
// requests (token, Host check, sessions, the refusal table) without touching a
// socket; `start` puts both behind a listener on two threads "velkor-mcp".

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/facade/engine.hpp"
#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/poison_mutex.hpp"

namespace velkor::agent_surface::mcp {

inline constexpr std::string_view kServerName = "velkor-studio";
inline constexpr std::string_view kServerVersion = "0.1.0";
inline constexpr std::string_view kDefaultProtocolVersion = "2025-11-25";
inline constexpr std::chrono::milliseconds kWriteInterval{10};

// A monotonic time source (nanoseconds since any fixed instant).
class MonotonicClock {
  public:
    virtual ~MonotonicClock() = default;
    virtual std::chrono::nanoseconds now() const = 0;
};
// The steady clock of the machine.
std::shared_ptr<MonotonicClock> steady_clock();

// The protocol revisions this server speaks, newest last.
const std::vector<std::string_view>& supported_versions();
// The version answered to an initialize that asks for `requested`: the same
// one when listed, else the default (and `fell_back` is set).
std::string_view negotiate_version(std::string_view requested, bool* fell_back = nullptr);
// The five paragraphs of guidance given to every client, without a final line feed.
const std::string& instructions();
// {"protocolVersion", "capabilities", "serverInfo", "instructions"}.
nlohmann::json server_info(std::string_view protocol_version = kDefaultProtocolVersion);
// One tool as listed: name, description, inputSchema (always "type":
// "object"), annotations by effect class.
nlohmann::json tool_spec(const ToolDef& def);

// The handler behind every session. Copies share the host and the write clock.
class McpServer {
  public:
    McpServer(std::shared_ptr<HostCell> host, const ToolBackends& backends,
              std::shared_ptr<MonotonicClock> clock = steady_clock());

    nlohmann::json get_info() const { return server_info(); }
    // Every registry tool through `tool_spec`, in registry order, built afresh.
    std::vector<nlohmann::json> tool_specs() const;
    // Admits a write against the shared clock, then dispatches under the host lock.
    std::expected<nlohmann::json, StudioError> run_tool(std::string_view name,
                                                        const nlohmann::json& arguments) const;
    // One JSON-RPC message. Requests get their response object; notifications
    // and responses from the client get none. `peer` receives the client's
    // info and capabilities on initialize.
    std::optional<nlohmann::json> handle(const nlohmann::json& message,
                                         nlohmann::json* peer = nullptr) const;

  private:
    struct WriteClock {
        PoisonMutex mu;
        std::optional<std::chrono::nanoseconds> last;
    };
    nlohmann::json call_tool(const nlohmann::json& id, const nlohmann::json& params) const;

    std::shared_ptr<HostCell> host_;
    const ToolBackends* backends_;
    std::shared_ptr<MonotonicClock> clock_;
    std::shared_ptr<WriteClock> write_;
};

// The token check of every request but "/health": none when it passes, else
// the refusal text ("missing bearer token", "invalid authorization header",
// "bearer token rejected"). `authorization` is the first such header. The
// comparison takes the same time wherever the value differs.
std::optional<std::string_view> authorize(std::string_view path,
                                          const std::optional<std::string>& authorization,
                                          std::string_view token);

// The one-line command that registers this server with a client, the token
// shown as its first four characters and "••••".
std::string connection_snippet(std::uint16_t port, std::string_view token);

struct HttpRequest {
    std::string method;                                        // "GET", "POST", ...
    std::string target;                                        // path and query
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    std::string body;

    // The first header of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
    enum class Kind : std::uint8_t {
        Plain,      // `body` as it is
        Events,     // a server-sent event stream: the retry hint, `events`, end
        OpenStream  // the session's event stream, kept open (`session`)
    };
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    Kind kind = Kind::Plain;
    std::vector<std::string> events;  // each a complete "event: ...\ndata: ...\n\n"
    std::string session;
};

struct TransportOptions {
    std::chrono::milliseconds keepalive{15000};
    std::chrono::milliseconds retry{3000};
    std::chrono::nanoseconds session_idle = std::chrono::minutes(30);
    std::chrono::milliseconds header_timeout{30000};
    std::size_t header_limit = 8 * 1024;
    std::size_t body_limit = 4 * 1024 * 1024;
};

// HTTP routing and the stateful session table, on the injected clock.
class Transport {
  public:
    Transport(McpServer server, std::string token, TransportOptions options,
              std::shared_ptr<MonotonicClock> clock);

    HttpResponse handle(const HttpRequest& request);

    // The session's open event streams: `attach` registers one (with what
    // ends it when the session ends) and answers its id, none when the
    // session is gone; `detach` removes it.
    std::optional<std::uint64_t> attach_stream(const std::string& session,
                                               std::function<void()> end);
    void detach_stream(const std::string& session, std::uint64_t stream);
    // Ends sessions with no request for `session_idle` and no open stream.
    void expire_idle();
    std::size_t session_count() const;
    const TransportOptions& options() const noexcept { return options_; }

  private:
    struct Session {
        std::chrono::nanoseconds last_seen{};
        nlohmann::json peer;
        std::map<std::uint64_t, std::function<void()>> streams;
    };
    HttpResponse mcp_post(const HttpRequest& request);
    HttpResponse mcp_get(const HttpRequest& request);
    HttpResponse mcp_delete(const HttpRequest& request);
    std::string new_session_id() const;

    McpServer server_;
    std::string token_;
    TransportOptions options_;
    std::shared_ptr<MonotonicClock> clock_;
    mutable std::mutex mu_;
    std::map<std::string, Session> sessions_;
    std::uint64_t next_stream_ = 1;
};

struct StartOptions {
    // The MIDI input pump, started before any check; none skips it.
    std::function<std::expected<void, StudioError>(const std::shared_ptr<HostCell>&)> start_pump;
    // What the tools reach beyond the host; the Unsupported set when null.
    const ToolBackends* backends = nullptr;
    std::shared_ptr<MonotonicClock> clock;  // steady when null
    TransportOptions transport;
};

class Runtime;

// One running server. Destroying it closes the listener, ends every
// connection and waits for both threads (a tool call in progress finishes).
class McpHandle final : public McpServerHandle {
  public:
    McpHandle(std::unique_ptr<Runtime> runtime, std::string token, std::uint16_t port);
    ~McpHandle() override;
    McpHandle(const McpHandle&) = delete;
    McpHandle& operator=(const McpHandle&) = delete;

    std::string connection_snippet() const override;
    std::uint16_t port() const noexcept { return port_; }
    std::size_t session_count() const;
    std::size_t open_connections() const;

  private:
    std::unique_ptr<Runtime> runtime_;
    std::string token_;
    std::uint16_t port_;
};

// Starts the pump, checks the switch and the token, binds 127.0.0.1:`port`
// on the calling thread (0: an ephemeral port, which `port()` reports) and
// serves on two threads. The token is kept exactly as given.
std::expected<std::unique_ptr<McpHandle>, StudioError> start(std::shared_ptr<HostCell> host,
                                                             std::uint16_t port, bool enabled,
                                                             std::string pat,
                                                             StartOptions options = {});

// The engine's MCP slot service: `start` with this pump and these tool
// backends (those of the engine object's own tool method).
using EngineStart = std::function<std::expected<std::unique_ptr<McpServerHandle>, StudioError>(
    const std::shared_ptr<HostCell>&, std::uint16_t port, bool enabled, std::string token)>;
EngineStart engine_start_service(
    std::function<std::expected<void, StudioError>(const std::shared_ptr<HostCell>&)> pump,
    const ToolBackends& backends);

}  // namespace velkor::agent_surface::mcp
