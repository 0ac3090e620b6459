// Composition of a window tree into one picture (screenshots, the host's frames): the window's
// surface, then each visible child in z-order on top at its place, each child clipped to its
// parent, recursively. Hidden windows and everything below them are left out. What is composed is
// what the windows hold: pump pending paints first to see the latest state.
#pragma once

#include "platform/surface.h"
#include "platform/types.h"

#include <memory>

namespace plat {

// A new surface of the window's size holding the composed tree; null for a stale window.
std::unique_ptr<Surface> composeWindowTree(HWND window);

}  // namespace plat
