/*
 * Loads the media engine's shared library at run time and forwards CKovelLib's calls to it through
 * a table of function addresses. One macro list yields both the slot numbers and the export names,
 * and InitLib fills the table from them. A wrapper fetches its slot with the type declared in the
 * engine's header and passes it to callEngine, which records failures as the plugin's last error,
 * or to readEngine, which hands values on untested. Library, table and use count are shared by the
 * process: calls reach the engine only between a successful InitLib and the FiniLib that brings
 * the count back to 0.
 */
#include "engine/kovel_lib.h"

#include "config/last_error.h"
#include "platform/dynamic_library.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <string>

namespace {

// The 54 engine functions in look-up order.
#define KOVEL_FUNCTIONS(X)                                                                          \
    X(InitLib) X(FiniLib) X(Play) X(Stop) X(ResetPlayWnd) X(Pause) X(FEC_Play) X(FEC_UpDateParam)   \
    X(FEC_GetParam) X(FEC_TestScan) X(FEC_PTZ2Window) X(Resume) X(Fast) X(Slow) X(FrameForward)     \
    X(ChangeRange) X(RefreshPlay) X(StartSave) X(SwitchFile) X(StopSave) X(JPEGCapture)             \
    X(OpenSound) X(CloseSound) X(GetVolume) X(SetVolume) X(FECRigisterDrawFun) X(RigisterDrawFun)   \
    X(EnableIVS) X(SetDisplayBuf) X(GetPlayedTime) X(GetOSDTime) X(GetRecordFileSize)               \
    X(StartDownload) X(StopDownload) X(GetDownloadStatus) X(SetMessageHandler) X(StartUpgrade)      \
    X(StopUpgrade) X(UpgradeStatus) X(GetLastError) X(ExportDeviceLog) X(ExportDeviceConfig)        \
    X(ImportDeviceConfig) X(StartVoiceTalk) X(StopVoiceTalk) X(Upload) X(Download)                  \
    X(SetDisplayCallBack) X(SetDisplayRegion) X(GetPictureSize) X(ReversePlay) X(Encrypt)           \
    X(GetNetworkInfo) X(GetIpcImportErrorInfo)

// Expands the list into consecutive indices: slotInitLib is 0, slotFiniLib 1, slotPlay 2.
// slotCount comes after the last entry and so equals the number of functions.
enum Slot : std::size_t {
#define KOVEL_SLOT(name) slot##name,
    KOVEL_FUNCTIONS(KOVEL_SLOT)
#undef KOVEL_SLOT
    slotCount
};
// Stops the build when an entry is added to or dropped from the list without this count being
// changed too.
static_assert(slotCount == 54, "the engine has 54 functions");

// Built from the same list as Slot, so index and name cannot drift apart: entry slotPlay (2) is
// "KV_Play".
constexpr std::array<const char*, slotCount> exportNames = {
#define KOVEL_NAME(name) "KV_" #name,
    KOVEL_FUNCTIONS(KOVEL_NAME)
#undef KOVEL_NAME
};

// Process-wide binding state, shared by every CKovelLib. InitLib and FiniLib run on the
// user-interface thread; the table entries are atomic so that a stray call from another thread
// reads a whole address.
// Made on first use, so that a module start running in another library's load hook finds it built.
plat::DynamicLibrary& engineLibrary() {
    static plat::DynamicLibrary library;
    return library;
}
// A null entry means that no engine is loaded or that the loaded one lacks this export; the
// wrappers treat both cases alike.
std::array<std::atomic<void*>, slotCount> functionTable{};
// Kept outside the table because the table holds exactly the 54 listed functions, and because a
// missing KV_Command is not reported at load time.
std::atomic<void*> commandFunction{nullptr};  // KV_Command, optional
// Successful InitLib calls not yet matched by a FiniLib. It is a plain integer, unlike the table
// entries, and so depends on InitLib and FiniLib staying on one thread.
std::uint32_t initCount = 0;

// The acquire load pairs with the release stores in InitLib and unload. S picks the entry and Fn
// gives the untyped address its signature back, so the two must belong to the same function.
template <Slot S, typename Fn>
Fn* lookUp() {
    return reinterpret_cast<Fn*>(functionTable[S].load(std::memory_order_acquire));
}
// Derives slot and signature from one name, which keeps them matched. decltype only reads the
// declaration in kovel_api.h, so naming KV_Play here does not make the module link against the
// engine.
#define KOVEL_FN(name) lookUp<slot##name, decltype(KV_##name)>()

// Clears the addresses before the library is closed, so that later look-ups find null and not an
// address inside an unmapped library.
void unload() {
    for (auto& entry : functionTable) entry.store(nullptr, std::memory_order_release);
    commandFunction.store(nullptr, std::memory_order_release);
    engineLibrary().close();
}

// Must run while the table is still filled: after unload the look-up gives null and the engine's
// own code can no longer be read.
std::int32_t engineError() {
    auto* fn = KOVEL_FN(GetLastError);
    return fn != nullptr ? fn() : PLUGIN_ERROR_NO_ENGINE;
}

// How a wrapper tells a failing result: a start or text call gives a negative value, the others
// anything but 0.
enum class FailTest { Negative, NonZero };

// A result of 3 shows the difference: from Play it is a handle and passes the Negative test, from
// Pause it is a failure under NonZero. Handle 0 is valid for a start call, and -1 fails both
// tests.
bool failed(FailTest test, std::int32_t result) {
    return test == FailTest::Negative ? result < 0 : result != 0;
}

// The uniform wrapper: 600 for an absent export, the engine's code after a failing call.
template <FailTest Test, typename Fn, typename... Args>
std::int32_t callEngine(Fn* fn, Args... args) {
    // The returned -1 counts as a failure under both tests, so callers need no separate check for
    // a missing engine.
    if (fn == nullptr) {
        SetPluginLastError(PLUGIN_ERROR_NO_ENGINE);
        return -1;
    }
    const std::int32_t result = fn(args...);
    // Only a failure writes the last error. After a success it keeps its earlier value, so it has
    // meaning only once a result has been found failing.
    if (failed(Test, result)) SetPluginLastError(engineError());
    return result;
}

// The reads without a failure test: 0 and 600 when absent, else the engine's value unchanged.
template <typename Fn, typename... Args>
auto readEngine(Fn* fn, Args... args) -> decltype(fn(args...)) {
    // The return type follows the engine function, so GetRecordFileSize stays unsigned and a size
    // of 3000000000 bytes does not turn negative.
    if (fn == nullptr) {
        SetPluginLastError(PLUGIN_ERROR_NO_ENGINE);
        // 0 can also be a real reading, such as a muted volume; the last error set above is what
        // marks the absent export.
        return 0;
    }
    return fn(args...);
}

constexpr std::int32_t statusPreset = KV_STATUS_UNKNOWN;

// Gives the outputs defined values before the engine is asked. If the engine writes nothing, the
// caller sees status 1 and progress 0, which does not read as a running transfer. Either pointer
// may be null and is then skipped.
void presetStatus(std::int32_t* status, std::int32_t* progress) {
    if (status != nullptr) *status = statusPreset;
    if (progress != nullptr) *progress = 0;
}

}  // namespace

std::int32_t CKovelLib::InitLib(const char* folder) {
    // With the engine already loaded only the count rises; the folder of this call is ignored, and
    // the library opened first stays in use.
    if (initCount > 0) {
        ++initCount;
        return 0;
    }
    // A std::string must not be built from a null pointer, so empty text takes its place here.
    const std::string path = std::string(folder != nullptr ? folder : "") + "/" + kKovelLibraryName;
    // Nothing has been stored in the table at this point, so this exit needs no unload.
    if (!engineLibrary().open(path)) {
        std::printf("LoadLibrary error: %s\n", engineLibrary().error().c_str());
        std::fflush(stdout);
        SetPluginLastError(PLUGIN_ERROR_NO_ENGINE);
        return -1;
    }
    // A missing export is printed but does not end the load. Its slot stays null and only the
    // wrapper for that function fails later; KV_InitLib is the one export required below.
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
        void* address = engineLibrary().symbol(exportNames[slot]);
        if (address == nullptr)
            std::printf("GetProcAddress error: %s, %s\n", engineLibrary().error().c_str(), exportNames[slot]);
        functionTable[slot].store(address, std::memory_order_release);
    }
    std::fflush(stdout);
    commandFunction.store(engineLibrary().symbol("KV_Command"), std::memory_order_release);

    auto* init = KOVEL_FN(InitLib);
    if (init == nullptr) {
        SetPluginLastError(PLUGIN_ERROR_NO_ENGINE);
        unload();
        return -1;
    }
    // The engine's own start-up runs only after the whole table is filled, so its error code can
    // be fetched if it fails.
    if (init(folder) != 0) {
        // Read the code before unload; the other order would replace the engine's reason with the
        // general "no engine" error.
        SetPluginLastError(engineError());
        unload();
        return -1;
    }
    // Counted only after full success. A failed attempt leaves 0, so the next InitLib starts again
    // from opening the library.
    ++initCount;
    return 0;
}

// Undoes one InitLib. After two InitLib calls the first FiniLib takes the count from 2 to 1 and
// leaves the engine running; the second reaches 0 and unloads it. A call without a matching
// InitLib returns -1 and leaves the last error alone.
std::int32_t CKovelLib::FiniLib() {
    if (initCount == 0) return -1;
    if (--initCount > 0) return 0;
    // KV_FiniLib is code inside the library, so it has to run before unload closes it. Its result
    // is ignored: the library is unloaded either way.
    if (auto* fini = KOVEL_FN(FiniLib)) fini();
    unload();
    return 0;
}

// Asks the engine directly and does not read or change the plugin's last error.
std::int32_t CKovelLib::GetLastError() { return engineError(); }

// True means that KV_InitLib succeeded, not that every export was found.
bool CKovelLib::IsLoaded() const { return initCount > 0; }

// Uses the Negative test because queries return their value: 25 displayed frames is an answer, not
// an error. An unknown command and an absent KV_Command both give -1; the last error tells them
// apart.
std::int32_t CKovelLib::Command(const char* command) {
    auto* fn = reinterpret_cast<decltype(KV_Command)*>(commandFunction.load(std::memory_order_acquire));
    return callEngine<FailTest::Negative>(fn, command);
}

// Starts and texts: a negative result is a failure.
std::int32_t CKovelLib::Play(const char* url, const char* auth, std::int32_t protocolType, KV_HWND window,
                             const char* startTime, const char* stopTime, std::int32_t fisheyeSource) {
    // The address is looked up anew on each call, so nothing stale is kept across a FiniLib and a
    // later InitLib.
    return callEngine<FailTest::Negative>(KOVEL_FN(Play), url, auth, protocolType, window, startTime,
                                          stopTime, fisheyeSource);
}

std::int32_t CKovelLib::FEC_Play(std::int32_t sourceHandle, KV_HWND window, KV_FECParam* param,
                                 std::int32_t mountType, std::int32_t viewMode) {
    return callEngine<FailTest::Negative>(KOVEL_FN(FEC_Play), sourceHandle, window, param, mountType,
                                          viewMode);
}

// Returns the handle that GetDownloadStatus and StopDownload take; a negative value means no
// download was started.
std::int32_t CKovelLib::StartDownload(const char* url, const char* auth, const char* fileName,
                                      const char* info) {
    return callEngine<FailTest::Negative>(KOVEL_FN(StartDownload), url, auth, fileName, info);
}

std::int32_t CKovelLib::StartUpgrade(const char* upgradeURL, const char* statusURL, const char* auth,
                                     const char* firmwareFile) {
    return callEngine<FailTest::Negative>(KOVEL_FN(StartUpgrade), upgradeURL, statusURL, auth, firmwareFile);
}

std::int32_t CKovelLib::StartVoiceTalk(const char* url, const char* auth, const char* param1,
                                       const char* param2, std::int32_t param3) {
    return callEngine<FailTest::Negative>(KOVEL_FN(StartVoiceTalk), url, auth, param1, param2, param3);
}

std::int32_t CKovelLib::ReversePlay(const char* url, const char* auth, std::int32_t protocolType,
                                    KV_HWND window, const char* startTime, const char* stopTime) {
    return callEngine<FailTest::Negative>(KOVEL_FN(ReversePlay), url, auth, protocolType, window, startTime,
                                          stopTime);
}

// No buffer size is passed on, so output must have the 1024 bytes that the engine's interface
// names.
std::int32_t CKovelLib::Encrypt(std::int32_t mode, const char* source, char* output,
                                std::int32_t* outputLength, std::int32_t reserved, std::int32_t flag) {
    return callEngine<FailTest::Negative>(KOVEL_FN(Encrypt), mode, source, output, outputLength, reserved,
                                          flag);
}

// When the export is absent nothing is written to output, so check the result before reading the
// text.
std::int32_t CKovelLib::GetNetworkInfo(char* output) {
    return callEngine<FailTest::Negative>(KOVEL_FN(GetNetworkInfo), output);
}

std::int32_t CKovelLib::GetIpcImportErrorInfo(char* output) {
    return callEngine<FailTest::Negative>(KOVEL_FN(GetIpcImportErrorInfo), output);
}

// The reads without a failure test.
std::int32_t CKovelLib::GetVolume(std::int32_t handle) { return readEngine(KOVEL_FN(GetVolume), handle); }

std::int32_t CKovelLib::GetPlayedTime(std::int32_t handle) {
    return readEngine(KOVEL_FN(GetPlayedTime), handle);
}

// There is no failure value: 0 may mean an empty file, or an absent export if the last error was
// set.
std::uint32_t CKovelLib::GetRecordFileSize(std::int32_t handle) {
    return readEngine(KOVEL_FN(GetRecordFileSize), handle);
}

// Everything else: any result but 0 is a failure.
std::int32_t CKovelLib::Stop(std::int32_t handle) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(Stop), handle);
}

std::int32_t CKovelLib::ResetPlayWnd(std::int32_t handle, KV_HWND window) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(ResetPlayWnd), handle, window);
}

std::int32_t CKovelLib::Pause(std::int32_t handle) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(Pause), handle);
}

std::int32_t CKovelLib::FEC_UpDateParam(std::int32_t sourceHandle, std::int32_t viewHandle,
                                        KV_FECParam* param) {
    // The only wrapper that folds failures into one value: an engine result of 5 comes back as -1
    // here, while FEC_GetParam would return 5. The engine's code is still stored as the last
    // error.
    return callEngine<FailTest::NonZero>(KOVEL_FN(FEC_UpDateParam), sourceHandle, viewHandle, param) != 0
               ? -1
               : 0;
}

std::int32_t CKovelLib::FEC_GetParam(std::int32_t sourceHandle, std::int32_t viewHandle, KV_FECParam* param) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(FEC_GetParam), sourceHandle, viewHandle, param);
}

// x and y are read and written by the engine through the caller's pointers, so the values left by
// one step can be fed to the next.
std::int32_t CKovelLib::FEC_TestScan(std::int32_t sourceHandle, std::int32_t viewHandle, const float* step,
                                     float* x, float* y, std::int32_t placeType) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(FEC_TestScan), sourceHandle, viewHandle, step, x, y,
                                         placeType);
}

std::int32_t CKovelLib::FEC_PTZ2Window(std::int32_t sourceHandle, std::int32_t viewHandle, const float* centre,
                                       const float* start, const float* end, float* newX, float* newY) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(FEC_PTZ2Window), sourceHandle, viewHandle, centre, start,
                                         end, newX, newY);
}

std::int32_t CKovelLib::Resume(std::int32_t handle) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(Resume), handle);
}

std::int32_t CKovelLib::Fast(std::int32_t handle) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(Fast), handle);
}

std::int32_t CKovelLib::Slow(std::int32_t handle) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(Slow), handle);
}

std::int32_t CKovelLib::FrameForward(std::int32_t handle) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(FrameForward), handle);
}

std::int32_t CKovelLib::ChangeRange(std::int32_t handle, const char* startTime, const char* stopTime) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(ChangeRange), handle, startTime, stopTime);
}

std::int32_t CKovelLib::RefreshPlay(std::int32_t handle) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(RefreshPlay), handle);
}

std::int32_t CKovelLib::StartSave(std::int32_t handle, const char* fileName, std::int32_t mode) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(StartSave), handle, fileName, mode);
}

std::int32_t CKovelLib::SwitchFile(std::int32_t handle, const char* nextFileName) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(SwitchFile), handle, nextFileName);
}

std::int32_t CKovelLib::StopSave(std::int32_t handle) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(StopSave), handle);
}

std::int32_t CKovelLib::JPEGCapture(std::int32_t handle, const char* fileName) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(JPEGCapture), handle, fileName);
}

std::int32_t CKovelLib::OpenSound(std::int32_t handle) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(OpenSound), handle);
}

std::int32_t CKovelLib::CloseSound() { return callEngine<FailTest::NonZero>(KOVEL_FN(CloseSound)); }

std::int32_t CKovelLib::SetVolume(std::int32_t handle, std::int32_t volume) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(SetVolume), handle, volume);
}

std::int32_t CKovelLib::FECRigisterDrawFun(std::int32_t sourceHandle, std::int32_t viewHandle,
                                           KV_FECDrawCallback callback, void* user) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(FECRigisterDrawFun), sourceHandle, viewHandle, callback, user);
}

std::int32_t CKovelLib::RigisterDrawFun(std::int32_t handle, KV_DrawCallback callback, void* user) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(RigisterDrawFun), handle, callback, user);
}

std::int32_t CKovelLib::EnableIVS(std::int32_t handle, std::int32_t enable) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(EnableIVS), handle, enable);
}

std::int32_t CKovelLib::SetDisplayBuf(std::int32_t count) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(SetDisplayBuf), count);
}

// dateTime must have room for six integers, year to second; the wrapper neither checks nor clears
// them.
std::int32_t CKovelLib::GetOSDTime(std::int32_t handle, std::int32_t* dateTime) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(GetOSDTime), handle, dateTime);
}

std::int32_t CKovelLib::StopDownload(std::int32_t downloadHandle) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(StopDownload), downloadHandle);
}

std::int32_t CKovelLib::GetDownloadStatus(std::int32_t downloadHandle, std::int32_t* status,
                                          std::int32_t* progress) {
    // Comes before the look-up, so the outputs are set even when the export is absent and the
    // engine is never asked.
    presetStatus(status, progress);
    return callEngine<FailTest::NonZero>(KOVEL_FN(GetDownloadStatus), downloadHandle, status, progress);
}

// The engine calls back on its own thread with user as given here, so the object behind it must
// outlive the registration.
std::int32_t CKovelLib::SetMessageHandler(KV_MessageCallback callback, void* user) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(SetMessageHandler), callback, user);
}

std::int32_t CKovelLib::StopUpgrade(std::int32_t upgradeHandle) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(StopUpgrade), upgradeHandle);
}

// The result and the status answer different questions: result 0 with status 2 means that the
// query worked and the upgrade itself failed.
std::int32_t CKovelLib::UpgradeStatus(std::int32_t upgradeHandle, std::int32_t* status, std::int32_t* progress) {
    presetStatus(status, progress);
    return callEngine<FailTest::NonZero>(KOVEL_FN(UpgradeStatus), upgradeHandle, status, progress);
}

// May wait on the device for the length of the transfer. The text pointers are handed straight
// through, so the caller keeps them valid until the call returns.
std::int32_t CKovelLib::ExportDeviceLog(const char* request, const char* fileName, std::int32_t fileType) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(ExportDeviceLog), request, fileName, fileType);
}

std::int32_t CKovelLib::ExportDeviceConfig(const char* url, const char* auth, const char* fileName) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(ExportDeviceConfig), url, auth, fileName);
}

std::int32_t CKovelLib::ImportDeviceConfig(const char* url, const char* auth, const char* fileName) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(ImportDeviceConfig), url, auth, fileName);
}

std::int32_t CKovelLib::StopVoiceTalk(std::int32_t talkHandle) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(StopVoiceTalk), talkHandle);
}

std::int32_t CKovelLib::Upload(const char* text1, const char* text2, const char* text3, const char* text4,
                               std::int32_t value) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(Upload), text1, text2, text3, text4, value);
}

std::int32_t CKovelLib::Download(const char* text1, const char* text2, const char* text3, const char* text4,
                                 std::int32_t value) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(Download), text1, text2, text3, text4, value);
}

std::int32_t CKovelLib::SetDisplayCallBack(std::int32_t handle, KV_DisplayCallback callback, void* user) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(SetDisplayCallBack), handle, callback, user);
}

// region is passed on unchecked; null is a valid value and selects the whole picture.
std::int32_t CKovelLib::SetDisplayRegion(std::int32_t handle, std::int32_t regionIndex,
                                         const std::int32_t* region, KV_HWND window, std::int32_t enable) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(SetDisplayRegion), handle, regionIndex, region, window, enable);
}

// Unlike the two status queries this one presets nothing: with the export absent, width and height
// keep what the caller put there.
std::int32_t CKovelLib::GetPictureSize(std::int32_t handle, std::int32_t* width, std::int32_t* height) {
    return callEngine<FailTest::NonZero>(KOVEL_FN(GetPictureSize), handle, width, height);
}
