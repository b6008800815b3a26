/*
 * Supplies the wording of the export choices, the rows of the result card and the preview of where
 * a project's clips come from. The preview is computed in one pass over the snapshot: each clip is
 * given an origin, counted and measured, and lengths then become whole percentages. Counts and
 * percentages are read back by origin, and the buckets and summary line are built on those reads.
 * The functions keep no state between calls.
 */
#include "velkor/studio/export/export_model.hpp"

#include <array>
#include <cmath>
#include <cstdio>

namespace velkor::studio {

std::string_view export_label(StudioExportScope s) {
    switch (s) {
        case StudioExportScope::master:
            return "Master mix";
        case StudioExportScope::stems:
            return "Stems (per track)";
        case StudioExportScope::region:
            return "Selected region";
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a scope is added.
    return "";
}

// Whatever is not WAV is labelled AAC, so a third format would need its own case.
std::string_view export_label(StudioExportFormat f) {
    return f == StudioExportFormat::wav ? "WAV (24-bit)" : "AAC (.m4a)";
}

std::string_view export_label(StudioLoudnessTarget t) {
    switch (t) {
        case StudioLoudnessTarget::none:
            return "None";
        case StudioLoudnessTarget::streaming:
            return "Streaming";
        case StudioLoudnessTarget::club:
            return "Club";
        case StudioLoudnessTarget::broadcast:
            return "Broadcast";
    }
    return "";
}

// The levels here are display text. A request carries only the target, so a change to the engine's
// level has to be repeated here.
std::string loudness_help(StudioLoudnessTarget t) {
    double lufs = 0;
    switch (t) {
        case StudioLoudnessTarget::none:
            return "No normalization: the master is written as mixed.";
        case StudioLoudnessTarget::streaming:
            lufs = -14;
            break;
        case StudioLoudnessTarget::club:
            lufs = -7;
            break;
        case StudioLoudnessTarget::broadcast:
            lufs = -16;
            break;
    }
    char buf[128];
    std::snprintf(buf, sizeof buf,
                  "Normalized to %.0f LUFS integrated (EBU R128), measured on the bounce.", lufs);
    return buf;
}

// A field that is absent gives no row, and rows keep this order. A failed outcome still shows
// whatever else it carries, with the message last.
std::vector<StudioExportCardRow> export_card_rows(const StudioExportOutcome& o) {
    std::vector<StudioExportCardRow> rows;
    if (o.outputPath) rows.push_back({"output", *o.outputPath});
    // Needs the level measured after normalization, not just a loudness record. A level of -14.04
    // with an error of 0.04 reads "-14.0 LUFS" and "off 0.04 LU".
    if (o.loudness && o.loudness->integratedLufsAfter) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "Loudness: %.1f LUFS (target %s, off %.2f LU)",
                      *o.loudness->integratedLufsAfter, o.loudness->target.c_str(),
                      o.loudness->errorLU);
        rows.push_back({"loudness", buf});
    }
    if (o.provenanceSummary) rows.push_back({"provenance", "Provenance: " + *o.provenanceSummary});
    if (o.manifestPath) rows.push_back({"manifest", "Manifest: " + *o.manifestPath});
    // A message that comes with a success is not shown.
    if (!o.ok && o.message) rows.push_back({"message", *o.message});
    return rows;
}

namespace {
// The same order as the counts and percentages below, which are indexed by the enum's value.
constexpr std::array<StudioClipOrigin, 4> kOrigins = {
    StudioClipOrigin::generated, StudioClipOrigin::imported, StudioClipOrigin::recorded,
    StudioClipOrigin::authored};
}

StudioProvenancePreview StudioProvenancePreview::from(
    const std::optional<StudioProjectSnapshot>& snapshot) {
    StudioProvenancePreview p;
    if (!snapshot) return p;
    std::array<int64_t, 4> counts{}, lengths{};
    for (const auto& track : snapshot->tracks) {
        for (const auto& clip : track.clips) {
            // The engine's own origin wins. Without one, a generative clip counts as generated
            // even if it is MIDI, other MIDI as authored, and the rest as imported; "recorded" can
            // come only from the engine.
            StudioClipOrigin o = clip.engineOrigin ? *clip.engineOrigin
                                 : clip.generative ? StudioClipOrigin::generated
                                 : clip.isMidi     ? StudioClipOrigin::authored
                                                   : StudioClipOrigin::imported;
            // Relies on the enumerators running from 0 to 3 as generated, imported, recorded,
            // authored. A new or moved origin means changing the arrays, the assignments below and
            // both lookups together.
            const auto i = static_cast<size_t>(o);
            ++counts[i];
            lengths[i] += clip.lengthTicks;
            ++p.clipCount;
        }
    }
    int64_t total = 0;
    for (auto l : lengths)
        total += l;
    // At least 1, so clips without length give 0% instead of a division by zero.
    const double divisor = static_cast<double>(total > 1 ? total : 1);
    std::array<int64_t, 4> pct{};
    // Each share is rounded by itself, so the sum may miss 100: three equal lengths give 33 each,
    // 99 in all, while lengths 1 and 7 give 13 and 88, 101 in all.
    for (size_t i = 0; i < 4; ++i)
        pct[i] =
            static_cast<int64_t>(std::round(static_cast<double>(lengths[i]) * 100.0 / divisor));
    p.generatedClips = counts[0];
    p.importedClips = counts[1];
    p.recordedClips = counts[2];
    p.authoredClips = counts[3];
    p.generatedPct = pct[0];
    p.importedPct = pct[1];
    p.recordedPct = pct[2];
    p.authoredPct = pct[3];
    return p;
}

int64_t StudioProvenancePreview::clipsOf(StudioClipOrigin o) const {
    const int64_t v[] = {generatedClips, importedClips, recordedClips, authoredClips};
    return v[static_cast<size_t>(o)];
}

int64_t StudioProvenancePreview::pctOf(StudioClipOrigin o) const {
    const int64_t v[] = {generatedPct, importedPct, recordedPct, authoredPct};
    return v[static_cast<size_t>(o)];
}

std::vector<StudioProvenancePreview::Bucket> StudioProvenancePreview::buckets() const {
    std::vector<Bucket> out;
    for (auto o : kOrigins)
        if (pctOf(o) > 0) out.push_back({o, clipsOf(o), pctOf(o)});
    return out;
}

std::string StudioProvenancePreview::summaryLine() const {
    if (clipCount == 0) return "empty project";
    const auto bs = buckets();
    // Clips exist but have no length to share out, so only their number is given.
    if (bs.empty()) return std::to_string(clipCount) + " clips";
    std::string line;
    for (const auto& b : bs) {
        // Put before every part but the first, so lengths of 300 and 100 give a 75% part and a 25%
        // part with one separator between them.
        if (!line.empty()) line += " / ";
        line += std::to_string(b.pct) + "% " + std::string(engine_client::raw_value(b.origin));
    }
    return line;
}

}  // namespace velkor::studio
