// The device-context painter: lines, rectangles, polygons, pixels and block copies with the
// system's pixel rules, no anti-aliasing.
//
// - A one-pixel line lights the pixels of the grid-intersection rule: one per column for a line
//   flatter than 45 degrees, one per row for a steeper one, the nearer pixel on ties taken towards
//   the top or the left. The first pixel is drawn, the end pixel is not.
// - A pen wider than one pixel draws a band of that width centred on the line, with round ends
//   and joins; a horizontal or vertical band of width w covers exactly w rows or columns.
// - Fills exclude the right and bottom edges: fillRect of (l, t, r, b) sets x in [l, r), y in [t, b).
// - frameRect draws one pixel inside its rectangle.
// - rectangle outlines the pixels of [l, r) x [t, b) with the pen and fills the inside with the
//   brush; with the null pen it fills [l, r - 1) x [t, b - 1) only, as the system does. A wider
//   pen's band is centred on that outline (inside it for PS_INSIDEFRAME), with square corners.
// - polygon fills with the even-odd rule, the interior sampled at pixel positions with right and
//   bottom edges excluded, then outlines the closed path with the pen.
// Null brushes fill nothing and null pens draw nothing; the current position still moves.
#pragma once

#include "platform/dc.h"
#include "platform/types.h"

#include <cstdint>
#include <span>

namespace plat {

// Sets the current position; the previous one goes to *previous when given.
bool moveTo(HDC dc, std::int32_t x, std::int32_t y, Point* previous = nullptr);
// A line from the current position to (x, y) with the selected pen; (x, y) becomes the position.
bool lineTo(HDC dc, std::int32_t x, std::int32_t y);
// Lines through the points in turn with the selected pen; the current position is not used.
bool polyline(HDC dc, std::span<const Point> points);
// The closed polygon: filled with the selected brush (even-odd), outlined with the selected pen.
bool polygon(HDC dc, std::span<const Point> points);
// Outline with the pen, inside with the brush (see above).
bool rectangle(HDC dc, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
// Fills [left, right) x [top, bottom) with the brush, which need not be selected.
bool fillRect(HDC dc, const Rect& rect, HBRUSH brush);
// A one-pixel frame with the brush along the inside of the rectangle.
bool frameRect(HDC dc, const Rect& rect, HBRUSH brush);

// Sets one pixel; returns the colour set, CLR_INVALID outside the surface.
COLORREF setPixel(HDC dc, std::int32_t x, std::int32_t y, COLORREF color);
// The colour of one pixel; CLR_INVALID outside the surface.
COLORREF getPixel(HDC dc, std::int32_t x, std::int32_t y);

// Copies width x height pixels from (sourceX, sourceY) of source to (x, y) of target. Only
// SRCCOPY is supported (false otherwise). Parts outside either surface are left alone.
bool bitBlt(HDC target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, HDC source,
            std::int32_t sourceX, std::int32_t sourceY, std::uint32_t rasterOperation);

}  // namespace plat
