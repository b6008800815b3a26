/*
 * Drives the engine object through its public calls: a case opens a project in a fresh temporary
 * directory, passes in JSON text or plain arguments, and compares the reply or the converted
 * error. Most cases run with the default services; others swap in a MIDI pump, MCP or assistant
 * factory before initialization, which takes the services over. What the calls don't show, such as
 * the actor of a journal entry, is read from the host cell through with_host. The engine owns the
 * fakes, so tests watch them through counters, vectors and pointers on their own stack, declared
 * before the engine so that they outlive it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "host_fakes.hpp"
#include "velkor/agent_surface/facade/engine.hpp"
#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/testing/endpoint_double.hpp"

namespace velkor::agent_surface {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A directory for one test, named with a new ULID so that tests running side by side don't share a
// project. Declare it before the engine: locals are destroyed in reverse order, so the engine is
// gone before its files are removed.
class EngineDir {
  public:
    EngineDir() : root_(fs::temp_directory_path() / ("velkor-engine-" + new_ulid())) {
        fs::create_directories(root_);
    }
    ~EngineDir() {
        // The error_code overload reports a failed removal instead of throwing; an exception
        // leaving a destructor would end the whole test run.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path operator/(std::string_view name) const { return root_ / name; }

  private:
    fs::path root_;
};

// Records what the engine starts turns with.
class FakeAssistant final : public Assistant {
  public:
    std::expected<std::uint64_t, std::string> send(const CopilotConfig& c,
                                                   std::string_view text) override {
        // A refusal comes before anything is recorded, so a refused send uses up no turn id.
        if (refusal) return std::unexpected(*refusal);
        configs.push_back(c);
        texts.emplace_back(text);
        // The id is the count after the push: the first turn is 1, turn n has its settings in
        // configs[n - 1], and 0 is never handed out.
        return configs.size();
    }
    std::optional<json> poll(std::uint64_t id) override {
        // Ids have no gaps, so the range 1 to configs.size() is the full set of known turns. After
        // two sends, 2 is known and 9 is not.
        if (id == 0 || id > configs.size()) return std::nullopt;
        return json{{"events", json::array()}, {"state", "running"}, {"turn_id", id}};
    }
    // Tells only whether the id is known. Nothing is removed, so a cancelled turn still polls as
    // running.
    bool cancel(std::uint64_t id) override { return id != 0 && id <= configs.size(); }
    std::expected<void, std::string> reset_history() override {
        if (refusal) return std::unexpected(*refusal);
        return {};
    }

    // While this is set, both send and reset_history fail with its text. A test may set it after
    // the engine has been built.
    std::optional<std::string> refusal;
    std::vector<CopilotConfig> configs;
    std::vector<std::string> texts;
};

// Counts itself in *live from construction to destruction, which shows when the engine drops a
// handle. The counter must outlive the handles.
struct FakeMcp final : McpServerHandle {
    FakeMcp(std::uint16_t port, int* live) : port(port), live(live) { ++*live; }
    ~FakeMcp() override { --*live; }
    // The port is the whole snippet, so the text returned by a start tells which port the factory
    // was given.
    std::string connection_snippet() const override { return fmt::format("port {}", port); }
    std::uint16_t port;
    int* live;
};

// Gives null after recording a non-fatal failure, because ASSERT macros can't be used in a
// function that returns a value. Callers must check the pointer before using it.
std::unique_ptr<VelkorEngine> make_engine(const fs::path& dir,
                                          EngineServices services = default_engine_services()) {
    auto engine = VelkorEngine::initialize(dir.string(), std::move(services));
    EXPECT_TRUE(engine.has_value()) << (engine ? "" : engine.error().text());
    return engine ? std::move(*engine) : nullptr;
}

json snapshot_of(VelkorEngine& e) {
    // Without a known sequence number the full state is asked for. A failed snapshot makes value()
    // throw, which fails the test.
    return json::parse(e.snapshot(std::nullopt).value());
}

TEST(EngineObject, CommandEnvelopeChecks) {
    EngineDir dir;
    auto e = make_engine(dir / "a.vstudio");
    ASSERT_TRUE(e);

    auto no_name = e->command("{}");
    ASSERT_FALSE(no_name);
    EXPECT_EQ(no_name.error(), FfiError(StudioError::invalid_argument("envelope has no name")));
    // A name of the wrong type is treated like a missing one and gives the same message.
    auto name_not_text = e->command(R"({"name": 5})");
    ASSERT_FALSE(name_not_text);
    EXPECT_EQ(name_not_text.error().message(), "envelope has no name");

    auto bad = e->command("{oops");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), StudioErrorKind::InvalidArgument);
    // Only the prefix is fixed; the parser's own detail follows it.
    EXPECT_TRUE(bad.error().message().starts_with("bad envelope json: ")) << bad.error().message();

    // Absent params are an empty object: the command's own check refuses it.
    auto empty = e->command(R"({"name": "track.add"})");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind(), StudioErrorKind::Command);

    // null stays null: the host sees it, not an empty object in its place.
    auto null_params = e->command(R"({"name":"track.add","params":null})");
    ASSERT_FALSE(null_params);
    // Both envelopes are refused, so the differing messages are what proves that null and absent
    // params take different routes.
    EXPECT_NE(null_params.error().message(), empty.error().message()) << null_params.error().text();
    EXPECT_NE(null_params.error().message().find("got null"), std::string::npos);

    auto ok = e->command(R"({"name":"track.add","params":{"trackId":"t1","name":"One"}})");
    ASSERT_TRUE(ok) << ok.error().text();
    const auto reply = json::parse(*ok);
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["seq"], 1);
    // dump() without an indent writes no spaces, and nlohmann::json keeps object keys sorted, so
    // this equality pins the key order of the reply as well.
    EXPECT_EQ(*ok, reply.dump()) << "replies are compact";
    // The refused envelopes above used no sequence numbers; the first accepted command is number
    // 1.
    EXPECT_EQ(e->seq().value(), 1u);
}

// Envelopes and arguments are read by the engine's own reader: nothing may
// follow the document behind a NUL byte, and nesting has a cap.
TEST(EngineObject, EnvelopesAndArgsRefuseNulAndDeepNesting) {
    EngineDir dir;
    auto e = make_engine(dir / "a.vstudio");
    ASSERT_TRUE(e);
    const std::string add = R"({"name":"track.add","params":{"trackId":"t1","name":"One"}})";
    // Builds arrays within arrays: nested(2) is [[]].
    auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    // The envelope and its params object add two levels of their own, so nested(128) makes 130,
    // over the cap. The nested(126) used further down makes exactly 128, which is still read.
    const std::string deep =
        R"({"name":"track.add","params":{"trackId":"t1","name":)" + nested(128) + "}}";
    // The text before the NUL is a complete, valid command. A reader that stopped there would run
    // it and ignore the rest. The NUL sits right after that text, so its zero-based offset equals
    // add.size().
    const std::string nul = std::string(add) + '\0' + R"({"name":"project.new"})";
    struct Case {
        std::string text;
        std::string message;
    };
    for (const Case& c :
         {Case{nul, fmt::format("invalid JSON: NUL byte at offset {}", add.size())},
          Case{add + '\0', fmt::format("invalid JSON: NUL byte at offset {}", add.size())},
          Case{deep, "JSON nesting is deeper than 128 levels"}}) {
        auto got = e->command(c.text);
        ASSERT_FALSE(got) << c.message;
        EXPECT_EQ(got.error().kind(), StudioErrorKind::InvalidArgument);
        EXPECT_EQ(got.error().message(), "bad envelope json: " + c.message);
        // The same text goes in as tool arguments; only the prefix of the message differs, the
        // reader's part is the same.
        auto tool = e->tool("studio_snapshot", c.text);
        ASSERT_FALSE(tool) << c.message;
        EXPECT_EQ(tool.error().message(), "bad args json: " + c.message);
    }
    // Six refused calls, three texts through two entry points, have left the journal where it
    // began.
    EXPECT_EQ(e->seq().value(), 0u);
    // One level less is read (and then refused by the command's own check).
    auto shallower =
        e->command(R"({"name":"track.add","params":{"trackId":"t1","name":)" + nested(126) + "}}");
    ASSERT_FALSE(shallower);
    EXPECT_EQ(shallower.error().kind(), StudioErrorKind::Command) << shallower.error().text();
    ASSERT_TRUE(e->command(add));
    EXPECT_EQ(e->seq().value(), 1u);
}

TEST(EngineObject, UndoRedoAndSave) {
    EngineDir dir;
    auto e = make_engine(dir / "a.vstudio");
    ASSERT_TRUE(e);
    // With nothing to undo the call succeeds and says false; an empty history is not an error.
    EXPECT_EQ(e->undo().value(), false);
    ASSERT_TRUE(e->command(R"({"name":"track.add","params":{"trackId":"t1","name":"One"}})"));
    EXPECT_EQ(snapshot_of(*e)["project"]["tracks"].size(), 1u);
    EXPECT_EQ(e->undo().value(), true);
    EXPECT_EQ(snapshot_of(*e)["project"]["tracks"].size(), 0u);
    EXPECT_EQ(e->redo().value(), true);
    // One step was undone, so the first redo uses it up and the second finds nothing.
    EXPECT_EQ(e->redo().value(), false);
    ASSERT_TRUE(e->save());
    // The project path names a directory, and saving puts project.json inside it.
    EXPECT_TRUE(fs::exists(dir / "a.vstudio" / "project.json"));

    // The caller passes the sequence number it already holds. Nothing was committed since, so the
    // reply is marked as unchanged.
    const auto seq = e->seq().value();
    const auto same = json::parse(e->snapshot(seq).value());
    EXPECT_EQ(same["unchanged"], true);
}

TEST(EngineObject, TransportActions) {
    EngineDir dir;
    auto e = make_engine(dir / "a.vstudio");
    ASSERT_TRUE(e);
    // Actions are matched with case, so "Play" is refused although "play" works below. The refused
    // text is echoed as it came; for the empty one the message ends right after "got ".
    for (const char* action : {"Play", "pause", ""}) {
        auto r = e->transport(action, std::nullopt);
        ASSERT_FALSE(r) << action;
        EXPECT_EQ(r.error(), FfiError(StudioError::invalid_argument(fmt::format(
                                 "transport action must be play|stop|seek, got {}", action))));
    }
    ASSERT_TRUE(e->transport("seek", 1920)) << "seek";
    EXPECT_EQ(snapshot_of(*e)["transport"]["positionTicks"], 1920);
    // A seek without a position goes to 0. The earlier seek to 1920 makes this a real move, not a
    // value left from the start.
    ASSERT_TRUE(e->transport("seek", std::nullopt));
    EXPECT_EQ(snapshot_of(*e)["transport"]["positionTicks"], 0);
    ASSERT_TRUE(e->transport("play", std::nullopt));
    EXPECT_EQ(snapshot_of(*e)["transport"]["playing"], true);
    ASSERT_TRUE(e->transport("stop", std::nullopt));
    EXPECT_EQ(snapshot_of(*e)["transport"]["playing"], false);
}

TEST(EngineObject, InitializeNamesTheProjectAfterThePath) {
    EngineDir dir;
    // The .vstudio ending is dropped from the name, spaces stay, and a path without an ending is
    // used whole.
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {{"Studio.vstudio", "Studio"}, {"My Song.vstudio", "My Song"}, {"plain", "plain"}};
    for (const auto& c : cases) {
        auto e = make_engine(dir / c.path);
        ASSERT_TRUE(e);
        EXPECT_EQ(snapshot_of(*e)["project"]["name"], c.name) << c.path;
    }
    // Opening again finds the same project.
    {
        // The inner scope frees this engine before the directory is opened again. save() is never
        // called, so the sequence number of 1 found afterwards shows that an accepted command
        // outlives the engine without it.
        auto e = make_engine(dir / "plain");
        ASSERT_TRUE(e);
        ASSERT_TRUE(e->command(R"({"name":"track.add","params":{"trackId":"t1","name":"One"}})"));
    }
    auto again = make_engine(dir / "plain");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->seq().value(), 1u);
}

TEST(EngineObject, InitializeFailureIsConverted) {
    EngineDir dir;
    // A regular file now stands where a directory is needed, so the project below it can't be
    // created. The temporary stream closes at the end of the statement.
    std::ofstream(dir / "file") << "x";
    auto e = VelkorEngine::initialize((dir / "file" / "a.vstudio").string());
    ASSERT_FALSE(e);
    EXPECT_NE(e.error().message(), "");
}

TEST(EngineObject, MidiPumpFailureOnlyPrints) {
    EngineDir dir;
    EngineServices services = default_engine_services();
    // Only the pump is replaced; the other services stay at their defaults, so a failure to open
    // could come from nothing else in this setup.
    services.start_midi_pump =
        [](const std::shared_ptr<HostCell>&) -> std::expected<void, StudioError> {
        return std::unexpected(StudioError::io("no thread"));
    };
    ::testing::internal::CaptureStderr();
    auto e = make_engine(dir / "a.vstudio", std::move(services));
    // The capture ends before the assertion below, which may leave the test early and would
    // otherwise keep stderr redirected for later tests.
    const auto err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(e);
    // The whole output is compared, so it must be this single line: the prefix, then the error's
    // text with its code in brackets.
    EXPECT_EQ(err, "MIDI pump unavailable: [io_error] no thread\n");
}

TEST(EngineObject, AuditionDiscardAndLandingAreBuilt) {
    EngineDir dir;
    auto e = make_engine(dir / "a.vstudio");
    ASSERT_TRUE(e);
    // Audition and discard read their arguments without the schema check.
    EXPECT_EQ(e->audition("{}").error(),
              FfiError(StudioError::invalid_argument("regionStartTicks is required")));
    // With nothing to discard the call succeeds and returns an empty list.
    EXPECT_EQ(json::parse(e->discard("{}").value())["kept"], json::array());
    // The landing is built: it reads its arguments.
    EXPECT_EQ(e->open_in_studio("{}").error(),
              FfiError(StudioError::invalid_argument("sourceAudioRef is required")));
    EXPECT_FALSE(e->mcp_running());
}

// The engine object's own assistant, against an endpoint on loopback.
TEST(EngineObject, CopilotMethodsRunTheRealAssistant) {
    EngineDir dir;
    // Declared before the engine, since the assistant's thread may use the endpoint until the
    // engine is freed.
    copilot::testing::EndpointDouble endpoint;
    auto held = copilot::testing::sse({copilot::testing::text_chunk("hello")});
    // The reply is held until release(), which keeps turn 1 running through the checks below. If
    // it could finish on its own, the busy errors would depend on timing.
    held.held = true;
    endpoint.script({held});
    auto e = make_engine(dir / "a.vstudio");
    ASSERT_TRUE(e);

    // A blank message is refused without taking a turn id, as the next send still gets 1.
    EXPECT_EQ(e->copilot_send(" ", endpoint.base_url(), "m", std::nullopt, std::nullopt).error(),
              FfiError(StudioError::invalid_argument("message is empty")));
    EXPECT_TRUE(e->copilot_clear_history());
    EXPECT_EQ(e->copilot_send("hi", endpoint.base_url(), "m", std::nullopt, std::nullopt), 1u);
    // Wait until the request has arrived, so the turn is truly under way. The reply is still held,
    // hence the empty event list in the poll.
    endpoint.wait_requests(1);
    const auto poll = json::parse(e->copilot_poll(1).value());
    EXPECT_EQ(poll, (json{{"events", json::array()}, {"state", "running"}, {"turn_id", 1}}));
    EXPECT_EQ(e->copilot_send("more", endpoint.base_url(), "m", std::nullopt, std::nullopt).error(),
              FfiError(StudioError::invalid_argument("Vantorel is already working on a turn")));
    EXPECT_EQ(e->copilot_clear_history().error(),
              FfiError(StudioError::invalid_argument("cannot clear while a turn is running")));
    EXPECT_EQ(e->copilot_poll(3).error(),
              FfiError(StudioError::invalid_argument("unknown copilot turn id 3")));
    EXPECT_EQ(e->copilot_cancel(42).error(),
              FfiError(StudioError::invalid_argument("unknown copilot turn id 42")));
    EXPECT_TRUE(e->copilot_cancel(1));
    // The next line reaches the cancelled turn; freeing the engine joins its thread.
    endpoint.release();
    e.reset();
    // The blank message and the one sent while a turn was running never reached the endpoint.
    EXPECT_EQ(endpoint.requests().size(), 1u);
}

// Bounce and sample binding reach the host's own handlers.
TEST(EngineObject, BounceAndSampleBindingReachTheHost) {
    EngineDir dir;
    auto e = make_engine(dir / "a.vstudio");
    ASSERT_TRUE(e);
    const std::string out = (dir / "bounce.wav").string();
    auto bounced = e->bounce_master(out);
    ASSERT_TRUE(bounced) << bounced.error().text();
    EXPECT_TRUE(std::filesystem::exists(out));
    // An empty project bounces to 48000 frames of tail. The search runs on the raw reply, so the
    // missing space after the colon counts too.
    EXPECT_NE(bounced->find("\"frames\":48000"), std::string::npos) << *bounced;
    // An empty object lacks what the handler needs; its argument error is enough to show that the
    // call got through.
    auto bound = e->bind_samples("{}");
    ASSERT_FALSE(bound);
    EXPECT_EQ(bound.error().kind(), StudioErrorKind::InvalidArgument) << bound.error().text();
}

TEST(EngineObject, ToolCallsRunAsTheCopilotAgent) {
    EngineDir dir;
    auto e = make_engine(dir / "a.vstudio");
    ASSERT_TRUE(e);
    auto added = e->tool("studio_track_add", R"({"trackId":"t1","name":"One"})");
    ASSERT_TRUE(added) << added.error().text();
    // The lambda returns by value, so the actor is copied while the host is locked and stays valid
    // after the lock is released.
    const auto actor =
        e->host_cell()->with_host([](StudioHost& h) { return h.session.entries().back().actor; });
    EXPECT_EQ(actor.kind, timeline_core::ActorKind::Agent);
    EXPECT_EQ(actor.name, "copilot");

    // The same kind of change through command() is recorded for the user "app": the entry point
    // decides the actor, not the command.
    ASSERT_TRUE(e->command(R"({"name":"track.add","params":{"trackId":"t2","name":"Two"}})"));
    const auto app =
        e->host_cell()->with_host([](StudioHost& h) { return h.session.entries().back().actor; });
    EXPECT_EQ(app.kind, timeline_core::ActorKind::User);
    EXPECT_EQ(app.name, "app");

    EXPECT_EQ(e->tool("no_such_tool", "{}").error(),
              FfiError(StudioError::invalid_argument("unknown tool: no_such_tool")));
    auto bad = e->tool("studio_snapshot", "{nope");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message().starts_with("bad args json: "));
    EXPECT_TRUE(e->tool("studio_snapshot", "{}"));

    // The draft family goes through the same dispatcher; its schema speaks first.
    auto revise = e->revise_dispatch("studio_revise", "{}");
    ASSERT_FALSE(revise);
    EXPECT_EQ(revise.error().kind(), StudioErrorKind::InvalidArgument);
    EXPECT_TRUE(revise.error().message().starts_with("studio_revise")) << revise.error().message();
}

TEST(EngineObject, ToolSummaryAndManifestFollowTheRegistry) {
    EngineDir dir;
    auto e = make_engine(dir / "a.vstudio");
    ASSERT_TRUE(e);
    // The expected values come from the registry itself, so a new tool needs no edit here. The
    // loop compares by index, which makes the order part of the check.
    const auto defs = registry::tool_defs();
    const auto summary = json::parse(e->copilot_tools());
    // The sizes must be asserted, not just expected, because the loop indexes the reply up to
    // defs.size().
    ASSERT_EQ(summary["count"], defs.size());
    ASSERT_EQ(summary["tools"].size(), defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i) {
        EXPECT_EQ(summary["tools"][i]["name"], defs[i].name);
        EXPECT_EQ(summary["tools"][i]["tier"], tool_tier_wire(defs[i].tier));
        // Name and tier are compared above; the size makes a member that is added or dropped fail
        // as well.
        EXPECT_EQ(summary["tools"][i].size(), 3u);
    }
    EXPECT_EQ(e->tools_manifest(), registry::tools_manifest_pretty());
}

TEST(EngineObject, LiveFlags) {
    EngineDir dir;
    auto e = make_engine(dir / "a.vstudio");
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->live_running().value());
    auto log = std::make_shared<testing::Log>();
    // Puts a fake straight into the host in place of started output. Its presence alone makes
    // live_running() true.
    e->host_cell()->with_host(
        [&](StudioHost& h) { h.live = std::make_unique<testing::FakeLive>(log); });
    EXPECT_TRUE(e->live_running().value());
    // The first stop reports that something was running; the second finds nothing and returns
    // false without an error.
    EXPECT_EQ(e->stop_live().value(), true);
    EXPECT_EQ(e->stop_live().value(), false);
    EXPECT_FALSE(e->live_running().value());

    ASSERT_TRUE(e->set_audible_output(true));
    EXPECT_TRUE(e->host_cell()->with_host([](StudioHost& h) { return h.audible; }));
}

TEST(EngineObject, PoisonedHostLockRefusesHostMethodsOnly) {
    EngineDir dir;
    auto services = default_engine_services();
    int live_servers = 0;
    services.mcp_start =
        [&](const std::shared_ptr<HostCell>&, std::uint16_t port, bool,
            std::string) -> std::expected<std::unique_ptr<McpServerHandle>, StudioError> {
        return std::make_unique<FakeMcp>(port, &live_servers);
    };
    auto e = make_engine(dir / "a.vstudio", services);
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->mcp_start(0, "t", true));

    // An exception that leaves with_host still reaches the caller, but marks the cell as poisoned,
    // since the host may have been left half changed.
    EXPECT_THROW(
        e->host_cell()->with_host([](StudioHost&) -> int { throw std::runtime_error("boom"); }),
        std::runtime_error);
    EXPECT_TRUE(e->host_cell()->poisoned());

    const auto poisoned = FfiError(StudioError::unsupported("engine lock poisoned"));
    EXPECT_EQ(e->seq().error(), poisoned);
    EXPECT_EQ(e->snapshot(std::nullopt).error(), poisoned);
    EXPECT_EQ(e->undo().error(), poisoned);
    EXPECT_EQ(e->live_running().error(), poisoned);
    // The envelope is valid and would be accepted on a healthy host, so the refusal can come only
    // from the lock.
    EXPECT_EQ(e->command(R"({"name":"track.add","params":{"trackId":"t1","name":"One"}})").error(),
              poisoned);
    EXPECT_EQ(e->transport("play", std::nullopt).error(), poisoned);
    // Never cleared.
    EXPECT_EQ(e->seq().error(), poisoned);

    // The MCP slot and the tool list don't depend on the host lock, so a running server can still
    // be seen and stopped after the host is lost.
    EXPECT_TRUE(e->mcp_running());
    EXPECT_EQ(json::parse(e->copilot_tools())["count"], registry::tool_defs().size());
    e->mcp_stop();
    EXPECT_FALSE(e->mcp_running());
    EXPECT_EQ(live_servers, 0);
}

TEST(EngineObject, McpSlot) {
    EngineDir dir;
    auto services = default_engine_services();
    int live_servers = 0;
    std::vector<std::uint16_t> ports;
    services.mcp_start =
        [&](const std::shared_ptr<HostCell>& host, std::uint16_t port, bool enabled,
            std::string token) -> std::expected<std::unique_ptr<McpServerHandle>, StudioError> {
        // Refuses before the port is recorded or a handle is made, so port 9001 is missing from
        // the list checked at the end.
        if (!enabled || token.empty()) return std::unexpected(StudioError::unsupported("disabled"));
        EXPECT_TRUE(host);
        ports.push_back(port);
        return std::make_unique<FakeMcp>(port, &live_servers);
    };
    auto e = make_engine(dir / "a.vstudio", services);
    ASSERT_TRUE(e);
    // Port 0 asks for the default, and the factory is given 8478 in its place.
    EXPECT_EQ(e->mcp_start(0, "t", true).value(), "port 8478");
    EXPECT_EQ(e->mcp_start(9000, "t", true).value(), "port 9000");
    EXPECT_EQ(live_servers, 1) << "the replaced server was shut down";
    EXPECT_EQ(e->mcp_start(9001, "t", false).error().message(), "disabled");
    EXPECT_TRUE(e->mcp_running()) << "a refused start leaves the running server";
    e->mcp_stop();
    EXPECT_FALSE(e->mcp_running());
    EXPECT_EQ(live_servers, 0);
    EXPECT_EQ(ports, (std::vector<std::uint16_t>{8478, 9000}));

    ASSERT_TRUE(e->mcp_start(0, "t", true));
    e.reset();
    EXPECT_EQ(live_servers, 0) << "the last release stops the server";
}

TEST(EngineObject, CopilotSendNormalisesKeyAndPrompt) {
    EngineDir dir;
    auto services = default_engine_services();
    // Points into the assistant that the engine owns, so it may be used only while the engine
    // lives.
    FakeAssistant* fake = nullptr;
    services.make_assistant = [&](const std::shared_ptr<HostCell>&) -> std::unique_ptr<Assistant> {
        auto a = std::make_unique<FakeAssistant>();
        fake = a.get();
        return a;
    };
    auto e = make_engine(dir / "a.vstudio", services);
    ASSERT_TRUE(e);
    // The factory has already run at this point: the assistant is made during initialization, not
    // at the first send.
    ASSERT_TRUE(fake);

    // An empty key and a prompt of nothing but whitespace both become "no value". In the second
    // send the key passes unchanged and "  be brief " is trimmed to "be brief".
    EXPECT_EQ(e->copilot_send("hi", "http://x", "m", std::string(), std::string("  \t\n ")).value(),
              1u);
    EXPECT_EQ(e->copilot_send("hi", "http://x", "m", std::string("k"), std::string("  be brief "))
                  .value(),
              2u);
    ASSERT_EQ(fake->configs.size(), 2u);
    EXPECT_EQ(fake->configs[0].api_key, std::nullopt);
    EXPECT_EQ(fake->configs[0].system_prompt_override, std::nullopt);
    EXPECT_EQ(fake->configs[1].api_key, "k");
    EXPECT_EQ(fake->configs[1].system_prompt_override, "be brief");
    EXPECT_EQ(fake->configs[1].endpoint, "http://x");
    EXPECT_EQ(fake->configs[1].model, "m");

    EXPECT_EQ(json::parse(e->copilot_poll(2).value())["turn_id"], 2);
    EXPECT_TRUE(e->copilot_cancel(1));
    EXPECT_EQ(e->copilot_cancel(9).error().message(), "unknown copilot turn id 9");

    // From here on the fake refuses. The engine must carry this text unchanged into an
    // invalid-argument error, for sending and for clearing alike.
    fake->refusal = "a turn is already running";
    EXPECT_EQ(e->copilot_send("hi", "e", "m", std::nullopt, std::nullopt).error(),
              FfiError(StudioError::invalid_argument("a turn is already running")));
    EXPECT_EQ(e->copilot_clear_history().error(),
              FfiError(StudioError::invalid_argument("a turn is already running")));
}

TEST(EngineObject, ErrorsKeepTheirMessage) {
    EngineDir dir;
    auto e = make_engine(dir / "a.vstudio");
    ASSERT_TRUE(e);
    auto r = e->command(R"({"name":"track.remove","params":{"trackId":"nope"}})");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), StudioErrorKind::Command);
    // The kind is the broad class, while the code names the exact cause; callers can branch on
    // either without reading the message.
    EXPECT_EQ(r.error().code(), "unknown_track");
    EXPECT_EQ(r.error().message(), "unknown track: nope");

    auto tiles = e->tiles("missing", 0, 0, 16);
    ASSERT_FALSE(tiles);
    EXPECT_EQ(tiles.error().code(), "unknown_clip");
    // These three answer without an error even though no live output was started.
    EXPECT_TRUE(e->meters());
    EXPECT_TRUE(e->engine_stats());
    EXPECT_TRUE(e->open_recovery());
}

}  // namespace
}  // namespace velkor::agent_surface
