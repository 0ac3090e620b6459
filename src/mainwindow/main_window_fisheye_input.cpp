// The mouse in play mode 7: a drag in the selected PTZ view turns it (the engine maps the drag to a
// new centre), a drag in a wide view or a turnable panorama rotates it, a box dragged on the box
// pane moves its view, and the wheel zooms a PTZ view. The pane hands over points in video pixels
// of a width x height video rectangle, after it saved the point and captured the mouse.
#include "mainwindow/main_window.h"
#include "window/plugin_trace.h"

namespace {

constexpr std::int32_t kViewPtz = 0;
constexpr std::int32_t kViewWide = 1;
constexpr std::int32_t kViewPanorama = 2;
// Lies outside the range that FecPlay starts views for. In FecDrag, a pane of this type handles
// box drags instead of turning a view.
constexpr std::int32_t kViewWhole = 3;
constexpr double kTurn = 6.2831852;  // a drag across the whole pane turns a view this far
constexpr float kWheelZoomStep = 0.05f;

bool IsBoxId(std::int32_t id) { return id >= 1 && id <= 9; }

}  // namespace

// This and the four handlers below add the pane's index and pass the call to the owner. Without an
// owner the input is dropped.
void CFecPaneInput::OnButtonDown(plat::Point point, std::int32_t width, std::int32_t height) {
    if (m_pOwner) m_pOwner->FecButtonDown(m_iIndex, point, width, height);
}
void CFecPaneInput::OnDrag(plat::Point point, std::int32_t width, std::int32_t height) {
    if (m_pOwner) m_pOwner->FecDrag(m_iIndex, point, width, height);
}
void CFecPaneInput::OnButtonUp(plat::Point point, std::int32_t width, std::int32_t height) {
    if (m_pOwner) m_pOwner->FecButtonUp(m_iIndex, point, width, height);
}
void CFecPaneInput::OnWheel(std::int32_t delta) {
    if (m_pOwner) m_pOwner->FecWheel(m_iIndex, delta);
}
void CFecPaneInput::OnTimer(std::uintptr_t timerId) {
    if (m_pOwner) m_pOwner->FecTimer(m_iIndex, timerId);
}

// The index is the pane whose timer fired. Cruise and scan set their timers on the box pane, so
// the steps receive the box pane and not the view being moved.
void CMainWindow::FecTimer(std::int32_t index, std::uintptr_t timerId) {
    if (!IsPaneIndex(index)) return;
    if (timerId == CPlayWindow::kFecScanTimerId) FecScanStep(index);
    if (timerId == CPlayWindow::kFecCruiseTimerId) FecCruiseStep(index);
}

// Records where a drag starts: the point, and for the selected pane the view's centre or angle.
// FecDrag works from these values and not from the last mouse move, so rounding does not add up
// during a long drag.
void CMainWindow::FecButtonDown(std::int32_t index, plat::Point point, std::int32_t width, std::int32_t height) {
    if (!IsPaneIndex(index)) return;
    CPlayWindow& pane = m_Panes[index];
    if (!pane.HasStream()) return;
    const CPlayWindow::FisheyeView& view = pane.Fisheye();
    FecPaneState& state = m_fecPanes[index];
    state.downPoint = point;
    // Both flags are cleared before the selection test, so a press on an unselected pane does not
    // inherit them from an earlier drag.
    state.dragged = false;
    state.boxHit = false;
    const bool selected = index == m_iSelectWnd;
    if (view.boxInteractive) {
        PostFecBoxEvents(index, selected);
        FisheyeBoxes* boxes = BoxesOf(index);
        // The events above are only queued, so this hit test sees the boxes as they were shown
        // before the press. It uses this pane's own boxes and the video size that belongs to the
        // point.
        state.boxHit = boxes && boxes->BoxMouseDown(point, width, height);
    }
    // An unselected pane cannot be turned by the drag that follows, so its engine values are not
    // read. Selecting it waits for the button to come up.
    if (!selected) return;
    CKovelLib& engine = GetPluginEnv().GetEngine();
    KV_FECParam current{};
    if (view.viewType == kViewWide ||
        (view.viewType != kViewPtz && view.viewType >= 0 && arrangement == 1 && placeType != 1)) {
        if (engine.FEC_GetParam(view.port, pane.GetPlayHandle(), &current) == 0) {
            // The angle at the press is the base to which FecDrag adds its turn.
            state.m_fFECWideScanOffset = current.angle;
        }
    } else if (view.viewType == kViewPtz) {
        if (engine.FEC_GetParam(view.port, pane.GetPlayHandle(), &current) == 0) {
            state.downCentre = {current.centreX, current.centreY};
        }
        // The order counts: highlight the selected view, leave its box alone on show, make the
        // boxes visible, and then take the drag origin from that state.
        if (view.highlightEnabled) PostFec(12, index);
        PostFec(13, index);
        PostFec(8, index);
        PostFec(15, index);
    }
}

// For an unselected pane the selected view's box is shown alone and highlighted. For the selected
// pane the arrangement's boxes are shown and their views highlighted. In both cases 8 comes after
// the code that picks the boxes, so they are picked before they are made visible.
void CMainWindow::PostFecBoxEvents(std::int32_t index, bool selected) {
    if (!selected) {
        PostFec(12, index);
        PostFec(13, index);
        PostFec(8, index);
    } else {
        PostFec(9, index);
        PostFec(8, index);
        PostFec(14, index);
    }
}

void CMainWindow::FecDrag(std::int32_t index, plat::Point point, std::int32_t width, std::int32_t height) {
    if (!IsPaneIndex(index)) return;
    CPlayWindow& pane = m_Panes[index];
    const CPlayWindow::FisheyeView& view = pane.Fisheye();
    FecPaneState& state = m_fecPanes[index];
    // FecButtonUp uses this together with boxHit to tell a moved box from a plain click.
    state.dragged = true;
    const bool selected = index == m_iSelectWnd;
    // A width or height below 1 counts as 1, which keeps the divisions below from dividing by
    // zero.
    const float w = static_cast<float>(width < 1 ? 1 : width);
    const float h = static_cast<float>(height < 1 ? 1 : height);
    CKovelLib& engine = GetPluginEnv().GetEngine();
    if (selected && view.viewType == kViewPtz && IsBoxId(view.boxId)) {
        // The centre must be the one from the press, because start is the press point too; the
        // current centre would count the earlier part of the drag twice. In a 400 x 300 picture a
        // drag from (100, 150) to (200, 150) gives start (0.25, 0.5) and end (0.5, 0.5).
        const float centre[2] = {state.downCentre.x, state.downCentre.y};
        const float start[2] = {static_cast<float>(state.downPoint.x) / w, static_cast<float>(state.downPoint.y) / h};
        const float end[2] = {static_cast<float>(point.x) / w, static_cast<float>(point.y) / h};
        float x = 0.0f;
        float y = 0.0f;
        if (engine.FEC_PTZ2Window(view.port, pane.GetPlayHandle(), centre, start, end, &x, &y) != 0) {
            PluginTrace("CPlayWindow::FEC_PTZ2Window is ERROR");
            return;
        }
        KV_FECParam record{};
        record.type = 8;
        record.centreX = x;
        record.centreY = y;
        if (SendFecParam(index, record) == 0) {
            const plat::Size size = BoxPaneSize();
            if (FisheyeBoxes* boxes = BoxesOf(GetBoxPane())) boxes->MoveCurrentBox({x, y}, size.cx, size.cy);
        }
        if (view.highlightEnabled) PostFec(12, index);
        PostFec(13, index);
        PostFec(8, index);
    } else if (selected && (view.viewType == kViewWide ||
                            (view.viewType == kViewPanorama && arrangement == 1 && placeType != 1))) {
        KV_FECParam record{};
        record.type = 4;
        // Only the horizontal distance counts. Dragging 100 pixels right in a 400 pixel wide
        // picture adds a quarter of kTurn, about 1.571, to the angle saved at the press.
        record.angle = static_cast<float>(static_cast<double>(point.x - state.downPoint.x) / w * kTurn +
                                          state.m_fFECWideScanOffset);
        SendFecParam(index, record);
    } else if ((view.viewType == kViewWhole && arrangement != 0) || (view.viewType == kViewPanorama && arrangement != 1)) {
        // A box drag starts here: whole views outside arrangement 0 and panoramas outside
        // arrangement 1 move boxes, not themselves. The pane is the one being dragged on, and the
        // view that moves is another.
        PostFecBoxEvents(index, selected);
        FisheyeBoxes* boxes = BoxesOf(index);
        // A press that missed the boxes moves nothing, however far the mouse goes.
        if (!state.boxHit || !boxes) return;
        const FecPoint p = boxes->DraggedBoxPoint(point, width, height);
        const std::int32_t current = boxes->GetCurrentBoxId();
        for (std::int32_t i = 0; i < 9; ++i) {
            CPlayWindow& target = m_Panes[i];
            // Looks for the playing PTZ view that owns the dragged box. The search ends at the
            // first match, even if the engine refuses the move; the box then stays where it was.
            if (target.Fisheye().viewType != kViewPtz || target.Fisheye().boxId != current || !target.HasStream()) {
                continue;
            }
            KV_FECParam record{};
            record.type = 8;
            record.centreX = p.x;
            record.centreY = p.y;
            if (SendFecParam(i, record) == 0) boxes->DragCurrentBox(p, width, height);
            break;
        }
    }
}

void CMainWindow::FecButtonUp(std::int32_t index, plat::Point /*point*/, std::int32_t /*width*/, std::int32_t /*height*/) {
    if (!IsPaneIndex(index)) return;
    const CPlayWindow::FisheyeView& view = m_Panes[index].Fisheye();
    FecPaneState& state = m_fecPanes[index];
    const bool selected = index == m_iSelectWnd;
    if (view.viewType == kViewPtz) {
        // Selection is posted first, so SelectWnd has run by the time code 12 looks for the
        // selected view to highlight.
        if (!selected) PostFec(SUBWND_SELECT, index);
        if (view.highlightEnabled) PostFec(12, index);
        // Code 10 takes a box id here, where the codes around it are given the pane index.
        PostFec(10, view.boxId);
        PostFec(8, index);
    } else if (view.boxInteractive) {
        if (selected) {
            PostFec(9, index);
            PostFec(8, index);
            PostFec(14, index);
        } else if (state.dragged && state.boxHit) {
            // An unselected box pane on which a box was dragged does not become the selection; the
            // selected view's box is left alone on show instead.
            PostFec(12, index);
            PostFec(13, index);
            PostFec(8, index);
        } else {
            // A plain click on an unselected box pane shows the arrangement's boxes, highlights
            // their views and then selects the pane.
            PostFec(9, index);
            PostFec(8, index);
            PostFec(14, index);
            PostFec(SUBWND_SELECT, index);
        }
    }
    // Cleared so that a later release without a drag is not taken for the end of one.
    state.dragged = false;
}

void CMainWindow::FecWheel(std::int32_t index, std::int32_t delta) {
    if (!IsPaneIndex(index)) return;
    const CPlayWindow::FisheyeView& view = m_Panes[index].Fisheye();
    if (view.viewType != kViewPtz || view.port < 0) return;
    // The wheel distance read as an unsigned 16-bit number: below 1200 is a turn forward.
    const bool forward = static_cast<std::uint16_t>(delta) < 1200;
    // A delta of 120 stays 120 and adds 0.05; -120 reads as 65416 and subtracts 0.05. The step is
    // the same however far the wheel turned.
    FecWheelZoom(index, forward ? kWheelZoomStep : -kWheelZoomStep);
}
