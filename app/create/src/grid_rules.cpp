/*
 * Sizes a card grid: one column as wide as the grid below kGridAdaptiveFrom, otherwise as many
 * minimum-width cards as fit, widened up to kGridMaximumCard.
 */
#include "velkor/create/grid_rules.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::create {

GridColumns gridColumns(double availableWidth, double gridWidth) {
    const double g = std::isfinite(gridWidth) ? std::max(0.0, gridWidth) : 0.0;
    // NaN also lands here.
    if (!(availableWidth >= kGridAdaptiveFrom)) return {1, g};
    const int count =
        std::max(1, int(std::floor((g + kGridSpacing) / (kGridMinimumCard + kGridSpacing))));
    const double width = std::min(kGridMaximumCard, (g - kGridSpacing * (count - 1)) / count);
    return {count, std::max(0.0, width)};
}

}  // namespace velkor::create
