// CPluginWindow: the base of every native window of the control (the main window and the video
// panes). It owns one window of the class "npPluginWindow", turns the messages the window gets
// into calls of its virtual operations, and offers three size modes: normal (placed by the
// owner), filling the parent's client area, and full screen (detached from the parent, a topmost
// popup over the whole monitor).
//
// Everything here runs on the user-interface thread. Other threads reach a window only by posting
// WM_SUBWND_EVENT or WM_KOVEL_EVENT to it.
#pragma once

#include "platform/messages.h"
#include "platform/types.h"
#include "platform/window_tree.h"

#include <cstdint>

// The window class all plugin windows share, and its background colour.
inline constexpr const char* PLUGIN_WINDOW_CLASS = "npPluginWindow";
constexpr plat::COLORREF PLUGIN_WINDOW_BACKGROUND = 0x343434;
constexpr std::uint32_t PLUGIN_WINDOW_CLASS_STYLE =
    plat::CS_VREDRAW | plat::CS_HREDRAW | plat::CS_DBLCLKS | plat::CS_NOCLOSE;  // 0x20B

// The private messages, always posted: a pane's event to its main window (wParam: event code,
// lParam: the pane's index or a value), and the engine router's event (wParam: engine message
// kind, lParam: pane index).
constexpr std::uint32_t WM_SUBWND_EVENT = plat::WM_USER + 200;  // 1224
constexpr std::uint32_t WM_KOVEL_EVENT = plat::WM_USER + 201;   // 1225

class CPluginWindow {
public:
    CPluginWindow();
    // Does not destroy the window (the owner calls Destroy first). A window that outlives its
    // object is detached from it, so that later messages never reach a destroyed object.
    virtual ~CPluginWindow();

    CPluginWindow(const CPluginWindow&) = delete;
    CPluginWindow& operator=(const CPluginWindow&) = delete;

    // Creates the window (no extended style, class "npPluginWindow", this object as creation
    // parameter). 1 on success; 0 on failure, traced with the system's last error.
    virtual std::int32_t Create(const char* name, std::uint32_t style, std::int32_t x, std::int32_t y,
                                std::int32_t width, std::int32_t height, plat::HWND parent);
    // Destroys the window if there is one; returns 1.
    virtual std::int32_t Destroy();
    virtual plat::HWND GetHwnd();
    virtual plat::HWND GetParentHwnd();
    virtual void MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            std::int32_t repaint);
    // 1 when entered, 0 when already in full screen, -1 without monitor information.
    virtual std::int32_t EnterFullScreen();
    // 1 when entered, 0 when already filling the parent.
    virtual std::int32_t FillParent();
    // Leaves full screen or fill-parent, back to the saved placement; returns 1.
    virtual std::int32_t RestoreWindow();
    virtual std::int32_t IsFullScreen();
    virtual std::int32_t IsFillParent();
    virtual void ShowWindow();
    virtual void HideWindow();

    // Message handlers; the base does nothing. Points are client pixels (the wheel's are screen
    // pixels); flags are always 0.
    virtual void OnCreate();
    virtual void OnDestroy();
    virtual void OnLButtonDown(std::uint32_t flags, plat::Point point);
    virtual void OnPaint();
    virtual void OnLButtonDblClk(std::uint32_t flags, plat::Point point);
    virtual void OnRButtonUp(std::uint32_t flags, plat::Point point);
    virtual void OnTimer(std::uintptr_t timerId);
    virtual void OnMouseMove(std::uint32_t flags, plat::Point point);
    // delta: the high word of wParam as an unsigned value; above 32767 means towards the user.
    virtual void OnMouseWheel(std::uint32_t flags, std::uint32_t delta, plat::Point point);
    virtual void OnLButtonUp(std::uint32_t flags, plat::Point point);
    virtual void OnSize(std::uint32_t type, std::int32_t width, std::int32_t height);
    // The brush for static child controls; the base returns m_hBkBrush.
    virtual plat::HBRUSH OnCtlColor();
    virtual void OnKeyDown(std::uint32_t key, std::uint32_t repeatCount, std::uint32_t flags);
    virtual void OnSubWndEvent(plat::WPARAM code, plat::LPARAM value);
    virtual void OnKovelEvent(plat::WPARAM code, plat::LPARAM value);

    // The procedure of the class "npPluginWindow".
    static plat::LRESULT WindowProc(plat::HWND hwnd, std::uint32_t message, plat::WPARAM wParam,
                                    plat::LPARAM lParam);

protected:
    plat::HWND m_hWnd;
    plat::HWND m_hParent;
    std::int32_t m_bFullScreen;
    std::int32_t m_bFillParent;
    plat::HBRUSH m_hBkBrush;
    plat::WindowPlacement m_wpSaved;
};

// Registers "npPluginWindow" on the first call (with a solid 0x343434 background brush) and counts
// every successful call: 1, or 0 when the registration fails (traced, not counted).
std::int32_t RegisterPluginWindowClass();
// Takes one count back: 0 with the count at 0; the remaining count while it stays above 0; the
// result of the unregistration when it reaches 0, when the class and its brush go.
std::int32_t UnregisterPluginWindowClass();
