#pragma once
// The arithmetic of a landing's grid: the lead-in that puts the song's first
// downbeat on a bar line, song seconds as project ticks, the bar count and the
// section map. Pure: nothing here touches a project. Every tick value
// saturates at the largest 64-bit value instead of wrapping.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velkor::agent_surface {

// 4/4 at 960 ticks per quarter note: a landed project is always 4/4.
inline constexpr std::uint64_t kLandingBarTicks = 3840;

// d × bpm / 60 × 960 rounded half away from zero; 0 unless both are above 0.
std::uint64_t raw_ticks(double seconds, double bpm) noexcept;

// L: 0 without downbeats, for a first downbeat within half a beat (480
// ticks) of the start, or one already on a bar line; else the ticks to the
// next bar line.
std::uint64_t lead_in_ticks(std::span<const double> downbeats, double bpm) noexcept;

// T(t) = L + the raw ticks of t.
std::uint64_t seconds_to_ticks(double seconds, double bpm, std::uint64_t lead_in) noexcept;

// B: (raw ticks of the duration + L) / 3840 rounded up, at least 1.
std::uint64_t bar_count(double duration_seconds, double bpm, std::uint64_t lead_in) noexcept;

// (x + 1920) / 3840 × 3840: half a bar goes to the next bar line.
std::uint64_t nearest_bar_line(std::uint64_t ticks) noexcept;

struct LandingSection {
    std::string section_id;  // "sec_{n}" in order of addition
    std::string name;
    std::uint64_t start_ticks = 0;

    friend bool operator==(const LandingSection&, const LandingSection&) = default;
};

// The section map, ordered by start; a later tag on an already taken bar
// line is dropped.
std::vector<LandingSection> derive_sections(const std::vector<std::string>& tags,
                                            const std::vector<std::uint64_t>& tag_ticks,
                                            const std::vector<std::uint64_t>& downbeat_ticks,
                                            std::uint64_t bars);

}  // namespace velkor::agent_surface
