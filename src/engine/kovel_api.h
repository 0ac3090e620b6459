/* The media engine's ABI: the 54 functions that the control looks up in libkovel.so, in look-up
 * order, and the callbacks it gives the engine. Both engines (engines/sim, engines/gst) and the
 * binding include this header; it is plain C so that any engine can implement it.
 *
 * Conventions
 * - Handles (play, fisheye view, download, upgrade, voice talk) are non-negative 32-bit integers;
 *   -1 means none. Results are 32-bit: 0 is success unless a function says otherwise.
 * - Texts are NUL-terminated; URLs, authorisation texts and file names are in the system code page
 *   (UTF-8 on Linux), KV_ExportDeviceLog's request is UTF-8.
 * - Window and device-context handles are opaque pointers of the platform layer (plat::HWND,
 *   plat::HDC).
 * - After a failure KV_GetLastError gives the engine's code (KV_ERR_*), per process.
 * - Authorisation texts and the user information of URLs are never written to logs or traces.
 * - An authorisation text is "" (none, or the URL's own user:password@), "user:password" (the user
 *   up to the first colon) or a ready "Basic <base64>" value; RTSP and HTTP use it alike.
 */
#ifndef ZELVANE_KOVEL_API_H
#define ZELVANE_KOVEL_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KV_EXPORT __attribute__((visibility("default")))

typedef void* KV_HWND; /* a plat::HWND */
typedef void* KV_HDC;  /* a plat::HDC */

/* Engine error codes, read through KV_GetLastError. */
enum {
    KV_ERR_NONE = 0,
    KV_ERR_NOT_INITIALISED = 1001,
    KV_ERR_BAD_ARGUMENT = 1002,
    KV_ERR_BAD_HANDLE = 1003,
    KV_ERR_NOT_SUPPORTED = 1004,
    KV_ERR_CONNECT = 1005,       /* the device could not be reached or refused the stream */
    KV_ERR_AUTH = 1006,          /* the device refused the authorisation */
    KV_ERR_FILE = 1007,          /* a local file could not be created, written or read */
    KV_ERR_DISK_FULL = 1008,
    KV_ERR_WRONG_STATE = 1009,   /* e.g. a second KV_StartSave on a recording stream */
    KV_ERR_NO_PICTURE = 1010,    /* no frame has been displayed yet */
    KV_ERR_TRANSFER = 1011,      /* an HTTP transfer failed */
    KV_ERR_INTERNAL = 1099
};

/* Message kinds passed to the message handler with the handle they concern. Kind 3 concerns a
 * voice talk handle; every other kind concerns a play handle. */
enum {
    KV_MSG_STREAM_LOST = 1,        /* the connection stalled or dropped; the engine retries */
    KV_MSG_STREAM_RECONNECTED = 2, /* pictures flow again after a loss */
    KV_MSG_VOICE_TALK = 3,         /* the talk's connection failed or ended */
    KV_MSG_PLAYBACK_END = 4,       /* a recording or file reached its stop time or its end */
    KV_MSG_RECORD_ERROR = 5,       /* writing the local recording failed */
    KV_MSG_STREAM_FAILED = 6       /* the stream could not be (re)established and has stopped */
};

/* Download and upgrade status values written by KV_GetDownloadStatus and KV_UpgradeStatus. The
 * control presets the status to 1 before asking and reads any value but 0 as a failure, so a
 * transfer that runs or has finished reports KV_STATUS_OK, with the progress (0..100, 100 when
 * finished) telling which. */
enum {
    KV_STATUS_OK = 0,      /* running or finished without fault */
    KV_STATUS_UNKNOWN = 1, /* the control's preset: the engine wrote nothing (e.g. an unknown handle) */
    KV_STATUS_FAILED = 2   /* the transfer failed or was refused; it does not go on */
};

/* Fisheye view parameter record, 104 bytes; bytes not named are zero. */
typedef struct KV_FECParam {
    int32_t type;          /* 0: what to apply: 2 zoom, 4 angle, 8 position, 10 position and zoom */
    int32_t reserved0;     /* 4 */
    float centreX;         /* 8: view centre on the fisheye picture, 0..1 */
    float centreY;         /* 12 */
    int32_t reserved1[4];  /* 16..31 */
    float zoom;            /* 32 */
    float angle;           /* 36 */
    int32_t reserved2[16]; /* 40..103 */
} KV_FECParam;

/* Callbacks. Each is called on an engine thread; none may block for long.
 * Message handler: (handle, message kind, user value given with KV_SetMessageHandler); the result is
 * ignored by the engine. It must only look up and post.
 * Draw callback: (reserved, device context of the video window, user value), once for every
 * displayed frame, after the frame was rendered and while the window's surface lock is held; the
 * device context is valid only during the call.
 * Fisheye draw callback: (user value, reserved, reserved, device context, surface width, surface
 * height), likewise for every displayed dewarped frame.
 * Display callback: (handle, frame, user value) for every displayed frame, after the draw callback
 * and under the same lock; frame points at a KV_Frame valid only during the call.
 * The draw and display callbacks may call KV_Stop for their own stream; nothing of that stream is
 * called after KV_Stop returns. */
typedef struct KV_Frame {
    int32_t width;          /* of the video window's surface */
    int32_t height;
    const uint32_t* pixels; /* width * height pixels, 0xAARRGGBB, row by row */
    uint32_t frameNumber;   /* counts the stream's displayed frames from 1 */
} KV_Frame;
typedef int32_t (*KV_MessageCallback)(int32_t handle, int32_t kind, void* user);
typedef void (*KV_DrawCallback)(int32_t reserved, KV_HDC dc, void* user);
typedef void (*KV_FECDrawCallback)(void* user, int32_t reserved1, int32_t reserved2, KV_HDC dc,
                                   int32_t width, int32_t height);
typedef void (*KV_DisplayCallback)(int32_t handle, const KV_Frame* frame, void* user);

/* 1 */ KV_EXPORT int32_t KV_InitLib(const char* moduleFolder);
/* 2 */ KV_EXPORT int32_t KV_FiniLib(void);
/* 3: live URL or recording with times ("" for live), on window; returns a play handle or -1.
 *    protocolType: 0 TCP, 1 UDP, 2 multicast, 3 HTTP tunnel, 4 automatic (engines document theirs). */
KV_EXPORT int32_t KV_Play(const char* url, const char* auth, int32_t protocolType, KV_HWND window,
                          const char* startTime, const char* stopTime, int32_t fisheyeSource);
/* 4 */ KV_EXPORT int32_t KV_Stop(int32_t handle);
/* 5 */ KV_EXPORT int32_t KV_ResetPlayWnd(int32_t handle, KV_HWND window);
/* 6 */ KV_EXPORT int32_t KV_Pause(int32_t handle);
/* 7: a dewarped view of a fisheye source on window; viewMode 256, 512 or 768. Returns a view handle. */
KV_EXPORT int32_t KV_FEC_Play(int32_t sourceHandle, KV_HWND window, KV_FECParam* param,
                              int32_t mountType, int32_t viewMode);
/* 8 */ KV_EXPORT int32_t KV_FEC_UpDateParam(int32_t sourceHandle, int32_t viewHandle, KV_FECParam* param);
/* 9 */ KV_EXPORT int32_t KV_FEC_GetParam(int32_t sourceHandle, int32_t viewHandle, KV_FECParam* param);
/* 10: one scan step; x and y carry the start centre in and the next centre out. */
KV_EXPORT int32_t KV_FEC_TestScan(int32_t sourceHandle, int32_t viewHandle, const float* step, float* x,
                                  float* y, int32_t placeType);
/* 11: maps a drag from start to end (unit coordinates) around centre to the new view centre. */
KV_EXPORT int32_t KV_FEC_PTZ2Window(int32_t sourceHandle, int32_t viewHandle, const float* centre,
                                    const float* start, const float* end, float* newX, float* newY);
/* 12 */ KV_EXPORT int32_t KV_Resume(int32_t handle);
/* 13 */ KV_EXPORT int32_t KV_Fast(int32_t handle);
/* 14 */ KV_EXPORT int32_t KV_Slow(int32_t handle);
/* 15 */ KV_EXPORT int32_t KV_FrameForward(int32_t handle);
/* 16 */ KV_EXPORT int32_t KV_ChangeRange(int32_t handle, const char* startTime, const char* stopTime);
/* 17 */ KV_EXPORT int32_t KV_RefreshPlay(int32_t handle);
/* 18: records the stream to fileName; mode is 2 (the container of the engine's choice, .mp4). */
KV_EXPORT int32_t KV_StartSave(int32_t handle, const char* fileName, int32_t mode);
/* 19 */ KV_EXPORT int32_t KV_SwitchFile(int32_t handle, const char* nextFileName);
/* 20 */ KV_EXPORT int32_t KV_StopSave(int32_t handle);
/* 21 */ KV_EXPORT int32_t KV_JPEGCapture(int32_t handle, const char* fileName);
/* 22 */ KV_EXPORT int32_t KV_OpenSound(int32_t handle);
/* 23 */ KV_EXPORT int32_t KV_CloseSound(void);
/* 24: volume 0..65535 in the low 16 bits. */
KV_EXPORT int32_t KV_GetVolume(int32_t handle);
/* 25 */ KV_EXPORT int32_t KV_SetVolume(int32_t handle, int32_t volume);
/* 26 */ KV_EXPORT int32_t KV_FECRigisterDrawFun(int32_t sourceHandle, int32_t viewHandle,
                                                 KV_FECDrawCallback callback, void* user);
/* 27 */ KV_EXPORT int32_t KV_RigisterDrawFun(int32_t handle, KV_DrawCallback callback, void* user);
/* 28 */ KV_EXPORT int32_t KV_EnableIVS(int32_t handle, int32_t enable);
/* 29: 1, 3, 6 or 15 buffers, for every stream opened afterwards. */
KV_EXPORT int32_t KV_SetDisplayBuf(int32_t count);
/* 30: seconds played since the start of the stream. */
KV_EXPORT int32_t KV_GetPlayedTime(int32_t handle);
/* 31: the shown picture's time as year, month, day, hour, minute, second (local time). */
KV_EXPORT int32_t KV_GetOSDTime(int32_t handle, int32_t* dateTime);
/* 32: bytes written to the current record file. */
KV_EXPORT uint32_t KV_GetRecordFileSize(int32_t handle);
/* 33: returns a download handle or -1. */
KV_EXPORT int32_t KV_StartDownload(const char* url, const char* auth, const char* fileName, const char* info);
/* 34 */ KV_EXPORT int32_t KV_StopDownload(int32_t downloadHandle);
/* 35: status KV_STATUS_*, progress 0..100. */
KV_EXPORT int32_t KV_GetDownloadStatus(int32_t downloadHandle, int32_t* status, int32_t* progress);
/* 36 */ KV_EXPORT int32_t KV_SetMessageHandler(KV_MessageCallback callback, void* user);
/* 37: returns an upgrade handle or -1. */
KV_EXPORT int32_t KV_StartUpgrade(const char* upgradeURL, const char* statusURL, const char* auth,
                                  const char* firmwareFile);
/* 38 */ KV_EXPORT int32_t KV_StopUpgrade(int32_t upgradeHandle);
/* 39 */ KV_EXPORT int32_t KV_UpgradeStatus(int32_t upgradeHandle, int32_t* status, int32_t* progress);
/* 40 */ KV_EXPORT int32_t KV_GetLastError(void);
/* 41: fileType 0 text, 1 spreadsheet. */
KV_EXPORT int32_t KV_ExportDeviceLog(const char* request, const char* fileName, int32_t fileType);
/* 42 */ KV_EXPORT int32_t KV_ExportDeviceConfig(const char* url, const char* auth, const char* fileName);
/* 43 */ KV_EXPORT int32_t KV_ImportDeviceConfig(const char* url, const char* auth, const char* fileName);
/* 44: returns a talk handle or -1. The GStreamer engine reads param1 as the audio encoding,
 * param2 as the source ("tone" for a test tone, "silence", anything else the machine's default
 * capture device, falling back to the tone when there is none) and param3 as the protocol type. */
KV_EXPORT int32_t KV_StartVoiceTalk(const char* url, const char* auth, const char* param1,
                                    const char* param2, int32_t param3);
/* 45 */ KV_EXPORT int32_t KV_StopVoiceTalk(int32_t talkHandle);
/* 46: five values from the page; the GStreamer engine reads (URL, authorisation, local file, content type, 0 PUT / 1 POST). */
/* 46 */ KV_EXPORT int32_t KV_Upload(const char* text1, const char* text2, const char* text3,
                                     const char* text4, int32_t value);
/* 47 */ KV_EXPORT int32_t KV_Download(const char* text1, const char* text2, const char* text3,
                                       const char* text4, int32_t value);
/* 48 */ KV_EXPORT int32_t KV_SetDisplayCallBack(int32_t handle, KV_DisplayCallback callback, void* user);
/* 49: region {left, top, right, bottom} in picture pixels, or null for the whole picture. */
KV_EXPORT int32_t KV_SetDisplayRegion(int32_t handle, int32_t regionIndex, const int32_t* region,
                                      KV_HWND window, int32_t enable);
/* 50 */ KV_EXPORT int32_t KV_GetPictureSize(int32_t handle, int32_t* width, int32_t* height);
/* 51: like KV_Play, backwards from the stop time. */
KV_EXPORT int32_t KV_ReversePlay(const char* url, const char* auth, int32_t protocolType, KV_HWND window,
                                 const char* startTime, const char* stopTime);
/* 52: writes the enciphered (flag 0) or deciphered (flag 1) text into output (1024 bytes). */
KV_EXPORT int32_t KV_Encrypt(int32_t mode, const char* source, char* output, int32_t* outputLength,
                             int32_t reserved, int32_t flag);
/* 53: writes a text describing the machine's network interfaces into output (1024 bytes). */
KV_EXPORT int32_t KV_GetNetworkInfo(char* output);
/* 54: writes the description of the last camera import failure into output (1024 bytes). */
KV_EXPORT int32_t KV_GetIpcImportErrorInfo(char* output);

/* Optional, not one of the 54: a text command for tests and demos (fault injection, simulated
 * events, queries). Commands return 0 when understood and -1 when not; queries (for example the
 * GStreamer engine's "frames-displayed <handle>") return their value. Each engine lists its
 * commands in its documentation. */
KV_EXPORT int32_t KV_Command(const char* command);

#ifdef __cplusplus
}
#endif

#endif
