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

// Fresh handles for every kind of object, never reused while the library is loaded.
int newHandle();

bool isInitialised();
bool initialise();  // counts; the first call sets up GStreamer and libcurl
bool finalise();    // false when not initialised; the last call stops everything

// The audio sink element to use ("pulsesink" when a sound server answers, else "fakesink").
const std::string& audioSinkName();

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
