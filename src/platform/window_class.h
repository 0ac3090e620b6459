// Window classes, registered by name (letter case ignored, as the system does): a window
// procedure, class styles (CS_*), a background brush and a cursor shared by every window of the
// class. A class counts its registrations: registering a name again with the same procedure and
// style adds one, and the class goes away with the last unregistration. The built-in class
// "STATIC" always exists.
//
// All calls here belong to the user-interface thread.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <string>

namespace plat {

using WNDPROC = LRESULT (*)(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

// The built-in class of plain child controls (see static_control.h).
inline constexpr const char* WC_STATIC = "STATIC";

struct WindowClass {
    std::string name;
    std::uint32_t style = 0;         // CS_VREDRAW, CS_HREDRAW, CS_DBLCLKS, CS_NOCLOSE
    WNDPROC windowProc = nullptr;
    HBRUSH background = nullptr;     // what defWindowProc erases with; null erases nothing
    Cursor cursor = Cursor::Arrow;   // what the pointer shows over the class's windows
};

// Registers a class, or counts one more registration of a name already registered with the same
// procedure and style. False for an empty name or a null procedure (ERROR_INVALID_PARAMETER), and
// for a name that a class with another procedure or style holds (ERROR_CLASS_ALREADY_EXISTS).
// The class holds a reference on its background brush (see setClassBackground).
bool registerClass(const WindowClass& windowClass);

// Takes one registration back. With the last one the name is free again: no new window of it can
// be made, while windows of the class that still live keep working with it until destroyed.
// False for a name that is not registered (ERROR_CLASS_DOES_NOT_EXIST) and for the built-in
// classes (ERROR_ACCESS_DENIED).
bool unregisterClass(const std::string& name);

// The attributes of a registered class; false (and *out untouched) when the name is not registered.
bool getClassInfo(const std::string& name, WindowClass* out);

// How many registrations a name has; 0 when it is not registered.
std::uint32_t classRegistrationCount(const std::string& name);

// The background brush of a window's class, read or replaced through any window of the class:
// replacing it changes it for every window of the class. Returns the previous brush (only its
// value: if it was deleted while the class held it, it is freed now), or null and
// ERROR_INVALID_WINDOW_HANDLE for a stale window. The class keeps the brush it holds alive: a
// brush deleted while it is the class background is freed only once it is replaced or the class
// is gone, so erasing never paints with freed memory.
HBRUSH setClassBackground(HWND window, HBRUSH brush);
HBRUSH getClassBackground(HWND window);

// The class styles of a window's class; 0 for a stale window.
std::uint32_t getClassStyle(HWND window);
// The name of a window's class as registered; empty for a stale window.
std::string getClassName(HWND window);

// The default handling of a message: WM_NCCREATE accepts the creation (1); WM_ERASEBKGND fills
// the client area with the class background brush on the device context in wParam (1 when it
// did, 0 without a brush); WM_PAINT begins and ends painting, which validates the window;
// WM_CTLCOLORSTATIC gives the default light grey control brush; WM_SETCURSOR shows the class
// cursor. Everything else gives 0.
LRESULT defWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

}  // namespace plat
