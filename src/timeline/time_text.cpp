#include "timeline/time_text.h"

#include <cctype>
#include <ctime>

namespace {

// Reads one to `maxDigits` decimal digits at text[*at]; false when there is none.
bool readNumber(std::string_view text, std::size_t* at, int maxDigits, int* value) {
    int digits = 0;
    int number = 0;
    while (*at < text.size() && digits < maxDigits && std::isdigit(static_cast<unsigned char>(text[*at]))) {
        number = number * 10 + (text[*at] - '0');
        ++*at;
        ++digits;
    }
    if (digits == 0) return false;
    *value = number;
    return true;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

void skipSpaces(std::string_view text, std::size_t* at) {
    while (*at < text.size() && text[*at] == ' ') ++*at;
}

bool localTm(std::int64_t time, std::tm* local) {
    const std::time_t value = static_cast<std::time_t>(time);
    return localtime_r(&value, local) != nullptr;
}

}  // namespace

bool ParseLocalTimeText(std::string_view original, std::int64_t* time) {
    std::string text;
    text.reserve(original.size());
    for (char c : original) {
        if (c == 'Z') continue;
        text.push_back(c == 'T' ? ' ' : c);
    }
    std::size_t at = 0;
    skipSpaces(text, &at);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readNumber(text, &at, 4, &year)) return false;
    if (at >= text.size() || (text[at] != '-' && text[at] != '/')) return false;
    const char separator = text[at++];
    if (!readNumber(text, &at, 2, &month)) return false;
    if (at >= text.size() || text[at] != separator) return false;
    ++at;
    if (!readNumber(text, &at, 2, &day)) return false;
    const std::size_t afterDate = at;
    skipSpaces(text, &at);
    if (at < text.size() && at > afterDate) {
        if (!readNumber(text, &at, 2, &hour)) return false;
        if (at >= text.size() || text[at] != ':') return false;
        ++at;
        if (!readNumber(text, &at, 2, &minute)) return false;
        if (at < text.size() && text[at] == ':') {
            ++at;
            if (!readNumber(text, &at, 2, &second)) return false;
        }
        skipSpaces(text, &at);
    }
    if (at != text.size()) return false;
    if (year < 1000 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
    if (hour > 23 || minute > 59 || second > 59) return false;

    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    const std::time_t value = std::mktime(&local);
    if (value == static_cast<std::time_t>(-1) && !(year == 1969 || year == 1970)) return false;
    *time = static_cast<std::int64_t>(value);
    return true;
}

std::string FormatLocalTime(std::int64_t time) {
    std::tm local{};
    if (!localTm(time, &local)) return {};
    char text[64];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return {};
    return text;
}

std::string FormatLocalHourMinute(std::int64_t time) {
    std::tm local{};
    if (!localTm(time, &local)) return {};
    char text[16];
    if (std::strftime(text, sizeof text, "%H:%M", &local) == 0) return {};
    return text;
}

std::int64_t SecondsSinceLocalMidnight(std::int64_t time) {
    std::tm local{};
    if (!localTm(time, &local)) return 0;
    return std::int64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec;
}

std::int64_t LocalMidnightOf(std::int64_t time) {
    std::tm local{};
    if (!localTm(time, &local)) return time;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}
