/*
 * Gives the default answer to window messages that a window procedure does not handle itself. It
 * erases with the class background brush, completes a paint without drawing content, picks the
 * cursor, and destroys the window on close; other messages get 0.
 */
#include "platform/window_class.h"

#include "platform/draw.h"
#include "platform/messages.h"
#include "platform/static_control.h"
#include "platform/window_paint.h"
#include "platform/window_table.h"
#include "platform/window_tree.h"

namespace plat {

LRESULT defWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_NCCREATE:
        return 1;
    case WM_ERASEBKGND: {
        detail::WindowRecord* record = detail::findWindow(window);
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Returning 0 tells the sender that nothing was erased, which is also the answer for a
        // class without a background brush.
        if (!record || !dc || !record->windowClass->background) return 0;
        Rect client;
        getClientRect(window, &client);
        return fillRect(dc, client, record->windowClass->background) ? 1 : 0;
    }
    case WM_PAINT: {
        PaintStruct paint;
        if (beginPaint(window, &paint)) endPaint(window, &paint);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
        return LRESULT(reinterpret_cast<std::intptr_t>(defaultControlBrush()));
    case WM_SETCURSOR: {
        // wParam is the window the mouse is over, which may be a child of this one.
        HWND over = reinterpret_cast<HWND>(wParam);
        if (!isWindow(over)) over = window;
        // The fallback window can be stale too, so it is checked before its cursor is read.
        if (!isWindow(over)) return 0;
        setCursor(getWindowCursor(over));
        return 1;
    }
    case WM_CLOSE:
        // The handle may be stale after this call, so nothing here uses it again.
        destroyWindow(window);
        return 0;
    default:
        return 0;
    }
}

}  // namespace plat
