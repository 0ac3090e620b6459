// The simulated engine's clock and the threads that run on it.
//
// Every engine thread (one render thread per stream, one worker for messages and transfers) is a
// participant: it does the work that is due by the engine's "now", reports itself idle and waits.
// The clock is real by default. Switched to virtual, "now" moves only when advance() is called,
// which wakes the participants and returns once each of them has done everything due by the new
// time and has no request left. Callbacks therefore always run on engine threads, in both modes,
// and a test that advances sees a fixed number of frames, bytes and messages.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

enum class ClockMode { Real, Virtual };

class Scheduler;

// One engine thread's scheduling state. All fields are guarded by the scheduler's mutex.
struct Participant {
    std::thread::id thread;     // set by the thread itself when it starts
    bool idle = false;          // waiting with nothing due and no request
    std::int64_t idleAt = -1;   // the clock value it was idle at
    bool finished = false;      // left its loop; never waited for again
};

class Scheduler {
public:
    Scheduler();

    // Milliseconds on the engine's clock: steady time, or the virtual count.
    std::int64_t now();
    // Milliseconds since 1970 that "now" stands for (the device clock shown on live pictures).
    std::int64_t wallNow();
    ClockMode mode();
    // Changes the time source; a change counts as a new epoch, in which every stream re-anchors
    // its frame times at the new "now". For the virtual clock the wall time starts at
    // epochSeconds, or at the real wall time when that is negative.
    void setMode(ClockMode mode, std::int64_t epochSeconds = -1);
    std::uint64_t epoch();

    // Virtual clock only: moves "now" on and waits until every participant except one running on
    // the calling thread has caught up. False on the real clock, for a negative step, or when the
    // participants did not catch up within the safety bound (a callback that blocks).
    bool advance(std::int64_t milliseconds);
    // Waits until every participant (but the caller) is idle at the current time.
    bool sync();

    // Participants. add/remove take the lock themselves.
    void add(Participant* participant);
    void remove(Participant* participant);

    // For participant loops and for posting requests to them.
    std::mutex& mutex() { return mutex_; }
    std::int64_t nowLocked() const;
    std::uint64_t epochLocked() const { return epoch_; }
    ClockMode modeLocked() const { return mode_; }
    std::int64_t wallNowLocked() const;
    // Marks a participant busy (a request was posted for it) and wakes every participant.
    void wakeLocked(Participant* participant);
    void wakeAllLocked() { wake_.notify_all(); }
    // Called by a participant with the lock held and nothing to do before `due` (a value of
    // INT64_MAX means "nothing scheduled"): reports idle and waits for the time, a wake or a mode
    // change. The caller re-examines its state afterwards.
    void idleWait(std::unique_lock<std::mutex>& lock, Participant& participant, std::int64_t due);
    // Called by a participant as it leaves its loop.
    void finishLocked(Participant& participant);

private:
    bool caughtUpLocked(std::int64_t target, std::thread::id caller) const;
    bool waitCaughtUp(std::unique_lock<std::mutex>& lock, std::int64_t target);

    std::mutex mutex_;
    std::condition_variable wake_;  // participants wait here
    std::condition_variable idle_;  // advance and sync wait here
    ClockMode mode_ = ClockMode::Real;               // guarded by mutex_
    std::uint64_t epoch_ = 0;                        // guarded by mutex_
    std::int64_t virtualNow_ = 0;                    // guarded by mutex_
    std::int64_t virtualWallBase_ = 0;               // guarded by mutex_
    const std::chrono::steady_clock::time_point steadyBase_;
    std::vector<Participant*> participants_;         // guarded by mutex_
};

}  // namespace sim
