// A folder of encoded archives shared by the simulator's starts: encoding the recordings takes
// seconds of CPU at every start, and the test programs start one simulator each. An archive is
// named by a hash of the pipeline that encodes it and of the GStreamer version, so a start with
// other options (size, rate, length, codec) or another encoder never takes a stale file.
#pragma once

#include <string>

namespace devsim {

// The cache file for the archive that description (the encoding pipeline without its sink)
// makes, in folder.
std::string archiveCacheFile(const std::string& folder, const std::string& description);

// Copies the cached archive of description to path. False when there is none or the copy failed
// (the caller then encodes).
bool takeCachedArchive(const std::string& folder, const std::string& description, const std::string& path);

// Puts the archive at path into the cache under description's name. Whole files only: the copy
// is written under a temporary name and renamed, so a simulator starting at the same time never
// reads half a file. A failure leaves the cache as it was (the archive at path is still good).
void storeCachedArchive(const std::string& folder, const std::string& description, const std::string& path);

}  // namespace devsim
