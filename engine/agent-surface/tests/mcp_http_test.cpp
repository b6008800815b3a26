// The MCP server over real loopback sockets: start and stop, the HTTP
// framing of its answers, limits, and a soak. Every server binds port 0.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "mcp_fixture.hpp"
#include "mcp_wire.hpp"
#include "velkor/agent_surface/facade/engine.hpp"
#include "velkor/agent_surface/mcp.hpp"

namespace velkor::agent_surface::mcp {
namespace {

using nlohmann::json;
using testing::TempProject;
using namespace std::chrono_literals;

constexpr std::string_view kToken = "vkp_abcdef0123";

std::string bearer(std::string_view token = kToken) {
    return fmt::format("Bearer {}", token);
}

// Starts an enabled server, on a free port chosen by the system unless one is given. A failure is
// recorded and returned as null, so callers assert on the handle before they use it.
std::unique_ptr<McpHandle> must_start(TempProject& p, StartOptions options = {},
                                      std::string token = std::string(kToken),
                                      std::uint16_t port = 0) {
    auto h = start(p.cell, port, true, std::move(token), std::move(options));
    EXPECT_TRUE(h.has_value()) << (h ? "" : h.error().text());
    return h ? std::move(*h) : nullptr;
}

std::string health_request() {
    return wire::request("GET", "/health", {});
}

// Builds a complete POST to /mcp. The session header is left out when no id is passed, as for
// initialize, whose answer is what hands out the id.
std::string post(const json& body, std::optional<std::string> session = {},
                 std::string_view token = kToken) {
    std::vector<std::pair<std::string, std::string>> h = {
        {"Authorization", bearer(token)},
        {"Content-Type", "application/json"},
        {"Accept", "application/json, text/event-stream"}};
    if (session) h.emplace_back("Mcp-Session-Id", *session);
    return wire::request("POST", "/mcp", h, body.dump());
}

json initialize_msg() {
    return {{"jsonrpc", "2.0"},
            {"id", 0},
            {"method", "initialize"},
            {"params", {{"protocolVersion", "2025-06-18"}, {"capabilities", json::object()}}}};
}

// The count includes "." and ".." and the descriptor opendir itself uses. That surplus is the same
// on each call, so the value is good for comparing two readings but not as an absolute number.
// Without /proc it is 0.
std::size_t open_descriptors() {
    std::size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr)
            ++n;
        closedir(d);
    }
    return n;
}

// Waits for something the server does on its own threads after answering
// (closing a connection it was told is gone), with a generous bound.
template <class F>
bool eventually(F&& done) {
    // 20000 sleeps of at least 1 ms allow for 20 seconds or more, yet the loop ends as soon as the
    // condition holds. The call after the loop covers a change during the last sleep.
    for (int i = 0; i < 20000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

// A clock that moves a second at every reading, so every write is admitted.
class RushingClock final : public MonotonicClock {
  public:
    // now() is const in the interface, so the counter is mutable, and it is atomic because several
    // server threads may read the clock at once.
    std::chrono::nanoseconds now() const override { return std::chrono::seconds(++t_); }

  private:
    mutable std::atomic<std::int64_t> t_{0};
};

// Fixes the order of the steps in start(): the pump first, then the enabled flag, then the token.
// The first call is both disabled and without a token, and has to report the former. A pump that
// fails leaves a line on stderr and does not decide the result.
TEST(McpStart, RefusalsComeInOrderAndThePumpStartsFirst) {
    TempProject p;
    int pumps = 0;
    StartOptions options;
    options.start_pump = [&](const std::shared_ptr<HostCell>&) -> std::expected<void, StudioError> {
        ++pumps;
        return std::unexpected(StudioError::unsupported("MIDI input is not available"));
    };
    ::testing::internal::CaptureStderr();
    auto disabled = start(p.cell, 0, false, "", options);
    // Taken before the assertion, since a failed ASSERT would leave the capture open and gtest
    // allows just one at a time.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(disabled);
    EXPECT_EQ(disabled.error(),
              StudioError::unsupported(
                  "MCP server is disabled in Settings (enable it to start; boot fails closed)"));
    EXPECT_EQ(err, "MIDI pump unavailable: [unsupported] MIDI input is not available\n");
    EXPECT_EQ(pumps, 1);

    // Spaces, tabs and newlines count as empty too, although a token with other characters is kept
    // as given.
    for (const char* blank : {"", "   ", "\t\n"}) {
        ::testing::internal::CaptureStderr();
        auto empty = start(p.cell, 0, true, blank, options);
        ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(empty);
        EXPECT_EQ(empty.error(), StudioError::invalid_argument(
                                     "MCP PAT is empty; store one in the keyring first"));
    }
    // One pump start from the disabled call and one from each of the three blank tokens, so a
    // refused token does not keep the pump from being started.
    EXPECT_EQ(pumps, 4);
}

TEST(McpStart, TokenIsKeptUntrimmed) {
    TempProject p;
    // HTTP drops blanks at the end of a header value, so over the wire only
    // the leading one shows; the check itself keeps both (McpAuthorize).
    auto h = must_start(p, {}, " tok");
    ASSERT_TRUE(h);
    EXPECT_NE(h->port(), 0);
    auto get = [&](std::string auth) {
        return wire::roundtrip(
            h->port(), wire::request("GET", "/nowhere", {{"Authorization", std::move(auth)}}));
    };
    // The path does not exist, so 404 means the request got past the token check, while a rejected
    // token ends in 401 before the path matters. The two blanks are the separator and the first
    // character of the token.
    EXPECT_EQ(get("Bearer  tok")->status, 404);  // past the token check
    const auto trimmed = get("Bearer tok");
    EXPECT_EQ(trimmed->status, 401);
    EXPECT_EQ(trimmed->body, "bearer token rejected");
    EXPECT_EQ(h->connection_snippet(),
              fmt::format("claude mcp add velkor-studio --transport http --url "
                          "http://127.0.0.1:{}/mcp --header \"Authorization: Bearer  tok"
                          "\u2022\u2022\u2022\u2022\"",
                          h->port()));
}

TEST(McpStart, BindFailuresAndRestarts) {
    TempProject p;
    // A port another program holds.
    const int other = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(other, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(other, reinterpret_cast<sockaddr*>(&addr), &len);
    const auto held = ntohs(addr.sin_port);
    auto refused = start(p.cell, held, true, std::string(kToken));
    ::close(other);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), StudioErrorKind::Io);
    // 98 is the Linux number of EADDRINUSE, so this text ties the test to that platform.
    EXPECT_EQ(refused.error().message(),
              fmt::format("bind 127.0.0.1:{}: Address already in use (os error 98)", held));

    auto first = must_start(p);
    ASSERT_TRUE(first);
    const auto port = first->port();
    auto second = start(p.cell, port, true, "other-token");
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().message().starts_with(fmt::format("bind 127.0.0.1:{}: ", port)));
    // The error text ends up in front of users and in logs, so the token passed to the failed
    // start must not appear in it.
    EXPECT_EQ(second.error().message().find("other-token"), std::string::npos);
    // The failed second start must not have disturbed the first server, which still answers on its
    // port.
    const auto still = wire::roundtrip(port, health_request());
    ASSERT_TRUE(still);
    EXPECT_EQ(still->status, 200);
    EXPECT_EQ(still->body, "ok");
    EXPECT_EQ(still->header("Content-Type"), "text/plain; charset=utf-8");

    // A client left connected does not keep the port after stop.
    wire::Conn idle(port);
    ASSERT_TRUE(idle.ok());
    // Dropping the handle stops the server. By the time reset() returns the port must be closed
    // and the idle client disconnected, without waiting for that client to leave.
    first.reset();
    EXPECT_FALSE(wire::can_connect(port));
    EXPECT_TRUE(idle.closed_by_peer());
    // Starting again on the very same port must work at once, even though connections the server
    // has just closed may still linger in the TCP stack.
    auto again = must_start(p, {}, std::string(kToken), port);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->port(), port);
}

TEST(McpEngineSlot, StartsReplacesAndStops) {
    TempProject dir;
    auto services = default_engine_services();
    std::vector<std::uint16_t> asked;
    auto real = services.mcp_start;
    // The facade turns 0 into the default port; tests keep to ephemeral ones.
    services.mcp_start = [&](const std::shared_ptr<HostCell>& host, std::uint16_t port,
                             bool enabled, std::string token) {
        asked.push_back(port);
        return real(host, port == kDefaultMcpPort ? 0 : port, enabled, std::move(token));
    };
    auto engine = VelkorEngine::initialize((dir.root() / "e.vstudio").string(), services);
    ASSERT_TRUE(engine);
    auto& e = **engine;
    EXPECT_FALSE(e.mcp_running());

    // A blank token is refused while nothing is running, and the engine must not count the attempt
    // as a server.
    auto refused = e.mcp_start(0, "  ", true);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(e.mcp_running());

    auto snippet = e.mcp_start(0, std::string(kToken), true);
    ASSERT_TRUE(snippet) << snippet.error().text();
    EXPECT_EQ(asked.back(), kDefaultMcpPort);
    const auto at = snippet->find("127.0.0.1:") + 10;
    const auto port = static_cast<std::uint16_t>(std::stoi(snippet->substr(at)));
    // The snippet shows the first four characters of the token and masks the rest with a fixed run
    // of four bullets, which does not give away its length.
    EXPECT_TRUE(snippet->ends_with("Bearer vkp_\u2022\u2022\u2022\u2022\""));
    EXPECT_TRUE(e.mcp_running());

    // A second start on the running port fails at bind; the first stays.
    auto clash = e.mcp_start(port, "another-token", true);
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().kind(), StudioErrorKind::Io);
    EXPECT_TRUE(e.mcp_running());
    EXPECT_EQ(wire::roundtrip(port, health_request())->status, 200);

    // A start elsewhere replaces it.
    auto moved = e.mcp_start(0, "second-token", true);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(wire::can_connect(port));
    const auto port2 =
        static_cast<std::uint16_t>(std::stoi(moved->substr(moved->find("127.0.0.1:") + 10)));
    EXPECT_EQ(wire::roundtrip(port2, health_request())->status, 200);

    e.mcp_stop();
    EXPECT_FALSE(e.mcp_running());
    EXPECT_FALSE(wire::can_connect(port2));
    e.mcp_stop();  // nothing to stop
    EXPECT_FALSE(e.mcp_running());

    ASSERT_TRUE(e.mcp_start(port2, "third-token", true));
    EXPECT_TRUE(wire::can_connect(port2));
    // Destroys the engine that e refers to, so e must not be used below this line.
    engine->reset();  // dropping the engine stops its server
    EXPECT_FALSE(wire::can_connect(port2));
}

// Sends three requests over one connection and reads each reply in full before the next, so wrong
// chunk framing in one answer would spoil the one after it.
TEST(McpHttp, AnswersAsEventStreamsOnOneConnection) {
    TempProject p;
    auto h = must_start(p);
    ASSERT_TRUE(h);
    wire::Conn c(h->port());
    ASSERT_TRUE(c.send(post(initialize_msg())));
    const auto init = c.read_reply();
    ASSERT_TRUE(init);
    EXPECT_EQ(init->status, 200);
    EXPECT_EQ(init->header("Content-Type"), "text/event-stream");
    EXPECT_EQ(init->header("Transfer-Encoding"), "chunked");
    // The stream opens with a retry hint. It carries no message, so events() still counts one
    // event, the reply to initialize.
    EXPECT_TRUE(init->body.starts_with("retry: 3000\n\n")) << init->body;
    const auto sid = init->header("Mcp-Session-Id");
    ASSERT_TRUE(sid);
    ASSERT_EQ(init->events().size(), 1u);
    EXPECT_EQ(init->events()[0]["result"]["protocolVersion"], "2025-06-18");

    // The same connection carries the next requests.
    ASSERT_TRUE(c.send(post({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}, sid)));
    const auto accepted = c.read_reply();
    ASSERT_TRUE(accepted);
    // A notification has no id and gets no JSON-RPC answer, so the server only acknowledges it
    // with 202.
    EXPECT_EQ(accepted->status, 202);
    ASSERT_TRUE(c.send(post({{"jsonrpc", "2.0"},
                             {"id", 2},
                             {"method", "tools/call"},
                             {"params", {{"name", "studio_snapshot"}}}},
                            sid)));
    const auto snap = c.read_reply();
    ASSERT_TRUE(snap);
    ASSERT_EQ(snap->events().size(), 1u);
    EXPECT_FALSE(snap->events()[0]["result"]["isError"].get<bool>());
    // Initialize made one session, and the later requests joined it through their header instead
    // of opening more.
    EXPECT_EQ(h->session_count(), 1u);
}

TEST(McpHttp, SessionStreamKeepsAliveAndEndsWithTheSession) {
    TempProject p;
    StartOptions options;
    // Short enough that two keepalives arrive quickly.
    options.transport.keepalive = 20ms;
    auto h = must_start(p, options);
    ASSERT_TRUE(h);
    const auto init = wire::roundtrip(h->port(), post(initialize_msg()));
    ASSERT_TRUE(init);
    const auto sid = *init->header("Mcp-Session-Id");

    wire::Conn stream(h->port());
    ASSERT_TRUE(stream.send(wire::request(
        "GET", "/mcp",
        {{"Authorization", bearer()}, {"Accept", "text/event-stream"}, {"Mcp-Session-Id", sid}})));
    // Reads the head alone, because this body has no end while the session lives; reading a whole
    // reply would block.
    const auto head = stream.read_head();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("Content-Type"), "text/event-stream");
    EXPECT_EQ(stream.read_chunk(), "retry: 3000\n\n");
    EXPECT_EQ(stream.read_chunk(), ": keepalive\n\n");
    EXPECT_EQ(stream.read_chunk(), ": keepalive\n\n");

    // Sent on a connection of its own, as the other one is taken up by the open stream. Deleting
    // the session must end that stream from the server's side and bring the count back to 0.
    const auto del = wire::roundtrip(
        h->port(),
        wire::request("DELETE", "/mcp", {{"Authorization", bearer()}, {"Mcp-Session-Id", sid}}));
    ASSERT_TRUE(del);
    EXPECT_EQ(del->status, 200);
    EXPECT_TRUE(stream.closed_by_peer());
    EXPECT_EQ(h->session_count(), 0u);
}

TEST(McpHttp, Limits) {
    TempProject p;
    auto h = must_start(p);
    ASSERT_TRUE(h);

    // 9000 bytes of padding push the request head past its limit. The health path needs no token,
    // so the size is the only ground for refusal.
    const auto big_head = wire::roundtrip(
        h->port(), wire::request("GET", "/health", {{"X-Pad", std::string(9000, 'a')}}));
    ASSERT_TRUE(big_head);
    EXPECT_EQ(big_head->status, 431);

    // One byte over 4 MiB. Token and headers are in order, so 413 can only come from the length.
    std::string body(4 * 1024 * 1024 + 1, ' ');
    const auto big_body = wire::roundtrip(
        h->port(), wire::request("POST", "/mcp",
                                 {{"Authorization", bearer()},
                                  {"Content-Type", "application/json"},
                                  {"Accept", "application/json, text/event-stream"}},
                                 body));
    ASSERT_TRUE(big_body);
    EXPECT_EQ(big_body->status, 413);

    // A request head that never finishes is dropped without an answer.
    StartOptions options;
    options.transport.header_timeout = 50ms;
    auto impatient = must_start(p, options);
    ASSERT_TRUE(impatient);
    wire::Conn slow(impatient->port());
    // The blank line that would end the head is missing, so the server keeps waiting for more
    // headers until its 50 ms run out.
    ASSERT_TRUE(slow.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    EXPECT_TRUE(slow.closed_by_peer());
}

TEST(McpHttp, DeepBodyOnAWorkerThreadIsAnsweredAndTheServerLives) {
    TempProject p;
    auto h = must_start(p);
    ASSERT_TRUE(h);
    const auto init = wire::roundtrip(h->port(), post(initialize_msg()));
    ASSERT_TRUE(init);
    const auto sid = *init->header("Mcp-Session-Id");

    // The brackets balance, so this is well-formed JSON refused for its depth. At 200000 bytes it
    // stays far below the 4 MiB body limit, and a parser that recursed at each level could exhaust
    // a worker's stack.
    constexpr std::size_t kDeep = 100'000;
    const std::string deep = std::string(kDeep, '[') + std::string(kDeep, ']');
    const auto refused =
        wire::roundtrip(h->port(), wire::request("POST", "/mcp",
                                                 {{"Authorization", bearer()},
                                                  {"Content-Type", "application/json"},
                                                  {"Accept", "application/json, text/event-stream"},
                                                  {"Mcp-Session-Id", sid}},
                                                 deep));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    // The refusal comes as a plain JSON body and not as an event stream, so it is parsed directly.
    const auto answer = json::parse(refused->body);
    EXPECT_EQ(answer["error"]["code"], -32700);
    EXPECT_EQ(answer["error"]["message"], "Parse error");

    // Uses the same session as the refused request, which shows that both the server and the
    // session outlast it.
    const auto listed = wire::roundtrip(
        h->port(), post({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}}, sid));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->status, 200);
    ASSERT_EQ(listed->events().size(), 1u);
    EXPECT_FALSE(listed->events()[0]["result"]["tools"].empty());
}

TEST(McpHttp, SoakReturnsToBaseline) {
    TempProject p;
    StartOptions options;
    options.clock = std::make_shared<RushingClock>();
    auto h = must_start(p, options);
    ASSERT_TRUE(h);
    // A first request and its closed connection come before the count, so descriptors the server
    // opens on first use belong to the baseline and are not taken for a leak.
    ASSERT_EQ(wire::roundtrip(h->port(), health_request())->status, 200);
    ASSERT_TRUE(eventually([&] { return h->open_connections() == 0; }));
    const auto fds = open_descriptors();

    int requests = 0;
    // Each round opens a session, makes one write and deletes the session, three requests on three
    // connections. The loop ends after 334 rounds, at 1002 requests. The round number keeps the
    // track ids distinct.
    for (int round = 0; requests < 1000; ++round) {
        const auto init = wire::roundtrip(h->port(), post(initialize_msg()));
        ASSERT_TRUE(init);
        const auto sid = init->header("Mcp-Session-Id");
        ASSERT_TRUE(sid);
        const auto call = wire::roundtrip(
            h->port(),
            post({{"jsonrpc", "2.0"},
                  {"id", 1},
                  {"method", "tools/call"},
                  {"params",
                   {{"name", "studio_track_add"},
                    {"arguments", {{"trackId", fmt::format("t{}", round)}, {"name", "T"}}}}}},
                 sid));
        ASSERT_TRUE(call);
        ASSERT_EQ(call->events().size(), 1u);
        ASSERT_FALSE(call->events()[0]["result"]["isError"].get<bool>()) << call->body;
        const auto del = wire::roundtrip(
            h->port(), wire::request("DELETE", "/mcp",
                                     {{"Authorization", bearer()}, {"Mcp-Session-Id", *sid}}));
        ASSERT_TRUE(del);
        ASSERT_EQ(del->status, 200);
        requests += 3;
    }
    EXPECT_EQ(h->session_count(), 0u);
    EXPECT_TRUE(eventually([&] { return h->open_connections() == 0; }))
        << h->open_connections() << " connections left";
    // The server may close its sockets a moment after answering, so the count is polled and may
    // also end below the baseline.
    EXPECT_TRUE(eventually([&] { return open_descriptors() <= fds; }))
        << open_descriptors() << " descriptors, " << fds << " before";
}

// A revise backend that holds its call until told, then journals a change.
class HeldBackends final : public ToolBackends {
  public:
    std::expected<json, StudioError> revise(std::string_view, StudioHost& host,
                                            const timeline_core::Actor& actor,
                                            const json&) const override {
        // Tells the test that the call is running, then blocks until release is set. An atomic
        // wait(false) returns at once when the value is already true, so neither side can miss the
        // other's signal.
        entered.store(true);
        entered.notify_all();
        release.wait(false);
        auto r = host.submit(actor, "track.add", json{{"trackId", "late"}, {"name", "Late"}});
        if (!r) return std::unexpected(std::move(r.error()));
        return json{{"ok", true}};
    }
    // Mutable because revise() is const; both flags are shared between the test and the server's
    // thread.
    mutable std::atomic<bool> entered{false};
    mutable std::atomic<bool> release{false};
};

TEST(McpHttp, StopWaitsForACallInProgress) {
    TempProject p;
    // Declared before the handle, since the server keeps a pointer to it and may call it until it
    // has stopped.
    HeldBackends backends;
    StartOptions options;
    options.backends = &backends;
    auto h = must_start(p, options);
    ASSERT_TRUE(h);
    const auto init = wire::roundtrip(h->port(), post(initialize_msg()));
    const auto sid = *init->header("Mcp-Session-Id");

    // The call blocks until the backend is released, so it needs its own thread. The port is
    // copied because h is reset while the thread runs, and the reply is ignored, as the stop may
    // cut the connection.
    std::thread caller([port = h->port(), sid] {
        wire::roundtrip(
            port, post({{"jsonrpc", "2.0"},
                        {"id", 1},
                        {"method", "tools/call"},
                        {"params",
                         {{"name", "studio_commit"},
                          {"arguments",
                           {{"promotions", json::array({{{"takeId", "tk"}, {"clipId", "c"}}})}}}}}},
                       sid));
    });
    backends.entered.wait(false);
    // The release has to come before h.reset(). The stop waits for the running call, so the other
    // order would leave both waiting for ever.
    backends.release.store(true);
    backends.release.notify_all();
    h.reset();
    // Once reset() has returned, the change must already be in the journal under the MCP actor and
    // its track in the project. A stop that left the call running could find neither.
    const auto actor = p.last_actor();
    EXPECT_EQ(actor.name, "mcp");
    EXPECT_TRUE(p.cell->with_host([](StudioHost& host) {
        return std::ranges::any_of(host.session.project().tracks,
                                   [](const auto& t) { return t.id == "late"; });
    }));
    caller.join();
}

}  // namespace
}  // namespace velkor::agent_surface::mcp
