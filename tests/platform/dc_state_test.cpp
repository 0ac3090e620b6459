/*
 * Checks the state that a device context carries and how long drawing objects and contexts live.
 * The fixture makes a context on a small surface and deletes it after each test; the later tests
 * use memory contexts, which draw on a selected bitmap, and window contexts, which draw on a
 * window's surface. Most tests select a stock or earlier object again before deleting their own.
 * Some delete an object while it is selected, to show that it then lives until it is deselected or
 * its context is deleted.
 */
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/draw_constants.h"
#include "platform/font.h"
#include "platform/gdi_objects.h"
#include "platform/window_class.h"
#include "platform/window_surface.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

struct SurfaceDC : ::testing::Test {
    // Members are initialised in the order they are declared, so the surface must stay above the
    // context that is made from it.
    std::shared_ptr<Surface> surface = std::make_shared<Surface>(8, 6);
    HDC dc = createSurfaceDC(surface);
    void TearDown() override { deleteDC(dc); }
};

TEST_F(SurfaceDC, StartsWithTheSystemDefaults) {
    EXPECT_EQ(getCurrentObject(dc, GdiObject::Kind::Pen), getStockObject(BLACK_PEN));
    EXPECT_EQ(getCurrentObject(dc, GdiObject::Kind::Brush), getStockObject(WHITE_BRUSH));
    EXPECT_EQ(getCurrentObject(dc, GdiObject::Kind::Font), getStockObject(SYSTEM_FONT));
    EXPECT_EQ(getTextColor(dc), rgb(0, 0, 0));
    EXPECT_EQ(getBkColor(dc), rgb(255, 255, 255));
    EXPECT_EQ(getBkMode(dc), OPAQUE);
}

TEST_F(SurfaceDC, SelectObjectReturnsThePreviousObjectOfThatKind) {
    HPEN red = createPen(PS_SOLID, 1, rgb(255, 0, 0));
    HBRUSH green = createSolidBrush(rgb(0, 255, 0));
    EXPECT_EQ(selectObject(dc, red), getStockObject(BLACK_PEN));
    EXPECT_EQ(selectObject(dc, green), getStockObject(WHITE_BRUSH));
    // Selecting stock objects returns the test's own pen and brush and frees them from the
    // context, so the deletions below take effect at once.
    EXPECT_EQ(selectObject(dc, getStockObject(NULL_PEN)), red);
    EXPECT_EQ(selectObject(dc, getStockObject(BLACK_BRUSH)), green);
    EXPECT_TRUE(deleteObject(red));
    EXPECT_TRUE(deleteObject(green));
}

TEST_F(SurfaceDC, RefusesNullAndBitmapsOutsideMemoryContexts) {
    EXPECT_EQ(selectObject(dc, nullptr), nullptr);
    EXPECT_EQ(selectObject(nullptr, getStockObject(BLACK_PEN)), nullptr);
    // A bitmap can be selected only into a memory context, and this one draws on a surface. The
    // refusal leaves the bitmap unselected, so it can be deleted straight away.
    HBITMAP bitmap = createBitmap(2, 2);
    EXPECT_EQ(selectObject(dc, bitmap), nullptr);
    EXPECT_TRUE(deleteObject(bitmap));
}

TEST(GdiObjects, DeletingNullOrStockObjectsIsHarmless) {
    EXPECT_FALSE(deleteObject(nullptr));
    // Deleting a stock object reports success but does nothing, while deleting null reports
    // failure.
    for (std::int32_t id : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN, NULL_PEN})
        EXPECT_TRUE(deleteObject(getStockObject(id))) << id;
    EXPECT_NE(getStockObject(BLACK_PEN), nullptr);  // still there
    EXPECT_EQ(getStockObject(99), nullptr);
}

TEST(GdiObjects, CreatePenRefusesUnknownStylesAndNegativeWidths) {
    EXPECT_EQ(createPen(3, 1, 0), nullptr);
    EXPECT_EQ(createPen(PS_SOLID, -1, 0), nullptr);
    // Width 0 is accepted and becomes 1, unlike the negative width above.
    HPEN zero = createPen(PS_SOLID, 0, rgb(1, 2, 3));
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->width(), 1);
    EXPECT_EQ(zero->color(), rgb(1, 2, 3));
    deleteObject(zero);
}

// A pen deleted while selected keeps drawing until it is deselected, and is freed then; the
// sanitizer build would report a use after free or a leak otherwise.
TEST_F(SurfaceDC, ObjectDeletedWhileSelectedLivesUntilDeselected) {
    HPEN red = createPen(PS_SOLID, 1, rgb(255, 0, 0));
    HGDIOBJ old = selectObject(dc, red);
    EXPECT_TRUE(deleteObject(red));
    moveTo(dc, 0, 0);
    lineTo(dc, 3, 0);
    // The line covers columns 0 to 2, since its end point is left out, so this is the last pixel
    // drawn. It proves that the deleted pen was still in use.
    EXPECT_EQ(surface->at(2, 0), 0xFFFF0000u);
    // Deselecting the pen frees it, so the handle must not be used after this line.
    selectObject(dc, old);
}

TEST_F(SurfaceDC, SaveAndRestoreBringBackObjectsColoursAndPosition) {
    HBRUSH blue = createSolidBrush(rgb(0, 0, 255));
    // The return value is the depth of the saved states, counted from 1, and restoreDC takes the
    // same number to go back to that state.
    EXPECT_EQ(saveDC(dc), 1);
    selectObject(dc, blue);
    setTextColor(dc, rgb(9, 9, 9));
    setBkMode(dc, TRANSPARENT);
    moveTo(dc, 4, 4);
    EXPECT_EQ(saveDC(dc), 2);
    setBkColor(dc, rgb(1, 1, 1));
    // A negative number counts back from the newest state. This undoes only what followed the
    // second save, so the blue brush stays selected.
    EXPECT_TRUE(restoreDC(dc, -1));
    EXPECT_EQ(getBkColor(dc), rgb(255, 255, 255));
    EXPECT_EQ(getCurrentObject(dc, GdiObject::Kind::Brush), blue);
    // Returns to the state before any change and drops the saved states from there on, so the
    // later restores find nothing.
    EXPECT_TRUE(restoreDC(dc, 1));
    EXPECT_EQ(getCurrentObject(dc, GdiObject::Kind::Brush), getStockObject(WHITE_BRUSH));
    EXPECT_EQ(getTextColor(dc), rgb(0, 0, 0));
    EXPECT_EQ(getBkMode(dc), OPAQUE);
    Point position;
    // moveTo hands back the position it replaces. Reading (0, 0) shows that the move to (4, 4) was
    // undone.
    moveTo(dc, 0, 0, &position);
    EXPECT_EQ(position, (Point{0, 0}));
    EXPECT_FALSE(restoreDC(dc, -1));  // nothing saved any more
    EXPECT_FALSE(restoreDC(dc, 0));
    deleteObject(blue);
}

TEST_F(SurfaceDC, BackgroundModeTakesOnlyTheTwoModes) {
    EXPECT_EQ(setBkMode(dc, TRANSPARENT), OPAQUE);
    // An unknown mode returns 0 and leaves the current mode as it was.
    EXPECT_EQ(setBkMode(dc, 7), 0);
    EXPECT_EQ(getBkMode(dc), TRANSPARENT);
}

TEST_F(SurfaceDC, DrawingMarksTheSurfaceDirty) {
    // Takes away any earlier mark, so the one found below must come from setPixel.
    surface->takeDirty();
    setPixel(dc, 1, 1, rgb(1, 1, 1));
    EXPECT_TRUE(surface->takeDirty());
}

TEST(SurfaceDCCreation, NullSurfaceGivesNoContext) { EXPECT_EQ(createSurfaceDC(nullptr), nullptr); }

TEST(MemoryDC, DrawsOnTheSelectedBitmap) {
    HDC memory = createCompatibleDC(nullptr);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->surface()->width(), 1);  // the default 1 x 1 bitmap
    HBITMAP bitmap = createCompatibleBitmap(memory, 4, 3);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->surface()->at(3, 2), 0xFF000000u);  // starts opaque black
    HGDIOBJ previous = selectObject(memory, bitmap);
    EXPECT_EQ(previous, defaultBitmap());
    setPixel(memory, 3, 2, rgb(0x10, 0x20, 0x30));
    // A surface pixel holds alpha, red, green and blue from the highest byte down, so rgb(0x10,
    // 0x20, 0x30) is stored as 0xFF102030. getPixel converts it back.
    EXPECT_EQ(bitmap->surface()->at(3, 2), 0xFF102030u);
    EXPECT_EQ(getPixel(memory, 3, 2), rgb(0x10, 0x20, 0x30));
    // Putting the default bitmap back first means that the next line frees this one at once.
    selectObject(memory, previous);
    EXPECT_TRUE(deleteObject(bitmap));
    EXPECT_TRUE(deleteDC(memory));
}

TEST(MemoryDC, BitmapSizes) {
    // A size with a zero in it gives a 1 x 1 bitmap, so the height of 5 is dropped too. A negative
    // size gives null.
    HBITMAP zero = createCompatibleBitmap(nullptr, 0, 5);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->width(), 1);
    EXPECT_EQ(zero->height(), 1);
    deleteObject(zero);
    EXPECT_EQ(createCompatibleBitmap(nullptr, -1, 5), nullptr);
    // 2^14 x 2^14 is 2^28 pixels, four times the limit.
    EXPECT_EQ(createBitmap(1 << 14, 1 << 14), nullptr);  // beyond 2^26 pixels
}

TEST(MemoryDC, DeletingTheContextReleasesItsBitmap) {
    HDC memory = createCompatibleDC(nullptr);
    HBITMAP bitmap = createCompatibleBitmap(memory, 2, 2);
    selectObject(memory, bitmap);
    deleteObject(bitmap);  // still selected: freed with the context
    EXPECT_TRUE(deleteDC(memory));
    EXPECT_FALSE(deleteDC(nullptr));
}

TEST(WindowDC, NoContextForANullWindow) {
    EXPECT_EQ(getDC(nullptr), nullptr);
    EXPECT_EQ(releaseDC(nullptr, nullptr), 0);
}

TEST(WindowDC, DrawsOnTheWindowSurfaceUntilReleased) {
    HWND window = createWindow(WC_STATIC, "", 0, 0, 0, 6, 4, nullptr);
    ASSERT_NE(window, nullptr);
    HDC dc = getDC(window);
    ASSERT_NE(dc, nullptr);
    const auto surface = windowSurface(window);
    ASSERT_EQ(dc->surface(), surface);
    surface->takeDirty();
    HBRUSH blue = createSolidBrush(rgb(0, 0, 255));
    // The rectangle leaves out its right and bottom edges, so it covers just (1, 1) and (2, 1).
    EXPECT_TRUE(fillRect(dc, {1, 1, 3, 2}, blue));
    EXPECT_EQ(surface->at(2, 1), 0xFF0000FFu);
    EXPECT_TRUE(surface->takeDirty());
    HWND other = createWindow(WC_STATIC, "", 0, 0, 0, 2, 2, nullptr);
    // A refused release must leave the context as it was, because the next line still releases it
    // with the right window.
    EXPECT_EQ(releaseDC(other, dc), 0);  // not that window's context
    EXPECT_EQ(releaseDC(window, dc), 1);
    deleteObject(blue);
    destroyWindow(other);
    destroyWindow(window);
    EXPECT_EQ(getDC(window), nullptr);  // stale handle
}

TEST(WindowDC, ReleaseRefusesContextsThatAreNotTheWindows) {
    HDC memory = createCompatibleDC(nullptr);
    // A memory context belongs to no window, yet passing a null window does not make it match. It
    // is ended with deleteDC instead.
    EXPECT_EQ(releaseDC(nullptr, memory), 0);
    deleteDC(memory);
}

}  // namespace
}  // namespace plat
