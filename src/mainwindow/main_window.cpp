/*
 * Runs the life of the main window and the layout, selection and enlarging of its panes. Create
 * makes the panes; ArrangeWindow or ArrangeFecWindow then sets m_iWndType and lets LayoutGrid or
 * LayoutFec place, show and hide them, with CellOf giving the cells. m_iWndType is a layout type
 * in grid mode but a view count in fisheye mode, and correctionType tells which mode holds.
 * m_iSoloWnd marks a pane shown alone, which resize passes respect until a restore clears it. The
 * atomics m_hPostTarget and m_lTalkHandle are shared with engine threads.
 */
#include "mainwindow/main_window.h"
#include "overlay/overlay_editor.h"

#include "config/last_error.h"
#include "mainwindow/fec_roles.h"
#include "platform/gdi_objects.h"
#include "platform/message_loop.h"
#include "platform/window_class.h"
#include "platform/window_tree.h"
#include "window/plugin_trace.h"

namespace {

// Every pane is made at this size and placed by the first layout.
constexpr std::int32_t kInitialPaneWidth = 11;
constexpr std::int32_t kInitialPaneHeight = 12;

}  // namespace

CMainWindow::CMainWindow() = default;

CMainWindow::~CMainWindow() {
    // Destroy normally frees the brush; this covers a main window dropped without it.
    if (m_hBkBrush) {
        plat::deleteObject(m_hBkBrush);
        m_hBkBrush = nullptr;
    }
}

std::int32_t CMainWindow::Create(const char* windowName, std::uint32_t style, std::int32_t x, std::int32_t y,
                                 std::int32_t width, std::int32_t height, plat::HWND parent,
                                 std::span<const plat::COLORREF> appearanceColors) {
    MainWindowColors colors;
    plat::COLORREF* const slots[] = {&colors.background, &colors.paneBackground, &colors.paneBorder,
                                     &colors.paneBorderSelect};
    // Colours are taken by position and the loop stops at the shorter list: a table of two entries
    // sets both backgrounds and leaves the border colours at their defaults, and entries past the
    // fourth are ignored.
    for (std::size_t i = 0; i < std::size(slots) && i < appearanceColors.size(); ++i) {
        *slots[i] = appearanceColors[i];
    }
    return Create(windowName, style, x, y, width, height, parent, colors);
}

std::int32_t CMainWindow::Create(const char* windowName, std::uint32_t style, std::int32_t x, std::int32_t y,
                                 std::int32_t width, std::int32_t height, plat::HWND parent,
                                 const MainWindowColors& colors) {
    if (!CPluginWindow::Create(windowName, style, x, y, width, height, parent)) {
        return 0;
    }
    for (std::int32_t i = 0; i < kPaneCount; ++i) {
        CPlayWindow& pane = m_Panes[i];
        // A pane that cannot be made is traced and the loop goes on, so a result of 1 speaks for
        // the main window only.
        if (!pane.Create("", plat::WS_CHILD, 0, 0, kInitialPaneWidth, kInitialPaneHeight, m_hWnd, i,
                         colors.paneBackground, colors.paneBorder, colors.paneBorderSelect)) {
            PluginTrace("CMainWindow::Create pane %d failed", i);
        }
        pane.SetZoomNotify(&CMainWindow::ZoomNotify, this);
        pane.SetOwner(this);
        // The pane receives pointers into this object's own arrays, so the main window object must
        // stay at its address while the panes use them.
        m_fecInputs[i].Bind(this, i);
        pane.SetFisheyeInput(&m_fecInputs[i]);
        m_fecOverlayBoxes[i].Bind(&pane.GetOverlayEditor());
        m_fecBoxes[i] = &m_fecOverlayBoxes[i];
    }
    // A repeated Create would otherwise leak the brush of the one before.
    if (m_hBkBrush) {
        plat::deleteObject(m_hBkBrush);
    }
    // A COLORREF holds its colour in the low three bytes; the mask clears the top byte, which GDI
    // would read as a different kind of colour value.
    m_hBkBrush = plat::createSolidBrush(colors.background & 0x00FFFFFF);
    plat::setClassBackground(m_hWnd, m_hBkBrush);
    // Published once the window exists and the panes are set up; the release store pairs with the
    // acquire load that postToMainWindow does on engine threads.
    m_hPostTarget.store(m_hWnd, std::memory_order_release);
    // Until this is set OnSize returns at once, so a size message that arrives during creation
    // lays out nothing.
    m_bCreated = true;
    return 1;
}

std::int32_t CMainWindow::Destroy() {
    // Cleared before anything is torn down, so an engine thread that looks from now on finds no
    // window to post to.
    m_hPostTarget.store(nullptr, std::memory_order_release);
    for (CPlayWindow& pane : m_Panes) {
        pane.Destroy();
    }
    CPluginWindow::Destroy();
    // The brush goes after the window, because it is the background of the window's class and may
    // be needed for as long as the window can be erased.
    if (m_hBkBrush) {
        plat::deleteObject(m_hBkBrush);
        m_hBkBrush = nullptr;
    }
    m_bCreated = false;
    return 1;
}

void CMainWindow::OnCreate() {
    PluginTrace("CMainWindow::OnCreate");
}

void CMainWindow::OnDestroy() {
    PluginTrace("CMainWindow::OnDestroy");
    CKovelLib& engine = GetPluginEnv().GetEngine();
    // Every pane whose stream is open, with its recording.
    StopAllPanes();
    // Every listed download and the upgrade; device file transfers still to answer are dropped.
    StopAllTransfers();
    m_transfers.Abandon();
    // The exchange reads and clears the handle in one step, so this talk is stopped once and
    // engine threads already see -1 when the engine call starts.
    const std::int32_t talk = m_lTalkHandle.exchange(-1, std::memory_order_acq_rel);
    if (talk >= 0) {
        engine.StopVoiceTalk(talk);
    }
}

void CMainWindow::OnLButtonDown(std::uint32_t /*flags*/, plat::Point point) {
    PluginTrace("CMainWindow::OnLButtonDown[%d,%d]", point.x, point.y);
}

void CMainWindow::OnPaint() {
    // The panes re-assert their brush on every paint; the margins around the grid are ours.
    plat::setClassBackground(m_hWnd, m_hBkBrush);
}

void CMainWindow::OnSize(std::uint32_t /*sizeType*/, std::int32_t width, std::int32_t height) {
    PluginTrace("CMainWindow::OnSize[%d,%d]", width, height);
    if (!m_bCreated) {
        return;
    }
    if (InFisheyeLayout()) {
        // Keep for both means that only the cells follow the new size; selection and roles stay.
        LayoutFec(LayoutSelect::Keep, 0, LayoutRoles::Keep);
    } else {
        LayoutGrid(LayoutSelect::Keep, 0);
    }
}

bool CMainWindow::IsValidWnd(std::int32_t index) {
    if (!IsPaneIndex(index)) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return false;
    }
    return true;
}

CPlayWindow* CMainWindow::GetPlayWindow(std::int32_t index) {
    return IsPaneIndex(index) ? &m_Panes[index] : nullptr;
}

void CMainWindow::SetChannelCounts(std::int32_t totalChannels, std::int32_t analogChannels) {
    m_iTotalChannels = totalChannels;
    m_iAnalogChannels = analogChannels;
}

// The index goes straight into the array, so callers check it first.
bool CMainWindow::IsPaneEnlarged(std::int32_t index) {
    return m_Panes[index].IsFullScreen() || m_Panes[index].IsFillParent();
}

PaneCell CMainWindow::CellOf(std::int32_t index) {
    plat::Rect client;
    // When the client area cannot be read, the empty rectangle takes its place and the cells are
    // computed from that.
    if (!plat::getClientRect(m_hWnd, &client)) {
        client = {};
    }
    if (InFisheyeLayout()) {
        // m_iWndType is the number of views here, as ArrangeFecWindow stored it, not a grid layout
        // type.
        return fecCell(m_iWndType, index, client.width(), client.height());
    }
    return gridCell(m_iWndType, index, client.width(), client.height());
}

void CMainWindow::ArrangeWindow(std::int32_t type) {
    PluginTrace("CMainWindow::ArrangeWindow[%d]", type);
    if (!isValidLayoutType(type)) {
        return;
    }
    m_iWndType = type;
    m_iPageCount = pageCount(m_iTotalChannels, type);
    m_iCurPage = 0;
    LayoutGrid(LayoutSelect::Select, 0);
}

void CMainWindow::LayoutGrid(LayoutSelect select, std::int32_t pane) {
    const std::int32_t shown = panesPerPage(m_iWndType);
    // During a resize a pane shown on its own keeps the others hidden, and while it is enlarged it
    // keeps its place too; it returns to its new cell on restore.
    const bool solo = IsPaneIndex(m_iSoloWnd) && select == LayoutSelect::Keep;
    for (std::int32_t i = 0; i < shown; ++i) {
        if (solo && i == m_iSoloWnd && IsPaneEnlarged(i)) {
            continue;
        }
        const PaneCell cell = CellOf(i);
        m_Panes[i].MoveWindow(cell.x, cell.y, cell.width, cell.height, 1);
    }
    // A Select pass comes through here even while m_iSoloWnd is set and so brings the layout's
    // panes back; m_iSoloWnd itself is left as it was.
    if (!solo) {
        for (std::int32_t i = 0; i < kPaneCount; ++i) {
            if (i < shown) {
                m_Panes[i].ShowWindow();
            } else {
                m_Panes[i].HideWindow();
            }
        }
    }
    if (select == LayoutSelect::Select) {
        SelectWnd(pane);
    }
}

void CMainWindow::ArrangeFecWindow(std::int32_t newArrangement) {
    PluginTrace("CMainWindow::ArrangeFecWindow[%d]", newArrangement);
    // Arrangement 11 passes although fecRolesOf refuses it: LayoutFec then shows a single view and
    // the role panes of the previous arrangement stay.
    if (correctionType < 0 || newArrangement < 0 || newArrangement > 11) {
        return;
    }
    // Arrangement 8, for example, stores 9, which CellOf and LayoutFec read as nine views.
    m_iWndType = fecPaneCount(newArrangement);
    arrangement = newArrangement;
    m_iCurPage = 0;
    LayoutFec(LayoutSelect::Select, 0, LayoutRoles::Assign);
}

void CMainWindow::LayoutFec(LayoutSelect select, std::int32_t pane, LayoutRoles assign) {
    const std::int32_t views = m_iWndType;
    // The role argument decides here whether a solo pane is respected, where LayoutGrid goes by
    // the selection argument.
    const bool solo = IsPaneIndex(m_iSoloWnd) && assign == LayoutRoles::Keep;
    for (std::int32_t i = 0; i < views && i < kPaneCount; ++i) {
        if (solo && i == m_iSoloWnd && IsPaneEnlarged(i)) {
            continue;
        }
        const PaneCell cell = CellOf(i);
        m_Panes[i].MoveWindow(cell.x, cell.y, cell.width, cell.height, 1);
    }
    // The source pane comes right after the views, pane 9 in arrangement 10. It gets a cell here,
    // yet the Assign pass below hides it, since its index is not less than views.
    if (fecArrangementHasSourcePane(arrangement) && views < kPaneCount) {
        const PaneCell cell = CellOf(views);
        m_Panes[views].MoveWindow(cell.x, cell.y, cell.width, cell.height, 1);
    }
    // A resize ends here, which also keeps the panes around a solo pane hidden.
    if (assign == LayoutRoles::Keep) {
        return;
    }
    FecRoles roles;
    if (fecRolesOf(arrangement, &roles)) {
        sourcePane = roles.sourcePane;
        fisheyePane = roles.fisheyePane;
        widePane = roles.widePane;
        panoramaPane = roles.panoramaPane;
        for (std::int32_t i = 0; i < views && i < static_cast<std::int32_t>(roles.panes.size()); ++i) {
            const FecPaneRole& role = roles.panes[i];
            CPlayWindow::FisheyeView& view = m_Panes[i].Fisheye();
            view.viewType = role.viewType;
            view.boxId = role.boxId;
            view.boxInteractive = role.boxInteractive;
            view.boxesVisible = role.boxesVisible;
            view.highlightEnabled = role.highlightEnabled;
            // Called after the role's five fields are set, so that no half-filled role is
            // published.
            m_Panes[i].PublishFisheyeView();
        }
    }
    for (std::int32_t i = 0; i < kPaneCount; ++i) {
        CPlayWindow& p = m_Panes[i];
        p.Fisheye().placeType = placeType;
        p.Fisheye().arrangement = arrangement;
        if (i < views) {
            p.ShowWindow();
        } else {
            // Panes past the views lose the role of an earlier arrangement: going from nine views
            // to four clears panes 4 to 8 as well.
            p.ClearFisheyeView();
            p.HideWindow();
        }
    }
    if (select == LayoutSelect::Select) {
        SelectWnd(pane);
    }
}

void CMainWindow::SelectWnd(std::int32_t index) {
    PluginTrace("CMainWindow::SelectWnd[%d]", index);
    // Unselecting comes first, so selecting the same pane again still ends with it selected.
    if (IsValidWnd(m_iSelectWnd)) {
        m_Panes[m_iSelectWnd].SetSelected(false);
    }
    if (IsValidWnd(index)) {
        m_Panes[index].SetSelected(true);
        // During this report m_iSelectWnd still names the previous pane; it changes only
        // afterwards.
        ReportSelectWnd(index);
    }
    m_iSelectWnd = index;
}

void CMainWindow::EnlargeSolo(std::int32_t index, SoloKind kind) {
    if (!IsValidWnd(index)) {
        return;
    }
    CPlayWindow& pane = m_Panes[index];
    const std::int32_t result = kind == SoloKind::FullScreen ? pane.EnterFullScreen() : pane.FillParent();
    if (result == 0) {
        return;  // already in that mode
    }
    // The others are hidden only after the pane has changed its mode, so a call without effect
    // leaves the page as it is.
    for (std::int32_t i = 0; i < kPaneCount; ++i) {
        if (i != index) {
            m_Panes[i].HideWindow();
        }
    }
    m_iSoloWnd = index;
}

void CMainWindow::RestoreSolo(std::int32_t index) {
    if (!IsValidWnd(index)) {
        return;
    }
    m_Panes[index].RestoreWindow();
    if (!InFisheyeLayout()) {
        // The grid may have been re-laid while the pane was enlarged.
        const PaneCell cell = CellOf(index);
        m_Panes[index].MoveWindow(cell.x, cell.y, cell.width, cell.height, 1);
    }
    const std::int32_t shown = panesPerPage(m_iWndType);
    for (std::int32_t i = 0; i < shown; ++i) {
        if (i != index) {
            m_Panes[i].ShowWindow();
        }
    }
    // With no solo pane recorded, later resize passes place and show all panes of the layout
    // again.
    m_iSoloWnd = -1;
}

void CMainWindow::RestoreSoloFec(std::int32_t index) {
    if (!IsValidWnd(index)) {
        return;
    }
    m_Panes[index].RestoreWindow();
    // The pane may lie past the views, as the source pane does in some arrangements; only a view
    // has a cell to return to.
    if (index < m_iWndType) {
        const PaneCell cell = CellOf(index);
        m_Panes[index].MoveWindow(cell.x, cell.y, cell.width, cell.height, 1);
    }
    for (std::int32_t i = 0; i < m_iWndType && i < kPaneCount; ++i) {
        if (i != index) {
            m_Panes[i].ShowWindow();
        }
    }
    m_iSoloWnd = -1;
}

void CMainWindow::RestoreSoloByLayout(std::int32_t index) {
    if (InFisheyeLayout()) {
        RestoreSoloFec(index);
    } else {
        RestoreSolo(index);
    }
}

std::int32_t CMainWindow::FullScreenDisplay(std::int32_t flag) {
    if (flag != 0) {
        // EnterFullScreen signals success with 1, which becomes 0 here; any other result becomes
        // -1.
        return EnterFullScreen() == 1 ? 0 : -1;
    }
    RestoreWindow();
    return 0;
}

void CMainWindow::SetEventCallback(EventReceiver* receiver, void* context) {
    // Only the pointers are kept, so the receiver must stay alive while it is registered.
    m_pfnEvent = receiver;
    m_pEventUser = context;
}

std::int32_t CMainWindow::SetPlayMode(std::int32_t mode) {
    for (CPlayWindow& pane : m_Panes) {
        pane.SetPlayMode(mode);
    }
    return 0;
}

std::int32_t CMainWindow::SetNeedBorder(std::int32_t flag) {
    for (CPlayWindow& pane : m_Panes) {
        pane.SetNeedBorder(flag != 0);
    }
    return 0;
}

std::int32_t CMainWindow::SetCanFullScreen(std::int32_t value) {
    // Tested before the loop, so a refused value changes no pane.
    if (value != 0 && value != 1) {
        return -1;
    }
    for (CPlayWindow& pane : m_Panes) {
        pane.SetCanFullScreen(value);
    }
    return 0;
}

int CMainWindow::paneIndexOfPlayHandle(std::int32_t handle) const {
    // Without this test a negative handle could match a pane whose own handle is negative.
    if (handle < 0) {
        return -1;
    }
    // The search runs upwards, so the lowest index wins if two panes hold the same handle.
    for (std::int32_t i = 0; i < kPaneCount; ++i) {
        if (m_Panes[i].GetPlayHandle() == handle) {
            return i;
        }
    }
    return -1;
}

std::int32_t CMainWindow::voiceTalkHandle() const {
    return m_lTalkHandle.load(std::memory_order_acquire);
}

bool CMainWindow::postToMainWindow(std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
    // Loaded once, so the null test and the post use the same handle even when Destroy clears the
    // member in between.
    plat::HWND window = m_hPostTarget.load(std::memory_order_acquire);
    return window && plat::postMessage(window, message, wParam, lParam);
}
