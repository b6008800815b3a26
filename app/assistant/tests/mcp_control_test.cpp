// The MCP control: the launch flags, the connection line and the token; the
// launch decision, start, stop and health over the real engine's server and
// over the loopback double; the token never in the log.

#include <gtest/gtest.h>

#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include "assistant_test_support.hpp"
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/assistant/studio_mcp_server_model.hpp"
#include "velkor/assistant/studio_mcp_settings.hpp"

namespace velkor::assistant {
namespace {

using namespace testing;
namespace Wire = StudioMCPWire;
using McpKind = StudioMCPState::Kind;

// Puts a program path at index 0, where Qt's own argument list has it, so `args({})` still holds
// one entry and the flags under test start at index 1.
QStringList args(std::initializer_list<const char*> a) {
    QStringList out{"/usr/bin/velkor-studio"};
    for (const char* s : a)
        out << QString::fromUtf8(s);
    return out;
}

// ---- the wire ----

TEST(MCPWire, FlagValue) {
    // An empty string and no value are different results here: `--studio-mcp-port=` gives "",
    // while a flag with nothing usable after it gives nullopt.
    struct Row {
        QStringList arguments;
        std::optional<std::string> value;
    };
    // The spaced form outranks the joined one wherever it stands: `=9001` followed by
    // `--studio-mcp-port 9002` gives 9002. Once the spaced form is found it also settles the
    // answer, so `--studio-mcp-port --verbose` gives no value and the later `=9001` is not used.
    // Of two spaced forms the first wins, and its text comes back untrimmed, as " 9 ".
    const std::vector<Row> rows = {
        {args({"--studio-mcp-port", "9000"}), "9000"},
        {args({"--studio-mcp-port=9001"}), "9001"},
        {args({"--studio-mcp-port="}), ""},
        {args({"--studio-mcp-port=9001", "--studio-mcp-port", "9002"}), "9002"},
        {args({"--studio-mcp-port", "--verbose", "--studio-mcp-port=9001"}), std::nullopt},
        {args({"--studio-mcp-port"}), std::nullopt},
        {args({"--studio-mcp-portx", "9"}), std::nullopt},
        {args({"x", "--studio-mcp-port", " 9 ", "--studio-mcp-port", "10"}), " 9 "},
        {args({}), std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Wire::flagValue("--studio-mcp-port", r.arguments), r.value)
            << r.arguments.join(' ').toStdString();
}

TEST(MCPWire, LaunchPort) {
    struct Row {
        std::optional<std::string> text;
        uint16_t port;
    };
    // Whitespace around the number and a single plus sign are accepted, so " 9000 " and "+9000"
    // both give 9000. Text that is not a whole number from 1 to 65535 falls back to 8478 instead
    // of being clamped: 65535 is kept and 65536 becomes 8478.
    const std::vector<Row> rows = {
        {"0", 8478},          {"70000", 8478}, {"-5", 8478},     {"abc", 8478},  {"", 8478},
        {std::nullopt, 8478}, {"+9000", 9000}, {" 9000 ", 9000}, {"9000", 9000}, {"65535", 65535},
        {"65536", 8478},      {"9000x", 8478}, {"++9000", 8478}, {"+", 8478},    {"1", 1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Wire::launchPort(r.text), r.port) << r.text.value_or("<none>");
    // The token comes from the environment; the port flag alone does nothing.
    EXPECT_EQ(Wire::parseLaunchFlags(args({"--studio-mcp-port", "9000"}), std::nullopt),
              std::nullopt);
    // A token made only of whitespace counts as absent, so no launch flags come back at all. The
    // next check shows that a real token is returned trimmed.
    EXPECT_EQ(Wire::parseLaunchFlags(args({}), std::string(" \n\t ")), std::nullopt);
    EXPECT_EQ(Wire::parseLaunchFlags(args({"--studio-mcp-port=+9000"}), std::string(" tok \n")),
              (Wire::LaunchFlags{"tok", 9000}));
    // The flag is followed by another flag and so has no value. That costs the caller only the
    // port, which becomes 8478; the token still makes this a launch.
    EXPECT_EQ(Wire::parseLaunchFlags(args({"--studio-mcp-port", "--x"}), std::string("tok")),
              (Wire::LaunchFlags{"tok", 8478}));
    // The argument is recognised by its exact name, with or without a value, and also in the
    // joined form. A longer name that merely begins the same way does not count.
    EXPECT_TRUE(Wire::hasPatArgument(args({"--studio-mcp-pat"})));
    EXPECT_TRUE(Wire::hasPatArgument(args({"a", "--studio-mcp-pat=secret"})));
    EXPECT_FALSE(Wire::hasPatArgument(args({"--studio-mcp-patx"})));
}

TEST(MCPWire, ConnectionLineAndHealthURL) {
    EXPECT_EQ(Wire::connectionLine(8478, "vks_ABC"),
              "claude mcp add velkor-studio --transport http --url http://127.0.0.1:8478/mcp "
              "--header \"Authorization: Bearer vks_ABC\"");
    EXPECT_EQ(Wire::healthURL(8480).toString().toStdString(), "http://127.0.0.1:8480/health");
    // The six characters after the prefix turn into four bullets, so the mask does not give away
    // the length of the token.
    EXPECT_EQ(Wire::masked("vks_ABCDEF"), "vks_\u2022\u2022\u2022\u2022");
}

// A token is the four-character prefix plus 52 characters from the alphabet, 56 in all. The length
// is asserted first, which keeps `substr(4)` within the string. A failed ASSERT leaves only this
// helper; the calling test carries on.
void expect_token_form(const std::string& t) {
    ASSERT_EQ(t.size(), 56u) << t;
    EXPECT_TRUE(t.starts_with(Wire::kTokenPrefix)) << t;
    for (char c : t.substr(4))
        ASSERT_NE(Wire::kAlphabet.find(c), std::string_view::npos) << t;
}

TEST(MCPWire, TokensHaveTheirFormAndAreDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 10000; ++i) {
        std::string t = Wire::generatePAT();
        expect_token_form(t);
        seen.insert(std::move(t));
    }
    // The set drops duplicates, so its size equals the number of tokens made only if no two were
    // the same. With 52 characters of five bits each, a repeat among 10000 would point to a broken
    // generator rather than to chance.
    EXPECT_EQ(seen.size(), 10000u);
    // Each byte's low five bits pick the character, in byte order.
    const std::string fixed = Wire::generatePAT([](std::span<uint8_t> b) {
        // A predictable filler makes the mapping checkable. The first bytes are 0xe0, 0x05 and
        // 0x2a, the sum wrapping at 256.
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = uint8_t(i * 37 + 0xe0);
        return true;
    });
    // Byte 0 is 0xe0, whose low five bits are 0, so the first character after the prefix is
    // `kAlphabet[0]`. Byte 1 is 224 + 37 = 261, which wraps to 5 and picks `kAlphabet[5]`; byte 2
    // is 42 and picks index 10. The offset of 4 skips the prefix.
    for (std::size_t i = 0; i < 52; ++i)
        ASSERT_EQ(fixed[4 + i], Wire::kAlphabet[uint8_t(i * 37 + 0xe0) & 0x1f]) << i;
}

// A filler that returns false stands for a random source that failed. The generator must then find
// its bytes elsewhere and still deliver distinct tokens of the full form.
TEST(MCPWire, FallbackGivesTheSameForm) {
    int asked = 0;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string t = Wire::generatePAT([&](std::span<uint8_t>) {
            ++asked;
            return false;
        });
        expect_token_form(t);
        seen.insert(t);
    }
    // One call per token: a failed source is not asked a second time before the fallback is used.
    EXPECT_EQ(asked, 200);
    EXPECT_EQ(seen.size(), 200u);
}

TEST(MCPWire, LaunchTokenLeavesTheEnvironment) {
    ::setenv(Wire::kLaunchTokenVariable, "  vks_from-env \n", 1);
    // Taking the token does two things, checked here and on the next line: it returns the trimmed
    // value and removes the variable from this process's environment.
    EXPECT_EQ(Wire::takeLaunchToken(), std::string("vks_from-env"));
    EXPECT_EQ(std::getenv(Wire::kLaunchTokenVariable), nullptr);
    // No environment is set on this process, so it inherits the test's own. A variable still
    // present there would appear in the output of `env`.
    QProcess env;
    env.start("env", {});
    ASSERT_TRUE(env.waitForFinished(-1));
    const QByteArray out = env.readAllStandardOutput();
    EXPECT_TRUE(out.contains("PATH="));  // the child did list its environment
    EXPECT_FALSE(out.contains(Wire::kLaunchTokenVariable));
    EXPECT_FALSE(out.contains("vks_from-env"));
    // The token can be taken once; a second call finds the variable gone.
    EXPECT_EQ(Wire::takeLaunchToken(), std::nullopt);

    // A process started with the token: its own environment block, which
    // /proc/<pid>/environ shows, no longer holds it once taken.
    QProcess child;
    QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
    childEnv.insert(Wire::kLaunchTokenVariable, " vks_IN-THE-BLOCK ");
    child.setProcessEnvironment(childEnv);
    // Starts this same test binary again. Its `main` handles the argument before GoogleTest is set
    // up, takes the token, and prints it followed by the raw environment block.
    child.start(QCoreApplication::applicationFilePath(), {"--take-mcp-launch-token"});
    ASSERT_TRUE(child.waitForFinished(-1));
    const QByteArray block = child.readAllStandardOutput();
    EXPECT_TRUE(block.startsWith("taken=vks_IN-THE-BLOCK\n")) << block.left(80).toStdString();
    // Proves that the block was really printed. Without this, the count below could be 1 simply
    // because reading the block gave nothing.
    EXPECT_TRUE(block.contains("PATH="));
    // The single occurrence allowed is the one in the `taken=` line. A second one would come from
    // the block, which can keep the starting text of a variable even after `unsetenv` has dropped
    // it from the list `getenv` searches.
    EXPECT_EQ(block.count("vks_IN-THE-BLOCK"), 1) << "the token is still in the environment block";

    ::setenv(Wire::kLaunchTokenVariable, " \t", 1);
    // A value of pure whitespace yields no token, yet the variable is removed all the same.
    EXPECT_EQ(Wire::takeLaunchToken(), std::nullopt);
    EXPECT_EQ(std::getenv(Wire::kLaunchTokenVariable), nullptr);
}

// ---- the model ----

bool port_free(uint16_t port) {
    // The server closes when `s` goes out of scope on return, so the check does not itself keep
    // the port occupied. The answer describes that moment only; another program may take the port
    // afterwards.
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, port);
}

class MCPControl : public AssistantEnv {
  protected:
    void SetUp() override {
        AssistantEnv::SetUp();
        // With these two variables the JACK client library starts no server of its own and looks
        // for one under a name that should not exist, so the engine does not attach to the audio
        // server of the machine running the tests.
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_DEFAULT_SERVER", "velkor-assistant-no-server", 1);
        foundation::install_scheduler(&clock);
        // The sink adds the newline, which lets a test search for a message followed by "\n" and
        // so match it to its very end.
        foundation::install_log_sink([this](const std::string& line) { log += line + "\n"; });
    }
    void TearDown() override {
        for (const auto& t : tokens)
            EXPECT_EQ(log.find(t), std::string::npos) << "a full token reached the log";
        // The order matters. The model goes first because its engine seam reads `real`; then the
        // MCP server is stopped while the engine still exists, and only then is the engine
        // released. The log sink is removed after that, since its lambda captures this fixture and
        // must not be called once the fixture is gone.
        model.reset();
        if (real)
            await_result(real->run([](engine_client::StudioEngineCore& c) {
                // The cast to a reference throws `std::bad_cast` if the core is not the real
                // engine, so a wrong engine shows up at once instead of being skipped.
                dynamic_cast<engine_client::RealStudioEngine&>(c).stopMCP();
                return true;
            }));
        real.reset();
        clock.runDue();
        foundation::install_log_sink({});
        AssistantEnv::TearDown();
    }
    // Opens a real engine on a document in the test's directory, with the engine's log seam
    // silenced so that `log` is left to the app's own lines. If creation fails, the ASSERT leaves
    // only this helper and `real` stays null.
    void makeRealEngine() {
        engine_client::RealStudioEngineSeams seams;
        seams.log = [](const std::string&) {};
        auto made = engine_client::RealStudioEngine::create(
            dir.filePath("Test.vstudio").toStdString(), false, seams);
        ASSERT_TRUE(made) << made.error().description();
        real = std::make_shared<engine_client::AsyncStudioEngine>(std::move(*made));
    }
    void makeModel(bool realEngine = true) {
        StudioMCPServerModel::Seams s;
        s.scheduler = &clock;
        s.manager = &manager;
        if (realEngine) {
            s.engine = [this] { return engine_client::StudioEngineChoice{real, true, {}}; };
        } else {
            auto fallback = std::make_shared<engine_client::AsyncStudioEngine>(
                std::make_unique<engine_client::StudioStandInEngine>());
            s.engine = [fallback] {
                return engine_client::StudioEngineChoice{fallback, false, "no engine"};
            };
        }
        model = std::make_unique<StudioMCPServerModel>(*defaults, item, s);
    }
    // Returns at once if the state is not `starting`, so it helps only after the start under way
    // has entered that state.
    void settle() {
        spin_until([&] { return model->state().kind != McpKind::starting; });
    }
    // Asks the engine itself rather than the model, so the tests can tell a state that merely says
    // running from a server that runs. It dereferences `real` and therefore needs `makeRealEngine`
    // first.
    bool engineServing() {
        return await_result(real->run([](engine_client::StudioEngineCore& c) {
            return dynamic_cast<engine_client::RealStudioEngine&>(c).isMCPRunning();
        }));
    }
    // Registers the token for the log search in `TearDown` and hands it back, so a call can wrap
    // the token where it is used.
    std::string remember(std::string token) {
        tokens.push_back(token);
        return token;
    }
    // The status of an MCP initialize sent with this bearer token.
    int mcpStatus(uint16_t port, const std::string& token) {
        QNetworkRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1/mcp").arg(port)));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        r.setRawHeader("Accept", "application/json, text/event-stream");
        r.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token));
        QNetworkReply* reply = manager.post(
            r, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":)"
               R"("2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
        spin_until([&] { return reply->isFinished(); });
        // When no HTTP answer arrived the attribute is missing and converts to 0. A result other
        // than 401 therefore means that the token was not refused; whether a server is running is
        // checked separately through the state or `engineServing`.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

    // Declared ahead of `real` and `model`, and so destroyed after them, because the model is
    // given this clock's address.
    foundation::VirtualScheduler clock;
    foundation::StudioKeychainItem item{"com.velkor.musicstudio", "studio_mcp_pat", &secrets};
    std::shared_ptr<engine_client::AsyncStudioEngine> real;
    std::unique_ptr<StudioMCPServerModel> model;
    std::string log;
    std::vector<std::string> tokens;
};

// The first model writes the default port into empty settings; a second one must leave a value
// that is already there alone.
TEST_F(MCPControl, SeedsThePortSettingOnce) {
    makeModel(false);
    EXPECT_EQ(defaults->intValue(StudioMCPServerModel::kPortKey), 8478);
    defaults->setValue(StudioMCPServerModel::kPortKey, 9100);
    makeModel(false);
    EXPECT_EQ(defaults->intValue(StudioMCPServerModel::kPortKey), 9100);
    EXPECT_EQ(model->activePort(), 9100);
    // An unusable setting does not disable the server: `activePort` reads the setting afresh and
    // answers 8478 for values outside 1 to 65535.
    for (int bad : {0, -1, 65536}) {
        defaults->setValue(StudioMCPServerModel::kPortKey, bad);
        EXPECT_EQ(model->activePort(), 8478) << bad;
    }
}

// Walks the launch decision through its precedence. A token on the command line stops the launch
// outright, even with a launch token set and the server enabled. Otherwise a launch token starts
// the server whatever the settings say, and without one the enabled setting and the stored token
// must both be present.
TEST_F(MCPControl, LaunchDecision) {
    makeRealEngine();
    const uint16_t free = refused_port();
    // Measured once, before any row starts a server. Rows that must run on 8478 are skipped when
    // something else already holds it.
    const bool defaultFree = port_free(8478);
    // Absence has a meaning in most fields: no `enabled` and an invalid `portSetting` mean that
    // the key is removed from the settings, which is not the same as false or 0, and no
    // `servedToken` means that the engine must not be serving.
    struct Row {
        const char* name;
        QStringList arguments;
        std::optional<std::string> launchToken;
        std::optional<bool> enabled;
        std::optional<std::string> stored;
        QVariant portSetting;
        StudioMCPState state;
        std::optional<std::string> note;
        const char* logLine;  // a line the log must hold, or null
        std::optional<std::string> servedToken;
        bool needsDefaultPort = false;
    };
    const std::string stored = remember("vks_STOREDSTOREDSTORED");
    const std::string launch = remember("vks_LAUNCHLAUNCHLAUNCH");
    const std::string noTokenNote =
        "MCP is enabled but no token exists yet. Generate one in Settings \u25b8 MCP / API.";
    // Several rows keep `refusal.c_str()`, so this string has to outlive the table and stay
    // unchanged.
    const std::string refusal =
        "[ERROR] Studio MCP: --studio-mcp-pat is ignored (a token on the command line is visible "
        "to every process); set VELKOR_STUDIO_MCP_PAT instead.";
    // With a launch token the port comes from the command line, not from the settings. The first
    // row has `free` in the settings and no port flag, and so runs on 8478; the second passes
    // `free` through the flag and runs there. Without a launch token the setting decides, with
    // 8478 replacing 0, -1 and 65536.
    std::vector<Row> rows = {
        {"launch token beats the settings", args({}), "  " + launch + "\n", false, stored,
         QVariant(int(free)), StudioMCPState::running(8478), std::nullopt,
         "[INFO] Studio MCP server listening on 127.0.0.1:8478/mcp", launch, true},
        {"launch token on the port flag", args({"--studio-mcp-port", std::to_string(free).c_str()}),
         launch, std::nullopt, std::nullopt, QVariant(), StudioMCPState::running(free),
         std::nullopt, nullptr, launch},
        {"setting off", args({}), std::nullopt, false, stored, QVariant(int(free)),
         StudioMCPState::off(), std::nullopt, nullptr, std::nullopt},
        {"setting absent", args({}), std::nullopt, std::nullopt, stored, QVariant(int(free)),
         StudioMCPState::off(), std::nullopt, nullptr, std::nullopt},
        {"on without a token", args({}), std::nullopt, true, std::nullopt, QVariant(int(free)),
         StudioMCPState::off(), noTokenNote,
         "[INFO] Studio MCP: enabled but no PAT in the keyring; not starting (fail closed).",
         std::nullopt},
        {"on with a token", args({}), std::nullopt, true, stored, QVariant(int(free)),
         StudioMCPState::running(free), std::nullopt,
         "[INFO] Copy the connection line from Settings \u25b8 MCP / API (the token is not "
         "logged).",
         stored},
        {"port setting 0", args({}), std::nullopt, true, stored, QVariant(0),
         StudioMCPState::running(8478), std::nullopt, nullptr, stored, true},
        {"port setting -1", args({}), std::nullopt, true, stored, QVariant(-1),
         StudioMCPState::running(8478), std::nullopt, nullptr, stored, true},
        {"port setting 65536", args({}), std::nullopt, true, stored, QVariant(65536),
         StudioMCPState::running(8478), std::nullopt, nullptr, stored, true},
        {"token flag alone", args({"--studio-mcp-pat"}), launch, true, stored, QVariant(int(free)),
         StudioMCPState::off(), std::nullopt, refusal.c_str(), std::nullopt},
        {"token flag with a value", args({"--studio-mcp-pat", "vks_ONTHELINE"}), std::nullopt, true,
         stored, QVariant(int(free)), StudioMCPState::off(), std::nullopt, refusal.c_str(),
         std::nullopt},
        {"token flag joined", args({"--studio-mcp-pat=vks_ONTHELINE"}), std::nullopt, true, stored,
         QVariant(int(free)), StudioMCPState::off(), std::nullopt, refusal.c_str(), std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.needsDefaultPort && !defaultFree) continue;  // another program holds 8478
        // Each row is matched against its own messages only, so the lines of the row before have
        // to go.
        log.clear();
        secrets.items.clear();
        item.deleteItem();
        if (r.stored) item.set(*r.stored);
        if (r.enabled)
            defaults->setValue(StudioMCPServerModel::kEnabledKey, *r.enabled);
        else
            defaults->remove(StudioMCPServerModel::kEnabledKey);
        if (r.portSetting.isValid())
            defaults->setValue(StudioMCPServerModel::kPortKey, r.portSetting);
        else
            defaults->remove(StudioMCPServerModel::kPortKey);
        makeModel();
        model->bootstrapAtLaunch(r.arguments, r.launchToken);
        settle();
        EXPECT_EQ(model->state(), r.state) << model->state().text;
        EXPECT_EQ(model->note(), r.note);
        if (r.logLine) EXPECT_NE(log.find(std::string(r.logLine) + "\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("vks_ONTHELINE"), std::string::npos);
        // The engine has to agree with the model: it serves in exactly those rows that name a
        // served token.
        EXPECT_EQ(engineServing(), r.servedToken.has_value());
        if (r.servedToken) {
            EXPECT_NE(mcpStatus(r.state.port, *r.servedToken), 401);
            // Tries the token that lost: `launch` if the stored one is served, `stored` otherwise.
            // The 401 proves that the server checks for this one token and does not let in
            // whatever it is sent.
            EXPECT_EQ(mcpStatus(r.state.port, *r.servedToken == stored ? launch : stored), 401);
        }
        // Neither the settings nor the keychain moved.
        EXPECT_EQ(item.value(), r.stored);
        if (r.enabled)
            EXPECT_EQ(defaults->boolValue(StudioMCPServerModel::kEnabledKey), *r.enabled);
        else
            EXPECT_FALSE(defaults->contains(StudioMCPServerModel::kEnabledKey));
        // The next row gets a new model on the same engine. A server left running would make its
        // start find one already serving, instead of starting with that row's port and token.
        await_result(model->stop());
        EXPECT_FALSE(engineServing());
    }
}

TEST_F(MCPControl, StartsProbesAndStopsTheRealServer) {
    makeRealEngine();
    makeModel();
    const uint16_t port = refused_port();
    const std::string token = remember(Wire::generatePAT());
    // The token is padded on purpose. The later request with the bare token succeeds only if
    // `start` trims before passing it to the engine.
    EXPECT_TRUE(await_result(model->start("  " + token + "\n", port, false)));
    EXPECT_EQ(model->state(), StudioMCPState::running(port));
    EXPECT_TRUE(model->healthPolling());
    // Health stays unknown until the first probe of the polling that `start` began has been
    // answered, so the test waits for that change before comparing.
    spin_until([&] { return model->health().kind != StudioMCPHealth::Kind::unknown; });
    EXPECT_EQ(model->health(), StudioMCPHealth::ok());
    EXPECT_NE(log.find("[INFO] Studio MCP server listening on 127.0.0.1:" + std::to_string(port) +
                       "/mcp \u2014 claude mcp add velkor-studio"),
              std::string::npos)
        << log;
    EXPECT_NE(mcpStatus(port, token), 401);  // sent trimmed
    // Stopping also ends the polling and sets health back to unknown, so an old "ok" does not
    // outlive the server it described.
    await_result(model->stop());
    EXPECT_EQ(model->state(), StudioMCPState::off());
    EXPECT_EQ(model->health(), StudioMCPHealth::unknown());
    EXPECT_FALSE(model->healthPolling());
    EXPECT_FALSE(engineServing());
    EXPECT_NE(log.find("[INFO] Studio MCP server stopped.\n"), std::string::npos);
}

TEST_F(MCPControl, HeldPortFailsWithTheEngineText) {
    makeRealEngine();
    makeModel();
    QTcpServer holder;
    // Port 0 lets the system choose a free port, which `holder` then keeps occupied for the rest
    // of the test.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const uint16_t port = holder.serverPort();
    const std::string token = remember(Wire::generatePAT());
    // What the engine itself says about the port.
    const std::string engineText =
        await_result(real->run([port, token](engine_client::StudioEngineCore& c) {
            auto r = dynamic_cast<engine_client::RealStudioEngine&>(c).startMCP(port, token, true);
            return r ? std::string("started") : r.error().description();
        }));
    // The engine is asked directly first, so the model's message can be compared with the engine's
    // actual wording instead of a copy kept here. If the engine did start, there is no error text
    // to compare and the test ends.
    ASSERT_NE(engineText, "started");
    EXPECT_FALSE(await_result(model->start(token, port, false)));
    EXPECT_EQ(model->state(), StudioMCPState::failed(engineText));
    EXPECT_NE(log.find("[ERROR] Studio MCP: start failed \u2014 " + engineText + "\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(model->healthPolling());
    EXPECT_FALSE(engineServing());
}

TEST_F(MCPControl, AlreadyServing) {
    makeRealEngine();
    makeModel();
    const uint16_t first = refused_port();
    uint16_t second = refused_port();
    // Two calls may return the same port, and the test needs two different ones for a request to
    // move the server.
    while (second == first)
        second = refused_port();
    const std::string token = remember(Wire::generatePAT());
    ASSERT_TRUE(await_result(model->start(token, first, false)));
    // Another start keeps the server where it is and says so.
    EXPECT_TRUE(await_result(model->start(token, second, false)));
    // `start` reports success although it moved nothing: the state keeps the port really served,
    // and the note tells the user how to get to the other one.
    EXPECT_EQ(model->state(), StudioMCPState::running(first));
    EXPECT_EQ(model->note(), "The server is already running on port " + std::to_string(first) +
                                 ". Turn it off and on again to move it to " +
                                 std::to_string(second) + ".");
    EXPECT_TRUE(await_result(model->start(token, first, false)));
    EXPECT_EQ(model->state(), StudioMCPState::running(first));

    // A server this model did not start: the requested port, no note.
    makeModel();
    EXPECT_TRUE(await_result(model->start(token, second, false)));
    EXPECT_EQ(model->state(), StudioMCPState::running(second));
    EXPECT_EQ(model->note(), std::nullopt);
}

// The refusals come in a fixed order. A blank token is turned down before the engine is looked at,
// and a missing stored token likewise. Only a start with a proper token gets as far as finding
// that there is no real engine, which gives `unavailable` rather than `failed`.
TEST_F(MCPControl, RefusalsAndTheFallbackEngine) {
    makeModel(false);
    EXPECT_FALSE(await_result(model->start(" \n\t", 9000, false)));
    EXPECT_EQ(model->state(),
              StudioMCPState::failed("Refusing to start: the personal access token is empty."));
    EXPECT_NE(log.find("[ERROR] Studio MCP: refusing to start with an empty PAT (fail closed).\n"),
              std::string::npos);
    EXPECT_FALSE(await_result(model->startFromSettings()));
    EXPECT_EQ(model->state(),
              StudioMCPState::failed(
                  "Generate a token first \u2014 the server refuses to start without one."));
    EXPECT_FALSE(await_result(model->start(remember(Wire::generatePAT()), 0, false)));
    EXPECT_EQ(model->state(),
              StudioMCPState::unavailable(
                  "The real Studio engine failed to initialize, so there is nothing to serve. "
                  "See the log for the engine error."));
    EXPECT_NE(log.find("[ERROR] Studio MCP: no real engine instance; server not started.\n"),
              std::string::npos);
    // Stopping clears an `unavailable` state too, and logs its line even though no server was
    // running.
    await_result(model->stop());
    EXPECT_EQ(model->state(), StudioMCPState::off());
    EXPECT_NE(log.find("[INFO] Studio MCP server stopped.\n"), std::string::npos);
}

TEST_F(MCPControl, TokenStoreAndConnectionLine) {
    makeModel(false);
    defaults->setValue(StudioMCPServerModel::kPortKey, 8490);
    const std::string none = Wire::connectionLine(8490, "<TOKEN>");
    // Without a token both forms show the same placeholder, so asking for the full line does not
    // create a token as a side effect.
    EXPECT_EQ(model->connectionLine(false), none);
    EXPECT_EQ(model->connectionLine(true), none);
    auto t = model->regeneratePAT();
    ASSERT_TRUE(t);
    remember(*t);
    expect_token_form(*t);
    EXPECT_EQ(model->storedPAT(), t);
    EXPECT_EQ(model->connectionLine(true), Wire::connectionLine(8490, *t));
    EXPECT_EQ(model->connectionLine(false),
              Wire::connectionLine(8490, "vks_\u2022\u2022\u2022\u2022"));
    // Trimming happens on reading: whatever padding the keychain holds, callers see the bare
    // token, and an entry of pure whitespace is treated as no token.
    item.set("  spaced\n");
    EXPECT_EQ(model->storedPAT(), std::string("spaced"));
    item.set(" \n");
    EXPECT_EQ(model->storedPAT(), std::nullopt);
}

// The keychain write has to succeed before a new token takes effect. When it fails, the keychain
// and the running server both stay with the old token, so clients that are already set up keep
// working.
TEST_F(MCPControl, FailedKeychainWriteKeepsTheServedToken) {
    makeRealEngine();
    makeModel();
    const uint16_t port = refused_port();
    defaults->setValue(StudioMCPServerModel::kPortKey, int(port));
    auto old = model->regeneratePAT();
    ASSERT_TRUE(old);
    remember(*old);
    ASSERT_TRUE(await_result(model->startFromSettings()));
    // From here on the keychain double refuses writes, while reads still answer, as the checks on
    // `storedPAT` below need.
    secrets.failWrites = -25293;
    EXPECT_EQ(model->regeneratePAT(), std::nullopt);
    EXPECT_EQ(model->note(), "Could not write the token to the keyring.");
    EXPECT_NE(log.find("[ERROR] Studio MCP: keychain write failed\n"), std::string::npos);
    EXPECT_EQ(model->storedPAT(), old);
    EXPECT_NE(mcpStatus(port, *old), 401);
    // A new start serves what the keychain still holds.
    await_result(model->stop());
    // The restart reads the token again from the keychain, which shows that the rejected one was
    // not kept anywhere for later use.
    ASSERT_TRUE(await_result(model->startFromSettings()));
    EXPECT_NE(mcpStatus(port, *old), 401);
}

// A locked keyring at launch and when the server is switched on: nothing
// waits on it, the read under way is never taken for "no token" (no token is
// generated over the stored one), and the server starts with the stored
// token once the keyring answers.
TEST_F(MCPControl, LockedKeyringIsWaitedForAsynchronouslyAndTheStoredTokenServes) {
    makeRealEngine();
    const uint16_t port = refused_port();
    const std::string stored = remember("vks_STOREDSTOREDSTORED");
    defaults->setValue(StudioMCPServerModel::kPortKey, int(port));
    for (bool atLaunch : {true, false}) {
        SCOPED_TRACE(atLaunch ? "at launch" : "switched on");
        // A separate item instead of the fixture's `item`, and the stored token is placed straight
        // into the double's map, so that no write through the item comes before the held read. The
        // map is keyed by account and then service, the reverse of the constructor's order.
        foundation::StudioKeychainItem unread{item.service(), item.account(), &secrets};
        secrets.items[{item.account(), item.service()}] = stored;
        secrets.holdReads = true;
        const int reads = secrets.reads;
        const int writes = secrets.writes;
        StudioMCPServerModel::Seams s;
        s.scheduler = &clock;
        s.manager = &manager;
        s.engine = [this] { return engine_client::StudioEngineChoice{real, true, {}}; };
        // At launch the setting has to be on already for the server to start. In the other round
        // it begins off, and `setEnabled` is what turns it on.
        defaults->setValue(StudioMCPServerModel::kEnabledKey, atLaunch);
        model = std::make_unique<StudioMCPServerModel>(*defaults, unread, s);
        QFuture<void> enabling;
        if (atLaunch)
            model->bootstrapAtLaunch(args({}), std::nullopt);
        else
            enabling = model->setEnabled(true);
        // Gives work that is already queued several chances to run. A model that gave up on the
        // keyring or started without it would show itself in the checks that follow.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(secrets.reads, reads);
        // A single read is outstanding, and the model neither reports a missing token nor shows
        // the stored one while it waits.
        EXPECT_EQ(secrets.heldReads(), 1u);
        EXPECT_NE(model->state().kind, McpKind::running);
        EXPECT_EQ(model->note(), std::nullopt);
        EXPECT_FALSE(engineServing());
        EXPECT_EQ(model->connectionLine(true).find(stored), std::string::npos);

        secrets.answerHeldReads();
        if (atLaunch)
            settle();
        else
            await_result(enabling);
        EXPECT_EQ(model->state(), StudioMCPState::running(port)) << model->state().text;
        EXPECT_NE(mcpStatus(port, stored), 401);
        // Compared with the count taken before the model existed: an unchanged number of writes
        // shows that the waiting model did not generate a token over the stored one.
        EXPECT_EQ(secrets.writes, writes);
        EXPECT_EQ(secrets.raw(item.account(), item.service()), stored);
        EXPECT_NE(model->connectionLine(true).find(stored), std::string::npos);
        await_result(model->stop());
        // The model goes while `unread`, which it was built from, is still in scope. Holding is
        // switched off afterwards so that later reads are answered directly.
        model.reset();
        secrets.holdReads = false;
    }
}

TEST_F(MCPControl, SetEnabled) {
    makeRealEngine();
    makeModel();
    const uint16_t port = refused_port();
    defaults->setValue(StudioMCPServerModel::kPortKey, int(port));
    // Nothing is stored yet, so switching on has to generate and store a token first and then
    // start with it.
    await_result(model->setEnabled(true));
    EXPECT_TRUE(defaults->boolValue(StudioMCPServerModel::kEnabledKey));
    auto t = model->storedPAT();
    ASSERT_TRUE(t);
    remember(*t);
    EXPECT_EQ(model->state(), StudioMCPState::running(port));
    EXPECT_NE(mcpStatus(port, *t), 401);
    await_result(model->setEnabled(false));
    // Passing true as the fallback makes this a check for a stored false; a missing key would
    // return true and fail.
    EXPECT_FALSE(defaults->boolValue(StudioMCPServerModel::kEnabledKey, true));
    EXPECT_EQ(model->state(), StudioMCPState::off());
    EXPECT_FALSE(engineServing());
    await_result(model->setEnabled(false));  // stops even when nothing runs
    EXPECT_EQ(model->state(), StudioMCPState::off());
    // A keychain that takes no token: the refusal of a start without one.
    item.deleteItem();
    secrets.failWrites = -1;
    await_result(model->setEnabled(true));
    EXPECT_EQ(model->state().kind, McpKind::failed);
    EXPECT_EQ(model->note(), "Could not write the token to the keyring.");
    EXPECT_FALSE(engineServing());
}

TEST_F(MCPControl, HealthFromTheDouble) {
    EndpointDouble endpoint;
    makeModel(false);
    defaults->setValue(StudioMCPServerModel::kPortKey, int(endpoint.port()));
    struct Row {
        Reply reply;
        StudioMCPHealth health;
    };
    // Healthy means status 200 and a trimmed body of exactly "ok"; "OK" in capitals is already
    // unreachable. The other texts are built from the status and, if the trimmed body is not
    // empty, a dash and that body: the empty 503 gives "HTTP 503", and the 404 loses its outer
    // whitespace but keeps the inner tab.
    const std::vector<Row> rows = {
        {status_reply(200, "OK", "ok\n"), StudioMCPHealth::ok()},
        {status_reply(200, "OK", "OK"), StudioMCPHealth::unreachable("HTTP 200 \u2014 OK")},
        {status_reply(503, "Service Unavailable", ""), StudioMCPHealth::unreachable("HTTP 503")},
        {status_reply(404, "Not Found", "  no such\tpath \n"),
         StudioMCPHealth::unreachable("HTTP 404 \u2014 no such\tpath")},
    };
    for (const auto& r : rows) {
        endpoint.script({r.reply});
        await_result(model->probeHealth());
        EXPECT_EQ(model->health(), r.health) << model->health().text;
    }
    const auto sent = endpoint.requests();
    ASSERT_EQ(sent.size(), rows.size());
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].target, "/health");
    // The probe goes out without the token, so a different program listening on that port does not
    // receive it.
    EXPECT_EQ(sent[0].headers.count("authorization"), 0u);

    // A stall: nothing arrives, and after 2 s the probe gives up.
    Reply stalled = status_reply(200, "OK", "ok");
    stalled.held = true;
    endpoint.script({stalled});
    auto probe = model->probeHealth();
    // The request must have arrived before the clock moves. That way the time-out hits a probe
    // that is waiting for its answer, not one still on its way.
    spin_until([&] { return endpoint.requests().size() == rows.size() + 1; });
    EXPECT_FALSE(probe.isFinished());
    // The time-out runs on the virtual clock, so the test does not have to wait for it in real
    // time.
    clock.advance(StudioMCPServerModel::kProbeTimeoutSeconds);
    await_result(probe);
    EXPECT_EQ(model->health(),
              StudioMCPHealth::unreachable("The request timed out (no answer arrived in time)."));
    endpoint.release(1);

    // Nothing listening.
    defaults->setValue(StudioMCPServerModel::kPortKey, int(refused_port()));
    await_result(model->probeHealth());
    EXPECT_EQ(model->health().kind, StudioMCPHealth::Kind::unreachable);
    EXPECT_FALSE(model->health().text.empty());
}

TEST_F(MCPControl, PollStopsWithStop) {
    EndpointDouble endpoint;
    endpoint.set_fallback(status_reply(200, "OK", "ok"));
    makeModel(false);
    defaults->setValue(StudioMCPServerModel::kPortKey, int(endpoint.port()));
    // Polling is started directly, with no server running in this model, because only the timing
    // of the requests matters here.
    model->startHealthPolling(StudioMCPServerModel::kPollSeconds);
    spin_until([&] { return model->health() == StudioMCPHealth::ok(); });
    // Compared with what arrived before, not as exact counts: the network
    // layer may send a request again when the double drops an idle connection.
    const auto first = endpoint.requests().size();
    EXPECT_GE(first, 1u);
    // After 4.9 seconds the next poll is not due yet; the further 0.1 brings the total to 5.0 and
    // releases it.
    clock.advance(4.9);
    QCoreApplication::processEvents();
    EXPECT_EQ(endpoint.requests().size(), first);
    clock.advance(0.1);
    spin_until([&] { return endpoint.requests().size() > first; });
    // Makes sure that a timer is pending when `stop` is called, so that there is something for it
    // to cancel.
    spin_until([&] {
        return clock.pendingTimers() > 0 && model->health().kind == StudioMCPHealth::Kind::ok;
    });
    await_result(model->stop());
    EXPECT_EQ(model->health(), StudioMCPHealth::unknown());
    const auto stopped = endpoint.requests().size();
    // Covers four more poll intervals. A loop that survived the stop would show up as a further
    // request or as health leaving unknown.
    for (int i = 0; i < 4; ++i) {
        clock.advance(StudioMCPServerModel::kPollSeconds);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(endpoint.requests().size(), stopped);
    EXPECT_EQ(model->health(), StudioMCPHealth::unknown());
}

// ---- the settings pane's presenter ----

TEST(MCPPane, StatusFaces) {
    namespace C = StudioMCPColors;
    using S = StudioMCPState;
    using H = StudioMCPHealth;
    const QString offDetail =
        "No token, no server. Enable it above to let an agent drive this session.";
    struct Row {
        S state;
        H health;
        StudioMCPStatusFace face;
    };
    // The headline comes from the state and the symbol from the health. The dot mixes both: a
    // running server is green only when health is ok, and yellow otherwise. A failed probe is red
    // and worded as a problem only while the server is said to be running; in the other states it
    // appears in the secondary colour with just its reason, since no answer is expected there.
    const std::vector<Row> rows = {
        {S::running(8480),
         H::ok(),
         {C::green, "Running on 127.0.0.1:8480/mcp", std::nullopt, "checkmark.seal.fill", C::green,
          "GET /health answered ok \u2014 the server is really listening."}},
        {S::running(8480),
         H::unknown(),
         {C::yellow, "Running on 127.0.0.1:8480/mcp", std::nullopt, "questionmark.circle",
          C::secondary, "Health not checked yet."}},
        {S::running(8481),
         H::unreachable("HTTP 503"),
         {C::yellow, "Running on 127.0.0.1:8481/mcp", std::nullopt, "xmark.seal.fill", C::red,
          "Started, but GET /health did not answer (HTTP 503). Nothing is serving."}},
        {S::starting(),
         H::unknown(),
         {C::yellow, "Starting\u2026", std::nullopt, "questionmark.circle", C::secondary,
          "Health not checked yet."}},
        {S::failed("port taken"),
         H::unreachable("Connection refused"),
         {C::red, "Failed to start", QString("port taken"), "xmark.seal.fill", C::secondary,
          "GET /health: Connection refused"}},
        {S::unavailable("no engine"),
         H::unknown(),
         {C::orange, "Unavailable in this build", QString("no engine"), "questionmark.circle",
          C::secondary, "Health not checked yet."}},
        {S::off(),
         H::unreachable("Connection refused"),
         {C::secondary, "Not running", offDetail, "xmark.seal.fill", C::secondary,
          "GET /health: Connection refused"}},
    };
    for (const auto& r : rows) {
        const auto f = mcp_status_face(r.state, r.health);
        EXPECT_EQ(f.dot, r.face.dot) << r.face.headline.toStdString();
        EXPECT_EQ(f.headline, r.face.headline);
        EXPECT_EQ(f.detail, r.face.detail) << r.face.headline.toStdString();
        EXPECT_EQ(f.healthSymbol, r.face.healthSymbol);
        EXPECT_EQ(f.healthColor, r.face.healthColor) << r.face.healthText.toStdString();
        EXPECT_EQ(f.healthText, r.face.healthText);
    }
}

TEST(MCPPane, PortText) {
    struct Row {
        const char* text;
        std::optional<uint16_t> port;
    };
    // Differs from the launch flag's reading: 0 is a valid result here, also written "-0", and
    // unusable text gives nullopt instead of a default. Spaces and tabs in front are dropped, but
    // a trailing newline is refused. 99999999999 has to be rejected for its range, not wrapped
    // into a smaller number.
    const std::vector<Row> rows = {
        {" 8480 ", 8480},
        {"+8480", 8480},
        {"\t8480", 8480},
        {"0", 0},
        {"-0", 0},
        {"-000", 0},
        {"65535", 65535},
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {"84a0", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"8480\n", std::nullopt},
        {"+-1", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(read_port_text(QString::fromUtf8(r.text)), r.port) << r.text;
}

TEST(MCPPane, ToolCountIsTheManifests) {
    // `mkdtemp` writes the final name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char scratch[] = "/tmp/velkor-mcp-count-XXXXXX";
    ASSERT_TRUE(::mkdtemp(scratch));
    auto client = engine_client::EngineClient::create(std::string(scratch) + "/C.vstudio");
    ASSERT_TRUE(client) << client.error().description();
    const std::string manifest = (*client)->engine.toolsManifest();
    const auto m = nlohmann::json::parse(manifest);
    // The count that the manifest states, the length of its list and the constant used in the
    // pane's texts must agree, so adding or removing a tool means changing `kMCPToolCount` too.
    EXPECT_EQ(m.at("toolCount").get<int>(), kMCPToolCount);
    EXPECT_EQ(int(m.at("tools").size()), kMCPToolCount);
    EXPECT_TRUE(StudioMCPSettingsPresenter::headerLine().contains(
        QStringLiteral("the same %1 tools").arg(kMCPToolCount)));
    EXPECT_TRUE(StudioMCPSettingsPresenter::referenceCaption().contains(
        QStringLiteral("(%1 tools across").arg(kMCPToolCount)));
    // docs/MCP_API.md is what the generator writes from this manifest.
    QFile doc(QStringLiteral(VELKOR_SOURCE_DIR "/docs/MCP_API.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly)) << "docs/MCP_API.md is missing";
    // The comparison is exact, so a change to a tool's name, description or parameters that
    // reaches the generated text also requires the document to be generated again.
    EXPECT_EQ(doc.readAll().toStdString(), mcp_api_document(manifest))
        << "docs/MCP_API.md is stale: run velkor_mcp_api_doc docs/MCP_API.md";
    // Releases the client before its directory is deleted. The arrow reaches through the result to
    // the owning pointer, so this destroys the client and not just the result object.
    client->reset();
    std::filesystem::remove_all(scratch);
}

TEST(MCPPane, ApiDocumentNamesEveryTool) {
    // One tool for each tier and kind, with the cases that shape a table row: a bar in the
    // description, a required and an optional parameter, a catalog command, and a tool that needs
    // confirmation.
    const std::string manifest = R"({"catalogVersion":3,"excludedCommands":[],"toolCount":3,
      "tools":[
       {"name":"a_read","tier":"read","kind":"read","confirmRequired":false,
        "description":"Reads | things","inputSchema":{"type":"object","properties":{}}},
       {"name":"b_do","tier":"perform","kind":"command","catalogCommand":"b.do",
        "confirmRequired":false,"description":"Does","inputSchema":{"type":"object",
        "properties":{"x":{"type":"number"},"y":{"type":"string"}},"required":["y"]}},
       {"name":"c_wipe","tier":"manage","kind":"session","confirmRequired":true,
        "description":"Wipes","inputSchema":{"type":"object","properties":{}}}]})";
    const std::string doc = mcp_api_document(manifest);
    EXPECT_NE(doc.find("serves 3 tools"), std::string::npos) << doc;
    EXPECT_NE(doc.find("## Read (1)"), std::string::npos);
    // The bar in the description comes out as `\|`; left as it was, it would end the Markdown cell
    // and shift the rest of the row.
    EXPECT_NE(doc.find("| `a_read` | read | none | Reads \\| things |"), std::string::npos) << doc;
    // A command names its catalog command beside the kind, and only parameters listed in the
    // schema's `required` array are marked.
    EXPECT_NE(doc.find("| `b_do` | command `b.do` | `x` number, `y` string (required) | Does |"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("| `c_wipe` | session, confirm | none | Wipes |"), std::string::npos) << doc;
}

class MCPPaneTest : public MCPControl {
  protected:
    // The presenter gets a raw pointer to the current model, so this comes after `makeModel`, and
    // a later `makeModel` calls for a new pane. Copied text goes into `clipboard` instead of the
    // desktop's clipboard.
    void makePane() {
        StudioMCPSettingsPresenter::Seams s;
        s.model = model.get();
        s.scheduler = &clock;
        s.copy = [this](const QString& t) { clipboard = t; };
        pane = std::make_unique<StudioMCPSettingsPresenter>(s);
    }
    // Generating, switching and applying a port finish later than the call that starts them; the
    // pane reports busy until then.
    void settlePane() {
        spin_until([&] { return !pane->busy(); });
    }
    std::unique_ptr<StudioMCPSettingsPresenter> pane;
    QString clipboard;
};

TEST_F(MCPPaneTest, TokenBoxAndConnectionLine) {
    makeModel(false);
    defaults->setValue(StudioMCPServerModel::kPortKey, 8490);
    makePane();
    EXPECT_EQ(pane->face().headline, "Not running");
    EXPECT_EQ(pane->tokenText(), "No token yet");
    EXPECT_FALSE(pane->hasToken());
    EXPECT_EQ(pane->connectionLine(),
              QString::fromStdString(Wire::connectionLine(8490, "<TOKEN>")));
    // With no token there is nothing useful to copy, so both buttons leave the clipboard untouched
    // and show no "copied" label.
    pane->copyConnectionLine();
    pane->copyToken();
    EXPECT_TRUE(clipboard.isEmpty());
    EXPECT_EQ(pane->copiedLabel(), std::nullopt);

    pane->generate();
    settlePane();
    auto t = model->storedPAT();
    ASSERT_TRUE(t);
    remember(*t);
    EXPECT_EQ(pane->tokenText(), "vks_\u2022\u2022\u2022\u2022");
    EXPECT_EQ(pane->connectionLine(),
              QString::fromStdString(Wire::connectionLine(8490, "vks_\u2022\u2022\u2022\u2022")));
    pane->copyConnectionLine();  // hidden on screen, whole on the clipboard
    EXPECT_EQ(clipboard, QString::fromStdString(Wire::connectionLine(8490, *t)));
    pane->copyToken();
    EXPECT_EQ(clipboard, QString::fromStdString(*t));
    pane->setRevealToken(true);
    EXPECT_EQ(pane->tokenText(), QString::fromStdString(*t));
    EXPECT_EQ(pane->connectionLine(), QString::fromStdString(Wire::connectionLine(8490, *t)));
    // Hiding the pane also hides the token again, so it is masked the next time the pane is shown.
    pane->disappeared();
    EXPECT_FALSE(pane->revealToken());
    EXPECT_EQ(pane->tokenText(), "vks_\u2022\u2022\u2022\u2022");
}

TEST_F(MCPPaneTest, CopiedLabelTimings) {
    makeModel(false);
    makePane();
    item.set(remember("vks_COPYCOPYCOPY"));
    pane->copyToken();
    // A label clears 2 s after its copy, but only if the label on show is still its own. Token
    // copied at 0 s and line at 1 s: the clear at 2 s finds the other label and leaves it, so it
    // still shows at 2.5 s and goes at 3 s.
    EXPECT_EQ(pane->copiedLabel(), QString("Token copied"));
    clock.advance(1);
    pane->copyConnectionLine();
    EXPECT_EQ(pane->copiedLabel(), QString("Connection line copied"));
    clock.advance(1.5);  // the first copy's clear finds another label
    EXPECT_EQ(pane->copiedLabel(), QString("Connection line copied"));
    clock.advance(0.5);
    EXPECT_EQ(pane->copiedLabel(), std::nullopt);

    // The clear recognises its label by the text. Two equal copies at 0 s and 1 s therefore look
    // the same to it, and the first one's clear at 2 s removes the label of the second.
    pane->copyToken();
    clock.advance(1);
    pane->copyToken();
    clock.advance(1);  // 2 s after the first of two equal copies
    EXPECT_EQ(pane->copiedLabel(), std::nullopt);
}

TEST_F(MCPPaneTest, PortFieldAndApply) {
    makeModel(false);
    makePane();
    defaults->setValue(StudioMCPServerModel::kPortKey, 8478);
    pane->appeared();
    EXPECT_EQ(pane->portText(), "8478");
    EXPECT_FALSE(pane->portChanged());
    // Apply stays off for text that gives no port, and also for text that gives the port already
    // set: " 8478 " is trimmed and equals the setting.
    for (const char* off : {"65536", "-1", "84a0", "", "8478", " 8478 "}) {
        pane->setPortText(off);
        EXPECT_FALSE(pane->portChanged()) << off;
    }
    // 0 reads as a number and differs from 8478, so it counts as a change, but applying it starts
    // no work and puts the saved port back into the field.
    pane->setPortText("0");
    EXPECT_TRUE(pane->portChanged());
    pane->applyPort();
    EXPECT_FALSE(pane->busy());
    EXPECT_EQ(pane->portText(), "8478");
    EXPECT_EQ(defaults->intValue(StudioMCPServerModel::kPortKey), 8478);
    pane->setPortText("84a0");
    pane->applyPort();
    EXPECT_EQ(pane->portText(), "8478");
    for (const char* good : {" 8480 ", "+8480"}) {
        // The round before saved 8480, so without this reset the second text would match the
        // setting and not count as a change.
        defaults->setValue(StudioMCPServerModel::kPortKey, 8478);
        pane->setPortText(good);
        EXPECT_TRUE(pane->portChanged()) << good;
        pane->applyPort();
        settlePane();
        EXPECT_EQ(defaults->intValue(StudioMCPServerModel::kPortKey), 8480) << good;
        EXPECT_EQ(pane->portText(), "8480");
        EXPECT_EQ(model->state(), StudioMCPState::off());  // the switch is off
    }
    pane->disappeared();
}

TEST_F(MCPPaneTest, ApplyAndRotateOnTheRealServer) {
    makeRealEngine();
    makeModel();
    makePane();
    const uint16_t first = refused_port();
    uint16_t second = refused_port();
    while (second == first)
        second = refused_port();
    defaults->setValue(StudioMCPServerModel::kPortKey, int(first));
    // No token exists yet, so switching on also generates one; `storedPAT` can be dereferenced
    // below once the state is known to be running.
    pane->toggleSwitch(true);
    settlePane();
    EXPECT_TRUE(pane->enabledSetting());
    ASSERT_EQ(model->state(), StudioMCPState::running(first));
    const std::string old = remember(*model->storedPAT());
    EXPECT_EQ(pane->portText(), QString::number(first));

    // A bad port text keeps Apply off and the server as it is.
    pane->setPortText("84a0");
    EXPECT_FALSE(pane->portChanged());
    pane->setPortText(QString::number(second));
    // Applying while the server runs moves it at once to the new port, and the old token remains
    // valid there.
    pane->applyPort();
    settlePane();
    EXPECT_EQ(model->state(), StudioMCPState::running(second));
    EXPECT_EQ(pane->face().headline, QStringLiteral("Running on 127.0.0.1:%1/mcp").arg(second));
    EXPECT_EQ(pane->portText(), QString::number(second));
    EXPECT_NE(mcpStatus(second, old), 401);

    // Rotating locks out clients that hold the old token, so the request only opens a question.
    // Answering no closes it and leaves the token as it was.
    pane->requestRotate();
    EXPECT_TRUE(pane->showRotateConfirm());
    pane->answerRotate(false);
    EXPECT_FALSE(pane->showRotateConfirm());
    EXPECT_EQ(model->storedPAT(), old);

    pane->requestRotate();
    pane->answerRotate(true);
    settlePane();
    const std::string fresh = remember(*model->storedPAT());
    EXPECT_NE(fresh, old);
    EXPECT_EQ(model->state(), StudioMCPState::running(second));
    // The running server has switched to the new token on the same port: the old one is refused
    // straight away, without the user turning the server off and on.
    EXPECT_EQ(mcpStatus(second, old), 401);
    EXPECT_NE(mcpStatus(second, fresh), 401);

    // A keychain that refuses the write: the note, and the server keeps the token it holds.
    secrets.failWrites = -1;
    pane->generate();
    settlePane();
    EXPECT_EQ(pane->note(), QString("Could not write the token to the keyring."));
    EXPECT_EQ(model->state(), StudioMCPState::running(second));
    EXPECT_EQ(model->storedPAT(), fresh);
    EXPECT_NE(mcpStatus(second, fresh), 401);

    pane->toggleSwitch(false);
    settlePane();
    EXPECT_EQ(model->state(), StudioMCPState::off());
    EXPECT_FALSE(engineServing());
}

TEST_F(MCPPaneTest, OfficialClientConnectsFromTheCopiedLine) {
    // Without Node the test is skipped, but with Node present a missing client package counts as a
    // failure, so an incomplete set-up is not mistaken for a pass.
    if (QStandardPaths::findExecutable("node").isEmpty())
        GTEST_SKIP() << "node is not installed, so the official MCP client cannot run";
    const QString peer = QStringLiteral(VELKOR_SOURCE_DIR "/engine/agent-surface/tests/mcp_peer");
    ASSERT_TRUE(QFile::exists(peer + "/node_modules/@modelcontextprotocol/sdk/package.json"))
        << "the MCP client is not installed: run `npm ci` in " << peer.toStdString();
    makeRealEngine();
    makeModel();
    makePane();
    defaults->setValue(StudioMCPServerModel::kPortKey, int(refused_port()));
    pane->toggleSwitch(true);
    settlePane();
    ASSERT_EQ(model->state().kind, McpKind::running) << model->state().text;
    remember(*model->storedPAT());
    pane->copyConnectionLine();

    // Only what the copied line says.
    static const QRegularExpression form(
        QStringLiteral("^claude mcp add velkor-studio --transport http --url (\\S+) "
                       "--header \"Authorization: Bearer ([^\"]+)\"$"));
    const auto m = form.match(clipboard);
    // The address and the token are taken from the clipboard text alone, so the client connects
    // only if the line a user would paste is complete and correct.
    ASSERT_TRUE(m.hasMatch()) << clipboard.toStdString();
    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELKOR_MCP_URL", m.captured(1));
    env.insert("VELKOR_MCP_TOKEN", m.captured(2));
    node.setProcessEnvironment(env);
    node.setWorkingDirectory(peer);
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start("node", {"peer.mjs"});
    // This thread runs no event loop while it waits, so the server has to answer without its help.
    ASSERT_TRUE(node.waitForFinished(-1));
    const QByteArray out = node.readAll();
    nlohmann::json report;
    // Standard output and error are merged, so other lines may surround the report. The last line
    // starting with a brace is kept; parsing does not throw, and broken JSON yields a value that
    // is not an object, which the next check reports with the whole output.
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith('{'))
            report = nlohmann::json::parse(line.toStdString(), nullptr, false);
    ASSERT_TRUE(report.is_object()) << out.toStdString();
    EXPECT_EQ(report["serverInfo"]["name"], "velkor-studio");
    EXPECT_EQ(report["toolCount"], kMCPToolCount);
    EXPECT_EQ(report["calledEvery"]["protocolErrors"], nlohmann::json::array())
        << report["calledEvery"];
    EXPECT_EQ(report["errors"], nlohmann::json::array()) << report["errors"];
    EXPECT_TRUE(report["terminated"].get<bool>());
    pane->toggleSwitch(false);
    settlePane();
}

TEST_F(MCPPaneTest, ProbeLoopWhileShown) {
    EndpointDouble endpoint;
    endpoint.set_fallback(status_reply(200, "OK", "ok"));
    makeModel(false);
    defaults->setValue(StudioMCPServerModel::kPortKey, int(endpoint.port()));
    makePane();
    // Counted as at least: the network layer may send a request again when
    // the double drops an idle connection, so exact counts would hang.
    const auto seen = [&] { return endpoint.requests().size(); };
    // The loop sleeps: its one timer is its delay, not a probe's shorter
    // time-out (the virtual clock is advanced only then).
    const auto loopSleeps = [&] {
        // Exactly one timer is pending and it is due later than a probe's time-out could be, so it
        // must be the loop's delay. Advancing the clock during a probe would fire its time-out
        // instead of starting the next round.
        return clock.pendingTimers() == 1 &&
               !clock.hasTimerWithin(StudioMCPServerModel::kProbeTimeoutSeconds);
    };
    pane->appeared();  // the appearance probe and the loop's first
    spin_until([&] { return seen() >= 2 && loopSleeps(); });
    EXPECT_EQ(model->health(), StudioMCPHealth::ok());
    // The count is taken while the loop sleeps, so a later increase comes from the step under test
    // and not from a probe that was already under way.
    auto before = seen();
    clock.advance(StudioMCPSettingsPresenter::kProbeLoopSeconds);
    spin_until([&] { return seen() > before && loopSleeps(); });
    before = seen();
    // A manual check probes at once, without the clock being advanced.
    pane->checkNow();
    spin_until([&] { return seen() > before && loopSleeps(); });
    EXPECT_EQ(model->health(), StudioMCPHealth::ok());
    pane->disappeared();
    // Once the pane is hidden, three further loop intervals must pass without a single new
    // request.
    const auto hidden = seen();
    for (int i = 0; i < 3; ++i) {
        clock.advance(StudioMCPSettingsPresenter::kProbeLoopSeconds);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(seen(), hidden);
}

}  // namespace
}  // namespace velkor::assistant
