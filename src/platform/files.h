// Files and folders: existence, one-level folder creation, rename, remove, folder listings and the
// free space available to the calling user. Paths are byte strings in the system code page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// True when anything (file, folder, other) exists at the path; a dangling link does not count.
bool exists(const std::string& path);

// True when the path names a folder (a link to a folder counts).
bool isFolder(const std::string& path);

enum class MakeFolderResult { Created, AlreadyThere, Failed };

// Creates one folder level. AlreadyThere when something of that name exists (a file included: the
// caller learns about it when it goes one level further or opens the file).
MakeFolderResult makeFolder(const std::string& path);

// Renames or moves within one volume, replacing an existing target file. False on failure.
bool rename(const std::string& from, const std::string& to);

// Removes a file or an empty folder. False on failure.
bool remove(const std::string& path);

enum class EntryKind { File, Folder, Other };

struct FolderEntry {
    std::string name;        // the entry's name, never "." or ".."
    EntryKind kind;          // what the entry is, links followed; a dangling link is Other
    bool isLink = false;     // the entry itself is a symbolic link
};

// The entries of a folder in the order the file system gives them, or nothing when the folder
// cannot be listed.
std::optional<std::vector<FolderEntry>> listFolder(const std::string& path);

// Identity of a file or folder (links followed), so that a walk can notice a folder it has seen.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};
std::optional<FileIdentity> fileIdentity(const std::string& path);

// Bytes available to the calling user on the volume holding the path; nothing when the path does
// not exist or the volume cannot be asked.
using FreeSpaceProvider = std::function<std::optional<std::uint64_t>(const std::string& path)>;
std::optional<std::uint64_t> freeSpace(const std::string& path);

// Replaces the source of free space figures (tests make a volume "full" this way); reset brings
// back the statvfs one. Thread-safe.
void setFreeSpaceProvider(FreeSpaceProvider provider);
void resetFreeSpaceProvider();

// The statvfs figure: f_bavail * f_frsize of the volume holding the path.
std::optional<std::uint64_t> systemFreeSpace(const std::string& path);

}  // namespace plat
