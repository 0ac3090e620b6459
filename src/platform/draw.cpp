/*
 * Draws lines, polygons, rectangles, single pixels and copied blocks straight into surface pixels.
 * The public functions read pen, brush and position from the device context, lock its surface and
 * pass the geometry to the helpers. One-pixel lines are stepped with integer arithmetic, while
 * wide lines and polygon fills become contours for rasterizePolygons; its spans, like the boxes,
 * end in fillRow, which clips them. Most functions rely on DeviceContext::Locked to mark the
 * surface dirty, but bitBlt takes its own locks and marks the target itself, and getPixel marks
 * nothing.
 */
#include "platform/draw.h"

#include "platform/draw_constants.h"
#include "platform/polygon_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <vector>

namespace plat {
namespace {

// Fills columns x0 up to but not including x1. Both ends are clamped, and a span that is empty or
// inverted after that draws nothing, so callers may pass coordinates outside the surface.
void fillRow(Surface& s, std::int32_t y, std::int32_t x0, std::int32_t x1, Pixel p) {
    if (y < 0 || y >= s.height()) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, s.width());
    if (x0 >= x1) return;
    std::fill(s.row(y) + x0, s.row(y) + x1, p);
}

void fillBox(Surface& s, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, Pixel p) {
    // fillRow would reject rows outside the surface anyway; clamping here keeps a box with huge
    // coordinates from looping over them.
    top = std::max(top, 0);
    bottom = std::min(bottom, s.height());
    for (std::int32_t y = top; y < bottom; ++y) fillRow(s, y, left, right, p);
}

// Rounds num / den (den > 0) to the nearest integer, halves towards minus infinity. The product
// of two 32-bit coordinate spans needs more than 64 bits.
std::int64_t roundHalfDown(__int128 num, __int128 den) {
    // Computes ceil((2 * num - den) / (2 * den)). For 1/2, n is 0 and the result 0; for 3/2, n is
    // 4, d is 4 and 7 / 4 gives 1; for -1/2, n is -4 and the result is -1. Division truncates
    // towards zero, so negative values need the second branch.
    const __int128 n = 2 * num - den;
    const __int128 d = 2 * den;
    return std::int64_t(n >= 0 ? (n + d - 1) / d : -((-n) / d));  // ceil(n / d)
}

// A one-pixel line from a to b without its end pixel, by the grid-intersection rule: for each
// column (or row, for steep lines) the pixel nearest to the exact line, ties to the top or left.
void cosmeticLine(Surface& s, Point a, Point b, Pixel p) {
    const std::int64_t dx = std::int64_t(b.x) - a.x;
    const std::int64_t dy = std::int64_t(b.y) - a.y;
    const std::int64_t adx = std::llabs(dx);
    const std::int64_t ady = std::llabs(dy);
    // A zero-length line has only its end pixel, which is left out, so nothing is drawn. This also
    // keeps a zero divisor away from roundHalfDown.
    if (adx == 0 && ady == 0) return;
    if (adx >= ady) {
        const std::int64_t step = dx > 0 ? 1 : -1;
        // Skips the steps before the line enters the surface. Going right from x = -5, first is 5;
        // going left from x = 120 on a surface 100 wide, first is 21, which lands on column 99.
        // Since i still counts from a, clipping does not shift the remaining pixels.
        const std::int64_t first = std::max<std::int64_t>(0, step > 0 ? -std::int64_t(a.x) : a.x - (s.width() - 1));
        for (std::int64_t i = first; i < adx; ++i) {
            const std::int64_t x = a.x + step * i;
            // x moves in one direction only, so once it has left the surface it cannot come back.
            if (x < 0 || x >= s.width()) break;
            // From (0,0) to (4,2) the offsets 0, 0.5, 1 and 1.5 round to 0, 0, 1 and 1, giving
            // (0,0), (1,0), (2,1) and (3,1).
            const std::int64_t y = a.y + roundHalfDown(__int128(dy) * i, adx);
            s.set(std::int32_t(x), std::int32_t(y), p);
        }
    } else {
        const std::int64_t step = dy > 0 ? 1 : -1;
        const std::int64_t first = std::max<std::int64_t>(0, step > 0 ? -std::int64_t(a.y) : a.y - (s.height() - 1));
        for (std::int64_t i = first; i < ady; ++i) {
            const std::int64_t y = a.y + step * i;
            if (y < 0 || y >= s.height()) break;
            const std::int64_t x = a.x + roundHalfDown(__int128(dx) * i, ady);
            s.set(std::int32_t(x), std::int32_t(y), p);
        }
    }
}

// Approximates a circle by a 32-sided polygon. The half-step offset puts flat sides, not corners,
// at the far left, right, top and bottom.
Contour disc(PointF centre, double radius) {
    constexpr int sides = 32;
    Contour c;
    c.reserve(sides);
    for (int i = 0; i < sides; ++i) {
        const double angle = (i + 0.5) * 2 * std::numbers::pi / sides;
        c.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    }
    return positivelyOriented(std::move(c));
}

// A band of the pen's width along a to b with round ends. The band's sides are worked out from
// the point that comes first left to right (then top to bottom), so a line drawn in either
// direction covers the same pixels.
void wideLine(Surface& s, Point a, Point b, std::int32_t width, Pixel p) {
    PointF from{double(a.x), double(a.y)};
    PointF to{double(b.x), double(b.y)};
    if (to.x < from.x || (to.x == from.x && to.y < from.y)) std::swap(from, to);
    const double half = width / 2.0;
    std::vector<Contour> shapes;
    shapes.push_back(disc(from, half));
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    // With equal end points there is no direction to divide by, so the single disc already added
    // is the whole result: a wide pen leaves a dot where a one-pixel pen leaves nothing.
    if (length > 0) {
        // (nx, ny) is perpendicular to the line and half the width long. For (0,0) to (10,0) with
        // width 4 it is (0,2), so the band runs from y = -2 to y = 2.
        const double nx = -(to.y - from.y) / length * half;
        const double ny = (to.x - from.x) / length * half;
        shapes.push_back(positivelyOriented(
            {{from.x - nx, from.y - ny}, {to.x - nx, to.y - ny}, {to.x + nx, to.y + ny}, {from.x + nx, from.y + ny}}));
        shapes.push_back(disc(to, half));
    }
    // The discs overlap the band. All contours have the same orientation, so the winding rule
    // fills their union; the alternate rule would leave holes where two of them overlap.
    rasterizePolygons(shapes, FillMode::Winding, s.width(), s.height(),
                      [&](std::int32_t y, std::int32_t x0, std::int32_t x1) { fillRow(s, y, x0, x1, p); });
}

void penLine(Surface& s, const Pen& pen, Point a, Point b) {
    if (pen.isNull()) return;
    const Pixel p = pixelFromColorref(pen.color());
    // Width 0 is drawn as one pixel as well. The pen's style plays no part here beyond the null
    // test.
    if (pen.width() <= 1) cosmeticLine(s, a, b, p);
    else wideLine(s, a, b, pen.width(), p);
}

void fillPolygonWithBrush(Surface& s, const Brush* brush, std::span<const Point> points) {
    if (!brush || brush->isNull()) return;
    Contour contour;
    contour.reserve(points.size());
    for (const Point& pt : points) contour.push_back({double(pt.x), double(pt.y)});
    const Pixel p = pixelFromColorref(brush->color());
    const Contour shapes[] = {std::move(contour)};
    // Under the alternate rule, a region that the outline encloses twice, such as the centre of a
    // five-pointed star, stays unfilled.
    rasterizePolygons(shapes, FillMode::Alternate, s.width(), s.height(),
                      [&](std::int32_t y, std::int32_t x0, std::int32_t x1) { fillRow(s, y, x0, x1, p); });
}

}  // namespace

bool moveTo(HDC dc, std::int32_t x, std::int32_t y, Point* previous) {
    if (!dc) return false;
    if (previous) *previous = dc->state().position;
    dc->state().position = {x, y};
    return true;
}

bool lineTo(HDC dc, std::int32_t x, std::int32_t y) {
    if (!dc) return false;
    const Point from = dc->state().position;
    // The position moves even when there is no pen to draw with, so a following lineTo starts from
    // the right point.
    dc->state().position = {x, y};
    if (dc->state().pen && !dc->state().pen->isNull()) {
        auto surface = dc->lock();
        penLine(*surface, *dc->state().pen, from, {x, y});
    }
    return true;
}

bool polyline(HDC dc, std::span<const Point> points) {
    if (!dc || points.size() < 2) return false;
    const Pen* pen = dc->state().pen;
    if (!pen || pen->isNull()) return true;
    auto surface = dc->lock();
    // One-pixel segments omit their end pixel, but the next segment starts on it. Only the last
    // point of the whole line stays undrawn. The current position is neither used nor changed.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) penLine(*surface, *pen, points[i], points[i + 1]);
    return true;
}

bool polygon(HDC dc, std::span<const Point> points) {
    if (!dc || points.size() < 2) return false;
    // One lock covers fill and outline, so another thread that takes the lock does not see the
    // fill without its outline. The outline comes second because it has to lie on top of the fill.
    auto surface = dc->lock();
    fillPolygonWithBrush(*surface, dc->state().brush, points);
    if (const Pen* pen = dc->state().pen; pen && !pen->isNull()) {
        // The modulo joins the last point to the first. As the outline is closed, each end pixel a
        // one-pixel segment omits is the start of the next.
        for (std::size_t i = 0; i < points.size(); ++i)
            penLine(*surface, *pen, points[i], points[(i + 1) % points.size()]);
    }
    return true;
}

bool rectangle(HDC dc, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    if (!dc) return false;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const Pen* pen = dc->state().pen;
    const Brush* brush = dc->state().brush;
    const bool fill = brush && !brush->isNull();
    auto surface = dc->lock();
    if (!pen || pen->isNull()) {
        // Without a pen the fill stops one pixel short at the right and bottom: 0,0,10,10 fills
        // columns and rows 0 to 8.
        if (fill) fillBox(*surface, left, top, right - 1, bottom - 1, pixelFromColorref(brush->color()));
        return true;
    }
    // The pen's band follows the one-pixel outline, centred on it, or inside the rectangle for
    // PS_INSIDEFRAME; corners are square.
    const std::int32_t w = pen->width();
    const std::int32_t outset = pen->style() == PS_INSIDEFRAME ? 0 : w / 2;
    // A solid pen 3 wide on 0,0,10,10 has outset 1, so outer is -1,-1,11,11 and inner is 2,2,8,8.
    // The left band covers columns -1 to 1, centred on 0, and the right band 8 to 10, centred on
    // 9.
    const Rect outer{left - outset, top - outset, right - outset + (w - 1), bottom - outset + (w - 1)};
    const Rect inner{outer.left + w, outer.top + w, outer.right - w, outer.bottom - w};
    const Pixel ink = pixelFromColorref(pen->color());
    // The bands meet or overlap, so no interior is left for the brush. With a pen 1 wide, 0,0,2,2
    // has the inner rectangle 1,1,1,1 and becomes solid ink.
    if (inner.isEmpty()) {
        fillBox(*surface, outer.left, outer.top, outer.right, outer.bottom, ink);
        return true;
    }
    if (fill) fillBox(*surface, inner.left, inner.top, inner.right, inner.bottom, pixelFromColorref(brush->color()));
    // The top and bottom strips span the full width and own the corners; the side strips fill only
    // the rows between them, so no pixel is drawn twice.
    fillBox(*surface, outer.left, outer.top, outer.right, inner.top, ink);
    fillBox(*surface, outer.left, inner.bottom, outer.right, outer.bottom, ink);
    fillBox(*surface, outer.left, inner.top, inner.left, inner.bottom, ink);
    fillBox(*surface, inner.right, inner.top, outer.right, inner.bottom, ink);
    return true;
}

bool fillRect(HDC dc, const Rect& rect, HBRUSH brush) {
    if (!dc || !brush) return false;
    // A null brush or an empty rectangle counts as success and returns before the lock, so the
    // surface is not marked dirty.
    if (brush->isNull() || rect.isEmpty()) return true;
    auto surface = dc->lock();
    fillBox(*surface, rect.left, rect.top, rect.right, rect.bottom, pixelFromColorref(brush->color()));
    return true;
}

bool frameRect(HDC dc, const Rect& rect, HBRUSH brush) {
    if (!dc || !brush) return false;
    if (brush->isNull() || rect.isEmpty()) return true;
    const Pixel p = pixelFromColorref(brush->color());
    auto surface = dc->lock();
    // The frame lies inside the rectangle and is one pixel thick. The strips share corners, and in
    // a rectangle one pixel wide they coincide, which does no harm because they all use one
    // colour.
    fillBox(*surface, rect.left, rect.top, rect.right, rect.top + 1, p);
    fillBox(*surface, rect.left, rect.bottom - 1, rect.right, rect.bottom, p);
    fillBox(*surface, rect.left, rect.top, rect.left + 1, rect.bottom, p);
    fillBox(*surface, rect.right - 1, rect.top, rect.right, rect.bottom, p);
    return true;
}

COLORREF setPixel(HDC dc, std::int32_t x, std::int32_t y, COLORREF color) {
    if (!dc) return CLR_INVALID;
    auto surface = dc->lock();
    if (x < 0 || y < 0 || x >= surface->width() || y >= surface->height()) return CLR_INVALID;
    surface->set(x, y, pixelFromColorref(color));
    return color & 0x00FFFFFF;
}

COLORREF getPixel(HDC dc, std::int32_t x, std::int32_t y) {
    if (!dc) return CLR_INVALID;
    const auto surface = dc->surface();
    // Takes the plain lock instead of dc->lock(), whose destructor would mark the surface dirty
    // after a mere read.
    SurfaceLock guard(surface->mutex());
    if (x < 0 || y < 0 || x >= surface->width() || y >= surface->height()) return CLR_INVALID;
    return colorrefFromPixel(surface->at(x, y));
}

bool bitBlt(HDC target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, HDC source,
            std::int32_t sourceX, std::int32_t sourceY, std::uint32_t rasterOperation) {
    if (!target || !source || rasterOperation != SRCCOPY || width < 0 || height < 0) return false;
    const auto to = target->surface();
    const auto from = source->surface();
    std::unique_lock<std::recursive_mutex> toLock(to->mutex(), std::defer_lock);
    std::unique_lock<std::recursive_mutex> fromLock(from->mutex(), std::defer_lock);
    // When both contexts share a surface, one lock is enough. For two surfaces, std::lock acquires
    // both without deadlock, even if another thread copies in the opposite direction.
    if (to == from) toLock.lock();
    else std::lock(toLock, fromLock);

    // Columns and rows that lie inside both surfaces.
    const std::int64_t dx0 = std::max<std::int64_t>({0, -std::int64_t(x), -std::int64_t(sourceX)});
    const std::int64_t dx1 = std::min<std::int64_t>(
        {width, std::int64_t(to->width()) - x, std::int64_t(from->width()) - sourceX});
    const std::int64_t dy0 = std::max<std::int64_t>({0, -std::int64_t(y), -std::int64_t(sourceY)});
    const std::int64_t dy1 = std::min<std::int64_t>(
        {height, std::int64_t(to->height()) - y, std::int64_t(from->height()) - sourceY});
    if (dx0 < dx1 && dy0 < dy1) {
        const std::size_t count = std::size_t(dx1 - dx0);
        std::vector<Pixel> rows;
        if (to == from) {  // overlapping copy within one surface: read everything first
            rows.resize(count * std::size_t(dy1 - dy0));
            for (std::int64_t dy = dy0; dy < dy1; ++dy) {
                const Pixel* src = from->row(std::int32_t(sourceY + dy)) + sourceX + dx0;
                std::copy_n(src, count, rows.begin() + std::ptrdiff_t((dy - dy0) * std::int64_t(count)));
            }
        }
        for (std::int64_t dy = dy0; dy < dy1; ++dy) {
            Pixel* dst = to->row(std::int32_t(y + dy)) + x + dx0;
            if (to == from) std::copy_n(rows.begin() + std::ptrdiff_t((dy - dy0) * std::int64_t(count)), count, dst);
            else std::copy_n(from->row(std::int32_t(sourceY + dy)) + sourceX + dx0, count, dst);
        }
    }
    // Runs while the locks are still held, and also when clipping left nothing to copy.
    to->markDirty();
    return true;
}

}  // namespace plat
