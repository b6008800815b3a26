/*
 * Holds tempo as an exact fraction and converts between musical ticks and audio frames in integer
 * arithmetic. Bpm values enter through factories that refuse zero parts, and a TempoMap then keeps
 * them in segments ordered by start tick. The conversions multiply in 128 bits, round to the
 * nearest whole unit and clamp at the 64-bit maximum instead of wrapping. Bad input comes back as
 * a CommandError when a value is built, since the conversions are noexcept and have no way to
 * report one.
 */
#include "velkor/timeline_core/tempo.hpp"

#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "velkor/timeline_core/read_error.hpp"

namespace velkor::timeline_core {
namespace {

using u128 = unsigned __int128;
constexpr std::uint64_t kU64MaxTempo = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturate(u128 v) noexcept {
    return v > u128(kU64MaxTempo) ? kU64MaxTempo : static_cast<std::uint64_t>(v);
}

// Frames of `ticks` at one tempo, rounded half up. With den <= 1e6 the
// numerator stays below 2^122.
u128 segment_frames(std::uint64_t ticks, const Bpm& bpm, std::uint32_t rate) noexcept {
    // The num * 480 term is the rounding half: it equals half of denom while kTicksPerQuarter is
    // 960, so the two must change together. For 960 ticks at 120/1 and 48000 Hz this is
    // (2764800000 + 57600) / 115200, which truncates to 24000.
    u128 numer = u128(ticks) * 60u * rate * bpm.den() + u128(bpm.num()) * 480u;
    u128 denom = u128(bpm.num()) * kTicksPerQuarter;
    return numer / denom;
}

CommandError nonzero_error() {
    return CommandError(CommandErrorKind::InvalidParams,
                        "bpm numerator and denominator must be nonzero");
}

}  // namespace

std::expected<Bpm, CommandError> Bpm::from_int(std::uint32_t bpm) {
    if (bpm == 0) return std::unexpected(nonzero_error());
    return Bpm(bpm, 1);
}

std::expected<Bpm, CommandError> Bpm::from_parts(std::uint32_t num, std::uint32_t den) {
    if (num == 0 || den == 0) return std::unexpected(nonzero_error());
    // segment_frames relies on a bounded denominator to keep its product within 128 bits.
    if (den > kMaxBpmDen) {
        return std::unexpected(CommandError(
            CommandErrorKind::InvalidParams,
            "bpm denominator " + std::to_string(den) + " exceeds " + std::to_string(kMaxBpmDen)));
    }
    return Bpm(num, den);
}

std::expected<Bpm, CommandError> Bpm::from_json_number(const Num& value) {
    if (auto n = value.as_u64()) {
        if (*n > std::numeric_limits<std::uint32_t>::max()) {
            return std::unexpected(CommandError(CommandErrorKind::InvalidParams,
                                                "bpm " + std::to_string(*n) + " out of range"));
        }
        if (*n == 0) return std::unexpected(nonzero_error());
        return Bpm(static_cast<std::uint32_t>(*n), 1);
    }
    const double x = value.as_f64();
    if (!std::isfinite(x) || x <= 0.0 || x > 999.0) {
        return std::unexpected(
            CommandError(CommandErrorKind::InvalidParams,
                         "bpm must be in (0, 999], got " + format_float_plain(x)));
    }
    // x <= 999, so the scaled value is below 2^30.
    const auto e = static_cast<std::uint64_t>(std::round(x * 1000000.0));
    if (e == 0) {
        return std::unexpected(CommandError(CommandErrorKind::InvalidParams,
                                            "bpm " + format_float_plain(x) + " rounds to zero"));
    }
    // Dividing by the gcd gives the smallest fraction at a resolution of one millionth: 120.5
    // becomes e = 120500000 and g = 500000, hence 241/2. The casts lose nothing, since num is at
    // most 999000000.
    const std::uint64_t g = std::gcd(e, std::uint64_t{1000000});
    const std::uint64_t num = e / g;
    if (num == 0) return std::unexpected(nonzero_error());
    return Bpm(static_cast<std::uint32_t>(num), static_cast<std::uint32_t>(1000000 / g));
}

nlohmann::json Bpm::to_json() const {
    return nlohmann::json::object({{"num", num_}, {"den", den_}});
}

std::expected<TempoMap, CommandError> TempoMap::single(std::uint32_t num, std::uint32_t den) {
    auto bpm = Bpm::from_parts(num, den);
    if (!bpm) return std::unexpected(std::move(bpm.error()));
    return single(*bpm);
}

TempoMap TempoMap::single(Bpm bpm) {
    TempoMap m;
    m.segments_.push_back(TempoSegment{0, bpm});
    return m;
}

// Equal start ticks are accepted, and so are an empty list and a first segment that starts after
// 0. A descending pair is refused because tick_to_frame subtracts neighbouring starts as unsigned
// numbers.
std::expected<TempoMap, CommandError> TempoMap::from_segments(std::vector<TempoSegment> segments) {
    for (std::size_t i = 1; i < segments.size(); ++i) {
        if (segments[i].start_tick < segments[i - 1].start_tick) {
            return std::unexpected(
                CommandError(CommandErrorKind::InvalidParams,
                             "tempo segments must be in ascending order of start_tick"));
        }
    }
    TempoMap m;
    m.segments_ = std::move(segments);
    return m;
}

void TempoMap::set_single(Bpm bpm) {
    segments_.clear();
    segments_.push_back(TempoSegment{0, bpm});
}

std::uint64_t TempoMap::tick_to_frame(std::uint64_t tick,
                                      std::uint32_t sample_rate) const noexcept {
    if (segments_.empty()) return saturate(segment_frames(tick, Bpm(), sample_rate));
    // The first segment is in force from tick 0 even if stored with a later start.
    auto start_of = [this](std::size_t i) -> std::uint64_t {
        return i == 0 ? 0 : segments_[i].start_tick;
    };
    std::size_t k = 0;
    // With ascending starts the last match is the segment in force; among equal starts the later
    // one wins and the earlier ones span no ticks.
    for (std::size_t i = 1; i < segments_.size(); ++i) {
        if (segments_[i].start_tick <= tick) k = i;
    }
    u128 sum = 0;
    for (std::size_t i = 0; i < k; ++i) {
        // Each finished segment is rounded separately, so a tempo change falls on a whole frame.
        // With 120 bpm from 0 and 60 bpm from 1920, tick 2880 at 48000 Hz gives 48000 + 48000 =
        // 96000.
        sum += segment_frames(start_of(i + 1) - start_of(i), segments_[i].bpm, sample_rate);
        if (sum > u128(kU64MaxTempo)) return kU64MaxTempo;
    }
    sum += segment_frames(tick - start_of(k), segments_[k].bpm, sample_rate);
    return saturate(sum);
}

std::uint64_t TempoMap::frame_to_tick(std::uint64_t frame,
                                      std::uint32_t sample_rate) const noexcept {
    Bpm bpm;
    if (!segments_.empty()) {
        std::size_t k = 0;
        while (k + 1 < segments_.size() && segments_[k + 1].start_tick == 0)
            ++k;
        bpm = segments_[k].bpm;
    }
    const u128 d = u128(sample_rate) * bpm.den() * 60u;
    // No sample rate, no frame grid: every frame is tick 0.
    if (d == 0) return 0;
    // d carries a factor of 60, so d / 2 is an exact half and ties round up. For frame 24000 at
    // 48000 Hz and 120/1, d is 2880000 and the quotient 960.5 truncates to tick 960.
    const u128 numer = u128(frame) * bpm.num() * kTicksPerQuarter + d / 2;
    return saturate(numer / d);
}

nlohmann::json TempoMap::to_json() const {
    nlohmann::json segs = nlohmann::json::array();
    for (const auto& s : segments_) {
        segs.push_back(
            nlohmann::json::object({{"start_tick", s.start_tick}, {"bpm", s.bpm.to_json()}}));
    }
    return nlohmann::json::object({{"segments", std::move(segs)}});
}

}  // namespace velkor::timeline_core
