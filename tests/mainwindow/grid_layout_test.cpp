/*
 * Checks the arithmetic that splits an area into panes: the pages needed for a number of channels,
 * the cell of each pane in the ordinary layouts, and the counts and cells of the fisheye
 * arrangements. Tables pin down exact places for chosen sizes, and a separate test counts the
 * pixels covered by each ordinary layout to rule out overlap. Cells have whole pixel sizes, and in
 * the ordinary layouts what does not divide evenly becomes margin, half of it, rounded down,
 * before the first cell.
 */
#include "mainwindow/grid_layout.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets the test framework print a cell as numbers when a comparison fails. It stands outside the
// unnamed namespace so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const PaneCell& c) {
    return os << "(" << c.x << ", " << c.y << ", " << c.width << ", " << c.height << ")";
}

namespace {

TEST(GridLayout, PanesPerPageAndPageCount) {
    const std::int32_t expected[] = {0, 1, 4, 9, 16, 25, 6, 49, 8, 0};
    for (std::int32_t type = 0; type <= 9; ++type) {
        EXPECT_EQ(panesPerPage(type), expected[type]) << "type " << type;
    }
    EXPECT_EQ(panesPerPage(-1), 0);

    struct Case {
        std::int32_t channels, type, pages;
    };
    // Pages round up: 5 channels on 4 panes need 2. The largest count must not overflow on the
    // way: 2147483647 / 4 rounds up to 536870912, while adding 3 first would not fit in 32 bits. A
    // type without panes gives 0 instead of a division by zero, and a negative count gives 0 as
    // well.
    const Case cases[] = {
        {0, 2, 0}, {1, 2, 1}, {4, 2, 1}, {5, 2, 2}, {16, 4, 1}, {17, 4, 2}, {7, 6, 2},
        {64, 7, 2}, {9, 8, 2}, {8, 8, 1}, {3, 1, 3}, {10, 0, 0}, {10, 9, 0}, {-4, 2, 0},
        {2147483647, 2, 536870912}, {2147483647, 1, 2147483647},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pageCount(c.channels, c.type), c.pages) << c.channels << " channels, type " << c.type;
    }
}

struct CellCase {
    std::int32_t type, index, width, height;
    PaneCell cell;
};

TEST(GridLayout, CellsOfEveryLayout) {
    const CellCase cases[] = {
        // One pane over the whole area.
        {1, 0, 801, 601, {0, 0, 801, 601}},
        // 2 x 2 in 801 x 601: cells of 400 x 300, the odd pixel as margin after (half of 1 is 0).
        {2, 0, 801, 601, {0, 0, 400, 300}},
        {2, 1, 801, 601, {400, 0, 400, 300}},
        {2, 3, 801, 601, {400, 300, 400, 300}},
        // 3 x 3 in 800 x 600: 266 x 200, margin 2 / 2 = 1 before.
        {3, 0, 800, 600, {1, 0, 266, 200}},
        {3, 4, 800, 600, {267, 200, 266, 200}},
        {3, 8, 800, 600, {533, 400, 266, 200}},
        // 4 x 4 in 803 x 602: 200 x 150, margins 1 and 1.
        {4, 5, 803, 602, {201, 151, 200, 150}},
        {4, 15, 803, 602, {601, 451, 200, 150}},
        // 5 x 5 in 804 x 604: 160 x 120, margins 2 and 2.
        {5, 24, 804, 604, {642, 482, 160, 120}},
        {5, 6, 804, 604, {162, 122, 160, 120}},
        // 7 x 7 in 800 x 600: 114 x 85, margins 1 and 2.
        {7, 0, 800, 600, {1, 2, 114, 85}},
        {7, 48, 800, 600, {685, 512, 114, 85}},
        // Layout 6 in 600 x 300: double pane and five single ones.
        {6, 0, 600, 300, {0, 0, 400, 200}},
        {6, 1, 600, 300, {400, 0, 200, 100}},
        {6, 2, 600, 300, {400, 100, 200, 100}},
        {6, 3, 600, 300, {0, 200, 200, 100}},
        {6, 4, 600, 300, {200, 200, 200, 100}},
        {6, 5, 600, 300, {400, 200, 200, 100}},
        // Layout 6 with remainders: 602 x 305 gives 200 x 101, margins 1 and 1.
        {6, 0, 602, 305, {1, 1, 400, 202}},
        {6, 5, 602, 305, {401, 203, 200, 101}},
        // Layout 8 in 800 x 600: triple pane and seven single ones.
        {8, 0, 800, 600, {0, 0, 600, 450}},
        {8, 1, 800, 600, {600, 0, 200, 150}},
        {8, 2, 800, 600, {600, 150, 200, 150}},
        {8, 3, 800, 600, {600, 300, 200, 150}},
        {8, 4, 800, 600, {0, 450, 200, 150}},
        {8, 7, 800, 600, {600, 450, 200, 150}},
        // Layout 8 with remainders: 803 x 606 gives 200 x 151, margins 1 and 1.
        {8, 0, 803, 606, {1, 1, 600, 453}},
        {8, 6, 803, 606, {401, 454, 200, 151}},
        // An empty area gives empty cells at the origin.
        {2, 3, 0, 0, {0, 0, 0, 0}},
    };
    for (const CellCase& c : cases) {
        EXPECT_EQ(gridCell(c.type, c.index, c.width, c.height), c.cell)
            << "type " << c.type << " pane " << c.index << " in " << c.width << " x " << c.height;
    }
}

TEST(GridLayout, CellsOfAPageTileTheAreaWithoutOverlap) {
    // Every layout covers exactly the area minus its margins: count the pixels each cell covers.
    for (std::int32_t type = 1; type <= kLayoutTypeCount; ++type) {
        const std::int32_t w = 97;
        const std::int32_t h = 61;
        std::int32_t covered[61][97] = {};
        for (std::int32_t i = 0; i < panesPerPage(type); ++i) {
            const PaneCell c = gridCell(type, i, w, h);
            for (std::int32_t y = c.y; y < c.y + c.height; ++y) {
                for (std::int32_t x = c.x; x < c.x + c.width; ++x) {
                    // Checked before the count below, which would otherwise write outside the
                    // array.
                    ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << "type " << type << " pane " << i;
                    ++covered[y][x];
                }
            }
        }
        // Layouts 6 and 8 lie on rasters of 3 and 4, their large first pane taking 2 x 2 and 3 x 3
        // raster cells. For type 6 the covered area is 96 x 60 = 5760 pixels of the 97 x 61.
        const std::int32_t raster = type == 6 ? 3 : type == 8 ? 4 : type;
        const std::int32_t expected = (w / raster) * raster * ((h / raster) * raster);
        std::int32_t total = 0;
        for (auto& row : covered) {
            for (std::int32_t n : row) {
                ASSERT_LE(n, 1) << "type " << type;
                total += n;
            }
        }
        EXPECT_EQ(total, expected) << "type " << type;
    }
}

TEST(FisheyeLayout, PaneCountsAndCells) {
    const std::int32_t counts[] = {1, 1, 1, 1, 3, 4, 4, 4, 9, 9, 9, 1};
    for (std::int32_t m = 0; m <= 11; ++m) {
        EXPECT_EQ(fecPaneCount(m), counts[m]) << "arrangement " << m;
    }
    EXPECT_EQ(fecPaneCount(12), 1);
    // True for 2, 7 and 10 but not for 8, although the role table gives arrangement 8 a source
    // pane too, so the answer does not tell whether fecRolesOf names one.
    EXPECT_TRUE(fecArrangementHasSourcePane(2));
    EXPECT_TRUE(fecArrangementHasSourcePane(7));
    EXPECT_TRUE(fecArrangementHasSourcePane(10));
    EXPECT_FALSE(fecArrangementHasSourcePane(8));

    // The first number is a count of views here, not a layout type. Two views are stacked; three
    // put one on top and two below. Past the last pane the results differ: index 5 of two views
    // gets the last cell, while index 4 of four views starts a third row at y = 2 x 300 = 600. A
    // count of 5 gives the whole area.
    const CellCase cases[] = {
        {2, 0, 801, 601, {0, 0, 801, 300}},
        {2, 1, 801, 601, {0, 300, 801, 300}},
        {2, 5, 801, 601, {0, 300, 801, 300}},
        {3, 0, 801, 601, {0, 0, 801, 300}},
        {3, 1, 801, 601, {0, 300, 400, 300}},
        {3, 2, 801, 601, {400, 300, 400, 300}},
        {4, 3, 801, 601, {400, 300, 400, 300}},
        {4, 4, 801, 601, {0, 600, 400, 300}},
        {9, 0, 800, 600, {1, 0, 266, 200}},
        {9, 8, 800, 600, {533, 400, 266, 200}},
        {1, 0, 801, 601, {0, 0, 801, 601}},
        {5, 3, 801, 601, {0, 0, 801, 601}},
    };
    for (const CellCase& c : cases) {
        EXPECT_EQ(fecCell(c.type, c.index, c.width, c.height), c.cell)
            << "views " << c.type << " pane " << c.index;
    }
}

}  // namespace
