// MIDI input through a real JACK server (dummy driver, a private server
// name): jack_midiseq loops notes on "Sequencer:out" and a JACK client of the
// test sends control changes. The pump reads both through RtMidi's JACK API.
// Every wait is bounded and ends on the event it waits for; skips only when
// jackd or jack_midiseq cannot be started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/midi/midi.hpp"
#include "velkor/timeline_core/journal.hpp"

// POSIX leaves this declaration to the program. Children get this environment, including the
// JACK_DEFAULT_SERVER that DummyJack sets, which is how jack_midiseq finds the private server by
// itself.
extern char** environ;

namespace velkor::agent_surface {
namespace {

namespace tc = velkor::timeline_core;
using namespace std::chrono_literals;
using nlohmann::json;

// The arguments are taken by value because argv needs writable pointers into them, and the strings
// must live until the spawn call returns. A result of -1 means that nothing was started.
pid_t spawn_quiet(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // The argument array must end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptors 1 and 2 of the child go to /dev/null, which keeps its output out of the test
    // log.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // Success says only that a process was started. One that exits straight away still yields a
    // pid, which is why DummyJack watches for an early exit.
    return rc == 0 ? pid : -1;
}

void stop(pid_t pid) {
    // Besides skipping a child that was not started, this keeps 0 and -1 away from kill, where
    // they address whole groups of processes.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // Waits until the child is really gone and reaps it, so the caller may go on to release what
    // the child was using.
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// The render tests' private server, under the same lock: one live JACK test
// at a time on the machine.
class DummyJack {
  public:
    // The process id in the name keeps the servers of two test runs apart.
    DummyJack() : name_("velkor-midi-test-" + std::to_string(::getpid())) {
        // The probes below fail until the server is up, and libjack would print a message for each
        // failure.
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        // The lock belongs to this open file. O_CLOEXEC keeps the descriptor out of the spawned
        // jackd, which could otherwise hold the lock after the test has closed it. If the file
        // cannot be opened, the test runs without the lock.
        lock_fd_ = ::open("/tmp/velkor-live-jack.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_EX);
        // The dummy driver needs no sound card. A period of 256 frames at 48000 Hz lasts about 5.3
        // ms, the rate at which the process callbacks run.
        pid_ = spawn_quiet({"jackd", "-n", name_, "--no-realtime", "-t", "5000", "-d", "dummy",
                            "-r", "48000", "-p", "256"});
        if (pid_ < 0) {
            why_ = "cannot run jackd";
            return;
        }
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        // Bounded: each probe is one refused or accepted connection.
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            // WNOHANG makes this a quick look instead of a wait. The call also reaps the child, so
            // pid_ is cleared to keep the destructor from signalling a number that may already
            // belong to another process.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                why_ = "jackd exited at start";
                return;
            }
            // The probe finds the server through the environment variable set above.
            // JackNoStartServer stops libjack from launching a server of its own, so a client
            // proves that ours answered.
            if (jack_client_t* c = jack_client_open("velkor-probe", JackNoStartServer, nullptr)) {
                jack_client_close(c);
                ready_ = true;
                return;
            }
            std::this_thread::sleep_for(20ms);  // between connection attempts only
        }
        // pid_ is kept here, so the destructor still ends a server that runs but does not answer.
        why_ = "jackd did not answer within 30 s";
    }
    ~DummyJack() {
        // The server is stopped and reaped before the lock is released, so the next holder does
        // not meet it still running.
        stop(pid_);
        ::unsetenv("JACK_DEFAULT_SERVER");
        if (lock_fd_ >= 0) ::close(lock_fd_);
    }
    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }

  private:
    std::string name_;
    pid_t pid_ = -1;
    int lock_fd_ = -1;
    bool ready_ = false;
    std::string why_;
};

// A JACK client with one MIDI output that sends CC 7 = 100 on channel 0
// every period while asked to.
class CcSender {
  public:
    CcSender() {
        client_ = jack_client_open("velkor-cc", JackNoStartServer, nullptr);
        // port_ then stays null as well, and ok() reports the failure to the test.
        if (!client_) return;
        port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        // The callback and the port it uses are in place before jack_activate, after which JACK
        // may call process at any moment.
        jack_set_process_callback(client_, &CcSender::process, this);
        jack_activate(client_);
    }
    ~CcSender() {
        if (client_) {
            // Deactivating first ends the callbacks, which use this object, before the client is
            // closed.
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    bool ok() const { return client_ && port_; }
    // May be called at any time from the test's thread; the JACK thread reads the flag once per
    // period.
    void sending(bool on) { on_.store(on); }

  private:
    // Runs on JACK's own thread, so it does no locking or allocation. A result of 0 keeps the
    // client active.
    static int process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<CcSender*>(arg);
        void* buf = jack_port_get_buffer(self->port_, n);
        // The output buffer has to be cleared in every period, also when nothing is sent, or old
        // events could stay in it.
        jack_midi_clear_buffer(buf);
        if (self->on_.load()) {
            // 0xB0 is a control change on channel 0, 0x07 is the controller number and 0x64 is the
            // value 100.
            const jack_midi_data_t cc[3] = {0xB0, 0x07, 0x64};
            jack_midi_event_write(buf, 0, cc, 3);
        }
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::atomic<bool> on_{false};
};

// Wakes the test on every change the dispatcher makes.
struct Signal {
    // Guards notes and master_gain, which the dispatcher's side writes while the test waits on
    // them.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> notes;  // "take …" calls of the played-notes seam
    // Empty until the first master gain change made by MIDI arrives.
    std::optional<double> master_gain;
    template <class P>
    bool wait(P pred, std::chrono::seconds limit) {
        // The predicate runs with the lock held and is tried before any waiting, so a change that
        // came earlier is not missed. After the time limit the result is the predicate's last
        // answer.
        std::unique_lock lock(mu);
        return cv.wait_for(lock, limit, [&] { return pred(); });
    }
};

// Stands in for the played-notes code and turns each take event into a text such as "60 on". The
// Signal is borrowed and must outlive the host that owns this object.
class SignalRecord final : public RecordState {
  public:
    explicit SignalRecord(Signal& s) : s_(s) {}
    void midi_record_event(StudioHost&, std::uint8_t pitch, std::uint8_t, bool on) override {
        std::lock_guard lock(s_.mu);
        s_.notes.push_back(std::to_string(pitch) + (on ? " on" : " off"));
        s_.cv.notify_all();
    }
    std::expected<json, StudioError> preview_note(StudioHost&, const json&) override {
        // Reports success without a sound, as the test needs no audio engine.
        return json{{"audible", true}};
    }

  private:
    Signal& s_;
};

// Uses the host's push to the live engine as a hook for committed changes. It claims not to be
// running, and the transport and metronome calls do nothing.
class SignalLive final : public LiveLink {
  public:
    explicit SignalLive(Signal& s) : s_(s) {}
    bool running() const noexcept override { return false; }
    std::optional<std::string> push(const StudioHost& host) override {
        const auto& entries = host.session.entries();
        // Looks at the newest entry alone. The check of the actor's name keeps a gain change from
        // another source from ending the wait.
        if (!entries.empty() && entries.back().name == "mix.master.gain" &&
            entries.back().actor.name == "midi") {
            std::lock_guard lock(s_.mu);
            s_.master_gain = entries.back().params["gainDb"].get<double>();
            s_.cv.notify_all();
        }
        return std::nullopt;
    }
    void transport(const LiveTransportMsg&) override {}
    void set_metronome(const MetronomeSettings&) override {}
    bool playing() const noexcept override { return false; }
    std::uint64_t position_frame() const noexcept override { return 0; }

  private:
    Signal& s_;
};

TEST(MidiLiveJack, SequencerNotesPlayAndAControllerMovesTheMasterGain) {
    DummyJack jack;
    if (!jack.ready()) GTEST_SKIP() << "jackd could not start: " << jack.why();
    // The loop is 24000 frames, half a second at 48000 Hz. Note 60 starts at frame 0 and note 63
    // at frame 12000, each 8000 frames long.
    const pid_t seq = spawn_quiet(
        {"jack_midiseq", "Sequencer", "24000", "0", "60", "8000", "12000", "63", "8000"});
    if (seq < 0) GTEST_SKIP() << "cannot run jack_midiseq";
    CcSender sender;
    ASSERT_TRUE(sender.ok());

    // Declared before the host and the cell, so it is destroyed after the objects that hold a
    // reference to it.
    Signal signal;
    StudioHost host(
        tc::Session::with_sink(default_project("Live"), std::make_unique<tc::MemoryJournal>()));
    for (auto [name, params] :
         {std::pair<std::string, json>{"track.add", {{"trackId", "keys"}, {"name", "Keys"}}},
          {"device.add", {{"trackId", "keys"}, {"deviceId", "synth"}, {"kind", "synth"}}}}) {
        ASSERT_TRUE(host.submit(app_actor(), name, params));
    }
    host.record = std::make_unique<SignalRecord>(signal);
    host.live = std::make_unique<SignalLive>(signal);
    auto state = std::make_unique<StudioMidiState>(std::nullopt);
    state->backend_factory = [] {
        return std::make_shared<midi::RtMidiBackend>(midi::RtMidiBackend::Api::Jack);
    };
    state->diagnostic = [](std::string_view) {};
    // JACK names a port as client:port. The map is pinned before the pump starts, so it already
    // applies when the port is found.
    state->shared()->registry.write()->set_override("velkor-cc:out", "generic-controller");
    // Keeps the shared part within reach after the state has moved into the host, so the last
    // event can be read without going through the cell.
    auto shared = state->shared();
    host.midi = std::move(state);
    auto cell = std::make_shared<HostCell>(std::move(host));
    ASSERT_TRUE(start_pump(cell));

    // The sequencer's notes play the instrument track and go to the MIDI take.
    ASSERT_TRUE(signal.wait(
        [&] {
            // Either note will do, since the pump may join the loop at any point.
            for (const auto& n : signal.notes)
                if (n == "60 on" || n == "63 on") return true;
            return false;
        },
        120s))
        << "no note from the sequencer reached the dispatcher";
    {
        // Names the lock inside its own block, so it is released before the snapshot is taken.
        auto last = shared->last_event.lock();
        ASSERT_TRUE(*last);
    }
    json snap = cell->with_host([](StudioHost& h) { return h.midi->snapshot_json(); });
    bool sequencer_listed = false;
    for (const auto& p : snap["ports"])
        if (p["name"] == "Sequencer:out" && p["connected"] == true) sequencer_listed = true;
    EXPECT_TRUE(sequencer_listed) << snap["ports"].dump();

    // CC 7 from the test's client moves the master gain of the pinned map.
    sender.sending(true);
    ASSERT_TRUE(signal.wait([&] { return signal.master_gain.has_value(); }, 120s))
        << "the controller's CC 7 never reached the master gain";
    sender.sending(false);
    // The values 0 to 127 cover -60 to +12 dB, a span of 72. For 100 that is -60 + 56.69, about
    // -3.31 dB.
    EXPECT_NEAR(*signal.master_gain, -60.0 + 72.0 * 100.0 / 127.0, 1e-9);
    bool cc_seen = false;
    {
        snap = cell->with_host([](StudioHost& h) { return h.midi->snapshot_json(); });
        for (const auto& b : snap["activeBindings"])
            if (b["port"] == "velkor-cc:out" && b["id"] == "master-gain") cc_seen = true;
    }
    EXPECT_TRUE(cc_seen);

    cell.reset();  // stops and joins the pump before the server goes
    stop(seq);
}

// A port pinned to the built-in map: a binding switched off there is off in
// what the port plays after the maps are read again from the data folder.
TEST(MidiLiveJack, ABindingSwitchedOffOnAChosenBuiltinMapStaysOffAfterAReload) {
    DummyJack jack;
    if (!jack.ready()) GTEST_SKIP() << "jackd could not start: " << jack.why();
    CcSender sender;
    ASSERT_TRUE(sender.ok());
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velkor-midi-chosen-" + new_ulid());
    std::filesystem::create_directories(dir);

    StudioHost host(
        tc::Session::with_sink(default_project("Live"), std::make_unique<tc::MemoryJournal>()));
    host.data_dir = dir;
    // The state gets a real folder here, because the reload below must find the changed binding on
    // disk.
    auto state = std::make_unique<StudioMidiState>(dir);
    state->backend_factory = [] {
        return std::make_shared<midi::RtMidiBackend>(midi::RtMidiBackend::Api::Jack);
    };
    state->diagnostic = [](std::string_view) {};
    host.midi = std::move(state);
    auto cell = std::make_shared<HostCell>(std::move(host));
    ASSERT_TRUE(start_pump(cell));
    // Each command takes the cell for itself and gives it back, so the pump can work between them.
    auto run = [&](const char* name, json params) {
        auto r =
            cell->with_host([&](StudioHost& h) { return h.submit(app_actor(), name, params); });
        EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().text());
    };
    run("midi.device.select", {{"device", "velkor-cc:out"}, {"map", "generic-controller"}});
    // The control, channel 0 and number 7, picks the binding to change; the built-in map's own
    // master volume sits there. The change goes into a user copy of the map.
    run("midi.binding.set",
        {{"device", "velkor-cc:out"},
         {"control", {{"type", "controlChange"}, {"channel", 0}, {"number", 7}}},
         {"label", "Master volume (CC)"},
         {"target",
          {{"kind", "command"}, {"name", "mix.master.gain"}, {"params", {{"gainDb", "$value"}}}}},
         {"enabled", false}});
    run("midi.reload", json::object());

    // The port as the engine shows it once its pump has found it.
    json port, gain;
    // The pump finds the port in its own time, perhaps after all three commands, so the snapshot
    // is read until both parts have shown up.
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < end) {
        const json snap = cell->with_host([](StudioHost& h) { return h.midi->snapshot_json(); });
        for (const auto& p : snap["ports"])
            if (p["name"] == "velkor-cc:out" && p["connected"] == true) port = p;
        // Matched by control and not by id, because the id of a changed binding is formed from its
        // label.
        for (const auto& b : snap["activeBindings"])
            if (b["port"] == "velkor-cc:out" && b["match"]["type"] == "controlChange" &&
                b["match"]["number"] == 7)
                gain = b;
        if (!port.is_null() && !gain.is_null()) break;
        std::this_thread::sleep_for(20ms);  // between snapshot reads only
    }
    ASSERT_FALSE(port.is_null()) << "the test's port never reached the engine";
    // The map in use and the stored choice must both name the copy. If the choice had stayed on
    // the built-in map, the reload would have brought the enabled binding back.
    EXPECT_EQ(port["mapKey"], "generic-controller-user");
    EXPECT_EQ(port["override"], "generic-controller-user");
    ASSERT_FALSE(gain.is_null());
    EXPECT_EQ(gain["enabled"], false);

    // Ends the pump and the MIDI state before their folder is deleted.
    cell.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velkor::agent_surface
