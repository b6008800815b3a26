#pragma once
// A session document's mix written into the mix graph: per stem the gain
// stage and the pan stage, then the master's gain stage (never muted by the
// mix rule). `ramped` (not immediate, and the mix is heard) sends every change
// through the 20 ms ramps.

#include <QUuid>

#include <atomic>
#include <vector>

#include "velkor/stem_sessions/stem_mix_graph.hpp"
#include "velkor/stem_sessions/store/stem_session_models.hpp"

namespace velkor::stem_sessions::store {

// The volume always; the gain only while audible (a cut stem keeps its gain).
void apply_gain_stage(std::atomic<float>& volume, std::atomic<float>& gainDB, double db,
                      bool effectivelyMuted, StemParamRamps& ramps, bool ramped);
// Clamped to -1 (full left) … +1 (full right).
void apply_pan_stage(std::atomic<float>& pan, double value, StemParamRamps& ramps, bool ramped);

// `loaded` names the graph's stems in load order. Document stems that are not
// loaded are skipped; loaded stems the document lacks keep their settings.
void apply_stem_mix(StemMixGraph& graph, const std::vector<QUuid>& loaded,
                    const StemSessionDocument& document, StemParamRamps& ramps, bool ramped);

}  // namespace velkor::stem_sessions::store
