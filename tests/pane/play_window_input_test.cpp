// The pane's mouse and keyboard: what it posts to its owner, capture and focus, the double-click
// rules with the zero-channel click point, the cursors, and which editor gets the mouse by play
// mode and IVS sub-mode. Mouse input is injected at screen points (the owner and the pane sit at
// the screen's origin) and runs through the window system.

#include "pane/subwnd_event.h"
#include "platform/input.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/window_tree.h"
#include "stream_test_support.h"

#include <string>
#include <utility>
#include <vector>

using panetest::StreamPaneTest;

namespace {

using Events = std::vector<std::pair<std::int32_t, std::int64_t>>;
using Log = std::vector<std::string>;

class PaneInputTest : public StreamPaneTest {
protected:
    // Play mode and IVS sub-mode, with the video window placed again for the mode (the editing
    // modes use the whole pane, 400 x 300; modes 0 and 7 keep the one-pixel inset).
    void setMode(std::int32_t mode, std::int32_t snapMode = -1) {
        // Long enough that the next click is not taken for the second of a double click.
        plat::pumpFor(plat::doubleClickTimeMs + 1);
        pane.SetPlayMode(mode);
        pane.SetSnapDrawMode(snapMode);
        pane.LayoutVideo(400, 300);
        editors.takeLog();
    }
    // Each press is handled at once, so that the capture and the focus it takes are in place for
    // what follows.
    void down(plat::Point p) {
        plat::injectMouseDown(plat::MouseButton::Left, p);
        plat::pumpPending();
    }
    void up(plat::Point p) { plat::injectMouseUp(plat::MouseButton::Left, p); }
    void move(plat::Point p) { plat::injectMouseMove(p); }
    void startStream() { ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0); }
};

TEST_F(PaneInputTest, ClickInNormalModeSelectsFocusesAndCaptures) {
    down({100, 100});
    EXPECT_EQ(takeEvents(), (Events{{SUBWND_SELECT, 3}}));
    EXPECT_EQ(plat::getFocus(), pane.GetHwnd());
    EXPECT_EQ(plat::getCapture(), pane.GetHwnd());
    EXPECT_TRUE(pane.IsMouseDown());
    up({500, 400});  // released outside: still the pane's
    takeEvents();
    EXPECT_EQ(plat::getCapture(), nullptr);
    EXPECT_FALSE(pane.IsMouseDown());
}

TEST_F(PaneInputTest, ClickOnTheBorderSelectsWithoutCapture) {
    down({0, 0});  // the inset around the video window
    EXPECT_EQ(takeEvents(), (Events{{SUBWND_SELECT, 3}}));
    EXPECT_EQ(plat::getCapture(), nullptr);
    EXPECT_FALSE(pane.IsMouseDown());
    // Editing modes never post the selection.
    setMode(1);
    down({50, 50});
    EXPECT_EQ(takeEvents(), Events{});
}

TEST_F(PaneInputTest, MouseGoesToTheEditorOfTheMode) {
    struct Case {
        const char* name;
        std::int32_t mode;
        std::int32_t snapMode;
        bool zoom;
        Log log;  // a free move to (50, 60), then down (100, 100), move (150, 120), up (160, 130)
    };
    const Case cases[] = {
        {"normal", 0, -1, false, {}},
        {"zoom", 0, -1, true, {"zoom.down 99 99 398 298", "zoom.move 149 119 398 298", "zoom.up 159 129 398 298"}},
        {"motion", 1, -1, false,
         {"region.move 50 60 400 300", "region.down 100 100 400 300", "region.move 150 120 400 300",
          "region.up 160 130 400 300"}},
        {"privacy", 3, -1, false,
         {"region.move 50 60 400 300", "region.down 100 100 400 300", "region.move 150 120 400 300",
          "region.up 160 130 400 300"}},
        {"text", 4, -1, false,
         {"overlay.down 100 100 400 300", "overlay.move 150 120 400 300", "overlay.up 160 130 400 300"}},
        {"osd", 5, -1, false,
         {"overlay.down 100 100 400 300", "overlay.move 150 120 400 300", "overlay.up 160 130 400 300"}},
        {"fisheye", 7, -1, false,
         {"fisheye.down 99 99 398 298", "fisheye.drag 149 119 398 298", "fisheye.up 159 129 398 298"}},
        {"snap select", 6, 0, false,
         {"rules.hit 100 100 400 300", "rules.drag 150 120 400 300", "rules.enddrag 160 130 400 300"}},
        {"snap rectangle", 6, 1, false,
         {"rules.rect 100 100 400 300", "rules.dragrect 150 120 400 300", "rules.endrect 160 130 400 300"}},
        {"snap polygon", 6, 2, false, {"rules.hover 50 60 400 300", "rules.point 100 100 400 300"}},
        {"snap off", 6, -1, false, {}},
        {"line rectangle", 8, 1, false,
         {"rules.rect 100 100 400 300", "rules.dragrect 150 120 400 300", "rules.endrect 160 130 400 300"}},
        {"line polygon", 8, 2, false, {"rules.point 100 100 400 300"}},
        {"field select", 9, 0, false, {"rules.hit 100 100 400 300", "rules.enddrag 160 130 400 300"}},
        {"field polygon", 9, 2, false, {"rules.hover 50 60 400 300", "rules.point 100 100 400 300"}},
    };
    startStream();
    for (const Case& c : cases) {
        setMode(c.mode, c.snapMode);
        if (c.zoom) {
            ASSERT_EQ(pane.EnableZoom(1), 0);
        }
        move({50, 60});
        down({100, 100});
        move({150, 120});
        up({160, 130});
        takeEvents();
        EXPECT_EQ(editors.takeLog(), c.log) << c.name;
        EXPECT_FALSE(pane.IsMouseDown()) << c.name;
        pane.DisableZoom();
        editors.zoomOn = false;
    }
}

TEST_F(PaneInputTest, DragOutsideThePaneStaysWithTheEditor) {
    setMode(4);
    down({100, 100});
    move({450, 350});  // beyond the owner: the capture keeps it coming
    up({460, 360});
    takeEvents();
    EXPECT_EQ(editors.takeLog(), (Log{"overlay.down 100 100 400 300", "overlay.move 450 350 400 300",
                                      "overlay.up 460 360 400 300"}));
    // The IVS drag and the fisheye drag stay inside the picture; the release counts anywhere.
    setMode(8, 0);
    down({100, 100});
    move({450, 350});
    up({460, 360});
    takeEvents();
    EXPECT_EQ(editors.takeLog(), (Log{"rules.hit 100 100 400 300", "rules.enddrag 460 360 400 300"}));
    setMode(7);
    down({100, 100});
    move({450, 350});
    up({460, 360});
    takeEvents();
    EXPECT_EQ(editors.takeLog(), (Log{"fisheye.down 99 99 398 298", "fisheye.up 459 359 398 298"}));
    EXPECT_EQ(pane.GetDragStart(), (plat::Point{99, 99}));
}

TEST_F(PaneInputTest, RuleHitsSetCursorsAndReportInSnapDraw) {
    setMode(6, 0);
    editors.ruleHit = true;
    down({100, 100});
    EXPECT_EQ(takeEvents(), (Events{{SUBWND_IVS_RULE_HIT, 3}}));
    EXPECT_EQ(plat::getCursor(), plat::Cursor::SizeAll);
    up({100, 100});
    editors.ruleHit = false;
    down({120, 100});
    EXPECT_EQ(takeEvents(), Events{});
    EXPECT_EQ(plat::getCursor(), plat::Cursor::Arrow);
    up({120, 100});
    // A hit in line detection moves the rule but tells nobody.
    setMode(8, 0);
    editors.ruleHit = true;
    down({100, 100});
    EXPECT_EQ(takeEvents(), Events{});
    EXPECT_EQ(plat::getCursor(), plat::Cursor::SizeAll);
    up({100, 100});
    // Hovering over a polygon point shows the hand.
    setMode(9, 2);
    editors.hoverHit = true;
    move({70, 70});
    takeEvents();
    EXPECT_EQ(plat::getCursor(), plat::Cursor::Hand);
}

TEST_F(PaneInputTest, DoubleClickRules) {
    struct Case {
        const char* name;
        std::int32_t mode;
        bool canFullScreen;
        bool regionDrawing;
        bool stream;
        Events events;
        Log log;
    };
    const Case cases[] = {
        {"normal", 0, false, false, true, {{SUBWND_DOUBLE_CLICK, 3}}, {}},
        {"normal without stream", 0, false, false, false, {}, {}},
        {"fisheye", 7, false, false, true, {{SUBWND_DOUBLE_CLICK, 3}}, {}},
        {"privacy mask", 3, false, false, true, {}, {}},
        {"privacy mask, may enlarge", 3, true, false, true, {{SUBWND_DOUBLE_CLICK, 3}}, {}},
        {"motion, drawing", 1, false, true, true, {}, {"region.dblclk"}},
        {"motion, drawing, no stream", 1, false, true, false, {}, {"region.dblclk"}},
        {"motion, drawing, may enlarge", 1, true, true, true, {{SUBWND_DOUBLE_CLICK, 3}}, {}},
        {"tamper, drawing", 2, false, true, true, {}, {}},
        {"snap draw, may enlarge, no stream", 6, true, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        if (c.stream && !pane.HasStream()) {
            startStream();
        } else if (!c.stream) {
            pane.Stop();
        }
        setMode(c.mode);
        pane.SetCanFullScreen(c.canFullScreen ? 1 : 0);
        pane.SetDrawStatus(c.regionDrawing ? 1 : 0);
        editors.takeLog();
        pane.OnLButtonDblClk(0, {100, 100});
        EXPECT_EQ(takeEvents(), c.events) << c.name;
        EXPECT_EQ(editors.takeLog(), c.log) << c.name;
    }
}

TEST_F(PaneInputTest, DoubleClickIsSynthesisedFromTwoClicks) {
    startStream();
    down({100, 100});
    up({100, 100});
    down({101, 101});
    up({101, 101});
    EXPECT_EQ(takeEvents(), (Events{{SUBWND_SELECT, 3}, {SUBWND_DOUBLE_CLICK, 3}}));
}

TEST_F(PaneInputTest, ZeroChannelClickPoint) {
    startStream();
    struct Case {
        const char* name;
        std::int32_t mode;  // 3 with enlarging allowed: the video window covers the pane
        bool enlarged;
        plat::Point point;
        bool posted;
        plat::Point zeroClick;
    };
    const Case cases[] = {
        {"quarter", 3, false, {100, 75}, true, {250, 250}},
        {"enlarged", 3, true, {100, 75}, true, {-1, -1}},
        {"outside the inset picture", 0, false, {0, 0}, false, {-1, -1}},
        {"right and bottom edges count", 0, false, {399, 299}, true, {1000, 1000}},
        {"inset picture", 0, false, {200, 150}, true, {500, 500}},
    };
    for (const Case& c : cases) {
        setMode(c.mode);
        pane.SetCanFullScreen(1);
        pane.SetZeroChan(true, c.enlarged);
        pane.SetZeroClick({7, 7});
        pane.OnLButtonDblClk(0, c.point);
        EXPECT_EQ(takeEvents(), c.posted ? (Events{{SUBWND_DOUBLE_CLICK, 3}}) : Events{}) << c.name;
        EXPECT_EQ(pane.GetZeroClick(), c.zeroClick) << c.name;
    }
}

TEST_F(PaneInputTest, RightButtonEndsZeroChannelEnlargementInNormalModeOnly) {
    pane.OnRButtonUp(0, {10, 10});
    EXPECT_EQ(takeEvents(), Events{});  // no stream
    startStream();
    plat::injectMouseUp(plat::MouseButton::Right, {10, 10});
    EXPECT_EQ(takeEvents(), (Events{{SUBWND_ZERO_RESTORE, 3}}));
    setMode(1);
    pane.OnRButtonUp(0, {10, 10});
    EXPECT_EQ(takeEvents(), Events{});
}

TEST_F(PaneInputTest, EscapeGoesToTheOwnerWithTheKeyCode) {
    setMode(4);  // in every mode
    down({10, 10});
    up({10, 10});
    plat::injectKeyDown(plat::VK_RETURN);
    plat::injectKeyDown(plat::VK_ESCAPE);
    EXPECT_EQ(takeEvents(), (Events{{SUBWND_KEY, 27}}));
}

TEST_F(PaneInputTest, HiddenPaneGetsNoInput) {
    startStream();
    pane.HideWindow();
    down({100, 100});
    up({100, 100});
    down({100, 100});
    plat::injectMouseUp(plat::MouseButton::Right, {100, 100});
    EXPECT_EQ(takeEvents(), Events{});
    EXPECT_NE(plat::getCapture(), pane.GetHwnd());
}

TEST_F(PaneInputTest, WheelZoomsTheFisheyeOnly) {
    pane.OnMouseWheel(0, 120, {});
    setMode(7);
    pane.OnMouseWheel(0, 0x10000 - 120, {});
    pane.OnMouseWheel(0, 240, {});
    EXPECT_EQ(editors.takeLog(), (Log{"fisheye.wheel -120", "fisheye.wheel 240"}));
}

TEST_F(PaneInputTest, SubModeAndRegionDrawingSwitches) {
    struct Case {
        std::int32_t mode;
        std::int32_t stored;
        Log log;
    };
    const Case cases[] = {{2, 2, {"rules.mode 2"}}, {0, 0, {}}, {-1, -1, {"rules.mode -1"}}, {3, -1, {"rules.mode -1"}},
                          {-7, -1, {"rules.mode -1"}}};
    for (const Case& c : cases) {
        EXPECT_EQ(pane.SetSnapDrawMode(c.mode), 0);
        EXPECT_EQ(pane.GetSnapDrawMode(), c.stored) << c.mode;
        EXPECT_EQ(editors.takeLog(), c.log) << c.mode;
    }
    EXPECT_EQ(pane.SetDrawStatus(0x100), 0);  // only the low byte counts
    EXPECT_FALSE(pane.IsRegionDrawing());
    EXPECT_EQ(pane.SetDrawStatus(0x101), 0);
    EXPECT_TRUE(pane.IsRegionDrawing());
    EXPECT_EQ(editors.takeLog(), (Log{"region.status 256", "region.status 257"}));
}

}  // namespace
