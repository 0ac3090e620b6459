// Where a pane's video window goes inside the pane: a one-pixel inset and the picture's aspect in
// the normal and fisheye play modes of a pane that sits in the grid, the whole client area
// otherwise.
#pragma once

#include "platform/types.h"

#include <cstdint>

// Aspect modes of the "PlayWndType" setting: 0 and 3 fill the pane, 1 keeps 4:3, 2 keeps 16:9.
enum class VideoAspect : std::int32_t { Fill = 0, FourByThree = 1, SixteenByNine = 2, FillToo = 3 };

// Whether the pane is placed by the grid or covers its parent or the monitor.
enum class PaneSizeMode { InGrid, Enlarged };

// The aspect ratio of an aspect mode, 0 for none (modes 0, 3 and any unknown value).
double aspectRatioOf(std::int32_t aspectMode);

// The video window's rectangle in a width x height pane. In play modes 0 and 7 of a pane in the
// grid the window is inset by borderWidth and, with an aspect, centred at that aspect; in every
// other case it covers the pane. Rectangles use exclusive right and bottom.
plat::Rect videoRect(std::int32_t width, std::int32_t height, std::int32_t playMode, PaneSizeMode sizeMode,
                     std::int32_t aspectMode, std::int32_t borderWidth);
