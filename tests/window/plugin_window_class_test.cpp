#include "plugin_window_fixture.h"

#include "platform/gdi_objects.h"
#include "platform/messages.h"
#include "platform/window_class.h"
#include "platform/window_paint.h"

#include <gtest/gtest.h>

namespace {

plat::LRESULT otherProcedure(plat::HWND w, std::uint32_t m, plat::WPARAM wp, plat::LPARAM lp) {
    return plat::defWindowProc(w, m, wp, lp);
}

TEST(PluginWindowClass, RegistrationIsCounted) {
    EXPECT_EQ(RegisterPluginWindowClass(), 1);
    EXPECT_EQ(RegisterPluginWindowClass(), 1);
    plat::WindowClass info;
    ASSERT_TRUE(plat::getClassInfo(PLUGIN_WINDOW_CLASS, &info));
    EXPECT_EQ(info.style, 0x20Bu);
    EXPECT_EQ(info.windowProc, &CPluginWindow::WindowProc);
    ASSERT_NE(info.background, nullptr);
    EXPECT_EQ(info.background->color(), 0x343434u);
    EXPECT_EQ(plat::classRegistrationCount(PLUGIN_WINDOW_CLASS), 1u);  // one registration with the system

    EXPECT_EQ(UnregisterPluginWindowClass(), 1);  // one count left
    EXPECT_TRUE(plat::getClassInfo(PLUGIN_WINDOW_CLASS, nullptr));
    EXPECT_EQ(UnregisterPluginWindowClass(), 1);  // the unregistration's result
    EXPECT_FALSE(plat::getClassInfo(PLUGIN_WINDOW_CLASS, nullptr));
    EXPECT_EQ(UnregisterPluginWindowClass(), 0);
    EXPECT_EQ(UnregisterPluginWindowClass(), 0);
}

TEST(PluginWindowClass, FailedRegistrationIsTracedAndNotCounted) {
    plat::WindowClass squatter;
    squatter.name = PLUGIN_WINDOW_CLASS;
    squatter.windowProc = otherProcedure;
    ASSERT_TRUE(plat::registerClass(squatter));
    {
        TraceCapture trace;
        EXPECT_EQ(RegisterPluginWindowClass(), 0);
        EXPECT_EQ(trace.text(), "RegisterClass failed! Error:1410\n");
    }
    EXPECT_EQ(UnregisterPluginWindowClass(), 0);  // nothing was counted
    ASSERT_TRUE(plat::unregisterClass(PLUGIN_WINDOW_CLASS));
    EXPECT_EQ(RegisterPluginWindowClass(), 1);    // the next call tries again
    EXPECT_EQ(UnregisterPluginWindowClass(), 1);
}

TEST(PluginWindowClass, CreateWithoutTheClassFailsAndIsTraced) {
    RecordingPluginWindow w;
    TraceCapture trace;
    EXPECT_EQ(w.Create("", plat::WS_POPUP, 0, 0, 10, 10, nullptr), 0);
    EXPECT_EQ(trace.text(), "CreateWindow failed! ERROR:1407\n");
    EXPECT_EQ(w.GetHwnd(), nullptr);
    EXPECT_EQ(w.GetParentHwnd(), nullptr);
}

TEST(PluginWindowClass, WindowsSurviveTheClassGoingAway) {
    plat::ScopedVirtualClock clock;
    ASSERT_EQ(RegisterPluginWindowClass(), 1);
    RecordingPluginWindow w;
    ASSERT_EQ(w.Create("", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 10, 10, nullptr), 1);
    EXPECT_EQ(UnregisterPluginWindowClass(), 1);
    plat::invalidateRect(w.GetHwnd(), nullptr, true);
    plat::pumpPending();  // erases with the class brush, which the class still holds
    EXPECT_EQ(w.calls.back(), "OnPaint");
    EXPECT_EQ(w.Destroy(), 1);
}

}  // namespace
