// Golden scenes: small composite pictures drawn with both painters and text, compared with the
// PNG files in tests/platform/golden/. After an intended change of the drawing, regenerate them:
//   ZELVANE_UPDATE_GOLDEN=1 build/tests/platform/platform_tests --gtest_filter='GoldenScene.*'
// A mismatch writes <scene>.actual.png and <scene>.diff.png into the test's working folder.
#include "pixel_check.h"

#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/draw_constants.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/text.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

// Text is smoothed, so a scene allows a little slack per channel.
constexpr int sceneTolerance = 2;

// A selected pane with an editor over its video: border, a framed text overlay, a translucent
// numbered box and a thick translucent rule with its label.
TEST(GoldenScene, PaneWithOverlays) {
    auto surface = std::make_shared<Surface>(96, 64);
    surface->fill(pixelFromColorref(rgb(0x34, 0x34, 0x34)));
    HDC dc = createSurfaceDC(surface);

    HPEN border = createPen(PS_SOLID, 1, rgb(0xFF, 0xCC, 0x00));
    HGDIOBJ oldPen = selectObject(dc, border);
    moveTo(dc, 0, 0);
    lineTo(dc, 95, 0);
    moveTo(dc, 0, 0);
    lineTo(dc, 0, 63);
    moveTo(dc, 95, 0);
    lineTo(dc, 95, 63);
    moveTo(dc, 0, 63);
    lineTo(dc, 96, 63);

    HBRUSH red = createSolidBrush(rgb(255, 0, 0));
    const Rect overlay{6, 6, 62, 22};
    frameRect(dc, overlay, red);
    HFONT font = createFont(15, 7, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0x50, nullptr);
    ASSERT_NE(font, nullptr);
    HGDIOBJ oldFont = selectObject(dc, font);
    setBkMode(dc, TRANSPARENT);
    setTextColor(dc, rgb(255, 0, 0));
    Rect text = overlay;
    drawText(dc, "Cam 01", &text, DT_LEFT | DT_TOP | DT_INTERNAL);

    Graphics g(dc);
    const PointF box[] = {{60, 30}, {92, 30}, {92, 60}, {60, 60}, {60, 30}};
    g.fillPolygon(ArgbBrush(0x32FFFF00), box);
    Rect number{60, 30, 92, 60};
    drawText(dc, "3", &number, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    const PointF rule[] = {{8, 56}, {30, 34}, {50, 52}};
    g.drawLines(ArgbPen(0xFF00C0FF, 2.0), rule);
    g.fillPolygon(ArgbBrush(0x28FFFF00), rule);

    selectObject(dc, oldFont);
    selectObject(dc, oldPen);
    deleteObject(font);
    deleteObject(border);
    deleteObject(red);
    deleteDC(dc);
    EXPECT_TRUE(test::matchesGolden(*surface, "pane_with_overlays", sceneTolerance));
}

// A strip like the timeline: bands filled with rectangles, tick marks, labels with an opaque
// background, drawn off screen and copied over in one block.
TEST(GoldenScene, TimelineStrip) {
    auto window = std::make_shared<Surface>(120, 40);
    window->fill(0xFF000000);
    HDC windowDC = createSurfaceDC(window);
    HDC memory = createCompatibleDC(windowDC);
    HBITMAP bitmap = createCompatibleBitmap(windowDC, 120, 40);
    HGDIOBJ oldBitmap = selectObject(memory, bitmap);

    HPEN background = createPen(PS_SOLID, 1, rgb(0x20, 0x20, 0x20));
    HBRUSH backgroundBrush = createSolidBrush(rgb(0x20, 0x20, 0x20));
    HBRUSH titleBrush = createSolidBrush(rgb(0x40, 0x40, 0x48));
    HPEN scale = createPen(PS_SOLID, 1, rgb(0x80, 0x80, 0x80));
    HPEN midline = createPen(PS_SOLID, 1, rgb(0xFF, 0x80, 0x00));
    HBRUSH record = createSolidBrush(rgb(0x00, 0x00, 0xFF));
    HGDIOBJ oldPen = selectObject(memory, background);
    HGDIOBJ oldBrush = selectObject(memory, backgroundBrush);
    rectangle(memory, 0, 0, 120, 40);
    selectObject(memory, titleBrush);
    rectangle(memory, 0, 0, 120, 18);
    fillRect(memory, {20, 24, 75, 37}, record);
    selectObject(memory, scale);
    for (std::int32_t x = 10; x <= 110; x += 25) {
        moveTo(memory, x, 18);
        lineTo(memory, x, 40);
    }
    selectObject(memory, midline);
    moveTo(memory, 60, 0);
    lineTo(memory, 60, 40);

    FontRequest small;
    small.height = 14;
    small.width = 5;
    small.weight = FW_BOLD;
    small.face = "Arial";
    HFONT font = createFont(small);
    ASSERT_NE(font, nullptr);
    HGDIOBJ oldFont = selectObject(memory, font);
    setBkColor(memory, rgb(0x40, 0x40, 0x48));
    setTextColor(memory, rgb(0xE0, 0xE0, 0xE0));
    Size extent;
    getTextExtent(memory, "10:00", &extent);
    textOut(memory, 60 - extent.cx / 2, 2, "10:00");

    bitBlt(windowDC, 0, 0, 120, 40, memory, 0, 0, SRCCOPY);

    selectObject(memory, oldFont);
    selectObject(memory, oldPen);
    selectObject(memory, oldBrush);
    selectObject(memory, oldBitmap);
    for (HGDIOBJ o : std::initializer_list<HGDIOBJ>{font, background, backgroundBrush, titleBrush, scale, midline,
                                                    record, bitmap})
        deleteObject(o);
    deleteDC(memory);
    deleteDC(windowDC);
    EXPECT_TRUE(test::matchesGolden(*window, "timeline_strip", sceneTolerance));
}

}  // namespace
}  // namespace plat
