// The pane's side of the IVS rules: the rule documents passed to its rule editor, clearing rules,
// and the snapshot canvas: a picture downloaded from the device through the engine, polled every
// second, loaded into the rule editor's canvas and copied onto the video window every 100 ms with
// the rules drawn over it.

#include "config/file_utils.h"
#include "config/last_error.h"
#include "config/plugin_env.h"
#include "pane/play_window.h"
#include "pane/record_files.h"
#include "pane/subwnd_event.h"
#include "platform/dc.h"
#include "platform/files.h"
#include "platform/message_loop.h"
#include "platform/window_tree.h"
#include "window/plugin_trace.h"

#include <cstring>

namespace {

// The picture kind that downloads the temporary picture into the web folder.
constexpr const char* kViewPictureKind = "viewpic";

std::string WebPicturePath() {
    return GetPluginEnv().GetLocalConfig().GetWebFolder() + "/" + kSnapTestPictureName;
}

std::string ScenePictureFolder() {
    return Utf8ToLocalString(GetPluginEnv().GetLocalConfig().GetSnapScenePicPath().c_str());
}

std::int32_t RefuseArgument() {
    SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
    return -1;
}

}  // namespace

// Rule documents ---------------------------------------------------------------------------------

std::int32_t CPlayWindow::SetSnapLineInfo(const char* text) {
    if (!m_editors.rules) {
        SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
        return -1;
    }
    return m_editors.rules->SetSnapLineInfo(text);
}

std::string CPlayWindow::GetSnapLineInfo() {
    return m_editors.rules ? m_editors.rules->GetSnapLineInfo() : std::string();
}

std::int32_t CPlayWindow::SetSnapPolygonInfo(const char* text) {
    if (!m_editors.rules) {
        SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
        return -1;
    }
    return m_editors.rules->SetSnapPolygonInfo(text);
}

std::string CPlayWindow::GetSnapPolygonInfo() {
    return m_editors.rules ? m_editors.rules->GetSnapPolygonInfo() : std::string();
}

std::int32_t CPlayWindow::ClearSnapInfo(std::int32_t type) {
    PaneRuleEditor* rules = m_editors.rules;
    if (!rules) {
        SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
        return -1;
    }
    std::int32_t result = -1;
    switch (type) {
        case 0:
        case 1:
            result = rules->ClearPolygons(type);
            break;
        case 2:
            result = rules->ClearLines();
            break;
        case 3:
            result = rules->ClearPolygons(2);
            break;
        case 4: {
            const std::int32_t lines = rules->ClearLines();
            const std::int32_t polygons = rules->ClearPolygons(2);
            result = lines == 0 && polygons == 0 ? 0 : -1;
            break;
        }
        default:
            return RefuseArgument();
    }
    if (result == 0) {
        m_iSnapDrawMode = -1;
    }
    return result;
}

// The snapshot picture ---------------------------------------------------------------------------

std::int32_t CPlayWindow::StartSnapPicDownLoad(const char* url, const char* auth, const char* fileName,
                                               const char* info, const char* kind) {
    // Without its window the pane could not poll the download.
    if (!m_hWnd) {
        SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
        return -1;
    }
    const bool viewPicture = kind && std::strcmp(kind, kViewPictureKind) == 0;
    // The page's name only counts outside the web folder, and must stay below its folder.
    if (!viewPicture && (!fileName || !IsSafeRelativeName(fileName))) {
        PluginTrace("CPlayWindow::StartSnapPicDownLoad[%d] refused file name", m_iWndIndex);
        return RefuseArgument();
    }
    const std::string folder = viewPicture ? GetPluginEnv().GetLocalConfig().GetWebFolder() : ScenePictureFolder();
    if (MakeDirs(folder.c_str()) != 0) {
        PluginTrace("Create Directory Failed");
        SetPluginLastError(PLUGIN_ERROR_FOLDER);
        return -1;
    }
    const std::string target = folder + "/" + (viewPicture ? kSnapTestPictureName : fileName);
    if (plat::isFolder(target)) {
        return RefuseArgument();
    }
    StopSnapDownload();
    const std::int32_t handle = GetPluginEnv().GetEngine().StartDownload(url, auth, target.c_str(), info);
    PluginTrace("CPlayWindow::StartSnapPicDownLoad[%d] %d", m_iWndIndex, handle);
    if (handle < 0) {
        return -1;
    }
    m_lSnapDownloadId = handle;
    m_uSnapDownloadTimer = plat::setTimer(m_hWnd, kSnapDownloadTimerId, kSnapDownloadPollMs);
    return 0;
}

void CPlayWindow::StopSnapDownload() {
    if (m_uSnapDownloadTimer != 0) {
        if (m_hWnd) {
            plat::killTimer(m_hWnd, kSnapDownloadTimerId);
        }
        m_uSnapDownloadTimer = 0;
    }
    if (m_lSnapDownloadId >= 0) {
        GetPluginEnv().GetEngine().StopDownload(m_lSnapDownloadId);
        m_lSnapDownloadId = -1;
    }
}

void CPlayWindow::OnSnapDownloadPoll() {
    if (m_lSnapDownloadId < 0) {
        StopSnapDownload();
        return;
    }
    // The poll runs on its own: what it finds goes to the page as an event, and the last error
    // the page reads stays what its own calls left.
    const std::int32_t lastError = GetPluginLastError();
    std::int32_t status = 1;
    std::int32_t progress = 0;
    GetPluginEnv().GetEngine().GetDownloadStatus(m_lSnapDownloadId, &status, &progress);
    std::int32_t outcome = 1;  // still running
    if (status != 0) {
        outcome = -1;
    } else if (progress >= 100) {
        outcome = 0;
    }
    if (outcome != 1) {
        StopSnapDownload();
        PostToOwner(SUBWND_SNAP_DOWNLOAD, outcome);
    }
    SetPluginLastError(lastError);
}

std::int32_t CPlayWindow::SnapLoadImage(const char* fileName) {
    if (!m_hWnd || !plat::getParent(m_hWnd) || !m_hVideoWnd || !m_editors.rules) {
        SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
        return -1;
    }
    std::string path;
    if (fileName && *fileName) {
        if (!IsSafeRelativeName(fileName)) {
            return RefuseArgument();
        }
        path = ScenePictureFolder() + "/" + fileName;
    } else {
        path = WebPicturePath();
    }
    plat::Rect client;
    plat::getClientRect(m_hVideoWnd, &client);
    plat::HDC dc = plat::getDC(m_hVideoWnd);
    const std::int32_t result = m_editors.rules->LoadCanvas(path, dc, client.width(), client.height());
    plat::releaseDC(m_hVideoWnd, dc);
    if (result != 0) {
        return -1;
    }
    m_uSnapRepaintTimer = plat::setTimer(m_hWnd, kSnapRepaintTimerId, kSnapRepaintMs);
    return 0;
}

void CPlayWindow::OnSnapRepaint() {
    if (!m_hWnd || !plat::getParent(m_hWnd) || !m_hVideoWnd || !m_editors.rules) {
        return;
    }
    plat::Rect client;
    plat::getClientRect(m_hVideoWnd, &client);
    plat::HDC dc = plat::getDC(m_hVideoWnd);
    if (!dc) {
        return;
    }
    m_editors.rules->ShowCanvas(dc, client.width(), client.height());
    // Without a stream no frame brings the draw callback: the rules are drawn over the canvas here.
    if (!HasStream()) {
        DrawOverVideo(dc);
    }
    plat::releaseDC(m_hVideoWnd, dc);
}

std::int32_t CPlayWindow::DelSnapTestPic() {
    const std::string path = WebPicturePath();
    if (!plat::exists(path)) {
        return 0;
    }
    return plat::remove(path) ? 0 : -1;
}
