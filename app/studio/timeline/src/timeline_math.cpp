#include "velkor/studio/timeline/timeline_math.hpp"

#include <algorithm>

namespace velkor::studio::StudioTimelineMath {

namespace {
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
}  // namespace

std::string positionString(int64_t ticks, const engine_client::StudioTimeSignature& ts,
                           int64_t phaseAnchorTicks) {
    const int64_t beat = std::max<int64_t>(3840 / std::max(ts.beatUnit, 1), 1);
    const int64_t bar = std::max<int64_t>(beat * std::max(ts.beatsPerBar, 1), 1);
    const int64_t sixteenth = std::max<int64_t>(beat / 4, 1);
    const int64_t offset = std::max<int64_t>(ticks, 0) - phaseAnchorTicks;
    const int64_t bars = floor_div(offset, bar);
    const int64_t inBar = offset - bars * bar;
    const int64_t beats = inBar / beat;
    const int64_t sixteenths = (inBar - beats * beat) / sixteenth;
    return std::to_string(bars + 1) + "." + std::to_string(beats + 1) + "." +
           std::to_string(sixteenths + 1);
}

}  // namespace velkor::studio::StudioTimelineMath
