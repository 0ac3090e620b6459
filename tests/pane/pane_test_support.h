// Shared by the pane tests: every test program runs with its user folder in a fresh temporary
// folder (the local settings file is made there), and each test gets a virtual clock, the plugin
// window class and a visible top-level host window to put panes in.
#pragma once

#include "platform/clock.h"
#include "platform/types.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace plat {
// Rectangles and sizes in failure messages.
std::ostream& operator<<(std::ostream& os, const Rect& r);
std::ostream& operator<<(std::ostream& os, const Size& s);
std::ostream& operator<<(std::ostream& os, const Point& p);
}  // namespace plat

namespace panetest {

// Sets "PlayWndType" of the local settings (the aspect mode of every pane).
void SetLocalPlayWndType(int type);

// The colour of a pixel of a window's own surface (not composed).
plat::COLORREF pixelOf(plat::HWND window, std::int32_t x, std::int32_t y);

class PaneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A visible top-level window of the plugin class at (0, 0) of that size.
    plat::HWND host(std::int32_t width, std::int32_t height);

private:
    std::unique_ptr<plat::ScopedVirtualClock> clock_;
};

}  // namespace panetest
