// The MCP server against the official MCP TypeScript SDK client
// (tests/mcp_peer/peer.mjs, its version pinned by the lockfile there).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "mcp_fixture.hpp"
#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/mcp.hpp"

namespace velkor::agent_surface::mcp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempProject;

// A clock that moves a second at every reading: the client's writes come
// back to back and must all be admitted.
class PeerClock final : public MonotonicClock {
  public:
    // The increment comes before the read, so the first reading is 1 s and no two readings are
    // equal, even across threads. The counter is mutable because now() is const.
    std::chrono::nanoseconds now() const override { return std::chrono::seconds(++t_); }

  private:
    mutable std::atomic<std::int64_t> t_{0};
};

// Runs the command through the shell and returns its standard output. A failed popen gives an
// empty string and the exit status is dropped, so callers judge by the text alone.
std::string run_peer_command(const std::string& command) {
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        // The loop ends when fread returns 0, and each piece is appended with its length, so no
        // terminator is needed in the buffer.
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        ::pclose(f);
    }
    return out;
}

TEST(McpPeer, OfficialClientSession) {
    // The shell prints where it found node, or nothing, so an empty answer means skip. A missing
    // SDK package below fails the test instead.
    if (run_peer_command("command -v node").empty())
        GTEST_SKIP() << "node is not installed, so the official MCP client cannot run";
    const fs::path peer = fs::path(VELKOR_SOURCE_DIR) / "engine/agent-surface/tests/mcp_peer";
    ASSERT_TRUE(fs::exists(peer / "node_modules/@modelcontextprotocol/sdk/package.json"))
        << "the MCP client is not installed: run `npm ci` in " << peer.string();

    TempProject p;
    StartOptions options;
    options.clock = std::make_shared<PeerClock>();
    const std::string token = "vkp_peer-token-42";
    // Port 0 leaves the choice of a free port to the system; the real one is read back with port()
    // when the URL is built.
    auto h = start(p.cell, 0, true, token, options);
    ASSERT_TRUE(h) << h.error().text();
    const auto before = p.seq();

    // The token travels in the environment, not on a command line.
    ::setenv("VELKOR_MCP_URL", fmt::format("http://127.0.0.1:{}/mcp", (*h)->port()).c_str(), 1);
    ::setenv("VELKOR_MCP_TOKEN", token.c_str(), 1);
    // Standard error is merged in so that a crash of the client shows up in the failure message.
    // That is also why the report must be picked out of the other lines.
    const std::string out = run_peer_command(fmt::format("cd '{}' && node peer.mjs 2>&1", peer.string()));
    ::unsetenv("VELKOR_MCP_TOKEN");
    std::string last;  // the report is the last line that is a JSON object
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);)
        if (l.starts_with("{")) last = l;
    // With exceptions off, an empty or broken last line gives a discarded value, and the assertion
    // can print the whole output.
    const json report = json::parse(last, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << out;

    EXPECT_EQ(report["protocolVersion"], "2025-11-25") << out;
    EXPECT_EQ(report["serverInfo"], json({{"name", "velkor-studio"}, {"version", "0.1.0"}}));
    EXPECT_EQ(report["capabilities"], json({{"tools", json::object()}}));
    EXPECT_EQ(report["instructions"], instructions());
    EXPECT_EQ(report["toolCount"], registry::tool_defs().size());
    // The fixed count makes an added or dropped tool fail here, even though the registry and the
    // listing still agree.
    EXPECT_EQ(report["toolCount"], 148);
    EXPECT_TRUE(report["nextCursor"].is_null());
    EXPECT_TRUE(report["objectSchemas"].get<bool>());
    std::set<std::string> destructive;
    for (const auto& def : registry::tool_defs())
        if (effect_class(def) == EffectClass::Destructive) destructive.insert(def.name);
    EXPECT_EQ(report["destructive"].get<std::set<std::string>>(), destructive);
    EXPECT_TRUE(report["readOnly"].get<std::set<std::string>>().contains("studio_snapshot"));

    EXPECT_FALSE(report["read"]["isError"].get<bool>());
    EXPECT_TRUE(report["read"]["textMatchesStructured"].get<bool>());
    EXPECT_FALSE(report["add"]["isError"].get<bool>()) << report["add"];
    // The removal is expected to fail as a tool result, while the unknown tool below makes the
    // client throw a protocol error.
    EXPECT_TRUE(report["remove"]["isError"].get<bool>());
    EXPECT_TRUE(report["remove"]["text"].get<std::string>().starts_with("[invalid_argument] "))
        << report["remove"];
    EXPECT_TRUE(report["unknown"]["thrown"].get<bool>());
    EXPECT_TRUE(report["unknown"]["mcpError"].get<bool>());
    EXPECT_EQ(report["unknown"]["code"], -32602);
    EXPECT_EQ(report["unknown"]["data"],
              json({{"code", "unknown_tool"}, {"tool", "studio_no_such_tool"}}));
    EXPECT_EQ(report["calledEvery"]["answered"], registry::tool_defs().size())
        << report["calledEvery"];
    EXPECT_EQ(report["calledEvery"]["protocolErrors"], json::array());
    EXPECT_TRUE(report["terminated"].get<bool>());
    EXPECT_EQ(report["errors"], json::array()) << report["errors"];

    // The write landed in the journal as the MCP agent; the session is gone.
    EXPECT_GT(p.seq(), before);
    // The failed removal and the sweep over the tools leave an MCP write as the newest entry.
    const auto actor = p.last_actor();
    EXPECT_EQ(actor.kind, timeline_core::ActorKind::Agent);
    EXPECT_EQ(actor.name, "mcp");
    EXPECT_EQ((*h)->session_count(), 0u);
}

}  // namespace
}  // namespace velkor::agent_surface::mcp
