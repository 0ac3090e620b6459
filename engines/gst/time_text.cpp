/*
 * Converts time texts to nanoseconds, either as a moment since 1970 or as a position in a file.
 * Both parsers trim blanks first and return nothing for empty as well as malformed text, so a
 * caller that has to tell the two apart asks isEmptyText(). Dates go through a shared range check
 * and then the C library's calendar.
 */
#include "time_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace kovel {

namespace {

constexpr std::int64_t nanosPerSecond = 1000000000;

std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    std::size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    std::size_t end = s.find_last_not_of(" \t");
    return s.substr(begin, end - begin + 1);
}

bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit((unsigned char)c)) return false;
    return true;
}

std::optional<std::int64_t> fromFields(int year, int month, int day, int hour, int minute, int second, bool utc) {
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime() work out whether daylight saving applies to a local time.
    tm.tm_isdst = -1;
    std::time_t t = utc ? timegm(&tm) : std::mktime(&tm);
    if (t == std::time_t(-1)) return std::nullopt;
    return std::int64_t(t) * nanosPerSecond;
}

}  // namespace

bool isEmptyText(const char* text) { return trimmed(text).empty(); }

std::optional<std::int64_t> parseAbsoluteTime(const char* text) {
    std::string s = trimmed(text);
    if (s.empty()) return std::nullopt;
    if (allDigits(s) && s.size() <= 11) return std::int64_t(std::strtoll(s.c_str(), nullptr, 10)) * nanosPerSecond;
    bool utc = false;
    if (s.back() == 'Z' || s.back() == 'z') {
        utc = true;
        s.pop_back();
    }
    int year, month, day, hour, minute, second;
    int consumed = 0;
    // The separator is matched but not stored, so six values count as success. The consumed length
    // refuses trailing text: "2024-03-05 10:00:00x" matches 19 of its 20 characters.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d%*1[ Tt]%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed) == 6 &&
        std::size_t(consumed) == s.size())
        return fromFields(year, month, day, hour, minute, second, utc);
    // Digits are checked beforehand because sscanf would also accept signs and blanks inside the
    // fields.
    if (s.size() == 15 && (s[8] == 'T' || s[8] == 't') && allDigits(s.substr(0, 8)) && allDigits(s.substr(9)) &&
        std::sscanf(s.c_str(), "%4d%2d%2d%*1[Tt]%2d%2d%2d", &year, &month, &day, &hour, &minute, &second) == 6)
        return fromFields(year, month, day, hour, minute, second, utc);
    return std::nullopt;
}

std::optional<std::int64_t> parseFilePosition(const char* text) {
    std::string s = trimmed(text);
    if (s.empty()) return std::nullopt;
    double parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t pos = 0;
    // Reaching pos == size is intended: after "01:" it yields an empty field, which is refused.
    while (pos <= s.size()) {
        std::size_t colon = s.find(':', pos);
        std::string field = s.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        if (field.empty() || count == 3) return std::nullopt;
        char* end = nullptr;
        double value = std::strtod(field.c_str(), &end);
        // strtod() stops at the first character it can't use, so anything left over makes the
        // field invalid.
        if (!end || *end != '\0' || value < 0) return std::nullopt;
        parts[count++] = value;
        if (colon == std::string::npos) break;
        pos = colon + 1;
    }
    double seconds = 0;
    // Each step moves the sum up by one unit: "00:01:15" goes 0, 1, 75. Fields may exceed 59, so
    // "90:00" is 5400 seconds.
    for (int i = 0; i < count; ++i) seconds = seconds * 60 + parts[i];
    return std::int64_t(seconds * double(nanosPerSecond));
}

}  // namespace kovel
