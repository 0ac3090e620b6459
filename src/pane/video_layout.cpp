/*
 * Computes the video window's rectangle from the pane's size, its modes and its border, with no
 * state of its own.
 */
#include "pane/video_layout.h"

#include <cmath>

double aspectRatioOf(std::int32_t aspectMode) {
    switch (aspectMode) {
    case 1:
        return 4.0 / 3.0;
    case 2:
        return 16.0 / 9.0;
    default:
        return 0.0;
    }
}

plat::Rect videoRect(std::int32_t width, std::int32_t height, std::int32_t playMode, PaneSizeMode sizeMode,
                     std::int32_t aspectMode, std::int32_t borderWidth) {
    std::int32_t b = 0;
    double a = 0.0;
    if ((playMode == 0 || playMode == 7) && sizeMode == PaneSizeMode::InGrid) {
        b = borderWidth;
        a = aspectRatioOf(aspectMode);
    }
    std::int32_t x = b;
    std::int32_t y = b;
    std::int32_t w = width - 2 * b;
    std::int32_t h = height - 2 * b;
    // The lower bound keeps the "no aspect" value 0.0 away from the division below.
    if (a >= 0.001 && a <= 1000.0) {
        const double W = width;
        const double H = height;
        // The pane is too narrow for its height, so the width decides: 500x400 at 16:9 with border
        // 1 gives p = 281.25, y = 60 and h = 279.
        if (W <= H * a) {
            const double p = W / a;
            y = b + std::int32_t(std::trunc((H - p) / 2.0));
            h = std::int32_t(std::trunc(p)) - 2 * b;
        } else {
            // The height decides: 400x200 at 4:3 with border 1 gives q = 266.67, x = 67 and w =
            // 264.
            const double q = H * a;
            x = b + std::int32_t(std::trunc((W - q) / 2.0));
            w = std::int32_t(std::trunc(q)) - 2 * b;
        }
    }
    return {x, y, x + w, y + h};
}
