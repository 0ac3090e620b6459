// Times of the timeline: seconds since 1970-01-01 UTC, shown and read in local time (the TZ of the
// process).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Reads a local date and time: year-month-day with '-' or '/', then optionally hour:minute or
// hour:minute:second after spaces; spaces around the whole are allowed. Before reading, every 'T'
// becomes a space and every 'Z' is dropped, so the device's "2014-02-17T08:26:19Z" reads as
// 2014-02-17 08:26:19 local time (the Z is not honoured as UTC). False, *time untouched, for any
// other text, for fields out of range (month 13, 30 February, hour 24) and years outside
// 1000..9999.
bool ParseLocalTimeText(std::string_view text, std::int64_t* time);

// The time as local "%Y-%m-%d %H:%M:%S"; "" when it cannot be represented.
std::string FormatLocalTime(std::int64_t time);
// The time as local "%H:%M".
std::string FormatLocalHourMinute(std::int64_t time);
// Seconds from the local midnight before the time to the time (0..86399 on ordinary days).
std::int64_t SecondsSinceLocalMidnight(std::int64_t time);
// The local midnight of the day holding the time.
std::int64_t LocalMidnightOf(std::int64_t time);
