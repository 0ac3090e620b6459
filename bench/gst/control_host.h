// zelvane-host on the GStreamer engine, driven over its stdio protocol (docs/host-protocol.md), so
// that the benchmark measures the engine as a page uses it: inside the control, in its panes, with
// the host's message loop and painting. The host runs in a home folder of its own (removed with
// the object) and ends with this process.
#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <optional>
#include <string>

class ControlHost {
public:
    using Json = nlohmann::ordered_json;

    ControlHost(const std::string& hostPath, const std::string& moduleDir);
    ~ControlHost();
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    bool started() const { return pid_ > 0 && in_ >= 0 && out_ >= 0; }
    pid_t pid() const { return pid_; }

    // Sends the request (its "id" is set here) and waits up to timeoutMs for its answer, skipping
    // the events before it; the answer when it came and said "ok", otherwise nothing (the error,
    // if any, in lastError()).
    std::optional<Json> request(Json request, int timeoutMs = 30000);
    const std::string& lastError() const { return lastError_; }

    // A control of the given size and grid layout type (1: one pane, 4: 16 panes); its number.
    std::optional<int> createControl(int width, int height, int layoutType);
    // The control's method with the given arguments; its result.
    std::optional<Json> call(int control, const std::string& method, const Json& args);
    // The engine's command entry (KV_Command); its result.
    std::optional<int> engine(const std::string& text);

private:
    // The next line from the host, waiting up to timeoutMs; nothing when it ended or took longer.
    std::optional<std::string> readLine(int timeoutMs);

    pid_t pid_ = -1;
    int in_ = -1;   // the host's standard input
    int out_ = -1;  // its standard output
    std::string buffered_;
    std::string home_;
    int nextId_ = 1;
    std::string lastError_;
};
