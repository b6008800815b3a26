/*
 * Runs a table of volumes, edge values included, through volumeIcon and volumePercent and checks
 * both results for each.
 */
#include <gtest/gtest.h>

#include <limits>

#include "velkor/player/volume_display.hpp"

namespace velkor::player {
namespace {

struct VolumeCase {
    double volume;
    const char* icon;
    // Cut, not rounded: 0.329 gives 32.
    std::int64_t percent;
};

TEST(VolumeDisplay, IconAndPercentFollowTheVolume) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 0.33 and 0.66 already take the louder icon, and 0.005 keeps a wave although its percent is
    // 0. Infinity expects 0 percent, while the finite 1e300 is held at the largest int64.
    const VolumeCase cases[] = {
        {0.7, "speaker.wave.3.fill", 70},  {0.0, "speaker.slash.fill", 0},
        {-0.0, "speaker.slash.fill", 0},   {0.33, "speaker.wave.2.fill", 33},
        {0.66, "speaker.wave.3.fill", 66}, {0.329, "speaker.wave.1.fill", 32},
        {0.29, "speaker.wave.1.fill", 28},  // 0.29 * 100 lies just below 29
        {1.0, "speaker.wave.3.fill", 100}, {0.005, "speaker.wave.1.fill", 0},
        {nan, "speaker.slash.fill", 0},    {inf, "speaker.wave.3.fill", 0},
        {1e300, "speaker.wave.3.fill", std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        // Puts the volume into a failure message, since the rows share the same two checks.
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(volumeIcon(c.volume), QLatin1String(c.icon));
        EXPECT_EQ(volumePercent(c.volume), c.percent);
    }
}

}  // namespace
}  // namespace velkor::player
