// Process-wide state of the engine: initialisation, the last error, the message handler, the
// tunable settings and the handle tables.
#pragma once

#include "engine/kovel_api.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace kovel {

// Timings the engine works with. Defaults suit real devices; tests shorten them through
// KV_Command("set <name> <value>") (names in parentheses).
struct Settings {
    std::atomic<int> stallTimeoutMs{5000};     // no picture for this long counts as a loss (stall-timeout-ms)
    std::atomic<int> connectTimeoutMs{10000};  // first picture expected within (connect-timeout-ms)
    std::atomic<int> reconnectMinMs{500};      // first retry delay, doubled up to the maximum (reconnect-min-ms)
    std::atomic<int> reconnectMaxMs{8000};     // (reconnect-max-ms)
    std::atomic<int> connectAttempts{3};       // tries before a first connection counts as failed (connect-attempts)
    std::atomic<int> upgradePollMs{500};       // status URL poll period (upgrade-poll-ms)
    std::atomic<int> upgradeTimeoutMs{300000}; // an upgrade without progress for this long fails (upgrade-timeout-ms)
    std::atomic<int> httpStallSeconds{15};     // a transfer without a byte for this long fails (http-stall-seconds)
    // The whole of a device file transfer that returns its result to the caller (configuration
    // export and import, log export), connecting included (device-file-timeout-ms).
    std::atomic<int> deviceFileTimeoutMs{5000};
    // The same for KV_Upload, whose file may be large (upload-timeout-ms).
    std::atomic<int> uploadTimeoutMs{300000};
    // Tests: 1 backs the local files the engine writes by /dev/full (simulate-disk-full).
    std::atomic<int> simulateDiskFull{0};
    std::atomic<int> displayBuffers{6};        // KV_SetDisplayBuf, for streams opened afterwards
};
Settings& settings();

// The error code of the last failure, process-wide.
void setLastError(int code);
int lastError();

// Sends kind for handle to the message handler, if one is set. Never while holding a lock that an
// API call may wait for.
void postMessage(int handle, int kind);
void setMessageHandler(KV_MessageCallback callback, void* user);

// The play handle whose draw or display callback runs on this thread, -1 outside them. The
// wrappers that call the application's frame callbacks set it, so that a KV_Stop from inside one
// does not wait for the very render it runs in.
int streamInCallback();
class StreamCallbackMark {
public:
    explicit StreamCallbackMark(int handle);
    ~StreamCallbackMark();
    StreamCallbackMark(const StreamCallbackMark&) = delete;
    StreamCallbackMark& operator=(const StreamCallbackMark&) = delete;

private:
    int previous_;
};

// Fresh handles for every kind of object, never reused while the library is loaded.
int newHandle();

bool isInitialised();
bool initialise();  // counts; the first call sets up GStreamer and libcurl
bool finalise();    // false when not initialised; the last call stops everything

// The audio sink element to use ("pulsesink" when a sound server answers, else "fakesink").
const std::string& audioSinkName();

// ThreadSanitizer sees neither GLib's futex-based locks nor GStreamer's thread pools: it cannot
// tell that a streaming thread runs after the supervisor handed it the pipeline, that data a pad
// probe set up reached the next streaming thread through a queue, nor that a pipeline's threads
// have stopped once it went to NULL. These mark such hand-overs through GStreamer on one
// engine-wide token: handOver() before GStreamer may call back (and where a callback ends),
// takeOver() where a callback starts (and after a pipeline stopped). Our own locks and atomics
// are still checked as they are; in other builds these do nothing.
#if defined(__SANITIZE_THREAD__)
inline char gstreamerHandOverToken;
inline void handOver() { __tsan_release(&gstreamerHandOverToken); }
inline void takeOver() { __tsan_acquire(&gstreamerHandOverToken); }
#else
inline void handOver() {}
inline void takeOver() {}
#endif

// Marks the run of a callback from a GStreamer thread: taken over at the start, handed over at the end.
class CallbackScope {
public:
    CallbackScope() { takeOver(); }
    ~CallbackScope() { handOver(); }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

// A table of live objects by handle.
template <typename T>
class HandleTable {
public:
    int add(std::shared_ptr<T> object) {
        int handle = newHandle();
        std::lock_guard lock(mutex_);
        objects_[handle] = std::move(object);
        return handle;
    }
    void put(int handle, std::shared_ptr<T> object) {
        std::lock_guard lock(mutex_);
        objects_[handle] = std::move(object);
    }
    std::shared_ptr<T> find(int handle) {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(handle);
        return it == objects_.end() ? nullptr : it->second;
    }
    std::shared_ptr<T> take(int handle) {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(handle);
        if (it == objects_.end()) return nullptr;
        auto object = std::move(it->second);
        objects_.erase(it);
        return object;
    }
    std::vector<std::shared_ptr<T>> takeAll() {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<T>> all;
        for (auto& [handle, object] : objects_) all.push_back(std::move(object));
        objects_.clear();
        return all;
    }
    std::vector<std::pair<int, std::shared_ptr<T>>> snapshot() {
        std::lock_guard lock(mutex_);
        return {objects_.begin(), objects_.end()};
    }

private:
    std::mutex mutex_;
    std::map<int, std::shared_ptr<T>> objects_;  // guarded by mutex_
};

}  // namespace kovel
