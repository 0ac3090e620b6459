/*
 * The rule lists are searched from the front, and polygon points are admitted one at a time by
 * AddPointByRule. It works on the caller's record and tests new edges with the sign-based
 * SegmentsCross; the change reaches a list only when the caller passes the record to StorePolygon.
 */
#include "ivs/snap_rules.h"

#include <algorithm>
#include <cmath>

void StoreLine(std::vector<SnapLine>& lines, const SnapLine& line) {
    for (SnapLine& existing : lines) {
        if (existing.id == line.id && existing.lineType == line.lineType) {
            existing = line;
            return;
        }
    }
    lines.push_back(line);
}

void StorePolygon(std::vector<SnapPolygon>& polygons, const SnapPolygon& polygon) {
    for (SnapPolygon& existing : polygons) {
        if (existing.id == polygon.id && existing.polygonType == polygon.polygonType) {
            existing = polygon;
            return;
        }
    }
    polygons.push_back(polygon);
}

SnapPolygon PolygonOfType(const std::vector<SnapPolygon>& polygons, std::int32_t type) {
    for (const SnapPolygon& polygon : polygons) {
        if (polygon.polygonType == type) {
            return polygon;
        }
    }
    SnapPolygon fresh;
    fresh.polygonType = type;
    return fresh;
}

namespace {

// The sign tells on which side of the line through o and u the point v lies, 0 meaning on it: with
// o (0, 0) and u (1, 0), v (0, 1) gives 1 and v (0, -1) gives -1.
double Cross(SnapPoint o, SnapPoint u, SnapPoint v) {
    return (double(u.x) - o.x) * (double(v.y) - o.y) - (double(u.y) - o.y) * (double(v.x) - o.x);
}

double Distance(SnapPoint a, SnapPoint b) {
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

// Whether the edge from `from` to q crosses one of the edges between points firstEdge and
// lastPoint (edges i..i+1 for i from firstEdge while i + 1 <= lastPoint).
bool CrossesEdges(const SnapPolygon& polygon, SnapPoint from, SnapPoint q, std::int32_t firstEdge,
                  std::int32_t lastPoint) {
    for (std::int32_t i = firstEdge; i + 1 <= lastPoint; ++i) {
        if (SegmentsCross(from, q, polygon.points[i], polygon.points[i + 1])) {
            return true;
        }
    }
    return false;
}

void Append(SnapPolygon& polygon, SnapPoint q) {
    polygon.points[polygon.pointCount++] = q;
    polygon.last = q;
}

}  // namespace

bool SegmentsCross(SnapPoint a, SnapPoint b, SnapPoint c, SnapPoint d) {
    return Cross(a, b, c) * Cross(a, b, d) <= 0 && Cross(c, d, a) * Cross(c, d, b) <= 0;
}

bool NearFirstPoint(const SnapPolygon& polygon, SnapPoint q, float closeDistance) {
    return Distance(polygon.first, q) <= closeDistance;
}

bool AddPointByRule(SnapPolygon& polygon, SnapPoint q, float closeDistance) {
    // The record holds kSnapMaxPolygonPoints points whatever maximum it was given.
    const std::int32_t maximum = std::min(polygon.maxPoints, kSnapMaxPolygonPoints);
    const std::int32_t count = polygon.pointCount;
    if (count < 0 || count >= maximum) {
        return false;
    }
    if (count == 0) {
        polygon.first = q;
        Append(polygon, q);
        return true;
    }
    const bool near = NearFirstPoint(polygon, q, closeDistance);
    // Closing: the edge from the last point to q must not cross an edge that does not touch it.
    const auto close = [&] {
        // Edges sharing an end count as crossing in SegmentsCross, so those at the last and first
        // points are left out: with 5 points stored, edges 1-2 and 2-3 are tested. A point that
        // does not close also tests 0-1.
        if (CrossesEdges(polygon, polygon.last, q, 1, count - 2)) {
            return false;
        }
        Append(polygon, polygon.first);
        polygon.closed = true;
        return true;
    };
    // Comes before the cases below so that the last slot can hold only the repeated first point;
    // minClosed is not asked here.
    if (count == maximum - 1) {
        return near && close();
    }
    if (count < 3) {
        Append(polygon, q);
        return true;
    }
    if (!near) {
        if (CrossesEdges(polygon, polygon.last, q, 0, count - 2)) {
            return false;
        }
        Append(polygon, q);
        return true;
    }
    // The count includes the repeated first point: with the default minimum of 4, three stored
    // points are enough, while a minimum of 5 refuses them.
    if (count + 1 < polygon.minClosed) {
        return false;
    }
    return close();
}
