/*
 * Checks the order in which queued messages, paints and timers are delivered and how a quit
 * message ends the loop. The fixture makes two recording windows and empties the log; tests then
 * post, send, invalidate or set timers, pump, and compare the log with the expected sequence.
 * Hooks act from inside a handler, for instance to destroy a window or to quit. Time is virtual
 * except in the last test, so timer results are exact.
 */
#include "message_recorder.h"

#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/system_error.h"
#include "platform/window_class.h"
#include "platform/window_paint.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

using test::MessageRecorder;
using test::recordedSequenceIs;

// Two windows are needed to show that order holds across the queue as a whole, not just within one
// window.
class MessageQueue : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        a = topLevel({0, 0, 10, 10});
        b = topLevel({0, 0, 10, 10});
        pumpPending();
        MessageRecorder::clear();
    }
    HWND a = nullptr;
    HWND b = nullptr;
};

TEST_F(MessageQueue, PostsArriveInOrderWithTheirParameters) {
    ASSERT_TRUE(postMessage(a, WM_USER + 200, 3, 9));
    ASSERT_TRUE(postMessage(b, WM_USER + 201, 4, 10));
    ASSERT_TRUE(postMessage(a, WM_USER + 200, 5, 11));
    EXPECT_EQ(pendingPostCount(), 3u);
    // Posting only queues: no handler runs until the pump, which returns the number of messages
    // handled.
    EXPECT_TRUE(recordedSequenceIs({}));
    EXPECT_EQ(pumpPending(), 3u);
    EXPECT_TRUE(recordedSequenceIs({{a, WM_USER + 200}, {b, WM_USER + 201}, {a, WM_USER + 200}}));
    EXPECT_EQ(MessageRecorder::log()[2].wParam, 5u);
    EXPECT_EQ(MessageRecorder::log()[2].lParam, 11);
}

TEST_F(MessageQueue, PostsToAWindowThatWentAreDropped) {
    ASSERT_TRUE(postMessage(a, WM_USER, 0, 0));
    ASSERT_TRUE(postMessage(b, WM_USER, 0, 0));
    destroyWindow(a);
    // Drops the messages recorded while a was destroyed, leaving only what the pump delivers.
    MessageRecorder::clear();
    pumpPending();
    EXPECT_TRUE(recordedSequenceIs({{b, WM_USER}}));
    EXPECT_FALSE(postMessage(a, WM_USER, 0, 0));
    EXPECT_EQ(getLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(MessageQueue, AHandlerDestroyingTheTargetOfLaterPostsIsSafe) {
    MessageRecorder::hook() = [this](HWND w, std::uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // The post for b is already queued when b goes. The log must show its destruction but not
        // its WM_USER.
        if (w == a && message == WM_USER) destroyWindow(b);
        return std::nullopt;
    };
    postMessage(a, WM_USER, 0, 0);
    postMessage(b, WM_USER, 0, 0);
    pumpPending();
    EXPECT_TRUE(recordedSequenceIs({{a, WM_USER}, {b, WM_DESTROY}, {b, WM_NCDESTROY}}));
}

TEST_F(MessageQueue, SendCallsTheProcedureNowAndReturnsItsResult) {
    MessageRecorder::hook() = [](HWND, std::uint32_t message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER + 7) return LRESULT(wParam * 2);
        return std::nullopt;
    };
    // The hook's answer, 21 * 2 = 42, comes straight back without any pumping.
    EXPECT_EQ(sendMessage(a, WM_USER + 7, 21, 0), 42);
    EXPECT_TRUE(recordedSequenceIs({{a, WM_USER + 7}}));
}

TEST_F(MessageQueue, PostsComeBeforePaintsAndPaintsBeforeTimers) {
    setTimer(b, 1, 10);
    // Stops 1 ms before the timer is due. The later advance(1) then makes post, paint and timer
    // ready together, and the paint was requested before the post, so the recorded order shows
    // priority and not age.
    advance(9);
    invalidateRect(a, nullptr, false);
    postMessage(b, WM_USER, 0, 0);
    MessageRecorder::clear();
    advance(1);
    EXPECT_TRUE(recordedSequenceIs({{b, WM_USER}, {a, WM_PAINT}, {b, WM_TIMER}}));
}

TEST_F(MessageQueue, QuitEndsTheLoopWithItsCode) {
    MessageRecorder::hook() = [this](HWND w, std::uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_TIMER) {
            // Stops the timer so that it fires once, then leaves the quit to the message posted to
            // b, which makes the loop do another round after the timer.
            killTimer(w, 1);
            postMessage(b, WM_USER + 1, 0, 0);
        }
        if (message == WM_USER + 1) postQuitMessage(3);
        return std::nullopt;
    };
    setTimer(a, 1, 500);
    const std::int64_t before = now();
    EXPECT_EQ(runMessageLoop(), 3);
    EXPECT_EQ(now() - before, 500);  // virtual time ran to the timer and no further
    EXPECT_TRUE(recordedSequenceIs({{a, WM_TIMER}, {b, WM_USER + 1}}));
}

// A message posted after the quit is still handled before the loop returns. The paint isn't lost
// either: it stays pending and arrives with the next pump.
TEST_F(MessageQueue, QuitWaitsForThePostedMessagesButNotForPaints) {
    postMessage(a, WM_USER + 1, 0, 0);
    postQuitMessage(5);
    postMessage(b, WM_USER + 2, 0, 0);
    invalidateRect(a, nullptr, false);
    EXPECT_EQ(runMessageLoop(), 5);
    EXPECT_TRUE(recordedSequenceIs({{a, WM_USER + 1}, {b, WM_USER + 2}}));
    pumpPending();
    EXPECT_EQ(MessageRecorder::only(WM_PAINT).size(), 1u);
}

TEST_F(MessageQueue, PumpForRunsTheWholeSpanInVirtualTime) {
    setTimer(a, 1, 400);
    const std::int64_t before = now();
    pumpFor(1000);
    EXPECT_EQ(now() - before, 1000);
    // The timer fires at 400 and 800 ms; the next tick, at 1200, lies beyond the span.
    EXPECT_EQ(MessageRecorder::only(WM_TIMER).size(), 2u);
    // A negative span must not turn the clock back.
    pumpFor(-5);
    EXPECT_EQ(now() - before, 1000);
}

// Uses no fixture, so no virtual clock is installed, and the test has to register its class and
// clean up by itself.
TEST(MessageLoopRealClock, PumpForZeroHandlesWhatWaits) {
    WindowClass plain;
    plain.name = "RealClockRecorder";
    plain.windowProc = test::recordingWindowProc;
    ASSERT_TRUE(registerClass(plain));
    HWND w = createWindow("RealClockRecorder", "", WS_POPUP, 0, 0, 1, 1, nullptr);
    test::MessageRecorder::clear();
    postMessage(w, WM_USER + 3, 0, 0);
    // The window is created without WS_VISIBLE, so no paint adds to the count of one.
    EXPECT_EQ(pumpFor(0), 1u);
    EXPECT_EQ(test::MessageRecorder::only(WM_USER + 3).size(), 1u);
    // The window goes before its class, and the log is cleared last because the destruction is
    // recorded too.
    destroyWindow(w);
    unregisterClass("RealClockRecorder");
    test::MessageRecorder::clear();
}

}  // namespace
}  // namespace plat
