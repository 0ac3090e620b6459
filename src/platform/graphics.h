// The translucent painter: ARGB brushes and pens of any width over a device context or surface,
// laid on with source-over blending, without anti-aliasing.
//
// Geometry is in pixels with pixel (x, y) sampled at the point (x, y), left and top edges
// inclusive (see polygon_raster.h): fillRectangle(0, 0, 10, 10) covers exactly 10 x 10 pixels.
// A pen strokes a band of its width centred on the path (at least one pixel wide), with flat
// ends and mitred joins (bevelled where a miter would be longer than 10 half-widths); a path's
// band is covered as one shape, so a translucent pen never darkens where its segments overlap.
// Pictures are loaded with loadImageFile (image_file.h) and drawn scaled into a rectangle.
#pragma once

#include "platform/dc.h"
#include "platform/polygon_raster.h"
#include "platform/surface.h"
#include "platform/types.h"

#include <cstdint>
#include <memory>
#include <span>

namespace plat {

// Colours of the translucent painter: 0xAARRGGBB, the same layout as surface pixels.
using ARGB = std::uint32_t;
constexpr ARGB makeArgb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | ARGB(b);
}

class ArgbBrush {
public:
    explicit ArgbBrush(ARGB color) : color_(color) {}
    ARGB color() const { return color_; }

private:
    ARGB color_;
};

class ArgbPen {
public:
    explicit ArgbPen(ARGB color, double width = 1.0) : color_(color), width_(width) {}
    ARGB color() const { return color_; }
    double width() const { return width_; }

private:
    ARGB color_;
    double width_;
};

enum class InterpolationMode {
    NearestNeighbor,  // each target pixel takes the source pixel under its centre
    Bilinear,         // the four nearest source pixels weighted by distance, edges clamped
};

class Graphics {
public:
    // Draws on what the device context draws on at this moment (for a memory device context, the
    // bitmap selected now). A null device context gives a painter whose calls all fail.
    explicit Graphics(HDC dc);
    explicit Graphics(std::shared_ptr<Surface> surface);

    bool valid() const { return surface_ != nullptr; }
    // Bilinear unless set otherwise.
    void setInterpolationMode(InterpolationMode mode) { interpolation_ = mode; }

    bool fillPolygon(const ArgbBrush& brush, std::span<const PointF> points, FillMode mode = FillMode::Alternate);
    bool fillRectangle(const ArgbBrush& brush, double x, double y, double width, double height);
    bool drawLine(const ArgbPen& pen, PointF from, PointF to);
    // An open path through the points.
    bool drawLines(const ArgbPen& pen, std::span<const PointF> points);
    // The closed outline through the points.
    bool drawPolygon(const ArgbPen& pen, std::span<const PointF> points);
    bool drawRectangle(const ArgbPen& pen, double x, double y, double width, double height);
    // The whole picture scaled into the rectangle (aspect not kept), blended by its alpha.
    // The caller holds the picture's lock if it is shared.
    bool drawImage(const Surface& image, const Rect& target);

private:
    bool stroke(const ArgbPen& pen, std::span<const PointF> points, bool closed);
    void fillShapes(std::span<const Contour> shapes, FillMode mode, ARGB color);

    std::shared_ptr<Surface> surface_;
    InterpolationMode interpolation_ = InterpolationMode::Bilinear;
};

}  // namespace plat
