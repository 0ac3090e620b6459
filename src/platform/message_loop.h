// Messages and timers. One user-interface thread owns the windows and runs the loop; posting is
// the only call other threads make. The loop handles, in this order of priority: posted messages
// (first in, first out), a quit, WM_PAINT for invalid visible windows, then due timers (WM_TIMER with
// wParam = the timer id), earliest due first and, for the same due time, the one set first.
// Messages posted to a window that is gone by the time they come up are dropped; the timers of a
// destroyed window vanish with it.
//
// Handlers may pump again (nested loops), create and destroy windows and set timers.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>

namespace plat {

// Timers cannot be shorter than this, as on the system; shorter periods are raised to it.
constexpr std::uint32_t USER_TIMER_MINIMUM = 10;

// Queues a message for a live window. Thread-safe: any thread may post. False for a stale or null
// window (ERROR_INVALID_WINDOW_HANDLE).
bool postMessage(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

// Calls the window's procedure now and returns its result. Only on the thread that created the
// window: elsewhere it returns 0 and sets ERROR_WINDOW_OF_OTHER_THREAD. 0 for a stale window.
LRESULT sendMessage(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

// Starts or restarts timer `id` of a window: it fires every periodMs from now. Setting an id
// again replaces the timer (new period, counted from now). Returns id; 0 for a stale window or
// id 0 (ERROR_INVALID_PARAMETER).
std::uintptr_t setTimer(HWND window, std::uintptr_t id, std::uint32_t periodMs);
// Stops a timer; false when the window has no timer of that id.
bool killTimer(HWND window, std::uintptr_t id);

// Handles everything that is waiting now (posted messages, paints, timers due by now) without
// letting time pass. Returns the number of messages handled.
std::size_t pumpPending();
// Runs the loop for ms on the installed clock: in real time it sleeps between messages, in virtual
// time it moves the clock from timer to timer and ends at now + ms. Returns the number handled.
std::size_t pumpFor(std::int64_t ms);
// Runs the loop until postQuitMessage; returns the exit code given to it.
std::int32_t runMessageLoop();
// Ends the innermost running pump (or the next one to start) once the messages posted before the
// quit are handled; paints and timers that wait are left for a later pump. Thread-safe.
void postQuitMessage(std::int32_t exitCode);

// The number of posted messages waiting (for diagnostics and tests). Thread-safe.
std::size_t pendingPostCount();

}  // namespace plat
