#include "trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kovel {

namespace {

bool traceEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("ZELVANE_ENGINE_TRACE");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return enabled;
}

}  // namespace

void trace(const char* format, ...) {
    if (!traceEnabled()) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "kovel: %s\n", line);
}

std::string redactURL(const std::string& url) {
    std::size_t scheme = url.find("://");
    std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    std::size_t pathStart = url.find('/', hostStart);
    std::size_t at = url.rfind('@', pathStart == std::string::npos ? url.size() : pathStart);
    if (at == std::string::npos || at < hostStart) return url;
    return url.substr(0, hostStart) + url.substr(at + 1);
}

}  // namespace kovel
