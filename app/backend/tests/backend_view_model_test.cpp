/*
 * Drives the supervising BackendViewModel against a double of the Python interpreter, a child
 * process that follows a scenario text and records its arguments, environment and runs beside
 * itself. Two kinds of time stay apart: the store's delays run on a virtual clock that moves only
 * when a test advances it, while process starts, exits and pipe reads are real and have to be
 * waited for. A typical test makes the store, starts it, waits until the child is connected, then
 * crashes, stops or calls it. What happened is then read from the status texts, the captured log,
 * the toasts and the double's records.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

#include "backend_rig.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/engine_client/uuid.hpp"

using namespace velkor;
using namespace velkor::backend;
using namespace velkor::backend::testing;

namespace {

// Members are destroyed in reverse order, so the store in vm goes before the downloads, toasts and
// clock it was given as plain pointers. Keep vm declared after them.
struct SupervisorRig {
    DoubleRig fake;
    QTemporaryDir home;
    foundation::VirtualScheduler clock;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &clock};
    std::unique_ptr<DownloadManager> downloads;
    LogCapture log;
    // The application's own environment as the resolution reads it.
    std::map<std::string, std::string> appEnv;
    std::string resources;
    std::unique_ptr<BackendViewModel> vm;
    std::vector<std::string> statuses;

    explicit SupervisorRig(const std::string& scenario = "", bool python = true,
                           bool package = true)
        : fake(scenario) {
        downloads = std::make_unique<DownloadManager>(home.path().toStdString(), &clock);
        // A false flag leaves the entry out of the map, and the host's lookup then answers
        // nullopt, as for a variable that is not set.
        if (python) appEnv["VELKOR_PYTHON"] = fake.python();
        if (package) appEnv["VELKOR_PYTHON_PROJECT_DIR"] = fixture_package();
    }
    BackendViewModel& make() {
        BackendHost host = BackendHost::system();
        // The lookup goes through this to the map each time it is called, so entries added after
        // make can still be seen. The home and resources are copied into the host below and must
        // be set before make.
        host.env = [this](std::string_view n) -> std::optional<std::string> {
            auto it = appEnv.find(std::string(n));
            if (it == appEnv.end()) return std::nullopt;
            return it->second;
        };
        host.home = home.path().toStdString();
        host.resources = resources;
        vm = std::make_unique<BackendViewModel>(
            BackendViewModel::Seams{host, &clock, &toasts, downloads.get()});
        // Connected after construction, so the list lacks the store's initial text. It keeps later
        // texts that are replaced before a test gets to look at the current one.
        QObject::connect(vm.get(), &BackendViewModel::statusChanged,
                         [this] { statuses.push_back(vm->statusMessage().toStdString()); });
        return *vm;
    }
    std::string status() const { return vm->statusMessage().toStdString(); }
    void waitForStatus(const std::string& s) {
        // A failed ASSERT leaves only this helper. The test that called it runs on, with the
        // failure recorded and the status printed.
        ASSERT_TRUE(wait_until([&] { return status() == s; })) << "status: " << status();
    }
    // Running, and the double has written down what it was given.
    void waitConnected(bool theDouble = true) {
        waitForStatus("Backend running (velkor_backend)");
        // Pass false for a real interpreter: it writes no .pid file, so the wait below could not
        // succeed.
        if (!theDouble) return;
        // The double writes .pid after .argv and .env. Once the number matches the client's
        // process, all three records belong to this child and not to the one before a restart.
        ASSERT_TRUE(wait_until([&] {
            auto p = lines_of(fake.python() + ".pid");
            return !p.empty() && p[0] == std::to_string(pid());
        }));
    }
    // Gives 0 when there is no client, so a test that needs the number after a stop has to read it
    // first.
    int64_t pid() const { return vm->client() ? vm->client()->processId() : 0; }
    // Kills the running child as a crash would and waits for the store to see it.
    void crash() {
        const int64_t p = pid();
        // Signalling process 0 would reach the test's whole process group, so a missing client
        // must end the helper before the kill.
        ASSERT_GT(p, 0);
        ::kill(pid_t(p), SIGKILL);
        // An immediate restart can make the next client within the same turn of the event loop
        // that reported the exit, so the store has seen it once its client is not the killed one.
        ASSERT_TRUE(wait_until([&] { return pid() != p; }));
    }
    // Searches the history, because an immediate restart can replace the attempt text before a
    // wait would find it as the current status.
    bool sawStatus(const std::string& s) const {
        return std::find(statuses.begin(), statuses.end(), s) != statuses.end();
    }
};

const char* kRunning = "Backend running (velkor_backend)";

}  // namespace

TEST(BackendSupervisor, LaunchRunsTheModuleWithTheSettingsAndItsOwnEntries) {
    // Both variables go into the test process's real environment, which the child inherits. The
    // settings override the first, the second comes through unchanged, and both are unset at the
    // end so that later tests do not inherit them.
    qputenv("VELKOR_TEST_INHERITED", "parent");
    qputenv("VELKOR_TEST_KEPT", "parent");
    SupervisorRig rig;
    rig.appEnv["PYTHONPATH"] = "/app/lib";
    auto& vm = rig.make();
    EXPECT_EQ(rig.status(), "Starting backend...");
    EXPECT_FALSE(vm.isConnected());
    vm.start({{"LLM_PROVIDER", "local"},
              {"VELKOR_TEST_INHERITED", "settings"},
              {"PYTHONDONTWRITEBYTECODE", "0"}});
    rig.waitConnected();
    EXPECT_TRUE(vm.isConnected());
    EXPECT_TRUE(vm.hasClient());
    EXPECT_EQ(rig.fake.argv(),
              (std::vector<std::string>{rig.fake.python(), "-m", "velkor_backend.rpc_server"}));
    // The package folder stands before the application's own path, so Python finds its modules
    // ahead of others with the same name in /app/lib.
    EXPECT_EQ(rig.fake.env("PYTHONPATH"), fixture_package() + ":/app/lib");
    // The settings asked for 0 here. The store's own entries are laid over the settings, so 1
    // wins.
    EXPECT_EQ(rig.fake.env("PYTHONDONTWRITEBYTECODE"), "1");
    EXPECT_EQ(rig.fake.env("PYTHONSAFEPATH"), "1");
    EXPECT_EQ(rig.fake.env("PYTORCH_ENABLE_MPS_FALLBACK"), "1");
    EXPECT_EQ(rig.fake.env("LLM_PROVIDER"), "local");
    EXPECT_EQ(rig.fake.env("VELKOR_TEST_INHERITED"), "settings");
    EXPECT_EQ(rig.fake.env("VELKOR_TEST_KEPT"), "parent");
    EXPECT_FALSE(rig.fake.env("VELKOR_FFMPEG_PATH").has_value());
    EXPECT_FALSE(rig.fake.env("ACE_STEP_ROOT").has_value());
    EXPECT_EQ(rig.log.count("[INFO] Backend Python executable: " + rig.fake.python()), 1);
    EXPECT_EQ(rig.fake.rpcRuns(), 1);
    // A call through the store's client reaches the child.
    RPCResult r = wait_for(vm.call("ping", std::nullopt, 5));
    ASSERT_TRUE(r.has_value());
    // The scenario has no rule for ping, so the double gives its default answer, the method's name
    // under "echo".
    EXPECT_EQ(r->result, JSONValue(JSONValue::Object{{"echo", "ping"}}));
    qunsetenv("VELKOR_TEST_INHERITED");
    qunsetenv("VELKOR_TEST_KEPT");
}

TEST(BackendSupervisor, TheResourcesAddOnlyTheToolsTheyHold) {
    QTemporaryDir res;
    const std::string r = res.path().toStdString();
    BackendHost host = BackendHost::system();
    host.env = [](std::string_view) { return std::optional<std::string>(); };
    host.resources = r;
    // Calls the environment builder directly, with no child involved. The PYTHONPATH from the
    // settings is dropped, not joined: only one from the host would follow the package folder, and
    // this host has none.
    auto env = backend_environment({{"PYTHONPATH", "settings"}}, "/pkg", host);
    EXPECT_EQ(env.at("PYTHONPATH"), "/pkg");
    EXPECT_EQ(env.count("VELKOR_FFMPEG_PATH"), 0u);
    EXPECT_EQ(env.count("ACE_STEP_ROOT"), 0u);

    std::filesystem::create_directories(r + "/bin");
    // The file is empty and not executable, yet that is enough for the entry to appear.
    std::ofstream(r + "/bin/ffmpeg") << "";
    std::filesystem::create_directories(r + "/ACE-Step");
    env = backend_environment({}, "/pkg", host);
    EXPECT_EQ(env.at("VELKOR_FFMPEG_PATH"), r + "/bin/ffmpeg");
    EXPECT_EQ(env.at("ACE_STEP_ROOT"), r + "/ACE-Step");
    // Finding the ACE-Step folder does not imply its checkpoints; that entry waits until the
    // subfolder exists as well.
    EXPECT_EQ(env.count("ACE_STEP_CHECKPOINT_DIR"), 0u);

    std::filesystem::create_directories(r + "/ACE-Step/checkpoints");
    env = backend_environment({}, "/pkg", host);
    EXPECT_EQ(env.at("ACE_STEP_CHECKPOINT_DIR"), r + "/ACE-Step/checkpoints");

    // And the child sees them.
    SupervisorRig rig;
    rig.resources = r;
    rig.make().start({});
    rig.waitConnected();
    EXPECT_EQ(rig.fake.env("VELKOR_FFMPEG_PATH"), r + "/bin/ffmpeg");
    EXPECT_EQ(rig.fake.env("ACE_STEP_CHECKPOINT_DIR"), r + "/ACE-Step/checkpoints");
}

TEST(BackendSupervisor, NothingToRunSaysWhyAndNeverRetries) {
    struct Case {
        const char* name;
        bool python, package;
        std::string status;
    };
    const Case cases[] = {
        {"no interpreter", false, true,
         "Backend failed to start: No usable Python executable found. The bundled Python "
         "framework may be corrupted. Try reinstalling the app."},
        {"no package", true, false,
         "Backend failed to start: Could not locate bundled Python backend at Resources/python."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupervisorRig rig("", c.python, c.package);
        auto& vm = rig.make();
        vm.start({});
        rig.waitForStatus(c.status);
        EXPECT_FALSE(vm.isConnected());
        EXPECT_FALSE(vm.hasClient());
        // Without a client the call fails at once and does not wait out its ten seconds: the
        // future is already finished when it is returned.
        auto r = vm.call("get_system_info", std::nullopt, 10);
        ASSERT_TRUE(r.isFinished());
        EXPECT_EQ(r.result().error().description(), "Python backend is not running.");
        // 120 virtual seconds go well past the five-second spacing between restarts, so a retry
        // left on the clock would have fired by now.
        rig.clock.advance(120);
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.status(), c.status);
        EXPECT_EQ(rig.fake.rpcRuns(), 0);
        EXPECT_EQ(rig.toasts.hasToast(), false);
    }
}

TEST(BackendSupervisor, CrashesRestartWithinLimitsThenItGivesUp) {
    SupervisorRig rig;
    auto& vm = rig.make();
    vm.start({{"LLM_MODEL", "kept"}});
    rig.waitConnected();

    // The first crash ever: at once, attempt 1 of 3, as status and toast.
    rig.crash();
    const std::string attempt1 = "Backend crashed — restarting (attempt 1/3)...";
    EXPECT_TRUE(rig.sawStatus(attempt1));
    ASSERT_TRUE(rig.toasts.currentToast().has_value());
    EXPECT_EQ(rig.toasts.currentToast()->message.toStdString(), attempt1);
    EXPECT_EQ(rig.toasts.currentToast()->style, foundation::ToastStyle::Warning);
    EXPECT_EQ(rig.toasts.currentToast()->seconds, 3.0);
    rig.waitConnected();
    EXPECT_EQ(rig.fake.rpcRuns(), 2);
    // The 9 is the number of SIGKILL: for a child ended by a signal, the log gives the signal in
    // the exit code's place.
    EXPECT_EQ(rig.log.count("[ERROR] Backend process terminated unexpectedly (exit code 9), "
                            "attempting restart..."),
              1);
    // A restart loses no setting.
    EXPECT_EQ(rig.fake.env("LLM_MODEL"), "kept");

    // Two seconds after that restart: wait the rest of the five.
    rig.clock.advance(2);
    rig.crash();
    rig.waitForStatus("Backend crashed — restarting in 3s...");
    // Stops 0.1 short of the three seconds, and the event pass gives anything queued a chance to
    // run. The run count must still be 2.
    rig.clock.advance(2.9);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.status(), "Backend crashed — restarting in 3s...");
    EXPECT_EQ(rig.fake.rpcRuns(), 2);
    // Completes the three seconds. The restart fires inside advance, so its status is already in
    // the history on the next line.
    rig.clock.advance(0.1);
    EXPECT_TRUE(rig.sawStatus("Backend crashed — restarting (attempt 2/3)..."));
    rig.waitConnected();

    // 5 - 2.4 leaves 2.6 seconds. The text cuts this to "2s", but the wait keeps the fraction:
    // nothing has started after 2.5 seconds, and the restart comes 0.1 later.
    rig.clock.advance(2.4);
    rig.crash();
    rig.waitForStatus("Backend crashed — restarting in 2s...");
    rig.clock.advance(2.5);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.fake.rpcRuns(), 3);
    rig.clock.advance(0.1);
    EXPECT_TRUE(rig.sawStatus("Backend crashed — restarting (attempt 3/3)..."));
    rig.waitConnected();
    // One start and three restarts make four runs. The count must stay there after the store gives
    // up.
    EXPECT_EQ(rig.fake.rpcRuns(), 4);
    EXPECT_EQ(rig.fake.env("LLM_MODEL"), "kept");

    // The fourth: it gives up plainly.
    rig.crash();
    // No child stayed up for sixty virtual seconds, so all three attempts still count and none is
    // left for this crash.
    rig.waitForStatus("Backend crashed repeatedly");
    ASSERT_TRUE(rig.toasts.currentToast().has_value());
    EXPECT_EQ(rig.toasts.currentToast()->message.toStdString(),
              "Backend crashed repeatedly. Please restart the app.");
    EXPECT_EQ(rig.toasts.currentToast()->style, foundation::ToastStyle::Error);
    rig.clock.advance(120);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.fake.rpcRuns(), 4);
    EXPECT_FALSE(vm.isConnected());
}

TEST(BackendSupervisor, SixtySecondsUpStartsTheCountAgain) {
    SupervisorRig rig;
    auto& vm = rig.make();
    vm.start({});
    rig.waitConnected();
    // A crash is needed first to bring the count to 1; otherwise the 0 expected later would prove
    // nothing.
    rig.crash();
    rig.waitConnected();
    EXPECT_EQ(vm.restartCount(), 1);
    // The count is kept at 59.9 seconds and cleared at exactly 60, measured from the restart.
    rig.clock.advance(59.9);
    EXPECT_EQ(vm.restartCount(), 1);
    rig.clock.advance(0.1);
    EXPECT_EQ(vm.restartCount(), 0);
    // The first crash already left "attempt 1/3" in the history. Without the clear, sawStatus
    // would find that old entry and pass whatever the second crash did.
    rig.statuses.clear();
    rig.crash();
    EXPECT_TRUE(rig.sawStatus("Backend crashed — restarting (attempt 1/3)..."));
    rig.waitConnected();
}

TEST(BackendSupervisor, AStoppedChildsExitIsNoCrash) {
    SupervisorRig rig;
    auto& vm = rig.make();
    vm.start({});
    rig.waitConnected();
    // Taken before the stop, because the client is gone afterwards and pid() would give 0.
    const int64_t pid = rig.pid();
    vm.stop();
    EXPECT_EQ(rig.status(), "Backend stopped");
    EXPECT_TRUE(vm.intentionalShutdown());
    EXPECT_FALSE(vm.isConnected());
    EXPECT_FALSE(vm.hasClient());
    ASSERT_TRUE(wait_until([&] { return process_gone(pid); }));
    // The child has really exited by now. Ten virtual seconds more would bring out any restart
    // that its exit had wrongly scheduled.
    rig.clock.advance(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.status(), "Backend stopped");
    EXPECT_EQ(rig.log.count("terminated unexpectedly"), 0);
    EXPECT_EQ(rig.fake.rpcRuns(), 1);
}

TEST(BackendSupervisor, ADelayedRestartDueAfterAStopIsDropped) {
    SupervisorRig rig;
    auto& vm = rig.make();
    vm.start({});
    rig.waitConnected();
    rig.crash();
    rig.waitConnected();
    // One second after the restart leaves 5 - 1 = 4 seconds to wait. The stop falls within them,
    // and the advance of five then passes the moment the restart was due.
    rig.clock.advance(1);
    rig.crash();
    rig.waitForStatus("Backend crashed — restarting in 4s...");
    vm.stop();
    rig.clock.advance(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.status(), "Backend stopped");
    EXPECT_EQ(rig.fake.rpcRuns(), 2);
}

TEST(BackendSupervisor, RestartForGenerationGivesUpWaitingAfterTenAndAHalfSeconds) {
    // With no interpreter the new child can never connect, which forces the time-out.
    SupervisorRig rig("", false, true);
    auto& vm = rig.make();
    QFuture<void> done = vm.restartForGeneration();
    EXPECT_EQ(rig.status(), "Backend stopped");
    // The log speaks of 10s, but the whole wait is 10.5 virtual seconds: the future is still open
    // at 10.49 and finishes with the last 0.01. It finishes normally, so the caller goes on
    // without a back end.
    rig.clock.advance(10.49);
    EXPECT_FALSE(done.isFinished());
    rig.clock.advance(0.01);
    EXPECT_TRUE(done.isFinished());
    const auto lines = rig.log.lines();
    // Guards front() and back(), which must not be called on an empty list, and makes sure they
    // are two different lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "[INFO] Restarting backend for clean memory before generation...");
    EXPECT_EQ(lines.back(), "[ERROR] Backend restart timed out after 10s — proceeding anyway");
}

TEST(BackendSupervisor, RestartForGenerationLeavesExactlyOneChild) {
    SupervisorRig rig;
    auto& vm = rig.make();
    vm.start({{"LLM_MODEL", "m"}});
    rig.waitConnected();
    const int64_t first = rig.pid();
    rig.crash();
    rig.waitConnected();
    const int64_t second = rig.pid();
    // The count has to be above zero here for the reset expected after restartForGeneration to
    // mean anything.
    ASSERT_EQ(vm.restartCount(), 1);

    QFuture<void> done = vm.restartForGeneration();
    EXPECT_EQ(vm.restartCount(), 0);
    // The new child is launched within this half second of virtual time; its actual start then
    // takes real time, hence the wait that follows.
    rig.clock.advance(0.5);
    rig.waitConnected();
    // A running child does not finish the future by itself. The store notices the connection at a
    // later tick of the virtual clock, here within the next 0.25 seconds.
    EXPECT_FALSE(done.isFinished());
    rig.clock.advance(0.25);
    EXPECT_TRUE(done.isFinished());
    EXPECT_EQ(rig.log.count("[INFO] Backend restarted successfully, ready for generation"), 1);
    ASSERT_TRUE(wait_until([&] { return process_gone(second); }));
    EXPECT_TRUE(process_gone(first));
    EXPECT_FALSE(process_gone(rig.pid()));
    // The first start, the restart after the crash and the restart for generation make three.
    EXPECT_EQ(rig.fake.rpcRuns(), 3);
    EXPECT_EQ(rig.fake.env("LLM_MODEL"), "m");
    // The stopped child's exit is no crash of the new one.
    rig.clock.advance(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.status(), kRunning);
    // The one line comes from the deliberate crash above; the child stopped for generation adds
    // none.
    EXPECT_EQ(rig.log.count("terminated unexpectedly"), 1);
}

TEST(BackendSupervisor, ASecondStartStopsTheRunningChildFirst) {
    SupervisorRig rig;
    auto& vm = rig.make();
    vm.start({});
    rig.waitConnected();
    const int64_t first = rig.pid();
    vm.start({});
    // The old client is dropped inside start itself, before any event is processed, so the wait
    // below can only be met by the new one.
    EXPECT_FALSE(vm.hasClient());
    ASSERT_TRUE(wait_until([&] { return vm.hasClient(); }));
    ASSERT_TRUE(wait_until([&] { return process_gone(first); }));
    EXPECT_EQ(rig.status(), kRunning);
    EXPECT_EQ(rig.log.count("terminated unexpectedly"), 0);
}

namespace {

// The pieces and progress messages the GUI thread is handed for a "chat"
// call whose answer comes after all of them: once the reader has it, it has
// read them all, and the GUI thread has taken none yet.
std::vector<std::string> handedOverAtOnce(SupervisorRig& rig) {
    auto& vm = rig.make();
    vm.start({});
    rig.waitConnected();
    std::vector<std::string> seen;
    // Both signals write into one list, so the order between reply pieces and progress messages
    // can be checked too.
    QObject::connect(&vm, &BackendViewModel::partialReplyChanged,
                     [&] { seen.push_back(vm.partialReply().toStdString()); });
    QObject::connect(&vm, &BackendViewModel::generationChanged,
                     [&] { seen.push_back(vm.generationMessage().toStdString()); });
    auto f = vm.client()->send("chat", std::nullopt, 30);
    // A plain sleep turns no event loop, so whatever the reader hands over stays queued until the
    // answer has arrived. Waiting with event processing would deliver pieces one by one and hide
    // the folding. The limit is about a minute.
    for (int i = 0; i < 60000 && !f.isFinished(); ++i) QThread::msleep(1);
    EXPECT_TRUE(f.isFinished());
    QCoreApplication::processEvents();
    return seen;
}

}  // namespace

// Pieces of a streamed reply read in one go reach the GUI thread as two
// turns: the first as it came, then the newest; the other notifications
// around them keep their order, each its own turn.
TEST(BackendSupervisor, PiecesReadTogetherFoldIntoTheFirstAndTheNewest) {
    auto note = [](const char* stage, const std::string& message) {
        return std::string("on chat progress {\"id\":\"g\",\"stage\":\"") + stage +
               "\",\"percent\":1,\"message\":\"" + message + "\"}\n";
    };
    std::string scenario = note("download", "Downloading a");
    for (int i = 0; i < 500; ++i) scenario += note("chat_partial", "piece " + std::to_string(i));
    scenario += note("download", "Downloading b");
    for (int i = 500; i < 800; ++i) scenario += note("chat_partial", "piece " + std::to_string(i));
    SupervisorRig rig(scenario);
    // 800 pieces come out as four entries, the first and the newest of each run: 0 and 499, then
    // 500 and 799. The download message between them ends the first run, so piece 499 has to be
    // shown before it.
    EXPECT_EQ(handedOverAtOnce(rig), (std::vector<std::string>{"Downloading a", "piece 0", "piece 499", "Downloading b",
                                              "piece 500", "piece 799"}));
}

// Within a run of pieces, lines the quick reading leaves to the full one (an
// exponent, spaced members, escaped names) fold all the same, and a broken
// one is logged and dropped without ending the run; the newest always shows,
// whichever way it was read.
TEST(BackendSupervisor, PiecesOfEveryShapeFoldIntoTheNewestAndABrokenOneIsDropped) {
    auto compact = [](const std::string& message) {
        return R"({"id":"g","stage":"chat_partial","percent":1,"message":")" + message + "\"}";
    };
    struct Case {
        const char* what;
        std::string newest;  // the run's last piece, as written
        std::string shows;
    };
    const Case cases[] = {
        {"read quickly", compact("piece last"), "piece last"},
        {"an exponent", R"({"id":"g","stage":"chat_partial","percent":1e2,"message":"piece \u00e9"})",
         "piece \u00e9"},
        {"spaced", R"({"id": "g", "stage": "chat_partial", "percent": 2, "message": "piece \"s\""})",
         "piece \"s\""},
        {"an escaped name", R"({"id":"g","st\u0061ge":"chat_partial","percent":1,"message":"piece n"})",
         "piece n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With "joined" the double sends all the lines of the call together, so the reader meets
        // them as one run.
        std::string scenario = "on chat joined\n";
        for (int i = 0; i < 300; ++i) {
            scenario += "on chat progress " + compact("piece " + std::to_string(i)) + "\n";
            if (i == 100)  // not valid UTF-8: the reader refuses the line
                scenario += "on chat raw {\"jsonrpc\":\"2.0\",\"method\":\"progress\",\"params\":" +
                            compact("bad \\xC0\\xAF") + "}\\n\n";
            // Puts a piece that needs the full reading in the middle of quickly read ones; the run
            // must carry on across the change.
            if (i == 200) scenario += "on chat progress " + cases[1].newest + "\n";
        }
        scenario += "on chat progress " + c.newest + "\n";
        // A raw rule, like the broken line above, turns off the double's default answer, so the
        // scenario must supply one or the call would not finish. The double replaces $ID with the
        // request's id and the escaped \n with the line end it sends; the real newline ends the
        // scenario line.
        scenario += "on chat raw {\"jsonrpc\":\"2.0\",\"id\":\"$ID\",\"result\":{}}\\n\n";
        SupervisorRig rig(scenario);
        // Of 302 readable pieces, the 300 numbered ones, the one with the exponent and the last,
        // only the first and the last are shown.
        EXPECT_EQ(handedOverAtOnce(rig), (std::vector<std::string>{"piece 0", c.shows}));
        EXPECT_EQ(rig.log.count("Failed to decode response line"), 1);
    }
}

TEST(BackendSupervisor, ProgressFeedsThePartialReplyTheDownloadLineAndTheGeneration) {
    auto note = [](const char* stage, const char* percent, const char* message) {
        return std::string("{\"id\":\"g\",\"stage\":\"") + stage + "\",\"percent\":" + percent +
               ",\"message\":\"" + message + "\"}";
    };
    SupervisorRig rig("on chat progress " + note("chat_partial", "10", "Hel") + "\n" +
                      "on dl progress " + note("download", "42.9", "Downloading x") + "\n" +
                      "on prep progress " + note("download", "5", "Preparing") + "\n" +
                      "on load progress " + note("loading", "1e300", "Loading y") + "\n");
    auto& vm = rig.make();
    vm.start({});
    rig.waitConnected();
    auto call = [&](const char* m) {
        // The double writes the progress line before the answer, so once the answer is here the
        // notification has been read. The event pass then delivers it if it is still queued.
        ASSERT_TRUE(wait_for(vm.client()->send(m, std::nullopt, 5)).has_value());
        QCoreApplication::processEvents();
    };
    call("chat");
    EXPECT_EQ(vm.partialReply().toStdString(), "Hel");
    // A chat_partial notification changes only the reply text: its 10 percent must not appear as
    // generation progress or in the download line.
    EXPECT_EQ(vm.generationStage().toStdString(), "");
    EXPECT_EQ(vm.generationProgress(), 0.0);
    EXPECT_FALSE(rig.downloads->mlx().progress.has_value());

    call("dl");
    // 42.9 is cut to 42 for the download line, not rounded to 43, while the generation progress
    // keeps the fraction.
    EXPECT_EQ(rig.downloads->mlx().progress, "Downloading x (42%)");
    EXPECT_EQ(vm.generationProgress(), 42.9);
    EXPECT_EQ(vm.generationStage().toStdString(), "download");
    EXPECT_EQ(vm.generationMessage().toStdString(), "Downloading x");

    call("prep");
    // "Preparing" has the download stage too, yet the download line keeps its earlier text; only
    // the generation values move.
    EXPECT_EQ(rig.downloads->mlx().progress, "Downloading x (42%)");
    EXPECT_EQ(vm.generationMessage().toStdString(), "Preparing");
    EXPECT_EQ(vm.generationProgress(), 5.0);

    // No whole number to print: the message alone.
    call("load");
    EXPECT_EQ(rig.downloads->mlx().progress, "Loading y");
    EXPECT_EQ(vm.partialReply().toStdString(), "Hel");
}

TEST(BackendSupervisor, StemExportBeforeTheBackEndRunsSaysItIsNotRunning) {
    SupervisorRig rig;
    StemSeparating& separator = rig.make();
    // make only builds the store. No start has been called, so the export has no client to go to.
    auto result = wait_for(separator.exportStems("/tmp/song.wav", "/tmp/out"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().description, "Python backend is not running.");
}

TEST(BackendSupervisor, StopWithoutAChildSaysTheBackEndStopped) {
    SupervisorRig rig;
    auto& vm = rig.make();
    QSignalSpy changes(&vm, &BackendViewModel::statusChanged);
    vm.stop();
    EXPECT_EQ(rig.status(), "Backend stopped");
    EXPECT_EQ(changes.count(), 1);
    vm.start({{"OPENAI_BASE_URL", "http://127.0.0.1:1"}});
    // No event is processed between start and these checks, so start must store the environment
    // and clear the shutdown flag before it returns.
    ASSERT_TRUE(vm.lastEnvironment().has_value());
    EXPECT_EQ(vm.lastEnvironment()->at("OPENAI_BASE_URL"), "http://127.0.0.1:1");
    EXPECT_FALSE(vm.intentionalShutdown());
}

// Debian's interpreter over the stand-in package: the real probe (the
// back end's modules are not installed here), launch, and a call with progress.
TEST(BackendSupervisor, APythonPeerRunsTheStandInPackage) {
    const std::string python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) GTEST_SKIP() << "no python3";
    SupervisorRig rig;
    rig.appEnv["VELKOR_PYTHON"] = python;
    auto& vm = rig.make();
    vm.start({});
    rig.waitConnected(false);
    // An interpreter without the modules is rejected but still used when no candidate is better,
    // so both lines are logged and the back end runs all the same.
    EXPECT_EQ(rig.log.count("[ERROR] No Python candidate contained required modules. Falling "
                            "back to: " +
                            python),
              1);
    EXPECT_EQ(
        rig.log.count("[ERROR] Rejected Python at " + python + ": Missing required module(s): "),
        1);
    JSONValue params(JSONValue::Object{{"text", "hi"}});
    RPCResult r = wait_for(vm.client()->send("echo", params, 30));
    ASSERT_TRUE(r.has_value()) << r.error().description();
    EXPECT_EQ(r->result, params);
    // The answer can be seen before the notification has been delivered to this thread, so the
    // progress gets a wait of its own.
    ASSERT_TRUE(wait_until([&] { return vm.generationMessage() == "Halfway"; }));
    EXPECT_EQ(vm.generationProgress(), 50.0);
    vm.stop();
}

// The real interpreter started while the application stands in a folder
// holding its own `velkor_backend` (each of its modules writes a marker when
// imported): the configured package answers, from its own folder, and the
// planted one never runs.
TEST(BackendSupervisor, APackageInTheStartFolderNeverRunsInPlaceOfTheConfiguredOne) {
    const std::string python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) GTEST_SKIP() << "no /usr/bin/python3 on this machine";
    QTemporaryDir planted;
    const std::string marker = planted.path().toStdString() + "/planted-ran";
    // Dumping the path as JSON quotes and escapes it, which gives a string literal that Python can
    // read too.
    const std::string plant = "open(" + nlohmann::json(marker).dump() +
                              ", 'a').write(__name__ + '\\n')\n";
    std::filesystem::create_directories(planted.path().toStdString() + "/velkor_backend");
    // The two single modules lie directly in the start folder, so importing either from there
    // would leave the marker as well, even if the planted package were never touched.
    for (const char* file : {"velkor_backend/__init__.py", "velkor_backend/rpc_server.py",
                             "librosa.py", "mlx_lm.py"})
        std::ofstream(planted.path().toStdString() + "/" + file) << plant;

    // The current folder belongs to the whole process and is inherited by children, so it must be
    // put back for the tests that follow.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(planted.path()));
    SupervisorRig rig;
    rig.appEnv["VELKOR_PYTHON"] = python;
    auto& vm = rig.make();
    vm.start({});
    rig.waitConnected(false);
    RPCResult r = wait_for(vm.call("ping", std::nullopt, 30));
    const int64_t pid = rig.pid();
    // The link under /proc can be read only while the child lives, and its number only while the
    // store has a client, so both are read before the stop.
    const std::filesystem::path cwd =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd");
    vm.stop();
    // The child is stopped and the folder restored before the first assertion on the results: an
    // ASSERT that fails returns at once and would otherwise leave later tests in the planted
    // folder.
    QDir::setCurrent(before);

    ASSERT_TRUE(r.has_value()) << r.error().description();
    // The configured stand-in answers a method it does not know with its name.
    EXPECT_EQ(r->result, JSONValue(JSONValue::Object{{"method", "ping"}}));
    // The link under /proc gives a path with symlinks resolved, so the expected folder is resolved
    // the same way before comparing.
    EXPECT_EQ(cwd, std::filesystem::canonical(fixture_package()));
    // The marker would be written by any Python run of this test that imported a planted module,
    // so its absence covers the probe as well as the back end itself.
    EXPECT_FALSE(std::filesystem::exists(marker)) << "imported from the start folder: "
                                                  << lines_of(marker).size() << " module(s)";
}
