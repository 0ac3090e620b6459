// The pane's local recording and snapshots: day folders, names, the free-space guard, the record
// watch that splits long recordings into parts and stops them when the disk runs full.
#include "config/file_utils.h"
#include "config/last_error.h"
#include "config/plugin_env.h"
#include "pane/play_window.h"
#include "pane/record_files.h"
#include "pane/subwnd_event.h"
#include "platform/files.h"
#include "platform/message_loop.h"
#include "window/plugin_trace.h"

#include <string>

// Saves the pane's stream to disk and takes snapshots; PrepareLocalFile serves both by turning an
// optional name into a checked path inside a day folder. StartRecord keeps that folder and base
// name, and the watch and the part switch build on them until the next start. m_bRecording gates
// the watch, the switch and the stop, so calling these while idle does no harm. Renaming the first
// part has its own timer and its own pair of paths, so it does not depend on the recording still
// running.
std::int32_t CPlayWindow::StartRecord(const char* fileName) {
    PluginTrace("CPlayWindow::StartRecord[%d]", m_iWndIndex);
    if (!HasStream()) {
        SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
        return -1;
    }
    // A second start while recording reports success, leaves the running file alone and ignores
    // the new name.
    if (m_bRecording) {
        return 0;
    }
    const CLocalConfig& config = GetPluginEnv().GetLocalConfig();
    LocalFile file;
    // The helper's code is passed on unchanged, so the caller can tell -2, too little disk space,
    // from -1.
    if (const std::int32_t failed = PrepareLocalFile(
            "StartRecord", fileName, m_iStreamKind == 1 ? config.GetPlaybackFilePath() : config.GetRecordPath(),
            kRecordMinFreeSpace, ".mp4", file)) {
        return failed;
    }
    if (GetPluginEnv().GetEngine().StartSave(GetPlayHandle(), file.path.c_str(), kRecordSaveMode) != 0) {
        return -1;
    }
    m_strRecordDir = file.folder;
    m_strRecordName = file.baseName;
    if (m_uRecordTimer == 0) {
        m_uRecordTimer = plat::setTimer(m_hWnd, kRecordWatchTimerId, kRecordWatchPeriodMs);
    }
    m_iRecordPart = 1;
    m_bRecording = true;
    return 0;
}

// Stopping an idle pane counts as success. A pending rename of the first part is left alone here,
// so its retries go on after the recording has ended.
std::int32_t CPlayWindow::StopRecord() {
    if (!m_bRecording) {
        return 0;
    }
    PluginTrace("CPlayWindow::StopRecord[%d]", m_iWndIndex);
    GetPluginEnv().GetEngine().StopSave(GetPlayHandle());
    if (m_uRecordTimer != 0) {
        if (m_hWnd) {
            plat::killTimer(m_hWnd, kRecordWatchTimerId);
        }
        m_uRecordTimer = 0;
    }
    m_iRecordPart = 0;
    m_bRecording = false;
    return 0;
}

void CPlayWindow::OnRecordWatch() {
    if (!m_bRecording) {
        return;
    }
    // Space is tested before size, so a nearly full disk ends the recording instead of opening
    // another part.
    if (GetFreeSpace(m_strRecordDir.c_str()) < kRecordMinFreeSpace) {
        PluginTrace("CPlayWindow::OnRecordWatch[%d] disk full", m_iWndIndex);
        plat::postMessage(GetParentHwnd(), WM_SUBWND_EVENT, plat::WPARAM(SUBWND_RECORD_DISK_FULL),
                          plat::LPARAM(m_iWndIndex));
        StopRecord();
        return;
    }
    const std::uint32_t size = GetPluginEnv().GetEngine().GetRecordFileSize(GetPlayHandle());
    // The switch is tried only once the size exceeds the limit; a size equal to it stays in the
    // current file.
    if (size > GetPluginEnv().GetLocalConfig().GetRecordPartSize() && SwitchRecordFile() != 0) {
        // The recording goes on in the current file, no longer watched.
        plat::killTimer(m_hWnd, kRecordWatchTimerId);
        m_uRecordTimer = 0;
    }
}

// Names count from the base name: with base "a" the recording starts as a.mp4, the first switch
// opens a_2.mp4 and renames a.mp4 to a_1.mp4, the second opens a_3.mp4. If the engine refuses, the
// part number stays as it was.
std::int32_t CPlayWindow::SwitchRecordFile() {
    if (!m_bRecording) {
        return -1;
    }
    const std::string next = m_strRecordDir + "/" + m_strRecordName + "_" + std::to_string(m_iRecordPart + 1) + ".mp4";
    if (GetPluginEnv().GetEngine().SwitchFile(GetPlayHandle(), next.c_str()) != 0) {
        PluginTrace("CPlayWindow::SwitchRecordFile[%d] refused", m_iWndIndex);
        return -1;
    }
    if (m_iRecordPart == 1) {
        // The engine may still hold the first part for a moment; the rename is retried on a
        // timer rather than by blocking the window thread.
        m_strRenameFrom = m_strRecordDir + "/" + m_strRecordName + ".mp4";
        m_strRenameTo = m_strRecordDir + "/" + m_strRecordName + "_1.mp4";
        m_iRenameAttempts = 0;
        RetryFirstPartRename();
    }
    // Raised only after the test for part 1 above, which must see the old number so that the
    // rename is set up once per recording.
    ++m_iRecordPart;
    return 0;
}

// Runs once directly from SwitchRecordFile and again for each retry. An empty m_strRenameFrom
// means nothing is pending, and then only the timer is removed.
void CPlayWindow::RetryFirstPartRename() {
    if (m_strRenameFrom.empty()) {
        if (m_hWnd) {
            plat::killTimer(m_hWnd, kRecordRenameTimerId);
        }
        return;
    }
    ++m_iRenameAttempts;
    const bool renamed = plat::rename(m_strRenameFrom, m_strRenameTo);
    if (!renamed && m_iRenameAttempts < kRecordRenameAttempts) {
        // One timer set after the first failure serves the later tries too. The failure that
        // brings the count to kRecordRenameAttempts falls through to the clean-up below.
        if (m_iRenameAttempts == 1) {
            plat::setTimer(m_hWnd, kRecordRenameTimerId, kRecordRenameRetryMs);
        }
        return;
    }
    if (!renamed) {
        // The first part keeps its plain name; nothing is lost and the recording is unaffected.
        PluginTrace("CPlayWindow::SwitchRecordFile[%d] first part not renamed after %d attempts", m_iWndIndex,
                    m_iRenameAttempts);
    }
    if (m_hWnd) {
        plat::killTimer(m_hWnd, kRecordRenameTimerId);
    }
    m_strRenameFrom.clear();
    m_strRenameTo.clear();
    m_iRenameAttempts = 0;
}

std::int32_t CPlayWindow::CapturePicture(const char* fileName) {
    PluginTrace("CPlayWindow::CapturePicture[%d]", m_iWndIndex);
    if (!HasStream()) {
        SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
        return -1;
    }
    const CLocalConfig& config = GetPluginEnv().GetLocalConfig();
    LocalFile file;
    // Stream kind 1, a recorded stream, uses the playback picture folder; the other kinds use the
    // capture folder.
    if (const std::int32_t failed = PrepareLocalFile(
            "CapturePicture", fileName, m_iStreamKind == 1 ? config.GetPlaybackPicPath() : config.GetCapturePath(),
            kSnapshotMinFreeSpace, ".jpg", file)) {
        return failed;
    }
    return GetPluginEnv().GetEngine().JPEGCapture(GetPlayHandle(), file.path.c_str()) == 0 ? 0 : -1;
}

// Checks run from the name to the folder, the free space and finally the full path. The file
// argument is filled only on success, so after a failure the caller must not use it. The day
// folder may already have been created by then.
std::int32_t CPlayWindow::PrepareLocalFile(const char* caller, const char* fileName, const std::string& root,
                                           std::uint64_t minFreeSpace, const char* extension, LocalFile& file) {
    const std::string name = fileName ? fileName : "";
    if (!name.empty() && !IsSafeRelativeName(name)) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    // Read once, so that the day folder and the default name agree even when the call falls around
    // midnight.
    const LocalDateTime now = NamingLocalTime();
    std::string dayFolder;
    if (const std::int32_t failed = MakeDayFolder(Utf8ToLocalString(root.c_str()), now, &dayFolder)) {
        PluginTrace("CPlayWindow::%s[%d] Create Directory Failed", caller, m_iWndIndex);
        return failed;
    }
    if (dayFolder.find('/') == std::string::npos) {
        return -1;
    }
    if (GetFreeSpace(dayFolder.c_str()) < minFreeSpace) {
        SetPluginLastError(PLUGIN_ERROR_DISK_SPACE);
        return -2;
    }
    const std::string baseName = name.empty() ? DefaultBaseName(m_strDeviceAddr, m_iChannel, now) : name;
    const std::string path = dayFolder + "/" + baseName + extension;
    // A level of the name, or the file itself, that is a link would put the file outside its folder
    // or overwrite the link's target.
    if (CheckNoLinkBelowDayFolder(dayFolder, baseName + extension) != 0) {
        PluginTrace("CPlayWindow::%s[%d] name through a link refused", caller, m_iWndIndex);
        return -1;
    }
    // A folder that already has the full name, extension included, cannot be written as a file.
    if (plat::isFolder(path)) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    file = LocalFile{dayFolder, baseName, path};
    return 0;
}
