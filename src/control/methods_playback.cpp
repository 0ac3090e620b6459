// Playback, downloads, firmware upgrades, device files, voice talk, file choosers and text
// enciphering: each hands over to the main window's command of the same name, which checks the
// pane index and calls the pane or the engine.
#include "control/method_handlers.h"
#include "control/zelvane_ctrl.h"

namespace handlers {

// ---- playback by pane ----

ZELVANE_HANDLER(Play) {
    return ctrl.MainWindow().ZVA_Play(args.cstr(0), args.cstr(1), args.i4(2), args.cstr(3), args.cstr(4));
}
ZELVANE_HANDLER(ReversePlay) {
    return ctrl.MainWindow().ZVA_ReversePlay(args.cstr(0), args.cstr(1), args.i4(2), args.cstr(3), args.cstr(4));
}
ZELVANE_HANDLER(Stop) { return ctrl.MainWindow().ZVA_Stop(args.i4(0)); }
// ZVA_Pause and ZVA_Pasue are the same method.
ZELVANE_HANDLER(Pause) { return ctrl.MainWindow().ZVA_Pause(args.i4(0)); }
ZELVANE_HANDLER(Resume) { return ctrl.MainWindow().ZVA_Resume(args.i4(0)); }
ZELVANE_HANDLER(Fast) { return ctrl.MainWindow().ZVA_Fast(args.i4(0)); }
ZELVANE_HANDLER(Slow) { return ctrl.MainWindow().ZVA_Slow(args.i4(0)); }
ZELVANE_HANDLER(FrameForward) { return ctrl.MainWindow().ZVA_FrameForward(args.i4(0)); }
ZELVANE_HANDLER(GetPlayedTime) { return ctrl.MainWindow().ZVA_GetPlayedTime(args.i4(0)); }
ZELVANE_HANDLER(GetOSDTime) { return ctrl.MainWindow().ZVA_GetOSDTime(args.i4(0)); }
ZELVANE_HANDLER(ChangeRange) { return ctrl.MainWindow().ZVA_ChangeRange(args.i4(0), args.cstr(1), args.cstr(2)); }

// ---- local recording and snapshots by pane ----

ZELVANE_HANDLER(StartSave) { return ctrl.MainWindow().ZVA_StartSave(args.i4(0), args.cstr(1)); }
ZELVANE_HANDLER(StopSave) { return ctrl.MainWindow().ZVA_StopSave(args.i4(0)); }
// JPEGCapturePicture, ZVA_CapturePicture and ZVA_JPEGCapture.
ZELVANE_HANDLER(JPEGCapturePicture) { return ctrl.MainWindow().CapturePicture(args.i4(0), args.cstr(1)); }

// ---- sound by pane ----

ZELVANE_HANDLER(PaneOpenSound) { return ctrl.MainWindow().ZVA_OpenSound(args.i4(0)); }
ZELVANE_HANDLER(PaneGetVolume) { return ctrl.MainWindow().ZVA_GetVolume(args.i4(0)); }
ZELVANE_HANDLER(PaneSetVolume) { return ctrl.MainWindow().ZVA_SetVolume(args.i4(0), args.i4(1)); }

// ---- downloads ----

// ZVA_StartDownload is ZVA_StartDownloadEx with ".mp4" appended to the file name and no kind.
ZELVANE_HANDLER(StartDownload) {
    return ctrl.MainWindow().ZVA_StartDownload(args.cstr(0), args.cstr(1), args.cstr(2), args.cstr(3));
}
ZELVANE_HANDLER(StartDownloadEx) {
    return ctrl.MainWindow().ZVA_StartDownloadEx(args.cstr(0), args.cstr(1), args.cstr(2), args.cstr(3),
                                                 args.cstr(4));
}
ZELVANE_HANDLER(StopDownload) { return ctrl.MainWindow().ZVA_StopDownload(args.i4(0)); }
ZELVANE_HANDLER(GetDownloadProgress) { return ctrl.MainWindow().ZVA_GetDownloadProgress(args.i4(0)); }
ZELVANE_HANDLER(GetDownloadStatus) { return ctrl.MainWindow().ZVA_GetDownloadStatus(args.i4(0)); }

// ---- firmware upgrade ----

ZELVANE_HANDLER(StartUpgrade) {
    return ctrl.MainWindow().ZVA_StartUpgrade(args.cstr(0), args.cstr(1), args.cstr(2), args.cstr(3));
}
ZELVANE_HANDLER(StartUpgradeEx) {
    return ctrl.MainWindow().ZVA_StartUpgradeEx(args.cstr(0), args.cstr(1), args.cstr(2), args.cstr(3), args.cstr(4),
                                                args.i4(5));
}
ZELVANE_HANDLER(StopUpgrade) { return ctrl.MainWindow().ZVA_StopUpgrade(); }
ZELVANE_HANDLER(UpgradeStatus) { return ctrl.MainWindow().ZVA_UpgradeStatus(); }
ZELVANE_HANDLER(UpgradeProgress) { return ctrl.MainWindow().ZVA_UpgradeProgress(); }

// ---- device files and voice talk ----

ZELVANE_HANDLER(ExportDeviceLog) {
    return ctrl.MainWindow().ZVA_ExportDeviceLog(args.cstr(0), args.cstr(1), args.i4(2));
}
ZELVANE_HANDLER(ExportDeviceConfig) {
    return ctrl.MainWindow().ZVA_ExportDeviceConfig(args.cstr(0), args.cstr(1), args.cstr(2), args.i4(3));
}
ZELVANE_HANDLER(ImportDeviceConfig) {
    return ctrl.MainWindow().ZVA_ImportDeviceConfig(args.cstr(0), args.cstr(1), args.cstr(2), args.i4(3));
}
ZELVANE_HANDLER(StartVoiceTalk) {
    return ctrl.MainWindow().ZVA_StartVoiceTalk(args.cstr(0), args.cstr(1), args.cstr(2), args.cstr(3), args.i4(4));
}
ZELVANE_HANDLER(StopVoiceTalk) { return ctrl.MainWindow().ZVA_StopVoiceTalk(); }

// ---- choosers, folders, enciphering ----

// ZVA_ChangeSaveFilePath is OpenFileBrowser with the given mode and an empty file type.
ZELVANE_HANDLER(ChangeSaveFilePath) { return ctrl.MainWindow().OpenFileBrowser(args.i4(0), nullptr); }
ZELVANE_HANDLER(OpenFileBrowser) { return ctrl.MainWindow().OpenFileBrowser(args.i4(0), args.cstr(1)); }
ZELVANE_HANDLER(OpenDirectory) { return ctrl.MainWindow().ZVA_OpenDirectory(args.cstr(0)); }
ZELVANE_HANDLER(SetOriginalString) {
    return ctrl.MainWindow().ZVA_SetOriginalString(args.cstr(0), args.i4(1) != 0, args.cstr(2));
}
ZELVANE_HANDLER(GetEncryptString) { return ctrl.MainWindow().ZVA_GetEncryptString(); }

}  // namespace handlers
