// The 3D zoom drawer in its pane on the simulated engine: drags through the message loop in play
// mode 0, the camera zoom's report to the owner, the local zoom seen in the pane's pixels, the
// rectangle drawn while dragging, and a stream stopped in the middle of a drag.

#include "config/last_error.h"
#include "platform/input.h"
#include "platform/message_loop.h"
#include "stream_test_support.h"
#include "zoom/zoom_drawer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ZoomPaneTest : public panetest::StreamPaneTest {
protected:
    void SetUp() override {
        StreamPaneTest::SetUp();
        PaneEditors own;
        own.zoom = &pane.GetZoomDrawer();
        pane.AttachEditors(own);
        pane.SetZoomNotify(&ZoomPaneTest::Receive, this);
        // Long enough that the first press is not taken for the second of a double click.
        plat::pumpFor(plat::doubleClickTimeMs + 1);
    }
    static void Receive(std::int32_t paneIndex, std::int32_t kind, const char* text, void* user) {
        auto* self = static_cast<ZoomPaneTest*>(user);
        self->reports.push_back(std::to_string(paneIndex) + " " + std::to_string(kind) + " " + (text ? text : ""));
    }
    // Screen points: the pane sits at the origin, its video window at (1, 1), 398 x 298.
    void press(plat::Point p) {
        plat::injectMouseDown(plat::MouseButton::Left, p);
        plat::pumpPending();
    }
    void moveTo(plat::Point p) {
        plat::injectMouseMove(p);
        plat::pumpPending();
    }
    void release(plat::Point p) {
        plat::injectMouseUp(plat::MouseButton::Left, p);
        plat::pumpPending();
        plat::pumpFor(plat::doubleClickTimeMs + 1);
    }
    void drag(plat::Point from, plat::Point to) {
        press(from);
        moveTo(to);
        release(to);
    }
    plat::COLORREF at(std::int32_t x, std::int32_t y) { return panetest::pixelOf(pane.GetVideoHwnd(), x, y); }
    // Whether the bottom right of the shown picture has the colour of its bottom left, as it has
    // when only the picture's top left quarter is shown (the moving bar aside).
    bool bottomLooksLikeTopLeft() {
        int same = 0;
        for (std::int32_t y = 250; y < 290; y += 10) same += at(390, y) == at(8, y) || at(380, y) == at(20, y);
        return same >= 3;
    }
    std::string report(int start, int startY, int end, int endY) {
        return "3 0 <?xml version=\"1.0\" encoding=\"utf-8\"?><Set3DZoom><StartPoint><positionX>" +
               std::to_string(start) + "</positionX><positionY>" + std::to_string(startY) +
               "</positionY></StartPoint><EndPoint><positionX>" + std::to_string(end) + "</positionX><positionY>" +
               std::to_string(endY) + "</positionY></EndPoint></Set3DZoom>";
    }
    std::vector<std::string> reports;
};

TEST_F(ZoomPaneTest, CameraZoomReportsTheRectangle) {
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    ASSERT_EQ(pane.EnableZoom(1), 0);
    EXPECT_EQ(pane.EnableZoom(1), -1);  // on already
    drag({1, 1}, {399, 299});           // the whole video window, (0, 0) to (398, 298)
    drag({200, 150}, {200, 150});       // a click: start and end are the same
    drag({300, 200}, {101, 51});        // backwards: reported as it was drawn
    // Released outside the pane before any move: the press's point.
    press({100, 100});
    release({900, 900});
    EXPECT_EQ(reports, (std::vector<std::string>{report(0, 0, 255, 255), report(127, 127, 127, 127),
                                                 report(191, 170, 64, 42), report(63, 84, 63, 84)}));
    // Switching off reports nothing more and leaves the last error alone.
    SetPluginLastError(0);
    EXPECT_EQ(pane.DisableZoom(), 0);
    EXPECT_EQ(GetPluginLastError(), 0);
    drag({10, 10}, {100, 100});
    EXPECT_EQ(reports.size(), 4u);
}

TEST_F(ZoomPaneTest, LocalZoomShowsThePartDraggedAndReturns) {
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    advance(200);
    ASSERT_FALSE(bottomLooksLikeTopLeft());
    ASSERT_EQ(pane.EnableZoom(0), 0);

    // While the button is held the rectangle is drawn over the frames.
    press({11, 11});
    moveTo({200, 150});
    advance(200);
    EXPECT_EQ(at(100, 10), 0x0000FFu);
    EXPECT_EQ(at(10, 100), 0x0000FFu);
    EXPECT_EQ(at(199, 100), 0x0000FFu);
    release({200, 150});
    // Video (10, 10) to (199, 149) of 398 x 298 is the picture's (17, 19) to (352, 288).
    EXPECT_TRUE(pane.GetZoomDrawer().IsZoomed());
    EXPECT_EQ(pane.GetZoomDrawer().GetLastRegion(), (plat::Rect{17, 19, 352, 288}));
    advance(200);
    EXPECT_TRUE(bottomLooksLikeTopLeft());
    EXPECT_NE(at(100, 10), 0x0000FFu);  // no rectangle once released

    // Towards the upper left: the whole picture again.
    drag({200, 150}, {50, 50});
    EXPECT_FALSE(pane.GetZoomDrawer().IsZoomed());
    advance(200);
    EXPECT_FALSE(bottomLooksLikeTopLeft());

    // Zoomed again, then switched off: the whole picture, and the drawer can be switched on again.
    drag({11, 11}, {200, 150});
    advance(200);
    EXPECT_TRUE(bottomLooksLikeTopLeft());
    EXPECT_EQ(pane.DisableZoom(), 0);
    advance(200);
    EXPECT_FALSE(bottomLooksLikeTopLeft());
    EXPECT_EQ(pane.EnableZoom(0), 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ZoomPaneTest, RefusalsAndAStopInTheMiddleOfADrag) {
    SetPluginLastError(0);
    EXPECT_EQ(pane.EnableZoom(0), -1);  // no stream
    EXPECT_EQ(GetPluginLastError(), 0);
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    ASSERT_EQ(pane.EnableZoom(0), 0);
    press({11, 11});
    moveTo({200, 150});
    EXPECT_EQ(pane.Stop(), 0);
    EXPECT_FALSE(pane.IsZoomEnabled());
    release({200, 150});
    EXPECT_FALSE(pane.GetZoomDrawer().IsZoomed());
    EXPECT_EQ(pane.GetZoomDrawer().GetDragRect(), plat::Rect{});

    // A mode other than 0 and 1 draws the rectangle and does nothing on release.
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    ASSERT_EQ(pane.EnableZoom(7), 0);
    press({11, 11});
    moveTo({100, 80});
    EXPECT_EQ(pane.GetZoomDrawer().GetDragRect(), (plat::Rect{10, 10, 99, 79}));
    release({100, 80});
    EXPECT_FALSE(pane.GetZoomDrawer().IsZoomed());
    EXPECT_TRUE(reports.empty());
}

}  // namespace
