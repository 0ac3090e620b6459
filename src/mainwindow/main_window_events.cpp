// The main window's event routing: pane events (WM_SUBWND_EVENT), engine messages
// (WM_KOVEL_EVENT), keys, and the state documents, all turned into event records for the control.
#include "mainwindow/main_window.h"

#include "mainwindow/state_documents.h"
#include "platform/messages.h"
#include "window/plugin_trace.h"

#include <vector>

namespace {

// The meaning of the three numbers is set by the caller. Pane events pass a plugin event constant,
// then a pane index or a rule id. Engine messages pass the raw message code and its value.
EventRecord valueRecord(EventKind kind, std::int32_t type, std::int32_t first, std::int32_t second) {
    EventRecord record;
    record.kind = kind;
    record.value1 = type;
    record.value2 = first;
    record.value3 = second;
    return record;
}

// The record is given the string's c_str() pointer, so the string has to stay alive while the
// record is in use. The callers here keep it in a named local until SendEvent has returned.
EventRecord textRecord(EventKind kind, const std::string& text) {
    EventRecord record;
    record.kind = kind;
    record.text = text.c_str();
    return record;
}

// Takes a snapshot at the moment of the call. The index is passed in and copied to the row
// unchecked, so it must be the position the pane was taken from. realPlaying means the pane has a
// stream.
PaneStateRow stateOf(const CPlayWindow& pane, std::int32_t index) {
    PaneStateRow row;
    row.index = index;
    row.channel = pane.GetChannel();
    row.realPlaying = pane.HasStream();
    row.recording = pane.IsRecording();
    row.fecScan = pane.Fisheye().scanning;
    row.fecCruise = pane.Fisheye().cruising;
    return row;
}

}  // namespace

// With no receiver set the event is dropped and nothing is queued for later. The user pointer goes
// back to the receiver unchanged.
void CMainWindow::SendEvent(const EventRecord& record) {
    if (m_pfnEvent) {
        m_pfnEvent->receiveEvent(record, m_pEventUser);
    }
}

// user must be the CMainWindow pointer that was given when the callback was registered, because a
// cast from void* checks nothing. A kind other than 0 is traced and then ignored, and null text is
// sent as an empty string.
void CMainWindow::ZoomNotify(std::int32_t paneIndex, std::int32_t kind, const char* text, void* user) {
    PluginTrace("CMainWindow::ZoomNotify[%d,%d]", paneIndex, kind);
    auto* self = static_cast<CMainWindow*>(user);
    if (!self || kind != 0) {
        return;
    }
    EventRecord record;
    record.kind = EventKind::ZoomInfo;
    record.text = text ? text : "";
    self->SendEvent(record);
}

void CMainWindow::ReportSelectWnd(std::int32_t index) {
    if (!IsValidWnd(index)) {
        return;
    }
    // The fisheye fields go into the document from correction type 1 upwards; 0 and negative
    // values leave them out.
    const FisheyeFlags fisheye = correctionType > 0 ? FisheyeFlags::Include : FisheyeFlags::Omit;
    const std::string text = buildRealPlayInfo(stateOf(m_Panes[index], index), fisheye);
    SendEvent(textRecord(EventKind::SelectInfo, text));
}

// Reports kPaneCount rows whatever the layout shows, so hidden panes are in the document too, and
// row i describes pane i.
void CMainWindow::ReportAllWnd() {
    std::vector<PaneStateRow> rows;
    rows.reserve(kPaneCount);
    for (std::int32_t i = 0; i < kPaneCount; ++i) {
        rows.push_back(stateOf(m_Panes[i], i));
    }
    const std::string text = buildRealPlayAllInfo(rows);
    SendEvent(textRecord(EventKind::AllPaneInfo, text));
}

// Reads the pane's zero-channel state as it is now, so callers change that state with SetZeroChan
// first and report afterwards.
void CMainWindow::ReportZeroChan(std::int32_t index) {
    if (!IsValidWnd(index)) {
        return;
    }
    const CPlayWindow& pane = m_Panes[index];
    const plat::Point click = pane.GetZeroClick();
    const std::string text = buildZeroChanInfo(pane.IsZeroEnlarge(), click.x, click.y);
    SendEvent(textRecord(EventKind::ZeroChanInfo, text));
}

// What value holds depends on the code: a pane index for selection, solo and double-click events,
// a key code for SUBWND_KEY, and a box id for fisheye code 10. Handlers that use it as a pane
// index check it themselves.
void CMainWindow::OnSubWndEvent(plat::WPARAM code, plat::LPARAM value) {
    const auto index = static_cast<std::int32_t>(value);
    PluginTrace("CMainWindow::OnSubWndEvent[%d,%d]", static_cast<int>(code), index);
    switch (code) {
    case SUBWND_SELECT:
        SelectWnd(index);
        break;
    case SUBWND_SOLO_SHOW:
        OnSoloShow(index);
        break;
    case SUBWND_SOLO_END:
        OnSoloEnd(index);
        break;
    case SUBWND_DOUBLE_CLICK:
        OnPaneDoubleClick(index);
        break;
    case SUBWND_ZERO_RESTORE:
        OnZeroChanRestore(index);
        break;
    case SUBWND_RECORD_DISK_FULL:
        if (IsValidWnd(index)) {
            SendEvent(valueRecord(EventKind::RecordDiskFull, kPluginEventRecordDiskFull, index, 0));
        }
        break;
    case SUBWND_KEY:
        // value is a virtual key here, so it must not be checked or used as a pane index.
        if (index == static_cast<std::int32_t>(plat::VK_ESCAPE)) {
            OnEscape();
        }
        break;
    case SUBWND_SNAP_DOWNLOAD:
        SendEvent(valueRecord(EventKind::SnapDownload, kPluginEventSnapDownload, index, 0));
        break;
    case SUBWND_IVS_RULE_HIT:
        if (IsValidWnd(index)) {
            std::int32_t id = 0;
            std::int32_t lineType = 0;
            // The event is sent only when the pane reports a selected rule; the record then
            // carries the rule's id and line type, not the pane index.
            if (m_Panes[index].GetSelectedRule(&id, &lineType)) {
                SendEvent(valueRecord(EventKind::IvsRuleHit, kPluginEventIvsRuleHit, id, lineType));
            }
        }
        break;
    default:
        // Codes 7..10 and 12..15 are the fisheye box and highlight handling; 11 and unknown codes
        // do nothing.
        if (const auto fec = static_cast<std::int32_t>(code);
            fec >= SUBWND_FEC_FIRST && fec <= SUBWND_FEC_LAST && fec != 11) {
            OnFecEvent(fec, index);
        }
        break;
    }
}

// The code becomes value1 and the message value becomes value2, both narrowed to 32 bits; value3
// is 0.
void CMainWindow::OnKovelEvent(plat::WPARAM code, plat::LPARAM value) {
    PluginTrace("CMainWindow::OnKovelEvent[%d,%d]", static_cast<int>(code), static_cast<int>(value));
    SendEvent(valueRecord(EventKind::EngineMessage, static_cast<std::int32_t>(code), static_cast<std::int32_t>(value),
                          0));
}

void CMainWindow::OnKeyDown(std::uint32_t key, std::uint32_t /*repeatCount*/, std::uint32_t /*flags*/) {
    PluginTrace("CMainWindow::OnKeyDown[%u]", key);
    if (key == plat::VK_ESCAPE) {
        OnEscape();
    }
}

// One press undoes one level. A solo pane is restored first even when the whole window is full
// screen, and the window leaves full screen on a press that finds no solo pane.
void CMainWindow::OnEscape() {
    if (IsPaneIndex(m_iSoloWnd)) {
        RestoreSoloByLayout(m_iSoloWnd);
    } else if (IsFullScreen()) {
        RestoreWindow();
    }
}

void CMainWindow::OnPaneDoubleClick(std::int32_t index) {
    if (!IsValidWnd(index)) {
        return;
    }
    CPlayWindow& pane = m_Panes[index];
    // A zero-channel pane steps through three states. The first double click enlarges a channel
    // and reports it, the second makes the pane full screen, and the third undoes both and reports
    // again.
    if (pane.IsZeroChanPlay()) {
        if (!pane.IsZeroEnlarge()) {
            pane.SetZeroChan(true, true);
            ReportZeroChan(index);
        } else if (pane.IsFullScreen()) {
            RestoreSolo(index);
            pane.SetZeroChan(true, false);
            ReportZeroChan(index);
        } else {
            EnlargeSolo(index, SoloKind::FullScreen);
        }
        return;
    }
    if (!IsFullScreen()) {
        if (!pane.IsFullScreen()) {
            EnlargeSolo(index, SoloKind::FullScreen);
        } else {
            RestoreSoloByLayout(index);
        }
        return;
    }
    // In layout type 1 a double click does nothing while the main window is full screen.
    if (m_iWndType == 1) {
        return;
    }
    // The window already covers the screen here, so the pane toggles between filling its parent
    // and its place in the layout instead of going full screen itself.
    if (!pane.IsFillParent()) {
        EnlargeSolo(index, SoloKind::FillParent);
    } else {
        RestoreSoloByLayout(index);
    }
}

void CMainWindow::OnZeroChanRestore(std::int32_t index) {
    if (!IsValidWnd(index)) {
        return;
    }
    CPlayWindow& pane = m_Panes[index];
    // A pane that is not enlarged is left alone, so a repeated restore sends no second report.
    if (!pane.IsZeroChanPlay() || !pane.IsZeroEnlarge()) {
        return;
    }
    if (pane.IsFullScreen()) {
        RestoreSolo(index);
    }
    pane.SetZeroChan(true, false);
    ReportZeroChan(index);
}

// Hides the panes other than index and remembers index in m_iSoloWnd, which is what OnEscape tests
// to know that a solo view is up.
void CMainWindow::OnSoloShow(std::int32_t index) {
    if (!IsValidWnd(index)) {
        return;
    }
    for (std::int32_t i = 0; i < kPaneCount; ++i) {
        if (i != index) {
            m_Panes[i].HideWindow();
        }
    }
    m_iSoloWnd = index;
}

void CMainWindow::OnSoloEnd(std::int32_t index) {
    if (!IsValidWnd(index)) {
        return;
    }
    // Only the panes that the current layout shows come back, 0 to shown - 1. OnSoloShow hid the
    // rest as well, and those stay hidden.
    const std::int32_t shown = panesPerPage(m_iWndType);
    for (std::int32_t i = 0; i < shown; ++i) {
        if (i != index) {
            m_Panes[i].ShowWindow();
        }
    }
    // -1 is no pane index, so the next Escape goes on to the full-screen test.
    m_iSoloWnd = -1;
}
