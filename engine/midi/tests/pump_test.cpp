/*
 * Runs the pump against a scripted backend and a fake host. The PumpTest cases call
 * PumpLoop::pass() by hand on a manual clock: bytes injected at the backend wait in the event
 * channel, a later pass takes them out, and what reaches the host is read back from its recorded
 * batches. Time moves only when a test advances it, so scans and merge windows fall at exact
 * moments. The thread test runs the real MidiPump instead, and the last tests check port naming,
 * the RtMidi backend and the search for a JACK socket.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>

#include "velkor/midi/pump.hpp"
#include "velkor/midi/resolve.hpp"

namespace velkor::midi {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Records every batch; answers what the test sets.
class FakeHost final : public PumpHost {
  public:
    Batch dispatch(const std::vector<PortEvent>& events) override {
        // In the thread test this runs on the pump's thread while the test thread counts events,
        // so the batches are guarded; the notification wakes wait_for_events.
        std::lock_guard lock(mu_);
        batches_.push_back(events);
        cv_.notify_all();
        return answer;
    }
    std::vector<std::vector<PortEvent>> batches() const {
        std::lock_guard lock(mu_);
        return batches_;
    }
    std::vector<PortEvent> all() const {
        std::vector<PortEvent> out;
        for (auto& b : batches())
            out.insert(out.end(), b.begin(), b.end());
        return out;
    }
    // Waits, bounded, for at least `n` events in all.
    bool wait_for_events(std::size_t n, std::chrono::seconds limit) {
        std::unique_lock lock(mu_);
        // The predicate is tested before any waiting, so a limit of 0s makes this a plain check.
        return cv_.wait_for(lock, limit, [&] {
            std::size_t total = 0;
            for (auto& b : batches_)
                total += b.size();
            return total >= n;
        });
    }
    // Tests write this without the lock, so set it only while no pump thread runs.
    Batch answer = Batch::Ran;

  private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::vector<PortEvent>> batches_;
};

class PumpTest : public ::testing::Test {
  protected:
    PumpTest() {
        shared = std::make_shared<MidiShared>(MapRegistry::bundled(), clock);
        PumpConfig c;
        c.backend = backend;
        c.host = host;
        // The member is read at each call, so a test can change filter between passes without
        // building a new loop.
        c.port_filter = [this] { return filter; };
        c.diagnostic = [this](std::string_view l) { lines.emplace_back(l); };
        loop = std::make_unique<PumpLoop>(shared, c, control, events);
    }
    // One pass without waiting for events.
    bool pass() { return loop->pass(0ns); }
    void scan_now() {
        // Has to exceed the pump's scan interval; a pass with no time gone by does not list the
        // ports again.
        clock->advance(1500ms);
        pass();
    }
    std::vector<PortState> ports() { return *shared->ports.lock(); }
    std::vector<std::uint8_t> cc(std::uint8_t n, std::uint8_t v) { return {0xB0, n, v}; }
    void bind(const std::string& port, Binding b) {
        // The write lock lasts to the end of the function. The key is always "test", so a second
        // call replaces the first binding.
        auto reg = shared->registry.write();
        MidiMap map;
        map.name = "Test";
        map.device.name_patterns = {port};
        map.bindings.push_back(std::move(b));
        reg->maps["test"] = LoadedMap{"test", map, "user", std::nullopt};
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<ControlChannel> control = std::make_shared<ControlChannel>();
    std::shared_ptr<EventChannel> events = std::make_shared<EventChannel>();
    std::shared_ptr<MidiShared> shared;
    std::optional<std::string> filter;
    std::vector<std::string> lines;
    // Declared last, so it is destroyed first, while the members its callbacks use still exist.
    std::unique_ptr<PumpLoop> loop;
};

TEST_F(PumpTest, FirstPassScansAndThePortFilterHidesPorts) {
    backend->set_ports({"USB MIDI Interface", "IAC Bus 1"});
    filter = "USB";
    pass();
    EXPECT_EQ(ports(), (std::vector<PortState>{{"USB MIDI Interface", true}}));
    EXPECT_EQ(backend->open_ports(), std::vector<std::string>{"USB MIDI Interface"});
    filter = "";
    scan_now();
    EXPECT_EQ(ports().size(), 2u);
}

TEST_F(PumpTest, NoMidiServiceIsReportedOnceUntilItsReasonChanges) {
    backend->fail_listing("no sequencer");
    pass();
    scan_now();
    scan_now();
    EXPECT_EQ(lines, std::vector<std::string>{"MIDI unavailable: no sequencer"});
    // Still retried at every scan: ports that appear are seen.
    backend->fail_listing(std::nullopt);
    backend->set_ports({"Keys"});
    scan_now();
    EXPECT_EQ(ports(), (std::vector<PortState>{{"Keys", true}}));
    // Gone again, then for another reason: each is said once.
    backend->fail_listing("no sequencer");
    scan_now();
    scan_now();
    backend->fail_listing("no JACK server is running");
    scan_now();
    scan_now();
    // The first reason appears twice because a successful scan lay in between; the repeated scans
    // with an unchanged reason add nothing.
    EXPECT_EQ(lines, (std::vector<std::string>{"MIDI unavailable: no sequencer",
                                               "MIDI unavailable: no sequencer",
                                               "MIDI unavailable: no JACK server is running"}));
}

TEST_F(PumpTest, LearnOpensAMaplessControlPortAtOnceAndStopClosesIt) {
    backend->set_ports({"Knobs"});
    shared->registry.write()->port_roles["Knobs"] = PortRole::Control;
    pass();
    // A control port without a map is listed but stays closed until learn needs it.
    EXPECT_EQ(ports(), (std::vector<PortState>{{"Knobs", false}}));
    EXPECT_TRUE(backend->open_ports().empty());
    shared->learn.lock()->active = true;
    pass();  // no time passes: the learn switch forces the scan
    EXPECT_EQ(backend->open_ports(), std::vector<std::string>{"Knobs"});
    backend->inject("Knobs", cc(74, 10));
    pass();
    EXPECT_TRUE(host->batches().empty());  // learn took it
    EXPECT_EQ((*shared->learn.lock()->captured)["number"], 74);
    // A captured event is still recorded as the last event, although the host never gets it.
    EXPECT_EQ((**shared->last_event.lock())["number"], 74);
    // No time passes here either; turning learn off is enough to make the next pass close the
    // port.
    shared->learn.lock()->active = false;
    pass();
    EXPECT_TRUE(backend->open_ports().empty());
}

TEST_F(PumpTest, RepeatFilterDropsOnlyIdenticalRepeats) {
    backend->set_ports({"P"});
    pass();
    backend->inject("P", cc(7, 100));
    clock->advance(1ms);
    backend->inject("P", cc(7, 100));  // dropped
    backend->inject("P", cc(8, 100));
    clock->advance(1ms);
    backend->inject("P", cc(7, 101));  // a new position is never lost
    // The same value is let through 4 ms after its last delivery, while 1 ms was too soon. In the
    // list below 7100 stands for controller 7 at value 100.
    clock->advance(4ms);
    backend->inject("P", cc(7, 101));
    pass();
    std::vector<int> values;
    for (auto& [port, e] : host->all())
        values.push_back(e.number * 1000 + e.value);
    EXPECT_EQ(values, (std::vector<int>{7100, 8100, 7101, 7101}));
}

TEST_F(PumpTest, ValueCommandsAreCoalescedBuiltinsAreNot) {
    backend->set_ports({"P"});
    Binding b;
    b.id = "cutoff";
    b.match = {ControlType::ControlChange, 0, 74};
    // The placeholder lies one level inside gainDb, so the pump has to find it at depth to treat
    // this as a value command.
    b.target = CommandTarget{"mix.master.gain", {{"gainDb", {{"deep", "$value"}}}}};
    bind("P", b);
    pass();
    clock->advance(40ms);
    for (std::uint8_t v = 1; v <= 5; ++v) {
        backend->inject("P", cc(74, v));
        clock->advance(5ms);
        pass();
    }
    // The first flush took value 1; 20 ms later values 2..5 still wait, and
    // past 33 ms one dispatch carries the newest.
    EXPECT_EQ(host->all().size(), 1u);
    // Value 1 went out at 45 ms on the manual clock. This pass runs at 75 ms, 30 ms later, and
    // must hold back; the next one at 80 ms is 35 ms later and sends value 5, which supersedes 2
    // to 4.
    clock->advance(10ms);
    pass();
    EXPECT_EQ(host->all().size(), 1u);
    clock->advance(5ms);
    pass();
    auto got = host->all();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].second.value, 5);

    // Each undo counts, so merging would lose presses: the three events here all arrive, which
    // takes the total from 2 to 5.
    b.target = BuiltinTarget{"undo", json::object()};
    bind("P", b);
    for (std::uint8_t v = 10; v < 13; ++v) {
        backend->inject("P", cc(74, v));
        clock->advance(5ms);
        pass();
    }
    EXPECT_EQ(host->all().size(), 5u);
}

TEST_F(PumpTest, TheEventChannelHoldsAtMost1024) {
    backend->set_ports({"P"});
    pass();
    for (int i = 0; i < 1100; ++i) {
        // Velocity 1, because MIDI treats a note on with velocity 0 as a note off.
        backend->inject("P", {0x90, static_cast<std::uint8_t>(i % 128), 1});
        clock->advance(4ms);
    }
    // No pass ran during the loop, so nothing was drained: of 1100 events, 76 find the channel
    // full and are lost.
    EXPECT_EQ(events->size(), kEventChannelCapacity);
    pass();
    EXPECT_EQ(host->all().size(), kEventChannelCapacity);
}

TEST_F(PumpTest, UnpluggingOneDeviceRebuildsTheSurvivorNewBeforeOld) {
    backend->set_ports({"A", "B"});
    pass();
    backend->clear_log();
    backend->set_ports({"B"});
    scan_now();
    // B is opened anew before its old connection closes, so the surviving device has no moment
    // without one.
    EXPECT_EQ(backend->log(), (std::vector<std::string>{"open B", "close A", "close B"}));
    EXPECT_EQ(backend->open_ports(), std::vector<std::string>{"B"});
    backend->clear_log();
    scan_now();  // same set: nothing is touched
    EXPECT_TRUE(backend->log().empty());
}

TEST_F(PumpTest, APortThatFailsToOpenIsReportedDownAndRetriedAlone) {
    backend->set_ports({"A", "B"});
    backend->fail_open("B");
    pass();
    EXPECT_EQ(ports(), (std::vector<PortState>{{"A", true}, {"B", false}}));
    backend->clear_log();
    scan_now();  // still failing: A is left alone
    EXPECT_TRUE(backend->log().empty());
    backend->fail_open("B", false);
    scan_now();
    EXPECT_EQ(backend->log(), std::vector<std::string>{"open B"});
    EXPECT_EQ(ports(), (std::vector<PortState>{{"A", true}, {"B", true}}));
}

TEST_F(PumpTest, HostGoneEndsTheLoopPoisonedDropsImmediateEvents) {
    backend->set_ports({"P"});
    pass();
    host->answer = PumpHost::Batch::Poisoned;
    backend->inject("P", {0x90, 60, 100});
    EXPECT_TRUE(pass());
    host->answer = PumpHost::Batch::Ran;
    EXPECT_TRUE(pass());
    EXPECT_EQ(host->batches().size(), 1u);  // the dropped note is not offered again
    host->answer = PumpHost::Batch::Gone;
    backend->inject("P", {0x90, 61, 100});
    EXPECT_FALSE(pass());
    EXPECT_TRUE(backend->open_ports().empty());
    EXPECT_FALSE(pass());
}

TEST_F(PumpTest, ShutdownEndsTheLoopAndEmptiesTheInlet) {
    *shared->inlet.lock() = events;
    backend->set_ports({"P"});
    pass();
    control->send(PumpMsg::Shutdown);
    EXPECT_FALSE(pass());
    // The inlet is cleared so that later senders find no channel instead of filling one that is no
    // longer drained.
    EXPECT_EQ(*shared->inlet.lock(), nullptr);
    EXPECT_TRUE(backend->open_ports().empty());
}

TEST_F(PumpTest, RescanScansWithoutWaiting) {
    backend->set_ports({"A"});
    pass();
    backend->set_ports({"A", "B"});
    // No time has passed, so this pass does not scan and B goes unseen until the message asks for
    // it.
    pass();
    EXPECT_EQ(ports().size(), 1u);
    control->send(PumpMsg::Rescan);
    pass();
    EXPECT_EQ(ports().size(), 2u);
}

// The thread itself: bytes injected from another thread reach the host, and
// dropping the handle ends and joins the thread.
TEST(MidiPumpThread, DeliversAndJoins) {
    auto backend = std::make_shared<ScriptedBackend>();
    backend->set_ports({"P"});
    auto host = std::make_shared<FakeHost>();
    auto shared = std::make_shared<MidiShared>(MapRegistry::bundled());
    PumpConfig c = default_pump_config(backend, host);
    auto pump = MidiPump::spawn(shared, c);
    ASSERT_TRUE(pump);
    EXPECT_NE(*shared->inlet.lock(), nullptr);
    // Inject until the pump has opened the port and one note got through.
    const auto end = std::chrono::steady_clock::now() + 30s;
    // A note sent before the port is open does not reach the host, so each round sends another,
    // for about 30 seconds at most.
    while (!host->wait_for_events(1, 0s) && std::chrono::steady_clock::now() < end) {
        std::thread sender([&] { backend->inject("P", {0x90, 60, 100}); });
        sender.join();
        host->wait_for_events(1, 1s);
    }
    ASSERT_TRUE(host->wait_for_events(1, 0s));
    // The reset has to return only after the thread has ended, as the checks below do not wait.
    pump->reset();
    EXPECT_EQ(*shared->inlet.lock(), nullptr);
    EXPECT_TRUE(backend->open_ports().empty());
}

TEST(PortNames, AlsaAddressesAreDroppedAndRepeatsNumbered) {
    // The trailing 20:0 is ALSA's client and port address, which can change on replugging and so
    // has no place in a stable name. Two devices that then look alike are told apart by #2, while
    // index keeps the position in the backend's list.
    auto out = stable_port_names({{0, "USB MIDI Interface:USB MIDI Interface MIDI 1 20:0"},
                                  {1, "USB MIDI Interface:USB MIDI Interface MIDI 1 24:0"},
                                  {2, "Midi Through:Midi Through Port-0 14:0"},
                                  {3, "Sequencer:out"}},
                                 true);
    EXPECT_EQ(out[0].name, "USB MIDI Interface:USB MIDI Interface MIDI 1");
    EXPECT_EQ(out[1].name, "USB MIDI Interface:USB MIDI Interface MIDI 1 #2");
    EXPECT_EQ(out[1].index, 1u);
    EXPECT_EQ(out[2].name, "Midi Through:Midi Through Port-0");
    EXPECT_EQ(out[3].name, "Sequencer:out");
}

// Without an ALSA sequencer or a JACK server the backend answers with an
// error text and never throws.
TEST(RtMidiBackendTest, WithoutAServiceListingFails) {
    // The skip comes before the environment is changed, so it leaves nothing to undo. The made-up
    // server name then keeps a JACK server that happens to run from being found.
    if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has a sequencer";
    ::setenv("JACK_DEFAULT_SERVER", "velkor-no-such-server", 1);
    RtMidiBackend alsa(RtMidiBackend::Api::Alsa);
    auto a = alsa.list_ports(kScannerClient);
    ASSERT_FALSE(a);
    EXPECT_TRUE(a.error().starts_with("ALSA sequencer: ")) << a.error();
    RtMidiBackend jack(RtMidiBackend::Api::Jack);
    auto j = jack.list_ports(kScannerClient);
    ASSERT_FALSE(j);
    EXPECT_EQ(j.error(), "no JACK server is running");
    RtMidiBackend any;
    EXPECT_FALSE(any.list_ports(kScannerClient));
    EXPECT_EQ(any.open(kInputClient, 0, "x", [](auto) {}), nullptr);
    ::unsetenv("JACK_DEFAULT_SERVER");
}

// The scan asks libjack only where a jackd server's socket lies: its name
// carries the server's name, the user's number and a socket number.
TEST(JackServerSocket, OnlyTheNamedServersSocketOfThisUserCounts) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("velkor-jack-socket-" + std::to_string(::getpid()));
    struct Case {
        std::vector<std::string> files;
        std::string server;
        unsigned uid;
        bool present;
    };
    // The user number has to match in full, so 1000 must not accept 10000. After it come an
    // underscore and at least one digit, with nothing else behind.
    const std::vector<Case> cases{
        {{}, "default", 1000, false},
        {{"jack_default_1000_0"}, "default", 1000, true},
        {{"jack_default_1000_1", "jack_default_1000_0"}, "default", 1000, true},
        {{"jack_default_1001_0"}, "default", 1000, false},
        {{"jack_studio_1000_0"}, "default", 1000, false},
        {{"jack_studio_1000_0"}, "studio", 1000, true},
        {{"jack_default_1000"}, "default", 1000, false},   // the server's fifo, no socket
        {{"jack_default_1000_"}, "default", 1000, false},
        {{"jack_default_10000_0"}, "default", 1000, false},
        {{"jack_default_1000_0x"}, "default", 1000, false},
        {{"pulse-shm-1", "jack-1000"}, "default", 1000, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Ordinary one-byte files are enough to count as present, so the name alone decides here.
        for (const auto& f : c.files) std::ofstream(dir / f).put('x');
        EXPECT_EQ(jack_server_socket_present(dir, c.server, c.uid), c.present)
            << (c.files.empty() ? std::string("(none)") : c.files.front()) << " for " << c.server
            << " of " << c.uid;
    }
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(jack_server_socket_present(dir, "default", 1000));  // no folder at all
}

}  // namespace
}  // namespace velkor::midi
