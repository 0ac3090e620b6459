#include "platform/window_paint.h"

#include "platform/dc.h"
#include "platform/messages.h"
#include "platform/window_table.h"

#include <algorithm>

namespace plat {

namespace {

Rect clientRectOf(const detail::WindowRecord& record) {
    return Rect{0, 0, record.rect.width(), record.rect.height()};
}

Rect intersect(const Rect& a, const Rect& b) {
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

Rect unite(const Rect& a, const Rect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

void markValid(detail::WindowRecord& record) {
    record.needsPaint = false;
    record.needsErase = false;
    record.updateRect = Rect{};
    detail::paintQueue().erase(record.id);
}

}  // namespace

namespace detail {

void paintWindow(WindowRecord& record) {
    const HWND window = record.handle();
    deliver(window, WM_PAINT, 0, 0);
    // A handler that neither painted nor passed the message on would be asked again forever.
    if (WindowRecord* after = findWindow(window); after && after->needsPaint) markValid(*after);
}

bool paintNextWindow() {
    // The loop asks after every message and timer. Windows that wait while they or a parent are
    // hidden stay in the queue; walking them all each time (with their parents) cost the host's
    // user-interface thread a tenth of a playing stream's CPU. Until something changes that could
    // make one of them paintable, the last walk's answer holds.
    static std::uint64_t nothingAt = ~std::uint64_t(0);  // the generation of the last empty walk
    if (nothingAt == paintGeneration()) return false;
    for (std::uintptr_t id : paintQueue()) {
        WindowRecord* record = findWindow(reinterpret_cast<HWND>(id));
        if (record && isShownOnScreen(*record)) {
            paintWindow(*record);
            return true;
        }
    }
    nothingAt = paintGeneration();
    return false;
}

}  // namespace detail

HDC beginPaint(HWND window, PaintStruct* paint) {
    if (paint) *paint = PaintStruct{};
    detail::WindowRecord* record = detail::findWindowOrFail(window);
    if (!record || !paint) return nullptr;
    paint->paint = record->needsPaint ? record->updateRect : Rect{};
    const bool erase = record->needsErase;
    markValid(*record);
    paint->dc = getDC(window);
    if (erase && paint->dc) {
        const WPARAM dc = WPARAM(reinterpret_cast<std::uintptr_t>(paint->dc));
        paint->erase = detail::deliver(window, WM_ERASEBKGND, dc, 0) == 0;
    }
    return paint->dc;
}

bool endPaint(HWND window, const PaintStruct* paint) {
    if (!paint || !paint->dc) return false;
    releaseDC(window, paint->dc);
    return true;
}

bool invalidateRect(HWND window, const Rect* rect, bool erase) {
    detail::WindowRecord* record = detail::findWindowOrFail(window);
    if (!record) return false;
    const Rect client = clientRectOf(*record);
    const Rect area = rect ? intersect(*rect, client) : client;
    if (area.isEmpty()) return true;
    record->updateRect = unite(record->needsPaint ? record->updateRect : Rect{}, area);
    record->needsPaint = true;
    record->needsErase = record->needsErase || erase;
    detail::paintQueue().insert(record->id);
    ++detail::paintGeneration();
    return true;
}

bool validateRect(HWND window, const Rect* rect) {
    detail::WindowRecord* record = detail::findWindowOrFail(window);
    if (!record) return false;
    if (!record->needsPaint) return true;
    if (!rect) {
        markValid(*record);
        return true;
    }
    // Only a rectangle that covers the invalid part along a whole side can shrink it.
    Rect& u = record->updateRect;
    const Rect v = intersect(*rect, u);
    if (v == u) {
        markValid(*record);
    } else if (v.left == u.left && v.right == u.right && v.top == u.top) {
        u.top = v.bottom;
    } else if (v.left == u.left && v.right == u.right && v.bottom == u.bottom) {
        u.bottom = v.top;
    } else if (v.top == u.top && v.bottom == u.bottom && v.left == u.left) {
        u.left = v.right;
    } else if (v.top == u.top && v.bottom == u.bottom && v.right == u.right) {
        u.right = v.left;
    }
    return true;
}

bool getUpdateRect(HWND window, Rect* rect) {
    detail::WindowRecord* record = detail::findWindowOrFail(window);
    const bool waiting = record && record->needsPaint;
    if (rect) *rect = waiting ? record->updateRect : Rect{};
    return waiting;
}

bool updateWindow(HWND window) {
    detail::WindowRecord* record = detail::findWindowOrFail(window);
    if (!record) return false;
    if (record->needsPaint && detail::isShownOnScreen(*record)) detail::paintWindow(*record);
    return true;
}

}  // namespace plat
