/*
 * Measures and draws UTF-8 text with the font selected in a device context. Text is decoded to
 * code points first; drawText then splits it into lines and places each, while textOut treats it
 * as one line. Both draw through drawLine, holding the surface's lock and clipping to its bounds.
 * Measuring takes no lock.
 */
#include "platform/text.h"

#include "platform/draw_constants.h"
#include "platform/pixel_blend.h"

#include <algorithm>
#include <string>
#include <vector>

namespace plat {
namespace {

// Halves towards minus infinity, where plain division would round towards zero: -5 gives -3, not
// -2. Centring thus rounds the same way on both sides of zero.
std::int32_t floorHalf(std::int64_t v) { return std::int32_t(v >= 0 ? v / 2 : -((-v + 1) / 2)); }

// Rectangles that don't meet give right <= left or bottom <= top, which the loops treat as empty.
Rect intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

void fillClipped(Surface& s, const Rect& box, const Rect& clip, Pixel p) {
    const Rect r = intersect(box, clip);
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        for (std::int32_t x = r.left; x < r.right; ++x) s.set(x, y, p);
}

// One line with its cell's top left at (x, top): background box, glyphs, then the bars.
void drawLine(Surface& s, const Font& font, const DeviceContext::State& state, std::int32_t x, std::int32_t top,
              std::u32string_view line, const Rect& clip) {
    const TextMetrics& m = font.metrics();
    const std::int32_t width = font.advanceWidth(line);
    if (state.backgroundMode == OPAQUE)
        fillClipped(s, {x, top, x + width, top + m.height}, clip, pixelFromColorref(state.backgroundColor));
    const Pixel ink = pixelFromColorref(state.textColor);
    // Glyph rows are placed from the baseline: with top 10, ascent 12 and g.top 9 the first row
    // lands on y = 13.
    const std::int32_t baseline = top + m.ascent;
    std::int32_t pen = x;
    for (char32_t c : line) {
        const Glyph& g = font.glyph(c);
        for (std::int32_t row = 0; row < g.rows; ++row) {
            const std::int32_t y = baseline - g.top + row;
            if (y < clip.top || y >= clip.bottom) continue;
            const std::uint8_t* coverage = g.coverage.data() + std::size_t(row) * std::size_t(g.width);
            for (std::int32_t col = 0; col < g.width; ++col) {
                const std::int32_t px = pen + g.left + col;
                if (coverage[col] == 0 || px < clip.left || px >= clip.right) continue;
                // Coverage weights the ink over whatever is there already, including the
                // background box and overlapping parts of earlier glyphs.
                s.set(px, y, blendOver(s.at(px, y), ink, coverage[col]));
            }
        }
        // The pen advances even when the glyph was clipped away, so later glyphs keep their
        // places.
        pen += g.advance;
    }
    if (font.underline())
        fillClipped(s, {x, top + font.underlineTop(), x + width, top + font.underlineTop() + font.barThickness()}, clip, ink);
    if (font.strikeOut())
        fillClipped(s, {x, top + font.strikeOutTop(), x + width, top + font.strikeOutTop() + font.barThickness()}, clip, ink);
}

std::vector<std::u32string> splitLines(std::u32string text, bool singleLine) {
    std::vector<std::u32string> lines;
    if (singleLine) {
        // Each character is replaced on its own, so a "\r\n" pair becomes two spaces.
        std::replace(text.begin(), text.end(), U'\r', U' ');
        std::replace(text.begin(), text.end(), U'\n', U' ');
        lines.push_back(std::move(text));
        return lines;
    }
    // The result has at least one line, and a final break adds an empty one: "a\r\nb\n" gives "a",
    // "b" and "".
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(U'\n', start);
        std::u32string line = text.substr(start, end == std::u32string::npos ? std::u32string::npos : end - start);
        if (!line.empty() && line.back() == U'\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::u32string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

bool getTextExtent(HDC dc, std::string_view text, Size* size) {
    if (!dc || !size || !dc->state().font) return false;
    const Font& font = *dc->state().font;
    *size = {font.advanceWidth(decodeUtf8(text)), font.metrics().height};
    return true;
}

bool getTextMetrics(HDC dc, TextMetrics* metrics) {
    if (!dc || !metrics || !dc->state().font) return false;
    *metrics = dc->state().font->metrics();
    return true;
}

// The point (x, y) is the top left of the character cell, not the baseline.
bool textOut(HDC dc, std::int32_t x, std::int32_t y, std::string_view text) {
    if (!dc || !dc->state().font) return false;
    const std::u32string line = decodeUtf8(text);
    auto surface = dc->lock();
    const Rect clip{0, 0, surface->width(), surface->height()};
    drawLine(*surface, *dc->state().font, dc->state(), x, y, line, clip);
    return true;
}

// Lays out the lines, then either reports the size (DT_CALCRECT) or draws. Returns the distance
// from the rectangle's top to the bottom of the text, or 0 for empty text or a missing argument or
// font.
std::int32_t drawText(HDC dc, std::string_view text, Rect* rect, std::uint32_t flags) {
    if (!dc || !rect || !dc->state().font) return 0;
    const Font& font = *dc->state().font;
    const bool singleLine = (flags & DT_SINGLELINE) != 0;
    const std::vector<std::u32string> lines = splitLines(decodeUtf8(text), singleLine);

    // DT_INTERNAL takes only the line height from the system font; widths and glyphs still come
    // from the selected one.
    const Font* metricsFont = &font;
    if (flags & DT_INTERNAL) {
        if (const HGDIOBJ system = getStockObject(SYSTEM_FONT)) metricsFont = static_cast<const Font*>(system);
    }
    const TextMetrics& m = metricsFont->metrics();
    const std::int32_t lineHeight = m.height + ((flags & DT_EXTERNALLEADING) ? m.externalLeading : 0);
    const std::int32_t textHeight = lineHeight * std::int32_t(lines.size());

    std::vector<std::int32_t> widths;
    std::int32_t widest = 0;
    for (const auto& line : lines) {
        widths.push_back(font.advanceWidth(line));
        widest = std::max(widest, widths.back());
    }
    // Empty text still counts as one line above, so without this exit it would report a full
    // line's height.
    if (text.empty()) {
        if (flags & DT_CALCRECT) {
            rect->right = rect->left;
            rect->bottom = rect->top;
        }
        return 0;
    }

    std::int32_t top = rect->top;
    // In a rectangle from 0 to 20 a 15-pixel line starts at 2, and the result is 2 + 15 = 17. Text
    // taller than the rectangle starts above it. The sum is 64-bit so that large coordinates can't
    // overflow.
    if (singleLine && (flags & DT_VCENTER)) top = floorHalf(std::int64_t(rect->top) + rect->bottom - textHeight);
    else if (singleLine && (flags & DT_BOTTOM)) top = rect->bottom - textHeight;
    const bool fromTop = !(singleLine && (flags & (DT_VCENTER | DT_BOTTOM)));
    const std::int32_t result = fromTop ? textHeight : top + textHeight - rect->top;

    // Left and top stay as given, and the exit comes before the lock because nothing is drawn.
    if (flags & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + textHeight;
        return result;
    }

    auto surface = dc->lock();
    const Rect whole{0, 0, surface->width(), surface->height()};
    // DT_NOCLIP lifts the limit of the rectangle only; the surface's edges still apply.
    const Rect clip = (flags & DT_NOCLIP) ? whole : intersect(*rect, whole);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::int32_t x = rect->left;
        // Each line is centred by its own width: 31 pixels between 0 and 100 start at 34.
        if (flags & DT_CENTER) x = floorHalf(std::int64_t(rect->left) + rect->right - widths[i]);
        else if (flags & DT_RIGHT) x = rect->right - widths[i];
        drawLine(*surface, font, dc->state(), x, top + lineHeight * std::int32_t(i), lines[i], clip);
    }
    return result;
}

}  // namespace plat
