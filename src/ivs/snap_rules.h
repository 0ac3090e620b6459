// The IVS rules: line rules (line crossing with a direction) and polygon rules (areas), the lists
// that hold them keyed by (id, type), and the geometry rules that decide which polygon points are
// accepted. Plain data and pure functions; the editor guards them with its lock.
//
// Coordinates are fractions of the drawing area, x from 0 at the left to 1 at the right, y from 0
// at the top to 1 at the bottom, held in single precision.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SnapPoint {
    float x = 0;
    float y = 0;
    friend bool operator==(const SnapPoint&, const SnapPoint&) = default;
};

// Directions of a line rule: the arrow points towards side "B", towards side "A", or both.
enum SnapLineType : std::int32_t {
    SNAPLINE_TOWARDS_B = 0,
    SNAPLINE_TOWARDS_A = 1,
    SNAPLINE_BOTH = 2,
};

struct SnapLine {
    bool editMark = false;  // the picked line, drawn with squares on its ends
    std::int32_t id = 0;
    std::int32_t lineType = 0;  // SnapLineType; other values draw no arrow
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
    std::string tips;  // label, in the system code page
    SnapPoint start;
    SnapPoint end;
};

// Polygon types: a rectangle dragged out, a polygon clicked point by point. Other types are kept
// but not drawn.
enum SnapPolygonType : std::int32_t {
    SNAPPOLYGON_RECTANGLE = 0,
    SNAPPOLYGON_CLICKED = 1,
};

constexpr std::int32_t kSnapMaxPolygonPoints = 21;
constexpr std::int32_t kSnapDefaultMinClosed = 4;

struct SnapPolygon {
    bool editMark = false;
    bool closed = false;
    bool checkFlag = false;  // kept from the document, not used by the editor
    std::int32_t id = 0;
    std::int32_t polygonType = 0;
    std::int32_t pointCount = 0;
    std::int32_t minClosed = kSnapDefaultMinClosed;      // points needed before a click closes it
    std::int32_t maxPoints = kSnapMaxPolygonPoints;      // at most kSnapMaxPolygonPoints
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
    std::string tips;
    SnapPoint first;  // the first and the most recent stored point
    SnapPoint last;
    // In the order added; a closed type 1 polygon stores its first point again as its last.
    std::array<SnapPoint, kSnapMaxPolygonPoints> points{};
};

// The most rules each list holds; a document that would make a list longer is refused, so that a
// frame's drawing stays bounded.
constexpr std::size_t kSnapMaxRules = 32;

// Stores a rule by its key: a rule with the same id and type is overwritten in place (every
// field), any other is appended.
void StoreLine(std::vector<SnapLine>& lines, const SnapLine& line);
void StorePolygon(std::vector<SnapPolygon>& polygons, const SnapPolygon& polygon);

// The first polygon of a type in list order, or a fresh record with id 0 and that type.
SnapPolygon PolygonOfType(const std::vector<SnapPolygon>& polygons, std::int32_t type);

// Whether segments ab and cd cross; touching and collinear overlap count as crossing.
bool SegmentsCross(SnapPoint a, SnapPoint b, SnapPoint c, SnapPoint d);

// Close distances of the polygon point rule: near the first point means at most this far from it.
constexpr float kSnapCloseDistance = 0.005f;
constexpr float kSnapCloseDistanceNarrow = 0.012f;  // for a picture narrower than 512 pixels

// Whether q lies within distance of the polygon's first point.
bool NearFirstPoint(const SnapPolygon& polygon, SnapPoint q, float closeDistance);

// Adds point q to a polygon by the point rule: the first point; any point while fewer than three
// are stored; further points unless their edge crosses an earlier edge; a point near the first
// one closes the polygon (storing the first point again) once the minimum is reached, and with
// one slot left only closing is allowed. A refused point changes nothing. True when stored.
bool AddPointByRule(SnapPolygon& polygon, SnapPoint q, float closeDistance);
