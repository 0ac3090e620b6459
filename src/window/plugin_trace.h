// The printf-style trace of the window framework and the layers above it. It writes to standard
// error only when the environment variable ZELVANE_TRACE is set to anything but empty or "0";
// otherwise, as in a shipped build, it writes nothing.
//
// Traces never show credentials: the user information of every rtsp://, http:// and https:// URL
// in the formatted text is cut out before it is written ("rtsp://user:pass@host" becomes
// "rtsp://host").
#pragma once

#include <string>
#include <string_view>

// Formats and writes one trace line (a line end is added when the text has none).
void PluginTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when traces are written.
bool PluginTraceEnabled();

// The text with the user information of every URL cut out.
std::string StripUrlCredentials(std::string_view text);
