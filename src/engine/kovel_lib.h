// CKovelLib: the binding to the media engine libkovel.so, loaded at run time from the control's
// folder. The library handle, the function table and the initialisation count are process-wide,
// so every CKovelLib object (one lives in the environment) and every control share one loaded
// engine.
//
// Every member but InitLib, FiniLib and GetLastError wraps one engine export with the same
// arguments: when the export is absent it sets the process-wide last error to 600 and returns -1
// (GetVolume, GetPlayedTime and GetRecordFileSize return 0); otherwise it calls the export and, when
// the result counts as a failure for that export, stores the engine's own code (KV_GetLastError, or
// 600 when that is absent) as the last error. The result is passed back unchanged, except that
// FEC_UpDateParam gives -1 for any failure.
//
// Threads: called on the user-interface thread. The engine calls the callbacks given here on its
// own threads (see kovel_api.h).
#pragma once

#include "engine/kovel_api.h"

#include <cstdint>

class CKovelLib {
public:
    // Loads folder + "/libkovel.so" and initialises the engine with the folder, or only counts
    // another user when it is already loaded. 0 on success, -1 on failure (last error set).
    std::int32_t InitLib(const char* folder);
    // Releases one InitLib; the last release finishes and unloads the engine. 0, or -1 when the
    // binding was not initialised.
    std::int32_t FiniLib();
    // The engine's code for its last failure, or 600 when the engine or its export is absent.
    std::int32_t GetLastError();

    // True while the engine is loaded and initialised.
    bool IsLoaded() const;
    // The engine's optional text command (KV_Command, not one of the 54 functions): its result (a
    // query's value, or 0), or -1 on failure with the last error set (600 when the engine has none).
    std::int32_t Command(const char* command);

    std::int32_t Play(const char* url, const char* auth, std::int32_t protocolType, KV_HWND window,
                      const char* startTime, const char* stopTime, std::int32_t fisheyeSource);
    std::int32_t Stop(std::int32_t handle);
    std::int32_t ResetPlayWnd(std::int32_t handle, KV_HWND window);
    std::int32_t Pause(std::int32_t handle);
    std::int32_t FEC_Play(std::int32_t sourceHandle, KV_HWND window, KV_FECParam* param,
                          std::int32_t mountType, std::int32_t viewMode);
    std::int32_t FEC_UpDateParam(std::int32_t sourceHandle, std::int32_t viewHandle, KV_FECParam* param);
    std::int32_t FEC_GetParam(std::int32_t sourceHandle, std::int32_t viewHandle, KV_FECParam* param);
    std::int32_t FEC_TestScan(std::int32_t sourceHandle, std::int32_t viewHandle, const float* step,
                              float* x, float* y, std::int32_t placeType);
    std::int32_t FEC_PTZ2Window(std::int32_t sourceHandle, std::int32_t viewHandle, const float* centre,
                                const float* start, const float* end, float* newX, float* newY);
    std::int32_t Resume(std::int32_t handle);
    std::int32_t Fast(std::int32_t handle);
    std::int32_t Slow(std::int32_t handle);
    std::int32_t FrameForward(std::int32_t handle);
    std::int32_t ChangeRange(std::int32_t handle, const char* startTime, const char* stopTime);
    std::int32_t RefreshPlay(std::int32_t handle);
    std::int32_t StartSave(std::int32_t handle, const char* fileName, std::int32_t mode);
    std::int32_t SwitchFile(std::int32_t handle, const char* nextFileName);
    std::int32_t StopSave(std::int32_t handle);
    std::int32_t JPEGCapture(std::int32_t handle, const char* fileName);
    std::int32_t OpenSound(std::int32_t handle);
    std::int32_t CloseSound();
    std::int32_t GetVolume(std::int32_t handle);  // no failure test; 0 when absent
    std::int32_t SetVolume(std::int32_t handle, std::int32_t volume);
    std::int32_t FECRigisterDrawFun(std::int32_t sourceHandle, std::int32_t viewHandle,
                                    KV_FECDrawCallback callback, void* user);
    std::int32_t RigisterDrawFun(std::int32_t handle, KV_DrawCallback callback, void* user);
    std::int32_t EnableIVS(std::int32_t handle, std::int32_t enable);
    std::int32_t SetDisplayBuf(std::int32_t count);
    std::int32_t GetPlayedTime(std::int32_t handle);          // no failure test; 0 when absent
    std::int32_t GetOSDTime(std::int32_t handle, std::int32_t* dateTime);
    std::uint32_t GetRecordFileSize(std::int32_t handle);     // no failure test; 0 when absent
    std::int32_t StartDownload(const char* url, const char* auth, const char* fileName, const char* info);
    std::int32_t StopDownload(std::int32_t downloadHandle);
    // Presets *status to 1 and *progress to 0 before asking the engine, so that an engine that
    // writes nothing leaves those values.
    std::int32_t GetDownloadStatus(std::int32_t downloadHandle, std::int32_t* status, std::int32_t* progress);
    std::int32_t SetMessageHandler(KV_MessageCallback callback, void* user);
    std::int32_t StartUpgrade(const char* upgradeURL, const char* statusURL, const char* auth,
                              const char* firmwareFile);
    std::int32_t StopUpgrade(std::int32_t upgradeHandle);
    // Presets like GetDownloadStatus.
    std::int32_t UpgradeStatus(std::int32_t upgradeHandle, std::int32_t* status, std::int32_t* progress);
    std::int32_t ExportDeviceLog(const char* request, const char* fileName, std::int32_t fileType);
    std::int32_t ExportDeviceConfig(const char* url, const char* auth, const char* fileName);
    std::int32_t ImportDeviceConfig(const char* url, const char* auth, const char* fileName);
    std::int32_t StartVoiceTalk(const char* url, const char* auth, const char* param1, const char* param2,
                                std::int32_t param3);
    std::int32_t StopVoiceTalk(std::int32_t talkHandle);
    std::int32_t Upload(const char* text1, const char* text2, const char* text3, const char* text4,
                        std::int32_t value);
    std::int32_t Download(const char* text1, const char* text2, const char* text3, const char* text4,
                          std::int32_t value);
    std::int32_t SetDisplayCallBack(std::int32_t handle, KV_DisplayCallback callback, void* user);
    std::int32_t SetDisplayRegion(std::int32_t handle, std::int32_t regionIndex, const std::int32_t* region,
                                  KV_HWND window, std::int32_t enable);
    std::int32_t GetPictureSize(std::int32_t handle, std::int32_t* width, std::int32_t* height);
    std::int32_t ReversePlay(const char* url, const char* auth, std::int32_t protocolType, KV_HWND window,
                             const char* startTime, const char* stopTime);
    std::int32_t Encrypt(std::int32_t mode, const char* source, char* output, std::int32_t* outputLength,
                         std::int32_t reserved, std::int32_t flag);
    std::int32_t GetNetworkInfo(char* output);
    std::int32_t GetIpcImportErrorInfo(char* output);
};

// The engine's file name, looked for in the folder given to InitLib.
inline constexpr const char* kKovelLibraryName = "libkovel.so";
