// Cross-thread access to a window's backing surface, for engines that render video into a window.
// These are the only platform calls, besides posting a message, that threads other than the
// user-interface thread may make.
#pragma once

#include "platform/surface.h"
#include "platform/types.h"

#include <memory>

namespace plat {

// The surface of a live window, sized to its client area; shared so that it stays valid while a
// render thread holds it even if the window is destroyed meanwhile. Null for a stale or null
// handle. Thread-safe. Lock the surface (SurfaceLock) before touching its pixels or size, and call
// markDirty() after a finished frame.
std::shared_ptr<Surface> windowSurface(HWND window);

// A device context that draws on the given surface, for any thread; every drawing call on it takes
// the surface's lock. Free it with deleteDC. Null for a null surface.
HDC createSurfaceDC(std::shared_ptr<Surface> surface);

}  // namespace plat
