/*
 * Thin wrappers over POSIX file calls that turn errno-style failures into a bool, an enum or an
 * empty optional, and refuse an empty path before calling the system. They keep no state, except
 * that free space goes through one process-wide provider slot guarded by a mutex. While that slot
 * is empty, statvfs supplies the figure.
 */
#include "platform/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace plat {

bool exists(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

MakeFolderResult makeFolder(const std::string& path) {
    if (path.empty()) return MakeFolderResult::Failed;
    if (::mkdir(path.c_str(), 0777) == 0) return MakeFolderResult::Created;
    return errno == EEXIST ? MakeFolderResult::AlreadyThere : MakeFolderResult::Failed;
}

bool rename(const std::string& from, const std::string& to) {
    return !from.empty() && !to.empty() && std::rename(from.c_str(), to.c_str()) == 0;
}

bool remove(const std::string& path) {
    return !path.empty() && std::remove(path.c_str()) == 0;
}

std::optional<std::vector<FolderEntry>> listFolder(const std::string& path) {
    if (path.empty()) return std::nullopt;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::nullopt;
    std::vector<FolderEntry> entries;
    // The root "/" stays as it is, while "/tmp" becomes "/tmp/", so names can simply be appended.
    const std::string prefix = path.back() == '/' ? path : path + "/";
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry entry{name, EntryKind::Other, false};
        const std::string full = prefix + name;
        struct stat st{};
        // lstat sees the entry itself; for a link, the second stat overwrites st with the target,
        // which then decides the kind. If lstat fails, st stays zeroed and the entry is still
        // listed, as Other.
        if (::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            entry.isLink = true;
            if (::stat(full.c_str(), &st) != 0) st.st_mode = 0;  // dangling: Other
        }
        if (S_ISDIR(st.st_mode)) entry.kind = EntryKind::Folder;
        else if (S_ISREG(st.st_mode)) entry.kind = EntryKind::File;
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

std::optional<std::uint64_t> systemFreeSpace(const std::string& path) {
    struct statvfs vfs{};
    if (path.empty() || ::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
    // Both factors are widened before multiplying: 1000 blocks of 4096 bytes give 4096000.
    return std::uint64_t(vfs.f_bavail) * std::uint64_t(vfs.f_frsize);
}

namespace {
std::mutex providerMutex;
FreeSpaceProvider& provider() {
    static FreeSpaceProvider current;  // empty: the system figure
    return current;
}
}  // namespace

std::optional<std::uint64_t> freeSpace(const std::string& path) {
    FreeSpaceProvider current;
    {
        // The provider is copied under the lock and called outside it, so a slow one blocks nobody
        // and one that calls setFreeSpaceProvider does not deadlock.
        std::lock_guard lock(providerMutex);
        current = provider();
    }
    return current ? current(path) : systemFreeSpace(path);
}

void setFreeSpaceProvider(FreeSpaceProvider replacement) {
    std::lock_guard lock(providerMutex);
    provider() = std::move(replacement);
}

// Null makes an empty std::function, which freeSpace tests as false.
void resetFreeSpaceProvider() { setFreeSpaceProvider(nullptr); }

}  // namespace plat
