// The drawing steps, pixel by pixel on memory surfaces of two sizes: coloured lines with the ends
// of the picked line, polygons outlined, filled and rubber-banded, and direction lines with their
// band, arrows and side labels.

#include "ivs/snap_editor.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi_objects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr plat::COLORREF kBlack = 0x000000;
constexpr plat::COLORREF kGreen = 0x00FF00;
constexpr plat::COLORREF kRed = 0x0000FF;      // COLORREF: 0x00BBGGRR
constexpr plat::COLORREF kYellow = 0x00FFFF;

// A black memory surface of a size.
class Surface {
public:
    Surface(std::int32_t width, std::int32_t height) : width(width), height(height) {
        dc_ = plat::createCompatibleDC(nullptr);
        bitmap_ = plat::createCompatibleBitmap(nullptr, width, height);
        plat::selectObject(dc_, bitmap_);
    }
    ~Surface() {
        plat::deleteDC(dc_);
        plat::deleteObject(bitmap_);
    }
    plat::HDC dc() const { return dc_; }
    plat::COLORREF at(double fx, double fy, int dx = 0, int dy = 0) const {
        return plat::getPixel(dc_, static_cast<int>(width * fx) + dx, static_cast<int>(height * fy) + dy);
    }
    // Whether some pixel of the column x in rows [top, bottom] has the colour.
    bool columnHas(int x, int top, int bottom, plat::COLORREF color) const {
        for (int y = top; y <= bottom; ++y) {
            if (plat::getPixel(dc_, x, y) == color) return true;
        }
        return false;
    }
    // Whether some pixel of the box is mostly red (anti-aliased text ink).
    bool hasRedInk(int left, int top, int right, int bottom) const {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const plat::COLORREF c = plat::getPixel(dc_, x, y);
                if ((c & 0xFF) > 0x80 && ((c >> 8) & 0xFF) < 0x40) return true;
            }
        }
        return false;
    }
    const std::int32_t width;
    const std::int32_t height;

private:
    plat::HDC dc_ = nullptr;
    plat::HBITMAP bitmap_ = nullptr;
};

std::string pos(const char* name, double x, double y) {
    return std::string("<") + name + "><x>" + std::to_string(x) + "</x><y>" + std::to_string(y) + "</y></" + name +
           ">";
}

void setLine(CSnapEditor& editor, int type, const char* tips, const char* color, double x1, double y1, double x2,
             double y2) {
    const std::string text = "<?xml version=\"1.0\"?><SnapLineList><SnapLine><id>1</id><LineType>" +
                             std::to_string(type) + "</LineType>" + color + "<Tips>" + tips + "</Tips>" +
                             pos("StartPos", x1, y1) + pos("EndPos", x2, y2) + "</SnapLine></SnapLineList>";
    ASSERT_EQ(editor.SetSnapLineInfo(text.c_str()), 0);
}

class SnapDrawingTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(SnapDrawingTest, ColouredLinesWithThePickedEndsAndTips) {
    Surface surface(GetParam().first, GetParam().second);
    CSnapEditor editor;
    setLine(editor, 0, "gate", "<color><r>0</r><g>255</g><b>0</b></color>", 0.1, 0.25, 0.9, 0.25);
    ASSERT_TRUE(editor.HitTestLine({surface.width / 2, surface.height / 4}, surface.width, surface.height));
    editor.DrawColouredLines(surface.dc(), surface.width, surface.height);
    EXPECT_EQ(surface.at(0.3, 0.25), kGreen);
    EXPECT_EQ(surface.at(0.3, 0.25, 0, 3), kBlack);
    // 8 x 8 red squares centred on both ends.
    EXPECT_EQ(surface.at(0.1, 0.25, -4, -4), kRed);
    EXPECT_EQ(surface.at(0.1, 0.25, 3, 3), kRed);
    EXPECT_EQ(surface.at(0.1, 0.25, -6, 0), kBlack);
    EXPECT_EQ(surface.at(0.9, 0.25, 2, -4), kRed);
    // The tip text, 4 characters (28 pixels) centred on the midpoint, 15 high below it.
    const int mx = surface.width / 2;
    const int my = surface.height / 4;
    EXPECT_TRUE(surface.hasRedInk(mx - 14, my, mx + 14, my + 15));
    EXPECT_FALSE(surface.hasRedInk(mx - 14, my + 20, mx + 14, my + 35));
}

TEST_P(SnapDrawingTest, PolygonsOutlinedFilledAndRubberBanded) {
    Surface surface(GetParam().first, GetParam().second);
    CSnapEditor editor;
    const std::string text =
        "<?xml version=\"1.0\"?><SnapPolygonList>"
        "<SnapPolygon><id>1</id><polygonType>1</polygonType><isClosed>true</isClosed>"
        "<color><r>255</r><g>0</g><b>0</b></color><pointList>" +
        pos("point", 0.1, 0.1) + pos("point", 0.4, 0.1) + pos("point", 0.4, 0.4) + pos("point", 0.1, 0.4) +
        "</pointList></SnapPolygon>"
        "<SnapPolygon><id>2</id><polygonType>0</polygonType><color><r>0</r><g>255</g><b>0</b></color><pointList>" +
        pos("point", 0.6, 0.1) + pos("point", 0.9, 0.1) + pos("point", 0.9, 0.4) + pos("point", 0.6, 0.4) +
        "</pointList></SnapPolygon></SnapPolygonList>";
    ASSERT_EQ(editor.SetSnapPolygonInfo(text.c_str()), 0);
    editor.DrawPolygons(surface.dc(), surface.width, surface.height);
    // The clicked polygon: red outline (its inner half under the fill), inside yellow at alpha
    // 40 over black.
    EXPECT_EQ(surface.at(0.1, 0.25, -1, 0), kRed);
    const plat::COLORREF inside = surface.at(0.25, 0.25);
    EXPECT_NEAR(int(inside & 0xFF), 40, 1);
    EXPECT_NEAR(int((inside >> 8) & 0xFF), 40, 1);
    EXPECT_EQ(int(inside >> 16), 0);
    // The rectangle: green outline, not filled.
    EXPECT_EQ(surface.at(0.6, 0.25), kGreen);
    EXPECT_EQ(surface.at(0.75, 0.25), kBlack);

    // An open clicked polygon draws its edges and the rubber line to the pointer.
    Surface open(surface.width, surface.height);
    CSnapEditor drawing;
    ASSERT_EQ(drawing.SetSnapPolygonInfo("<?xml version=\"1.0\"?><SnapPolygonList><SnapPolygon><polygonType>1"
                                         "</polygonType><color><g>255</g></color><pointList/></SnapPolygon>"
                                         "</SnapPolygonList>"),
              0);
    ASSERT_EQ(drawing.AddPosToPolygon({open.width / 10, open.height / 2}, open.width, open.height), 0);
    ASSERT_EQ(drawing.AddPosToPolygon({open.width / 2, open.height / 2}, open.width, open.height), 0);
    drawing.HoverPolygon({open.width / 2, open.height * 9 / 10}, open.width, open.height);
    drawing.DrawPolygons(open.dc(), open.width, open.height);
    EXPECT_EQ(open.at(0.3, 0.5), kGreen);
    EXPECT_EQ(open.at(0.5, 0.7), kGreen);
    EXPECT_EQ(open.at(0.3, 0.7), kBlack);  // open: not filled
}

TEST_P(SnapDrawingTest, DirectionLinesWithBandArrowsAndLabels) {
    for (int type : {0, 1, 2, 7}) {
        SCOPED_TRACE(type);
        Surface surface(GetParam().first, GetParam().second);
        CSnapEditor editor;
        setLine(editor, type, "", "", 0.2, 0.5, 0.8, 0.5);
        editor.DrawDirectionLines(surface.dc(), surface.width, surface.height);
        // The band: 4 pixels above and below the line (its right end tilted by 0.007).
        EXPECT_EQ(surface.at(0.2, 0.5, 0, -4), kYellow);
        EXPECT_EQ(surface.at(0.2, 0.5, 2, 4), kYellow);
        EXPECT_EQ(surface.at(0.2, 0.5, 2, 0), kBlack);
        // Arrows reach 30 pixels either side of the middle: type 0 up towards B, 1 down towards A.
        const int mx = surface.width / 2;
        const int my = static_cast<int>(surface.height * 0.5035);
        const bool up = surface.columnHas(mx, my - 32, my - 27, kYellow);
        const bool down = surface.columnHas(mx, my + 27, my + 32, kYellow);
        EXPECT_EQ(up, type == 0 || type == 2);
        EXPECT_EQ(down, type == 1 || type == 2);
        // "B" beside the upper arrow's end, "A" beside the lower one's, whatever the type.
        EXPECT_TRUE(surface.hasRedInk(mx, my - 31, mx + int(surface.width * 0.08), my - 31 + int(surface.height * 0.06)));
        EXPECT_TRUE(surface.hasRedInk(mx, my + 29, mx + int(surface.width * 0.08), my + 29 + int(surface.height * 0.06)));
    }
}

INSTANTIATE_TEST_SUITE_P(TwoSizes, SnapDrawingTest, ::testing::Values(std::pair{400, 300}, std::pair{960, 540}));

TEST(SnapTextBox, KeptInsideTheArea) {
    struct Case {
        std::int32_t characters, x, y;
        plat::Rect box;
    };
    const Case cases[] = {
        {4, 100, 50, {86, 50, 114, 65}},
        {4, 5, 2, {0, 7, 28, 22}},        // raised to the half width and height
        {4, 198, 98, {172, 93, 200, 108}},  // lowered to the right and bottom
        {0, 100, 50, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSnapEditor::TextBox(c.characters, c.x, c.y, 200, 100), c.box) << c.x << "," << c.y;
    }
}

}  // namespace
