/*
 * Checks when and in what order windows are painted. Invalidating adds to a window's update area,
 * and the message loop later turns that into WM_PAINT, while updateWindow does so at once. The
 * tests invalidate, run pumpPending and compare the recorded messages; a hook can take over the
 * handling of a message. Hidden windows keep their update area until they can be seen.
 */
#include "message_recorder.h"

#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/window_paint.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace plat {
namespace {

using test::MessageRecorder;
using test::recordedSequenceIs;

class WindowPaint : public test::WindowTest {
protected:
    // Creating the windows causes paints of its own. They are pumped and cleared here so that each
    // test starts with an empty record and nothing invalid.
    void SetUp() override {
        WindowTest::SetUp();
        parent = topLevel({0, 0, 100, 100});
        inner = child(parent, {10, 10, 50, 50});
        pumpPending();
        MessageRecorder::clear();
    }
    HWND parent = nullptr;
    HWND inner = nullptr;
};

TEST_F(WindowPaint, InvalidationsMergeIntoOnePaintLater) {
    const Rect a{1, 1, 5, 5};
    const Rect b{10, 2, 20, 8};
    ASSERT_TRUE(invalidateRect(inner, &a, false));
    ASSERT_TRUE(invalidateRect(inner, &b, false));
    Rect update;
    EXPECT_TRUE(getUpdateRect(inner, &update));
    // The update area is the box around both parts: the smaller left and top, 1 and 1, and the
    // larger right and bottom, 20 and 8.
    EXPECT_EQ(update, (Rect{1, 1, 20, 8}));
    EXPECT_TRUE(recordedSequenceIs({}));  // nothing before the loop runs

    Rect painted;
    // Starts as true so that the later check proves the paint set it to false.
    bool erase = true;
    MessageRecorder::hook() = [&](HWND w, std::uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_PAINT) return std::nullopt;
        PaintStruct paint;
        beginPaint(w, &paint);
        painted = paint.paint;
        erase = paint.erase;
        endPaint(w, &paint);
        return 0;
    };
    pumpPending();
    EXPECT_TRUE(recordedSequenceIs({{inner, WM_PAINT}}));  // no erase was asked for
    EXPECT_EQ(painted, (Rect{1, 1, 20, 8}));
    EXPECT_FALSE(erase);
    EXPECT_FALSE(getUpdateRect(inner, &update));
}

TEST_F(WindowPaint, ParentsPaintBeforeChildrenAndHiddenWindowsWait) {
    invalidateRect(inner, nullptr, true);
    invalidateRect(parent, nullptr, true);
    pumpPending();
    // The parent comes first although the child was invalidated first. Each erase follows its
    // WM_PAINT because it is sent while that paint is being handled.
    EXPECT_TRUE(recordedSequenceIs(
        {{parent, WM_PAINT}, {parent, WM_ERASEBKGND}, {inner, WM_PAINT}, {inner, WM_ERASEBKGND}}));

    MessageRecorder::clear();
    showWindow(parent, SW_HIDE);
    invalidateRect(inner, nullptr, false);
    pumpPending();
    // The second list names messages to overlook, here the one caused by hiding the parent.
    EXPECT_TRUE(recordedSequenceIs({}, {WM_SHOWWINDOW}));
    showWindow(parent, SW_SHOW);
    pumpPending();
    EXPECT_EQ(MessageRecorder::only(WM_PAINT).size(), 2u);
}

// The loop does not walk waiting hidden windows again until something could have made one of them
// paintable; each way a hidden parent's waiting child comes on screen gets it painted.
TEST_F(WindowPaint, AWaitingHiddenWindowIsPaintedOnceItComesOnScreen) {
    const HWND shown = topLevel({0, 0, 100, 100});
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"shown", [&] { showWindow(parent, SW_SHOW); }},
        {"restyled", [&] { setWindowStyle(parent, getWindowStyle(parent) | WS_VISIBLE); }},
        {"moved to a shown parent", [&] { setParent(inner, shown); }},
    };
    for (const auto& [name, bringOnScreen] : ways) {
        SCOPED_TRACE(name);
        // Undoes what the previous round did: the child returns to its first parent, which is
        // hidden again whichever way made it visible.
        setParent(inner, parent);
        showWindow(parent, SW_HIDE);
        pumpPending();
        MessageRecorder::clear();
        invalidateRect(inner, nullptr, false);
        pumpPending();
        pumpPending();  // asked twice: the second answer comes from the first walk
        EXPECT_TRUE(MessageRecorder::only(WM_PAINT).empty());
        bringOnScreen();
        pumpPending();
        const auto paints = MessageRecorder::only(WM_PAINT);
        // Other windows may be painted as well when one comes on screen, so only a paint for the
        // child is looked for.
        EXPECT_TRUE(std::any_of(paints.begin(), paints.end(), [&](const auto& m) { return m.window == inner; }));
    }
}

TEST_F(WindowPaint, AHandlerThatDoesNotPaintIsNotAskedAgain) {
    MessageRecorder::hook() = [](HWND, std::uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_PAINT) return 0;  // neither begins nor passes on
        return std::nullopt;
    };
    invalidateRect(inner, nullptr, true);
    // Returning 0 without beginPaint still uses up the request. If the area stayed invalid, the
    // loop would find the same paint waiting again and again.
    pumpPending();
    pumpPending();
    EXPECT_EQ(MessageRecorder::only(WM_PAINT).size(), 1u);
}

TEST_F(WindowPaint, UpdateWindowPaintsAtOnceAndMovesWithRepaintInvalidate) {
    // The repaint flag only invalidates, so nothing is recorded until updateWindow, which paints
    // without the loop running.
    moveWindow(inner, 10, 10, 40, 40, true);  // same place, repaint asked
    EXPECT_TRUE(recordedSequenceIs({}));
    ASSERT_TRUE(updateWindow(inner));
    EXPECT_TRUE(recordedSequenceIs({{inner, WM_PAINT}, {inner, WM_ERASEBKGND}}));
    MessageRecorder::clear();
    ASSERT_TRUE(updateWindow(inner));  // nothing invalid
    EXPECT_TRUE(recordedSequenceIs({}));
}

TEST_F(WindowPaint, ValidateTakesThePartOut) {
    invalidateRect(inner, nullptr, true);
    // The child is 40 by 40 and the strip spans its full width, so what remains is again a
    // rectangle, from row 10 down.
    const Rect top{0, 0, 40, 10};
    validateRect(inner, &top);
    Rect update;
    ASSERT_TRUE(getUpdateRect(inner, &update));
    EXPECT_EQ(update, (Rect{0, 10, 40, 40}));
    // A null rectangle validates the whole window, which leaves the loop nothing to paint.
    validateRect(inner, nullptr);
    EXPECT_FALSE(getUpdateRect(inner, &update));
    pumpPending();
    EXPECT_TRUE(recordedSequenceIs({}));
}

}  // namespace
}  // namespace plat
