/*
 * Turns the pane's mouse input and the page's calls into changes of the region model. With no
 * button down, a move looks for the handle under the pointer, and the next press and drag act on
 * that result, so a resize needs a hover before it. A press picks a region or just notes its
 * point; moves then drag the picked region or stretch a new one, and the release ends either. The
 * current region number links these steps: it counts from 1, 0 means none, and it is the list size
 * plus one while a new region is drawn. Records are mostly worked out first and stored under the
 * lock in one go.
 */
#include "region/region_editor_base.h"

#include "platform/window_tree.h"

#include <algorithm>
#include <mutex>

namespace {

// Tolerance of the handles, in region units.
constexpr std::int64_t kHandleTolerance = 6;

// CPluginLock as a standard lockable, for std::lock_guard.
class LockGuard {
public:
    explicit LockGuard(CPluginLock& lock) : lock_(lock) { lock_.Lock(); }
    ~LockGuard() { lock_.Unlock(); }
    // Not copyable, because a second guard on the same lock would unlock it twice.
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    CPluginLock& lock_;
};

// A region's points widened to 64 bits, so that moves and products cannot overflow.
struct WidePoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
};
// Corner order used throughout: p[0] lower left, p[1] lower right, p[2] upper right, p[3] upper
// left, which is counter-clockwise with y upwards. The turn tests and the handles depend on it.
struct WideRecord {
    WidePoint p[4];
};

WideRecord widen(const RegionRecord& r) { return {{{r.x0, r.y0}, {r.x1, r.y1}, {r.x2, r.y2}, {r.x3, r.y3}}}; }

RegionRecord narrow(const WideRecord& w) {
    using region::Saturate;
    return {Saturate(w.p[0].x), Saturate(w.p[0].y), Saturate(w.p[1].x), Saturate(w.p[1].y),
            Saturate(w.p[2].x), Saturate(w.p[2].y), Saturate(w.p[3].x), Saturate(w.p[3].y)};
}

// (b - a) x (c - a): positive when a, b, c turn counter-clockwise (y upwards).
std::int64_t cross(const WidePoint& a, const WidePoint& b, const WidePoint& c) {
    // For a = (0, 0), b = (10, 0), c = (10, 10) this is 10 * 10 - 0 * 10 = 100, a left turn; with
    // c = (10, -10) it is -100. Points on one line give 0.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The quadrilateral is not bent at corner index: the turn there is not clockwise.
bool turnsLeft(const WideRecord& w, int index) {
    // Adding 3 modulo 4 reaches the previous corner without a negative index: index 0 tests
    // corners 3, 0 and 1. Zero passes, so three corners in a straight line are accepted.
    return cross(w.p[(index + 3) % 4], w.p[index], w.p[(index + 1) % 4]) >= 0;
}

bool inside(std::int64_t value, std::int64_t low, std::int64_t high) { return low <= value && value <= high; }

// The default serves REGION_HANDLE_INSIDE, the move cursor. REGION_HANDLE_NONE would get it too,
// so callers ask only after a hit.
plat::Cursor cursorOf(std::int32_t handle) {
    switch (handle) {
        case REGION_HANDLE_UPPER_LEFT:
        case REGION_HANDLE_LOWER_RIGHT:
            return plat::Cursor::SizeNWSE;
        case REGION_HANDLE_UPPER_RIGHT:
        case REGION_HANDLE_LOWER_LEFT:
            return plat::Cursor::SizeNESW;
        case REGION_HANDLE_LEFT:
        case REGION_HANDLE_RIGHT:
            return plat::Cursor::SizeWE;
        case REGION_HANDLE_TOP:
        case REGION_HANDLE_BOTTOM:
            return plat::Cursor::SizeNS;
        default:
            return plat::Cursor::SizeAll;
    }
}

}  // namespace

region::RegionSpace CRegionEditorBase::Space() const {
    return {m_Model.m_iFirstSize, m_Model.m_iSecondSize, m_Model.m_iRegionType};
}

void CRegionEditorBase::OnMouseDown(plat::Point point, std::int32_t width, std::int32_t height) {
    // A press while a drawing is still open means no release ended it; the drawing is completed
    // here instead of being mixed with a new one.
    if (m_bDrawing) {
        FinishDrawing();
    } else if (m_Model.m_iRegionType != REGION_TYPE_GRID) {
        const plat::Point at = region::PointerToRegion(Space(), point, width, height);
        m_bPicked = false;
        const std::uint32_t current = m_Model.m_uCurRegion;
        // The handle lies partly outside the region, so a press on it could miss the box test
        // below. The hover result therefore goes first, and the range check keeps an outdated
        // number from indexing past the list.
        if (m_iHandle != REGION_HANDLE_NONE && current >= 1 && current <= m_Model.RegionCount()) {
            // The last hover found a part of the current region.
            m_bPicked = true;
            m_stPicked = m_Model.m_Regions[current - 1];
        } else {
            LockGuard guard(m_Lock);
            m_Model.m_uCurRegion = 0;
            // The first region in list order wins where regions overlap. The test uses the box
            // from corner 0 to corner 2, edges included; with no match the current region stays 0
            // and the press can start a new one.
            for (std::size_t i = 0; i < m_Model.m_Regions.size(); ++i) {
                const RegionRecord& r = m_Model.m_Regions[i];
                if (r.x0 <= at.x && at.x <= r.x2 && r.y0 <= at.y && at.y <= r.y2) {
                    m_Model.m_uCurRegion = static_cast<std::uint32_t>(i + 1);
                    m_stPicked = r;
                    m_bPicked = true;
                    break;
                }
            }
        }
        // The first move of a drag falls back to the position at the press.
        if (m_bPicked) {
            LockGuard guard(m_Lock);
            m_stNewRecord = m_stPicked;
        }
    }
    m_bButtonDown = true;
    m_ptDown = point;
    m_ptLast = point;
}

void CRegionEditorBase::OnMouseMove(plat::Point point, std::int32_t width, std::int32_t height) {
    // Positions outside the picture keep the last valid coordinate (the bottom edge is valid).
    if (point.x < 0 || point.x >= width) {
        // Each axis falls back on its own, so a pointer that leaves at the side still follows
        // vertical movement. With a width of 704, x = 703 is taken and x = 704 is replaced by the
        // last valid x.
        point.x = m_ptLast.x;
    } else {
        m_ptLast.x = point.x;
    }
    if (point.y < 0 || point.y > height) {
        point.y = m_ptLast.y;
    } else {
        m_ptLast.y = point.y;
    }

    if (!m_bButtonDown) {
        if (m_Model.m_uCurRegion != 0 && m_Model.m_iRegionType == REGION_TYPE_FREE) {
            m_iHandle = HoverHandle(region::PointerToRegion(Space(), point, width, height));
        } else {
            m_iHandle = REGION_HANDLE_NONE;
        }
        return;
    }
    if (m_bPicked) {
        Drag(point, width, height);
        return;
    }
    if (m_byDrawStatus == 0) return;
    if (!m_bDrawing) {
        LockGuard guard(m_Lock);
        // With a maximum of one, the new region replaces the old one.
        if (m_Model.m_uMaxRegions == 1 && m_Model.RegionCount() >= m_Model.m_uMaxRegions) {
            m_Model.ClearRegions();
        }
        m_bDrawing = true;
        // Numbers the region before it exists: when FinishDrawing appends the record, this number
        // already selects it. If nothing is appended, FinishDrawing sets the number back.
        m_Model.m_uCurRegion = m_Model.RegionCount() + 1;
        return;  // nothing is shown before the next move
    }

    // The band is kept inside the picture even when the pane was resized since the press.
    auto clampTo = [](std::int32_t v, std::int32_t limit) { return std::clamp(v, 0, std::max(limit, 0)); };
    // Taking minimum and maximum makes the band independent of the drag direction: a press at
    // (200, 150) and a pointer at (100, 50) give left 100, top 50, right 200, bottom 150.
    m_rcRubber = {clampTo(std::min(m_ptDown.x, point.x), width), clampTo(std::min(m_ptDown.y, point.y), height),
                  clampTo(std::max(m_ptDown.x, point.x), width), clampTo(std::max(m_ptDown.y, point.y), height)};
    const RegionRecord record = region::RubberBandToRecord(Space(), m_rcRubber, width, height);
    LockGuard guard(m_Lock);
    m_stNewRecord = record;
    // Cells are selected on each move, not at the release, so a band that grows and then shrinks
    // leaves the cells it passed over selected.
    if (m_Model.m_iKind == REGION_KIND_MOVE_DETECTION) SelectCells(record);
    m_bShowNew = true;
}

// Call with the lock held. Region y grows upwards while row 0 is the top row, so the rows are
// flipped: with 18 rows, y0 = 3 and y2 = 5 select rows 13 and 14. The end values are exclusive and
// are limited by both the model's sizes and the grid constants; a record outside the grid gives
// empty loops.
void CRegionEditorBase::SelectCells(const RegionRecord& record) {
    const std::int32_t rows = m_Model.m_iFirstSize;
    const std::int32_t firstRow = std::max(rows - record.y2, 0);
    const std::int32_t endRow = std::min({rows - record.y0, rows, kRegionGridRows});
    const std::int32_t firstColumn = std::max(record.x0, 0);
    const std::int32_t endColumn = std::min({record.x2, m_Model.m_iSecondSize, kRegionGridColumns});
    for (std::int32_t r = firstRow; r < endRow; ++r) {
        for (std::int32_t c = firstColumn; c < endColumn; ++c) m_Model.SetCell(r, c, 1);
    }
}

void CRegionEditorBase::OnMouseUp(plat::Point /*point*/, std::int32_t /*width*/, std::int32_t /*height*/) {
    if (m_bDrawing) {
        FinishDrawing();
    } else if (m_Model.m_iRegionType == REGION_TYPE_FREE && m_bPicked) {
        m_bPicked = false;
        m_stPicked = {};
    }
    // The list may have been emptied or replaced while the button was down. A number past its end
    // becomes that of the last region, or 0 for an empty list.
    if (m_Model.m_uCurRegion > m_Model.RegionCount()) {
        LockGuard guard(m_Lock);
        m_Model.m_uCurRegion = m_Model.RegionCount();
    }
    m_bButtonDown = false;
}

void CRegionEditorBase::FinishDrawing() {
    {
        LockGuard guard(m_Lock);
        const RegionRecord& r = m_stNewRecord;
        // A record without width or height, or one beyond the maximum, is dropped and the last
        // region becomes current. r refers to m_stNewRecord, so the reset below has to come after
        // the append.
        if (r.x0 != r.x2 && r.y0 != r.y2 && m_Model.RegionCount() < m_Model.m_uMaxRegions) {
            m_Model.m_Regions.push_back(r);
        } else {
            m_Model.m_uCurRegion = m_Model.RegionCount();
        }
        m_stNewRecord = {};
        m_bShowNew = false;
    }
    m_bDrawing = false;
}

std::int32_t CRegionEditorBase::HoverHandle(plat::Point at) {
    const std::uint32_t current = m_Model.m_uCurRegion;
    if (current < 1 || current > m_Model.RegionCount()) return REGION_HANDLE_NONE;
    const WideRecord w = widen(m_Model.m_Regions[current - 1]);
    const WidePoint &p0 = w.p[0], &p1 = w.p[1], &p2 = w.p[2], &p3 = w.p[3];
    const std::int64_t x = at.x;
    const std::int64_t y = at.y;
    const std::int64_t t = kHandleTolerance;
    const std::int64_t mx = (p2.x + p3.x) / 2;
    const std::int64_t myl = (p3.y + p0.y) / 2;
    const std::int64_t myr = (p1.y + p2.y) / 2;
    const std::int32_t mode = m_Model.m_iDisplayMode;

    std::int32_t handle = REGION_HANDLE_NONE;
    if (mode == REGION_DISPLAY_SHELTER || mode == REGION_DISPLAY_QUADRILATERAL) {
        if (p3.x - t <= x && x < p3.x + t && p3.y - t < y && y <= p3.y + t) {
            handle = REGION_HANDLE_UPPER_LEFT;
        } else if (inside(x, mx - t, mx + t) && p3.y - t < y && y <= p3.y + t) {
            handle = REGION_HANDLE_TOP;
        } else if (p2.x - t < x && x <= p2.x + t && p2.y - t < y && y <= p2.y + t) {
            handle = REGION_HANDLE_UPPER_RIGHT;
        } else if (p3.x - t <= x && x < p3.x + t && inside(y, myl - t, myl + t)) {
            handle = REGION_HANDLE_LEFT;
        } else if (p2.x - t < x && x <= p2.x + t && inside(y, myr - t, myr + t)) {
            handle = REGION_HANDLE_RIGHT;
        } else if (p0.x - t <= x && x < p0.x + t && p0.y - t <= y && y < p0.y + t) {
            handle = REGION_HANDLE_LOWER_LEFT;
        } else if (inside(x, mx - t, mx + t) && p1.y - t <= y && y < p1.y + t) {
            handle = REGION_HANDLE_BOTTOM;
        } else if (p1.x - t < x && x <= p1.x + t && p1.y - t <= y && y < p1.y + t) {
            handle = REGION_HANDLE_LOWER_RIGHT;
        }
    }
    if (handle == REGION_HANDLE_NONE) {
        bool within = false;
        if (mode == REGION_DISPLAY_QUADRILATERAL) {
            const WidePoint point{x, y};
            // The point is inside when it lies to the left of, or on, each edge walked
            // counter-clockwise. For a square from (0, 0) to (10, 10), the point (5, -1) gives 10
            // * -1 = -10 at the bottom edge and is outside.
            within = cross(p0, p1, point) >= 0 && cross(p1, p2, point) >= 0 && cross(p2, p3, point) >= 0 &&
                     cross(p3, p0, point) >= 0;
        } else {
            within = inside(x, p3.x, p1.x) && inside(y, p1.y, p3.y);
        }
        if (within) handle = REGION_HANDLE_INSIDE;
    }
    // On a miss the cursor is left as it was.
    if (handle != REGION_HANDLE_NONE) plat::setCursor(cursorOf(handle));
    return handle;
}

void CRegionEditorBase::Drag(plat::Point point, std::int32_t width, std::int32_t height) {
    // The movement is measured from the press and applied to the record saved there, not to the
    // previous move's result, so rounding in the conversion does not add up over a long drag.
    const plat::Point move = region::MovementToRegion(Space(), {point.x - m_ptDown.x, point.y - m_ptDown.y}, width, height);
    const std::int64_t dx = move.x;
    const std::int64_t dy = move.y;
    const WideRecord pressed = widen(m_stPicked);
    WideRecord w = pressed;
    auto moveX = [&](std::initializer_list<int> corners) {
        for (int i : corners) w.p[i].x += dx;
    };
    auto moveY = [&](std::initializer_list<int> corners) {
        for (int i : corners) w.p[i].y -= dy;  // region y grows upwards
    };
    const bool quadrilateral = m_Model.m_iDisplayMode == REGION_DISPLAY_QUADRILATERAL;
    // A corner of a quadrilateral moves alone and goes back to where it was at the press when the
    // shape would turn the wrong way at it or at a neighbour.
    auto moveCorner = [&](int corner, std::initializer_list<int> tested) {
        moveX({corner});
        moveY({corner});
        // Only the moved corner and its two neighbours need testing, since the turn at the
        // opposite corner does not involve the moved one. After a reset, the remaining tests see
        // the shape as it was at the press.
        for (int i : tested) {
            if (!turnsLeft(w, i)) w.p[corner] = pressed.p[corner];
        }
    };
    switch (m_iHandle) {
        case REGION_HANDLE_LEFT:
            // Moving an edge shifts both of its corners, which keeps a box rectangular. For a
            // quadrilateral the edge handles change nothing, so it stays where it was at the
            // press.
            if (!quadrilateral) moveX({0, 3});
            break;
        case REGION_HANDLE_UPPER_LEFT:
            if (quadrilateral) {
                moveCorner(3, {3, 2, 0});
            } else {
                // A box corner pulls its two edges along: the left edge through corners 3 and 0,
                // the top edge through 3 and 2.
                moveX({3, 0});
                moveY({3, 2});
            }
            break;
        case REGION_HANDLE_LOWER_LEFT:
            if (quadrilateral) {
                moveCorner(0, {0, 3, 1});
            } else {
                moveX({0, 3});
                moveY({0, 1});
            }
            break;
        case REGION_HANDLE_RIGHT:
            if (!quadrilateral) moveX({1, 2});
            break;
        case REGION_HANDLE_UPPER_RIGHT:
            if (quadrilateral) {
                moveCorner(2, {3, 2, 1});
            } else {
                moveX({2, 1});
                moveY({2, 3});
            }
            break;
        case REGION_HANDLE_LOWER_RIGHT:
            if (quadrilateral) {
                moveCorner(1, {0, 1, 2});
            } else {
                moveX({1, 2});
                moveY({1, 0});
            }
            break;
        case REGION_HANDLE_TOP:
            if (!quadrilateral) moveY({2, 3});
            break;
        case REGION_HANDLE_BOTTOM:
            if (!quadrilateral) moveY({0, 1});
            break;
        default:  // inside, or a region picked by a press inside it
            moveX({0, 1, 2, 3});
            moveY({0, 1, 2, 3});
            break;
    }
    switch (m_iHandle) {
        case REGION_HANDLE_UPPER_LEFT:
        case REGION_HANDLE_LOWER_LEFT:
        case REGION_HANDLE_UPPER_RIGHT:
        case REGION_HANDLE_LOWER_RIGHT:
        case REGION_HANDLE_INSIDE:
            plat::setCursor(cursorOf(m_iHandle));
            break;
        default:
            break;
    }

    // A region that would leave the picture keeps the coordinates of its last accepted position
    // on that axis. All four points are checked, so a quadrilateral's corner cannot leave either.
    const WideRecord last = widen(m_stNewRecord);
    std::int64_t minX = w.p[0].x, maxX = w.p[0].x, minY = w.p[0].y, maxY = w.p[0].y;
    for (const WidePoint& p : w.p) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Here the first size bounds x and the second y, whereas SelectCells takes the first size as
    // the row count. Because only the offending axis falls back, a region pushed against a border
    // still slides along it: with a limit of 704, x from 600 to 700 moved by 10 would reach 710,
    // so x stays and y may change.
    if (minX < 0 || maxX > m_Model.m_iFirstSize) {
        for (int i = 0; i < 4; ++i) w.p[i].x = last.p[i].x;
    }
    if (minY < 0 || maxY > m_Model.m_iSecondSize) {
        for (int i = 0; i < 4; ++i) w.p[i].y = last.p[i].y;
    }
    const RegionRecord result = narrow(w);
    // Equal edges are refused too. Returning before the store leaves the last accepted position in
    // the list, so a left edge dragged past the right one stops.
    if (!quadrilateral && !(result.x0 < result.x2 && result.y0 < result.y2)) return;  // a box may not invert
    LockGuard guard(m_Lock);
    // Stored twice: the list entry is what gets painted and reported, and the new record is the
    // fallback for the next move.
    m_stNewRecord = result;
    const std::uint32_t current = m_Model.m_uCurRegion;
    if (current >= 1 && current <= m_Model.RegionCount()) m_Model.m_Regions[current - 1] = result;
}

const char* CRegionEditorBase::GetRegionInfo() {
    // OnMouseUp ignores its arguments, so the size of 1 x 1 has no effect. It takes the lock
    // itself and therefore runs before the guard. It also marks the button as up, so later moves
    // of the same press only hover.
    if (m_bDrawing) OnMouseUp(m_ptLast, 1, 1);
    LockGuard guard(m_Lock);
    return m_Model.BuildReply();
}

std::int32_t CRegionEditorBase::SetRegionInfo(const char* text) {
    LockGuard guard(m_Lock);
    const std::int32_t result = m_Model.ReadDocument(text);
    // After a failed read the pick and the handle are kept.
    if (result == 0) {
        // What the press picked or the hover found belonged to the regions that are gone.
        m_bPicked = false;
        m_iHandle = REGION_HANDLE_NONE;
    }
    return result;
}

std::int32_t CRegionEditorBase::ClearRegion() {
    LockGuard guard(m_Lock);
    m_Model.ClearRegions();
    // Hides the band only until the next move of a drawing in progress, which shows it again.
    // Dropping the pick stops a running drag from continuing on the emptied list.
    m_bShowNew = false;
    m_bPicked = false;
    return 0;
}

void CRegionEditorBase::SetDrawStatus(std::int32_t flag) {
    // Only the low byte counts: 0x100 turns drawing off, 0x101 turns it on.
    m_byDrawStatus = static_cast<std::uint8_t>(flag & 0xFF);
    m_iHandle = REGION_HANDLE_NONE;
}

void CRegionEditorBase::SelectAllCells() {
    if (m_Model.m_iKind != REGION_KIND_MOVE_DETECTION) return;
    // Held over the whole loop, so a painted frame shows the grid either before or after the
    // selection, not halfway.
    LockGuard guard(m_Lock);
    for (std::int32_t r = 0; r < m_Model.m_iFirstSize; ++r) {
        for (std::int32_t c = 0; c < m_Model.m_iSecondSize; ++c) m_Model.SetCell(r, c, 1);
    }
}
