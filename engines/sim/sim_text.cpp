/*
 * Checks and converts text handed in by callers: bounded strings, file names, times, channel
 * numbers in URLs and local paths. The optional results are empty for unusable input, while
 * channelFromURL falls back to a default ChannelRef. The functions keep no state between calls.
 */
#include "sim_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace sim {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool validDate(const std::tm& t) {
    // The fields are already in tm form: years count from 1900, so 70 is 1970 and 1100 is 3000,
    // and months start at 0.
    return t.tm_year >= 70 && t.tm_year <= 1100 && t.tm_mon >= 0 && t.tm_mon <= 11 && t.tm_mday >= 1 &&
           t.tm_mday <= 31 && t.tm_hour >= 0 && t.tm_hour <= 23 && t.tm_min >= 0 && t.tm_min <= 59 &&
           t.tm_sec >= 0 && t.tm_sec <= 60;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string_view> boundedText(const char* text, std::size_t maxLength) {
    if (text == nullptr) return std::nullopt;
    // Looking one character past the limit tells a text of exactly maxLength from a longer one
    // without reading further. The result points into the caller's memory and must not outlive it.
    const std::size_t length = strnlen(text, maxLength + 1);
    if (length > maxLength) return std::nullopt;
    return std::string_view(text, length);
}

std::optional<std::string> fileNameText(const char* text) {
    const auto name = boundedText(text, maxPathLength);
    if (!name || name->empty()) return std::nullopt;
    return std::string(*name);
}

std::optional<std::int64_t> parseTimeText(const char* text) {
    // No text means "no time" and gives -1, which callers can tell from the empty result for a
    // malformed one.
    if (text == nullptr || *text == '\0') return -1;
    const auto bounded = boundedText(text, 64);
    if (!bounded) return std::nullopt;
    std::tm t{};
    int consumed = 0;
    const char* s = text;
    bool parsed = false;
    // %n is not counted among the six conversions, but records where the scan stopped. For
    // "20240131T101500Z" the third form matches, consumed is 15 and "Z" is left, which selects UTC
    // instead of local time.
    if (std::sscanf(s, "%4d-%2d-%2d %2d:%2d:%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                    &t.tm_sec, &consumed) == 6 ||
        std::sscanf(s, "%4d-%2d-%2dT%2d:%2d:%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                    &t.tm_sec, &consumed) == 6 ||
        std::sscanf(s, "%4d%2d%2dT%2d%2d%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                    &t.tm_sec, &consumed) == 6)
        parsed = consumed > 0;
    if (!parsed) return std::nullopt;
    const std::string_view rest(s + consumed);
    const bool utc = rest == "Z" || rest == "z";
    if (!utc && !rest.empty()) return std::nullopt;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    if (!validDate(t)) return std::nullopt;
    // Lets mktime work out whether daylight saving applies on that date.
    t.tm_isdst = -1;
    const std::time_t seconds = utc ? timegm(&t) : std::mktime(&t);
    // Times before 1970 are refused along with errors, so a negative result can only mean "no
    // time".
    if (seconds == std::time_t(-1) || seconds < 0) return std::nullopt;
    return std::int64_t(seconds) * 1000;
}

ChannelRef channelFromURL(std::string_view url) {
    const std::string text = lower(url);
    std::size_t best = std::string::npos;
    for (const char* marker : {"channels/", "tracks/"}) {
        const std::size_t at = text.rfind(marker);
        if (at != std::string::npos && (best == std::string::npos || at > best)) best = at + std::strlen(marker);
    }
    ChannelRef ref;
    if (best == std::string::npos) return ref;
    std::int64_t number = 0;
    std::size_t digits = 0;
    // At most nine digits are read, so the channel fits in 32 bits.
    while (best + digits < text.size() && std::isdigit(static_cast<unsigned char>(text[best + digits])) && digits < 9)
        number = number * 10 + (text[best + digits++] - '0');
    if (digits == 0) return ref;
    // The last two digits are the stream: "channels/102" gives channel 1, stream 2, and 100 gives
    // channel 1 with stream 0 raised to 1. Below 100 the whole number is the channel and the
    // stream keeps its default.
    if (number >= 100) {
        ref.channel = std::int32_t(number / 100);
        ref.stream = std::max<std::int32_t>(std::int32_t(number % 100), 1);
    } else {
        ref.channel = std::int32_t(number);
    }
    return ref;
}

std::optional<std::string> localPathFromURL(std::string_view url) {
    std::string_view path;
    if (url.size() >= 7 && lower(url.substr(0, 7)) == "file://") {
        path = url.substr(7);
        // "file://localhost/x" names the same file as "file:///x".
        if (!path.empty() && path.front() != '/') {
            const std::size_t slash = path.find('/');
            if (slash == std::string_view::npos || lower(path.substr(0, slash)) != "localhost") return std::nullopt;
            path = path.substr(slash);
        }
    } else if (!url.empty() && url.front() == '/') {
        // A plain path is not a URL, so a percent sign in it is kept as it stands.
        return std::string(url);
    } else {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // "%20" becomes 2 * 16 + 0 = 32, a space. A percent sign without two hex digits after it
        // is copied unchanged.
        if (path[i] == '%' && i + 2 < path.size() && hexDigit(path[i + 1]) >= 0 && hexDigit(path[i + 2]) >= 0) {
            const char decoded = char(hexDigit(path[i + 1]) * 16 + hexDigit(path[i + 2]));
            // A zero byte would end the path early in C functions that open it.
            if (decoded == '\0') return std::nullopt;
            out += decoded;
            i += 2;
        } else {
            out += path[i];
        }
    }
    if (out.empty() || out.size() > maxPathLength) return std::nullopt;
    return out;
}

}  // namespace sim
