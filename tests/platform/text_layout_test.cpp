// Fonts and text: faces found for the system's names, sizes by cell height, and text placed where
// its extent says.
#include "pixel_check.h"

#include "platform/dc.h"
#include "platform/draw_constants.h"
#include "platform/font.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace plat {
namespace {

using test::inkBounds;

constexpr Pixel white = 0xFFFFFFFF;

// Gives each test a white 120 by 60 surface with a device context drawing into it, so that
// whatever is not white afterwards is ink the test made. The font stays null until the test makes
// one.
struct TextCanvas : ::testing::Test {
    std::shared_ptr<Surface> surface = std::make_shared<Surface>(120, 60);
    HDC dc = createSurfaceDC(surface);
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;

    void SetUp() override { surface->fill(white); }
    // Makes the font and selects it, keeping the one it displaced for TearDown. A failed ASSERT_NE
    // leaves only this helper, not the calling test.
    void use(std::int32_t height, std::int32_t width, std::int32_t weight = 0, const char* face = "") {
        font = createFont(height, width, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0x50, face);
        ASSERT_NE(font, nullptr);
        oldFont = selectObject(dc, font);
    }
    // The old font goes back first, so that the test's font is no longer selected when it is
    // deleted, and the context goes last because selecting needs it.
    void TearDown() override {
        if (oldFont) selectObject(dc, oldFont);
        deleteObject(font);
        deleteDC(dc);
    }
};

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(Fonts, SystemFaceNamesMapToDejaVuSans) {
    struct Case {
        const char* face;
        std::int32_t weight;
        const char* file;
    };
    // Weight 700 chooses the bold file, while 400 and the unspecified 0 both choose the regular
    // one. The lower-case "arial" and the empty face must find a font too.
    const Case cases[] = {
        {"Arial", 700, "DejaVuSans-Bold.ttf"},
        {"MS Sans Serif", 700, "DejaVuSans-Bold.ttf"},
        {"arial", 400, "DejaVuSans.ttf"},
        {"", 0, "DejaVuSans.ttf"},
    };
    for (const Case& c : cases) {
        HFONT font = createFont(14, 5, 0, 0, c.weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, c.face);
        ASSERT_NE(font, nullptr) << c.face;
        EXPECT_EQ(fileName(font->file()), c.file) << c.face << " " << c.weight;
        EXPECT_EQ(font->family(), "DejaVu Sans") << c.face;
        deleteObject(font);
    }
    // A family that is not one of the system's names is handed back unchanged instead of being
    // mapped to the sans face.
    EXPECT_EQ(fontFamilyFor("DejaVu Serif"), "DejaVu Serif");
}

// A positive height counts the whole cell, ascent plus descent; a negative one leaves out the
// internal leading. Asking for the cell height less its leading, negated, must therefore lead back
// to about the same font.
TEST(Fonts, PositiveHeightIsTheCellAndNegativeTheCharacter) {
    FontRequest cell;
    cell.height = 18;
    HFONT byCell = createFont(cell);
    ASSERT_NE(byCell, nullptr);
    const TextMetrics& m = byCell->metrics();
    EXPECT_EQ(m.height, 18);
    EXPECT_EQ(m.ascent + m.descent, 18);
    EXPECT_GT(m.internalLeading, 0);

    FontRequest character;
    // With an internal leading of 3, for example, this asks for -15, and the cell should again be
    // 18. One pixel is allowed for rounding.
    character.height = -(18 - m.internalLeading);
    HFONT byCharacter = createFont(character);
    ASSERT_NE(byCharacter, nullptr);
    EXPECT_NEAR(byCharacter->metrics().height, 18, 1);
    deleteObject(byCell);
    deleteObject(byCharacter);
}

TEST(Fonts, WidthSetsTheAverageCharacterWidthAndScalesOnlyAcross) {
    // Zero marks the first round, which has no narrower run to compare with. Later rounds accept a
    // ratio from 1.75 to 2.25, since single advances are rounded, while the height must stay
    // exactly 18.
    std::int32_t previous = 0;
    for (std::int32_t width : {5, 10, 20}) {
        FontRequest r;
        r.height = 18;
        r.width = width;
        HFONT font = createFont(r);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->metrics().aveCharWidth, width);
        EXPECT_EQ(font->metrics().height, 18);
        // Doubling the width about doubles the run of letters.
        const std::int32_t run = font->advanceWidth(U"nnnnnnnnnn");
        if (previous) {
            EXPECT_NEAR(double(run) / previous, 2.0, 0.25) << width;
        }
        previous = run;
        deleteObject(font);
    }
}

// An oversized request yields null rather than a font cut down to some limit, so callers have to
// test the result.
TEST(Fonts, AbsurdSizesAreRefused) {
    FontRequest r;
    r.height = 100000;
    EXPECT_EQ(createFont(r), nullptr);
}

TEST(Fonts, MalformedUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(decodeUtf8("a\xC3\xA9z"), U"a\u00E9z");
    // A three-byte sequence cut off after two bytes gives one replacement character for each stray
    // byte, not one for the whole sequence.
    EXPECT_EQ(decodeUtf8("\xE2\x82"), U"\uFFFD\uFFFD");
    EXPECT_EQ(decodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");  // overlong
    // Four bytes make a single code point above U+FFFF, which fits in one char32_t without
    // surrogates.
    EXPECT_EQ(decodeUtf8("\xF0\x9F\x98\x80"), U"\U0001F600");
}

TEST_F(TextCanvas, ExtentIsTheSumOfAdvancesByTheCellHeight) {
    use(15, 7);
    Size size;
    ASSERT_TRUE(getTextExtent(dc, "12:00", &size));
    EXPECT_EQ(size.cy, 15);
    EXPECT_EQ(size.cx, font->advanceWidth(U"12:00"));
    // Empty text is a valid request that measures zero wide; only the missing device context makes
    // the call fail.
    ASSERT_TRUE(getTextExtent(dc, "", &size));
    EXPECT_EQ(size.cx, 0);
    EXPECT_FALSE(getTextExtent(nullptr, "x", &size));
}

// Text centred in a rectangle: the box of its inked pixels sits in the middle, within a pixel or
// two (glyphs have side bearings and the ink is narrower than the cell).
TEST_F(TextCanvas, CentredSingleLineLandsInTheMiddleOfTheRectangle) {
    use(20, 10);
    setBkMode(dc, TRANSPARENT);
    setTextColor(dc, rgb(255, 0, 0));
    Rect box{10, 5, 110, 55};
    const std::int32_t height = drawText(dc, "88", &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    Size extent;
    getTextExtent(dc, "88", &extent);
    // The result runs from the top of the rectangle to the bottom of the text, not just over the
    // text's own height: the line starts at (5 + 55 - 20) / 2 = 20, ends at 40, and 40 - 5 gives
    // 35.
    EXPECT_EQ(height, (5 + 55 - 20) / 2 + 20 - 5);
    const Rect ink = inkBounds(*surface, white);
    ASSERT_FALSE(ink.isEmpty());
    // The middle of the rectangle is (10 + 110) / 2 = 60 across and (5 + 55) / 2 = 30 down.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 60.0, 2.0);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30.0, 2.5);
    EXPECT_LE(ink.width(), extent.cx);
    EXPECT_LE(ink.height(), extent.cy);
    // The ink is red at its fullest and smoothed at the edges: some pixels are in between.
    bool full = false, partial = false;
    for (std::int32_t y = ink.top; y < ink.bottom; ++y)
        for (std::int32_t x = ink.left; x < ink.right; ++x) {
            const Pixel p = surface->at(x, y);
            full = full || p == 0xFFFF0000;
            partial = partial || (p != white && p != 0xFFFF0000);
        }
    EXPECT_TRUE(full);
    EXPECT_TRUE(partial);
}

TEST_F(TextCanvas, LeftTopTextStartsAtTheRectangleAndIsClippedToIt) {
    use(20, 10);
    setBkMode(dc, TRANSPARENT);
    // The rectangle is 10 pixels high and the cell 20, so the text overflows downwards as well as
    // to the right. The left edge gets two pixels of slack for the side bearing of the first
    // letter.
    Rect box{30, 10, 40, 20};  // much smaller than the text
    drawText(dc, "WWWW", &box, DT_LEFT | DT_TOP | DT_INTERNAL);
    const Rect ink = inkBounds(*surface, white);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left, 30);
    EXPECT_LE(ink.left, 32);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.right, 40);
    EXPECT_LE(ink.bottom, 20);

    // The surface is wiped so that the clipped ink does not count again. With DT_NOCLIP the same
    // text must run past the right edge at 40.
    surface->fill(white);
    drawText(dc, "WWWW", &box, DT_LEFT | DT_TOP | DT_NOCLIP);
    EXPECT_GT(inkBounds(*surface, white).right, 40);
}

TEST_F(TextCanvas, OpaqueBackgroundFillsTheTextBoxOnly) {
    use(16, 8);
    setBkColor(dc, rgb(0, 0, 255));
    setTextColor(dc, rgb(255, 255, 255));
    ASSERT_TRUE(textOut(dc, 5, 7, "ab"));
    Size extent;
    getTextExtent(dc, "ab", &extent);
    // The letters are white like the surface and do not count as ink, so the bounds come from the
    // blue background alone: the full advance width by the 16 pixel cell, starting at the given
    // point.
    EXPECT_EQ(inkBounds(*surface, white), (Rect{5, 7, 5 + extent.cx, 7 + 16}));
    EXPECT_EQ(surface->at(5, 7), 0xFF0000FFu);  // corner of the box: background
    surface->fill(white);
    setBkMode(dc, TRANSPARENT);
    setTextColor(dc, rgb(0, 0, 0));
    textOut(dc, 5, 7, "ab");
    // In transparent mode the corner of the cell, which no glyph touches, keeps what was there
    // before.
    EXPECT_EQ(surface->at(5, 7), white);
}

TEST_F(TextCanvas, CalcRectMeasuresWithoutDrawing) {
    use(15, 7);
    Rect box{4, 4, 4, 4};
    const std::int32_t height = drawText(dc, "one\ntwo lines", &box, DT_CALCRECT);
    // Two lines of 15 make 30, and the bottom moves to 4 + 30 = 34. The right edge follows the
    // wider line, not the last one or the sum of both.
    EXPECT_EQ(height, 30);
    EXPECT_EQ(box.bottom, 34);
    EXPECT_EQ(box.right, 4 + font->advanceWidth(U"two lines"));
    EXPECT_EQ(inkBounds(*surface, white), Rect{});
    // Without a rectangle there is nowhere to place the text, and the result is 0.
    EXPECT_EQ(drawText(dc, "x", nullptr, 0), 0);
}

TEST_F(TextCanvas, LinesStackOneCellApartAndRightAlignmentEndsAtTheRight) {
    use(15, 7);
    setBkMode(dc, TRANSPARENT);
    Rect box{0, 0, 120, 60};
    EXPECT_EQ(drawText(dc, "I\nI", &box, DT_RIGHT), 30);
    const Rect ink = inkBounds(*surface, white);
    // Three pixels are allowed for the space to the right of the stroke inside the letter's
    // advance.
    EXPECT_GE(ink.right, 120 - 3);
    EXPECT_GT(ink.bottom, 15);  // the second line is below the first cell
    EXPECT_LE(ink.bottom, 30);
}

TEST_F(TextCanvas, UnderlineRunsUnderTheWholeTextBelowTheBaseline) {
    // The seventh argument asks for the underline, which use() has no parameter for; TearDown
    // still cleans up because the same members are filled.
    font = createFont(20, 10, 0, 0, 0, 0, 1, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "");
    ASSERT_NE(font, nullptr);
    oldFont = selectObject(dc, font);
    setBkMode(dc, TRANSPARENT);
    ASSERT_TRUE(textOut(dc, 10, 10, "ab"));
    Size extent;
    getTextExtent(dc, "ab", &extent);
    // underlineTop() counts from the top of the cell, and the text was placed at y = 10. The line
    // must lie at or below the baseline yet inside the cell.
    const std::int32_t row = 10 + font->underlineTop();
    EXPECT_GT(font->underlineTop(), font->metrics().ascent - 1);
    EXPECT_LT(font->underlineTop(), font->metrics().height);
    for (std::int32_t x = 10; x < 10 + extent.cx; ++x) EXPECT_EQ(surface->at(x, row), 0xFF000000u) << x;
    // The underline covers the advance width exactly, so the first pixel after it is untouched.
    EXPECT_EQ(surface->at(10 + extent.cx, row), white);
}

TEST(StockFonts, SystemFontIsThereAndBold) {
    const HGDIOBJ system = getStockObject(SYSTEM_FONT);
    ASSERT_NE(system, nullptr);
    const Font* font = static_cast<const Font*>(system);
    EXPECT_EQ(font->metrics().height, 16);
    EXPECT_EQ(fileName(font->file()), "DejaVuSans-Bold.ttf");
    // Deleting a stock object reports success but does nothing: the next request must return the
    // same handle.
    EXPECT_TRUE(deleteObject(getStockObject(SYSTEM_FONT)));
    EXPECT_EQ(getStockObject(SYSTEM_FONT), system);
}

}  // namespace
}  // namespace plat
