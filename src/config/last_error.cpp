#include "config/last_error.h"

#include <atomic>

namespace {
// Process-wide by nature; engine callbacks never set it, but an atomic keeps a stray cross-thread
// read well defined.
std::atomic<std::int32_t> lastError{0};
}  // namespace

std::int32_t GetPluginLastError() { return lastError.load(std::memory_order_relaxed); }

void SetPluginLastError(std::int32_t code) { lastError.store(code, std::memory_order_relaxed); }
