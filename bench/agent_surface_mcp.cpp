// The MCP server: tools/list and a tools/call answered in process, and the
// HTTP side under wrk (-t2 -c16 -d10s, 127.0.0.1 only) on "/health" and on
// tools/call "studio_capabilities" within one session.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include <fmt/format.h>

#include "agent-surface/tests/mcp_wire.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/mcp.hpp"

namespace {

namespace fs = std::filesystem;
namespace mcp = velkor::agent_surface::mcp;
using nlohmann::json;
using velkor::agent_surface::HostCell;
using velkor::agent_surface::StudioHost;

// Times the server in two ways: a parsed message handed straight to McpServer::handle, and a
// started listener put under load by wrk. Each benchmark owns a fresh Project whose cell it passes
// to the server. The HTTP pair leave the measuring to run_wrk, which turns wrk's printed report
// into counters. The tool call has to initialize first, because its session id is written into the
// script wrk runs. The token given to the server at start is the one that script sends.
constexpr const char* kToken = "vkp_bench-token";

// A package in its own temporary folder, with the cell that serves it. A benchmark declares it
// before its server, so the server is destroyed first and the folder last.
struct Project {
    Project()
        : root(fs::temp_directory_path() /
               ("velkor-mcp-bench-" + velkor::agent_surface::new_ulid())) {
        fs::create_directories(root);
        auto host = StudioHost::open_or_create(root / "Bench.vstudio", "Bench");
        if (!host) std::abort();
        cell = std::make_shared<HostCell>(std::move(*host));
    }
    ~Project() {
        // Gives up this share of the host before its folder is deleted.
        cell.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    std::shared_ptr<HostCell> cell;
};

void BM_McpToolsList(benchmark::State& state) {
    Project p;
    const mcp::McpServer server(p.cell, velkor::agent_surface::unsupported_tool_backends());
    const json msg = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}};
    for (auto _ : state)
        benchmark::DoNotOptimize(server.handle(msg));
}
BENCHMARK(BM_McpToolsList)->Unit(benchmark::kMicrosecond);

void BM_McpToolsCall(benchmark::State& state) {
    Project p;
    const mcp::McpServer server(p.cell, velkor::agent_surface::unsupported_tool_backends());
    // Sends no "arguments" at all, while the HTTP call further down sends an empty object.
    const json msg = {{"jsonrpc", "2.0"},
                      {"id", 1},
                      {"method", "tools/call"},
                      {"params", {{"name", "studio_capabilities"}}}};
    for (auto _ : state)
        benchmark::DoNotOptimize(server.handle(msg));
}
BENCHMARK(BM_McpToolsCall)->Unit(benchmark::kMicrosecond);

// Runs wrk and reports its requests per second and 99th percentile latency.
void run_wrk(benchmark::State& state, const std::string& args) {
    if (std::system("command -v wrk >/dev/null 2>&1") != 0) {
        state.SkipWithError("wrk is not installed");
        return;
    }
    std::string out;
    // stderr is merged into the output, so that wrk's own error text is at hand for the skip
    // message below.
    if (FILE* f = ::popen(fmt::format("wrk -t2 -c16 -d10s --latency {} 2>&1", args).c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            out.append(buf, n);
        ::pclose(f);
    }
    std::smatch m;
    if (std::regex_search(out, m, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
        state.counters["requests_per_s"] = std::stod(m[1]);
    // wrk picks the unit by size, so the value is brought to milliseconds: 850us becomes 0.85,
    // 12ms stays 12 and 1.2s becomes 1200.
    if (std::regex_search(out, m, std::regex(R"(99%\s+([0-9.]+)(us|ms|s))"))) {
        const double v = std::stod(m[1]);
        const double scale = m[2] == "us" ? 0.001 : m[2] == "ms" ? 1.0 : 1000.0;
        state.counters["p99_ms"] = v * scale;
    }
    // wrk prints this line only when there were such responses, so a missing counter means none
    // were reported.
    if (std::regex_search(out, m, std::regex(R"(Non-2xx or 3xx responses:\s+([0-9]+))")))
        state.counters["non_2xx"] = std::stod(m[1]);
    // The rate is the sign of a finished run. Without it, whatever wrk printed becomes the error.
    if (!state.counters.contains("requests_per_s")) state.SkipWithError(out.c_str());
}

void BM_McpWrkHealth(benchmark::State& state) {
    Project p;
    // Port 0 is asked for, and the URL is built from the port the handle reports. The handle stays
    // in scope until the load has ended.
    auto h = mcp::start(p.cell, 0, true, kToken);
    if (!h) {
        state.SkipWithError(h.error().text().c_str());
        return;
    }
    for (auto _ : state)
        run_wrk(state, fmt::format("http://127.0.0.1:{}/health", (*h)->port()));
}
// One iteration already lasts wrk's ten seconds; the figures to read are the counters, not the
// iteration time.
BENCHMARK(BM_McpWrkHealth)->Iterations(1)->Unit(benchmark::kSecond);

void BM_McpWrkToolCall(benchmark::State& state) {
    Project p;
    auto h = mcp::start(p.cell, 0, true, kToken);
    if (!h) {
        state.SkipWithError(h.error().text().c_str());
        return;
    }
    const auto port = (*h)->port();
    const json init = {{"jsonrpc", "2.0"},
                       {"id", 0},
                       {"method", "initialize"},
                       {"params", {{"protocolVersion", "2025-11-25"}}}};
    const auto reply = mcp::wire::roundtrip(
        port, mcp::wire::request("POST", "/mcp",
                                 {{"Authorization", fmt::format("Bearer {}", kToken)},
                                  {"Content-Type", "application/json"},
                                  {"Accept", "application/json, text/event-stream"}},
                                 init.dump()));
    // Empty both when no reply came and when the reply carries no session header; either way there
    // is no session to load.
    const auto sid = reply ? reply->header("Mcp-Session-Id") : std::nullopt;
    if (!sid) {
        state.SkipWithError("initialize failed");
        return;
    }
    const json call = {
        {"jsonrpc", "2.0"},
        {"id", 1},
        {"method", "tools/call"},
        {"params", {{"name", "studio_capabilities"}, {"arguments", json::object()}}}};
    const fs::path script = p.root / "call.lua";
    // The inner dump gives the request as text; wrapping that in a json string and dumping again
    // adds quotes and escapes, so {"id":1} becomes "{\"id\":1}", which Lua reads as a string
    // literal. The stream is a temporary, so the file is flushed and closed at the end of this
    // statement, before wrk opens it.
    std::ofstream(script) << fmt::format(
        "wrk.method = \"POST\"\n"
        "wrk.body = {}\n"
        "wrk.headers[\"Authorization\"] = \"Bearer {}\"\n"
        "wrk.headers[\"Content-Type\"] = \"application/json\"\n"
        "wrk.headers[\"Accept\"] = \"application/json, text/event-stream\"\n"
        "wrk.headers[\"Mcp-Session-Id\"] = \"{}\"\n",
        json(call.dump()).dump(), kToken, *sid);
    // The connections wrk opens all send the one session id obtained above.
    for (auto _ : state)
        run_wrk(state, fmt::format("-s '{}' http://127.0.0.1:{}/mcp", script.string(), port));
}
BENCHMARK(BM_McpWrkToolCall)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
