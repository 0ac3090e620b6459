/*
 * Implements the real clock on steady_clock, so changes to the system's date do not disturb
 * timers.
 */
#include "platform/clock.h"

#include <chrono>

namespace plat {

std::int64_t RealClock::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                          std::optional<std::int64_t> deadlineMs) {
    using namespace std::chrono;
    if (!deadlineMs) {
        wake.wait(lock);
        return;
    }
    // nowMs counts from the same epoch, so a deadline on its scale converts straight back to a
    // time point.
    wake.wait_until(lock, steady_clock::time_point(milliseconds(*deadlineMs)));
}

}  // namespace plat
