/*
 * Builds the windows that the region editor tests run in, and the records and XML that they use.
 * SetUp registers the window class, then creates the host and the pane inside it. Prepare sets the
 * play mode before it resizes, because Resize expects the video rectangle to fill the pane. The
 * mouse helpers inject left-button input and pump the message loop, so a test can check the
 * effects as soon as they return.
 */
#include "region_test_support.h"
#include "isolated_home.h"

#include "config/plugin_env.h"
#include "platform/input.h"
#include "platform/message_loop.h"
#include "platform/window_tree.h"
#include "window/plugin_window.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

const testsupport::IsolatedHome isolatedHome("/tmp/zelvane-region-home-XXXXXX");

}  // namespace

std::ostream& operator<<(std::ostream& os, const RegionRecord& r) {
    return os << "{(" << r.x0 << ", " << r.y0 << ") (" << r.x1 << ", " << r.y1 << ") (" << r.x2 << ", " << r.y2
              << ") (" << r.x3 << ", " << r.y3 << ")}";
}

void PrintTo(const RegionRecord& r, std::ostream* os) { *os << r; }

namespace regiontest {

std::string Coordinates(const RegionRecord& r) {
    const int points[4][2] = {{r.x0, r.y0}, {r.x1, r.y1}, {r.x2, r.y2}, {r.x3, r.y3}};
    std::string s = "<RegionCoordinatesList>";
    for (const auto& p : points) {
        s += "<RegionCoordinates><positionX>" + std::to_string(p[0]) + "</positionX><positionY>" +
             std::to_string(p[1]) + "</positionY></RegionCoordinates>";
    }
    return s + "</RegionCoordinatesList>";
}

// Corners run from bottom left through bottom right and top right to top left: BoxRecord(1, 2, 3,
// 4) gives (1, 2) (3, 2) (3, 4) (1, 4).
RegionRecord BoxRecord(int left, int bottom, int right, int top) {
    return {left, bottom, right, bottom, right, top, left, top};
}

std::string Box(int left, int bottom, int right, int top) { return Coordinates(BoxRecord(left, bottom, right, top)); }

void RegionPaneTest::SetUp() {
    clock_ = std::make_unique<plat::ScopedVirtualClock>(1000);
    ASSERT_EQ(RegisterPluginWindowClass(), 1);
    host_ = plat::createWindow(PLUGIN_WINDOW_CLASS, "host", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 800, 700,
                               nullptr);
    ASSERT_NE(host_, nullptr);
    ASSERT_EQ(pane_.Create("pane", plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 11, 12, host_, 0, kPaneBackgroundColor,
                           kPaneBorderColor, kPaneBorderSelectColor),
              1);
}

void RegionPaneTest::TearDown() {
    plat::releaseCapture();
    pane_.Destroy();
    // The host goes here, with any other top-level window still open, before its window class is
    // unregistered.
    for (plat::HWND window : plat::getChildren(nullptr)) plat::destroyWindow(window);
    plat::pumpPending();
    // Repeats until the result is no longer positive, because the next SetUp expects
    // RegisterPluginWindowClass to return exactly 1.
    while (UnregisterPluginWindowClass() > 0) {
    }
    clock_.reset();
}

void RegionPaneTest::Prepare(std::int32_t mode, std::int32_t width, std::int32_t height, bool drawing) {
    pane_.SetPlayMode(mode);
    Resize(width, height);
    pane_.SetDrawStatus(drawing ? 1 : 0);
}

void RegionPaneTest::Resize(std::int32_t width, std::int32_t height) {
    pane_.MoveWindow(0, 0, width, height, true);
    plat::pumpPending();
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(pane_.GetVideoRect(), (plat::Rect{0, 0, width, height}));
}

void RegionPaneTest::Load(const std::string& document) {
    ASSERT_EQ(pane_.SetRegionInfo(document.c_str()), 0) << document;
}

void RegionPaneTest::Down(plat::Point p) {
    plat::pumpFor(plat::doubleClickTimeMs + 1);
    plat::injectMouseDown(plat::MouseButton::Left, p);
    plat::pumpPending();
}

void RegionPaneTest::Move(plat::Point p) {
    plat::injectMouseMove(p);
    plat::pumpPending();
}

void RegionPaneTest::Up(plat::Point p) {
    plat::injectMouseUp(plat::MouseButton::Left, p);
    plat::pumpPending();
}

void RegionPaneTest::DoubleClick(plat::Point p) {
    Down(p);
    Up(p);
    // Injected directly, because Down would first wait out the double-click time and make this a
    // separate single click.
    plat::injectMouseDown(plat::MouseButton::Left, p);
    plat::pumpPending();
    Up(p);
}

CRegionEditor& RegionPaneTest::Editor() {
    auto* editor = dynamic_cast<CRegionEditor*>(pane_.GetEditors().region);
    EXPECT_NE(editor, nullptr);
    return *editor;
}

}  // namespace regiontest
