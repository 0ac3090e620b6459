#include "pane/video_layout.h"

#include "pane_test_support.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Case {
    std::int32_t width, height, playMode;
    PaneSizeMode sizeMode;
    std::int32_t aspect;
    plat::Rect rect;
};

TEST(VideoLayout, InsetAndAspectByModeAndSize) {
    const Case cases[] = {
        // 4:3 in a wide pane: centred horizontally, 598 x 448 at (101, 1).
        {800, 450, 0, PaneSizeMode::InGrid, 1, {101, 1, 699, 449}},
        // 4:3 in a tall pane: centred vertically, 398 x 298 at (1, 151).
        {400, 600, 0, PaneSizeMode::InGrid, 1, {1, 151, 399, 449}},
        // 16:9 in a 4:3 pane: p = 800 / (16/9) = 450, y = 1 + 75.
        {800, 600, 7, PaneSizeMode::InGrid, 2, {1, 76, 799, 524}},
        // Exactly the picture's aspect: W <= H * a holds, the whole height.
        {800, 600, 0, PaneSizeMode::InGrid, 1, {1, 1, 799, 599}},
        // No aspect: inset only.
        {800, 450, 0, PaneSizeMode::InGrid, 0, {1, 1, 799, 449}},
        {800, 450, 0, PaneSizeMode::InGrid, 3, {1, 1, 799, 449}},
        {800, 450, 0, PaneSizeMode::InGrid, 9, {1, 1, 799, 449}},
        // Editing play modes and enlarged panes use the whole area, whatever the aspect says.
        {800, 450, 1, PaneSizeMode::InGrid, 1, {0, 0, 800, 450}},
        {400, 600, 6, PaneSizeMode::InGrid, 2, {0, 0, 400, 600}},
        {800, 450, 0, PaneSizeMode::Enlarged, 1, {0, 0, 800, 450}},
        {400, 600, 7, PaneSizeMode::Enlarged, 2, {0, 0, 400, 600}},
        // A 1 x 1 pane leaves an empty (inverted) rectangle, as the arithmetic gives.
        {1, 1, 0, PaneSizeMode::InGrid, 0, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(videoRect(c.width, c.height, c.playMode, c.sizeMode, c.aspect, 1), c.rect)
            << c.width << " x " << c.height << " mode " << c.playMode << " aspect " << c.aspect;
    }
}

}  // namespace
