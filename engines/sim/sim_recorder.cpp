/*
 * Grows a real file in step with displayed time. After start, onFrame adds up the elapsed time and
 * writes until the file holds the bytes that time is worth; switchTo moves on to the next file,
 * and stop or a write failure closes the current one. An open fd_ is what makes the recorder
 * active. A write failure's code outlives the closed file until stop or the next successful open.
 */
#include "sim_recorder.h"

#include "platform/file_nofollow.h"

#include "engine/kovel_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <limits>

namespace sim {
namespace {
constexpr std::size_t chunkSize = 64 * 1024;

// Filler after the header: a repeating, recognisable byte run.
const std::array<unsigned char, chunkSize>& fillerChunk() {
    static const std::array<unsigned char, chunkSize> chunk = [] {
        std::array<unsigned char, chunkSize> bytes{};
        // The cast keeps the low byte, so the run 7, 38, 69 and so on repeats every 256 bytes.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 31 + 7);
        return bytes;
    }();
    return chunk;
}

std::int32_t codeForErrno(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? KV_ERR_DISK_FULL : KV_ERR_FILE;
}
}  // namespace

Recorder::~Recorder() { stop(); }

std::int32_t Recorder::openFile(const std::string& fileName) {
    // A name that is a symbolic link is refused, never followed.
    const int fd = plat::createFileNoFollow(fileName, true);
    // A negative return carries the negated errno. The counters below are reset only after a
    // successful open, so a failed switchTo leaves the current part's time and byte count intact.
    if (fd < 0) return codeForErrno(-fd);
    fd_ = fd;
    recordedMs_ = 0;
    written_ = 0;
    failure_ = 0;
    return 0;
}

std::int32_t Recorder::start(const std::string& fileName, const std::string& header) {
    if (active()) return KV_ERR_WRONG_STATE;
    // Kept for later parts too: switchTo resets written_ to 0, which makes onFrame write this
    // header again.
    header_ = header;
    return openFile(fileName);
}

std::int32_t Recorder::switchTo(const std::string& fileName) {
    if (!active()) return failure_ != 0 ? failure_ : KV_ERR_WRONG_STATE;
    // Open the next part first so that a failure leaves the current one recording.
    const int previous = fd_;
    fd_ = -1;
    const std::int32_t code = openFile(fileName);
    if (code != 0) {
        fd_ = previous;
        return code;
    }
    ::close(previous);
    return 0;
}

void Recorder::stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Also forgets the failure code, so failure() has to be read before stop.
    failure_ = 0;
}

std::int32_t Recorder::fail(std::int32_t code) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    failure_ = code;
    return code;
}

std::int32_t Recorder::onFrame(double elapsedMs, std::int64_t bytesPerSecond, bool diskFull) {
    if (!active()) return 0;
    recordedMs_ += std::max(elapsedMs, 0.0);
    // Taken from the total time, so fractions of a byte are not lost between frames. At 250000
    // bytes per second, 40 ms make 10000 bytes due and 80 ms make 20000. If the rate falls, the
    // target can drop below written_, and nothing is written until it catches up.
    const double target = std::floor(recordedMs_ * double(std::max<std::int64_t>(bytesPerSecond, 0)) / 1000.0);
    // Converting a double beyond the integer's range is undefined, hence the cap.
    const std::uint64_t due = target >= double(std::numeric_limits<std::uint64_t>::max())
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : std::uint64_t(target);
    if (due <= written_) return 0;
    // A full disk ends the recording only once a frame has bytes to write.
    if (diskFull) return fail(KV_ERR_DISK_FULL);
    while (written_ < due) {
        const unsigned char* data;
        std::size_t length;
        // written_ doubles as the position in the header. With a 50-byte header and 30 bytes due,
        // this frame writes 30 and a later one the other 20 before any filler.
        if (written_ < header_.size()) {
            data = reinterpret_cast<const unsigned char*>(header_.data()) + written_;
            length = header_.size() - std::size_t(written_);
        } else {
            data = fillerChunk().data();
            length = chunkSize;
        }
        length = std::size_t(std::min<std::uint64_t>(length, due - written_));
        const ssize_t n = ::write(fd_, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(codeForErrno(errno));
        }
        // A short write only moves the position; the loop writes the rest.
        written_ += std::uint64_t(n);
    }
    return 0;
}

std::uint32_t Recorder::fileSize() const {
    if (fd_ < 0) return 0;
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return 0;
    // The ABI reports 32 bits; larger files read as the largest value rather than wrapping to small.
    return info.st_size > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                       : std::uint32_t(info.st_size);
}

}  // namespace sim
