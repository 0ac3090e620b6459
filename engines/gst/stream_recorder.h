// Local recording of a stream by remuxing, never re-encoding: the parsed video of the stream goes
// into fragmented MP4 files (a fragment a second), which other programs can read while they grow.
//
// A recording starts on a key frame. switchTo() opens the next file at once and moves to it at the
// next key frame; the previous file is then finished in the background and released. stop()
// finishes the current file before it returns. A file that received no frame is removed. When
// writing fails (a full disk), the file is cut back to its last whole fragment, the recording
// stops and the error callback runs once.
//
// push() runs on the stream's thread; the rest on the API thread.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kovel {

class StreamRecorder {
public:
    explicit StreamRecorder(std::function<void(int errorCode)> onError);
    ~StreamRecorder();
    StreamRecorder(const StreamRecorder&) = delete;
    StreamRecorder& operator=(const StreamRecorder&) = delete;

    // Each returns 0 or a KV_ERR_* code.
    int start(const std::string& path);
    int switchTo(const std::string& path);
    int stop();

    bool active() const { return active_.load(); }
    void push(GstSample* sample);

    // Bytes in the file being written.
    std::uint32_t fileSize();
    // Frames written to all files since start().
    std::uint64_t framesWritten() const { return frames_.load(); }

    struct Part;

private:
    void fail(int code);

    std::function<void(int)> onError_;
    std::mutex mutex_;
    std::unique_ptr<Part> current_;  // guarded by mutex_
    std::unique_ptr<Part> next_;     // guarded by mutex_: opened by switchTo, waits for a key frame
    std::vector<std::thread> finishers_;  // guarded by mutex_
    std::atomic<bool> active_{false};
    std::atomic<std::uint64_t> frames_{0};
};

}  // namespace kovel
