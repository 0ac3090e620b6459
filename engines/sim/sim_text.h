// Reading what the control passes in: bounded texts, time texts, stream URLs, local file URLs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// Longest URL, authorisation text or request the engine takes, and longest file name.
constexpr std::size_t maxTextLength = 4096;
constexpr std::size_t maxPathLength = 4095;

// The text when it is not null and shorter than the bound; none otherwise.
std::optional<std::string_view> boundedText(const char* text, std::size_t maxLength = maxTextLength);
// A file name: not null, not empty, within the path bound, without NUL tricks.
std::optional<std::string> fileNameText(const char* text);

// A time text: "YYYY-MM-DD HH:MM:SS" (local time), "YYYY-MM-DDTHH:MM:SS" or "YYYYMMDDTHHMMSS",
// each optionally followed by "Z" (UTC then). Milliseconds since 1970; -1 for a null or empty
// text; none when the text is not a time.
std::optional<std::int64_t> parseTimeText(const char* text);

// The channel and stream of a stream URL: the number after the last "channels/" or "tracks/"
// (case ignored) is channel * 100 + stream, so ".../channels/302" is channel 3, stream 2.
struct ChannelRef {
    std::int32_t channel = 0;  // 0 when the URL names none
    std::int32_t stream = 1;
};
ChannelRef channelFromURL(std::string_view url);

// The local path of a "file:" URL (percent escapes decoded) or of an absolute path; none for
// anything else.
std::optional<std::string> localPathFromURL(std::string_view url);

}  // namespace sim
