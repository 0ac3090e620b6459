/*
 * Checks that a Surface drops writes and answers 0 outside its bounds, that resizing keeps only
 * the overlapping pixels, and that COLORREF and pixel values convert into each other.
 */
#include "platform/surface.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(Surface, OutOfBoundsAccessIsIgnored) {
    Surface s(3, 2);
    s.set(-1, 0, 0xFFFFFFFF);
    s.set(3, 1, 0xFFFFFFFF);
    s.set(2, 1, 0xFF112233);
    EXPECT_EQ(s.at(2, 1), 0xFF112233u);
    EXPECT_EQ(s.at(3, 1), 0u);
    EXPECT_EQ(s.at(0, -1), 0u);
}

TEST(Surface, ResizeKeepsTopLeftAndClearsTheRest) {
    Surface s(2, 2);
    s.fill(0xFF0000FF);
    s.resize(3, 1);
    EXPECT_EQ(s.width(), 3);
    EXPECT_EQ(s.height(), 1);
    EXPECT_EQ(s.at(1, 0), 0xFF0000FFu);
    EXPECT_EQ(s.at(2, 0), 0u);
    s.resize(-4, 5);
    EXPECT_EQ(s.width(), 0);
    EXPECT_EQ(s.at(0, 0), 0u);
}

TEST(Colours, ColorrefAndPixelRoundTrip) {
    const COLORREF c = rgb(0x12, 0x34, 0x56);
    // COLORREF holds red in its low byte, so 0x12 ends up last; a pixel holds it above green and
    // blue.
    EXPECT_EQ(c, 0x00563412u);
    EXPECT_EQ(pixelFromColorref(c), 0xFF123456u);
    EXPECT_EQ(colorrefFromPixel(0xFF123456u), c);
}

}  // namespace
}  // namespace plat
