// Text on a device context with the selected font, text colour and background mode. Texts are
// UTF-8. Glyphs are laid over the surface with FreeType's grey-level coverage (the only smoothed
// drawing of the platform); in OPAQUE mode each line's box (its extent by the cell height) is
// first filled with the background colour. '&' has no special meaning.
#pragma once

#include "platform/dc.h"
#include "platform/font.h"
#include "platform/types.h"

#include <cstdint>
#include <string_view>

namespace plat {

// Width (sum of advances) and cell height of the text in the selected font.
bool getTextExtent(HDC dc, std::string_view text, Size* size);
// Metrics of the selected font.
bool getTextMetrics(HDC dc, TextMetrics* metrics);
// One line with the top left of its first cell at (x, y).
bool textOut(HDC dc, std::int32_t x, std::int32_t y, std::string_view text);

// Text laid out in a rectangle by the DT_* flags: DT_LEFT, DT_CENTER, DT_RIGHT; with
// DT_SINGLELINE also DT_TOP, DT_VCENTER, DT_BOTTOM (otherwise lines break at '\n' and stack from
// the top, one cell height apart, plus the external leading with DT_EXTERNALLEADING; DT_INTERNAL
// takes the line height from the system font). Ink is clipped to the rectangle unless DT_NOCLIP.
// DT_CALCRECT draws nothing and sets the rectangle's right and bottom to the text's extent.
// Returns the height of the text, or with DT_VCENTER or DT_BOTTOM the distance from the
// rectangle's top to the bottom of the text; 0 on failure.
std::int32_t drawText(HDC dc, std::string_view text, Rect* rect, std::uint32_t flags);

}  // namespace plat
