// The main window's device chores that need the local machine: exporting the device's log and
// configuration to local files, importing a configuration and uploading a file (each engine call
// through the window's DeviceTransfers), the voice talk, the file and folder
// choosers, opening a folder in the file manager, and enciphering a text with the engine.
#include "config/file_utils.h"
#include "config/last_error.h"
#include "mainwindow/main_window.h"
#include "pane/record_files.h"
#include "platform/chooser.h"
#include "platform/files.h"
#include "platform/shell_open.h"
#include "window/plugin_trace.h"

#include <array>
#include <optional>
#include <string>

namespace {

// The size of the engine's text buffers (KV_Encrypt, KV_GetNetworkInfo).
constexpr std::size_t kEngineTextSize = 1024;

bool isEmpty(const char* text) {
    return !text || !*text;
}

// The texts of a transfer are copied for its worker; a null text stays null for the engine.
std::optional<std::string> optionalText(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

const char* textOrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

// The folder part of a target name (before its last '/'), or nothing without one. A name right
// below the root has the root as its folder.
bool folderOf(const std::string& name, std::string* folder) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        return false;
    }
    *folder = slash == 0 ? "/" : name.substr(0, slash);
    return true;
}

// -1 without a folder in the name, -2 (last error 602) with less than 16 MiB free there, else 0.
std::int32_t checkExportTarget(const std::string& name) {
    std::string folder;
    if (!folderOf(name, &folder)) {
        return -1;
    }
    if (GetFreeSpace(folder.c_str()) < kSnapshotMinFreeSpace) {
        SetPluginLastError(PLUGIN_ERROR_DISK_SPACE);
        return -2;
    }
    return 0;
}

}  // namespace

std::int32_t CMainWindow::ZVA_ExportDeviceLog(const char* request, const char* fileName, std::int32_t fileType) {
    PluginTrace("CMainWindow::ZVA_ExportDeviceLog[%d]", fileType);
    if (isEmpty(request)) {
        return -1;
    }
    std::string name = fileName ? fileName : "";
    if (name.empty()) {
        plat::ChooserRequest chooser;
        chooser.kind = plat::ChooserKind::SaveFile;
        chooser.owner = m_hWnd;
        chooser.filters = {{"Text files", "*.txt"}, {"Excel files", "*.xls"}};
        chooser.selectedFilter = 0;
        chooser.defaultExtension = "txt";
        chooser.confirmOverwrite = true;
        const plat::ChooserResult chosen = plat::showChooser(chooser);
        if (!chosen.chosen || chosen.path.empty()) {
            return 1;
        }
        name = chosen.path;
        fileType = chosen.filterIndex == 1 ? 1 : 0;
        m_pickedPaths.Remember(name);
    }
    const std::int32_t checked = checkExportTarget(name);
    if (checked != 0) {
        return checked;
    }
    if (!IsPickedOrLocalPath(name)) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    return m_transfers.Run([request = std::string(request), name, fileType] {
        return GetPluginEnv().GetEngine().ExportDeviceLog(request.c_str(), name.c_str(), fileType);
    });
}

std::int32_t CMainWindow::ZVA_ExportDeviceConfig(const char* url, const char* auth, const char* fileName,
                                                 std::int32_t fileType) {
    PluginTrace("CMainWindow::ZVA_ExportDeviceConfig[%d]", fileType);
    if (isEmpty(url)) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    std::string name = fileName ? fileName : "";
    if (name.empty()) {
        plat::ChooserRequest chooser;
        chooser.kind = plat::ChooserKind::SaveFile;
        chooser.owner = m_hWnd;
        if (fileType == 1) {
            chooser.filters = {{"*.xls", "*.xls"}};
            chooser.defaultExtension = "xls";
        } else {
            chooser.filters = {{"*.*", "*.*"}};
        }
        chooser.confirmOverwrite = true;
        const plat::ChooserResult chosen = plat::showChooser(chooser);
        if (!chosen.chosen || chosen.path.empty()) {
            return 1;
        }
        name = chosen.path;
        m_pickedPaths.Remember(name);
    }
    const std::int32_t checked = checkExportTarget(name);
    if (checked != 0) {
        return checked;
    }
    if (!IsPickedOrLocalPath(name)) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    return m_transfers.Run([url = std::string(url), auth = optionalText(auth), name] {
        return GetPluginEnv().GetEngine().ExportDeviceConfig(url.c_str(), textOrNull(auth), name.c_str());
    });
}

std::int32_t CMainWindow::ZVA_ImportDeviceConfig(const char* url, const char* auth, const char* fileName,
                                                 std::int32_t /*reserved*/) {
    PluginTrace("CMainWindow::ZVA_ImportDeviceConfig");
    if (isEmpty(url)) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    std::string name = fileName ? fileName : "";
    if (name.empty()) {
        name = OpenFileBrowser(1, nullptr);
        if (name.empty()) {
            return 1;
        }
    }
    if (!IsPickedOrLocalPath(name)) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    return m_transfers.Run([url = std::string(url), auth = optionalText(auth), name] {
        return GetPluginEnv().GetEngine().ImportDeviceConfig(url.c_str(), textOrNull(auth), name.c_str());
    });
}

std::int32_t CMainWindow::ZVA_UploadFile(const char* url, const char* auth, const char* fileName, const char* info,
                                         std::int32_t method) {
    PluginTrace("CMainWindow::ZVA_UploadFile[%d]", method);
    // An empty name is the engine's to refuse, as before; any other must be one the user may send.
    if (!isEmpty(fileName) && !IsPickedOrLocalPath(fileName)) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    return m_transfers.Run([url = optionalText(url), auth = optionalText(auth), file = optionalText(fileName),
                            info = optionalText(info), method] {
        return GetPluginEnv().GetEngine().Upload(textOrNull(url), textOrNull(auth), textOrNull(file),
                                                 textOrNull(info), method);
    });
}

bool CMainWindow::IsPickedOrLocalPath(const std::string& name) const {
    const CLocalConfig& config = GetPluginEnv().GetLocalConfig();
    const std::string home = GetUserFolder();
    std::vector<std::string> folders;
    for (const std::string* folder : {&config.GetRecordPath(), &config.GetPlaybackFilePath(), &config.GetCapturePath(),
                                      &config.GetPlaybackPicPath(), &config.GetDownloadPath(),
                                      &config.GetSnapScenePicPath(), &config.GetSnapViewPicPath()}) {
        // The page can set these folders itself: "/" or the home must not open everything.
        std::string local = Utf8ToLocalString(folder->c_str());
        if (IsTransferFolder(local, home)) folders.push_back(std::move(local));
    }
    return m_pickedPaths.Allows(name, folders);
}

std::int32_t CMainWindow::ZVA_StartVoiceTalk(const char* url, const char* auth, const char* param1,
                                             const char* param2, std::int32_t param3) {
    PluginTrace("CMainWindow::ZVA_StartVoiceTalk");
    if (isEmpty(url) || isEmpty(auth) || isEmpty(param1)) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    if (m_lTalkHandle.load(std::memory_order_acquire) != -1) {
        SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
        return -1;
    }
    const std::int32_t handle = GetPluginEnv().GetEngine().StartVoiceTalk(url, auth, param1, param2, param3);
    // An engine that hands out some other negative value has not started a talk either.
    m_lTalkHandle.store(handle < 0 ? -1 : handle, std::memory_order_release);
    return handle < 0 ? -1 : 0;
}

std::int32_t CMainWindow::ZVA_StopVoiceTalk() {
    PluginTrace("CMainWindow::ZVA_StopVoiceTalk");
    const std::int32_t handle = m_lTalkHandle.exchange(-1, std::memory_order_acq_rel);
    if (handle == -1) {
        SetPluginLastError(PLUGIN_ERROR_WRONG_STATE);
        return -1;
    }
    GetPluginEnv().GetEngine().StopVoiceTalk(handle);
    return 0;
}

std::string CMainWindow::OpenFileBrowser(std::int32_t mode, const char* type) {
    PluginTrace("CMainWindow::OpenFileBrowser[%d]", mode);
    plat::ChooserRequest chooser;
    chooser.owner = m_hWnd;
    if (mode == 0) {
        chooser.kind = plat::ChooserKind::Folder;
        const plat::ChooserResult chosen = plat::showChooser(chooser);
        if (!chosen.chosen || !plat::isFolder(chosen.path)) {
            return {};
        }
        m_pickedPaths.Remember(chosen.path);
        return chosen.path;
    }
    chooser.kind = plat::ChooserKind::OpenFile;
    const std::string pattern = isEmpty(type) ? std::string("*.*") : "*." + std::string(type);
    chooser.filters = {{pattern, pattern}};
    const plat::ChooserResult chosen = plat::showChooser(chooser);
    // The chosen file must exist (and so must its folder).
    if (!chosen.chosen || !plat::exists(chosen.path) || plat::isFolder(chosen.path)) {
        return {};
    }
    m_pickedPaths.Remember(chosen.path);
    return chosen.path;
}

std::int32_t CMainWindow::ZVA_OpenDirectory(const char* path) {
    if (isEmpty(path)) {
        return -1;
    }
    const plat::ShellOpenResult result = plat::openFolder(path);
    if (result != plat::ShellOpenResult::Opened) {
        PluginTrace("CMainWindow::ZVA_OpenDirectory failed [%d]", static_cast<int>(result));
        return -1;
    }
    return 0;
}

std::int32_t CMainWindow::ZVA_SetOriginalString(const char* text, bool flag, const char* /*reserved*/) {
    // The engine is asked for its network information first, as it expects before enciphering;
    // the answer is not needed here.
    std::array<char, kEngineTextSize> info{};
    GetPluginEnv().GetEngine().GetNetworkInfo(info.data());
    m_bEncryptFlag = flag;
    m_strSourceText = text ? text : "";
    return 0;
}

std::string CMainWindow::ZVA_GetEncryptString() {
    std::array<char, kEngineTextSize> output{};
    std::int32_t length = 0;
    GetPluginEnv().GetEngine().Encrypt(1, m_strSourceText.c_str(), output.data(), &length, 0, m_bEncryptFlag ? 1 : 0);
    output.back() = '\0';
    return output.data();
}
