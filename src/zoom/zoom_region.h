// The arithmetic of the digital 3D zoom: the picture region a rubber-band drag selects for the
// local zoom (mode 0), and the Set3DZoom document that reports a drag to the page for the
// camera's own zoom (mode 1).
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <string>

// What a local zoom drag leads to.
struct EZoomStep {
    bool showRegion = false;  // true: show region; false: show the whole picture
    plat::Rect region;        // picture pixels; the new last region when showRegion
};

// The local zoom for a drag from down to up in a pane of width x height over a picture of
// pictureWidth x pictureHeight. zoomed tells whether lastRegion is shown now; lastRegion becomes
// the region computed (also when it is refused as too small or too large).
//   - A drag towards the upper left (up not right of and below down) shows the whole picture.
//   - Unzoomed, the drag's rectangle scaled to the picture; zoomed, the rectangle inside the
//     region shown, so repeated drags zoom further.
//   - The region is shown only when it starts inside the picture (left > 0, top >= 1), is larger
//     than 1 x 1 and smaller than the picture in both directions; otherwise the whole picture.
EZoomStep NextEZoomRegion(plat::Point down, plat::Point up, std::int32_t width, std::int32_t height,
                          std::int32_t pictureWidth, std::int32_t pictureHeight, bool zoomed,
                          plat::Rect& lastRegion);

// The point on the 0..255 scale of the report: truncate(x / width * 255), likewise for y.
plat::Point ZoomReportPoint(plat::Point point, std::int32_t width, std::int32_t height);

// The Set3DZoom document of a drag, written unformatted:
//   <?xml version="1.0" encoding="utf-8"?><Set3DZoom><StartPoint><positionX>..</positionX>
//   <positionY>..</positionY></StartPoint><EndPoint>...</EndPoint></Set3DZoom>
std::string Set3DZoomDocument(plat::Point down, plat::Point up, std::int32_t width, std::int32_t height);
