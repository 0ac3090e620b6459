/*
 * Runs one pane: an outer window that paints the background and border, and a static child window
 * inside it that holds the video. The constructor makes the editors and lists them in m_editors.
 * Create builds both windows before it sets m_bCreated, and the layout on size or full-screen
 * changes waits for that flag. Painting depends on the play state and mode: it asks the engine for
 * a paused frame again, draws the border, or leaves the picture to the draw callback. Timer ticks
 * are routed by id to recording, picture download, repaint and fisheye work. Destroy undoes
 * Create.
 */
#include "pane/play_window.h"

#include "config/plugin_env.h"
#include "ivs/snap_editor.h"
#include "overlay/overlay_editor.h"
#include "zoom/zoom_drawer.h"
#include "pane/record_files.h"
#include "pane/video_layout.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/draw_constants.h"
#include "platform/gdi_objects.h"
#include "platform/message_loop.h"
#include "platform/window_class.h"
#include "platform/window_paint.h"
#include "window/plugin_trace.h"

CPlayWindow::CPlayWindow()
    : m_SnapEditor(std::make_unique<CSnapEditor>()),
      m_pOverlayEditor(std::make_unique<COverlayEditor>()),
      m_pZoomDrawer(std::make_unique<CZoomDrawer>()) {
    // These are plain pointers to editors the pane owns, so they must not be used after it. No
    // fisheye input is made here, which is why OnTimer tests that entry.
    m_editors.region = &m_RegionEditor;
    m_editors.overlay = m_pOverlayEditor.get();
    m_editors.rules = m_SnapEditor.get();
    m_editors.zoom = m_pZoomDrawer.get();
}

CPlayWindow::~CPlayWindow() {
    // Render threads must not call into a pane that is gone.
    ReleaseStream();
    // The owner calls Destroy first; a pane dropped without it still gives its brush back (the
    // window class keeps a brush alive while it is the class background).
    if (m_hBkBrush) {
        plat::deleteObject(m_hBkBrush);
        m_hBkBrush = nullptr;
    }
}

std::int32_t CPlayWindow::Create(const char* windowName, std::uint32_t style, std::int32_t x, std::int32_t y,
                                 std::int32_t width, std::int32_t height, plat::HWND parent) {
    // Passes on the pane's own index and colours.
    return Create(windowName, style, x, y, width, height, parent, m_iWndIndex, m_clrBackground, m_clrBorder,
                  m_clrBorderSelect);
}

std::int32_t CPlayWindow::Create(const char* windowName, std::uint32_t style, std::int32_t x, std::int32_t y,
                                 std::int32_t width, std::int32_t height, plat::HWND parent, std::int32_t index,
                                 plat::COLORREF background, plat::COLORREF border, plat::COLORREF borderSelect) {
    if (!CPluginWindow::Create(windowName, style, x, y, width, height, parent)) {
        return 0;
    }
    m_hVideoWnd = plat::createWindow(plat::WC_STATIC, "", plat::WS_CHILD, 0, 0, width, height, m_hWnd);
    if (!m_hVideoWnd) {
        PluginTrace("CPlayWindow::Create[%d] video window failed", index);
        // The outer window already exists here and has to be taken down again; the pane's colours,
        // index and brush are still unchanged.
        CPluginWindow::Destroy();
        return 0;
    }
    // The child is created without the visible style, so it has to be shown explicitly.
    plat::showWindow(m_hVideoWnd, plat::SW_SHOW);

    m_clrBackground = background;
    m_clrBorder = border;
    m_clrBorderSelect = borderSelect;
    m_iWndIndex = index;
    if (m_hBkBrush) {
        // A brush left from an earlier Create would leak if the handle were simply overwritten.
        plat::deleteObject(m_hBkBrush);
    }
    m_hBkBrush = plat::createSolidBrush(m_clrBackground);
    plat::setClassBackground(m_hWnd, m_hBkBrush);
    m_fisheye.boxId = -1;
    // Set last: a size message that arrives earlier only records the draw size and moves nothing.
    m_bCreated = true;
    return 1;
}

std::int32_t CPlayWindow::Destroy() {
    // Cleared directly, because SetOwner ignores null.
    m_pOwner = nullptr;
    if (m_iPlayMode == 6) {
        if (m_hWnd) {
            // The timer belongs to m_hWnd, so it is stopped while that window still exists.
            plat::killTimer(m_hWnd, kSnapRepaintTimerId);
        }
        m_uSnapRepaintTimer = 0;
    }
    // A picture download is stopped in every play mode: nothing would poll it any more.
    StopSnapDownload();
    if (m_hVideoWnd) {
        // The child goes before its parent: destroying the parent first would take the child with
        // it and leave a stale handle here.
        plat::destroyWindow(m_hVideoWnd);
        m_hVideoWnd = nullptr;
    }
    CPluginWindow::Destroy();
    if (m_hBkBrush) {
        plat::deleteObject(m_hBkBrush);
        m_hBkBrush = nullptr;
    }
    m_bCreated = false;
    return 1;
}

std::int32_t CPlayWindow::EnterFullScreen() {
    const std::int32_t result = CPluginWindow::EnterFullScreen();
    // The layout follows the base call because LayoutVideo picks its size mode from IsEnlarged,
    // which must already report the new state. FillParent and RestoreWindow keep the same order.
    if (result == 1) {
        LayoutVideoToClient();
    }
    return result;
}

std::int32_t CPlayWindow::FillParent() {
    const std::int32_t result = CPluginWindow::FillParent();
    if (result == 1) {
        LayoutVideoToClient();
    }
    return result;
}

std::int32_t CPlayWindow::RestoreWindow() {
    const std::int32_t result = CPluginWindow::RestoreWindow();
    if (result == 1) {
        LayoutVideoToClient();
    }
    return result;
}

void CPlayWindow::OnSize(std::uint32_t /*sizeType*/, std::int32_t width, std::int32_t height) {
    // The size the draw callback hands the editors, read on render threads.
    m_iDrawWidth.store(width < 1 ? 1 : width, std::memory_order_relaxed);
    m_iDrawHeight.store(height < 1 ? 1 : height, std::memory_order_relaxed);
    if (m_bCreated) {
        LayoutVideo(width, height);
    }
}

plat::HBRUSH CPlayWindow::OnCtlColor() {
    // The video child is a static control, which asks its parent for a background brush. The pane
    // keeps ownership of the one it returns.
    return m_hBkBrush;
}

bool CPlayWindow::IsEnlarged() {
    return IsFullScreen() || IsFillParent();
}

std::int32_t CPlayWindow::AspectMode() {
    CPluginEnv& env = GetPluginEnv();
    // A type set on the environment takes precedence over the one in the local configuration.
    if (env.HasPlayWndType()) {
        return env.GetPlayWndType();
    }
    return env.GetLocalConfig().GetPlayWndType();
}

void CPlayWindow::LayoutVideo(std::int32_t width, std::int32_t height) {
    if (!m_hVideoWnd) {
        return;
    }
    const PaneSizeMode sizeMode = IsEnlarged() ? PaneSizeMode::Enlarged : PaneSizeMode::InGrid;
    const plat::Rect rect = videoRect(width, height, m_iPlayMode, sizeMode, AspectMode(), m_iBorderWidth);
    plat::moveWindow(m_hVideoWnd, rect.left, rect.top, rect.width(), rect.height(), true);
    m_rcVideo = rect;
}

void CPlayWindow::LayoutVideoToClient() {
    plat::Rect client;
    if (m_bCreated && plat::getClientRect(m_hWnd, &client)) {
        LayoutVideo(client.width(), client.height());
    }
}

void CPlayWindow::OnPaint() {
    if (m_iPlayState == PLAYSTATE_FRAME_STEPPING) {
        if (!HasStream()) {
            return;
        }
        // A paused frame is not re-sent by the engine on its own: ask for it again.
        plat::updateWindow(m_hVideoWnd);
        // Comes after the child's pending paint has been flushed, so that the paint does not cover
        // the refreshed frame.
        GetPluginEnv().GetEngine().RefreshPlay(GetPlayHandle());
    }
    // All plugin windows share one class brush; each pane puts its own back before it erases.
    plat::setClassBackground(m_hWnd, m_hBkBrush);
    if (m_iPlayMode != 0 && m_iPlayMode != 7) {
        return;  // the editors draw through the engine's draw callback
    }
    plat::PaintStruct paint;
    plat::beginPaint(m_hWnd, &paint);
    // Drawn after beginPaint, which erases the background. DrawBorder gets its own device context
    // because SetSelected also calls it outside a paint.
    DrawBorder();
    plat::endPaint(m_hWnd, &paint);
}

void CPlayWindow::DrawBorder() {
    if (!m_hWnd || !plat::getParent(m_hWnd) || !m_bNeedBorder || IsEnlarged()) {
        return;
    }
    plat::HDC dc = plat::getDC(m_hWnd);
    if (!dc) {
        return;
    }
    plat::HPEN pen = plat::createPen(plat::PS_SOLID, m_iBorderWidth, m_bSelected ? m_clrBorderSelect : m_clrBorder);
    plat::HGDIOBJ oldPen = plat::selectObject(dc, pen);
    plat::Rect client;
    plat::getClientRect(m_hWnd, &client);
    const std::int32_t l = client.left;
    const std::int32_t t = client.top;
    const std::int32_t r = client.right;
    const std::int32_t b = client.bottom;
    plat::moveTo(dc, l, t);
    // lineTo leaves out its end point. In a client area 100 wide, a one-pixel line to r - 1 = 99
    // sets pixels 0 to 98, and the right edge, drawn down from x = 99, sets the corner.
    plat::lineTo(dc, r - 1, t);
    plat::moveTo(dc, l, t);
    plat::lineTo(dc, l, b - 1);
    plat::moveTo(dc, r - 1, t);
    plat::lineTo(dc, r - 1, b - 1);
    // One pixel further, so that the bottom right corner is set.
    plat::moveTo(dc, l, b - 1);
    plat::lineTo(dc, r, b - 1);
    // A pen must not be deleted while it is selected, so the old one goes back first.
    plat::selectObject(dc, oldPen);
    plat::deleteObject(pen);
    plat::releaseDC(m_hWnd, dc);
}

void CPlayWindow::SetSelected(bool selected) {
    m_bSelected = selected;
    // Redraws at once without invalidating the window: the new colour covers the same pixels as
    // the old one.
    DrawBorder();
}

void CPlayWindow::SetZoomNotify(ZoomNotifyCallback callback, void* user) {
    m_pfnZoomNotify = callback;
    m_pZoomNotifyUser = user;
}

void CPlayWindow::SetOwner(CMainWindow* owner) {
    // Null is ignored, so a call can replace the owner but not remove it.
    if (owner) {
        m_pOwner = owner;
    }
}

void CPlayWindow::SetZeroChan(bool zeroChanPlay, bool zeroEnlarge) {
    m_bZeroChanPlay = zeroChanPlay;
    m_bZeroEnlarge = zeroEnlarge;
}

void CPlayWindow::NotifyZoom(std::int32_t kind, const char* text) {
    if (m_pfnZoomNotify) {
        // The pane index goes along, so one callback can serve several panes.
        m_pfnZoomNotify(m_iWndIndex, kind, text, m_pZoomNotifyUser);
    }
}

plat::Size CPlayWindow::GetClientSize() const {
    plat::Rect client;
    if (!m_hWnd || !plat::getClientRect(m_hWnd, &client)) {
        // Without a window, or when the query fails, the empty rectangle ends up as 1 x 1 below.
        client = {};
    }
    return {client.width() < 1 ? 1 : client.width(), client.height() < 1 ? 1 : client.height()};
}

void CPlayWindow::ClearFisheyeView() {
    m_fisheye.viewType = -1;
    m_fisheye.boxId = -1;
    m_fisheye.boxInteractive = false;
    m_fisheye.boxesVisible = false;
    m_fisheye.highlightEnabled = false;
    // Comes after the resets, so that the cleared view is what gets published.
    PublishFisheyeView();
}

bool CPlayWindow::GetSelectedRule(std::int32_t* id, std::int32_t* lineType) const {
    // Without a rule editor the result is false and both outputs stay as they were.
    return m_editors.rules && m_editors.rules->GetSelectedLine(id, lineType);
}

void CPlayWindow::OnTimer(std::uintptr_t timerId) {
    switch (timerId) {
    case kRecordWatchTimerId:
        OnRecordWatch();
        break;
    case kRecordRenameTimerId:
        RetryFirstPartRename();
        break;
    case kHighlightTimerId:
        OnHighlightTimer();
        break;
    case kSnapDownloadTimerId:
        OnSnapDownloadPoll();
        break;
    case kSnapRepaintTimerId:
        OnSnapRepaint();
        break;
    case kFecScanTimerId:
    case kFecCruiseTimerId:
        // Both fisheye timers share one handler, which receives the id to tell them apart; without
        // a fisheye input the tick is dropped.
        if (m_editors.fisheye) {
            m_editors.fisheye->OnTimer(timerId);
        }
        break;
    default:
        break;
    }
}
