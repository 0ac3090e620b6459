// CPlayBarTimeCtrl_Base: the time bar of the playback page. A child window that shows a stretch
// of time with a scale, the recordings of its rows as coloured spans, a fixed midline in the
// middle marking the current playback time and, while the mouse hovers, the time under the mouse.
// Dragging the bar sideways or clicking on it moves the midline time; each move is reported
// through the time callback, and releasing the button posts WM_PLAYBAR_MOVE_END to the parent.
//
// Drawing goes into an off-screen bitmap of the client size that reaches the window in one copy.
// Threads: every call, like the window, belongs to the user-interface thread.
#pragma once

#include "config/appearance.h"
#include "platform/types.h"
#include "timeline/record_span.h"
#include "timeline/time_scale.h"
#include "timeline/timeline_row.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Posted to the parent window when the left button is released on the bar.
inline constexpr std::uint32_t WM_PLAYBAR_MOVE_END = 0x0400 + 3500;  // 4524
// The code the time callback gets when the mouse moved the midline.
inline constexpr std::int32_t kPlayBarTimeMoved = 201;
// Cursor resources of the bar: the pointing hand and the grabbing hand.
inline constexpr std::int32_t kPlayBarCursorPoint = 209;
inline constexpr std::int32_t kPlayBarCursorGrab = 210;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000u;
inline constexpr const char* kTimeBarWindowClass = "ZelvaneTimeBar";

class CPlayBarTimeCtrl_Base {
public:
    // Called with (code, time in seconds since 1970, owner) when the midline moves (code 201).
    using TimeCallback = std::int32_t (*)(std::int32_t code, std::int64_t time, void* owner);

    CPlayBarTimeCtrl_Base();
    virtual ~CPlayBarTimeCtrl_Base();
    CPlayBarTimeCtrl_Base(const CPlayBarTimeCtrl_Base&) = delete;
    CPlayBarTimeCtrl_Base& operator=(const CPlayBarTimeCtrl_Base&) = delete;

    // Creates the window (child, visible, tab stop, title "PlayBarTimeCtrl_Base") at rect in
    // parent with the child id. False when it cannot be made or already exists.
    virtual bool Create(const plat::Rect& rect, plat::HWND parent, std::int32_t id, TimeCallback callback,
                        void* owner);
    // A layout hook for rows with labels; the bar has no room for labels and does nothing.
    virtual void LayoutRows() {}
    // The step from the span type (unchanged outside 5..12).
    virtual void UpdateStep();
    // The tick width from the client width and the span type, at least 1.
    virtual void UpdateTickWidth();
    // Client size, font line heights, midline x and the scale band's bottom.
    virtual void Measure();
    // The first tick and the ends of the axis around the midline time; repaints.
    virtual void Recompute();

    // Destroys the window; safe without one.
    void Destroy();
    plat::HWND GetHwnd() const { return m_hWnd; }

    // The 16 appearance colours, before the window is created.
    void SetColors(const AppearanceColors& colors) { m_colors = colors; }
    const AppearanceColors& GetColors() const { return m_colors; }
    // Sets or replaces the colour of a record kind.
    void SetKindColor(std::int32_t kind, plat::COLORREF color) { m_kindColors[kind] = color; }
    // The colour spans of the kind are drawn in (pure red for a kind without one).
    plat::COLORREF KindColor(std::int32_t kind) const;
    // The cursor resources for hovering and for dragging.
    void SetCursors(std::int32_t pointing, std::int32_t grabbing);

    // Rows. AddRow adds a row unless one with that id exists (false then). SetFileList replaces
    // the spans of the row (of every row for a negative id) by the list's spans of that row, in
    // list order. RemoveRow removes the row (every row for a negative id). Both repaint.
    bool AddRow(std::int32_t id, const char* label);
    void SetFileList(const RecordList& list, std::int32_t rowId);
    void RemoveRow(std::int32_t id);
    const std::vector<TimelineRow>& Rows() const { return m_rows; }

    // Scripting. SetSpantype: false (nothing changed) for a type outside 5..12 or the current one.
    // SetMidLineTime: false (nothing changed) for a time outside the bounds or while the left
    // button is down; never calls the time callback.
    bool SetSpantype(std::int32_t spanType);
    std::int32_t GetSpantype() const { return m_iSpanType; }
    bool SetMidLineTime(std::int64_t time);
    std::int64_t GetMidLineTime() const { return m_scale.midlineTime; }
    std::string GetPlayBackTime() const;
    bool GetMouseDown() const { return m_bButtonDown; }

    // Moves the midline by dx pixels' worth of time (see TimeScale::MoveAmount), clamped to the
    // bounds; reports the new time through the time callback and recomputes. Nothing for 0 s.
    void MoveBy(std::int32_t dx);

    const TimeScale& Scale() const { return m_scale; }
    std::int32_t ScaleBandBottom() const { return m_iScaleBottom; }
    std::int32_t HoverX() const { return m_iHoverX; }
    std::int64_t HoverTime() const { return m_tHoverTime; }

    // Draws the whole bar onto dc through the off-screen bitmap (what painting does).
    void Draw(plat::HDC dc);

    // The window class, registered at module start.
    static bool RegisterWindowClass();
    static void UnregisterWindowClass();

private:
    static plat::LRESULT WindowProc(plat::HWND hwnd, std::uint32_t message, plat::WPARAM wParam,
                                    plat::LPARAM lParam);
    void OnCreate();
    void OnSize();
    void OnDestroy();
    void OnPaint();
    void OnLButtonDown(std::int32_t x, std::int32_t y);
    void OnMouseMove(std::int32_t x, std::int32_t y);
    void OnLButtonUp(std::int32_t x, std::int32_t y);
    void OnMouseLeave();
    void Invalidate();
    void CreateGdiObjects();
    void DeleteGdiObjects();
    bool EnsureBackBuffer(std::int32_t width, std::int32_t height);
    void DrawScale(plat::HDC dc);
    void DrawSpans(plat::HDC dc);
    void DrawTexts(plat::HDC dc);

    plat::HWND m_hWnd = nullptr;
    TimeCallback m_pfnTime = nullptr;
    void* m_pOwner = nullptr;

    std::int32_t m_iSpanType = 6;
    TimeScale m_scale;
    plat::Rect m_rcClient;
    std::int32_t m_iScaleBottom = 0;
    std::int32_t m_iLargeLineHeight = 0;
    std::int32_t m_iSmallLineHeight = 0;
    std::int32_t m_iMinSpanWidth = 1;
    std::int64_t m_tMinTime = kTimelineEarliestTime;
    std::int64_t m_tMaxTime = kTimelineLatestTime;
    std::int32_t m_iHoverX = 0;
    std::int64_t m_tHoverTime = 0;
    bool m_bButtonDown = false;
    bool m_bDragging = false;
    plat::Point m_ptLast;
    bool m_bTrackingLeave = false;
    bool m_bDrawnByErase = false;  // the erase of the current paint drew the whole bar already

    AppearanceColors m_colors;
    std::map<std::int32_t, plat::COLORREF> m_kindColors;
    std::vector<TimelineRow> m_rows;
    std::int32_t m_iCursorPoint = kPlayBarCursorPoint;
    std::int32_t m_iCursorGrab = kPlayBarCursorGrab;

    // Made at window creation from the colours in force then.
    plat::HFONT m_hLargeFont = nullptr;
    plat::HFONT m_hSmallFont = nullptr;
    plat::HPEN m_hBackgroundPen = nullptr;
    plat::HPEN m_hMidlinePen = nullptr;
    plat::HPEN m_hScaleLinePen = nullptr;
    plat::HBRUSH m_hBackgroundBrush = nullptr;
    plat::HBRUSH m_hTitleBrush = nullptr;
    // The off-screen bitmap, remade when the client size changes.
    plat::HDC m_hMemDC = nullptr;
    plat::HBITMAP m_hMemBitmap = nullptr;
    plat::HGDIOBJ m_hOldBitmap = nullptr;
    plat::Size m_szMem;
    std::vector<plat::COLORREF> m_columnColors;  // per column of the record band while drawing
};
