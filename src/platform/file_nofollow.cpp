#include "platform/file_nofollow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace plat {

namespace {

std::vector<std::string> levelsOf(const std::string& relative) {
    std::vector<std::string> levels;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (end > start) levels.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return levels;
}

// Opens one level below dir as a folder without following it: the descriptor, or -errno.
int openLevel(int dir, const std::string& level) {
    int fd = ::openat(dir, level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

bool isLinkAt(int dir, const std::string& name) {
    struct stat status;
    return ::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

BelowFolderResult makeFoldersBelow(const std::string& folder, const std::string& relative) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return BelowFolderResult::Failed;
    BelowFolderResult result = BelowFolderResult::Ok;
    for (const std::string& level : levelsOf(relative)) {
        if (level == "." || level == "..") {
            result = BelowFolderResult::Failed;
            break;
        }
        if (::mkdirat(dir, level.c_str(), 0755) != 0 && errno != EEXIST) {
            result = BelowFolderResult::Failed;
            break;
        }
        int next = openLevel(dir, level);
        if (next < 0) {
            result = isLinkAt(dir, level) ? BelowFolderResult::Link : BelowFolderResult::Failed;
            break;
        }
        ::close(dir);
        dir = next;
    }
    ::close(dir);
    return result;
}

BelowFolderResult checkNoLinkBelow(const std::string& folder, const std::string& name) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return BelowFolderResult::Ok;  // nothing below it can be a link yet
    std::vector<std::string> levels = levelsOf(name);
    BelowFolderResult result = BelowFolderResult::Ok;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (isLinkAt(dir, levels[i])) {
            result = BelowFolderResult::Link;
            break;
        }
        if (i + 1 == levels.size()) break;
        int next = openLevel(dir, levels[i]);
        if (next < 0) break;  // missing or not a folder: the file's creation says so
        ::close(dir);
        dir = next;
    }
    ::close(dir);
    return result;
}

int createFileNoFollow(const std::string& path, bool replace) {
    const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) return fd;
    if (errno != EEXIST || !replace) return -errno;
    // Non-blocking, so that a FIFO under the name does not wait for a reader.
    fd = ::open(path.c_str(), flags | O_NONBLOCK);
    if (fd < 0) return errno == ENXIO ? -EINVAL : -errno;  // ENXIO: a FIFO without a reader
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
        ::close(fd);
        return -EINVAL;
    }
    if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
        int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

int createPartFile(const std::string& partial) {
    if (::unlink(partial.c_str()) != 0 && errno != ENOENT) {
        // A folder of that name, or no right to remove: the exclusive creation below fails.
    }
    return createFileNoFollow(partial, false);
}

}  // namespace plat
