// The export records' names and the provenance preview of a snapshot.
#include <gtest/gtest.h>

#include "velkor/studio/export/export_model.hpp"

namespace velkor::studio {
namespace {

using engine_client::from_raw;
using engine_client::StudioClipSnapshot;
using engine_client::StudioTrackSnapshot;

// One clip as the provenance count sees it. An unset origin leaves the two flags to decide.
struct ClipSpec {
    int64_t length;
    std::optional<StudioClipOrigin> origin;
    bool generative = false;
    bool midi = false;
};

// Each inner list becomes one track, so a case can spread its clips over tracks. Only the fields
// that the provenance preview is tested on are filled; the rest keep their defaults.
StudioProjectSnapshot project_of(const std::vector<std::vector<ClipSpec>>& tracks) {
    StudioProjectSnapshot s;
    for (const auto& clips : tracks) {
        StudioTrackSnapshot t;
        for (const auto& c : clips) {
            StudioClipSnapshot clip;
            clip.lengthTicks = c.length;
            clip.engineOrigin = c.origin;
            clip.generative = c.generative;
            clip.isMidi = c.midi;
            t.clips.push_back(clip);
        }
        s.tracks.push_back(t);
    }
    return s;
}

// The raw names are matched exactly: a capital, a trailing space or the empty string gives no
// value instead of a near match.
TEST(ExportRecords, NamesAreExactAndCaseSensitive) {
    EXPECT_EQ(from_raw<StudioExportScope>("master"), StudioExportScope::master);
    EXPECT_EQ(from_raw<StudioExportScope>("stems"), StudioExportScope::stems);
    EXPECT_EQ(from_raw<StudioExportScope>("region"), StudioExportScope::region);
    EXPECT_EQ(from_raw<StudioExportFormat>("aac"), StudioExportFormat::aac);
    EXPECT_EQ(from_raw<StudioLoudnessTarget>("broadcast"), StudioLoudnessTarget::broadcast);
    for (const char* wrong : {"Master", "MASTER", "master ", "Stems", "", "mix"})
        EXPECT_FALSE(from_raw<StudioExportScope>(wrong)) << wrong;
    // "m4a" is the file extension and not the format's name, which is "aac", so it has to be
    // refused.
    for (const char* wrong : {"WAV", "m4a", "Aac"})
        EXPECT_FALSE(from_raw<StudioExportFormat>(wrong)) << wrong;
    EXPECT_FALSE(from_raw<StudioLoudnessTarget>("Streaming"));
}

TEST(ExportRecords, LabelsAndLoudnessHelp) {
    EXPECT_EQ(export_label(StudioExportScope::stems), "Stems (per track)");
    EXPECT_EQ(export_label(StudioExportScope::region), "Selected region");
    EXPECT_EQ(export_label(StudioExportFormat::wav), "WAV (24-bit)");
    EXPECT_EQ(export_label(StudioExportFormat::aac), "AAC (.m4a)");
    // The texts quote each target's figure, so a changed target has to be changed here as well.
    const std::pair<StudioLoudnessTarget, const char*> help[] = {
        {StudioLoudnessTarget::none, "No normalization: the master is written as mixed."},
        {StudioLoudnessTarget::streaming,
         "Normalized to -14 LUFS integrated (EBU R128), measured on the bounce."},
        {StudioLoudnessTarget::club,
         "Normalized to -7 LUFS integrated (EBU R128), measured on the bounce."},
        {StudioLoudnessTarget::broadcast,
         "Normalized to -16 LUFS integrated (EBU R128), measured on the bounce."},
    };
    for (const auto& [t, text] : help)
        EXPECT_EQ(loudness_help(t), text);
}

TEST(ExportRecords, NoSnapshotAndNoClipsAreAnEmptyProject) {
    // Two ways of having nothing: no snapshot at all, and a project whose two tracks hold no
    // clips. Both must equal a default preview.
    for (const auto& snap : {std::optional<StudioProjectSnapshot>{},
                             std::optional<StudioProjectSnapshot>{project_of({{}, {}})}}) {
        const auto p = StudioProvenancePreview::from(snap);
        EXPECT_EQ(p, StudioProvenancePreview{});
        EXPECT_TRUE(p.buckets().empty());
        EXPECT_EQ(p.summaryLine(), "empty project");
    }
}

// Percentages come from clip lengths summed over all tracks, each rounded on its own. Lengths 1
// and 2 give 33.3 and 66.7, so 33 and 67. Three equal clips give 33 each and add up to 99, which
// is accepted: no share is bumped to reach 100.
TEST(ExportRecords, ProvenanceSharesByLength) {
    using O = StudioClipOrigin;
    // The four expected shares stand in the order generated, imported, recorded, authored, which
    // is also the order of the summary line.
    struct Case {
        const char* what;
        std::vector<std::vector<ClipSpec>> tracks;
        int64_t gen, imp, rec, aut;  // percentages
        std::string line;
    };
    const Case cases[] = {
        {"one generated clip", {{{500, O::generated}}}, 100, 0, 0, 0, "100% generated"},
        {"1 and 2 ticks",
         {{{1, O::generated}}, {{2, O::recorded}}},
         33,
         0,
         67,
         0,
         "33% generated / 67% recorded"},
        {"1 and 1 tick",
         {{{1, O::imported}, {1, O::authored}}},
         0,
         50,
         0,
         50,
         "50% imported / 50% authored"},
        {"three equal clips",
         {{{10, O::generated}}, {{10, O::imported}}, {{10, O::recorded}}},
         33,
         33,
         33,
         0,
         "33% generated / 33% imported / 33% recorded"},
        {"a single tick divides by one", {{{1, O::recorded}}}, 0, 0, 100, 0, "100% recorded"},
        {"a share under half a percent",
         {{{1, O::generated}, {999, O::imported}}},
         0,
         100,
         0,
         0,
         "100% imported"},
        {"62 / 38 by length, not by count",
         {{{62, O::generated}}, {{19, O::recorded}, {19, O::recorded}}},
         62,
         0,
         38,
         0,
         "62% generated / 38% recorded"},
    };
    // In the 62 / 38 case one clip of three is generated, so a share by count would be 33 and fail
    // here.
    for (const auto& c : cases) {
        const auto p = StudioProvenancePreview::from(project_of(c.tracks));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array{p.generatedPct, p.importedPct, p.recordedPct, p.authoredPct}),
                  (std::array{c.gen, c.imp, c.rec, c.aut}))
            << c.what;
        EXPECT_EQ(p.summaryLine(), c.line) << c.what;
    }
}

// One tick of 1000 is 0.1 percent and rounds to 0. The clip still counts in the totals, but a
// bucket with a share of 0 is left out of the list.
TEST(ExportRecords, ShareUnderHalfPercentIsCountedButNotListed) {
    const auto p = StudioProvenancePreview::from(
        project_of({{{1, StudioClipOrigin::generated}, {999, StudioClipOrigin::imported}}}));
    EXPECT_EQ(p.clipCount, 2);
    EXPECT_EQ(p.generatedClips, 1);
    EXPECT_EQ(p.generatedPct, 0);
    // Fatal, because the next check indexes the first bucket.
    ASSERT_EQ(p.buckets().size(), 1u);
    EXPECT_EQ(p.buckets()[0],
              (StudioProvenancePreview::Bucket{StudioClipOrigin::imported, 1, 100}));
}

// With a total length of 0 there is nothing to divide by, so all shares stay 0 and no bucket is
// listed. The summary then falls back to the number of clips, which keeps this case apart from an
// empty project.
TEST(ExportRecords, ZeroLengthClipsReadAsAClipCount) {
    const auto p = StudioProvenancePreview::from(project_of(
        {{{0, StudioClipOrigin::generated}}, {{0, StudioClipOrigin::imported}, {0, {}}}}));
    EXPECT_EQ(p.clipCount, 3);
    EXPECT_EQ((std::array{p.generatedPct, p.importedPct, p.recordedPct, p.authoredPct}),
              (std::array<int64_t, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(p.buckets().empty());
    EXPECT_EQ(p.summaryLine(), "3 clips");
}

// Without an engine origin the flags are read in order: generative wins over MIDI, MIDI alone
// means authored, and neither means imported.
TEST(ExportRecords, OriginFallbacksWithoutAnEngineOrigin) {
    struct Case {
        bool generative, midi;
        StudioClipOrigin expected;
    };
    const Case cases[] = {
        {true, true, StudioClipOrigin::generated},
        {true, false, StudioClipOrigin::generated},
        {false, true, StudioClipOrigin::authored},
        {false, false, StudioClipOrigin::imported},
    };
    for (const auto& c : cases) {
        const auto p = StudioProvenancePreview::from(
            project_of({{{100, std::nullopt, c.generative, c.midi}}}));
        EXPECT_EQ(p.clipsOf(c.expected), 1) << c.generative << c.midi;
        // A lone clip holds the whole length, so its origin must come out at 100 percent whatever
        // that length is.
        EXPECT_EQ(p.pctOf(c.expected), 100) << c.generative << c.midi;
    }
    // The engine's origin wins over the flags.
    const auto p = StudioProvenancePreview::from(
        project_of({{{100, StudioClipOrigin::recorded, true, true}}}));
    // Both flags are set on this clip, and neither may add to a count once the engine has named an
    // origin.
    EXPECT_EQ(p.recordedClips, 1);
    EXPECT_EQ(p.generatedClips + p.authoredClips, 0);
}

}  // namespace
}  // namespace velkor::studio

namespace velkor::studio {
namespace {

// Builds an outcome from the left, so a case names only the parts it needs and the others stay
// unset. An unset part is what makes a card row disappear.
StudioExportOutcome card_outcome(bool ok, std::optional<std::string> message = {},
                                 std::optional<std::string> path = {},
                                 std::optional<std::string> format = {},
                                 std::optional<engine_client::StudioLoudnessResult> loudness = {},
                                 std::optional<std::string> manifest = {},
                                 std::optional<std::string> provenance = {}) {
    StudioExportOutcome o;
    o.ok = ok;
    o.message = std::move(message);
    o.outputPath = std::move(path);
    o.format = std::move(format);
    o.loudness = std::move(loudness);
    o.manifestPath = std::move(manifest);
    o.provenanceSummary = std::move(provenance);
    return o;
}

// The rows keep a fixed order: output, loudness, provenance, manifest, message. The message is
// shown for a failure only, while the other rows depend on their own value being present and not
// on success.
TEST(ExportCard, RowsByWhatTheOutcomeCarries) {
    using engine_client::StudioLoudnessResult;
    using R = std::vector<StudioExportCardRow>;
    // The card rounds the loudness to one decimal and the deviation to two: -14.04 reads -14.0,
    // and 0.04 stays 0.04. The 2.5 and -1.2 appear in no row.
    StudioLoudnessResult measured{"streaming", -14.04, 2.5, -1.2, 0.04};
    // The missing second value is the measured loudness; without it the whole loudness row is left
    // out, even though a target is named.
    StudioLoudnessResult unmeasured{"club", std::nullopt, 0, std::nullopt, 0};
    struct Case {
        const char* what;
        StudioExportOutcome outcome;
        R rows;
    };
    const Case cases[] = {
        {"failure without a message: header only", card_outcome(false), {}},
        {"failure with a message", card_outcome(false, "disk full"), {{"message", "disk full"}}},
        {"a success's message is not shown",
         card_outcome(true, "ignored", "/o/a.wav"),
         {{"output", "/o/a.wav"}}},
        {"every row of a success",
         card_outcome(true, std::nullopt, "/o/a.wav", "wav", measured, "/o/a.manifest.json",
                      "100% imported"),
         {{"output", "/o/a.wav"},
          {"loudness", "Loudness: -14.0 LUFS (target streaming, off 0.04 LU)"},
          {"provenance", "Provenance: 100% imported"},
          {"manifest", "Manifest: /o/a.manifest.json"}}},
        {"loudness without a figure after",
         card_outcome(true, std::nullopt, "/o/b.m4a", "aac", unmeasured),
         {{"output", "/o/b.m4a"}}},
        {"a failure keeps its other rows",
         card_outcome(false, "no space", "/o/c.wav"),
         {{"output", "/o/c.wav"}, {"message", "no space"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(export_card_rows(c.outcome), c.rows) << c.what;
}

}  // namespace
}  // namespace velkor::studio
