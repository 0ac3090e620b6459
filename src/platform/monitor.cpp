/*
 * Keeps one process-wide table of monitors behind a mutex and answers which monitor a rectangle,
 * point or window belongs to. Lookups by point and by window are turned into a rectangle lookup,
 * which picks the largest overlap and falls back as the flags say. Handles are not pointers: they
 * pack the table's generation with a monitor's position, so getMonitorInfo can tell a handle of a
 * replaced list from a current one. The mutex is not recursive, so the helpers that take a table
 * leave locking to their callers.
 */
#include "platform/monitor.h"

#include "platform/system_error.h"
#include "platform/window_tree.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>

namespace plat {

namespace {

// primary is an index into monitors and stays 0 when the list is empty, so check for an empty list
// before using it.
struct MonitorTable {
    std::mutex mutex;
    std::vector<Monitor> monitors;    // guarded by mutex
    std::uintptr_t generation = 1;    // guarded by mutex; part of every handle
    std::size_t primary = 0;          // guarded by mutex
};

std::vector<Monitor> defaultMonitors() {
    return {Monitor{Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1080}, true}};
}

// Call with the mutex held, except on a table that no other thread can see yet. Exactly one
// monitor of a non-empty list ends up marked primary, whatever the caller marked.
void assign(MonitorTable& table, std::vector<Monitor> monitors) {
    for (Monitor& m : monitors) {
        if (m.workArea.isEmpty()) m.workArea = m.area;
    }
    auto marked = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    table.primary = marked == monitors.end() ? 0 : std::size_t(marked - monitors.begin());
    for (std::size_t i = 0; i < monitors.size(); ++i) monitors[i].primary = i == table.primary;
    table.monitors = std::move(monitors);
    // Without this step an old handle would silently name whichever monitor now has its position.
    ++table.generation;
}

MonitorTable& monitorTable() {
    // The static's initialisation runs once even when threads race here. The table is never
    // deleted, so code that runs during process exit can still use it.
    static MonitorTable* table = [] {
        auto* t = new MonitorTable;  // lives for the whole process
        assign(*t, defaultMonitors());
        return t;
    }();
    return *table;
}

// Generation 2 and index 0 give 0x20001. The + 1 keeps the low 16 bits from being zero, which
// getMonitorInfo relies on to reject a handle without a position; it also limits the list to 65535
// monitors.
HMONITOR handleOf(const MonitorTable& table, std::size_t index) {
    return reinterpret_cast<HMONITOR>((table.generation << 16) | (index + 1));
}

// Shared area in pixels, worked out in 64 bits so that neither the differences nor the product
// overflow for screen-sized values. Both sides need the check: two negative extents would
// otherwise multiply to a positive area.
std::int64_t overlap(const Rect& a, const Rect& b) {
    const std::int64_t w = std::int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
    const std::int64_t h = std::int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// Distance from a rectangle to a monitor, for MONITOR_DEFAULTTONEAREST.
std::int64_t distance(const Rect& r, const Rect& m) {
    // At most one of the two gaps is positive; 0 means the ranges meet or overlap. For r.left =
    // 2000 and m.right = 1920 dx is 80, and with dy = 0 the result is 6400. The square is enough,
    // since only the order matters.
    const std::int64_t dx = std::max<std::int64_t>({0, std::int64_t(m.left) - r.right, std::int64_t(r.left) - m.right});
    const std::int64_t dy = std::max<std::int64_t>({0, std::int64_t(m.top) - r.bottom, std::int64_t(r.top) - m.bottom});
    return dx * dx + dy * dy;
}

}  // namespace

void setMonitors(std::vector<Monitor> monitors) {
    MonitorTable& table = monitorTable();
    std::lock_guard lock(table.mutex);
    assign(table, std::move(monitors));
}

std::vector<Monitor> getMonitors() {
    MonitorTable& table = monitorTable();
    std::lock_guard lock(table.mutex);
    return table.monitors;
}

void resetMonitors() { setMonitors(defaultMonitors()); }

HMONITOR monitorFromRect(const Rect& rect, std::uint32_t flags) {
    MonitorTable& table = monitorTable();
    std::lock_guard lock(table.mutex);
    if (table.monitors.empty()) return nullptr;
    // An empty rectangle (a window of size 0) counts by its corner point.
    const Rect probe = rect.isEmpty() ? Rect{rect.left, rect.top, rect.left + 1, rect.top + 1} : rect;
    std::int64_t best = 0;
    std::size_t bestIndex = 0;
    for (std::size_t i = 0; i < table.monitors.size(); ++i) {
        const std::int64_t area = overlap(probe, table.monitors[i].area);
        // Strictly greater, so on a tie the monitor listed first wins.
        if (area > best) {
            best = area;
            bestIndex = i;
        }
    }
    if (best > 0) return handleOf(table, bestIndex);
    if (flags == MONITOR_DEFAULTTOPRIMARY) return handleOf(table, table.primary);
    if (flags == MONITOR_DEFAULTTONEAREST) {
        std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
        for (std::size_t i = 0; i < table.monitors.size(); ++i) {
            const std::int64_t d = distance(probe, table.monitors[i].area);
            if (d < nearest) {
                nearest = d;
                bestIndex = i;
            }
        }
        return handleOf(table, bestIndex);
    }
    return nullptr;
}

HMONITOR monitorFromPoint(Point point, std::uint32_t flags) {
    return monitorFromRect(Rect{point.x, point.y, point.x + 1, point.y + 1}, flags);
}

HMONITOR monitorFromWindow(HWND window, std::uint32_t flags) {
    Rect rect;
    // The window is looked up before the table's mutex is taken, so this file never holds that
    // lock while calling into the window tree.
    if (!getWindowRect(window, &rect)) return nullptr;
    return monitorFromRect(rect, flags);
}

bool getMonitorInfo(HMONITOR monitor, MonitorInfo* info) {
    if (!info || (info->size != sizeof(MonitorInfo) && info->size != monitorInfoBasicSize)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    MonitorTable& table = monitorTable();
    std::lock_guard lock(table.mutex);
    const auto value = reinterpret_cast<std::uintptr_t>(monitor);
    const std::size_t index = std::size_t(value & 0xFFFF);
    // index is 1-based here, so 0 is invalid and the list's size is still valid.
    if ((value >> 16) != table.generation || index == 0 || index > table.monitors.size()) {
        setLastError(ERROR_INVALID_MONITOR_HANDLE);
        return false;
    }
    const Monitor& m = table.monitors[index - 1];
    info->monitor = m.area;
    info->work = m.workArea;
    info->flags = m.primary ? MONITORINFOF_PRIMARY : 0;
    // A caller that gave the basic size may own only 40 bytes, so the name must not be written for
    // it.
    if (info->size == sizeof(MonitorInfo)) {
        std::snprintf(info->device, sizeof info->device, "\\\\.\\DISPLAY%zu", index);
    }
    return true;
}

}  // namespace plat
