// Shared pieces of the GStreamer engine's tests: the device simulator (started once per test
// program, stopped by pid at exit), the initialised engine with a recording message handler, a
// real video window of the platform layer, and small helpers that wait for real events.
#pragma once

#include "engine/kovel_api.h"
#include "platform/types.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gsttest {

inline constexpr const char* simUser = "admin";
inline constexpr const char* simPassword = "s3cret:pw";
inline constexpr const char* simAuth = "admin:s3cret:pw";
// The simulator's archive: 2024-01-01 00:00:00 UTC for 20 s.
inline constexpr std::int64_t archiveStartUnix = 1704067200;

struct DeviceSim {
    int pid = -1;
    int rtspPort = 0;
    int httpPort = 0;
    std::string workDir;

    std::string rtsp(const std::string& path) const;
    std::string http(const std::string& path) const;
    // An HTTP request to the simulator's control endpoint; the answer's body.
    std::string control(const std::string& pathAndQuery, bool post = true) const;
};

// The simulator, started on first use.
const DeviceSim& device();

// KV_InitLib once, a message handler that records, and quick retry timings.
void ensureEngine();

struct Message {
    int handle;
    int kind;
};
// Waits until a message of kind for handle arrived after the mark (see messageMark). True if so.
bool waitForMessage(int handle, int kind, std::chrono::milliseconds timeout, std::size_t mark = 0);
std::size_t messageMark();
bool hasMessage(int handle, int kind, std::size_t mark = 0);

// Polls a condition until it holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Messages of kind for handle (any handle when negative) that arrived after the mark.
int messageCount(int handle, int kind, std::size_t mark = 0);
// Called with every message, on the thread that sends it, after it is recorded; an empty function
// removes the hook.
void setMessageHook(std::function<void(int handle, int kind)> hook);

// The device's back-channel counts (GET /control/talk); -1 for a count it did not give.
struct TalkCounts {
    long long sessions = -1;     // back channels opened
    long long open = -1;         // back channels open now
    long long samples = -1;      // 16-bit samples received
    long long loudSamples = -1;  // of them, above the silence threshold
    long long reports = -1;      // RTCP packets sent to talking clients
};
TalkCounts talkCounts();

// A loopback TCP port on which nothing listens.
int unusedLoopbackPort();

// Threads of this process with the given name.
int threadsNamed(const std::string& name);

int framesDisplayed(int handle);

// A top-level window of the platform layer with a surface of the given size.
class VideoWindow {
public:
    VideoWindow(int width, int height);
    ~VideoWindow();
    VideoWindow(const VideoWindow&) = delete;
    VideoWindow& operator=(const VideoWindow&) = delete;
    KV_HWND handle() const { return window_; }
    // The pixel (0xAARRGGBB) of the window's surface.
    std::uint32_t pixel(int x, int y) const;

private:
    plat::HWND window_ = nullptr;
};

// A temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// Frames in an MP4 file as the demuxer sees them; -1 when the file does not demux. firstIsKey tells
// whether the first frame is a key frame.
int countFrames(const std::string& path, bool* firstIsKey = nullptr);

// Writes a short H.264 MP4 (frames at 25 fps, 160x120) with GStreamer's encoder.
bool makeClip(const std::string& path, int frames);

}  // namespace gsttest
