/*
 * Paints a static control's background: an erase message gets a brush from the parent, or the
 * default one, and fills the client area, while other messages go to defWindowProc.
 */
#include "platform/static_control.h"

#include "platform/draw.h"
#include "platform/gdi_objects.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/window_class.h"
#include "platform/window_table.h"
#include "platform/window_tree.h"

namespace plat {

HBRUSH defaultControlBrush() {
    static HBRUSH brush = createSolidBrush(rgb(0xF0, 0xF0, 0xF0));
    return brush;
}

LRESULT staticWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_ERASEBKGND) return defWindowProc(window, message, wParam, lParam);
    HDC dc = reinterpret_cast<HDC>(wParam);
    if (!dc) return 0;
    HBRUSH brush = nullptr;
    if (HWND parent = getParent(window)) {
        // The parent gets the device context too, and the brush it returns stays its own: nothing
        // here deletes it.
        brush = reinterpret_cast<HBRUSH>(sendMessage(parent, WM_CTLCOLORSTATIC, wParam, detail::handleParam(window)));
    }
    if (!brush) brush = defaultControlBrush();
    Rect client;
    if (!getClientRect(window, &client)) return 0;
    return fillRect(dc, client, brush) ? 1 : 0;
}

}  // namespace plat
