// The scripted pan-and-zoom run over the arrangement that measures the
// timeline's drawing while the frame statistics record it.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

using foundation::delay;
using foundation::MainTask;

namespace {

constexpr double kSweepStepSeconds = 0.008;
constexpr double kSweepDefaultZoom = 0.025;
constexpr const char* kSweepContext = "100-clip/8-track mock fixture, scripted pan+zoom sweep";

}  // namespace

void StudioViewModel::runPerfSweep(double viewportWidth, double seconds) {
    const int64_t length = projectLengthTicks();
    if (sweepActive_ || length <= 0) return;
    setSweepActive(true);
    frameStats_.reset();
    frameStats_.setHudVisible(true);
    const int64_t visible =
        pxPerTick_ > 0 ? static_cast<int64_t>(viewportWidth / pxPerTick_) : int64_t{0};
    const int64_t range = std::max<int64_t>(0, length - visible);
    sweepTask_ = runSweep(range, seconds, scheduler().uptime());
}

MainTask StudioViewModel::runSweep(int64_t scrollRange, double seconds, double startedAt) {
    for (;;) {
        const double elapsed = scheduler().uptime() - startedAt;
        if (!(elapsed < seconds)) break;
        const double phase = elapsed / seconds * 2.0 * std::numbers::pi;
        // Start to end of the range and back, twice per run; the zoom swings
        // three times either side of the default, twice per run.
        setScrollTicks(static_cast<int64_t>(static_cast<double>(scrollRange) *
                                            (0.5 - 0.5 * std::cos(2.0 * phase))));
        setPxPerTick(std::clamp(kSweepDefaultZoom * std::pow(3.0, std::sin(2.0 * phase)),
                                1.0 / 960.0, 5.0 / 24.0));
        co_await delay(kSweepStepSeconds, scheduler());
    }
    setSweepActive(false);
    setScrollTicks(0);
    setPxPerTick(kSweepDefaultZoom);
    frameStats_.setLastSweepSummary(frameStats_.summary(2400));
    frameStats_.writeSweepResultsIfRequested(kSweepContext);
}

}  // namespace velkor::studio
