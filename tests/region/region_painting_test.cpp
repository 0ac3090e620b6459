// The painting of the region editor into a surface at two frame sizes (704 x 576 and half of it):
// the three display modes with their selected region, grid regions with their lines, the motion
// grid's cells, the region being drawn, and documents whose regions lie outside the picture.
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/draw_constants.h"
#include "platform/gdi_objects.h"
#include "platform/surface.h"
#include "platform/window_surface.h"
#include "region_test_support.h"

#include <cstdlib>
#include <memory>
#include <vector>

using regiontest::Box;
using regiontest::kDeclaration;

namespace {

// Paints documents into a memory surface that starts out black and then probes single pixels, so a
// black probe means that nothing was painted there. The parameterized tests run at full and half
// size and take their positions from the fixture, which turns region units into pixels. The plain
// tests after them cover a region still being drawn, extreme numbers, and the state of the device
// context after Draw.
constexpr plat::Pixel kBlack = 0xFF000000;
constexpr plat::Pixel kRed = 0xFFFF0000;
constexpr plat::Pixel kGrey = 0xFF646464;
// Grey at alpha 150 over black.
constexpr plat::Pixel kTranslucentGrey = 0xFF3B3B3B;

// Ties a device context to the surface it paints on. The destructor body runs before the members
// go, so the surface is still held when the context is deleted.
struct Frame {
    std::shared_ptr<plat::Surface> surface;
    plat::HDC dc = nullptr;
    Frame(int width, int height) : surface(std::make_shared<plat::Surface>(width, height)) {
        // Opaque black, because the probes compare the alpha byte too.
        surface->fill(kBlack);
        dc = plat::createSurfaceDC(surface);
    }
    ~Frame() { plat::deleteDC(dc); }
    plat::Pixel at(int x, int y) const { return surface->at(x, y); }
};

// Compares the four 8-bit channels one by one and allows a difference of 2, which leaves room for
// rounding in the blending: grey 100 at alpha 150 gives 100 * 150 / 255 = 58.8, so 58 passes as
// well as 59.
bool near(plat::Pixel a, plat::Pixel b) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
    }
    return true;
}

struct Probe {
    int x, y;
    plat::Pixel colour;
};

// Uses EXPECT, so a wrong pixel does not hide the ones after it. Positions are frame pixels,
// already scaled by the caller.
void ExpectPixels(const Frame& frame, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
        EXPECT_TRUE(near(frame.at(p.x, p.y), p.colour))
            << "at (" << p.x << ", " << p.y << "): " << std::hex << frame.at(p.x, p.y) << " instead of " << p.colour;
    }
}

// Both boxes are in region units with y upwards, so the first, from y 100 to 300, appears in the
// lower half of the picture.
std::string TwoBoxes(const char* displayMode) {
    return kDeclaration + "<DetectionRegionInfo><DisplayMode>" + displayMode + "</DisplayMode><DetectionRegionList>" +
           "<DetectionRegion>" + Box(100, 100, 300, 300) + "</DetectionRegion><DetectionRegion>" + Box(400, 100, 500, 200) +
           "</DetectionRegion></DetectionRegionList></DetectionRegionInfo>";
}

// The first box (selected: the reader makes region 1 current) spans pixels [l, r) x [t, b).
class RegionPaintingTest : public ::testing::TestWithParam<int> {
protected:
    int k() const { return GetParam(); }  // 1: 704 x 576, 2: 352 x 288
    int W() const { return 704 / k(); }
    int H() const { return 576 / k(); }
    int l() const { return 100 / k(); }
    int r() const { return 300 / k(); }
    // The top comes from the larger region y: 576 - 300 = 276, and the bottom below from 576 - 100
    // = 476. The fixture's numbers divide evenly by 2, so half size adds no rounding.
    int t() const { return 276 / k(); }
    int b() const { return 476 / k(); }
    // The second box, not selected.
    int l2() const { return 400 / k(); }
    int t2() const { return 376 / k(); }
};

TEST_P(RegionPaintingTest, TransparentRegionsAreRedFrames) {
    CRegionEditor editor;
    ASSERT_EQ(editor.SetRegionInfo(TwoBoxes("transparent").c_str()), 0);
    Frame frame(W(), H());
    editor.Draw(frame.dc, W(), H());
    // The red line is one pixel wide and lies inside the box: (r - 1, b - 1) is red, (r, b) is
    // not. Although region 1 is selected, the pixel outside its corner stays black, so this mode
    // shows no handles.
    ExpectPixels(frame, {{l(), t(), kRed}, {r() - 1, b() - 1, kRed}, {l() + 1, t() + 1, kBlack}, {r(), b(), kBlack},
                         {l() - 1, t() - 1, kBlack}, {l2(), t2(), kRed}, {l2() - 2, t2() - 2, kBlack}});
}

TEST_P(RegionPaintingTest, ShelterBoxesAreGreyAndTheSelectedOneHasAFrameAndEightHandles) {
    CRegionEditor editor;
    ASSERT_EQ(editor.SetRegionInfo(TwoBoxes("shelter").c_str()), 0);
    Frame frame(W(), H());
    editor.Draw(frame.dc, W(), H());
    const int midRow = (t() + b()) / 2;
    const int midColumn = (l() + r()) / 2;
    // The offsets are not divided by k, since handles keep their pixel size in both frames. A
    // corner handle lies outside the box and spans 4 pixels, from l - 4 to l - 1 on the left and
    // from r to r + 3 on the right. The black probes 3 pixels from the middle of a side bound the
    // side handles.
    ExpectPixels(frame, {
                            {l() + 1, t() + 1, kGrey},     {l(), t(), kRed},              {r() - 1, b() - 1, kRed},
                            {l() - 1, t() - 1, kRed},      {l() - 4, t() - 4, kRed},      {l() - 5, t() - 5, kBlack},
                            {l() - 1, b(), kRed},          {l() - 4, b() + 3, kRed},      {r(), t() - 1, kRed},
                            {r() + 3, b() + 3, kRed},      {r() + 4, b() + 4, kBlack},    {l() - 2, midRow, kRed},
                            {l() - 2, midRow - 3, kBlack}, {r() + 1, midRow, kRed},       {midColumn, t() - 1, kRed},
                            {midColumn, b(), kRed},        {midColumn - 3, b(), kBlack},
                            // Not selected: grey without frame or handles.
                            {l2(), t2(), kGrey},           {l2() - 2, t2() - 2, kBlack},
                        });
}

TEST_P(RegionPaintingTest, QuadrilateralsAreTranslucentWithARedOutlineWhenSelected) {
    CRegionEditor editor;
    // The corners run p0 lower left, p1 lower right, p2 upper right, p3 upper left, as seen with y
    // upwards. They form the same two boxes as in the other modes, so the fixture's positions
    // still apply.
    const std::string quad = kDeclaration + "<DetectionRegionInfo><DisplayMode>quadrilateral</DisplayMode><DetectionRegionList>"
                                            "<DetectionRegion>" + regiontest::Coordinates({100, 100, 300, 100, 300, 300, 100, 300}) +
                             "</DetectionRegion><DetectionRegion>" + regiontest::Coordinates({400, 100, 500, 100, 500, 200, 400, 200}) +
                             "</DetectionRegion></DetectionRegionList></DetectionRegionInfo>";
    ASSERT_EQ(editor.SetRegionInfo(quad.c_str()), 0);
    Frame frame(W(), H());
    editor.Draw(frame.dc, W(), H());
    // The centre must be blended exactly once: a second pass of the same grey would be lighter
    // than the expected value by far more than the tolerance.
    ExpectPixels(frame, {
                            {(l() + r()) / 2, (t() + b()) / 2, kTranslucentGrey},
                            {(l() + r()) / 2, t(), kRed},   // the outline along the top edge
                            {l() - 1, t() - 1, kRed},       // up-left of p3
                            {l() - 4, t() - 4, kRed},
                            {l() - 1, b() + 1, kRed},       // down-left of p0
                            {r() + 1, t() - 2, kRed},       // up-right of p2
                            {r() + 3, b() + 3, kRed},       // down-right of p1
                            {r() + 5, b() + 5, kBlack},
                            {l2() + 2, t2() + 2, kTranslucentGrey},  // not selected: no outline
                            {l2() - 1, t2() - 1, kBlack},
                        });
}

TEST_P(RegionPaintingTest, GridRegionsAreFramedWithTheirCellLines) {
    CRegionEditor editor;
    // The whole 18 x 22 grid as one region: cells of 32 (or 16) pixels.
    const std::string grid = kDeclaration + "<DetectionRegionInfo><RegionType>grid</RegionType><DetectionRegionList><DetectionRegion>" +
                             Box(0, 0, 22, 18) + "</DetectionRegion></DetectionRegionList></DetectionRegionInfo>";
    ASSERT_EQ(editor.SetRegionInfo(grid.c_str()), 0);
    Frame frame(W(), H());
    editor.Draw(frame.dc, W(), H());
    const int cell = 32 / k();
    // A grid box ends at W - 1 and H - 1 exclusive, so its last red pixel is at W - 2 and the
    // frame's corner pixel stays black. The probes at 21 * cell and 17 * cell hit the last inner
    // lines of 22 columns and 18 rows. The position 100 / k falls between two lines, which lets
    // the pixel beside a line be black.
    ExpectPixels(frame, {{0, 0, kRed},         {W() - 2, H() - 2, kRed}, {W() - 1, H() - 1, kBlack},
                         {cell, 100 / k(), kRed}, {cell + 1, 100 / k(), kBlack}, {21 * cell, 5, kRed},
                         {100 / k(), cell, kRed}, {100 / k(), 17 * cell, kRed}, {cell / 2, cell / 2, kBlack}});
}

TEST_P(RegionPaintingTest, MotionGridCellsAreOutlinedAndTheNewRegionIsShownWhileDrawn) {
    CRegionEditor editor;
    std::string map(108, '0');
    // Six hex digits make a row, with the highest bit as the leftmost cell: '8' is 1000, the first
    // of columns 0 to 3.
    map[0] = '8';             // row 0, column 0
    // Digit 5 covers columns 20 to 23, and '4' is 0100, the second of them.
    map[6 * 17 + 5] = '4';    // row 17, column 21
    ASSERT_EQ(editor.SetRegionInfo((kDeclaration + "<MoveDetection><gridMap>" + map + "</gridMap></MoveDetection>").c_str()), 0);
    Frame frame(W(), H());
    editor.Draw(frame.dc, W(), H());
    const int cell = 32 / k();
    // The outline includes the lines at x = cell and y = cell, while the inside and the unselected
    // neighbour at (cell + 2, 2) stay black.
    ExpectPixels(frame, {{0, 0, kRed}, {cell, 0, kRed}, {cell, cell, kRed}, {0, cell, kRed}, {cell / 2, cell / 2, kBlack},
                         {cell + 2, 2, kBlack}, {21 * cell, 17 * cell, kRed}, {W() - 1, H() - 1, kBlack},
                         {21 * cell + cell / 2, 17 * cell + cell / 2, kBlack}});
}

// The suffixes Full and Half replace the default index in the test names.
INSTANTIATE_TEST_SUITE_P(TwoSizes, RegionPaintingTest, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? std::string("Full") : std::string("Half"); });

TEST(RegionPainting, TheRegionBeingDrawnIsPaintedAsSelected) {
    CRegionEditor editor;
    ASSERT_EQ(editor.SetRegionInfo(TwoBoxes("shelter").c_str()), 0);
    editor.SetDrawStatus(1);
    editor.OnMouseMove({600, 50}, 704, 576);  // hover away from region 1
    editor.OnMouseDown({600, 50}, 704, 576);
    editor.OnMouseMove({610, 60}, 704, 576);
    editor.OnMouseMove({650, 100}, 704, 576);
    Frame frame(704, 576);
    // The button is still down, so the new region comes from the drawing in progress and not from
    // the stored list.
    editor.Draw(frame.dc, 704, 576);
    // The new box starts at pixel (600, 50): grey inside, red frame on its corner, and a handle
    // reaching 4 pixels out to (596, 46). Region 1's corner at (100, 276) would be red if it were
    // still selected.
    ExpectPixels(frame, {{620, 70, kGrey}, {600, 50, kRed}, {596, 46, kRed},
                         // Region 1 is no longer the current one.
                         {100, 276, kGrey}});
}

TEST(RegionPainting, RegionsOutsideThePictureAndExtremeNumbersPaintOnlyInside) {
    CRegionEditor editor;
    const std::string text = kDeclaration +
                             "<DetectionRegionInfo><DisplayMode>shelter</DisplayMode><DetectionRegionList><DetectionRegion>" +
                             Box(-2147483647, -5, 2147483647, 99999999) + "</DetectionRegion><DetectionRegion>" +
                             Box(600, 500, 9000, 9000) + "</DetectionRegion></DetectionRegionList></DetectionRegionInfo>";
    // The reader accepts these numbers and returns 0, so keeping the painting inside the frame is
    // left to Draw.
    ASSERT_EQ(editor.SetRegionInfo(text.c_str()), 0);
    Frame frame(64, 48);
    editor.Draw(frame.dc, 64, 48);
    // The first box covers the whole picture, so a pixel in the middle of the small frame must be
    // grey.
    EXPECT_EQ(frame.at(30, 20), kGrey);
    // Grid documents with a huge number of rows draw a bounded number of lines.
    const std::string grid = kDeclaration + "<DetectionRegionInfo><RegionType>grid</RegionType><Grid><rowGranularity>2000000000"
                                            "</rowGranularity><columnGranularity>3</columnGranularity></Grid><DetectionRegionList>"
                                            "<DetectionRegion>" + Box(-50, 0, 3, 2000000000) + "</DetectionRegion></DetectionRegionList></DetectionRegionInfo>";
    ASSERT_EQ(editor.SetRegionInfo(grid.c_str()), 0);
    editor.Draw(frame.dc, 64, 48);
    EXPECT_EQ(frame.at(0, 0), kRed);
    // A frame of no size paints nothing, a null device context neither.
    editor.Draw(frame.dc, 0, 0);
    // These two calls have no probe after them; returning normally is all they have to do.
    editor.Draw(nullptr, 64, 48);
}

TEST(RegionPainting, TheDeviceContextGetsItsOwnBrushAndPenBack) {
    CRegionEditor editor;
    ASSERT_EQ(editor.SetRegionInfo(TwoBoxes("shelter").c_str()), 0);
    Frame frame(704, 576);
    plat::HBRUSH brush = plat::createSolidBrush(0x123456);
    plat::HPEN pen = plat::createPen(0, 3, 0x654321);
    // Objects of the test's own are selected first, so that finding them again after Draw shows a
    // real restore and not just the context's defaults.
    plat::selectObject(frame.dc, brush);
    plat::selectObject(frame.dc, pen);
    editor.Draw(frame.dc, 704, 576);
    // Compares handles, so an equal brush created anew would not pass.
    EXPECT_EQ(plat::getCurrentObject(frame.dc, plat::GdiObject::Kind::Brush), brush);
    EXPECT_EQ(plat::getCurrentObject(frame.dc, plat::GdiObject::Kind::Pen), pen);
    // As in GDI, an object should not be deleted while it is selected, so stock objects take the
    // places of the brush and the pen first.
    plat::selectObject(frame.dc, plat::getStockObject(plat::WHITE_BRUSH));
    plat::selectObject(frame.dc, plat::getStockObject(plat::BLACK_PEN));
    plat::deleteObject(brush);
    plat::deleteObject(pen);
}

}  // namespace
