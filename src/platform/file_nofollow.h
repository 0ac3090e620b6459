// Files and folders that no symbolic link can redirect, for what the control and the engines write
// into day folders (recordings, snapshots, downloads, exports). A day folder is created below the
// configured folder level by level with mkdirat and opened with openat(O_NOFOLLOW), so a level that
// is a link is refused instead of followed; a new file is created exclusively (O_EXCL) without
// following its name (O_NOFOLLOW). The configured folder itself is the user's choice and may be or
// pass through links.
#pragma once

#include <string>

namespace plat {

enum class BelowFolderResult {
    Ok,
    Link,    // a level below the folder, or the name itself, is a symbolic link
    Failed,  // a level could not be created or opened (or is not a folder)
};

// Creates each level of relative (levels separated by '/') below folder, which must exist. A level
// that exists as a folder is used, one that is a link gives Link.
BelowFolderResult makeFoldersBelow(const std::string& folder, const std::string& relative);

// Walks the folder levels of name below folder and looks at name itself without following links:
// Link when one of them is a symbolic link, Ok otherwise (also when a level or the name does not
// exist yet: creating the file reports that).
BelowFolderResult checkNoLinkBelow(const std::string& folder, const std::string& name);

// Opens path for writing as a regular file that nothing else shares: created exclusively when it
// does not exist; when it does and replace is true, the regular file of that name (one hard link
// only) is opened and emptied. A symbolic link at the name is never followed (ELOOP), nor is
// anything but a regular file taken (a FIFO or device: EINVAL, without blocking). The
// close-on-exec descriptor, or -errno.
int createFileNoFollow(const std::string& path, bool replace);

// The temporary file beside a target ("<target>.part"): what lies under that name (a file left by
// a crash, a planted link) is removed first, then the file is created exclusively. As above.
int createPartFile(const std::string& partial);

}  // namespace plat
