/*
 * Checks how window classes are registered, counted and released, and how their brushes reach the
 * screen. The tests register a class whose procedure records messages, create windows of it, and
 * look at the recorded messages or at surface pixels. Invalidating only marks an area, so
 * pumpPending has to run before pixels are read. Registrations outlive a single call and are
 * shared by name, which is why the tests take back what they register.
 */
#include "message_recorder.h"

#include "platform/gdi_objects.h"
#include "platform/message_loop.h"
#include "platform/messages.h"
#include "platform/system_error.h"
#include "platform/window_class.h"
#include "platform/window_paint.h"
#include "platform/window_surface.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

using test::MessageRecorder;

class WindowClasses : public test::WindowTest {
protected:
    // Calls with the same name give identical classes, which may be registered repeatedly; a test
    // changes one field to provoke a conflict.
    static WindowClass shared(const char* name) {
        WindowClass c;
        c.name = name;
        c.style = CS_HREDRAW;
        c.windowProc = test::recordingWindowProc;
        return c;
    }

    static Pixel pixelOf(HWND window, std::int32_t x, std::int32_t y) {
        auto surface = windowSurface(window);
        // The pixels are read under the surface's own mutex. The lock is declared after the
        // surface and so is released before it.
        SurfaceLock lock(surface->mutex());
        return surface->at(x, y);
    }
};

TEST_F(WindowClasses, RegistrationsAreCountedPerName) {
    ASSERT_TRUE(registerClass(shared("Counted")));
    ASSERT_TRUE(registerClass(shared("counted")));  // letter case does not matter
    EXPECT_EQ(classRegistrationCount("COUNTED"), 2u);
    // The first call only lowers the count from 2 to 1, and the class stays. The second removes
    // it, and a third finds nothing.
    EXPECT_TRUE(unregisterClass("Counted"));
    EXPECT_TRUE(getClassInfo("Counted", nullptr));
    EXPECT_TRUE(unregisterClass("Counted"));
    EXPECT_FALSE(getClassInfo("Counted", nullptr));
    EXPECT_FALSE(unregisterClass("Counted"));
    EXPECT_EQ(getLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST_F(WindowClasses, ConflictingAndIncompleteRegistrationsFail) {
    ASSERT_TRUE(registerClass(shared("Taken")));
    WindowClass other = shared("Taken");
    // A differing style is enough to make the second registration a conflict instead of a further
    // count, and the failed attempt leaves the count at 1.
    other.style = CS_DBLCLKS;
    EXPECT_FALSE(registerClass(other));
    EXPECT_EQ(getLastError(), ERROR_CLASS_ALREADY_EXISTS);
    // The built-in control class can be neither registered over nor removed, and the two attempts
    // fail with different error codes.
    EXPECT_FALSE(registerClass(shared(WC_STATIC)));
    EXPECT_EQ(getLastError(), ERROR_CLASS_ALREADY_EXISTS);
    WindowClass noProcedure = shared("NoProc");
    noProcedure.windowProc = nullptr;
    EXPECT_FALSE(registerClass(noProcedure));
    EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(registerClass(shared("")));
    EXPECT_FALSE(unregisterClass(WC_STATIC));
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(classRegistrationCount("Taken"), 1u);
    unregisterClass("Taken");
}

TEST_F(WindowClasses, UnregisteringWhileWindowsLiveKeepsThemWorking) {
    ASSERT_TRUE(registerClass(shared("Leaving")));
    HWND w = createWindow("Leaving", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr);
    ASSERT_TRUE(w);
    ASSERT_TRUE(unregisterClass("Leaving"));
    // The name can no longer be used for new windows, but the living one keeps its class name,
    // style and procedure, as the posted message shows.
    EXPECT_EQ(createWindow("Leaving", "", WS_POPUP, 0, 0, 10, 10, nullptr), nullptr);
    EXPECT_EQ(getClassName(w), "Leaving");
    EXPECT_EQ(getClassStyle(w), CS_HREDRAW);
    MessageRecorder::clear();
    ASSERT_TRUE(postMessage(w, WM_USER + 5, 0, 0));
    pumpPending();
    EXPECT_EQ(MessageRecorder::only(WM_USER + 5).size(), 1u);
    EXPECT_TRUE(destroyWindow(w));
    // The name is free for a new class.
    WindowClass again = shared("Leaving");
    // The other style would be refused as a conflict if the old class still held the name.
    again.style = 0;
    EXPECT_TRUE(registerClass(again));
    unregisterClass("Leaving");
}

TEST_F(WindowClasses, BackgroundIsReplacedForEveryWindowOfTheClass) {
    HBRUSH red = createSolidBrush(rgb(255, 0, 0));
    HBRUSH blue = createSolidBrush(rgb(0, 0, 255));
    WindowClass painted = shared("Painted");
    painted.background = red;
    ASSERT_TRUE(registerClass(painted));
    HWND a = createWindow("Painted", "", WS_POPUP | WS_VISIBLE, 0, 0, 4, 4, nullptr);
    HWND b = createWindow("Painted", "", WS_POPUP | WS_VISIBLE, 10, 0, 4, 4, nullptr);
    pumpPending();
    EXPECT_EQ(pixelOf(a, 1, 1), pixelFromColorref(rgb(255, 0, 0)));

    // The brush is set through one window and read through the other, because it belongs to the
    // class. The call returns the brush it replaced, which the test still owns.
    EXPECT_EQ(setClassBackground(b, blue), red);
    EXPECT_EQ(getClassBackground(a), blue);
    // Erasing is requested because the class brush is applied when the background is erased.
    invalidateRect(a, nullptr, true);
    pumpPending();
    EXPECT_EQ(pixelOf(a, 1, 1), pixelFromColorref(rgb(0, 0, 255)));

    // A brush deleted while the class holds it stays usable until the class lets go of it.
    deleteObject(blue);
    invalidateRect(b, nullptr, true);
    pumpPending();
    EXPECT_EQ(pixelOf(b, 3, 3), pixelFromColorref(rgb(0, 0, 255)));
    destroyWindow(a);
    destroyWindow(b);
    unregisterClass("Painted");
    // Only red is left to delete; blue was given up above while the class was still using it.
    deleteObject(red);
}

TEST_F(WindowClasses, StaticControlErasesWithTheParentsBrush) {
    HBRUSH green = createSolidBrush(rgb(0, 200, 0));
    HWND parent = topLevel({0, 0, 50, 50});
    HWND control = createWindow(WC_STATIC, "", WS_CHILD | WS_VISIBLE, 5, 5, 20, 10, parent);
    ASSERT_TRUE(control);
    // An answer from the hook takes the place of normal handling, while nullopt lets the message
    // go on. The handler returns the brush itself, cast to a result.
    MessageRecorder::hook() = [&](HWND, std::uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_CTLCOLORSTATIC) return LRESULT(reinterpret_cast<std::intptr_t>(green));
        return std::nullopt;
    };
    MessageRecorder::clear();
    pumpPending();
    const auto requests = MessageRecorder::only(WM_CTLCOLORSTATIC);
    // The control asks its parent once per erase, passing its device context and its own handle so
    // that the parent can tell its controls apart.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].window, parent);
    EXPECT_NE(requests[0].wParam, 0u);  // the control's device context
    EXPECT_EQ(requests[0].lParam, LPARAM(reinterpret_cast<std::uintptr_t>(control)));
    // The control is 20 by 10, so (19, 9) is its last pixel and shows that the fill reaches the
    // far corner.
    EXPECT_EQ(pixelOf(control, 19, 9), pixelFromColorref(rgb(0, 200, 0)));

    // A parent without an answer leaves the control in the default control colour.
    MessageRecorder::hook() = nullptr;
    invalidateRect(control, nullptr, true);
    pumpPending();
    EXPECT_EQ(pixelOf(control, 0, 0), pixelFromColorref(rgb(0xF0, 0xF0, 0xF0)));
    destroyWindow(parent);
    deleteObject(green);
}

}  // namespace
}  // namespace plat
