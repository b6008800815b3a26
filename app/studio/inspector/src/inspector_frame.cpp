/*
 * Builds the inspector's content as a plain value from the view model's current state, keeping
 * nothing between calls. The panel is chosen by precedence: a selected region wins and gives the
 * audition if one exists or the setup form if not, then a selected clip gives its lineage, and the
 * project is the fallback. The panel helpers read the bars, variant count and crossfade out of the
 * half-built frame, so studio_inspector_frame() must fill those in before it calls them.
 */
#include "velkor/studio/inspector/inspector_frame.hpp"

#include <QString>

#include <algorithm>

#include "velkor/studio/timeline/timeline_math.hpp"

namespace velkor::studio {

using engine_client::StudioClipOrigin;
using engine_client::StudioStemKind;

namespace {

// The order here is the order of the scope chips. The imported kind is absent, so it gets no chip.
constexpr StudioStemKind kMixStems[] = {StudioStemKind::vocals, StudioStemKind::drums,
                                        StudioStemKind::bass, StudioStemKind::other};

// Always a full stop before the decimals, whatever the user's locale.
std::string c_format(const char* format, double v) {
    // The format must consume exactly one double; nothing checks it against the argument.
    return QString::asprintf(format, v).toStdString();
}

std::string bars_text(int64_t first, int64_t last) {
    return std::to_string(first) + "-" + std::to_string(last);
}

std::string whole_ms(double ms) {
    // The cast drops the fraction, so 12.9 reads "12". Values set through the presenter are
    // multiples of 5 and lose nothing.
    return std::to_string(static_cast<int64_t>(ms));
}

void project_panel(const StudioViewModel& vm, StudioInspectorFrame& f) {
    const auto& s = vm.snapshot();
    // Without a snapshot the same rows appear with placeholder values, so the panel keeps its
    // shape. The presenter repeats these placeholders for the case of no view model.
    f.projectRows = {
        {"Name", s ? s->name : "-"},
        {"Tempo", c_format("%.1f BPM", s ? s->tempoBPM : 0.0)},
        {"Key", s ? s->key : "-"},
        {"Length", std::to_string(s ? s->lengthBars : 0) + " bars"},
        {"Tracks", std::to_string(s ? s->tracks.size() : 0)},
    };
    f.provenanceRows = {{"Audio", s ? s->provenanceSummary : "-"},
                        {"Manifest", "builds on export"}};
}

void lineage_panel(const StudioViewModel& vm, const StudioSelectedClip& sel,
                   StudioInspectorFrame& f) {
    const auto& clip = *sel.clip;
    // Dereferenced without a check: a selected clip is found only inside a snapshot, so having
    // `sel` means there is one.
    const auto& s = *vm.snapshot();
    StudioClipOrigin origin = clip.generative ? StudioClipOrigin::generated
                              : clip.isMidi   ? StudioClipOrigin::authored
                                              : StudioClipOrigin::imported;
    // The engine's own origin overrides the guess made from the clip's flags. The guess cannot
    // yield "recorded", so that case is reached only through this line.
    if (clip.engineOrigin) origin = *clip.engineOrigin;
    constexpr const char* later = "wires in P2";
    f.lineageHint = sel.track->name;
    switch (origin) {
        case StudioClipOrigin::generated:
            f.lineageRows = {{"Origin", "Generated"},
                             {"Model", later},
                             {"Seed", later},
                             {"Engine", later},
                             {"Journal", later}};
            break;
        case StudioClipOrigin::recorded:
            f.lineageRows = {{"Origin", "Recorded"}, {"Journal", later}};
            break;
        case StudioClipOrigin::authored:
            f.lineageRows = {{"Origin", "Authored"}, {"Journal", later}};
            break;
        case StudioClipOrigin::imported:
            f.lineageRows = {{"Origin", "Imported"}, {"File", clip.name}, {"Fingerprint", later}};
            break;
    }
    f.lineageRows.push_back({"Start", StudioTimelineMath::positionString(
                                          clip.startTicks, s.timeSignature, s.phaseAnchorTicks)});
    // The start is counted from the phase anchor, but a length does not depend on where the bars
    // are anchored, so 0 is passed here.
    f.lineageRows.push_back(
        {"Length", StudioTimelineMath::positionString(clip.lengthTicks, s.timeSignature, 0)});
    f.generative = clip.generative;
}

void setup_panel(const StudioViewModel& vm, StudioInspectorFrame& f) {
    f.setupTitle = "Revise bars " + bars_text(f.firstBar, f.lastBar);
    for (StudioStemKind k : kMixStems) {
        const bool on = vm.reviseScope.contains(k);
        const std::string raw(engine_client::raw_value(k));
        f.chips.push_back(
            {k, studio_stem_title(k), on, raw + " scope", on ? "in scope" : "out of scope"});
    }
    // Hides only the switch. The keepLyrics setting stays in the frame, so its value survives
    // taking the vocals out of scope and back.
    f.keepLyricsShown = vm.reviseScope.contains(StudioStemKind::vocals);
    f.generateTitle =
        vm.revising() ? "Generating..." : "Generate " + std::to_string(f.variantCount) + " takes";
    f.generateEnabled = !vm.revising();
    f.footnote = "Unscoped stems stay untouched. Commit crossfades " + whole_ms(f.crossfadeMs) +
                 " ms at both edges.";
}

void audition_panel(const StudioViewModel& vm, const StudioAuditionState& a,
                    StudioInspectorFrame& f) {
    f.auditionTitle = "Audition bars " + bars_text(f.firstBar, f.lastBar);
    f.finalizing = vm.finalizing();
    f.auditionHint = f.finalizing ? "finalizing" : "1-9 pick, A original";
    auto row = [](std::optional<int> variant, std::string label, std::string key, bool picked) {
        // Must be built before the return statement, which moves label and key away.
        std::string name = label + ", key " + key;
        return StudioAuditionTakeRow{variant, std::move(label), std::move(key),
                                     picked,  std::move(name),  picked ? "auditioning" : ""};
    };
    // Original counts as picked exactly when no variant is being auditioned.
    f.takeRows.push_back(row(std::nullopt, "Original", "A", !a.auditioningVariant));
    for (const auto& v : a.variants) {
        const std::string n = std::to_string(v.index + 1);
        // An empty auditioningVariant equals no index, so no take is picked while the original
        // plays. Indexes are one below the shown number: index 0 is "Take 1" with key "1".
        f.takeRows.push_back(row(v.index, "Take " + n, n, a.auditioningVariant == v.index));
    }
    const auto stems = vm.auditionStems();
    // With fewer than two stems there is nothing to mix, and stemRows stays empty.
    if (stems.size() >= 2)
        for (StudioStemKind k : stems) {
            StudioStemMixRow r{k, studio_stem_title(k), {}};
            // Empty when the stem has no chosen variant; the comparison below then lights none of
            // its buttons.
            const std::optional<int> lit = vm.stemMixVariant(k);
            const std::string raw(engine_client::raw_value(k));
            for (const auto& v : a.variants) {
                const std::string n = std::to_string(v.index + 1);
                const bool on = lit == v.index;
                r.buttons.push_back({v.index, n, on, raw + " take " + n, on ? "selected" : ""});
            }
            f.stemRows.push_back(std::move(r));
        }
    f.statusNote = f.finalizing
                       ? "Re-rendering the committed take at full quality."
                       : "Commit writes the take in place with a " +
                             whole_ms(vm.reviseCrossfadeMs) + " ms crossfade, as one undo step.";
}

}  // namespace

std::string studio_stem_title(StudioStemKind kind) {
    std::string s(engine_client::raw_value(kind));
    // The arithmetic holds for a first letter from a to z: 'd' - 'a' is 3, and 3 + 'A' is 'D'.
    if (!s.empty()) s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// The result points into the snapshot's tracks and clips, so it must be used before that snapshot
// can be replaced.
std::optional<StudioSelectedClip> studio_selected_clip(const StudioViewModel& vm) {
    const auto& s = vm.snapshot();
    const auto& ids = vm.selection().clipIDs;
    if (!s || ids.empty()) return std::nullopt;
    // Only the first id in the container's order is looked up. If that one is not in the snapshot
    // the result is empty, even when other selected clips are.
    const auto& id = *ids.begin();
    for (const auto& t : s->tracks)
        for (const auto& c : t.clips)
            if (c.id == id) return StudioSelectedClip{&c, &t};
    return std::nullopt;
}

std::pair<int64_t, int64_t> studio_region_bars(const StudioBarGrid& grid,
                                               const StudioRegionSelection& region) {
    const int64_t first = bar_number(grid, region.startTicks);
    // The end tick is exclusive, so the last bar is that of endTicks - 1: a region ending exactly
    // where bar 9 starts ends in bar 8. For an empty region, say 100 to 100, the inner max tests
    // tick 100 instead of 99, so first and last agree.
    const int64_t last =
        std::max(first, bar_number(grid, std::max(region.startTicks, region.endTicks - 1)));
    return {first, last};
}

StudioInspectorFrame studio_inspector_frame(const StudioViewModel& vm) {
    StudioInspectorFrame f;
    // The settings are shown whatever the panel, so a form keeps its values.
    f.instruction = vm.reviseInstruction;
    f.variantCount = vm.reviseVariantCount;
    f.keepLyrics = vm.reviseKeepLyrics;
    f.crossfadeMs = vm.reviseCrossfadeMs;
    f.crossfadeText = whole_ms(vm.reviseCrossfadeMs) + " ms";
    f.seedText = vm.reviseSeedText;
    if (const auto& region = vm.selection().region) {
        std::tie(f.firstBar, f.lastBar) = studio_region_bars(vm.barGrid(), *region);
        if (const auto& a = vm.audition()) {
            f.panel = StudioInspectorPanel::audition;
            audition_panel(vm, *a, f);
        } else {
            f.panel = StudioInspectorPanel::setup;
            setup_panel(vm, f);
        }
        return f;
    }
    if (const auto sel = studio_selected_clip(vm)) {
        f.panel = StudioInspectorPanel::lineage;
        lineage_panel(vm, *sel, f);
        return f;
    }
    // Also reached when a clip is selected but its id is not in the snapshot.
    project_panel(vm, f);
    return f;
}

}  // namespace velkor::studio
