// Typed parameter values and the number reader, as tables.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "velkor/studio/kit/number_reader.hpp"
#include "velkor/studio/kit/param_unit.hpp"

namespace velkor::studio::kit {
namespace {

using U = StudioParamUnit;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Spec units match regardless of case and of spaces around them, but only as whole words: " dBTP "
// is decibels, while "d b" with a space inside falls back to plain. This lookup is narrower than
// the suffixes parse accepts: "msec" is plain here, yet "2 msec" parses as 2 in a milliseconds
// field.
TEST(StudioParamUnitTest, ForSpecUnit) {
    const std::pair<const char16_t*, U::Kind> rows[] = {
        {u" dBTP ", U::decibels}, {u"dB", U::decibels},     {u"DBFS", U::decibels},
        {u"Hz", U::hertz},        {u"kHz", U::hertz},       {u"ms", U::milliseconds},
        {u"s", U::seconds},       {u"sec", U::seconds},     {u"%", U::percent},
        {u":1", U::ratio},        {u"semitones", U::plain}, {u"", U::plain},
        {u"pan", U::plain},       {u"d b", U::plain},       {u"msec", U::plain}};
    for (const auto& [text, want] : rows)
        EXPECT_EQ(U::forSpecUnit(QStringView(text)), U(want))
            << QString::fromUtf16(text).toStdString();
}

TEST(StudioParamUnitTest, RawValuesRoundTripExactly) {
    // ASSERT rather than EXPECT, because the loop below indexes allCases() up to 7 and must not
    // run on a shorter list. The loop also fixes the order of the cases, so inserting or moving
    // one means editing raws to match.
    ASSERT_EQ(U::allCases().size(), 8u);
    const char* raws[] = {"decibels", "hertz", "milliseconds", "seconds",
                          "percent",  "ratio", "pan",          "plain"};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(U::allCases()[i].rawValue(), raws[i]);
        EXPECT_EQ(U::fromRawValue(raws[i]), U::allCases()[i]);
    }
    // Unlike spec units, raw values match exactly, case included, and anything else yields no unit
    // rather than plain.
    EXPECT_FALSE(U::fromRawValue("Decibels"));
    EXPECT_FALSE(U::fromRawValue("db"));
    EXPECT_FALSE(U::fromRawValue(""));
}

// The step depends on the range as well as the unit. Milliseconds go from 0.1 over 0..10 to 1 over
// 0..200 and 10 over 0..2000. The plain rows -50..50 and 0..100 are equally wide and share the
// step 0.1.
TEST(StudioParamUnitTest, StepByUnitAndRange) {
    struct Row {
        U::Kind unit;
        StudioParamRange range;
        double step;
    } rows[] = {{U::decibels, {-60, 12}, 1},    {U::hertz, {20, 20000}, 20},
                {U::hertz, {0, 20}, 1},         {U::milliseconds, {0, 10}, 0.1},
                {U::milliseconds, {0, 200}, 1}, {U::milliseconds, {0, 2000}, 10},
                {U::seconds, {0, 10}, 0.01},    {U::percent, {0, 1}, 0.01},
                {U::ratio, {1, 20}, 0.1},       {U::pan, {-1, 1}, 0.05},
                {U::plain, {0, 4}, 0.05},       {U::plain, {-50, 50}, 0.1},
                {U::plain, {0, 100}, 0.1},      {U::plain, {0, 1000}, 1}};
    // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place, so decimal steps such
    // as 0.1 and 0.05, which have no exact binary form, need not match bit for bit.
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(U(r.unit).step(r.range), r.step)
            << U(r.unit).rawValue() << " " << r.range.lower << ".." << r.range.upper;
}

// Linear units move along the grid given by step(): plain over 0..4 steps by 0.05, so 1.0 by 2
// gives 1.1. Hertz multiplies by 2^(1/12) and rounds instead: 440 becomes 466.16 and then 466, 5
// becomes 5.297 and then 5.3. The result is limited to the range afterwards, so 10 Hz stepped down
// in 20..20000 gives 20.
TEST(StudioParamUnitTest, Stepped) {
    struct Row {
        U::Kind unit;
        double value;
        // The signed number of steps. With 0 a value inside the range stays as it is, not moved to
        // the grid: -3.3 dB stays -3.3. Hertz uses only the sign, so 5 moves 440 no further than 1
        // does.
        int n;
        StudioParamRange range;
        double want;
    } rows[] = {
        // By 0: clamped, and the lower bound for a value that is not finite.
        {U::decibels, 100, 0, {-60, 12}, 12},
        {U::decibels, kNaN, 0, {-60, 12}, -60},
        {U::decibels, kInf, 0, {-60, 12}, -60},
        {U::decibels, -3.3, 0, {-60, 12}, -3.3},
        // Between grid lines the first step goes to the neighbouring line.
        {U::decibels, 0.37, 1, {-60, 12}, 1},
        {U::decibels, 0.37, -1, {-60, 12}, 0},
        {U::decibels, 2.0000004, 1, {-60, 12}, 3},
        {U::decibels, 12, 1, {-60, 12}, 12},
        {U::decibels, kNaN, 1, {-60, 12}, -60},
        {U::percent, 0.5, 1, {0, 1}, 0.51},
        {U::pan, 0.95, 1, {-1, 1}, 1},
        {U::pan, 1, 1, {-1, 1}, 1},
        {U::milliseconds, 5, 1, {0, 10}, 5.1},
        {U::milliseconds, 50, -1, {0, 200}, 49},
        {U::milliseconds, 500, 1, {0, 2000}, 510},
        {U::plain, 1.0, 2, {0, 4}, 1.1},
        // Hertz: one semitone to a readable value, whatever n.
        {U::hertz, 440, 1, {20, 20000}, 466},
        {U::hertz, 440, -1, {20, 20000}, 415},
        {U::hertz, 440, 5, {20, 20000}, 466},
        {U::hertz, 1000, 1, {20, 20000}, 1060},
        {U::hertz, 20000, 1, {20, 20000}, 20000},
        {U::hertz, 5, 1, {0, 20}, 5.3},
        {U::hertz, 0.01, -1, {0, 20}, 0},
        {U::hertz, 10, -1, {20, 20000}, 20},
    };
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(U(r.unit).stepped(r.value, r.n, r.range), r.want)
            << U(r.unit).rawValue() << " " << r.value << " by " << r.n;
}

// Results are in the unit's own scale: percent and pan texts are divided by 100, and a k or s
// suffix scales hertz or milliseconds by 1000. In pan a leading l negates the number after it, so
// "L30" is -0.3 and "l-30" is 0.3. Accepted suffixes depend on the field's unit: "2 sec" reads in
// seconds, but "0.5 sec" gives nothing in milliseconds.
TEST(StudioParamUnitTest, Parse) {
    // The lower bound matters here: the off and infinity texts, whatever their sign, all give this
    // -60.
    const StudioParamRange db{-60, 12};
    // Parsing does not limit its result to this range: the pan rows expect -0.3 and -0.25, both
    // below 0. Clamping is left to the caller.
    const StudioParamRange any{0, 20000};
    struct Row {
        U::Kind unit;
        const char16_t* text;
        // No value means the text was not understood, which is distinct from a parsed 0 such as
        // pan "centre".
        std::optional<double> want;
    } rows[] = {
        {U::decibels, u"-6 dB", -6},
        {U::decibels, u"\u2212inf", -60},
        {U::decibels, u"inf", -60},
        {U::decibels, u"-\u221e", -60},
        {U::decibels, u" OFF ", -60},
        {U::decibels, u"-inf db", -60},
        {U::decibels, u"-infinity", -60},
        {U::decibels, u"\u20136dBFS", -6},
        {U::decibels, u"3 dbtp", 3},
        {U::decibels, u"abc", std::nullopt},
        {U::decibels, u"   ", std::nullopt},
        {U::decibels, u"-", std::nullopt},
        {U::decibels, u"", std::nullopt},
        {U::decibels, u"-inf dB ", -60},
        {U::hertz, u"1.2 kHz", 1200},
        {U::hertz, u"1.2k", 1200},
        {U::hertz, u"440", 440},
        {U::hertz, u"440 Hz", 440},
        {U::milliseconds, u"0.5s", 500},
        {U::milliseconds, u"20", 20},
        {U::milliseconds, u"0.5 sec", std::nullopt},
        {U::milliseconds, u"0.5 secs", 500},
        {U::milliseconds, u"250 ms", 250},
        {U::milliseconds, u"2 msec", 2},
        {U::seconds, u"250 ms", 0.25},
        {U::seconds, u"1.5 s", 1.5},
        {U::seconds, u"2 sec", 2},
        {U::percent, u"50%", 0.5},
        {U::percent, u"50", 0.5},
        {U::percent, u"50 %", 0.5},
        {U::ratio, u"4:1", 4},
        {U::ratio, u"2.5", 2.5},
        {U::pan, u"L30", -0.3},
        {U::pan, u"R 100", 1},
        {U::pan, u"-25", -0.25},
        {U::pan, u"centre", 0},
        {U::pan, u"Center", 0},
        {U::pan, u"c", 0},
        {U::pan, u"0", 0},
        {U::pan, u"l", std::nullopt},
        {U::pan, u"l-30", 0.3},
        {U::plain, u"1e2", 100},
        {U::plain, u"1.2.3", std::nullopt},
        {U::plain, u".", std::nullopt},
        {U::plain, u"+", std::nullopt},
        {U::plain, u"1,5", std::nullopt},
        {U::plain, u"0x10", 16},
        {U::plain, u" 7 \n", 7},
    };
    for (const Row& r : rows) {
        const auto got = U(r.unit).parse(QStringView(r.text), r.unit == U::decibels ? db : any);
        const std::string label = std::string(U(r.unit).rawValue()) + " '" +
                                  QString::fromUtf16(r.text).toStdString() + "'";
        // A mismatch here ends the whole test, so the rows after it are not tried. The label names
        // the unit and text of the row that stopped it.
        ASSERT_EQ(got.has_value(), r.want.has_value()) << label;
        if (got) EXPECT_DOUBLE_EQ(*got, *r.want) << label;
    }
    // inf outside decibels reads as an infinite number that callers reject.
    for (U::Kind u : {U::hertz, U::milliseconds, U::seconds, U::percent, U::ratio, U::plain}) {
        const auto got = U(u).parse(u"inf", any);
        // Must stay an ASSERT, since the next line dereferences the result.
        ASSERT_TRUE(got) << U(u).rawValue();
        EXPECT_TRUE(std::isinf(*got)) << U(u).rawValue();
    }
    // NaN is unequal to itself, so it cannot be a row of the table above and needs isnan.
    EXPECT_TRUE(std::isnan(*U(U::plain).parse(u"nan", any)));
}

// Tabs and spaces at the ends are trimmed, including no-break and thin ones, but newlines are not,
// and a space inside the number rejects it. The plain row " 7 \n" above still gives 7, so parse
// must drop the newline itself before reading. Hexadecimal floats count as numbers: 0x1p4 is 1 ×
// 2^4 = 16.
TEST(NumberReaderTest, WholeTextIsOneCLocaleNumber) {
    const std::pair<const char16_t*, std::optional<double>> rows[] = {{u" 96\t", 96},
                                                                      {u"\u00a096\u2009", 96},
                                                                      {u"96\n", std::nullopt},
                                                                      {u"\n96", std::nullopt},
                                                                      {u"1e", std::nullopt},
                                                                      {u"5 5", std::nullopt},
                                                                      {u"-.5", -0.5},
                                                                      {u"+3", 3},
                                                                      {u"1.5e-1", 0.15},
                                                                      {u"0x1p4", 16},
                                                                      {u"", std::nullopt},
                                                                      {u"-", std::nullopt},
                                                                      {u"1\u00a0000", std::nullopt},
                                                                      {u"12abc", std::nullopt},
                                                                      {u"\u0661", std::nullopt}};
    for (const auto& [text, want] : rows) {
        const auto got = read_number(QStringView(text));
        const std::string label = QString::fromUtf16(text).toStdString();
        ASSERT_EQ(got.has_value(), want.has_value()) << label;
        if (got) EXPECT_DOUBLE_EQ(*got, *want) << label;
    }
    // isinf accepts either sign, so this checks the spelling and letter case, not that the result
    // is negative.
    EXPECT_TRUE(std::isinf(*read_number(u"-INFINITY")));
}

// The number grammar is the same as read_number's, with 0x1p4 still 16; the difference is that a
// space or tab at either end, which read_number would trim, makes the text invalid.
TEST(NumberReaderTest, TheExactFormTrimsNothing) {
    const std::pair<const char16_t*, std::optional<double>> rows[] = {
        {u"120", 120},         {u"120.5", 120.5},  {u"-1.5e2", -150},
        {u"0x1p4", 16},        {u" 120", std::nullopt}, {u"120 ", std::nullopt},
        {u"\t120", std::nullopt}, {u"\u00a0120", std::nullopt}, {u"120\n", std::nullopt},
        {u"120bpm", std::nullopt}, {u"", std::nullopt}, {u".", std::nullopt},
        {u"1,5", std::nullopt}};
    for (const auto& [text, want] : rows) {
        const auto got = read_number_exactly(QStringView(text));
        const std::string label = QString::fromUtf16(text).toStdString();
        ASSERT_EQ(got.has_value(), want.has_value()) << label;
        if (got) EXPECT_DOUBLE_EQ(*got, *want) << label;
    }
}

TEST(NumberReaderTest, IgnoresTheUsersLocale) {
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string saved = before ? before : "C";
    // A decimal comma locale, when the machine has one.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // A reader that followed the locale would stop at the full stop here and would accept
        // "1,5" on the next line as 1.5. On a machine without this locale neither check runs and
        // the test still passes.
        EXPECT_DOUBLE_EQ(*read_number(u"1.5"), 1.5);
        EXPECT_FALSE(read_number(u"1,5"));
    }
    // The locale belongs to the whole process, so it has to be put back for the tests that follow.
    // An ASSERT in the block above would return before this line when it failed.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace velkor::studio::kit
