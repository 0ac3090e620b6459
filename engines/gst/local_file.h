// The local files the engine writes (recordings, snapshots, downloads, exports): created without
// following a symbolic link at their name and exclusively where new (platform/file_nofollow.h).
// With the test setting simulate-disk-full on, a file is still created under its name but what is
// written goes to /dev/full, so every write fails as on a full disk.
#pragma once

#include <string>

namespace kovel {

// A descriptor for writing path (an existing regular file is emptied when replace), or -errno.
int createLocalFile(const std::string& path, bool replace);
// A descriptor for a fresh "<target>.part" (whatever lay under that name is removed), or -errno.
int createLocalPartFile(const std::string& partial);

}  // namespace kovel
