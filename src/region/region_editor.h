// CRegionEditor: the detection region editor with its painting. Draw runs on the engine's render
// thread from the pane's draw callback; it takes the editor's lock once per frame and paints the
// regions (or the motion grid's cells) and the region being drawn over the video.
#pragma once

#include "platform/types.h"
#include "region/region_editor_base.h"

#include <cstdint>

namespace plat {
class Graphics;
}

// Colours of the painting: red frames, handles and grid lines; grey filled boxes; the translucent
// grey of a filled quadrilateral and the red of its outline.
constexpr plat::COLORREF kRegionRedColor = 0x0000FF;
constexpr plat::COLORREF kRegionGreyColor = 0x646464;
constexpr std::uint32_t kRegionQuadFillArgb = 0x96646464;
constexpr std::uint32_t kRegionQuadEdgeArgb = 0xFFFF0000;
// Side of the square handles just outside a selected region, in pixels.
constexpr std::int32_t kRegionHandleSize = 4;

class CRegionEditor : public CRegionEditorBase {
public:
    CRegionEditor();
    ~CRegionEditor() override;
    CRegionEditor(const CRegionEditor&) = delete;
    CRegionEditor& operator=(const CRegionEditor&) = delete;

    // Paints over a frame of width x height pixels (the pane's client size).
    void Draw(plat::HDC dc, std::int32_t width, std::int32_t height) override;

private:
    // The painting of one frame; the lock is held.
    struct Frame;
    void PaintRegion(Frame& frame, const RegionRecord& record, bool selected);
    void PaintGridRegion(Frame& frame, const RegionRecord& record);
    void PaintQuadrilateral(Frame& frame, const RegionRecord& record, bool selected);
    void PaintCells(Frame& frame);

    plat::HBRUSH m_hRedBrush = nullptr;
    plat::HBRUSH m_hGreyBrush = nullptr;
    plat::HPEN m_hRedPen = nullptr;
};
