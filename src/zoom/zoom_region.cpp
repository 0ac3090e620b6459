/*
 * Turns a drag in pane pixels into a picture region for the local zoom, or into a small XML
 * document for the page. Both paths divide by the pane size first and then multiply by the target
 * scale, and Truncate makes the results whole numbers. Nothing is kept here: the caller passes in
 * the zoom state and the last region, and gets that region back changed.
 */
#include "zoom/zoom_region.h"

#include "window/plugin_trace.h"
#include "xml/xml_node.h"

#include <climits>
#include <cmath>

namespace {

// Truncates towards zero into the 32-bit range.
std::int32_t Truncate(double value) {
    // Converting a NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // are settled before the cast.
    if (!(value == value)) return 0;  // NaN
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return static_cast<std::int32_t>(value);
}

void AppendPoint(XMLNode& parent, const char* name, plat::Point point) {
    XMLNode node = parent.appendChild(name);
    node.appendChild("positionX").appendText(std::to_string(point.x).c_str());
    node.appendChild("positionY").appendText(std::to_string(point.y).c_str());
}

}  // namespace

EZoomStep NextEZoomRegion(plat::Point down, plat::Point up, std::int32_t width, std::int32_t height,
                          std::int32_t pictureWidth, std::int32_t pictureHeight, bool zoomed,
                          plat::Rect& lastRegion) {
    // A plain click lands here too, as up equals down; lastRegion stays as it was.
    if (up.x <= down.x || up.y <= down.y) return {};
    const double w = width < 1 ? 1.0 : double(width);
    const double h = height < 1 ? 1.0 : double(height);
    const double pw = pictureWidth;
    const double ph = pictureHeight;
    plat::Rect region;
    if (!zoomed) {
        region = {Truncate(down.x / w * pw), Truncate(down.y / h * ph), Truncate(up.x / w * pw),
                  Truncate(up.y / h * ph)};
        PluginTrace("m_rectLast  EZoom top:%d, left:%d, bottom:%d, right:%d", region.top, region.left, region.bottom,
                    region.right);
    } else {
        // The region shown, at pane scale; the drag selects a part of it.
        const double l = Truncate(lastRegion.left * w / pw);
        // Example across: pane 400, picture 800, region 200..600 shown. At pane scale that is
        // 100..300. A drag from 100 to 300 gives left (100 * 200 / 400 + 100) / 400 * 800 = 300
        // and right (300 - 100 * 200 / 400) / 400 * 800 = 500.
        const double t = Truncate(lastRegion.top * h / ph);
        const double r = Truncate(lastRegion.right * w / pw);
        const double b = Truncate(lastRegion.bottom * h / ph);
        region = {Truncate((down.x * (r - l) / w + l) / w * pw), Truncate((down.y * (b - t) / h + t) / h * ph),
                  Truncate((r - (w - up.x) * (r - l) / w) / w * pw), Truncate((b - (h - up.y) * (b - t) / h) / h * ph)};
    }
    lastRegion = region;
    // Taken in 64 bits, since the difference of two clamped 32-bit edges can overflow 32 bits.
    const std::int64_t regionWidth = std::int64_t(region.right) - region.left;
    const std::int64_t regionHeight = std::int64_t(region.bottom) - region.top;
    const bool usable = region.left > 0 && region.top >= 1 && region.right >= 1 && region.bottom > 0 &&
                        regionWidth > 1 && regionHeight >= 2 && regionWidth < pictureWidth &&
                        regionHeight < pictureHeight;
    if (!usable) return {};
    return {true, region};
}

plat::Point ZoomReportPoint(plat::Point point, std::int32_t width, std::int32_t height) {
    const double w = width < 1 ? 1.0 : double(width);
    const double h = height < 1 ? 1.0 : double(height);
    // Example: x 200 in a width of 400 gives 127.5, so 127; x 400 gives 255.
    return {Truncate(point.x / w * 255), Truncate(point.y / h * 255)};
}

std::string Set3DZoomDocument(plat::Point down, plat::Point up, std::int32_t width, std::int32_t height) {
    XMLNode top = XMLNode::createTopNode("xml", XMLElementKind::declaration);
    top.appendAttribute("version", "1.0");
    top.appendAttribute("encoding", "utf-8");
    XMLNode zoom = top.appendChild("Set3DZoom");
    AppendPoint(zoom, "StartPoint", ZoomReportPoint(down, width, height));
    AppendPoint(zoom, "EndPoint", ZoomReportPoint(up, width, height));
    return top.toXmlText(XMLLayout::unformatted);
}
