/*
 * Brings up a pane on a simulated engine and takes it down again, and lets tests feed it mouse
 * input and time. SetUp goes from the clock through window class, engine and settings to the owner
 * and the pane in it; TearDown starts from the pane and gives up the clock last. The mouse helpers
 * inject input and pump the message loop at once, so that it is handled before they return.
 * Windows and engine keep separate clocks, which advance() moves in step.
 */
#include "snap_pane_support.h"
#include "isolated_home.h"

#include "config/last_error.h"
#include "config/plugin_env.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/message_loop.h"
#include "platform/monitor.h"
#include "platform/window_tree.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

// One folder serves the whole test program, which is why SetUp has to put the settings back for
// each test.
const testsupport::IsolatedHome isolatedHome("/tmp/zelvane-ivs-home-XXXXXX");

}  // namespace

namespace ivstest {

const std::string& HomeFolder() {
    return isolatedHome.folder();
}

void SnapPaneTest::SetUp() {
    clock = std::make_unique<plat::ScopedVirtualClock>(1000);
    ASSERT_EQ(RegisterPluginWindowClass(), 1);
    CKovelLib& lib = GetPluginEnv().GetEngine();
    // TearDown runs even after a fatal failure here, so the flag tells it whether there is an
    // engine to reset and shut down.
    engineLoaded = lib.InitLib(ZELVANE_SIM_ENGINE_DIR) == 0;
    ASSERT_TRUE(engineLoaded) << "no simulated engine in " << ZELVANE_SIM_ENGINE_DIR;
    ASSERT_EQ(engine("reset"), 0);
    ASSERT_EQ(engine("clock virtual 1709632800"), 0);
    // The scene picture folder is put back to its default, whatever an earlier test made of it.
    const std::string settings = "<LocalConfigInfo><PlayWndType>0</PlayWndType><IVSMode>0</IVSMode>"
                                 "<SnapScenePicPath>" + HomeFolder() + "/Web/SecenPics</SnapScenePicPath>"
                                 "</LocalConfigInfo>";
    ASSERT_EQ(GetPluginEnv().GetLocalConfig().SetLocalConfig(settings.c_str()), 0);
    ASSERT_EQ(owner.Create("owner", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 400, 300, nullptr), 1);
    ASSERT_EQ(pane.Create("pane", plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 11, 12, owner.GetHwnd(), 0, 0x343434,
                          0x201C17, 0x00CCFF),
              1);
    pane.MoveWindow(0, 0, 400, 300, true);
    setMode(6, -1);
    // Pumped before the clearing below, so that events posted while setting up do not show in a
    // test's first takeEvents().
    plat::pumpPending();
    owner.events.clear();
    SetPluginLastError(0);
}

void SnapPaneTest::TearDown() {
    pane.Stop();
    pane.Destroy();
    owner.Destroy();
    if (engineLoaded) {
        engine("reset");
        GetPluginEnv().GetEngine().FiniLib();
    }
    plat::releaseCapture();
    plat::setFocus(nullptr);
    for (plat::HWND window : plat::getChildren(nullptr)) {
        plat::destroyWindow(window);
    }
    plat::pumpPending();
    plat::resetMonitors();
    while (UnregisterPluginWindowClass() > 0) {
    }
    clock.reset();
}

std::int32_t SnapPaneTest::engine(const std::string& command) {
    return GetPluginEnv().GetEngine().Command(command.c_str());
}

void SnapPaneTest::advance(std::int64_t milliseconds) {
    // Rounds up to whole steps: 250 becomes 300. The engine moves first, so that the pump can
    // handle what it brings within the same step.
    for (; milliseconds > 0; milliseconds -= 100) {
        ASSERT_EQ(engine("advance 100"), 0);
        plat::pumpFor(100);
    }
}

Events SnapPaneTest::takeEvents() {
    // Handling a message can post another, so one round may not be enough.
    while (plat::pumpPending() > 0) {
    }
    return std::exchange(owner.events, {});
}

void SnapPaneTest::setMode(std::int32_t mode, std::int32_t snapMode) {
    // Long enough that the next click is not taken for the second of a double click.
    plat::pumpFor(plat::doubleClickTimeMs + 1);
    pane.SetPlayMode(mode);
    pane.SetSnapDrawMode(snapMode);
    pane.LayoutVideo(400, 300);
}

void SnapPaneTest::down(plat::Point p) {
    plat::injectMouseDown(plat::MouseButton::Left, p);
    plat::pumpPending();
}

void SnapPaneTest::up(plat::Point p) {
    plat::injectMouseUp(plat::MouseButton::Left, p);
    plat::pumpPending();
}

void SnapPaneTest::move(plat::Point p) {
    plat::injectMouseMove(p);
    plat::pumpPending();
}

plat::COLORREF SnapPaneTest::videoPixel(std::int32_t x, std::int32_t y) {
    plat::HDC dc = plat::getDC(pane.GetVideoHwnd());
    const plat::COLORREF color = plat::getPixel(dc, x, y);
    plat::releaseDC(pane.GetVideoHwnd(), dc);
    return color;
}

}  // namespace ivstest
