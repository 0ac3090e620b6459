// The built-in class "STATIC": a plain child control that shows its parent's brush. When it
// erases its background it asks its parent for the brush with WM_CTLCOLORSTATIC (wParam: the
// control's device context, lParam: the control's handle) and fills its client area with the
// brush returned; when the parent returns none it uses the default control brush. The media
// engine renders video into such a window; between frames it shows the parent's background.
//
// Static controls let the mouse through to the window below them unless created with SS_NOTIFY.
#pragma once

#include "platform/types.h"

#include <cstdint>

namespace plat {

// The window procedure of the "STATIC" class.
LRESULT staticWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

// The brush that defWindowProc answers WM_CTLCOLORSTATIC with: light grey (0xF0F0F0), shared by
// the whole process and never deleted.
HBRUSH defaultControlBrush();

}  // namespace plat
