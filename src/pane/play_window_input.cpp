// The pane's mouse and keyboard: selection, enlarging and Esc in play mode 0, reported to the
// parent by posted events, and the routing of the mouse to the editor of the play mode.

#include "config/last_error.h"
#include "pane/play_window.h"
#include "pane/subwnd_event.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/window_tree.h"
#include "window/plugin_trace.h"

namespace {

bool IsRegionMode(std::int32_t mode) {
    return mode >= 1 && mode <= 3;
}

bool IsOverlayMode(std::int32_t mode) {
    return mode == 4 || mode == 5;
}

// Mode 9 takes presses and releases like 6 and 8, but OnMouseMove leaves it out of dragging.
bool IsRuleMode(std::int32_t mode) {
    return mode == 6 || mode == 8 || mode == 9;
}

}  // namespace

// The event is posted, not sent, so the parent handles it only after the current input handler has
// returned control to the message loop. Without a window or a parent the event is dropped
// silently.
void CPlayWindow::PostToOwner(std::int32_t code, plat::LPARAM value) {
    plat::HWND parent = m_hWnd ? plat::getParent(m_hWnd) : nullptr;
    if (parent) {
        plat::postMessage(parent, WM_SUBWND_EVENT, static_cast<plat::WPARAM>(code), value);
    }
}

bool CPlayWindow::InVideo(plat::Point point) const {
    return m_rcVideo.contains(point);
}

// The result is not clamped. With the video at left 10, top 20, the pane point (5, 50) becomes
// (-5, 30), so callers that need a point inside the picture test InVideo first.
plat::Point CPlayWindow::VideoPoint(plat::Point point) const {
    return {point.x - m_rcVideo.left, point.y - m_rcVideo.top};
}

void CPlayWindow::OnLButtonDown(std::uint32_t /*flags*/, plat::Point point) {
    PluginTrace("CPlayWindow::OnLButtonDown[%d]", m_iWndIndex);
    // The pane takes the focus so that Esc reaches it.
    plat::setFocus(m_hWnd);
    const std::int32_t mode = m_iPlayMode.load(std::memory_order_relaxed);
    // Selection comes before the InVideo test, so a click on the border or on the bars beside the
    // picture selects the pane as well.
    if (mode == 0 && m_hVideoWnd) {
        PostToOwner(SUBWND_SELECT, m_iWndIndex);
    }
    if (!InVideo(point)) {
        return;
    }
    const plat::Point video = VideoPoint(point);
    const std::int32_t width = m_rcVideo.width();
    const std::int32_t height = m_rcVideo.height();
    // The flag and the capture belong together and both end in OnLButtonUp. The capture keeps
    // moves and the release coming to this pane when the pointer leaves it, so a drag begun in the
    // picture gets its end.
    m_bMouseDown.store(true, std::memory_order_relaxed);
    plat::setCapture(m_hWnd);
    if (mode == 0) {
        if (m_bZoomEnabled.load(std::memory_order_relaxed) && m_editors.zoom) {
            m_editors.zoom->OnMouseDown(video, width, height);
        }
    } else if (IsRegionMode(mode)) {
        if (m_editors.region) {
            m_editors.region->OnMouseDown(video, width, height);
        }
    } else if (IsOverlayMode(mode)) {
        if (m_editors.overlay) {
            m_editors.overlay->OnMouseDown(video, width, height);
        }
    } else if (IsRuleMode(mode)) {
        RuleButtonDown(video, width, height);
    } else if (mode == 7) {
        m_ptDragStart = video;
        if (m_editors.fisheye) {
            m_editors.fisheye->OnButtonDown(video, width, height);
        }
    }
}

// Works in two states: with a press begun in the picture, moves are drag steps for the mode's
// editor; without one, only the rule hover test and the region editor see them.
void CPlayWindow::OnMouseMove(std::uint32_t /*flags*/, plat::Point point) {
    const std::int32_t mode = m_iPlayMode.load(std::memory_order_relaxed);
    const plat::Point video = VideoPoint(point);
    const std::int32_t width = m_rcVideo.width();
    const std::int32_t height = m_rcVideo.height();
    if (m_bMouseDown.load(std::memory_order_relaxed)) {
        if (mode == 0) {
            if (m_bZoomEnabled.load(std::memory_order_relaxed) && m_editors.zoom) {
                m_editors.zoom->OnMouseMove(video, width, height);
            }
        } else if (IsRegionMode(mode)) {
            if (m_editors.region) {
                m_editors.region->OnMouseMove(video, width, height);
            }
        } else if (IsOverlayMode(mode)) {
            if (m_editors.overlay) {
                m_editors.overlay->OnMouseMove(video, width, height);
            }
        } else if ((mode == 6 || mode == 8) && InVideo(point)) {
            RuleDrag(video, width, height);
        } else if (mode == 7 && InVideo(point)) {
            if (m_editors.fisheye) {
                m_editors.fisheye->OnDrag(video, width, height);
            }
        }
        return;
    }
    // The hover test runs only while a polygon is being drawn (sub-mode 2), and not in mode 8.
    if ((mode == 6 || mode == 9) && m_iSnapDrawMode == 2) {
        if (m_editors.rules && m_editors.rules->HoverTest(video, width, height)) {
            plat::setCursor(plat::Cursor::Hand);
        }
    } else if (IsRegionMode(mode)) {
        if (m_editors.region) {
            m_editors.region->OnMouseMove(video, width, height);
        }
    }
}

// A release counts only after a press that began inside the picture; one that began on the border
// never set the flag and is ignored here.
void CPlayWindow::OnLButtonUp(std::uint32_t /*flags*/, plat::Point point) {
    if (!m_bMouseDown.load(std::memory_order_relaxed)) {
        return;
    }
    // The release counts wherever it happens: the drag may end outside the picture.
    const std::int32_t mode = m_iPlayMode.load(std::memory_order_relaxed);
    const plat::Point video = VideoPoint(point);
    const std::int32_t width = m_rcVideo.width();
    const std::int32_t height = m_rcVideo.height();
    if (mode == 0) {
        if (m_bZoomEnabled.load(std::memory_order_relaxed) && m_editors.zoom) {
            m_editors.zoom->OnMouseUp(video, width, height);
        }
    } else if (IsRegionMode(mode)) {
        if (m_editors.region) {
            m_editors.region->OnMouseUp(video, width, height);
        }
    } else if (IsOverlayMode(mode)) {
        if (m_editors.overlay) {
            m_editors.overlay->OnMouseUp(video, width, height);
        }
    } else if (IsRuleMode(mode)) {
        RuleButtonUp(video, width, height);
    } else if (mode == 7) {
        if (m_editors.fisheye) {
            m_editors.fisheye->OnButtonUp(video, width, height);
        }
    }
    // Cleared after the editor's release step, so IsMouseDown still reports true while that step
    // runs.
    m_bMouseDown.store(false, std::memory_order_relaxed);
    plat::releaseCapture();
}

// One press means a different thing in each sub-mode: 0 picks an existing rule, 1 starts a
// rectangle, 2 adds a polygon corner, and -1 does nothing.
void CPlayWindow::RuleButtonDown(plat::Point video, std::int32_t width, std::int32_t height) {
    PaneRuleEditor* rules = m_editors.rules;
    if (!rules) {
        return;
    }
    switch (m_iSnapDrawMode) {
        case 0:
            if (rules->HitTest(video, width, height)) {
                plat::setCursor(plat::Cursor::SizeAll);
                // Only mode 6 reports the hit. The event carries just the pane index; the rule
                // itself is read through GetSelectedRule.
                if (m_iPlayMode.load(std::memory_order_relaxed) == 6) {
                    PostToOwner(SUBWND_IVS_RULE_HIT, m_iWndIndex);
                }
            } else {
                plat::setCursor(plat::Cursor::Arrow);
            }
            break;
        case 1:
            rules->BeginRect(video, width, height);
            break;
        case 2:
            rules->AddPolygonPoint(video, width, height);
            break;
        default:
            break;
    }
}

// Sub-mode 2 has no drag or release step, because a polygon grows by one point per press.
void CPlayWindow::RuleDrag(plat::Point video, std::int32_t width, std::int32_t height) {
    PaneRuleEditor* rules = m_editors.rules;
    if (!rules) {
        return;
    }
    if (m_iSnapDrawMode == 0) {
        rules->DragRule(video, width, height);
    } else if (m_iSnapDrawMode == 1) {
        rules->DragRect(video, width, height);
    }
}

void CPlayWindow::RuleButtonUp(plat::Point video, std::int32_t width, std::int32_t height) {
    PaneRuleEditor* rules = m_editors.rules;
    if (!rules) {
        return;
    }
    if (m_iSnapDrawMode == 0) {
        rules->EndRuleDrag(video, width, height);
    } else if (m_iSnapDrawMode == 1) {
        rules->EndRect(video, width, height);
    }
}

// Modes 0 and 7 always get past the first test; the others need the full-screen permission.
// Without it, a double click in mode 1 goes to the region editor if drawing is on.
void CPlayWindow::OnLButtonDblClk(std::uint32_t /*flags*/, plat::Point point) {
    PluginTrace("CPlayWindow::OnLButtonDblClk[%d]", m_iWndIndex);
    const std::int32_t mode = m_iPlayMode.load(std::memory_order_relaxed);
    if (mode != 0 && mode != 7 && !m_bCanFullScreen) {
        if (mode == 1 && m_bRegionDrawing && m_editors.region) {
            m_editors.region->OnDoubleClick();
        }
        return;
    }
    if (!HasStream()) {
        return;
    }
    // Reset before the event is posted, because the message carries only the pane index and the
    // click is read through GetZeroClick. The value (-1, -1) therefore also stands for a double
    // click on a pane that is already enlarged.
    m_ptZeroClick = {-1, -1};
    if (m_bZeroChanPlay) {
        // Here the right and bottom edges count as inside.
        if (point.x < m_rcVideo.left || point.x > m_rcVideo.right || point.y < m_rcVideo.top ||
            point.y > m_rcVideo.bottom) {
            return;
        }
        if (!m_bZeroEnlarge) {
            // Per mille of the video window as it lies on the screen.
            plat::Rect screen;
            if (!m_hVideoWnd || !plat::getWindowRect(m_hVideoWnd, &screen)) {
                screen = m_rcVideo;
            }
            // The fraction is cut off: offset 320 of 640 gives 500, and 1 of 3 gives 333. As the
            // right edge counts as inside, 640 of 640 gives 1000. An empty extent gives 0 instead
            // of a division by zero.
            const auto perMille = [](std::int32_t offset, std::int32_t extent) {
                return extent > 0 ? static_cast<std::int32_t>(offset * 1000.0 / extent) : 0;
            };
            m_ptZeroClick = {perMille(point.x - m_rcVideo.left, screen.width()),
                             perMille(point.y - m_rcVideo.top, screen.height())};
        }
    }
    PostToOwner(SUBWND_DOUBLE_CLICK, m_iWndIndex);
}

void CPlayWindow::OnRButtonUp(std::uint32_t /*flags*/, plat::Point /*point*/) {
    // Posted whether or not the pane is enlarged; m_bZeroEnlarge is not consulted here.
    if (m_iPlayMode.load(std::memory_order_relaxed) == 0 && HasStream()) {
        PostToOwner(SUBWND_ZERO_RESTORE, m_iWndIndex);
    }
}

void CPlayWindow::OnMouseWheel(std::uint32_t /*flags*/, std::uint32_t delta, plat::Point /*point*/) {
    if (m_iPlayMode.load(std::memory_order_relaxed) == 7 && m_editors.fisheye) {
        // The wheel distance is a signed 16-bit value: negative towards the user.
        m_editors.fisheye->OnWheel(static_cast<std::int16_t>(static_cast<std::uint16_t>(delta)));
    }
}

void CPlayWindow::OnKeyDown(std::uint32_t key, std::uint32_t /*repeatCount*/, std::uint32_t /*flags*/) {
    if (key == plat::VK_ESCAPE) {
        // Unlike the other events posted here, this one carries the key code as its value, not the
        // pane index.
        PostToOwner(SUBWND_KEY, static_cast<plat::LPARAM>(plat::VK_ESCAPE));
    }
}

// The timer would fire again every five seconds, so StopHighlight runs even when the conditions
// for telling the parent are not met.
void CPlayWindow::OnHighlightTimer() {
    if (m_uHighlightTimer == 0) {
        return;
    }
    if (m_hWnd && plat::getParent(m_hWnd) && m_hVideoWnd && HasStream()) {
        PostToOwner(SUBWND_FEC_FIRST, m_iWndIndex);
    }
    StopHighlight();
}

std::int32_t CPlayWindow::SetDrawStatus(std::int32_t flag) {
    // Only the low byte decides, so 0x100 counts as off here, while the region editor receives the
    // whole value.
    m_bRegionDrawing = (flag & 0xFF) != 0;
    if (m_editors.region) {
        m_editors.region->SetDrawStatus(flag);
    }
    return 0;
}

const char* CPlayWindow::GetRegionInfo() {
    return m_editors.region ? m_editors.region->GetRegionInfo() : "";
}

std::int32_t CPlayWindow::SetRegionInfo(const char* text) {
    if (!m_editors.region) {
        SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
        return -1;
    }
    return m_editors.region->SetRegionInfo(text);
}

// Having no editor counts as success, since there is nothing to clear; SetRegionInfo fails in that
// case because its text would be lost.
std::int32_t CPlayWindow::ClearRegion() {
    if (m_editors.region) m_editors.region->ClearRegion();
    return 0;
}

std::int32_t CPlayWindow::SetSnapDrawMode(std::int32_t mode) {
    // An out-of-range mode such as 5 is stored as -1, and the rule editor is then told -1, not 5.
    // Sub-mode 0 is stored without telling the editor.
    m_iSnapDrawMode = (mode >= -1 && mode <= 2) ? mode : -1;
    if (m_iSnapDrawMode != 0 && m_editors.rules) {
        m_editors.rules->ChangeMode(m_iSnapDrawMode);
    }
    return 0;
}
