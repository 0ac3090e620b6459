// The conversions of the region editor between video pixels (what the pane passes: a point and
// the video width W and height H, y downwards) and region units (the model's first and second
// size, y upwards). Every conversion truncates toward zero and saturates at the limits of a 32-bit
// integer; a size of 0 gives the point (0, 0), so that no conversion divides by zero.
#pragma once

#include "platform/types.h"
#include "region/region_model.h"

#include <cstdint>

namespace region {

// Truncation toward zero into 32 bits: saturating, NaN gives 0.
std::int32_t TruncToInt(double value);
// A value rounded to single precision, as the painting's cell sizes are.
inline double Single(double value) { return static_cast<double>(static_cast<float>(value)); }
// Clamps a 64-bit intermediate into 32 bits.
std::int32_t Saturate(std::int64_t value);

// The sizes a conversion works with.
struct RegionSpace {
    std::int32_t firstSize = 0;   // free: horizontal resolution; grid: rows
    std::int32_t secondSize = 0;  // free: vertical resolution; grid: columns
    std::int32_t regionType = REGION_TYPE_FREE;
};

// A pointer position at a press or a hover (free regions).
plat::Point PointerToRegion(const RegionSpace& space, plat::Point point, std::int32_t width, std::int32_t height);
// A pointer movement (free regions).
plat::Point MovementToRegion(const RegionSpace& space, plat::Point movement, std::int32_t width, std::int32_t height);
// A rubber band corner: free regions scaled, grid regions snapped to the nearer grid line.
plat::Point CornerToRegion(const RegionSpace& space, plat::Point corner, std::int32_t width, std::int32_t height);
// A rubber band (left, top, right, bottom in video pixels) as a box record.
RegionRecord RubberBandToRecord(const RegionSpace& space, const plat::Rect& band, std::int32_t width,
                                std::int32_t height);

// The box of a region in pixels from p3 and p1; false when the space has no extent.
bool RegionBoxToPixels(const RegionSpace& space, const RegionRecord& record, std::int32_t width, std::int32_t height,
                       plat::Rect* box);
// A quadrilateral corner in pixels (free regions); false when the space has no extent.
bool CornerToPixels(const RegionSpace& space, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, plat::Point* pixel);

}  // namespace region
