// CZoomDrawer: the painting of the digital 3D zoom: the rectangle being dragged as a red
// one-pixel outline, drawn on every frame while the button is held.
#pragma once

#include "zoom/zoom_drawer_base.h"

#include <cstdint>

// The colour of the rubber-band rectangle.
constexpr plat::COLORREF kZoomRectColor = 0x0000FF;  // RGB 255, 0, 0

class CZoomDrawer : public CZoomDrawerBase {
public:
    CZoomDrawer();
    ~CZoomDrawer() override;

    // The four sides of the rectangle being dragged; nothing for a single point or no drag.
    void Draw(plat::HDC dc, std::int32_t width, std::int32_t height) override;

private:
    plat::HPEN m_hPen = nullptr;
};
