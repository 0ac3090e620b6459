// Fisheye presets, cruise and scan: a PTZ view's centre and zoom stored and recalled as a preset
// document, a tour of presets with a dwell time each on the box pane's timer 7, and the engine's
// sweep on the box pane's timer 6 (every 25 ms). Every step moves the view in the engine first
// and its box on the box pane only when the engine took the change.
#include "config/last_error.h"
#include "fisheye/fec_documents.h"
#include "fisheye/fec_step.h"
#include "mainwindow/main_window.h"
#include "window/plugin_trace.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::int32_t kFecPaneLimit = 9;
constexpr std::uint32_t kScanPeriodMs = 25;
// The first preset also goes through the timer step, almost at once, so FecCruiseStep is the one
// place that moves the view during a tour.
constexpr std::uint32_t kCruiseFirstStepMs = 1;

bool IsBoxId(std::int32_t id) { return id >= 1 && id <= 9; }

}  // namespace

// Returns an empty string when nothing is playing or the selection is no PTZ view with a valid box
// id. The centre comes from the box and the zoom from the engine.
std::string CMainWindow::ZVA_FECGetPreset() {
    const std::int32_t view = m_iSelectWnd;
    if (correctionType < 0 || sourceHandle < 0 || !IsPaneIndex(view)) return "";
    CPlayWindow& pane = m_Panes[view];
    if (pane.Fisheye().viewType != 0 || !IsBoxId(pane.Fisheye().boxId)) return "";
    FisheyeBoxes* boxes = BoxesOf(GetBoxPane());
    const FecPoint centre = boxes ? boxes->GetFishBoxPos(pane.Fisheye().boxId) : FecPoint{};
    KV_FECParam current{};
    float zoom = current.zoom;
    if (GetPluginEnv().GetEngine().FEC_GetParam(pane.Fisheye().port, pane.GetPlayHandle(), &current) != 0) {
        PluginTrace("Get Zoom Param:ERROR===");
        // A failed read does not fail the call; the preset is still written, with its centre and
        // this zoom.
        zoom = -0.05f;
    } else {
        zoom = current.zoom;
    }
    return WriteFecPreset(centre.x, centre.y, zoom);
}

bool CMainWindow::ZVA_FECSetPreset(const char* text) {
    const std::int32_t selected = m_iSelectWnd;
    if (correctionType < 0 || sourceHandle < 0 || !IsPaneIndex(selected)) return false;
    CPlayWindow& pane = m_Panes[selected];
    if (pane.Fisheye().viewType != 0 || !pane.HasStream()) return false;
    // A running scan or tour has to end first, or its next timer step would move the view off the
    // preset. This happens before the text is read, so an unreadable document ends them as well.
    if (pane.Fisheye().scanning) ZVA_StopFECScan();
    if (pane.Fisheye().cruising) ZVA_StopFECCruise();
    FecPreset preset;
    if (ReadFecPreset(text, &preset) != FecDocumentResult::Ok) return false;
    KV_FECParam record{};
    record.type = 10;
    record.centreX = preset.x;
    record.centreY = preset.y;
    record.zoom = preset.zoom;
    // The engine goes first: if it refuses, the box keeps its place and the call reports failure.
    if (SendFecParam(selected, record) != 0) return false;
    const plat::Size size = BoxPaneSize();
    if (FisheyeBoxes* boxes = BoxesOf(GetBoxPane())) {
        boxes->MoveFishBoxZoom(pane.Fisheye().boxId, {preset.x, preset.y}, preset.zoom, size.cx, size.cy);
    }
    if (pane.Fisheye().highlightEnabled) ShowCommandBox(selected);
    return true;
}

// Ends the timer and the state kept under the box pane but leaves the view pane's cruising flag to
// the caller. The presets stay in memory, and index -1 means that no step has run.
void CMainWindow::StopFecCruiseTimer() {
    const std::int32_t box = GetBoxPane();
    if (!IsPaneIndex(box)) return;
    FecCruiseState& cruise = m_fecPanes[box].cruise;
    m_Panes[box].KillPaneTimer(CPlayWindow::kFecCruiseTimerId);
    cruise.running = false;
    cruise.index = -1;
}

// Like its cruise counterpart, it leaves the scanning flag to the caller. The cleared play handle
// and box id would make FecScanStep return even if running were set.
void CMainWindow::StopFecScanTimer() {
    const std::int32_t box = GetBoxPane();
    if (!IsPaneIndex(box)) return;
    FecScanState& scan = m_fecPanes[box].m_stFECScanParam;
    m_Panes[box].KillPaneTimer(CPlayWindow::kFecScanTimerId);
    scan.running = false;
    scan.iPlayId = -1;
    scan.boxId = 0;
}

std::int32_t CMainWindow::ZVA_StartFECCruise(const char* text) {
    const std::int32_t selected = m_iSelectWnd;
    if (correctionType < 0 || sourceHandle < 0 || !IsPaneIndex(selected)) return -1;
    CPlayWindow& pane = m_Panes[selected];
    // A start on a view that is not PTZ still ends a running tour before it fails.
    if (pane.Fisheye().viewType != 0) {
        ZVA_StopFECCruise();
        return -1;
    }
    if (!pane.HasStream() || !IsBoxId(pane.Fisheye().boxId)) return -1;
    // Scan and tour both drive a view's centre, so starting one ends the other.
    ZVA_StopFECScan();
    const std::int32_t box = GetBoxPane();
    if (!IsPaneIndex(box)) return -1;
    for (std::int32_t i = 0; i < kFecPaneLimit; ++i) {
        if (!m_Panes[i].Fisheye().cruising) continue;
        // Starting again on the view that is already touring is refused and its tour goes on. A
        // tour on another view is stopped so that this one can take over.
        if (i == selected) return -1;
        ZVA_StopFECCruise();
    }
    auto fail = [&] {
        pane.Fisheye().cruising = false;
        return -1;
    };
    FecCruiseState& cruise = m_fecPanes[box].cruise;
    // A tour that is still running at this point is stopped, and this start fails rather than
    // replacing its state.
    if (cruise.running) {
        StopFecCruiseTimer();
        return fail();
    }
    std::vector<FecPreset> presets;
    if (ReadFecCruise(text, &presets) != FecDocumentResult::Ok) return fail();
    // Resetting the whole state first leaves nothing of an earlier tour behind. The timer is set
    // after the state is filled in, since a step returns at once unless running is set and there
    // are presets.
    cruise = FecCruiseState{};
    cruise.playHandle = pane.GetPlayHandle();
    cruise.boxId = pane.Fisheye().boxId;
    cruise.index = -1;
    cruise.presets = std::move(presets);
    cruise.running = true;
    m_Panes[box].SetPaneTimer(CPlayWindow::kFecCruiseTimerId, kCruiseFirstStepMs);
    pane.Fisheye().cruising = true;
    if (pane.Fisheye().highlightEnabled) ShowCommandBox(selected);
    return 0;
}

void CMainWindow::FecCruiseStep(std::int32_t boxPane) {
    FecCruiseState& cruise = m_fecPanes[boxPane].cruise;
    // The empty test also protects the two modulo operations below from a zero divisor.
    if (!cruise.running || cruise.presets.empty()) return;
    // The index names the next preset to show, and -1 counts as 0. Three presets run 0, 1, 2 and
    // then 0 again.
    const std::size_t i = cruise.index < 0 ? 0 : static_cast<std::size_t>(cruise.index);
    const FecPreset& preset = cruise.presets[i % cruise.presets.size()];
    KV_FECParam record{};
    record.type = 10;
    record.centreX = preset.x;
    record.centreY = preset.y;
    record.zoom = preset.zoom;
    // A failed update skips the box move; the tour goes on.
    if (GetPluginEnv().GetEngine().FEC_UpDateParam(m_Panes[boxPane].Fisheye().port, cruise.playHandle, &record) == 0) {
        const plat::Size size = m_Panes[boxPane].GetClientSize();
        if (FisheyeBoxes* boxes = BoxesOf(boxPane)) boxes->MoveFishBox(cruise.boxId, {preset.x, preset.y}, size.cx, size.cy);
    }
    cruise.index = static_cast<std::int32_t>((i + 1) % cruise.presets.size());
    // The timer is set anew after each step because every preset has its own dwell time.
    m_Panes[boxPane].KillPaneTimer(CPlayWindow::kFecCruiseTimerId);
    // Dwell times beyond what a timer holds (about 49 days) wait that long.
    const std::uint64_t dwell = static_cast<std::uint64_t>(preset.seconds) * 1000u;
    // The product is formed in 64 bits so that the limit can be applied before narrowing. 10
    // seconds give 10000 ms, while 5,000,000 seconds give 5,000,000,000 ms and are cut to
    // 4,294,967,295.
    m_Panes[boxPane].SetPaneTimer(CPlayWindow::kFecCruiseTimerId,
                                  static_cast<std::uint32_t>(std::min<std::uint64_t>(dwell, UINT32_MAX)));
}

// Returns -1 and changes nothing when no stream is playing, in arrangements 0 and 1, or without a
// box pane. With no tour running it still returns 0.
std::int32_t CMainWindow::ZVA_StopFECCruise() {
    if (sourceHandle < 0 || arrangement == 0 || arrangement == 1 || !IsPaneIndex(GetBoxPane())) return -1;
    StopFecCruiseTimer();
    for (std::int32_t i = 0; i < kFecPaneLimit; ++i) {
        if (m_Panes[i].Fisheye().cruising) {
            m_Panes[i].Fisheye().cruising = false;
            // Ends at the first flagged pane, as a start does not add a second tour while another
            // pane is flagged.
            break;
        }
    }
    return 0;
}

std::int32_t CMainWindow::ZVA_StartFECScan(std::int32_t speed) {
    const std::int32_t selected = m_iSelectWnd;
    if (sourceHandle < 0 || !IsPaneIndex(selected)) return -1;
    CPlayWindow& pane = m_Panes[selected];
    if (pane.Fisheye().viewType != 0) {
        ZVA_StopFECScan();
        return -1;
    }
    // A tour would pull the view away from the sweep, so it ends before the scan starts.
    ZVA_StopFECCruise();
    for (std::int32_t i = 0; i < kFecPaneLimit; ++i) {
        if (!m_Panes[i].Fisheye().scanning) continue;
        // A second start on the view that is already scanning is refused, and the new speed is not
        // applied.
        if (i == selected) return -1;
        ZVA_StopFECScan();
    }
    auto fail = [&] {
        pane.Fisheye().scanning = false;
        return -1;
    };
    if (!IsBoxId(pane.Fisheye().boxId) || !pane.HasStream()) return fail();
    const float step = FecStep(FecStepKind::Scan, speed);
    const std::int32_t box = GetBoxPane();
    if (!IsPaneIndex(box)) return fail();
    KV_FECParam current{};
    // The sweep begins at the centre the engine reports now, which may differ from the box's
    // stored position. If it cannot be read, the scan does not start.
    if (GetPluginEnv().GetEngine().FEC_GetParam(pane.Fisheye().port, pane.GetPlayHandle(), &current) != 0) return fail();
    FecScanState& scan = m_fecPanes[box].m_stFECScanParam;
    // The state holds one scan per box pane, so a start is refused while one is marked running.
    if (scan.running || pane.GetPlayHandle() < 0) return fail();
    scan.iPlayId = pane.GetPlayHandle();
    scan.boxId = pane.Fisheye().boxId;
    scan.x = current.centreX;
    scan.y = current.centreY;
    scan.step = step;
    scan.running = true;
    m_Panes[box].SetPaneTimer(CPlayWindow::kFecScanTimerId, kScanPeriodMs);
    pane.Fisheye().scanning = true;
    if (pane.Fisheye().highlightEnabled) ShowCommandBox(selected);
    return 0;
}

// Runs on each tick of the scan timer. The engine first works out the next centre and is then told
// to go there; if either call fails the tick is skipped, and the timer keeps running.
void CMainWindow::FecScanStep(std::int32_t boxPane) {
    const FecScanState& scan = m_fecPanes[boxPane].m_stFECScanParam;
    if (!scan.running || !IsBoxId(scan.boxId) || scan.iPlayId < 0) return;
    // x and y are copies that the engine overwrites with the new centre, so the centre saved when
    // the scan started is not changed here.
    float x = scan.x;
    float y = scan.y;
    CKovelLib& engine = GetPluginEnv().GetEngine();
    const std::int32_t port = m_Panes[boxPane].Fisheye().port;
    if (engine.FEC_TestScan(port, scan.iPlayId, &scan.step, &x, &y, placeType) != 0) return;
    KV_FECParam record{};
    record.type = 8;
    record.centreX = x;
    record.centreY = y;
    if (engine.FEC_UpDateParam(port, scan.iPlayId, &record) != 0) return;
    const plat::Size size = m_Panes[boxPane].GetClientSize();
    if (FisheyeBoxes* boxes = BoxesOf(boxPane)) boxes->MoveFishBox(scan.boxId, {x, y}, size.cx, size.cy);
}

// Works under the same conditions as ZVA_StopFECCruise. The start functions call it and ignore the
// -1, which lets them ask for a stop without knowing whether a scan is running.
std::int32_t CMainWindow::ZVA_StopFECScan() {
    if (sourceHandle < 0 || arrangement == 0 || arrangement == 1 || !IsPaneIndex(GetBoxPane())) return -1;
    StopFecScanTimer();
    for (std::int32_t i = 0; i < kFecPaneLimit; ++i) {
        if (m_Panes[i].Fisheye().scanning) {
            m_Panes[i].Fisheye().scanning = false;
            break;
        }
    }
    return 0;
}
