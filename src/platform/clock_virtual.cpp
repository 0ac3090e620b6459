/*
 * Implements the clock whose time moves only by waiting for a deadline or by advance.
 */
#include "platform/clock.h"

#include "platform/message_loop.h"

#include <algorithm>

namespace plat {

std::int64_t VirtualClock::nowMs() const { return now_.load(std::memory_order_acquire); }

void VirtualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                             std::optional<std::int64_t> deadlineMs) {
    if (!deadlineMs) {
        wake.wait(lock);  // nothing falls due: only another thread's post can end the wait
        return;
    }
    std::int64_t now = now_.load(std::memory_order_acquire);
    // A failed exchange reloads now, so the loop ends once the time has reached the deadline, and
    // a later time is never set back.
    while (now < *deadlineMs && !now_.compare_exchange_weak(now, *deadlineMs, std::memory_order_acq_rel)) {
    }
}

void VirtualClock::advance(std::int64_t ms) {
    ms = std::max<std::int64_t>(ms, 0);
    if (currentClock().get() == this) {
        // The time is not added here: the loop has to step through the span so that timers see
        // their own due times.
        pumpFor(ms);
        return;
    }
    now_.fetch_add(ms, std::memory_order_acq_rel);
}

}  // namespace plat
