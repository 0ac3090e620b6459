/*
 * Runs the time bar's window: messages enter through WindowProc, which finds the object behind the
 * handle and passes them to its handlers. Handlers and public setters change the shared time scale
 * m_scale, and Recompute then lays it out again and asks for a repaint, so drawing works from
 * finished values. Measure has to run before UpdateTickWidth, and tick width and step have to be
 * set before Recompute, because the layout builds on them. Drags and clicks meet in MoveBy, the
 * one place here that calls the time callback.
 */
#include "timeline/play_bar_time_ctrl_base.h"

#include "platform/dc.h"
#include "platform/draw_constants.h"
#include "platform/font.h"
#include "platform/gdi_objects.h"
#include "platform/input.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window_class.h"
#include "platform/window_paint.h"
#include "platform/window_tree.h"
#include "timeline/time_text.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

// The platform has no cursor images of its own: both resources take the system hand, which is
// what the bar falls back to when a resource is missing.
plat::Cursor cursorOfResource(std::int32_t) { return plat::Cursor::Hand; }

// The 16-bit halves are signed: with the mouse captured, a point one pixel left of the client
// arrives as 0xFFFF and must become -1, not 65535.
std::int32_t signedLow(plat::LPARAM lParam) { return std::int16_t(plat::loWord(std::uintptr_t(lParam))); }
std::int32_t signedHigh(plat::LPARAM lParam) { return std::int16_t(plat::hiWord(std::uintptr_t(lParam))); }

// Line height of a font: character height plus external leading, as the bar measures it.
std::int32_t lineHeightOf(plat::HDC dc, plat::HFONT font) {
    if (!dc || !font) return 0;
    plat::HGDIOBJ old = plat::selectObject(dc, font);
    plat::TextMetrics metrics;
    const bool measured = plat::getTextMetrics(dc, &metrics);
    // The font goes back out of the DC before the caller deletes either of them.
    plat::selectObject(dc, old);
    return measured ? metrics.height + metrics.externalLeading : 0;
}

}  // namespace

CPlayBarTimeCtrl_Base::CPlayBarTimeCtrl_Base() : m_colors(DefaultAppearanceColors()) {
    m_scale.step = StepOfSpanType(m_iSpanType);
    m_scale.midlineTime = std::clamp<std::int64_t>(std::int64_t(std::time(nullptr)), kTimelineEarliestTime,
                                                   kTimelineLatestTime);
    m_scale.Layout();
}

CPlayBarTimeCtrl_Base::~CPlayBarTimeCtrl_Base() {
    // The window goes first, so the messages its destruction sends still reach a whole object.
    // OnDestroy has then usually freed the drawing objects already; the second call finds null
    // handles, or frees what a Draw without a window made.
    Destroy();
    DeleteGdiObjects();
}

bool CPlayBarTimeCtrl_Base::Create(const plat::Rect& rect, plat::HWND parent, std::int32_t id,
                                   TimeCallback callback, void* owner) {
    if (m_hWnd && plat::isWindow(m_hWnd)) return false;
    // Stored before the window exists, because createWindow already runs WindowProc on this
    // object.
    m_pfnTime = callback;
    m_pOwner = owner;
    const plat::HWND window = plat::createWindow(kTimeBarWindowClass, "PlayBarTimeCtrl_Base",
                                                 plat::WS_CHILD | plat::WS_VISIBLE | WS_TABSTOP, rect.left,
                                                 rect.top, rect.width(), rect.height(), parent, id, this);
    m_hWnd = window;
    return window != nullptr;
}

void CPlayBarTimeCtrl_Base::Destroy() {
    // The window may have gone with its parent already, hence the isWindow test.
    if (m_hWnd && plat::isWindow(m_hWnd)) plat::destroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

void CPlayBarTimeCtrl_Base::UpdateStep() {
    const std::int64_t step = StepOfSpanType(m_iSpanType);
    // A type without a step keeps the previous one, so the step never becomes zero or negative
    // here.
    if (step > 0) m_scale.step = step;
}

void CPlayBarTimeCtrl_Base::UpdateTickWidth() {
    m_scale.tickWidth = TickWidthFor(m_iSpanType, m_rcClient.width(), m_scale.labelWidth);
}

// Needs the fonts from CreateGdiObjects; without them both line heights are 0 and the scale band
// shrinks to 10 pixels. With a large line height of 18 the band ends at 2 * 18 + 10 = 46.
void CPlayBarTimeCtrl_Base::Measure() {
    if (m_hWnd) plat::getClientRect(m_hWnd, &m_rcClient);
    plat::HDC dc = plat::createCompatibleDC(nullptr);
    m_iLargeLineHeight = lineHeightOf(dc, m_hLargeFont);
    m_iSmallLineHeight = lineHeightOf(dc, m_hSmallFont);
    plat::deleteDC(dc);
    m_scale.midlineX = m_rcClient.width() / 2;
    m_scale.labelWidth = 0;
    m_scale.clientRight = m_rcClient.right;
    m_iScaleBottom = 2 * m_iLargeLineHeight + 10;
}

// Call this after any change to the midline time, step, tick width or client size. An m_iHoverX of
// 0 means that the mouse is not hovering, so no time is looked up for it.
void CPlayBarTimeCtrl_Base::Recompute() {
    m_scale.Layout();
    // The hover text names the time under the mouse, which moves with the scale.
    if (m_iHoverX != 0 && !m_scale.XToTime(m_iHoverX, &m_tHoverTime)) m_tHoverTime = 0;
    Invalidate();
}

void CPlayBarTimeCtrl_Base::Invalidate() {
    if (m_hWnd) plat::invalidateRect(m_hWnd, nullptr, true);
}

plat::COLORREF CPlayBarTimeCtrl_Base::KindColor(std::int32_t kind) const {
    const auto found = m_kindColors.find(kind);
    return found == m_kindColors.end() ? kUnknownKindColor : found->second;
}

void CPlayBarTimeCtrl_Base::SetCursors(std::int32_t pointing, std::int32_t grabbing) {
    m_iCursorPoint = pointing;
    m_iCursorGrab = grabbing;
}

bool CPlayBarTimeCtrl_Base::AddRow(std::int32_t id, const char* label) {
    for (const TimelineRow& row : m_rows) {
        if (row.Id() == id) return false;
    }
    m_rows.emplace_back(id, label);
    Invalidate();
    return true;
}

void CPlayBarTimeCtrl_Base::SetFileList(const RecordList& list, std::int32_t rowId) {
    for (TimelineRow& row : m_rows) {
        // The whole list goes to each chosen row; a negative id chooses all of them.
        if (rowId < 0 || row.Id() == rowId) row.SetSpans(list);
    }
    Invalidate();
}

void CPlayBarTimeCtrl_Base::RemoveRow(std::int32_t id) {
    // When this empties m_rows, Draw leaves out the scale and the record band as well as the
    // spans.
    std::erase_if(m_rows, [id](const TimelineRow& row) { return id < 0 || row.Id() == id; });
    Invalidate();
}

bool CPlayBarTimeCtrl_Base::SetSpantype(std::int32_t spanType) {
    if (spanType == m_iSpanType || spanType < kSpanTypeFirst || spanType > kSpanTypeLast) return false;
    m_iSpanType = spanType;
    UpdateTickWidth();
    UpdateStep();
    Recompute();
    return true;
}

bool CPlayBarTimeCtrl_Base::SetMidLineTime(std::int64_t time) {
    // Refusing while the button is down keeps a playback update from shifting the bar under the
    // user's drag.
    if (time < kTimelineEarliestTime || time > kTimelineLatestTime || m_bButtonDown) return false;
    m_scale.midlineTime = time;
    Recompute();
    return true;
}

std::string CPlayBarTimeCtrl_Base::GetPlayBackTime() const { return FormatLocalTime(m_scale.midlineTime); }

// The sign of dx only picks the direction: positive moves the midline to a later time. The result
// is held first to the timeline's fixed bounds and then to this bar's own limits. At a limit the
// time may stay the same, yet the callback is still told.
void CPlayBarTimeCtrl_Base::MoveBy(std::int32_t dx) {
    const std::int64_t amount = m_scale.MoveAmount(dx);
    if (amount == 0) return;
    std::int64_t time = dx > 0 ? m_scale.midlineTime + amount : m_scale.midlineTime - amount;
    time = std::clamp(time, kTimelineEarliestTime, kTimelineLatestTime);
    time = std::clamp(time, m_tMinTime, m_tMaxTime);
    m_scale.midlineTime = time;
    // The callback runs before Recompute, so it sees the new midline time in m_scale but the tick
    // positions and axis ends of the old one.
    if (m_pfnTime) m_pfnTime(kPlayBarTimeMoved, time, m_pOwner);
    Recompute();
}

// ---- window messages ----

void CPlayBarTimeCtrl_Base::OnCreate() {
    // Fonts come first because Measure reads their heights.
    CreateGdiObjects();
    Measure();
    UpdateTickWidth();
    UpdateStep();
    Recompute();
}

void CPlayBarTimeCtrl_Base::OnSize() {
    Measure();
    UpdateTickWidth();
    UpdateStep();
    LayoutRows();
    Recompute();
}

void CPlayBarTimeCtrl_Base::OnDestroy() {
    // Capture is given back only if this window holds it, so another window's capture is left
    // alone.
    if (plat::getCapture() == m_hWnd) plat::releaseCapture();
    DeleteGdiObjects();
}

void CPlayBarTimeCtrl_Base::OnPaint() {
    // beginPaint may send WM_ERASEBKGND, whose handler draws the whole bar and sets the flag.
    // Clearing it first discards an erase from outside this paint; testing it afterwards avoids
    // drawing twice.
    m_bDrawnByErase = false;
    plat::PaintStruct paint;
    plat::HDC dc = plat::beginPaint(m_hWnd, &paint);
    if (dc && !m_bDrawnByErase) Draw(dc);
    m_bDrawnByErase = false;
    plat::endPaint(m_hWnd, &paint);
}

void CPlayBarTimeCtrl_Base::OnLButtonDown(std::int32_t x, std::int32_t y) {
    m_bButtonDown = true;
    m_bDragging = false;
    // Capture brings the moves and the release here even when the mouse leaves the bar.
    plat::setCapture(m_hWnd);
    m_ptLast = {x, y};
}

void CPlayBarTimeCtrl_Base::OnMouseMove(std::int32_t x, std::int32_t y) {
    // Leave tracking ends with each WM_MOUSELEAVE, so it is requested once per visit, and again on
    // the next move if the request failed.
    if (!m_bTrackingLeave) m_bTrackingLeave = plat::trackMouseLeave(m_hWnd);
    if (m_bButtonDown) {
        m_iHoverX = 0;
        m_tHoverTime = 0;
        // Last position minus new one: dragging left from 300 to 290 gives 10, a later time, so
        // the picture follows the hand.
        const std::int32_t dx = m_ptLast.x - x;
        // One pixel of jitter still counts as a click. Until the drag starts m_ptLast stays at the
        // press, so slow steps add up: 100, 99, 98 starts a drag with dx 2. After that even single
        // pixels move the bar.
        if (!m_bDragging && std::abs(dx) > 1) m_bDragging = true;
        if (m_bDragging) {
            plat::setCursor(cursorOfResource(m_iCursorGrab));
            m_ptLast = {x, y};
            MoveBy(dx);
        }
        return;
    }
    std::int64_t time = 0;
    if (x >= m_scale.leftX && x < m_scale.rightX && m_scale.XToTime(x, &time)) {
        m_iHoverX = x;
        m_tHoverTime = time;
        Invalidate();
    }
}

void CPlayBarTimeCtrl_Base::OnLButtonUp(std::int32_t x, std::int32_t) {
    m_bButtonDown = false;
    // Kept in a local because the flags must be cleared before releaseCapture, which can send
    // WM_CAPTURECHANGED back into this object.
    const bool dragged = m_bDragging;
    m_bDragging = false;
    if (plat::getCapture() == m_hWnd) plat::releaseCapture();
    // A press without a drag brings the clicked spot to the midline: a click at 500 with the
    // midline at 400 moves by 100 pixels' worth of time.
    if (!dragged && x >= m_scale.leftX && x <= m_scale.rightX) MoveBy(x - m_scale.midlineX);
    plat::postMessage(plat::getParent(m_hWnd), WM_PLAYBAR_MOVE_END, 0, 0);
}

void CPlayBarTimeCtrl_Base::OnMouseLeave() {
    m_bTrackingLeave = false;
    m_iHoverX = 0;
    m_tHoverTime = 0;
    Invalidate();
}

plat::LRESULT CPlayBarTimeCtrl_Base::WindowProc(plat::HWND hwnd, std::uint32_t message, plat::WPARAM wParam,
                                                plat::LPARAM lParam) {
    // The first message that carries the object pointer. Storing the handle here lets OnCreate use
    // m_hWnd before createWindow has returned it.
    if (message == plat::WM_NCCREATE) {
        const auto* create = reinterpret_cast<const plat::CreateStruct*>(lParam);
        auto* self = static_cast<CPlayBarTimeCtrl_Base*>(create->createParams);
        plat::setUserData(hwnd, reinterpret_cast<std::intptr_t>(self));
        if (self) self->m_hWnd = hwnd;
    }
    auto* self = reinterpret_cast<CPlayBarTimeCtrl_Base*>(plat::getUserData(hwnd));
    // Covers messages that arrive before WM_NCCREATE and after WM_NCDESTROY, when no object is
    // attached.
    if (!self) return plat::defWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
        case plat::WM_CREATE:
            self->OnCreate();
            return 0;
        case plat::WM_SIZE:
            self->OnSize();
            return 0;
        case plat::WM_ERASEBKGND: {
            self->Draw(reinterpret_cast<plat::HDC>(wParam));
            self->m_bDrawnByErase = true;
            return 1;
        }
        case plat::WM_PAINT:
            self->OnPaint();
            return 0;
        case plat::WM_SETCURSOR:
            plat::setCursor(cursorOfResource(self->m_iCursorPoint));
            // Returning 1 stops further cursor handling. This message does not come while the
            // mouse is captured, so OnMouseMove sets the dragging cursor itself.
            return 1;
        case plat::WM_LBUTTONDOWN:
        case plat::WM_LBUTTONDBLCLK:
            self->OnLButtonDown(signedLow(lParam), signedHigh(lParam));
            return 0;
        case plat::WM_MOUSEMOVE:
            self->OnMouseMove(signedLow(lParam), signedHigh(lParam));
            return 0;
        case plat::WM_LBUTTONUP:
            self->OnLButtonUp(signedLow(lParam), signedHigh(lParam));
            return 0;
        case plat::WM_MOUSELEAVE:
            self->OnMouseLeave();
            return 0;
        case plat::WM_CAPTURECHANGED:
            // Another window took the mouse in the middle of a gesture: the release will not come
            // here, so the gesture ends without moving or reporting.
            if (self->m_bButtonDown && reinterpret_cast<plat::HWND>(lParam) != hwnd) {
                self->m_bButtonDown = false;
                self->m_bDragging = false;
            }
            return 0;
        case plat::WM_DESTROY:
            self->OnDestroy();
            return 0;
        case plat::WM_NCDESTROY:
            // The last message of the window: detaching the object keeps later calls from reaching
            // it through a dead handle.
            plat::setUserData(hwnd, 0);
            if (self->m_hWnd == hwnd) self->m_hWnd = nullptr;
            self->m_bButtonDown = false;
            self->m_bDragging = false;
            return 0;
        default:
            return plat::defWindowProc(hwnd, message, wParam, lParam);
    }
}

bool CPlayBarTimeCtrl_Base::RegisterWindowClass() {
    plat::WindowClass windowClass;
    windowClass.name = kTimeBarWindowClass;
    // With this style the second press of a quick pair arrives as WM_LBUTTONDBLCLK, which
    // WindowProc treats as an ordinary press.
    windowClass.style = plat::CS_DBLCLKS;
    windowClass.cursor = cursorOfResource(kPlayBarCursorPoint);
    windowClass.windowProc = &CPlayBarTimeCtrl_Base::WindowProc;
    return plat::registerClass(windowClass);
}

void CPlayBarTimeCtrl_Base::UnregisterWindowClass() { plat::unregisterClass(kTimeBarWindowClass); }
