/*
 * Creates the files through the platform layer and, when the disk-full setting is on, redirects
 * the new descriptor.
 */
#include "local_file.h"

#include "engine_state.h"
#include "platform/file_nofollow.h"

#include <fcntl.h>
#include <unistd.h>

namespace kovel {

namespace {

int backedAsSet(int fd) {
    if (fd < 0 || !settings().simulateDiskFull.load()) return fd;
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    // dup3 drops the real file and reuses its number, so callers still hold one descriptor.
    if (full >= 0) {
        ::dup3(full, fd, O_CLOEXEC);
        ::close(full);
    }
    return fd;
}

}  // namespace

int createLocalFile(const std::string& path, bool replace) { return backedAsSet(plat::createFileNoFollow(path, replace)); }

int createLocalPartFile(const std::string& partial) { return backedAsSet(plat::createPartFile(partial)); }

}  // namespace kovel
