// Fonts: a face found through fontconfig, sized like the system's font call and rendered with
// FreeType. The faces the system's code names ("MS Sans Serif", "Arial", or none) are DejaVu Sans;
// a weight of 600 or more takes the bold face.
//
// Sizing follows the system: a positive height is the cell height (ascent plus descent), a
// negative one the character height (the em), 0 the default of 16 pixels of cell. A positive
// width is the average character width and scales the face horizontally; 0 keeps the aspect.
//
// Glyphs are rendered once per size with grey-level coverage and cached; text is the one place
// where drawing is smoothed. Fonts of the same face and size share their glyph cache, so a font
// made and deleted for every frame costs little. A font may be used by several threads at once.
#pragma once

#include "platform/gdi_objects.h"
#include "platform/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// What getTextMetrics reports, in pixels.
struct TextMetrics {
    std::int32_t height = 0;           // cell height: ascent + descent
    std::int32_t ascent = 0;           // baseline below the cell top
    std::int32_t descent = 0;
    std::int32_t internalLeading = 0;  // cell height less the character height
    std::int32_t externalLeading = 0;  // extra space the face asks for between lines
    std::int32_t aveCharWidth = 0;
    std::int32_t maxCharWidth = 0;
    std::int32_t weight = 0;
};

// One rendered glyph: coverage rows, placed relative to the pen point on the baseline.
struct Glyph {
    std::int32_t left = 0;     // first coverage column, right of the pen point
    std::int32_t top = 0;      // first coverage row, above the baseline
    std::int32_t width = 0;
    std::int32_t rows = 0;
    std::int32_t advance = 0;  // whole pixels to the next pen point
    std::vector<std::uint8_t> coverage;  // rows x width, 0 (none) .. 255 (full)
};

class SizedFace;  // a FreeType face at one size, with its glyph cache (font.cpp)

// What createFont asks for; the remaining fields of the system's call do not change the result.
struct FontRequest {
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t weight = 0;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::string face;  // empty for the default face
};

class Font final : public GdiObject {
public:
    Font(std::shared_ptr<SizedFace> face, const FontRequest& request, Lifetime lifetime = Lifetime::Owned);
    ~Font() override;

    const TextMetrics& metrics() const;
    bool underline() const { return underline_; }
    bool strikeOut() const { return strikeOut_; }
    // Position and thickness of the underline and strike-out bars, in pixels below the cell top.
    std::int32_t underlineTop() const;
    std::int32_t strikeOutTop() const;
    std::int32_t barThickness() const;

    // The rendered glyph of a character; its reference stays valid while the font lives.
    const Glyph& glyph(char32_t codepoint) const;
    // Sum of the advances of the characters.
    std::int32_t advanceWidth(std::u32string_view text) const;
    // The font file in use, for diagnostics.
    const std::string& file() const;
    const std::string& family() const;

private:
    std::shared_ptr<SizedFace> face_;
    const bool underline_;
    const bool strikeOut_;
};

// A font as the system's font call makes it; null when no face can be found or loaded.
HFONT createFont(const FontRequest& request);

// The system's font call with its fourteen arguments. Escapement and orientation (rotated text),
// the character set, precisions, quality and pitch are accepted and have no effect: every face
// in use covers the characters the system's code draws.
HFONT createFont(std::int32_t height, std::int32_t width, std::int32_t escapement, std::int32_t orientation,
                 std::int32_t weight, std::uint32_t italic, std::uint32_t underline, std::uint32_t strikeOut,
                 std::uint32_t charSet, std::uint32_t outPrecision, std::uint32_t clipPrecision,
                 std::uint32_t quality, std::uint32_t pitchAndFamily, const char* face);

// The fontconfig family that a face name of the system's code maps to.
std::string fontFamilyFor(std::string_view face);

// The stock fonts (SYSTEM_FONT: DejaVu Sans Bold, cell 16; DEFAULT_GUI_FONT: DejaVu Sans, cell
// 13); null when no font can be found.
HFONT stockFont(std::int32_t id);

// Decodes UTF-8; a malformed sequence becomes U+FFFD.
std::u32string decodeUtf8(std::string_view text);

}  // namespace plat
