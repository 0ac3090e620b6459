// The 3D zoom drawer of a pane on the GStreamer engine against the device simulator: the pane plays
// the colour bars through the control's engine binding, a drag with the mouse in play mode 0 zooms
// into the bars' right half, whose colours then fill the video window, and switching the zoom off
// brings the whole picture back.
#include "config/last_error.h"
#include "config/plugin_env.h"
#include "engine_fixture.h"
#include "pane/play_window.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/message_loop.h"
#include "platform/window_tree.h"
#include "window/plugin_window.h"
#include "zoom/zoom_drawer.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

// The folder of the engine library this test is linked with, for the control's binding.
std::string EngineFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&KV_Play), &info) || !info.dli_fname) return ".";
    std::string path = info.dli_fname;
    return path.substr(0, path.rfind('/'));
}

// Whether a pixel of the video window is near the colour (0xRRGGBB); compression blurs edges only.
bool Near(plat::HWND window, int x, int y, std::uint32_t rgb) {
    plat::HDC dc = plat::getDC(window);
    const plat::COLORREF c = plat::getPixel(dc, x, y);
    plat::releaseDC(window, dc);
    const int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
    return std::abs(r - int(rgb >> 16)) < 50 && std::abs(g - int((rgb >> 8) & 0xFF)) < 50 &&
           std::abs(b - int(rgb & 0xFF)) < 50;
}

TEST(ZoomPaneGst, ADragZoomsIntoTheLivePictureAndDisableShowsItWhole) {
    ensureEngine();
    ASSERT_GT(device().rtspPort, 0);
    CKovelLib& engine = GetPluginEnv().GetEngine();
    ASSERT_EQ(engine.InitLib(EngineFolder().c_str()), 0);
    ASSERT_EQ(RegisterPluginWindowClass(), 1);
    plat::HWND host = plat::createWindow(PLUGIN_WINDOW_CLASS, "host", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 320,
                                         240, nullptr);
    ASSERT_NE(host, nullptr);
    {
        CPlayWindow pane;
        ASSERT_EQ(pane.Create("pane", plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 11, 12, host, 0, kPaneBackgroundColor,
                              kPaneBorderColor, kPaneBorderSelectColor),
                  1);
        pane.MoveWindow(0, 0, 320, 240, true);
        plat::pumpPending();
        ASSERT_EQ(pane.GetVideoRect(), (plat::Rect{1, 1, 319, 239}));
        // Channel 3's main stream: the simulator's colour bars, 320 x 240.
        ASSERT_EQ(pane.StartRealPlay("127.0.0.1", device().rtspPort, simAuth, 3), 0) << GetPluginLastError();
        const plat::HWND video = pane.GetVideoHwnd();
        ASSERT_TRUE(waitUntil([&] { return Near(video, 5, 60, 0xFFFFFF) && Near(video, 312, 60, 0x0000FF); }, 15s));

        ASSERT_EQ(pane.EnableZoom(0), 0);
        // Video (160, 40) to (317, 160) of 318 x 238: the picture's (161, 40) to (318, 161), from the
        // green bar to the blue one.
        plat::injectMouseDown(plat::MouseButton::Left, {161, 41});
        plat::pumpPending();
        for (int step = 1; step <= 4; ++step) {
            plat::injectMouseMove({161 + step * 39, 41 + step * 30});
            plat::pumpPending();
        }
        plat::injectMouseMove({318, 161});
        plat::injectMouseUp(plat::MouseButton::Left, {318, 161});
        plat::pumpPending();
        EXPECT_EQ(pane.GetZoomDrawer().GetLastRegion(), (plat::Rect{161, 40, 318, 161}));
        ASSERT_TRUE(pane.GetZoomDrawer().IsZoomed());
        EXPECT_TRUE(waitUntil(
            [&] { return Near(video, 8, 60, 0x00FF00) && Near(video, 150, 60, 0xFF0000) && Near(video, 312, 60, 0x0000FF); },
            10s));

        EXPECT_EQ(pane.DisableZoom(), 0);
        EXPECT_TRUE(waitUntil([&] { return Near(video, 5, 60, 0xFFFFFF); }, 10s));
        EXPECT_EQ(pane.Stop(), 0);
        pane.Destroy();
    }
    plat::destroyWindow(host);
    plat::pumpPending();
    while (UnregisterPluginWindowClass() > 0) {
    }
    engine.FiniLib();
}

}  // namespace
