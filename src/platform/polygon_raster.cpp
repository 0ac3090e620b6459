#include "platform/polygon_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plat {
namespace {

// End points whose coordinates are whole numbers of at most this size step their crossings
// exactly in integers: the crossing's column is then the same as from the floating-point form
// below, since a crossing that is not a whole number lies at least 1 / 2^21 from one, far more
// than the rounding of numbers this size.
constexpr double exactLimit = 1 << 20;

struct Edge {
    double x0, y0;          // upper end point (y0 < y1)
    double dx, dy;          // lower end point minus upper one
    double slope;           // dx / dy
    int direction;          // +1 downwards in the original contour, -1 upwards
    std::int32_t firstRow;  // sample rows y0 <= y < y1, clipped to the target
    std::int32_t endRow;
    // Integer stepping, for whole-number end points: the crossing on the current row is
    // column - remainder / dy exactly, with 0 <= remainder < dy.
    bool exact;
    std::int64_t column, remainder, step, stepRemainder, height;
};

// A crossing as one number that sorts by column: the column (the first pixel column at or
// right of the crossing, clipped to [0, width]) in the high half, then the edge's index, then
// its direction + 1 in the low two bits. It is written and read in one piece.
using Crossing = std::uint64_t;
constexpr std::size_t maxEdges = std::size_t(1) << 30;

Crossing crossing(std::int32_t column, std::uint32_t edge, int direction) {
    return (std::uint64_t(std::uint32_t(column)) << 32) | (std::uint64_t(edge) << 2) | std::uint64_t(direction + 1);
}
std::int32_t columnOf(Crossing c) { return std::int32_t(c >> 32); }
std::uint32_t edgeOf(Crossing c) { return std::uint32_t(c & 0xFFFFFFFFu) >> 2; }
int directionOf(Crossing c) { return int(c & 3) - 1; }

std::int64_t floorDivide(std::int64_t a, std::int64_t b) {  // b > 0
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

bool whole(double v) { return std::abs(v) <= exactLimit && v == std::floor(v); }

// First sample row at or below y, clipped to [0, height].
std::int32_t firstRowFrom(double y, std::int32_t height) {
    return std::int32_t(std::clamp(std::ceil(y), 0.0, double(height)));
}

// Sets up integer stepping from the edge's first row.
void startExact(Edge& e) {
    const std::int64_t x0 = std::int64_t(e.x0), y0 = std::int64_t(e.y0);
    e.height = std::int64_t(e.dy);
    const std::int64_t dx = std::int64_t(e.dx);
    // Numerator over height of the crossing on the first row: x0 + (row - y0) * dx / dy.
    const std::int64_t numerator = x0 * e.height + (e.firstRow - y0) * dx;
    e.column = -floorDivide(-numerator, e.height);  // ceiling
    e.remainder = e.column * e.height - numerator;
    e.step = floorDivide(dx, e.height);
    e.stepRemainder = dx - e.step * e.height;
}

// The edges of the contours that cross a sample row of the target, sorted by their first row;
// false when a point is not finite.
bool collectEdges(std::span<const Contour> contours, std::int32_t height, std::vector<Edge>& edges) {
    std::size_t points = 0;
    for (const Contour& contour : contours) points += contour.size();
    edges.reserve(points);
    for (const Contour& contour : contours) {
        const std::size_t n = contour.size();
        if (n < 3) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const PointF& a = contour[i];
            const PointF& b = contour[(i + 1) % n];
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return false;
            if (a.y == b.y) continue;  // horizontal edges never cross a sample row
            // Points so far apart that their difference overflows would give crossings that are
            // not numbers; such a shape is refused like one with a point that is not finite.
            if (!std::isfinite(b.x - a.x) || !std::isfinite(b.y - a.y)) return false;
            const PointF& upper = a.y < b.y ? a : b;
            const PointF& lower = a.y < b.y ? b : a;
            // Half-open in y: a vertex on a sample row counts for the edge that starts there.
            const std::int32_t first = firstRowFrom(upper.y, height);
            const std::int32_t end = firstRowFrom(lower.y, height);
            if (first >= end) continue;  // between two rows, or outside the target
            const double dx = lower.x - upper.x, dy = lower.y - upper.y;
            Edge e{upper.x, upper.y, dx, dy, dx / dy, a.y < b.y ? +1 : -1, first, end, false, 0, 0, 0, 0, 0};
            e.exact = whole(upper.x) && whole(upper.y) && whole(lower.x) && whole(lower.y);
            if (e.exact) startExact(e);
            edges.push_back(e);
        }
    }
    if (edges.size() >= maxEdges) edges.clear();  // more than a crossing can number: draw nothing
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.firstRow < b.firstRow; });
    return true;
}

std::int32_t clippedColumn(double column, std::int32_t width) {
    return std::int32_t(std::clamp(column, 0.0, double(width)));
}

// The first column at or right of the edge's crossing with row y, then one row on for exact
// edges. The crossing is x0 + (y - y0) * dx / dy; the same with the slope worked out once gives
// the same column, and costs no division, unless it lies so near a whole number that the two
// roundings might fall on either side of it.
std::int32_t columnAt(Edge& e, std::int32_t y, std::int32_t width) {
    if (!e.exact) {
        const double t = double(y) - e.y0;
        const double offset = t * e.slope;
        const double x = e.x0 + offset;
        const double c = std::ceil(x);
        const double tolerance = 16 * std::numeric_limits<double>::epsilon() * (std::abs(e.x0) + std::abs(offset) + 1);
        if (c - x > tolerance && x - (c - 1) > tolerance) return clippedColumn(c, width);
        return clippedColumn(std::ceil(e.x0 + t * e.dx / e.dy), width);
    }
    const std::int64_t column = std::clamp<std::int64_t>(e.column, 0, width);
    e.column += e.step;
    e.remainder -= e.stepRemainder;
    if (e.remainder < 0) {
        e.remainder += e.height;
        e.column += 1;
    }
    return std::int32_t(column);
}

// The active edges are kept in the order of their last crossings, so a row's crossings come
// nearly sorted and insertion sort takes about one step each.
void sortCrossings(std::vector<Crossing>& crossings) {
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        const Crossing c = crossings[i];
        std::size_t j = i;
        for (; j > 0 && c < crossings[j - 1]; --j) crossings[j] = crossings[j - 1];
        crossings[j] = c;
    }
}

}  // namespace

// Only the crossings' columns matter: two crossings in the same column bound no pixel, whichever
// comes first, and the winding count past both is the same.
void rasterizePolygonRows(std::span<const Contour> contours, FillMode mode, std::int32_t width, std::int32_t height,
                          const std::function<void(std::int32_t, std::span<const Span>)>& row) {
    if (width <= 0 || height <= 0) return;
    std::vector<Edge> edges;
    if (!collectEdges(contours, height, edges) || edges.empty()) return;

    std::vector<std::uint32_t> active;  // indices into edges
    std::vector<Crossing> crossings;
    std::vector<Span> spans;
    std::size_t next = 0;  // first edge not yet entered
    for (std::int32_t y = edges.front().firstRow; y < height; ++y) {
        if (active.empty()) {
            if (next == edges.size()) break;
            y = std::max(y, edges[next].firstRow);  // skip rows that no edge crosses
        }
        while (next < edges.size() && edges[next].firstRow == y) active.push_back(std::uint32_t(next++));
        crossings.clear();
        for (const std::uint32_t i : active) {
            Edge& e = edges[i];
            if (e.endRow > y) crossings.push_back(crossing(columnAt(e, y, width), i, e.direction));
        }
        sortCrossings(crossings);
        active.clear();
        for (const Crossing c : crossings) active.push_back(edgeOf(c));

        spans.clear();
        int winding = 0;
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += mode == FillMode::Alternate ? 1 : directionOf(crossings[i]);
            const bool inside = mode == FillMode::Alternate ? (winding % 2) != 0 : winding != 0;
            const std::int32_t begin = columnOf(crossings[i]), end = columnOf(crossings[i + 1]);
            if (!inside || begin >= end) continue;
            if (!spans.empty() && spans.back().end == begin) spans.back().end = end;
            else spans.push_back({begin, end});
        }
        if (!spans.empty()) row(y, spans);
    }
}

void rasterizePolygons(std::span<const Contour> contours, FillMode mode, std::int32_t width, std::int32_t height,
                       const std::function<void(std::int32_t, std::int32_t, std::int32_t)>& span) {
    rasterizePolygonRows(contours, mode, width, height, [&](std::int32_t y, std::span<const Span> spans) {
        for (const Span& s : spans) span(y, s.begin, s.end);
    });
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
