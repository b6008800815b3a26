/*
 * Converts between times in a session and horizontal positions on its ruler, with out-of-range
 * input clamped and widths below 1 counted as 1.
 */
#include "velkor/stem_sessions/stem_breakout_layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace velkor::stem_sessions {

namespace {

double fractionOfDuration(double time, double duration) {
    if (!(duration > 0)) return 0;
    const double f = time / duration;
    if (!(f > 0)) return 0;
    return std::min(f, 1.0);
}

}  // namespace

// Picks the smallest step that gives at most eight intervals: 200 s needs 25 or more, so 30.
// Beyond 2400 s the step stays at 300 and the ticks grow in number.
double StemBreakoutLayout::rulerStep(double duration) {
    static constexpr std::array<double, 7> steps{5, 10, 15, 30, 60, 120, 300};
    for (double s : steps)
        if (s >= duration / 8) return s;
    return 300;
}

std::vector<double> StemBreakoutLayout::rulerTickTimes(double duration) {
    std::vector<double> out;
    // An infinite duration would keep the loop below from ending.
    if (!(duration > 0) || !std::isfinite(duration)) return out;
    const double step = rulerStep(duration);
    // Each tick from its index, so no rounding piles up along a long session.
    for (long k = 0;; ++k) {
        const double t = double(k) * step;
        if (t > duration) break;
        out.push_back(t);
    }
    return out;
}

double StemBreakoutLayout::rulerTickX(double time, double duration, double width) {
    const double w = std::max(width, 1.0);
    // Ticks stop 26 short of the right edge: at width 800, the full duration lands on 774.
    return std::min(w - 26, fractionOfDuration(time, duration) * w);
}

double StemBreakoutLayout::playheadX(double time, double duration, double width) {
    return fractionOfDuration(time, duration) * std::max(width, 1.0);
}

// The inverse of playheadX: x 400 of 800 in a 200 s session gives 100 s.
double StemBreakoutLayout::seekTime(double x, double width, double duration) {
    if (!(duration > 0)) return 0;
    const double t = x / std::max(width, 1.0) * duration;
    if (!(t > 0)) return 0;
    return std::min(duration, t);
}

}  // namespace velkor::stem_sessions
