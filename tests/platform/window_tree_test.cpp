/*
 * Drives the window tree through its public functions and judges it by two things: the values
 * those functions return and the messages that the window procedure of the recorder class
 * receives. The tests share the recorder's log and hook, so a test clears the log after building
 * its windows when it compares a whole message sequence. The hook sees a message first: an empty
 * optional lets handling go on, while a value becomes the procedure's answer. Messages about
 * creation, moving, focus and destruction arrive during the call itself, whereas painting waits
 * until pumpPending runs.
 */
#include "message_recorder.h"

#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/system_error.h"
#include "platform/window_class.h"
#include "platform/window_surface.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

using test::Expected;
using test::MessageRecorder;
using test::recordedSequenceIs;

class WindowTree : public test::WindowTest {};

// No message loop runs before the first sequence is compared, so the five creation messages must
// have been sent before createWindow returns.
TEST_F(WindowTree, CreationSendsTheCreateSequenceAndShowsAVisibleWindow) {
    int marker = 0;
    void* seenParam = nullptr;
    MessageRecorder::hook() = [&](HWND, std::uint32_t message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        // The create structure is read while WM_CREATE is being handled; just the pointer inside
        // it is kept, and comparing that with the address of marker shows that it arrives
        // unchanged.
        if (message == WM_CREATE) seenParam = reinterpret_cast<const CreateStruct*>(lParam)->createParams;
        return std::nullopt;
    };
    HWND w = createWindow(test::recorderClass, "title", WS_POPUP | WS_VISIBLE, 10, 20, 30, 40, nullptr, 7, &marker);
    ASSERT_TRUE(w);
    EXPECT_EQ(seenParam, &marker);
    EXPECT_TRUE(recordedSequenceIs({{w, WM_NCCREATE}, {w, WM_CREATE}, {w, WM_SIZE}, {w, WM_MOVE}, {w, WM_SHOWWINDOW}}));
    // The size and position travel packed in lParam, low word first: 30 by 40 for WM_SIZE, and 10,
    // 20 for WM_MOVE.
    EXPECT_EQ(MessageRecorder::only(WM_SIZE).at(0).lParam, makeLParam(30, 40));
    EXPECT_EQ(MessageRecorder::only(WM_MOVE).at(0).lParam, makeLParam(10, 20));
    EXPECT_EQ(getWindowText(w), "title");
    EXPECT_EQ(getControlId(w), 7);
    EXPECT_EQ(getWindowStyle(w), WS_POPUP | WS_VISIBLE);

    // The first paint comes from the loop, and erasing happens inside it.
    MessageRecorder::clear();
    // The first pump paints the new window and so uses up its pending paint. The second pump must
    // therefore record nothing; a window that stayed dirty would be painted again here.
    pumpPending();
    EXPECT_TRUE(recordedSequenceIs({{w, WM_PAINT}, {w, WM_ERASEBKGND}}));
    MessageRecorder::clear();
    pumpPending();
    EXPECT_TRUE(recordedSequenceIs({}));
}

// WM_DESTROY travels down the tree and WM_NCDESTROY comes back up. One child's subtree is finished
// before its sibling is told anything, so second hears nothing until first has received
// WM_NCDESTROY.
TEST_F(WindowTree, DestroyReachesParentFirstAndFreesChildrenFirst) {
    HWND parent = topLevel({0, 0, 100, 100});
    HWND first = child(parent, {0, 0, 10, 10});
    HWND grandchild = child(first, {0, 0, 5, 5});
    HWND second = child(parent, {20, 0, 30, 10});
    bool childrenAliveDuringParentDestroy = false;
    MessageRecorder::hook() = [&](HWND w, std::uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (w == parent && message == WM_DESTROY) {
            // The parent may still use its descendants while it handles WM_DESTROY, so the three
            // handles are tested from inside that message and not after the call.
            childrenAliveDuringParentDestroy = isWindow(first) && isWindow(second) && isWindow(grandchild);
        }
        return std::nullopt;
    };
    // Creating the four windows has already filled the log, and the exact comparison below would
    // fail with those messages in it.
    MessageRecorder::clear();
    ASSERT_TRUE(destroyWindow(parent));
    EXPECT_TRUE(childrenAliveDuringParentDestroy);
    EXPECT_TRUE(recordedSequenceIs({{parent, WM_DESTROY},
                                    {first, WM_DESTROY},
                                    {grandchild, WM_DESTROY},
                                    {grandchild, WM_NCDESTROY},
                                    {first, WM_NCDESTROY},
                                    {second, WM_DESTROY},
                                    {second, WM_NCDESTROY},
                                    {parent, WM_NCDESTROY}}));
    for (HWND w : {parent, first, grandchild, second}) EXPECT_FALSE(isWindow(w));
    // A second destroy of the same handle reports failure and does not crash.
    EXPECT_FALSE(destroyWindow(parent));
}

TEST_F(WindowTree, DestroyingFromInsideItsOwnDestroyIsRefusedWithoutHarm) {
    HWND parent = topLevel({0, 0, 100, 100});
    HWND inner = child(parent, {0, 0, 10, 10});
    // Starts as true so that the test also fails if the hook never runs.
    bool again = true;
    MessageRecorder::hook() = [&](HWND w, std::uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Both nested calls are tried as long as the first returns false, because || stops at the
        // first true. One aims at the ancestor whose destruction is under way, the other at the
        // window handling the message.
        if (w == inner && message == WM_DESTROY) again = destroyWindow(parent) || destroyWindow(inner);
        return std::nullopt;
    };
    // The outer call still has to finish its work after the refusals, which is why both handles
    // must be dead afterwards.
    EXPECT_TRUE(destroyWindow(parent));
    EXPECT_FALSE(again);
    EXPECT_FALSE(isWindow(parent));
    EXPECT_FALSE(isWindow(inner));
}

// The refusing answer differs by message: 0 for WM_NCCREATE, but -1 for WM_CREATE. A window
// refused at WM_NCCREATE gets no WM_DESTROY, while one refused at WM_CREATE goes through the full
// pair of destroy messages.
TEST_F(WindowTree, ProcedureCanRefuseTheCreation) {
    struct Case {
        std::uint32_t message;
        LRESULT answer;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        {WM_NCCREATE, 0, {WM_NCCREATE, WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::messageName(c.message));
        MessageRecorder::clear();
        MessageRecorder::hook() = [&](HWND, std::uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == c.message) return c.answer;
            return std::nullopt;
        };
        EXPECT_EQ(createWindow(test::recorderClass, "", WS_POPUP, 0, 0, 10, 10, nullptr), nullptr);
        // createWindow returns null here, so the test has no handle to compare with and looks at
        // message numbers alone.
        std::vector<std::uint32_t> received;
        for (const auto& r : MessageRecorder::log()) received.push_back(r.message);
        EXPECT_EQ(received, c.expected);
        // A null parent asks for the top-level windows. An empty list shows that the refused
        // window was also unlinked from the tree.
        EXPECT_TRUE(getChildren(nullptr).empty());
    }
}

TEST_F(WindowTree, CreationFailuresGiveNullAndTheSystemCode) {
    HWND gone = topLevel({0, 0, 10, 10});
    // Leaves a handle that is not null but no longer names a window, for the stale parent row.
    destroyWindow(gone);
    struct Case {
        const char* what;
        const char* className;
        std::uint32_t style;
        HWND parent;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"unknown class", "NoSuchClass", WS_POPUP, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
        {"null class", nullptr, WS_POPUP, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
        {"child without parent", test::recorderClass, WS_CHILD, nullptr, ERROR_TLW_WITH_WSCHILD},
        {"stale parent", test::recorderClass, WS_CHILD, gone, ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset before the call, so that a code left by the previous row cannot satisfy the check.
        // The first two rows expect the same code, which would otherwise hide a missing one.
        setLastError(0);
        EXPECT_EQ(createWindow(c.className, "", c.style, 0, 0, 10, 10, c.parent), nullptr);
        EXPECT_EQ(getLastError(), c.error);
    }
}

TEST_F(WindowTree, NegativeAndZeroSizesAreEmptyWindows) {
    // The width of -10 is taken as 0, and creation succeeds. Moving with -3 by -4 follows the same
    // rule, so neither path leaves a rectangle with right less than left.
    HWND w = createWindow(test::recorderClass, "", WS_POPUP, 5, 5, -10, 0, nullptr);
    ASSERT_TRUE(w);
    Rect client;
    ASSERT_TRUE(getClientRect(w, &client));
    EXPECT_EQ(client, (Rect{0, 0, 0, 0}));
    EXPECT_TRUE(moveWindow(w, 0, 0, -3, -4, true));
    ASSERT_TRUE(getClientRect(w, &client));
    EXPECT_EQ(client, (Rect{0, 0, 0, 0}));
    auto surface = windowSurface(w);
    // An empty window still owns a surface, 0 pixels wide, so a caller does not get null merely
    // because of the size.
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->width(), 0);
    showWindow(w, SW_SHOW);
    pumpPending();  // painting an empty window is harmless
}

TEST_F(WindowTree, StaleAndNullHandlesGiveFailureValues) {
    HWND stale = topLevel({0, 0, 10, 10});
    ASSERT_TRUE(destroyWindow(stale));
    // The explicit HWND gives both list entries one type, without which the braced list could not
    // be deduced.
    for (HWND w : {stale, HWND(nullptr)}) {
        SCOPED_TRACE(w ? "stale" : "null");
        Rect rect{1, 2, 3, 4};
        Point point{5, 6};
        WindowPlacement placement;
        // The length is filled in so that the refusals below come from the handle and not from an
        // empty record.
        placement.length = sizeof placement;
        EXPECT_FALSE(isWindow(w));
        EXPECT_FALSE(destroyWindow(w));
        EXPECT_FALSE(moveWindow(w, 0, 0, 1, 1, true));
        EXPECT_FALSE(showWindow(w, SW_SHOW));
        EXPECT_FALSE(isWindowVisible(w));
        EXPECT_EQ(getParent(w), nullptr);
        EXPECT_EQ(setWindowStyle(w, WS_CHILD), 0u);
        EXPECT_EQ(getWindowStyle(w), 0u);
        EXPECT_FALSE(setWindowPos(w, InsertAfter::Topmost, 0, 0, 1, 1, 0));
        EXPECT_FALSE(isTopmost(w));
        EXPECT_FALSE(getWindowPlacement(w, &placement));
        EXPECT_FALSE(setWindowPlacement(w, &placement));
        EXPECT_FALSE(getClientRect(w, &rect));
        EXPECT_FALSE(getWindowRect(w, &rect));
        EXPECT_FALSE(clientToScreen(w, &point));
        EXPECT_FALSE(screenToClient(w, &point));
        // The failed conversions must leave the caller's point as it was, at 5, 6.
        EXPECT_EQ(point, (Point{5, 6}));
        EXPECT_EQ(setUserData(w, 42), 0);
        EXPECT_EQ(getUserData(w), 0);
        EXPECT_FALSE(setWindowText(w, "x"));
        EXPECT_EQ(getWindowText(w), "");
        EXPECT_EQ(setCapture(w), nullptr);
        EXPECT_EQ(getCapture(), nullptr);
        EXPECT_FALSE(setWindowCursor(w, Cursor::Hand));
        EXPECT_EQ(windowSurface(w), nullptr);
        EXPECT_EQ(getClassBackground(w), nullptr);
        EXPECT_EQ(setClassBackground(w, nullptr), nullptr);
        EXPECT_EQ(getClassName(w), "");
        EXPECT_FALSE(postMessage(w, WM_USER, 0, 0));
        EXPECT_EQ(sendMessage(w, WM_USER, 0, 0), 0);
        EXPECT_EQ(setTimer(w, 1, 100), 0u);
        EXPECT_FALSE(killTimer(w, 1));
    }
    // Only the stale handle is used for these last calls, because null has a meaning of its own
    // for them: it stands for no focus window in setFocus, and for the top level in getChildren.
    EXPECT_EQ(setFocus(stale), nullptr);
    EXPECT_EQ(getLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(getChildren(stale), std::vector<HWND>{});
}

TEST_F(WindowTree, HandlesAreNeverReused) {
    HWND first = topLevel({0, 0, 10, 10});
    // The first window is gone before the second is made, which is when a recycled handle would
    // show up. An old handle kept by a caller must not start to name a new window.
    destroyWindow(first);
    HWND second = topLevel({0, 0, 10, 10});
    EXPECT_NE(first, second);
    EXPECT_FALSE(isWindow(first));
}

// The rows run on one window and build on each other: each starts where the row before left it.
// "sized" keeps the origin 20, 30 and goes from 100 by 50 to 50 by 20, so it yields WM_SIZE alone.
// Changing the order of the rows changes the expected messages.
TEST_F(WindowTree, MoveTellsOnlyWhatChanged) {
    HWND w = topLevel({10, 10, 110, 60});
    struct Case {
        const char* what;
        Rect to;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"same place", {10, 10, 110, 60}, {}},
        {"moved", {20, 30, 120, 80}, {WM_MOVE}},
        {"sized", {20, 30, 70, 50}, {WM_SIZE}},
        {"both", {0, 0, 300, 200}, {WM_MOVE, WM_SIZE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRecorder::clear();
        ASSERT_TRUE(moveWindow(w, c.to.left, c.to.top, c.to.width(), c.to.height(), false));
        std::vector<std::uint32_t> received;
        for (const auto& r : MessageRecorder::log()) received.push_back(r.message);
        EXPECT_EQ(received, c.expected);
        Rect rect;
        getWindowRect(w, &rect);
        EXPECT_EQ(rect, c.to);
        // The surface is fetched again after the move, and its size must already match the new
        // rectangle although no pump has run.
        auto surface = windowSurface(w);
        EXPECT_EQ(surface->width(), c.to.width());
        EXPECT_EQ(surface->height(), c.to.height());
    }
    // The log was last cleared at the start of the "both" row, so the first WM_SIZE in it is the
    // one for 300 by 200.
    EXPECT_EQ(MessageRecorder::only(WM_SIZE).at(0).lParam, makeLParam(300, 200));
}

// showWindow returns whether the window was visible before the call, not whether the call
// succeeded. Showing a visible window and hiding a hidden one send no message, so three calls
// leave one WM_SHOWWINDOW.
TEST_F(WindowTree, ShowAndHideReportThePreviousStateAndFollowAncestors) {
    HWND parent = topLevel({0, 0, 100, 100});
    HWND inner = child(parent, {0, 0, 10, 10});
    MessageRecorder::clear();
    EXPECT_TRUE(showWindow(inner, SW_SHOW));   // already visible: no message
    EXPECT_TRUE(showWindow(inner, SW_HIDE));
    EXPECT_FALSE(showWindow(inner, SW_HIDE));
    EXPECT_TRUE(recordedSequenceIs({{inner, WM_SHOWWINDOW}}));
    EXPECT_FALSE(isWindowVisible(inner));
    showWindow(inner, SW_SHOW);
    showWindow(parent, SW_HIDE);
    // Hiding the parent leaves the child's own style bit set. isWindowVisible also looks at the
    // ancestors, so it gives false for the same child.
    EXPECT_EQ(getWindowStyle(inner) & WS_VISIBLE, WS_VISIBLE);
    EXPECT_FALSE(isWindowVisible(inner));
}

TEST_F(WindowTree, ReparentingKeepsTheNumbersAndRefusesCycles) {
    HWND a = topLevel({100, 100, 300, 300});
    HWND b = topLevel({500, 0, 700, 200});
    HWND inner = child(a, {10, 20, 30, 40});
    HWND deeper = child(inner, {1, 1, 2, 2});
    EXPECT_EQ(setParent(inner, b), a);
    EXPECT_EQ(getParent(inner), b);
    Rect rect;
    getWindowRect(inner, &rect);
    // The child keeps its offset 10, 20 but now counts it from b at 500, 0, which gives 510, 20;
    // the size stays 20 by 20.
    EXPECT_EQ(rect, (Rect{510, 20, 530, 40}));
    EXPECT_EQ(getChildren(a), std::vector<HWND>{});
    EXPECT_EQ(getChildren(b), std::vector<HWND>{inner});

    // deeper is a child of inner, so this would close a loop in the tree. Since null is also the
    // answer for a former top-level window, the last error is what tells a refusal apart.
    EXPECT_EQ(setParent(inner, deeper), nullptr);
    EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(setParent(inner, inner), nullptr);
    EXPECT_EQ(getParent(inner), b);

    EXPECT_EQ(setParent(inner, nullptr), b);
    EXPECT_EQ(getParent(inner), nullptr);
    getWindowRect(inner, &rect);
    // At the top level the same numbers are read as screen coordinates, so the window lands at 10,
    // 20.
    EXPECT_EQ(rect, (Rect{10, 20, 30, 40}));
    // The list runs from bottom to top, so the last entry means that the window joined above the
    // other top-level windows.
    EXPECT_EQ(getChildren(nullptr).back(), inner);
}

TEST_F(WindowTree, StyleIsReplacedWholeVisibleBitIncluded) {
    HWND parent = topLevel({0, 0, 100, 100});
    HWND inner = createWindow(test::recorderClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPSIBLINGS, 0, 0,
                              10, 10, parent);
    // The old style comes back complete. Because the new value lacks WS_VISIBLE, the window is
    // hidden by this call as well.
    EXPECT_EQ(setWindowStyle(inner, WS_POPUP), WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPSIBLINGS);
    EXPECT_EQ(getWindowStyle(inner), WS_POPUP);
    EXPECT_FALSE(isWindowVisible(inner));
    // SWP_SHOWWINDOW adds the visible bit and nothing else; the other bits dropped above do not
    // return.
    setWindowPos(inner, InsertAfter::None, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_EQ(getWindowStyle(inner), WS_POPUP | WS_VISIBLE);
}

TEST_F(WindowTree, TopmostWindowsStayAboveOthers) {
    HWND a = topLevel({0, 0, 10, 10});
    HWND b = topLevel({0, 0, 10, 10});
    ASSERT_TRUE(setWindowPos(a, InsertAfter::Topmost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(isTopmost(a));
    HWND c = topLevel({0, 0, 10, 10});
    // Lists are given bottom first. The new window c goes above b but stays below a, which is
    // topmost although it is older.
    EXPECT_EQ(getChildren(nullptr), (std::vector<HWND>{b, c, a}));
    setWindowPos(b, InsertAfter::Top, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(getChildren(nullptr), (std::vector<HWND>{c, b, a}));
    setWindowPos(a, InsertAfter::NoTopmost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(isTopmost(a));
    // Losing the topmost state does not move a down: it becomes the highest of the ordinary
    // windows, so the order stays c, b, a.
    EXPECT_EQ(getChildren(nullptr), (std::vector<HWND>{c, b, a}));
    setWindowPos(a, InsertAfter::Bottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(getChildren(nullptr), (std::vector<HWND>{a, c, b}));
    // NOZORDER leaves the order; NOMOVE keeps the place while the size changes.
    setWindowPos(c, InsertAfter::Top, 7, 7, 50, 60, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(getChildren(nullptr), (std::vector<HWND>{a, c, b}));
    Rect rect;
    getWindowRect(c, &rect);
    EXPECT_EQ(rect, (Rect{0, 0, 50, 60}));
}

TEST_F(WindowTree, PlacementRoundTripsAndAnEmptyRecordMovesNothing) {
    // The parent sits at the screen origin, so the placement's rectangle and the child's screen
    // rectangle have the same numbers.
    HWND parent = topLevel({0, 0, 800, 600});
    HWND inner = child(parent, {40, 30, 240, 180});
    WindowPlacement saved;
    ASSERT_TRUE(getWindowPlacement(inner, &saved));
    EXPECT_EQ(saved.length, sizeof(WindowPlacement));
    EXPECT_EQ(saved.showCmd, std::uint32_t(SW_SHOWNORMAL));
    EXPECT_EQ(saved.normalPosition, (Rect{40, 30, 240, 180}));

    moveWindow(inner, 0, 0, 800, 600, true);
    showWindow(inner, SW_HIDE);
    // One call has to undo both changes: the rectangle goes back to the saved one, and the saved
    // show command makes the hidden window visible again.
    ASSERT_TRUE(setWindowPlacement(inner, &saved));
    Rect rect;
    getWindowRect(inner, &rect);
    EXPECT_EQ(rect, (Rect{40, 30, 240, 180}));
    EXPECT_TRUE(isWindowVisible(inner));

    const WindowPlacement empty{};
    EXPECT_FALSE(setWindowPlacement(inner, &empty));
    getWindowRect(inner, &rect);
    EXPECT_EQ(rect, (Rect{40, 30, 240, 180}));
    EXPECT_FALSE(setWindowPlacement(inner, nullptr));
}

TEST_F(WindowTree, CoordinatesConvertThroughEveryLevel) {
    HWND top = topLevel({100, 50, 500, 450});
    HWND middle = child(top, {10, 20, 210, 220});
    HWND inner = child(middle, {5, 5, 25, 25});
    Rect rect;
    ASSERT_TRUE(getWindowRect(inner, &rect));
    // Offsets add up along the chain: 100 + 10 + 5 = 115 across and 50 + 20 + 5 = 75 down.
    EXPECT_EQ(rect, (Rect{115, 75, 135, 95}));
    ASSERT_TRUE(getClientRect(inner, &rect));
    EXPECT_EQ(rect, (Rect{0, 0, 20, 20}));
    Point p{1, 2};
    ASSERT_TRUE(clientToScreen(inner, &p));
    EXPECT_EQ(p, (Point{116, 77}));
    ASSERT_TRUE(screenToClient(middle, &p));
    // The point is now at 116, 77 on the screen, and middle starts at 110, 70, which leaves 6, 7.
    EXPECT_EQ(p, (Point{6, 7}));
}

TEST_F(WindowTree, FocusMovesWithKillThenSet) {
    HWND a = topLevel({0, 0, 10, 10});
    HWND b = topLevel({0, 0, 10, 10});
    MessageRecorder::clear();
    EXPECT_EQ(setFocus(a), nullptr);
    EXPECT_EQ(setFocus(b), a);
    EXPECT_EQ(setFocus(b), b);  // no change, no messages
    EXPECT_TRUE(recordedSequenceIs({{a, WM_SETFOCUS}, {a, WM_KILLFOCUS}, {b, WM_SETFOCUS}}));
    // Each message names the other window: WM_KILLFOCUS carries the one gaining the focus,
    // WM_SETFOCUS the one losing it. Index 1 picks the message to b, as the first WM_SETFOCUS went
    // to a.
    EXPECT_EQ(MessageRecorder::only(WM_KILLFOCUS).at(0).wParam, WPARAM(reinterpret_cast<std::uintptr_t>(b)));
    EXPECT_EQ(MessageRecorder::only(WM_SETFOCUS).at(1).wParam, WPARAM(reinterpret_cast<std::uintptr_t>(a)));

    // Destroying the focus window takes the focus away before WM_DESTROY.
    MessageRecorder::clear();
    destroyWindow(b);
    EXPECT_TRUE(recordedSequenceIs({{b, WM_KILLFOCUS}, {b, WM_DESTROY}, {b, WM_NCDESTROY}}));
    EXPECT_EQ(getFocus(), nullptr);
}

TEST_F(WindowTree, CaptureChangesAreAnnouncedToTheLoser) {
    HWND a = topLevel({0, 0, 10, 10});
    HWND b = topLevel({0, 0, 10, 10});
    MessageRecorder::clear();
    EXPECT_EQ(setCapture(a), nullptr);
    EXPECT_EQ(setCapture(b), a);
    EXPECT_TRUE(releaseCapture());
    EXPECT_EQ(getCapture(), nullptr);
    // The first setCapture has no loser and adds no entry. The other two calls give one each: a is
    // told that b took over, and b gets 0 because nobody did.
    const auto changes = MessageRecorder::only(WM_CAPTURECHANGED);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].window, a);
    EXPECT_EQ(changes[0].lParam, LPARAM(reinterpret_cast<std::uintptr_t>(b)));
    EXPECT_EQ(changes[1].window, b);
    EXPECT_EQ(changes[1].lParam, 0);

    setCapture(a);
    MessageRecorder::clear();
    destroyWindow(a);
    // As with the focus, the capture is taken away before WM_DESTROY, so the window hears of the
    // loss while it is still alive.
    EXPECT_TRUE(recordedSequenceIs({{a, WM_CAPTURECHANGED}, {a, WM_DESTROY}, {a, WM_NCDESTROY}}));
    EXPECT_EQ(getCapture(), nullptr);
}

TEST_F(WindowTree, UserDataAndCursorBelongToTheWindow) {
    HWND w = topLevel({0, 0, 10, 10});
    EXPECT_EQ(setUserData(w, 1234), 0);
    EXPECT_EQ(setUserData(w, 99), 1234);
    EXPECT_EQ(getUserData(w), 99);
    EXPECT_EQ(getWindowCursor(w), Cursor::Arrow);
    EXPECT_TRUE(setWindowCursor(w, Cursor::Hand));
    EXPECT_EQ(getWindowCursor(w), Cursor::Hand);
    // The current cursor is separate from the window's own one: the previous value is still Arrow,
    // although w was given Hand just before.
    EXPECT_EQ(setCursor(Cursor::Cross), Cursor::Arrow);
    EXPECT_EQ(getCursor(), Cursor::Cross);
}

}  // namespace
}  // namespace plat
