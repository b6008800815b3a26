/*
 * Collects played notes as start and end ticks and turns them into note JSON for a clip. A note-on
 * is held by pitch until a note-off, a repeat of that pitch or a closing sweep moves it to the
 * finished list. The JSON is built from that list alone, so callers close the held notes first.
 * Event ticks come from the caller, who can ask the capture's own clock, which counts from the
 * anchor at a fixed tempo.
 */
#include "velkor/agent_surface/record/midi_capture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "velkor/agent_surface/host/ulid.hpp"

namespace velkor::agent_surface {

namespace {

constexpr std::uint64_t kMaxMidiCapture = std::numeric_limits<std::uint64_t>::max();

std::uint64_t midi_capture_sat_add(std::uint64_t a, std::uint64_t b) {
    // Tests before adding, since the unsigned sum would wrap round to a small tick.
    return a > kMaxMidiCapture - b ? kMaxMidiCapture : a + b;
}

bool by_start_then_pitch(const CapturedNote& a, const CapturedNote& b) {
    if (a.start_ticks != b.start_ticks) return a.start_ticks < b.start_ticks;
    return a.pitch < b.pitch;
}

}  // namespace

MonoClock steady_mono_clock() {
    return [] { return std::chrono::steady_clock::now(); };
}

// A punch end at or before the anchor turns the punch off, and a zero tempo part becomes 1, which
// keeps wall_now_ticks from dividing by zero.
MidiCapture::MidiCapture(std::string track, std::uint64_t anchor, bool punch,
                         std::uint64_t punch_end, std::uint32_t num, std::uint32_t den,
                         MonoClock clock)
    : punch_active(punch && punch_end > anchor),
      punch_end_ticks(punch_end),
      track_id(std::move(track)),
      anchor_ticks(anchor),
      tempo_num(std::max<std::uint32_t>(1, num)),
      tempo_den(std::max<std::uint32_t>(1, den)),
      clock_(clock ? std::move(clock) : steady_mono_clock()) {
    anchor_instant = clock_();
}

void MidiCapture::complete(std::uint8_t pitch, std::uint64_t start, std::uint8_t velocity,
                           std::uint64_t tick) {
    std::uint64_t end = tick;
    if (punch_active && tick >= punch_end_ticks) end = punch_end_ticks;
    // note_on refuses starts at or past the punch end, so this one-tick minimum does not push a
    // note beyond an active punch.
    end = std::max(end, midi_capture_sat_add(start, 1));
    completed.push_back({start, end, pitch, velocity});
}

void MidiCapture::note_on(std::uint8_t pitch, std::uint8_t velocity, std::uint64_t tick) {
    if (tick < anchor_ticks) return;
    if (punch_active && tick >= punch_end_ticks) return;
    // A second note-on without a note-off ends the held note at the new tick, so no pitch is open
    // twice.
    if (auto it = open.find(pitch); it != open.end()) {
        const auto [start, vel] = it->second;
        completed.push_back({start, std::max(tick, midi_capture_sat_add(start, 1)), pitch, vel});
        open.erase(it);
    }
    open[pitch] = {tick, velocity == 0 ? std::uint8_t{100} : velocity};
}

void MidiCapture::note_off(std::uint8_t pitch, std::uint64_t tick) {
    auto it = open.find(pitch);
    if (it == open.end()) return;
    const auto [start, vel] = it->second;
    open.erase(it);
    if (start < anchor_ticks) return;
    complete(pitch, start, vel, tick);
}

void MidiCapture::close_all_at(std::uint64_t tick) {
    auto notes = std::move(open);
    open.clear();
    for (const auto& [pitch, held] : notes) {
        if (held.first < anchor_ticks) continue;
        complete(pitch, held.first, held.second, tick);
    }
}

void MidiCapture::cap_completed(std::size_t max) {
    if (completed.size() <= max) return;
    std::stable_sort(completed.begin(), completed.end(), by_start_then_pitch);
    // Sorted by start, the front holds the oldest: with max 2, starts 0, 480 and 960 keep 480 and
    // 960.
    completed.erase(completed.begin(), completed.end() - static_cast<std::ptrdiff_t>(max));
}

void MidiCapture::trim_completed_before(std::uint64_t tick) {
    std::erase_if(completed, [&](const CapturedNote& n) { return n.end_ticks < tick; });
}

bool MidiCapture::reanchor(std::uint64_t tick) {
    // Held and finished notes are stamped against the old anchor, so it moves only when both lists
    // are empty.
    if (!completed.empty() || !open.empty()) return false;
    anchor_ticks = tick;
    punch_active = false;
    anchor_instant = clock_();
    return true;
}

void MidiCapture::clear() {
    completed.clear();
    open.clear();
}

std::uint64_t MidiCapture::wall_now_ticks() const {
    const auto elapsed = clock_() - anchor_instant;
    const double e = std::chrono::duration<double>(elapsed).count();
    // Half a second at 120/1 gives 1 beat, so 960 ticks are added to the anchor.
    const double x = ((e * tempo_num) / tempo_den / 60.0) * 960.0;
    const double r = std::round(x);  // halves away from zero
    std::uint64_t ticks = 0;
    // Casting a negative, NaN or too large double to an unsigned integer is undefined, so those
    // become 0 or the maximum.
    if (r > 0.0 && !std::isnan(r)) {
        ticks = r >= 18446744073709551615.0 ? kMaxMidiCapture : static_cast<std::uint64_t>(r);
    }
    return midi_capture_sat_add(anchor_ticks, ticks);
}

nlohmann::json MidiCapture::to_note_specs(std::uint64_t clip_start_ticks,
                                          std::string_view source) const {
    std::vector<CapturedNote> notes = completed;
    std::stable_sort(notes.begin(), notes.end(), by_start_then_pitch);
    nlohmann::json out = nlohmann::json::array();
    for (const CapturedNote& n : notes) {
        // A note from before the clip starts at 0 with its full length: 900 to 1000 in a clip at
        // 960 gives start 0, length 100.
        const std::uint64_t start =
            n.start_ticks > clip_start_ticks ? n.start_ticks - clip_start_ticks : 0;
        const std::uint64_t length = n.end_ticks > n.start_ticks ? n.end_ticks - n.start_ticks : 1;
        out.push_back({{"noteId", fmt::format("{}_{}", source, new_ulid())},
                       {"startTicks", start},
                       {"lengthTicks", std::max<std::uint64_t>(length, 1)},
                       {"pitch", n.pitch},
                       {"velocity", n.velocity}});
    }
    return out;
}

}  // namespace velkor::agent_surface
