/*
 * Draws filled shapes, stroked paths and scaled pictures onto a surface with source-over blending.
 * Outlines pass through stroke, where strokeShapes turns the path into bands and corner pieces
 * that fillShapes rasterizes together; fillPolygon gives its contour to fillShapes directly.
 * Rectangles and pictures work out their own pixel ranges. Whichever method writes the pixels
 * holds the surface's lock meanwhile and marks the surface dirty before letting go.
 */
#include "platform/graphics.h"

#include "platform/pixel_blend.h"
#include "platform/span_blend.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plat {
namespace {

// Longest miter, in half-widths from the corner to the tip. A path that turns by more than about
// 168.5 degrees exceeds it and gets a bevel.
constexpr double miterLimit = 10.0;

struct Vector {
    double x, y;
};

// The pieces of a stroked path: one band per segment and one join piece per corner, each
// positively oriented so that under the winding rule they cover their union.
std::vector<Contour> strokeShapes(std::span<const PointF> input, double width, bool closed) {
    std::vector<PointF> points;
    for (const PointF& p : input) {
        // One point that is not finite drops the whole path; stroke then draws nothing but still
        // returns true.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
        // Repeated points are skipped because direction() divides by the segment length, which
        // must not be zero.
        if (points.empty() || points.back().x != p.x || points.back().y != p.y) points.push_back(p);
    }
    // A closed path may repeat its first point at the end; keeping it would make the closing
    // segment zero long.
    if (closed && points.size() > 1 && points.front().x == points.back().x && points.front().y == points.back().y)
        points.pop_back();
    const std::size_t n = points.size();
    std::vector<Contour> shapes;
    const double half = std::max(width, 1.0) / 2;
    if (n == 1) {  // a path of one point is a dot of the pen's width
        const PointF p = points[0];
        shapes.push_back({{p.x - half, p.y - half}, {p.x + half, p.y - half}, {p.x + half, p.y + half},
                          {p.x - half, p.y + half}});
        return shapes;
    }
    if (n < 2) return shapes;
    // Four closed points give four segments, the last from point 3 back to point 0; open they give
    // three. Two closed points would only retrace the same line, so they count as one segment.
    const std::size_t segments = closed && n > 2 ? n : n - 1;
    auto direction = [&](std::size_t i) {
        const PointF& a = points[i % n];
        const PointF& b = points[(i + 1) % n];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        return Vector{(b.x - a.x) / length, (b.y - a.y) / length};
    };
    for (std::size_t i = 0; i < segments; ++i) {
        const PointF& a = points[i % n];
        const PointF& b = points[(i + 1) % n];
        const Vector d = direction(i);
        // The direction turned a quarter and scaled to half the width. For (0,0) to (10,0) at
        // width 4 it is (0,2), so the band runs from y = -2 to y = 2.
        const Vector normal{-d.y * half, d.x * half};
        // Bands overlap near corners; with opposite orientations their winding numbers could
        // cancel there and leave a hole.
        shapes.push_back(positivelyOriented({{a.x - normal.x, a.y - normal.y},
                                             {b.x - normal.x, b.y - normal.y},
                                             {b.x + normal.x, b.y + normal.y},
                                             {a.x + normal.x, a.y + normal.y}}));
    }
    // Joins at the corners between segment i - 1 and segment i.
    const std::size_t firstJoin = closed && n > 2 ? 0 : 1;
    // For a closed path, i = 0 joins the last segment to the first. An open path starts at 1,
    // which leaves both its ends flat.
    for (std::size_t i = firstJoin; i < segments; ++i) {
        const Vector d1 = direction((i + segments - 1) % segments);
        const Vector d2 = direction(i);
        const double cross = d1.x * d2.y - d1.y * d2.x;
        const double dot = d1.x * d2.x + d1.y * d2.y;
        // An exact reversal also has a zero cross product, but its dot product is negative. It
        // goes on to the bevel, which collapses to a line and adds no area.
        if (std::abs(cross) < 1e-12 && dot > 0) continue;  // straight on
        const double side = cross > 0 ? -1.0 : 1.0;           // the outer side of the turn
        const PointF& v = points[i % n];
        const Vector n1{-d1.y, d1.x};
        const Vector n2{-d2.y, d2.x};
        const PointF a{v.x + side * n1.x * half, v.y + side * n1.y * half};
        const PointF b{v.x + side * n2.x * half, v.y + side * n2.y * half};
        const Vector m{n1.x + n2.x, n1.y + n2.y};
        const double m2 = m.x * m.x + m.y * m.y;
        // The sum of two unit normals shrinks as the turn sharpens, and 2 / |m| is the miter
        // length in half-widths: about 1.41 for a right angle. The first test keeps a reversal,
        // where m is zero, out of the divisions.
        if (m2 > 1e-12 && 2 / std::sqrt(m2) <= miterLimit) {
            // Scales m so that the tip lies half a width out along both normals. Going right and
            // then down at width 4, m is (-1,1), m2 is 2 and k is -2, so the tip is v + (2,-2).
            const double k = side * 2 * half / m2;
            shapes.push_back(positivelyOriented({v, a, {v.x + m.x * k, v.y + m.y * k}, b}));
        } else {
            shapes.push_back(positivelyOriented({v, a, b}));
        }
    }
    return shapes;
}

// Straight-alpha components of a pixel, premultiplied, for interpolation.
struct Premultiplied {
    double a, r, g, b;
};

// Alpha becomes 0 to 1 and the colours are scaled by it, so a transparent neighbour adds no colour
// when pixels are mixed.
Premultiplied premultiply(Pixel p) {
    const double a = (p >> 24) / 255.0;
    return {a, ((p >> 16) & 0xFF) * a, ((p >> 8) & 0xFF) * a, (p & 0xFF) * a};
}

std::uint32_t toByte(double v) { return std::uint32_t(std::clamp(std::lround(v), 0L, 255L)); }

// Whole numbers of u and v are pixel centres here. The image must have at least one pixel, or the
// clamp bounds would be reversed; drawImage checks that.
Pixel bilinear(const Surface& image, double u, double v) {
    const double maxX = image.width() - 1;
    const double maxY = image.height() - 1;
    u = std::clamp(u, 0.0, maxX);
    v = std::clamp(v, 0.0, maxY);
    const std::int32_t x0 = std::int32_t(std::floor(u));
    const std::int32_t y0 = std::int32_t(std::floor(v));
    // In the last column x1 falls back onto x0, which keeps the read inside the image.
    const std::int32_t x1 = std::min(x0 + 1, image.width() - 1);
    const std::int32_t y1 = std::min(y0 + 1, image.height() - 1);
    const double fx = u - x0;
    const double fy = v - y0;
    const Premultiplied p00 = premultiply(image.at(x0, y0)), p10 = premultiply(image.at(x1, y0));
    const Premultiplied p01 = premultiply(image.at(x0, y1)), p11 = premultiply(image.at(x1, y1));
    auto mix = [&](double Premultiplied::*c) {
        const double top = p00.*c + (p10.*c - p00.*c) * fx;
        const double bottom = p01.*c + (p11.*c - p01.*c) * fx;
        return top + (bottom - top) * fy;
    };
    const double a = mix(&Premultiplied::a);
    // The colours are divided by alpha below to undo the premultiplication. Halfway between opaque
    // red and full transparency, alpha is 0.5 and red 127.5, giving red 255 at alpha 128.
    if (a <= 0) return 0;
    return (toByte(a * 255) << 24) | (toByte(mix(&Premultiplied::r) / a) << 16) |
           (toByte(mix(&Premultiplied::g) / a) << 8) | toByte(mix(&Premultiplied::b) / a);
}

}  // namespace

Graphics::Graphics(HDC dc) : surface_(dc ? dc->surface() : nullptr) {}

Graphics::Graphics(std::shared_ptr<Surface> surface) : surface_(std::move(surface)) {}

// Callers must have checked that surface_ is not null, since it is dereferenced at once for the
// lock.
void Graphics::fillShapes(std::span<const Contour> shapes, FillMode mode, ARGB color) {
    SurfaceLock guard(surface_->mutex());
    Surface& s = *surface_;
    const SpanBlender blender(color);
    if ((color >> 24) != 0) {  // a transparent colour changes nothing
        rasterizePolygonRows(shapes, mode, s.width(), s.height(), [&](std::int32_t y, std::span<const Span> spans) {
            Pixel* row = s.row(y);
            for (const Span& span : spans) blender.blend(row + span.begin, span.end - span.begin);
        });
    }
    s.markDirty();
}

bool Graphics::fillPolygon(const ArgbBrush& brush, std::span<const PointF> points, FillMode mode) {
    if (!surface_ || points.size() < 3) return false;
    const Contour shapes[] = {Contour(points.begin(), points.end())};
    fillShapes(shapes, mode, brush.color());
    return true;
}

bool Graphics::fillRectangle(const ArgbBrush& brush, double x, double y, double width, double height) {
    if (!surface_ || width < 0 || height < 0) return false;
    const double right = x + width;
    const double bottom = y + height;
    // The pixels a polygon through the four corners covers, without walking its edges: columns
    // ceil(x) to ceil(right), rows ceil(y) to ceil(bottom). Corners that are not finite, or sides
    // too long to subtract, draw nothing, as they do for a polygon.
    SurfaceLock guard(surface_->mutex());
    Surface& s = *surface_;
    s.markDirty();
    for (const double v : {x, y, right, bottom, bottom - y}) {
        if (!std::isfinite(v)) return true;
    }
    auto clipped = [](double v, std::int32_t limit) {
        // Clamped while still a double, because converting an out-of-range value to an integer is
        // undefined. With x = 0.5 and width 2 the bounds are 1 and 3, so columns 1 and 2 are
        // filled.
        return std::int32_t(std::clamp(std::ceil(v), 0.0, double(limit)));
    };
    const std::int32_t x0 = clipped(x, s.width()), x1 = clipped(right, s.width());
    const std::int32_t y0 = clipped(y, s.height()), y1 = clipped(bottom, s.height());
    if (x0 < x1 && y0 < y1) {
        const SpanBlender blender(brush.color());
        for (std::int32_t row = y0; row < y1; ++row) blender.blend(s.row(row) + x0, x1 - x0);
    }
    return true;
}

bool Graphics::stroke(const ArgbPen& pen, std::span<const PointF> points, bool closed) {
    // Written as a negated comparison so that a NaN width is refused too.
    if (!surface_ || points.empty() || !(pen.width() >= 0)) return false;
    const std::vector<Contour> shapes = strokeShapes(points, pen.width(), closed);
    // All pieces go in one call under the winding rule, so a translucent pen blends their union
    // rather than each piece in turn.
    fillShapes(shapes, FillMode::Winding, pen.color());
    return true;
}

bool Graphics::drawLine(const ArgbPen& pen, PointF from, PointF to) {
    const PointF points[] = {from, to};
    return stroke(pen, points, false);
}

bool Graphics::drawLines(const ArgbPen& pen, std::span<const PointF> points) {
    return points.size() >= 2 && stroke(pen, points, false);
}

bool Graphics::drawPolygon(const ArgbPen& pen, std::span<const PointF> points) {
    return points.size() >= 2 && stroke(pen, points, true);
}

bool Graphics::drawRectangle(const ArgbPen& pen, double x, double y, double width, double height) {
    if (width < 0 || height < 0) return false;
    // With one side zero, the repeated corners drop out and a single line is stroked; with both
    // zero, a dot.
    const PointF corners[] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
    return stroke(pen, corners, true);
}

bool Graphics::drawImage(const Surface& image, const Rect& target) {
    if (!surface_ || target.width() < 0 || target.height() < 0) return false;
    if (image.width() <= 0 || image.height() <= 0 || target.isEmpty()) return true;
    SurfaceLock guard(surface_->mutex());
    Surface& s = *surface_;
    const std::int32_t x0 = std::max(target.left, 0), x1 = std::min(target.right, s.width());
    const std::int32_t y0 = std::max(target.top, 0), y1 = std::min(target.bottom, s.height());
    // Scaled by the full target, not the clipped range, so a picture partly off the surface is cut
    // off rather than squeezed.
    const double scaleX = double(image.width()) / target.width();
    const double scaleY = double(image.height()) / target.height();
    for (std::int32_t y = y0; y < y1; ++y) {
        Pixel* row = s.row(y);
        const double v = (y - target.top + 0.5) * scaleY;
        for (std::int32_t x = x0; x < x1; ++x) {
            // Samples at the target pixel's centre. Two source pixels over four target pixels give
            // u = 0.25, 0.75, 1.25 and 1.75, so nearest takes columns 0, 0, 1 and 1.
            const double u = (x - target.left + 0.5) * scaleX;
            Pixel p;
            if (interpolation_ == InterpolationMode::NearestNeighbor) {
                // u is positive here, so the cast rounds down; the minimum guards against rounding
                // up to the image width.
                const std::int32_t sx = std::min(std::int32_t(u), image.width() - 1);
                const std::int32_t sy = std::min(std::int32_t(v), image.height() - 1);
                p = image.at(sx, sy);
            } else {
                // Shifts from pixel edges to pixel centres, the coordinates bilinear expects; u =
                // 0.25 becomes -0.25 and is clamped to the first column.
                p = bilinear(image, u - 0.5, v - 0.5);
            }
            row[x] = blendOver(row[x], p);
        }
    }
    s.markDirty();
    return true;
}

}  // namespace plat
