// Pane size rules, the store and the root view's layout, without Quick.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "velkor/studio/window/pane_sizing.hpp"
#include "velkor/studio/window/root_layout.hpp"
#include "window_fixture.hpp"

namespace velkor::studio {
namespace {

using testing::ScratchSettings;
namespace P = StudioPaneSpecs;

// Pins the stored key, limits and direction of each pane. The keys name values in the user's
// settings, so a changed key would leave a size chosen earlier unread. The loop compares by index,
// which makes the order of all() part of the rule.
TEST(StudioPaneSizeSpec, TheSevenRulesInListOrder) {
    struct Row {
        const char* id;
        const char* key;
        StudioPaneAxis axis;
        double growth, def, min, max;
    } rows[] = {
        {"browser", "studio.pane.browserWidth.v1", StudioPaneAxis::horizontal, 1, 172, 120, 480},
        {"inspector", "studio.pane.inspectorWidth.v1", StudioPaneAxis::horizontal, -1, 272, 180,
         560},
        {"copilot", "studio.pane.copilotWidth.v1", StudioPaneAxis::horizontal, -1, 320, 240, 640},
        {"pianoRoll", "studio.pane.pianoRollHeight.v1", StudioPaneAxis::vertical, -1, 300, 160,
         900},
        {"routing", "studio.pane.routingHeight.v1", StudioPaneAxis::vertical, -1, 300, 260, 900},
        {"mixer", "studio.pane.mixerHeight.v1", StudioPaneAxis::vertical, -1, 296, 296, 720},
        {"keyboard", "studio.pane.keyboardHeight.v1", StudioPaneAxis::vertical, -1, 132, 96, 420},
    };
    const auto all = P::all();
    // Must stop the test on a mismatch, because the loop below runs to all.size() and would read
    // past the end of rows if the list were longer.
    ASSERT_EQ(all.size(), std::size(rows));
    std::unordered_set<StudioPaneSizeSpec, StudioPaneSizeSpecHash> distinct;
    for (size_t i = 0; i < all.size(); ++i) {
        const StudioPaneSizeSpec& s = *all[i];
        EXPECT_EQ(s.id, rows[i].id);
        EXPECT_EQ(s.key, rows[i].key);
        EXPECT_EQ(s.axis, rows[i].axis) << s.id;
        // 1 means that the pane grows with the drag and -1 that it grows against it, as a pane
        // does whose divider is on its left or upper edge.
        EXPECT_EQ(raw_value(s.growth), rows[i].growth) << s.id;
        EXPECT_EQ(s.defaultSize, rows[i].def) << s.id;
        EXPECT_EQ(s.minimum, rows[i].min) << s.id;
        EXPECT_EQ(s.maximum, rows[i].max) << s.id;
        EXPECT_EQ(s.helpID, std::string("layout.divider.") + rows[i].id);
        // The set uses the type's own hash and equality. Its size, compared after the loop, shows
        // that no two rules count as equal.
        distinct.insert(s);
    }
    EXPECT_EQ(distinct.size(), all.size());
    EXPECT_EQ(pane_growth_from_raw(1), StudioPaneGrowth::withDrag);
    EXPECT_EQ(pane_growth_from_raw(-1), StudioPaneGrowth::againstDrag);
    // Only the two exact raw values are shown to convert; 0.5 and 0 give an empty optional rather
    // than the nearer direction.
    EXPECT_FALSE(pane_growth_from_raw(0.5));
    EXPECT_FALSE(pane_growth_from_raw(0));
}

// The order of the limits matters. For the inspector, 500 is cut to the room of 100 and then
// raised to the minimum of 180, so the minimum has the last word. For the browser, 1000 in a room
// of 2000 still stops at its own maximum of 480.
TEST(StudioPaneSizeSpec, ClampKeepsMinimumOverShortRoomAndMaximumOverLongRoom) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        const StudioPaneSizeSpec* spec;
        double size;
        // Empty when no room is known, in which case the pane's own limits alone apply.
        std::optional<double> available;
        double want;
    } cases[] = {
        {&P::inspector(), 500, 100, 180},  // minimum beats short room
        {&P::copilot(), 700, std::nullopt, 640},
        {&P::browser(), 1000, 2000, 480},
        {&P::browser(), 300, 250, 250},
        {&P::browser(), 300, inf, 300},  // infinite room: own limits only
        {&P::browser(), nan, 200, 172},  // not a number: the default
        {&P::keyboard(), inf, std::nullopt, 132},
        {&P::mixer(), 250, std::nullopt, 296},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.spec->clamp(c.size, c.available), c.want) << c.spec->id << " " << c.size;
}

// Room is the workspace extent along the pane's axis, less a reserve for the timeline and less
// what the others take. For the piano roll that is 800 - 160 - 302 = 338; for the browser it is
// 1000 - 320 = 680. The result is raised to the minimum but not cut to the maximum, as 680 exceeds
// the browser's 480.
TEST(StudioPaneSizing, AvailableKeepsTheTimelineReserve) {
    struct Case {
        const StudioPaneSizeSpec* spec;
        StudioWorkspaceSize ws;
        // Space already taken on the same axis by other panes together with their dividers: 296 +
        // 6 is the mixer and its divider. In the last row 700 - 320 - 506 is negative, so the
        // minimum of 120 comes back.
        double others;
        double want;
    } cases[] = {
        {&P::pianoRoll(), {1400, 800}, 296 + 6, 338},
        {&P::browser(), {0, 0}, 0, 480},  // unmeasured: maximum
        {&P::mixer(), {1400, 0}, 0, 720},
        {&P::browser(), {std::numeric_limits<double>::infinity(), 800}, 0, 480},
        {&P::browser(), {1000, 800}, 0, 680},
        {&P::browser(), {700, 800}, 506, 120},  // below the minimum: the minimum
    };
    for (const Case& c : cases)
        EXPECT_EQ(StudioPaneSizing::available(*c.spec, c.ws, c.others), c.want) << c.spec->id;
}

// Separates the two readings of a size: stored() returns what was chosen, even beyond the limits,
// while size() returns what may be drawn.
TEST(StudioPaneSizes, StoredReadsDefaultsSettingsAndCache) {
    ScratchSettings scratch;
    {
        // The writing settings object is gone at the end of this block, so the one opened next
        // reads persisted values and not another object's memory.
        auto s = scratch.open();
        s->setValue("studio.pane.browserWidth.v1", 1000.0);
        s->setValue("studio.pane.inspectorWidth.v1", QStringLiteral("wide"));
        s->setValue("studio.pane.copilotWidth.v1", 300.0);
    }
    auto settings = scratch.open();
    StudioPaneSizes sizes(settings.get());
    EXPECT_EQ(sizes.stored(P::browser()), 1000);   // not clamped on reading
    EXPECT_EQ(sizes.size(P::browser()), 480);      // drawn at the maximum
    EXPECT_EQ(sizes.stored(P::inspector()), 272);  // text is ignored
    EXPECT_EQ(sizes.stored(P::keyboard()), 132);   // never chosen
    EXPECT_EQ(sizes.stored(P::copilot()), 300);
    // Written from outside after the key was cached: the cache wins.
    settings->setValue("studio.pane.copilotWidth.v1", 500.0);
    // The earlier read of 300 put the key in the cache, so the 500 written straight to the
    // settings goes unseen by this object.
    EXPECT_EQ(sizes.stored(P::copilot()), 300);
}

// A set is clamped first and then compared with the current size. Only a difference is stored and
// announced, so a request can be far from the current size and still change nothing.
TEST(StudioPaneSizes, SetClampsPersistsAndNotifiesOnlyOnChange) {
    ScratchSettings scratch;
    auto settings = scratch.open();
    StudioPaneSizes sizes(settings.get());
    int notes = 0;
    // Connected before the first set, so the running count covers each call below.
    QObject::connect(&sizes, &StudioPaneSizes::changed, [&] { ++notes; });

    // Nothing stored: 250 clamps to 296, which is the default already.
    sizes.set(250, P::mixer());
    EXPECT_EQ(notes, 0);
    EXPECT_FALSE(settings->contains("studio.pane.mixerHeight.v1"));

    sizes.set(400, P::mixer());
    EXPECT_EQ(notes, 1);
    // 250 clamps to 296, which differs from the current 400 and is therefore written. The key
    // stays in the settings although its value now equals the default; a set does not turn into a
    // reset.
    sizes.set(250, P::mixer());
    EXPECT_EQ(notes, 2);
    EXPECT_EQ(settings->value("studio.pane.mixerHeight.v1").toDouble(), 296);
    sizes.set(200, P::mixer());  // 296 again: nothing stored, no notice
    EXPECT_EQ(notes, 2);

    // Not a number asks for the default, stored unless it already is.
    sizes.set(300, P::keyboard());
    // 300 was the third notice. Not a number then becomes the default of 132, which differs from
    // 300, so it is stored as the fourth.
    sizes.set(std::nan(""), P::keyboard());
    EXPECT_EQ(sizes.stored(P::keyboard()), 132);
    EXPECT_EQ(notes, 4);

    // A persisted 1000 is replaced by the next set.
    settings->setValue("studio.pane.browserWidth.v1", 1000.0);
    // A new object starts with an empty cache, so it begins from the 1000 just written.
    StudioPaneSizes fresh(settings.get());
    // 476 is the room handed in with the request. 200 lies below both it and the maximum, so it is
    // stored as it is.
    fresh.set(200, P::browser(), 476);
    EXPECT_EQ(fresh.stored(P::browser()), 200);
    // Flushes to disk, since the check below reads through a second settings object.
    settings->sync();
    EXPECT_EQ(scratch.open()->value("studio.pane.browserWidth.v1").toDouble(), 200);
}

// Reset removes the key instead of writing the default, so the pane counts as never chosen and the
// next run finds nothing stored.
TEST(StudioPaneSizes, ResetRemovesTheKeyAndNotifies) {
    ScratchSettings scratch;
    auto settings = scratch.open();
    StudioPaneSizes sizes(settings.get());
    // Set before the signal is connected, so that the count below belongs to the reset alone.
    sizes.set(300, P::keyboard());
    int notes = 0;
    QObject::connect(&sizes, &StudioPaneSizes::changed, [&] { ++notes; });
    sizes.reset(P::keyboard());
    EXPECT_EQ(notes, 1);
    EXPECT_FALSE(settings->contains("studio.pane.keyboardHeight.v1"));
    EXPECT_EQ(sizes.size(P::keyboard()), 132);
    settings->sync();
    auto reopened = scratch.open();
    // A new object on reopened settings stands for the next run: neither the cache nor the file
    // brings back the 300.
    StudioPaneSizes afterRestart(reopened.get());
    EXPECT_EQ(afterRestart.size(P::keyboard()), 132);
}

// Each pane's room is the extent less the timeline reserve of 320 and less every other visible
// pane with its 6 point divider.
TEST(StudioRootLayout, RoomAndSizesOfTheWorkedExamples) {
    ScratchSettings scratch;
    auto settings = scratch.open();
    StudioPaneSizes sizes(settings.get());
    StudioPaneVisibility v;  // browser, inspector, assistant; no bottom pane

    const StudioRootLayout wide = studio_root_layout(v, {1400, 900}, sizes);
    // 1400 - 320 - (272 + 6) - (320 + 6) = 476. The inspector has 1400 - 320 - 178 - 326 = 576 and
    // the assistant 1400 - 320 - 178 - 278 = 624. All three defaults fit, so the sizes below stay
    // at them.
    EXPECT_EQ(wide.of(P::browser()).available, 476);
    EXPECT_EQ(wide.of(P::inspector()).available, 576);
    EXPECT_EQ(wide.of(P::copilot()).available, 624);
    EXPECT_EQ(wide.of(P::browser()).size, 172);
    EXPECT_EQ(wide.of(P::inspector()).size, 272);
    EXPECT_EQ(wide.of(P::copilot()).size, 320);

    // Unmeasured: every pane at its stored size, every divider handed its maximum.
    const StudioRootLayout unmeasured = studio_root_layout(v, {0, 0}, sizes);
    for (const auto& slot : unmeasured.panes) {
        EXPECT_EQ(slot.available, slot.spec->maximum) << slot.spec->id;
        EXPECT_EQ(slot.size, slot.spec->defaultSize) << slot.spec->id;
    }

    // Only the browser: 1000 − 320 = 680, capped at 480.
    StudioPaneVisibility onlyBrowser{true, false, false};
    // No room is passed with this request, so only the pane's own maximum limits it and 480 is
    // what gets stored.
    sizes.set(600, P::browser());
    EXPECT_EQ(studio_root_layout(onlyBrowser, {1000, 900}, sizes).of(P::browser()).size, 480);

    // 700 points, assistant closed, browser 400 and inspector 500 stored.
    sizes.set(400, P::browser());
    sizes.set(500, P::inspector());
    StudioPaneVisibility narrow{true, true, false};
    // Each pane is charged with the other's chosen size, not with the size the other is squeezed
    // to. The browser gets 700 - 320 - 506 and the inspector 700 - 320 - 406, both below zero, so
    // both drop to their minimum.
    const StudioRootLayout tight = studio_root_layout(narrow, {700, 900}, sizes);
    EXPECT_EQ(tight.of(P::browser()).size, 120);
    EXPECT_EQ(tight.of(P::inspector()).size, 180);
    // 700 - 120 - 180 - 12 = 388. As both panes gave way, the timeline ends up with more than its
    // reserve of 320.
    EXPECT_EQ(
        700 - tight.of(P::browser()).size - tight.of(P::inspector()).size - 2 * kDividerThickness,
        388);
}

// Bottom panes share the height in the way side panes share the width, with a reserve of 160 for
// the timeline.
TEST(StudioRootLayout, BottomPanesShareHeightAndSidesStayPut) {
    ScratchSettings scratch;
    auto settings = scratch.open();
    StudioPaneSizes sizes(settings.get());
    StudioPaneVisibility v;
    v.mixer = true;
    const StudioRootLayout withMixer = studio_root_layout(v, {1400, 800}, sizes);
    // 800 - 160 - (296 + 6) = 338. The piano roll is not shown yet, but its slot already carries
    // the room it would have.
    EXPECT_EQ(withMixer.of(P::pianoRoll()).available, 338);
    v.pianoRoll = true;
    const StudioRootLayout both = studio_root_layout(v, {1400, 800}, sizes);
    // 306 is the piano roll's default of 300 plus its divider, which leaves the mixer 334.
    EXPECT_EQ(both.of(P::mixer()).available, 800 - 306 - 160);
    // Side panes depend on the width alone, so opening a second bottom pane must not move them.
    EXPECT_EQ(both.of(P::browser()).size, withMixer.of(P::browser()).size);
    // Collapsing the mixer takes it out of the list: the piano roll may grow.
    v.mixer = false;
    // With no other bottom pane only the reserve is taken off: 800 - 160 = 640.
    EXPECT_EQ(studio_root_layout(v, {1400, 800}, sizes).of(P::pianoRoll()).available, 640);
}

// The label picks height or width by the pane's axis. The value is rounded to whole points and not
// cut off: 240.4 reads as 240, but 255.5 as 256.
TEST(StudioPaneDividerTexts, LabelAndValue) {
    EXPECT_EQ(divider_accessible_label(P::mixer()), "Resize the mixer panel's height");
    EXPECT_EQ(divider_accessible_label(P::browser()), "Resize the browser panel's width");
    EXPECT_EQ(divider_accessible_value(240.4), "240 points");
    EXPECT_EQ(divider_accessible_value(255.5), "256 points");
}

}  // namespace
}  // namespace velkor::studio
