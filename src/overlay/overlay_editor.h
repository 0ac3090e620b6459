// COverlayEditor: the painting of the overlay editor. Text overlays are red one-pixel frames with
// their text in red (play modes 4 and 5); fisheye boxes are translucent yellow squares with their
// number (play mode 7).
//
// Painting runs on engine render threads for every frame: each call takes the editor's lock once,
// makes its fonts and painter once and frees them before it returns, and leaves the device
// context's objects and colours as it found them.
#pragma once

#include "overlay/overlay_editor_base.h"
#include "platform/types.h"

#include <cstdint>

// The colour of text overlay frames and texts and of box numbers.
constexpr plat::COLORREF kOverlayColor = 0x0000FF;  // RGB 255, 0, 0
// The fill of a fisheye box: yellow, alpha 0x32.
constexpr std::uint32_t kFishBoxFill = 0x32FFFF00;

class COverlayEditor : public COverlayEditorBase {
public:
    COverlayEditor();
    ~COverlayEditor() override;

    // The text overlays of the list on a pane of width x height.
    void Draw(plat::HDC dc, std::int32_t width, std::int32_t height) override;
    // The shown boxes on a surface of surfaceWidth x surfaceHeight (1 x 1: in pane pixels) over a
    // pane of width x height.
    void DrawFishBoxes(plat::HDC dc, std::int32_t surfaceWidth, std::int32_t surfaceHeight, std::int32_t width,
                       std::int32_t height);
    // The number of box boxId in the pane's top left corner; nothing for ids outside 1 to 9.
    void DrawBoxNumber(plat::HDC dc, std::int32_t surfaceWidth, std::int32_t surfaceHeight, std::int32_t width,
                       std::int32_t height, std::int32_t boxId);
    // The pane's forms: the pane is the device context's surface; a surface size of 1 x 1 paints
    // in its pixels.
    void DrawFishBoxes(plat::HDC dc, std::int32_t width, std::int32_t height) override;
    void DrawBoxNumber(plat::HDC dc, std::int32_t width, std::int32_t height, std::int32_t boxId) override;

private:
    plat::HBRUSH m_hRedBrush = nullptr;
};
