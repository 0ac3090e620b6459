// The time texts that come with KV_Play, KV_ReversePlay and KV_ChangeRange.
//
// Recordings on a device (absolute times):
//   "2024-03-05 10:00:00" or "2024-03-05T10:00:00"   local time of this machine
//   the same followed by "Z", or "20240305T100000Z"   UTC ("20240305T100000" without Z is local)
//   a plain number                                    seconds since 1970-01-01 UTC
// Local files (positions in the file):
//   "75", "75.5", "01:15" or "00:01:15"               seconds from the file's start
// An empty or absent text means "from the beginning" (start) or "to the end" (stop).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kovel {

// Seconds since 1970 (UTC) as nanoseconds, or nothing for an empty or malformed text.
std::optional<std::int64_t> parseAbsoluteTime(const char* text);

// A position in a file as nanoseconds, or nothing for an empty or malformed text.
std::optional<std::int64_t> parseFilePosition(const char* text);

bool isEmptyText(const char* text);

}  // namespace kovel
