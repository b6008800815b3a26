#pragma once
// The MIDI input pump: one background thread ("velkor-midi") that scans the
// input ports every 1.5 s, keeps one connection per port it chose to open,
// and routes each decoded message to learn, the last-event record and the
// studio host's dispatcher. Continuous controls bound to "$value" commands
// are coalesced to one dispatch per 33 ms carrying the newest value.

#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "velkor/midi/backend.hpp"
#include "velkor/midi/channel.hpp"
#include "velkor/midi/clock.hpp"
#include "velkor/midi/shared.hpp"

namespace velkor::midi {

inline constexpr std::string_view kPortFilterEnv = "VELKORS_MIDI_PORT_FILTER";
inline constexpr Nanos kPassWait = std::chrono::milliseconds(15);
inline constexpr Nanos kScanEvery = std::chrono::milliseconds(1500);
inline constexpr Nanos kFlushEvery = std::chrono::milliseconds(33);
inline constexpr Nanos kRepeatWindow = std::chrono::milliseconds(3);

// The studio host as the pump sees it.
class PumpHost {
  public:
    enum class Batch : std::uint8_t { Ran, Gone, Poisoned };
    virtual ~PumpHost() = default;
    // Dispatches the events in order, all under one hold of the host lock.
    virtual Batch dispatch(const std::vector<PortEvent>& events) = 0;
};

struct PumpConfig {
    std::shared_ptr<MidiBackend> backend;
    std::shared_ptr<PumpHost> host;
    // The port filter, read at every scan; none or empty means every port.
    std::function<std::optional<std::string>()> port_filter;
    // One diagnostic line, without its line break.
    std::function<void(std::string_view)> diagnostic;
};
// The real filter (the environment variable) and standard error.
PumpConfig default_pump_config(std::shared_ptr<MidiBackend> backend,
                               std::shared_ptr<PumpHost> host);

enum class PumpMsg : std::uint8_t { Shutdown, Rescan };

class ControlChannel {
  public:
    void send(PumpMsg m) {
        std::lock_guard lock(mu_);
        items_.push_back(m);
    }
    std::optional<PumpMsg> try_recv() {
        std::lock_guard lock(mu_);
        if (items_.empty()) return std::nullopt;
        PumpMsg m = items_.front();
        items_.pop_front();
        return m;
    }

  private:
    std::mutex mu_;
    std::deque<PumpMsg> items_;
};

// Turns raw bytes of one connection into events on the channel, dropping an
// identical repeat (same control and value) within 3 ms.
class RepeatFilter {
  public:
    // False when the message is a repeat to drop.
    bool accept(const std::string& control_key, int value, Nanos now);

  private:
    struct Seen {
        Nanos at;
        int value;
    };
    Guarded<std::unordered_map<std::string, Seen>> seen_;
};
void on_midi_message(std::span<const std::uint8_t> bytes, const std::string& port,
                     RepeatFilter& filter, EventChannel& events, const MonoClock& clock);

// The state of the pump thread, one pass at a time (tests step it).
class PumpLoop {
  public:
    PumpLoop(std::shared_ptr<MidiShared> shared, PumpConfig config,
             std::shared_ptr<ControlChannel> control, std::shared_ptr<EventChannel> events);
    PumpLoop(const PumpLoop&) = delete;
    PumpLoop& operator=(const PumpLoop&) = delete;
    ~PumpLoop();

    // One pass, waiting up to `wait` for the first event; false once the
    // loop has ended (Shutdown, or the host gone).
    bool pass(Nanos wait = kPassWait);
    // Empties the inlet and closes every connection.
    void shutdown();

    std::vector<std::string> connected_names() const { return connected_; }
    std::size_t pending_count() const { return pending_.size(); }

  private:
    void scan(bool learning);
    void route(PortEvent item, bool learning, std::vector<PortEvent>& immediate);

    std::shared_ptr<MidiShared> shared_;
    PumpConfig config_;
    std::shared_ptr<ControlChannel> control_;
    std::shared_ptr<EventChannel> events_;
    Nanos last_scan_;
    Nanos last_flush_;
    bool prev_learning_ = false;
    bool ended_ = false;
    struct Connection {
        std::string name;
        std::unique_ptr<MidiConnection> conn;
    };
    std::vector<Connection> connections_;
    std::vector<std::string> connected_;  // sorted names of the open connections
    std::vector<std::string> wanted_;     // sorted names the last scan chose to open
    std::shared_ptr<RepeatFilter> filter_;
    std::map<std::string, PortEvent> pending_;
    // The failure last reported by a scan, cleared by a scan that lists ports.
    std::optional<std::string> unavailable_;
};

// The pump's handle. Dropping it stops the thread and joins it, except on
// the pump thread itself (a dispatch there can drop the host's last
// reference), where the thread is let go and ends at its next pass.
class MidiPump {
  public:
    static std::expected<std::unique_ptr<MidiPump>, std::string> spawn(
        std::shared_ptr<MidiShared> shared, PumpConfig config);
    MidiPump(const MidiPump&) = delete;
    MidiPump& operator=(const MidiPump&) = delete;
    ~MidiPump();

    void rescan();

  private:
    MidiPump(std::shared_ptr<ControlChannel> control, std::shared_ptr<EventChannel> events)
        : control_(std::move(control)), events_(std::move(events)) {}

    std::shared_ptr<ControlChannel> control_;
    std::shared_ptr<EventChannel> events_;
    std::thread thread_;
};

}  // namespace velkor::midi
