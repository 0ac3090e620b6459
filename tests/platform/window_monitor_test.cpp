/*
 * Checks which monitor a window is assigned to and what is reported about it. Tests set up a
 * monitor configuration, ask for the handle belonging to a window, and pass that handle on for its
 * details. The configuration is shared state, and replacing it makes handles obtained earlier
 * invalid.
 */
#include "message_recorder.h"

#include "platform/monitor.h"
#include "platform/system_error.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

#include <cstring>

namespace plat {
namespace {

class Monitors : public test::WindowTest {
protected:
    static MonitorInfo infoOf(HMONITOR monitor) {
        MonitorInfo info;
        // The size has to be filled in before the call, since it tells which form of the record
        // the caller holds.
        info.size = sizeof info;
        EXPECT_TRUE(getMonitorInfo(monitor, &info));
        return info;
    }
};

TEST_F(Monitors, DefaultIsOnePrimaryFullHdMonitor) {
    HWND w = topLevel({100, 100, 200, 200});
    const MonitorInfo info = infoOf(monitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY));
    EXPECT_EQ(info.monitor, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(info.work, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(info.flags, MONITORINFOF_PRIMARY);
    EXPECT_STREQ(info.device, "\\\\.\\DISPLAY1");
}

TEST_F(Monitors, WindowsFindTheMonitorTheyMostlyCover) {
    setMonitors({Monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}, Monitor{{1920, 0, 3200, 1024}, {}, false}});
    HWND parent = topLevel({1800, 100, 2400, 400});  // 120 pixels on the first, 480 on the second
    HWND inner = child(parent, {0, 0, 50, 50});      // wholly on the first
    // Over the same height of 300, the second monitor's 480 columns outweigh the first one's 120.
    // The child is judged by its own place on screen, x from 1800 to 1850, not by its parent's
    // monitor.
    EXPECT_EQ(infoOf(monitorFromWindow(parent, MONITOR_DEFAULTTONULL)).monitor, (Rect{1920, 0, 3200, 1024}));
    EXPECT_EQ(infoOf(monitorFromWindow(inner, MONITOR_DEFAULTTONULL)).work, (Rect{0, 0, 1920, 1040}));

    HWND away = topLevel({5000, 5000, 5100, 5100});
    EXPECT_EQ(monitorFromWindow(away, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(infoOf(monitorFromWindow(away, MONITOR_DEFAULTTOPRIMARY)).flags, MONITORINFOF_PRIMARY);
    // The second monitor is nearer: the gaps are 1800 across and 3976 down, against 3080 and 3920
    // for the first.
    EXPECT_EQ(infoOf(monitorFromWindow(away, MONITOR_DEFAULTTONEAREST)).monitor, (Rect{1920, 0, 3200, 1024}));
}

TEST_F(Monitors, FailuresLeaveTheRecordAlone) {
    HWND w = topLevel({0, 0, 10, 10});
    const HMONITOR before = monitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY);
    resetMonitors();  // a new configuration: earlier handles are stale
    MonitorInfo info;
    info.size = sizeof info;
    EXPECT_FALSE(getMonitorInfo(before, &info));
    EXPECT_EQ(getLastError(), ERROR_INVALID_MONITOR_HANDLE);
    EXPECT_FALSE(getMonitorInfo(nullptr, &info));

    // A size of 12 matches no form of the record and is refused. The basic size is accepted, but
    // the device name lies beyond it and is left alone.
    info.size = 12;
    EXPECT_FALSE(getMonitorInfo(monitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY), &info));
    EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER);
    info.size = monitorInfoBasicSize;
    EXPECT_TRUE(getMonitorInfo(monitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY), &info));
    EXPECT_EQ(info.device[0], '\0');

    setMonitors({});
    // With no monitors at all, even the primary default has nothing to return.
    EXPECT_EQ(monitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY), nullptr);
    destroyWindow(w);
    resetMonitors();
    // A destroyed window gets no monitor either, although the default flag is given and monitors
    // exist again.
    EXPECT_EQ(monitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY), nullptr);
}

}  // namespace
}  // namespace plat
