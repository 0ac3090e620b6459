/*
 * Owns one child window and ties it to its C++ object. Create passes the object's address as the
 * creation parameter, WindowProc stores it in the window's user data, and later messages find the
 * object there. The class must be registered before Create is called.
 */
#include "control/play_bar_time_ctrl_base.h"

#include "platform/messages.h"
#include "platform/window_class.h"
#include "platform/window_tree.h"

CPlayBarTimeCtrl_Base::CPlayBarTimeCtrl_Base() : m_colors(DefaultAppearanceColors()) {}

CPlayBarTimeCtrl_Base::~CPlayBarTimeCtrl_Base() { Destroy(); }

bool CPlayBarTimeCtrl_Base::Create(const plat::Rect& rect, plat::HWND parent, std::int32_t id,
                                   TimeCallback callback, void* owner) {
    // A handle whose window is already gone does not block a new Create.
    if (m_hWnd && plat::isWindow(m_hWnd)) return false;
    // Stored before the window exists, so messages sent during creation already find both set.
    m_pfnTime = callback;
    m_pOwner = owner;
    m_hWnd = plat::createWindow(kTimeBarWindowClass, "PlayBarTimeCtrl_Base",
                                plat::WS_CHILD | plat::WS_VISIBLE | WS_TABSTOP, rect.left, rect.top, rect.width(),
                                rect.height(), parent, id, this);
    return m_hWnd != nullptr;
}

void CPlayBarTimeCtrl_Base::Destroy() {
    if (m_hWnd && plat::isWindow(m_hWnd)) plat::destroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

plat::LRESULT CPlayBarTimeCtrl_Base::WindowProc(plat::HWND hwnd, std::uint32_t message, plat::WPARAM wParam,
                                                plat::LPARAM lParam) {
    if (message == plat::WM_NCCREATE) {
        const auto* create = reinterpret_cast<const plat::CreateStruct*>(lParam);
        plat::setUserData(hwnd, reinterpret_cast<std::intptr_t>(create->createParams));
    }
    auto* self = reinterpret_cast<CPlayBarTimeCtrl_Base*>(plat::getUserData(hwnd));
    // Also reached when the parent takes this child down with it; clearing both links leaves
    // neither side with a stale pointer or handle.
    if (message == plat::WM_NCDESTROY && self) {
        plat::setUserData(hwnd, 0);
        if (self->m_hWnd == hwnd) self->m_hWnd = nullptr;
    }
    return plat::defWindowProc(hwnd, message, wParam, lParam);
}

bool CPlayBarTimeCtrl_Base::RegisterWindowClass() {
    plat::WindowClass windowClass;
    windowClass.name = kTimeBarWindowClass;
    windowClass.style = plat::CS_DBLCLKS;
    windowClass.windowProc = &CPlayBarTimeCtrl_Base::WindowProc;
    return plat::registerClass(windowClass);
}

void CPlayBarTimeCtrl_Base::UnregisterWindowClass() { plat::unregisterClass(kTimeBarWindowClass); }
