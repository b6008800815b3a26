#pragma once
// Played notes turned into finished notes stamped in ticks: the MIDI take of a
// recording and the rolling buffer of notes played live on an instrument.
// A plain value, owned by the host and used under its lock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkor::agent_surface {

// The monotonic clock a capture reads; tests pass their own.
using MonoClock = std::function<std::chrono::steady_clock::time_point()>;
MonoClock steady_mono_clock();

struct CapturedNote {
    std::uint64_t start_ticks = 0;
    std::uint64_t end_ticks = 0;  // always after start_ticks
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;

    friend bool operator==(const CapturedNote&, const CapturedNote&) = default;
};

class MidiCapture {
  public:
    // Punch is active only when asked for and its end lies after the anchor;
    // a tempo part of 0 is kept as 1.
    MidiCapture(std::string track_id, std::uint64_t anchor_ticks, bool punch,
                std::uint64_t punch_end_ticks, std::uint32_t tempo_num, std::uint32_t tempo_den,
                MonoClock clock = steady_mono_clock());

    void note_on(std::uint8_t pitch, std::uint8_t velocity, std::uint64_t tick);
    void note_off(std::uint8_t pitch, std::uint64_t tick);
    // Ends every open note at `tick` (clipped at an active punch end).
    void close_all_at(std::uint64_t tick);
    // Keeps the `max` latest-starting completed notes.
    void cap_completed(std::size_t max);
    // Drops completed notes that ended before `tick`.
    void trim_completed_before(std::uint64_t tick);
    // Moves the anchor (and drops the punch) only while the capture is empty.
    bool reanchor(std::uint64_t tick);
    void clear();
    // The anchor plus the wall-clock time since it, at the capture's tempo.
    std::uint64_t wall_now_ticks() const;
    // The completed notes as `note.add` note objects, by start then pitch.
    nlohmann::json to_note_specs(std::uint64_t clip_start_ticks, std::string_view source) const;

    bool punch_active = false;
    std::uint64_t punch_end_ticks = 0;
    std::string track_id;
    std::vector<CapturedNote> completed;
    std::chrono::steady_clock::time_point anchor_instant;
    std::uint64_t anchor_ticks = 0;
    std::map<std::uint8_t, std::pair<std::uint64_t, std::uint8_t>> open;  // start, velocity
    std::uint32_t tempo_num = 120;
    std::uint32_t tempo_den = 1;

  private:
    void complete(std::uint8_t pitch, std::uint64_t start, std::uint8_t velocity,
                  std::uint64_t tick);
    MonoClock clock_;
};

}  // namespace velkor::agent_surface
