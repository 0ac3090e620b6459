// Shared by the timeline's tests: local time in UTC, a virtual clock, and a bar in a parent
// window at the screen's origin (so client and screen coordinates agree) that records the
// release messages the bar posts and the times its callback reports.
#pragma once

#include "platform/clock.h"
#include "platform/types.h"
#include "timeline/play_bar_time_ctrl_base.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Seconds since 1970 of a UTC date and time text "YYYY-MM-DD HH:MM:SS".
std::int64_t UtcTime(const char* text);

// Sets TZ=UTC for the test's local times.
class UtcTest : public ::testing::Test {
protected:
    void SetUp() override;
};

class BarTest : public UtcTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the bar in a parent of that size, as the control does: row 0, span type 7, kind
    // colours from the appearance defaults.
    void CreateBar(std::int32_t width, std::int32_t height, std::int32_t spanType = 7);
    // Pumps everything waiting (mouse messages, posts, paints).
    void Settle();

    plat::ScopedVirtualClock clock_;
    std::unique_ptr<CPlayBarTimeCtrl_Base> bar_;
    plat::HWND parent_ = nullptr;
    std::vector<std::int64_t> reported_;  // times given to the time callback with code 201
    std::int32_t releases_ = 0;           // WM_PLAYBAR_MOVE_END messages the parent received
};
