#pragma once
// The MIDI state that the host's thread and the pump thread share. Every
// member carries its own lock or is atomic; nobody holds two of these locks
// at once, and whoever also holds the host lock took that one first.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/midi/channel.hpp"
#include "velkor/midi/clock.hpp"
#include "velkor/midi/guarded.hpp"
#include "velkor/midi/learn.hpp"
#include "velkor/midi/registry.hpp"

namespace velkor::midi {

// One port seen by the last scan; `connected` when the pump chose to open it.
struct PortState {
    std::string name;
    bool connected = false;
    friend bool operator==(const PortState&, const PortState&) = default;
};

inline constexpr std::size_t kInstructionQueueCap = 16;

struct MidiShared {
    explicit MidiShared(MapRegistry reg, std::shared_ptr<const MonoClock> c = steady_clock())
        : registry(std::move(reg)), clock(std::move(c)) {
        data_dir = registry.read()->data_dir;
    }

    SharedGuarded<MapRegistry> registry;
    Guarded<LearnSession> learn;
    Guarded<std::vector<PortState>> ports;
    Guarded<std::optional<nlohmann::json>> last_event;
    Guarded<std::deque<nlohmann::json>> instruction_queue;
    std::atomic<std::uint64_t> next_instruction_seq{0};
    std::atomic<std::uint64_t> next_event_seq{0};
    // The sending side of the running pump's event channel.
    Guarded<std::shared_ptr<EventChannel>> inlet;
    std::optional<std::filesystem::path> data_dir;
    std::atomic<bool> enabled{true};
    std::shared_ptr<const MonoClock> clock;
};

}  // namespace velkor::midi
