// Layout, live view and the general methods: the grid's arrangement, play mode and full screen,
// the local configuration, the environment's information, the engine calls without a pane, and the
// about box. The live view commands hand over to the main window's live view by channel.
#include "config/last_error.h"
#include "config/plugin_env.h"
#include "config/plugin_version.h"
#include "control/about_box.h"
#include "control/method_handlers.h"
#include "control/zelvane_ctrl.h"

#include <cstring>

namespace {

constexpr std::size_t kEngineTextBufferSize = 1024;

// The texts the engine writes into a zeroed buffer of 1024 bytes; never read past the buffer.
template <typename Fill>
std::string engineText(Fill fill) {
    char buffer[kEngineTextBufferSize] = {};
    fill(buffer);
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// Texts that the page left empty reach the configuration and the environment as missing.
const char* textOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

namespace handlers {

// ---- the local configuration ----

ZELVANE_HANDLER(GetLocalConfig) { return GetPluginEnv().GetLocalConfig().GetLocalConfig(); }

ZELVANE_HANDLER(SetLocalConfig) {
    return GetPluginEnv().GetLocalConfig().SetLocalConfig(textOrNull(args.text(0))) == 0;
}

// ---- live view by channel ----

ZELVANE_HANDLER(StartRealPlay) { return ctrl.MainWindow().StartRealPlay(args.i4(0), args.i4(1)); }
ZELVANE_HANDLER(SetServerInfo) {
    ctrl.MainWindow().SetServerInfo(args.cstr(0));
    return {};
}
ZELVANE_HANDLER(StopRealPlay) { return ctrl.MainWindow().StopRealPlay(args.i4(0)); }
ZELVANE_HANDLER(StartRealPlayAll) {
    ctrl.MainWindow().StartRealPlayAll();
    return {};
}
ZELVANE_HANDLER(StartRecord) { return ctrl.MainWindow().StartRecord(args.i4(0), args.cstr(1)); }
ZELVANE_HANDLER(StopRecord) { return ctrl.MainWindow().StopRecord(args.i4(0)); }
ZELVANE_HANDLER(StopRealPlayAll) {
    ctrl.MainWindow().StopRealPlayAll();
    return {};
}
ZELVANE_HANDLER(StartRecordAll) {
    ctrl.MainWindow().StartRecordAll();
    return {};
}
ZELVANE_HANDLER(StopRecordAll) {
    ctrl.MainWindow().StopRecordAll();
    return {};
}
ZELVANE_HANDLER(Frontpage) {
    ctrl.MainWindow().Frontpage();
    return {};
}
ZELVANE_HANDLER(Nextpage) {
    ctrl.MainWindow().Nextpage();
    return {};
}
ZELVANE_HANDLER(OpenSound) { return ctrl.MainWindow().OpenSound(args.i4(0)); }
// No pane showing the channel: last error 5 and 0.
ZELVANE_HANDLER(SetVolume) { return ctrl.MainWindow().SetVolume(args.i4(0), args.i4(1)); }

// CloseSound and ZVA_CloseSound take no pane: the engine closes the sound of whichever stream has it.
ZELVANE_HANDLER(CloseSound) { return ctrl.MainWindow().CloseSound(); }

// ---- layout ----

// 1..8 becomes the control's window type and the grid's layout; other values are ignored.
ZELVANE_HANDLER(ArrangeWindow) {
    const std::int32_t type = args.i4(0);
    if (type < 1 || type > 8) return {};
    ctrl.m_lWndType = type;
    ctrl.MainWindow().ArrangeWindow(type);
    return {};
}

// Only 1 does something: it shows the main window. The form itself never changes after creation.
ZELVANE_HANDLER(SetActivexType) {
    if (args.i4(0) == 1) ctrl.MainWindow().ShowWindow();
    return {};
}

// The mode is stored without a range check and set on all 64 panes.
ZELVANE_HANDLER(SetPlayModeType) {
    ctrl.m_lPlayMode = args.i4(0);
    ctrl.MainWindow().SetPlayMode(ctrl.m_lPlayMode);
    return 0;
}

ZELVANE_HANDLER(SetCanFullScreen) {
    ctrl.MainWindow().SetCanFullScreen(args.i4(0));
    return 0;
}

// On: 0 when the main window entered full screen, -1 when it was already there or has no monitor.
// Off: restoring always reports success.
ZELVANE_HANDLER(FullScreenDisplay) {
    return ctrl.MainWindow().FullScreenDisplay(args.i4(0));
}

// Turning enlargement on needs zero-channel play; an invalid pane only sets last error 5.
ZELVANE_HANDLER(SetZeroChanInfo) {
    const std::int32_t zeroPlay = args.i4(0);
    const std::int32_t enlarge = args.i4(1);
    const std::int32_t pane = args.i4(2);
    if (zeroPlay != 1 && enlarge == 1) return -1;
    CMainWindow& main = ctrl.MainWindow();
    if (main.IsValidWnd(pane)) main.GetPlayWindow(pane)->SetZeroChan(zeroPlay == 1, enlarge == 1);
    return 0;
}

// ---- versions and the environment ----

// The version item of any file is never read through this method: the page always gets "".
ZELVANE_HANDLER(GetFileVersion) { return ""; }

ZELVANE_HANDLER(CheckPluginUpdate) {
    if (args.text(0).empty()) return false;
    return ::CheckPluginUpdate(args.cstr(0), GetPluginEnv().GetModuleFolder());
}

ZELVANE_HANDLER(GetLastError) { return GetPluginLastError(); }

ZELVANE_HANDLER(SetSpecialInfo) { return GetPluginEnv().SetSpecialInfo(textOrNull(args.text(0)), args.i4(1)); }

ZELVANE_HANDLER(GetSpecialInfo) { return GetPluginEnv().GetSpecialInfo(args.i4(0)); }

// ---- engine calls without a pane ----

ZELVANE_HANDLER(UploadFile) {
    return ctrl.MainWindow().ZVA_UploadFile(args.cstr(0), args.cstr(1), args.cstr(2), args.cstr(3), args.i4(4));
}

ZELVANE_HANDLER(GetIpcImportErrorInfo) {
    return engineText([](char* buffer) { GetPluginEnv().GetEngine().GetIpcImportErrorInfo(buffer); });
}

// Type 0: the engine's description of the machine's network interfaces; any other type: "".
ZELVANE_HANDLER(GetInfo) {
    if (args.i4(0) != 0) return "";
    return engineText([](char* buffer) { GetPluginEnv().GetEngine().GetNetworkInfo(buffer); });
}

// ---- the about box ----

ZELVANE_HANDLER(AboutBox) {
    ShowAboutBox(ctrl.GetHwnd());
    return {};
}

}  // namespace handlers
