// The knob, fader and typed value box without Quick: drag mappings, commits,
// pending values and catch-up, typed submissions and arrow steps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <QPointF>

#include "velkor/studio/mixer/controls.hpp"

namespace velkor::studio::testing {
namespace {

using Kind = StudioTypedOutcome::Kind;

// Every value a control commits, in order.
template <class Control>
std::vector<double>& record_commits(Control& c, std::vector<double>& into) {
    // Replaces the control's commit handler with one that appends to the caller's vector. The
    // vector is captured by reference, so it must outlive the last commit of the control.
    c.onCommit = [&into](double v) { into.push_back(v); };
    return into;
}

// Rounds only the text: a value of 4.123457 shows as 4.12 while the committed number keeps its
// decimals.
QString two_decimals(double v) {
    return QString::asprintf("%.2f", v);
}

// The gain is limited only for the thumb's position. The typed box still shows the value as it was
// set, so -90 sits at the bottom with its own text, and NaN takes the bottom position too.
TEST(StudioFaderControlTest, TaperPinsTheThumbAndKeepsTheTypedValue) {
    struct Row {
        double db;
        double h;
        double thumbTop;
        const char* box;
    };
    // The thumb is 14 points high, so it travels h - 14 points. For -24 dB at h 86 the travel is
    // 72 and the fraction (-24 + 60) / 72 = 0.5, which puts the top at 36.
    const Row rows[] = {
        {-60, 96, 82, "-60.0 dB"}, {12, 96, 0, "12.0 dB"},    {-90, 96, 82, "-90.0 dB"},
        {20, 96, 0, "20.0 dB"},    {-24, 86, 36, "-24.0 dB"}, {NAN, 96, 82, "nan dB"},
    };
    for (const auto& r : rows) {
        StudioFaderControl f;
        f.setValue(r.db);
        EXPECT_DOUBLE_EQ(f.thumbTop(r.h), r.thumbTop) << r.db;
        EXPECT_EQ(f.field()->draft(), QString::fromLatin1(r.box)) << r.db;
    }
    // 0 dB: the thumb's centre line is the 0 dB mark's top edge.
    StudioFaderControl f;
    // At 96 points the travel is 82 and 0 dB lies 12/72 below the top, so the thumb's top is near
    // 13.67 and its centre near 20.67. The 15-point track leaves a travel of just 1.
    for (double h : {96.0, 200.0, 15.0})
        EXPECT_NEAR(f.thumbTop(h) + kFaderThumbHeight / 2, studio_fader_zero_mark_top(h), 1e-9);
}

// Dragging is the inverse of the thumb's placing: the pointer stands for the thumb's centre, 7
// points below its top. Nothing is committed until the release, which sends one value.
TEST(StudioFaderControlTest, DragsMapThePointerAndCommitOnRelease) {
    struct Row {
        double y;
        double h;
        double db;
    };
    // Half-way is (1 - (48 - 7) / 82) * 72 - 60 = -24. The last two rows keep the travel from
    // going negative: with 10 - 14 = -4 as divisor, y 9 would land at 12 instead of -60.
    const Row rows[] = {
        {-40, 96, 12},   // above the track
        {500, 96, -60},  // below it
        {7, 96, 12},     // the thumb's centre at the top
        {89, 96, -60},   // and at the bottom
        {48, 96, -24},   // half-way
        {7, 10, 12},     // a track shorter than 15 points
        {9, 10, -60},
    };
    for (const auto& r : rows) {
        StudioFaderControl f;
        std::vector<double> commits;
        record_commits(f, commits);
        f.dragTo(r.y, r.h);
        // A track shorter than the thumb must not turn the shown gain into infinity or NaN while
        // the drag is still going on.
        EXPECT_TRUE(std::isfinite(f.shownDB()));
        EXPECT_TRUE(commits.empty());
        f.dragEnded();
        ASSERT_EQ(commits.size(), 1u) << r.y;
        EXPECT_NEAR(commits[0], r.db, 1e-9) << r.y << " in " << r.h;
        // The release also clears the drag position, so the thumb follows the shown gain again and
        // not the last pointer.
        EXPECT_FALSE(f.dragPos());
    }
    // A click moves the thumb's centre to the pointer and commits that gain, unrounded.
    StudioFaderControl f;
    std::vector<double> commits;
    record_commits(f, commits);
    f.dragTo(31.3, 96);
    f.dragEnded();
    ASSERT_EQ(commits.size(), 1u);
    // The pointer is 24.3 points into a travel of 82, which gives about -9.34 dB. The tight
    // tolerance would catch rounding to the one decimal that the box displays.
    EXPECT_NEAR(commits[0], (1 - (31.3 - 7) / 82) * 72 - 60, 1e-12);
    EXPECT_NEAR(f.thumbTop(96) + 7, 31.3, 1e-9);
    // setValue was never called here, so the fader shows the committed gain from its own pending
    // value.
    EXPECT_DOUBLE_EQ(f.shownDB(), commits[0]);
    // A release without a drag commits nothing.
    f.dragEnded();
    EXPECT_EQ(commits.size(), 1u);
}

// The whole range spans 160 points and upward movement is negative y. On a range of 0 to 1 a move
// of -40 adds 40 / 160 = 0.25, and the result is limited to the range.
TEST(StudioKnobTest, VerticalDragCoversTheRangeIn160Points) {
    struct Row {
        std::vector<QPointF> moves;  // translations from the press
        double committed;
    };
    const Row rows[] = {
        {{{0, 0}, {0, -40}, {0, -80}}, 1.0},
        {{{0, 0}, {0, -80}, {0, -200}}, 1.0},  // further has no further effect
        {{{0, 0}, {60, 0}, {-90, 0}}, 0.5},    // sideways changes nothing
        {{{0, 0}, {0, 40}}, 0.25},
        {{{0, 0}}, 0.5},  // a click commits the shown value
    };
    for (const auto& r : rows) {
        StudioKnob k;
        k.setRange(0, 1);
        k.setValue(0.5);
        std::vector<double> commits;
        record_commits(k, commits);
        // Each move is the total distance from the press, not a step from the previous move. The
        // knob receives only y, so the sideways row reaches it as three zeros.
        for (auto m : r.moves)
            k.dragChanged(m.y());
        EXPECT_TRUE(commits.empty());
        k.dragEnded();
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_DOUBLE_EQ(commits[0], r.committed);
        EXPECT_DOUBLE_EQ(k.shown(), r.committed);
    }
    // A click on a knob whose model value lies outside the range commits it clamped.
    StudioKnob k;
    k.setRange(-1, 1);
    k.setValue(1.7);
    // The pointer stops at the end of its sweep, 135 + 270 = 405 degrees, although the stored
    // model value is 1.7.
    EXPECT_DOUBLE_EQ(k.pointerDegrees(), 405);
    std::vector<double> commits;
    record_commits(k, commits);
    k.dragChanged(0);
    k.dragEnded();
    EXPECT_EQ(commits, std::vector<double>{1.0});
}

// The knob keeps its default range, which acts as 0 to 1 here. The arc is 0.75 times the limited
// fraction and the pointer 135 plus 270 times it, so 0.5 gives 0.375 and 270.
TEST(StudioKnobTest, ArcAndPointerFollowTheShownValue) {
    struct Row {
        double value;
        double arc;
        double pointer;
    };
    const Row rows[] = {
        {0, 0, 135}, {0.5, 0.375, 270}, {1, 0.75, 405}, {-3, 0, 135}, {9, 0.75, 405}};
    for (const auto& r : rows) {
        StudioKnob k;
        k.setValue(r.value);
        EXPECT_DOUBLE_EQ(k.arcFraction(), r.arc) << r.value;
        EXPECT_DOUBLE_EQ(k.pointerDegrees(), r.pointer) << r.value;
    }
}

// After a commit the control shows its own value until a model value arrives that is close enough.
// Without this it would jump back to the old value while the engine is still working.
TEST(StudioControlsTest, CommittedValueStaysUntilTheModelCatchesUp) {
    // (model value arriving, still pending afterwards)
    struct Row {
        double arriving;
        bool pending;
    };
    // The committed value is 0.8. A model value 0.011 away leaves it pending, one 0.009 away ends
    // the wait, and from then on the knob shows the model's number rather than its own.
    const Row knobRows[] = {
        {0.5, true}, {0.789, true}, {0.791, false}, {0.8, false}, {0.809, false}};
    for (const auto& r : knobRows) {
        StudioKnob k;
        k.setValue(0.5);
        k.dragChanged(0);
        // 48 points upward are 48 / 160 = 0.3 of the range.
        k.dragChanged(-48);  // 0.5 + 0.3
        k.dragEnded();
        EXPECT_DOUBLE_EQ(k.shown(), 0.8);
        k.setValue(r.arriving);
        EXPECT_EQ(k.hasPending(), r.pending) << r.arriving;
        EXPECT_DOUBLE_EQ(k.shown(), r.pending ? 0.8 : r.arriving);
        // The typed box takes the shown value, pending or not, so dial and text agree.
        EXPECT_EQ(k.field()->value(), k.shown());
    }
    // The fader compares in decibels: from -6, a distance of 0.06 is still pending, while 0.04 and
    // 0.049 count as caught up.
    const Row faderRows[] = {{0, true}, {-6.06, true}, {-6.04, false}, {-5.951, false}};
    for (const auto& r : faderRows) {
        StudioFaderControl f;
        // A submission in the fader's own box takes the same pending path as a drag.
        f.field()->submit(QStringLiteral("-6"));
        EXPECT_DOUBLE_EQ(f.shownDB(), -6);
        EXPECT_EQ(f.field()->draft(), QStringLiteral("-6.0 dB"));
        f.setValue(r.arriving);
        EXPECT_EQ(f.hasPending(), r.pending) << r.arriving;
    }
}

TEST(StudioControlsTest, ARefusalDropsThePendingValue) {
    StudioKnob k;
    k.setValue(0.2);
    k.reset();  // reset value 0
    EXPECT_TRUE(k.hasPending());
    k.setResetValue(0.9);
    // A second reset replaces the pending 0 with 0.9. The model value underneath stays 0.2, and
    // that is what dropping the pending value brings back.
    k.reset();
    EXPECT_DOUBLE_EQ(k.shown(), 0.9);
    k.dropPending();
    EXPECT_DOUBLE_EQ(k.shown(), 0.2);
    EXPECT_EQ(k.field()->draft(), QStringLiteral("0.2"));

    StudioFaderControl f;
    f.setValue(-3);
    // One step is 1 dB, from -3 to -2. The drop below must restore the text along with the thumb.
    f.increment();
    EXPECT_DOUBLE_EQ(f.shownDB(), -2);
    f.dropPending();
    EXPECT_DOUBLE_EQ(f.shownDB(), -3);
    EXPECT_EQ(f.field()->draft(), QStringLiteral("-3.0 dB"));
}

// A commit of the value the model already holds brings back no change to
// clear it; it must not hide a later change of the model.
TEST(StudioControlsTest, ACommitOfTheModelValueLeavesNothingPending) {
    StudioKnob k;
    k.setValue(0.5);
    k.dragChanged(0);
    // A click without movement commits the shown 0.5, which equals the model value, so there is
    // nothing to wait for.
    k.dragEnded();
    EXPECT_FALSE(k.hasPending());
    k.setValue(0.3);  // an undo elsewhere
    EXPECT_DOUBLE_EQ(k.shown(), 0.3);

    StudioFaderControl f;
    f.setValue(-6);
    f.reset();
    f.setResetDB(-6.02);
    // Whatever the first reset leaves pending is replaced here by -6.02. That is 0.02 dB from the
    // model's -6, within the catch-up distance, so the fader is free to follow the later -12.
    f.reset();
    EXPECT_FALSE(f.hasPending());
    f.setValue(-12);
    EXPECT_DOUBLE_EQ(f.shownDB(), -12);
}

// A step at the end of the range still commits the end value, unlike the arrow keys of the typed
// field, which do nothing there.
TEST(StudioControlsTest, AccessibilityStepsCommitAlsoAtTheEnds) {
    StudioKnob k;
    k.setRange(-1, 1);
    k.setValue(1);
    std::vector<double> commits;
    record_commits(k, commits);
    k.increment();
    k.decrement();
    // The model still says 1, so stepping from it would commit 0.95 twice. Stepping from the
    // pending 0.95 gives 0.9.
    k.decrement();
    ASSERT_EQ(commits.size(), 3u);
    EXPECT_DOUBLE_EQ(commits[0], 1);  // the top again
    EXPECT_DOUBLE_EQ(commits[1], 0.95);
    EXPECT_DOUBLE_EQ(commits[2], 0.9);  // from the shown (pending) value

    StudioFaderControl f;
    f.setValue(11.5);
    std::vector<double> fc;
    record_commits(f, fc);
    f.increment();
    f.increment();
    StudioFaderControl low;
    low.setValue(-59.5);
    // Both faders record into one vector, so the check below covers the upper and lower ends in
    // order. 11.5 + 1 is limited to 12, and -59.5 - 1 to -60.
    record_commits(low, fc);
    low.decrement();
    low.decrement();
    EXPECT_EQ(fc, (std::vector<double>{12, 12, -60, -60}));
}

// Unreadable or non-finite text commits nothing and puts back the formatted value. Other text is
// converted by unit, limited to the range and committed unless it counts as unchanged.
TEST(StudioTypedValueFieldTest, SubmissionsCommitClampOrRestore) {
    struct Row {
        const char* unit;
        double lower, upper, value;
        const char* text;
        Kind kind;
        double result;
        const char* draftAfter;
    };
    // The result column is ignored for invalid rows. 4.12345678 is reduced to six decimals and so
    // reported as clamped although it lies inside the range. For decibels, "off" stands for the
    // bottom, -60, and is an ordinary commit.
    const Row rows[] = {
        {"plain", 0, 10, 3, "abc", Kind::invalid, 0, "3.00"},
        {"plain", 0, 10, 3, "", Kind::invalid, 0, "3.00"},
        {"plain", 0, 10, 3, "inf", Kind::invalid, 0, "3.00"},
        {"plain", 0, 10, 3, "99", Kind::clamped, 10, "10.00"},
        {"plain", 0, 10, 3, "4.5", Kind::committed, 4.5, "4.50"},
        {"plain", 0, 10, 3, "3.001", Kind::unchanged, 3.001, "3.00"},
        {"plain", 0, 10, 3, "4.12345678", Kind::clamped, 4.123457, "4.12"},
        {"decibels", -60, 12, 0, "off", Kind::committed, -60, "-60.00"},
        {"decibels", -60, 12, 0, "-6 dB", Kind::committed, -6, "-6.00"},
        {"percent", 0, 1, 0, "25%", Kind::committed, 0.25, "0.25"},
    };
    for (const auto& r : rows) {
        StudioTypedValueField field;
        field.setUnit(QString::fromLatin1(r.unit));
        field.setRange(r.lower, r.upper);
        field.setFormat(two_decimals);
        field.setValue(r.value);
        std::vector<double> commits;
        record_commits(field, commits);
        const auto out = field.submit(QString::fromUtf8(r.text));
        EXPECT_EQ(out.kind, r.kind) << r.text;
        if (r.kind != Kind::invalid) EXPECT_NEAR(out.value, r.result, 1e-12) << r.text;
        // A clamped value is committed just like an exact one; the two kinds differ only in what
        // submit reports to its caller.
        const bool commits_expected = r.kind == Kind::committed || r.kind == Kind::clamped;
        EXPECT_EQ(commits.size(), commits_expected ? 1u : 0u) << r.text;
        EXPECT_EQ(field.draft(), QString::fromLatin1(r.draftAfter)) << r.text;
    }
}

TEST(StudioTypedValueFieldTest, ArrowsStepFromTheModelValue) {
    StudioTypedValueField field;
    field.setUnit(QStringLiteral("decibels"));
    field.setRange(-60, 12);
    field.setValue(-6);
    std::vector<double> commits;
    record_commits(field, commits);
    field.setFocused(true);
    field.setDraft(QStringLiteral("3"));  // typed, not submitted
    // The step starts from the model's -6 and gives -5. Starting from the typed 3 would have given
    // 4.
    EXPECT_TRUE(field.step(+1));
    EXPECT_EQ(commits, std::vector<double>{-5});
    EXPECT_EQ(field.draft(), QStringLiteral("3"));  // the arrows leave the text alone
    field.setValue(12);
    // At the limit step returns false and leaves the commit handler uncalled, so the count stays
    // at one.
    EXPECT_FALSE(field.step(+1));  // nothing at the top
    EXPECT_EQ(commits.size(), 1u);
}

// While focused, the text belongs to the user and model changes must not overwrite it. Leaving the
// field submits that text, and the box follows the value again.
TEST(StudioTypedValueFieldTest, TextFollowsTheValueOnlyWhileNotFocused) {
    StudioTypedValueField field;
    field.setRange(0, 10);
    std::vector<double> commits;
    record_commits(field, commits);
    field.setValue(2);
    EXPECT_EQ(field.draft(), QStringLiteral("2"));
    field.setFocused(true);
    field.setDraft(QStringLiteral("7"));
    field.setValue(4);
    EXPECT_EQ(field.draft(), QStringLiteral("7"));
    // Losing focus submits once.
    field.setFocused(false);
    EXPECT_EQ(commits, std::vector<double>{7});
    // The model value is still 4 here, but the box keeps showing the submitted 7 until the model
    // answers.
    EXPECT_EQ(field.draft(), QStringLiteral("7"));
    field.setValue(7);
    field.setFocused(true);
    field.setFocused(false);  // already shown: unchanged, nothing more
    EXPECT_EQ(commits.size(), 1u);
}

// The knob passes its range, unit and format to its field, and the field's commits come back out
// through the knob's own onCommit and pending value.
TEST(StudioKnobTest, TypedEntryCommitsThroughTheKnob) {
    StudioKnob k;
    k.setRange(0, 1);
    k.setUnit(QStringLiteral("percent"));
    k.setFormat([](double v) { return QString::asprintf("%.0f%%", v * 100); });
    k.setValue(0.1);
    EXPECT_EQ(k.field()->draft(), QStringLiteral("10%"));
    EXPECT_EQ(k.field()->helpID(), QStringLiteral("control.typedValue"));
    EXPECT_EQ(k.field()->fieldWidth(), 34);
    std::vector<double> commits;
    record_commits(k, commits);
    // In percent, a bare 140 means 1.4, which is limited to the knob's upper end of 1.0.
    const auto out = k.field()->submit(QStringLiteral("140"));
    EXPECT_EQ(out.kind, Kind::clamped);
    EXPECT_EQ(commits, std::vector<double>{1.0});
    EXPECT_TRUE(k.hasPending());
    EXPECT_DOUBLE_EQ(k.shown(), 1.0);
    EXPECT_EQ(k.field()->draft(), QStringLiteral("100%"));
}

}  // namespace
}  // namespace velkor::studio::testing
