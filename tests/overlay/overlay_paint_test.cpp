// The overlay editor's painting on small memory surfaces: text item frames and their red text,
// disabled and empty items, the device context left as it was, very long texts, and the
// translucent fisheye boxes with their numbers.

#include "overlay/overlay_editor.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/draw_constants.h"
#include "platform/gdi_objects.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr plat::COLORREF kRed = 0x0000FF;
constexpr plat::COLORREF kBlack = 0x000000;

// A memory device context on a black bitmap of the size.
class Canvas {
public:
    Canvas(std::int32_t width, std::int32_t height)
        : dc(plat::createCompatibleDC(nullptr)), bitmap_(plat::createBitmap(width, height)) {
        previous_ = plat::selectObject(dc, bitmap_);
    }
    ~Canvas() {
        plat::selectObject(dc, previous_);
        plat::deleteDC(dc);
        plat::deleteObject(bitmap_);
    }
    plat::COLORREF at(std::int32_t x, std::int32_t y) const { return plat::getPixel(dc, x, y); }
    // Pixels of the colour in a rectangle (right and bottom exclusive).
    int count(const plat::Rect& r, plat::COLORREF color) const {
        int n = 0;
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            for (std::int32_t x = r.left; x < r.right; ++x) n += at(x, y) == color;
        return n;
    }
    // Pixels in the rectangle that are neither black nor the colour given.
    int inked(const plat::Rect& r) const {
        int n = 0;
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            for (std::int32_t x = r.left; x < r.right; ++x) n += at(x, y) != kBlack;
        return n;
    }
    plat::HDC dc;

private:
    plat::HBITMAP bitmap_;
    plat::HGDIOBJ previous_;
};

std::string TextItem(int id, const std::string& text, const char* enabled, int x, int y) {
    return "<TextOverlay><id>" + std::to_string(id) + "</id><enabled>" + enabled + "</enabled><displayText>" + text +
           "</displayText><positionX>" + std::to_string(x) + "</positionX><positionY>" + std::to_string(y) +
           "</positionY></TextOverlay>";
}

void SetItems(COverlayEditor& editor, const std::string& items) {
    const std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?><OSD><TextOverlayList>" + items +
                                 "</TextOverlayList></OSD>";
    ASSERT_EQ(editor.SetTextOverlayXml(document.c_str()), 0);
}

TEST(OverlayPaint, TextItemsAreRedFramesWithRedText) {
    COverlayEditor editor;
    SetItems(editor, TextItem(1, "HH", "true", 32, 64) + TextItem(2, "off", "false", 320, 320) +
                         TextItem(3, "", "true", 400, 64));
    Canvas canvas(352, 288);
    editor.Draw(canvas.dc, 352, 288);
    // "HH" at (32, 64), 32 x 32 video pixels: the pane frame (16, 32)-(32, 48), one pixel inside.
    const plat::Rect frame{16, 32, 32, 48};
    for (std::int32_t x = frame.left; x < frame.right; ++x) {
        EXPECT_EQ(canvas.at(x, frame.top), kRed) << x;
        EXPECT_EQ(canvas.at(x, frame.bottom - 1), kRed) << x;
    }
    for (std::int32_t y = frame.top; y < frame.bottom; ++y) {
        EXPECT_EQ(canvas.at(frame.left, y), kRed) << y;
        EXPECT_EQ(canvas.at(frame.right - 1, y), kRed) << y;
    }
    EXPECT_EQ(canvas.at(frame.left - 1, frame.top), kBlack);
    EXPECT_EQ(canvas.at(frame.right, frame.bottom), kBlack);
    // The text is drawn inside the frame, in red shades only.
    const plat::Rect inside{17, 33, 31, 47};
    EXPECT_GT(canvas.inked(inside), 5);
    for (std::int32_t y = inside.top; y < inside.bottom; ++y)
        for (std::int32_t x = inside.left; x < inside.right; ++x) {
            const plat::COLORREF c = canvas.at(x, y);
            EXPECT_EQ(c & 0xFFFF00, 0u) << x << "," << y;  // no green or blue
        }
    // Disabled and empty items draw nothing; nothing outside the frame is inked.
    EXPECT_EQ(canvas.inked({0, 0, 352, 288}), canvas.inked(frame));
}

TEST(OverlayPaint, LeavesTheDeviceContextAsItWas) {
    COverlayEditor editor;
    SetItems(editor, TextItem(1, "A", "true", 0, 0));
    editor.SetFishBox(1, 0.5f, 0.5f, 0.5f, true, 100, 100, false);
    Canvas canvas(100, 100);
    const plat::HGDIOBJ brush = plat::getCurrentObject(canvas.dc, plat::GdiObject::Kind::Brush);
    const plat::HGDIOBJ font = plat::getCurrentObject(canvas.dc, plat::GdiObject::Kind::Font);
    plat::setTextColor(canvas.dc, 0x123456);
    plat::setBkMode(canvas.dc, plat::OPAQUE);
    editor.Draw(canvas.dc, 100, 100);
    editor.DrawFishBoxes(canvas.dc, 1, 1);
    editor.DrawBoxNumber(canvas.dc, 100, 100, 3);
    EXPECT_EQ(plat::getCurrentObject(canvas.dc, plat::GdiObject::Kind::Brush), brush);
    EXPECT_EQ(plat::getCurrentObject(canvas.dc, plat::GdiObject::Kind::Font), font);
    EXPECT_EQ(plat::getTextColor(canvas.dc), 0x123456u);
    EXPECT_EQ(plat::getBkMode(canvas.dc), plat::OPAQUE);
}

TEST(OverlayPaint, AVeryLongTextRunsOffThePicture) {
    COverlayEditor editor;
    SetItems(editor, TextItem(1, std::string(100000, 'W'), "true", 640, 0));
    Canvas canvas(352, 288);
    editor.Draw(canvas.dc, 352, 288);
    // The frame starts at x 320 and runs past the right edge: its top and left are drawn.
    EXPECT_EQ(canvas.at(320, 0), kRed);
    EXPECT_EQ(canvas.at(351, 0), kRed);
    EXPECT_EQ(canvas.at(320, 15), kRed);
    EXPECT_GT(canvas.inked({321, 1, 352, 15}), 5);
}

TEST(OverlayPaint, FishBoxesAreTranslucentSquaresWithNumbers) {
    COverlayEditor editor;
    editor.SetFishBox(4, 0.5f, 0.5f, 0.5f, true, 200, 200, false);   // (84, 84)-(116, 116)
    editor.SetFishBox(5, 0.2f, 0.2f, 0.5f, false, 200, 200, false);  // hidden
    Canvas canvas(200, 200);
    editor.DrawFishBoxes(canvas.dc, 1, 1);
    // Yellow at alpha 0x32 over black: red and green 0x32 * 255 / 255, blue 0.
    const plat::COLORREF fill = canvas.at(86, 86);
    EXPECT_NEAR(int(fill & 0xFF), 0x32, 1);
    EXPECT_NEAR(int((fill >> 8) & 0xFF), 0x32, 1);
    EXPECT_EQ(fill >> 16, 0u);
    EXPECT_EQ(canvas.at(83, 86), kBlack);
    EXPECT_EQ(canvas.at(116, 116), kBlack);
    // The number is red ink in the middle of the box.
    EXPECT_GT(canvas.count({90, 90, 110, 110}, kRed), 3);
    // The hidden box is not drawn.
    EXPECT_EQ(canvas.inked({20, 20, 60, 60}), 0);

    // The box number sits in the pane's top left 32-pixel square.
    Canvas corner(200, 200);
    editor.DrawBoxNumber(corner.dc, 200, 200, 7);
    EXPECT_GT(corner.inked({0, 0, 32, 32}), 5);
    EXPECT_EQ(corner.inked({32, 32, 200, 200}), 0);
    Canvas none(50, 50);
    editor.DrawBoxNumber(none.dc, 50, 50, 10);
    EXPECT_EQ(none.inked({0, 0, 50, 50}), 0);
}

}  // namespace
