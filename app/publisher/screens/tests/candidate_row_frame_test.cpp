// The publish queue row's frame: the status table, the details line, the
// findings, the duplicate block and its help text, the buttons with their
// accessibility labels, and the page the open button hands on.

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <limits>

#include "velkor/publisher/screens/candidate_row_frame.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;

namespace {

// Checks candidateRowFrame, which turns a candidate, a site name, the site's address and a locale
// into the texts, icons and buttons of one queue row. The frame is plain data, so no window is
// needed. Most tests start from completeCandidate, which has no findings, and change just the
// fields or the status in question. Tables of cases then compare the frame part by part. pageURL
// is tested apart, as the gate that decides whether an address can be opened.
const QUrl kSite("https://velkor.studio");

// A candidate with nothing to report: title, artist, genre, its own artwork, two minutes.
PublishCandidate completeCandidate(PublishStatus status = {}) {
    velkor::library::Track t;
    t.id = QUuid("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}");
    t.title = "Night Drive";
    t.artist = "Ada";
    t.genre = "Synthwave";
    t.duration = 120;
    t.customArtworkFileName = "cover.png";
    // The candidate has its own title, artist, genre and duration beside those of the track, so
    // both sides are filled. The artwork is read from the source track, which is where a later
    // test clears it.
    PublishCandidate c = PublishCandidate::from(t);
    c.title = "Night Drive";
    c.artist = "Ada";
    c.genre = "Synthwave";
    c.duration = 120;
    c.status = std::move(status);
    return c;
}

std::vector<RowAction> actionsOf(const CandidateRowFrame& f) {
    std::vector<RowAction> out;
    // Keeps the order of the buttons, so comparing the result also fixes their sequence in the
    // row.
    for (const RowButton& b : f.buttons) out.push_back(b.action);
    return out;
}

}  // namespace

TEST(CandidateRowFrame, EveryStatusHasItsIconBadgeAndButtons) {
    using P = PublishStatus;
    using A = RowAction;
    // Built in the system time zone, so that 15:07 is also the local time the badge shows. A fixed
    // zone would make the expected hour depend on the machine.
    const QDateTime at(QDate(2026, 12, 14), QTime(15, 7), QTimeZone::systemTimeZone());
    // In the spinner cases icon and iconColor are empty, because the spinner takes the icon's
    // place.
    struct Case {
        const char* name;
        PublishStatus status;
        bool spinner;
        const char* icon;
        const char* iconColor;
        const char* label;
        const char* badgeColor;
        QString badge;
        QString tooltip;
        std::vector<A> buttons;
    };
    // Percentages are cut, not rounded: 0.876 gives 87%. The four working states offer no buttons
    // at all, so nothing can be edited, published again or removed while they run. A failure shows
    // its message twice, with "Failed: " before it in the badge and bare in the tooltip.
    const std::vector<Case> cases = {
        {"converting", {P::Converting{0.5}}, true, "", "", "Processing", "systemBlue",
         "Converting 50%", "", {}},
        {"fingerprinting", {P::Fingerprinting{}}, true, "", "", "Processing", "systemBlue",
         "Fingerprinting...", "", {}},
        {"checking", {P::CheckingDuplicates{}}, true, "", "", "Processing", "systemBlue",
         "Checking duplicates...", "", {}},
        {"uploading", {P::Uploading{0.876}}, true, "", "", "Uploading", "systemBlue",
         "Uploading 87%", "", {}},
        {"duplicate", {P::DuplicateWarning{{DuplicateMatch{"m1", "Old Drive", "Bo", 0.91}}}}, false,
         "exclamationmark.triangle.fill", "systemOrange", "Duplicate warning", "systemOrange",
         "Possible duplicate (1 match)", "91% similar to \"Old Drive\" by Bo",
         {A::publishAnyway, A::remove}},
        {"unpublished", {P::Unpublished{}}, false, "circle", "secondaryText", "Unpublished",
         "secondaryText", "Ready", "", {A::edit, A::publish, A::remove}},
        {"ready", {P::ReadyToPublish{}}, false, "checkmark.circle", "systemBlue", "Ready to publish",
         "systemBlue", "Ready to publish", "", {A::edit, A::publish, A::remove}},
        {"failed", {P::Failed{"Upload failed: 502"}}, false, "exclamationmark.circle.fill",
         "systemRed", "Failed", "systemRed", "Failed: Upload failed: 502", "Upload failed: 502",
         {A::edit, A::publish, A::remove}},
        {"live", {P::Published{"t-1", "night-drive", std::nullopt}}, false, "checkmark.circle.fill",
         "systemGreen", "Published", "systemGreen", "Published", "", {A::open, A::remove}},
    };
    for (const Case& c : cases) {
        const CandidateRowFrame f = candidateRowFrame(completeCandidate(c.status), "velkor.studio",
                                                      kSite, QLocale(QLocale::English));
        // All cases share the same EXPECT lines, so the trace is what tells a failure's status.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.spinner, c.spinner);
        EXPECT_EQ(f.icon, c.icon);
        EXPECT_EQ(f.iconColor, c.iconColor);
        EXPECT_EQ(f.iconAccessibleName, c.label);
        EXPECT_EQ(f.badgeColor, c.badgeColor);
        EXPECT_EQ(f.badgeText, c.badge);
        EXPECT_EQ(f.badgeTooltip, c.tooltip);
        EXPECT_EQ(actionsOf(f), c.buttons);
    }

    // A scheduled release: the orange clock, its date in the user's locale, only Remove.
    for (const auto& [locale, start, end] :
         {std::tuple{QLocale(QLocale::English, QLocale::UnitedStates),
                     "Scheduled for Dec 14, 2026, 3:07", "PM"},
          std::tuple{QLocale(QLocale::German, QLocale::Germany), "Scheduled for 14. Dez. 2026",
                     "15:07"}}) {
        const CandidateRowFrame f = candidateRowFrame(
            completeCandidate({P::Published{"t-1", "night-drive", at}}), "velkor.studio", kSite,
            locale);
        EXPECT_EQ(f.icon, "clock.badge.checkmark");
        EXPECT_EQ(f.iconColor, "systemOrange");
        EXPECT_EQ(f.iconAccessibleName, "Scheduled, not yet on the site");
        // Only the two ends are compared, because the characters between them, such as the kind of
        // space before "PM", depend on the locale data in use.
        EXPECT_TRUE(f.badgeText.startsWith(start)) << f.badgeText.toStdString();
        EXPECT_TRUE(f.badgeText.endsWith(end)) << f.badgeText.toStdString();
        EXPECT_EQ(actionsOf(f), std::vector<A>{A::remove});
        // The status does hold a slug, but a dated release gets neither a page address nor an Open
        // button.
        EXPECT_EQ(f.pageAddress, std::nullopt);
    }
}

TEST(CandidateRowFrame, FindingsShowOnlyOutsideTheWorkingAndPublishedStates) {
    using P = PublishStatus;
    // No title, no genre, no artwork, nine seconds: four findings.
    PublishCandidate poor = completeCandidate();
    poor.title = "";
    poor.genre = "";
    poor.duration = 9.9;
    poor.sourceTrack.customArtworkFileName.reset();
    // The findings come in a fixed order of title, genre, artwork and duration, not sorted by
    // colour.
    const std::vector<RowIndicator> all = {
        {"xmark.circle.fill", "systemRed", "Title"},
        {"exclamationmark.triangle.fill", "systemOrange", "Genre"},
        {"info.circle.fill", "systemBlue", "Artwork"},
        {"exclamationmark.triangle.fill", "systemOrange", "Duration"},
    };
    // Published appears twice, with and without a release date, since both forms must hide the
    // findings. A duplicate warning with no matches still shows them.
    for (const auto& [status, shown] : std::vector<std::pair<PublishStatus, bool>>{
             {{P::Converting{0.5}}, false},
             {{P::Uploading{0.2}}, false},
             {{P::Fingerprinting{}}, false},
             {{P::CheckingDuplicates{}}, false},
             {{P::Published{"t", "s", std::nullopt}}, false},
             {{P::Published{"t", "s", QDateTime::currentDateTime()}}, false},
             {{P::Unpublished{}}, true},
             {{P::ReadyToPublish{}}, true},
             {{P::Failed{"x"}}, true},
             {{P::DuplicateWarning{}}, true}}) {
        // The same poor candidate is used throughout, so the status alone decides whether the list
        // is shown.
        poor.status = status;
        const CandidateRowFrame f = candidateRowFrame(poor, "site", kSite);
        SCOPED_TRACE(f.badgeText.toStdString());
        EXPECT_EQ(f.indicators, shown ? all : std::vector<RowIndicator>{});
    }
    // The counterpart: the default status does show findings, so an empty list here means that the
    // complete candidate has none.
    EXPECT_TRUE(candidateRowFrame(completeCandidate(), "site", kSite).indicators.empty());
}

TEST(CandidateRowFrame, TheDetailsLineTestsTheRawTexts) {
    struct Case {
        const char* name;
        std::string artist, genre;
        std::optional<double> bpm;
        std::optional<std::string> key;
        QString wantArtist;
        bool wantGenre;
        QString wantBpm, wantKey;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The genre counts as present when its raw text is not empty, so three spaces show it. A key
    // that is absent and one that is empty both give no text. The tempo is cut to a whole number,
    // 127.9 to 127; a NaN becomes 0, and 1e300 stops at the largest 64-bit integer.
    const std::vector<Case> cases = {
        {"all empty", "", "", std::nullopt, std::nullopt, "", false, "", ""},
        {"present empty key", "Ada", "Pop", 120.0, std::string(), "Ada", true, "120 BPM", ""},
        {"spaces are a genre", "", "   ", std::nullopt, std::string("A minor"), "", true, "",
         "A minor"},
        {"tempo truncated", "", "", 127.9, std::nullopt, "", false, "127 BPM", ""},
        {"no whole tempo", "", "", nan, std::nullopt, "", false, "0 BPM", ""},
        {"huge tempo", "", "", 1e300, std::nullopt, "", false, "9223372036854775807 BPM", ""},
    };
    for (const Case& c : cases) {
        // A fresh candidate for each case, so that no value carries over from the one before.
        PublishCandidate cand = completeCandidate();
        cand.artist = c.artist;
        cand.genre = c.genre;
        cand.bpm = c.bpm;
        cand.musicalKey = c.key;
        const CandidateRowFrame f = candidateRowFrame(cand, "site", kSite);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.artist, c.wantArtist);
        EXPECT_EQ(f.showsGenre, c.wantGenre);
        // The genre text is compared only when it is shown; for the other cases the test fixes
        // nothing about it.
        if (c.wantGenre) EXPECT_EQ(f.genre, QString::fromStdString(c.genre));
        EXPECT_EQ(f.bpmText, c.wantBpm);
        EXPECT_EQ(f.keyText, c.wantKey);
    }
}

TEST(CandidateRowFrame, DuplicateMatchesListInOrderWithTheirHelpText) {
    using P = PublishStatus;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<DuplicateMatch> matches;
        QString badge;
        std::vector<DuplicateLine> lines;
        QString help;
    };
    // The count takes the singular for one match and the plural for zero and three. An empty
    // artist drops the whole "by" part from both the line and the help text. A similarity of 0.999
    // reads 99%, so 100% is left for a full 1.0. The last case sends a NaN and two huge values
    // through the same conversion and expects 0 and the two ends of the 64-bit range.
    const std::vector<Case> cases = {
        {"none", {}, "Possible duplicate (0 matches)", {}, ""},
        {"one without artist",
         {{"a", "Old", "", 0.999}},
         "Possible duplicate (1 match)",
         {{"\"Old\"", "", "99% similar"}},
         "99% similar to \"Old\""},
        {"three",
         {{"a", "First", "Bo", 0.87}, {"b", "Second", "", 0.5}, {"c", "Third", "Cy", 1.0}},
         "Possible duplicate (3 matches)",
         {{"\"First\"", "by Bo", "87% similar"},
          {"\"Second\"", "", "50% similar"},
          {"\"Third\"", "by Cy", "100% similar"}},
         "87% similar to \"First\" by Bo\n50% similar to \"Second\"\n100% similar to \"Third\" by Cy"},
        {"values out of range",
         {{"a", "N", "", nan}, {"b", "H", "", 1e300}, {"c", "L", "", -1e300}},
         "Possible duplicate (3 matches)",
         {{"\"N\"", "", "0% similar"},
          {"\"H\"", "", "9223372036854775807% similar"},
          {"\"L\"", "", "-9223372036854775808% similar"}},
         "0% similar to \"N\"\n9223372036854775807% similar to \"H\"\n"
         "-9223372036854775808% similar to \"L\""},
    };
    for (const Case& c : cases) {
        const CandidateRowFrame f =
            candidateRowFrame(completeCandidate({P::DuplicateWarning{c.matches}}), "site", kSite);
        SCOPED_TRACE(c.name);
        // The block follows the status, not the matches, so it shows even for the case with an
        // empty list.
        EXPECT_TRUE(f.showsDuplicates);
        EXPECT_EQ(f.badgeText, c.badge);
        EXPECT_EQ(f.duplicateLines, c.lines);
        EXPECT_EQ(f.duplicateHelpText, c.help);
        EXPECT_EQ(f.badgeTooltip, c.help);
        // The newline stands between the matches and not after each one, so the help text has no
        // blank last line.
        EXPECT_FALSE(f.duplicateHelpText.endsWith('\n'));
    }
    EXPECT_FALSE(candidateRowFrame(completeCandidate(), "site", kSite).showsDuplicates);
}

TEST(CandidateRowFrame, PercentagesOutsideTheRangeNeverConvertUndefined) {
    using P = PublishStatus;
    const double inf = std::numeric_limits<double>::infinity();
    // Casting a double that does not fit to an integer is undefined in C++, so the value is
    // limited before the cast. NaN and infinity give 0, while a finite value that is too large
    // gives the 64-bit maximum. Cutting goes towards zero: -0.019 is -1.9 percent and shows as
    // -1%.
    for (const auto& [progress, text] : std::vector<std::pair<double, QString>>{
             {0.5, "Converting 50%"},
             {0.876, "Converting 87%"},
             {std::numeric_limits<double>::quiet_NaN(), "Converting 0%"},
             {inf, "Converting 0%"},
             {1e300, "Converting 9223372036854775807%"},
             {std::numeric_limits<double>::max(), "Converting 9223372036854775807%"},
             {-0.019, "Converting -1%"}}) {
        EXPECT_EQ(candidateRowFrame(completeCandidate({P::Converting{progress}}), "s", kSite)
                      .badgeText,
                  text);
    }
    // The largest double times 100 overflows to infinity, yet the expected result is the limit and
    // not 0. The test for finite input therefore has to look at the value before it is multiplied.
    EXPECT_EQ(wholePercent(-std::numeric_limits<double>::max()),
              std::numeric_limits<std::int64_t>::min());
}

TEST(CandidateRowFrame, ButtonLabelsNameTheTrackAndTheSite) {
    using P = PublishStatus;
    PublishCandidate c = completeCandidate();
    c.title = "";
    const CandidateRowFrame empty = candidateRowFrame(c, "velkor.studio", kSite);
    ASSERT_EQ(empty.buttons.size(), 3u);
    // The title is inserted as it is, so an empty one leaves both spaces around it here and a
    // trailing space after "Publish". The tooltips do not contain the title and stay the same.
    EXPECT_EQ(empty.buttons[0].accessibleName, "Edit  metadata");
    EXPECT_EQ(empty.buttons[1].accessibleName, "Publish ");
    EXPECT_EQ(empty.buttons[2].accessibleName, "Remove  from queue");
    EXPECT_EQ(empty.buttons[0].tooltip, "Edit metadata");
    EXPECT_EQ(empty.buttons[1].tooltip, "Publish this track");
    EXPECT_EQ(empty.buttons[2].tooltip, "Remove from queue");

    c.title = "Night Drive";
    c.status = {P::Published{"t", "night-drive", std::nullopt}};
    // The name and the address are separate inputs: the name given here appears in the label and
    // tooltip, while the page address is built from kSite and the slug.
    const CandidateRowFrame live = candidateRowFrame(c, "Studio Site", kSite);
    ASSERT_EQ(live.buttons.size(), 2u);
    EXPECT_EQ(live.buttons[0].icon, "safari");
    EXPECT_EQ(live.buttons[0].accessibleName, "Open Night Drive on Studio Site");
    EXPECT_EQ(live.buttons[0].tooltip, "Open on Studio Site");
    EXPECT_EQ(live.pageAddress, "https://velkor.studio/track/night-drive");

    c.status = {P::DuplicateWarning{}};
    const CandidateRowFrame dup = candidateRowFrame(c, "s", kSite);
    // A duplicate warning has no Edit button, so Publish Anyway is at index 0.
    ASSERT_EQ(dup.buttons.size(), 2u);
    EXPECT_EQ(dup.buttons[0].text, "Publish Anyway");
    EXPECT_EQ(dup.buttons[0].icon, "arrow.up.circle");
    EXPECT_EQ(dup.buttons[0].tooltip, "Skip duplicate check and publish");
}

TEST(CandidateRowFrame, OnlyAValidAddressWithSchemeAndHostOpens) {
    EXPECT_EQ(pageURL("https://velkor.studio/track/night-drive"),
              QUrl("https://velkor.studio/track/night-drive"));
    // These fail in turn for being empty, for lacking a scheme (twice), for a raw space, for a
    // percent sign without hex digits, for an empty host, and for a scheme that has no host.
    // QUrl's default tolerant parsing would repair the space and the percent sign, so rejecting
    // them needs strict parsing.
    for (const char* bad : {"", "night-drive", "/track/x", "https://velkor.studio/track/a b",
                            "https://velkor.studio/track/%zz", "https:///track/x", "mailto:x"})
        EXPECT_EQ(pageURL(bad), std::nullopt) << bad;
}
