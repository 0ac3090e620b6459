/*
 * Checks window timers against a clock that the tests move forward themselves, so no test has to
 * wait. The fixture makes two windows and hooks the message recorder to note each WM_TIMER with
 * its window, id and time since the start. A test sets timers, advances the clock and compares the
 * list of ticks. The last test uses the clock without any window.
 */
#include "message_recorder.h"

#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace plat {
namespace {

using test::MessageRecorder;

// Each WM_TIMER as (window, timer id, the clock's time when it fired).
struct Tick {
    HWND window;
    std::uintptr_t id;
    std::int64_t atMs;
    friend bool operator==(const Tick&, const Tick&) = default;
    friend void PrintTo(const Tick& t, std::ostream* out) {
        *out << "{window " << reinterpret_cast<std::uintptr_t>(t.window) << ", id " << t.id << ", at " << t.atMs << "}";
    }
};

class VirtualClockTimers : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Ticks are stored relative to this moment, so expected times do not depend on what the
        // clock reads at first.
        start = now();
        MessageRecorder::hook() = [this](HWND w, std::uint32_t message, WPARAM wParam,
                                         LPARAM) -> std::optional<LRESULT> {
            if (message == WM_TIMER) ticks.push_back(Tick{w, std::uintptr_t(wParam), now() - start});
            return std::nullopt;
        };
        a = topLevel({0, 0, 10, 10});
        b = topLevel({0, 0, 10, 10});
        pumpPending();
    }
    std::int64_t start = 0;
    std::vector<Tick> ticks;
    HWND a = nullptr;
    HWND b = nullptr;
};

TEST_F(VirtualClockTimers, FireByDueTimeThenByTheOrderTheyWereSet) {
    setTimer(b, 7, 300);
    setTimer(a, 2, 100);
    setTimer(a, 3, 300);  // due with b's timer 7, set after it and after a's timer 2
    // One advance delivers each tick at its own due time and not at 650. Timer 7 was set first, so
    // at 300 and 600 it comes before timer 2, which comes before timer 3.
    advance(650);
    const std::vector<Tick> expected{
        {a, 2, 100}, {a, 2, 200}, {b, 7, 300}, {a, 2, 300}, {a, 3, 300},
        {a, 2, 400}, {a, 2, 500}, {b, 7, 600}, {a, 2, 600}, {a, 3, 600},
    };
    EXPECT_EQ(ticks, expected);
    EXPECT_EQ(now() - start, 650);
}

TEST_F(VirtualClockTimers, ResettingReplacesAndKillingStops) {
    setTimer(a, 2, 100);
    advance(50);
    // Set again at 50 with a period of 1000, the timer is next due at 1050, and the old due time
    // of 100 is dropped.
    EXPECT_EQ(setTimer(a, 2, 1000), 2u);  // counted again from now
    advance(1000);
    EXPECT_EQ(ticks, (std::vector<Tick>{{a, 2, 1050}}));
    EXPECT_TRUE(killTimer(a, 2));
    EXPECT_FALSE(killTimer(a, 2));
    advance(5000);
    EXPECT_EQ(ticks.size(), 1u);
}

TEST_F(VirtualClockTimers, TimersOfADestroyedWindowVanish) {
    // Both windows use id 4 on purpose: a timer is known by window and id together, so destroying
    // one window must leave the other's timer running.
    setTimer(a, 4, 100);
    setTimer(b, 4, 100);
    destroyWindow(a);
    advance(250);
    EXPECT_EQ(ticks, (std::vector<Tick>{{b, 4, 100}, {b, 4, 200}}));
    EXPECT_FALSE(killTimer(a, 4));
}

TEST_F(VirtualClockTimers, AHandlerCanStopItsOwnTimerOrDestroyItsWindow) {
    setTimer(a, 5, 100);
    setTimer(b, 6, 100);
    // Replaces the fixture's hook. Each window's timer is ended from inside its own tick, so
    // neither may fire again in the remaining 900 ms.
    MessageRecorder::hook() = [this](HWND w, std::uint32_t message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_TIMER) return std::nullopt;
        ticks.push_back(Tick{w, std::uintptr_t(wParam), now() - start});
        if (w == a) killTimer(a, 5);
        if (w == b) destroyWindow(b);
        return 0;
    };
    advance(1000);
    EXPECT_EQ(ticks, (std::vector<Tick>{{a, 5, 100}, {b, 6, 100}}));
}

TEST_F(VirtualClockTimers, ShortPeriodsAreRaisedToTheMinimumAndIdZeroIsRefused) {
    // A period of 0 is raised to 10, which gives ticks at 10 and 20 before the advance ends at 25.
    setTimer(a, 1, 0);
    advance(25);
    EXPECT_EQ(ticks, (std::vector<Tick>{{a, 1, 10}, {a, 1, 20}}));
    EXPECT_EQ(setTimer(a, 0, 100), 0u);
}

TEST_F(VirtualClockTimers, PostedMessagesComeBeforeATimerDueAtTheSameTime) {
    setTimer(a, 9, 100);
    // Stops at 99, one short of the due time, so the message is already queued when the clock
    // reaches 100.
    advance(100 - 1);
    postMessage(a, WM_USER + 1, 0, 0);
    MessageRecorder::clear();
    advance(1);
    EXPECT_TRUE(test::recordedSequenceIs({{a, WM_USER + 1}, {a, WM_TIMER}}));
}

TEST(VirtualClock, OnlyTheInstalledClockRunsTheLoop) {
    // This clock is never installed, so advancing it changes only its own time: 500 + 250 = 750.
    // The negative step is ignored.
    VirtualClock loose(500);
    loose.advance(250);
    loose.advance(-10);
    EXPECT_EQ(loose.nowMs(), 750);
    {
        ScopedVirtualClock scoped(42);
        EXPECT_EQ(nowMs(), 42);
        scoped.advance(8);
        EXPECT_EQ(nowMs(), 50);
    }
    // Leaving the block has uninstalled the scoped clock, so the current one is a real clock.
    EXPECT_NE(dynamic_cast<RealClock*>(currentClock().get()), nullptr);
}

}  // namespace
}  // namespace plat
