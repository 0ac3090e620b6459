/*
 * Runs the message loop over one process-wide queue of posted messages, timers and a quit flag.
 * Each turn of pump does the first thing that is ready, in the order posted message, quit,
 * painting, due timer, and then starts over; with nothing ready it returns or waits on the clock.
 * Public functions change the queue under its mutex, and those that add work also notify wake. The
 * mutex is released before a window is called or painted, because handlers may post, set timers or
 * quit themselves.
 */
#include "platform/message_loop.h"

#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/system_error.h"
#include "platform/window_table.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace plat {

namespace {

struct PostedMessage {
    HWND window;
    std::uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

// Identified by window and id together; setTimer keeps at most one entry for each pair.
struct Timer {
    HWND window;
    std::uintptr_t id;
    std::int64_t periodMs;
    std::int64_t dueMs;
    std::uint64_t order;  // when it was set: breaks ties between timers due at the same time
};

// The queue that other threads post into. Every member is guarded by mutex; wake is notified
// whenever a message or a quit is queued.
struct MessageQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<PostedMessage> posted;
    std::vector<Timer> timers;
    std::uint64_t nextOrder = 0;
    bool quit = false;
    std::int32_t exitCode = 0;
};

MessageQueue& queue() {
    static MessageQueue* q = new MessageQueue;  // lives for the whole process
    return *q;
}

// The timer that comes first: earliest due, then earliest set.
std::vector<Timer>::iterator firstTimer(std::vector<Timer>& timers) {
    // Gives end() for an empty list, which pump tests before using the result.
    return std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) {
        return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order;
    });
}

enum class Waiting { No, Yes };

struct PumpOutcome {
    std::size_t handled = 0;
    bool quit = false;
    std::int32_t exitCode = 0;
};

// The loop. Without a deadline and with waiting it runs until a quit.
PumpOutcome pump(std::optional<std::int64_t> deadlineMs, Waiting waiting) {
    MessageQueue& q = queue();
    PumpOutcome outcome;
    for (;;) {
        // Fetched anew each turn, so a replaced clock takes effect on the next one.
        std::shared_ptr<Clock> clock = currentClock();
        std::unique_lock lock(q.mutex);
        if (!q.posted.empty()) {
            PostedMessage m = q.posted.front();
            q.posted.pop_front();
            lock.unlock();
            // The window may have gone since the message was posted; the message is then dropped
            // and not counted as handled.
            if (detail::findWindow(m.window)) {
                detail::deliver(m.window, m.message, m.wParam, m.lParam);
                ++outcome.handled;
            }
            // Starting over puts messages posted by the handler ahead of a quit, painting and
            // timers.
            continue;
        }
        // A quit comes after the messages posted before it, ahead of painting and timers.
        if (q.quit) {
            // Cleared so that the next pump does not end at once.
            q.quit = false;
            outcome.quit = true;
            outcome.exitCode = q.exitCode;
            return outcome;
        }
        lock.unlock();
        if (detail::paintNextWindow()) {
            ++outcome.handled;
            continue;
        }
        lock.lock();
        if (!q.posted.empty() || q.quit) continue;  // arrived while painting
        const std::int64_t now = clock->nowMs();
        auto first = firstTimer(q.timers);
        if (first != q.timers.end() && first->dueMs <= now) {
            // Copied while the lock is held: once it is released, setTimer or killTimer may change
            // the vector and invalidate the iterator.
            const HWND window = first->window;
            const std::uintptr_t id = first->id;
            // Counted from now, not from the missed due time, so late ticks merge. A 100 ms timer
            // due at 1000 and reached at 1350 fires once and is next due at 1450. Set before
            // delivery, so that the handler can still stop or restart the timer.
            first->dueMs = now + first->periodMs;
            lock.unlock();
            detail::deliver(window, WM_TIMER, WPARAM(id), 0);
            ++outcome.handled;
            continue;
        }
        // The deadline is looked at only here, once no work is ready.
        if (waiting == Waiting::No || (deadlineMs && now >= *deadlineMs)) return outcome;
        // The earlier of deadline and first timer: 500 and 300 give 300. With neither, until stays
        // empty and the wait has no time limit.
        std::optional<std::int64_t> until = deadlineMs;
        if (first != q.timers.end()) until = until ? std::min(*until, first->dueMs) : first->dueMs;
        // Whatever ends the wait, the next turn checks everything again, so waking without cause
        // does no harm.
        clock->waitUntil(lock, q.wake, until);
    }
}

}  // namespace

namespace detail {

// Clears both lists under one lock, so no other thread sees the window's timers gone but its
// messages still queued.
void forgetWindowTimersAndPosts(HWND window) {
    MessageQueue& q = queue();
    std::lock_guard lock(q.mutex);
    std::erase_if(q.timers, [window](const Timer& t) { return t.window == window; });
    std::erase_if(q.posted, [window](const PostedMessage& m) { return m.window == window; });
}

}  // namespace detail

bool postMessage(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (!detail::isLiveHandle(window)) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    MessageQueue& q = queue();
    {
        std::lock_guard lock(q.mutex);
        q.posted.push_back(PostedMessage{window, message, wParam, lParam});
    }
    // Notified after the lock is released, so the woken loop need not wait for this thread to let
    // go of it.
    q.wake.notify_all();
    return true;
}

// Calls the window directly, so it overtakes messages already posted. Since 0 can also be a
// handler's answer, the last error is what marks a refusal.
LRESULT sendMessage(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    detail::WindowRecord* record = detail::findWindowOrFail(window);
    if (!record) return 0;
    if (record->thread != std::this_thread::get_id()) {
        setLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    return detail::deliver(window, message, wParam, lParam);
}

std::uintptr_t setTimer(HWND window, std::uintptr_t id, std::uint32_t periodMs) {
    if (!detail::findWindowOrFail(window)) return 0;
    // Zero is the failure result, so it cannot serve as an id.
    if (id == 0) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::int64_t period = std::max(periodMs, USER_TIMER_MINIMUM);
    const std::int64_t now = nowMs();
    MessageQueue& q = queue();
    {
        std::lock_guard lock(q.mutex);
        // Setting an existing timer again replaces it and restarts its period from now.
        std::erase_if(q.timers, [&](const Timer& t) { return t.window == window && t.id == id; });
        q.timers.push_back(Timer{window, id, period, now + period, q.nextOrder++});
    }
    q.wake.notify_all();  // a loop waiting for a later timer must wait less now
    return id;
}

bool killTimer(HWND window, std::uintptr_t id) {
    MessageQueue& q = queue();
    std::lock_guard lock(q.mutex);
    const std::size_t removed =
        std::erase_if(q.timers, [&](const Timer& t) { return t.window == window && t.id == id; });
    // Tells an unknown id on an existing window from a window that does not exist.
    if (removed == 0) {
        setLastError(detail::findWindow(window) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

std::size_t pumpPending() { return pump(std::nullopt, Waiting::No).handled; }

std::size_t pumpFor(std::int64_t ms) {
    // A negative time counts as zero; work that is already due is still handled before the
    // deadline ends the loop.
    return pump(nowMs() + std::max<std::int64_t>(ms, 0), Waiting::Yes).handled;
}

std::int32_t runMessageLoop() { return pump(std::nullopt, Waiting::Yes).exitCode; }

void postQuitMessage(std::int32_t exitCode) {
    MessageQueue& q = queue();
    {
        std::lock_guard lock(q.mutex);
        // A flag, not a queue entry: several quits before the loop sees one count as one, with the
        // last exit code.
        q.quit = true;
        q.exitCode = exitCode;
    }
    q.wake.notify_all();
}

// Counts posted messages alone; timers, painting and a pending quit are not included.
std::size_t pendingPostCount() {
    MessageQueue& q = queue();
    std::lock_guard lock(q.mutex);
    return q.posted.size();
}

}  // namespace plat
