// Drawing of the time bar: everything goes into the off-screen bitmap, which is then copied to
// the window in one block.
#include "timeline/play_bar_time_ctrl_base.h"

#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/draw_constants.h"
#include "platform/font.h"
#include "platform/gdi_objects.h"
#include "platform/text.h"
#include "timeline/time_text.h"

#include <algorithm>
#include <utility>

namespace {

// Marks a column without a recording. Ordinary colours leave the top byte zero, so none of them
// equals it.
constexpr plat::COLORREF kNoSpan = 0xFFFFFFFFu;
constexpr std::int32_t kTickMarkHeight = 4;
constexpr std::int32_t kLabelGap = 2;           // tick labels end this far above the band's bottom
constexpr std::int32_t kRecordBandInset = 3;    // the record band keeps this far from its edges
constexpr std::int32_t kCurrentTimeTop = 12;
constexpr std::int32_t kHoverTimeTop = 2;

// Text centred on x with its top at y, in the font and colour.
void centredText(plat::HDC dc, plat::HFONT font, plat::COLORREF color, std::int32_t x, std::int32_t y,
                 const std::string& text) {
    // Without a font nothing is drawn, rather than text in whatever font the DC holds.
    if (!font || text.empty()) return;
    plat::HGDIOBJ old = plat::selectObject(dc, font);
    plat::setTextColor(dc, color);
    plat::Size extent;
    plat::getTextExtent(dc, text, &extent);
    // Half the measured width goes to each side: a text 61 wide centred on 100 starts at 70.
    plat::textOut(dc, x - extent.cx / 2, y, text);
    plat::selectObject(dc, old);
}

}  // namespace

// Frees any earlier set first, so a second call leaks no handles. The pens and the two brushes
// keep the colours of this moment; a later SetColors reaches only the text and record band
// colours, which are read at each drawing.
void CPlayBarTimeCtrl_Base::CreateGdiObjects() {
    DeleteGdiObjects();
    m_hLargeFont = plat::createFont(18, 6, 0, 0, plat::FW_BOLD, 0, 0, 0, plat::DEFAULT_CHARSET, 0, 0, 0, 0,
                                    "MS Sans Serif");
    m_hSmallFont = plat::createFont(14, 5, 0, 0, plat::FW_BOLD, 0, 0, 0, plat::DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    m_hBackgroundPen = plat::createPen(plat::PS_SOLID, 1, m_colors[COLOR_BAR_BACKGROUND]);
    m_hMidlinePen = plat::createPen(plat::PS_SOLID, 1, m_colors[COLOR_BAR_MIDLINE]);
    m_hScaleLinePen = plat::createPen(plat::PS_SOLID, 1, m_colors[COLOR_BAR_SCALELINE]);
    m_hBackgroundBrush = plat::createSolidBrush(m_colors[COLOR_BAR_BACKGROUND]);
    m_hTitleBrush = plat::createSolidBrush(m_colors[COLOR_BAR_TITLE_BACKGROUND]);
}

void CPlayBarTimeCtrl_Base::DeleteGdiObjects() {
    if (m_hMemDC) {
        // GDI does not delete a bitmap that is selected into a DC, so the DC gets its original one
        // back before m_hMemBitmap is deleted below.
        plat::selectObject(m_hMemDC, m_hOldBitmap);
        plat::deleteDC(m_hMemDC);
    }
    for (plat::HGDIOBJ object :
         {plat::HGDIOBJ(m_hLargeFont), plat::HGDIOBJ(m_hSmallFont), plat::HGDIOBJ(m_hBackgroundPen),
          plat::HGDIOBJ(m_hMidlinePen), plat::HGDIOBJ(m_hScaleLinePen), plat::HGDIOBJ(m_hBackgroundBrush),
          plat::HGDIOBJ(m_hTitleBrush), plat::HGDIOBJ(m_hMemBitmap)}) {
        if (object) plat::deleteObject(object);
    }
    // Null handles let this run again, as it does from OnDestroy and then the destructor, without
    // deleting anything twice.
    m_hLargeFont = m_hSmallFont = nullptr;
    m_hBackgroundPen = m_hMidlinePen = m_hScaleLinePen = nullptr;
    m_hBackgroundBrush = m_hTitleBrush = nullptr;
    m_hMemDC = nullptr;
    m_hMemBitmap = nullptr;
    m_hOldBitmap = nullptr;
    m_szMem = {};
}

// Keeps the bitmap while the size stays the same. If a new one cannot be made, the old bitmap and
// its size remain in place and Draw skips this picture.
bool CPlayBarTimeCtrl_Base::EnsureBackBuffer(std::int32_t width, std::int32_t height) {
    if (m_hMemDC && m_szMem == plat::Size{width, height}) return true;
    if (!m_hMemDC) {
        m_hMemDC = plat::createCompatibleDC(nullptr);
        if (!m_hMemDC) return false;
    }
    plat::HBITMAP bitmap = plat::createCompatibleBitmap(m_hMemDC, width, height);
    if (!bitmap) return false;
    plat::HGDIOBJ previous = plat::selectObject(m_hMemDC, bitmap);
    // Only the first bitmap replaced is the DC's own; later ones are earlier buffers, deleted on
    // the next line now that they are no longer selected.
    if (!m_hOldBitmap) m_hOldBitmap = previous;
    if (m_hMemBitmap) plat::deleteObject(m_hMemBitmap);
    m_hMemBitmap = bitmap;
    m_szMem = {width, height};
    return true;
}

// Paints from back to front: background, title strip, record band, scale, spans, midline, texts.
// The size is the one Measure last stored, and an empty client or a missing buffer leaves the
// target untouched.
void CPlayBarTimeCtrl_Base::Draw(plat::HDC target) {
    const std::int32_t width = m_rcClient.width();
    const std::int32_t height = m_rcClient.height();
    if (!target || width <= 0 || height <= 0 || !EnsureBackBuffer(width, height)) return;
    plat::HDC dc = m_hMemDC;

    // rectangle uses both the pen and the brush, so a missing one is replaced by a stock object
    // that draws nothing.
    plat::HGDIOBJ oldPen = plat::selectObject(dc, m_hBackgroundPen ? m_hBackgroundPen : plat::getStockObject(plat::NULL_PEN));
    plat::HGDIOBJ oldBrush = plat::selectObject(dc, m_hBackgroundBrush ? m_hBackgroundBrush : plat::getStockObject(plat::NULL_BRUSH));
    plat::rectangle(dc, 0, 0, width, height);
    if (m_hTitleBrush) plat::selectObject(dc, m_hTitleBrush);
    plat::rectangle(dc, 0, 0, width, m_iScaleBottom);
    plat::setBkMode(dc, plat::TRANSPARENT);

    // Without rows only the background, midline and texts appear.
    if (!m_rows.empty()) {
        plat::HBRUSH record = plat::createSolidBrush(m_colors[COLOR_BAR_RECORD_BACKGROUND]);
        // With the scale band ending at 46 and a height of 100, this fills rows 49 to 96.
        plat::fillRect(dc, {0, m_iScaleBottom + kRecordBandInset, width, height - kRecordBandInset}, record);
        plat::deleteObject(record);
        DrawScale(dc);
        // Drawn after the scale, so recordings cover its vertical lines.
        DrawSpans(dc);
    }

    if (m_hMidlinePen) {
        plat::selectObject(dc, m_hMidlinePen);
        plat::moveTo(dc, m_scale.midlineX, 0);
        plat::lineTo(dc, m_scale.midlineX, height);
    }
    DrawTexts(dc);
    // Leaves the DC with its own pen and brush, which the next Draw saves again.
    plat::selectObject(dc, oldPen);
    plat::selectObject(dc, oldBrush);

    plat::bitBlt(target, 0, 0, width, height, dc, 0, 0, plat::SRCCOPY);
}

void CPlayBarTimeCtrl_Base::DrawScale(plat::HDC dc) {
    const std::int32_t bottom = m_rcClient.height();
    std::int32_t x = 0;
    std::int64_t time = 0;
    m_scale.FirstDrawnTick(&x, &time);
    plat::HGDIOBJ oldFont = m_hSmallFont ? plat::selectObject(dc, m_hSmallFont) : nullptr;
    plat::setTextColor(dc, m_colors[COLOR_BAR_SCALE_TIME]);
    // Position and time advance together, so each label belongs to its tick. The loop relies on a
    // tick width of at least 1 to end.
    for (; x <= m_scale.rightX; x += m_scale.tickWidth, time += m_scale.step) {
        if (m_hBackgroundPen) {
            plat::selectObject(dc, m_hBackgroundPen);
            plat::moveTo(dc, x, m_iScaleBottom - kTickMarkHeight);
            // lineTo leaves out its end point: with the band ending at 46 the mark covers 42 to
            // 45, and the scale line takes over at 46.
            plat::lineTo(dc, x, m_iScaleBottom);
        }
        if (m_hScaleLinePen) {
            plat::selectObject(dc, m_hScaleLinePen);
            plat::moveTo(dc, x, m_iScaleBottom);
            plat::lineTo(dc, x, bottom);
        }
        if (m_hSmallFont) {
            const std::string label = FormatLocalHourMinute(time);
            plat::Size extent;
            plat::getTextExtent(dc, label, &extent);
            // With the band ending at 46 and text 14 high, the label starts at 30 and ends 2
            // pixels above the band's bottom.
            plat::textOut(dc, x - extent.cx / 2, m_iScaleBottom - kLabelGap - extent.cy, label);
        }
    }
    if (oldFont) plat::selectObject(dc, oldFont);
}

void CPlayBarTimeCtrl_Base::DrawSpans(plat::HDC dc) {
    const std::int32_t width = m_rcClient.width();
    const std::int32_t top = m_iScaleBottom + kRecordBandInset;
    const std::int32_t bottom = m_rcClient.height() - kRecordBandInset;
    if (bottom <= top) return;
    // Every span fills the band's whole height, so the picture is one colour per column: the
    // colour of the last span in list order that covers it. Columns are worked out first and
    // filled as runs, which draws exactly what filling span after span would.
    m_columnColors.assign(std::size_t(width), kNoSpan);
    // Only the first row is drawn. Draw calls this with at least one row, which front() needs.
    const TimelineRow& row = m_rows.front();
    row.ForEachSpanIn(m_scale.leftTime, m_scale.rightTime, [&](const RecordSpan& span) {
        std::int32_t x1 = 0, x2 = 0;
        if (!m_scale.SpanToX(span.start, span.end, m_iMinSpanWidth, &x1, &x2)) return;
        // Clips to the bitmap: a span from -20 to 35 colours columns 0 to 34. A span left empty is
        // dropped, since std::fill needs an ordered range inside the vector.
        x1 = std::max(x1, 0);
        x2 = std::min(x2, width);
        if (x1 >= x2) return;
        std::fill(m_columnColors.begin() + x1, m_columnColors.begin() + x2, KindColor(span.kind));
    });
    std::vector<std::pair<plat::COLORREF, plat::HBRUSH>> brushes;
    // Makes one brush per colour and reuses it for later runs; a linear search is enough for the
    // few colours in use.
    const auto brushOf = [&](plat::COLORREF color) {
        for (const auto& [known, brush] : brushes) {
            if (known == color) return brush;
        }
        brushes.emplace_back(color, plat::createSolidBrush(color));
        return brushes.back().second;
    };
    // Joins equal neighbours: in a width of 10 with columns 2 to 4 red and 5 to 9 blue, it skips 0
    // to 1, then fills 2 to 5 and 5 to 10, right edges excluded.
    for (std::int32_t x = 0; x < width;) {
        const plat::COLORREF color = m_columnColors[std::size_t(x)];
        std::int32_t end = x + 1;
        while (end < width && m_columnColors[std::size_t(end)] == color) ++end;
        if (color != kNoSpan) plat::fillRect(dc, {x, top, end, bottom}, brushOf(color));
        x = end;
    }
    for (const auto& entry : brushes) plat::deleteObject(entry.second);
}

void CPlayBarTimeCtrl_Base::DrawTexts(plat::HDC dc) {
    centredText(dc, m_hLargeFont, m_colors[COLOR_BAR_CUR_TIME], m_scale.midlineX, kCurrentTimeTop,
                FormatLocalTime(m_scale.midlineTime));
    // Checked again when drawing, because the axis ends can change after the mouse set m_iHoverX.
    if (m_iHoverX > m_scale.leftX && m_iHoverX <= m_scale.rightX) {
        centredText(dc, m_hSmallFont, m_colors[COLOR_BAR_MOUSE_TIME], m_iHoverX, kHoverTimeTop,
                    FormatLocalTime(m_tHoverTime));
    }
}
