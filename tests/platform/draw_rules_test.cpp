// The pixel rules of the device-context painter, checked pixel by pixel on tiny surfaces.
#include "pixel_check.h"

#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/draw_constants.h"
#include "platform/gdi_objects.h"
#include "platform/window_surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace plat {
namespace {

using test::pixelArt;

// These are the colour values that pens and brushes take. Surfaces store pixels in another byte
// order, which is why the pictures are matched against values such as 0xFFFF0000 for red.
constexpr COLORREF red = rgb(255, 0, 0);
constexpr COLORREF blue = rgb(0, 0, 255);

// A w x h white surface with a device context; pictures show white '.', red 'r', blue 'b'.
struct Canvas {
    // The surface is declared before the context and so exists when the context is made from it.
    // The white fill makes every untouched pixel show as '.'.
    Canvas(std::int32_t w, std::int32_t h) : surface(std::make_shared<Surface>(w, h)), dc(createSurfaceDC(surface)) {
        surface->fill(0xFFFFFFFF);
    }
    // The order matters: selecting the stock pen and brush first frees the test's own objects from
    // the context, so each deletion takes effect at once. The context goes last.
    ~Canvas() {
        selectObject(dc, getStockObject(BLACK_PEN));
        selectObject(dc, getStockObject(WHITE_BRUSH));
        for (HGDIOBJ o : made) deleteObject(o);
        deleteDC(dc);
    }
    // Creates the pen, keeps it for deletion in the destructor and selects it.
    void pen(std::int32_t style, std::int32_t width, COLORREF c) {
        HPEN p = createPen(style, width, c);
        made.push_back(p);
        selectObject(dc, p);
    }
    // Unlike a pen, the brush is not selected, because fillRect and frameRect take it as an
    // argument. Tests of rectangle and polygon must select it themselves.
    HBRUSH brush(COLORREF c) {
        HBRUSH b = createSolidBrush(c);
        made.push_back(b);
        return b;
    }
    // Black is listed for the copy from a memory bitmap, which starts out black.
    std::string art() const {
        return pixelArt(*surface, {{0xFFFFFFFF, '.'}, {0xFFFF0000, 'r'}, {0xFF0000FF, 'b'}, {0xFF000000, 'k'}});
    }
    std::shared_ptr<Surface> surface;
    HDC dc;
    std::vector<HGDIOBJ> made;
};

// The start pixel is drawn and the end pixel is not, so the line from (0, 1) to (4, 1) lights
// columns 0 to 3 and its reverse lights 4 to 1. A line that ends where it starts draws nothing.
TEST(Lines, TheEndPixelIsNotDrawn) {
    struct Case {
        Point from, to;
        const char* picture;
    };
    const Case cases[] = {
        {{0, 1}, {4, 1}, ".....\n"
                         "rrrr.\n"
                         ".....\n"},
        {{4, 1}, {0, 1}, ".....\n"
                         ".rrrr\n"
                         ".....\n"},
        {{2, 0}, {2, 3}, "..r..\n"
                         "..r..\n"
                         "..r..\n"},
        {{0, 0}, {3, 3}, "r....\n"
                         ".r...\n"
                         "..r..\n"},
        // A gentle slope: one pixel per column, the tie at x = 2 (y = 0.5) goes to the top.
        {{0, 0}, {4, 1}, "rrr..\n"
                         "...r.\n"
                         ".....\n"},
        // The same line drawn backwards lights the same pixels but for its two ends.
        {{4, 1}, {0, 0}, ".rr..\n"
                         "...rr\n"
                         ".....\n"},
        {{1, 1}, {1, 1}, ".....\n"
                         ".....\n"
                         ".....\n"},
    };
    for (const Case& c : cases) {
        // A fresh canvas for each case keeps the pixels of one line out of the next picture.
        Canvas canvas(5, 3);
        canvas.pen(PS_SOLID, 1, red);
        moveTo(canvas.dc, c.from.x, c.from.y);
        lineTo(canvas.dc, c.to.x, c.to.y);
        EXPECT_EQ(canvas.art(), c.picture) << "(" << c.from.x << "," << c.from.y << ")-(" << c.to.x << "," << c.to.y << ")";
    }
}

TEST(Lines, LineToMovesTheCurrentPositionEvenWithTheNullPen) {
    Canvas canvas(4, 1);
    selectObject(canvas.dc, getStockObject(NULL_PEN));
    moveTo(canvas.dc, 0, 0);
    lineTo(canvas.dc, 2, 0);
    Point position;
    // The second moveTo is there to read the position: it hands back the one it replaces, which
    // lineTo left at (2, 0).
    moveTo(canvas.dc, 0, 0, &position);
    EXPECT_EQ(position, (Point{2, 0}));
    EXPECT_EQ(canvas.art(), "....\n");
}

TEST(Lines, LinesFarOutsideTheSurfaceAreClipped) {
    Canvas canvas(4, 2);
    canvas.pen(PS_SOLID, 1, red);
    // The line is 4,000,000,000 pixels long, more than a signed 32-bit number can hold, so its
    // length must not be computed in that type. Only the four columns on the surface are drawn.
    moveTo(canvas.dc, -2000000000, 1);
    lineTo(canvas.dc, 2000000000, 1);
    EXPECT_EQ(canvas.art(), "....\n"
                            "rrrr\n");
}

// The pane border: four lines over the client rectangle, the last one a pixel longer so that the
// bottom-right corner is set.
TEST(Lines, FourLineBorderOutlinesTheWholeClientRectangle) {
    Canvas canvas(6, 5);
    canvas.pen(PS_SOLID, 1, red);
    // The right and bottom values lie one past the last column and row, so the border runs along
    // column 5 and row 4.
    const std::int32_t l = 0, t = 0, r = 6, b = 5;
    // Each corner that one line leaves out is set by another. The top line stops before (5, 0),
    // where the right one starts, and the left line stops before (0, 4), where the bottom one
    // starts. The bottom line runs to 6, so it sets (5, 4), which the right line left out.
    moveTo(canvas.dc, l, t);
    lineTo(canvas.dc, r - 1, t);
    moveTo(canvas.dc, l, t);
    lineTo(canvas.dc, l, b - 1);
    moveTo(canvas.dc, r - 1, t);
    lineTo(canvas.dc, r - 1, b - 1);
    moveTo(canvas.dc, l, b - 1);
    lineTo(canvas.dc, r, b - 1);
    EXPECT_EQ(canvas.art(), "rrrrrr\n"
                            "r....r\n"
                            "r....r\n"
                            "r....r\n"
                            "rrrrrr\n");
}

TEST(Lines, WidePensCoverTheirWidthAcrossTheLine) {
    {
        Canvas canvas(8, 5);
        // An even width cannot be centred on row 2, so the extra row lies above it. Row 2 reaches
        // the end point at column 6, while row 1 stops at column 5.
        canvas.pen(PS_SOLID, 2, red);
        moveTo(canvas.dc, 1, 2);
        lineTo(canvas.dc, 6, 2);
        EXPECT_EQ(canvas.art(), "........\n"
                                ".rrrrr..\n"
                                ".rrrrrr.\n"
                                "........\n"
                                "........\n");
    }
    {
        // Rows 1 to 3 carry the band; the round ends reach one pixel past each end point.
        Canvas canvas(8, 5);
        // With a wide pen the end point is covered too: the line from column 2 to 5 lights columns
        // 1 to 6.
        canvas.pen(PS_SOLID, 3, red);
        moveTo(canvas.dc, 2, 2);
        lineTo(canvas.dc, 5, 2);
        EXPECT_EQ(canvas.art(), "........\n"
                                ".rrrrrr.\n"
                                ".rrrrrr.\n"
                                ".rrrrrr.\n"
                                "........\n");
    }
    {
        Canvas canvas(5, 7);
        canvas.pen(PS_SOLID, 3, red);
        // Drawn upwards, from row 4 to row 2, to show that direction does not matter. The band
        // covers columns 1 to 3, and the ends reach rows 1 and 5.
        moveTo(canvas.dc, 2, 4);
        lineTo(canvas.dc, 2, 2);
        EXPECT_EQ(canvas.art(), ".....\n"
                                ".rrr.\n"
                                ".rrr.\n"
                                ".rrr.\n"
                                ".rrr.\n"
                                ".rrr.\n"
                                ".....\n");
    }
}

TEST(Rectangles, FillRectExcludesRightAndBottom) {
    Canvas canvas(5, 4);
    // The right edge 4 and the bottom edge 3 are left out, so columns 1 to 3 of rows 1 to 2 are
    // filled.
    EXPECT_TRUE(fillRect(canvas.dc, {1, 1, 4, 3}, canvas.brush(blue)));
    EXPECT_EQ(canvas.art(), ".....\n"
                            ".bbb.\n"
                            ".bbb.\n"
                            ".....\n");
    // A null brush is an error, but a hollow brush or an inverted rectangle counts as success and
    // paints nothing. The picture after these calls must therefore equal the one before.
    EXPECT_FALSE(fillRect(canvas.dc, {0, 0, 1, 1}, nullptr));
    EXPECT_TRUE(fillRect(canvas.dc, {0, 0, 5, 4}, static_cast<HBRUSH>(getStockObject(NULL_BRUSH))));
    EXPECT_TRUE(fillRect(canvas.dc, {3, 3, 1, 1}, canvas.brush(red)));  // empty: nothing
    EXPECT_EQ(canvas.art(), ".....\n"
                            ".bbb.\n"
                            ".bbb.\n"
                            ".....\n");
}

TEST(Rectangles, FrameRectDrawsOnePixelInsideTheRectangle) {
    Canvas canvas(6, 5);
    // The frame lies on columns 1 and 4 and rows 0 and 3, the outermost ones inside the rectangle.
    // The pixels within it are left alone.
    EXPECT_TRUE(frameRect(canvas.dc, {1, 0, 5, 4}, canvas.brush(red)));
    EXPECT_EQ(canvas.art(), ".rrrr.\n"
                            ".r..r.\n"
                            ".r..r.\n"
                            ".rrrr.\n"
                            "......\n");
}

TEST(Rectangles, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    Canvas canvas(6, 5);
    canvas.pen(PS_SOLID, 1, red);
    selectObject(canvas.dc, canvas.brush(blue));
    // The outline takes columns 0 and 4 and rows 0 and 3, which leaves columns 1 to 3 of rows 1 to
    // 2 for the brush.
    EXPECT_TRUE(rectangle(canvas.dc, 0, 0, 5, 4));
    EXPECT_EQ(canvas.art(), "rrrrr.\n"
                            "rbbbr.\n"
                            "rbbbr.\n"
                            "rrrrr.\n"
                            "......\n");
}

TEST(Rectangles, WithTheNullPenTheFillIsOnePixelSmaller) {
    Canvas canvas(6, 5);
    selectObject(canvas.dc, getStockObject(NULL_PEN));
    selectObject(canvas.dc, canvas.brush(blue));
    // The same rectangle as in the test above fills 4 x 3 pixels and not 5 x 4: without a pen, the
    // last column and row, where the outline would run, stay untouched.
    rectangle(canvas.dc, 0, 0, 5, 4);
    EXPECT_EQ(canvas.art(), "bbbb..\n"
                            "bbbb..\n"
                            "bbbb..\n"
                            "......\n"
                            "......\n");
}

TEST(Rectangles, HollowBrushLeavesTheInsideAlone) {
    Canvas canvas(5, 4);
    canvas.pen(PS_SOLID, 1, red);
    // The hollow brush turns off the fill only; the outline is still drawn with the selected pen.
    selectObject(canvas.dc, getStockObject(NULL_BRUSH));
    rectangle(canvas.dc, 1, 0, 5, 4);
    EXPECT_EQ(canvas.art(), ".rrrr\n"
                            ".r..r\n"
                            ".r..r\n"
                            ".rrrr\n");
}

TEST(Rectangles, WidePenOutlineIsCentredOnTheOnePixelOutline) {
    Canvas canvas(9, 8);
    canvas.pen(PS_SOLID, 3, red);
    selectObject(canvas.dc, canvas.brush(blue));
    // A one-pixel outline would run along columns 1 and 7 and rows 1 and 6. Three pixels centred
    // on it cover columns 0 to 2 and 6 to 8, and rows 0 to 2 and 5 to 7. That leaves columns 3 to
    // 5 of rows 3 to 4 for the brush.
    rectangle(canvas.dc, 1, 1, 8, 7);
    EXPECT_EQ(canvas.art(), "rrrrrrrrr\n"
                            "rrrrrrrrr\n"
                            "rrrrrrrrr\n"
                            "rrrbbbrrr\n"
                            "rrrbbbrrr\n"
                            "rrrrrrrrr\n"
                            "rrrrrrrrr\n"
                            "rrrrrrrrr\n");
}

TEST(Polygons, SelfIntersectingStarLeavesItsCentreEmpty) {
    Canvas canvas(21, 21);
    selectObject(canvas.dc, getStockObject(NULL_PEN));
    selectObject(canvas.dc, canvas.brush(blue));
    // A five-pointed star drawn in one stroke: the pentagon in the middle is crossed twice.
    const Point star[] = {{10, 0}, {16, 20}, {0, 7}, {20, 7}, {4, 20}};
    EXPECT_TRUE(polygon(canvas.dc, star));
    // A point is filled when a line from it to the outside crosses an odd number of edges. Going
    // left from (10, 11) it crosses two, near x = 6.7 and x = 4.9, so the centre stays white.
    // Going left from (10, 3) it crosses one, near x = 9.1, so the tip is filled.
    EXPECT_EQ(canvas.surface->at(10, 11), 0xFFFFFFFFu);  // the centre
    EXPECT_EQ(canvas.surface->at(10, 3), 0xFF0000FFu);   // the top point
    EXPECT_EQ(canvas.surface->at(3, 8), 0xFF0000FFu);    // the left point
    EXPECT_EQ(canvas.surface->at(15, 18), 0xFF0000FFu);  // the lower right point
}

TEST(Polygons, FillExcludesRightAndBottomEdgesAndThePenOutlinesTheClosedPath) {
    {
        Canvas canvas(6, 5);
        selectObject(canvas.dc, getStockObject(NULL_PEN));
        selectObject(canvas.dc, canvas.brush(blue));
        // With the null pen the fill alone is seen: columns and rows 1 to 3, without the edges at
        // 4.
        const Point square[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
        polygon(canvas.dc, square);
        EXPECT_EQ(canvas.art(), "......\n"
                                ".bbb..\n"
                                ".bbb..\n"
                                ".bbb..\n"
                                "......\n");
    }
    {
        Canvas canvas(6, 5);
        canvas.pen(PS_SOLID, 1, red);
        selectObject(canvas.dc, canvas.brush(blue));
        // The list does not repeat its first point, so the left side from (1, 3) up to (1, 0)
        // appears only because the polygon closes the path. The pen also covers column 4 and row
        // 3, which the fill leaves out.
        const Point square[] = {{1, 0}, {4, 0}, {4, 3}, {1, 3}};
        polygon(canvas.dc, square);
        EXPECT_EQ(canvas.art(), ".rrrr.\n"
                                ".rbbr.\n"
                                ".rbbr.\n"
                                ".rrrr.\n"
                                "......\n");
    }
}

TEST(Polygons, PolylineLeavesOutItsLastPoint) {
    Canvas canvas(5, 4);
    canvas.pen(PS_SOLID, 1, red);
    const Point path[] = {{0, 0}, {3, 0}, {3, 3}};
    // The corner (3, 0) is the end of the first segment but the start of the second, so it is
    // drawn. Only the final point (3, 3) is missing.
    EXPECT_TRUE(polyline(canvas.dc, path));
    EXPECT_EQ(canvas.art(), "rrrr.\n"
                            "...r.\n"
                            "...r.\n"
                            ".....\n");
    // A single point makes no segment, and the call reports failure.
    const Point one[] = {{0, 0}};
    EXPECT_FALSE(polyline(canvas.dc, one));
}

TEST(Pixels, SetAndGetInsideAndOutside) {
    Canvas canvas(3, 3);
    EXPECT_EQ(setPixel(canvas.dc, 1, 2, red), red);
    EXPECT_EQ(getPixel(canvas.dc, 1, 2), red);
    // Column 3 is the first one outside a surface three pixels wide. Outside pixels and a null
    // context both give CLR_INVALID, while a successful setPixel returns the colour.
    EXPECT_EQ(setPixel(canvas.dc, 3, 0, red), CLR_INVALID);
    EXPECT_EQ(getPixel(canvas.dc, -1, 0), CLR_INVALID);
    EXPECT_EQ(getPixel(nullptr, 0, 0), CLR_INVALID);
}

TEST(BlockCopy, CopiesTheOverlapOfBothSurfaces) {
    Canvas source(3, 2);
    fillRect(source.dc, {0, 0, 3, 2}, source.brush(red));
    // One blue corner in the red source shows where the source's first pixel lands.
    setPixel(source.dc, 0, 0, blue);
    Canvas target(4, 3);
    // The copy would cover columns 2 to 4, but the target ends at column 3, so the source's last
    // column is dropped.
    EXPECT_TRUE(bitBlt(target.dc, 2, 1, 3, 2, source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(target.art(), "....\n"
                            "..br\n"
                            "..rr\n");
    // Clipping at the top left has to move the starting point in the source as well. Only target
    // pixel (0, 0) is inside, and it gets source pixel (1, 1), which is red; the blue corner falls
    // outside.
    EXPECT_TRUE(bitBlt(target.dc, -1, -1, 2, 2, source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(target.art(), "r...\n"
                            "..br\n"
                            "..rr\n");
    EXPECT_FALSE(bitBlt(target.dc, 0, 0, 1, 1, source.dc, 0, 0, 0x00330008));  // not SRCCOPY
    EXPECT_FALSE(bitBlt(target.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
}

TEST(BlockCopy, OverlappingCopyWithinOneSurface) {
    Canvas canvas(5, 1);
    setPixel(canvas.dc, 0, 0, red);
    setPixel(canvas.dc, 1, 0, blue);
    // Source columns 0 to 2 overlap target columns 1 to 3. The result must be as if the source had
    // been read before anything was written; a plain copy from left to right would spread the red
    // over all of them.
    EXPECT_TRUE(bitBlt(canvas.dc, 1, 0, 3, 1, canvas.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(canvas.art(), "rrb..\n");
}

TEST(BlockCopy, MemoryCanvasToSurface) {
    HDC memory = createCompatibleDC(nullptr);
    HBITMAP bitmap = createCompatibleBitmap(memory, 2, 2);
    HGDIOBJ old = selectObject(memory, bitmap);
    setPixel(memory, 1, 1, red);
    Canvas target(3, 3);
    // The bitmap's untouched pixels are opaque black and are copied like any others, so they show
    // as 'k' and not as the target's white.
    bitBlt(target.dc, 0, 0, 2, 2, memory, 0, 0, SRCCOPY);
    EXPECT_EQ(target.art(), "kk.\n"
                            "kr.\n"
                            "...\n");
    // The bitmap has to be deselected before it is deleted, or it would live on until the context
    // is deleted.
    selectObject(memory, old);
    deleteObject(bitmap);
    deleteDC(memory);
}

}  // namespace
}  // namespace plat
