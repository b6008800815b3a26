#pragma once
// What the clip inspector shows, worked out from the view model without Quick:
// which panel, and every text and flag of the project, lineage, revise setup
// and audition panels with the per-stem mix.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velkor/engine_client/records.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

enum class StudioInspectorPanel { project, lineage, setup, audition };

struct StudioInspectorRow {
    std::string key;
    std::string value;
    bool operator==(const StudioInspectorRow&) const = default;
};

struct StudioScopeChip {
    engine_client::StudioStemKind kind = engine_client::StudioStemKind::other;
    std::string label;  // "Vocals"
    bool on = false;
    std::string accessibleName;   // "vocals scope"
    std::string accessibleValue;  // "in scope" / "out of scope"
    bool operator==(const StudioScopeChip&) const = default;
};

// One row of the audition list; `variant` is none for the original material.
struct StudioAuditionTakeRow {
    std::optional<int> variant;
    std::string label;  // "Original", "Take 1"
    std::string key;    // "A", "1"
    bool picked = false;
    std::string accessibleName;   // "Take 1, key 1"
    std::string accessibleValue;  // "auditioning" when picked
    bool operator==(const StudioAuditionTakeRow&) const = default;
};

struct StudioStemMixButton {
    int variant = 0;
    std::string number;  // index + 1
    bool lit = false;
    std::string accessibleName;   // "vocals take 2"
    std::string accessibleValue;  // "selected" when lit
    bool operator==(const StudioStemMixButton&) const = default;
};

struct StudioStemMixRow {
    engine_client::StudioStemKind stem = engine_client::StudioStemKind::other;
    std::string name;  // "Vocals"
    std::vector<StudioStemMixButton> buttons;
    bool operator==(const StudioStemMixRow&) const = default;
};

struct StudioInspectorFrame {
    StudioInspectorPanel panel = StudioInspectorPanel::project;

    // Project panel.
    std::vector<StudioInspectorRow> projectRows;
    std::vector<StudioInspectorRow> provenanceRows;

    // Lineage panel of the selected clip.
    std::string lineageHint;  // the clip's track name
    std::vector<StudioInspectorRow> lineageRows;
    bool generative = false;

    // Both revise forms: the bars of the selected region.
    int64_t firstBar = 0;
    int64_t lastBar = 0;

    // Setup.
    std::string setupTitle;  // "Revise bars 5-8"
    std::string instruction;
    std::vector<StudioScopeChip> chips;
    int variantCount = 3;
    bool keepLyricsShown = false;
    bool keepLyrics = true;
    double crossfadeMs = 20;
    std::string crossfadeText;  // "20 ms"
    std::string seedText;
    std::string generateTitle;  // "Generate 3 takes" / "Generating..."
    bool generateEnabled = true;
    std::string footnote;

    // Audition.
    std::string auditionTitle;  // "Audition bars 1-2"
    std::string auditionHint;   // "1-9 pick, A original" / "finalizing"
    std::vector<StudioAuditionTakeRow> takeRows;
    std::vector<StudioStemMixRow> stemRows;  // empty below two stems
    bool finalizing = false;
    std::string statusNote;

    bool operator==(const StudioInspectorFrame&) const = default;
};

// The clip that one selected id names, with its track; none for a stale id.
struct StudioSelectedClip {
    const engine_client::StudioClipSnapshot* clip = nullptr;
    const engine_client::StudioTrackSnapshot* track = nullptr;
};
std::optional<StudioSelectedClip> studio_selected_clip(const StudioViewModel& vm);

// The first and last bar of a region: a region ending on a bar line does not
// count the bar after it.
std::pair<int64_t, int64_t> studio_region_bars(const StudioBarGrid& grid,
                                               const StudioRegionSelection& region);

StudioInspectorFrame studio_inspector_frame(const StudioViewModel& vm);

// "Vocals" for vocals.
std::string studio_stem_title(engine_client::StudioStemKind kind);

}  // namespace velkor::studio
