// A local recording of a simulated stream: a real file that grows at the engine's record byte
// rate while frames are displayed, so that the control's splitting, renaming and disk-full
// handling run against a real file system. The file starts with a short text header naming the
// stream; the rest is filler. It is not a playable video file.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

class Recorder {
public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Creates (or truncates) the file; 0 or a KV_ERR_* code.
    std::int32_t start(const std::string& fileName, const std::string& header);
    // Closes the current file and continues in the next; 0 or a KV_ERR_* code.
    std::int32_t switchTo(const std::string& fileName);
    void stop();

    bool active() const { return fd_ >= 0; }
    // The code of the failure that ended the recording, 0 while none.
    std::int32_t failure() const { return failure_; }

    // Counts displayed time and writes what the byte rate asks for by then. Returns 0, or the
    // KV_ERR_* code of a write failure (the recording is then over: the file is closed).
    std::int32_t onFrame(double elapsedMs, std::int64_t bytesPerSecond, bool diskFull);

    // The size of the file being written, from the file system; 0 when not recording.
    std::uint32_t fileSize() const;

private:
    std::int32_t openFile(const std::string& fileName);
    std::int32_t fail(std::int32_t code);

    int fd_ = -1;
    std::string header_;
    double recordedMs_ = 0;    // displayed time in the current file
    std::uint64_t written_ = 0;
    std::int32_t failure_ = 0;
};

}  // namespace sim
