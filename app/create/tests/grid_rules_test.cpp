// The versions grid's columns as a table on the plain rule.
#include <gtest/gtest.h>

#include <cmath>

#include "velkor/create/grid_rules.hpp"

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
