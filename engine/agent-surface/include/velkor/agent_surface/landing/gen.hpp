#pragma once
// The generation node proxy: each gen tool call becomes one JSON-RPC 2.0
// request in one HTTP/1.1 POST to the node named by VELKORS_GEN_RPC_URL, and
// the node's JSON answer comes back unchanged. No job state is kept here, and
// no studio host is needed: callers run it without the host lock.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"

namespace velkor::agent_surface::gen {

struct Endpoint {
    std::string host;  // as written, for the Host header
    std::uint16_t port = 80;
    std::string path = "/";

    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// "gen.capabilities", "gen.submit", "gen.status", "gen.cancel"; none for any
// other tool name.
std::optional<std::string_view> method_for(std::string_view tool_name) noexcept;

// An "http://" URL as host, port (80 by default) and path ("/" by default,
// query included). User information before "@" is dropped; error texts show
// it as "***".
std::expected<Endpoint, StudioError> parse_url(std::string_view value);
// The URL as error texts quote it: user information as "***".
std::string redact_url(std::string_view value);

// {"id", "jsonrpc": "2.0", "method", "params"} written compactly.
std::string request_body(std::string_view id, std::string_view method,
                         const nlohmann::json& params);
// The whole request, byte for byte.
std::string request_bytes(const Endpoint& endpoint, std::string_view body);

// The body of a raw HTTP reply: after the first blank line (the whole text
// without one), with a chunked transfer coding undone; none when the chunk
// framing is broken.
std::optional<std::string> reply_body(std::string_view raw);

struct Options {
    // The value of VELKORS_GEN_RPC_URL.
    std::function<std::optional<std::string>()> url;
    std::chrono::milliseconds read_timeout{30000};
    // A fresh request id per call.
    std::function<std::string()> new_id;
};
// The process environment, 30 s, new ULIDs.
Options default_options();

// The not-configured answer: {"configured": false, "note", "ok": false}.
nlohmann::json not_configured();

std::expected<nlohmann::json, StudioError> dispatch(std::string_view tool_name,
                                                    const nlohmann::json& arguments,
                                                    const Options& options = default_options());

}  // namespace velkor::agent_surface::gen
