// The MCP server's request handling over outside input: whole HTTP requests
// through `Transport` and a real `McpServer` on a scratch project, no
// sockets. The first input byte picks the headers (session, Origin, token,
// method), the rest is the body. Whatever comes in, the answer is a status
// the transport gives, never a server error, and every event it streams is
// JSON; a session the input opened is closed again so a long run stays small.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/mcp.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace as = velkor::agent_surface;
namespace mcp = velkor::agent_surface::mcp;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kToken = "vk_fuzz-token";

// Time stands still: after the first write tool every write is refused by
// the rate limit, so the scratch project stays small, and no session expires.
class StillClock final : public mcp::MonotonicClock {
  public:
    std::chrono::nanoseconds now() const override { return std::chrono::seconds(1); }
};

struct Scratch {
    Scratch() {
        // The server warns of every odd protocol version; a fuzz run sends thousands.
        spdlog::set_level(spdlog::level::off);
        dir = fs::temp_directory_path() / ("velkor-fuzz-mcp-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        auto host = as::StudioHost::open_or_create(dir / "Fuzz.vstudio", "Fuzz");
        if (!host) std::abort();
        cell = std::make_shared<as::HostCell>(std::move(*host));
        auto clock = std::make_shared<StillClock>();
        transport = std::make_unique<mcp::Transport>(
            mcp::McpServer(cell, as::unsupported_tool_backends(), clock), std::string(kToken),
            mcp::TransportOptions{}, clock);
        auto init = transport->handle(request(
            "POST",
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})",
            {}));
        for (const auto& [k, v] : init.headers)
            if (k == "Mcp-Session-Id") session = v;
        if (session.empty()) std::abort();
    }
    ~Scratch() {
        transport.reset();
        cell.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    static mcp::HttpRequest request(std::string method, std::string body,
                                    std::vector<std::pair<std::string, std::string>> more) {
        mcp::HttpRequest r{std::move(method),
                           "/mcp",
                           {{"Host", "127.0.0.1:8478"},
                            {"Authorization", "Bearer " + std::string(kToken)},
                            {"Content-Type", "application/json"},
                            {"Accept", "application/json, text/event-stream"}},
                           std::move(body)};
        for (auto& h : more)
            r.headers.push_back(std::move(h));
        return r;
    }

    fs::path dir;
    std::shared_ptr<as::HostCell> cell;
    std::unique_ptr<mcp::Transport> transport;
    std::string session;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Scratch& s = scratch();
    const std::uint8_t control = data[0];
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::pair<std::string, std::string>> more;
    if (control & 1) more.emplace_back("Mcp-Session-Id", s.session);
    if (control & 2) more.emplace_back("Origin", (control & 4) ? "http://localhost:3000" : "null");
    static constexpr const char* kMethods[] = {"POST", "POST", "GET", "DELETE"};
    const char* method = kMethods[(control >> 3) & 3];
    auto req = Scratch::request(method, std::move(body), std::move(more));
    // Never end the shared session: a DELETE goes out without it.
    if (std::string_view(method) == "DELETE")
        std::erase_if(req.headers, [](const auto& h) { return h.first == "Mcp-Session-Id"; });
    if (control & 0x20) req.headers[1].second = "Bearer wrong";

    const auto res = s.transport->handle(req);
    if (res.status >= 500 || res.status < 200) __builtin_trap();
    if ((control & 2) && !(control & 4) && res.status != 403) __builtin_trap();
    if (res.status == 400 && res.body.starts_with("{")) {
        if (!velkor::timeline_core::parse_json(res.body)) __builtin_trap();
    }
    for (const auto& event : res.events) {
        const auto at = event.find("data: ");
        if (at == std::string::npos || !event.ends_with("\n\n")) __builtin_trap();
        const auto text = std::string_view(event).substr(at + 6, event.size() - at - 8);
        if (!velkor::timeline_core::parse_json(text)) __builtin_trap();
    }
    // A session the input opened is ended again.
    for (const auto& [k, v] : res.headers) {
        if (k != "Mcp-Session-Id" || v == s.session) continue;
        mcp::HttpRequest end{"DELETE",
                             "/mcp",
                             {{"Host", "127.0.0.1"},
                              {"Authorization", "Bearer " + std::string(kToken)},
                              {"Mcp-Session-Id", v}},
                             ""};
        if (s.transport->handle(end).status != 200) __builtin_trap();
    }
    return 0;
}
