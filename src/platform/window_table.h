// Internal to the window system: the records behind window handles and the class table. Only the
// platform's window files include this header.
//
// Everything here belongs to the user-interface thread, except the surface index of
// window_surface.cpp, which other threads read under its own mutex.
#pragma once

#include "platform/surface.h"
#include "platform/types.h"
#include "platform/window_class.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace plat::detail {

struct ClassRecord {
    std::string name;
    std::uint32_t style = 0;
    WNDPROC windowProc = nullptr;
    HBRUSH background = nullptr;  // retained while held here
    Cursor cursor = Cursor::Arrow;
    std::uint32_t registrations = 0;
    bool builtIn = false;
    // Windows of the class let the mouse through to what lies below them unless their style has
    // SS_NOTIFY, as plain static controls do.
    bool mouseTransparent = false;

    ~ClassRecord();
    void replaceBackground(HBRUSH brush);
};

struct WindowRecord {
    std::uintptr_t id = 0;
    std::shared_ptr<ClassRecord> windowClass;
    std::string text;
    std::intptr_t controlId = 0;
    std::uint32_t style = 0;
    Rect rect;  // in the parent's client coordinates, the screen's for top-level windows
    HWND parent = nullptr;
    std::vector<HWND> children;  // z-order, bottom first
    std::intptr_t userData = 0;
    bool topmost = false;
    Cursor cursor = Cursor::Arrow;
    std::shared_ptr<Surface> surface;  // client-sized
    std::thread::id thread;            // the thread that created the window
    bool destroying = false;

    // Painting: the part of the client area waiting for WM_PAINT.
    bool needsPaint = false;
    bool needsErase = false;
    Rect updateRect;

    HWND handle() const { return reinterpret_cast<HWND>(id); }
    bool visible() const;
};

// The record of a live window; null for a stale or null handle.
WindowRecord* findWindow(HWND window);
// The record of a live window with ERROR_INVALID_WINDOW_HANDLE set when there is none.
WindowRecord* findWindowOrFail(HWND window);

// Top-level windows in z-order, bottom first (topmost ones at the end).
std::vector<HWND>& topLevelWindows();
// The sibling list a window sits in: its parent's children or the top-level list.
std::vector<HWND>& siblingsOf(const WindowRecord& record);

// A window's client origin in screen coordinates.
Point screenOrigin(const WindowRecord& record);
// True when the window and all its ancestors are visible.
bool isShownOnScreen(const WindowRecord& record);
// Windows waiting for WM_PAINT, by handle (parents before their later children).
std::set<std::uintptr_t>& paintQueue();
// Counts the changes after which a waiting window may be paintable (it was invalidated, shown,
// moved to another parent, restyled; a window was created or destroyed): the paint loop walks the
// queue again only after one, so hidden windows that wait are not walked on every turn.
std::uint64_t& paintGeneration();

// Sends a message to the window's procedure now; 0 for a stale window.
LRESULT deliver(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

// The class table.
std::shared_ptr<ClassRecord> findClass(const std::string& name);

// Bookkeeping of the other window files when a window goes: its timers and posted messages
// (message_loop.cpp), the mouse state that points at it (input.cpp), its surface (window_surface.cpp).
void forgetWindowTimersAndPosts(HWND window);
void forgetWindowInput(HWND window);
void publishSurface(HWND window, std::shared_ptr<Surface> surface);
void withdrawSurface(HWND window);
// True while a window of the handle lives. Thread-safe (it reads the surface index).
bool isLiveHandle(HWND window);

// Painting step of the message loop: delivers WM_PAINT to the first visible window that waits for
// it. False when none waits.
bool paintNextWindow();
// Delivers WM_PAINT to a window that waits for it, and validates it if the handler did not.
void paintWindow(WindowRecord& record);

// LPARAM and WPARAM forms of a window handle.
inline LPARAM handleParam(HWND window) { return LPARAM(reinterpret_cast<std::uintptr_t>(window)); }

}  // namespace plat::detail
