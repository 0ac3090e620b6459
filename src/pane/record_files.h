// Folders, names and limits of the files a pane and the main window write locally: recordings,
// snapshots and downloads go into one folder per local day below their root folder, named
// "<root>/<year>-<mm>-<dd>", and default names carry a local time stamp "<yyyymmdd>_<hhmmss>".
// Names a page gives are used below the day folder; they may hold further folder levels (which are
// not created) but never reach outside it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

// The pane's record watch, and the retry of the first part's rename after a split.
constexpr std::uintptr_t kRecordWatchTimerId = 2;
constexpr std::uint32_t kRecordWatchPeriodMs = 1000;
constexpr std::uintptr_t kRecordRenameTimerId = 8;
constexpr std::uint32_t kRecordRenameRetryMs = 200;
// Attempts of the first part's rename, the one made at the split included (about 2 seconds).
constexpr std::int32_t kRecordRenameAttempts = 10;

// Free space (bytes available to the user) needed on the day folder's volume.
constexpr std::uint64_t kRecordMinFreeSpace = 1073741824u;   // to start, and to go on recording
constexpr std::uint64_t kSnapshotMinFreeSpace = 16777216u;   // for a snapshot or an export

// The engine's recording mode argument of KV_StartSave.
constexpr std::int32_t kRecordSaveMode = 2;

// A broken-down local time, as the names use it (month 1..12).
struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The local time (localtime_r with the process's TZ) of the naming clock's present.
LocalDateTime NamingLocalTime();
// Replaces where the present comes from (std::time by default; tests fix it); an empty function
// puts the default back.
void SetNamingClock(std::function<std::time_t()> clock);

// "<root>/<year>-<mm>-<dd>".
std::string DayFolder(const std::string& root, const LocalDateTime& time);
// "<yyyymmdd>_<hhmmss>".
std::string TimeStamp(const LocalDateTime& time);
// The default base name of a pane's files: "<address>_<channel, two digits>_<time stamp>".
std::string DefaultBaseName(const std::string& deviceAddress, std::int32_t channel, const LocalDateTime& time);

// Creates the day folder of the time below root: root with MakeDirs (it is the user's setting and
// may be or pass through links), the day's level below it without following a link. 0, -3 (last
// error 603) when a folder cannot be created, -1 (last error 5) when the day's level is a symbolic
// link. *dayFolder is "<root>/<year>-<mm>-<dd>".
std::int32_t MakeDayFolder(const std::string& root, const LocalDateTime& time, std::string* dayFolder);

// 0 when name (a file name below the day folder, maybe with further levels) passes through no
// symbolic link and is none; -1 with last error 5 otherwise.
std::int32_t CheckNoLinkBelowDayFolder(const std::string& dayFolder, const std::string& name);

// Whether a name given by the page may be used below a folder: not empty, not absolute, no ".."
// component and no empty last component (a name ending in '/').
bool IsSafeRelativeName(std::string_view name);
