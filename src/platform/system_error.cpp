/*
 * Keeps one error code per thread, so threads never overwrite each other's.
 */
#include "platform/system_error.h"

namespace plat {

namespace {
thread_local std::uint32_t lastError = ERROR_SUCCESS;
}

std::uint32_t getLastError() { return lastError; }

void setLastError(std::uint32_t code) { lastError = code; }

}  // namespace plat
