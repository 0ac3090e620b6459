// The processes the soak drives: the device simulator and zelvane-host (spoken to over its stdio
// protocol, as a script speaks to it), and what /proc tells about a running process.
#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace soak {

using Json = nlohmann::json;

// One look at a process: resident memory (VmRSS), threads, open descriptors and CPU time.
struct ProcessFigures {
    double rssMb = 0;
    int threads = 0;
    int descriptors = 0;
    double cpuSeconds = 0;  // user and system time of all its threads so far
};

// Asks the soak to stop at its next look at a process (safe in a signal handler).
void requestStop();
bool stopRequested();

// Nothing when the process is gone or /proc cannot be read.
std::optional<ProcessFigures> sampleProcess(pid_t pid);

// A temporary folder, removed with everything below it at the end.
class TempFolder {
public:
    explicit TempFolder(const char* prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// device-sim on loopback with the given channels of width x height.
class DeviceSim {
public:
    DeviceSim(const std::string& program, int channels, int width, int height, const std::string& workDir);
    ~DeviceSim();
    DeviceSim(const DeviceSim&) = delete;
    DeviceSim& operator=(const DeviceSim&) = delete;
    bool started() const { return pid_ > 0 && rtspPort_ > 0; }
    int rtspPort() const { return rtspPort_; }

private:
    pid_t pid_ = -1;
    int rtspPort_ = 0;
};

// zelvane-host --stdio in real time, its home (settings, recordings) in home. Extra environment
// entries ("NAME=value") are set for it only.
class HostLink {
public:
    HostLink(const std::string& program, const std::string& moduleDir, const std::string& home,
             const std::vector<std::string>& environment);
    ~HostLink();
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Sends a request with the next id and waits (up to timeoutMs) for its answer; events before it
    // are skipped. An answer with "ok": false and an "error" when the host ended or hung.
    Json request(Json message, int timeoutMs = 60000);
    // A method call on control 1; its "result", or nothing when the call failed.
    std::optional<Json> call(const std::string& method, Json args = Json::array());
    const std::string& lastError() const { return lastError_; }
    // Lets ms pass while reading (and dropping) what the host writes, so that its events never
    // fill the pipe and stall it.
    void idle(int ms);

    // Closes the host's input and waits up to timeoutMs for it to end; its exit status (-1 when it
    // did not end by itself, and it is then killed).
    int finish(int timeoutMs = 30000);

private:
    std::string readLine(int timeoutMs);

    pid_t pid_ = -1;
    int toHost_ = -1;
    int fromHost_ = -1;
    std::string buffer_;
    int nextId_ = 1;
    std::string lastError_;
};

}  // namespace soak
