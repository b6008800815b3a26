/*
 * Works out which clips a rubber band selects and which clips a split at a tick would cut, from
 * the values passed in alone.
 */
#include "velkor/studio/view_model/selection_ops.hpp"

namespace velkor::studio::StudioSelectionOps {

StudioSelection rubberBand(const StudioSelection& previous, const StudioRect& rect,
                           const std::vector<std::pair<Uuid, StudioRect>>& clipFrames, bool shift) {
    StudioSelection out;
    for (const auto& [id, frame] : clipFrames)
        if (frame.intersects(rect)) out.clipIDs.insert(id);
    if (shift) out.clipIDs.insert(previous.clipIDs.begin(), previous.clipIDs.end());
    return out;
}

std::vector<Uuid> splitTargets(int64_t atTicks, const StudioSelection& selection,
                               const std::vector<engine_client::StudioTrackSnapshot>& tracks) {
    std::vector<Uuid> out;
    for (const auto& track : tracks)
        for (const auto& clip : track.clips) {
            // Both ends are excluded: a clip from 0 to 960 splits at 1 to 959, since a cut at
            // either edge would leave an empty piece.
            if (!(clip.startTicks < atTicks && atTicks < clip.startTicks + clip.lengthTicks))
                continue;
            // An empty selection limits nothing: every clip under the tick is split.
            if (!selection.clipIDs.empty() && !selection.clipIDs.contains(clip.id)) continue;
            out.push_back(clip.id);
        }
    return out;
}

}  // namespace velkor::studio::StudioSelectionOps
