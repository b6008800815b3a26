// The MIDI pane's presenter over the real engine and a private JACK server
// (dummy driver): a JACK client of the test with two MIDI outputs sends
// control changes and pitch bend into the engine's inputs. Every wait is
// bounded and ends on the state it waits for (the virtual clock is advanced
// one poll at a time); skips only when jackd cannot start.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>

#include "dummy_jack.hpp"
#include "velkor/settings/midi/midi_settings_presenter.hpp"

using namespace velkor;
using namespace velkor::settings_midi;
using engine_client::StudioEngineFactory;
using engine_client::StudioEngineHub;

namespace {

// One JACK client, ports "a-kc211" (which the built-in SX-KC211 map claims by
// its name) and "b"; each sends its armed message once per
// period while armed.
class TwoPortSender {
  public:
    TwoPortSender() {
        client_ = jack_client_open("velkor-pads", JackNoStartServer, nullptr);
        if (!client_) return;
        for (int i = 0; i < 2; ++i)
            port_[i] = jack_port_register(client_, i == 0 ? "a-kc211" : "b", JACK_DEFAULT_MIDI_TYPE,
                                          JackPortIsOutput, 0);
        jack_set_process_callback(client_, &TwoPortSender::process, this);
        jack_activate(client_);
    }
    ~TwoPortSender() {
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    bool ok() const { return client_ && port_[0] && port_[1]; }
    static std::string name(int i) { return i == 0 ? "velkor-pads:a-kc211" : "velkor-pads:b"; }
    // Three status and data bytes, 0 status = silent.
    void arm(int port, std::uint32_t message) { msg_[port].store(message); }

  private:
    static int process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<TwoPortSender*>(arg);
        for (int i = 0; i < 2; ++i) {
            void* buf = jack_port_get_buffer(self->port_[i], n);
            jack_midi_clear_buffer(buf);
            const std::uint32_t m = self->msg_[i].load();
            if (m == 0) continue;
            const jack_midi_data_t bytes[3] = {jack_midi_data_t(m >> 16),
                                               jack_midi_data_t((m >> 8) & 0xff),
                                               jack_midi_data_t(m & 0xff)};
            jack_midi_event_write(buf, 0, bytes, 3);
        }
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* port_[2] = {nullptr, nullptr};
    std::atomic<std::uint32_t> msg_[2] = {0, 0};
};

constexpr std::uint32_t kCc7 = 0xB00764;        // control change 7 = 100, channel 0
constexpr std::uint32_t kBendCh3 = 0xE30050;    // pitch bend, channel 3

struct LiveWorld {
    QTemporaryDir dir;
    foundation::VirtualScheduler clock;
    StudioEngineHub hub;
    engine_client::StudioEngineChoice choice;

    void start() {
        setenv("JACK_NO_START_SERVER", "1", 1);
        engine_client::StudioPaths paths;
        paths.arguments = {"velkor", "--studio-project",
                           dir.filePath("Studio.vstudio").toStdString()};
        paths.applicationSupport = dir.path().toStdString();
        paths.temporary = dir.path().toStdString();
        paths.music = dir.path().toStdString();
        choice = StudioEngineFactory::makeDefault(paths);
        hub.setEngine(choice.engine);
    }
    MidiSettingsSeams seams() {
        MidiSettingsSeams s;
        s.hub = &hub;
        s.scheduler = &clock;
        return s;
    }
    // Polls (one half-second sleep at a time) until `done`, up to two minutes.
    template <class F>
    bool pollUntil(F done) {
        QElapsedTimer bound;
        bound.start();
        while (!done()) {
            if (bound.elapsed() > 120000) return false;
            clock.advance(0.5);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    bool hasFile(const QString& fileName) {
        QDirIterator it(dir.path(), {fileName}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext();
    }
};

const engine_client::StudioMidiPort* portRow(MidiSettingsPresenter& p, const std::string& name) {
    for (const auto& r : p.ports()->ports())
        if (r.name == name) return &r;
    return nullptr;
}

const engine_client::StudioMidiBinding* noteBinding(MidiSettingsPresenter& p,
                                                    const std::string& portName, int number) {
    for (const auto& b : p.bindings()->bindings())
        if (b.port == portName && b.match.type == "noteOn" && b.match.number == number)
            return &b;
    return nullptr;
}

std::string bindingsText(MidiSettingsPresenter& p) {
    std::string out;
    for (const auto& b : p.bindings()->bindings())
        out += b.port + "/" + b.id + "/" + b.match.type + std::to_string(b.match.number.value_or(-1)) +
               (b.enabled ? "+ " : "- ");
    return out;
}

}  // namespace

TEST(LiveMidiPane, TwoJackPortsRolesLearnBuiltInBindingsAndTheMonitor) {
    render::testing::DummyJack jack;
    if (!jack.ready()) GTEST_SKIP() << jack.why();
    TwoPortSender pads;
    ASSERT_TRUE(pads.ok());
    LiveWorld w;
    w.start();
    ASSERT_TRUE(w.choice.real) << w.choice.fallbackReason.value_or("");
    MidiSettingsPresenter p(w.seams());
    p.setActive(true);

    // Both ports listed and connected; the first listed is the learn port.
    ASSERT_TRUE(w.pollUntil([&] {
        for (int i = 0; i < 2; ++i) {
            const auto* r = portRow(p, TwoPortSender::name(i));
            if (!r || !r->connected) return false;
        }
        return true;
    }));
    const std::string first = p.ports()->ports().front().name;
    ASSERT_TRUE(first == TwoPortSender::name(0) || first == TwoPortSender::name(1)) << first;
    const int firstIndex = first == TwoPortSender::name(0) ? 0 : 1;
    const std::string second = TwoPortSender::name(1 - firstIndex);

    // Roles: the role a port has changes nothing, the other one the next snapshot.
    const std::string role = portRow(p, first)->role;
    const std::string other = role == "control" ? "instrument" : "control";
    p.setPortRole(QString::fromStdString(first), QString::fromStdString(role));
    p.setPortRole(QString::fromStdString(first), QString::fromStdString(other));
    ASSERT_TRUE(w.pollUntil([&] { return portRow(p, first)->role == other; }));
    EXPECT_EQ(portRow(p, second)->role, role);

    // Learning listens to the first port only.
    p.startLearn();
    EXPECT_TRUE(p.showLearnSheet());
    ASSERT_TRUE(w.pollUntil([&] { return p.learnActive(); }));
    pads.arm(1 - firstIndex, kCc7);
    ASSERT_TRUE(w.pollUntil([&] { return p.lastEventPort() == QString::fromStdString(second); }));
    EXPECT_EQ(p.lastEventKind(), "controlChange ch0");
    EXPECT_EQ(p.learnCaptured(), "") << "a control of the second port was captured";
    pads.arm(1 - firstIndex, 0);
    pads.arm(firstIndex, kCc7);
    ASSERT_TRUE(w.pollUntil([&] { return p.learnCaptured() == "controlChange ch0 #7"; }));
    EXPECT_TRUE(p.showLearnSheet());
    EXPECT_FALSE(p.learnElapsed().isEmpty());
    pads.arm(firstIndex, 0);
    p.stopLearn();
    ASSERT_TRUE(w.pollUntil([&] { return !p.learnActive(); }));
    EXPECT_EQ(p.learnCaptured(), "controlChange ch0 #7");
    p.learnDone();
    EXPECT_FALSE(p.showLearnSheet());

    // The Monitor row follows the last event: pitch bend on the second port.
    pads.arm(1 - firstIndex, kBendCh3);
    ASSERT_TRUE(w.pollUntil([&] {
        return p.lastEventPort() == QString::fromStdString(second) &&
               p.lastEventKind() == "pitchBend ch3";
    }));
    EXPECT_TRUE(p.hasLastEvent());
    EXPECT_EQ(p.lastEventNumber(), "");
    pads.arm(1 - firstIndex, 0);

    // The built-in map claims "a-kc211" by its name: its bindings are shown.
    const std::string mapped = TwoPortSender::name(0);
    ASSERT_TRUE(w.pollUntil([&] { return noteBinding(p, mapped, 36) != nullptr; }));
    EXPECT_EQ(portRow(p, mapped)->mapKey.value_or(""), "sx-kc211");
    ASSERT_TRUE(noteBinding(p, mapped, 36)->enabled);
    const auto builtIn = *noteBinding(p, mapped, 36);

    // Clearing a built-in binding is refused: the row stays as it was.
    p.clearBinding(QString::fromStdString(builtIn.id));
    // The engine's worker runs commands in order: once this later one shows,
    // the clear has been answered.
    p.setPortRole(QString::fromStdString(second), QString::fromStdString(other));
    ASSERT_TRUE(w.pollUntil([&] { return portRow(p, second)->role == other; }));
    ASSERT_NE(noteBinding(p, mapped, 36), nullptr);
    EXPECT_EQ(noteBinding(p, mapped, 36)->id, builtIn.id);
    EXPECT_EQ(noteBinding(p, mapped, 36)->target, builtIn.target);
    EXPECT_TRUE(noteBinding(p, mapped, 36)->enabled);
    EXPECT_FALSE(w.hasFile("sx-kc211-user.json"));

    // Switching it off writes a user map in the data folder, and it stays off.
    p.toggleBinding(QString::fromStdString(builtIn.id));
    ASSERT_TRUE(w.pollUntil([&] {
        const auto* b = noteBinding(p, mapped, 36);
        return b && !b->enabled;
    })) << bindingsText(p) << " user map written: " << w.hasFile("sx-kc211-user.json")
        << " override: " << portRow(p, mapped)->override_.value_or("none")
        << " map: " << portRow(p, mapped)->mapKey.value_or("none");
    EXPECT_TRUE(w.hasFile("sx-kc211-user.json"));
    for (int i = 0; i < 4; ++i) {
        w.clock.advance(0.5);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ASSERT_NE(noteBinding(p, mapped, 36), nullptr);
    EXPECT_FALSE(noteBinding(p, mapped, 36)->enabled);
    p.setActive(false);
}
