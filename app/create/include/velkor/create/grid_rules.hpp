#pragma once
// The versions grid's layout rule, no window: how many columns of cards the
// workspace shows and how wide each is.

#include "velkor/create/form_rules.hpp"

namespace velkor::create {

inline constexpr double kGridSpacing = 12;
inline constexpr double kGridMinimumCard = 300;
inline constexpr double kGridMaximumCard = 420;
// Below this many points of the workspace, one full-width column.
inline constexpr double kGridAdaptiveFrom = 980;

// `availableWidth` is the workspace's, `gridWidth` the grid's own. From 980
// points on: as many columns of at least 300 as fit with 12 between them (at
// least one), each at most 420 wide; what is left over stays on the right.
// (The form's cards have their own rule, `adaptiveColumns`.)
GridColumns gridColumns(double availableWidth, double gridWidth);

}  // namespace velkor::create
