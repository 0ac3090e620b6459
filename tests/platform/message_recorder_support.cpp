/*
 * Gives window tests a window procedure that records each message before it is answered, and
 * helpers that filter, print and compare that record. recordingWindowProc fills the record, then
 * lets a test's hook answer in place of defWindowProc. recordedSequenceIs reads a filtered copy
 * back and sets it against the expected list. Record and hook are static and outlive a single
 * test, so the fixture resets both before and after each one.
 */
#include "message_recorder.h"

#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/monitor.h"
#include "platform/window_class.h"
#include "platform/window_tree.h"

#include <map>
#include <mutex>
#include <sstream>

namespace plat::test {

namespace {

// Guards the record: the thread tests read it after another thread's posts were handled.
std::mutex& recordMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

// Hands out the vector itself without locking, so callers take recordMutex first. That mutex is
// not recursive: code holding it must not call clear, sequence or only.
std::vector<Received>& MessageRecorder::log() {
    static std::vector<Received> entries;
    return entries;
}

void MessageRecorder::clear() {
    std::lock_guard lock(recordMutex());
    log().clear();
}

RecorderHook& MessageRecorder::hook() {
    static RecorderHook h;
    return h;
}

std::vector<Expected> MessageRecorder::sequence(const std::set<std::uint32_t>& ignored) {
    std::lock_guard lock(recordMutex());
    std::vector<Expected> out;
    for (const Received& r : log()) {
        // Arrival order is kept and the parameters are dropped. With WM_PAINT ignored, a record of
        // WM_CREATE, WM_PAINT, WM_SIZE gives two entries.
        if (!ignored.count(r.message)) out.push_back(Expected{r.window, r.message});
    }
    return out;
}

std::vector<Received> MessageRecorder::only(std::uint32_t message) {
    std::lock_guard lock(recordMutex());
    std::vector<Received> out;
    for (const Received& r : log()) {
        if (r.message == message) out.push_back(r);
    }
    return out;
}

LRESULT recordingWindowProc(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    {
        // The lock ends with this block because the hook or defWindowProc may send further
        // messages, which re-enter this procedure and would deadlock. Recording first also puts a
        // message ahead of those it causes.
        std::lock_guard lock(recordMutex());
        MessageRecorder::log().push_back(Received{window, message, wParam, lParam});
    }
    if (RecorderHook& hook = MessageRecorder::hook()) {
        // The test is on the optional, not on its value: an answer of 0 still counts, and only
        // nullopt passes the message on to defWindowProc.
        if (std::optional<LRESULT> answer = hook(window, message, wParam, lParam)) return *answer;
    }
    return defWindowProc(window, message, wParam, lParam);
}

std::string messageName(std::uint32_t message) {
    static const std::map<std::uint32_t, const char*> names{
        {WM_CREATE, "WM_CREATE"},         {WM_DESTROY, "WM_DESTROY"},
        {WM_MOVE, "WM_MOVE"},             {WM_SIZE, "WM_SIZE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},     {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_PAINT, "WM_PAINT"},           {WM_CLOSE, "WM_CLOSE"},
        {WM_ERASEBKGND, "WM_ERASEBKGND"}, {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_SETCURSOR, "WM_SETCURSOR"},   {WM_NCCREATE, "WM_NCCREATE"},
        {WM_NCDESTROY, "WM_NCDESTROY"},   {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},           {WM_TIMER, "WM_TIMER"},
        {WM_CTLCOLORSTATIC, "WM_CTLCOLORSTATIC"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},   {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"},   {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
        {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"}, {WM_RBUTTONUP, "WM_RBUTTONUP"},
        {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"}, {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
        {0x02A3, "WM_MOUSELEAVE"},
    };
    auto it = names.find(message);
    if (it != names.end()) return it->second;
    // The table goes first, so a listed message keeps its name. Otherwise WM_USER + 5 prints as
    // "WM_USER+5", and an unlisted lower message as its plain decimal number.
    if (message >= WM_USER) return "WM_USER+" + std::to_string(message - WM_USER);
    return std::to_string(message);
}

std::string describe(const std::vector<Expected>& sequence) {
    std::ostringstream out;
    for (const Expected& e : sequence) {
        out << "  window " << reinterpret_cast<std::uintptr_t>(e.window) << "  " << messageName(e.message) << "\n";
    }
    return out.str();
}

::testing::AssertionResult recordedSequenceIs(const std::vector<Expected>& expected,
                                              const std::set<std::uint32_t>& ignored) {
    // One copy serves both the comparison and the failure text, so the printed list is the one
    // that was compared even if another thread records meanwhile.
    const std::vector<Expected> actual = MessageRecorder::sequence(ignored);
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected:\n" << describe(expected) << "received:\n" << describe(actual);
}

void WindowTest::SetUp() {
    clock_ = std::make_unique<ScopedVirtualClock>(1000);
    WindowClass plain;
    plain.name = recorderClass;
    plain.windowProc = recordingWindowProc;
    ASSERT_TRUE(registerClass(plain));
    // Copied from the plain class, so the two differ only in name and in CS_DBLCLKS, the style
    // that asks for double-click messages.
    WindowClass doubleClick = plain;
    doubleClick.name = recorderDoubleClickClass;
    doubleClick.style = CS_DBLCLKS;
    ASSERT_TRUE(registerClass(doubleClick));
    MessageRecorder::clear();
    MessageRecorder::hook() = nullptr;
}

void WindowTest::TearDown() {
    // Dropped first: the steps below can still send messages, and a hook may refer to locals of a
    // test body that has already ended.
    MessageRecorder::hook() = nullptr;
    releaseCapture();
    setFocus(nullptr);
    for (HWND window : getChildren(nullptr)) destroyWindow(window);
    pumpPending();
    resetMonitors();
    setCursor(Cursor::Arrow);
    // Repeats until unregisterClass reports false, so the next SetUp can register the same name
    // again. The windows are destroyed earlier because Win32 keeps a class that is still in use.
    while (unregisterClass(recorderClass)) {
    }
    while (unregisterClass(recorderDoubleClickClass)) {
    }
    // Cleared only now, since destroying windows and pumping can add entries of their own.
    MessageRecorder::clear();
    clock_.reset();
}

HWND WindowTest::topLevel(Rect rect, const char* className) {
    // The rectangle holds edges while createWindow takes a size: left 10 and right 110 become x 10
    // and width 100.
    return createWindow(className, "top", WS_POPUP | WS_VISIBLE, rect.left, rect.top, rect.width(), rect.height(),
                        nullptr);
}

HWND WindowTest::child(HWND parent, Rect rect, const char* className) {
    return createWindow(className, "child", WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.width(),
                        rect.height(), parent);
}

std::int64_t WindowTest::now() const { return nowMs(); }

void WindowTest::advance(std::int64_t ms) {
    clock_->advance(ms);
}

}  // namespace plat::test
