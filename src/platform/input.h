// Mouse and keyboard input, injected by the host (and by tests) at screen coordinates. Mouse input
// goes to the window that holds the capture, else to the deepest visible window under the point
// (static controls without SS_NOTIFY let it through to what lies below); the message is posted
// with the point in that window's client coordinates, lParam = makeLParam(x, y), and wParam the
// button state (MK_*). A WM_SETCURSOR (wParam: the window, lParam: HTCLIENT and the mouse
// message) is posted before each mouse message so that the pointer takes the window's cursor.
//
// The wheel message carries the delta in the high word of wParam (positive: away from the
// user, towards the user is negative and reads above 32767 as an unsigned word) and the screen
// point in lParam. Keys go to the focus window: WM_KEYDOWN / WM_KEYUP with the virtual key in
// wParam and the repeat count in the low word of lParam.
//
// Double clicks: for a class with CS_DBLCLKS, a left button-down on the same window as the
// previous one, within the double-click time on the clock and inside a 4 x 4 pixel square
// centred on the previous one, becomes WM_LBUTTONDBLCLK; the click after a double click starts
// anew.
//
// All calls belong to the user-interface thread. Each returns whether a message was posted.
#pragma once

#include "platform/types.h"

#include <cstdint>

namespace plat {

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr std::uint32_t WM_MOUSELEAVE = 0x02A3;
constexpr std::uint32_t HTCLIENT = 1;
constexpr std::int32_t WHEEL_DELTA = 120;

constexpr std::int64_t doubleClickTimeMs = 500;
constexpr std::int32_t doubleClickWidth = 4;   // the square a second click must fall into
constexpr std::int32_t doubleClickHeight = 4;

enum class MouseButton { Left, Right };

// The window that mouse input at a screen point goes to, capture not considered; null when the
// point is on no visible window.
HWND windowFromPoint(Point screen);

bool injectMouseMove(Point screen);
bool injectMouseDown(MouseButton button, Point screen);
bool injectMouseUp(MouseButton button, Point screen);
// delta in wheel units, WHEEL_DELTA for one notch away from the user.
bool injectMouseWheel(std::int32_t delta, Point screen);
bool injectKeyDown(std::uint32_t virtualKey, std::uint32_t repeatCount = 1);
bool injectKeyUp(std::uint32_t virtualKey);

// The last injected mouse position, in screen coordinates.
Point getCursorPos();

// Asks for one WM_MOUSELEAVE to the window when the mouse next moves off it (onto another window
// or onto no window). False for a stale window.
bool trackMouseLeave(HWND window);

}  // namespace plat
