// The MCP server's request handling and HTTP routing, without sockets.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "mcp_fixture.hpp"
#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/json_text.hpp"
#include "velkor/agent_surface/mcp.hpp"

namespace velkor::agent_surface::mcp {
namespace {

using nlohmann::json;
using testing::FakeClock;
using testing::TempProject;
using namespace std::chrono_literals;

// Distinctive enough that TokenCheck can search every answer for it and prove that it is not
// echoed.
constexpr std::string_view kServerToken = "vk_s3cret-token";

// Gives each test its own project, hand-moved clock and transport. Requests go straight into
// Transport::handle and the response comes back as a value, so a test steps through time and
// traffic in one thread.
class McpTransport : public ::testing::Test {
  protected:
    // The server and the transport get the same clock, so one advance() moves both the write
    // window and the idle time of the sessions.
    McpTransport()
        : clock(std::make_shared<FakeClock>()),
          transport(McpServer(project.cell, unsupported_tool_backends(), clock),
                    std::string(kServerToken), TransportOptions{}, clock) {}

    // Builds a request that passes the Host, token and media type checks, so a test can spoil one
    // thing at a time. Host must stay the first header, because RefusalTable overwrites
    // headers[0].
    static HttpRequest post_req(const json& body, std::optional<std::string> session = {}) {
        HttpRequest r{"POST",
                      "/mcp",
                      {{"Host", "127.0.0.1:8478"},
                       {"Authorization", fmt::format("Bearer {}", kServerToken)},
                       {"Content-Type", "application/json"},
                       {"Accept", "application/json, text/event-stream"}},
                      body.dump()};
        if (session) r.headers.emplace_back("Mcp-Session-Id", *session);
        return r;
    }

    // Checks that the response is a stream of exactly one message event and returns its JSON. Any
    // other count returns null before front() is reached, which would be undefined on an empty
    // list.
    static json only_event(const HttpResponse& r) {
        EXPECT_EQ(r.kind, HttpResponse::Kind::Events);
        EXPECT_EQ(r.events.size(), 1u);
        if (r.events.size() != 1) return json();
        const std::string& e = r.events.front();
        EXPECT_TRUE(e.starts_with("event: message\ndata: ")) << e;
        EXPECT_TRUE(e.ends_with("\n\n"));
        // The 6 is the length of "data: ". The two line feeds that end the event stay in the
        // substring, and the parser skips them as white space.
        return json::parse(e.substr(e.find("data: ") + 6));
    }

    // Takes the first header whose name matches in exact case. An absent header and an empty one
    // both come back as an empty string.
    static std::string header(const HttpResponse& r, std::string_view name) {
        for (const auto& [k, v] : r.headers)
            if (k == name) return v;
        return {};
    }

    // Opens a session and returns its id. It does not send notifications/initialized, so the tests
    // that go on to call tools also show that the server does not wait for it.
    std::string initialize(std::string_view version = "2025-11-25") {
        auto r =
            transport.handle(post_req({{"jsonrpc", "2.0"},
                                       {"id", 1},
                                       {"method", "initialize"},
                                       {"params",
                                        {{"protocolVersion", version},
                                         {"capabilities", json::object()},
                                         {"clientInfo", {{"name", "test"}, {"version", "1"}}}}}}));
        EXPECT_EQ(r.status, 200);
        return header(r, "Mcp-Session-Id");
    }

    // Returns the whole reply, so the caller can look for either result or error. The id can be
    // the same each time because one request is answered before the next is sent.
    json rpc(const std::string& session, std::string method, json params = json::object()) {
        return only_event(transport.handle(post_req(
            {{"jsonrpc", "2.0"}, {"id", 7}, {"method", std::move(method)}, {"params", params}},
            session)));
    }

    // Without args the key is left out altogether, which is a different request from one with an
    // empty object. ToolCallsAnswerResultsAndFailures relies on the difference.
    json call(const std::string& session, std::string name, std::optional<json> args = {}) {
        json params{{"name", std::move(name)}};
        if (args) params["arguments"] = *args;
        return rpc(session, "tools/call", params);
    }

    // Needs a reply that has a result with at least one content item. A protocol error has no
    // result, so tests read error.message there instead.
    static std::string text_of(const json& response) {
        return response["result"]["content"][0]["text"].get<std::string>();
    }

    // Members are built in the order they are declared, and transport is made from project.cell
    // and clock, so it has to stay last.
    TempProject project;
    std::shared_ptr<FakeClock> clock;
    Transport transport;
};

// A revision the server knows is answered as asked. For anything else, newer, older or empty, it
// offers 2025-11-25 and leaves the client to decide, rather than answering with an error.
TEST_F(McpTransport, InitializeNegotiatesTheVersion) {
    const std::vector<std::pair<std::string, std::string>> cases = {{"2024-11-05", "2024-11-05"},
                                                                    {"2025-03-26", "2025-03-26"},
                                                                    {"2025-06-18", "2025-06-18"},
                                                                    {"2025-11-25", "2025-11-25"},
                                                                    {"2026-07-28", "2025-11-25"},
                                                                    {"1999-01-01", "2025-11-25"},
                                                                    {"", "2025-11-25"}};
    for (const auto& [asked, answered] : cases) {
        // The id is a string here and a number elsewhere; the reply must give it back with its
        // type unchanged.
        auto r = transport.handle(post_req({{"jsonrpc", "2.0"},
                                            {"id", "init"},
                                            {"method", "initialize"},
                                            {"params", {{"protocolVersion", asked}}}}));
        const json reply = only_event(r);
        EXPECT_EQ(reply["id"], "init");
        EXPECT_EQ(reply["result"]["protocolVersion"], answered) << asked;
        EXPECT_EQ(reply["result"]["capabilities"], json({{"tools", json::object()}}));
        EXPECT_EQ(reply["result"]["serverInfo"],
                  json({{"name", "velkor-studio"}, {"version", "0.1.0"}}));
        const std::string sid = header(r, "Mcp-Session-Id");
        // The id is 32 lowercase hex digits, which is room for 16 bytes, and it can stand in a
        // header without any escaping.
        EXPECT_EQ(sid.size(), 32u);
        EXPECT_EQ(sid.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    // Each handshake opens a session of its own, also when the revision was replaced, so the seven
    // cases leave seven sessions.
    EXPECT_EQ(transport.session_count(), cases.size());
}

TEST_F(McpTransport, InstructionsAreFiveParagraphsWithoutAFinalLineFeed) {
    const std::string sid = initialize();
    const std::string text = instructions();
    EXPECT_FALSE(text.ends_with("\n"));
    std::vector<std::string> paragraphs;
    std::size_t pos = 0;
    // Cuts at each blank line and steps 2 past it. The text after the last blank line is added
    // below the loop, so four separators give five paragraphs.
    for (std::size_t next; (next = text.find("\n\n", pos)) != std::string::npos; pos = next + 2)
        paragraphs.push_back(text.substr(pos, next - pos));
    paragraphs.push_back(text.substr(pos));
    ASSERT_EQ(paragraphs.size(), 5u);
    EXPECT_TRUE(paragraphs[0].starts_with("Velkor's Music Studio: a digital audio workstation"));
    EXPECT_TRUE(paragraphs[1].starts_with("START HERE. Open or create a project first"));
    EXPECT_TRUE(paragraphs[2].starts_with("YOU MINT THE IDS."));
    EXPECT_TRUE(paragraphs[3].starts_with("READ AFTER YOU WRITE."));
    // The last paragraph is compared as a whole, so text added at the end fails even if the count
    // stays at five.
    EXPECT_EQ(paragraphs[4],
              "TOOLS THAT DELETE OR WRITE OUTSIDE THE PROJECT require confirm: true. Nothing "
              "opens an audio input or a speaker unless you ask for it: arming a track does not "
              "open the mic (record.inputListen or record.start does), and the metronome is "
              "monitor-only and can never appear in an export.");
    // Looks for the dash as a real character, which fails if the text loses its UTF-8 encoding on
    // the way.
    EXPECT_NE(paragraphs[0].find("same act \u2014 one call"), std::string::npos);
    EXPECT_EQ(server_info()["instructions"], text);
}

TEST_F(McpTransport, PingIsAnsweredBeforeTheHandshakeCompletes) {
    // Without a session at all.
    auto bare = transport.handle(post_req({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "ping"}}));
    // The whole reply is compared, so an extra member next to the empty result would fail as well.
    EXPECT_EQ(only_event(bare), json({{"jsonrpc", "2.0"}, {"id", 3}, {"result", json::object()}}));
    const std::string sid = initialize();
    EXPECT_EQ(rpc(sid, "ping")["result"], json::object());
    auto done = transport.handle(
        post_req({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}, sid));
    // A notification has no id and gets no reply message: the status is 202 and the body is empty,
    // with no event stream.
    EXPECT_EQ(done.status, 202);
    EXPECT_EQ(done.kind, HttpResponse::Kind::Plain);
    EXPECT_TRUE(done.body.empty());
}

TEST_F(McpTransport, ListsEveryRegistryToolWithHints) {
    const std::string sid = initialize();
    // The cursor is accepted but has no effect. The full list comes back in one reply, and the
    // missing nextCursor tells the client not to ask again.
    const json reply = rpc(sid, "tools/list", {{"cursor", "ignored"}});
    const auto defs = registry::tool_defs();
    const json& tools = reply["result"]["tools"];
    // Must stop the test on a mismatch, because the loop below uses one index for both lists. It
    // also fixes the order: tools are listed as the registry holds them.
    ASSERT_EQ(tools.size(), defs.size());
    EXPECT_EQ(tools.size(), 148u);
    EXPECT_FALSE(reply["result"].contains("nextCursor"));
    for (std::size_t i = 0; i < defs.size(); ++i) {
        const json& t = tools[i];
        EXPECT_EQ(t["name"], defs[i].name);
        EXPECT_EQ(t["description"], defs[i].description);
        EXPECT_EQ(t["inputSchema"]["type"], "object") << defs[i].name;
        // The four keys are name, description, inputSchema and annotations. A new key in the
        // listing has to be added here on purpose.
        EXPECT_EQ(t.size(), 4u);
        // Each tool carries at most one hint. A plain write tool still has the annotations key,
        // holding an empty object, which keeps the key count at four for each class.
        switch (effect_class(defs[i])) {
            case EffectClass::ReadOnly:
                EXPECT_EQ(t["annotations"], json({{"readOnlyHint", true}})) << defs[i].name;
                break;
            case EffectClass::Destructive:
                EXPECT_EQ(t["annotations"], json({{"destructiveHint", true}})) << defs[i].name;
                break;
            case EffectClass::Write:
                EXPECT_EQ(t["annotations"], json::object()) << defs[i].name;
                break;
        }
    }
}

// Clients expect an object schema for each tool, so tool_spec puts in {"type": "object"} when the
// definition has nothing usable.
TEST(McpToolSpec, NonObjectSchemasAreListedAsTheEmptyObjectSchema) {
    ToolDef def;
    def.name = "x";
    def.tier = ToolTier::Read;
    // The empty object belongs here too: it is an object in JSON but has no type member, so it is
    // replaced like null, true and [1].
    for (const json& schema : {json(), json(true), json::object(), json::array({1})}) {
        def.inputSchema = schema;
        EXPECT_EQ(tool_spec(def)["inputSchema"], json({{"type", "object"}})) << schema.dump();
    }
    def.inputSchema = json{{"type", "object"}, {"properties", {{"a", {{"type", "string"}}}}}};
    // A schema that already describes an object goes through unchanged, with its properties.
    EXPECT_EQ(tool_spec(def)["inputSchema"], def.inputSchema);
}

// Covers the two ways a call can fail. A known tool that refuses answers with a result marked
// isError, while a call the server cannot dispatch answers with a JSON-RPC error and no result.
TEST_F(McpTransport, ToolCallsAnswerResultsAndFailures) {
    const std::string sid = initialize();

    // No arguments: an empty object, which a read tool takes.
    const json caps = call(sid, "studio_capabilities");
    // Stops here on failure, because the text of a refusal is a plain message and the parse below
    // would throw on it.
    ASSERT_FALSE(caps["result"]["isError"].get<bool>()) << caps.dump();
    // The same document is sent twice, as JSON text and as structuredContent, so the two must not
    // drift apart.
    EXPECT_EQ(json::parse(text_of(caps)), caps["result"]["structuredContent"]);
    EXPECT_EQ(caps["result"]["structuredContent"], capabilities());
    EXPECT_EQ(text_of(caps), reply_text(capabilities()));

    // ... and that a write tool's schema refuses.
    const json bare = call(sid, "studio_track_add");
    // The schema refusal is marked inside the result, and structuredContent is left out because
    // there is no value to give.
    EXPECT_TRUE(bare["result"]["isError"].get<bool>());
    EXPECT_TRUE(text_of(bare).starts_with("[invalid_argument] studio_track_add")) << text_of(bare);
    EXPECT_FALSE(bare["result"].contains("structuredContent"));

    // The refused call above was still admitted as a write and opened a 10 ms window. Without this
    // step the next call would be answered with rate_limited.
    clock->advance(10ms);
    const auto before = project.seq();
    const json added = call(sid, "studio_track_add", json{{"trackId", "t1"}, {"name", "One"}});
    ASSERT_FALSE(added["result"]["isError"].get<bool>()) << added.dump();
    EXPECT_EQ(json::parse(text_of(added)), added["result"]["structuredContent"]);
    EXPECT_GT(project.seq(), before);
    // Work done through the server is recorded under the agent named mcp, which sets it apart from
    // the person's own edits.
    const auto actor = project.last_actor();
    EXPECT_EQ(actor.kind, timeline_core::ActorKind::Agent);
    EXPECT_EQ(actor.name, "mcp");

    // A destructive tool without confirm meets its schema first.
    clock->advance(10ms);
    const json removed = call(sid, "studio_track_remove", json{{"trackId", "t1"}});
    EXPECT_TRUE(removed["result"]["isError"].get<bool>());
    EXPECT_TRUE(text_of(removed).starts_with("[invalid_argument] ")) << text_of(removed);
    // The message has to name the missing argument, so that the caller can tell what to add.
    EXPECT_NE(text_of(removed).find("confirm"), std::string::npos) << text_of(removed);

    // An unknown name never becomes a tool result: it is answered with invalid params, and data
    // carries the name for a program to read.
    const json unknown = call(sid, "studio_no_such_tool", json::object());
    EXPECT_FALSE(unknown.contains("result"));
    EXPECT_EQ(unknown["error"]["code"], -32602);
    EXPECT_EQ(unknown["error"]["message"], "unknown tool: studio_no_such_tool");
    EXPECT_EQ(unknown["error"]["data"],
              json({{"code", "unknown_tool"}, {"tool", "studio_no_such_tool"}}));

    // The same read tool succeeded above, so the task member alone causes this refusal.
    const json task =
        rpc(sid, "tools/call", {{"name", "studio_capabilities"}, {"task", {{"ttl", 1000}}}});
    EXPECT_EQ(task["error"]["code"], -32603);
    EXPECT_EQ(task["error"]["message"], "Task processing not implemented");
}

TEST_F(McpTransport, OtherMethods) {
    const std::string sid = initialize();
    // Only tools are announced as a capability, yet these list methods answer with empty lists
    // instead of errors, so a client that asks anyway can carry on.
    EXPECT_EQ(rpc(sid, "completion/complete")["result"],
              json({{"completion", {{"values", json::array()}}}}));
    EXPECT_EQ(rpc(sid, "prompts/list")["result"], json({{"prompts", json::array()}}));
    EXPECT_EQ(rpc(sid, "resources/list")["result"], json({{"resources", json::array()}}));
    EXPECT_EQ(rpc(sid, "resources/templates/list")["result"],
              json({{"resourceTemplates", json::array()}}));
    for (const char* m : {"prompts/get", "resources/read", "resources/subscribe",
                          "resources/unsubscribe", "logging/setLevel", "tasks/get", "tasks/list",
                          "tasks/result", "tasks/cancel", "server/discover", "nope"}) {
        // These get the standard method-not-found code inside a normal event reply; the HTTP
        // request itself succeeds.
        const json r = rpc(sid, m);
        EXPECT_EQ(r["error"]["code"], -32601) << m;
        EXPECT_FALSE(r.contains("result")) << m;
    }
}

// The write window belongs to the server and not to a session. The test walks the clock through 0,
// 5, 10, 20, 29 and 30 ms with two sessions taking turns.
TEST_F(McpTransport, WriteToolsShareOneClock) {
    const std::string a = initialize();
    const std::string b = initialize();
    // The tool name and track name are fixed, so the outcome depends only on the session, the
    // track id and the time.
    auto add = [&](const std::string& sid, std::string id) {
        return call(sid, "studio_track_add", json{{"trackId", std::move(id)}, {"name", "T"}});
    };
    EXPECT_FALSE(add(a, "t1")["result"]["isError"].get<bool>());  // at 0 ms
    clock->advance(5ms);
    const json limited = add(a, "t2");
    EXPECT_TRUE(limited["result"]["isError"].get<bool>());
    // At 5 ms only half of the window has passed since the write at 0 ms. The refusal is a tool
    // result, so the client sees the reason as text.
    EXPECT_EQ(text_of(limited), "[rate_limited] write tools are rate limited to one per 10ms");
    // The other session (another client) is held by the same clock.
    EXPECT_TRUE(add(b, "t2")["result"]["isError"].get<bool>());
    // Reads are never limited and do not move the clock.
    EXPECT_FALSE(call(b, "studio_snapshot")["result"]["isError"].get<bool>());
    // The two refusals at 5 ms did not restart the window. Had they done so, it would last until
    // 15 ms and the write below would fail at 10 ms.
    clock->advance(5ms);  // 10 ms after the admitted write
    EXPECT_FALSE(add(b, "t2")["result"]["isError"].get<bool>());
    EXPECT_FALSE(call(a, "studio_snapshot")["result"]["isError"].get<bool>());

    // A write that fails its schema has still been admitted and opens a window.
    clock->advance(10ms);
    // This runs at 20 ms. The number given as name breaks the schema, but the window is taken
    // before the arguments are checked.
    const json bad = call(a, "studio_track_add", json{{"name", 3}});
    EXPECT_TRUE(text_of(bad).starts_with("[invalid_argument]")) << text_of(bad);
    // Now 29 ms, 9 ms after the admitted call. One more millisecond makes exactly 10, which is
    // enough, so the limit counts as passed when it is reached.
    clock->advance(9ms);
    EXPECT_TRUE(text_of(add(b, "t3")).starts_with("[rate_limited]"));
    clock->advance(1ms);
    EXPECT_FALSE(add(b, "t3")["result"]["isError"].get<bool>());
}

// Once an exception has left a with_host callback, the project may be half changed. Later tool
// calls are therefore refused instead of working on it.
TEST_F(McpTransport, PoisonedHostChangesNothing) {
    const std::string sid = initialize();
    const auto before = project.seq();
    EXPECT_THROW(project.cell->with_host([](StudioHost&) -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
    for (const char* tool : {"studio_track_add", "studio_snapshot"}) {
        // Keeps the write window out of the picture, so that the poisoned host is the only reason
        // left for a refusal.
        clock->advance(10ms);
        const json r = call(sid, tool, json{{"trackId", "t1"}, {"name", "One"}});
        EXPECT_TRUE(r["result"]["isError"].get<bool>());
        // The write and the read get the same text, so reading is no way around a poisoned host.
        EXPECT_EQ(text_of(r), "[invalid_argument] host lock poisoned") << tool;
    }
    EXPECT_EQ(project.seq(), before);
}

TEST_F(McpTransport, OutsideCallersKeepToTheAllowedRoots) {
    const std::string sid = initialize();
    // Lies beside the data folder under the same temporary root, so it is writable on disk and
    // only the rule about allowed folders can refuse it.
    const auto outside = project.root() / "elsewhere";
    std::filesystem::create_directories(outside);

    // confirm is true and the format is given, so the call gets past its schema and is stopped by
    // the output path.
    const json exported = call(
        sid, "studio_export_master",
        json{{"outputPath", (outside / "mix.wav").string()}, {"format", "wav"}, {"confirm", true}});
    EXPECT_TRUE(exported["result"]["isError"].get<bool>());
    EXPECT_NE(text_of(exported).find("outside the folders this caller may use"), std::string::npos)
        << text_of(exported);
    // The path is refused before the export creates anything, so not even an empty file is left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(outside / "mix.wav"));

    // A package elsewhere on the disk may not be opened (its journal would be
    // written there) ...
    ASSERT_TRUE(StudioHost::open_or_create(outside / "Other.vstudio", "Other"));  // and closed
    const auto before = project.seq();
    // The export counts as a write as well, even when refused, so the window has to pass before
    // the next tool.
    clock->advance(10ms);
    const json opened =
        call(sid, "studio_project_open", json{{"path", (outside / "Other.vstudio").string()}});
    EXPECT_TRUE(opened["result"]["isError"].get<bool>());
    EXPECT_NE(text_of(opened).find("outside the folders"), std::string::npos) << text_of(opened);
    EXPECT_EQ(project.seq(), before);
    // The refused open must not have closed or replaced the current project, which is still the
    // Song package of the fixture.
    EXPECT_TRUE(project.cell->with_host(
        [](StudioHost& h) { return h.package_dir->filename() == "Song.vstudio"; }));

    // ... but one in the data folder may, and so may a new one.
    clock->advance(10ms);
    // Only a name is given, so the server picks the place, which is inside the folders it may use.
    const json fresh = call(sid, "studio_project_new", json{{"name", "Fresh"}});
    ASSERT_FALSE(fresh["result"]["isError"].get<bool>()) << text_of(fresh);
    clock->advance(10ms);
    // A bare name is enough to find the package again; the caller need not know the path of the
    // data folder.
    const json back = call(sid, "studio_project_open", json{{"path", "Song"}});
    ASSERT_FALSE(back["result"]["isError"].get<bool>()) << text_of(back);

    // The person's own calls open any package they chose.
    auto mine = project.cell->submit(app_actor(), "project.open",
                                     json{{"path", (outside / "Other.vstudio").string()}});
    // This is the package that was refused above. The difference is the actor: app_actor() stands
    // for the person, who is not held to the folders.
    ASSERT_TRUE(mine) << mine.error().text();
    EXPECT_TRUE(project.cell->with_host(
        [](StudioHost& h) { return h.package_dir->filename() == "Other.vstudio"; }));
    // The assistant's road through the cell keeps the rule too.
    auto agent = project.cell->submit(
        timeline_core::Actor{timeline_core::ActorKind::Agent, "vantorel"}, "project.open",
        json{{"path", (project.root() / "data" / "Song.vstudio").string()}});
    EXPECT_FALSE(agent);
}

TEST_F(McpTransport, TokenCheck) {
    // The headers are a list and not a single value, because two of the cases send Authorization
    // twice.
    struct Case {
        std::vector<std::pair<std::string, std::string>> auth;
        std::string target;
        int status;
        std::string body;
    };
    const std::string good = fmt::format("Bearer {}", kServerToken);
    // The value must match exactly: the case of Bearer, a doubled space and a trailing space all
    // count. With two headers the first decides. Bytes such as 0x80 or 0x01 get their own message
    // instead of a comparison. Only the path /health is open, with or without a query, and
    // "/health/" is a different path. Unknown paths give 404 only to a caller with the token;
    // others see 401.
    const std::vector<Case> cases = {
        {{}, "/health", 200, "ok"},
        {{}, "/health?x=1", 200, "ok"},
        {{}, "/health/", 401, "missing bearer token"},
        {{}, "/mcp", 401, "missing bearer token"},
        {{}, "/other", 401, "missing bearer token"},
        {{{"Authorization", fmt::format("bearer {}", kServerToken)}},
         "/mcp",
         401,
         "bearer token rejected"},
        {{{"Authorization", fmt::format("Bearer  {}", kServerToken)}},
         "/mcp",
         401,
         "bearer token rejected"},
        {{{"Authorization", good + " "}}, "/mcp", 401, "bearer token rejected"},
        {{{"Authorization", "Bearer vk_s3cret-tokeN"}}, "/mcp", 401, "bearer token rejected"},
        {{{"Authorization", good + "\x80"}}, "/mcp", 401, "invalid authorization header"},
        {{{"Authorization", "Bearer \x01"}}, "/mcp", 401, "invalid authorization header"},
        {{{"Authorization", "Bearer nope"}, {"Authorization", good}},
         "/mcp",
         401,
         "bearer token rejected"},
        {{{"Authorization", good}, {"Authorization", "Bearer nope"}}, "/other", 404, "Not Found"},
        {{{"Authorization", good}}, "/health/", 404, "Not Found"},
    };
    for (const auto& c : cases) {
        HttpRequest r{"GET", c.target, {{"Host", "localhost"}}, ""};
        // The order of the headers is kept, which the two cases with a doubled Authorization
        // depend on.
        for (const auto& h : c.auth)
            r.headers.push_back(h);
        const auto res = transport.handle(r);
        EXPECT_EQ(res.status, c.status) << c.target;
        EXPECT_EQ(res.body, c.body) << c.target;
        EXPECT_EQ(header(res, "Content-Type"), "text/plain; charset=utf-8");
        // No answer may repeat the token, including the refusals of values that contain it.
        EXPECT_EQ(res.body.find(kServerToken), std::string::npos);
    }
}

// Each row has one thing wrong and names the status and text it must give. Rows with two faults
// show which check comes first.
TEST_F(McpTransport, RefusalTable) {
    const std::string sid = initialize();
    const std::string good = fmt::format("Bearer {}", kServerToken);
    const json ping = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}};
    const json list = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}};
    using H = std::vector<std::pair<std::string, std::string>>;
    // Needed by rows that should get past the media type checks, so that a later check answers.
    const H accept_both = {{"Accept", "application/json, text/event-stream"},
                           {"Content-Type", "application/json"}};
    struct Case {
        std::string name, method;
        H headers;
        std::string body;
        int status;
        std::string text;
    };
    // Takes the base by value and returns the longer copy, so the shared header lists below stay
    // as they are for the other rows.
    auto with = [](H base, const H& more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    const H auth = {{"Authorization", good}};
    const H host = with(auth, {{"Host", "127.0.0.1:8478"}});
    // A real session id, used where the Accept header has to be the only fault.
    const H session = {{"Mcp-Session-Id", sid}};
    // The token is checked before Host: a foreign host without a token gets 401, with one 403. A
    // malformed Host is 400, a well-formed foreign one 403. A missing session id is 400 and an
    // unknown one 404, which tells a client to start a new session. Rows that fail on the session
    // send tools/list, because a ping is answered without a session.
    const std::vector<Case> cases = {
        {"no host", "POST", with(auth, accept_both), ping.dump(), 400,
         "Bad Request: missing Host header"},
        {"bad host", "POST", with(with(auth, {{"Host", "127.0.0.1:80:x"}}), accept_both),
         ping.dump(), 400, "Bad Request: Invalid Host header"},
        {"bad port", "POST", with(with(auth, {{"Host", "localhost:abc"}}), accept_both),
         ping.dump(), 400, "Bad Request: Invalid Host header"},
        {"host bytes", "POST", with(with(auth, {{"Host", "local\xff"}}), accept_both), ping.dump(),
         400, "Bad Request: Invalid Host header encoding"},
        {"foreign host", "POST", with(with(auth, {{"Host", "evil.example:8478"}}), accept_both),
         ping.dump(), 403, "Forbidden: Host header is not allowed"},
        {"foreign host, no token", "POST", with({{"Host", "evil.example"}}, accept_both),
         ping.dump(), 401, "missing bearer token"},
        {"no content type", "POST", with(host, {{"Accept", "application/json, text/event-stream"}}),
         ping.dump(), 415, "Unsupported Media Type: Content-Type must be application/json"},
        {"accept json only", "POST",
         with(host, {{"Accept", "application/json"}, {"Content-Type", "application/json"}}),
         ping.dump(), 406,
         "Not Acceptable: Client must accept both application/json and text/event-stream"},
        {"get without stream", "GET", with(with(host, {{"Accept", "application/json"}}), session),
         "", 406, "Not Acceptable: Client must accept text/event-stream"},
        {"get without session", "GET", with(host, {{"Accept", "text/event-stream"}}), "", 400,
         "Bad Request: Session ID is required"},
        {"delete without session", "DELETE", host, "", 400, "Bad Request: Session ID is required"},
        {"unknown session", "POST", with(with(host, accept_both), {{"Mcp-Session-Id", "ab"}}),
         list.dump(), 404, "Not Found: Session not found"},
        {"get unknown session", "GET",
         with(host, {{"Accept", "text/event-stream"}, {"Mcp-Session-Id", "ab"}}), "", 404,
         "Not Found: Session not found"},
        {"sessionless call", "POST", with(host, accept_both), list.dump(), 400,
         "Bad Request: Session ID is required"},
        {"discover probe", "POST", with(host, accept_both),
         json({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "server/discover"}}).dump(), 400,
         "Bad Request: Session ID is required"},
        {"other method", "PUT", host, "", 405, "Method Not Allowed"},
    };
    for (const auto& c : cases) {
        const auto res = transport.handle(HttpRequest{c.method, "/mcp", c.headers, c.body});
        EXPECT_EQ(res.status, c.status) << c.name;
        EXPECT_EQ(res.body, c.text) << c.name;
    }
    // A 405 answer has to name the methods that the path does take.
    const auto put = transport.handle(HttpRequest{"PUT", "/mcp", host, ""});
    EXPECT_EQ(header(put, "Allow"), "GET, POST, DELETE");

    // An unlisted protocol revision header, also the 2026 one.
    for (const char* v : {"2026-07-28", "2020-01-01"}) {
        auto r = post_req(list, sid);
        r.headers.emplace_back("MCP-Protocol-Version", v);
        const auto res = transport.handle(r);
        // In the handshake an unknown revision is answered with a known one; in this header it is
        // refused, even though token, session and body are good.
        EXPECT_EQ(res.status, 400) << v;
        EXPECT_TRUE(res.body.starts_with("Bad Request: Unsupported protocol version")) << res.body;
    }
    auto listed = post_req(list, sid);
    // The session was opened with 2025-11-25. The header only has to name a revision from the
    // list, not the one that was agreed.
    listed.headers.emplace_back("MCP-Protocol-Version", "2025-06-18");
    EXPECT_EQ(transport.handle(listed).status, 200);

    // IPv6 loopback and localhost with any port are this machine.
    for (const char* h : {"[::1]:8478", "[::1]", "::1", "LOCALHOST", "localhost:1"}) {
        auto r = post_req(ping);
        // Replaces the Host value that post_req puts first.
        r.headers[0].second = h;
        EXPECT_EQ(transport.handle(r).status, 200) << h;
    }

    // Bodies that are not JSON-RPC.
    auto broken = post_req(ping);
    broken.body = "{not json";
    const auto parse = transport.handle(broken);
    EXPECT_EQ(parse.status, 400);
    // Text that cannot be parsed gives -32700. The empty array below is valid JSON but holds no
    // request, so it gives -32600.
    EXPECT_EQ(json::parse(parse.body)["error"]["code"], -32700);
    broken.body = "[]";
    EXPECT_EQ(json::parse(transport.handle(broken).body)["error"]["code"], -32600);
}

// `depth` arrays (or objects under key "a") around `inner`.
std::string nested(std::size_t depth, bool objects, std::string_view inner = "1") {
    std::string out;
    // One object level takes five characters to open and one to close, so 100'000 levels need
    // 600'000 characters. Array levels need only two, and the rest stays unused.
    out.reserve(depth * 6 + inner.size());
    for (std::size_t i = 0; i < depth; ++i)
        out += objects ? "{\"a\":" : "[";
    out += inner;
    out.append(depth, objects ? '}' : ']');
    return out;
}

// The nesting limit has to act during parsing, before a deep value exists in memory. After each
// refusal the same session is asked for the tool list, to show that the server still works.
TEST_F(McpTransport, DeepBodiesAreRefusedWhileReadAndTheServerAnswersOn) {
    const std::string sid = initialize();
    // Even as objects this is about 600 kB, far below the body limit of 4 MiB, so depth and not
    // size causes the refusal.
    constexpr std::size_t kDeep = 100'000;
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    // Bodies are put together as text, so the test never builds such a deep json value itself. The
    // doubled braces are how fmt writes a single one.
    auto in_params = [](std::string_view method, std::string_view params) {
        return fmt::format(R"({{"jsonrpc":"2.0","id":3,"method":"{}","params":{}}})", method,
                           params);
    };
    auto in_arguments = [&](std::string_view args) {
        return in_params("tools/call",
                         fmt::format(R"({{"name":"studio_track_add","arguments":{}}})", args));
    };
    struct Case {
        std::string name, body;
    };
    // The limit holds wherever the nesting sits: at the top, inside a batch after a good ping, in
    // params or in tool arguments. The last two rows come close to it, with 200 and 129 levels
    // against 128 allowed.
    const std::vector<Case> cases = {
        {"arrays", nested(kDeep, false, "")},
        {"objects", nested(kDeep, true)},
        {"batch", "[" + ping + "," + nested(kDeep, false, "") + "]"},
        {"params", in_params("tools/list", nested(kDeep, true))},
        {"arguments", in_arguments(nested(kDeep, true))},
        {"arguments past the limit", in_arguments(nested(200, false))},
        {"one level past the limit", nested(129, false)},
    };
    const auto before = project.seq();
    for (const auto& c : cases) {
        // Taken for its headers only; the body it makes is replaced on the next line.
        auto req = post_req(json(), sid);
        req.body = c.body;
        const auto res = transport.handle(req);
        EXPECT_EQ(res.status, 400) << c.name;
        EXPECT_EQ(res.kind, HttpResponse::Kind::Plain) << c.name;
        const auto answer = json::parse(res.body);
        EXPECT_EQ(answer["error"]["code"], -32700) << c.name;
        EXPECT_EQ(answer["error"]["message"], "Parse error") << c.name;
        // Some of these bodies do carry an id, but the parse stopped before there was a request to
        // take it from, so the answer has null.
        EXPECT_TRUE(answer["id"].is_null()) << c.name;

        const json listed = rpc(sid, "tools/list");
        EXPECT_EQ(listed["result"]["tools"].size(), registry::tool_defs().size()) << c.name;
    }
    // The rows aimed at studio_track_add never reached the tool, so the journal has not moved.
    EXPECT_EQ(project.seq(), before);

    // At the limit the body is read; an array of arrays is no request.
    auto at_limit = post_req(json(), sid);
    at_limit.body = nested(128, false);
    // At 128 levels the code changes from -32700 to -32600, which shows that the parser got
    // through and the request check refused it.
    EXPECT_EQ(json::parse(transport.handle(at_limit).body)["error"]["code"], -32600);

    // Arguments nested deep but within the limit reach the tool, whose
    // schema refuses them; nothing is written.
    clock->advance(10ms);
    // The 100 objects and the inner one make 101 levels, and the request and its params add two
    // more. That is 103, below the limit of 128.
    const json deep_args =
        call(sid, "studio_track_add", json::parse(nested(100, true, R"({"trackId":"t1"})")));
    EXPECT_TRUE(deep_args["result"]["isError"].get<bool>()) << deep_args.dump();
    EXPECT_TRUE(text_of(deep_args).starts_with("[invalid_argument] ")) << text_of(deep_args);
    EXPECT_EQ(project.seq(), before);
}

// A large body is fine as long as it is flat, and the size limit includes its own value.
TEST_F(McpTransport, ShallowBodyOfFourMebibytesIsAnswered) {
    const std::string sid = initialize();
    const std::string head = R"({"jsonrpc":"2.0","id":9,"method":"tools/list","params":{"pad":")";
    const std::string tail = R"("}})";
    auto req = post_req(json(), sid);
    // The filler is 4'194'304 less the lengths of head and tail, so the whole body is exactly at
    // the limit.
    req.body = head + std::string(4 * 1024 * 1024 - head.size() - tail.size(), 'x') + tail;
    // Fails here if the default limit changes, as the filler would then no longer test the edge.
    ASSERT_EQ(req.body.size(), transport.options().body_limit);
    const auto res = transport.handle(req);
    EXPECT_EQ(res.status, 200);
    // The unknown pad member of params is ignored and the full list comes back.
    EXPECT_EQ(only_event(res)["result"]["tools"].size(), registry::tool_defs().size());
}

// Browsers add Origin to requests made by web pages. Only pages served over http from this machine
// may talk to the server, and the check comes before all others.
TEST_F(McpTransport, ForeignBrowserOriginsAreRefusedBeforeTheToken) {
    const std::string sid = initialize();
    const json list = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}};
    struct Case {
        std::string origin;
        int status;  // with the token
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1", 200},
        {"http://127.0.0.1:8478", 200},
        {"http://localhost:3000", 200},
        {"HTTP://LocalHost", 200},
        {"http://[::1]:8478", 200},
        {"http://[::1]", 200},
        {"http://evil.example", 403},
        {"https://evil.example:8478", 403},
        {"http://127.0.0.1.evil.example", 403},
        {"http://localhost.evil.example:8478", 403},
        {"http://localhost:", 403},
        {"http://localhost:123456", 403},
        {"http://localhost:80/path", 403},
        {"http://user@localhost", 403},
        {"https://localhost", 403},
        {"http://[::2]", 403},
        {"null", 403},
        {"", 403},
    };
    for (const auto& c : cases) {
        auto req = post_req(list, sid);
        req.headers.emplace_back("Origin", c.origin);
        const auto res = transport.handle(req);
        EXPECT_EQ(res.status, c.status) << c.origin;
        if (c.status == 403) {
            EXPECT_EQ(res.body, "Forbidden: Origin is not allowed") << c.origin;
            // Refused before the token is looked at, on every path.
            for (const char* target : {"/mcp", "/health", "/other"}) {
                // The request has no token, so 403 instead of 401 proves the order of the checks.
                // Even /health, which needs no token, is closed to a foreign page.
                HttpRequest bare{"GET", target, {{"Host", "127.0.0.1"}, {"Origin", c.origin}}, ""};
                EXPECT_EQ(transport.handle(bare).status, 403) << c.origin << " " << target;
            }
        }
    }
    // A second Origin header that is foreign is refused as well.
    auto twice = post_req(list, sid);
    twice.headers.emplace_back("Origin", "http://localhost");
    // The lower-case name shows that header names are matched without regard to case. The first
    // Origin is allowed, so a check that stopped there would let this request pass.
    twice.headers.emplace_back("origin", "http://evil.example");
    EXPECT_EQ(transport.handle(twice).status, 403);

    // Without Origin nothing changes: no token is still 401, the token still passes.
    HttpRequest no_token{"GET", "/mcp", {{"Host", "127.0.0.1"}}, ""};
    EXPECT_EQ(transport.handle(no_token).status, 401);
    EXPECT_EQ(transport.handle(post_req(list, sid)).status, 200);
}

// A batch is answered in one response with an event per request, and a deleted session is gone for
// every later request.
TEST_F(McpTransport, BatchesAndSessionEnd) {
    const std::string sid = initialize();
    const json batch = json::array({{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}},
                                    {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}},
                                    {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}}});
    const auto r = transport.handle(post_req(batch, sid));
    // Three messages give two events, because the notification gets no reply. The list result is
    // second, so the events keep the order of the requests.
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_NE(r.events[1].find("\"tools\""), std::string::npos);

    HttpRequest del{"DELETE",
                    "/mcp",
                    {{"Host", "localhost"},
                     {"Authorization", fmt::format("Bearer {}", kServerToken)},
                     {"Mcp-Session-Id", sid}},
                    ""};
    // The first DELETE ends the session. The second finds nothing and gets the same 404 as any
    // unknown id.
    EXPECT_EQ(transport.handle(del).status, 200);
    EXPECT_EQ(transport.handle(del).status, 404);
    EXPECT_EQ(transport.handle(post_req(batch, sid)).status, 404);
    EXPECT_EQ(transport.session_count(), 0u);
}

// A session ends after 30 minutes without a request, unless a stream is open on it. The two
// sessions here differ only in what keeps them alive.
TEST_F(McpTransport, IdleSessionsExpireOnTheClock) {
    const std::string idle = initialize();
    const std::string streaming = initialize();
    // Counts calls of the callback given to attach_stream; the last line of the test expects none.
    int ended = 0;
    const auto stream = transport.attach_stream(streaming, [&] { ++ended; });
    ASSERT_TRUE(stream);
    clock->advance(29min);
    // At 29 minutes this request starts the idle time of the first session afresh.
    EXPECT_EQ(rpc(idle, "ping")["result"], json::object());  // a request keeps it
    clock->advance(29min);
    transport.expire_idle();
    // At 58 minutes the first session has been idle for 29, and the second has had no request at
    // all but holds a stream.
    EXPECT_EQ(transport.session_count(), 2u);
    // Now 59 minutes, so the first session has been idle for exactly 30, which is already enough
    // to expire.
    clock->advance(1min);
    transport.expire_idle();
    EXPECT_EQ(transport.session_count(), 1u);  // the open stream keeps the other
    // An expired id is refused even for a ping, which would be answered if no id were sent at all.
    EXPECT_EQ(transport.handle(post_req({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}}, idle))
                  .status,
              404);
    // Needs the value that attach_stream returned. From here on the second session can expire like
    // any other.
    transport.detach_stream(streaming, *stream);
    clock->advance(30min);
    transport.expire_idle();
    EXPECT_EQ(transport.session_count(), 0u);
    // The stream was detached by its owner before the session ended, so there was nobody left to
    // tell.
    EXPECT_EQ(ended, 0);
}

// authorize returns nothing when the caller may pass and the refusal text otherwise. The token
// here has a space on each side, so trimming either value would show up.
TEST(McpAuthorize, ComparesTheWholeValueUntrimmed) {
    const std::string token = " tok ";
    // One space belongs to the scheme and the next is the first character of the token.
    EXPECT_EQ(authorize("/mcp", "Bearer  tok ", token), std::nullopt);
    EXPECT_EQ(authorize("/mcp", "Bearer  tok", token), "bearer token rejected");
    EXPECT_EQ(authorize("/mcp", "Bearer tok", token), "bearer token rejected");
    EXPECT_EQ(authorize("/mcp", "Bearer  tok \t", token), "bearer token rejected");
    EXPECT_EQ(authorize("/mcp", std::nullopt, token), "missing bearer token");
    EXPECT_EQ(authorize("/health", std::nullopt, token), std::nullopt);
    // authorize expects a path without its query. The transport accepts /health?x=1 because it
    // passes on the path alone.
    EXPECT_EQ(authorize("/health?x=1", std::nullopt, token), "missing bearer token");  // path only
}

// The snippet shows at most the first four characters of the token, followed by four dots whatever
// its length.
TEST(McpSnippet, MasksTheToken) {
    EXPECT_EQ(connection_snippet(8478, "vkp_0123456789abcdef"),
              "claude mcp add velkor-studio --transport http --url http://127.0.0.1:8478/mcp "
              "--header \"Authorization: Bearer vkp_\u2022\u2022\u2022\u2022\"");
    // With fewer than four characters there is nothing to cut, and the same four dots follow, so
    // the snippet does not tell how long the token is.
    EXPECT_EQ(connection_snippet(9000, "abc"),
              "claude mcp add velkor-studio --transport http --url http://127.0.0.1:9000/mcp "
              "--header \"Authorization: Bearer abc\u2022\u2022\u2022\u2022\"");
    // Characters, not bytes.
    EXPECT_EQ(
        connection_snippet(1, "\u00e9\u00e9\u00e9\u00e9\u00e9"),
        "claude mcp add velkor-studio --transport http --url http://127.0.0.1:1/mcp "
        "--header \"Authorization: Bearer \u00e9\u00e9\u00e9\u00e9\u2022\u2022\u2022\u2022\"");
}

// The sets are written out so that a tool changing class, or a new one of these classes, fails
// here until someone has decided on it.
TEST(McpEffectClass, PinsTheReadOnlyAndDestructiveSets) {
    std::set<std::string> read_only, destructive;
    for (const auto& def : registry::tool_defs()) {
        if (effect_class(def) == EffectClass::ReadOnly) read_only.insert(def.name);
        if (effect_class(def) == EffectClass::Destructive) destructive.insert(def.name);
        // Destructive tools count as writes too, so the write window applies to them.
        EXPECT_EQ(is_write_tool(def), effect_class(def) != EffectClass::ReadOnly);
    }
    // Read-only means the tools of kind Read, plus this one, which is named by hand.
    std::set<std::string> expected_read = {"studio_audition"};
    for (const auto& def : registry::tool_defs())
        if (def.kind == ToolKind::Read) expected_read.insert(def.name);
    EXPECT_EQ(read_only, expected_read);
    // Named directly, while the others are given as commands and turned into tool names by the
    // registry, so the list follows its naming rule.
    std::set<std::string> expected_destructive = {"studio_purge_takes"};
    for (const char* c :
         {"take.purge", "clip.remove", "track.remove", "export.stems", "export.master",
          "export.region", "publish.track", "export.manifest", "midi.map.export"})
        expected_destructive.insert(registry::tool_name_for(c));
    // Comparing whole sets catches both a tool that is missing and one that is marked destructive
    // without being listed.
    EXPECT_EQ(destructive, expected_destructive);
}

}  // namespace
}  // namespace velkor::agent_surface::mcp
