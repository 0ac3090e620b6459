/*
 * Paints the rubber-band outline with a pen kept for the drawer's whole life; Draw works on one
 * copy of the rectangle, so its four sides agree even if the mouse moves meanwhile.
 */
#include "zoom/zoom_drawer.h"

#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/draw_constants.h"
#include "platform/gdi_objects.h"

CZoomDrawer::CZoomDrawer() : m_hPen(plat::createPen(plat::PS_SOLID, 1, kZoomRectColor)) {}

CZoomDrawer::~CZoomDrawer() {
    if (m_hPen) plat::deleteObject(m_hPen);
}

void CZoomDrawer::Draw(plat::HDC dc, std::int32_t /*width*/, std::int32_t /*height*/) {
    if (!dc) return;
    const plat::Rect rect = GetDragRect();
    if (rect.left == rect.right && rect.top == rect.bottom) return;
    const plat::HGDIOBJ previous = plat::selectObject(dc, m_hPen);
    plat::moveTo(dc, rect.left, rect.top);
    plat::lineTo(dc, rect.right, rect.top);
    plat::lineTo(dc, rect.right, rect.bottom);
    plat::lineTo(dc, rect.left, rect.bottom);
    plat::lineTo(dc, rect.left, rect.top);
    // The earlier pen goes back, so m_hPen is not left selected when the destructor deletes it.
    if (previous) plat::selectObject(dc, previous);
}
