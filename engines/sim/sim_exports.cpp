// The exports of the simulated libkovel.so. Each counts the call, waits out a hold set for it, takes an injected failure when
// one is due, refuses calls before KV_InitLib, and turns every failure into -1 (or the neutral
// value of a read) with the engine's last error. No exception leaves an export.
#include "engine/kovel_api.h"
#include "sim_engine.h"
#include "sim_text.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace {

using sim::Engine;
using sim::JobKind;

// Only KV_InitLib and KV_FiniLib pass No. KV_GetLastError and KV_Command do without the check in
// another way: they don't go through guarded() at all.
enum class NeedsInit { Yes, No };

// Shared path of the exports that give an int32_t. The steps run in a fixed order: injected
// failure, hold, initialisation check, body. An earlier step that refuses keeps the body from
// running, so a refused call has no effect on streams or jobs. The name is the key by which faults
// are counted and looked up, so it has to match the export's own name.
template <typename Body>
std::int32_t guarded(const char* name, Body&& body, NeedsInit needsInit = NeedsInit::Yes) {
    Engine& engine = Engine::instance();
    try {
        // onCall() runs for each call, also for one that is refused further down, so calls made
        // before KV_InitLib are counted too. An injected failure returns at once, without waiting
        // out a hold.
        if (auto injected = engine.faults().onCall(name)) {
            engine.setLastError(injected->code);
            // The injected result goes back as it is, so a fault can give a value other than the
            // usual -1, while the code goes to the last error separately.
            return injected->result;
        }
        // Counted first, so that a test sees the call while it is held.
        if (const std::int64_t hold = engine.faults().holdOf(name); hold > 0) {
            // Sleeps on the caller's thread, with no lock taken here, so other exports can run
            // meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(hold));
        }
        // Checked after the hold, so a call that was held while another thread ran KV_FiniLib is
        // refused here instead of reaching its body.
        if (needsInit == NeedsInit::Yes && !engine.initialised()) return engine.fail(KV_ERR_NOT_INITIALISED);
        // The body's value is returned unchanged, be it a handle, 0 or -1. Success doesn't reset
        // the last error: after one failed call and one good one, KV_GetLastError still gives the
        // code of the failed one.
        return body(engine);
    } catch (...) {
        // The callers use a C interface, so whatever is thrown, bad_alloc included, has to end
        // here as a code.
        return engine.fail(KV_ERR_INTERNAL);
    }
}

// The reads that the control takes unchecked give 0 rather than -1 on failure.
template <typename Body>
auto guardedRead(const char* name, Body&& body) -> decltype(body(Engine::instance())) {
    using Result = decltype(body(Engine::instance()));
    Engine& engine = Engine::instance();
    try {
        if (auto injected = engine.faults().onCall(name)) {
            engine.setLastError(injected->code);
            // Converted to the type of the read and not replaced by 0: an injected -1 stays -1 for
            // KV_GetVolume, but becomes 4294967295 for the unsigned KV_GetRecordFileSize.
            return Result(injected->result);
        }
        if (!engine.initialised()) {
            engine.setLastError(KV_ERR_NOT_INITIALISED);
            // A 0 can also be a genuine reading, so the value alone doesn't tell a caller that the
            // read failed; the code is in the last error.
            return 0;
        }
        return body(engine);
    } catch (...) {
        engine.setLastError(KV_ERR_INTERNAL);
        return 0;
    }
}

// Runs an operation of a stream that gives a KV_ERR_* code.
template <typename Operation>
std::int32_t onStream(Engine& engine, std::int32_t handle, Operation&& operation) {
    // The shared pointer keeps the stream alive until the operation returns, even if another
    // thread takes it out of the engine's table in between.
    auto stream = engine.stream(handle);
    // No code is set here: the reason for the -1 has to come from the lookup in stream().
    if (!stream) return -1;
    // Turns the operation's code into the export's value: 0 stays 0, and any other code becomes
    // the last error with -1 returned. Operations therefore return the code itself and must not
    // call fail() first, or the -1 would be stored as the code.
    return engine.result(operation(*stream));
}

}  // namespace

extern "C" {

KV_EXPORT int32_t KV_InitLib(const char* moduleFolder) {
    // Has to run without the check: the engine starts out uninitialised, so the first call would
    // otherwise be refused.
    return guarded("KV_InitLib", [&](Engine& e) { return e.initLib(moduleFolder); }, NeedsInit::No);
}

KV_EXPORT int32_t KV_FiniLib(void) {
    // Reaches finiLib() even when the engine isn't initialised, so the result of a surplus call is
    // decided there.
    return guarded("KV_FiniLib", [&](Engine& e) { return e.finiLib(); }, NeedsInit::No);
}

KV_EXPORT int32_t KV_Play(const char* url, const char* auth, int32_t protocolType, KV_HWND window,
                          const char* startTime, const char* stopTime, int32_t fisheyeSource) {
    return guarded("KV_Play", [&](Engine& e) {
        // The final false selects forward play; KV_ReversePlay shares the same play() with true.
        return e.play(url, auth, protocolType, window, startTime, stopTime, fisheyeSource, false);
    });
}

KV_EXPORT int32_t KV_Stop(int32_t handle) {
    // Goes to the engine and not through onStream(), because a stop may come from an engine
    // thread, such as inside a callback. A render thread can't join itself, so the worker joins it
    // in that case.
    return guarded("KV_Stop", [&](Engine& e) { return e.stop(handle); });
}

KV_EXPORT int32_t KV_ResetPlayWnd(int32_t handle, KV_HWND window) {
    return guarded("KV_ResetPlayWnd",
                   [&](Engine& e) { return onStream(e, handle, [&](sim::Stream& s) { return s.setWindow(window); }); });
}

KV_EXPORT int32_t KV_Pause(int32_t handle) {
    return guarded("KV_Pause", [&](Engine& e) { return onStream(e, handle, [](sim::Stream& s) { return s.pause(); }); });
}

KV_EXPORT int32_t KV_FEC_Play(int32_t sourceHandle, KV_HWND window, KV_FECParam* param, int32_t mountType,
                              int32_t viewMode) {
    return guarded("KV_FEC_Play",
                   [&](Engine& e) { return e.fisheyePlay(sourceHandle, window, param, mountType, viewMode); });
}

KV_EXPORT int32_t KV_FEC_UpDateParam(int32_t sourceHandle, int32_t viewHandle, KV_FECParam* param) {
    return guarded("KV_FEC_UpDateParam", [&](Engine& e) {
        // Tested before the lookup, as the parameter is dereferenced below. A null together with a
        // wrong handle therefore reports the bad argument.
        if (param == nullptr) return e.fail(KV_ERR_BAD_ARGUMENT);
        auto view = e.view(sourceHandle, viewHandle);
        // view() has already set the last error when the two handles don't match, so the plain -1
        // keeps that code.
        return view ? e.result(view->updateViewParam(*param)) : -1;
    });
}

KV_EXPORT int32_t KV_FEC_GetParam(int32_t sourceHandle, int32_t viewHandle, KV_FECParam* param) {
    return guarded("KV_FEC_GetParam", [&](Engine& e) {
        if (param == nullptr) return e.fail(KV_ERR_BAD_ARGUMENT);
        auto view = e.view(sourceHandle, viewHandle);
        return view ? e.result(view->viewParam(param)) : -1;
    });
}

KV_EXPORT int32_t KV_FEC_TestScan(int32_t sourceHandle, int32_t viewHandle, const float* step, float* x, float* y,
                                  int32_t) {
    return guarded("KV_FEC_TestScan", [&](Engine& e) {
        // Only step is read here, by value, and so needs the test; x and y go on as pointers. The
        // last parameter is unnamed and has no effect.
        if (step == nullptr) return e.fail(KV_ERR_BAD_ARGUMENT);
        auto view = e.view(sourceHandle, viewHandle);
        return view ? e.result(view->scanStep(*step, x, y)) : -1;
    });
}

KV_EXPORT int32_t KV_FEC_PTZ2Window(int32_t sourceHandle, int32_t viewHandle, const float* centre, const float* start,
                                    const float* end, float* newX, float* newY) {
    return guarded("KV_FEC_PTZ2Window", [&](Engine& e) {
        auto view = e.view(sourceHandle, viewHandle);
        // All five pointers are handed on untested, so any rule about null is up to mapDrag().
        return view ? e.result(view->mapDrag(centre, start, end, newX, newY)) : -1;
    });
}

KV_EXPORT int32_t KV_Resume(int32_t handle) {
    return guarded("KV_Resume", [&](Engine& e) { return onStream(e, handle, [](sim::Stream& s) { return s.resume(); }); });
}

KV_EXPORT int32_t KV_Fast(int32_t handle) {
    return guarded("KV_Fast", [&](Engine& e) { return onStream(e, handle, [](sim::Stream& s) { return s.fast(); }); });
}

KV_EXPORT int32_t KV_Slow(int32_t handle) {
    return guarded("KV_Slow", [&](Engine& e) { return onStream(e, handle, [](sim::Stream& s) { return s.slow(); }); });
}

KV_EXPORT int32_t KV_FrameForward(int32_t handle) {
    return guarded("KV_FrameForward",
                   [&](Engine& e) { return onStream(e, handle, [](sim::Stream& s) { return s.frameForward(); }); });
}

KV_EXPORT int32_t KV_ChangeRange(int32_t handle, const char* startTime, const char* stopTime) {
    return guarded("KV_ChangeRange", [&](Engine& e) {
        const auto start = sim::parseTimeText(startTime);
        const auto stop = sim::parseTimeText(stopTime);
        // Both times must parse, or the range stays as it was; one good time isn't applied alone.
        // Their order isn't compared here but left to changeRange().
        if (!start || !stop) return e.fail(KV_ERR_BAD_ARGUMENT);
        return onStream(e, handle, [&](sim::Stream& s) { return s.changeRange(*start, *stop); });
    });
}

KV_EXPORT int32_t KV_RefreshPlay(int32_t handle) {
    return guarded("KV_RefreshPlay",
                   [&](Engine& e) { return onStream(e, handle, [](sim::Stream& s) { return s.refresh(); }); });
}

KV_EXPORT int32_t KV_StartSave(int32_t handle, const char* fileName, int32_t) {
    return guarded("KV_StartSave", [&](Engine& e) {
        // The name is checked before the stream is looked up, so a refused name leaves the stream
        // untouched. The lambda may hold it by reference because onStream() runs it before
        // returning.
        const auto name = sim::fileNameText(fileName);
        if (!name) return e.fail(KV_ERR_BAD_ARGUMENT);
        return onStream(e, handle, [&](sim::Stream& s) { return s.startSave(*name); });
    });
}

KV_EXPORT int32_t KV_SwitchFile(int32_t handle, const char* nextFileName) {
    return guarded("KV_SwitchFile", [&](Engine& e) {
        const auto name = sim::fileNameText(nextFileName);
        if (!name) return e.fail(KV_ERR_BAD_ARGUMENT);
        return onStream(e, handle, [&](sim::Stream& s) { return s.switchFile(*name); });
    });
}

KV_EXPORT int32_t KV_StopSave(int32_t handle) {
    return guarded("KV_StopSave",
                   [&](Engine& e) { return onStream(e, handle, [](sim::Stream& s) { return s.stopSave(); }); });
}

KV_EXPORT int32_t KV_JPEGCapture(int32_t handle, const char* fileName) {
    return guarded("KV_JPEGCapture", [&](Engine& e) {
        const auto name = sim::fileNameText(fileName);
        if (!name) return e.fail(KV_ERR_BAD_ARGUMENT);
        return onStream(e, handle, [&](sim::Stream& s) { return s.capture(*name); });
    });
}

KV_EXPORT int32_t KV_OpenSound(int32_t handle) {
    return guarded("KV_OpenSound", [&](Engine& e) { return e.openSound(handle); });
}

KV_EXPORT int32_t KV_CloseSound(void) {
    // Takes no handle, so the engine itself has to know which stream has the sound; that is why
    // both sound exports go to the engine and not to a stream.
    return guarded("KV_CloseSound", [&](Engine& e) { return e.closeSound(); });
}

KV_EXPORT int32_t KV_GetVolume(int32_t handle) {
    return guardedRead("KV_GetVolume", [&](Engine& e) -> int32_t {
        auto stream = e.stream(handle);
        return stream ? stream->volume() : 0;
    });
}

KV_EXPORT int32_t KV_SetVolume(int32_t handle, int32_t volume) {
    return guarded("KV_SetVolume", [&](Engine& e) {
        // Accepts 0 to 65535, both included: 65536 and -1 are refused, not clamped, and the volume
        // stays as it was.
        if (volume < 0 || volume > 0xFFFF) return e.fail(KV_ERR_BAD_ARGUMENT);
        return onStream(e, handle, [&](sim::Stream& s) {
            s.setVolume(volume);
            // setVolume() gives no code, so the lambda supplies the 0 that onStream() reads as
            // success.
            return 0;
        });
    });
}

KV_EXPORT int32_t KV_FECRigisterDrawFun(int32_t sourceHandle, int32_t viewHandle, KV_FECDrawCallback callback,
                                        void* user) {
    return guarded("KV_FECRigisterDrawFun", [&](Engine& e) {
        // Looked up as a pair, since onStream() knows a single handle only and couldn't tell
        // whether the view belongs to this source.
        auto view = e.view(sourceHandle, viewHandle);
        if (!view) return -1;
        view->setFisheyeDrawCallback(callback, user);
        return 0;
    });
}

KV_EXPORT int32_t KV_RigisterDrawFun(int32_t handle, KV_DrawCallback callback, void* user) {
    return guarded("KV_RigisterDrawFun", [&](Engine& e) {
        return onStream(e, handle, [&](sim::Stream& s) {
            s.setDrawCallback(callback, user);
            return 0;
        });
    });
}

KV_EXPORT int32_t KV_EnableIVS(int32_t handle, int32_t enable) {
    return guarded("KV_EnableIVS", [&](Engine& e) {
        // Strictly 0 or 1: a 2 is refused and not taken as true.
        if (enable != 0 && enable != 1) return e.fail(KV_ERR_BAD_ARGUMENT);
        return onStream(e, handle, [&](sim::Stream& s) {
            s.enableIVS(enable == 1);
            return 0;
        });
    });
}

KV_EXPORT int32_t KV_SetDisplayBuf(int32_t count) {
    // One setting for the whole process, hence no handle.
    return guarded("KV_SetDisplayBuf", [&](Engine& e) { return e.setDisplayBuffers(count); });
}

KV_EXPORT int32_t KV_GetPlayedTime(int32_t handle) {
    return guardedRead("KV_GetPlayedTime", [&](Engine& e) -> int32_t {
        auto stream = e.stream(handle);
        return stream ? stream->playedSeconds() : 0;
    });
}

KV_EXPORT int32_t KV_GetOSDTime(int32_t handle, int32_t* dateTime) {
    return guarded("KV_GetOSDTime",
                   [&](Engine& e) { return onStream(e, handle, [&](sim::Stream& s) { return s.osdTime(dateTime); }); });
}

KV_EXPORT uint32_t KV_GetRecordFileSize(int32_t handle) {
    // The explicit return type makes guardedRead() work in uint32_t. A size of 3000000000 comes
    // through intact, where an int32_t would show it as -1294967296.
    return guardedRead("KV_GetRecordFileSize", [&](Engine& e) -> uint32_t {
        auto stream = e.stream(handle);
        return stream ? stream->recordFileSize() : 0;
    });
}

KV_EXPORT int32_t KV_StartDownload(const char* url, const char* auth, const char* fileName, const char* info) {
    return guarded("KV_StartDownload",
                   [&](Engine& e) { return e.startDownload(url, auth, fileName, info, JobKind::Download); });
}

KV_EXPORT int32_t KV_StopDownload(int32_t downloadHandle) {
    // Downloads, upgrades and voice talks share stopTransfer(), so the kind goes along to say what
    // sort of handle this export expects.
    return guarded("KV_StopDownload", [&](Engine& e) { return e.stopTransfer(downloadHandle, JobKind::Download); });
}

KV_EXPORT int32_t KV_GetDownloadStatus(int32_t downloadHandle, int32_t* status, int32_t* progress) {
    return guarded("KV_GetDownloadStatus",
                   [&](Engine& e) { return e.transferStatus(downloadHandle, JobKind::Download, status, progress); });
}

KV_EXPORT int32_t KV_SetMessageHandler(KV_MessageCallback callback, void* user) {
    // Waits for a delivery in progress on the worker before replacing the handler. A caller must
    // not hold a lock that its old handler needs, or the two wait for each other. A handler that
    // replaces itself doesn't block, as the mutex is recursive.
    return guarded("KV_SetMessageHandler", [&](Engine& e) { return e.setMessageHandler(callback, user); });
}

KV_EXPORT int32_t KV_StartUpgrade(const char* upgradeURL, const char* statusURL, const char* auth,
                                  const char* firmwareFile) {
    return guarded("KV_StartUpgrade",
                   [&](Engine& e) { return e.startUpgrade(upgradeURL, statusURL, auth, firmwareFile); });
}

KV_EXPORT int32_t KV_StopUpgrade(int32_t upgradeHandle) {
    return guarded("KV_StopUpgrade", [&](Engine& e) { return e.stopTransfer(upgradeHandle, JobKind::Upgrade); });
}

KV_EXPORT int32_t KV_UpgradeStatus(int32_t upgradeHandle, int32_t* status, int32_t* progress) {
    return guarded("KV_UpgradeStatus",
                   [&](Engine& e) { return e.transferStatus(upgradeHandle, JobKind::Upgrade, status, progress); });
}

// Stays outside guarded(), which could itself overwrite the code being asked for, for instance
// with KV_ERR_NOT_INITIALISED. Reading doesn't clear the code. It is shared by all threads, so a
// failure on another thread can replace it before it is read.
KV_EXPORT int32_t KV_GetLastError(void) { return Engine::instance().lastError(); }

KV_EXPORT int32_t KV_ExportDeviceLog(const char* request, const char* fileName, int32_t fileType) {
    return guarded("KV_ExportDeviceLog", [&](Engine& e) { return e.exportDeviceLog(request, fileName, fileType); });
}

KV_EXPORT int32_t KV_ExportDeviceConfig(const char* url, const char* auth, const char* fileName) {
    return guarded("KV_ExportDeviceConfig", [&](Engine& e) { return e.exportDeviceConfig(url, auth, fileName); });
}

KV_EXPORT int32_t KV_ImportDeviceConfig(const char* url, const char* auth, const char* fileName) {
    return guarded("KV_ImportDeviceConfig", [&](Engine& e) { return e.importDeviceConfig(url, auth, fileName); });
}

KV_EXPORT int32_t KV_StartVoiceTalk(const char* url, const char* auth, const char* param1, const char* param2,
                                    int32_t param3) {
    return guarded("KV_StartVoiceTalk",
                   [&](Engine& e) { return e.startVoiceTalk(url, auth, param1, param2, param3); });
}

KV_EXPORT int32_t KV_StopVoiceTalk(int32_t talkHandle) {
    return guarded("KV_StopVoiceTalk", [&](Engine& e) { return e.stopTransfer(talkHandle, JobKind::VoiceTalk); });
}

KV_EXPORT int32_t KV_Upload(const char* text1, const char* text2, const char* text3, const char* text4,
                            int32_t value) {
    return guarded("KV_Upload", [&](Engine& e) { return e.upload(text1, text2, text3, text4, value); });
}

KV_EXPORT int32_t KV_Download(const char* text1, const char* text2, const char* text3, const char* text4, int32_t) {
    // Uses a job kind of its own, whereas KV_StopDownload and KV_GetDownloadStatus ask for
    // JobKind::Download. The trailing integer is ignored.
    return guarded("KV_Download",
                   [&](Engine& e) { return e.startDownload(text1, text2, text3, text4, JobKind::BackgroundDownload); });
}

KV_EXPORT int32_t KV_SetDisplayCallBack(int32_t handle, KV_DisplayCallback callback, void* user) {
    return guarded("KV_SetDisplayCallBack", [&](Engine& e) {
        return onStream(e, handle, [&](sim::Stream& s) {
            s.setDisplayCallback(callback, user);
            return 0;
        });
    });
}

KV_EXPORT int32_t KV_SetDisplayRegion(int32_t handle, int32_t regionIndex, const int32_t* region, KV_HWND,
                                      int32_t enable) {
    return guarded("KV_SetDisplayRegion", [&](Engine& e) {
        // Index 0 is the only region taken, and enable must be 0 or 1. The window argument is
        // ignored.
        if (regionIndex != 0 || (enable != 0 && enable != 1)) return e.fail(KV_ERR_BAD_ARGUMENT);
        // A null region is how the stream is told to switch the region off, so with enable 0 the
        // caller's pointer isn't used.
        return onStream(e, handle, [&](sim::Stream& s) { return s.setDisplayRegion(enable == 1 ? region : nullptr); });
    });
}

KV_EXPORT int32_t KV_GetPictureSize(int32_t handle, int32_t* width, int32_t* height) {
    return guarded("KV_GetPictureSize", [&](Engine& e) {
        if (width == nullptr || height == nullptr) return e.fail(KV_ERR_BAD_ARGUMENT);
        return onStream(e, handle, [&](sim::Stream& s) {
            s.pictureSize(width, height);
            return 0;
        });
    });
}

KV_EXPORT int32_t KV_ReversePlay(const char* url, const char* auth, int32_t protocolType, KV_HWND window,
                                 const char* startTime, const char* stopTime) {
    // There is no fisheye parameter in this export, so play() gets 0 for it.
    return guarded("KV_ReversePlay",
                   [&](Engine& e) { return e.play(url, auth, protocolType, window, startTime, stopTime, 0, true); });
}

KV_EXPORT int32_t KV_Encrypt(int32_t mode, const char* source, char* output, int32_t* outputLength, int32_t,
                             int32_t flag) {
    // The fifth parameter is dropped; the flag passed on is the sixth.
    return guarded("KV_Encrypt", [&](Engine& e) { return e.encrypt(mode, source, output, outputLength, flag); });
}

KV_EXPORT int32_t KV_GetNetworkInfo(char* output) {
    // No buffer size is passed, so the caller must provide room for everything networkInfo()
    // writes.
    return guarded("KV_GetNetworkInfo", [&](Engine& e) { return e.networkInfo(output); });
}

KV_EXPORT int32_t KV_GetIpcImportErrorInfo(char* output) {
    return guarded("KV_GetIpcImportErrorInfo", [&](Engine& e) { return e.importErrorInfo(output); });
}

KV_EXPORT int32_t KV_Command(const char* command) {
    Engine& engine = Engine::instance();
    try {
        // Called without guarded(), so a command isn't counted, held or failed by injection, and
        // it gets through before KV_InitLib. That lets settings be changed before the library is
        // initialised.
        return engine.command(command);
    } catch (...) {
        return engine.fail(KV_ERR_INTERNAL);
    }
}

}  // extern "C"
