// The main window's fisheye views: playing the camera stream once in the source pane with one
// dewarped view per view pane, the box list, the page's PTZ and zoom commands, the box and
// highlight events the panes post, and stopping it all again. Presets, cruise and scan are in
// main_window_fisheye_tours.cpp, the mouse in main_window_fisheye_input.cpp.
#include "config/last_error.h"
#include "fisheye/fec_default_boxes.h"
#include "fisheye/fec_documents.h"
#include "fisheye/fec_step.h"
#include "mainwindow/main_window.h"
#include "platform/message_loop.h"
#include "window/plugin_trace.h"

#include <cstdlib>

namespace {

// Keep these three values contiguous from 0: FecPlay and FecStop find the panes with an engine
// view by testing the range from kViewPtz to kViewPanorama.
constexpr std::int32_t kViewPtz = 0;
constexpr std::int32_t kViewWide = 1;
constexpr std::int32_t kViewPanorama = 2;
constexpr std::int32_t kPtzPaneLimit = 9;  // the fisheye views live on panes 0..8

// The engine mode of a view type (PTZ, wide, panorama).
std::int32_t EngineModeOf(std::int32_t viewType) {
    switch (viewType) {
        case kViewPtz: return 256;
        case kViewWide: return 512;
        // Panorama lands here. FecPlay filters the view type to 0..2 before it calls, so no other
        // value arrives from there.
        default: return 768;
    }
}

// Panes 0..n-1 get the source's handle as their port.
std::int32_t PortPaneCount(std::int32_t arrangement) {
    // The count covers panes from 0 upwards and includes the source pane if it lies in that range.
    // Arrangement 4, for example, gives the port to panes 0 to 3. An arrangement not listed gives
    // it to none.
    switch (arrangement) {
        case 0: return 1;
        case 1:
        case 2:
        case 3: return 2;
        case 4: return 4;
        case 5:
        case 6:
        case 7: return 5;
        case 8:
        case 9: return 9;
        case 10: return 10;
        default: return 0;
    }
}

// The boxes event 9 shows on the box pane.
std::int32_t ShownBoxCount(std::int32_t arrangement) {
    // The result is also the highest box id shown, because ids start at 1. Arrangement 5 shows
    // boxes 1, 2 and 3; one that is not listed shows none.
    switch (arrangement) {
        case 4: return 2;
        case 5:
        case 6: return 3;
        case 8:
        case 9: return 8;
        default: return 0;
    }
}

// Ids are one-based, so 0 can stand for no box, as it does in a stopped scan.
bool IsBoxId(std::int32_t id) { return id >= 1 && id <= 9; }

}  // namespace

// The order is a priority: the first of the four members that holds a valid pane index wins. With
// fisheyePane at -1 and panoramaPane at 0 the answer is 0. The result is worked out on each call,
// and boxes, cruise state, scan state and both timers hang on it. Stop a tour or scan before
// changing these members, or the stop will look at a different pane.
std::int32_t CMainWindow::GetBoxPane() const {
    if (IsPaneIndex(fisheyePane)) return fisheyePane;
    if (IsPaneIndex(panoramaPane)) return panoramaPane;
    if (IsPaneIndex(widePane)) return widePane;
    if (IsPaneIndex(sourcePane)) return sourcePane;
    return -1;
}

// Returns null for an invalid index, including the -1 from GetBoxPane, and for a pane with no
// boxes set, so callers can pass GetBoxPane() straight in but must test the result.
FisheyeBoxes* CMainWindow::BoxesOf(std::int32_t index) {
    return IsPaneIndex(index) ? m_fecBoxes[index] : nullptr;
}

// Replaces the pointer without freeing the earlier one. Passing null takes the boxes away from the
// pane.
void CMainWindow::SetFisheyeBoxes(std::int32_t index, FisheyeBoxes* boxes) {
    if (IsPaneIndex(index)) m_fecBoxes[index] = boxes;
}

// Without a box pane the size is 1 x 1 rather than 0 x 0, which gives box code a nonzero size to
// scale by. A real pane's size is passed on as it is.
plat::Size CMainWindow::BoxPaneSize() {
    const std::int32_t box = GetBoxPane();
    return IsPaneIndex(box) ? m_Panes[box].GetClientSize() : plat::Size{1, 1};
}

void CMainWindow::ZVA_SetPlaceType(std::int32_t value) {
    // The page's 1 and 2 become 2 and 3, and any other value becomes 1. Place type 1 is the case
    // that later code treats apart: there a PTZ command shifts the view centre directly.
    placeType = value == 1 ? 2 : value == 2 ? 3 : 1;
    for (CPlayWindow& pane : m_Panes) {
        pane.Fisheye().placeType = placeType;
    }
}

void CMainWindow::ZVA_ArrangeFECWindow(std::int32_t newArrangement, const char* boxList) {
    if (correctionType < 0 || newArrangement < 0 || newArrangement >= 12) {
        return;
    }
    // The arranging comes before the box list, because the box pane and its size are looked up
    // again for the list and must belong to the new arrangement.
    ArrangeFecWindow(newArrangement);
    // A nonzero result means that the page's list was not taken, so the arrangement's default
    // boxes are stored instead, scaled to the box pane.
    if (SetFishBoxListByXml(boxList) != 0) {
        if (FisheyeBoxes* boxes = BoxesOf(GetBoxPane())) {
            const plat::Size size = BoxPaneSize();
            StoreFecDefaultBoxes(arrangement, *boxes, size.cx, size.cy);
        }
    }
}

std::int32_t CMainWindow::SetFishBoxListByXml(const char* text) {
    const plat::Size size = BoxPaneSize();
    // The leading :: is needed to reach the free function, since the member of the same name hides
    // it. The box pointer may be null and is handed on unchecked.
    return ::SetFishBoxListByXml(text, BoxesOf(GetBoxPane()), size.cx, size.cy);
}

std::string CMainWindow::ZVA_FECGetBoxPosList() { return GetFishBoxPosList(BoxesOf(GetBoxPane())); }

// Opens the camera stream once in the source pane and then starts a view in each other pane with a
// view type of 0 to 2, using the source's play handle as the port. It is all or nothing: if one
// view fails, those already started and the source are stopped and -1 is returned.
std::int32_t CMainWindow::FecPlay(const char* url, const char* auth, const char* startTime, const char* stopTime) {
    if (!IsPaneIndex(sourcePane)) {
        SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
        return -1;
    }
    CPlayWindow& source = m_Panes[sourcePane];
    if (source.PlayFisheyeSource(url, auth, startTime, stopTime) != 0) {
        return -1;
    }
    const std::int32_t port = source.GetPlayHandle();
    FisheyeBoxes* boxes = BoxesOf(GetBoxPane());
    for (std::int32_t i = 0; i < kPtzPaneLimit; ++i) {
        CPlayWindow& pane = m_Panes[i];
        const CPlayWindow::FisheyeView& view = pane.Fisheye();
        // The source pane already plays the stream, and a view type outside 0..2 has no engine
        // view to start.
        if (i == sourcePane || view.viewType < kViewPtz || view.viewType > kViewPanorama) {
            continue;
        }
        KV_FECParam record{};
        if (view.viewType == kViewPtz) {
            // A PTZ view starts where its box stands. Without a box list it gets a default point
            // and zoom 0.5. Wide and panorama views skip this block and start from a zeroed
            // record.
            const FecPoint centre = boxes ? boxes->GetFishBoxPos(view.boxId) : FecPoint{};
            const float zoom = boxes ? boxes->GetFishBoxZoom(view.boxId) : 0.5f;
            record.centreX = centre.x;
            record.centreY = centre.y;
            // A box without a zoom of its own sends just its centre, in record type 8. Type 10
            // carries centre and zoom together.
            if (zoom == kFecNoBoxZoom) {
                record.type = 8;
            } else {
                record.type = 10;
                record.zoom = zoom;
            }
        }
        if (pane.StartFecView(port, &record, placeType, EngineModeOf(view.viewType)) != 0) {
            // The error is saved before the clean-up and set again after it, so that the Stop
            // calls cannot replace the reason the view failed.
            const std::int32_t error = GetPluginLastError();
            for (std::int32_t j = 0; j < kPtzPaneLimit; ++j) {
                if (j != sourcePane && m_Panes[j].HasStream()) m_Panes[j].Stop();
            }
            // The source goes last because the views run on its port.
            source.Stop();
            SetPluginLastError(error);
            return -1;
        }
    }
    // Set only once every view has started. The page's commands take a value below 0 to mean that
    // nothing is playing.
    sourceHandle = port;
    // This includes panes that have no view of their own, as the box pane's port is what the
    // cruise and scan steps use. The second bound keeps the index inside m_Panes.
    for (std::int32_t i = 0; i < PortPaneCount(arrangement) && i < kPaneCount; ++i) {
        m_Panes[i].Fisheye().port = port;
    }
    return 0;
}

// Without a source pane there is nothing to stop, and that counts as success. Otherwise the result
// is that of stopping the source; the clean-up runs even when it failed.
std::int32_t CMainWindow::FecStop() {
    if (!IsPaneIndex(sourcePane)) {
        return 0;
    }
    // The engine ends every view with their source; the panes only forget them.
    const std::int32_t result = m_Panes[sourcePane].Stop();
    for (std::int32_t i = 0; i < kPtzPaneLimit; ++i) {
        const std::int32_t viewType = m_Panes[i].Fisheye().viewType;
        if (i != sourcePane && viewType >= kViewPtz && viewType <= kViewPanorama) m_Panes[i].ForgetFecView();
    }
    SetBoxesVisible(false);
    // The timers are stopped directly, not through ZVA_StopFECScan and ZVA_StopFECCruise, because
    // those return early in arrangements 0 and 1. These two leave the panes' flags alone, so the
    // loop below clears them.
    StopFecScanTimer();
    StopFecCruiseTimer();
    for (CPlayWindow& pane : m_Panes) {
        pane.Fisheye().scanning = false;
        pane.Fisheye().cruising = false;
        pane.Fisheye().port = -1;
    }
    sourceHandle = -1;
    return result;
}

void CMainWindow::SetBoxesVisible(bool visible) {
    const std::int32_t box = GetBoxPane();
    if (!IsPaneIndex(box)) return;
    // The flag is set before publishing so that the published view carries the new value.
    m_Panes[box].Fisheye().boxesVisible = visible;
    m_Panes[box].PublishFisheyeView();
}

// Posting lets the current mouse handler finish before OnSubWndEvent acts on the code, and posted
// codes are handled in the order they were posted. Without a window the code is dropped.
void CMainWindow::PostFec(std::int32_t code, std::int32_t value) {
    if (m_hWnd) {
        plat::postMessage(m_hWnd, WM_SUBWND_EVENT, static_cast<plat::WPARAM>(code), static_cast<plat::LPARAM>(value));
    }
}

// Moves the highlight to the selected view and ends it on the other fisheye panes. If the
// selection is no PTZ view with a box id of 1 to 9, it returns before touching any highlight, so
// an earlier one goes on.
void CMainWindow::RestartHighlight() {
    const std::int32_t selected = m_iSelectWnd;
    if (!IsPaneIndex(selected) || m_Panes[selected].Fisheye().viewType != kViewPtz ||
        !IsBoxId(m_Panes[selected].Fisheye().boxId)) {
        return;
    }
    m_Panes[selected].StartHighlight();
    for (std::int32_t i = 0; i < kPtzPaneLimit; ++i) {
        if (i != selected) m_Panes[i].StopHighlight();
    }
}

// Acts on the current box pane and the current selection, not on the pane that posted the code.
// Only code 10 reads value, as a box id.
void CMainWindow::OnFecEvent(std::int32_t code, std::int32_t value) {
    const std::int32_t box = GetBoxPane();
    FisheyeBoxes* boxes = BoxesOf(box);
    const plat::Size size = BoxPaneSize();
    switch (code) {
        case 7:
            SetBoxesVisible(false);
            break;
        case 8:
            SetBoxesVisible(true);
            break;
        case 9:
            if (boxes) {
                for (std::int32_t id = 1; id <= ShownBoxCount(arrangement); ++id) boxes->ShowFishBox(id, size.cx, size.cy);
            }
            break;
        case 10:
            if (boxes) boxes->ShowOnlyFishBox(value, size.cx, size.cy);
            break;
        case 12:
            RestartHighlight();
            break;
        case 13:
            // The selection is read when the message is handled, so a selection event posted
            // earlier has already been processed by then.
            if (boxes && IsPaneIndex(m_iSelectWnd) && IsBoxId(m_Panes[m_iSelectWnd].Fisheye().boxId)) {
                boxes->ShowOnlyFishBox(m_Panes[m_iSelectWnd].Fisheye().boxId, size.cx, size.cy);
            }
            break;
        case 14:
            for (std::int32_t i = 0; i < kPtzPaneLimit; ++i) {
                // Unlike code 12, this starts the highlight on each of panes 0 to 8 that has a
                // valid box id, whichever is selected, and stops none.
                if (IsBoxId(m_Panes[i].Fisheye().boxId)) m_Panes[i].StartHighlight();
            }
            break;
        case 15:
            if (boxes) boxes->UpdateBoxDragOrigin(size.cx, size.cy);
            break;
        default:
            break;
    }
}

// Returns the selected pane if it can take a PTZ command: a PTZ view with a stream and a box id of
// 1 to 9. Otherwise it returns -1.
std::int32_t CMainWindow::SelectedPtzView() const {
    const std::int32_t selected = m_iSelectWnd;
    if (!IsPaneIndex(selected)) return -1;
    const CPlayWindow& pane = m_Panes[selected];
    if (pane.Fisheye().viewType != kViewPtz || !pane.HasStream() || !IsBoxId(pane.Fisheye().boxId)) return -1;
    return selected;
}

// The engine finds the view by two handles, the source's port and the view's own play handle. The
// index is not checked here, so callers must have done it.
std::int32_t CMainWindow::SendFecParam(std::int32_t index, KV_FECParam& record) {
    CPlayWindow& pane = m_Panes[index];
    return GetPluginEnv().GetEngine().FEC_UpDateParam(pane.Fisheye().port, pane.GetPlayHandle(), &record) == 0 ? 0 : -1;
}

std::int32_t CMainWindow::FecWheelZoom(std::int32_t index, float delta) {
    CPlayWindow& pane = m_Panes[index];
    if (pane.Fisheye().viewType != kViewPtz || !pane.HasStream()) return -1;
    KV_FECParam current{};
    if (GetPluginEnv().GetEngine().FEC_GetParam(pane.Fisheye().port, pane.GetPlayHandle(), &current) != 0) return -1;
    // The delta is added to the zoom the engine reports, not to a stored one, so changes made by a
    // preset or a tour are counted.
    const float zoom = current.zoom + delta;
    pane.Fisheye().wheelZoom = zoom;
    KV_FECParam record{};
    record.type = 2;
    record.zoom = zoom;
    if (SendFecParam(index, record) != 0) return -1;
    FisheyeBoxes* boxes = BoxesOf(GetBoxPane());
    // A result outside 0..1 still goes to the engine but is not stored in the box. From 0.98 a
    // step of 0.05 gives 1.03, and the box keeps its earlier zoom.
    if (boxes && zoom >= 0.0f && zoom <= 1.0f) boxes->SetFishBoxZoom(pane.Fisheye().boxId, zoom);
    return 0;
}

// Leaves this view's box as the one shown, then makes the boxes visible, so that the published
// picture already has the right box. The index must be valid.
void CMainWindow::ShowCommandBox(std::int32_t index) {
    CPlayWindow& pane = m_Panes[index];
    if (pane.Fisheye().highlightEnabled) RestartHighlight();
    const plat::Size size = BoxPaneSize();
    if (FisheyeBoxes* boxes = BoxesOf(GetBoxPane())) boxes->ShowOnlyFishBox(pane.Fisheye().boxId, size.cx, size.cy);
    SetBoxesVisible(true);
}

std::int32_t CMainWindow::ZVA_FECZoom(std::int32_t level) {
    const std::int32_t view = SelectedPtzView();
    if (sourceHandle < 0 || !IsPaneIndex(GetBoxPane()) || view < 0) return -1;
    // The size of level picks the step and its sign the direction: -3 takes the step for 3 and
    // subtracts it.
    const float step = FecStep(FecStepKind::Zoom, std::abs(level));
    if (FecWheelZoom(view, level < 0 ? -step : step) != 0) return -1;
    if (m_Panes[view].Fisheye().highlightEnabled) ShowCommandBox(view);
    return 0;
}

std::int32_t CMainWindow::ZVA_FECPTZ(std::int32_t direction, std::int32_t speed) {
    const std::int32_t selected = m_iSelectWnd;
    if (correctionType < 0 || sourceHandle < 0 || !IsPaneIndex(selected)) return -1;
    CKovelLib& engine = GetPluginEnv().GetEngine();
    CPlayWindow& pane = m_Panes[selected];
    const std::int32_t port = pane.Fisheye().port;
    // These views are turned by an angle, so only directions 2 and 3 are accepted; 2 adds the step
    // to the current angle and 3 subtracts it.
    if (arrangement == 3 || (arrangement == 1 && placeType != 1)) {
        if (direction != 2 && direction != 3) return -1;
        const float step = FecStep(FecStepKind::Rotation, speed);
        KV_FECParam current{};
        if (engine.FEC_GetParam(port, pane.GetPlayHandle(), &current) != 0) return -1;
        KV_FECParam record{};
        record.type = 4;
        record.angle = direction == 2 ? current.angle + step : current.angle - step;
        return SendFecParam(selected, record);
    }
    // The direction is checked here because it indexes the four-entry tables below.
    if (SelectedPtzView() != selected || direction < 0 || direction > 3) return -1;
    const float step = FecStep(FecStepKind::Move, speed);
    KV_FECParam current{};
    if (engine.FEC_GetParam(port, pane.GetPlayHandle(), &current) != 0) return -1;
    float x = current.centreX;
    float y = current.centreY;
    // In place type 1 the step is added to the centre itself. With a step of 0.1, direction 3
    // moves (0.5, 0.5) to (0.6, 0.5).
    if (placeType == 1) {
        const float dx[4] = {0, 0, -step, step};
        const float dy[4] = {-step, step, 0, 0};
        x += dx[direction];
        y += dy[direction];
    } else {
        // For the other place types the command is played as a drag from the middle of the view,
        // and the engine works out the centre. Direction 0 with a step of 0.1 drags from (0.5,
        // 0.5) to (0.5, 0.4).
        const float centre[2] = {current.centreX, current.centreY};
        const float start[2] = {0.5f, 0.5f};
        const float ends[4][2] = {{0.5f, 0.5f - step}, {0.5f, 0.5f + step}, {0.5f - step, 0.5f}, {0.5f + step, 0.5f}};
        if (engine.FEC_PTZ2Window(port, pane.GetPlayHandle(), centre, start, ends[direction], &x, &y) != 0) return -1;
    }
    KV_FECParam record{};
    record.type = 8;
    record.centreX = x;
    record.centreY = y;
    if (SendFecParam(selected, record) != 0) return -1;
    const plat::Size size = BoxPaneSize();
    // The box follows only after the engine has taken the new centre, so a refused move leaves box
    // and view in step.
    if (FisheyeBoxes* boxes = BoxesOf(GetBoxPane())) boxes->MoveFishBox(pane.Fisheye().boxId, {x, y}, size.cx, size.cy);
    ShowCommandBox(selected);
    return 0;
}
