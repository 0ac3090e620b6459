#include "window/plugin_window.h"

#include "platform/gdi_objects.h"
#include "platform/monitor.h"
#include "platform/system_error.h"
#include "platform/window_class.h"
#include "window/plugin_trace.h"

namespace {

// The class's registration count and background brush, shared by every control of the process.
std::uint32_t g_uClassRegistrations = 0;
plat::HBRUSH g_hClassBrush = nullptr;

plat::Point pointOf(plat::LPARAM lParam) {
    const auto value = std::uintptr_t(lParam);
    return plat::Point{std::int32_t(plat::loWord(value)), std::int32_t(plat::hiWord(value))};
}

}  // namespace

CPluginWindow::CPluginWindow()
    : m_hWnd(nullptr), m_hParent(nullptr), m_bFullScreen(0), m_bFillParent(0), m_hBkBrush(nullptr), m_wpSaved{} {}

CPluginWindow::~CPluginWindow() {
    if (m_hWnd && plat::isWindow(m_hWnd) && plat::getUserData(m_hWnd) == reinterpret_cast<std::intptr_t>(this)) {
        plat::setUserData(m_hWnd, 0);
    }
    m_hWnd = nullptr;
    m_hParent = nullptr;
    m_hBkBrush = nullptr;
}

std::int32_t CPluginWindow::Create(const char* name, std::uint32_t style, std::int32_t x, std::int32_t y,
                                   std::int32_t width, std::int32_t height, plat::HWND parent) {
    const plat::HWND hwnd = plat::createWindow(PLUGIN_WINDOW_CLASS, name, style, x, y, width, height, parent, 0, this);
    if (!hwnd) {
        PluginTrace("CreateWindow failed! ERROR:%d", int(plat::getLastError()));
        return 0;
    }
    m_hWnd = hwnd;
    m_hParent = parent;
    return 1;
}

std::int32_t CPluginWindow::Destroy() {
    if (m_hWnd) plat::destroyWindow(m_hWnd);
    m_hWnd = nullptr;
    return 1;
}

plat::HWND CPluginWindow::GetHwnd() { return m_hWnd; }

plat::HWND CPluginWindow::GetParentHwnd() { return m_hParent; }

void CPluginWindow::MoveWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                               std::int32_t repaint) {
    plat::moveWindow(m_hWnd, x, y, width, height, repaint != 0);
}

std::int32_t CPluginWindow::EnterFullScreen() {
    if (m_bFullScreen) return 0;
    const plat::HMONITOR monitor = plat::monitorFromWindow(m_hWnd, plat::MONITOR_DEFAULTTOPRIMARY);
    plat::MonitorInfo info;
    info.size = sizeof(info);
    if (!plat::getMonitorInfo(monitor, &info)) return -1;
    plat::getWindowPlacement(m_hWnd, &m_wpSaved);
    plat::setParent(m_hWnd, nullptr);
    plat::setWindowStyle(m_hWnd, plat::WS_POPUP);
    // The monitor rectangle, not the work area: the full screen covers the task bars too.
    const plat::Rect& area = info.monitor;
    plat::setWindowPos(m_hWnd, plat::InsertAfter::Topmost, area.left, area.top, area.width(), area.height(),
                       plat::SWP_SHOWWINDOW);
    plat::setFocus(m_hWnd);
    m_bFullScreen = 1;
    return 1;
}

std::int32_t CPluginWindow::FillParent() {
    if (m_bFillParent) return 0;
    plat::getWindowPlacement(m_hWnd, &m_wpSaved);
    plat::Rect client;
    // Without a parent there is nothing to fill; the window keeps its place.
    if (plat::getClientRect(m_hParent, &client)) plat::moveWindow(m_hWnd, 0, 0, client.width(), client.height(), true);
    m_bFillParent = 1;
    return 1;
}

std::int32_t CPluginWindow::RestoreWindow() {
    if (!m_bFullScreen) {
        plat::setWindowPlacement(m_hWnd, &m_wpSaved);
        m_bFillParent = 0;
        return 1;
    }
    plat::setFocus(m_hParent);
    plat::setParent(m_hWnd, m_hParent);
    // Replaced, not edited: the window comes back as a plain child, made visible below.
    plat::setWindowStyle(m_hWnd, plat::WS_CHILD);
    plat::setWindowPos(m_hWnd, plat::InsertAfter::NoTopmost, 0, 0, 0, 0,
                       plat::SWP_NOSIZE | plat::SWP_NOMOVE | plat::SWP_SHOWWINDOW);
    plat::setWindowPlacement(m_hWnd, &m_wpSaved);
    m_bFullScreen = 0;
    return 1;
}

std::int32_t CPluginWindow::IsFullScreen() { return m_bFullScreen; }

std::int32_t CPluginWindow::IsFillParent() { return m_bFillParent; }

void CPluginWindow::ShowWindow() { plat::showWindow(m_hWnd, plat::SW_SHOW); }

void CPluginWindow::HideWindow() { plat::showWindow(m_hWnd, plat::SW_HIDE); }

void CPluginWindow::OnCreate() {}
void CPluginWindow::OnDestroy() {}
void CPluginWindow::OnLButtonDown(std::uint32_t, plat::Point) {}
void CPluginWindow::OnPaint() {}
void CPluginWindow::OnLButtonDblClk(std::uint32_t, plat::Point) {}
void CPluginWindow::OnRButtonUp(std::uint32_t, plat::Point) {}
void CPluginWindow::OnTimer(std::uintptr_t) {}
void CPluginWindow::OnMouseMove(std::uint32_t, plat::Point) {}
void CPluginWindow::OnMouseWheel(std::uint32_t, std::uint32_t, plat::Point) {}
void CPluginWindow::OnLButtonUp(std::uint32_t, plat::Point) {}
void CPluginWindow::OnSize(std::uint32_t, std::int32_t, std::int32_t) {}
plat::HBRUSH CPluginWindow::OnCtlColor() { return m_hBkBrush; }
void CPluginWindow::OnKeyDown(std::uint32_t, std::uint32_t, std::uint32_t) {}
void CPluginWindow::OnSubWndEvent(plat::WPARAM, plat::LPARAM) {}
void CPluginWindow::OnKovelEvent(plat::WPARAM, plat::LPARAM) {}

plat::LRESULT CPluginWindow::WindowProc(plat::HWND hwnd, std::uint32_t message, plat::WPARAM wParam,
                                        plat::LPARAM lParam) {
    if (message == plat::WM_CREATE) {
        // Attach the object given to Create; every later message finds it in the user-data word.
        const auto* create = reinterpret_cast<const plat::CreateStruct*>(lParam);
        auto* self = create ? static_cast<CPluginWindow*>(create->createParams) : nullptr;
        plat::setUserData(hwnd, reinterpret_cast<std::intptr_t>(self));
        if (self) self->OnCreate();
        return plat::defWindowProc(hwnd, message, wParam, lParam);
    }
    auto* self = reinterpret_cast<CPluginWindow*>(plat::getUserData(hwnd));
    if (!self) return plat::defWindowProc(hwnd, message, wParam, lParam);

    // The handler may destroy the window or the object: nothing of `self` is used after it.
    switch (message) {
    case plat::WM_DESTROY:
        self->OnDestroy();
        break;
    case plat::WM_SIZE:
        self->OnSize(std::uint32_t(wParam), plat::loWord(std::uintptr_t(lParam)), plat::hiWord(std::uintptr_t(lParam)));
        break;
    case plat::WM_PAINT:
        self->OnPaint();
        break;
    case plat::WM_KEYDOWN:
        self->OnKeyDown(std::uint32_t(wParam), std::uint32_t(lParam) & 0xFF, std::uint32_t(lParam) >> 16);
        break;
    case plat::WM_TIMER:
        self->OnTimer(std::uintptr_t(wParam));
        break;
    case plat::WM_CTLCOLORSTATIC:
        return plat::LRESULT(reinterpret_cast<std::intptr_t>(self->OnCtlColor()));
    case plat::WM_MOUSEMOVE:
        self->OnMouseMove(0, pointOf(lParam));
        break;
    case plat::WM_LBUTTONDOWN:
        self->OnLButtonDown(0, pointOf(lParam));
        break;
    case plat::WM_LBUTTONUP:
        self->OnLButtonUp(0, pointOf(lParam));
        break;
    case plat::WM_LBUTTONDBLCLK:
        self->OnLButtonDblClk(0, pointOf(lParam));
        break;
    case plat::WM_RBUTTONUP:
        self->OnRButtonUp(0, pointOf(lParam));
        break;
    case plat::WM_MOUSEWHEEL:
        self->OnMouseWheel(0, plat::hiWord(wParam), pointOf(lParam));
        break;
    case WM_SUBWND_EVENT:
        self->OnSubWndEvent(wParam, lParam);
        break;
    case WM_KOVEL_EVENT:
        self->OnKovelEvent(wParam, lParam);
        break;
    default:
        break;
    }
    return plat::defWindowProc(hwnd, message, wParam, lParam);
}

std::int32_t RegisterPluginWindowClass() {
    if (g_uClassRegistrations == 0) {
        const plat::HBRUSH brush = plat::createSolidBrush(PLUGIN_WINDOW_BACKGROUND);
        plat::WindowClass windowClass;
        windowClass.name = PLUGIN_WINDOW_CLASS;
        windowClass.style = PLUGIN_WINDOW_CLASS_STYLE;
        windowClass.windowProc = &CPluginWindow::WindowProc;
        windowClass.background = brush;
        windowClass.cursor = plat::Cursor::Arrow;
        if (!plat::registerClass(windowClass)) {
            const std::uint32_t error = plat::getLastError();
            plat::deleteObject(brush);
            PluginTrace("RegisterClass failed! Error:%d", int(error));
            return 0;
        }
        g_hClassBrush = brush;
    }
    ++g_uClassRegistrations;
    return 1;
}

std::int32_t UnregisterPluginWindowClass() {
    if (g_uClassRegistrations == 0) return 0;
    if (--g_uClassRegistrations > 0) return std::int32_t(g_uClassRegistrations);
    const bool unregistered = plat::unregisterClass(PLUGIN_WINDOW_CLASS);
    // The class keeps the brush alive while windows of it remain, so it can be deleted now.
    plat::deleteObject(g_hClassBrush);
    g_hClassBrush = nullptr;
    return unregistered ? 1 : 0;
}
