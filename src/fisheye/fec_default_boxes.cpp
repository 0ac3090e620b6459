/*
 * Turns an arrangement number into a list of ids and unit centres, then hands each entry to the
 * box store with one shared zoom value and both flags false. The list is built afresh on every
 * call, so nothing is kept between calls.
 */
#include "fisheye/fec_default_boxes.h"

namespace {
constexpr float kThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;
}  // namespace

std::vector<FecDefaultBox> FecDefaultBoxes(std::int32_t arrangement) {
    switch (arrangement) {
        case 4:
            return {{1, 0.25f, 0.5f}, {2, 0.75f, 0.5f}};
        case 5:
        case 6:
            return {{1, 0.5f, kThird}, {2, kThird, kTwoThirds}, {3, kTwoThirds, kTwoThirds}};
        case 7:
            return {{1, kThird, kThird}, {2, kTwoThirds, kThird}, {3, kThird, kTwoThirds}, {4, kTwoThirds, kTwoThirds}};
        case 8:
        case 9:
            // The eight centres form a ring around (0.5, 0.5), with ids running row by row from
            // the top left.
            return {{1, 0.3375f, 0.3125f}, {2, 0.5f, 0.25f},     {3, 0.6625f, 0.3125f}, {4, 0.2625f, 0.5f},
                    {5, 0.7375f, 0.5f},    {6, 0.3375f, 0.6875f}, {7, 0.5f, 0.75f},      {8, 0.6625f, 0.6875f}};
        case 10:
            return {{1, 0.25f, 0.25f}, {2, 0.5f, 0.25f}, {3, 0.75f, 0.25f}, {4, 0.25f, 0.5f},  {5, 0.6f, 0.6f},
                    {6, 0.75f, 0.5f},  {7, 0.25f, 0.75f}, {8, 0.5f, 0.75f}, {9, 0.75f, 0.75f}};
        default: {
            std::vector<FecDefaultBox> boxes;
            // Arrangements 0 to 3 and 11 also end here, and only this list includes id 0.
            for (std::int32_t id = 0; id <= 9; ++id) {
                boxes.push_back({id, 0.6f, 0.6f});
            }
            return boxes;
        }
    }
}

void StoreFecDefaultBoxes(std::int32_t arrangement, FisheyeBoxes& boxes, std::int32_t width, std::int32_t height) {
    for (const FecDefaultBox& box : FecDefaultBoxes(arrangement)) {
        boxes.SetFishBox(box.id, box.x, box.y, kFecNoBoxZoom, false, width, height, false);
    }
}
