// The page's checks against the back end, over the real bridge and the
// recording double: outcome lines, busy flags, the restart's environment and
// timing on the virtual clock, and what a failing check leaves alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include "page_rig.hpp"

namespace ai_settings_page_test {
namespace {

// Three available names, which the result line reports as "3 provider(s)".
const std::string kProviders =
    R"(on list_llm_providers result {"available":["mlx_local","openrouter","ollama"],"current":"mlx_local"})";
const std::string kNotRunning = "Python backend is not running.";
const std::string kBoom = R"({"code":-32000,"message":"boom"})";
// How the page words the error above: the code in brackets, then the message.
const std::string kBoomText = "Server error (-32000): boom";

using velkor::settings::ai::isSuccessText;

std::string s(const QString& q) {
    return q.toStdString();
}

// ---- keys

struct KeyCase {
    const char* primary;
    const char* primaryKey;
    const char* fallback;  // "" for none
    const char* fallbackKey;
    bool expected;
};

// Each cloud provider in use needs its own key, whether primary or fallback, while local ones need
// none. So openrouter without a key fails even with ollama behind it, and ollama fails once
// anthropic without a key is its fallback.
TEST(PageKeys, TestConnectionNeedsTheKeysOfTheCloudProvidersInUse) {
    const KeyCase cases[] = {
        {"openrouter", "", "", "", false},
        {"openrouter", "", "ollama", "", false},
        {"openrouter", "sk", "", "", true},
        {"ollama", "", "anthropic", "", false},
        {"ollama", "", "anthropic", "ak", true},
        {"mlx_local", "", "", "", true},
        {"mlx_local", "", "lm_studio", "", true},
        {"openai_v1", "", "gemini", "", false},
        {"anthropic", "ak", "deepseek", "dk", true},
    };
    // One rig serves all rows, so every row sets all four values and inherits nothing from the row
    // before.
    PageRig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.primary) + " / " + c.fallback);
        // The optional is dereferenced unchecked: a row's provider must be a known raw value.
        rig.settings->setPrimaryProvider(*velkor::ai_settings::fromRawValue<LLMProvider>(c.primary));
        rig.settings->setPrimaryAPIKey(c.primaryKey);
        rig.settings->setFallbackProviderRaw(c.fallback);
        rig.settings->setFallbackAPIKey(c.fallbackKey);
        EXPECT_EQ(rig.page->hasRequiredKeys(), c.expected);
        EXPECT_EQ(rig.page->canTestConnection(), c.expected);
    }
}

TEST(PageKeys, TypingTheMissingKeyEnablesTheTestWithoutSaving) {
    PageRig rig;
    rig.settings->setPrimaryProvider(LLMProvider::openrouter);
    rig.settings->setPrimaryAPIKey("");
    rig.settings->setFallbackProvider(std::nullopt);
    ASSERT_FALSE(rig.page->canTestConnection());
    const QByteArray before = rig.store.iniBytes();
    // Attached after the setup, so it counts only the change that the typing causes.
    QSignalSpy changed(rig.page.get(), &LLMSettingsPresenter::canTestConnectionChanged);
    rig.settings->setPrimaryAPIKey("sk-typed");
    EXPECT_TRUE(rig.page->canTestConnection());
    EXPECT_EQ(changed.count(), 1);
    // The same text again is no change.
    rig.settings->setPrimaryAPIKey("sk-typed");
    EXPECT_EQ(changed.count(), 1);
    // The typed key lives in memory only: neither the settings file nor the secret store has it
    // yet.
    EXPECT_EQ(rig.store.iniBytes(), before);
    EXPECT_EQ(rig.store.secretOf("openrouter_key"), std::nullopt);
}

// ---- connection test

struct ConnectionCase {
    const char* name;
    std::string scenario;
    // False leaves the back end unstarted, so the scripted reply is never asked for.
    bool connected;
    std::string expected;
};

TEST(PageConnection, EachReplyLeavesItsLine) {
    const ConnectionCase cases[] = {
        {"providers", kProviders, true,
         "✓ Connected! Using mlx_local with 3 provider(s) available"},
        {"error", "on list_llm_providers error " + kBoom, true,
         "✗ Connection failed: " + kBoomText + ". Try saving and restarting the backend first."},
        {"no current", R"(on list_llm_providers result {"available":["a"]})", true,
         "✗ Connection failed: Invalid response from backend. Try saving and restarting the "
         "backend first."},
        {"stopped", kProviders, false,
         "✗ Connection failed: Python backend is not running. Try saving and restarting the "
         "backend first."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig(c.scenario);
        if (c.connected) rig.connect();
        // An older line is planted so that the check for no result right after the start means
        // something.
        rig.page->setTestResult(QString("older line"));
        const QByteArray before = rig.store.iniBytes();
        const auto envBefore = rig.settings->getEnvironmentVariables();
        QSignalSpy busy(rig.page.get(), &LLMSettingsPresenter::testingConnectionChanged);

        rig.page->testConnection();
        // Read before the event loop runs again: the flag, the cleared line and the label are set
        // within the call itself. This holds with the back end stopped too, as the failure arrives
        // later.
        EXPECT_TRUE(rig.page->testingConnection());
        EXPECT_FALSE(rig.page->hasTestResult());
        EXPECT_FALSE(rig.page->canTestConnection());
        EXPECT_EQ(s(rig.page->testConnectionLabel()), "Testing...");
        ASSERT_TRUE(wait_until([&] { return rig.page->hasTestResult(); }));
        EXPECT_FALSE(rig.page->testingConnection());
        EXPECT_EQ(s(rig.page->testResult()), c.expected);
        // rfind with position 0 looks only at the start of the string, so this asks whether the
        // line begins with the tick.
        EXPECT_EQ(rig.page->testResultIsSuccess(), c.expected.rfind("✓", 0) == 0);
        EXPECT_EQ(s(rig.page->testConnectionLabel()), "Test Connection");
        EXPECT_TRUE(rig.page->canTestConnection());
        // Once up and once down.
        EXPECT_EQ(busy.count(), 2);
        // A check changes no setting.
        EXPECT_EQ(rig.store.iniBytes(), before);
        EXPECT_EQ(rig.settings->getEnvironmentVariables(), envBefore);
        if (c.connected) {
            const auto m = rig.methods();
            // Exactly one request per press. The stopped row is left out because no back end ran.
            EXPECT_EQ(std::count(m.begin(), m.end(), "list_llm_providers"), 1);
        }
    }
}

// ---- system information

TEST(PageSystemInfo, TheRowShowsMemoryDiskAndProcessor) {
    // Low means under 10, decided on the number and not on the rounded text: 9.96 is shown as
    // "10.0GB" and is still low, while 10.0 itself is not.
    struct Case {
        double disk;
        std::string diskText;
        bool low;
    } const cases[] = {
        {9.96, "10.0GB Free", true},
        {10.0, "10.0GB Free", false},
        {9.94, "9.9GB Free", true},
        {250, "250.0GB Free", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.diskText);
        // std::to_string writes six decimals, so 9.96 is sent as 9.960000.
        PageRig rig(R"(on get_system_info result {"total_ram_gb":16.0,"available_disk_gb":)" +
                    std::to_string(c.disk) +
                    R"(,"cpu_architecture":"x86_64","macos_version":"Debian 12"})");
        rig.connect();
        QSignalSpy changed(rig.page.get(), &LLMSettingsPresenter::systemInfoChanged);
        rig.page->fetchSystemInfo();
        ASSERT_TRUE(wait_until([&] { return rig.page->hasSystemInfo(); }));
        EXPECT_EQ(s(rig.page->memoryText()), "16.0GB RAM");
        EXPECT_EQ(s(rig.page->diskText()), c.diskText);
        EXPECT_EQ(rig.page->diskLow(), c.low);
        EXPECT_EQ(s(rig.page->architectureText()), "x86_64");
        EXPECT_EQ(changed.count(), 1);
    }
}

TEST(PageSystemInfo, AFailureIsOnlyLoggedAndKeepsTheRowHidden) {
    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        LogCapture log;
        PageRig rig("on get_system_info error " + kBoom);
        if (connected) rig.connect();
        rig.page->fetchSystemInfo();
        const std::string line =
            "[LLMSettings] Failed to fetch system info: " + (connected ? kBoomText : kNotRunning);
        // The page shows nothing on failure, so the log line is the only sign that the fetch has
        // ended.
        ASSERT_TRUE(wait_until([&] { return log.count(line) == 1; }));
        EXPECT_FALSE(rig.page->hasSystemInfo());
        EXPECT_EQ(s(rig.page->memoryText()), "");
        EXPECT_FALSE(rig.page->hasTestResult());
    }
}

// ---- the generation engine

struct EngineCase {
    const char* name;
    // The part of the scripted rule that follows the method name.
    std::string rule;
    std::string expected;
    // Whether the engine must read as installed once the run is over.
    bool installedAfter;
};

TEST(PageEngine, TheTestWritesItsLineAndTheStatus) {
    const EngineCase cases[] = {
        {"valid with path", R"(result {"valid":true,"path":"/opt/ace"})",
         "✓ ACE-Step is working at: /opt/ace", true},
        {"valid without path", R"(result {"valid":true})",
         "✓ ACE-Step is working at: configured path", true},
        {"invalid with message", R"(result {"valid":false,"message":"no weights"})",
         "✗ ACE-Step test failed: no weights", false},
        {"invalid without message", R"(result {"valid":false})",
         "✗ ACE-Step test failed: Unknown error", false},
        // A failed call leaves the status as it was (installed, from the path).
        {"error", "error " + kBoom, "✗ Test failed: " + kBoomText, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig("on validate_ace_step " + c.rule);
        rig.connect();
        rig.settings->setAceStepPath("/opt/ace");
        // Sets the status to installed from the path alone, before any reply. The invalid rows
        // then have to turn it off, and the error row has to leave it on.
        rig.page->engine()->checkAceStepStatus();
        ASSERT_TRUE(rig.page->engine()->aceStepInstalled());
        rig.page->engine()->setAceStepStatusMessage(QString("older"));
        const QByteArray before = rig.store.iniBytes();

        rig.page->engine()->testAceStep();
        EXPECT_TRUE(rig.page->engine()->testingAceStep());
        // The older message is cleared as soon as the test starts.
        EXPECT_FALSE(rig.page->engine()->aceStepStatusMessageValue().has_value());
        ASSERT_TRUE(wait_until([&] { return !rig.page->engine()->testingAceStep(); }));
        EXPECT_EQ(s(rig.page->engine()->aceStepStatusMessage()), c.expected);
        EXPECT_EQ(rig.page->engine()->aceStepInstalled(), c.installedAfter);
        EXPECT_EQ(s(rig.page->engine()->aceStepVersion()), "");
        EXPECT_EQ(rig.store.iniBytes(), before);
    }
}

TEST(PageEngine, TheInstallWritesItsLineAndFindsTheEngineAfterASuccess) {
    const EngineCase cases[] = {
        {"installed", R"(result {"status":"installed","path":"/x"})",
         "✓ ACE-Step installed successfully!", true},
        {"already installed", R"(result {"status":"already_installed"})",
         "✓ ACE-Step already_installed successfully!", true},
        {"failed with message", R"(result {"status":"failed","message":"disk full"})",
         "✗ Installation failed: disk full", false},
        {"failed without message", R"(result {"status":"failed"})",
         "✗ Installation failed: Unknown installation status", false},
        {"error", "error " + kBoom, "✗ Installation failed: " + kBoomText, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig("on install_ace_step " + c.rule);
        const QString engine = rig.store.home.filePath("ACE-Step-1.5");
        // The engine's folder exists in every row, the failing ones included. An unchanged path
        // after a failure therefore shows that detection was not run, not that it found nothing.
        ASSERT_TRUE(QDir().mkpath(engine + "/checkpoints"));
        rig.connect();
        rig.settings->setPrimaryProvider(LLMProvider::openrouter);
        rig.settings->save();
        const QByteArray before = rig.store.iniBytes();

        rig.page->engine()->installAceStep();
        EXPECT_TRUE(rig.page->engine()->installingAceStep());
        EXPECT_EQ(s(rig.page->engine()->aceStepStatusMessage()), "Installing ACE-Step...");
        // The progress line must not be taken for a success while the install is still running.
        EXPECT_FALSE(isSuccessText(rig.page->engine()->aceStepStatusMessage()));
        ASSERT_TRUE(wait_until([&] { return !rig.page->engine()->installingAceStep(); }));
        EXPECT_EQ(s(rig.page->engine()->aceStepStatusMessage()), c.expected);
        EXPECT_EQ(rig.page->engine()->aceStepInstalled(), c.installedAfter);
        if (c.installedAfter) {
            // The detection ran: the store holds the engine found in the home folder.
            EXPECT_EQ(rig.settings->aceStepPath(), engine);
        } else {
            EXPECT_EQ(rig.settings->aceStepPath(), "");
            // A failed install leaves the settings file byte for byte as it was.
            EXPECT_EQ(rig.store.iniBytes(), before);
        }
    }
}

TEST(PageEngine, TheRemoteServerTestSendsTheAddressAsTyped) {
    const EngineCase cases[] = {
        {"reachable", R"(result {"success":true,"message":"ok"})", "✓ Remote server is reachable",
         true},
        {"unreachable", R"(result {"success":false,"message":""})", "✗ Connection failed: ",
         false},
        {"error", "error " + kBoom, "✗ Connection failed: " + kBoomText, false},
    };
    for (const auto& c : cases) {
        // An empty address is sent as well: the page does not stop it or put another in its place.
        for (const char* url : {"", "http://gpu.local:8000"}) {
            SCOPED_TRACE(std::string(c.name) + " " + url);
            PageRig rig("on test_remote_ace_step " + c.rule);
            rig.connect();
            rig.settings->setAceStepServerURL(url);
            const QByteArray before = rig.store.iniBytes();
            rig.page->engine()->testRemoteServer();
            EXPECT_TRUE(rig.page->engine()->testingRemoteServer());
            ASSERT_TRUE(wait_until([&] { return !rig.page->engine()->testingRemoteServer(); }));
            EXPECT_EQ(s(rig.page->engine()->remoteServerTestResult()), c.expected);
            // The last line the double read is the request just made; it must hold the address
            // unaltered.
            const auto input = rig.fake.input();
            ASSERT_FALSE(input.empty());
            EXPECT_NE(input.back().find(std::string(R"("server_url":")") + url + "\""),
                      std::string::npos)
                << input.back();
            EXPECT_EQ(rig.store.iniBytes(), before);
        }
    }
}

// The rig is never connected here, so each call has to fail by itself and still lower its flag.
TEST(PageEngine, WithTheBackEndDownEveryCheckSaysSoAndChangesNothing) {
    PageRig rig;
    rig.settings->setAceStepPath("/opt/ace");
    rig.settings->setAceStepServerURL("http://gpu.local:8000");
    rig.settings->save();
    rig.page->engine()->checkAceStepStatus();
    // Taken after the save, so that later differences can only come from the checks.
    const QByteArray before = rig.store.iniBytes();
    const auto envBefore = rig.settings->getEnvironmentVariables();

    rig.page->engine()->testAceStep();
    ASSERT_TRUE(wait_until([&] { return !rig.page->engine()->testingAceStep(); }));
    EXPECT_EQ(s(rig.page->engine()->aceStepStatusMessage()), "✗ Test failed: " + kNotRunning);
    // Installed was derived from the path above, and a test that could not run must not take it
    // back.
    EXPECT_TRUE(rig.page->engine()->aceStepInstalled());
    rig.page->engine()->installAceStep();
    ASSERT_TRUE(wait_until([&] { return !rig.page->engine()->installingAceStep(); }));
    EXPECT_EQ(s(rig.page->engine()->aceStepStatusMessage()), "✗ Installation failed: " + kNotRunning);
    rig.page->engine()->testRemoteServer();
    ASSERT_TRUE(wait_until([&] { return !rig.page->engine()->testingRemoteServer(); }));
    EXPECT_EQ(s(rig.page->engine()->remoteServerTestResult()), "✗ Connection failed: " + kNotRunning);

    EXPECT_EQ(rig.store.iniBytes(), before);
    EXPECT_EQ(rig.settings->getEnvironmentVariables(), envBefore);
    // No check may start the back end on its own.
    EXPECT_EQ(rig.fake.rpcRuns(), 0);
}

TEST(PageEngine, OverlappingRunsEachWriteTheirOwnLine) {
    // The hold rules keep the replies back until rig.release(), so that all four runs overlap.
    PageRig rig(R"(on validate_ace_step result {"valid":true,"path":"/opt/ace"}
on validate_ace_step hold
on install_ace_step result {"status":"failed","message":"disk full"}
on install_ace_step hold
on test_remote_ace_step result {"success":true,"message":""}
on test_remote_ace_step hold
)");
    rig.connect();
    std::vector<std::string> lines;
    // Records the message at each change signal; the remote test has a result of its own and adds
    // nothing here.
    QObject::connect(
        rig.page->engine(),
        &velkor::settings::ai::GenerationEngineSectionPresenter::aceStepStatusMessageChanged,
        [&] { lines.push_back(s(rig.page->engine()->aceStepStatusMessage())); });
    rig.page->engine()->testAceStep();
    rig.page->engine()->testAceStep();
    rig.page->engine()->installAceStep();
    rig.page->engine()->testRemoteServer();
    // All four requests must have reached the double, or the flags below could be up merely
    // because nothing was sent yet.
    ASSERT_TRUE(rig.requestsRead(4));
    // Held by the double: every flag stays up.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(rig.page->engine()->testingAceStep());
    EXPECT_TRUE(rig.page->engine()->installingAceStep());
    EXPECT_TRUE(rig.page->engine()->testingRemoteServer());
    rig.release();
    ASSERT_TRUE(wait_until([&] {
        return !rig.page->engine()->testingAceStep() && !rig.page->engine()->installingAceStep() &&
               !rig.page->engine()->testingRemoteServer();
    }));
    // Each run wrote its own line, in the order the replies came.
    const std::vector<std::string> expected = {"Installing ACE-Step...",
                                               "✓ ACE-Step is working at: /opt/ace",
                                               "✗ Installation failed: disk full"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(s(rig.page->engine()->remoteServerTestResult()), "✓ Remote server is reachable");
    EXPECT_TRUE(rig.page->engine()->aceStepInstalled());
}

// The flag has to count its runs. If it were a plain boolean, the first run to end would lower it
// while the second was still waiting.
TEST(PageEngine, AnOverlappedFlagStaysUpUntilTheLastRunEnds) {
    PageRig rig(R"(on validate_ace_step result {"valid":true}
on validate_ace_step hold
)");
    rig.connect();
    // The first run times out (30 s) while the second, started 20 s later, still waits.
    rig.page->engine()->testAceStep();
    // The request has to be out before the clock moves.
    ASSERT_TRUE(rig.requestsRead(1));
    rig.clock.advance(20);
    rig.page->engine()->testAceStep();
    ASSERT_TRUE(rig.requestsRead(2));
    // The clock now stands at 20 + 10 = 30 s: the first run reaches its limit, while the second,
    // begun at 20 s, has until 50 s.
    rig.clock.advance(10);
    ASSERT_TRUE(wait_until([&] { return rig.page->engine()->aceStepStatusMessageValue().has_value(); }));
    EXPECT_EQ(s(rig.page->engine()->aceStepStatusMessage()), "✗ Test failed: Backend request timed out.");
    EXPECT_TRUE(rig.page->engine()->testingAceStep());
    // No run has succeeded yet and no path was set, so nothing marks the engine as installed.
    EXPECT_FALSE(rig.page->engine()->aceStepInstalled());
    // Lets the second run receive its reply; its line replaces the timeout message.
    rig.release();
    ASSERT_TRUE(wait_until([&] { return !rig.page->engine()->testingAceStep(); }));
    EXPECT_EQ(s(rig.page->engine()->aceStepStatusMessage()), "✓ ACE-Step is working at: configured path");
    EXPECT_TRUE(rig.page->engine()->aceStepInstalled());
}

// ---- restart

TEST(PageRestart, TheNewStartGetsTheEnvironmentAsItStoodAtThePress) {
    PageRig rig;
    rig.settings->setPrimaryModel("saved-model");
    rig.settings->save();
    rig.connect();
    // The first start has the saved model, so the different value at the end can only come from
    // the restart.
    ASSERT_EQ(rig.fake.env("LLM_MODEL"), "saved-model");

    // An unsaved edit before the press is part of it; one made meanwhile is not.
    rig.settings->setPrimaryModel("unsaved-model");
    rig.page->restartBackend();
    EXPECT_EQ(s(rig.page->testResult()), "Restarting backend...");
    // Progress is not yet success.
    EXPECT_FALSE(rig.page->testResultIsSuccess());
    // The stop takes place within the call; only the new start is delayed.
    EXPECT_EQ(s(rig.bridge->statusMessage()), "Backend stopped");
    EXPECT_FALSE(rig.bridge->isConnected());
    EXPECT_EQ(rig.bridge->restartCount(), 0);
    rig.settings->setPrimaryModel("edited-meanwhile");
    rig.settings->setAceStepServerURL("http://meanwhile:8000");

    // The start is due one second after the press: at 0.99 s there is still only the first run,
    // and the last 0.01 s brings the second.
    rig.clock.advance(0.99);
    EXPECT_EQ(rig.fake.rpcRuns(), 1);
    rig.clock.advance(0.01);
    rig.waitForRun(2);
    EXPECT_EQ(s(rig.page->testResult()), "Restarting backend...");
    // The outcome is read half a second after the start: at 0.49 s the progress line still stands,
    // and at 0.50 s it is replaced.
    rig.clock.advance(0.49);
    EXPECT_EQ(s(rig.page->testResult()), "Restarting backend...");
    rig.clock.advance(0.01);
    EXPECT_EQ(s(rig.page->testResult()),
              std::string("✓ Backend restarted successfully: ") + kRunning);
    // The environment was captured at the press, so neither the model nor the server address set
    // afterwards reaches the new process.
    EXPECT_EQ(rig.fake.env("LLM_MODEL"), "unsaved-model");
    EXPECT_EQ(rig.fake.env("ACE_STEP_SERVER_URL"), std::nullopt);
}

TEST(PageRestart, TheOutcomeIsTheStatusHalfASecondAfterTheStart) {
    struct Case {
        const char* name;
        // Breaks the interpreter after the first start, so that only the restart fails.
        bool failingLaunch;
        // False moves the clock on without waiting for the process, so the outcome is read while
        // the status is still "Backend stopped". The expected line reports that as a success,
        // because only a failure status makes the outcome a failure.
        bool waitForLaunch;
        std::string expectedPrefix;
    } const cases[] = {
        {"running", false, true, std::string("✓ Backend restarted successfully: ") + kRunning},
        {"still starting", false, false, "✓ Backend restarted successfully: Backend stopped"},
        {"failed", true, true, "✗ Backend restart failed: Backend failed to start: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        rig.connect();
        if (c.failingLaunch) rig.breakInterpreter();
        rig.page->restartBackend();
        rig.clock.advance(1.0);
        // The clock is virtual but the process is real, so its status has to be waited for
        // separately.
        if (c.waitForLaunch)
            ASSERT_TRUE(wait_until([&] {
                const QString st = rig.bridge->statusMessage();
                return st == kRunning || st.contains("failed");
            }));
        rig.clock.advance(0.5);
        // Only the start is compared, since the failure row's status goes on with details of the
        // launch.
        EXPECT_EQ(s(rig.page->testResult()).rfind(c.expectedPrefix, 0), 0u)
            << s(rig.page->testResult());
        EXPECT_EQ(rig.page->testResultIsSuccess(), c.expectedPrefix.rfind("✓", 0) == 0);
        // The launch under way is let finish before the rig goes.
        ASSERT_TRUE(wait_until([&] {
            const QString st = rig.bridge->statusMessage();
            return st == kRunning || st.contains("failed");
        }));
    }
}

TEST(PageRestart, ARestartOutlivesThePageThatAskedForIt) {
    PageRig rig;
    rig.connect();
    rig.page->restartBackend();
    // The page is destroyed during the one-second pause, before the new start. The restart must
    // therefore not depend on the page, and the remaining steps must cope without it.
    rig.page.reset();
    rig.clock.advance(1.0);
    rig.waitForRun(2);
    rig.clock.advance(0.5);
    EXPECT_TRUE(rig.bridge->isConnected());
}

}  // namespace
}  // namespace ai_settings_page_test
