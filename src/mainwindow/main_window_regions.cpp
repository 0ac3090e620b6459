// The detection region methods: they always address pane 0, whatever pane is selected.
#include "mainwindow/main_window.h"

std::string CMainWindow::GetRegionInfo() {
    const char* text = m_Panes[0].GetRegionInfo();
    return text ? text : "";
}

std::int32_t CMainWindow::SetRegionInfo(const char* text) { return m_Panes[0].SetRegionInfo(text); }

std::int32_t CMainWindow::SetDrawStatus(std::int32_t flag) { return m_Panes[0].SetDrawStatus(flag); }

std::int32_t CMainWindow::ClearRegion() { return m_Panes[0].ClearRegion(); }
