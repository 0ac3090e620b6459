/*
 * Keeps one table of window records and carries out the calls that create, arrange, show and
 * destroy windows. A public call turns its handle into a record with findWindowOrFail, changes the
 * record, and then tells the window procedure through deliver, which runs it at once. A procedure
 * may call back in here and even destroy the window, so state is updated before messages go out,
 * and code that continues afterwards checks the handle again. Destruction has its own path,
 * destroyTree, which clears every reference to a window from the shared state before its record is
 * freed.
 */
#include "platform/window_tree.h"

#include "platform/system_error.h"
#include "platform/window_paint.h"
#include "platform/window_table.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace plat {

namespace detail {

namespace {

// The map owns the records; sibling lists, parent links, focus and capture hold only handles, so a
// leftover handle resolves to null through findWindow instead of dangling. Because each record
// sits behind a unique_ptr, its address stays the same when the map grows, and a WindowRecord
// reference remains good until that window is erased.
struct WindowSystem {
    std::unordered_map<std::uintptr_t, std::unique_ptr<WindowRecord>> windows;
    std::vector<HWND> topLevel;  // z-order, bottom first; topmost windows at the end
    // Ordered by id, and ids only rise, so older windows come first.
    std::set<std::uintptr_t> paintQueue;
    // Bumped whenever a window may have become paintable: invalidated, shown, given another parent
    // or style, created or destroyed (see paintNextWindow).
    std::uint64_t paintGeneration = 0;
    // The id is the handle's value: the first window gets 0x10000, the next 0x10001. Since no
    // number comes back, an old handle cannot reach a newer window.
    std::uintptr_t nextId = 0x10000;  // never 0, never reused
    HWND focus = nullptr;
    HWND capture = nullptr;
    Cursor cursor = Cursor::Arrow;
};

WindowSystem& windowSystem() {
    static WindowSystem* system = new WindowSystem;  // lives for the whole process
    return *system;
}

std::uintptr_t idOf(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

// Climbs the parent links from window and reports whether ancestor is met, the window itself
// included. A null or stale window ends the climb with false. The loop ends only because the
// parent links hold no cycle, which setParent ensures.
bool isSelfOrBelow(HWND window, HWND ancestor) {
    for (HWND w = window; w; ) {
        if (w == ancestor) return true;
        WindowRecord* record = findWindow(w);
        w = record ? record->parent : nullptr;
    }
    return false;
}

// Finds the list through record.parent, so it must run before that field changes. When the parent
// is already gone there is no list left to clean and nothing happens, unlike siblingsOf, which
// falls back to the top-level list.
void removeFromSiblings(WindowRecord& record) {
    std::vector<HWND>* siblings = nullptr;
    if (!record.parent) {
        siblings = &windowSystem().topLevel;
    } else if (WindowRecord* parent = findWindow(record.parent)) {
        siblings = &parent->children;
    }
    if (siblings) std::erase(*siblings, record.handle());
}

// Puts the window on top of its siblings (below the topmost top-level windows unless it is one).
void placeOnTop(WindowRecord& record) {
    std::vector<HWND>& siblings = siblingsOf(record);
    // Taking the window out first keeps it from being listed twice, and lets the same function
    // serve both new windows and ones being raised.
    std::erase(siblings, record.handle());
    if (record.parent || record.topmost) {
        siblings.push_back(record.handle());
        return;
    }
    // With top-level windows A, B and a topmost T, placing C gives A, B, C, T. Without any topmost
    // window the search returns end() and C is appended. Among children the topmost mark plays no
    // part in the order.
    auto firstTopmost = std::find_if(siblings.begin(), siblings.end(), [](HWND w) {
        WindowRecord* r = findWindow(w);
        return r && r->topmost;
    });
    siblings.insert(firstTopmost, record.handle());
}

// Ignores the topmost mark, so a top-level caller has to clear it first, as setWindowPos does; a
// marked window at the front would break the rule that topmost windows form the end of the list.
void placeAtBottom(WindowRecord& record) {
    std::vector<HWND>& siblings = siblingsOf(record);
    std::erase(siblings, record.handle());
    siblings.insert(siblings.begin(), record.handle());
}

// Changes the rectangle and tells the window (WM_MOVE, WM_SIZE) what changed.
void placeWindow(WindowRecord& record, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                 bool repaint) {
    // Negative sizes collapse to an empty rectangle: x = 10 with width = -5 gives left and right
    // both 10.
    width = std::max(width, 0);
    height = std::max(height, 0);
    const bool moved = x != record.rect.left || y != record.rect.top;
    const bool sized = width != record.rect.width() || height != record.rect.height();
    record.rect = Rect{x, y, x + width, y + height};
    if (sized) {
        // Render threads may hold this surface, so its size changes only under its lock. The inner
        // block releases the lock before any message is sent, so a handler never runs with it
        // held.
        SurfaceLock lock(record.surface->mutex());
        record.surface->resize(width, height);
    }
    const HWND window = record.handle();
    // A change of size invalidates the window even when repaint is false, which is how windows
    // resized through setWindowPos get repainted.
    if (repaint || sized) invalidateRect(window, nullptr, true);
    if (moved) deliver(window, WM_MOVE, 0, makeLParam(x, y));
    // The WM_MOVE handler may have destroyed the window, and record with it. From here on only the
    // handle and the by-value arguments are used.
    if (sized && isWindow(window)) deliver(window, WM_SIZE, SIZE_RESTORED, makeLParam(width, height));
}

// Updates the visible bit and the surface's shown state together, without sending WM_SHOWWINDOW;
// showWindow adds that message itself, while setWindowPos changes visibility without it. Hiding
// leaves a waiting paint request in the queue.
void changeVisibility(WindowRecord& record, bool show) {
    ++windowSystem().paintGeneration;
    if (show) {
        record.style |= WS_VISIBLE;
        invalidateRect(record.handle(), nullptr, true);
    } else {
        record.style &= ~WS_VISIBLE;
    }
    if (record.surface) record.surface->setShown(show);
}

// Whether the window at the root of a destruction gets WM_DESTROY. Skip serves a creation refused
// in WM_NCCREATE; windows below the root are destroyed with the default, Send.
enum class DestroyMessage { Send, Skip };

// For a window W with children A and B the order is WM_DESTROY to W, then WM_DESTROY and
// WM_NCDESTROY to A, the same to B, and last WM_NCDESTROY to W. The record stays in the table
// throughout, so handlers can still query the window.
void destroyTree(HWND window, DestroyMessage destroyMessage = DestroyMessage::Send) {
    WindowSystem& system = windowSystem();
    WindowRecord* record = findWindow(window);
    // The destroying mark makes a nested call from a handler return at once. That also keeps
    // record valid across the messages below, since only the call that set the mark erases the
    // record.
    if (!record || record->destroying) return;
    record->destroying = true;

    // Covers focus held by any descendant too. The field is cleared before the message, so the
    // handler already sees that no window has the focus.
    if (system.focus && isSelfOrBelow(system.focus, window)) {
        HWND old = system.focus;
        system.focus = nullptr;
        deliver(old, WM_KILLFOCUS, 0, 0);
    }
    if (system.capture && isSelfOrBelow(system.capture, window)) {
        HWND old = system.capture;
        system.capture = nullptr;
        deliver(old, WM_CAPTURECHANGED, 0, 0);
    }
    if (destroyMessage == DestroyMessage::Send) deliver(window, WM_DESTROY, 0, 0);
    // Children made while the window handled WM_DESTROY go too; children already on their way out
    // (a child's handler destroying this window) are finished by their own call.
    for (;;) {
        // Destroying a child edits record->children, so the handles are copied before the
        // recursion. The outer loop then scans again, because handlers may have added children
        // meanwhile; it stops when no child is left that is not already being destroyed.
        std::vector<HWND> pending;
        for (HWND child : record->children) {
            WindowRecord* c = findWindow(child);
            if (c && !c->destroying) pending.push_back(child);
        }
        if (pending.empty()) break;
        for (HWND child : pending) destroyTree(child);
    }
    deliver(window, WM_NCDESTROY, 0, 0);

    // This needs the parent link and the record, so it comes before the erase at the end. From
    // here on no message is sent by this function.
    removeFromSiblings(*record);
    for (HWND child : record->children) {
        if (WindowRecord* c = findWindow(child)) c->parent = nullptr;  // finished by its own call
    }
    forgetWindowTimersAndPosts(window);
    forgetWindowInput(window);
    withdrawSurface(window);
    system.paintQueue.erase(record->id);
    ++system.paintGeneration;
    // A handler for WM_DESTROY or WM_NCDESTROY may have taken focus or capture again after they
    // were cleared above, so both are checked once more before the handle goes stale.
    if (system.focus == window) system.focus = nullptr;
    if (system.capture == window) system.capture = nullptr;
    system.windows.erase(record->id);
}

}  // namespace

bool WindowRecord::visible() const { return (style & WS_VISIBLE) != 0; }

// The pointer is good only while the window lives. After anything that can run a window procedure,
// look the handle up again rather than reusing the pointer.
WindowRecord* findWindow(HWND window) {
    if (!window) return nullptr;
    auto& windows = windowSystem().windows;
    auto it = windows.find(idOf(window));
    return it == windows.end() ? nullptr : it->second.get();
}

WindowRecord* findWindowOrFail(HWND window) {
    WindowRecord* record = findWindow(window);
    if (!record) setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return record;
}

std::vector<HWND>& topLevelWindows() { return windowSystem().topLevel; }

// A record whose parent no longer exists is treated as top-level. The reference points into the
// parent's record or the window system, so it must not be kept across the parent's destruction.
std::vector<HWND>& siblingsOf(const WindowRecord& record) {
    if (record.parent) {
        if (WindowRecord* parent = findWindow(record.parent)) return parent->children;
    }
    return windowSystem().topLevel;
}

// Adds up the offsets of the window and its ancestors. A window at (10, 20) in a top-level parent
// at (100, 50) has its origin at (110, 70). The loop ends at a top-level window, because looking
// up a null parent gives null.
Point screenOrigin(const WindowRecord& record) {
    Point origin{record.rect.left, record.rect.top};
    for (WindowRecord* r = findWindow(record.parent); r; r = findWindow(r->parent)) {
        origin.x += r->rect.left;
        origin.y += r->rect.top;
    }
    return origin;
}

// One hidden ancestor is enough for false, even though the window keeps its own WS_VISIBLE bit;
// showing that ancestor again brings the window back without touching its style.
bool isShownOnScreen(const WindowRecord& record) {
    if (!record.visible()) return false;
    for (WindowRecord* r = findWindow(record.parent); r; r = findWindow(r->parent)) {
        if (!r->visible()) return false;
    }
    return true;
}

std::set<std::uintptr_t>& paintQueue() { return windowSystem().paintQueue; }

std::uint64_t& paintGeneration() { return windowSystem().paintGeneration; }

// Runs the procedure synchronously on the caller's stack, so by the time it returns windows may
// have been moved, reparented or destroyed. The 0 for a stale window looks the same as a
// procedure's own 0, so callers that care also test isWindow.
LRESULT deliver(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = findWindow(window);
    if (!record) return 0;
    WNDPROC procedure = record->windowClass->windowProc;  // the record may go during the call
    return procedure(window, message, wParam, lParam);
}

}  // namespace detail

using detail::findWindow;
using detail::findWindowOrFail;
using detail::WindowRecord;

// Builds a hidden record, enters it in the table, and only then lets the procedure see it. Each
// later step allows for a handler that has destroyed the window in the meantime. The arguments are
// checked before anything is allocated, so those failures leave no trace.
HWND createWindow(const char* className, const char* windowName, std::uint32_t style, std::int32_t x,
                  std::int32_t y, std::int32_t width, std::int32_t height, HWND parent, std::intptr_t controlId,
                  void* createParams) {
    auto windowClass = detail::findClass(className ? className : "");
    if (!windowClass) {
        setLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (parent && !findWindowOrFail(parent)) return nullptr;
    if ((style & WS_CHILD) && !parent) {
        setLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);

    detail::WindowSystem& system = detail::windowSystem();
    auto owned = std::make_unique<WindowRecord>();
    // This reference outlives the move of owned into the map below, because only the pointer
    // moves, not the record it points to.
    WindowRecord& record = *owned;
    record.id = system.nextId++;
    record.windowClass = windowClass;
    record.text = windowName ? windowName : "";
    record.controlId = controlId;
    record.style = style & ~WS_VISIBLE;  // shown once created
    record.rect = Rect{x, y, x + width, y + height};
    record.parent = parent;
    record.cursor = windowClass->cursor;
    record.surface = std::make_shared<Surface>(width, height);
    record.surface->setShown(false);
    record.thread = std::this_thread::get_id();
    const HWND window = record.handle();
    // The record must be in the table before the first message, since deliver and every call a
    // handler makes find the window there.
    system.windows.emplace(record.id, std::move(owned));
    detail::placeOnTop(record);
    detail::publishSurface(window, record.surface);

    CreateStruct create;
    create.createParams = createParams;
    create.controlId = controlId;
    create.parent = parent;
    create.x = x;
    create.y = y;
    create.width = width;
    create.height = height;
    // Handlers see the requested style, WS_VISIBLE included, although the record itself does not
    // have that bit yet.
    create.style = style;
    create.name = record.text.c_str();
    // The local windowClass keeps the class record, and so this name, alive even if a handler
    // destroys the window.
    create.className = windowClass->name.c_str();
    const LPARAM createParam = LPARAM(reinterpret_cast<std::intptr_t>(&create));

    // A window refused in WM_NCCREATE never began to live: it gets WM_NCDESTROY only.
    auto refuse = [&](detail::DestroyMessage destroyMessage) -> HWND {
        // Does nothing if the handler has already destroyed the window. The last error is set
        // afterwards because handlers run during the destruction and may change it.
        detail::destroyTree(window, destroyMessage);
        setLastError(ERROR_SUCCESS);  // the procedure refused; the system has no code for it
        return nullptr;
    };
    // The second test catches a handler that destroyed its own window but still returned success.
    if (detail::deliver(window, WM_NCCREATE, 0, createParam) == 0 || !isWindow(window))
        return refuse(detail::DestroyMessage::Skip);
    if (detail::deliver(window, WM_CREATE, 0, createParam) == -1 || !isWindow(window))
        return refuse(detail::DestroyMessage::Send);
    // Sent even for a 0 by 0 window at (0, 0), so a procedure can rely on both messages for its
    // first layout. If one handler destroys the window, the remaining deliver calls find no record
    // and do nothing.
    detail::deliver(window, WM_SIZE, SIZE_RESTORED, makeLParam(width, height));
    detail::deliver(window, WM_MOVE, 0, makeLParam(x, y));
    if ((style & WS_VISIBLE) && isWindow(window)) showWindow(window, SW_SHOW);
    if (!isWindow(window)) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return window;
}

// A false result sets the last error only for a stale handle, not for a window whose destruction
// is already running.
bool destroyWindow(HWND window) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record || record->destroying) return false;
    detail::destroyTree(window);
    return true;
}

bool isWindow(HWND window) { return findWindow(window) != nullptr; }

HWND getParent(HWND window) {
    WindowRecord* record = findWindowOrFail(window);
    return record ? record->parent : nullptr;
}

// Returns a copy, so a caller can destroy or reorder windows while walking the result. Some
// handles in it may go stale on the way. A null parent is a valid request here, not a failure.
std::vector<HWND> getChildren(HWND parent) {
    if (!parent) return detail::topLevelWindows();
    WindowRecord* record = findWindowOrFail(parent);
    return record ? record->children : std::vector<HWND>{};
}

bool moveWindow(HWND window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool repaint) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record) return false;
    detail::placeWindow(*record, x, y, width, height, repaint);
    return true;
}

// When the window is already in the requested state nothing is sent or invalidated. Only the
// window's own bit counts: a child shown under a hidden parent is reported as visible by a second
// call, while isWindowVisible still gives false.
bool showWindow(HWND window, std::int32_t command) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record) return false;
    const bool wasVisible = record->visible();
    const bool show = command != SW_HIDE;
    if (show == wasVisible) return wasVisible;
    detail::changeVisibility(*record, show);
    detail::deliver(window, WM_SHOWWINDOW, show ? 1 : 0, 0);
    return wasVisible;
}

// Uses the plain lookup, so asking about a stale handle leaves the last error as it was.
bool isWindowVisible(HWND window) {
    WindowRecord* record = findWindow(window);
    return record && detail::isShownOnScreen(*record);
}

HWND setParent(HWND window, HWND newParent) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record) return nullptr;
    if (newParent) {
        if (!findWindowOrFail(newParent)) return nullptr;
        // Without this check the parent links could form a cycle, and the climbs in screenOrigin,
        // isShownOnScreen and isSelfOrBelow would never end.
        if (detail::isSelfOrBelow(newParent, window)) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    const HWND previous = record->parent;
    // Must precede the change of parent, because the old list is found through it. placeOnTop then
    // uses the new parent to find the new list.
    detail::removeFromSiblings(*record);
    record->parent = newParent;
    ++detail::paintGeneration();
    detail::placeOnTop(*record);
    if (record->visible()) invalidateRect(window, nullptr, true);
    return previous;
}

// Sends no message, not even WM_SHOWWINDOW. The window is invalidated only when it goes from
// hidden to visible; other style changes leave its pixels as they are.
std::uint32_t setWindowStyle(HWND window, std::uint32_t style) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record) return 0;
    const std::uint32_t previous = record->style;
    const bool show = (style & WS_VISIBLE) != 0;
    record->style = style & ~WS_VISIBLE;
    if (show) record->style |= WS_VISIBLE;
    if (record->surface) record->surface->setShown(show);
    ++detail::paintGeneration();
    if (show && !(previous & WS_VISIBLE)) invalidateRect(window, nullptr, true);
    return previous;
}

std::uint32_t getWindowStyle(HWND window) {
    WindowRecord* record = findWindowOrFail(window);
    return record ? record->style : 0;
}

// Works in a fixed order: z-order, then position and size, then visibility. Changing the z-order
// sends no message, so record stays valid up to placeWindow.
bool setWindowPos(HWND window, InsertAfter insertAfter, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height, std::uint32_t flags) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record) return false;
    if (!(flags & SWP_NOZORDER)) {
        switch (insertAfter) {
        case InsertAfter::None:
            break;
        case InsertAfter::Top:
            detail::placeOnTop(*record);
            break;
        case InsertAfter::Bottom:
            // The mark goes before the move, since a window at the bottom cannot also belong to
            // the topmost group at the end.
            record->topmost = false;
            detail::placeAtBottom(*record);
            break;
        case InsertAfter::Topmost:
            record->topmost = true;
            detail::placeOnTop(*record);
            break;
        case InsertAfter::NoTopmost:
            // A window that was not topmost keeps its place; only one that loses the mark is
            // moved, to just below the remaining topmost windows.
            if (record->topmost) {
                record->topmost = false;
                detail::placeOnTop(*record);
            }
            break;
        }
    }
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
        const Rect& r = record->rect;
        // A suppressed half keeps its current value: with SWP_NOMOVE and a new size, left and top
        // are passed back unchanged, so placeWindow sends WM_SIZE but no WM_MOVE.
        const std::int32_t newX = (flags & SWP_NOMOVE) ? r.left : x;
        const std::int32_t newY = (flags & SWP_NOMOVE) ? r.top : y;
        const std::int32_t newWidth = (flags & SWP_NOSIZE) ? r.width() : width;
        const std::int32_t newHeight = (flags & SWP_NOSIZE) ? r.height() : height;
        detail::placeWindow(*record, newX, newY, newWidth, newHeight, false);
        // WM_MOVE or WM_SIZE may have led to the window's destruction. The call still counts as
        // done, but there is no record left to show or hide.
        record = findWindow(window);
        if (!record) return true;
    }
    // If both flags are given, showing wins.
    if (flags & SWP_SHOWWINDOW) {
        if (!record->visible()) detail::changeVisibility(*record, true);
    } else if (flags & SWP_HIDEWINDOW) {
        detail::changeVisibility(*record, false);
    }
    return true;
}

bool isTopmost(HWND window) {
    WindowRecord* record = findWindowOrFail(window);
    return record && record->topmost;
}

// The length is filled in here, so the result can be handed to setWindowPlacement as it is. The
// minimized and maximized positions have no counterpart in the record and are reported as (-1,
// -1).
bool getWindowPlacement(HWND window, WindowPlacement* placement) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record) return false;
    if (!placement) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *placement = WindowPlacement{};
    placement->length = sizeof(WindowPlacement);
    placement->showCmd = std::uint32_t(record->visible() ? SW_SHOWNORMAL : SW_HIDE);
    placement->minPosition = Point{-1, -1};
    placement->maxPosition = Point{-1, -1};
    placement->normalPosition = record->rect;
    return true;
}

bool setWindowPlacement(HWND window, const WindowPlacement* placement) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record) return false;
    if (!placement || placement->length != sizeof(WindowPlacement)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Turns the edges back into position and size: a normal position of (10, 20, 110, 70) moves
    // the window to (10, 20) with size 100 by 50.
    const Rect& r = placement->normalPosition;
    detail::placeWindow(*record, r.left, r.top, r.width(), r.height(), true);
    // Moving sends messages that may destroy the window, hence the test. Any showCmd other than
    // SW_HIDE shows it.
    if (isWindow(window)) showWindow(window, std::int32_t(placement->showCmd));
    return true;
}

bool getClientRect(HWND window, Rect* rect) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record || !rect) return false;
    *rect = Rect{0, 0, record->rect.width(), record->rect.height()};
    return true;
}

// A 30 by 40 window whose origin is at (110, 70) on the screen gives (110, 70, 140, 110). A null
// rect returns false without setting an error.
bool getWindowRect(HWND window, Rect* rect) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record || !rect) return false;
    const Point origin = detail::screenOrigin(*record);
    *rect = Rect{origin.x, origin.y, origin.x + record->rect.width(), origin.y + record->rect.height()};
    return true;
}

// Adds the screen origin in place; screenToClient subtracts the same origin, so the two undo each
// other as long as no window in the chain moves. With the origin at (110, 70), client point (5, 5)
// becomes (115, 75).
bool clientToScreen(HWND window, Point* point) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record || !point) return false;
    const Point origin = detail::screenOrigin(*record);
    point->x += origin.x;
    point->y += origin.y;
    return true;
}

bool screenToClient(HWND window, Point* point) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record || !point) return false;
    const Point origin = detail::screenOrigin(*record);
    point->x -= origin.x;
    point->y -= origin.y;
    return true;
}

// A null result can mean either that no window had the focus or that the handle was stale; only
// the stale case sets the last error here.
HWND setFocus(HWND window) {
    detail::WindowSystem& system = detail::windowSystem();
    if (window && !findWindowOrFail(window)) return nullptr;
    const HWND previous = system.focus;
    if (previous == window) return previous;
    // Stored before WM_KILLFOCUS is sent, so a handler that asks for the focus sees the new
    // holder.
    system.focus = window;
    if (previous) detail::deliver(previous, WM_KILLFOCUS, WPARAM(detail::idOf(window)), 0);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere or destroyed the new window,
    // which clears the field. In both cases the comparison fails and no outdated WM_SETFOCUS is
    // sent.
    if (window && system.focus == window) detail::deliver(window, WM_SETFOCUS, WPARAM(detail::idOf(previous)), 0);
    return previous;
}

HWND getFocus() { return detail::windowSystem().focus; }

// Null is rejected as an invalid handle, unlike in setFocus; giving up the capture goes through
// releaseCapture. A window that captures again while holding the capture gets no message.
HWND setCapture(HWND window) {
    detail::WindowSystem& system = detail::windowSystem();
    if (!findWindowOrFail(window)) return nullptr;
    const HWND previous = system.capture;
    system.capture = window;
    if (previous && previous != window) detail::deliver(previous, WM_CAPTURECHANGED, 0, detail::handleParam(window));
    return previous;
}

bool releaseCapture() {
    detail::WindowSystem& system = detail::windowSystem();
    const HWND previous = system.capture;
    // Cleared first, so the handler sees that the capture is free and may take it again without
    // this call undoing that.
    system.capture = nullptr;
    if (previous) detail::deliver(previous, WM_CAPTURECHANGED, 0, 0);
    return true;
}

HWND getCapture() { return detail::windowSystem().capture; }

// A returned 0 may also be the stored value, since the word starts at 0; the last error is set
// only for a stale handle.
std::intptr_t setUserData(HWND window, std::intptr_t value) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record) return 0;
    return std::exchange(record->userData, value);
}

std::intptr_t getUserData(HWND window) {
    WindowRecord* record = findWindowOrFail(window);
    return record ? record->userData : 0;
}

// Null text counts as empty. Only the stored string changes: no message is sent and nothing is
// invalidated, so a window that draws its text must be invalidated separately.
bool setWindowText(HWND window, const char* text) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record) return false;
    record->text = text ? text : "";
    return true;
}

std::string getWindowText(HWND window) {
    WindowRecord* record = findWindowOrFail(window);
    return record ? record->text : std::string();
}

std::intptr_t getControlId(HWND window) {
    WindowRecord* record = findWindowOrFail(window);
    return record ? record->controlId : 0;
}

// This is the pointer's current cursor, one for the whole window system, and it is kept apart from
// the cursor stored with each window.
Cursor setCursor(Cursor cursor) { return std::exchange(detail::windowSystem().cursor, cursor); }

Cursor getCursor() { return detail::windowSystem().cursor; }

// Changes only what the window remembers; the pointer's current cursor stays as it is until
// setCursor is called.
bool setWindowCursor(HWND window, Cursor cursor) {
    WindowRecord* record = findWindowOrFail(window);
    if (!record) return false;
    record->cursor = cursor;
    return true;
}

Cursor getWindowCursor(HWND window) {
    WindowRecord* record = findWindowOrFail(window);
    return record ? record->cursor : Cursor::Arrow;
}

}  // namespace plat
