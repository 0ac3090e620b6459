// The handlers of the scripting methods, grouped by area: layout, live view and general methods
// (methods_layout.cpp), playback, transfers and device files (methods_playback.cpp), the editors
// (methods_editors.cpp), fisheye (methods_fisheye.cpp) and the timeline (methods_timeline.cpp).
// Each takes the control and the coerced arguments and returns the method's result.
#pragma once

#include "control/dispatch_table.h"

#define ZELVANE_HANDLER(name) \
    Variant name([[maybe_unused]] CZelvaneCtrl& ctrl, [[maybe_unused]] const MethodArgs& args)

namespace handlers {

// Layout, live view, local configuration, engine and environment information.
ZELVANE_HANDLER(GetLocalConfig);
ZELVANE_HANDLER(SetLocalConfig);
ZELVANE_HANDLER(StartRealPlay);
ZELVANE_HANDLER(SetServerInfo);
ZELVANE_HANDLER(StopRealPlay);
ZELVANE_HANDLER(StartRealPlayAll);
ZELVANE_HANDLER(StartRecord);
ZELVANE_HANDLER(StopRecord);
ZELVANE_HANDLER(StopRealPlayAll);
ZELVANE_HANDLER(JPEGCapturePicture);
ZELVANE_HANDLER(StartRecordAll);
ZELVANE_HANDLER(StopRecordAll);
ZELVANE_HANDLER(ArrangeWindow);
ZELVANE_HANDLER(Frontpage);
ZELVANE_HANDLER(Nextpage);
ZELVANE_HANDLER(OpenSound);
ZELVANE_HANDLER(CloseSound);
ZELVANE_HANDLER(SetVolume);
ZELVANE_HANDLER(GetFileVersion);
ZELVANE_HANDLER(SetActivexType);
ZELVANE_HANDLER(CheckPluginUpdate);
ZELVANE_HANDLER(SetPlayModeType);
ZELVANE_HANDLER(GetLastError);
ZELVANE_HANDLER(UploadFile);
ZELVANE_HANDLER(SetSpecialInfo);
ZELVANE_HANDLER(GetSpecialInfo);
ZELVANE_HANDLER(FullScreenDisplay);
ZELVANE_HANDLER(GetIpcImportErrorInfo);
ZELVANE_HANDLER(SetZeroChanInfo);
ZELVANE_HANDLER(GetInfo);
ZELVANE_HANDLER(SetCanFullScreen);
ZELVANE_HANDLER(AboutBox);

// Playback, downloads, upgrades, device files, voice talk, file choosers, enciphering.
ZELVANE_HANDLER(Play);
ZELVANE_HANDLER(Stop);
ZELVANE_HANDLER(Pause);
ZELVANE_HANDLER(Resume);
ZELVANE_HANDLER(Fast);
ZELVANE_HANDLER(Slow);
ZELVANE_HANDLER(FrameForward);
ZELVANE_HANDLER(GetPlayedTime);
ZELVANE_HANDLER(GetOSDTime);
ZELVANE_HANDLER(ChangeRange);
ZELVANE_HANDLER(StartSave);
ZELVANE_HANDLER(StopSave);
ZELVANE_HANDLER(PaneOpenSound);
ZELVANE_HANDLER(PaneGetVolume);
ZELVANE_HANDLER(PaneSetVolume);
ZELVANE_HANDLER(StartDownload);
ZELVANE_HANDLER(StartDownloadEx);
ZELVANE_HANDLER(StopDownload);
ZELVANE_HANDLER(GetDownloadProgress);
ZELVANE_HANDLER(GetDownloadStatus);
ZELVANE_HANDLER(ChangeSaveFilePath);
ZELVANE_HANDLER(OpenFileBrowser);
ZELVANE_HANDLER(StartUpgrade);
ZELVANE_HANDLER(StartUpgradeEx);
ZELVANE_HANDLER(StopUpgrade);
ZELVANE_HANDLER(UpgradeStatus);
ZELVANE_HANDLER(UpgradeProgress);
ZELVANE_HANDLER(ExportDeviceLog);
ZELVANE_HANDLER(ExportDeviceConfig);
ZELVANE_HANDLER(ImportDeviceConfig);
ZELVANE_HANDLER(StartVoiceTalk);
ZELVANE_HANDLER(StopVoiceTalk);
ZELVANE_HANDLER(ReversePlay);
ZELVANE_HANDLER(SetOriginalString);
ZELVANE_HANDLER(GetEncryptString);
ZELVANE_HANDLER(OpenDirectory);

// Editors: detection regions, text overlays, IVS rules and their snapshot, 3D zoom.
ZELVANE_HANDLER(GetRegionInfo);
ZELVANE_HANDLER(SetRegionInfo);
ZELVANE_HANDLER(SetDrawStatus);
ZELVANE_HANDLER(ClearRegion);
ZELVANE_HANDLER(SetTextOverlay);
ZELVANE_HANDLER(GetTextOverlay);
ZELVANE_HANDLER(EnableZoom);
ZELVANE_HANDLER(DisableZoom);
ZELVANE_HANDLER(SetSnapLineInfo);
ZELVANE_HANDLER(GetSnapLineInfo);
ZELVANE_HANDLER(SetSnapPolygonInfo);
ZELVANE_HANDLER(SetSnapDrawMode);
ZELVANE_HANDLER(GetSnapPolygonInfo);
ZELVANE_HANDLER(ClearSnapInfo);
ZELVANE_HANDLER(StartSnapPicDownLoad);
ZELVANE_HANDLER(SnapLoadImage);
ZELVANE_HANDLER(DelSnapTestPic);

// Fisheye views, presets, cruise and scan, and the fisheye box list.
ZELVANE_HANDLER(ArrangeFECWindow);
ZELVANE_HANDLER(StartFECScan);
ZELVANE_HANDLER(StopFECScan);
ZELVANE_HANDLER(SetCorrectionType);
ZELVANE_HANDLER(SetPlaceType);
ZELVANE_HANDLER(FECZoomIn);
ZELVANE_HANDLER(FECZoomOut);
ZELVANE_HANDLER(FECPTZ);
ZELVANE_HANDLER(FECGetPreset);
ZELVANE_HANDLER(FECSetPreset);
ZELVANE_HANDLER(StartFECCruise);
ZELVANE_HANDLER(StopFECCruise);
ZELVANE_HANDLER(FECGetBoxPosList);

// The timeline form: recording lists and the time bar.
ZELVANE_HANDLER(AddFileList);
ZELVANE_HANDLER(Repaint);
ZELVANE_HANDLER(ClearWndFileList);
ZELVANE_HANDLER(SetMidLineTime);
ZELVANE_HANDLER(GetPlayBackTime);
ZELVANE_HANDLER(GetMouseDown);
ZELVANE_HANDLER(SetSpantype);

}  // namespace handlers
