// Scan conversion of polygons without anti-aliasing, shared by the device-context painter and
// the translucent painter. Pixel (x, y) is sampled at the point (x, y); a sample exactly on an
// edge belongs to the shape when the edge is a left or top one, so shapes that share an edge
// never both cover it, and an integer rectangle [l, r) x [t, b) covers exactly its pixels.
//
// The rows are walked with an edge table: edges enter the active list at their first sample row
// and leave after their last, so a row costs only the edges that cross it. Each crossing is worked
// out from the edge's end points (not stepped from the row above), so it does not drift.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace plat {

struct PointF {
    double x = 0;
    double y = 0;
};

enum class FillMode {
    Alternate,  // even-odd: a point is inside when a ray from it crosses the outline an odd number of times
    Winding,    // non-zero winding
};

using Contour = std::vector<PointF>;

// A run of covered pixels [begin, end) in one row.
struct Span {
    std::int32_t begin;
    std::int32_t end;
};

// Calls row(y, spans) for every row that has covered pixels of the closed contours (each one
// closes back to its first point), clipped to [0, width) x [0, height). Rows come in order; a
// row's spans are left to right, non-empty, and neither overlap nor touch. Nothing is drawn when
// a point is not finite.
void rasterizePolygonRows(std::span<const Contour> contours, FillMode mode, std::int32_t width, std::int32_t height,
                          const std::function<void(std::int32_t y, std::span<const Span> spans)>& row);

// The same, one call per span.
void rasterizePolygons(std::span<const Contour> contours, FillMode mode, std::int32_t width, std::int32_t height,
                       const std::function<void(std::int32_t y, std::int32_t xBegin, std::int32_t xEnd)>& span);

// A contour's vertices in counter-clockwise order (positive signed area in y-down space is
// flipped), so that under the winding rule several outlines together cover their union.
Contour positivelyOriented(Contour contour);

}  // namespace plat
