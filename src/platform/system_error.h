// The system's last error of the window calls: a per-thread code that a failing call sets and
// that the caller reads right after it (what the control traces as "Error:%d"). A successful
// call leaves it as it was.
#pragma once

#include <cstdint>

namespace plat {

constexpr std::uint32_t ERROR_SUCCESS = 0;
constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;          // a call made on a thread that may not make it
constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr std::uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr std::uint32_t ERROR_TLW_WITH_WSCHILD = 1406;  // WS_CHILD without a parent
constexpr std::uint32_t ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr std::uint32_t ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr std::uint32_t ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr std::uint32_t ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr std::uint32_t ERROR_INVALID_MONITOR_HANDLE = 1461;

// The calling thread's last error.
std::uint32_t getLastError();
void setLastError(std::uint32_t code);

}  // namespace plat
