/*
 * Gives the engine threads one clock, real or virtual, and lets a caller wait until they have
 * caught up with it. A participant's thread calls idleWait when it has nothing to do; advance
 * moves virtual time, marks all participants busy, wakes them and waits for them to go idle at the
 * new time. wake_ carries signals to the threads and idle_ carries them back. State is guarded by
 * mutex_, which callers of idleWait and the Locked methods must already hold.
 */
#include "sim_scheduler.h"

#include <algorithm>
#include <limits>

namespace sim {
namespace {
// How long advance and sync wait for the engine threads before giving up. Only a callback that
// blocks (for example on a lock that the advancing thread holds) can use it up.
constexpr auto catchUpBound = std::chrono::seconds(20);

std::int64_t realWallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

Scheduler::Scheduler() : steadyBase_(std::chrono::steady_clock::now()) {}

// Real time counts from the scheduler's construction on the steady clock, so a change of the
// system time does not shift it.
std::int64_t Scheduler::nowLocked() const {
    if (mode_ == ClockMode::Virtual) return virtualNow_;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - steadyBase_)
        .count();
}

std::int64_t Scheduler::now() {
    std::lock_guard lock(mutex_);
    return nowLocked();
}

std::int64_t Scheduler::wallNowLocked() const {
    if (mode_ == ClockMode::Virtual) return virtualWallBase_ + virtualNow_;
    return realWallMs();
}

std::int64_t Scheduler::wallNow() {
    std::lock_guard lock(mutex_);
    return wallNowLocked();
}

ClockMode Scheduler::mode() {
    std::lock_guard lock(mutex_);
    return mode_;
}

std::uint64_t Scheduler::epoch() {
    std::lock_guard lock(mutex_);
    return epoch_;
}

void Scheduler::setMode(ClockMode mode, std::int64_t epochSeconds) {
    std::lock_guard lock(mutex_);
    if (mode == ClockMode::Virtual) {
        // The virtual clock continues from the real one, so that times already taken stay in order.
        virtualNow_ = nowLocked();
        // Chosen so that wall time starts at the requested moment: with virtual time 5000 and
        // epoch second 100 the base is 95000, and wallNow gives 100000. A negative epoch takes the
        // real wall time.
        virtualWallBase_ = (epochSeconds >= 0 ? epochSeconds * 1000 : realWallMs()) - virtualNow_;
    }
    if (mode != mode_ || mode == ClockMode::Virtual) ++epoch_;
    // Set only now because nowLocked above has to read the clock of the old mode.
    mode_ = mode;
    for (Participant* p : participants_) p->idle = false;
    wake_.notify_all();
}

// The caller's own thread is exempt, as a callback that calls advance or sync would otherwise wait
// for itself.
bool Scheduler::caughtUpLocked(std::int64_t target, std::thread::id caller) const {
    return std::all_of(participants_.begin(), participants_.end(), [&](const Participant* p) {
        return p->finished || p->thread == caller || (p->idle && p->idleAt >= target);
    });
}

bool Scheduler::waitCaughtUp(std::unique_lock<std::mutex>& lock, std::int64_t target) {
    const auto caller = std::this_thread::get_id();
    return idle_.wait_for(lock, catchUpBound, [&] { return caughtUpLocked(target, caller); });
}

// False can also mean that the wait timed out, and virtual time has then moved all the same.
bool Scheduler::advance(std::int64_t milliseconds) {
    std::unique_lock lock(mutex_);
    if (mode_ != ClockMode::Virtual || milliseconds < 0) return false;
    virtualNow_ += milliseconds;
    // Without this, advance(0) would accept threads that went idle earlier at the same time,
    // before they looked for work again.
    for (Participant* p : participants_) p->idle = false;
    wake_.notify_all();
    return waitCaughtUp(lock, virtualNow_);
}

bool Scheduler::sync() {
    std::unique_lock lock(mutex_);
    // In real mode the lowest value accepts any idle thread, whenever it went idle.
    const std::int64_t target = mode_ == ClockMode::Virtual ? virtualNow_ : std::numeric_limits<std::int64_t>::min();
    return waitCaughtUp(lock, target);
}

void Scheduler::add(Participant* participant) {
    std::lock_guard lock(mutex_);
    participants_.push_back(participant);
}

void Scheduler::remove(Participant* participant) {
    std::lock_guard lock(mutex_);
    participants_.erase(std::remove(participants_.begin(), participants_.end(), participant), participants_.end());
    // The removed participant may be the last one that advance or sync was waiting for.
    idle_.notify_all();
}

// With null no idle flag changes, so a thread in a timed wait sleeps on, while one in an untimed
// wait returns.
void Scheduler::wakeLocked(Participant* participant) {
    if (participant != nullptr) participant->idle = false;
    wake_.notify_all();
}

void Scheduler::idleWait(std::unique_lock<std::mutex>& lock, Participant& participant, std::int64_t due) {
    participant.idle = true;
    participant.idleAt = nowLocked();
    idle_.notify_all();
    const std::uint64_t epochBefore = epoch_;
    // Having no due time also takes the untimed wait, since adding the largest value to
    // steadyBase_ would overflow. This wait can return without cause, so the caller must check
    // again for work.
    if (mode_ == ClockMode::Virtual || due == std::numeric_limits<std::int64_t>::max()) {
        // Virtual time moves only by advance, which wakes everyone; so does every request.
        wake_.wait(lock);
    } else {
        const auto deadline = steadyBase_ + std::chrono::milliseconds(due);
        wake_.wait_until(lock, deadline, [&] { return !participant.idle || epoch_ != epochBefore; });
    }
    // From here until its next idleWait the thread counts as busy, which holds back advance and
    // sync.
    participant.idle = false;
}

void Scheduler::finishLocked(Participant& participant) {
    participant.finished = true;
    participant.idle = false;
    idle_.notify_all();
}

}  // namespace sim
