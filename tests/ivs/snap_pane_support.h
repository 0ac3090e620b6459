// Shared by the IVS pane tests: the user folder in a fresh temporary folder, a virtual clock, the
// plugin window class, the simulated engine on its own virtual clock, and pane 0 (with the rule
// editor it owns) filling a 400 x 300 owner window that records the events the pane posts.
#pragma once

#include "pane/play_window.h"
#include "platform/clock.h"
#include "window/plugin_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ivstest {

using Events = std::vector<std::pair<std::int32_t, std::int64_t>>;

class RecordingOwner : public CPluginWindow {
public:
    void OnSubWndEvent(plat::WPARAM code, plat::LPARAM value) override {
        events.emplace_back(static_cast<std::int32_t>(code), static_cast<std::int64_t>(value));
    }
    Events events;
};

// The user folder of the test program.
const std::string& HomeFolder();

class SnapPaneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::int32_t engine(const std::string& command);
    // Moves the window system's and the engine's clocks on together, in steps of 100 ms, and
    // handles what comes due.
    void advance(std::int64_t milliseconds);
    // Handles what was posted; the owner's events since the last call.
    Events takeEvents();
    // A play mode and an IVS sub-mode, with the video window placed for the mode.
    void setMode(std::int32_t mode, std::int32_t snapMode);
    // Mouse input at screen points (the owner and the pane sit at the origin).
    void down(plat::Point p);
    void up(plat::Point p);
    void move(plat::Point p);
    // The colour of a pixel of the video window's surface.
    plat::COLORREF videoPixel(std::int32_t x, std::int32_t y);

    std::unique_ptr<plat::ScopedVirtualClock> clock;
    RecordingOwner owner;
    CPlayWindow pane;
    bool engineLoaded = false;
};

}  // namespace ivstest
