// The MIDI input pump: port scans, connections, decoding, the repeat filter,
// coalescing and dispatch batches.
#include "velkor/midi/pump.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "velkor/midi/resolve.hpp"

namespace velkor::midi {

namespace {

bool is_note(const MidiEvent& e) {
    return e.kind == ControlType::NoteOn || e.kind == ControlType::NoteOff;
}

}  // namespace

// Both callbacks can be replaced by the caller before spawn(). The port filter reads the
// environment at each call, so every scan sees the current value, and an empty variable counts as
// unset.
PumpConfig default_pump_config(std::shared_ptr<MidiBackend> backend,
                               std::shared_ptr<PumpHost> host) {
    PumpConfig c;
    c.backend = std::move(backend);
    c.host = std::move(host);
    c.port_filter = []() -> std::optional<std::string> {
        const char* v = std::getenv(std::string(kPortFilterEnv).c_str());
        if (!v || !*v) return std::nullopt;
        return std::string(v);
    };
    c.diagnostic = [](std::string_view line) {
        std::fputs(fmt::format("{}\n", line).c_str(), stderr);
    };
    return c;
}

// Refuses an event only when the same key carried the same value less than kRepeatWindow ago. A
// refused repeat doesn't refresh the stored time: after a value is accepted at t, a repeat at t +
// window/2 is refused, yet one at t + window passes. A steadily repeated value therefore still
// gets through once per window. With a poisoned lock nothing is filtered.
bool RepeatFilter::accept(const std::string& key, int value, Nanos now) {
    auto seen = seen_.lock();
    if (seen.poisoned()) return true;
    auto it = seen->find(key);
    if (it != seen->end() && it->second.value == value && now - it->second.at < kRepeatWindow)
        return false;
    seen->insert_or_assign(key, Seen{now, value});
    return true;
}

// Called from the connection callback that scan() installs. The filter key includes the port, so
// equal controls on two devices don't suppress each other. The send doesn't wait for room: its
// result is ignored, and an event the channel refuses is lost.
void on_midi_message(std::span<const std::uint8_t> bytes, const std::string& port,
                     RepeatFilter& filter, EventChannel& events, const MonoClock& clock) {
    auto event = decode_message(bytes);
    if (!event) return;
    const Nanos now = clock.now();
    if (!filter.accept(port + ":" + event_id(*event), event->value, now)) return;
    (void)events.try_send(PortEvent{port, *event});
}

PumpLoop::PumpLoop(std::shared_ptr<MidiShared> shared, PumpConfig config,
                   std::shared_ptr<ControlChannel> control, std::shared_ptr<EventChannel> events)
    : shared_(std::move(shared)),
      config_(std::move(config)),
      control_(std::move(control)),
      events_(std::move(events)) {
    const Nanos now = shared_->clock->now();
    // Backdated so that the first pass finds a scan due, provided kScanEvery is no longer than two
    // seconds. The same trick forces a scan in pass().
    last_scan_ = now - std::chrono::seconds(2);
    last_flush_ = now;
    filter_ = std::make_shared<RepeatFilter>();
}

PumpLoop::~PumpLoop() {
    shutdown();
}

// Runs from pass() and again from the destructor, so ended_ makes the second call a no-op.
void PumpLoop::shutdown() {
    if (ended_) return;
    ended_ = true;
    {
        auto inlet = shared_->inlet.lock();
        // Another spawn() may have put its own channel in the inlet by now, so it is cleared only
        // while it still holds this loop's channel.
        if (!inlet.poisoned() && *inlet == events_) inlet->reset();
    }
    connections_.clear();
    connected_.clear();
    pending_.clear();
}

// One round of the pump: wait for an event, obey control messages, scan if due, then route and
// dispatch what arrived. Returns false once the loop has ended. The sleep is on the event channel
// alone, which is why senders of control messages must also call wake() on it.
bool PumpLoop::pass(Nanos wait) {
    if (ended_) return false;
    auto first = events_->recv_for(wait);
    // Control comes before routing, so a Shutdown discards the event just received along with
    // everything pending. A Rescan only backdates the last scan, so several queued requests cost
    // one scan.
    while (auto msg = control_->try_recv()) {
        if (*msg == PumpMsg::Shutdown) {
            shutdown();
            return false;
        }
        last_scan_ = shared_->clock->now() - std::chrono::seconds(2);
    }
    bool learning = false;
    {
        auto learn = shared_->learn.lock();
        if (!learn.poisoned()) learning = learn->active;
    }
    Nanos now = shared_->clock->now();
    // Learn mode opens ports that are otherwise left closed, so entering or leaving it must rescan
    // at once.
    if (learning != prev_learning_) last_scan_ = now - std::chrono::seconds(2);
    prev_learning_ = learning;
    if (now - last_scan_ >= kScanEvery) {
        scan(learning);
        // The clock is read again so that the interval runs from the end of a slow scan, not from
        // its start.
        last_scan_ = shared_->clock->now();
    }

    std::vector<PortEvent> immediate;
    if (first) route(std::move(*first), learning, immediate);
    while (auto more = events_->try_recv())
        route(std::move(*more), learning, immediate);

    now = shared_->clock->now();
    const bool due = now - last_flush_ >= kFlushEvery;
    // Immediate events go out on every pass, while coalesced ones wait for a flush to fall due.
    // The batch holds immediates in arrival order, followed by coalesced events in key order.
    if (!immediate.empty() || (!pending_.empty() && due)) {
        std::vector<PortEvent> batch = std::move(immediate);
        std::map<std::string, PortEvent> flushed;
        if (due) flushed.swap(pending_);
        for (auto& [key, item] : flushed)
            batch.push_back(std::move(item));
        switch (config_.host->dispatch(batch)) {
            case PumpHost::Batch::Gone:
                shutdown();
                return false;
            case PumpHost::Batch::Poisoned:
                // The pass's immediate events are dropped; coalesced ones wait.
                for (auto& [key, item] : flushed)
                    pending_.insert_or_assign(key, std::move(item));
                break;
            case PumpHost::Batch::Ran:
                break;
        }
    }
    if (due) last_flush_ = now;
    return true;
}

// Learn mode gets the first look: an event it consumes is recorded as the last event but never
// dispatched. Otherwise the event goes either to the immediate list or to pending_, where a newer
// value replaces the older one.
void PumpLoop::route(PortEvent item, bool learning, std::vector<PortEvent>& immediate) {
    const auto& [port, event] = item;
    if (learning) {
        bool consumed = false;
        {
            auto learn = shared_->learn.lock();
            if (!learn.poisoned()) consumed = learn->offer(port, event);
        }
        if (consumed) {
            record_last_event(*shared_, port, event);
            return;
        }
    }
    record_last_event(*shared_, port, event);
    if (is_note(event)) {
        immediate.push_back(std::move(item));
        return;
    }
    bool coalesce = false;
    {
        auto reg = shared_->registry.read();
        if (!reg.poisoned()) {
            if (const LoadedMap* map = reg->resolve(port)) {
                // The first binding that matches decides, and later ones aren't consulted. The
                // number is compared for control changes alone; other kinds match on type and
                // channel. Only a command whose params contain the value placeholder is coalesced,
                // so an unmapped event goes out immediately.
                for (const auto& b : map->map.bindings) {
                    if (b.match.type != event.kind || b.match.channel != event.channel) continue;
                    if (event.kind == ControlType::ControlChange && b.match.number != event.number)
                        continue;
                    if (const auto* c = std::get_if<CommandTarget>(&b.target))
                        coalesce = contains_value(c->params);
                    break;
                }
            }
        }
    }
    if (coalesce) {
        // port and event refer into item, so the key has to be built before item is moved. If a
        // fader sends 10, 11 and 12 between two flushes, only 12 is dispatched.
        std::string key = port + ":" + event_id(event);
        pending_.insert_or_assign(std::move(key), std::move(item));
    } else {
        immediate.push_back(std::move(item));
    }
}

void PumpLoop::scan(bool learning) {
    std::optional<std::string> filter = config_.port_filter ? config_.port_filter() : std::nullopt;
    if (filter && filter->empty()) filter.reset();
    // A failed listing returns early and leaves the connections and the published port list as
    // they were.
    auto listed = config_.backend->list_ports(kScannerClient);
    if (!listed) {
        // Said when MIDI goes away or its reason changes, not at every retry.
        if (unavailable_ != listed.error()) {
            config_.diagnostic(fmt::format("MIDI unavailable: {}", listed.error()));
            unavailable_ = listed.error();
        }
        return;
    }
    unavailable_.reset();
    std::vector<PortInfo> ports;
    for (auto& p : *listed)
        if (!filter || p.name.find(*filter) != std::string::npos) ports.push_back(std::move(p));

    // Everything opens by default. Outside learn mode, a port with the Control role stays closed
    // unless a usable map resolves for it.
    std::vector<bool> open(ports.size(), true);
    {
        auto reg = shared_->registry.read();
        if (!reg.poisoned() && !learning) {
            for (std::size_t i = 0; i < ports.size(); ++i)
                if (reg->role_of(ports[i].name) == PortRole::Control)
                    open[i] = reg->resolve(ports[i].name) != nullptr;
        }
    }
    std::vector<std::string> wanted;
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (open[i]) wanted.push_back(ports[i].name);
    // Sorted so that a mere change in the backend's listing order doesn't look like a new set and
    // rebuild every connection.
    std::sort(wanted.begin(), wanted.end());

    // The callback captures shared pointers and a copy of the name, never the loop itself, so it
    // keeps what it uses alive. A null result means that the port didn't open.
    auto connect =
        [&](const PortInfo& port,
            const std::shared_ptr<RepeatFilter>& filter_ref) -> std::unique_ptr<MidiConnection> {
        auto events = events_;
        auto clock = shared_->clock;
        std::string name = port.name;
        return config_.backend->open(
            kInputClient, port.index, port.name,
            [events, clock, filter_ref, name](std::span<const std::uint8_t> bytes) {
                on_midi_message(bytes, name, *filter_ref, *events, *clock);
            });
    };

    if (wanted != wanted_) {
        // The set changed: every connection is rebuilt, the new ones opened
        // before the old ones close so a surviving device never goes deaf.
        auto fresh = std::make_shared<RepeatFilter>();
        std::vector<Connection> next;
        for (std::size_t i = 0; i < ports.size(); ++i) {
            if (!open[i]) continue;
            if (auto c = connect(ports[i], fresh)) next.push_back({ports[i].name, std::move(c)});
        }
        connections_ = std::move(next);  // the old connections close here
        filter_ = std::move(fresh);
        // Holds the names asked for, not those that opened. If two of three ports opened, the next
        // scan sees 2 < 3 and retries the missing one.
        wanted_ = std::move(wanted);
    } else if (connections_.size() < wanted_.size()) {
        // Same set, but a port failed to open last time: retry that port alone.
        for (std::size_t i = 0; i < ports.size(); ++i) {
            if (!open[i]) continue;
            const bool have =
                std::any_of(connections_.begin(), connections_.end(),
                            [&](const Connection& c) { return c.name == ports[i].name; });
            if (have) continue;
            if (auto c = connect(ports[i], filter_))
                connections_.push_back({ports[i].name, std::move(c)});
        }
    }
    connected_.clear();
    for (const auto& c : connections_)
        connected_.push_back(c.name);
    std::sort(connected_.begin(), connected_.end());

    std::vector<PortState> states;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const bool up =
            open[i] && std::binary_search(connected_.begin(), connected_.end(), ports[i].name);
        states.push_back({ports[i].name, up});
    }
    // Closed ports are published too, marked as not connected; ports dropped by the name filter
    // don't appear.
    auto list = shared_->ports.lock();
    if (!list.poisoned()) *list = std::move(states);
}

// The inlet is set before the thread starts. If the thread can't be created, the loop is destroyed
// with its closure, and its shutdown() takes the channel out of the inlet again.
std::expected<std::unique_ptr<MidiPump>, std::string> MidiPump::spawn(
    std::shared_ptr<MidiShared> shared, PumpConfig config) {
    auto control = std::make_shared<ControlChannel>();
    auto events = std::make_shared<EventChannel>();
    {
        auto inlet = shared->inlet.lock();
        if (!inlet.poisoned()) *inlet = events;
    }
    std::unique_ptr<MidiPump> pump(new MidiPump(control, events));
    auto loop = std::make_unique<PumpLoop>(std::move(shared), std::move(config), control, events);
    try {
        pump->thread_ = std::thread([loop = std::move(loop)] {
            pthread_setname_np(pthread_self(), "velkor-midi");
            while (loop->pass()) {
            }
        });
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.code().message()));
    }
    return pump;
}

// The message is sent before the wake, so the woken pass finds it. Joining waits for a running
// pass, dispatch included, so the caller must not hold a lock that dispatch needs. A thread can't
// join itself, hence the detach when the pump is destroyed on its own thread.
MidiPump::~MidiPump() {
    control_->send(PumpMsg::Shutdown);
    events_->wake();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // ends at its next pass; it owns everything it uses
    else
        thread_.join();
}

// Returns at once; the scan happens later on the pump thread.
void MidiPump::rescan() {
    control_->send(PumpMsg::Rescan);
    events_->wake();
}

}  // namespace velkor::midi
