#include "region/region_editor.h"

#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/draw_constants.h"
#include "platform/gdi_objects.h"
#include "platform/graphics.h"

#include <algorithm>
#include <optional>

using region::RegionSpace;
using region::Single;
using region::TruncToInt;

namespace {

// Pixel boxes far outside the frame are brought close to it before they are painted: nothing
// visible changes (the handles reach 4 pixels out), and no drawing call sees extreme numbers.
constexpr std::int32_t kPaintMargin = 16;

plat::Rect nearFrame(const plat::Rect& box, std::int32_t width, std::int32_t height) {
    auto clampTo = [](std::int32_t v, std::int32_t limit) { return std::clamp(v, -kPaintMargin, limit + kPaintMargin); };
    return {clampTo(box.left, width), clampTo(box.top, height), clampTo(box.right, width), clampTo(box.bottom, height)};
}

}  // namespace

struct CRegionEditor::Frame {
    plat::HDC dc;
    std::int32_t width;
    std::int32_t height;
    RegionSpace space;
    std::int32_t displayMode;
    // Made when the first quadrilateral of the frame is painted.
    std::optional<plat::Graphics> graphics;
};

CRegionEditor::CRegionEditor()
    : m_hRedBrush(plat::createSolidBrush(kRegionRedColor)),
      m_hGreyBrush(plat::createSolidBrush(kRegionGreyColor)),
      m_hRedPen(plat::createPen(plat::PS_SOLID, 1, kRegionRedColor)) {}

CRegionEditor::~CRegionEditor() {
    plat::deleteObject(m_hRedBrush);
    plat::deleteObject(m_hGreyBrush);
    plat::deleteObject(m_hRedPen);
}

void CRegionEditor::Draw(plat::HDC dc, std::int32_t width, std::int32_t height) {
    if (!dc || width <= 0 || height <= 0) return;
    plat::HGDIOBJ oldBrush = plat::selectObject(dc, m_hRedBrush);
    plat::HGDIOBJ oldPen = plat::selectObject(dc, m_hRedPen);
    m_Lock.Lock();
    Frame frame{dc, width, height, Space(), m_Model.m_iDisplayMode, std::nullopt};
    if (m_Model.m_iKind != REGION_KIND_MOVE_DETECTION) {
        const std::uint32_t current = m_Model.m_uCurRegion;
        for (std::size_t i = 0; i < m_Model.m_Regions.size(); ++i) {
            PaintRegion(frame, m_Model.m_Regions[i], i + 1 == current);
        }
    } else {
        PaintCells(frame);
    }
    if (m_bShowNew) {
        if (m_Model.m_iKind == REGION_KIND_MOVE_DETECTION) {
            PaintCells(frame);
        } else {
            PaintRegion(frame, m_stNewRecord, true);
        }
    }
    m_Lock.Unlock();
    if (oldBrush) plat::selectObject(dc, oldBrush);
    if (oldPen) plat::selectObject(dc, oldPen);
}

void CRegionEditor::PaintRegion(Frame& frame, const RegionRecord& record, bool selected) {
    if (frame.space.regionType == REGION_TYPE_GRID) {
        PaintGridRegion(frame, record);
        return;
    }
    if (frame.displayMode == REGION_DISPLAY_QUADRILATERAL) {
        PaintQuadrilateral(frame, record, selected);
        return;
    }
    plat::Rect box;
    if (!region::RegionBoxToPixels(frame.space, record, frame.width, frame.height, &box)) return;
    box = nearFrame(box, frame.width, frame.height);
    if (frame.displayMode != REGION_DISPLAY_SHELTER) {
        plat::frameRect(frame.dc, box, m_hRedBrush);
        return;
    }
    plat::fillRect(frame.dc, box, m_hGreyBrush);
    if (!selected) return;
    plat::frameRect(frame.dc, box, m_hRedBrush);
    const std::int32_t s = kRegionHandleSize;
    const std::int32_t l = box.left, t = box.top, r = box.right, b = box.bottom;
    const std::int32_t midRow = (t + b - s) / 2, midRowEnd = (t + b + s) / 2;
    const std::int32_t midColumn = (l + r - s) / 2, midColumnEnd = (l + r + s) / 2;
    const plat::Rect squares[] = {
        {l - s, t - s, l, t},           {l - s, b, l, b + s},           {r, t - s, r + s, t},
        {r, b, r + s, b + s},           {l - s, midRow, l, midRowEnd},  {r, midRow, r + s, midRowEnd},
        {midColumn, t - s, midColumnEnd, t}, {midColumn, b, midColumnEnd, b + s},
    };
    for (const plat::Rect& square : squares) plat::fillRect(frame.dc, square, m_hRedBrush);
}

void CRegionEditor::PaintGridRegion(Frame& frame, const RegionRecord& record) {
    plat::Rect box;
    if (!region::RegionBoxToPixels(frame.space, record, frame.width, frame.height, &box)) return;
    // A region outside the grid (a document may give one) starts at the left edge.
    box.left = std::max(box.left, 0);
    plat::frameRect(frame.dc, box, m_hRedBrush);
    const float cellWidth = static_cast<float>(double(frame.width) / frame.space.secondSize);
    const float cellHeight = static_cast<float>(Single(double(frame.height) / frame.space.firstSize));
    // Lines at left + k x cell width, summed in single precision, while inside the box; a cell
    // too small to move the sum ends the lines instead of repeating one forever.
    // A one-pixel pen line from (x, top) to (x, bottom) lights [top, bottom) of column x: the
    // same pixels as a one-pixel wide fill, which is what is drawn.
    float x = static_cast<float>(box.left);
    for (std::int32_t k = 0; k <= box.right - box.left; ++k) {
        const float next = x + cellWidth;
        if (!(next > x) || !(next < box.right)) break;
        x = next;
        const std::int32_t column = TruncToInt(x);
        plat::fillRect(frame.dc, {column, box.top, column + 1, box.bottom}, m_hRedBrush);
    }
    float y = static_cast<float>(box.top);
    for (std::int32_t k = 0; k <= box.bottom - box.top; ++k) {
        const float next = y + cellHeight;
        if (!(next > y) || !(next < box.bottom)) break;
        y = next;
        const std::int32_t row = TruncToInt(y);
        plat::fillRect(frame.dc, {box.left, row, box.right, row + 1}, m_hRedBrush);
    }
}

void CRegionEditor::PaintQuadrilateral(Frame& frame, const RegionRecord& record, bool selected) {
    plat::Point p[4];
    const std::int32_t xs[4] = {record.x0, record.x1, record.x2, record.x3};
    const std::int32_t ys[4] = {record.y0, record.y1, record.y2, record.y3};
    for (int i = 0; i < 4; ++i) {
        if (!region::CornerToPixels(frame.space, xs[i], ys[i], frame.width, frame.height, &p[i])) return;
    }
    if (!frame.graphics) frame.graphics.emplace(frame.dc);
    const plat::PointF corners[4] = {{double(p[0].x), double(p[0].y)},
                                     {double(p[1].x), double(p[1].y)},
                                     {double(p[2].x), double(p[2].y)},
                                     {double(p[3].x), double(p[3].y)}};
    frame.graphics->fillPolygon(plat::ArgbBrush(kRegionQuadFillArgb), corners, plat::FillMode::Alternate);
    if (!selected) return;
    frame.graphics->drawPolygon(plat::ArgbPen(kRegionQuadEdgeArgb, 1.0), corners);
    // Squares just outside the corners: up-left of p3, down-left of p0, up-right of p2,
    // down-right of p1, each with its near corner on the corner's pixel.
    const std::int32_t s = kRegionHandleSize;
    auto square = [&](plat::Point at, std::int32_t dx, std::int32_t dy) {
        const plat::Rect box{dx < 0 ? at.x - s : at.x, dy < 0 ? at.y - s : at.y, dx < 0 ? at.x : at.x + s,
                             dy < 0 ? at.y : at.y + s};
        plat::fillRect(frame.dc, nearFrame(box, frame.width, frame.height), m_hRedBrush);
    };
    square(p[3], -1, -1);
    square(p[0], -1, 1);
    square(p[2], 1, -1);
    square(p[1], 1, 1);
}

void CRegionEditor::PaintCells(Frame& frame) {
    const std::int32_t rows = std::min(m_Model.m_iFirstSize, kRegionGridRows);
    const std::int32_t columns = std::min(m_Model.m_iSecondSize, kRegionGridColumns);
    if (rows <= 0 || columns <= 0) return;
    const double cellWidth = Single(double(frame.width) / columns);
    const double cellHeight = Single(double(frame.height) / rows);
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
            if (m_Model.m_iCells[r][c] != 1) continue;
            const std::int32_t left = TruncToInt(c * cellWidth);
            const std::int32_t top = TruncToInt(r * cellHeight);
            const std::int32_t right = TruncToInt(left + cellWidth);
            const std::int32_t bottom = TruncToInt(top + cellHeight);
            // The four pen lines (left, top) -> (right, top) -> (right, bottom) -> (left, bottom)
            // -> (left, top), each without its end pixel, light exactly the one-pixel frame of
            // [left, right] x [top, bottom]: drawn as that frame.
            plat::frameRect(frame.dc, {left, top, right + 1, bottom + 1}, m_hRedBrush);
        }
    }
}
