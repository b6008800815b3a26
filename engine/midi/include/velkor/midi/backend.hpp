#pragma once
// The MIDI input library behind one small interface: list the input ports,
// open one with a callback per message (run on the library's own thread),
// close it by dropping the connection. `RtMidiBackend` speaks to the
// platform's MIDI services; `ScriptedBackend` is the deterministic one for
// tests.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::midi {

inline constexpr std::string_view kScannerClient = "Velkor Studio MIDI Scanner";
inline constexpr std::string_view kInputClient = "Velkor Studio MIDI Input";

struct PortInfo {
    unsigned index = 0;
    std::string name;
    friend bool operator==(const PortInfo&, const PortInfo&) = default;
};

// An open input; destroying it closes the port.
class MidiConnection {
  public:
    virtual ~MidiConnection() = default;
};

using MessageCallback = std::function<void(std::span<const std::uint8_t>)>;

class MidiBackend {
  public:
    virtual ~MidiBackend() = default;
    // The input ports seen by a client of that name, in the platform's order;
    // a port whose name cannot be read is left out. The library's error when
    // no MIDI service answers.
    virtual std::expected<std::vector<PortInfo>, std::string> list_ports(
        std::string_view client) = 0;
    // Opens the port at `index` of a fresh client, the connection named after
    // the port. None when the index is out of range or the port will not open.
    virtual std::unique_ptr<MidiConnection> open(std::string_view client, unsigned index,
                                                 const std::string& port_name,
                                                 MessageCallback on_message) = 0;
};

// RtMidi over ALSA's sequencer or JACK. Each API is constructed on its own
// and its failures caught: no RtMidi error leaves this class.
class RtMidiBackend final : public MidiBackend {
  public:
    enum class Api : std::uint8_t {
        Auto,  // ALSA when its sequencer opens, else JACK when a server answers
        Alsa,
        Jack,
    };
    explicit RtMidiBackend(Api api = Api::Auto) : api_(api) {}

    std::expected<std::vector<PortInfo>, std::string> list_ports(std::string_view client) override;
    std::unique_ptr<MidiConnection> open(std::string_view client, unsigned index,
                                         const std::string& port_name,
                                         MessageCallback on_message) override;

  private:
    Api api_;
};

// Whether a jackd server named `server` of user `uid` has its socket in `dir`.
bool jack_server_socket_present(const std::filesystem::path& dir, std::string_view server,
                                unsigned uid);

// ALSA port names end in " client:port", which changes on replug: the name
// without it, and " #2", " #3", … for a repeated name.
std::vector<PortInfo> stable_port_names(std::vector<PortInfo> ports, bool strip_address);

// Ports come and go on command, bytes are injected from whatever thread the
// test chooses, opens and closes are logged in order ("open NAME",
// "close NAME"), and listing or opening fails on demand.
class ScriptedBackend final : public MidiBackend {
  public:
    void set_ports(std::vector<std::string> names);
    void fail_listing(std::optional<std::string> error);
    void fail_open(std::string port_name, bool fail = true);
    // Runs the callback of every open connection of that port; the number reached.
    std::size_t inject(std::string_view port_name, std::vector<std::uint8_t> bytes);
    std::vector<std::string> log() const;
    std::vector<std::string> open_ports() const;
    void clear_log();

    std::expected<std::vector<PortInfo>, std::string> list_ports(std::string_view client) override;
    std::unique_ptr<MidiConnection> open(std::string_view client, unsigned index,
                                         const std::string& port_name,
                                         MessageCallback on_message) override;

  private:
    class Conn;
    struct Open {
        std::uint64_t id;
        std::string name;
        MessageCallback callback;
    };
    void closed(std::uint64_t id);

    mutable std::recursive_mutex mu_;
    std::vector<std::string> ports_;
    std::optional<std::string> list_error_;
    std::set<std::string> fail_open_;
    std::vector<Open> open_;
    std::vector<std::string> log_;
    std::uint64_t next_id_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velkor::midi
