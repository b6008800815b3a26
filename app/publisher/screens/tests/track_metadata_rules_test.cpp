// The metadata form's rules without Quick: the marks, the tempo warning, the
// tag count, the energy and duration texts and the pickers' places.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "velkor/library/dialogs/credits_model.hpp"
#include "velkor/publisher/screens/track_metadata_rules.hpp"

using namespace velkor::publisher::screens;

// Text made up only of blanks, line breaks or other Unicode spaces counts as missing, while a
// single visible character such as "." is enough. Title and artist share one expectation, and
// genre differs only in the milder mark for a missing text.
TEST(TrackMetadataRules, MarksTable) {
    struct Case {
        QString text;
        ValidationState required;     // title and artist
        ValidationState recommended;  // genre
    };
    const ValidationState ok = ValidationState::valid;
    const Case cases[] = {
        {"", ValidationState::required, ValidationState::recommended},
        {"   ", ValidationState::required, ValidationState::recommended},
        {"\n\r\n", ValidationState::required, ValidationState::recommended},
        {" \t\n ", ValidationState::required, ValidationState::recommended},
        {QString(QChar(0x00A0)) + QChar(0x2028), ValidationState::required,
         ValidationState::recommended},
        {"x", ok, ok},
        {"  x\n", ok, ok},
        {".", ok, ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(titleMark(c.text), c.required);
        EXPECT_EQ(artistMark(c.text), c.required);
        EXPECT_EQ(genreMark(c.text), c.recommended);
    }
}

// The warning needs two things: the whole text reads as a number, and that number lies outside 20
// to 300, both ends included. Text that is no number stays silent, so an empty or half-typed field
// draws no warning.
TEST(TrackMetadataRules, TempoWarningTable) {
    struct Case {
        const char* text;
        bool warns;
    };
    // "19.9" warns but "19.9 " does not, because the trailing blank stops it from reading as a
    // number. "1e3" reads as 1000 and warns.
    const Case cases[] = {
        {"19.9", true},
        {"301", true},
        {"0", true},
        {"-5", true},
        {"1e3", true},
        {"20", false},
        {"120", false},
        {"300", false},
        {"300.0", false},
        {"", false},
        {"abc", false},
        {"120bpm", false},
        {" 120", false},
        {"120 ", false},
        {"19.9 ", false},
        {"1,5", false},
        {"nan", false},
        {"inf", false},
        {"-inf", false},
        // Hexadecimal reads as a number: 0x1p5 is 32, inside the range.
        {"0x1p5", false},
        {"0x1p9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bpmWarning(QString::fromUtf8(c.text)), c.warns);
    }
}

// Pieces between commas count only if something is left after trimming: "a,,b" gives "a", "" and
// "b", hence 2.
TEST(TrackMetadataRules, TagCountTable) {
    struct Case {
        QString tags;
        int count;
    };
    const Case cases[] = {
        {"synthwave, retro", 2},
        {"a,,b", 2},
        {", , ,", 0},
        {"", 0},
        {"\t,\t ,", 0},
        {"one", 1},
        // Line breaks are not trimmed here: a piece of only "\n" counts.
        {"a,\n", 2},
        {QString("a,") + QChar(0x3000), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags.toStdString());
        EXPECT_EQ(tagCount(c.tags), c.count);
    }
}

TEST(TrackMetadataRules, EnergyAndDurationTexts) {
    // The share is multiplied by 100 without clamping, so 1.7 gives 170%. The exact half in 0.125,
    // 12.5, comes out as 12 and not 13.
    const std::pair<double, const char*> energies[] = {
        {0, "0%"},      {1, "100%"},    {0.5, "50%"},   {1.7, "170%"},
        {0.125, "12%"}, {0.994, "99%"}, {-0.2, "-20%"},
    };
    for (const auto& [e, text] : energies) {
        SCOPED_TRACE(e);
        EXPECT_EQ(energyText(e), QString(text));
    }
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative, non-finite and very large lengths have no text, whereas 0.4 is above zero
    // and shows "0:00". Fractions are dropped, and minutes do not roll over into hours: 36061
    // seconds is 601 minutes and 1 second.
    const std::pair<double, std::optional<QString>> durations[] = {
        {0, std::nullopt},   {-3, std::nullopt},
        {inf, std::nullopt}, {std::nan(""), std::nullopt},
        {3e9, std::nullopt}, {0.4, "0:00"},
        {59.99, "0:59"},     {245.9, "4:05"},
        {3600, "60:00"},     {36000 + 61, "601:01"},
    };
    for (const auto& [d, text] : durations) {
        SCOPED_TRACE(d);
        EXPECT_EQ(durationText(d), text);
    }
}

TEST(TrackMetadataRules, PickerPlaces) {
    // Values and labels are parallel lists, so one index serves both: 2 is "paid" and "Paid". The
    // lookup matches the stored value with its case, and -1 means no match.
    EXPECT_EQ(backstoryVisibilityValues(), QStringList({"public", "private", "paid"}));
    EXPECT_EQ(backstoryVisibilityLabels(), QStringList({"Public", "Private", "Paid"}));
    EXPECT_EQ(backstoryVisibilityIndex("paid"), 2);
    EXPECT_EQ(backstoryVisibilityIndex("friends"), -1);
    EXPECT_EQ(backstoryVisibilityIndex("Public"), -1);
    using velkor::library::dialogs::CreditsModel;
    EXPECT_EQ(CreditsModel::roleLabels(),
              QStringList({"Producer", "Lyricist", "Co-Creator", "Inspiration", "Engineer",
                           "Writer", "Composer", "Arranger", "Vocalist", "Mixing", "Mastering",
                           "Instrumentalist", "Featuring"}));
}
