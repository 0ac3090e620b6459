// The pane's part in the fisheye views: its dewarped view, the 5-second highlight, the snapshot of
// its view attributes for the render threads, and the timers the fisheye scan and cruise run on.
#include "config/last_error.h"
#include "config/plugin_env.h"
#include "pane/play_window.h"
#include "platform/message_loop.h"
#include "platform/window_paint.h"
#include "window/plugin_trace.h"

namespace {

constexpr std::uint32_t kHighlightMilliseconds = 5000;
// The view type and box id fill the low 16 bits of the packed word, so the flags start at bit 16.
constexpr std::uint32_t kDrawBoxesVisible = 1u << 16;
constexpr std::uint32_t kDrawHighlightActive = 1u << 17;
constexpr std::uint32_t kDrawHighlightEnabled = 1u << 18;

}  // namespace

// Packs the view into one 32-bit word, so that a render thread gets a matching set of values from
// a single atomic load, without a lock. Changes made through Fisheye() stay unseen by those
// threads until this runs.
void CPlayWindow::PublishFisheyeView() {
    // Narrowing to eight bits keeps a negative value inside its own byte: type -1 with box -1
    // gives 0xFFFF, and type 0 with box 3 gives 0x0300. A plain widening of -1 would set all the
    // flag bits too.
    std::uint32_t packed = static_cast<std::uint8_t>(static_cast<std::int8_t>(m_fisheye.viewType)) |
                           static_cast<std::uint32_t>(static_cast<std::uint8_t>(static_cast<std::int8_t>(m_fisheye.boxId)))
                               << 8;
    if (m_fisheye.boxesVisible) packed |= kDrawBoxesVisible;
    if (m_fisheye.highlightActive) packed |= kDrawHighlightActive;
    if (m_fisheye.highlightEnabled) packed |= kDrawHighlightEnabled;
    m_uFisheyeDraw.store(packed, std::memory_order_release);
}

std::int32_t CPlayWindow::StartFecView(std::int32_t port, KV_FECParam* record, std::int32_t placeType,
                                       std::int32_t mode) {
    if (HasStream() || m_fisheye.viewType == 3) {
        SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
        return -1;
    }
    CKovelLib& engine = GetPluginEnv().GetEngine();
    const std::int32_t handle = engine.FEC_Play(port, m_hVideoWnd, record, placeType, mode);
    // Handle 0 is a valid view; only negative values are failures, and they leave the pane's state
    // as it was.
    if (handle < 0) {
        PluginTrace("CPlayWindow::StartFecView[%d] failed %d", m_iWndIndex, GetPluginLastError());
        return -1;
    }
    // The callback receives this pane as its user pointer, so the pane has to outlive the view.
    engine.FECRigisterDrawFun(port, handle, &CPlayWindow::FecDrawCallback, this);
    m_lPlayHandle.store(handle, std::memory_order_release);
    m_iStreamKind = 0;
    m_iPlayState = PLAYSTATE_PLAYING;
    return 0;
}

// Makes no engine call, since the view has already ended there; only the pane's own state is
// reset.
void CPlayWindow::ForgetFecView() {
    StopHighlight();
    m_lPlayHandle.store(-1, std::memory_order_release);
    m_iPlayState = PLAYSTATE_IDLE;
    if (m_hVideoWnd) {
        plat::invalidateRect(m_hVideoWnd, nullptr, true);
    }
}

void CPlayWindow::StartHighlight() {
    if (!HasStream() || !m_fisheye.highlightEnabled || !m_hWnd) {
        return;
    }
    StopHighlight();
    m_fisheye.highlightActive = true;
    PublishFisheyeView();
    m_uHighlightTimer = plat::setTimer(m_hWnd, kHighlightTimerId, kHighlightMilliseconds);
}

// Can be called with no highlight running. Zeroing the timer id matters beyond the kill:
// OnHighlightTimer uses it to ignore a timer message that was already queued.
void CPlayWindow::StopHighlight() {
    if (m_uHighlightTimer != 0 && m_hWnd) {
        plat::killTimer(m_hWnd, kHighlightTimerId);
    }
    m_uHighlightTimer = 0;
    m_fisheye.highlightActive = false;
    PublishFisheyeView();
}

void CPlayWindow::SetPaneTimer(std::uintptr_t id, std::uint32_t milliseconds) {
    if (m_hWnd) {
        plat::setTimer(m_hWnd, id, milliseconds);
    }
}

void CPlayWindow::KillPaneTimer(std::uintptr_t id) {
    if (m_hWnd) {
        plat::killTimer(m_hWnd, id);
    }
}
