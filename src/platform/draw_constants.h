// The system's numbers for drawing: text layout flags, pen styles, stock objects, background
// modes, raster operations and font weights. Values are the system's own so that code written
// against them keeps its meaning.
#pragma once

#include "platform/types.h"

#include <cstdint>

namespace plat {

// Text layout flags of drawText. Left and top are the zero defaults.
constexpr std::uint32_t DT_TOP = 0x0000;
constexpr std::uint32_t DT_LEFT = 0x0000;
constexpr std::uint32_t DT_CENTER = 0x0001;
constexpr std::uint32_t DT_RIGHT = 0x0002;
constexpr std::uint32_t DT_VCENTER = 0x0004;      // with DT_SINGLELINE only
constexpr std::uint32_t DT_BOTTOM = 0x0008;       // with DT_SINGLELINE only
constexpr std::uint32_t DT_SINGLELINE = 0x0020;   // line breaks are drawn as spaces
constexpr std::uint32_t DT_NOCLIP = 0x0100;       // ink may leave the rectangle
constexpr std::uint32_t DT_EXTERNALLEADING = 0x0200;
constexpr std::uint32_t DT_CALCRECT = 0x0400;     // measure into the rectangle, draw nothing
constexpr std::uint32_t DT_NOPREFIX = 0x0800;     // accepted; '&' is never special here
constexpr std::uint32_t DT_INTERNAL = 0x1000;     // line metrics from the system font

// Pen styles. Styles other than these are refused by createPen.
constexpr std::int32_t PS_SOLID = 0;
constexpr std::int32_t PS_NULL = 5;
constexpr std::int32_t PS_INSIDEFRAME = 6;  // drawn as solid; rectangles keep it inside

// Stock objects.
constexpr std::int32_t WHITE_BRUSH = 0;
constexpr std::int32_t LTGRAY_BRUSH = 1;
constexpr std::int32_t GRAY_BRUSH = 2;
constexpr std::int32_t DKGRAY_BRUSH = 3;
constexpr std::int32_t BLACK_BRUSH = 4;
constexpr std::int32_t NULL_BRUSH = 5;
constexpr std::int32_t HOLLOW_BRUSH = NULL_BRUSH;
constexpr std::int32_t WHITE_PEN = 6;
constexpr std::int32_t BLACK_PEN = 7;
constexpr std::int32_t NULL_PEN = 8;
constexpr std::int32_t SYSTEM_FONT = 13;
constexpr std::int32_t DEFAULT_GUI_FONT = 17;

// Background modes (setBkMode).
constexpr std::int32_t TRANSPARENT = 1;
constexpr std::int32_t OPAQUE = 2;

// Raster operation of bitBlt.
constexpr std::uint32_t SRCCOPY = 0x00CC0020;

// Font weights and character sets of createFont.
constexpr std::int32_t FW_DONTCARE = 0;
constexpr std::int32_t FW_NORMAL = 400;
constexpr std::int32_t FW_BOLD = 700;
constexpr std::uint32_t ANSI_CHARSET = 0;
constexpr std::uint32_t DEFAULT_CHARSET = 1;

// Result of colour calls that fail (getPixel outside the surface, a null device context).
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

}  // namespace plat
