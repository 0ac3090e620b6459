// The main window's live view commands: the device data, live starts and stops by channel and for
// all panes, recording of all panes, sound by channel, and paging through the device's channels.

#include "config/decimal_text.h"
#include "config/last_error.h"
#include "mainwindow/main_window.h"
#include "window/plugin_trace.h"
#include "xml/xml_node.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// How much of each ServerInfo value is used.
constexpr std::size_t kServerValueMax = 1023;

// The first text of the named child, at most kServerValueMax characters; empty when missing.
std::string ServerValue(const XMLNode& info, const char* name) {
    const char* text = info.childByName(name).textAt(0);
    if (!text) {
        return {};
    }
    return std::string(text, strnlen(text, kServerValueMax));
}

}  // namespace

void CMainWindow::SetServerInfo(const char* serverInfo) {
    PluginTrace("CMainWindow::SetServerInfo");
    // "ServerInfo" is looked for below the top element, which is the declaration of a complete
    // document; a document without one has "ServerInfo" itself on top and yields no values.
    const XMLNode top = XMLNode::parseString(serverInfo ? serverInfo : "");
    const XMLNode info = top.childByName("ServerInfo");
    m_strDeviceIP = ServerValue(info, "IP");
    m_wRtspPort = static_cast<std::uint16_t>(static_cast<std::uint32_t>(LeadingInt(ServerValue(info, "RTSPPort").c_str())) & 0xFFFFu);
    m_iTotalChannels = LeadingInt(ServerValue(info, "TotalChannelNum").c_str());
    m_iPageCount = pageCount(m_iTotalChannels, m_iWndType);
    m_iCurPage = 0;
    m_iAnalogChannels = LeadingInt(ServerValue(info, "AnalogChannelNum").c_str());
    m_strAuthorization = ServerValue(info, "Authorization");
}

std::int32_t CMainWindow::FindChannelWnd(std::int32_t channel) {
    for (std::int32_t i = 0; i < kPaneCount; ++i) {
        if (m_Panes[i].GetChannel() == channel && channel != -1) {
            return i;
        }
    }
    SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
    return -1;
}

std::int32_t CMainWindow::StartRealPlay(std::int32_t channel, std::int32_t index) {
    PluginTrace("CMainWindow::StartRealPlay[%d,%d]", channel, index);
    if (!IsValidWnd(index)) {
        return -1;
    }
    return m_Panes[index].StartRealPlay(m_strDeviceIP.c_str(), m_wRtspPort, m_strAuthorization.c_str(), channel);
}

std::int32_t CMainWindow::StopRealPlay(std::int32_t channel) {
    PluginTrace("CMainWindow::StopRealPlay[%d]", channel);
    const std::int32_t index = FindChannelWnd(channel);
    if (index < 0) {
        return -1;
    }
    m_iCurPage = 0;
    return m_Panes[index].Stop();
}

void CMainWindow::StopAllPanes() {
    for (CPlayWindow& pane : m_Panes) {
        if (pane.HasStream()) {
            pane.Stop();
        }
    }
}

void CMainWindow::StopRealPlayAll() {
    PluginTrace("CMainWindow::StopRealPlayAll");
    StopAllPanes();
    m_iCurPage = 0;
    ReportAllWnd();
}

void CMainWindow::StartRealPlayAll() {
    PluginTrace("CMainWindow::StartRealPlayAll");
    StopRealPlayAll();
    const std::int32_t count = std::min(panesPerPage(m_iWndType), m_iTotalChannels);
    for (std::int32_t i = 0; i < count; ++i) {
        StartRealPlay(i + 1, i);
    }
    m_iCurPage = 1;
    ReportAllWnd();
}

std::int32_t CMainWindow::StartRecord(std::int32_t channel, const char* fileName) {
    const std::int32_t index = FindChannelWnd(channel);
    return index < 0 ? -1 : m_Panes[index].StartRecord(fileName);
}

std::int32_t CMainWindow::StopRecord(std::int32_t channel) {
    const std::int32_t index = FindChannelWnd(channel);
    return index < 0 ? -1 : m_Panes[index].StopRecord();
}

void CMainWindow::StartRecordAll() {
    PluginTrace("CMainWindow::StartRecordAll");
    for (CPlayWindow& pane : m_Panes) {
        if (pane.HasStream()) {
            pane.StartRecord("");
        }
    }
    ReportAllWnd();
}

void CMainWindow::StopRecordAll() {
    PluginTrace("CMainWindow::StopRecordAll");
    for (CPlayWindow& pane : m_Panes) {
        if (pane.IsRecording()) {
            pane.StopRecord();
        }
    }
    ReportAllWnd();
}

std::int32_t CMainWindow::OpenSound(std::int32_t channel) {
    const std::int32_t index = FindChannelWnd(channel);
    return index < 0 ? -1 : m_Panes[index].OpenSound();
}

std::int32_t CMainWindow::CloseSound() {
    return GetPluginEnv().GetEngine().CloseSound();
}

std::int32_t CMainWindow::SetVolume(std::int32_t channel, std::int32_t volume) {
    const std::int32_t index = FindChannelWnd(channel);
    return index < 0 ? 0 : m_Panes[index].SetVolume(volume);
}

void CMainWindow::Nextpage() {
    TurnPage(1);
}

void CMainWindow::Frontpage() {
    TurnPage(-1);
}

void CMainWindow::TurnPage(std::int32_t step) {
    PluginTrace("CMainWindow::TurnPage[%d]", step);
    const std::int32_t perPage = panesPerPage(m_iWndType);
    if (perPage == 0) {
        return;
    }
    const std::int32_t current = m_iCurPage;
    const std::int32_t firstChannel = m_Panes[0].GetChannel();
    StopRealPlayAll();

    // With one pane the page is the channel shown; otherwise the page of the grid.
    const std::int32_t from = perPage == 1 && firstChannel != -1 ? firstChannel : current;
    std::int32_t page = from + step;
    if (page > m_iPageCount) {
        page = 1;
    } else if (page < 1) {
        // Backwards from the first page (or from none) to the last one.
        page = m_iPageCount;
    }
    // No page at all when the device has no channels: nothing is started.
    if (page >= 1 && page <= m_iPageCount) {
        if (perPage == 1) {
            StartRealPlay(page, 0);
        } else {
            const std::int64_t first = static_cast<std::int64_t>(page - 1) * perPage;
            for (std::int64_t j = first; j < first + perPage && j < m_iTotalChannels; ++j) {
                StartRealPlay(static_cast<std::int32_t>(j + 1), static_cast<std::int32_t>(j - first));
            }
        }
    }
    m_iCurPage = page;
    ReportAllWnd();
}

std::int32_t CMainWindow::EnableZoom(std::int32_t index, std::int32_t mode) {
    if (!IsValidWnd(index)) {
        return -1;
    }
    return m_Panes[index].EnableZoom(mode);
}

void CMainWindow::DisableZoom(std::int32_t index) {
    if (IsValidWnd(index)) {
        m_Panes[index].DisableZoom();
    }
}
