#pragma once
// Where things stand along a stem session's time axis: the time ruler's step
// and ticks above the lanes, and the time under a pointer in a seek drag.

#include <vector>

namespace velkor::stem_sessions {

struct StemBreakoutLayout {
    // The first of 5, 10, 15, 30, 60, 120 and 300 seconds that is at least
    // a eighth of the duration; 300 when none is.
    static double rulerStep(double duration);
    // 0, step, 2 × step … up to and including the duration; none when the
    // duration is not above 0 (or not finite).
    static std::vector<double> rulerTickTimes(double duration);
    // A tick's leading edge: min(w − 26, (t / d clamped to 0..1) × w), w at least 1.
    static double rulerTickX(double time, double duration, double width);
    // (t / d clamped to 0..1) × w, w at least 1; 0 when d is not above 0.
    static double playheadX(double time, double duration, double width);
    // The time under x in a slot of `width` (at least 1): min(d, max(0, x / w × d)).
    static double seekTime(double x, double width, double duration);
};

}  // namespace velkor::stem_sessions
