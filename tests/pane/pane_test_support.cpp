/*
 * Puts the process-wide window state into a known condition before a pane test and clears it
 * afterwards, so that tests in one program do not affect each other. Set-up starts the virtual
 * clock, registers the window class and sets the play window type to 0; tear-down drops capture
 * and focus, destroys the windows, and lets the clock go last.
 */
#include "pane_test_support.h"
#include "isolated_home.h"

#include "config/plugin_env.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/message_loop.h"
#include "platform/monitor.h"
#include "platform/window_tree.h"
#include "window/plugin_window.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

const testsupport::IsolatedHome isolatedHome("/tmp/zelvane-pane-home-XXXXXX");

}  // namespace

namespace plat {
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.cx << " x " << s.cy; }
std::ostream& operator<<(std::ostream& os, const Point& p) { return os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace plat

namespace panetest {

// A failed ASSERT here returns from this helper alone, and the calling test runs on.
void SetLocalPlayWndType(int type) {
    const std::string xml = "<LocalConfigInfo><PlayWndType>" + std::to_string(type) +
                            "</PlayWndType></LocalConfigInfo>";
    ASSERT_EQ(GetPluginEnv().GetLocalConfig().SetLocalConfig(xml.c_str()), 0);
    ASSERT_EQ(GetPluginEnv().GetLocalConfig().GetPlayWndType(), type);
}

void PaneTest::SetUp() {
    clock_ = std::make_unique<plat::ScopedVirtualClock>(1000);
    ASSERT_EQ(RegisterPluginWindowClass(), 1);
    SetLocalPlayWndType(0);
}

void PaneTest::TearDown() {
    plat::releaseCapture();
    plat::setFocus(nullptr);
    for (plat::HWND window : plat::getChildren(nullptr)) {
        plat::destroyWindow(window);
    }
    plat::pumpPending();
    plat::resetMonitors();
    // Registrations are counted, so this repeats until none is left, including those a test added.
    while (UnregisterPluginWindowClass() > 0) {
    }
    clock_.reset();
}

plat::HWND PaneTest::host(std::int32_t width, std::int32_t height) {
    return plat::createWindow(PLUGIN_WINDOW_CLASS, "host", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, width, height,
                              nullptr);
}

plat::COLORREF pixelOf(plat::HWND window, std::int32_t x, std::int32_t y) {
    plat::HDC dc = plat::getDC(window);
    const plat::COLORREF color = plat::getPixel(dc, x, y);
    // The device context is given back before returning, so the colour is read first.
    plat::releaseDC(window, dc);
    return color;
}

}  // namespace panetest
