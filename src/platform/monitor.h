// Monitors: a configured list of screen rectangles, by default one 1920 x 1080 monitor at (0, 0)
// whose work area is the whole monitor. Hosts and tests configure others; handles from an
// earlier configuration go stale when it is replaced.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

constexpr std::uint32_t MONITOR_DEFAULTTONULL = 0;
constexpr std::uint32_t MONITOR_DEFAULTTOPRIMARY = 1;
constexpr std::uint32_t MONITOR_DEFAULTTONEAREST = 2;
constexpr std::uint32_t MONITORINFOF_PRIMARY = 1;

struct Monitor {
    Rect area;            // the whole monitor, in screen coordinates
    Rect workArea;        // what is left for windows beside task bars; empty means the whole area
    bool primary = false;
};

// Replaces the list. The primary monitor is the first one marked primary, else the first one. An
// empty list leaves the system without monitors (monitorFromWindow then finds none).
void setMonitors(std::vector<Monitor> monitors);
// The list in use, and back to the default single monitor.
std::vector<Monitor> getMonitors();
void resetMonitors();

// What getMonitorInfo fills: set size to sizeof(MonitorInfo) (72 bytes, with the device name) or
// to 40 (without it) before the call.
struct MonitorInfo {
    std::uint32_t size = 0;
    Rect monitor;
    Rect work;
    std::uint32_t flags = 0;  // MONITORINFOF_PRIMARY
    char device[32] = {};
};
static_assert(sizeof(MonitorInfo) == 72);
constexpr std::uint32_t monitorInfoBasicSize = 40;

// The monitor that holds the largest part of the window (screen rectangle); when it touches none,
// the primary (MONITOR_DEFAULTTOPRIMARY), the nearest (MONITOR_DEFAULTTONEAREST) or null
// (MONITOR_DEFAULTTONULL). Null for a stale window or when no monitor is configured.
HMONITOR monitorFromWindow(HWND window, std::uint32_t flags);
HMONITOR monitorFromPoint(Point point, std::uint32_t flags);
HMONITOR monitorFromRect(const Rect& rect, std::uint32_t flags);

// Fills *info for a monitor; false for a stale handle (ERROR_INVALID_MONITOR_HANDLE) or a record
// whose size is neither of the two (ERROR_INVALID_PARAMETER). Device names are "\\.\DISPLAY1"...
bool getMonitorInfo(HMONITOR monitor, MonitorInfo* info);

}  // namespace plat
