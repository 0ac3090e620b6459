// The simulated engine: one per process, behind the exports of libkovel.so. It keeps the open
// streams, the timed jobs, the simulated device, the settings that commands change, and a worker
// thread that delivers the engine's messages to the message handler, runs the jobs and joins the
// render threads of streams that were stopped from an engine thread.
//
// Locks (outermost first): mutex_ (streams, settings texts, the cipher key), never held while a
// callback runs or a thread is joined; the streams' own locks; the scheduler's mutex (the message
// queue, the streams to join, the worker's flags); the transfers' lock, innermost. handlerMutex_ is held while the handler runs and while it
// is replaced, so that replacing it waits for a running delivery (not on the worker itself: the
// mutex is recursive).
#pragma once

#include "engine/kovel_api.h"
#include "sim_cipher.h"
#include "sim_device.h"
#include "sim_faults.h"
#include "sim_scheduler.h"
#include "sim_stream.h"
#include "sim_transfers.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class Engine {
public:
    static Engine& instance();
    ~Engine();

    Scheduler& scheduler() { return scheduler_; }
    Faults& faults() { return faults_; }

    // Marks the calling thread as one of the engine's (render threads, the worker).
    static void markEngineThread();
    static bool onEngineThread();

    // The last error, per process; fail() sets it and gives -1.
    void setLastError(std::int32_t code) { lastError_.store(code, std::memory_order_relaxed); }
    std::int32_t lastError() const { return lastError_.load(std::memory_order_relaxed); }
    std::int32_t fail(std::int32_t code) {
        setLastError(code);
        return -1;
    }
    std::int32_t result(std::int32_t code) { return code == 0 ? 0 : fail(code); }
    bool initialised();

    // Queues a message for the handler; the worker delivers it.
    void postMessage(std::int32_t handle, std::int32_t kind);

    // Settings read by the streams.
    std::int64_t recordRate() const { return recordRate_.load(std::memory_order_relaxed); }
    bool diskFull() const { return diskFull_.load(std::memory_order_relaxed); }

    // The exports, with their arguments; each returns what the export returns.
    std::int32_t initLib(const char* folder);
    std::int32_t finiLib();
    std::int32_t play(const char* url, const char* auth, std::int32_t protocolType, KV_HWND window,
                      const char* startTime, const char* stopTime, std::int32_t fisheyeSource, bool reverse);
    std::int32_t stop(std::int32_t handle);
    std::int32_t fisheyePlay(std::int32_t sourceHandle, KV_HWND window, const KV_FECParam* param,
                             std::int32_t mountType, std::int32_t viewMode);
    std::shared_ptr<Stream> stream(std::int32_t handle);
    // A dewarped view of the source; none (last error set) when the pair does not match.
    std::shared_ptr<Stream> view(std::int32_t sourceHandle, std::int32_t viewHandle);
    std::int32_t openSound(std::int32_t handle);
    std::int32_t closeSound();
    std::int32_t setDisplayBuffers(std::int32_t count);
    std::int32_t startDownload(const char* url, const char* auth, const char* fileName, const char* info,
                               JobKind kind);
    std::int32_t transferStatus(std::int32_t handle, JobKind kind, std::int32_t* status, std::int32_t* progress);
    std::int32_t stopTransfer(std::int32_t handle, JobKind kind);
    std::int32_t setMessageHandler(KV_MessageCallback callback, void* user);
    std::int32_t startUpgrade(const char* upgradeURL, const char* statusURL, const char* auth, const char* firmware);
    std::int32_t exportDeviceLog(const char* request, const char* fileName, std::int32_t fileType);
    std::int32_t exportDeviceConfig(const char* url, const char* auth, const char* fileName);
    std::int32_t importDeviceConfig(const char* url, const char* auth, const char* fileName);
    std::int32_t startVoiceTalk(const char* url, const char* auth, const char* param1, const char* param2,
                                std::int32_t param3);
    std::int32_t upload(const char* url, const char* auth, const char* fileName, const char* info, std::int32_t value);
    std::int32_t encrypt(std::int32_t mode, const char* source, char* output, std::int32_t* outputLength,
                         std::int32_t flag);
    std::int32_t networkInfo(char* output);
    std::int32_t importErrorInfo(char* output);

    // KV_Command (sim_command.cpp).
    std::int32_t command(const char* text);

private:
    Engine();
    struct Message {
        std::int32_t handle;
        std::int32_t kind;
    };

    void workerRun();
    void startWorker();
    void stopWorker();
    void deliver(const Message& message);
    std::int32_t newHandle();
    JobSettings jobSettings() const;
    std::string deviceFile(const std::string& name);
    std::vector<std::shared_ptr<Stream>> allStreams();
    void resetSettings();
    CipherKey cipherKey();

    // Commands that act on a handle (sim_command.cpp).
    std::int32_t streamCommand(const std::string& verb, std::int32_t handle);

    Scheduler scheduler_;
    Faults faults_;
    Device device_;
    Transfers transfers_;
    std::atomic<std::int32_t> lastError_{0};
    std::atomic<std::int32_t> nextHandle_{0};

    std::mutex mutex_;
    bool initialised_ = false;                              // guarded by mutex_
    std::map<std::int32_t, std::shared_ptr<Stream>> streams_;  // guarded by mutex_
    std::int32_t talkHandle_ = -1;                          // guarded by mutex_
    std::string deviceFolder_;                              // guarded by mutex_
    std::string talkFile_;                                  // guarded by mutex_
    CipherKey cipherKey_{};                                 // guarded by mutex_
    bool cipherKeyFromCommand_ = false;                     // guarded by mutex_

    // Settings, changed by commands.
    std::atomic<std::int32_t> frameRate_{25};
    std::atomic<std::int32_t> pictureWidth_{704};
    std::atomic<std::int32_t> pictureHeight_{576};
    std::atomic<std::int32_t> displayBuffers_{6};
    std::atomic<std::int64_t> recordRate_{256 * 1024};
    std::atomic<std::int64_t> transferRate_{4 * 1024 * 1024};
    std::atomic<std::int64_t> downloadSize_{1024 * 1024};
    std::atomic<std::int64_t> upgradeWriteMs_{3000};
    std::atomic<bool> diskFull_{false};

    // Worker; these fields are guarded by the scheduler's mutex.
    std::thread worker_;
    Participant workerParticipant_;
    bool workerStop_ = false;
    std::deque<Message> messages_;
    std::vector<std::shared_ptr<Stream>> toJoin_;

    std::recursive_mutex handlerMutex_;
    KV_MessageCallback handler_ = nullptr;  // guarded by handlerMutex_
    void* handlerUser_ = nullptr;           // guarded by handlerMutex_
};

}  // namespace sim
