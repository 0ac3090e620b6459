// Painting: a window's invalid part waits for WM_PAINT, which the message loop delivers once the
// posted messages are handled, to visible windows only, parents before their children. The
// WM_PAINT handler calls beginPaint, which erases the background first when that is due
// (WM_ERASEBKGND with the device context in wParam) and validates the window, and endPaint.
#pragma once

#include "platform/types.h"

namespace plat {

struct PaintStruct {
    HDC dc = nullptr;
    bool erase = false;  // the background still needs erasing: WM_ERASEBKGND returned 0
    Rect paint;          // the invalid part being painted, in client coordinates
};

// Device context for painting the window's invalid part; null for a stale window (and *paint
// cleared). The device context is the window's and is released by endPaint.
HDC beginPaint(HWND window, PaintStruct* paint);
bool endPaint(HWND window, const PaintStruct* paint);

// Adds a rectangle (null: the whole client area) to the invalid part; with erase the background
// is erased at the next beginPaint. False for a stale window.
bool invalidateRect(HWND window, const Rect* rect, bool erase);
// Takes a rectangle (null: everything) out of the invalid part.
bool validateRect(HWND window, const Rect* rect);
// The invalid part; false and an empty rectangle when nothing waits for painting.
bool getUpdateRect(HWND window, Rect* rect);
// Delivers WM_PAINT now when the window is visible and has an invalid part. False for a stale
// window.
bool updateWindow(HWND window);

}  // namespace plat
