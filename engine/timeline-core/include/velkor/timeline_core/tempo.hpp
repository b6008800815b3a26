#pragma once
// Exact tempo and the tick <-> frame conversion (960 ticks per quarter note,
// unsigned 128-bit intermediates, round half up, saturation at u64 max).

#include <cstdint>
#include <expected>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/error.hpp"
#include "velkor/timeline_core/num.hpp"

namespace velkor::timeline_core {

inline constexpr std::uint64_t kTicksPerQuarter = 960;
// Largest denominator a Bpm may carry; it keeps every intermediate product of
// the conversions below 2^128.
inline constexpr std::uint32_t kMaxBpmDen = 1'000'000;

// num/den beats per minute. Always num != 0 and 0 < den <= kMaxBpmDen: the
// factories are the only way in.
class Bpm {
  public:
    // 120/1.
    constexpr Bpm() noexcept = default;

    // The tempo as `project.setTempo` carries it (InvalidParams on refusal).
    static std::expected<Bpm, CommandError> from_json_number(const Num& value);
    static std::expected<Bpm, CommandError> from_int(std::uint32_t bpm);
    // A stored or host-supplied pair, kept unreduced; refused unless num != 0
    // and 0 < den <= kMaxBpmDen.
    static std::expected<Bpm, CommandError> from_parts(std::uint32_t num, std::uint32_t den);

    constexpr std::uint32_t num() const noexcept { return num_; }
    constexpr std::uint32_t den() const noexcept { return den_; }

    // {"den": ..., "num": ...}
    nlohmann::json to_json() const;

    friend bool operator==(const Bpm&, const Bpm&) = default;

  private:
    constexpr Bpm(std::uint32_t n, std::uint32_t d) noexcept : num_(n), den_(d) {}
    std::uint32_t num_ = 120;
    std::uint32_t den_ = 1;
};

struct TempoSegment {
    std::uint64_t start_tick = 0;
    Bpm bpm;
    friend bool operator==(const TempoSegment&, const TempoSegment&) = default;
};

class TempoMap {
  public:
    // The empty map; it converts as 120/1 from tick 0.
    TempoMap() = default;

    // One segment (0, num/den); refused (InvalidParams) for a zero numerator or
    // a denominator outside 1..kMaxBpmDen.
    static std::expected<TempoMap, CommandError> single(std::uint32_t num, std::uint32_t den);
    static TempoMap single(Bpm bpm);
    // A stored map: start ticks must not decrease (InvalidParams otherwise).
    static std::expected<TempoMap, CommandError> from_segments(std::vector<TempoSegment> segments);

    // Replace every segment by (0, bpm); `project.setTempo` uses it.
    void set_single(Bpm bpm);

    const std::vector<TempoSegment>& segments() const noexcept { return segments_; }

    // Never fail; saturate at u64 max. A first segment that starts after tick 0
    // is taken to be in force from tick 0.
    std::uint64_t tick_to_frame(std::uint64_t tick, std::uint32_t sample_rate) const noexcept;
    // Uses the tempo in force at tick 0 only. With sample rate 0 there is no
    // frame grid and every frame maps to tick 0.
    std::uint64_t frame_to_tick(std::uint64_t frame, std::uint32_t sample_rate) const noexcept;

    // {"segments": [{"bpm": {...}, "start_tick": 0}]}
    nlohmann::json to_json() const;

    friend bool operator==(const TempoMap&, const TempoMap&) = default;

  private:
    std::vector<TempoSegment> segments_;
};

inline void to_json(nlohmann::json& j, const Bpm& b) {
    j = b.to_json();
}
inline void to_json(nlohmann::json& j, const TempoMap& m) {
    j = m.to_json();
}

}  // namespace velkor::timeline_core
