#include "plugin_window_fixture.h"

#include "platform/input.h"
#include "platform/messages.h"
#include "platform/static_control.h"

#include <gtest/gtest.h>

namespace {

using plat::LPARAM;
using plat::WPARAM;

class PluginWindowProcedure : public PluginWindowTest {
protected:
    void SetUp() override {
        PluginWindowTest::SetUp();
        ASSERT_EQ(pane.Create("", plat::WS_CHILD | plat::WS_VISIBLE, 100, 50, 400, 400, host.GetHwnd()), 1);
        plat::pumpPending();
        pane.calls.clear();
    }
    void TearDown() override {
        pane.Destroy();
        PluginWindowTest::TearDown();
    }
    RecordingPluginWindow pane;
};

TEST_F(PluginWindowProcedure, CreationAttachesTheObjectAtWmCreate) {
    RecordingPluginWindow w;
    ASSERT_EQ(w.Create("", plat::WS_CHILD, 1, 2, 30, 40, host.GetHwnd()), 1);
    EXPECT_EQ(w.GetParentHwnd(), host.GetHwnd());
    EXPECT_EQ(plat::getUserData(w.GetHwnd()), reinterpret_cast<std::intptr_t>(&w));
    EXPECT_EQ(w.calls, (std::vector<std::string>{"OnCreate", "OnSize 0 30x40"}));
    w.calls.clear();
    EXPECT_EQ(w.Destroy(), 1);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"OnDestroy"}));
    EXPECT_EQ(w.GetHwnd(), nullptr);
    EXPECT_EQ(w.Destroy(), 1);
}

TEST_F(PluginWindowProcedure, MessagesReachTheirOperations) {
    struct Case {
        std::uint32_t message;
        WPARAM wParam;
        LPARAM lParam;
        const char* call;
    };
    const Case cases[] = {
        {plat::WM_SIZE, 0, plat::makeLParam(320, 240), "OnSize 0 320x240"},
        {plat::WM_PAINT, 0, 0, "OnPaint"},
        {plat::WM_KEYDOWN, plat::VK_ESCAPE, LPARAM(0x00010203), "OnKeyDown 27 3 1"},
        {plat::WM_TIMER, 4, 0, "OnTimer 4"},
        {plat::WM_MOUSEMOVE, 0x0001, plat::makeLParam(7, 8), "OnMouseMove 0 7,8"},
        {plat::WM_LBUTTONDOWN, 0x0001, plat::makeLParam(5, 300), "OnLButtonDown 0 5,300"},
        {plat::WM_LBUTTONUP, 0, plat::makeLParam(-1, 2), "OnLButtonUp 0 65535,2"},
        {plat::WM_LBUTTONDBLCLK, 0x0001, plat::makeLParam(9, 9), "OnLButtonDblClk 0 9,9"},
        {plat::WM_RBUTTONUP, 0x0002, plat::makeLParam(1, 1), "OnRButtonUp 0 1,1"},
        {plat::WM_MOUSEWHEEL, WPARAM(0xFF880000u), plat::makeLParam(600, 700), "OnMouseWheel 0 65416 600,700"},
        {WM_SUBWND_EVENT, 3, 12, "OnSubWndEvent 3 12"},
        {WM_KOVEL_EVENT, 201, 63, "OnKovelEvent 201 63"},
        {plat::WM_RBUTTONDOWN, 0, 0, nullptr},
        {plat::WM_USER + 5, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        pane.calls.clear();
        plat::sendMessage(pane.GetHwnd(), c.message, c.wParam, c.lParam);
        if (c.call) {
            EXPECT_EQ(pane.calls, std::vector<std::string>{c.call});
        } else {
            EXPECT_TRUE(pane.calls.empty());
        }
    }
}

TEST_F(PluginWindowProcedure, InjectedMouseAndWheelArriveAsTheHandlersExpect) {
    plat::injectMouseDown(plat::MouseButton::Left, {105, 350});  // client (5, 300)
    plat::injectMouseUp(plat::MouseButton::Left, {105, 350});
    plat::injectMouseDown(plat::MouseButton::Left, {105, 350});
    plat::injectMouseWheel(-plat::WHEEL_DELTA, {105, 350});
    plat::pumpPending();
    ASSERT_EQ(pane.calls.size(), 4u);
    EXPECT_EQ(pane.calls[0], "OnLButtonDown 0 5,300");
    EXPECT_EQ(pane.calls[1], "OnLButtonUp 0 5,300");
    EXPECT_EQ(pane.calls[2], "OnLButtonDblClk 0 5,300");  // the class has CS_DBLCLKS
    // One notch towards the user: -120 as an unsigned word, above 32767; the point is the screen's.
    EXPECT_EQ(pane.calls[3], "OnMouseWheel 0 65416 105,350");
}

TEST_F(PluginWindowProcedure, ControlColourIsTheObjectsBrushWithoutDefaultHandling) {
    // The default handling would answer with the light grey control brush.
    EXPECT_EQ(plat::sendMessage(pane.GetHwnd(), plat::WM_CTLCOLORSTATIC, 0, 0), 0);
    plat::HBRUSH brush = plat::defaultControlBrush();
    pane.SetBrush(brush);
    EXPECT_EQ(plat::sendMessage(pane.GetHwnd(), plat::WM_CTLCOLORSTATIC, 0, 0),
              plat::LRESULT(reinterpret_cast<std::intptr_t>(brush)));
    EXPECT_TRUE(pane.calls.empty());
}

TEST_F(PluginWindowProcedure, WithoutUserDataEverythingGoesToTheDefault) {
    // A window of the class created without an object: WM_NCCREATE and everything after go to
    // the default procedure, which accepts the creation.
    plat::HWND bare = plat::createWindow(PLUGIN_WINDOW_CLASS, "", plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 10, 10,
                                         host.GetHwnd());
    ASSERT_TRUE(bare);
    EXPECT_EQ(plat::getUserData(bare), 0);
    EXPECT_EQ(plat::sendMessage(bare, plat::WM_CTLCOLORSTATIC, 0, 0),
              plat::LRESULT(reinterpret_cast<std::intptr_t>(plat::defaultControlBrush())));
    plat::destroyWindow(bare);

    plat::setUserData(pane.GetHwnd(), 0);
    plat::sendMessage(pane.GetHwnd(), plat::WM_LBUTTONDOWN, 0, plat::makeLParam(5, 300));
    plat::sendMessage(pane.GetHwnd(), WM_SUBWND_EVENT, 1, 2);
    EXPECT_TRUE(pane.calls.empty());
    plat::setUserData(pane.GetHwnd(), reinterpret_cast<std::intptr_t>(&pane));
}

TEST_F(PluginWindowProcedure, AWindowOutlivingItsObjectNoLongerReachesIt) {
    auto owner = std::make_unique<RecordingPluginWindow>();
    ASSERT_EQ(owner->Create("", plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 10, 10, host.GetHwnd()), 1);
    const plat::HWND orphan = owner->GetHwnd();
    owner.reset();  // without Destroy
    EXPECT_EQ(plat::getUserData(orphan), 0);
    plat::postMessage(orphan, plat::WM_TIMER, 2, 0);
    plat::pumpPending();
    EXPECT_TRUE(plat::destroyWindow(orphan));
}

TEST_F(PluginWindowProcedure, MoveShowAndHideActOnTheWindow) {
    pane.MoveWindow(10, 20, 300, 200, 1);
    plat::Rect rect;
    plat::getWindowRect(pane.GetHwnd(), &rect);
    EXPECT_EQ(rect, (plat::Rect{10, 20, 310, 220}));
    EXPECT_EQ(pane.calls, std::vector<std::string>{"OnSize 0 300x200"});
    pane.HideWindow();
    EXPECT_FALSE(plat::isWindowVisible(pane.GetHwnd()));
    pane.ShowWindow();
    EXPECT_TRUE(plat::isWindowVisible(pane.GetHwnd()));
}

}  // namespace
