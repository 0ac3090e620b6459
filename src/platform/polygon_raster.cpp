#include "platform/polygon_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plat {
namespace {

struct Edge {
    double x0, y0, x1, y1;  // y0 < y1
    int direction;          // +1 downwards in the original contour, -1 upwards
};

struct Crossing {
    double x;
    int direction;
};

// First pixel column whose sample lies at or right of x, clamped into int range.
std::int64_t firstColumnFrom(double x) {
    const double c = std::ceil(x);
    if (c < -1e9) return std::int64_t(-1e9);
    if (c > 1e9) return std::int64_t(1e9);
    return std::int64_t(c);
}

}  // namespace

void rasterizePolygons(std::span<const Contour> contours, FillMode mode, std::int32_t width, std::int32_t height,
                       const std::function<void(std::int32_t, std::int32_t, std::int32_t)>& span) {
    if (width <= 0 || height <= 0) return;
    std::vector<Edge> edges;
    double top = std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();
    for (const Contour& contour : contours) {
        const std::size_t n = contour.size();
        if (n < 3) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const PointF& a = contour[i];
            const PointF& b = contour[(i + 1) % n];
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
            if (a.y == b.y) continue;  // horizontal edges never cross a sample row
            if (a.y < b.y) edges.push_back({a.x, a.y, b.x, b.y, +1});
            else edges.push_back({b.x, b.y, a.x, a.y, -1});
            top = std::min({top, a.y, b.y});
            bottom = std::max({bottom, a.y, b.y});
        }
    }
    if (edges.empty()) return;
    const std::int32_t firstRow = std::int32_t(std::clamp(std::ceil(top), 0.0, double(height)));
    const std::int32_t endRow = std::int32_t(std::clamp(std::ceil(bottom), 0.0, double(height)));
    std::vector<Crossing> crossings;
    for (std::int32_t y = firstRow; y < endRow; ++y) {
        const double sampleY = y;
        crossings.clear();
        for (const Edge& e : edges) {
            // Half-open in y: a vertex on the sample row counts for the edge that starts there.
            if (sampleY < e.y0 || sampleY >= e.y1) continue;
            const double x = e.x0 + (sampleY - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
            crossings.push_back({x, e.direction});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        int winding = 0;
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += mode == FillMode::Alternate ? 1 : crossings[i].direction;
            const bool inside = mode == FillMode::Alternate ? (winding % 2) != 0 : winding != 0;
            if (!inside) continue;
            const std::int64_t begin = std::max<std::int64_t>(0, firstColumnFrom(crossings[i].x));
            const std::int64_t end = std::min<std::int64_t>(width, firstColumnFrom(crossings[i + 1].x));
            if (begin < end) span(y, std::int32_t(begin), std::int32_t(end));
        }
    }
}

Contour positivelyOriented(Contour contour) {
    double area = 0;
    const std::size_t n = contour.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PointF& a = contour[i];
        const PointF& b = contour[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::reverse(contour.begin(), contour.end());
    return contour;
}

}  // namespace plat
