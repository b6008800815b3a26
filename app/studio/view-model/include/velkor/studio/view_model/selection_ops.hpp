#pragma once
// Pure selection arithmetic of the arrangement.

#include <utility>
#include <vector>

#include "velkor/studio/view_model/studio_state.hpp"

namespace velkor::studio::StudioSelectionOps {

// The clips whose frames meet the band; with Shift added to the previous
// clips. The region is dropped either way.
StudioSelection rubberBand(const StudioSelection& previous, const StudioRect& rect,
                           const std::vector<std::pair<Uuid, StudioRect>>& clipFrames, bool shift);

// The clips a split at `atTicks` cuts, in track then clip order: clips that
// strictly contain the tick, limited to the selected clips when any are
// selected.
std::vector<Uuid> splitTargets(int64_t atTicks, const StudioSelection& selection,
                               const std::vector<engine_client::StudioTrackSnapshot>& tracks);

}  // namespace velkor::studio::StudioSelectionOps
