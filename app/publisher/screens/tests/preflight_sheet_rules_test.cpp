// The pre-flight sheet's counts, subtitle, labels and rows over real
// findings of the candidates' own check.

#include <gtest/gtest.h>

#include "velkor/publisher/screens/preflight_sheet_rules.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;

namespace {

// Title, artist and genre filled in, its own artwork, two minutes: no findings.
PublishCandidate wholeCandidate(const char* title) {
    velkor::library::Track t;
    t.id = QUuid::createUuid();
    // Set on the track and not on the candidate, because the check looks for artwork on the
    // candidate's source track.
    t.customArtworkFileName = "cover.png";
    PublishCandidate c = PublishCandidate::from(t);
    c.title = title;
    c.artist = "Ada";
    c.genre = "Pop";
    // Two minutes lies well between the limits of 10 and 600 seconds, so the duration adds no
    // finding of its own.
    c.duration = 120;
    return c;
}

// Starts from a candidate without findings and spoils just the named fields, so each finding in a
// result can be traced to one word in the case. A name other than these three changes nothing.
PublishCandidate without(const char* title, std::initializer_list<const char*> fields) {
    PublishCandidate c = wholeCandidate(title);
    // Each name is copied into a std::string so that the comparisons below look at the text;
    // comparing the raw pointers would not.
    for (const std::string f : fields) {
        // Blank and not empty: the title is spaces and a line break, the genre a single space. The
        // check has to trim before it decides that a field is missing.
        if (f == "title") c.title = "  \n";
        if (f == "genre") c.genre = " ";
        if (f == "artwork") c.sourceTrack.customArtworkFileName.reset();
    }
    return c;
}

// Gives one result per candidate in the same order, clean ones included. The "ready" count depends
// on the clean ones being there.
std::vector<PreflightResult> check(const std::vector<PublishCandidate>& cs) {
    std::vector<PreflightResult> out;
    for (const auto& c : cs) out.push_back(c.preflightCheck());
    return out;
}

// Keeps the label texts and their order and leaves the other parts of a label out of the
// comparison.
std::vector<QString> labelTexts(const PreflightCounts& c) {
    std::vector<QString> out;
    for (const auto& l : preflightLabels(c)) out.push_back(l.text);
    return out;
}

}  // namespace

// A track counts once, under its worst finding. The track lacking both title and genre has two
// findings but gives one error and no warning, hence {true, 1, 0, 0}, one label and one row.
TEST(PreflightSheetRules, CountsTracksNotFindings) {
    struct Case {
        const char* name;
        std::vector<PublishCandidate> candidates;
        // An error or a warning calls for the sheet; the artwork note alone does not.
        bool sheet;
        // In the order any error, tracks with an error, tracks with a warning but no error, tracks
        // without findings. A track with just the artwork note falls in none of them, which is why
        // that case reads {false, 0, 0, 0}.
        PreflightCounts counts;
        // Errors take precedence: with one error and one warning the subtitle speaks of the error
        // alone. It is computed even where no sheet is needed and then reads "0 tracks have
        // warnings".
        QString subtitle;
        // Ready comes first, then warnings, then errors, and a count of zero gets no label.
        std::vector<QString> labels;
        // Tracks with at least one finding of any severity. The artwork note beside a warning
        // therefore makes two rows although only one warning is counted.
        std::size_t rows;
    };
    const std::vector<Case> cases = {
        {"a title missing on one, a genre on another",
         {without("A", {"title"}), without("B", {"genre"})},
         true,
         {true, 1, 1, 0},
         "1 track with errors must be fixed before publishing",
         {"1 warning", "1 error"},
         2},
        {"two without genre beside a complete one",
         {without("A", {"genre"}), without("B", {"genre"}), wholeCandidate("C")},
         true,
         {false, 0, 2, 1},
         "2 tracks have warnings",
         {"1 ready", "2 warnings"},
         2},
        {"one with warnings", {without("A", {"genre"})}, true, {false, 0, 1, 0},
         "1 track has warnings", {"1 warning"}, 1},
        {"title and genre missing: one error",
         {without("A", {"title", "genre"})},
         true,
         {true, 1, 0, 0},
         "1 track with errors must be fixed before publishing",
         {"1 error"},
         1},
        {"only the artwork note beside a warning",
         {without("A", {"artwork"}), without("B", {"genre"})},
         true,
         {false, 0, 1, 0},
         "1 track has warnings",
         {"1 warning"},
         2},
        {"one error among clean ones",
         {wholeCandidate("A"), without("B", {"title"}), wholeCandidate("C")},
         true,
         {true, 1, 0, 2},
         "1 track with errors must be fixed before publishing",
         {"2 ready", "1 error"},
         1},
        {"two errors", {without("A", {"title"}), without("B", {"title"})}, true,
         {true, 2, 0, 0}, "2 tracks with errors must be fixed before publishing",
         {"2 errors"}, 2},
        {"only the artwork note", {without("A", {"artwork"})}, false, {false, 0, 0, 0},
         "0 tracks have warnings", {}, 1},
        {"all clean", {wholeCandidate("A")}, false, {false, 0, 0, 1}, "0 tracks have warnings",
         {"1 ready"}, 0},
    };
    for (const Case& c : cases) {
        // Names the case in each failure message, since all the cases share the checks below.
        SCOPED_TRACE(c.name);
        const auto results = check(c.candidates);
        EXPECT_EQ(needsPreflightSheet(results), c.sheet);
        const PreflightCounts counts = preflightCounts(results);
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(preflightSubtitle(counts), c.subtitle);
        EXPECT_EQ(labelTexts(counts), c.labels);
        EXPECT_EQ(preflightRows(results).size(), c.rows);
        // The map is the same result packed under string keys, so its values are held against the
        // expected counts to keep the two from drifting apart.
        const QVariantMap map = preflightSheetMap(results);
        EXPECT_EQ(map.value("hasErrors").toBool(), c.counts.hasErrors);
        EXPECT_EQ(map.value("headerIcon").toString(), c.counts.hasErrors
                                                          ? "exclamationmark.triangle.fill"
                                                          : "checkmark.shield.fill");
        EXPECT_EQ(map.value("headerColor").toString(),
                  c.counts.hasErrors ? "systemRed" : "systemOrange");
        // The cast avoids comparing the list's signed size with an unsigned count.
        EXPECT_EQ(map.value("rows").toList().size(), qsizetype(c.rows));
    }
}

TEST(PreflightSheetRules, RowsShowEachFindingUnderItsTrack) {
    // The clean track stands in the middle on purpose: it gives no row, so the second row must be
    // "Art only" and not a gap.
    const auto results = check({without("Both", {"title", "genre"}), wholeCandidate("Clean"),
                                without("Art only", {"artwork"})});
    const auto rows = preflightRows(results);
    ASSERT_EQ(rows.size(), 2u);
    // The error first, then the warning; the title as entered (blank here).
    EXPECT_EQ(rows[0].header, (SheetFace{"xmark.circle.fill", "systemRed", "  \n"}));
    ASSERT_EQ(rows[0].issues.size(), 2u);
    EXPECT_EQ(rows[0].issues[0],
              (SheetIssueLine{{"xmark.circle.fill", "systemRed", {}}, "Title", "Title is required"}));
    // An issue line carries its own icon and colour with an empty text, so a warning keeps its
    // orange triangle under a row whose header is red.
    EXPECT_EQ(rows[0].issues[1],
              (SheetIssueLine{{"exclamationmark.triangle.fill", "systemOrange", {}}, "Genre",
                              "Genre recommended for discoverability"}));
    // Info only: the orange triangle on the row, the blue line under it.
    EXPECT_EQ(rows[1].header, (SheetFace{"exclamationmark.triangle.fill", "systemOrange", "Art only"}));
    ASSERT_EQ(rows[1].issues.size(), 1u);
    // The severity of the line differs from that of its row: the header has no blue variant here,
    // but the line does.
    EXPECT_EQ(rows[1].issues[0].severity, (SheetFace{"info.circle.fill", "systemBlue", {}}));
    EXPECT_EQ(rows[1].issues[0].message,
              QString::fromUtf8("No custom artwork — procedural art will be used"));
}

TEST(PreflightSheetRules, DurationFindingsAtTheirEdges) {
    // Both limits are exclusive: exactly 10 and exactly 600 seconds pass. The numbers in the
    // messages are cut, not rounded: 9.9 seconds shows as 9s, and 601 seconds is 10.02 minutes and
    // shows as 10m.
    for (const auto& [seconds, message] : std::vector<std::pair<double, const char*>>{
             {9.9, "Track is very short (9s)"},
             {601, "Track is over 10 minutes (10m)"},
             {600, nullptr},
             {10, nullptr}}) {
        PublishCandidate c = wholeCandidate("A");
        c.duration = seconds;
        const auto rows = preflightRows(check({c}));
        // A null message marks a duration that must give no finding, and so no row at all.
        if (!message) {
            EXPECT_TRUE(rows.empty()) << seconds;
            continue;
        }
        ASSERT_EQ(rows.size(), 1u) << seconds;
        ASSERT_EQ(rows[0].issues.size(), 1u);
        EXPECT_EQ(rows[0].issues[0].field, "Duration");
        EXPECT_EQ(rows[0].issues[0].message, message);
    }
}
