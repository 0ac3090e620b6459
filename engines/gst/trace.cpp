/*
 * Formats each diagnostic message into a fixed buffer and prints it to standard error as one line.
 */
#include "trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kovel {

namespace {

bool traceEnabled() {
    // Read once, at the first call; later changes to the variable have no effect.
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
    // Longer messages are cut to 1023 characters.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "kovel: %s\n", line);
}

}  // namespace kovel
