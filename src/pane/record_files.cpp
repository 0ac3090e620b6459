/*
 * Turns a reading of the local clock into day folder paths, time stamps and default file names,
 * and screens names before they are used below such a folder. The formatters take the time as an
 * argument, so a caller that reads NamingLocalTime once gets a folder and a file name that agree
 * even at midnight. MakeDayFolder and CheckNoLinkBelowDayFolder set the plugin's last error before
 * they return a failure code.
 */
#include "pane/record_files.h"

#include "config/file_utils.h"
#include "config/last_error.h"
#include "platform/file_nofollow.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

std::mutex& clockMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<std::time_t()>& clockSource() {
    static std::function<std::time_t()> source;
    return source;
}

}  // namespace

LocalDateTime NamingLocalTime() {
    std::time_t now;
    {
        std::lock_guard lock(clockMutex());
        // The source runs with the mutex held, so it must not call SetNamingClock or
        // NamingLocalTime itself.
        now = clockSource() ? clockSource()() : std::time(nullptr);
    }
    std::tm parts{};
    LocalDateTime local;
    // If the conversion fails, the caller gets the defaults, 1970-01-01 00:00:00.
    if (!::localtime_r(&now, &parts)) {
        return local;
    }
    local.year = parts.tm_year + 1900;
    local.month = parts.tm_mon + 1;
    local.day = parts.tm_mday;
    local.hour = parts.tm_hour;
    local.minute = parts.tm_min;
    local.second = parts.tm_sec;
    return local;
}

void SetNamingClock(std::function<std::time_t()> clock) {
    std::lock_guard lock(clockMutex());
    clockSource() = std::move(clock);
}

std::string DayFolder(const std::string& root, const LocalDateTime& time) {
    char day[32];
    std::snprintf(day, sizeof day, "/%d-%02d-%02d", time.year, time.month, time.day);
    return root + day;
}

std::string TimeStamp(const LocalDateTime& time) {
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%d%02d%02d_%02d%02d%02d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return stamp;
}

std::string DefaultBaseName(const std::string& deviceAddress, std::int32_t channel, const LocalDateTime& time) {
    char middle[24];
    std::snprintf(middle, sizeof middle, "_%02d_", channel);
    return deviceAddress + middle + TimeStamp(time);
}

bool IsSafeRelativeName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') {
        return false;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        // Clamping npos to the length makes the last component end there, and start then moves
        // past the end and stops the loop. "a/../b" yields "a", then "..", and is refused; "a..b"
        // is a single component and passes.
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::int32_t MakeDayFolder(const std::string& root, const LocalDateTime& time, std::string* dayFolder) {
    *dayFolder = DayFolder(root, time);
    // With an empty root DayFolder gives "/2024-03-05"; without its slash that is the level
    // relative to base.
    const std::string day = DayFolder("", time).substr(1);
    const std::string base = root.empty() ? "/" : root;
    if (MakeDirs(base.c_str()) != 0) {
        SetPluginLastError(PLUGIN_ERROR_FOLDER);
        return -3;
    }
    switch (plat::makeFoldersBelow(base, day)) {
        case plat::BelowFolderResult::Ok:
            return 0;
        case plat::BelowFolderResult::Link:
            SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
            return -1;
        case plat::BelowFolderResult::Failed:
            break;
    }
    SetPluginLastError(PLUGIN_ERROR_FOLDER);
    return -3;
}

std::int32_t CheckNoLinkBelowDayFolder(const std::string& dayFolder, const std::string& name) {
    // Only a Link result is refused; Failed also gives 0, so 0 does not prove that the levels
    // exist.
    if (plat::checkNoLinkBelow(dayFolder, name) == plat::BelowFolderResult::Link) {
        SetPluginLastError(PLUGIN_ERROR_BAD_ARGUMENT);
        return -1;
    }
    return 0;
}
