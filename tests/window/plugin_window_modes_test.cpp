#include "plugin_window_fixture.h"

#include "platform/messages.h"
#include "platform/monitor.h"

#include <gtest/gtest.h>

namespace {

class PluginWindowModes : public PluginWindowTest {
protected:
    void SetUp() override {
        PluginWindowTest::SetUp();
        // Created with extra style bits that a return from full screen does not bring back.
        ASSERT_EQ(pane.Create("", plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_CLIPSIBLINGS, 40, 30, 200, 150,
                              host.GetHwnd()),
                  1);
        ASSERT_EQ(sibling.Create("", plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 10, 10, host.GetHwnd()), 1);
        plat::pumpPending();
    }
    void TearDown() override {
        sibling.Destroy();
        pane.Destroy();
        plat::resetMonitors();
        PluginWindowTest::TearDown();
    }

    plat::Rect screenRect() {
        plat::Rect rect;
        plat::getWindowRect(pane.GetHwnd(), &rect);
        return rect;
    }

    RecordingPluginWindow pane;
    RecordingPluginWindow sibling;
};

TEST_F(PluginWindowModes, FullScreenCoversTheMonitorAndRestoreComesBackUnderTheParent) {
    plat::setMonitors({plat::Monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
    ASSERT_EQ(pane.EnterFullScreen(), 1);
    EXPECT_TRUE(pane.IsFullScreen());
    EXPECT_EQ(plat::getParent(pane.GetHwnd()), nullptr);
    EXPECT_EQ(plat::getWindowStyle(pane.GetHwnd()), plat::WS_POPUP | plat::WS_VISIBLE);
    EXPECT_TRUE(plat::isTopmost(pane.GetHwnd()));
    EXPECT_EQ(screenRect(), (plat::Rect{0, 0, 1920, 1080}));  // the monitor, not the work area
    EXPECT_EQ(plat::getFocus(), pane.GetHwnd());

    // A second call changes nothing, the saved placement included.
    const plat::WindowPlacement saved = pane.SavedPlacement();
    EXPECT_EQ(pane.EnterFullScreen(), 0);
    EXPECT_EQ(pane.SavedPlacement().normalPosition, saved.normalPosition);
    EXPECT_EQ(saved.normalPosition, (plat::Rect{40, 30, 240, 180}));

    ASSERT_EQ(pane.RestoreWindow(), 1);
    EXPECT_FALSE(pane.IsFullScreen());
    EXPECT_EQ(plat::getParent(pane.GetHwnd()), host.GetHwnd());
    EXPECT_EQ(plat::getWindowStyle(pane.GetHwnd()), plat::WS_CHILD | plat::WS_VISIBLE);
    EXPECT_FALSE(plat::isTopmost(pane.GetHwnd()));
    EXPECT_EQ(screenRect(), (plat::Rect{40, 30, 240, 180}));
    EXPECT_EQ(plat::getFocus(), host.GetHwnd());
}

TEST_F(PluginWindowModes, FullScreenOnASecondMonitorUsesThatMonitor) {
    plat::setMonitors({plat::Monitor{{0, 0, 800, 600}, {}, true}, plat::Monitor{{800, 0, 2080, 1024}, {}, false}});
    plat::moveWindow(host.GetHwnd(), 900, 100, 800, 600, true);
    ASSERT_EQ(pane.EnterFullScreen(), 1);
    EXPECT_EQ(screenRect(), (plat::Rect{800, 0, 2080, 1024}));
    pane.RestoreWindow();
    EXPECT_EQ(screenRect(), (plat::Rect{940, 130, 1140, 280}));
}

TEST_F(PluginWindowModes, WithoutMonitorInformationFullScreenFailsAndChangesNothing) {
    plat::setMonitors({});
    EXPECT_EQ(pane.EnterFullScreen(), -1);
    EXPECT_FALSE(pane.IsFullScreen());
    EXPECT_EQ(plat::getParent(pane.GetHwnd()), host.GetHwnd());
    EXPECT_EQ(plat::getWindowStyle(pane.GetHwnd()), plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_CLIPSIBLINGS);
    EXPECT_EQ(pane.SavedPlacement().length, 0u);
}

TEST_F(PluginWindowModes, FillParentCoversTheParentAndRestorePutsItBack) {
    ASSERT_EQ(pane.FillParent(), 1);
    EXPECT_TRUE(pane.IsFillParent());
    EXPECT_EQ(screenRect(), (plat::Rect{0, 0, 800, 600}));
    EXPECT_EQ(pane.FillParent(), 0);
    EXPECT_EQ(pane.SavedPlacement().normalPosition, (plat::Rect{40, 30, 240, 180}));
    ASSERT_EQ(pane.RestoreWindow(), 1);
    EXPECT_FALSE(pane.IsFillParent());
    EXPECT_EQ(screenRect(), (plat::Rect{40, 30, 240, 180}));
}

TEST_F(PluginWindowModes, FullScreenRestoreKeepsTheFillFlag) {
    pane.FillParent();
    ASSERT_EQ(pane.EnterFullScreen(), 1);
    pane.RestoreWindow();
    EXPECT_FALSE(pane.IsFullScreen());
    EXPECT_TRUE(pane.IsFillParent());
    // The one saved placement now holds the filled place, as owners are told.
    EXPECT_EQ(screenRect(), (plat::Rect{0, 0, 800, 600}));
}

TEST_F(PluginWindowModes, RestoreWithoutASavedPlacementMovesNothing) {
    EXPECT_EQ(pane.RestoreWindow(), 1);
    EXPECT_EQ(screenRect(), (plat::Rect{40, 30, 240, 180}));
}

TEST_F(PluginWindowModes, ModesOfAnObjectWithoutWindowAreHarmless) {
    RecordingPluginWindow none;
    EXPECT_EQ(none.EnterFullScreen(), -1);
    EXPECT_EQ(none.FillParent(), 1);
    EXPECT_EQ(none.RestoreWindow(), 1);
    none.MoveWindow(0, 0, 5, 5, 1);
    none.ShowWindow();
    none.HideWindow();
    EXPECT_EQ(none.GetHwnd(), nullptr);
}

}  // namespace
