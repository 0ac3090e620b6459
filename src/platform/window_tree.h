// The window tree: every window has a class, a style (WS_* bits, WS_VISIBLE being its visible
// flag), a rectangle in its parent's client coordinates (the screen's for a top-level window),
// a parent, a user-data word and a backing surface of its client size (see window_surface.h).
// Siblings are kept in z-order; top-level windows marked topmost stay above the others. A window
// has no frame: its client area is its whole rectangle.
//
// Window handles are ids, never reused: a stale or null handle finds nothing, and every call on it
// gives the failure value and sets ERROR_INVALID_WINDOW_HANDLE (system_error.h).
//
// The windows belong to the user-interface thread: every call here is made on it. Other threads
// post messages (message_loop.h) and draw into window surfaces (window_surface.h), nothing else.
#pragma once

#include "platform/messages.h"
#include "platform/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// What WM_NCCREATE and WM_CREATE carry in lParam (a pointer to this record).
struct CreateStruct {
    void* createParams = nullptr;  // the value given to createWindow
    std::intptr_t controlId = 0;
    HWND parent = nullptr;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t style = 0;
    const char* name = "";
    const char* className = "";
};

// The placement of a window: its rectangle in normal state and how it is shown. The calls below
// fill and accept it only with length == sizeof(WindowPlacement).
struct WindowPlacement {
    std::uint32_t length = 0;
    std::uint32_t flags = 0;
    std::uint32_t showCmd = 0;  // SW_SHOWNORMAL when visible, SW_HIDE when not
    Point minPosition;
    Point maxPosition;
    Rect normalPosition;  // parent client coordinates (screen coordinates for a top-level window)
};

// Creates a window of a registered class. The procedure receives WM_NCCREATE (a zero result
// refuses the creation), WM_CREATE (-1 refuses it), then WM_SIZE and WM_MOVE with the initial
// size and position; a window created with WS_VISIBLE is then shown and waits for its first
// WM_PAINT. New windows go on top of their siblings. Negative sizes are taken as 0. Null when the
// class is unknown (ERROR_CANNOT_FIND_WND_CLASS), the parent is stale, WS_CHILD comes without a
// parent (ERROR_TLW_WITH_WSCHILD), or the procedure refused.
HWND createWindow(const char* className, const char* windowName, std::uint32_t style, std::int32_t x,
                  std::int32_t y, std::int32_t width, std::int32_t height, HWND parent,
                  std::intptr_t controlId = 0, void* createParams = nullptr);

// Destroys a window and all below it: WM_DESTROY goes to the window first, then to its children
// as they are destroyed (so a window's children still exist while it handles WM_DESTROY); each
// window gets WM_NCDESTROY last, children before their parent. Focus and capture held by the
// windows are taken away first (WM_KILLFOCUS, WM_CAPTURECHANGED), their timers and posted
// messages vanish. False for a stale window or one already being destroyed.
bool destroyWindow(HWND window);

// True for a live window (also while it handles WM_DESTROY).
bool isWindow(HWND window);
// The parent; null for a top-level or stale window.
HWND getParent(HWND window);
// The children of a window in z-order, bottom first; with null, the top-level windows.
std::vector<HWND> getChildren(HWND parent);

// Moves and sizes a window (parent client coordinates). WM_MOVE and WM_SIZE are sent when the
// position or the size changed. With repaint, or when the size changed and the class has
// CS_HREDRAW / CS_VREDRAW, the window is invalidated with erasing.
bool moveWindow(HWND window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                bool repaint);

// Shows (SW_SHOW, SW_SHOWNORMAL and any other command) or hides (SW_HIDE) a window, sending
// WM_SHOWWINDOW when that changes; a window that becomes visible is invalidated. Returns whether
// it was visible before (false also for a stale window).
bool showWindow(HWND window, std::int32_t command);
// True when the window and all its ancestors are visible.
bool isWindowVisible(HWND window);

// Gives the window another parent (null: it becomes top-level). The rectangle keeps its numbers,
// now in the new parent's coordinates; the window goes on top of its new siblings. Returns the
// previous parent (null for a window that was top-level); null also for a stale window or parent,
// and for a new parent that is the window itself or lies below it (ERROR_INVALID_PARAMETER).
HWND setParent(HWND window, HWND newParent);

// Replaces the whole style (no bits are kept: clearing WS_VISIBLE hides the window). Returns the
// previous style; 0 for a stale window.
std::uint32_t setWindowStyle(HWND window, std::uint32_t style);
std::uint32_t getWindowStyle(HWND window);

// Position, size, z-order and visibility in one call. insertAfter: Top or Bottom of the siblings,
// Topmost (marks the window topmost and puts it on top), NoTopmost (clears the mark and puts the
// window on top of the windows that are not topmost), None (the z-order stays, as SWP_NOZORDER).
// Flags: SWP_NOMOVE, SWP_NOSIZE, SWP_NOZORDER, SWP_SHOWWINDOW, SWP_HIDEWINDOW.
bool setWindowPos(HWND window, InsertAfter insertAfter, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height, std::uint32_t flags);
// True while the window is marked topmost.
bool isTopmost(HWND window);

// Placement: getWindowPlacement fills *placement (length included); setWindowPlacement moves the
// window to the normal position and shows or hides it by showCmd. False for a stale window, a
// null record, or (set only) a record whose length is not sizeof(WindowPlacement): nothing moves.
bool getWindowPlacement(HWND window, WindowPlacement* placement);
bool setWindowPlacement(HWND window, const WindowPlacement* placement);

// The client rectangle: (0, 0, width, height).
bool getClientRect(HWND window, Rect* rect);
// The window's rectangle in screen coordinates.
bool getWindowRect(HWND window, Rect* rect);
// Converts a point between a window's client coordinates and the screen's.
bool clientToScreen(HWND window, Point* point);
bool screenToClient(HWND window, Point* point);

// Keyboard focus. setFocus sends WM_KILLFOCUS (wParam: the new focus) to the window losing it and
// WM_SETFOCUS (wParam: the old focus) to the window getting it; null removes the focus. Returns
// the previous focus; null for a stale window, which leaves the focus as it was.
HWND setFocus(HWND window);
HWND getFocus();

// Mouse capture: while a window holds it, every injected mouse message goes to it. The window that
// loses it gets WM_CAPTURECHANGED (lParam: the new holder or 0). setCapture returns the previous
// holder (null also for a stale window, which changes nothing).
HWND setCapture(HWND window);
bool releaseCapture();
HWND getCapture();

// The user-data word. setUserData returns the previous value; both give 0 for a stale window.
std::intptr_t setUserData(HWND window, std::intptr_t value);
std::intptr_t getUserData(HWND window);

// The window's text (title) and its control id given at creation.
bool setWindowText(HWND window, const char* text);
std::string getWindowText(HWND window);
std::intptr_t getControlId(HWND window);

// Cursors. Each window has a cursor (its class's at creation) that the pointer takes when it moves
// over the window (the default handling of WM_SETCURSOR); setCursor changes the pointer's current
// cursor, as a handler does while the mouse is over its window, and returns the previous one.
Cursor setCursor(Cursor cursor);
Cursor getCursor();
bool setWindowCursor(HWND window, Cursor cursor);
Cursor getWindowCursor(HWND window);

}  // namespace plat
