/*
 * Draws the soak's curves into an off-screen surface and writes it as a PNG. One pass over the
 * points, widened by the goal band, fixes the value range, and px and py then turn values into
 * pixels. Later drawing covers earlier, so the band comes first, then grid, axes and finally the
 * curves.
 */
#include "soak_plot.h"

#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/draw_constants.h"
#include "platform/gdi_objects.h"
#include "platform/image_png.h"
#include "platform/surface.h"
#include "platform/text.h"
#include "platform/window_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace soak {

namespace {

constexpr int kLeft = 70, kRight = 24, kTop = 50, kBottom = 46;

// One decimal is kept only for small, uneven values: 12.34 gives "12.3", 12.04 gives "12" and
// 250.7 gives "251".
std::string number(double value) {
    char text[32];
    const bool whole = std::fabs(value) >= 100 || std::fabs(value - std::round(value)) < 0.05;
    std::snprintf(text, sizeof text, whole ? "%.0f" : "%.1f", value);
    return text;
}

// Draws a line with a fresh pen of the colour and width.
void line(plat::HDC dc, int x0, int y0, int x1, int y1, std::uint32_t color, int width = 1) {
    plat::HPEN pen = plat::createPen(plat::PS_SOLID, width, color);
    plat::HGDIOBJ old = plat::selectObject(dc, pen);
    plat::moveTo(dc, x0, y0);
    plat::lineTo(dc, x1, y1);
    // A GDI object must not be deleted while it is selected, so the old pen goes back first.
    plat::selectObject(dc, old);
    plat::deleteObject(pen);
}

}  // namespace

bool writePlot(const Plot& plot, const std::string& path, int width, int height) {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool any = false;
    for (const PlotSeries& series : plot.series)
        for (const PlotPoint& p : series.points) {
            // The first point replaces the initial zeros, so values of 180 to 190 are not drawn on
            // a range from 0.
            if (!any) xMin = xMax = p.x, yMin = yMax = p.y;
            xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
            yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
            any = true;
        }
    if (!any) return false;
    if (plot.band) yMin = std::min(yMin, plot.band->x), yMax = std::max(yMax, plot.band->y);
    // Some room above and below, and never a flat range.
    const double span = std::max(yMax - yMin, std::max(1.0, std::fabs(yMax) * 0.02));
    // With values from 199 to 200 the span is 4 (2 % of 200), so the axis runs from 198.68 to
    // 200.32.
    yMin -= span * 0.08;
    yMax += span * 0.08;
    // A single sample leaves no width, and px would divide by zero.
    if (xMax <= xMin) xMax = xMin + 1;

    auto surface = std::make_shared<plat::Surface>(width, height);
    surface->fill(0xFFFFFFFF);
    plat::HDC dc = plat::createSurfaceDC(surface);
    const int plotW = width - kLeft - kRight, plotH = height - kTop - kBottom;
    auto px = [&](double x) { return kLeft + int(std::lround((x - xMin) / (xMax - xMin) * plotW)); };
    // Pixel rows grow downwards, so yMin falls on the bottom axis and yMax on kTop.
    auto py = [&](double y) { return kTop + plotH - int(std::lround((y - yMin) / (yMax - yMin) * plotH)); };

    if (plot.band) {
        plat::HBRUSH brush = plat::createSolidBrush(plat::rgb(0xDD, 0xF2, 0xDD));
        const plat::Rect rect{kLeft, py(plot.band->y), kLeft + plotW, py(plot.band->x)};
        plat::fillRect(dc, rect, brush);
        plat::deleteObject(brush);
    }
    // Grid and axis labels: five steps on each axis.
    plat::setBkMode(dc, plat::TRANSPARENT);
    plat::setTextColor(dc, plat::rgb(0x30, 0x30, 0x30));
    for (int i = 0; i <= 4; ++i) {
        const double y = yMin + (yMax - yMin) * i / 4, x = xMin + (xMax - xMin) * i / 4;
        line(dc, kLeft, py(y), kLeft + plotW, py(y), plat::rgb(0xE0, 0xE0, 0xE0));
        plat::textOut(dc, 8, py(y) - 7, number(y));
        const std::string label = number(x);
        plat::Size size{};
        plat::getTextExtent(dc, label, &size);
        plat::textOut(dc, std::min(px(x) - size.cx / 2, width - size.cx - 2), kTop + plotH + 6, label);
    }
    line(dc, kLeft, kTop, kLeft, kTop + plotH, plat::rgb(0, 0, 0));
    line(dc, kLeft, kTop + plotH, kLeft + plotW, kTop + plotH, plat::rgb(0, 0, 0));
    plat::textOut(dc, kLeft, 8, plot.title + "   (" + plot.yLabel + ")");
    plat::textOut(dc, kLeft + plotW / 2 - 40, height - 20, plot.xLabel);

    int legendX = kLeft + plotW - 10;
    // The legend is laid out from the right, so walking backwards makes its names read in the
    // order of plot.series; the first series is also drawn last, on top.
    for (auto it = plot.series.rbegin(); it != plot.series.rend(); ++it) {
        std::vector<plat::Point> points;
        for (const PlotPoint& p : it->points) points.push_back({px(p.x), py(p.y)});
        plat::HPEN pen = plat::createPen(plat::PS_SOLID, 2, it->color);
        plat::HGDIOBJ old = plat::selectObject(dc, pen);
        // One point makes no segment, so a second, one pixel to the right, lets it show.
        if (points.size() == 1) points.push_back({points[0].x + 1, points[0].y});
        plat::polyline(dc, points);
        plat::selectObject(dc, old);
        plat::deleteObject(pen);
        plat::Size size{};
        plat::getTextExtent(dc, it->name, &size);
        // An entry is its name plus 30 pixels: 18 of line, 4 of gap, and 8 before the next entry.
        legendX -= size.cx + 30;
        line(dc, legendX, 33, legendX + 18, 33, it->color, 3);
        plat::textOut(dc, legendX + 22, 26, it->name);
    }
    plat::deleteDC(dc);
    return plat::writePng(*surface, path);
}

}  // namespace soak
