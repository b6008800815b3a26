#pragma once
// What the export dialog shows of its choices, and the origin shares of the
// project's clips it shows before anything is exported.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/engine_client/records.hpp"

namespace velkor::studio {

using engine_client::StudioClipOrigin;
using engine_client::StudioExportFormat;
using engine_client::StudioExportOutcome;
using engine_client::StudioExportRequest;
using engine_client::StudioExportScope;
using engine_client::StudioLoudnessTarget;
using engine_client::StudioProjectSnapshot;

inline constexpr StudioExportScope kExportScopes[] = {
    StudioExportScope::master, StudioExportScope::stems, StudioExportScope::region};
inline constexpr StudioExportFormat kExportFormats[] = {StudioExportFormat::wav,
                                                        StudioExportFormat::aac};
inline constexpr StudioLoudnessTarget kLoudnessTargets[] = {
    StudioLoudnessTarget::none, StudioLoudnessTarget::streaming, StudioLoudnessTarget::club,
    StudioLoudnessTarget::broadcast};

std::string_view export_label(StudioExportScope s);
std::string_view export_label(StudioExportFormat f);
std::string_view export_label(StudioLoudnessTarget t);
// The help line under the loudness choice.
std::string loudness_help(StudioLoudnessTarget t);

// One row of the result card below its header: "output", "loudness",
// "provenance", "manifest" or "message", with its text.
struct StudioExportCardRow {
    std::string kind;
    std::string text;
    bool operator==(const StudioExportCardRow&) const = default;
};
std::vector<StudioExportCardRow> export_card_rows(const StudioExportOutcome& o);

struct StudioProvenancePreview {
    int64_t clipCount = 0;
    int64_t generatedClips = 0;
    int64_t importedClips = 0;
    int64_t recordedClips = 0;
    int64_t authoredClips = 0;
    int64_t generatedPct = 0;
    int64_t importedPct = 0;
    int64_t recordedPct = 0;
    int64_t authoredPct = 0;

    struct Bucket {
        StudioClipOrigin origin = StudioClipOrigin::generated;
        int64_t clips = 0;
        int64_t pct = 0;
        bool operator==(const Bucket&) const = default;
    };

    static StudioProvenancePreview from(const std::optional<StudioProjectSnapshot>& snapshot);
    int64_t clipsOf(StudioClipOrigin o) const;
    int64_t pctOf(StudioClipOrigin o) const;
    // Origins whose share by length rounds above 0, in origin order.
    std::vector<Bucket> buckets() const;
    std::string summaryLine() const;
    bool operator==(const StudioProvenancePreview&) const = default;
};

}  // namespace velkor::studio
