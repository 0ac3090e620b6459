/*
 * Drives the main window's selection and enlargement of panes and checks what the page is told
 * about them. Tests post pane events, inject mouse and key input or call the window directly, then
 * compare the stored indexes, the state of the panes, their rectangles and the events collected in
 * receiver.heard. That list is cleared after createMain where events are counted, since creating
 * the window may already report some. At most one pane is enlarged at a time, and GetSoloWnd names
 * it or gives -1. Where a size changes, pending messages are pumped before the grid is read.
 */
#include "mainwindow/main_window.h"

#include "config/last_error.h"
#include "mainwindow/state_documents.h"
#include "mainwindow_test_support.h"
#include "platform/input.h"
#include "platform/message_loop.h"
#include "platform/monitor.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using mwtest::MainWindowTest;

// A rectangle holds left, top, right and bottom edges, not a width and height. Full-screen windows
// are expected to match this one exactly.
constexpr plat::Rect kMonitor{0, 0, 1920, 1080};

// Gives 0 to count - 1, which are the visible panes of a grid with count cells: 4 gives {0, 1, 2,
// 3} for a 2 x 2 grid.
std::vector<std::int32_t> firstPanes(std::int32_t count) {
    std::vector<std::int32_t> panes(count);
    std::iota(panes.begin(), panes.end(), 0);
    return panes;
}

// In screen coordinates, so that it can be compared with kMonitor even when the window has no
// parent; paneRect is compared with places in the grid instead.
plat::Rect screenRect(plat::HWND window) {
    plat::Rect rect;
    plat::getWindowRect(window, &rect);
    return rect;
}

// Asks every pane, hidden ones included, so a pane that wrongly stayed selected shows up as an
// extra entry.
std::vector<std::int32_t> selectedPanes(CMainWindow& mainWindow) {
    std::vector<std::int32_t> selected;
    for (std::int32_t i = 0; i < kPaneCount; ++i) {
        if (mainWindow.GetPlayWindow(i)->IsSelected()) {
            selected.push_back(i);
        }
    }
    return selected;
}

TEST_F(MainWindowTest, SelectionMovesAndReportsOncePerValidPane) {
    createMain(400, 300, 2);
    receiver.heard.clear();

    postPaneEvent(SUBWND_SELECT, 3);
    EXPECT_EQ(mainWindow.GetSelectWnd(), 3);
    // The stored index and the flags in the panes are checked apart because they can differ: after
    // the bad index 70 below, the index is 70 while no pane is selected.
    EXPECT_EQ(selectedPanes(mainWindow), std::vector<std::int32_t>{3});
    ASSERT_EQ(receiver.heard.size(), 1u);
    EXPECT_EQ(receiver.heard[0], textEvent(EventKind::SelectInfo, mwtest::idleSelectInfo(3)));

    // An index outside the grid: the old pane is unselected, nothing is selected or reported, the
    // selection holds the bad index until the next one.
    SetPluginLastError(0);
    mainWindow.SelectWnd(70);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(mainWindow.GetSelectWnd(), 70);
    EXPECT_TRUE(selectedPanes(mainWindow).empty());
    EXPECT_EQ(receiver.heard.size(), 1u);

    // The next selection works; unselecting "70" sets last error 5 on the way.
    SetPluginLastError(0);
    postPaneEvent(SUBWND_SELECT, 1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(selectedPanes(mainWindow), std::vector<std::int32_t>{1});
    ASSERT_EQ(receiver.heard.size(), 2u);
    EXPECT_EQ(receiver.heard[1].text, mwtest::idleSelectInfo(1));

    // A hidden pane (index 10 in a 2 x 2 grid) can still be selected by index: the page may address
    // any pane, and nothing breaks.
    postPaneEvent(SUBWND_SELECT, 10);
    EXPECT_EQ(mainWindow.GetSelectWnd(), 10);
    EXPECT_FALSE(paneVisible(10));
}

// With a 1 x 1 grid only pane 0 is visible. Real input is injected here instead of a pane event,
// so the search for the window under the pointer is part of the test.
TEST_F(MainWindowTest, ClicksOnHiddenPanesNeverReachThem) {
    createMain(400, 300, 1);
    receiver.heard.clear();
    // Pane 1 is hidden under pane 0's area: the click goes to the visible pane, which selects
    // itself again; the hidden one stays unselected.
    ASSERT_TRUE(plat::injectMouseDown(plat::MouseButton::Left, {5, 5}));
    ASSERT_TRUE(plat::injectMouseUp(plat::MouseButton::Left, {5, 5}));
    // Handling a message can post another, so the loop is pumped until a pass finds nothing left.
    while (plat::pumpPending() > 0) {
    }
    EXPECT_EQ(plat::windowFromPoint({5, 5}), mainWindow.GetPlayWindow(0)->GetHwnd());
    EXPECT_EQ(mainWindow.GetSelectWnd(), 0);
    EXPECT_FALSE(mainWindow.GetPlayWindow(1)->IsSelected());
    // Exactly one report, although pane 0 was selected already: selecting the same pane again is
    // reported too.
    EXPECT_EQ(receiver.heard, std::vector<mwtest::Heard>{textEvent(EventKind::SelectInfo, mwtest::idleSelectInfo(0))});
}

// The same event does both steps. The first one takes the pane out of the main window, so that it
// can cover the monitor, and hides the others; the second puts it back under its parent and into
// its old cell.
TEST_F(MainWindowTest, DoubleClickEnlargesToFullScreenAndBack) {
    createMain(400, 300, 2);
    const plat::Rect cell = paneRect(1);
    CPlayWindow* pane = mainWindow.GetPlayWindow(1);

    postPaneEvent(SUBWND_DOUBLE_CLICK, 1);
    EXPECT_TRUE(pane->IsFullScreen());
    EXPECT_EQ(plat::getParent(pane->GetHwnd()), nullptr);
    EXPECT_EQ(screenRect(pane->GetHwnd()), kMonitor);
    EXPECT_EQ(visiblePanes(), std::vector<std::int32_t>{1});
    EXPECT_EQ(mainWindow.GetSoloWnd(), 1);

    postPaneEvent(SUBWND_DOUBLE_CLICK, 1);
    EXPECT_FALSE(pane->IsFullScreen());
    EXPECT_EQ(plat::getParent(pane->GetHwnd()), mainWindow.GetHwnd());
    EXPECT_EQ(paneRect(1), cell);
    EXPECT_EQ(visiblePanes(), firstPanes(4));
    EXPECT_EQ(mainWindow.GetSoloWnd(), -1);
}

// Checks that a new layout leaves the enlarged pane alone but still places the hidden ones, so
// that they are right when they come back.
TEST_F(MainWindowTest, AResizeWhileAPaneIsFullScreenKeepsItThereUntilRestored) {
    createMain(400, 300, 2);
    CPlayWindow* pane = mainWindow.GetPlayWindow(1);
    postPaneEvent(SUBWND_DOUBLE_CLICK, 1);
    ASSERT_TRUE(pane->IsFullScreen());

    mainWindow.MoveWindow(0, 0, 200, 100, 1);
    plat::pumpPending();
    EXPECT_EQ(screenRect(pane->GetHwnd()), kMonitor);
    EXPECT_EQ(visiblePanes(), std::vector<std::int32_t>{1});
    // The 200 x 100 window has cells of 100 x 50, and pane 3 is in the second column and second
    // row.
    EXPECT_EQ(paneRect(3), (plat::Rect{100, 50, 200, 100}));

    // Restored, the pane takes its cell of the new size.
    postPaneEvent(SUBWND_DOUBLE_CLICK, 1);
    EXPECT_FALSE(pane->IsFullScreen());
    EXPECT_EQ(paneRect(1), (plat::Rect{100, 0, 200, 50}));
    EXPECT_EQ(visiblePanes(), firstPanes(4));
}

// Goes through two nested states: the main window in full screen and, within it, one pane filling
// it. Each Esc leaves only the innermost state.
TEST_F(MainWindowTest, EscapeRestoresTheEnlargedPaneFirstThenTheMainWindow) {
    createMain(400, 300, 2);
    const plat::Rect mainBefore = screenRect(mainWindow.GetHwnd());

    ASSERT_EQ(mainWindow.FullScreenDisplay(1), 0);
    // Entering full screen a second time is refused and changes nothing, so a single exit is
    // enough later.
    EXPECT_EQ(mainWindow.FullScreenDisplay(1), -1);
    plat::pumpPending();
    EXPECT_EQ(screenRect(mainWindow.GetHwnd()), kMonitor);
    // The grid follows the new size.
    EXPECT_EQ(paneRect(3), (plat::Rect{960, 540, 1920, 1080}));

    // In a full-screen main window a double click makes the pane fill it.
    postPaneEvent(SUBWND_DOUBLE_CLICK, 2);
    CPlayWindow* pane = mainWindow.GetPlayWindow(2);
    // Unlike the enlargement from a normal main window, the pane stays a child here; its rectangle
    // is the whole 1920 x 1080 client area.
    EXPECT_TRUE(pane->IsFillParent());
    EXPECT_EQ(paneRect(2), (plat::Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(visiblePanes(), std::vector<std::int32_t>{2});

    // 27 is the code of the Esc key, reported by the pane to the main window.
    postPaneEvent(SUBWND_KEY, 27);
    EXPECT_FALSE(pane->IsFillParent());
    // Back in the first column of the second row, with cells of 960 x 540.
    EXPECT_EQ(paneRect(2), (plat::Rect{0, 540, 960, 1080}));
    EXPECT_EQ(visiblePanes(), firstPanes(4));
    EXPECT_TRUE(mainWindow.IsFullScreen());

    // Other keys do nothing; Esc again leaves the main window's full screen.
    postPaneEvent(SUBWND_KEY, 13);
    EXPECT_TRUE(mainWindow.IsFullScreen());
    postPaneEvent(SUBWND_KEY, 27);
    EXPECT_FALSE(mainWindow.IsFullScreen());
    EXPECT_EQ(plat::getParent(mainWindow.GetHwnd()), host);
    EXPECT_EQ(screenRect(mainWindow.GetHwnd()), mainBefore);
    plat::pumpPending();
    // The grid has shrunk with the window: 400 x 300 gives cells of 200 x 150 again.
    EXPECT_EQ(paneRect(3), (plat::Rect{200, 150, 400, 300}));

    // Leaving full screen always reports success, even when not in it.
    EXPECT_EQ(mainWindow.FullScreenDisplay(0), 0);
    EXPECT_EQ(screenRect(mainWindow.GetHwnd()), mainBefore);
}

TEST_F(MainWindowTest, EscapeKeyOnTheFullScreenMainWindow) {
    createMain(400, 300, 2);
    ASSERT_EQ(mainWindow.FullScreenDisplay(1), 0);
    // Injected keys go to the window with the focus, so the main window must have taken it on
    // entering full screen for Esc to arrive.
    EXPECT_EQ(plat::getFocus(), mainWindow.GetHwnd());
    ASSERT_TRUE(plat::injectKeyDown(plat::VK_ESCAPE));
    plat::pumpPending();
    EXPECT_FALSE(mainWindow.IsFullScreen());
    EXPECT_EQ(plat::getParent(mainWindow.GetHwnd()), host);
}

TEST_F(MainWindowTest, EscapeDoesNothingWithoutAnEnlargedPaneOrFullScreen) {
    createMain(400, 300, 2);
    receiver.heard.clear();
    const plat::Rect before = screenRect(mainWindow.GetHwnd());
    SetPluginLastError(0);
    postPaneEvent(SUBWND_KEY, 27);
    // The key is tried on both ways in, the event from a pane and the main window's own handler.
    // Neither counts as an error, so last error stays 0.
    mainWindow.OnKeyDown(27, 1, 0);
    EXPECT_EQ(screenRect(mainWindow.GetHwnd()), before);
    EXPECT_EQ(visiblePanes(), firstPanes(4));
    EXPECT_TRUE(receiver.heard.empty());
    EXPECT_EQ(GetPluginLastError(), 0);
}

// The only pane already fills the main window in this layout, so there is nothing to enlarge and
// no solo pane is recorded.
TEST_F(MainWindowTest, DoubleClickInLayoutOneOfAFullScreenMainWindowDoesNothing) {
    createMain(400, 300, 1);
    ASSERT_EQ(mainWindow.FullScreenDisplay(1), 0);
    plat::pumpPending();
    postPaneEvent(SUBWND_DOUBLE_CLICK, 0);
    EXPECT_FALSE(mainWindow.GetPlayWindow(0)->IsFillParent());
    EXPECT_FALSE(mainWindow.GetPlayWindow(0)->IsFullScreen());
    EXPECT_EQ(mainWindow.GetSoloWnd(), -1);
}

TEST_F(MainWindowTest, WithoutMonitorInformationAFullScreenPaneStillCountsAsEnlarged) {
    createMain(400, 300, 2);
    // Succeeds while a monitor is known, which ties the -1 further down to the empty monitor list.
    EXPECT_EQ(mainWindow.FullScreenDisplay(1), 0);
    mainWindow.FullScreenDisplay(0);
    plat::setMonitors({});
    EXPECT_EQ(mainWindow.FullScreenDisplay(1), -1);
    postPaneEvent(SUBWND_DOUBLE_CLICK, 3);
    // The pane is recorded as solo and the others are hidden even though no monitor size could be
    // had, so a later restore has something to undo.
    EXPECT_EQ(mainWindow.GetSoloWnd(), 3);
    EXPECT_EQ(visiblePanes(), std::vector<std::int32_t>{3});
}

// These events hide and show the other panes without a double click. Pane 4 is the middle one of
// nine.
TEST_F(MainWindowTest, SoloEventsHideAndShowThePagesPanes) {
    createMain(400, 300, 3);
    postPaneEvent(SUBWND_SOLO_SHOW, 4);
    EXPECT_EQ(visiblePanes(), std::vector<std::int32_t>{4});
    EXPECT_EQ(mainWindow.GetSoloWnd(), 4);
    postPaneEvent(SUBWND_SOLO_END, 4);
    EXPECT_EQ(visiblePanes(), firstPanes(9));
    EXPECT_EQ(mainWindow.GetSoloWnd(), -1);
}

TEST_F(MainWindowTest, ZeroChannelDoubleClicksToggleTheEnlargement) {
    createMain(400, 300, 2);
    CPlayWindow* pane = mainWindow.GetPlayWindow(0);
    // The pane shows the zero channel and is not enlarged yet. The click position is set directly
    // and appears unchanged in the report.
    pane->SetZeroChan(true, false);
    pane->SetZeroClick({250, 750});
    receiver.heard.clear();

    // First double click: the page is told which part was clicked; the pane does not move.
    postPaneEvent(SUBWND_DOUBLE_CLICK, 0);
    EXPECT_TRUE(pane->IsZeroEnlarge());
    EXPECT_FALSE(pane->IsFullScreen());
    ASSERT_EQ(receiver.heard.size(), 1u);
    EXPECT_EQ(receiver.heard[0], textEvent(EventKind::ZeroChanInfo, buildZeroChanInfo(true, 250, 750)));

    // Second: the already enlarged composite goes full screen.
    pane->SetZeroClick({-1, -1});
    // Being enlarged already, the pane goes to full screen and sends no second report, so the
    // number of events stays at 1.
    postPaneEvent(SUBWND_DOUBLE_CLICK, 0);
    EXPECT_TRUE(pane->IsFullScreen());
    EXPECT_EQ(visiblePanes(), std::vector<std::int32_t>{0});
    EXPECT_EQ(receiver.heard.size(), 1u);

    // Third: back into the grid, and the page hears the end of the enlargement.
    postPaneEvent(SUBWND_DOUBLE_CLICK, 0);
    EXPECT_FALSE(pane->IsFullScreen());
    EXPECT_FALSE(pane->IsZeroEnlarge());
    EXPECT_EQ(visiblePanes(), firstPanes(4));
    ASSERT_EQ(receiver.heard.size(), 2u);
    EXPECT_EQ(receiver.heard[1], textEvent(EventKind::ZeroChanInfo, buildZeroChanInfo(false, -1, -1)));
}

TEST_F(MainWindowTest, ZeroChannelRestoreEventEndsTheEnlargement) {
    createMain(400, 300, 2);
    CPlayWindow* pane = mainWindow.GetPlayWindow(1);
    // Starts out enlarged, which is why a single double click leads to full screen here.
    pane->SetZeroChan(true, true);
    postPaneEvent(SUBWND_DOUBLE_CLICK, 1);  // full screen
    ASSERT_TRUE(pane->IsFullScreen());
    receiver.heard.clear();

    // One event undoes both full screen and enlargement, and the page gets one report for the two.
    postPaneEvent(SUBWND_ZERO_RESTORE, 1);
    EXPECT_FALSE(pane->IsFullScreen());
    EXPECT_FALSE(pane->IsZeroEnlarge());
    EXPECT_EQ(visiblePanes(), firstPanes(4));
    ASSERT_EQ(receiver.heard.size(), 1u);
    EXPECT_EQ(receiver.heard[0].kind, EventKind::ZeroChanInfo);

    // Not enlarged any more, or not a zero-channel pane: nothing.
    postPaneEvent(SUBWND_ZERO_RESTORE, 1);
    postPaneEvent(SUBWND_ZERO_RESTORE, 2);
    EXPECT_EQ(receiver.heard.size(), 1u);
}

TEST_F(MainWindowTest, BadPaneIndexesAreRefusedWithLastErrorFive) {
    createMain(400, 300, 2);
    receiver.heard.clear();
    // Six codes with three indexes make 18 posted events. 64 is the first index past the last
    // pane, 63.
    const std::int32_t codes[] = {SUBWND_SOLO_SHOW, SUBWND_SOLO_END, SUBWND_DOUBLE_CLICK, SUBWND_ZERO_RESTORE,
                                  SUBWND_RECORD_DISK_FULL, SUBWND_IVS_RULE_HIT};
    for (std::int32_t code : codes) {
        for (std::int32_t index : {64, -1, 1000000}) {
            SetPluginLastError(0);
            postPaneEvent(code, index);
            EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT) << "code " << code << " index " << index;
        }
    }
    EXPECT_EQ(visiblePanes(), firstPanes(4));
    EXPECT_EQ(mainWindow.GetSoloWnd(), -1);
    EXPECT_TRUE(receiver.heard.empty());

    // The methods are also called directly, since they must check the index themselves and not
    // rely on the event handler.
    for (std::int32_t index : {64, -1}) {
        SetPluginLastError(0);
        mainWindow.ReportSelectWnd(index);
        mainWindow.ReportZeroChan(index);
        mainWindow.EnlargeSolo(index, SoloKind::FullScreen);
        mainWindow.RestoreSolo(index);
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    }
    EXPECT_TRUE(receiver.heard.empty());
    EXPECT_EQ(visiblePanes(), firstPanes(4));
}

TEST_F(MainWindowTest, PaneSettingsReachAllPanes) {
    createMain(400, 300, 2);
    EXPECT_EQ(mainWindow.SetPlayMode(4), 0);
    EXPECT_EQ(mainWindow.SetNeedBorder(0), 0);
    EXPECT_EQ(mainWindow.SetCanFullScreen(1), 0);
    // All panes are asked, although only four are visible: hidden ones take the settings too and
    // have them when the layout grows.
    for (std::int32_t i = 0; i < kPaneCount; ++i) {
        CPlayWindow* pane = mainWindow.GetPlayWindow(i);
        EXPECT_EQ(pane->GetPlayMode(), 4);
        EXPECT_FALSE(pane->GetNeedBorder());
        EXPECT_TRUE(pane->GetCanFullScreen());
    }
    // Only 0 and 1 are tried with success; 2 and -1 are refused, and the 1 set before stays in
    // force.
    EXPECT_EQ(mainWindow.SetCanFullScreen(2), -1);
    EXPECT_EQ(mainWindow.SetCanFullScreen(-1), -1);
    EXPECT_TRUE(mainWindow.GetPlayWindow(63)->GetCanFullScreen());
    // The border setting is more lenient: 7 counts as true.
    mainWindow.SetNeedBorder(7);
    EXPECT_TRUE(mainWindow.GetPlayWindow(63)->GetNeedBorder());
}

}  // namespace
