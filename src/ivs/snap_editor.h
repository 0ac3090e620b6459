// CSnapEditor: the IVS rule editor a pane owns. It adds to the rules and their editing
// (CSnapEditorBase) the three drawing steps the pane's draw callback runs by play mode and the
// snapshot canvas: a still picture of the camera, stretched to the video window, that the pane
// copies onto its video window while the rules are drawn over it.
//
// Threads: the drawing steps run on an engine render thread (or on the user-interface thread when
// the pane repaints the canvas) and read the rules under the lock; the canvas is made and copied
// on the user-interface thread only.
#pragma once

#include "ivs/snap_editor_base.h"
#include "platform/types.h"

#include <cstdint>
#include <string>

// Colours and sizes of the drawing steps (COLORREF 0x00BBGGRR for the device-context painter,
// 0xAARRGGBB for the translucent one).
constexpr std::uint32_t kSnapFillArgb = 0x28FFFF00;         // inside of a closed polygon
constexpr std::uint32_t kSnapEndSquareArgb = 0xFFFF0000;    // ends of the picked line
constexpr plat::COLORREF kSnapTextColor = 0x0000FF;         // tip texts and side labels
constexpr plat::COLORREF kSnapDirectionPenColor = 0x00FFFF;  // direction lines and arrows
constexpr double kSnapRulePenWidth = 2.0;
constexpr std::int32_t kSnapEndSquareSize = 8;

class CSnapEditor : public CSnapEditorBase {
public:
    CSnapEditor();
    ~CSnapEditor() override;

    // The pane runs the drawing steps itself.
    void Draw(plat::HDC, std::int32_t, std::int32_t) override {}

    // Polygons (modes 6 and 9): outlines in the rule's colour, closed clicked polygons filled
    // translucent yellow, the open one with its rubber line to the pointer; tip texts at point 0.
    void DrawPolygons(plat::HDC dc, std::int32_t width, std::int32_t height) override;
    // Coloured lines (mode 6): each line in its colour with its tip text at the midpoint; the
    // picked line with red squares on its ends.
    void DrawColouredLines(plat::HDC dc, std::int32_t width, std::int32_t height) override;
    // Direction lines (mode 8): each line as a yellow band with its direction arrows, the side
    // labels "A" and "B" and its tip text above the start.
    void DrawDirectionLines(plat::HDC dc, std::int32_t width, std::int32_t height) override;

    std::int32_t LoadCanvas(const std::string& path, plat::HDC reference, std::int32_t width,
                            std::int32_t height) override;
    bool ShowCanvas(plat::HDC target, std::int32_t width, std::int32_t height) override;
    bool HasCanvas() const { return m_hCanvasDC != nullptr; }

    // The box a text of `characters` characters is drawn in, anchored at (x, y) of a width x
    // height area and kept inside it: 7 pixels a character wide, 15 high, centred on x.
    static plat::Rect TextBox(std::int32_t characters, std::int32_t x, std::int32_t y, std::int32_t width,
                              std::int32_t height);

private:
    // A text in the box for `characters` characters at the anchor, in red over the picture.
    void DrawTips(plat::HDC dc, const std::string& tips, std::int32_t characters, plat::Point anchor,
                  std::int32_t width, std::int32_t height);
    void DrawLabel(plat::HDC dc, const char* text, const plat::Rect& box);
    void DrawEndSquares(plat::HDC dc, plat::Point start, plat::Point end);
    void DeleteCanvas();

    plat::HFONT m_hFont = nullptr;
    plat::HPEN m_hPen = nullptr;
    plat::HDC m_hCanvasDC = nullptr;        // user-interface thread
    plat::HBITMAP m_hCanvasBitmap = nullptr;
};
