// The one clock that every timer and every "now" of the platform goes through. The real clock
// follows the system's monotonic time; the virtual clock is the tests' (and the host's under
// --virtual-clock): it moves only when told, and then runs the message loop through that span so
// that due timers fire in a fixed order, each at its own time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace plat {

class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds on the clock's monotonic scale. Thread-safe.
    virtual std::int64_t nowMs() const = 0;

    // The message loop's idle wait, called with `lock` held (and held again on return): returns
    // when `wake` is notified or, with a deadline, when the clock reaches it; it may return early.
    // The virtual clock does not wait for a deadline: it moves its time there and returns.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                           std::optional<std::int64_t> deadlineMs) = 0;
};

class RealClock final : public Clock {
public:
    std::int64_t nowMs() const override;
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   std::optional<std::int64_t> deadlineMs) override;
};

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::int64_t startMs = 0) : now_(startMs) {}

    std::int64_t nowMs() const override;
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   std::optional<std::int64_t> deadlineMs) override;

    // Lets ms of virtual time pass. When this is the installed clock, the message loop runs
    // through the span (pumpFor): posted messages are handled and every timer that falls due
    // fires at its due time, in order of due time and then of setting. Otherwise only the time
    // moves. Negative spans count as 0.
    void advance(std::int64_t ms);

private:
    std::atomic<std::int64_t> now_;
};

// The installed clock (the real one unless another was installed). Thread-safe.
std::shared_ptr<Clock> currentClock();
// Installs a clock; null installs a real one again. Call it while no message loop runs.
void installClock(std::shared_ptr<Clock> clock);
// currentClock()->nowMs().
std::int64_t nowMs();

// Installs a virtual clock for a scope and puts the previous clock back at its end.
class ScopedVirtualClock {
public:
    explicit ScopedVirtualClock(std::int64_t startMs = 0);
    ~ScopedVirtualClock();
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    VirtualClock& clock() { return *clock_; }
    void advance(std::int64_t ms) { clock_->advance(ms); }

private:
    std::shared_ptr<VirtualClock> clock_;
    std::shared_ptr<Clock> previous_;
};

}  // namespace plat
