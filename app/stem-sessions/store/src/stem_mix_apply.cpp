/*
 * Carries the mix values of a session document over to the atomics of a running graph, through
 * ramps that either glide or set at once. Each stem's gain, mute, solo and pan go to its place in
 * the graph, and the master gain follows.
 */
#include "velkor/stem_sessions/store/stem_mix_apply.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::stem_sessions::store {

void apply_gain_stage(std::atomic<float>& volume, std::atomic<float>& gainDB, double db,
                      bool effectivelyMuted, StemParamRamps& ramps, bool ramped) {
    const GainStageTargets t = gain_stage(db, effectivelyMuted);
    ramps.set(volume, t.volume, ramped);
    // Without a dB target the gain atomic keeps its value and only the volume changes.
    if (t.gainDB) ramps.set(gainDB, *t.gainDB, ramped);
}

void apply_pan_stage(std::atomic<float>& pan, double value, StemParamRamps& ramps, bool ramped) {
    // A pan that is not a number is centred.
    const double p = std::isnan(value) ? 0.0 : std::clamp(value, -1.0, 1.0);
    ramps.set(pan, static_cast<float>(p), ramped);
}

void apply_stem_mix(StemMixGraph& graph, const std::vector<QUuid>& loaded,
                    const StemSessionDocument& document, StemParamRamps& ramps, bool ramped) {
    // Solo is judged over all the document's stems, so a soloed stem that is not loaded still
    // counts.
    const bool anySolo = StemMix::hasSolo(document.stems);
    for (const SessionStem& s : document.stems) {
        // A stem's position in `loaded` is its index in the graph, so both must have the same
        // order.
        const auto at = std::find(loaded.begin(), loaded.end(), s.id);
        if (at == loaded.end()) continue;
        const auto i = static_cast<size_t>(at - loaded.begin());
        if (i >= graph.size()) continue;
        StemMixGraph::Stem& stem = graph.stem(i);
        apply_gain_stage(stem.volume, stem.gainDB, s.gainDB,
                         StemMix::isEffectivelyMuted(s, anySolo), ramps, ramped);
        apply_pan_stage(stem.pan, s.pan, ramps, ramped);
    }
    apply_gain_stage(graph.masterVolume(), graph.masterGainDB(), document.masterGainDB, false,
                     ramps, ramped);
}

}  // namespace velkor::stem_sessions::store
