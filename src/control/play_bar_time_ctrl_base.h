// CPlayBarTimeCtrl_Base: the time bar window of the timeline form. This build has its window and
// its colours: it is created in the control's window, follows the control's size and is destroyed
// with it. The scale, the recording spans and the mouse come with the timeline itself.
#pragma once

#include "config/appearance.h"
#include "platform/types.h"

#include <cstdint>

class CPlayBarTimeCtrl_Base {
public:
    // Called with (code, time in seconds since 1970, owner) when the midline moves (code 201).
    using TimeCallback = std::int32_t (*)(std::int32_t code, std::int64_t time, void* owner);

    CPlayBarTimeCtrl_Base();
    virtual ~CPlayBarTimeCtrl_Base();
    CPlayBarTimeCtrl_Base(const CPlayBarTimeCtrl_Base&) = delete;
    CPlayBarTimeCtrl_Base& operator=(const CPlayBarTimeCtrl_Base&) = delete;

    // The 16 appearance colours, before the window is created.
    void SetColors(const AppearanceColors& colors) { m_colors = colors; }
    const AppearanceColors& GetColors() const { return m_colors; }

    // Creates the window (child, visible, tab stop, title "PlayBarTimeCtrl_Base") at rect in
    // parent with the child id. False when it cannot be made or already exists.
    virtual bool Create(const plat::Rect& rect, plat::HWND parent, std::int32_t id, TimeCallback callback,
                        void* owner);
    // Destroys the window; safe without one.
    void Destroy();
    plat::HWND GetHwnd() const { return m_hWnd; }

    TimeCallback GetTimeCallback() const { return m_pfnTime; }
    void* GetOwner() const { return m_pOwner; }

    // The window class, registered at module start.
    static bool RegisterWindowClass();
    static void UnregisterWindowClass();

private:
    static plat::LRESULT WindowProc(plat::HWND hwnd, std::uint32_t message, plat::WPARAM wParam,
                                    plat::LPARAM lParam);

    plat::HWND m_hWnd = nullptr;
    AppearanceColors m_colors;
    TimeCallback m_pfnTime = nullptr;
    void* m_pOwner = nullptr;
};

inline constexpr std::uint32_t WS_TABSTOP = 0x00010000u;
inline constexpr const char* kTimeBarWindowClass = "ZelvaneTimeBar";
