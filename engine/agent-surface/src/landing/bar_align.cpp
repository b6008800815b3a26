// Lead-in, seconds to ticks, bar count and the section map of a landing.
#include "velkor/agent_surface/landing/bar_align.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace velkor::agent_surface {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Stops at the largest value instead of wrapping, so a huge time stays late and does not turn into
// an early one.
std::uint64_t bar_align_sat_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > kMax - b ? kMax : a + b;
}

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) noexcept {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return p > kMax ? kMax : static_cast<std::uint64_t>(p);
}

}  // namespace

// Counts 960 ticks to a beat: 1.5 s at 120 bpm is 3 beats, so 2880. Zero, negative and NaN input
// gives 0, as the negated comparisons are also true for NaN.
std::uint64_t raw_ticks(double seconds, double bpm) noexcept {
    if (!(seconds > 0.0) || !(bpm > 0.0)) return 0;
    const double v = std::round(seconds * bpm / 60.0 * 960.0);
    if (!(v > 0.0)) return 0;
    // 2^64 is the first double past the range.
    if (v >= 18446744073709551616.0) return kMax;
    return static_cast<std::uint64_t>(v);
}

// The padding that moves the first downbeat onto a bar line: with r ticks past a line, adding a
// bar minus r reaches the next one. A downbeat already on a line, or at tick 480 or earlier, gets
// none.
std::uint64_t lead_in_ticks(std::span<const double> downbeats, double bpm) noexcept {
    if (downbeats.empty()) return 0;
    const std::uint64_t f = raw_ticks(downbeats.front(), bpm);
    const std::uint64_t r = f % kLandingBarTicks;
    if (r != 0 && f >= 481) return kLandingBarTicks - r;
    return 0;
}

std::uint64_t seconds_to_ticks(double seconds, double bpm, std::uint64_t lead_in) noexcept {
    return bar_align_sat_add(lead_in, raw_ticks(seconds, bpm));
}

// A bar that is only partly filled counts in full, and the result is at least 1 even for an empty
// duration.
std::uint64_t bar_count(double duration_seconds, double bpm, std::uint64_t lead_in) noexcept {
    const std::uint64_t total = bar_align_sat_add(raw_ticks(duration_seconds, bpm), lead_in);
    const std::uint64_t bars = total / kLandingBarTicks + (total % kLandingBarTicks != 0 ? 1 : 0);
    return std::max<std::uint64_t>(bars, 1);
}

// Half a bar is added before dividing down, so a tick exactly midway goes to the later line.
std::uint64_t nearest_bar_line(std::uint64_t ticks) noexcept {
    return bar_align_sat_add(ticks, kLandingBarTicks / 2) / kLandingBarTicks * kLandingBarTicks;
}

std::vector<LandingSection> derive_sections(const std::vector<std::string>& tags,
                                            const std::vector<std::uint64_t>& tag_ticks,
                                            const std::vector<std::uint64_t>& downbeat_ticks,
                                            std::uint64_t bars) {
    std::vector<LandingSection> out;
    // The first section at a given start wins and later ones are dropped. Ids number the kept
    // sections in the order they were added, before the sort.
    auto add = [&](const std::string& name, std::uint64_t start) {
        for (const auto& s : out)
            if (s.start_ticks == start) return;
        out.push_back({fmt::format("sec_{}", out.size() + 1), name, start});
    };
    const std::size_t n = tags.size();
    const std::size_t d = downbeat_ticks.size();

    if (n == 0) {
        const std::uint64_t count = std::max<std::uint64_t>(bars, 1);
        for (std::uint64_t bar = 0, i = 1; bar < count; bar += 8, ++i) {
            add(fmt::format("Section {}", i), sat_mul(bar, kLandingBarTicks));
            // Leaves before `bar += 8` could wrap around and keep the loop going.
            if (bar > kMax - 8) break;
        }
    } else if (tag_ticks.size() == n && d > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t best = 0;
            std::uint64_t best_gap = kMax;
            for (std::size_t k = 0; k < d; ++k) {
                const std::uint64_t a = tag_ticks[i], b = downbeat_ticks[k];
                const std::uint64_t gap = a > b ? a - b : b - a;
                if (gap < best_gap) {  // strict: the earlier downbeat keeps a tie
                    best_gap = gap;
                    best = k;
                }
            }
            add(tags[i], nearest_bar_line(downbeat_ticks[best]));
        }
    } else if (tag_ticks.size() == n) {
        for (std::size_t i = 0; i < n; ++i)
            add(tags[i], nearest_bar_line(tag_ticks[i]));
    } else if (d > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            // Spreads the tags evenly over the downbeats: 3 tags over 8 downbeats take indexes 0,
            // 2 and 5.
            const std::size_t k = std::min<std::size_t>(i * d / n, d - 1);
            add(tags[i], nearest_bar_line(downbeat_ticks[k]));
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            // The product is formed in 128 bits so it cannot overflow. Four tags over 10 bars
            // start at bars 0, 2, 5 and 7; over 2 bars they give 0, 0, 1, 1, and `add` keeps the
            // first and third.
            const auto bar =
                static_cast<std::uint64_t>(static_cast<unsigned __int128>(i) * bars / n);
            add(tags[i], sat_mul(bar, kLandingBarTicks));
        }
    }
    std::ranges::stable_sort(out, {}, &LandingSection::start_ticks);
    return out;
}

}  // namespace velkor::agent_surface
