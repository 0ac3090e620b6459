/*
 * Exercises how the main window creates its 64 panes and lays them out, through normal layouts and
 * fisheye arrangements. The tests drive one mainWindow object from the MainWindowTest fixture,
 * usually by way of createMain, and then compare pane rectangles, visible pane indexes, the
 * selection and the events collected in receiver.heard. Window changes and events can arrive
 * through the message loop, so several tests pump pending messages before they check. Events
 * gathered during setup stay in receiver.heard until a test clears them.
 */
#include "mainwindow/main_window.h"

#include "config/last_error.h"
#include "mainwindow_test_support.h"
#include "platform/gdi_objects.h"
#include "platform/message_loop.h"
#include "platform/window_class.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using mwtest::MainWindowTest;

// Gives the indexes 0 to count - 1, so firstPanes(4) is {0, 1, 2, 3}. Comparing it with
// visiblePanes() checks two things at once: the wanted panes are shown, and no pane after them is.
std::vector<std::int32_t> firstPanes(std::int32_t count) {
    std::vector<std::int32_t> panes(count);
    std::iota(panes.begin(), panes.end(), 0);
    return panes;
}

TEST_F(MainWindowTest, CreationMakesSixtyFourHiddenPanesAndTheMainBrush) {
    host = plat::createWindow(PLUGIN_WINDOW_CLASS, "control", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 300, 200,
                              nullptr);
    MainWindowColors colors;
    colors.background = 0xFF123456;  // the top byte is not part of the colour
    ASSERT_EQ(mainWindow.Create("", plat::WS_CHILD, 0, 0, 300, 200, host, colors), 1);
    EXPECT_TRUE(mainWindow.IsCreated());
    const std::vector<plat::HWND> children = plat::getChildren(mainWindow.GetHwnd());
    ASSERT_EQ(children.size(), 64u);
    for (std::int32_t i = 0; i < kPaneCount; ++i) {
        CPlayWindow* pane = mainWindow.GetPlayWindow(i);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->GetHwnd(), children[i]);
        EXPECT_EQ(pane->GetWndIndex(), i);
        EXPECT_EQ(pane->GetOwner(), &mainWindow);
        EXPECT_EQ(plat::getWindowStyle(pane->GetHwnd()), plat::WS_CHILD);
        // Before any layout is applied, a pane has this small placeholder rectangle, 11 wide and
        // 12 high, at the origin.
        EXPECT_EQ(paneRect(i), (plat::Rect{0, 0, 11, 12}));
        // The panes have a background of their own; it does not come from the colors passed to
        // Create, which only show up in the class brush checked below.
        EXPECT_EQ(pane->GetBackgroundColor(), 0x343434u);
    }
    EXPECT_EQ(mainWindow.GetPlayWindow(64), nullptr);
    EXPECT_EQ(mainWindow.GetPlayWindow(-1), nullptr);
    plat::HBRUSH brush = plat::getClassBackground(mainWindow.GetHwnd());
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->color(), 0x123456u);
    EXPECT_EQ(mainWindow.GetSelectWnd(), -1);
    EXPECT_EQ(mainWindow.GetWndType(), 1);
}

// Uses a handle that was valid once but whose window is destroyed, so Create has no usable parent.
// The pane objects exist even then: GetPlayWindow(0) returns an object whose window handle is
// null.
TEST_F(MainWindowTest, CreationFailsWithoutItsWindow) {
    const plat::HWND gone = plat::createWindow(PLUGIN_WINDOW_CLASS, "", plat::WS_POPUP, 0, 0, 10, 10, nullptr);
    plat::destroyWindow(gone);
    EXPECT_EQ(mainWindow.Create("", plat::WS_CHILD, 0, 0, 10, 10, gone, MainWindowColors{}), 0);
    EXPECT_FALSE(mainWindow.IsCreated());
    EXPECT_EQ(mainWindow.GetPlayWindow(0)->GetHwnd(), nullptr);
}

TEST_F(MainWindowTest, ArrangeWindowPlacesEveryLayoutAndHidesTheRest) {
    struct Case {
        std::int32_t type;
        std::int32_t width, height;
        std::vector<std::pair<std::int32_t, plat::Rect>> cells;
        std::int32_t shown;
    };
    // Cell sizes come from integer division, and leftover pixels stay unused: 801 by 601 in layout
    // 2 gives cells of 400 by 300. Layout 6 works in thirds with pane 0 covering two of them each
    // way, layout 8 in quarters with pane 0 covering three. Layout 7 is a 7 by 7 grid, so pane 48
    // is its last cell.
    const Case cases[] = {
        {2, 801, 601, {{0, {0, 0, 400, 300}}, {1, {400, 0, 800, 300}}, {3, {400, 300, 800, 600}}}, 4},
        {6, 600, 300, {{0, {0, 0, 400, 200}}, {1, {400, 0, 600, 100}}, {2, {400, 100, 600, 200}},
                       {5, {400, 200, 600, 300}}}, 6},
        {8, 800, 600, {{0, {0, 0, 600, 450}}, {2, {600, 150, 800, 300}}, {7, {600, 450, 800, 600}}}, 8},
        {1, 640, 480, {{0, {0, 0, 640, 480}}}, 1},
        {7, 700, 700, {{48, {600, 600, 700, 700}}}, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.type);
        mainWindow.Destroy();
        createMain(c.width, c.height, c.type);
        EXPECT_EQ(mainWindow.GetWndType(), c.type);
        for (const auto& [index, rect] : c.cells) {
            EXPECT_EQ(paneRect(index), rect) << "pane " << index;
        }
        EXPECT_EQ(visiblePanes(), firstPanes(c.shown));
        EXPECT_EQ(mainWindow.GetSelectWnd(), 0);
        EXPECT_TRUE(mainWindow.GetPlayWindow(0)->IsSelected());
    }
}

// Arranging sends exactly one event, the selection of pane 0. The last error is cleared first, so
// the bad argument code found afterwards was set during createMain, although the window was made
// and arranged.
TEST_F(MainWindowTest, ArrangeRightAfterCreationReportsPaneZeroAndLeavesLastErrorFive) {
    SetPluginLastError(0);
    createMain(400, 300, 2);
    ASSERT_EQ(receiver.heard.size(), 1u);
    EXPECT_EQ(receiver.heard[0], textEvent(EventKind::SelectInfo, mwtest::idleSelectInfo(0)));
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
}

TEST_F(MainWindowTest, InvalidLayoutTypesChangeNothing) {
    createMain(400, 300, 3);
    receiver.heard.clear();
    const plat::Rect before = paneRect(4);
    // Type 9 is refused here even though GetWndType can return 9 after a fisheye arrangement.
    // Pumping inside the loop lets a posted change take effect before the checks.
    for (std::int32_t type : {0, 9, -1, 100}) {
        mainWindow.ArrangeWindow(type);
        plat::pumpPending();
        EXPECT_EQ(mainWindow.GetWndType(), 3) << type;
        EXPECT_EQ(paneRect(4), before) << type;
        EXPECT_EQ(visiblePanes(), firstPanes(9)) << type;
    }
    EXPECT_TRUE(receiver.heard.empty());
}

TEST_F(MainWindowTest, PageCountFollowsChannelsAndLayout) {
    createMain(400, 300, 1);
    struct Case {
        std::int32_t channels, type, pages;
    };
    // Pages are channels divided by panes, rounded up: 17 channels on the 16 panes of layout 4
    // need 2 pages, 16 need 1, and 0 channels give 0 pages.
    const Case cases[] = {{0, 2, 0}, {17, 4, 2}, {16, 4, 1}, {7, 6, 2}, {9, 8, 2}, {33, 1, 33}, {64, 7, 2}};
    for (const Case& c : cases) {
        mainWindow.SetChannelCounts(c.channels, 0);
        // Sets a page other than 0 so that the check below proves ArrangeWindow resets it.
        mainWindow.SetCurPage(3);
        mainWindow.ArrangeWindow(c.type);
        EXPECT_EQ(mainWindow.GetPageCount(), c.pages) << c.channels << " channels, layout " << c.type;
        EXPECT_EQ(mainWindow.GetCurPage(), 0);
    }
}

TEST_F(MainWindowTest, ResizeRelaysTheGridWithoutTouchingTheSelection) {
    createMain(400, 300, 2);
    postPaneEvent(SUBWND_SELECT, 3);
    receiver.heard.clear();
    mainWindow.MoveWindow(0, 0, 200, 101, 1);
    plat::pumpPending();
    // The new size gives cells of 100 by 50, and the odd pixel row at the bottom is left over.
    EXPECT_EQ(paneRect(3), (plat::Rect{100, 50, 200, 100}));
    EXPECT_EQ(mainWindow.GetSelectWnd(), 3);
    EXPECT_TRUE(mainWindow.GetPlayWindow(3)->IsSelected());
    EXPECT_TRUE(receiver.heard.empty());
}

TEST_F(MainWindowTest, FisheyeArrangementsPlaceViewsAndGiveRoles) {
    createMain(801, 601, 2);
    // Fisheye handling is off: nothing happens.
    mainWindow.ArrangeFecWindow(5);
    EXPECT_EQ(mainWindow.GetWndType(), 2);

    // Correction type 0 is a real setting that switches fisheye handling on, not an "off" value.
    mainWindow.SetCorrectionType(0);
    mainWindow.ArrangeFecWindow(5);
    // After a fisheye arrangement the window type equals the number of visible panes, not an
    // ArrangeWindow type: 4 means a 2 by 2 grid here, while ArrangeWindow(4) makes 16 panes.
    EXPECT_EQ(mainWindow.GetWndType(), 4);
    EXPECT_EQ(mainWindow.GetArrangement(), 5);
    EXPECT_EQ(visiblePanes(), firstPanes(4));
    EXPECT_EQ(paneRect(0), (plat::Rect{0, 0, 400, 300}));
    EXPECT_EQ(paneRect(3), (plat::Rect{400, 300, 800, 600}));
    EXPECT_EQ(mainWindow.GetSourcePane(), 1);
    EXPECT_EQ(mainWindow.GetFisheyePane(), 1);
    const CPlayWindow::FisheyeView& source = mainWindow.GetPlayWindow(1)->Fisheye();
    EXPECT_EQ(source.viewType, 3);
    EXPECT_TRUE(source.boxInteractive);
    EXPECT_TRUE(source.boxesVisible);
    const CPlayWindow::FisheyeView& third = mainWindow.GetPlayWindow(3)->Fisheye();
    EXPECT_EQ(third.viewType, 0);
    // Pane 1 is the source, so panes 0, 2 and 3 are the views and pane 3 is the third of them.
    EXPECT_EQ(third.boxId, 3);
    EXPECT_TRUE(third.highlightEnabled);
    EXPECT_EQ(mainWindow.GetPlayWindow(4)->Fisheye().viewType, -1);

    // Arrangement 10 puts its source pane in the cell after the nine views, hidden.
    mainWindow.ArrangeFecWindow(10);
    EXPECT_EQ(mainWindow.GetWndType(), 9);
    EXPECT_EQ(visiblePanes(), firstPanes(9));
    EXPECT_EQ(mainWindow.GetSourcePane(), 9);
    // The source pane is hidden in this arrangement, so no fisheye pane is reported although
    // GetSourcePane still names pane 9.
    EXPECT_EQ(mainWindow.GetFisheyePane(), -1);
    EXPECT_EQ(paneRect(8), (plat::Rect{534, 400, 801, 600}));
    EXPECT_EQ(mainWindow.GetPlayWindow(8)->Fisheye().boxId, 9);
    EXPECT_FALSE(mainWindow.GetPlayWindow(8)->Fisheye().highlightEnabled);
    // Pane 1 was the source in arrangement 5; a new arrangement must replace its old role.
    EXPECT_EQ(mainWindow.GetPlayWindow(1)->Fisheye().viewType, 0);

    // Out of range: ignored.
    mainWindow.ArrangeFecWindow(12);
    mainWindow.ArrangeFecWindow(-1);
    EXPECT_EQ(mainWindow.GetArrangement(), 10);

    // A resize keeps the fisheye cells.
    mainWindow.MoveWindow(0, 0, 300, 300, 1);
    plat::pumpPending();
    // Pane 4 is the centre of a 3 by 3 grid with cells of 100 by 100, so the nine-view arrangement
    // is still in force.
    EXPECT_EQ(paneRect(4), (plat::Rect{100, 100, 200, 200}));
}

}  // namespace
