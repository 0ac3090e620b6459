// The conversions between video pixels and region units: the picture's y runs downwards, the
// regions' upwards; grid corners snap to the nearer grid line; sizes of 0 and extreme values give
// defined results instead of divisions by zero or overflows.
#include "region/region_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using region::RegionSpace;

// Checks the conversions with fixed numbers: a table takes pixels to region units, the next test
// takes boxes back to pixels, and the last one covers the narrowing to 32 bits that keeps extreme
// values defined. A pointer position and a rubber band corner go through different functions, so
// each table row says which one it uses.
TEST(RegionGeometry, PointsAndCornersMapBetweenPixelsAndRegionUnits) {
    const RegionSpace pal{704, 576, REGION_TYPE_FREE};
    // The order of the sizes depends on the type: a grid gives rows and then columns, a free space
    // gives the x range and then the y range.
    const RegionSpace grid{18, 22, REGION_TYPE_GRID};
    const struct Case {
        const char* name;
        RegionSpace space;
        bool corner;  // a rubber band corner, else a pointer position
        plat::Point pixel;
        std::int32_t width, height;
        plat::Point expected;
    } cases[] = {
        {"the top edge is the highest line", pal, false, {0, 0}, 704, 576, {0, 576}},
        {"half size doubles", pal, false, {100, 100}, 352, 288, {200, 376}},
        {"truncated toward zero", pal, false, {1, 1}, 300, 300, {2, 575}},
        {"corner at the bottom right", pal, true, {704, 576}, 704, 576, {704, 0}},
        {"grid corner snaps down", grid, true, {10, 10}, 704, 576, {0, 18}},
        {"grid corner snaps up", grid, true, {100, 40}, 704, 576, {3, 17}},
        {"grid corner halfway stays on the lower line", grid, true, {16, 560}, 704, 576, {0, 0}},
        {"a frame of no size", pal, false, {5, 5}, 0, 576, {0, 0}},
        {"a grid without rows", RegionSpace{0, 22, REGION_TYPE_GRID}, true, {5, 5}, 704, 576, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const plat::Point got = c.corner ? region::CornerToRegion(c.space, c.pixel, c.width, c.height)
                                         : region::PointerToRegion(c.space, c.pixel, c.width, c.height);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
    }
}

TEST(RegionGeometry, BoxesBecomePixelsAndGridBoxesStayInsideTheFrame) {
    plat::Rect box;
    ASSERT_TRUE(region::RegionBoxToPixels({704, 576, REGION_TYPE_FREE}, {100, 100, 300, 100, 300, 300, 100, 300}, 352,
                                          288, &box));
    // Halved and flipped: the top is (576 - 300) / 2 = 138 and the bottom (576 - 100) / 2 = 238.
    EXPECT_EQ(box, (plat::Rect{50, 138, 150, 238}));
    ASSERT_TRUE(region::RegionBoxToPixels({18, 22, REGION_TYPE_GRID}, {0, 0, 22, 0, 22, 18, 0, 18}, 704, 576, &box));
    // 22 columns of 32 pixels would end at 704, so the grid box is held at the last pixel, 703 by
    // 575.
    EXPECT_EQ(box, (plat::Rect{0, 0, 703, 575}));
    // A zero size is reported by the return value, so a caller must test it before using the
    // output.
    EXPECT_FALSE(region::RegionBoxToPixels({0, 576, REGION_TYPE_FREE}, {}, 704, 576, &box));
    plat::Point corner;
    EXPECT_FALSE(region::CornerToPixels({704, 0, REGION_TYPE_FREE}, 1, 1, 704, 576, &corner));
}

TEST(RegionGeometry, TruncationSaturates) {
    // Toward zero, not down to -3.
    EXPECT_EQ(region::TruncToInt(-2.9), -2);
    EXPECT_EQ(region::TruncToInt(1e300), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(region::TruncToInt(-1e300), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(region::TruncToInt(std::nan("")), 0);
    EXPECT_EQ(region::Saturate(std::int64_t{1} << 40), std::numeric_limits<std::int32_t>::max());
}

}  // namespace
