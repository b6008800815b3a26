// The versions grid's columns as a table on the plain rule.
#include <gtest/gtest.h>

#include <cmath>

#include "velkor/create/grid_rules.hpp"

using namespace velkor;
using namespace velkor::create;

TEST(GridRules, ColumnsFollowTheWidth) {
    struct Case {
        double available, grid;
        int count;
        double width;
    };
    const Case cases[] = {
        {979.9, 979.9, 1, 979.9},   // narrow: one full-width column
        {979.9, 600, 1, 600},
        {980, 980, 3, (980 - 24) / 3.0},  // adaptive from 980 on
        {1000, 1000, 3, (1000 - 24) / 3.0},  // about 325 each
        {1400, 1400, 4, 341},
        {2400, 2400, 7, (2400 - 72) / 7.0},
        {1000, 250, 1, 250},        // a grid narrower than one card: one column, as wide as it
        {5000, 5000, 16, 301.25},
        {1000, 1e6, 3205, (1e6 - 12 * 3204) / 3205.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.available << " / " << c.grid);
        const GridColumns got = gridColumns(c.available, c.grid);
        EXPECT_EQ(got.count, c.count);
        EXPECT_DOUBLE_EQ(got.width, c.width);
        EXPECT_LE(got.width, c.available < 980 ? c.grid : 420);
    }
    // Past 4 columns a card is never wider than 420: the rest is left on the right.
    const GridColumns wide = gridColumns(1400, 1400);
    EXPECT_LE(wide.count * wide.width + (wide.count - 1) * 12, 1400.0 + 1e-9);
    // Numbers that are no widths: one column of nothing.
    EXPECT_EQ(gridColumns(std::nan(""), 500), (GridColumns{1, 500}));
    EXPECT_EQ(gridColumns(1200, std::nan("")), (GridColumns{1, 0}));
}

// ---- the grid's cell layout over the real list model ----

#include <string>
#include <vector>

#include <QCoreApplication>

#include "velkor/create/variants_grid_layout.hpp"

namespace {

using generation::params::Variant;
using generation::params::VariantStatus;

void grid_append(VariantListModel& model, int n, int from = 0) {
    std::vector<Variant> cards;
    for (int i = from; i < from + n; ++i)
        cards.push_back(Variant{"v" + std::to_string(i), std::to_string(i), "Version", "", 3, 88,
                                "C", 60, VariantStatus{VariantStatus::ready{}}, std::nullopt,
                                "local"});
    model.append(std::move(cards));
}

// The layout over `model`, the workspace and the grid both `width` wide.
void grid_lay_out(VariantsGridLayout& layout, VariantListModel& model, double width) {
    layout.setVariants(&model);
    layout.setAvailableWidth(width);
    layout.setGridWidth(width);
}

}  // namespace

TEST(VariantsGridLayout, CellsStandInRowsOfTheirColumnsAndRowsTakeTheirTallestCard) {
    VariantListModel model;
    grid_append(model, 7);
    VariantsGridLayout layout;
    layout.setEstimatedRowHeight(100);
    grid_lay_out(layout, model, 1400);
    ASSERT_EQ(layout.columnCount(), 4);
    ASSERT_DOUBLE_EQ(layout.cellWidth(), 341);
    // Nothing measured: every row is the estimate, 12 between rows.
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 100 + 12 + 100);
    // Row 0 takes its tallest card; row 1, never measured, the list's first measured card.
    layout.setCellHeight(2, 180);
    layout.setCellHeight(0, 150);
    struct Case {
        int index;
        double x, y;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{3, 3 * 353, 0}, Case{4, 0, 192}, Case{6, 2 * 353, 192}}) {
        SCOPED_TRACE(c.index);
        EXPECT_DOUBLE_EQ(layout.cellX(c.index), c.x);
        EXPECT_DOUBLE_EQ(layout.cellY(c.index), c.y);
    }
    EXPECT_DOUBLE_EQ(layout.rowHeight(0), 180);
    EXPECT_DOUBLE_EQ(layout.rowHeight(1), 150);
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 180 + 12 + 150);
    // Narrower than 980 points: one full-width column, a row per card.
    const int before = layout.revision();
    layout.setAvailableWidth(979.9);
    layout.setGridWidth(979.9);
    EXPECT_EQ(layout.columnCount(), 1);
    EXPECT_DOUBLE_EQ(layout.cellWidth(), 979.9);
    EXPECT_GT(layout.revision(), before);
    EXPECT_DOUBLE_EQ(layout.cellX(3), 0);
    EXPECT_DOUBLE_EQ(layout.cellY(3), 150 + 12 + 150 + 12 + 180 + 12);
    // No cards: no height.
    model.clear();
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 0);
}

// Made within one viewport height of the viewport; shown only where the row
// meets it. The viewport here is four whole rows, so the band lies half a row
// lower (see the next test).
TEST(VariantsGridLayout, CardsAreMadeWithinOneViewportHeightOfTheViewport) {
    VariantListModel model;
    grid_append(model, 1000);
    VariantsGridLayout layout;
    grid_lay_out(layout, model, 1000);  // three columns
    layout.setCellHeight(0, 188);  // every row 200 with its spacing
    // No viewport: all of them, all shown.
    EXPECT_EQ(layout.firstActive(), 0);
    EXPECT_EQ(layout.lastActive(), 999);
    EXPECT_EQ(layout.firstShown(), 0);
    EXPECT_EQ(layout.lastShown(), 999);
    struct Case {
        double top, height;
        int first, last;
        int firstShown, lastShown;  // last < first: none
    };
    const Case cases[] = {
        // rows 0-8: starting before 1,700; rows 0-3 meet [0, 800)
        {0, 800, 0, 3 * 9 - 1, 0, 3 * 4 - 1},
        {-5000, 800, 0, -1, 0, -1},  // far above the grid: none
        // rows ending after 3,300, starting before 5,700; shown rows 20-23 of [4,000, 4,800)
        {4000, 800, 3 * 16, 3 * 29 - 1, 3 * 20, 3 * 24 - 1},
        // row 16 ends exactly at the viewport's top: out
        {3388, 800, 3 * 13, 3 * 26 - 1, 3 * 17, 3 * 21 - 1},
        // row 12 ends exactly at the band's top: out
        {3288, 800, 3 * 13, 3 * 25 - 1, 3 * 16, 3 * 21 - 1},
        {66000, 800, 3 * 326, 999, 3 * 330, 999},  // the last rows, the last one short
        {90000, 800, 0, -1, 0, -1},                // below the end: none
        {1000, 0, 3 * 5, 3 * 5 - 1, 3 * 5, 3 * 5 - 1},  // an empty band: none
        // a viewport inside the spacing between rows 4 and 5: nothing shown
        {990, 8, 3 * 4, 3 * 6 - 1, 3 * 5, 3 * 5 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.top << " + " << c.height);
        layout.setViewportTop(c.top);
        layout.setViewportHeight(c.height);
        if (c.last < c.first) {
            EXPECT_LT(layout.lastActive(), layout.firstActive());
            EXPECT_FALSE(layout.isActive(c.first));
        } else {
            EXPECT_EQ(layout.firstActive(), c.first);
            EXPECT_EQ(layout.lastActive(), c.last);
        }
        if (c.lastShown < c.firstShown) {
            EXPECT_LT(layout.lastShown(), layout.firstShown());
        } else {
            EXPECT_EQ(layout.firstShown(), c.firstShown);
            EXPECT_EQ(layout.lastShown(), c.lastShown);
        }
    }
    // A card measured as it is made moves the range only from the event loop,
    // so making it never re-enters the binding that made it.
    layout.setViewportTop(0);
    layout.setViewportHeight(800);
    ASSERT_EQ(layout.lastActive(), 26);
    ASSERT_EQ(layout.lastShown(), 11);
    // Every row as tall: only the first starts before 1,600 (a viewport of
    // half a row leaves the band where it is).
    layout.setCellHeight(0, 1588);
    EXPECT_DOUBLE_EQ(layout.cellY(3), 1600);
    EXPECT_EQ(layout.lastActive(), 26);
    // What is shown follows the places at once: it makes nothing.
    EXPECT_EQ(layout.firstShown(), 0);
    EXPECT_EQ(layout.lastShown(), 2);
    QCoreApplication::sendPostedEvents(&layout, QEvent::MetaCall);
    EXPECT_EQ(layout.firstActive(), 0);
    EXPECT_EQ(layout.lastActive(), 2);
}

// Scrolled in wheel notches, no step both moves the band (cards handed over)
// and moves what is shown: with a viewport of a whole number of rows the
// band's edges would otherwise cross rows in the same steps as the
// viewport's. The band still reaches past the viewport both ways.
TEST(VariantsGridLayout, NoNotchMovesTheBandAndTheShownRowsTogether) {
    VariantListModel model;
    grid_append(model, 1000);
    VariantsGridLayout layout;
    grid_lay_out(layout, model, 1000);  // three columns
    layout.setCellHeight(0, 188);  // every row 200 with its spacing
    for (const double height : {800.0, 600.0, 1000.0, 1400.0}) {
        SCOPED_TRACE(::testing::Message() << "viewport " << height);
        layout.setViewportTop(0);
        layout.setViewportHeight(height);
        int bandMoves = 0, shownMoves = 0;
        for (double top = 40; top < 30000; top += 40) {
            SCOPED_TRACE(::testing::Message() << "top " << top);
            const int fa = layout.firstActive(), la = layout.lastActive();
            const int fs = layout.firstShown(), ls = layout.lastShown();
            layout.setViewportTop(top);
            const bool band = fa != layout.firstActive() || la != layout.lastActive();
            const bool shown = fs != layout.firstShown() || ls != layout.lastShown();
            ASSERT_FALSE(band && shown);
            bandMoves += band;
            shownMoves += shown;
            if (layout.firstShown() >= 3) EXPECT_LT(layout.firstActive(), layout.firstShown());
            EXPECT_GT(layout.lastActive(), layout.lastShown());
        }
        EXPECT_GT(bandMoves, 100);
        EXPECT_GT(shownMoves, 100);
    }
}

TEST(VariantsGridLayout, MeasuredHeightsFollowTheListsMovesRemovalsAndInsertions) {
    VariantListModel model;
    grid_append(model, 6);
    VariantsGridLayout layout;
    grid_lay_out(layout, model, 1000);  // rows {0,1,2} {3,4,5}
    for (int i = 0; i < 6; ++i) layout.setCellHeight(i, 100);
    layout.setCellHeight(1, 300);  // a tall card in row 0
    EXPECT_DOUBLE_EQ(layout.rowHeight(0), 300);
    // The tall card moves to the end: its height goes with it.
    model.move(1, 5);
    EXPECT_EQ(model.at(5).id, "v1");
    EXPECT_DOUBLE_EQ(layout.rowHeight(0), 100);
    EXPECT_DOUBLE_EQ(layout.rowHeight(1), 300);
    // And back to the front.
    model.move(5, 0);
    EXPECT_EQ(model.at(0).id, "v1");
    EXPECT_EQ(*model.rowOf("v1"), 0);
    EXPECT_EQ(*model.rowOf("v0"), 1);
    EXPECT_DOUBLE_EQ(layout.rowHeight(0), 300);
    EXPECT_DOUBLE_EQ(layout.rowHeight(1), 100);
    // A card that goes takes its height; a new one stands in at the list's first measured.
    model.removeAll("v1");
    EXPECT_DOUBLE_EQ(layout.rowHeight(0), 100);
    layout.setCellHeight(0, 120);
    grid_append(model, 2, 10);  // rows {0,2,3} {4,5,10} {11}
    EXPECT_DOUBLE_EQ(layout.rowHeight(2), 120);
    EXPECT_DOUBLE_EQ(layout.rowHeight(1), 100);
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 120 + 12 + 100 + 12 + 120);
    // Heights that are no heights, and rows the list does not have, change nothing.
    const int before = layout.revision();
    layout.setCellHeight(1, std::nan(""));
    layout.setCellHeight(99, 500);
    layout.setCellHeight(-1, 500);
    EXPECT_EQ(layout.revision(), before);
    // Moves out of range change nothing.
    model.move(0, 7);
    model.move(-1, 0);
    EXPECT_EQ(model.at(0).id, "v0");
}
