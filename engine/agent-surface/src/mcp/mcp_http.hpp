#pragma once
// Between the routing (mcp_server.cpp) and the socket side (mcp_http.cpp),
// which alone sees the networking library.
#include <cstdint>
#include <expected>
#include <memory>

#include "velkor/agent_surface/mcp.hpp"

namespace velkor::agent_surface::mcp {

// Binds 127.0.0.1:`port` on the calling thread and serves `transport` on
// two threads; the handle reports the port taken.
std::expected<std::unique_ptr<McpHandle>, StudioError> serve(std::shared_ptr<Transport> transport,
                                                             std::uint16_t port, std::string token);

}  // namespace velkor::agent_surface::mcp
