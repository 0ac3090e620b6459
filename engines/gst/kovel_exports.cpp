// The engine's exported functions: argument checks, the handle tables and the last error; the
// work is done by the classes they call.
#include "engine/kovel_api.h"
#include "engine_state.h"
#include "fisheye_source.h"
#include "http_transfer.h"
#include "log_export.h"
#include "machine_info.h"
#include "play_stream.h"
#include "text_cipher.h"
#include "time_text.h"
#include "trace.h"
#include "voice_talk.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <list>
#include <sstream>

using namespace kovel;

namespace {

// Nanoseconds from 1900, where NTP time starts, to 1970, where Unix time starts. The widening to
// 64 bits comes before the multiplication; the product, about 2.2e18, still fits.
constexpr std::int64_t ntpEpochOffsetNs = std::int64_t(2208988800) * 1000000000;
// The room a caller must provide for text output: up to 1023 characters and the terminator.
constexpr std::size_t outputBufferSize = 1024;

// Play and talk handles come from newHandle() and are entered with put(); downloads and upgrades
// get theirs from add().
HandleTable<PlayStream> streams;
HandleTable<DownloadJob> downloads;
HandleTable<UpgradeJob> upgrades;
HandleTable<VoiceTalk> talks;
std::mutex stoppingMutex;
// Keeps a stopped stream alive after its handle has gone, until finished() holds and reapStopped()
// drops it.
std::list<std::shared_ptr<PlayStream>> stopping;  // guarded by stoppingMutex: taken down in the background
std::mutex soundMutex;
// The one play handle whose sound is on, -1 for none.
int soundOwner = -1;  // guarded by soundMutex

// The application's frame callbacks of a play handle. The stream's renderer calls the wrappers
// below with this as user value: they mark the thread (StreamCallbackMark) and call the
// application only while the handle is not stopped, so that a KV_Stop from inside a callback also
// ends the rest of the render it came from. Kept until the stream has gone down.
struct FrameCallbacks {
    explicit FrameCallbacks(int streamHandle) : handle(streamHandle) {}
    const int handle;
    std::mutex mutex;
    bool stopped = false;                  // guarded by mutex
    KV_DrawCallback draw = nullptr;        // guarded by mutex
    void* drawUser = nullptr;              // guarded by mutex
    KV_DisplayCallback display = nullptr;  // guarded by mutex
    void* displayUser = nullptr;           // guarded by mutex
};
// Has its own table because an entry must outlast the one in streams: KV_Stop removes the stream's
// handle at once, while the renderer may hold the bare FrameCallbacks pointer until the pipeline
// has gone.
HandleTable<FrameCallbacks> frameCallbacks;

// Copies the callback and its user value as a pair under the mutex, then calls without it. The
// application may call KV_Stop or KV_RigisterDrawFun from inside, and both lock this mutex, so
// holding it would deadlock.
void drawThrough(int32_t reserved, KV_HDC dc, void* user) {
    auto* callbacks = static_cast<FrameCallbacks*>(user);
    KV_DrawCallback draw;
    void* drawUser;
    {
        std::lock_guard lock(callbacks->mutex);
        if (callbacks->stopped || !callbacks->draw) return;
        draw = callbacks->draw;
        drawUser = callbacks->drawUser;
    }
    // Ends with the scope, after the application has returned. KV_EnableIVS asks
    // streamInCallback() to see whether it is being called from such a callback.
    StreamCallbackMark mark(callbacks->handle);
    draw(reserved, dc, drawUser);
}

// Works as drawThrough does, with the display pair; the one stopped flag silences both.
void displayThrough(int32_t handle, const KV_Frame* frame, void* user) {
    auto* callbacks = static_cast<FrameCallbacks*>(user);
    KV_DisplayCallback display;
    void* displayUser;
    {
        std::lock_guard lock(callbacks->mutex);
        if (callbacks->stopped || !callbacks->display) return;
        display = callbacks->display;
        displayUser = callbacks->displayUser;
    }
    StreamCallbackMark mark(callbacks->handle);
    display(handle, frame, displayUser);
}

// From here on the application's frame callbacks of handle are not called.
void silenceCallbacks(int handle) {
    // A handle without an entry, such as one already reaped, is ignored.
    if (auto callbacks = frameCallbacks.find(handle)) {
        std::lock_guard lock(callbacks->mutex);
        callbacks->stopped = true;
    }
}

// The convention of the exports: the code goes to the last error and the caller gets -1, so a
// failure can be written as one return statement.
int fail(int code) {
    setLastError(code);
    return -1;
}

// Writes result just when it returns false, which is why callers can leave theirs uninitialised
// and read it on that path alone.
bool ready(int& result) {
    if (isInitialised()) return true;
    result = fail(KV_ERR_NOT_INITIALISED);
    return false;
}

// Streams whose pipelines have gone are forgotten, with their frame callbacks (their renderers
// are detached by then).
void reapStopped() {
    // Called when a stream is started and at the end of KV_Stop, so a finished stream can stay in
    // the list until the next of these calls.
    std::lock_guard lock(stoppingMutex);
    stopping.remove_if([](const std::shared_ptr<PlayStream>& stream) {
        if (!stream->finished()) return false;
        frameCallbacks.take(stream->handle());
        return true;
    });
}

// Null becomes an empty string, which spares the URL checks a test of their own. The lambda takes
// unsigned char because std::tolower is undefined for negative values.
std::string lowerText(const char* text) {
    std::string s = text ? text : "";
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// rfind() with position 0 tests for a prefix without searching the rest. A null URL gives false,
// so exports that call this need no null check.
bool isHTTP(const char* url) {
    std::string s = lowerText(url);
    return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

// stat() follows links, so a link to a regular file passes, while directories and pipes do not.
// Read permission is tested here so that the caller gets KV_ERR_FILE before any work starts.
bool isRegularFile(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Starts live, replay and file playback alike and returns the new handle or -1. The URL's scheme
// picks the branch; the times are checked there, before a handle or a stream exists, so a refused
// argument leaves nothing to undo.
int startStream(const char* url, const char* auth, int protocolType, KV_HWND window, const char* startTime,
                const char* stopTime, bool reverse) {
    int result;
    if (!ready(result)) return result;
    if (!url || !*url) return fail(KV_ERR_BAD_ARGUMENT);
    reapStopped();
    PlayOptions options;
    std::string text = url;
    std::string lower = lowerText(url);
    options.window = static_cast<plat::HWND>(window);
    // A value outside 0 to 4 is replaced by 0, not refused.
    options.protocolType = protocolType >= 0 && protocolType <= 4 ? protocolType : 0;
    options.displayBuffers = settings().displayBuffers.load();
    options.reverse = reverse;
    if (lower.rfind("rtsp://", 0) == 0 || lower.rfind("rtsps://", 0) == 0 || lower.rfind("rtsph://", 0) == 0) {
        options.location = stripUserInfo(text);
        // Gets the full URL, since user and password may stand in it; the location above has them
        // removed.
        options.credentials = parseCredentials(auth, text);
        bool hasTimes = !isEmptyText(startTime) || !isEmptyText(stopTime);
        // A time range makes an RTSP address a replay, and so does "/tracks/" in it without any
        // times. The lower-cased copy is searched, so "/Tracks/" counts too.
        options.kind = hasTimes || lower.find("/tracks/") != std::string::npos ? SourceKind::Replay : SourceKind::Live;
        auto start = parseAbsoluteTime(startTime);
        auto stop = parseAbsoluteTime(stopTime);
        // The parser yields no value both for missing and for unreadable text. Text that is there
        // but gave no value is the error; a missing time just leaves that end open.
        if ((!start && !isEmptyText(startTime)) || (!stop && !isEmptyText(stopTime))) return fail(KV_ERR_BAD_ARGUMENT);
        // An empty range is refused as well: stop has to lie after start, not on it.
        if (start && stop && *stop <= *start) return fail(KV_ERR_BAD_ARGUMENT);
        if (start) options.start = *start + ntpEpochOffsetNs;
        if (stop) options.stop = *stop + ntpEpochOffsetNs;
        // Live is what remains without times and without "/tracks/", so there is nothing recorded
        // to play backwards.
        if (reverse && options.kind == SourceKind::Live) return fail(KV_ERR_NOT_SUPPORTED);
        if (reverse && !options.stop) return fail(KV_ERR_BAD_ARGUMENT);  // reverse play starts at the stop time
    } else {
        std::string path = text;
        if (lower.rfind("file:", 0) == 0) {
            gchar* name = g_filename_from_uri(url, nullptr, nullptr);
            if (!name) return fail(KV_ERR_BAD_ARGUMENT);
            path = name;
            g_free(name);
        } else if (text.find("://") != std::string::npos) {
            return fail(KV_ERR_NOT_SUPPORTED);
        }
        if (!isRegularFile(path)) return fail(KV_ERR_FILE);
        options.kind = SourceKind::File;
        options.location = path;
        // Positions in a file get no NTP offset, unlike the absolute times of the RTSP branch.
        options.start = parseFilePosition(startTime);
        options.stop = parseFilePosition(stopTime);
        if ((!options.start && !isEmptyText(startTime)) || (!options.stop && !isEmptyText(stopTime)))
            return fail(KV_ERR_BAD_ARGUMENT);
        if (options.start && options.stop && *options.stop <= *options.start) return fail(KV_ERR_BAD_ARGUMENT);
    }
    int handle = newHandle();
    auto stream = std::make_shared<PlayStream>(handle, std::move(options));
    // The stream is in no table yet, so after stop() the local pointer is all there is to let go.
    if (int code = stream->open()) {
        stream->stop();
        return fail(code);
    }
    // Entered before the stream: a call that finds the handle in streams can then count on its
    // callbacks being there.
    frameCallbacks.put(handle, std::make_shared<FrameCallbacks>(handle));
    streams.put(handle, stream);
    bool sound;
    {
        std::lock_guard lock(soundMutex);
        // A new stream is silent unless KV_OpenSound has already named its handle. Looked up after
        // the stream is in the table, so a KV_OpenSound at the same moment reaches it through its
        // snapshot or through this line.
        sound = soundOwner == handle;
    }
    stream->setSound(sound);
    return handle;
}

// The stream for handle, or null with KV_ERR_BAD_HANDLE.
std::shared_ptr<PlayStream> streamFor(int handle, int& result) {
    if (!ready(result)) return nullptr;
    auto stream = streams.find(handle);
    if (!stream) result = fail(KV_ERR_BAD_HANDLE);
    return stream;
}

// Turns the 0 or KV_ERR_* result of the engine's classes into the 0 or -1 of the exports.
int check(int code) { return code ? fail(code) : 0; }

// 1023 characters fit with their terminator, 1024 are refused and output stays untouched. The
// reported length leaves out the terminator, and outputLength may be null.
int writeText(const std::string& text, char* output, std::int32_t* outputLength) {
    if (text.size() >= outputBufferSize) return fail(KV_ERR_BAD_ARGUMENT);
    std::memcpy(output, text.c_str(), text.size() + 1);
    if (outputLength) *outputLength = std::int32_t(text.size());
    return 0;
}

// Stopping and polling a download or an upgrade work the same way on their own handle tables.
template <typename Job>
int32_t stopJob(HandleTable<Job>& table, int32_t handle) {
    int result;
    if (!ready(result)) return result;
    // The handle goes before cancel(), which blocks until the job's thread has ended; a status
    // call in the meantime gets KV_ERR_BAD_HANDLE.
    auto job = table.take(handle);
    if (!job) return fail(KV_ERR_BAD_HANDLE);
    job->cancel();
    return 0;
}

// Fills status and progress even when the job has failed and -1 is returned, so the caller can
// read KV_STATUS_FAILED together with the last percentage. Either pointer may be null.
template <typename Job>
int32_t jobStatus(HandleTable<Job>& table, int32_t handle, int32_t* status, int32_t* progress) {
    int result;
    if (!ready(result)) return result;
    auto job = table.find(handle);
    if (!job) return fail(KV_ERR_BAD_HANDLE);
    int s, p, error;
    job->status(&s, &p, &error);
    if (status) *status = s;
    if (progress) *progress = p;
    // Each poll of a failed job sets the last error again, so the code can still be read after
    // other calls have changed it.
    return error ? fail(error) : 0;
}

}  // namespace

namespace kovel {

// Stops everything when the last user of the library finishes it.
void shutdownEverything() {
    // The dewarped views go first, ahead of the streams whose frames feed them.
    fisheye::stopEverything();
    std::list<std::shared_ptr<PlayStream>> remaining;
    for (auto& stream : streams.takeAll()) {
        // Silenced before stop(), as in KV_Stop, so a render under way does not go on to call the
        // application.
        silenceCallbacks(stream->handle());
        stream->stop();
        remaining.push_back(std::move(stream));
    }
    for (auto& talk : talks.takeAll()) talk->stop();
    // Jobs are waited for right here: cancel() joins the thread. The time limit further down
    // applies to streams alone.
    for (auto& job : downloads.takeAll()) job->cancel();
    for (auto& job : upgrades.takeAll()) job->cancel();
    {
        std::lock_guard lock(stoppingMutex);
        // Streams stopped earlier but not yet down join the same list and share its deadline.
        remaining.splice(remaining.end(), stopping);
    }
    // Pipelines go down on their own threads; a few seconds are given for recordings to be
    // finished. A pipeline that does not go down is left to its thread, never waited for forever.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (auto& stream : remaining) {
        // One deadline serves all streams: if the first takes 3 of the 5 seconds, 2 are left for
        // the rest. Once it has passed the difference is negative and is raised to 0, so the
        // remaining streams are still asked but not waited for.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (stream->waitFinished(std::max(left, std::chrono::milliseconds(0))))
            frameCallbacks.take(stream->handle());
        else
            trace("stream %d is still going down", stream->handle());  // its callbacks are kept
    }
    std::lock_guard lock(soundMutex);
    soundOwner = -1;
}

// The way into the stream table for the engine's other sources, as the table itself is local to
// this one. Null for an unknown handle; the last error is not touched.
std::shared_ptr<PlayStream> findPlayStream(int handle) { return streams.find(handle); }

}  // namespace kovel

extern "C" {

// The folder is written to the trace and has no other effect here.
KV_EXPORT int32_t KV_InitLib(const char* moduleFolder) {
    trace("init from %s", moduleFolder ? moduleFolder : "(none)");
    return initialise() ? 0 : fail(KV_ERR_INTERNAL);
}

KV_EXPORT int32_t KV_FiniLib(void) { return finalise() ? 0 : fail(KV_ERR_NOT_INITIALISED); }

KV_EXPORT int32_t KV_Play(const char* url, const char* auth, int32_t protocolType, KV_HWND window,
                          const char* startTime, const char* stopTime, int32_t fisheyeSource) {
    const int handle = startStream(url, auth, protocolType, window, startTime, stopTime, false);
    // Just the value 1 makes a fisheye source; any other plays as an ordinary stream.
    if (handle < 0 || fisheyeSource != 1) return handle;
    // A fisheye source: its frames also go to the dewarped views (KV_FEC_Play).
    if (auto stream = streams.find(handle)) {
        // Weak, so that the tap stored in the stream does not keep the source alive; once the
        // source has gone, lock() yields null and the frame is passed over.
        std::weak_ptr<FisheyeSource> source = fisheye::sourceStarted(handle);
        stream->setFrameTap([source](GstBuffer* buffer, const GstVideoInfo& info) {
            if (auto s = source.lock()) s->offer(buffer, info);
        });
        // The views need every frame; the source's own window only while it is shown.
        stream->setRenderOnlyWhenShown(true);
    }
    return handle;
}

// For an RTSP address stopTime is required, because startStream refuses reverse play without it. A
// file may leave it out.
KV_EXPORT int32_t KV_ReversePlay(const char* url, const char* auth, int32_t protocolType, KV_HWND window,
                                 const char* startTime, const char* stopTime) {
    return startStream(url, auth, protocolType, window, startTime, stopTime, true);
}

// Ends a stream or a dewarped view. It does not wait for the pipeline: the stream moves to the
// stopping list and goes down in the background.
KV_EXPORT int32_t KV_Stop(int32_t handle) {
    int result;
    if (!ready(result)) return result;
    // Removing the handle first makes a second KV_Stop on it fail instead of stopping the stream
    // twice.
    auto stream = streams.take(handle);
    // Views have handles too but no entry in streams, so a handle not found here is offered to the
    // fisheye code before it counts as bad.
    if (!stream) return fisheye::stopView(handle) ? 0 : fail(KV_ERR_BAD_HANDLE);
    // Ahead of the other steps, so that a KV_Stop from inside a callback also holds back the
    // callbacks still due in that render.
    silenceCallbacks(handle);
    // The dewarped views of a fisheye source end with it.
    fisheye::sourceStopped(handle);
    // Removed before stop(), so frames still passing through a pipeline on its way down are not
    // offered to the source that has just ended.
    stream->setFrameTap(nullptr);
    stream->stop();
    {
        std::lock_guard lock(soundMutex);
        // Cleared only if this stream had the sound; stopping another one leaves the owner as it
        // is.
        if (soundOwner == handle) soundOwner = -1;
    }
    {
        std::lock_guard lock(stoppingMutex);
        // Must follow the last use of stream, as the pointer is moved into the list.
        stopping.push_back(std::move(stream));
    }
    reapStopped();
    return 0;
}

KV_EXPORT int32_t KV_ResetPlayWnd(int32_t handle, KV_HWND window) {
    int result = 0;
    auto stream = streamFor(handle, result);
    if (!stream) return result;
    stream->setWindow(static_cast<plat::HWND>(window));
    return 0;
}

// Like the other play calls, holds the stream's shared pointer while it works, so a KV_Stop on
// another thread cannot destroy the stream halfway. If there is no stream, result already holds
// the -1 of streamFor().
KV_EXPORT int32_t KV_Pause(int32_t handle) {
    int result = 0;
    auto stream = streamFor(handle, result);
    return stream ? check(stream->pause()) : result;
}

KV_EXPORT int32_t KV_Resume(int32_t handle) {
    int result = 0;
    auto stream = streamFor(handle, result);
    return stream ? check(stream->resume()) : result;
}

KV_EXPORT int32_t KV_Fast(int32_t handle) {
    int result = 0;
    auto stream = streamFor(handle, result);
    return stream ? check(stream->fast()) : result;
}

KV_EXPORT int32_t KV_Slow(int32_t handle) {
    int result = 0;
    auto stream = streamFor(handle, result);
    return stream ? check(stream->slow()) : result;
}

KV_EXPORT int32_t KV_FrameForward(int32_t handle) {
    int result = 0;
    auto stream = streamFor(handle, result);
    return stream ? check(stream->frameForward()) : result;
}

KV_EXPORT int32_t KV_ChangeRange(int32_t handle, const char* startTime, const char* stopTime) {
    int result = 0;
    auto stream = streamFor(handle, result);
    return stream ? check(stream->changeRange(startTime, stopTime)) : result;
}

KV_EXPORT int32_t KV_RefreshPlay(int32_t handle) {
    int result = 0;
    auto stream = streamFor(handle, result);
    return stream ? check(stream->refresh()) : result;
}

// The handle is checked before the file name, so a call with both wrong reports the handle. The
// unnamed last argument is ignored.
KV_EXPORT int32_t KV_StartSave(int32_t handle, const char* fileName, int32_t) {
    int result = 0;
    auto stream = streamFor(handle, result);
    if (!stream) return result;
    if (!fileName || !*fileName) return fail(KV_ERR_BAD_ARGUMENT);
    return check(stream->startSave(fileName));
}

KV_EXPORT int32_t KV_SwitchFile(int32_t handle, const char* nextFileName) {
    int result = 0;
    auto stream = streamFor(handle, result);
    if (!stream) return result;
    if (!nextFileName || !*nextFileName) return fail(KV_ERR_BAD_ARGUMENT);
    return check(stream->switchFile(nextFileName));
}

KV_EXPORT int32_t KV_StopSave(int32_t handle) {
    int result = 0;
    auto stream = streamFor(handle, result);
    return stream ? check(stream->stopSave()) : result;
}

KV_EXPORT int32_t KV_JPEGCapture(int32_t handle, const char* fileName) {
    int result = 0;
    auto stream = streamFor(handle, result);
    if (!stream) return result;
    if (!fileName || !*fileName) return fail(KV_ERR_BAD_ARGUMENT);
    return check(stream->jpegCapture(fileName));
}

KV_EXPORT int32_t KV_OpenSound(int32_t handle) {
    int result = 0;
    auto stream = streamFor(handle, result);
    if (!stream) return result;
    // Held across the whole loop: two calls at once could otherwise mix their setSound() calls and
    // leave two streams audible. The loop also silences the previous owner.
    std::lock_guard lock(soundMutex);
    soundOwner = handle;
    for (auto& [other, entry] : streams.snapshot()) entry->setSound(other == handle);
    return 0;
}

KV_EXPORT int32_t KV_CloseSound(void) {
    int result;
    if (!ready(result)) return result;
    std::lock_guard lock(soundMutex);
    // Without an owner, streams started later stay silent as well.
    soundOwner = -1;
    for (auto& [handle, entry] : streams.snapshot()) entry->setSound(false);
    return 0;
}

// Gives 0 for a bad handle, which is also a valid volume; the last error tells of the failure.
KV_EXPORT int32_t KV_GetVolume(int32_t handle) {
    int result = 0;
    auto stream = streamFor(handle, result);
    return stream ? stream->volume() : 0;
}

KV_EXPORT int32_t KV_SetVolume(int32_t handle, int32_t volume) {
    int result = 0;
    auto stream = streamFor(handle, result);
    if (!stream) return result;
    // Checked after the handle; a value outside the range is refused, not clamped.
    if (volume < 0 || volume > 65535) return fail(KV_ERR_BAD_ARGUMENT);
    stream->setVolume(volume);
    return 0;
}

KV_EXPORT int32_t KV_RigisterDrawFun(int32_t handle, KV_DrawCallback callback, void* user) {
    int result = 0;
    auto stream = streamFor(handle, result);
    if (!stream) return result;
    // Can be missing although the stream was found: a KV_Stop on another thread may have come in
    // between, and the entry has been reaped since.
    auto callbacks = frameCallbacks.find(handle);
    if (!callbacks) return fail(KV_ERR_BAD_HANDLE);
    {
        // The lock covers just the two fields and is released before setDrawCallback(), which
        // waits for a running render. That render may be about to lock this mutex in drawThrough,
        // and the two would wait for each other.
        std::lock_guard lock(callbacks->mutex);
        callbacks->draw = callback;
        callbacks->drawUser = user;
    }
    // Returns once a render that may still call the previous callback is over.
    stream->setDrawCallback(callback ? drawThrough : nullptr, callbacks.get());
    return 0;
}

KV_EXPORT int32_t KV_EnableIVS(int32_t handle, int32_t enable) {
    int result = 0;
    auto stream = streamFor(handle, result);
    if (!stream) return result;
    // The shown picture again, with or without the shapes, so that switching off leaves no outline
    // behind; not from the stream's own callback, which runs inside its render.
    if (stream->setIVS(enable != 0) && streamInCallback() != handle) stream->refresh();
    return 0;
}

// Takes effect for streams started afterwards, since startStream copies the setting into their
// options.
KV_EXPORT int32_t KV_SetDisplayBuf(int32_t count) {
    int result;
    if (!ready(result)) return result;
    if (count != 1 && count != 3 && count != 6 && count != 15) return fail(KV_ERR_BAD_ARGUMENT);
    settings().displayBuffers = count;
    return 0;
}

// 0 stands both for a bad handle and for a stream at its start; the last error is set in the first
// case.
KV_EXPORT int32_t KV_GetPlayedTime(int32_t handle) {
    int result = 0;
    auto stream = streamFor(handle, result);
    return stream ? stream->playedSeconds() : 0;
}

KV_EXPORT int32_t KV_GetOSDTime(int32_t handle, int32_t* dateTime) {
    int result = 0;
    auto stream = streamFor(handle, result);
    if (!stream) return result;
    if (!dateTime) return fail(KV_ERR_BAD_ARGUMENT);
    return check(stream->osdTime(dateTime));
}

// The result is unsigned and has no room for -1, so a bad handle gives 0.
KV_EXPORT uint32_t KV_GetRecordFileSize(int32_t handle) {
    int result = 0;
    auto stream = streamFor(handle, result);
    return stream ? stream->recordFileSize() : 0;
}

// Returns at once with a handle to poll. info is the request body: text in it turns the download
// into a POST, null or empty text leaves it a GET.
KV_EXPORT int32_t KV_StartDownload(const char* url, const char* auth, const char* fileName, const char* info) {
    int result;
    if (!ready(result)) return result;
    if (!url || !*url || !fileName || !*fileName) return fail(KV_ERR_BAD_ARGUMENT);
    if (!isHTTP(url)) return fail(KV_ERR_NOT_SUPPORTED);
    auto job = std::make_shared<DownloadJob>(url, parseCredentials(auth, url), fileName, info ? info : "");
    // Entered in the table before the thread starts; the table's shared pointer keeps the job
    // alive after this function returns.
    int handle = downloads.add(job);
    job->start();
    return handle;
}

KV_EXPORT int32_t KV_StopDownload(int32_t downloadHandle) { return stopJob(downloads, downloadHandle); }

KV_EXPORT int32_t KV_GetDownloadStatus(int32_t downloadHandle, int32_t* status, int32_t* progress) {
    return jobStatus(downloads, downloadHandle, status, progress);
}

// Has no initialisation check, so a handler can be set before KV_InitLib.
KV_EXPORT int32_t KV_SetMessageHandler(KV_MessageCallback callback, void* user) {
    setMessageHandler(callback, user);
    return 0;
}

KV_EXPORT int32_t KV_StartUpgrade(const char* upgradeURL, const char* statusURL, const char* auth,
                                  const char* firmwareFile) {
    int result;
    if (!ready(result)) return result;
    if (!isHTTP(upgradeURL) || !isHTTP(statusURL) || !firmwareFile) return fail(KV_ERR_BAD_ARGUMENT);
    struct stat status;
    // An empty image is refused before anything is sent. The second stat() is there for the size,
    // as isRegularFile() gives back just yes or no.
    if (!isRegularFile(firmwareFile) || ::stat(firmwareFile, &status) != 0 || status.st_size == 0)
        return fail(KV_ERR_FILE);
    // One set of credentials, taken from auth and the upgrade URL, serves both addresses; user
    // info in the status URL is not read here.
    auto job = std::make_shared<UpgradeJob>(upgradeURL, statusURL, parseCredentials(auth, upgradeURL), firmwareFile);
    int handle = upgrades.add(job);
    job->start();
    return handle;
}

KV_EXPORT int32_t KV_StopUpgrade(int32_t upgradeHandle) { return stopJob(upgrades, upgradeHandle); }

KV_EXPORT int32_t KV_UpgradeStatus(int32_t upgradeHandle, int32_t* status, int32_t* progress) {
    return jobStatus(upgrades, upgradeHandle, status, progress);
}

// Has no initialisation check: it must also be able to report KV_ERR_NOT_INITIALISED.
KV_EXPORT int32_t KV_GetLastError(void) { return lastError(); }

KV_EXPORT int32_t KV_ExportDeviceLog(const char* request, const char* fileName, int32_t fileType) {
    int result;
    if (!ready(result)) return result;
    return check(exportDeviceLog(request, fileName, fileType));
}

KV_EXPORT int32_t KV_ExportDeviceConfig(const char* url, const char* auth, const char* fileName) {
    int result;
    if (!ready(result)) return result;
    if (!isHTTP(url) || !fileName || !*fileName) return fail(KV_ERR_BAD_ARGUMENT);
    // Blocks the caller for at most the device file timeout. Without an HttpProgress there is no
    // way to cancel it.
    return check(httpDownload(url, parseCredentials(auth, url), fileName, "", nullptr, deviceFileTimeoutMs()));
}

KV_EXPORT int32_t KV_ImportDeviceConfig(const char* url, const char* auth, const char* fileName) {
    int result;
    if (!ready(result)) return result;
    if (!isHTTP(url) || !fileName || !*fileName) return fail(KV_ERR_BAD_ARGUMENT);
    if (!isRegularFile(fileName)) return fail(KV_ERR_FILE);
    // Sent with PUT, as the false says, and under the same total time as the export.
    return check(httpUpload(url, parseCredentials(auth, url), fileName, false, "application/octet-stream", nullptr,
                            deviceFileTimeoutMs()));
}

KV_EXPORT int32_t KV_StartVoiceTalk(const char* url, const char* auth, const char* encoding, const char* source,
                                    int32_t protocolType) {
    int result;
    if (!ready(result)) return result;
    std::string lower = lowerText(url);
    if (lower.rfind("rtsp://", 0) != 0 && lower.rfind("rtsps://", 0) != 0) return fail(KV_ERR_BAD_ARGUMENT);
    int handle = newHandle();
    auto talk = std::make_shared<VoiceTalk>(handle, stripUserInfo(url), parseCredentials(auth, url),
                                            encoding ? encoding : "", source ? lowerText(source) : "", protocolType);
    // The talk is entered in the table after a successful start, so a failed one is stopped here
    // and its handle never becomes valid.
    if (int code = talk->start()) {
        talk->stop();
        return fail(code);
    }
    talks.put(handle, talk);
    return handle;
}

KV_EXPORT int32_t KV_StopVoiceTalk(int32_t talkHandle) {
    int result;
    if (!ready(result)) return result;
    auto talk = talks.take(talkHandle);
    if (!talk) return fail(KV_ERR_BAD_HANDLE);
    talk->stop();
    return 0;
}

// (URL, authentication, local file, content type, method): the file is sent with PUT (method 0)
// or POST (method 1).
KV_EXPORT int32_t KV_Upload(const char* url, const char* auth, const char* fileName, const char* contentType,
                            int32_t method) {
    int result;
    if (!ready(result)) return result;
    if (!isHTTP(url) || !fileName || !*fileName || (method != 0 && method != 1)) return fail(KV_ERR_BAD_ARGUMENT);
    if (!isRegularFile(fileName)) return fail(KV_ERR_FILE);
    // At least 1 ms, because httpUpload takes a total time of 0 as no limit.
    return check(httpUpload(url, parseCredentials(auth, url), fileName, method == 1, contentType ? contentType : "",
                            nullptr, std::max(1, settings().uploadTimeoutMs.load())));
}

// (URL, authentication, local file, request body, unused): a download that returns when done.
KV_EXPORT int32_t KV_Download(const char* url, const char* auth, const char* fileName, const char* info, int32_t) {
    int result;
    if (!ready(result)) return result;
    if (!isHTTP(url) || !fileName || !*fileName) return fail(KV_ERR_BAD_ARGUMENT);
    // Passes no total time, so the call lasts as long as bytes keep arriving; the stall limit ends
    // it when they stop.
    return check(httpDownload(url, parseCredentials(auth, url), fileName, info ? info : "", nullptr));
}

KV_EXPORT int32_t KV_SetDisplayCallBack(int32_t handle, KV_DisplayCallback callback, void* user) {
    int result = 0;
    auto stream = streamFor(handle, result);
    if (!stream) return result;
    auto callbacks = frameCallbacks.find(handle);
    if (!callbacks) return fail(KV_ERR_BAD_HANDLE);
    {
        // As in KV_RigisterDrawFun, callback and user value change together under the lock, which
        // is released before the stream is told.
        std::lock_guard lock(callbacks->mutex);
        callbacks->display = callback;
        callbacks->displayUser = user;
    }
    stream->setDisplayCallback(callback ? displayThrough : nullptr, callbacks.get());
    return 0;
}

KV_EXPORT int32_t KV_SetDisplayRegion(int32_t handle, int32_t regionIndex, const int32_t* region, KV_HWND,
                                      int32_t enable) {
    int result = 0;
    auto stream = streamFor(handle, result);
    if (!stream) return result;
    // Region 0, the whole play window's own, is the one index served.
    if (regionIndex != 0) return fail(KV_ERR_NOT_SUPPORTED);
    // With enable at 0 the stream gets null, whatever region points to.
    return check(stream->setDisplayRegion(enable ? region : nullptr));
}

KV_EXPORT int32_t KV_GetPictureSize(int32_t handle, int32_t* width, int32_t* height) {
    int result = 0;
    auto stream = streamFor(handle, result);
    if (!stream) return result;
    if (!width || !height) return fail(KV_ERR_BAD_ARGUMENT);
    return check(stream->pictureSize(width, height));
}

KV_EXPORT int32_t KV_Encrypt(int32_t, const char* source, char* output, int32_t* outputLength, int32_t,
                             int32_t flag) {
    int result;
    if (!ready(result)) return result;
    if (!output || (flag != 0 && flag != 1)) return fail(KV_ERR_BAD_ARGUMENT);
    std::string text;
    // flag 0 enciphers and 1 deciphers; a null source is treated as empty text. The unnamed
    // arguments are ignored.
    int code = flag == 0 ? encipherText(source ? source : "", text) : decipherText(source ? source : "", text);
    if (code) return fail(code);
    // The caller reads output as a C string, so a zero byte inside the deciphered text would
    // silently cut it short.
    if (flag == 1 && text.find('\0') != std::string::npos) return fail(KV_ERR_BAD_ARGUMENT);
    return writeText(text, output, outputLength);
}

KV_EXPORT int32_t KV_GetNetworkInfo(char* output) {
    int result;
    if (!ready(result)) return result;
    if (!output) return fail(KV_ERR_BAD_ARGUMENT);
    // Limited to 1023 so that the document and its terminator fit what writeText accepts.
    std::string document = networkInfoDocument(outputBufferSize - 1);
    if (document.empty()) return fail(KV_ERR_INTERNAL);
    return writeText(document, output, nullptr);
}

// This engine imports no cameras, so there is never a failure to describe.
KV_EXPORT int32_t KV_GetIpcImportErrorInfo(char* output) {
    int result;
    if (!ready(result)) return result;
    if (!output) return fail(KV_ERR_BAD_ARGUMENT);
    output[0] = '\0';
    return 0;
}

// Tests and demos:
//   "set <name> <value>"     a timing of Settings (engine_state.h); 0
//   "frames-displayed <h>"   frames the stream has shown
//   "frames-recorded <h>"    frames written by the current or last recording of the stream
//   "audio-buffers <h>"      decoded audio buffers that reached the stream's volume element
//   "stream-failure <h>"     0 while the stream lives, else the reason it stopped
//   "position-ms <h>"        the shown frame's place past the range's start, -1 before the first
//   "latency-ms <h>"         live: sender's capture to display of the shown frame, -1 when unknown
//   "talk-packets <h>"       audio packets the talk's back channel took
//   "frames-displayed-all"   frames shown by every open stream together (modulo 2^31), for the
//                            benchmark that plays through the control, which knows no handles
//   "streams-showing"        open streams that have shown a frame
// -1 for anything else.
KV_EXPORT int32_t KV_Command(const char* command) {
    // Goes on without an initialisation check, so timings can be set before KV_InitLib.
    if (!command) return fail(KV_ERR_BAD_ARGUMENT);
    std::istringstream words(command);
    std::string verb, name;
    words >> verb;
    if (verb == "set") {
        long long value;
        // Reads the leading number and ignores what follows: "set upgrade-poll-ms 50 x" sets 50. A
        // value that is no number is refused.
        if (!(words >> name >> value)) return fail(KV_ERR_BAD_ARGUMENT);
        Settings& s = settings();
        // Holds pointers to the live atomics, so a new value counts from the next time it is read;
        // a running upgrade, for example, reads its poll interval anew each round.
        std::pair<const char*, std::atomic<int>*> table[] = {
            {"stall-timeout-ms", &s.stallTimeoutMs},     {"connect-timeout-ms", &s.connectTimeoutMs},
            {"reconnect-min-ms", &s.reconnectMinMs},     {"reconnect-max-ms", &s.reconnectMaxMs},
            {"connect-attempts", &s.connectAttempts},    {"upgrade-poll-ms", &s.upgradePollMs},
            {"upgrade-timeout-ms", &s.upgradeTimeoutMs}, {"http-stall-seconds", &s.httpStallSeconds},
            {"device-file-timeout-ms", &s.deviceFileTimeoutMs}, {"upload-timeout-ms", &s.uploadTimeoutMs},
            {"simulate-disk-full", &s.simulateDiskFull}};
        for (auto& [key, setting] : table) {
            if (name == key) {
                // Timings are positive; the switch takes 0 and 1.
                bool isSwitch = setting == &s.simulateDiskFull;
                // "set upgrade-poll-ms 0" is refused while "set simulate-disk-full 0" is valid.
                // The upper limit of 3600000 also applies to the entries that count seconds or
                // attempts.
                if (value < (isSwitch ? 0 : 1) || value > (isSwitch ? 1 : 3600000)) return fail(KV_ERR_BAD_ARGUMENT);
                *setting = int(value);
                return 0;
            }
        }
        return fail(KV_ERR_BAD_ARGUMENT);
    }
    if (verb == "frames-displayed-all" || verb == "streams-showing") {
        std::uint64_t frames = 0;
        int showing = 0;
        for (auto& [handle, stream] : streams.snapshot()) {
            frames += stream->framesDisplayed();
            if (stream->framesDisplayed() > 0) ++showing;
        }
        // The mask keeps the sum from turning negative and looking like a failure: a total of
        // 2147483648 frames comes out as 0.
        return verb == "streams-showing" ? showing : int32_t(frames & 0x7FFFFFFF);
    }
    int handle;
    // The remaining verbs need a handle, so an unknown word without a number fails here already.
    if (!(words >> handle)) return fail(KV_ERR_BAD_ARGUMENT);
    // Comes before the stream lookup, since a talk's handle is not in streams.
    if (verb == "talk-packets") {
        auto talk = talks.find(handle);
        if (!talk) return fail(KV_ERR_BAD_HANDLE);
        // Stops at the largest int32 value instead of starting again from 0 as the masked counters
        // do.
        return int32_t(std::min<long long>(talk->packetsSent(), 0x7FFFFFFF));
    }
    auto stream = streams.find(handle);
    if (!stream) return fail(KV_ERR_BAD_HANDLE);
    if (verb == "frames-displayed") return int32_t(stream->framesDisplayed());
    if (verb == "frames-recorded") return int32_t(stream->framesRecorded());
    if (verb == "audio-buffers") return int32_t(stream->audioBuffers() & 0x7FFFFFFF);
    if (verb == "stream-failure") return stream->failure();
    // A -1 from here or from latencyMs() is passed on as a value and does not set the last error.
    if (verb == "position-ms") return stream->positionMs();
    if (verb == "latency-ms") return stream->latencyMs();
    // Reached by an unknown verb whose handle names an open stream; with a bad handle the lookup
    // above has already failed.
    return fail(KV_ERR_BAD_ARGUMENT);
}

}  // extern "C"
