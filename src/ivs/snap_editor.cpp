/*
 * Paints the rules over the picture and keeps a still picture in a memory device context. Each
 * drawing step holds the lock while it walks its list, turns fractions into pixels of the given
 * size and draws the shape before its texts, so labels lie on top. Outlines and fills go through a
 * Graphics object, while direction bands, arrows and texts use the device context directly with
 * the editor's own font and pen. LoadCanvas has to succeed in making the canvas before ShowCanvas
 * can copy it, and it replaces an earlier one through DeleteCanvas.
 */
#include "ivs/snap_editor.h"

#include "platform/codepage.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/draw_constants.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/gdi_objects.h"
#include "platform/graphics.h"
#include "platform/image_file.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Character cell of the tip texts, as the editor's font is made.
constexpr std::int32_t kCharWidth = 7;
constexpr std::int32_t kTextHalfHeight = 7;
constexpr std::int32_t kTextBoxHeight = 15;
// The direction band is this far above and below the line, in pixels.
constexpr std::int32_t kBandOffset = 4;
// A direction line flatter than this (fractions) is tilted to this height, so it keeps a side.
constexpr float kMinTilt = 0.007f;
// The arrow's tip lies this far from the line, in pixel units.
constexpr double kArrowReach = 30;
// The arrow: shaft half-width, head half-width, head length (pixels).
constexpr double kShaftHalfWidth = 4;
constexpr double kHeadHalfWidth = 12;
constexpr double kHeadLength = 18;
// Side labels: box size (fractions), and where it flips to stay inside the picture.
constexpr float kLabelWidth = 0.08f;
constexpr float kLabelHeight = 0.06f;
constexpr float kLabelEdge = 0.9f;
constexpr float kLabelRaise = 0.04f;
// The tip text of a direction line sits this far above its start, in a box for this many characters.
constexpr std::int32_t kDirectionTipRaise = 18;
constexpr std::int32_t kDirectionTipCharacters = 3;

// Components are clamped before the narrowing, so 300 becomes 255 instead of wrapping to 44. The
// colour is fully opaque.
plat::ARGB RuleColor(std::int32_t red, std::int32_t green, std::int32_t blue) {
    const auto byte = [](std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    return plat::makeArgb(255, byte(red), byte(green), byte(blue));
}

plat::PointF ToPointF(plat::Point point) {
    return {static_cast<double>(point.x), static_cast<double>(point.y)};
}

plat::Point Pixel(SnapPoint point, std::int32_t width, std::int32_t height) {
    return CSnapEditorBase::FractionToPixel(point, width, height);
}

// Counts bytes of the code page text, so a double-byte character takes two cells. The cap keeps
// the later multiplication by kCharWidth far inside 32 bits.
std::int32_t CharacterCount(const std::string& text) {
    return static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 1u << 20));
}

// One closed arrow outline from p to q with the selected pen: a shaft 8 pixels wide and a head
// 24 wide and 18 long.
void DrawArrow(plat::HDC dc, plat::Point p, plat::Point q) {
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    const double length = std::hypot(dx, dy);
    // Without a length there is no direction, and the divisions below would be by zero.
    if (length == 0) {
        return;
    }
    const double ux = dx / length;
    const double uy = dy / length;
    const auto trunc = [](double v) { return static_cast<std::int32_t>(v); };
    // (-uy, ux) is the unit vector turned by a right angle, which gives the half-widths on either
    // side. For p = (0, 0) and q = (30, 0), u is (0, 4), u3 is (0, 12) and the head's base b is
    // (12, 0).
    const plat::Point u{trunc(-uy * kShaftHalfWidth), trunc(ux * kShaftHalfWidth)};
    const plat::Point u3{trunc(-uy * kHeadHalfWidth), trunc(ux * kHeadHalfWidth)};
    const plat::Point b{trunc(q.x - ux * kHeadLength), trunc(q.y - uy * kHeadLength)};
    // The first point is repeated at the end because a polyline does not close itself.
    const plat::Point outline[] = {
        {p.x + u.x, p.y + u.y},   {b.x + u.x, b.y + u.y}, {b.x + u3.x, b.y + u3.y}, q,
        {b.x - u3.x, b.y - u3.y}, {b.x - u.x, b.y - u.y}, {p.x - u.x, p.y - u.y},   {p.x + u.x, p.y + u.y},
    };
    plat::polyline(dc, outline);
}

// The label box of an arrow's end (fractions), kept inside the picture.
plat::Rect LabelBox(SnapPoint at, std::int32_t width, std::int32_t height) {
    SnapPoint corner = at;
    // Only one shift applies, and the right edge takes precedence: x = 0.95 gives a box from 0.87
    // to 0.95, while y = 0.92 with a smaller x gives one from 0.88 to 0.94.
    if (at.x >= kLabelEdge) {
        corner.x -= kLabelWidth;
    } else if (at.y >= kLabelEdge) {
        corner.y -= kLabelRaise;
    }
    const plat::Point topLeft = Pixel(corner, width, height);
    const plat::Point bottomRight = Pixel({corner.x + kLabelWidth, corner.y + kLabelHeight}, width, height);
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

}  // namespace

CSnapEditor::CSnapEditor() {
    // Height 15 and width 7 match kTextBoxHeight and kCharWidth; TextBox measures with those
    // constants and not with the font, so they have to change together.
    m_hFont = plat::createFont(15, 7, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x50, nullptr);
    m_hPen = plat::createPen(plat::PS_SOLID, 1, kSnapDirectionPenColor);
}

CSnapEditor::~CSnapEditor() {
    DeleteCanvas();
    // Font and pen can be deleted here because the drawing code restores each device context it
    // selected them into; an object still selected could not be deleted properly.
    if (m_hFont) plat::deleteObject(m_hFont);
    if (m_hPen) plat::deleteObject(m_hPen);
}

plat::Rect CSnapEditor::TextBox(std::int32_t characters, std::int32_t x, std::int32_t y, std::int32_t width,
                                std::int32_t height) {
    // The empty rectangle makes DrawLabel draw nothing.
    if (characters <= 0) {
        return {};
    }
    // Integer division drops half a pixel for odd counts: 3 characters give 21 / 2 = 10, so the
    // box is 20 wide.
    const std::int32_t halfWidth = kCharWidth * characters / 2;
    if (x < halfWidth) x = halfWidth;
    // Applied after the left limit, so the right edge wins when the text is wider than the area:
    // 10 characters in a width of 50 span -20 to 50.
    if (x + halfWidth > width) x = width - halfWidth;
    if (y < kTextHalfHeight) y = kTextHalfHeight;
    if (y + kTextHalfHeight > height) y = height - kTextHalfHeight;
    return {x - halfWidth, y, x + halfWidth, y + kTextBoxHeight};
}

void CSnapEditor::DrawLabel(plat::HDC dc, const char* text, const plat::Rect& box) {
    if (box.isEmpty()) {
        return;
    }
    // drawText takes a pointer to a modifiable rectangle, so it works on a copy.
    plat::Rect rect = box;
    // The saved state also protects callers: DrawDirectionLines still has its pen selected after a
    // label.
    const std::int32_t saved = plat::saveDC(dc);
    if (m_hFont) plat::selectObject(dc, m_hFont);
    plat::setTextColor(dc, kSnapTextColor);
    plat::setBkMode(dc, plat::TRANSPARENT);
    plat::drawText(dc, text, &rect, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE);
    plat::restoreDC(dc, saved);
}

void CSnapEditor::DrawTips(plat::HDC dc, const std::string& tips, std::int32_t characters, plat::Point anchor,
                           std::int32_t width, std::int32_t height) {
    if (tips.empty()) {
        return;
    }
    // The text is drawn as UTF-8, but the box is sized from the caller's count, because UTF-8 can
    // need more bytes for the same characters.
    DrawLabel(dc, plat::localToUtf8(tips).c_str(), TextBox(characters, anchor.x, anchor.y, width, height));
}

void CSnapEditor::DrawEndSquares(plat::HDC dc, plat::Point start, plat::Point end) {
    plat::Graphics graphics(dc);
    const plat::ArgbBrush red(kSnapEndSquareArgb);
    // The size is even, so the integer division is exact and each square reaches 4 pixels to every
    // side of its end.
    const double half = kSnapEndSquareSize / 2;
    for (const plat::Point& at : {start, end}) {
        graphics.fillRectangle(red, at.x - half, at.y - half, kSnapEndSquareSize, kSnapEndSquareSize);
    }
}

void CSnapEditor::DrawPolygons(plat::HDC dc, std::int32_t width, std::int32_t height) {
    // Held for the whole pass, since the polygons may be edited on another thread while this one
    // draws.
    Locked locked(m_lock);
    plat::Graphics graphics(dc);
    if (!graphics.valid()) {
        return;
    }
    const plat::ArgbBrush fill(kSnapFillArgb);
    std::vector<plat::PointF> points;
    for (const SnapPolygon& polygon : m_polygons) {
        const std::int32_t count = std::clamp(polygon.pointCount, 0, kSnapMaxPolygonPoints);
        // Skipping empty polygons is what makes points[0] and points.back() valid below.
        if (count < 1) {
            continue;
        }
        points.clear();
        for (std::int32_t i = 0; i < count; ++i) {
            points.push_back(ToPointF(Pixel(polygon.points[i], width, height)));
        }
        const plat::ArgbPen pen(RuleColor(polygon.red, polygon.green, polygon.blue), kSnapRulePenWidth);
        const plat::Point first = Pixel(polygon.points[0], width, height);
        const std::int32_t characters = CharacterCount(polygon.tips);
        if (polygon.polygonType == SNAPPOLYGON_RECTANGLE) {
            // drawPolygon joins the last corner to the first by itself. The drawLines call for a
            // closed clicked polygon does not, and depends on the first point being stored again
            // at the end.
            graphics.drawPolygon(pen, points);
            DrawTips(dc, polygon.tips, characters, first, width, height);
        } else if (polygon.polygonType == SNAPPOLYGON_CLICKED && polygon.closed) {
            graphics.drawLines(pen, points);
            graphics.fillPolygon(fill, points, plat::FillMode::Alternate);
            // Drawn after the fill, so the translucent colour does not tint the text.
            DrawTips(dc, polygon.tips, characters, first, width, height);
        } else if (polygon.polygonType == SNAPPOLYGON_CLICKED) {
            // The rubber line from the last point to the pointer, then the edges so far.
            graphics.drawLine(pen, points.back(), ToPointF(Pixel(m_CurMovePos, width, height)));
            // A single point has no edge yet, so only the rubber line appears. The tip text of an
            // open polygon is not drawn.
            if (points.size() > 1) {
                graphics.drawLines(pen, points);
            }
        }
    }
}

void CSnapEditor::DrawColouredLines(plat::HDC dc, std::int32_t width, std::int32_t height) {
    Locked locked(m_lock);
    plat::Graphics graphics(dc);
    if (!graphics.valid()) {
        return;
    }
    for (const SnapLine& line : m_lines) {
        const plat::Point start = Pixel(line.start, width, height);
        const plat::Point end = Pixel(line.end, width, height);
        // The pen is built per line because each rule carries its own colour.
        graphics.drawLine(plat::ArgbPen(RuleColor(line.red, line.green, line.blue), kSnapRulePenWidth),
                          ToPointF(start), ToPointF(end));
        if (line.editMark) {
            DrawEndSquares(dc, start, end);
        }
        const plat::Point middle{(start.x + end.x) / 2, (start.y + end.y) / 2};
        DrawTips(dc, line.tips, CharacterCount(line.tips), middle, width, height);
    }
}

void CSnapEditor::DrawDirectionLines(plat::HDC dc, std::int32_t width, std::int32_t height) {
    Locked locked(m_lock);
    // The size must be positive because the arrow offsets are divided by width and height further
    // down.
    if (!dc || width < 1 || height < 1) {
        return;
    }
    const std::int32_t saved = plat::saveDC(dc);
    if (m_hFont) plat::selectObject(dc, m_hFont);
    if (m_hPen) plat::selectObject(dc, m_hPen);
    for (const SnapLine& line : m_lines) {
        // L is the end further left (the start on a tie); a nearly flat line is tilted a little.
        const bool startLeft = line.start.x <= line.end.x;
        // Ordering the ends by position instead of drawing direction keeps "A" and "B" on the same
        // sides when a line is drawn the other way round.
        const SnapPoint left = startLeft ? line.start : line.end;
        SnapPoint right = startLeft ? line.end : line.start;
        if (std::fabs(left.y - right.y) < kMinTilt) {
            // Only the local copy moves, and the stored rule stays as it is. With both ends at 0.5
            // the right one goes to 0.507; with equal heights it moves down.
            right.y = right.y < left.y ? left.y - kMinTilt : left.y + kMinTilt;
        }
        const plat::Point l = Pixel(left, width, height);
        const plat::Point r = Pixel(right, width, height);
        // The offset is purely vertical, so the band is 8 pixels high everywhere but gets thinner
        // across as the line steepens. The last segment closes it.
        plat::moveTo(dc, l.x, l.y - kBandOffset);
        plat::lineTo(dc, r.x, r.y - kBandOffset);
        plat::lineTo(dc, r.x, r.y + kBandOffset);
        plat::lineTo(dc, l.x, l.y + kBandOffset);
        plat::lineTo(dc, l.x, l.y - kBandOffset);

        // The angle to the horizontal, measured in fractions, from 0 to a right angle. A vertical
        // line divides by zero, which gives infinity and so a right angle; 0 / 0 cannot occur
        // because the tilt keeps the heights apart.
        const double theta = std::atan(std::fabs(double(right.y) - left.y) / std::fabs(double(right.x) - left.x));
        const double s = std::sin(theta);
        const double c = std::cos(theta);
        // Where an arrow starts, so that it clears the band on steep lines. Truncation and integer
        // division give whole steps from 0 to 4: s = 0.8 gives 6.4, then 6, then 3.
        const double h = static_cast<std::int32_t>(8 * s) / 2;
        // y grows downwards, so a line falling to the right needs its normal to point up and a
        // rising one needs it to point down. With this sign, sign 1 in the lambda below is the
        // side to the right of the line.
        const double side = left.y <= right.y ? -1 : 1;
        const double mx = (double(left.x) + right.x) / 2;
        const double my = (double(left.y) + right.y) / 2;
        // Goes from the midpoint along the normal by reach pixels, converted back to fractions.
        // For (0.2, 0.2) to (0.8, 0.8) in 1000 x 1000, s and c are 0.7071, so a reach of 30 on
        // side B ends near (0.521, 0.479).
        const auto at = [&](double sign, double reach) {
            return SnapPoint{static_cast<float>(mx + sign * reach * s / width),
                             static_cast<float>(my + sign * side * reach * c / height)};
        };
        const SnapPoint p1 = at(1, h);
        const SnapPoint p2 = at(1, kArrowReach);
        const SnapPoint p3 = at(-1, h);
        const SnapPoint p4 = at(-1, kArrowReach);
        if (line.lineType == SNAPLINE_TOWARDS_B || line.lineType == SNAPLINE_BOTH) {
            DrawArrow(dc, Pixel(p1, width, height), Pixel(p2, width, height));
        }
        if (line.lineType == SNAPLINE_TOWARDS_A || line.lineType == SNAPLINE_BOTH) {
            DrawArrow(dc, Pixel(p3, width, height), Pixel(p4, width, height));
        }
        // Both labels are drawn whatever the line type, at the arrow tips, even where no arrow was
        // drawn.
        DrawLabel(dc, "B", LabelBox(p2, width, height));
        DrawLabel(dc, "A", LabelBox(p4, width, height));

        const plat::Point start = Pixel(line.start, width, height);
        DrawTips(dc, line.tips, kDirectionTipCharacters, {start.x, start.y - kDirectionTipRaise}, width, height);
        if (line.editMark) {
            DrawEndSquares(dc, start, Pixel(line.end, width, height));
        }
    }
    plat::restoreDC(dc, saved);
}

// The canvas -------------------------------------------------------------------------------------

void CSnapEditor::DeleteCanvas() {
    // The device context goes first, because a bitmap cannot be deleted properly while it is
    // selected into one. Clearing the handles makes a second call harmless.
    if (m_hCanvasDC) {
        plat::deleteDC(m_hCanvasDC);
        m_hCanvasDC = nullptr;
    }
    if (m_hCanvasBitmap) {
        plat::deleteObject(m_hCanvasBitmap);
        m_hCanvasBitmap = nullptr;
    }
}

std::int32_t CSnapEditor::LoadCanvas(const std::string& path, plat::HDC reference, std::int32_t width,
                                     std::int32_t height) {
    // Leaves before anything is released, so a missing file keeps the earlier canvas.
    if (path.empty() || !plat::exists(path)) {
        return -1;
    }
    DeleteCanvas();
    const plat::LoadedImage picture = plat::loadImageFile(path);
    m_hCanvasDC = plat::createCompatibleDC(reference);
    // Made from the reference and not from the new memory context, which starts with a monochrome
    // bitmap and would yield a canvas without colour.
    m_hCanvasBitmap = plat::createCompatibleBitmap(reference, width, height);
    if (!m_hCanvasDC) {
        DeleteCanvas();
        // The 0 says that the file was found, not that a canvas exists; HasCanvas tells that.
        return 0;
    }
    if (m_hCanvasBitmap) {
        plat::selectObject(m_hCanvasDC, m_hCanvasBitmap);
    }
    // A file that is no readable picture leaves the canvas black, at the right size.
    if (picture) {
        plat::Graphics graphics(m_hCanvasDC);
        // The picture fills the whole rectangle, whatever its own proportions are.
        graphics.drawImage(*picture.surface, plat::Rect{0, 0, width, height});
    }
    return 0;
}

bool CSnapEditor::ShowCanvas(plat::HDC target, std::int32_t width, std::int32_t height) {
    if (!m_hCanvasDC || !target) {
        return false;
    }
    // Copies pixel for pixel without stretching, so width and height should be those the canvas
    // was loaded with.
    return plat::bitBlt(target, 0, 0, width, height, m_hCanvasDC, 0, 0, plat::SRCCOPY);
}
