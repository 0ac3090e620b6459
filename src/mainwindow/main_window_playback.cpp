// The main window's playback commands by pane index, downloads into day folders, and the firmware
// upgrade. The panes do the streaming and recording; the engine does the transfers.
#include "config/file_utils.h"
#include "config/last_error.h"
#include "mainwindow/main_window.h"
#include "pane/record_files.h"
#include "platform/files.h"
#include "window/plugin_trace.h"

#include <algorithm>
#include <cstring>

namespace {

// The download kind that sends a file to the view picture folder (compared case-sensitively).
constexpr const char* kSnapMachineKind = "snapmachine";

}  // namespace

// The index is checked in fisheye mode too, although FecPlay is not told which pane was named. An
// index IsValidWnd refuses therefore gives -1 whatever correctionType is, and nothing is started.
std::int32_t CMainWindow::ZVA_Play(const char* url, const char* auth, std::int32_t index, const char* startTime,
                                   const char* stopTime) {
    PluginTrace("CMainWindow::ZVA_Play[%d]", index);
    if (!IsValidWnd(index)) {
        return -1;
    }
    if (correctionType != -1) {
        // Fisheye handling: the camera stream in the source pane and a dewarped view per view pane.
        return FecPlay(url, auth, startTime, stopTime);
    }
    return m_Panes[index].Play(url, auth, startTime, stopTime);
}

// Unlike ZVA_Play this has no fisheye branch: reverse play goes to the named pane whatever
// correctionType is.
std::int32_t CMainWindow::ZVA_ReversePlay(const char* url, const char* auth, std::int32_t index,
                                          const char* startTime, const char* stopTime) {
    PluginTrace("CMainWindow::ZVA_ReversePlay[%d]", index);
    if (!IsValidWnd(index)) {
        return -1;
    }
    return m_Panes[index].ReversePlay(url, auth, startTime, stopTime);
}

std::int32_t CMainWindow::ZVA_Stop(std::int32_t index) {
    PluginTrace("CMainWindow::ZVA_Stop[%d]", index);
    if (!IsValidWnd(index)) {
        return -1;
    }
    // Take sourcePane 2 with sourceHandle 5. With correctionType 0, index 1 stops just pane 1,
    // while index 2 falls through to FecStop. With correctionType 1 both end in FecStop, and with
    // -1 both stop their own pane. A negative sourceHandle under type 0 means no source is held,
    // so the pane is stopped directly.
    if (correctionType < 0 || (correctionType == 0 && (index != sourcePane || sourceHandle < 0))) {
        return m_Panes[index].Stop();
    }
    // A fisheye arrangement: whatever pane was named, its source pane is what stops, and the
    // views, the boxes, the scan and the cruise go with it. With correction type 0 that happens
    // when the source pane itself is stopped, so that no pane keeps the handle of a view that
    // ended with its source.
    return FecStop();
}

// Like the other one-line commands by index here, this hands back the pane's own result and gives
// -1 without touching a pane when the index is not valid.
std::int32_t CMainWindow::ZVA_Pause(std::int32_t index) {
    return IsValidWnd(index) ? m_Panes[index].Pause() : -1;
}

std::int32_t CMainWindow::ZVA_Resume(std::int32_t index) {
    return IsValidWnd(index) ? m_Panes[index].Resume() : -1;
}

std::int32_t CMainWindow::ZVA_Fast(std::int32_t index) {
    return IsValidWnd(index) ? m_Panes[index].Fast() : -1;
}

std::int32_t CMainWindow::ZVA_Slow(std::int32_t index) {
    return IsValidWnd(index) ? m_Panes[index].Slow() : -1;
}

std::int32_t CMainWindow::ZVA_FrameForward(std::int32_t index) {
    return IsValidWnd(index) ? m_Panes[index].FrameForward() : -1;
}

std::int32_t CMainWindow::ZVA_ChangeRange(std::int32_t index, const char* startTime, const char* stopTime) {
    return IsValidWnd(index) ? m_Panes[index].ChangeRange(startTime, stopTime) : -1;
}

std::int32_t CMainWindow::ZVA_GetPlayedTime(std::int32_t index) {
    return IsValidWnd(index) ? m_Panes[index].GetPlayedTime() : -1;
}

std::int32_t CMainWindow::ZVA_GetOSDTime(std::int32_t index) {
    return IsValidWnd(index) ? m_Panes[index].GetOSDTime() : -1;
}

std::int32_t CMainWindow::ZVA_StartSave(std::int32_t index, const char* fileName) {
    PluginTrace("CMainWindow::ZVA_StartSave[%d]", index);
    return IsValidWnd(index) ? m_Panes[index].StartRecord(fileName) : -1;
}

std::int32_t CMainWindow::ZVA_StopSave(std::int32_t index) {
    PluginTrace("CMainWindow::ZVA_StopSave[%d]", index);
    return IsValidWnd(index) ? m_Panes[index].StopRecord() : -1;
}

std::int32_t CMainWindow::CapturePicture(std::int32_t index, const char* fileName) {
    PluginTrace("CMainWindow::CapturePicture[%d]", index);
    return IsValidWnd(index) ? m_Panes[index].CapturePicture(fileName) : -1;
}

std::int32_t CMainWindow::ZVA_OpenSound(std::int32_t index) {
    return IsValidWnd(index) ? m_Panes[index].OpenSound() : -1;
}

std::int32_t CMainWindow::ZVA_GetVolume(std::int32_t index) {
    // The mask keeps the low 16 bits, so a valid pane yields 0 to 65535 and a result of -1 comes
    // from a bad index alone.
    return IsValidWnd(index) ? (m_Panes[index].GetVolume() & 0xFFFF) : -1;
}

std::int32_t CMainWindow::ZVA_SetVolume(std::int32_t index, std::int32_t volume) {
    return IsValidWnd(index) ? m_Panes[index].SetVolume(volume) : -1;
}

std::int32_t CMainWindow::ZVA_StartDownload(const char* url, const char* auth, const char* fileName,
                                            const char* info) {
    // The page's name is checked before the extension goes on, so that "" is refused.
    if (!fileName || !IsSafeRelativeName(fileName)) {
        PluginTrace("CMainWindow::ZVA_StartDownload refused file name");
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    const std::string withExtension = std::string(fileName) + ".mp4";
    // "clip" arrives here as "clip.mp4". The null kind selects the download folder, and the name
    // check runs again on the extended name.
    return ZVA_StartDownloadEx(url, auth, withExtension.c_str(), info, nullptr);
}

// The target is built in a fixed order: check the name, make the day folder, check the path on
// disk, then start the transfer. Each step relies on the one before it, and a failure returns
// before the engine is called. The name is used as given, with no extension added.
std::int32_t CMainWindow::ZVA_StartDownloadEx(const char* url, const char* auth, const char* fileName,
                                              const char* info, const char* kind) {
    if (!fileName || !IsSafeRelativeName(fileName)) {
        PluginTrace("CMainWindow::ZVA_StartDownloadEx refused file name");
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    const LocalDateTime now = NamingLocalTime();
    const CLocalConfig& config = GetPluginEnv().GetLocalConfig();
    // A null kind, or one that differs in any letter, falls back to the download folder.
    const bool viewPicture = kind && std::strcmp(kind, kSnapMachineKind) == 0;
    const std::string& base = viewPicture ? config.GetSnapViewPicPath() : config.GetDownloadPath();
    std::string dayFolder;
    // Zero means success here. Any other value is passed on to the caller unchanged, and dayFolder
    // is used only after success.
    if (const std::int32_t failed = MakeDayFolder(Utf8ToLocalString(base.c_str()), now, &dayFolder)) {
        PluginTrace("Create Directory Failed");
        return failed;
    }
    const std::string target = dayFolder + "/" + fileName;
    // The check of the name's text cannot see what is on disk: a plain relative name may still
    // lead through a link below the day folder. This has to come before the engine is given the
    // path to write.
    if (CheckNoLinkBelowDayFolder(dayFolder, fileName) != 0) {
        PluginTrace("CMainWindow::ZVA_StartDownloadEx name through a link refused");
        return -1;
    }
    // An existing folder of that name cannot be written as a file, so it is refused here with a
    // last error.
    if (plat::isFolder(target)) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    const std::int32_t handle = GetPluginEnv().GetEngine().StartDownload(url, auth, target.c_str(), info);
    PluginTrace("CMainWindow::ZVA_StartDownloadEx[%d]", handle);
    // Started downloads are remembered so that StopAllTransfers can end them. A negative handle
    // means the start failed and is returned without being listed.
    if (handle >= 0) {
        m_lstDownload.push_back(handle);
    }
    return handle;
}

std::int32_t CMainWindow::ZVA_StopDownload(std::int32_t handle) {
    PluginTrace("CMainWindow::ZVA_StopDownload[%d]", handle);
    const auto listed = std::find(m_lstDownload.begin(), m_lstDownload.end(), handle);
    // The handle leaves the list first, so StopAllTransfers will not stop it a second time. A
    // handle that is not listed skips the erase, which is undefined on the end iterator, but still
    // goes to the engine, whose result is returned.
    if (listed != m_lstDownload.end()) {
        m_lstDownload.erase(listed);
    }
    return GetPluginEnv().GetEngine().StopDownload(handle);
}

std::int32_t CMainWindow::ZVA_GetDownloadProgress(std::int32_t handle) {
    // The engine fills status and progress in one call and its return value is ignored. These
    // starting values, status 1 and progress 0, are what the caller gets if the engine leaves them
    // unwritten.
    std::int32_t status = 1;
    std::int32_t progress = 0;
    GetPluginEnv().GetEngine().GetDownloadStatus(handle, &status, &progress);
    return progress;
}

std::int32_t CMainWindow::ZVA_GetDownloadStatus(std::int32_t handle) {
    std::int32_t status = 1;
    std::int32_t progress = 0;
    GetPluginEnv().GetEngine().GetDownloadStatus(handle, &status, &progress);
    return status;
}

std::int32_t CMainWindow::ZVA_StartUpgrade(const char* upgradeURL, const char* statusURL, const char* auth,
                                           const char* fileName) {
    PluginTrace("CMainWindow::ZVA_StartUpgrade");
    if (m_lUpgradeHandle >= 0) {
        return -1;  // one upgrade at a time; the page stops the held one first
    }
    // A negative m_lUpgradeHandle means no upgrade is held, so a failed start leaves the way open
    // for another try. The caller gets 0 or -1, not the handle, which is why the stop and status
    // methods take none.
    m_lUpgradeHandle = GetPluginEnv().GetEngine().StartUpgrade(upgradeURL, statusURL, auth, fileName);
    return m_lUpgradeHandle < 0 ? -1 : 0;
}

std::int32_t CMainWindow::ZVA_StartUpgradeEx(const char* upgradeURL, const char* statusURL, const char* auth,
                                             const char* folder, const char* model, std::int32_t /*reserved*/) {
    std::string firmware;
    // The folder is searched before the held handle is looked at, so the outcome below depends on
    // both.
    const bool found = FindUpgradeFile(folder, model, &firmware) == 0;
    PluginTrace("CMainWindow::ZVA_StartUpgradeEx[%s]", found ? firmware.c_str() : "");
    if (found) {
        if (m_lUpgradeHandle >= 0) {
            // Starting another would lose the handle of the one that runs, which then could
            // never be stopped; a firmware write is not interrupted either.
            return -1;
        }
        m_lUpgradeHandle = GetPluginEnv().GetEngine().StartUpgrade(upgradeURL, statusURL, auth, firmware.c_str());
    } else if (m_lUpgradeHandle < 0) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
    }
    // The result says whether an upgrade is held, not whether this call began one. With handle 7
    // held and no file found it is 0 and the last error is left alone; with none held and no file
    // it is -1.
    return m_lUpgradeHandle >= 0 ? 0 : -1;
}

std::int32_t CMainWindow::ZVA_StopUpgrade() {
    PluginTrace("CMainWindow::ZVA_StopUpgrade");
    if (m_lUpgradeHandle >= 0) {
        GetPluginEnv().GetEngine().StopUpgrade(m_lUpgradeHandle);
        // Without this reset, ZVA_StartUpgrade would keep refusing. It also makes a second stop do
        // nothing and still return 0.
        m_lUpgradeHandle = -1;
    }
    return 0;
}

std::int32_t CMainWindow::ZVA_UpgradeStatus() {
    std::int32_t status = 1;
    std::int32_t progress = 0;
    // The held handle is passed even when it is negative; status keeps its starting value of 1 if
    // the engine writes nothing.
    GetPluginEnv().GetEngine().UpgradeStatus(m_lUpgradeHandle, &status, &progress);
    return status;
}

std::int32_t CMainWindow::ZVA_UpgradeProgress() {
    std::int32_t status = 1;
    std::int32_t progress = 0;
    GetPluginEnv().GetEngine().UpgradeStatus(m_lUpgradeHandle, &status, &progress);
    return progress;
}

void CMainWindow::StopAllTransfers() {
    CKovelLib& engine = GetPluginEnv().GetEngine();
    // The engine is called directly because ZVA_StopDownload erases from m_lstDownload, which
    // would invalidate this loop's iterator. Clearing afterwards means a repeated call has no
    // downloads left to stop.
    for (const std::int32_t handle : m_lstDownload) {
        if (handle >= 0) {
            engine.StopDownload(handle);
        }
    }
    m_lstDownload.clear();
    ZVA_StopUpgrade();
}
