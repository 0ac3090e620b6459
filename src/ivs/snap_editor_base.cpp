/*
 * Mouse positions in video pixels become fractions of the picture, which edit two rule lists under
 * m_lock. A line edit runs HitTestLine, DragLine, EndLineDrag: the pick keeps a copy of the line
 * and its original ends, and each move is worked out from those and stored back by key. Polygon
 * edits keep no such copy; they fetch the record, change it and store it again. Helpers that take
 * the lock themselves are called outside locked scopes, while code already holding it uses the
 * plain functions of snap_rules.
 */
#include "ivs/snap_editor_base.h"

#include "ivs/snap_documents.h"

#include <algorithm>
#include <cmath>

namespace {

// A click this close to an end (in x and in y, fractions) picks that end.
constexpr float kEndPickDistance = 0.015f;
// A click picks a line's body when it lengthens the way from start to end by at most this.
constexpr double kBodyPickSlack = 0.00103;
// A moved line keeps its ends within these bounds.
constexpr float kMoveMin = 0.00001f;
constexpr float kMoveMax = 0.99999f;
// Pictures narrower than this close polygons from further away.
constexpr std::int32_t kNarrowPictureWidth = 512;
// Below this a rectangle's extent is taken as the negated difference.
constexpr float kRectEpsilon = 0.000001f;

double Distance(SnapPoint a, SnapPoint b) {
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

bool HasArea(std::int32_t width, std::int32_t height) {
    return width >= 1 && height >= 1;
}

bool NearEnd(SnapPoint end, SnapPoint p) {
    return end.x - kEndPickDistance < p.x && p.x < end.x + kEndPickDistance && end.y - kEndPickDistance < p.y &&
           p.y < end.y + kEndPickDistance;
}

// The start is tested before the end and both before the body, so where the boxes of a short line
// overlap, the start wins. A line without length cannot be picked.
SnapHitKind HitKind(const SnapLine& line, SnapPoint p) {
    if (line.start == line.end) {
        return SNAPHIT_NONE;
    }
    if (NearEnd(line.start, p)) {
        return SNAPHIT_START;
    }
    if (NearEnd(line.end, p)) {
        return SNAPHIT_END;
    }
    // The points that pass form a thin ellipse around the line. For ends (0.3, 0.5) and (0.7,
    // 0.5), a click at x = 0.5 may lie 0.014 above or below: the way is then about 0.40098, within
    // 0.4 + 0.00103.
    if (Distance(line.start, p) + Distance(p, line.end) <= Distance(line.start, line.end) + kBodyPickSlack) {
        return SNAPHIT_BODY;
    }
    return SNAPHIT_NONE;
}

// At width 400 the normal 0.005 would be 2 pixels sideways; the narrow value gives 4.8. Width 512
// itself takes the normal one.
float CloseDistanceFor(std::int32_t width) {
    return width < kNarrowPictureWidth ? kSnapCloseDistanceNarrow : kSnapCloseDistance;
}

float Extent(float a, float b) {
    const float difference = a - b;
    return difference <= kRectEpsilon ? -difference : difference;
}

}  // namespace

CSnapEditorBase::CSnapEditorBase() = default;
CSnapEditorBase::~CSnapEditorBase() = default;

SnapPoint CSnapEditorBase::PixelToFraction(plat::Point point, std::int32_t width, std::int32_t height) {
    return {static_cast<float>(point.x) / static_cast<float>(width),
            static_cast<float>(point.y) / static_cast<float>(height)};
}

plat::Point CSnapEditorBase::FractionToPixel(SnapPoint point, std::int32_t width, std::int32_t height) {
    // Stored points lie inside the picture; the bounds only keep the conversion defined.
    const auto pixel = [](double extent, float fraction) {
        return static_cast<std::int32_t>(std::clamp(extent * fraction, -1e9, 1e9));
    };
    return {pixel(width, point.x), pixel(height, point.y)};
}

void CSnapEditorBase::StoreLineLocked(const SnapLine& line) {
    Locked locked(m_lock);
    StoreLine(m_lines, line);
}

void CSnapEditorBase::StorePolygonLocked(const SnapPolygon& polygon) {
    Locked locked(m_lock);
    StorePolygon(m_polygons, polygon);
}

// Lines ------------------------------------------------------------------------------------------

bool CSnapEditorBase::HitTestLine(plat::Point point, std::int32_t width, std::int32_t height) {
    m_bDragging = false;
    SetAllLineNoEdit();
    m_iMode = SNAPHIT_NONE;
    if (!HasArea(width, height)) {
        return false;
    }
    const SnapPoint p = PixelToFraction(point, width, height);
    // Lines() returns a copy, so StoreLineLocked can take the lock and change m_lines while the
    // loop runs. When no line is hit, m_iMode ends as SNAPHIT_NONE.
    for (const SnapLine& line : Lines()) {
        m_iMode = HitKind(line, p);
        if (m_iMode == SNAPHIT_NONE) {
            continue;
        }
        m_selectedLine = line;
        m_selectedLine.editMark = true;
        StoreLineLocked(m_selectedLine);
        m_bDragging = true;
        m_mouseOrigin = p;
        m_lineOriginStart = line.start;
        m_lineOriginEnd = line.end;
        break;
    }
    return m_bDragging;
}

bool CSnapEditorBase::EndLineDrag(plat::Point, std::int32_t, std::int32_t) {
    if (!m_bDragging) {
        return false;
    }
    // The edit mark stays set, so the line remains selected after the release and MoveSelectedLine
    // still works, counting from the ends at the pick.
    m_bDragging = false;
    m_iMode = SNAPHIT_NONE;
    return true;
}

void CSnapEditorBase::DragLine(plat::Point point, std::int32_t width, std::int32_t height) {
    if (!m_bDragging || !HasArea(width, height)) {
        return;
    }
    const SnapPoint p = PixelToFraction(point, width, height);
    // The offset runs from the pick, not from the previous mouse event, so rounding does not add
    // up and a refused move loses nothing. Picked at pixel 320 of 640 and now at 352, dx is 0.05:
    // a start at 0.2 goes to 0.25 however many events came between.
    MoveSelectedLine(m_iMode, p.x - m_mouseOrigin.x, p.y - m_mouseOrigin.y);
}

std::int32_t CSnapEditorBase::MoveSelectedLine(std::int32_t kind, float dx, float dy) {
    if (!m_selectedLine.editMark || kind < SNAPHIT_BODY || kind > SNAPHIT_END) {
        return -1;
    }
    SnapPoint start = m_lineOriginStart;
    SnapPoint end = m_lineOriginEnd;
    if (kind != SNAPHIT_END) {
        start = {start.x + dx, start.y + dy};
    }
    if (kind != SNAPHIT_START) {
        end = {end.x + dx, end.y + dy};
    }
    const auto inside = [](float v) { return v >= kMoveMin && v <= kMoveMax; };
    // The move is refused whole, since clamping one coordinate would change the line's shape. An
    // end at 0.95 with dx 0.06 would reach 1.01, so nothing is stored. The end that stays put is
    // tested too.
    if (!inside(start.x) || !inside(start.y) || !inside(end.x) || !inside(end.y)) {
        return -1;
    }
    m_selectedLine.start = start;
    m_selectedLine.end = end;
    StoreLineLocked(m_selectedLine);
    return 0;
}

void CSnapEditorBase::SetAllLineNoEdit() {
    // The mark lives in two places: this copy answers GetSelectedLine and permits
    // MoveSelectedLine, while the list entries are what Lines() hands out. Both must be cleared.
    m_selectedLine.editMark = false;
    Locked locked(m_lock);
    for (SnapLine& line : m_lines) {
        line.editMark = false;
    }
}

bool CSnapEditorBase::GetSelectedLine(SnapLine& line) const {
    if (!m_selectedLine.editMark) {
        return false;
    }
    line = m_selectedLine;
    return true;
}

bool CSnapEditorBase::GetSelectedLine(std::int32_t* id, std::int32_t* lineType) {
    SnapLine line;
    if (!GetSelectedLine(line)) {
        return false;
    }
    if (id) *id = line.id;
    if (lineType) *lineType = line.lineType;
    return true;
}

void CSnapEditorBase::DropSelection() {
    m_bDragging = false;
    m_iMode = SNAPHIT_NONE;
    SetAllLineNoEdit();
}

std::int32_t CSnapEditorBase::ClearLines() {
    {
        Locked locked(m_lock);
        m_lines.clear();
    }
    // Runs after the scope above has released the lock, which SetAllLineNoEdit takes. Without it,
    // a drag still running would store m_selectedLine again and bring a cleared line back.
    DropSelection();
    return 0;
}

std::int32_t CSnapEditorBase::SetSnapLineInfo(const char* text) {
    std::int32_t result;
    {
        Locked locked(m_lock);
        result = ReadSnapLineDocument(text, m_lines);
    }
    // Success also clears any edit marks on the lines just read; a nonzero result leaves the pick
    // and a running drag as they were.
    if (result == 0) {
        DropSelection();
    }
    return result;
}

std::string CSnapEditorBase::GetSnapLineInfo() {
    Locked locked(m_lock);
    return WriteSnapLineDocument(m_lines);
}

// Polygons ---------------------------------------------------------------------------------------

void CSnapEditorBase::StartRect(plat::Point point, std::int32_t width, std::int32_t height) {
    if (!HasArea(width, height)) {
        return;
    }
    m_rectCorner = PixelToFraction(point, width, height);
    m_bDragging = true;
}

void CSnapEditorBase::TrackRect(plat::Point point, std::int32_t width, std::int32_t height) {
    if (!m_bDragging || !HasArea(width, height)) {
        return;
    }
    SnapPolygon polygon = GetPolygonByType(SNAPPOLYGON_RECTANGLE);
    const SnapPoint a = PixelToFraction(point, width, height);
    const SnapPoint b = m_rectCorner;
    // With the fixed corner at (0.5, 0.5) and the pointer at (0.2, 0.7), left is 0.2, top 0.5,
    // right 0.5 and bottom 0.7, whichever way the drag went.
    const float left = std::min(a.x, b.x);
    const float top = std::min(a.y, b.y);
    const float right = left + Extent(a.x, b.x);
    const float bottom = top + Extent(a.y, b.y);
    const SnapPoint corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    // A record with a lower maxPoints gets that many corners and stays open: 3 stores three points
    // with closed false. A full rectangle has four points and does not repeat the first.
    const std::int32_t stored = std::clamp(std::min(polygon.maxPoints, kSnapMaxPolygonPoints), 0, 4);
    for (std::int32_t i = 0; i < stored; ++i) {
        polygon.points[i] = corners[i];
    }
    polygon.pointCount = stored;
    polygon.closed = stored == 4;
    polygon.first = corners[0];
    polygon.last = stored > 0 ? corners[stored - 1] : corners[0];
    StorePolygonLocked(polygon);
}

void CSnapEditorBase::EndRect(plat::Point, std::int32_t, std::int32_t) {
    m_bDragging = false;
}

std::int32_t CSnapEditorBase::AddPosToPolygon(plat::Point point, std::int32_t width, std::int32_t height) {
    if (!HasArea(width, height)) {
        return -1;
    }
    SnapPolygon polygon = GetPolygonByType(SNAPPOLYGON_CLICKED);
    const SnapPoint q = PixelToFraction(point, width, height);
    if (polygon.closed) {
        // A click after closing starts a new outline of the same rule.
        {
            Locked locked(m_lock);
            // HoverPolygon leaves this point alone while the polygon is closed, so without this
            // the new outline's rubber line would end at an old position.
            m_CurMovePos = q;
        }
        polygon.pointCount = 0;
        polygon.closed = false;
    }
    // The reopening above changed a copy, so a refused point leaves the stored polygon as it was.
    if (!AddPointByRule(polygon, q, CloseDistanceFor(width))) {
        return -1;
    }
    StorePolygonLocked(polygon);
    return 0;
}

bool CSnapEditorBase::HoverPolygon(plat::Point point, std::int32_t width, std::int32_t height) {
    if (!HasArea(width, height)) {
        return false;
    }
    const SnapPoint p = PixelToFraction(point, width, height);
    Locked locked(m_lock);
    const SnapPolygon polygon = PolygonOfType(m_polygons, SNAPPOLYGON_CLICKED);
    if (polygon.closed) {
        return false;
    }
    m_CurMovePos = p;
    // An empty record has its first point at (0, 0), so without the count test a pointer in the
    // top left corner would seem near it. Only distance is judged here; the minimum and crossings
    // are checked on the click.
    return polygon.pointCount > 0 && NearFirstPoint(polygon, p, CloseDistanceFor(width));
}

SnapPolygon CSnapEditorBase::GetPolygonByType(std::int32_t type) {
    Locked locked(m_lock);
    return PolygonOfType(m_polygons, type);
}

void CSnapEditorBase::SetPolygonEditMark(std::int32_t type, bool mark) {
    Locked locked(m_lock);
    // Without a polygon of this type, a fresh record is marked and appended, so the list gains an
    // entry with no points.
    SnapPolygon polygon = PolygonOfType(m_polygons, type);
    polygon.editMark = mark;
    StorePolygon(m_polygons, polygon);
}

std::int32_t CSnapEditorBase::ClearPolygons(std::int32_t type) {
    if (type < 0 || type > 2) {
        return -1;
    }
    Locked locked(m_lock);
    if (type == 2) {
        m_polygons.clear();
    } else {
        std::erase_if(m_polygons, [type](const SnapPolygon& polygon) { return polygon.polygonType == type; });
    }
    return 0;
}

std::int32_t CSnapEditorBase::SetSnapPolygonInfo(const char* text) {
    Locked locked(m_lock);
    // Polygon edits fetch their record anew at each step, so there is no pick to drop as there is
    // for lines.
    return ReadSnapPolygonDocument(text, m_polygons);
}

std::string CSnapEditorBase::GetSnapPolygonInfo() {
    Locked locked(m_lock);
    return WriteSnapPolygonDocument(m_polygons);
}

// Snapshots and the pane's interface ------------------------------------------------------------

std::vector<SnapLine> CSnapEditorBase::Lines() {
    Locked locked(m_lock);
    return m_lines;
}

std::vector<SnapPolygon> CSnapEditorBase::Polygons() {
    Locked locked(m_lock);
    return m_polygons;
}

SnapPoint CSnapEditorBase::CurMovePos() {
    Locked locked(m_lock);
    return m_CurMovePos;
}

bool CSnapEditorBase::HitTest(plat::Point point, std::int32_t width, std::int32_t height) {
    return HitTestLine(point, width, height);
}

void CSnapEditorBase::DragRule(plat::Point point, std::int32_t width, std::int32_t height) {
    DragLine(point, width, height);
}

void CSnapEditorBase::EndRuleDrag(plat::Point point, std::int32_t width, std::int32_t height) {
    EndLineDrag(point, width, height);
}

void CSnapEditorBase::BeginRect(plat::Point point, std::int32_t width, std::int32_t height) {
    StartRect(point, width, height);
}

void CSnapEditorBase::DragRect(plat::Point point, std::int32_t width, std::int32_t height) {
    TrackRect(point, width, height);
}

void CSnapEditorBase::AddPolygonPoint(plat::Point point, std::int32_t width, std::int32_t height) {
    AddPosToPolygon(point, width, height);
}

bool CSnapEditorBase::HoverTest(plat::Point point, std::int32_t width, std::int32_t height) {
    return HoverPolygon(point, width, height);
}

void CSnapEditorBase::ChangeMode(std::int32_t) {
    // This holds for any mode. A line drag still flagged then moves nothing, as MoveSelectedLine
    // refuses without the mark.
    SetAllLineNoEdit();
}
