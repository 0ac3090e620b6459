/*
 * Scales points between video pixels and region units and turns y over, since pixels count
 * downwards and region units upwards. Positions and movements from the pane come in through the
 * first group of functions; a rubber band is converted corner by corner into a record, and the
 * last two functions take stored records back to pixels for drawing. Free regions are scaled by
 * resolution, while grid regions work in whole grid lines, where the first size counts rows and so
 * divides the height. No state is held: the sizes come in with each call.
 */
#include "region/region_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace region {

std::int32_t TruncToInt(double value) {
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    // The limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined behaviour.
    if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(t);
}

std::int32_t Saturate(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

namespace {

// The grid line nearer to a pixel position, with cells of size cell.
std::int32_t NearestLine(double position, double cell) {
    const std::int32_t i = TruncToInt(position / cell);
    return ((i + 1.0) * cell - position < position - i * cell) ? i + 1 : i;
}

}  // namespace

plat::Point PointerToRegion(const RegionSpace& space, plat::Point point, std::int32_t width, std::int32_t height) {
    if (width == 0 || height == 0) return {0, 0};
    const double first = space.firstSize;
    const double second = space.secondSize;
    // The scaled y is truncated before it is subtracted, unlike in CornerToRegion, which flips
    // first. With second size 576, height 400 and y 1, 1.44 becomes 1 and the result is 575;
    // flipping first would give 574. The subtraction runs in 64 bits so that it cannot overflow
    // before Saturate.
    return {TruncToInt(first / width * point.x),
            Saturate(std::int64_t{space.secondSize} - TruncToInt(second / height * point.y))};
}

plat::Point MovementToRegion(const RegionSpace& space, plat::Point movement, std::int32_t width, std::int32_t height) {
    if (width == 0 || height == 0) return {0, 0};
    // A movement is a difference, so y is scaled but not flipped: downwards stays positive.
    return {TruncToInt(double(space.firstSize) / width * movement.x),
            TruncToInt(double(space.secondSize) / height * movement.y)};
}

plat::Point CornerToRegion(const RegionSpace& space, plat::Point corner, std::int32_t width, std::int32_t height) {
    if (width == 0 || height == 0) return {0, 0};
    const double flipped = double(height) - corner.y;
    if (space.regionType != REGION_TYPE_GRID) {
        return {TruncToInt(double(space.firstSize) / width * corner.x),
                TruncToInt(double(space.secondSize) / height * flipped)};
    }
    const std::int32_t rows = space.firstSize;
    const std::int32_t columns = space.secondSize;
    if (rows <= 0 || columns <= 0) return {0, 0};
    const double cellWidth = double(width) / columns;
    // Rounded to single precision as in RegionBoxToPixels, so that snapping and drawing use the
    // same cell height.
    const double cellHeight = Single(double(height) / rows);
    return {NearestLine(corner.x, cellWidth), NearestLine(flipped, cellHeight)};
}

RegionRecord RubberBandToRecord(const RegionSpace& space, const plat::Rect& band, std::int32_t width,
                                std::int32_t height) {
    // The points come out counter-clockwise from the lower left only if left <= right and top <=
    // bottom in the band.
    const plat::Point lowerLeft = CornerToRegion(space, {band.left, band.bottom}, width, height);
    const plat::Point lowerRight = CornerToRegion(space, {band.right, band.bottom}, width, height);
    const plat::Point upperRight = CornerToRegion(space, {band.right, band.top}, width, height);
    const plat::Point upperLeft = CornerToRegion(space, {band.left, band.top}, width, height);
    return {lowerLeft.x, lowerLeft.y, lowerRight.x, lowerRight.y, upperRight.x, upperRight.y, upperLeft.x, upperLeft.y};
}

bool RegionBoxToPixels(const RegionSpace& space, const RegionRecord& r, std::int32_t width, std::int32_t height,
                       plat::Rect* box) {
    if (space.firstSize <= 0 || space.secondSize <= 0 || width <= 0 || height <= 0) return false;
    if (space.regionType == REGION_TYPE_GRID) {
        const double cellWidth = double(width) / space.secondSize;
        const double cellHeight = Single(double(height) / space.firstSize);
        box->left = TruncToInt(cellWidth * r.x3);
        // The outermost grid line falls one pixel past the picture: 22 columns of 32 pixels end at
        // 704, which is drawn at 703.
        box->right = std::min(TruncToInt(cellWidth * r.x1), width - 1);
        box->top = std::max(TruncToInt(height - cellHeight * r.y3), 0);
        box->bottom = std::min(TruncToInt(height - cellHeight * r.y1), height - 1);
        return true;
    }
    const double scaleX = double(width) / space.firstSize;
    const double scaleY = Single(double(height) / space.secondSize);
    // Free boxes are not clamped and may reach or pass the picture's edge.
    box->left = TruncToInt(scaleX * r.x3);
    box->right = TruncToInt(scaleX * r.x1);
    box->top = TruncToInt(height - scaleY * r.y3);
    box->bottom = TruncToInt(height - scaleY * r.y1);
    return true;
}

bool CornerToPixels(const RegionSpace& space, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, plat::Point* pixel) {
    if (space.firstSize <= 0 || space.secondSize <= 0 || width <= 0 || height <= 0) return false;
    pixel->x = TruncToInt(double(width) / space.firstSize * x);
    // Region y 0 maps to height itself, one below the last pixel row.
    pixel->y = TruncToInt(height - double(height) / space.secondSize * y);
    return true;
}

}  // namespace region
