/*
 * Holds the process's installed clock behind a mutex and lets a scope swap in a virtual one.
 */
#include "platform/clock.h"

namespace plat {

namespace {

struct InstalledClock {
    std::mutex mutex;
    std::shared_ptr<Clock> clock = std::make_shared<RealClock>();  // guarded by mutex
};

InstalledClock& installed() {
    // It is never deleted, so code running during static destruction can still ask for the time.
    static InstalledClock* holder = new InstalledClock;  // lives for the whole process
    return *holder;
}

}  // namespace

std::shared_ptr<Clock> currentClock() {
    InstalledClock& holder = installed();
    std::lock_guard lock(holder.mutex);
    // The returned copy keeps the clock alive even if another is installed while it is in use.
    return holder.clock;
}

void installClock(std::shared_ptr<Clock> clock) {
    if (!clock) clock = std::make_shared<RealClock>();
    InstalledClock& holder = installed();
    std::lock_guard lock(holder.mutex);
    holder.clock = std::move(clock);
}

std::int64_t nowMs() { return currentClock()->nowMs(); }

ScopedVirtualClock::ScopedVirtualClock(std::int64_t startMs)
    : clock_(std::make_shared<VirtualClock>(startMs)), previous_(currentClock()) {
    installClock(clock_);
}

// Scopes must end in reverse order of their start, or an older clock is put back too early.
ScopedVirtualClock::~ScopedVirtualClock() { installClock(previous_); }

}  // namespace plat
