/*
 * Turns injected mouse and keyboard events into posted window messages. A mouse event first
 * updates the shared InputState, then finds its target, the capture window or the deepest hit in
 * the window tree, and posts there; key events go to the focus window. Moves and button events
 * also check whether the mouse has left the window that asked to be told. Nothing is delivered
 * here: messages wait in the queue until the message loop runs.
 */
#include "platform/input.h"

#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/window_table.h"
#include "platform/window_tree.h"

#include <cstdlib>
#include <optional>

namespace plat {

namespace {

struct LastClick {
    HWND window = nullptr;
    MouseButton button = MouseButton::Left;
    std::int64_t timeMs = 0;
    Point point;  // screen
};

// The mouse and keyboard state of the injected input (user-interface thread only).
struct InputState {
    // MK_ flags of the buttons now held, sent along in wParam.
    WPARAM buttons = 0;
    Point cursor;
    std::optional<LastClick> lastClick;
    // Holds one window at a time; a later trackMouseLeave replaces it.
    HWND leaveTracked = nullptr;
};

InputState& inputState() {
    static InputState* state = new InputState;  // lives for the whole process
    return *state;
}

// The deepest visible window at a point given in the parent's client coordinates of `window`;
// null when the point misses it or only a mouse-transparent part of it is there.
HWND hitTest(HWND window, Point point) {
    detail::WindowRecord* record = detail::findWindow(window);
    if (!record || !record->visible() || !record->rect.contains(point)) return nullptr;
    // A child's rect is relative to its parent, so the point is shifted at each level: (15, 27) in
    // a window at (10, 20) becomes (5, 7). A child is tried only if the point lies inside its
    // parent.
    const Point inner{point.x - record->rect.left, point.y - record->rect.top};
    // Later children lie on top, so the search runs backwards.
    for (auto it = record->children.rbegin(); it != record->children.rend(); ++it) {
        if (HWND hit = hitTest(*it, inner)) return hit;
    }
    // Tested after the children, which can still be hit. Null sends the caller on to the next
    // lower sibling and finally to the parent itself.
    if (record->windowClass->mouseTransparent && !(record->style & SS_NOTIFY)) return nullptr;
    return window;
}

WPARAM buttonFlag(MouseButton button) { return button == MouseButton::Left ? MK_LBUTTON : MK_RBUTTON; }

// Where mouse input at a screen point goes: the capture, else the window under the point.
HWND mouseTarget(Point screen) {
    // A capture whose window no longer exists is ignored.
    if (HWND capture = getCapture(); isWindow(capture)) return capture;
    return windowFromPoint(screen);
}

// Takes the window under the point, not the capture, so leaving is noticed during a capture too.
// Null counts as having left, and so does moving onto a child window. Clearing the request makes
// it good for one message.
void noteMouseOver(HWND over) {
    InputState& state = inputState();
    if (state.leaveTracked && state.leaveTracked != over) {
        postMessage(state.leaveTracked, WM_MOUSELEAVE, 0, 0);
        state.leaveTracked = nullptr;
    }
}

bool postMouse(HWND target, std::uint32_t message, WPARAM wParam, Point screen) {
    if (!target) return false;
    // While a window holds the capture no WM_SETCURSOR is posted. The result reports the mouse
    // message alone.
    if (!getCapture()) postMessage(target, WM_SETCURSOR, WPARAM(reinterpret_cast<std::uintptr_t>(target)),
                                   makeLParam(std::int32_t(HTCLIENT), std::int32_t(message)));
    Point client = screen;
    screenToClient(target, &client);
    return postMessage(target, message, wParam, makeLParam(client.x, client.y));
}

// The time limit is exclusive and the distance inclusive: 499 ms and 2 pixels off still count, 500
// ms or 3 pixels do not.
bool isDoubleClick(const LastClick& last, HWND target, MouseButton button, Point screen, std::int64_t now) {
    return last.window == target && last.button == button && now - last.timeMs < doubleClickTimeMs &&
           std::abs(screen.x - last.point.x) <= doubleClickWidth / 2 &&
           std::abs(screen.y - last.point.y) <= doubleClickHeight / 2;
}

}  // namespace

namespace detail {

// Removes the window from the remembered state, so that no later click is paired with it and no
// WM_MOUSELEAVE is posted to it.
void forgetWindowInput(HWND window) {
    InputState& state = inputState();
    if (state.lastClick && state.lastClick->window == window) state.lastClick.reset();
    if (state.leaveTracked == window) state.leaveTracked = nullptr;
}

}  // namespace detail

HWND windowFromPoint(Point screen) {
    const std::vector<HWND>& topLevel = detail::topLevelWindows();
    // Top-level rects are in screen coordinates, so the point needs no shift; the last window in
    // the list is the topmost.
    for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it) {
        if (HWND hit = hitTest(*it, screen)) return hit;
    }
    return nullptr;
}

bool injectMouseMove(Point screen) {
    InputState& state = inputState();
    state.cursor = screen;
    noteMouseOver(windowFromPoint(screen));
    return postMouse(mouseTarget(screen), WM_MOUSEMOVE, state.buttons, screen);
}

bool injectMouseDown(MouseButton button, Point screen) {
    InputState& state = inputState();
    state.cursor = screen;
    // Set before posting, so wParam of a button-down includes its own button; injectMouseUp clears
    // it first, so wParam of a button-up does not.
    state.buttons |= buttonFlag(button);
    noteMouseOver(windowFromPoint(screen));
    const HWND target = mouseTarget(screen);
    if (!target) return false;
    std::uint32_t message = button == MouseButton::Left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    const std::int64_t now = nowMs();
    if (state.lastClick && isDoubleClick(*state.lastClick, target, button, screen, now) &&
        (getClassStyle(target) & CS_DBLCLKS)) {
        message = button == MouseButton::Left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
        // Forgetting the click keeps a third one from pairing with the second: downs at 0, 200 and
        // 400 ms on one spot give down, double click, down.
        state.lastClick.reset();
    } else {
        state.lastClick = LastClick{target, button, now, screen};
    }
    return postMouse(target, message, state.buttons, screen);
}

bool injectMouseUp(MouseButton button, Point screen) {
    InputState& state = inputState();
    state.cursor = screen;
    state.buttons &= ~buttonFlag(button);
    noteMouseOver(windowFromPoint(screen));
    return postMouse(mouseTarget(screen), button == MouseButton::Left ? WM_LBUTTONUP : WM_RBUTTONUP,
                     state.buttons, screen);
}

bool injectMouseWheel(std::int32_t delta, Point screen) {
    InputState& state = inputState();
    state.cursor = screen;
    const HWND target = mouseTarget(screen);
    if (!target) return false;
    // The cast to 16 bits keeps a negative delta out of the bits above its word: -120 becomes
    // 65416 in the high word. Unlike other mouse messages, this one carries the screen point.
    const WPARAM wParam = (WPARAM(std::uint16_t(delta)) << 16) | state.buttons;
    return postMessage(target, WM_MOUSEWHEEL, wParam, makeLParam(screen.x, screen.y));
}

bool injectKeyDown(std::uint32_t virtualKey, std::uint32_t repeatCount) {
    const HWND focus = getFocus();
    if (!focus) return false;
    return postMessage(focus, WM_KEYDOWN, WPARAM(virtualKey), LPARAM(repeatCount & 0xFFFF));
}

bool injectKeyUp(std::uint32_t virtualKey) {
    const HWND focus = getFocus();
    if (!focus) return false;
    // Repeat count 1, previous state down (bit 30), transition up (bit 31).
    return postMessage(focus, WM_KEYUP, WPARAM(virtualKey), LPARAM(0xC0000001u));
}

Point getCursorPos() { return inputState().cursor; }

bool trackMouseLeave(HWND window) {
    if (!detail::findWindowOrFail(window)) return false;
    // Whether the mouse is over the window now is not checked; the next injected move, down or up
    // elsewhere triggers the message.
    inputState().leaveTracked = window;
    return true;
}

}  // namespace plat
