// A note from a real JACK MIDI source reaches the dock as an assistant turn:
// jack_midiseq plays note 60 into a port pinned (as a control port) to the
// built-in map that binds it to "Vantorel: tighten timing". Every wait is
// bounded and ends on the state it waits for; skips only when jackd or
// jack_midiseq cannot be started.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <thread>

#include "assistant_test_support.hpp"
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/assistant/copilot_backends.hpp"
#include "velkor/assistant/studio_copilot_model.hpp"

// POSIX leaves this declaration to the program. Children get the environment as it is when they
// are spawned, which is how the sequencer finds the private server.
extern char** environ;

using namespace velkor;
using namespace velkor::assistant;
using namespace velkor::assistant::testing;

namespace {

// Takes its own copy of the arguments because argv needs writable strings that live until the
// spawn returns. The list must not be empty, since the first entry is the program, looked up on
// the PATH. Returns -1 if the spawn fails.
pid_t spawn_silent(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // The spawn finds the end of the list by this null.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

void end_child(pid_t pid) {
    // A pid of 0 or -1 would make kill signal a whole group of processes instead of one child.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A private dummy server, one live JACK test at a time on the machine.
class PrivateJack {
  public:
    // The process id in the name keeps this server apart from others on the machine. The lock is
    // taken before jackd starts, and the wait ends on a successful probe, an exited jackd or the
    // time limit.
    PrivateJack() : name_("velkor-dock-midi-" + std::to_string(::getpid())) {
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        // Closed on exec so that jackd does not inherit it: a flock lasts until every copy of the
        // descriptor is closed.
        lock_ = ::open("/tmp/velkor-live-jack.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock_ >= 0) ::flock(lock_, LOCK_EX);
        pid_ = spawn_silent({"jackd", "-n", name_, "--no-realtime", "-t", "5000", "-d", "dummy",
                             "-r", "48000", "-p", "256"});
        if (pid_ < 0) return;
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        QElapsedTimer bound;
        bound.start();
        while (bound.elapsed() < 30000) {
            int status = 0;
            // jackd has exited and is now reaped. Its pid may be reused, so it is forgotten here
            // and the destructor will not signal it.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            // The option keeps the probe from starting a server of its own, which would make any
            // attempt look like success.
            if (jack_client_t* c = jack_client_open("velkor-probe", JackNoStartServer, nullptr)) {
                jack_client_close(c);
                ready_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // between attempts only
        }
    }
    // The server is gone before the lock is released, so the next holder does not meet it.
    ~PrivateJack() {
        end_child(pid_);
        ::unsetenv("JACK_DEFAULT_SERVER");
        if (lock_ >= 0) ::close(lock_);
    }
    bool ready() const { return ready_; }

  private:
    std::string name_;
    pid_t pid_ = -1;
    int lock_ = -1;
    bool ready_ = false;
};

class LiveDockMidi : public AssistantEnv {};

}  // namespace

TEST_F(LiveDockMidi, AJackNoteBecomesATriggerLineAndATurn) {
    PrivateJack jack;
    if (!jack.ready()) GTEST_SKIP() << "jackd could not start";
    // Started after the private server is up, because it takes the server's name from the
    // environment it inherits.
    const pid_t seq = spawn_silent({"jack_midiseq", "Sequencer", "24000", "0", "60", "8000"});
    if (seq < 0) GTEST_SKIP() << "cannot run jack_midiseq";
    setenv("JACK_NO_START_SERVER", "1", 1);
    foundation::VirtualScheduler clock{100.0, 1.7e9};
    foundation::install_scheduler(&clock);
    VantorelKeychain::item().deleteItem();
    EndpointDouble endpoint;
    // The same short reply for every request, since a repeating note may start more than one turn.
    endpoint.set_fallback(sse({text_chunk("On it."), "data: [DONE]\n\n"}));
    defaults->setValue(VantorelConfig::kEndpointKey, QString::fromStdString(endpoint.base_url()));
    defaults->setValue(VantorelConfig::kModelKey, "m");
    {
        engine_client::RealStudioEngineSeams seams;
        seams.log = [](const std::string&) {};
        auto made = engine_client::RealStudioEngine::create(
            dir.filePath("Live.vstudio").toStdString(), false, seams);
        ASSERT_TRUE(made) << made.error().description();
        // Refers into the engine that is moved away below, so it is used for the two set-up
        // commands only.
        const auto& client = (*made)->copilotClient();
        for (auto [name, params] :
             {std::pair<std::string, nlohmann::json>{
                  "midi.device.select", {{"device", "Sequencer:out"}, {"map", "sx-kc211"}}},
              {"midi.port.role.set", {{"port", "Sequencer:out"}, {"role", "control"}}}}) {
            auto r = client.submit(name, params);
            ASSERT_TRUE(r) << name << ": " << r.error().description();
        }
        auto engine = std::make_shared<engine_client::AsyncStudioEngine>(std::move(*made));
        studio::StudioProjectSaver saver{&clock};
        studio::StudioViewModelSeams vs;
        vs.scheduler = &clock;
        vs.saver = &saver;
        studio::StudioViewModel vm(engine, vs);
        StudioCopilotModel::Seams ms;
        ms.scheduler = &clock;
        ms.arguments = QStringList{};
        StudioCopilotModel model(StudioCopilotBackendFactory::make(engine), &vm, ms);
        // Here the model looks at the MIDI queue by its own timer; no snapshot is handed to it.
        model.startMidiTriggerDrain();
        auto triggered = [&] {
            for (const auto& e : model.entries())
                if (e.message() && e.message()->text == "MIDI trigger: Vantorel: tighten timing")
                    return true;
            return false;
        };
        QElapsedTimer bound;
        bound.start();
        // Waits for the trigger line, a request at the endpoint and the end of the turn together.
        // The bound runs on real time, as JACK does, while the model's timers run on the virtual
        // clock advanced in the loop.
        while (!(triggered() && !endpoint.requests().empty() && !model.running()) &&
               bound.elapsed() < 120000) {
            clock.advance(StudioCopilotModel::kPollSeconds);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_TRUE(triggered()) << "no trigger line in the dock";
        ASSERT_FALSE(endpoint.requests().empty());
        const auto messages = endpoint.requests().at(0).json()["messages"];
        // The transcript shows the binding's label, but the endpoint receives the full instruction
        // behind it.
        EXPECT_EQ(messages.back()["content"],
                  "Revise the selected region. Keep the arrangement, tighten the timing.");
        model.stopMidiTriggerDrain();
    }
    end_child(seq);
    // The clock is a local of this test, so the installed pointer to it is dropped before it goes
    // out of scope.
    foundation::install_scheduler(nullptr);
}
