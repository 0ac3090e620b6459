#include "mainwindow/main_window.h"

#include "mainwindow_test_support.h"
#include "platform/compose.h"
#include "platform/message_loop.h"

#include <gtest/gtest.h>

namespace {

using mwtest::MainWindowTest;

plat::COLORREF at(const plat::Surface& picture, std::int32_t x, std::int32_t y) {
    return plat::colorrefFromPixel(picture.at(x, y));
}

// A 2 x 2 grid of 81 x 61: cells of 40 x 30 with a one-pixel margin right and below in the main
// background; pane 0 selected.
TEST_F(MainWindowTest, TwoByTwoGridPicture) {
    createMain(81, 61, 2);
    auto picture = plat::composeWindowTree(host);
    ASSERT_NE(picture, nullptr);

    const MainWindowColors colors;
    // Pane 0's border in the selected colour, its corners included.
    EXPECT_EQ(at(*picture, 0, 0), colors.paneBorderSelect);
    EXPECT_EQ(at(*picture, 39, 29), colors.paneBorderSelect);
    EXPECT_EQ(at(*picture, 20, 29), colors.paneBorderSelect);
    // Pane 1's border in the normal colour, the inside in the pane background.
    EXPECT_EQ(at(*picture, 40, 0), colors.paneBorder);
    EXPECT_EQ(at(*picture, 79, 29), colors.paneBorder);
    EXPECT_EQ(at(*picture, 60, 15), colors.paneBackground);
    EXPECT_EQ(at(*picture, 1, 1), colors.paneBackground);
    // The margin shows the main window's background.
    EXPECT_EQ(at(*picture, 80, 10), colors.background);
    EXPECT_EQ(at(*picture, 10, 60), colors.background);

    EXPECT_TRUE(mwtest::matchesGolden(*picture, "grid_2x2"));

    // Selecting pane 3 moves the highlight at once.
    postPaneEvent(SUBWND_SELECT, 3);
    picture = plat::composeWindowTree(host);
    EXPECT_EQ(at(*picture, 0, 0), colors.paneBorder);
    EXPECT_EQ(at(*picture, 40, 30), colors.paneBorderSelect);
    EXPECT_EQ(at(*picture, 79, 59), colors.paneBorderSelect);
}

}  // namespace
