// Playback, downloads, firmware upgrades, device files, voice talk, file choosers and text
// enciphering. These hand over to the main window's playback, transfer and device-file commands and
// to the pane's stream operations, which this build does not have yet.
#include "control/method_handlers.h"
#include "control/not_yet_available.h"

namespace handlers {

ZELVANE_HANDLER(Play) { return NotYetAvailable("ZVA_Play", -1); }
ZELVANE_HANDLER(ReversePlay) { return NotYetAvailable("ZVA_ReversePlay", -1); }
ZELVANE_HANDLER(Stop) { return NotYetAvailable("ZVA_Stop", -1); }
ZELVANE_HANDLER(Pause) { return NotYetAvailable("ZVA_Pause", -1); }
ZELVANE_HANDLER(Resume) { return NotYetAvailable("ZVA_Resume", -1); }
ZELVANE_HANDLER(Fast) { return NotYetAvailable("ZVA_Fast", -1); }
ZELVANE_HANDLER(Slow) { return NotYetAvailable("ZVA_Slow", -1); }
ZELVANE_HANDLER(FrameForward) { return NotYetAvailable("ZVA_FrameForward", -1); }
ZELVANE_HANDLER(GetPlayedTime) { return NotYetAvailable("ZVA_GetPlayedTime", -1); }
ZELVANE_HANDLER(GetOSDTime) { return NotYetAvailable("ZVA_GetOSDTime", -1); }
ZELVANE_HANDLER(ChangeRange) { return NotYetAvailable("ZVA_ChangeRange", -1); }
ZELVANE_HANDLER(StartSave) { return NotYetAvailable("ZVA_StartSave", -1); }
ZELVANE_HANDLER(StopSave) { return NotYetAvailable("ZVA_StopSave", -1); }
ZELVANE_HANDLER(PaneOpenSound) { return NotYetAvailable("ZVA_OpenSound", -1); }
ZELVANE_HANDLER(PaneGetVolume) { return NotYetAvailable("ZVA_GetVolume", -1); }
ZELVANE_HANDLER(PaneSetVolume) { return NotYetAvailable("ZVA_SetVolume", -1); }

// ZVA_StartDownload is ZVA_StartDownloadEx with ".mp4" appended to the file name and no kind.
ZELVANE_HANDLER(StartDownload) { return NotYetAvailable("ZVA_StartDownloadEx", -1); }
ZELVANE_HANDLER(StartDownloadEx) { return NotYetAvailable("ZVA_StartDownloadEx", -1); }
ZELVANE_HANDLER(StopDownload) { return NotYetAvailable("ZVA_StopDownload", -1); }
ZELVANE_HANDLER(GetDownloadProgress) { return NotYetAvailable("ZVA_GetDownloadProgress", -1); }
ZELVANE_HANDLER(GetDownloadStatus) { return NotYetAvailable("ZVA_GetDownloadStatus", -1); }

ZELVANE_HANDLER(StartUpgrade) { return NotYetAvailable("ZVA_StartUpgrade", -1); }
ZELVANE_HANDLER(StartUpgradeEx) { return NotYetAvailable("ZVA_StartUpgradeEx", -1); }
ZELVANE_HANDLER(StopUpgrade) { return NotYetAvailable("ZVA_StopUpgrade", -1); }
ZELVANE_HANDLER(UpgradeStatus) { return NotYetAvailable("ZVA_UpgradeStatus", -1); }
ZELVANE_HANDLER(UpgradeProgress) { return NotYetAvailable("ZVA_UpgradeProgress", -1); }

ZELVANE_HANDLER(ExportDeviceLog) { return NotYetAvailable("ZVA_ExportDeviceLog", -1); }
ZELVANE_HANDLER(ExportDeviceConfig) { return NotYetAvailable("ZVA_ExportDeviceConfig", -1); }
ZELVANE_HANDLER(ImportDeviceConfig) { return NotYetAvailable("ZVA_ImportDeviceConfig", -1); }
ZELVANE_HANDLER(StartVoiceTalk) { return NotYetAvailable("ZVA_StartVoiceTalk", -1); }
ZELVANE_HANDLER(StopVoiceTalk) { return NotYetAvailable("ZVA_StopVoiceTalk", -1); }

// ZVA_ChangeSaveFilePath is OpenFileBrowser with the given mode and an empty file type.
ZELVANE_HANDLER(ChangeSaveFilePath) { return NotYetAvailable("OpenFileBrowser", ""); }
ZELVANE_HANDLER(OpenFileBrowser) { return NotYetAvailable("OpenFileBrowser", ""); }
ZELVANE_HANDLER(OpenDirectory) { return NotYetAvailable("ZVA_OpenDirectory", -1); }
ZELVANE_HANDLER(SetOriginalString) { return NotYetAvailable("ZVA_SetOriginalString", -1); }
ZELVANE_HANDLER(GetEncryptString) { return NotYetAvailable("ZVA_GetEncryptString", ""); }

}  // namespace handlers
