// The timeline form's recording lists: one list per playback window, filled from the device's
// search results and handed to the time bar's row 0 for drawing.
#include "config/last_error.h"
#include "control/zelvane_ctrl.h"
#include "timeline/search_result_reader.h"
#include "window/plugin_trace.h"

namespace {

constexpr std::int32_t kTimelineRow = 0;

bool isTimelineWindow(std::int32_t wnd) { return wnd >= 0 && wnd < kTimelineWindowCount; }

}  // namespace

bool CZelvaneCtrl::AddFileList(const char* searchResult, std::int32_t wnd) {
    if (!isTimelineWindow(wnd)) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return false;
    }
    RecordList& list = m_fileLists[std::size_t(wnd)];
    const SearchResultStatus status = AppendSearchResult(searchResult, list);
    if (status.error != 0) {
        PluginTrace("CZelvaneCtrl::AddFileList[%d] error %d after %d spans\n", wnd, status.error, status.added);
        SetPluginLastError(status.error);
    }
    if (list.empty()) return false;
    m_wndTimeline.SetFileList(list, kTimelineRow);
    // An item whose times are missing or cannot be read ends the call as a refusal; the spans read
    // before it stay in the list and are shown.
    return !status.itemRefused;
}

void CZelvaneCtrl::ClearWndFileList(std::int32_t wnd) {
    if (!isTimelineWindow(wnd)) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return;
    }
    RecordList().swap(m_fileLists[std::size_t(wnd)]);
}

void CZelvaneCtrl::RepaintTimeline() {
    const RecordList& list = m_fileLists[std::size_t(m_iSelWnd)];
    if (!list.empty()) {
        m_wndTimeline.SetFileList(list, kTimelineRow);
        return;
    }
    m_wndTimeline.RemoveRow(kTimelineRow);
    m_wndTimeline.AddRow(kTimelineRow, "");
}
