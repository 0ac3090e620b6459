// The boxes an arrangement starts with when the page brings no valid box list: unit centres,
// zoom -0.05 (no zoom of their own), hidden.
#pragma once

#include "fisheye/fisheye_boxes.h"

#include <cstdint>
#include <vector>

constexpr float kFecNoBoxZoom = -0.05f;

struct FecDefaultBox {
    std::int32_t id;
    float x;
    float y;
};

// The default boxes of arrangement 0..11 (any other value: ids 0 to 9 at (0.6, 0.6)).
std::vector<FecDefaultBox> FecDefaultBoxes(std::int32_t arrangement);

// Stores them on boxes, hidden and unclamped.
void StoreFecDefaultBoxes(std::int32_t arrangement, FisheyeBoxes& boxes, std::int32_t width, std::int32_t height);
