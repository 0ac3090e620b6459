// The text overlay document: the device's on-screen-display layout as the page reads and writes
// it, and the date/time texts its date/time item shows.
//
//   <?xml version="1.0" encoding="utf-8"?><OSD><videoResolutionWidth>704</videoResolutionWidth>
//   <videoResolutionHeight>576</videoResolutionHeight><DateTimeOverlay>...</DateTimeOverlay>
//   <channelNameOverlay>...</channelNameOverlay><TextOverlayList><TextOverlay>...</TextOverlay>
//   </TextOverlayList></OSD>   (on one line)
//
// Names and texts are UTF-8 in the document and in the system code page in the list.
#pragma once

#include "overlay/overlay_items.h"

#include <cstdint>
#include <ctime>
#include <string>

// Reads a document into the list: every item read replaces the stored item with the same key or
// is appended; a valid resolution replaces the list's. 0; -1 with last error 22 when the text
// does not parse or 23 when the OSD element is missing, the list untouched.
std::int32_t ReadTextOverlayXml(const char* text, OverlayList& list);

// The document of the list, written unformatted.
std::string WriteTextOverlayXml(const OverlayList& list);

// The strftime pattern of a date format index, clock type and weekday flag.
const char* OverlayTimePattern(std::int32_t dateFormat, bool is24Hour, bool showWeekday);

// A local time formatted by the date/time settings of an item (at most 255 characters).
std::string FormatOverlayTime(const OverlayItem& item, std::time_t time);

// The text with every malformed UTF-8 sequence replaced by U+FFFD.
std::string RepairUtf8(const std::string& text);
