/*
 * Shows a small topmost window with the control's name and version, at most one at a time.
 * RegisterAboutBoxClass has to run before ShowAboutBox, which creates the window or brings the
 * existing one forward. From then on aboutProc draws it and closes it on a click, Escape or
 * Return. The shared handle openBox links these steps: it is set on creation and cleared when the
 * window is destroyed, so the next call creates a new one.
 */
#include "control/about_box.h"

#include "config/plugin_version.h"
#include "control/module.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/draw_constants.h"
#include "platform/gdi_objects.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window_class.h"
#include "platform/window_paint.h"
#include "platform/window_tree.h"

#include <string>

namespace {

constexpr const char* kAboutBoxClass = "ZelvaneAboutBox";
constexpr std::int32_t kWidth = 320;
constexpr std::int32_t kHeight = 110;
constexpr plat::COLORREF kBackground = plat::rgb(0xF0, 0xF0, 0xF0);
constexpr plat::COLORREF kText = plat::rgb(0x20, 0x20, 0x20);

plat::HWND openBox = nullptr;

std::string versionLine() {
    return "Version " + DottedVersion(ReadVersionString(zelvane_module::LibraryPath(), "FileVersion").c_str());
}

void paint(plat::HWND window) {
    plat::PaintStruct paintStruct;
    plat::HDC dc = plat::beginPaint(window, &paintStruct);
    if (!dc) return;
    plat::Rect client;
    plat::getClientRect(window, &client);
    plat::HBRUSH brush = plat::createSolidBrush(kBackground);
    plat::fillRect(dc, client, brush);
    // The brush is made for this one fill and was never selected into the context, so it can be
    // deleted right away.
    plat::deleteObject(static_cast<plat::HGDIOBJ>(brush));
    plat::setBkMode(dc, plat::TRANSPARENT);
    plat::setTextColor(dc, kText);
    // The font found in the context is kept and put back before endPaint. The stock fonts are
    // shared and are not deleted here.
    plat::HGDIOBJ previous = plat::selectObject(dc, static_cast<plat::HGDIOBJ>(plat::stockFont(plat::SYSTEM_FONT)));
    // Both text bands span the full client width, so DT_CENTER centres them in the window: the
    // title from 20 to 46, the version from 56 to 80, within a height of 110.
    plat::Rect title{0, 20, client.right, 46};
    plat::drawText(dc, "Zelvane Control", &title, plat::DT_CENTER | plat::DT_SINGLELINE | plat::DT_VCENTER);
    plat::selectObject(dc, static_cast<plat::HGDIOBJ>(plat::stockFont(plat::DEFAULT_GUI_FONT)));
    plat::Rect version{0, 56, client.right, 80};
    plat::drawText(dc, versionLine(), &version, plat::DT_CENTER | plat::DT_SINGLELINE | plat::DT_VCENTER);
    plat::selectObject(dc, previous);
    plat::endPaint(window, &paintStruct);
}

plat::LRESULT aboutProc(plat::HWND window, std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
        case plat::WM_PAINT:
            paint(window);
            return 0;
        case plat::WM_LBUTTONUP:
            plat::destroyWindow(window);
            return 0;
        case plat::WM_KEYDOWN:
            // Other keys are swallowed without effect.
            if (wParam == plat::VK_ESCAPE || wParam == plat::VK_RETURN) plat::destroyWindow(window);
            return 0;
        case plat::WM_NCDESTROY:
            // Clearing the handle here covers every way the window can go, not just the closing
            // paths above. The comparison keeps a different window of this class from clearing it.
            if (openBox == window) openBox = nullptr;
            return 0;
        default:
            return plat::defWindowProc(window, message, wParam, lParam);
    }
}

}  // namespace

void ShowAboutBox(plat::HWND owner) {
    if (openBox && plat::isWindow(openBox)) {
        // The two flags make the zero position and size ignored; only the stacking order changes.
        plat::setWindowPos(openBox, plat::InsertAfter::Topmost, 0, 0, 0, 0, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
        plat::setFocus(openBox);
        return;
    }
    // Without an owner the box is centred on an assumed 1920 by 1080 area: x = (1920 - 320) / 2 =
    // 800 and y = (1080 - 110) / 2 = 485.
    plat::Rect area{0, 0, 1920, 1080};
    if (owner) plat::getWindowRect(owner, &area);
    const std::int32_t x = area.left + (area.width() - kWidth) / 2;
    const std::int32_t y = area.top + (area.height() - kHeight) / 2;
    openBox = plat::createWindow(kAboutBoxClass, "About Zelvane Control", plat::WS_POPUP | plat::WS_VISIBLE, x, y,
                                 kWidth, kHeight, nullptr);
    if (!openBox) return;
    plat::setWindowPos(openBox, plat::InsertAfter::Topmost, 0, 0, 0, 0, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
    plat::setFocus(openBox);
}

plat::HWND AboutBoxWindow() { return openBox; }

bool RegisterAboutBoxClass() {
    plat::WindowClass windowClass;
    windowClass.name = kAboutBoxClass;
    windowClass.windowProc = &aboutProc;
    return plat::registerClass(windowClass);
}

void UnregisterAboutBoxClass() {
    // The window has to go before its class, since its messages are still handled by the class's
    // procedure while it is destroyed.
    if (openBox && plat::isWindow(openBox)) plat::destroyWindow(openBox);
    openBox = nullptr;
    plat::unregisterClass(kAboutBoxClass);
}
