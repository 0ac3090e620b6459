// The simulated engine's timed jobs: downloads, uploads, firmware upgrades and voice talks. Each
// moves real bytes between local files at the engine's transfer byte rate, one slice every 100
// ms of the engine's clock, on the engine's worker thread; the control polls their status and
// progress. Thread-safe: the worker ticks them, the control's thread starts, polls and stops.
#pragma once

#include "engine/kovel_api.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class JobKind {
    Download,            // KV_StartDownload: polled by handle
    BackgroundDownload,  // KV_Download: no handle for the control, forgotten once done
    Upload,              // KV_Upload: likewise
    Upgrade,
    VoiceTalk,
};

// What a job reads: a local file, or what the simulated device makes up: given bytes, or a
// filler pattern of a size.
struct JobSource {
    std::optional<std::string> path;
    std::string generated;
    std::uint64_t fillerSize = 0;
};

struct JobSettings {
    std::int64_t bytesPerSecond = 4 * 1024 * 1024;
    std::int64_t upgradeWriteMs = 3000;  // the device writing its flash after the transfer
    bool diskFull = false;
};

class Transfers {
public:
    using Post = std::function<void(std::int32_t handle, std::int32_t kind)>;
    explicit Transfers(Post post);
    ~Transfers();

    // Starts a job at the clock time; 0 or a KV_ERR_* code. A target of "" writes nowhere. A
    // download whose source cannot be read fails while running (status KV_STATUS_FAILED); the
    // other kinds need a readable source at the start.
    std::int32_t start(std::int32_t handle, JobKind kind, const JobSource& source, const std::string& target,
                       bool appendTarget, std::int64_t now);
    // Ends a job (a download not finished leaves no partial file); 0 or KV_ERR_BAD_HANDLE.
    std::int32_t stop(std::int32_t handle, JobKind kind);
    // Status and progress; 0 or KV_ERR_BAD_HANDLE (nothing written then).
    std::int32_t status(std::int32_t handle, JobKind kind, std::int32_t* status, std::int32_t* progress);
    // Makes a running job fail at its next slice; false for an unknown handle.
    bool breakJob(std::int32_t handle);
    bool has(std::int32_t handle, JobKind kind);
    bool running(std::int32_t handle);
    std::int32_t count(JobKind kind);

    // For the worker: the clock time of the next slice, or INT64_MAX; and doing the slices due.
    std::int64_t nextDue();
    void tick(std::int64_t now, const JobSettings& settings);
    void clear();

private:
    struct Job;
    void finish(Job& job, std::int32_t status);
    // Moves up to count bytes from the job's source to its target; false on a failure.
    static bool moveBytes(Job& job, std::uint64_t count, bool diskFull, std::vector<char>& buffer);

    Post post_;
    std::mutex mutex_;
    std::map<std::int32_t, std::unique_ptr<Job>> jobs_;  // guarded by mutex_
};

}  // namespace sim
