// Composition of a window tree into one picture (screenshots, the host's frames): the window's
// surface, then each visible child in z-order on top at its place, each child clipped to its
// parent, recursively. Hidden windows and everything below them are left out. What is composed is
// what the windows hold: pump pending paints first to see the latest state.
#pragma once

#include "platform/surface.h"
#include "platform/types.h"

#include <cstdint>
#include <memory>

namespace plat {

// A new surface of the window's size holding the composed tree; null for a stale window.
std::unique_ptr<Surface> composeWindowTree(HWND window);

// What composing the tree would show, summarised without composing: `stamp` changes whenever a
// window of the tree that would be composed is drawn into, moved, sized, shown, hidden, created,
// destroyed or restacked; `changedAtMs` is the wall-clock time (milliseconds since 1970) of the
// newest drawing among those windows. A stale window gives {0, 0}.
struct TreeState {
    std::uint64_t stamp = 0;
    double changedAtMs = 0;
};
TreeState windowTreeState(HWND window);

}  // namespace plat
