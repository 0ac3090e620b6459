#include "config/last_error.h"

#include <atomic>

namespace {
// Process-wide by nature; engine callbacks never set it, but an atomic keeps a stray cross-thread
// read well defined.
std::atomic<std::int32_t> lastError{0};
// Initial-exec: the library may be loaded with dlopen, and the sanitizers' exit checks must not
// meet the dynamic TLS block of an unloaded library.
__attribute__((tls_model("initial-exec"))) thread_local std::int32_t threadLastError = 0;
}  // namespace

std::int32_t GetPluginLastError() { return lastError.load(std::memory_order_relaxed); }

void SetPluginLastError(std::int32_t code) {
    lastError.store(code, std::memory_order_relaxed);
    threadLastError = code;
}

std::int32_t GetThreadLastError() { return threadLastError; }

void ClearThreadLastError() { threadLastError = 0; }
