#pragma once
// Vantorel, the built-in assistant: one turn at a time against an
// OpenAI-compatible chat-completions endpoint, its answer streamed into events
// that the dock polls, the model's tool calls run on the open project as agent
// "vantorel". The HTTP client and the turn thread come in through seams so
// tests reach every failure without a network or a clock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/facade/engine.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"

namespace velkor::agent_surface::copilot {

// -- HTTP ------------------------------------------------------------------

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// The status line and headers of the final response.
struct HttpHead {
    int status = 0;
    // The Content-Type header's raw value, when the response had one.
    std::optional<std::string> content_type;
};

// Receives a response as it arrives; answering false aborts the transfer.
class HttpSink {
  public:
    virtual ~HttpSink() = default;
    virtual bool on_head(const HttpHead& head) = 0;
    virtual bool on_body(std::string_view bytes) = 0;
};

struct HttpFailure {
    enum class Stage {
        Send,     // no response head arrived
        Read,     // the head arrived, the body broke off
        Aborted,  // the sink or the abort flag stopped it
    };
    Stage stage = Stage::Send;
    std::string message;
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // A blocking POST. `abort`, when set, stops the transfer within about a
    // second even while the peer sends nothing.
    virtual std::expected<void, HttpFailure> post(const HttpRequest& request, HttpSink& sink,
                                                  const std::atomic<bool>* abort) = 0;
};

struct HttpClientOptions {
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds request_timeout{300'000};
};

using HttpClientFactory = std::function<std::expected<std::unique_ptr<HttpClient>, std::string>(
    const HttpClientOptions&)>;

// libcurl with TLS verification always on. `ca_file` adds a trust anchor in
// place of the system's (tests trust their own certificate this way).
HttpClientFactory curl_client_factory(std::optional<std::string> ca_file = std::nullopt);

// "200 OK", "401 Unauthorized", ...: the code and its standard reason phrase;
// the code alone when it has none in our table.
std::string status_text(int status);

// -- threads ---------------------------------------------------------------

// Starts `body` on a new thread named `name`; the system's error text when
// no thread can be started.
using ThreadStarter = std::function<std::expected<std::thread, std::string>(
    std::string name, std::function<void()> body)>;
ThreadStarter default_thread_starter();

// -- the assistant ---------------------------------------------------------

using ToolDispatch = std::function<JsonResult(
    StudioHost&, std::string_view name, const nlohmann::json& args, timeline_core::Actor actor)>;

struct CopilotSeams {
    HttpClientFactory http = curl_client_factory();
    ThreadStarter start_thread = default_thread_starter();
};

// Agent "vantorel".
timeline_core::Actor vantorel_actor();

// The turn thread's name (Linux keeps 15 characters).
inline constexpr std::string_view kTurnThreadName = "vantorel-turn";
inline constexpr std::size_t kMaxTurns = 8;
inline constexpr std::size_t kMaxHistory = 40;
inline constexpr int kMaxCompletions = 30;
inline constexpr int kToolBudget = 25;

struct TurnHandle;
struct History;

class Copilot final : public Assistant {
  public:
    Copilot(std::shared_ptr<HostCell> host, ToolDispatch dispatch, CopilotSeams seams = {});
    // Cancels every turn, aborts a request in flight and joins the turn thread.
    ~Copilot() override;
    Copilot(const Copilot&) = delete;
    Copilot& operator=(const Copilot&) = delete;

    std::expected<std::uint64_t, std::string> send(const CopilotConfig& config,
                                                   std::string_view text) override;
    std::optional<nlohmann::json> poll(std::uint64_t turn_id) override;
    bool cancel(std::uint64_t turn_id) override;
    std::expected<void, std::string> reset_history() override;

    // Blocks until `ready(state, number of events)` holds for the turn
    // (checked again at each event and phase change); false when the turn is
    // not remembered. For callers that must wait on a turn without a timer.
    bool wait_turn(std::uint64_t turn_id,
                   const std::function<bool(std::string_view state, std::size_t events)>& ready);

  private:
    std::shared_ptr<TurnHandle> find(std::uint64_t turn_id);

    std::shared_ptr<HostCell> host_;
    ToolDispatch dispatch_;
    CopilotSeams seams_;
    std::shared_ptr<History> history_;
    PoisonMutex turns_mu_;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<TurnHandle>>> turns_;
    std::atomic<std::uint64_t> next_id_{1};
    std::thread worker_;  // the last turn thread; under turns_mu_
    std::atomic<bool> shutdown_{false};
};

// The assistant the engine object owns, dispatching through `dispatch`.
std::unique_ptr<Assistant> make_assistant(const std::shared_ptr<HostCell>& host,
                                          ToolDispatch dispatch, CopilotSeams seams = {});

// {"count", "tools": [{"description", "name", "tier"}]} in registry order.
nlohmann::json tool_manifest();

// The built-in system prompt.
std::string_view builtin_system_prompt();

}  // namespace velkor::agent_surface::copilot
