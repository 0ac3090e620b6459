#include "window/plugin_trace.h"

#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
    }
    return true;
}

// Characters that end the authority part of a URL inside free text.
bool endsAuthority(char c) {
    return c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' ||
           std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string StripUrlCredentials(std::string_view text) {
    static constexpr std::array<std::string_view, 3> schemes{"rtsp://", "http://", "https://"};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::string_view scheme;
        for (std::string_view s : schemes) {
            if (startsWithNoCase(text, i, s)) scheme = s;
        }
        if (scheme.empty()) {
            out.push_back(text[i++]);
            continue;
        }
        out.append(text.substr(i, scheme.size()));
        i += scheme.size();
        std::size_t end = i;
        while (end < text.size() && !endsAuthority(text[end])) ++end;
        const std::string_view authority = text.substr(i, end - i);
        const std::size_t at = authority.rfind('@');
        out.append(at == std::string_view::npos ? authority : authority.substr(at + 1));
        i = end;
    }
    return out;
}

bool PluginTraceEnabled() {
    const char* value = std::getenv("ZELVANE_TRACE");
    return value && *value && std::strcmp(value, "0") != 0;
}

void PluginTrace(const char* format, ...) {
    if (!format || !PluginTraceEnabled()) return;
    std::va_list args;
    va_start(args, format);
    std::va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        return;
    }
    std::string text(std::size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(std::size_t(length));
    std::string line = StripUrlCredentials(text);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}
