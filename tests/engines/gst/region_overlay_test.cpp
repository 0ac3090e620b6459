// A pane in play mode 1 "motiondetect" over a live stream of the device simulator: the engine
// renders moving video into the pane's video window and calls the pane's draw callback, in which
// the pane's own region editor paints a region the page loaded and one drawn with the mouse.
#include "engine_fixture.h"
#include "pane/play_window.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/message_loop.h"
#include "platform/window_tree.h"
#include "window/plugin_window.h"

#include <string>

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

constexpr plat::COLORREF kGrey = 0x646464;
constexpr plat::COLORREF kRed = 0x0000FF;

plat::COLORREF pixelOf(plat::HWND window, int x, int y) {
    plat::HDC dc = plat::getDC(window);
    const plat::COLORREF colour = plat::getPixel(dc, x, y);
    plat::releaseDC(window, dc);
    return colour;
}

std::string box(int l, int b, int r, int t) {
    const int p[4][2] = {{l, b}, {r, b}, {r, t}, {l, t}};
    std::string s = "<RegionCoordinatesList>";
    for (const auto& q : p) {
        s += "<RegionCoordinates><positionX>" + std::to_string(q[0]) + "</positionX><positionY>" + std::to_string(q[1]) +
             "</positionY></RegionCoordinates>";
    }
    return s + "</RegionCoordinatesList>";
}

TEST(RegionOverlay, RegionsArePaintedOverMovingLiveVideoInMotionDetectMode) {
    ensureEngine();
    ASSERT_GT(device().rtspPort, 0);
    ASSERT_EQ(RegisterPluginWindowClass(), 1);
    plat::HWND host = plat::createWindow(PLUGIN_WINDOW_CLASS, "host", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 320,
                                         240, nullptr);
    ASSERT_NE(host, nullptr);
    {
        CPlayWindow pane;
        ASSERT_EQ(pane.Create("pane", plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 11, 12, host, 0, kPaneBackgroundColor,
                              kPaneBorderColor, kPaneBorderSelectColor),
                  1);
        pane.SetPlayMode(1);
        pane.MoveWindow(0, 0, 320, 240, true);
        plat::pumpPending();
        ASSERT_EQ(pane.GetVideoRect(), (plat::Rect{0, 0, 320, 240}));
        // A selected shelter box from the page: pixels [45, 136) x [115, 198) of the 320 x 240 pane.
        const std::string document =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><DetectionRegionInfo><DisplayMode>shelter</DisplayMode>"
            "<MaxRegionNum>4</MaxRegionNum><DetectionRegionList><DetectionRegion>" + box(100, 100, 300, 300) +
            "</DetectionRegion></DetectionRegionList></DetectionRegionInfo>";
        ASSERT_EQ(pane.SetRegionInfo(document.c_str()), 0);

        const int handle = KV_Play(device().rtsp("/PSIA/streaming/channels/101").c_str(), simAuth, 0,
                                   pane.GetVideoHwnd(), "", "", 0);
        ASSERT_GE(handle, 0) << KV_GetLastError();
        ASSERT_EQ(KV_RigisterDrawFun(handle, CPlayWindow::DrawCallback, &pane), 0);
        const plat::HWND video = pane.GetVideoHwnd();
        // Each sample is taken under the surface lock that the engine holds from its picture to the
        // end of the draw callback, so a frame is seen with its regions or not at all.
        ASSERT_TRUE(waitUntil([&] { return pixelOf(video, 90, 150) == kGrey; }, 15s));
        EXPECT_EQ(pixelOf(video, 45, 115), kRed);     // the frame of the selected box
        EXPECT_EQ(pixelOf(video, 42, 112), kRed);     // a handle just outside it
        // The video under the regions moves: the simulator stamps its clock into the top band.
        const plat::COLORREF band[4] = {pixelOf(video, 150, 5), pixelOf(video, 170, 5), pixelOf(video, 190, 5),
                                        pixelOf(video, 210, 5)};
        EXPECT_TRUE(waitUntil(
            [&] {
                return pixelOf(video, 150, 5) != band[0] || pixelOf(video, 170, 5) != band[1] ||
                       pixelOf(video, 190, 5) != band[2] || pixelOf(video, 210, 5) != band[3];
            },
            10s));
        EXPECT_EQ(pixelOf(video, 90, 150), kGrey);

        // The user draws a second box with the mouse while the video runs.
        pane.SetDrawStatus(1);
        plat::injectMouseMove({200, 140});
        plat::pumpPending();
        plat::injectMouseDown(plat::MouseButton::Left, {200, 140});
        plat::pumpPending();
        for (int x = 205; x <= 300; x += 5) {
            plat::injectMouseMove({x, 140 + (x - 200) / 2});
            plat::pumpPending();
        }
        plat::injectMouseUp(plat::MouseButton::Left, {300, 190});
        plat::pumpPending();
        ASSERT_TRUE(waitUntil([&] { return pixelOf(video, 250, 170) == kGrey; }, 10s));
        EXPECT_EQ(pixelOf(video, 200, 140), kRed);  // the new region is the selected one now
        EXPECT_NE(pixelOf(video, 45, 115), kRed);   // and the first one is not
        EXPECT_EQ(pixelOf(video, 90, 150), kGrey);
        const std::string reply = pane.GetRegionInfo();
        EXPECT_NE(reply.find(box(100, 100, 300, 300)), std::string::npos) << reply;
        // (200, 140) .. (300, 190) of 320 x 240 in 704 x 576 region units.
        EXPECT_NE(reply.find(box(440, 120, 660, 240)), std::string::npos) << reply;

        EXPECT_EQ(KV_Stop(handle), 0);
        pane.Destroy();
    }
    plat::destroyWindow(host);
    plat::pumpPending();
    while (UnregisterPluginWindowClass() > 0) {
    }
}

}  // namespace
