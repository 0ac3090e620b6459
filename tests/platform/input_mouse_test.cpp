/*
 * Injects mouse and key input at screen points and checks which window receives which message,
 * with what parameters. Injection queues the input and pumping delivers it to the recording window
 * procedure, whose log the tests then read. The fixture builds three nested windows, so one point
 * can tell hit testing, capture, hover tracking and double clicks apart. Double-click timing runs
 * on the virtual clock of the base fixture. Tests clear the log after setup steps that would add
 * messages of their own.
 */
#include "message_recorder.h"

#include "platform/input.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/window_class.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

using test::MessageRecorder;
using test::recordedSequenceIs;

// A top-level window at (100, 100) of 400 x 300 with a child at (50, 40) of 200 x 100 and, inside
// the child, a grandchild at (10, 10) of 20 x 20.
class MouseInput : public test::WindowTest {
protected:
    // The two outer windows use the double-click class and the innermost the plain one, which the
    // click tests depend on. Pumping before the clear keeps messages from creating and showing the
    // windows out of each test's record.
    void SetUp() override {
        WindowTest::SetUp();
        top = topLevel({100, 100, 500, 400}, test::recorderDoubleClickClass);
        inner = child(top, {50, 40, 250, 140}, test::recorderDoubleClickClass);
        innermost = child(inner, {10, 10, 30, 30});
        pumpPending();
        MessageRecorder::clear();
    }

    // The last mouse message delivered, after pumping.
    test::Received deliver() {
        pumpPending();
        // Searches from the newest entry back, skipping the WM_SETCURSOR that comes with mouse
        // input. The log isn't cleared here, so an older message can be returned if nothing new
        // arrived; an empty log gives a null window.
        for (auto it = MessageRecorder::log().rbegin(); it != MessageRecorder::log().rend(); ++it) {
            if (it->message != WM_SETCURSOR) return *it;
        }
        return test::Received{};
    }

    HWND top = nullptr;
    HWND inner = nullptr;
    HWND innermost = nullptr;
};

TEST_F(MouseInput, GoesToTheDeepestVisibleWindowInItsClientCoordinates) {
    struct Case {
        Point screen;
        HWND* window;
        Point client;
    };
    // The child's client area starts at screen (150, 140) and the grandchild's at (160, 150), so
    // (165, 155) becomes (5, 5). (349, 239) is the child's last pixel, as right and bottom edges
    // are exclusive.
    const Case cases[] = {
        {{105, 300}, &top, {5, 200}},
        {{150, 140}, &inner, {0, 0}},
        {{165, 155}, &innermost, {5, 5}},
        {{349, 239}, &inner, {199, 99}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(injectMouseMove(c.screen));
        const test::Received r = deliver();
        EXPECT_EQ(r.window, *c.window);
        EXPECT_EQ(r.message, WM_MOUSEMOVE);
        EXPECT_EQ(r.lParam, makeLParam(c.client.x, c.client.y));
    }
    // With the grandchild hidden, the same point falls through to its parent.
    showWindow(innermost, SW_HIDE);
    EXPECT_EQ(windowFromPoint({165, 155}), inner);
    EXPECT_EQ(windowFromPoint({99, 99}), nullptr);
    // With no window under the point and no capture, the injection is refused.
    EXPECT_FALSE(injectMouseMove({99, 99}));
}

TEST_F(MouseInput, ButtonsCarryTheirStateAndTheCursorIsSetFirst) {
    ASSERT_TRUE(injectMouseDown(MouseButton::Left, {105, 300}));
    ASSERT_TRUE(injectMouseMove({106, 300}));
    ASSERT_TRUE(injectMouseUp(MouseButton::Left, {106, 300}));
    // A release without a matching press is still delivered.
    ASSERT_TRUE(injectMouseUp(MouseButton::Right, {106, 300}));
    pumpPending();
    EXPECT_TRUE(recordedSequenceIs({{top, WM_SETCURSOR}, {top, WM_LBUTTONDOWN},
                                    {top, WM_SETCURSOR}, {top, WM_MOUSEMOVE},
                                    {top, WM_SETCURSOR}, {top, WM_LBUTTONUP},
                                    {top, WM_SETCURSOR}, {top, WM_RBUTTONUP}}));
    EXPECT_EQ(MessageRecorder::only(WM_LBUTTONDOWN)[0].wParam, MK_LBUTTON);
    EXPECT_EQ(MessageRecorder::only(WM_MOUSEMOVE)[0].wParam, MK_LBUTTON);
    // wParam holds the buttons down after the event, so the release of the only pressed button
    // reports 0.
    EXPECT_EQ(MessageRecorder::only(WM_LBUTTONUP)[0].wParam, 0u);
    EXPECT_EQ(getCursorPos(), (Point{106, 300}));
}

TEST_F(MouseInput, PointerTakesTheCursorOfTheWindowUnderIt) {
    setWindowCursor(inner, Cursor::Hand);
    injectMouseMove({200, 200});
    pumpPending();
    EXPECT_EQ(getCursor(), Cursor::Hand);
    // (110, 110) lies on the top window, outside the child, so the hand must give way to the
    // arrow.
    injectMouseMove({110, 110});
    pumpPending();
    EXPECT_EQ(getCursor(), Cursor::Arrow);
}

TEST_F(MouseInput, CaptureTakesEverythingEvenOutside) {
    setCapture(innermost);
    ASSERT_TRUE(injectMouseMove({50, 60}));  // outside every window
    test::Received r = deliver();
    EXPECT_EQ(r.window, innermost);
    // (50, 60) is (-110, -90) in the grandchild's client coordinates.
    EXPECT_EQ(r.lParam, makeLParam(-110, -90));
    // No cursor message is sent while a window holds the capture.
    EXPECT_TRUE(MessageRecorder::only(WM_SETCURSOR).empty());
    releaseCapture();
    EXPECT_FALSE(injectMouseMove({50, 60}));
}

TEST_F(MouseInput, StaticControlsLetTheMouseThroughUnlessTheyNotify) {
    // The control covers screen (200, 200) to (300, 300). The probe at (250, 250) is below the
    // child, which ends at y = 240, so only the top window and the controls compete for it.
    HWND video = createWindow(WC_STATIC, "", WS_CHILD | WS_VISIBLE, 100, 100, 100, 100, top);
    EXPECT_EQ(windowFromPoint({250, 250}), top);
    HWND notifying = createWindow(WC_STATIC, "", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 100, 100, 100, 100, top);
    EXPECT_EQ(windowFromPoint({250, 250}), notifying);
    destroyWindow(notifying);
    destroyWindow(video);
}

TEST_F(MouseInput, SecondClickBecomesADoubleClickOnlyWhenCloseInTimeAndPlace) {
    struct Case {
        const char* what;
        std::int64_t waitMs;
        Point second;
        std::uint32_t expected;
    };
    // The limits are tested from both sides: 499 ms counts and 500 does not, 2 pixels off counts
    // and 3 does not.
    const Case cases[] = {
        {"quick and in place", 100, {200, 200}, WM_LBUTTONDBLCLK},
        {"just in time, 2 pixels off", 499, {202, 198}, WM_LBUTTONDBLCLK},
        {"too late", 500, {200, 200}, WM_LBUTTONDOWN},
        {"too far", 100, {203, 200}, WM_LBUTTONDOWN},
        {"other window", 100, {165, 155}, WM_LBUTTONDOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        advance(1000);  // forget the clicks of the case before
        injectMouseDown(MouseButton::Left, {200, 200});
        injectMouseUp(MouseButton::Left, {200, 200});
        // Advancing the clock also delivers the queued first click, so the clear that follows
        // leaves only the second one to be examined.
        advance(c.waitMs);
        MessageRecorder::clear();
        injectMouseDown(MouseButton::Left, c.second);
        injectMouseUp(MouseButton::Left, c.second);
        pumpPending();
        const auto sequence = MessageRecorder::sequence({WM_SETCURSOR, WM_LBUTTONUP});
        ASSERT_EQ(sequence.size(), 1u);
        EXPECT_EQ(sequence[0].message, c.expected);
    }
    // A third click after a double click starts anew.
    MessageRecorder::clear();
    // The last case clicked in the grandchild, so this first press in the child can't pair with
    // it. The presses pair up without any release between them.
    injectMouseDown(MouseButton::Left, {200, 200});
    injectMouseDown(MouseButton::Left, {200, 200});
    injectMouseDown(MouseButton::Left, {200, 200});
    pumpPending();
    EXPECT_TRUE(recordedSequenceIs({{inner, WM_LBUTTONDOWN}, {inner, WM_LBUTTONDBLCLK}, {inner, WM_LBUTTONDOWN}},
                                   {WM_SETCURSOR}));
}

// The grandchild's class lacks CS_DBLCLKS, so even two presses at the same moment and place stay
// plain ones.
TEST_F(MouseInput, ClassesWithoutDoubleClicksGetTwoButtonDowns) {
    injectMouseDown(MouseButton::Left, {165, 155});
    injectMouseDown(MouseButton::Left, {165, 155});
    pumpPending();
    EXPECT_TRUE(recordedSequenceIs({{innermost, WM_LBUTTONDOWN}, {innermost, WM_LBUTTONDOWN}}, {WM_SETCURSOR}));
}

TEST_F(MouseInput, WheelCarriesTheDeltaHighAndTheScreenPoint) {
    ASSERT_TRUE(injectMouseWheel(-WHEEL_DELTA, {105, 300}));
    ASSERT_TRUE(injectMouseWheel(WHEEL_DELTA, {105, 300}));
    pumpPending();
    const auto wheels = MessageRecorder::only(WM_MOUSEWHEEL);
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(wheels[0].window, top);
    // The high word is read as unsigned, so -120 appears as 65416 until it is cast to a signed
    // 16-bit value.
    EXPECT_GT(hiWord(wheels[0].wParam), 32767);  // towards the user
    EXPECT_EQ(std::int16_t(hiWord(wheels[0].wParam)), -WHEEL_DELTA);
    EXPECT_EQ(hiWord(wheels[1].wParam), WHEEL_DELTA);
    // Unlike the other mouse messages, the wheel carries screen coordinates; client ones would be
    // (5, 200) here.
    EXPECT_EQ(wheels[0].lParam, makeLParam(105, 300));
}

TEST_F(MouseInput, LeavingATrackedWindowPostsOneMouseLeave) {
    // A tracking request is used up by the first leave, so the second trip out of the child posts
    // nothing.
    ASSERT_TRUE(trackMouseLeave(inner));
    injectMouseMove({200, 200});  // still over it
    injectMouseMove({110, 110});  // onto the parent
    injectMouseMove({200, 200});
    injectMouseMove({110, 110});  // no longer tracked
    pumpPending();
    const auto leaves = MessageRecorder::only(WM_MOUSELEAVE);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].window, inner);
}

TEST_F(MouseInput, KeysGoToTheFocusWindow) {
    // Without a focus window a key has no target and is refused.
    EXPECT_FALSE(injectKeyDown(VK_ESCAPE));
    setFocus(inner);
    MessageRecorder::clear();
    ASSERT_TRUE(injectKeyDown(VK_ESCAPE, 3));
    ASSERT_TRUE(injectKeyUp(VK_ESCAPE));
    pumpPending();
    EXPECT_TRUE(recordedSequenceIs({{inner, WM_KEYDOWN}, {inner, WM_KEYUP}}));
    EXPECT_EQ(MessageRecorder::log()[0].wParam, VK_ESCAPE);
    // The low 16 bits of lParam hold the repeat count passed to injectKeyDown.
    EXPECT_EQ(MessageRecorder::log()[0].lParam & 0xFFFF, 3);
}

// The press is bound to the grandchild when it is injected. It isn't passed on to the parent,
// although that is under the point by the time of the pump.
TEST_F(MouseInput, InputForAWindowDestroyedBeforeThePumpIsDropped) {
    injectMouseDown(MouseButton::Left, {165, 155});
    destroyWindow(innermost);
    MessageRecorder::clear();
    pumpPending();
    EXPECT_TRUE(recordedSequenceIs({}));
}

}  // namespace
}  // namespace plat
