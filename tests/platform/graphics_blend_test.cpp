// The translucent painter: fills, pens and pictures, compared within a tolerance.
#include "pixel_check.h"

#include "platform/dc.h"
#include "platform/graphics.h"
#include "platform/pixel_blend.h"

#include <gtest/gtest.h>

#include <cmath>

namespace plat {
namespace {

using test::pixelArt;
using test::pixelsMatch;

// Opaque, with each colour channel at 100, which keeps the blending sums easy to follow by hand.
constexpr Pixel grey = 0xFF646464;

std::shared_ptr<Surface> filled(std::int32_t w, std::int32_t h, Pixel p) {
    auto s = std::make_shared<Surface>(w, h);
    s->fill(p);
    return s;
}

// With alpha 40 of 255, red and green become 100 + 155 * 40 / 255 = 124 (0x7C) and blue becomes
// 100 * 215 / 255 = 84 (0x54). Full alpha replaces the target and zero alpha leaves it as it was.
TEST(Blend, SourceOverOnOpaqueAndTransparentTargets) {
    // 40% yellow over grey: 0x64 + (0xFF - 0x64) * 40 / 255 and 0x64 * (1 - 40 / 255).
    EXPECT_EQ(blendOver(grey, 0x28FFFF00), 0xFF7C7C54u);
    EXPECT_EQ(blendOver(grey, 0xFF102030), 0xFF102030u);
    EXPECT_EQ(blendOver(grey, 0x00102030), grey);
    // Over a transparent target the colour is kept and only alpha accumulates.
    EXPECT_EQ(blendOver(0x00000000, 0x80FF0000), 0x80FF0000u);
}

TEST(Fills, TranslucentRectangleBlendsInsideAndNowhereElse) {
    auto s = filled(6, 5, grey);
    Graphics g(s);
    // Translucent grey over the same grey leaves the colour where it was, give or take rounding.
    // The red fill then moves red to about 178 and green and blue to about 50.
    EXPECT_TRUE(g.fillRectangle(ArgbBrush(0x96646464), 1, 1, 3, 2));
    EXPECT_TRUE(g.fillRectangle(ArgbBrush(0x80FF0000), 1, 1, 3, 2));
    Surface expected(6, 5);
    expected.fill(grey);
    const Pixel inside = blendOver(blendOver(grey, 0x96646464), 0x80FF0000);
    // Position 1, 1 with size 3 by 2 covers columns 1 to 3 and rows 1 to 2; the far edges are
    // exclusive. The remaining pixels of the expected picture stay grey, which catches any spill.
    for (std::int32_t y = 1; y < 3; ++y)
        for (std::int32_t x = 1; x < 4; ++x) expected.set(x, y, inside);
    EXPECT_TRUE(pixelsMatch(*s, expected, 1));
}

TEST(Fills, ToleranceReportNamesTheFirstDifferingPixel) {
    Surface a(3, 2), b(3, 2);
    a.fill(grey);
    b.fill(grey);
    // Blue differs by 0x70 - 0x64 = 12, beyond the tolerance of 3. The pixel at (1, 1) differs by
    // 2 and comes earlier in the row, so naming (2, 1) shows that the tolerance was applied.
    b.set(2, 1, 0xFF646470);
    b.set(1, 1, 0xFF646466);  // within the tolerance
    const auto result = pixelsMatch(a, b, 3);
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("(2, 1)"), std::string::npos) << result.message();
}

TEST(Fills, StarWithTheAlternateRuleLeavesItsCentreEmpty) {
    auto s = filled(21, 21, 0xFFFFFFFF);
    Graphics g(s);
    // The points are listed so that the sides cross each other. The outline winds twice round the
    // centre and once round the tips, so the alternate rule sees an even count in the middle and
    // leaves it empty, while the winding rule fills whatever is not zero.
    const PointF star[] = {{10, 0}, {16, 20}, {0, 7}, {20, 7}, {4, 20}};
    ASSERT_TRUE(g.fillPolygon(ArgbBrush(0xFF0000FF), star));
    EXPECT_EQ(s->at(10, 11), 0xFFFFFFFFu);
    EXPECT_EQ(s->at(10, 3), 0xFF0000FFu);
    EXPECT_EQ(s->at(3, 8), 0xFF0000FFu);
    // With the winding rule the centre is filled.
    ASSERT_TRUE(g.fillPolygon(ArgbBrush(0xFFFF0000), star, FillMode::Winding));
    EXPECT_EQ(s->at(10, 11), 0xFFFF0000u);
}

TEST(Fills, DegenerateInputDrawsNothing) {
    auto s = filled(4, 4, grey);
    Graphics g(s);
    const PointF two[] = {{0, 0}, {3, 3}};
    // Fewer than three points is refused with false. The next two shapes, one without area and one
    // with a NaN coordinate, are accepted with true but must leave no mark, which the bounds check
    // below confirms for all three calls.
    EXPECT_FALSE(g.fillPolygon(ArgbBrush(0xFFFF0000), two));
    const PointF flat[] = {{0, 1}, {3, 1}, {2, 1}};
    EXPECT_TRUE(g.fillPolygon(ArgbBrush(0xFFFF0000), flat));
    const PointF bad[] = {{0, 0}, {std::nan(""), 3}, {3, 3}};
    EXPECT_TRUE(g.fillPolygon(ArgbBrush(0xFFFF0000), bad));
    EXPECT_EQ(test::inkBounds(*s, grey), Rect{});
    // The cast picks the device-context constructor; a bare nullptr would also fit the one taking
    // a shared surface.
    Graphics none(static_cast<HDC>(nullptr));
    EXPECT_FALSE(none.valid());
    EXPECT_FALSE(none.fillRectangle(ArgbBrush(0xFFFF0000), 0, 0, 1, 1));
}

TEST(Pens, WidthTwoCoversTwoRowsAndTheOutlineItsCorners) {
    auto s = filled(8, 6, 0xFFFFFFFF);
    Graphics g(s);
    // The pen is centred on y = 2 and reaches from 1 to 3, which is rows 1 and 2. Along the line,
    // x runs from 1 up to but not including 6, so the ends add no cap.
    EXPECT_TRUE(g.drawLine(ArgbPen(0xFFFF0000, 2.0), {1, 2}, {6, 2}));
    EXPECT_EQ(pixelArt(*s, {{0xFFFFFFFF, '.'}, {0xFFFF0000, 'r'}}), "........\n"
                                                                    ".rrrrr..\n"
                                                                    ".rrrrr..\n"
                                                                    "........\n"
                                                                    "........\n"
                                                                    "........\n");
    auto box = filled(7, 6, 0xFFFFFFFF);
    Graphics h(box);
    // Unlike a fill, the outline includes its right and bottom edges: a width of 4 and a height of
    // 3 mark 5 columns and 4 rows.
    EXPECT_TRUE(h.drawRectangle(ArgbPen(0xFFFF0000, 1.0), 1, 1, 4, 3));
    EXPECT_EQ(pixelArt(*box, {{0xFFFFFFFF, '.'}, {0xFFFF0000, 'r'}}), ".......\n"
                                                                      ".rrrrr.\n"
                                                                      ".r...r.\n"
                                                                      ".r...r.\n"
                                                                      ".rrrrr.\n"
                                                                      ".......\n");
}

// A translucent outline is one shape: where its segments and joins overlap, it is laid on once.
TEST(Pens, TranslucentOutlineBlendsEachPixelOnce) {
    auto s = filled(12, 12, grey);
    Graphics g(s);
    // The first point is not repeated: drawPolygon closes the path itself, and the side checked at
    // (2, 5) is that closing one.
    const PointF path[] = {{2, 2}, {9, 2}, {9, 9}, {2, 9}};
    EXPECT_TRUE(g.drawPolygon(ArgbPen(0x80FF0000, 3.0), path));
    const Pixel once = blendOver(grey, 0x80FF0000);
    // Red is about 178 after one coat and would be about 217 after two, so a doubly painted join
    // fails here. Partly covered edge pixels would fail as well, since only two colours are
    // allowed.
    for (std::int32_t y = 0; y < 12; ++y)
        for (std::int32_t x = 0; x < 12; ++x)
            EXPECT_TRUE(s->at(x, y) == grey || s->at(x, y) == once) << "(" << x << ", " << y << ")";
    EXPECT_EQ(s->at(1, 1), once);   // mitred corner
    EXPECT_EQ(s->at(2, 5), once);   // side
    EXPECT_EQ(s->at(5, 5), grey);   // inside the outline
    EXPECT_EQ(s->at(0, 0), grey);
}

TEST(Pens, OpenPathHasNoClosingSide) {
    auto s = filled(10, 10, 0xFFFFFFFF);
    Graphics g(s);
    const PointF path[] = {{1, 1}, {8, 1}, {8, 8}};
    EXPECT_TRUE(g.drawLines(ArgbPen(0xFF0000FF, 1.0), path));
    EXPECT_EQ(s->at(4, 1), 0xFF0000FFu);
    EXPECT_EQ(s->at(8, 4), 0xFF0000FFu);
    // The point lies on the straight line from (8, 8) to (1, 1), where a closing side would run.
    EXPECT_EQ(s->at(4, 4), 0xFFFFFFFFu);  // no diagonal back to the start
}

TEST(Pictures, NearestNeighbourScalesEachSourcePixelToABlock) {
    Surface picture(2, 2);
    picture.set(0, 0, 0xFFFF0000);
    picture.set(1, 0, 0xFF00FF00);
    picture.set(0, 1, 0xFF0000FF);
    picture.set(1, 1, 0xFFFFFFFF);
    auto s = filled(5, 5, 0xFF000000);
    Graphics g(s);
    // Has to be set explicitly, since the default mode interpolates, as the bilinear test relies
    // on.
    g.setInterpolationMode(InterpolationMode::NearestNeighbor);
    // The rectangle holds edges, not a size: 1 to 5 is four pixels each way, so each source pixel
    // becomes a 2 by 2 block.
    EXPECT_TRUE(g.drawImage(picture, {1, 1, 5, 5}));
    EXPECT_EQ(pixelArt(*s, {{0xFF000000, '.'}, {0xFFFF0000, 'r'}, {0xFF00FF00, 'g'}, {0xFF0000FF, 'b'}, {0xFFFFFFFF, 'w'}}),
              ".....\n"
              ".rrgg\n"
              ".rrgg\n"
              ".bbww\n"
              ".bbww\n");
}

TEST(Pictures, BilinearBlendsBetweenNeighbours) {
    Surface picture(2, 1);
    picture.set(0, 0, 0xFF000000);
    picture.set(1, 0, 0xFFFFFFFF);
    auto s = filled(4, 1, 0xFF808080);
    Graphics g(s);
    EXPECT_TRUE(g.drawImage(picture, {0, 0, 4, 1}));
    // Target centres at 0.5, 1.5, 2.5, 3.5 map to source 0.25 - 0.5, ... : 0, 0.25, 0.75, 1.
    Surface expected(4, 1);
    // The outer centres map to -0.25 and 1.25 and are clamped to the end pixels, so the background
    // does not bleed in. The inner ones give 0.25 * 255 = 64 (0x40) and 0.75 * 255 = 191 (0xBF).
    expected.set(0, 0, 0xFF000000);
    expected.set(1, 0, 0xFF404040);
    expected.set(2, 0, 0xFFBFBFBF);
    expected.set(3, 0, 0xFFFFFFFF);
    EXPECT_TRUE(pixelsMatch(*s, expected, 1));
}

TEST(Pictures, TranslucentPictureIsBlendedAndEmptyTargetsAreIgnored) {
    Surface picture(1, 1);
    picture.set(0, 0, 0x80FF0000);
    auto s = filled(2, 2, grey);
    Graphics g(s);
    EXPECT_TRUE(g.drawImage(picture, {0, 0, 2, 2}));
    EXPECT_EQ(s->at(1, 1), blendOver(grey, 0x80FF0000));
    // Equal edges make an empty target, which counts as success with nothing drawn, whereas a
    // right edge left of the left one returns false.
    EXPECT_TRUE(g.drawImage(picture, {1, 1, 1, 1}));
    EXPECT_FALSE(g.drawImage(picture, {2, 0, 0, 2}));  // mirrored rectangles are refused
}

TEST(Graphics, DrawsOnTheBitmapOfAMemoryContext) {
    HDC memory = createCompatibleDC(nullptr);
    HBITMAP bitmap = createCompatibleBitmap(memory, 3, 3);
    // The bitmap is selected before the painter is built on the context, so that the fill lands on
    // its surface, where the check reads it directly.
    HGDIOBJ old = selectObject(memory, bitmap);
    Graphics g(memory);
    g.fillRectangle(ArgbBrush(0xFF00FF00), 0, 0, 3, 3);
    EXPECT_EQ(bitmap->surface()->at(2, 2), 0xFF00FF00u);
    // The previous object goes back first, so the bitmap is no longer selected when it is deleted.
    selectObject(memory, old);
    deleteObject(bitmap);
    deleteDC(memory);
}

}  // namespace
}  // namespace plat
