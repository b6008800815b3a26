// The RtMidi backend and the scripted one.
#include "velkor/midi/backend.hpp"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "velkor/timeline_core/jack_clients.hpp"

namespace velkor::midi {

namespace {

// ALSA's library prints every failed open of the sequencer; the scan reports
// the failure itself.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// Process-wide, because the handlers set under it belong to the loaded libraries and not to one
// backend object.
std::once_flag quiet_once;
// Runs before the first library call of make_client, so even the first failed open stays silent.
// Later calls cost only the flag test.
void quiet_libraries() {
    std::call_once(quiet_once, [] {
        snd_lib_error_set_handler(&quiet_alsa);
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
    });
}

// PipeWire's libjack reaches its server without any socket of jackd's.
bool libjack_is_pipewires() {
    // Worked out on the first call and kept, since the loaded library stays the same for the life
    // of the process.
    static const bool pipewire = [] {
        Dl_info info{};
        // Asks the dynamic linker which file jack_client_open came from. If it can't tell, the
        // answer is false, and the caller then applies the stricter socket check.
        if (dladdr(reinterpret_cast<void*>(&jack_client_open), &info) == 0 || !info.dli_fname)
            return false;
        return std::string_view(info.dli_fname).find("pipewire") != std::string_view::npos;
    }();
    return pipewire;
}

// Whether a JACK server answers, asked without starting one. RtMidi's own
// JACK client only warns when none does, and then lists nothing. jackd's
// library starts and stops a thread of its own in every open that finds no
// server, and that thread was seen to crash the process when stopped as it
// started; the scan asks every 1.5 s, so libjack is asked only when a jackd
// server's socket is there (or the library is PipeWire's).
bool jack_server_answers() {
    if (!libjack_is_pipewires()) {
        // An unset variable and an empty one both mean the server called "default", so the prefix
        // searched for never has an empty name in it.
        const char* named = std::getenv("JACK_DEFAULT_SERVER");
        const std::string server = named && *named ? named : "default";
        if (!jack_server_socket_present("/dev/shm", server, static_cast<unsigned>(getuid())))
            return false;
    }
    jack_status_t status{};
    // JackNoStartServer keeps the probe from launching a server as a side effect. The probe client
    // is closed at once; only the fact that it opened matters.
    jack_client_t* c = jack_client_open("velkor-midi-probe", JackNoStartServer, &status);
    if (!c) return false;
    jack_client_close(c);
    return true;
}

// With an error callback set, RtMidi calls it instead of printing and throwing. Failures after
// construction are therefore silent, and callers must check the state themselves, as open does
// with isPortOpen.
void swallow_error(RtMidiError::Type, const std::string&, void*) {}

// RtMidi writes a line of its own to the standard error before it throws
// when the sequencer cannot be opened (no callback can be set before its
// constructor runs); ALSA itself is asked first, quietly.
std::optional<std::string> alsa_sequencer_error() {
    snd_seq_t* seq = nullptr;
    // Non-blocking, so that a busy sequencer can't hold up the scan. The handle is only a test and
    // is closed again before RtMidi opens its own.
    const int rc = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (rc < 0) return fmt::format("cannot open the sequencer ({})", snd_strerror(rc));
    snd_seq_close(seq);
    return std::nullopt;
}

// The input object and which library it came from; read_ports needs `alsa` to know whether names
// end in an address.
struct Client {
    std::unique_ptr<RtMidiIn> in;
    bool alsa = false;
};

// Tries ALSA first and JACK second under Auto; Alsa or Jack alone restricts it to that one. The
// ALSA reason is kept so that a failure of both reports both. Callers hold jack_client_mutex while
// they call this and while the client lives.
std::expected<Client, std::string> make_client(RtMidiBackend::Api api, std::string_view name) {
    quiet_libraries();
    std::string alsa_error;
    if (api == RtMidiBackend::Api::Auto || api == RtMidiBackend::Api::Alsa) {
        if (auto closed = alsa_sequencer_error()) {
            alsa_error = std::move(*closed);
        } else {
            // The constructor can still throw although the test open succeeded, for the sequencer
            // may change in between. Under Auto the message is kept and JACK gets its turn.
            try {
                auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, std::string(name));
                in->setErrorCallback(&swallow_error);
                return Client{std::move(in), true};
            } catch (const RtMidiError& e) {
                alsa_error = e.getMessage();
            } catch (const std::exception& e) {
                alsa_error = e.what();
            }
        }
        // Reached only when ALSA failed, since success returned above. An explicit Alsa choice
        // must not slide over to JACK.
        if (api == RtMidiBackend::Api::Alsa)
            return std::unexpected(fmt::format("ALSA sequencer: {}", alsa_error));
    }
    // Checked before the RtMidiIn is built, because RtMidi would hand back a client that lists
    // nothing, and an absent server would look like an empty port list.
    if (!jack_server_answers()) {
        if (api == RtMidiBackend::Api::Jack) return std::unexpected("no JACK server is running");
        return std::unexpected(
            fmt::format("ALSA sequencer: {}; no JACK server is running", alsa_error));
    }
    try {
        auto in = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, std::string(name));
        in->setErrorCallback(&swallow_error);
        return Client{std::move(in), false};
    } catch (const RtMidiError& e) {
        return std::unexpected(fmt::format("JACK: {}", e.getMessage()));
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format("JACK: {}", e.what()));
    }
}

// Reads names one by one; if the library throws midway, the ports read so far are still returned.
std::vector<PortInfo> read_ports(RtMidiIn& in, bool alsa) {
    std::vector<PortInfo> out;
    unsigned count = 0;
    try {
        count = in.getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            std::string name = in.getPortName(i);
            // A port that vanished since the count gives an empty name and is skipped. The stored
            // index is the library's own, so it can differ from the position in the vector: with
            // port 1 gone, ports 0 and 2 keep 0 and 2.
            if (!name.empty()) out.push_back({i, std::move(name)});
        }
    } catch (const std::exception&) {
    }
    return stable_port_names(std::move(out), alsa);
}

// Owns an open port together with the callback whose raw address the library holds.
class RtConnection final : public MidiConnection {
  public:
    RtConnection(std::unique_ptr<RtMidiIn> in, std::unique_ptr<MessageCallback> cb)
        : in_(std::move(in)), cb_(std::move(cb)) {}
    // The order matters: stop the callback, close the port, then destroy the client. Members die
    // in reverse order, cb_ before in_, and only after the lock is released, so without the
    // explicit reset the library could still hold a pointer to a dead callback.
    ~RtConnection() override {
        std::lock_guard lock(jack_client_mutex());
        // An exception leaving a destructor would end the process, so whatever the library throws
        // while closing is dropped.
        try {
            in_->cancelCallback();
            in_->closePort();
        } catch (...) {
        }
        in_.reset();  // closes the library's client, under the lock
    }

  private:
    std::unique_ptr<RtMidiIn> in_;
    std::unique_ptr<MessageCallback> cb_;  // outlives the library's thread
};

// The C-style entry point given to RtMidi; `user` is the MessageCallback registered in open. The
// span points into the library's buffer, so a receiver that keeps the bytes must copy them.
void deliver(double, std::vector<unsigned char>* message, void* user) {
    if (!message || !user) return;
    (*static_cast<MessageCallback*>(user))(
        std::span<const std::uint8_t>(message->data(), message->size()));
}

bool is_address(std::string_view tail) {
    // "client:port", both decimal.
    const auto colon = tail.find(':');
    // Both sides of the colon need at least one digit: "24:0" passes, ":0" and "24:" don't.
    // "1:2:3" fails too, since the second part still holds a colon.
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == tail.size()) return false;
    auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(tail.substr(0, colon)) && digits(tail.substr(colon + 1));
}

}  // namespace

// Judges by file name alone, so a leftover file counts as present; jack_server_answers still opens
// a client before it believes in a server.
bool jack_server_socket_present(const std::filesystem::path& dir, std::string_view server,
                                unsigned uid) {
    // jackd listens on <dir>/jack_<server>_<uid>_<n>.
    const std::string prefix = fmt::format("jack_{}_{}_", server, uid);
    // With the error code given, a missing or unreadable directory ends the loop and yields false
    // instead of throwing.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Something must follow the prefix, and digits only: for server "default" and uid 1000,
        // "jack_default_1000_0" counts, while "jack_default_1000_" and "jack_default_1000_x"
        // don't.
        if (name.size() > prefix.size() && name.starts_with(prefix) &&
            std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
                        [](unsigned char c) { return std::isdigit(c) != 0; }))
            return true;
    }
    return false;
}

// ALSA hands out client numbers as devices connect, so the address is cut off to let a name
// survive replugging. Names that then coincide are numbered in list order: "Pad 24:0" and "Pad
// 28:0" become "Pad" and "Pad #2".
std::vector<PortInfo> stable_port_names(std::vector<PortInfo> ports, bool strip_address) {
    std::map<std::string, int> seen;
    for (auto& p : ports) {
        if (strip_address) {
            // Only the part after the last space is tested, so a name such as "Synth MIDI 1" keeps
            // its ending.
            const auto space = p.name.rfind(' ');
            if (space != std::string::npos &&
                is_address(std::string_view(p.name).substr(space + 1)))
                p.name.resize(space);
        }
        const int n = ++seen[p.name];
        if (n > 1) p.name = fmt::format("{} #{}", p.name, n);
    }
    return ports;
}

std::expected<std::vector<PortInfo>, std::string> RtMidiBackend::list_ports(
    std::string_view client) {
    // Declared before the client, so it is released after the client is destroyed; the client's
    // opening and closing both fall under the lock.
    std::lock_guard lock(jack_client_mutex());
    auto c = make_client(api_, client);
    if (!c) return std::unexpected(c.error());
    return read_ports(*c->in, c->alsa);
}

// Makes a new client for each connection and returns null on any failure, without a reason. The
// name passed to the library labels our own end of the link.
std::unique_ptr<MidiConnection> RtMidiBackend::open(std::string_view client, unsigned index,
                                                    const std::string& port_name,
                                                    MessageCallback on_message) {
    std::lock_guard lock(jack_client_mutex());
    auto c = make_client(api_, client);
    if (!c) return nullptr;
    try {
        // The index comes from an earlier listing, and ports may have left since then.
        if (index >= c->in->getPortCount()) return nullptr;
        // On the heap, so that the address given to setCallback stays valid when ownership moves
        // into the RtConnection.
        auto cb = std::make_unique<MessageCallback>(std::move(on_message));
        // Set before the port opens, so the first message already goes to the callback and not to
        // RtMidi's queue.
        c->in->setCallback(&deliver, cb.get());
        c->in->openPort(index, port_name);
        // The error callback swallows a failed open without a throw, so this test is what detects
        // it.
        if (!c->in->isPortOpen()) return nullptr;
        return std::make_unique<RtConnection>(std::move(c->in), std::move(cb));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// ---------------------------------------------------------------------------

class ScriptedBackend::Conn final : public MidiConnection {
  public:
    Conn(ScriptedBackend& b, std::uint64_t id, std::weak_ptr<bool> alive)
        : b_(b), id_(id), alive_(std::move(alive)) {}
    ~Conn() override {
        // A connection may outlive its backend. Once the weak pointer has expired, b_ refers to a
        // dead object and must not be touched.
        if (alive_.lock()) b_.closed(id_);
    }

  private:
    ScriptedBackend& b_;
    std::uint64_t id_;
    std::weak_ptr<bool> alive_;
};

// Changes only what later listings and opens see; connections already open stay open, and inject
// still reaches them.
void ScriptedBackend::set_ports(std::vector<std::string> names) {
    std::lock_guard lock(mu_);
    ports_ = std::move(names);
}

// While a text is set, list_ports fails with it; nullopt makes listing work again.
void ScriptedBackend::fail_listing(std::optional<std::string> error) {
    std::lock_guard lock(mu_);
    list_error_ = std::move(error);
}

void ScriptedBackend::fail_open(std::string port_name, bool fail) {
    std::lock_guard lock(mu_);
    if (fail)
        fail_open_.insert(std::move(port_name));
    else
        fail_open_.erase(port_name);
}

// Runs the callbacks on the caller's thread with mu_ held and returns how many connections got the
// bytes. A callback must not call this backend or drop a connection of it, since closing erases
// from the list being walked.
std::size_t ScriptedBackend::inject(std::string_view port_name, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mu_);
    std::size_t reached = 0;
    for (const auto& o : open_) {
        if (o.name != port_name) continue;
        o.callback(std::span<const std::uint8_t>(bytes));
        ++reached;
    }
    return reached;
}

// Returns a copy taken under the lock: "open <name>" and "close <name>" entries in the order they
// happened.
std::vector<std::string> ScriptedBackend::log() const {
    std::lock_guard lock(mu_);
    return log_;
}

void ScriptedBackend::clear_log() {
    std::lock_guard lock(mu_);
    log_.clear();
}

std::vector<std::string> ScriptedBackend::open_ports() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& o : open_)
        out.push_back(o.name);
    return out;
}

std::expected<std::vector<PortInfo>, std::string> ScriptedBackend::list_ports(std::string_view) {
    std::lock_guard lock(mu_);
    if (list_error_) return std::unexpected(*list_error_);
    std::vector<PortInfo> out;
    for (unsigned i = 0; i < ports_.size(); ++i)
        out.push_back({i, ports_[i]});
    return out;
}

std::unique_ptr<MidiConnection> ScriptedBackend::open(std::string_view, unsigned index,
                                                      const std::string& port_name,
                                                      MessageCallback on_message) {
    std::lock_guard lock(mu_);
    // The forced failure is looked up by the listed name at this index, not by port_name. A
    // refused open leaves no log entry and uses up no id.
    if (index >= ports_.size() || fail_open_.contains(ports_[index])) return nullptr;
    // Ids aren't reused, so two connections to the same port can be told apart when one closes.
    const std::uint64_t id = next_id_++;
    open_.push_back({id, port_name, std::move(on_message)});
    log_.push_back("open " + port_name);
    return std::make_unique<Conn>(*this, id, alive_);
}

// Called from the connection's destructor; an id that is no longer listed is ignored and not
// logged.
void ScriptedBackend::closed(std::uint64_t id) {
    std::lock_guard lock(mu_);
    auto it = std::find_if(open_.begin(), open_.end(), [&](const Open& o) { return o.id == id; });
    if (it == open_.end()) return;
    // Logged before the erase, which destroys the name.
    log_.push_back("close " + it->name);
    open_.erase(it);
}

}  // namespace velkor::midi
