/*
 * Runs timed copies against a clock the caller supplies: start opens the files and puts a Job in a
 * map, tick advances the jobs that are due through moveBytes, and finish records the outcome. One
 * mutex guards the map and the jobs in it; a job is prepared before it goes in and cleaned up
 * after stop or clear takes it out, so those steps run without the lock. Progress stays below 100
 * until finish is called with KV_STATUS_OK. An unfinished download loses its target file whether
 * finish, stop or clear ends it.
 */
#include "sim_transfers.h"

#include "platform/file_nofollow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

namespace sim {
namespace {
constexpr std::int64_t slicePeriodMs = 100;
// The largest value, so that any real due time wins the std::min in nextDue.
constexpr std::int64_t nothingDue = std::numeric_limits<std::int64_t>::max();
// A voice talk sends and receives 8000 bytes a second (one byte a sample at 8 kHz).
constexpr std::int64_t talkBytesPerSecond = 8000;
constexpr unsigned char talkSilence = 0xFF;

bool isDownload(JobKind kind) { return kind == JobKind::Download || kind == JobKind::BackgroundDownload; }

// Resetting to -1 makes a second call harmless, which matters because finish or stop may close a
// descriptor before the destructor does.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}
}  // namespace

// Owns both descriptors, with -1 meaning none, so dropping the unique_ptr on any path closes them.
// Deleting a partial target is not done here; finish, stop and clear do that.
struct Transfers::Job {
    JobKind kind = JobKind::Download;
    std::int32_t handle = -1;
    JobSource source;
    int sourceFd = -1;
    bool sourceOpened = false;
    std::uint64_t total = 0;   // bytes to move (0 for a talk)
    // Also the read position in generated bytes and in the filler pattern.
    std::uint64_t moved = 0;
    std::string target;
    int targetFd = -1;
    bool running = true;
    bool broken = false;
    // Holds KV_STATUS_OK from the start, so it does not tell by itself that a job is done;
    // progress 100 does.
    std::int32_t status = KV_STATUS_OK;
    std::int32_t progress = 0;
    std::int64_t nextSliceMs = 0;
    std::int64_t writeStartMs = -1;  // upgrades: when the device began writing

    ~Job() {
        closeFd(sourceFd);
        closeFd(targetFd);
    }
};

Transfers::Transfers(Post post) : post_(std::move(post)) {}

Transfers::~Transfers() { clear(); }

std::int32_t Transfers::start(std::int32_t handle, JobKind kind, const JobSource& source, const std::string& target,
                              bool appendTarget, std::int64_t now) {
    auto job = std::make_unique<Job>();
    job->kind = kind;
    job->handle = handle;
    job->source = source;
    job->target = target;
    // The first slice falls one period after the start: a job started at 1000 moves its first
    // bytes at 1100.
    job->nextSliceMs = now + slicePeriodMs;
    if (source.path) {
        job->sourceFd = ::open(source.path->c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        // The open descriptor is examined, not the path, so the size belongs to the file that will
        // be read. A directory can be opened for reading too, hence the test for a regular file.
        if (job->sourceFd >= 0 && ::fstat(job->sourceFd, &info) == 0 && S_ISREG(info.st_mode)) {
            job->total = std::uint64_t(info.st_size);
            job->sourceOpened = true;
        } else {
            closeFd(job->sourceFd);
            // A download finds out while running; the others read a file the page chose and say so at once.
            if (!isDownload(kind)) return KV_ERR_FILE;
        }
    } else {
        job->total = source.generated.empty() ? source.fillerSize : source.generated.size();
    }
    if (!target.empty() && job->sourceFd >= 0) {
        // Writing a file onto itself would destroy it before it is read.
        struct stat sourceInfo {}, targetInfo {};
        // Device and inode are compared instead of names, which also catches another spelling, a
        // hard link or a symbolic link to the source. A target that does not exist yet fails stat
        // and passes.
        if (::fstat(job->sourceFd, &sourceInfo) == 0 && ::stat(target.c_str(), &targetInfo) == 0 &&
            sourceInfo.st_dev == targetInfo.st_dev && sourceInfo.st_ino == targetInfo.st_ino)
            return KV_ERR_BAD_ARGUMENT;
    }
    if (!target.empty()) {
        // The target's name is never followed when it is a symbolic link.
        job->targetFd = appendTarget ? ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644)
                                     : plat::createFileNoFollow(target, true);
        if (job->targetFd < 0) {
            // The two ways of opening report errors differently: open sets errno, while
            // createFileNoFollow's negative result is taken as the negated error number.
            const int error = appendTarget ? errno : -job->targetFd;
            job->targetFd = -1;
            return error == ENOSPC ? KV_ERR_DISK_FULL : KV_ERR_FILE;
        }
    }
    std::lock_guard lock(mutex_);
    jobs_[handle] = std::move(job);
    return 0;
}

// Expects count to be at most total - moved, as tick ensures; more would read past the end of
// generated. Without a target the bytes are still read and counted, so progress advances the same
// way.
bool Transfers::moveBytes(Job& job, std::uint64_t count, bool diskFull, std::vector<char>& buffer) {
    constexpr std::uint64_t chunk = 1024 * 1024;
    while (count > 0) {
        std::uint64_t want = std::min(count, chunk);
        buffer.resize(std::size_t(want));
        if (job.sourceFd >= 0) {
            const ssize_t n = ::read(job.sourceFd, buffer.data(), buffer.size());
            if (n <= 0) return false;  // the file shrank or cannot be read
            // A read may return fewer bytes than asked for; only those are written and counted,
            // and the loop fetches the rest.
            want = std::uint64_t(n);
        } else if (!job.source.generated.empty()) {
            std::copy_n(job.source.generated.data() + job.moved, want, buffer.data());
        } else {
            // Each byte depends only on its position in the whole stream, so the content is the
            // same however it is cut into slices: byte 0 is 1, byte 1 is 14, and byte 20 is 261,
            // which wraps to 5.
            for (std::uint64_t i = 0; i < want; ++i) buffer[std::size_t(i)] = char((job.moved + i) * 13 + 1);
        }
        if (job.targetFd >= 0 && (diskFull || ::write(job.targetFd, buffer.data(), std::size_t(want)) != ssize_t(want)))
            return false;
        job.moved += want;
        count -= want;
    }
    return true;
}

// Called by tick with mutex_ held. A failed job keeps the progress it had reached.
void Transfers::finish(Job& job, std::int32_t status) {
    job.running = false;
    job.status = status;
    if (status == KV_STATUS_OK) job.progress = 100;
    closeFd(job.sourceFd);
    closeFd(job.targetFd);
    if (status != KV_STATUS_OK && isDownload(job.kind) && !job.target.empty()) ::unlink(job.target.c_str());
}

std::int32_t Transfers::stop(std::int32_t handle, JobKind kind) {
    std::unique_ptr<Job> job;
    {
        std::lock_guard lock(mutex_);
        auto found = jobs_.find(handle);
        if (found == jobs_.end() || found->second->kind != kind) return KV_ERR_BAD_HANDLE;
        // Once out of the map the job is out of the worker's reach, so its files can be handled
        // after the lock is released. A tick in progress holds the lock, so stop waits for it
        // first.
        job = std::move(found->second);
        jobs_.erase(found);
    }
    if (job->running) {
        const bool partial = isDownload(job->kind);
        closeFd(job->targetFd);
        if (partial && !job->target.empty()) ::unlink(job->target.c_str());
    }
    return 0;
}

std::int32_t Transfers::status(std::int32_t handle, JobKind kind, std::int32_t* status, std::int32_t* progress) {
    std::lock_guard lock(mutex_);
    auto found = jobs_.find(handle);
    if (found == jobs_.end() || found->second->kind != kind) return KV_ERR_BAD_HANDLE;
    if (status != nullptr) *status = found->second->status;
    if (progress != nullptr) *progress = found->second->progress;
    return 0;
}

bool Transfers::breakJob(std::int32_t handle) {
    std::lock_guard lock(mutex_);
    auto found = jobs_.find(handle);
    if (found == jobs_.end()) return false;
    // Only sets a flag; tick does the failing, so files are closed and a talk's message is posted
    // on one path. A job that has already finished also gives true, but the flag then has no
    // effect.
    found->second->broken = true;
    return true;
}

bool Transfers::has(std::int32_t handle, JobKind kind) {
    std::lock_guard lock(mutex_);
    auto found = jobs_.find(handle);
    return found != jobs_.end() && found->second->kind == kind;
}

bool Transfers::running(std::int32_t handle) {
    std::lock_guard lock(mutex_);
    auto found = jobs_.find(handle);
    return found != jobs_.end() && found->second->running;
}

std::int32_t Transfers::count(JobKind kind) {
    std::lock_guard lock(mutex_);
    return std::int32_t(std::count_if(jobs_.begin(), jobs_.end(), [&](const auto& entry) {
        return entry.second->kind == kind && entry.second->running;
    }));
}

std::int64_t Transfers::nextDue() {
    std::lock_guard lock(mutex_);
    std::int64_t due = nothingDue;
    // Finished jobs stay in the map with an old nextSliceMs; counting them would report a time
    // already past again and again.
    for (const auto& [handle, job] : jobs_)
        if (job->running) due = std::min(due, job->nextSliceMs);
    return due;
}

void Transfers::tick(std::int64_t now, const JobSettings& settings) {
    std::vector<std::int32_t> talksEnded;
    std::vector<char> buffer;
    {
        std::lock_guard lock(mutex_);
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            Job& job = *it->second;
            // Catches up on every period that has passed: with a slice due at 100 and now at 350,
            // the slices for 100, 200 and 300 run and the next is due at 400.
            while (job.running && job.nextSliceMs <= now) {
                const std::int64_t sliceEnd = job.nextSliceMs;
                job.nextSliceMs += slicePeriodMs;
                // A download whose source did not open has total 0 and would otherwise count as a
                // completed empty file.
                if (job.broken || (isDownload(job.kind) && job.source.path && !job.sourceOpened)) {
                    if (job.kind == JobKind::VoiceTalk) talksEnded.push_back(job.handle);
                    finish(job, KV_STATUS_FAILED);
                    break;
                }
                if (job.kind == JobKind::VoiceTalk) {
                    if (job.targetFd >= 0) {
                        // 8000 bytes a second over 100 ms makes 800 bytes a slice. A talk has no
                        // end of its own; it runs until it is stopped, broken or fails to write.
                        buffer.assign(std::size_t(talkBytesPerSecond * slicePeriodMs / 1000), char(talkSilence));
                        if (settings.diskFull || ::write(job.targetFd, buffer.data(), buffer.size()) < 0) {
                            talksEnded.push_back(job.handle);
                            finish(job, KV_STATUS_FAILED);
                        }
                    }
                    continue;
                }
                if (job.moved < job.total) {
                    // At 4 MiB a second a slice is 419430 bytes, so a 1 MiB file shows 39, then
                    // 79, and finishes in its third slice. The minimum of 1 keeps a very low rate
                    // from stalling the job.
                    const std::uint64_t slice = std::uint64_t(std::max<std::int64_t>(settings.bytesPerSecond * slicePeriodMs / 1000, 1));
                    if (!moveBytes(job, std::min(slice, job.total - job.moved), settings.diskFull, buffer)) {
                        finish(job, KV_STATUS_FAILED);
                        break;
                    }
                }
                // An upgrade spends the first half of its progress on the transfer and the second
                // half on the flash write.
                const std::int32_t transferShare = job.kind == JobKind::Upgrade ? 50 : 100;
                job.progress = job.total == 0 ? transferShare - 1
                                              : std::int32_t(job.moved * std::uint64_t(transferShare) / job.total);
                if (job.moved < job.total) {
                    job.progress = std::min(job.progress, transferShare - 1);
                    continue;
                }
                if (job.kind != JobKind::Upgrade) {
                    finish(job, KV_STATUS_OK);
                    break;
                }
                // The firmware is on the device: it now writes its flash.
                if (job.writeStartMs < 0) job.writeStartMs = sliceEnd;
                // Measured between slice times, not from now, so a late tick does not distort it.
                // With 3000 ms to write, progress is 50 at first, 75 after 1500 ms, and the job
                // finishes at 3000.
                const std::int64_t writing = sliceEnd - job.writeStartMs;
                if (writing >= settings.upgradeWriteMs) {
                    finish(job, KV_STATUS_OK);
                    break;
                }
                job.progress = 50 + std::int32_t(writing * 50 / std::max<std::int64_t>(settings.upgradeWriteMs, 1));
            }
            // Jobs without a handle for the control are forgotten once done.
            if (!job.running && (job.kind == JobKind::Upload || job.kind == JobKind::BackgroundDownload))
                it = jobs_.erase(it);
            else ++it;
        }
    }
    // Posted after the lock is released: mutex_ is not recursive, so a callback that calls back
    // into this object would otherwise deadlock.
    for (std::int32_t handle : talksEnded) post_(handle, KV_MSG_VOICE_TALK);
}

void Transfers::clear() {
    std::map<std::int32_t, std::unique_ptr<Job>> jobs;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole map at once keeps the file deletions outside the lock. Finished
        // downloads keep their files.
        jobs.swap(jobs_);
    }
    for (auto& [handle, job] : jobs) {
        if (job->running && isDownload(job->kind) && !job->target.empty()) {
            closeFd(job->targetFd);
            ::unlink(job->target.c_str());
        }
    }
}

}  // namespace sim
