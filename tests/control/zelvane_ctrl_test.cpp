/*
 * Drives a hosted control the way a page does, through creation parameters and methods called by
 * name, and also through its C++ interface and posted messages. Each test builds its own
 * HostedControl and then compares members, platform window state and the events its sink has
 * gathered. Method calls take effect before they return, but a posted message is handled only when
 * plat::pumpPending runs, so a test that posts must pump before it reads the sink. The plugin's
 * last error, the system code page and the TZ variable are shared beyond one control, so tests set
 * them just before the calls that depend on them.
 */
#include "config/last_error.h"
#include "config/plugin_env.h"
#include "control_test_support.h"
#include "platform/codepage.h"
#include "platform/message_loop.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using Events = std::vector<RecordedEvent>;

// Measures the client area, which is the space that child windows are laid out in.
plat::Size sizeOf(plat::HWND window) {
    plat::Rect rect;
    plat::getClientRect(window, &rect);
    return {rect.width(), rect.height()};
}

// Reads a layout as the number of panes it shows: layout type 2 gives 4 and type 6 gives 6. The
// loop asks all 64 panes for their handles, so the main window must already hold 64 pane objects,
// including those the layout hides.
std::int32_t visiblePanes(CMainWindow& main) {
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < 64; ++i) count += plat::isWindowVisible(main.GetPlayWindow(i)->GetHwnd()) ? 1 : 0;
    return count;
}

using LifecycleTest = ControlTest;

TEST_F(LifecycleTest, APageWithoutParametersGetsOnePaneWithBorders) {
    HostedControl hosted;
    ASSERT_TRUE(hosted.created());
    CZelvaneCtrl& control = hosted.control();
    EXPECT_EQ(control.m_lActivexType, 1);
    EXPECT_EQ(control.m_lWndType, 1);
    EXPECT_EQ(control.m_lPlayMode, 0);
    EXPECT_EQ(control.m_bNeedBorder, 1);
    CMainWindow& main = control.MainWindow();
    ASSERT_TRUE(plat::isWindow(main.GetHwnd()));
    EXPECT_EQ(plat::getParent(main.GetHwnd()), control.GetHwnd());
    // No size is passed to HostedControl here, so 800 by 600 is its default, and the main window
    // has to fill all of it.
    EXPECT_EQ(sizeOf(main.GetHwnd()), (plat::Size{800, 600}));
    EXPECT_TRUE(plat::isWindowVisible(main.GetHwnd()));
    EXPECT_EQ(main.GetWndType(), 1);
    EXPECT_EQ(visiblePanes(main), 1);
    EXPECT_EQ(main.GetPlayWindow(0)->GetPlayMode(), 0);
    EXPECT_TRUE(main.GetPlayWindow(0)->GetNeedBorder());
    // The Timeline object can be reached in this form too, but it has no window, so its handle is
    // what tells whether a time bar is on screen.
    EXPECT_FALSE(control.Timeline().GetHwnd());
    // Arranging at creation selects pane 0 and tells the page.
    ASSERT_EQ(hosted.sink().events.size(), 1u);
    EXPECT_EQ(hosted.sink().events[0].id, EVENT_GetSelectWndInfo);
}

TEST_F(LifecycleTest, ParametersChooseLayoutPlayModeAndBorder) {
    // The first name is written "WndType" here and "wndtype" in other tests, and both must work,
    // so parameter names are matched without regard to case.
    HostedControl hosted(Params{{"WndType", "2"}, {"playmode", "fisheye"}, {"needborder", "0"}, {"activextype", "2"}});
    ASSERT_TRUE(hosted.created());
    CZelvaneCtrl& control = hosted.control();
    EXPECT_EQ(control.m_lActivexType, 2);
    EXPECT_EQ(control.m_lWndType, 2);
    // The play mode arrives as a word and is stored as a number: "fisheye" becomes 7, while a page
    // that gives no mode gets 0.
    EXPECT_EQ(control.m_lPlayMode, 7);
    EXPECT_EQ(control.m_bNeedBorder, 0);
    EXPECT_EQ(visiblePanes(control.MainWindow()), 4);
    // Only 4 panes are visible, yet all 64 must carry the mode and the border setting, so that a
    // later change to a larger layout brings up panes that are already set up.
    for (std::int32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(control.MainWindow().GetPlayWindow(i)->GetPlayMode(), 7);
        EXPECT_FALSE(control.MainWindow().GetPlayWindow(i)->GetNeedBorder());
    }
}

TEST_F(LifecycleTest, TheTimelineFormHasATimeBarThatFollowsTheControlsSize) {
    HostedControl hosted(Params{{"activextype", "3"}});
    ASSERT_TRUE(hosted.created());
    CZelvaneCtrl& control = hosted.control();
    const plat::HWND bar = control.Timeline().GetHwnd();
    ASSERT_TRUE(plat::isWindow(bar));
    // Type 3 builds the time bar in place of the main window, so code that serves both forms has
    // to expect one of the two handles to be empty.
    EXPECT_FALSE(control.MainWindow().GetHwnd());
    EXPECT_EQ(plat::getParent(bar), control.GetHwnd());
    EXPECT_EQ(plat::getControlId(bar), kTimelineChildId);
    EXPECT_EQ(plat::getWindowText(bar), "PlayBarTimeCtrl_Base");
    EXPECT_EQ(sizeOf(bar), (plat::Size{800, 600}));
    ASSERT_TRUE(control.MoveControlWindow(0, 0, 640, 53));
    EXPECT_EQ(sizeOf(bar), (plat::Size{640, 53}));
    // The move time starts at today's local midnight.
    ASSERT_EQ(control.m_strMoveTime.size(), 19u);
    // The 19 characters are a date, a space and a time, as in "2014-02-17 00:00:00", so the time
    // begins at offset 11. The size check before this line also matters because substr throws when
    // the offset lies past the end.
    EXPECT_EQ(control.m_strMoveTime.substr(11), "00:00:00");
    ASSERT_TRUE(control.DestroyControlWindow());
    EXPECT_FALSE(plat::isWindow(bar));
    // Destroying the control must also clear the handle that the Timeline object keeps, or later
    // calls would go to a window that no longer exists.
    EXPECT_FALSE(control.Timeline().GetHwnd());
}

TEST_F(LifecycleTest, TheTimeBarsReleaseFiresGetMovePlaybackTime) {
    // The zone is set before the control exists because both the initial midnight and the text
    // made by TimeCallback are local times. In UTC, 1392625579 reads as 2014-02-17 08:26:19; in
    // another zone the fixed text below would not match.
    setenv("TZ", "UTC", 1);
    tzset();
    HostedControl hosted(Params{{"activextype", "3"}});
    CZelvaneCtrl& control = hosted.control();
    // Midnight is taken from the control and not computed here, so the test holds on whatever day
    // it runs.
    const std::string midnight = control.m_strMoveTime;
    ASSERT_TRUE(plat::postMessage(control.GetHwnd(), WM_ZELVANE_MOVE_PLAYBACK_TIME, 0, 0));
    plat::pumpPending();
    // Other codes of the time callback change nothing; 201 stores the formatted time.
    EXPECT_EQ(CZelvaneCtrl::TimeCallback(200, 1392625579, &control), 1);
    plat::postMessage(control.GetHwnd(), WM_ZELVANE_MOVE_PLAYBACK_TIME, 0, 0);
    // The posted message carries only zeros, so the event takes its time from what the control has
    // stored when the message is handled. Pumping now, before the callback with 201, is what keeps
    // midnight in the second event; posting everything first would let the new time into the
    // earlier events.
    plat::pumpPending();
    EXPECT_EQ(CZelvaneCtrl::TimeCallback(201, 1392625579, &control), 1);
    plat::postMessage(control.GetHwnd(), WM_ZELVANE_MOVE_PLAYBACK_TIME, 0, 0);
    plat::pumpPending();
    // The sink was not cleared after creation, so these three entries also show that the timeline
    // form fires no event while it is being created.
    const Events expected = {{EVENT_GetMovePlaybackTime, {Variant(midnight)}},
                             {EVENT_GetMovePlaybackTime, {Variant(midnight)}},
                             {EVENT_GetMovePlaybackTime, {Variant("2014-02-17 08:26:19")}}};
    EXPECT_EQ(hosted.sink().events, expected);
}

TEST_F(LifecycleTest, TheMainWindowFollowsTheControlsSize) {
    HostedControl hosted(Params{{"wndtype", "2"}});
    CZelvaneCtrl& control = hosted.control();
    ASSERT_TRUE(control.MoveControlWindow(0, 0, 640, 480));
    EXPECT_EQ(sizeOf(control.MainWindow().GetHwnd()), (plat::Size{640, 480}));
    // 2 by 2 panes in 640 by 480.
    EXPECT_EQ(sizeOf(control.MainWindow().GetPlayWindow(3)->GetHwnd()), (plat::Size{320, 240}));
}

TEST_F(LifecycleTest, DestroyingEndsTheWindowsOnceAndLaterCallsStaySafe) {
    HostedControl hosted;
    CZelvaneCtrl& control = hosted.control();
    // The handles are copied before the destroy, because the checks after it ask the platform
    // about these old values.
    const plat::HWND main = control.MainWindow().GetHwnd();
    const plat::HWND pane = control.MainWindow().GetPlayWindow(0)->GetHwnd();
    ASSERT_TRUE(control.DestroyControlWindow());
    EXPECT_FALSE(plat::isWindow(main));
    EXPECT_FALSE(plat::isWindow(pane));
    EXPECT_FALSE(control.GetHwnd());
    // A second destroy finds no window and answers false, so a caller may repeat it without harm;
    // moving a destroyed control is refused in the same way.
    EXPECT_FALSE(control.DestroyControlWindow());
    EXPECT_FALSE(control.MoveControlWindow(0, 0, 10, 10));
    // The main window left the environment: nothing routes to it.
    EXPECT_EQ(GetPluginEnv().DispatchEngineMessage(0, 1), -1);
    for (const char* name : {"ArrangeWindow", "SetActivexType", "ZVA_SetPlayModeType", "ZVA_FullScreenDisplay",
                             "ZVA_SetCanFullScreen"}) {
        // The results are not compared: these methods only have to return while the control has no
        // window. The zero channel call below goes further and must still answer 0.
        hosted.call(name, {Variant(std::int32_t(1))});
    }
    EXPECT_EQ(hosted.call("ZVA_SetZeroChanInfo", {Variant(std::int32_t(1)), Variant(std::int32_t(0)),
                                                  Variant(std::int32_t(2))}),
              Variant(std::int32_t(0)));
}

TEST_F(LifecycleTest, EventRecordsBecomePageEvents) {
    HostedControl hosted;
    // Creation has already reported the selection of pane 0, and that event would shift the whole
    // comparison by one.
    hosted.sink().events.clear();
    // Ten records go in and nine events come out, because kind 8 matches no event and is dropped.
    // Kinds with a text pass on only the text, and a null text becomes an empty string. The four
    // kinds with numbers share EVENT_PluginEventHandler and pass their three numbers in order, so
    // the page tells them apart by the first one, as with 67, 2, 5 for the rule hit.
    const EventRecord records[] = {
        {EventKind::SelectInfo, "<a/>", 0, 0, 0},
        {EventKind::AllPaneInfo, "<b/>", 0, 0, 0},
        {EventKind::ZoomInfo, "<c/>", 0, 0, 0},
        {EventKind::RecordDiskFull, nullptr, 21, 3, 0},
        {EventKind::EngineMessage, nullptr, 4, -1, 0},
        {EventKind::SnapDownload, nullptr, 66, -1, 0},
        {EventKind::IvsRuleHit, nullptr, 67, 2, 5},
        {EventKind::ZeroChanInfo, "<d/>", 0, 0, 0},
        {EventKind(8), "ignored", 1, 2, 3},
        {EventKind::SelectInfo, nullptr, 0, 0, 0},
    };
    // The records are handed over directly, with no message in between, so the events are in the
    // sink without pumping.
    for (const EventRecord& record : records) hosted.control().receiveEvent(record, &hosted.control());
    using V = Variant;
    const Events expected = {
        {EVENT_GetSelectWndInfo, {V("<a/>")}},
        {EVENT_GetAllWndInfo, {V("<b/>")}},
        {EVENT_ZoomInfoCallback, {V("<c/>")}},
        {EVENT_PluginEventHandler, {V(std::int32_t(21)), V(std::int32_t(3)), V(std::int32_t(0))}},
        {EVENT_PluginEventHandler, {V(std::int32_t(4)), V(std::int32_t(-1)), V(std::int32_t(0))}},
        {EVENT_PluginEventHandler, {V(std::int32_t(66)), V(std::int32_t(-1)), V(std::int32_t(0))}},
        {EVENT_PluginEventHandler, {V(std::int32_t(67)), V(std::int32_t(2)), V(std::int32_t(5))}},
        {EVENT_SetZeroChanEnlarge, {V("<d/>")}},
        {EVENT_GetSelectWndInfo, {V("")}},
    };
    EXPECT_EQ(hosted.sink().events, expected);
}

TEST_F(LifecycleTest, TwoControlsHearOnlyTheirOwnEvents) {
    HostedControl first(Params{{"wndtype", "2"}});
    HostedControl second(Params{{"wndtype", "3"}});
    ASSERT_NE(first.control().MainWindow().GetHwnd(), second.control().MainWindow().GetHwnd());
    // Both sinks still hold what creation reported, so they are emptied to make the counts below
    // start at zero.
    first.sink().events.clear();
    second.sink().events.clear();
    second.call("ArrangeWindow", {Variant(std::int32_t(4))});
    // What the engine's router posts for a pane of the second control.
    ASSERT_TRUE(plat::postMessage(second.control().MainWindow().GetHwnd(), WM_KOVEL_EVENT, 1, 5));
    plat::pumpPending();
    EXPECT_TRUE(first.sink().events.empty());
    // The order is fixed: the new layout reports its selection during the call, and the engine
    // message follows once the queue is pumped.
    ASSERT_EQ(second.sink().events.size(), 2u);
    EXPECT_EQ(second.sink().events[0].id, EVENT_GetSelectWndInfo);
    // The two message parameters, 1 and 5, become the first two arguments, and the third is filled
    // with 0.
    const RecordedEvent engine{EVENT_PluginEventHandler, {Variant(std::int32_t(1)), Variant(std::int32_t(5)),
                                                          Variant(std::int32_t(0))}};
    EXPECT_EQ(second.sink().events[1], engine);
    // A handle that no pane of any control holds is dropped.
    EXPECT_EQ(GetPluginEnv().DispatchEngineMessage(12345, 1), -1);
}

using LayoutMethodsTest = ControlTest;

TEST_F(LayoutMethodsTest, ArrangeWindowKeepsOnlyTypesOneToEight) {
    HostedControl hosted(Params{{"wndtype", "2"}});
    CZelvaneCtrl& control = hosted.control();
    // 9 and 0 lie just outside the accepted range, one on each side. A refused type must leave
    // both the control's member and the main window at 2, since the two have to agree. The calls
    // alternate between the names with and without the prefix to show that both lead to the same
    // behaviour.
    hosted.call("ArrangeWindow", {Variant(std::int32_t(9))});
    hosted.call("ZVA_ArrangeWindow", {Variant(std::int32_t(0))});
    EXPECT_EQ(control.m_lWndType, 2);
    EXPECT_EQ(control.MainWindow().GetWndType(), 2);
    // The type is given as text, as a page script may do, and has to be converted to 6 before the
    // range check.
    hosted.call("ZVA_ArrangeWindow", {Variant("6")});
    EXPECT_EQ(control.m_lWndType, 6);
    EXPECT_EQ(control.MainWindow().GetWndType(), 6);
    EXPECT_EQ(visiblePanes(control.MainWindow()), 6);
}

TEST_F(LayoutMethodsTest, SetActivexTypeOnlyShows) {
    HostedControl hosted;
    CMainWindow& main = hosted.control().MainWindow();
    // 0 is sent while the window is visible, to show that it does not hide it.
    hosted.call("SetActivexType", {Variant(std::int32_t(0))});
    EXPECT_TRUE(plat::isWindowVisible(main.GetHwnd()));
    // The window is hidden directly so that the next two calls start from a hidden one: 3 leaves
    // it hidden and 1 shows it again.
    main.HideWindow();
    hosted.call("SetActivexType", {Variant(std::int32_t(3))});
    EXPECT_FALSE(plat::isWindowVisible(main.GetHwnd()));
    hosted.call("SetActivexType", {Variant(std::int32_t(1))});
    EXPECT_TRUE(plat::isWindowVisible(main.GetHwnd()));
    EXPECT_EQ(hosted.control().m_lActivexType, 1);
}

TEST_F(LayoutMethodsTest, PlayModeAndFullScreenPermissionReachEveryPane) {
    HostedControl hosted;
    CMainWindow& main = hosted.control().MainWindow();
    // 42 is stored and passed on as it is, so this method does not limit the mode to known values.
    // Pane 63 is the last one and is hidden in this layout, which shows that the mode goes beyond
    // the visible panes.
    EXPECT_EQ(hosted.call("ZVA_SetPlayModeType", {Variant(std::int32_t(42))}), Variant(std::int32_t(0)));
    EXPECT_EQ(hosted.control().m_lPlayMode, 42);
    EXPECT_EQ(main.GetPlayWindow(63)->GetPlayMode(), 42);
    EXPECT_EQ(hosted.call("ZVA_SetCanFullScreen", {Variant(std::int32_t(1))}), Variant(std::int32_t(0)));
    EXPECT_TRUE(main.GetPlayWindow(10)->GetCanFullScreen());
    // A value other than 0 and 1 changes nothing, and the method still answers 0.
    EXPECT_EQ(hosted.call("ZVA_SetCanFullScreen", {Variant(std::int32_t(5))}), Variant(std::int32_t(0)));
    EXPECT_TRUE(main.GetPlayWindow(10)->GetCanFullScreen());
}

TEST_F(LayoutMethodsTest, FullScreenDisplayEntersOnceAndAlwaysLeaves) {
    HostedControl hosted;
    CMainWindow& main = hosted.control().MainWindow();
    EXPECT_EQ(hosted.call("ZVA_FullScreenDisplay", {Variant(true)}), Variant(std::int32_t(0)));
    EXPECT_TRUE(main.IsFullScreen());
    // Entering twice is refused with -1, and the number 1 counts as true here just like the
    // boolean before it.
    EXPECT_EQ(hosted.call("ZVA_FullScreenDisplay", {Variant(std::int32_t(1))}), Variant(std::int32_t(-1)));
    EXPECT_EQ(hosted.call("ZVA_FullScreenDisplay", {Variant(false)}), Variant(std::int32_t(0)));
    EXPECT_FALSE(main.IsFullScreen());
    // Leaving full screen must put the main window back below the control, or it would no longer
    // follow the control's size and lifetime.
    EXPECT_EQ(plat::getParent(main.GetHwnd()), hosted.control().GetHwnd());
    // Leaving is not tied to the current state: with no full screen active it still answers 0.
    EXPECT_EQ(hosted.call("ZVA_FullScreenDisplay", {Variant(false)}), Variant(std::int32_t(0)));
}

TEST_F(LayoutMethodsTest, SetZeroChanInfoChecksEnlargeAndPane) {
    HostedControl hosted;
    CMainWindow& main = hosted.control().MainWindow();
    using V = Variant;
    // A first argument of 0 is refused with -1 before any pane is changed; 1 and 2 are accepted
    // below.
    EXPECT_EQ(hosted.call("ZVA_SetZeroChanInfo", {V(std::int32_t(0)), V(std::int32_t(1)), V(std::int32_t(0))}),
              V(std::int32_t(-1)));
    EXPECT_FALSE(main.GetPlayWindow(0)->IsZeroEnlarge());
    // A bad pane number still returns 0, so the last error is the only sign of it and has to be
    // cleared first.
    SetPluginLastError(0);
    EXPECT_EQ(hosted.call("ZVA_SetZeroChanInfo", {V(std::int32_t(1)), V(std::int32_t(1)), V(std::int32_t(99))}),
              V(std::int32_t(0)));
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(hosted.call("ZVA_SetZeroChanInfo", {V(std::int32_t(1)), V(std::int32_t(1)), V(std::int32_t(3))}),
              V(std::int32_t(0)));
    EXPECT_TRUE(main.GetPlayWindow(3)->IsZeroChanPlay());
    EXPECT_TRUE(main.GetPlayWindow(3)->IsZeroEnlarge());
    // 2 with 0 takes back what 1 with 1 set on pane 3, so both marks must go out together.
    EXPECT_EQ(hosted.call("ZVA_SetZeroChanInfo", {V(std::int32_t(2)), V(std::int32_t(0)), V(std::int32_t(3))}),
              V(std::int32_t(0)));
    EXPECT_FALSE(main.GetPlayWindow(3)->IsZeroChanPlay());
    EXPECT_FALSE(main.GetPlayWindow(3)->IsZeroEnlarge());
}

using EnvironmentMethodsTest = ControlTest;

TEST_F(EnvironmentMethodsTest, LocalConfigurationCrossesTheCodePage) {
    HostedControl hosted;
    // The path holds two test characters in UTF-8: the bytes C3 BC are a u with umlaut, which
    // Latin-1 also has, and E2 82 AC are the euro sign, which it lacks.
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><LocalConfigInfo><RecordPath>/tmp/Z\xC3\xBCrich\xE2\x82\xAC"
        "</RecordPath></LocalConfigInfo>";
    // Under a UTF-8 code page every character survives.
    ASSERT_EQ(hosted.call("SetLocalConfig", {Variant(document)}), Variant(true));
    // Set under one name and read under the other, so the prefixed and the plain methods must work
    // on the same configuration.
    std::string text = hosted.call("ZVA_GetLocalConfig").string();
    EXPECT_NE(text.find("<RecordPath>/tmp/Z\xC3\xBCrich\xE2\x82\xAC</RecordPath>"), std::string::npos) << text;
    // Under Latin-1 the page's text passes through the code page: the euro sign has no place there.
    plat::setSystemCodePage("ISO-8859-1");
    // Both results go into locals, so that only these two calls run under the changed code page
    // and the checks come after the next switch.
    const bool applied = hosted.call("ZVA_SetLocalConfig", {Variant(document)}).boolean();
    text = hosted.call("GetLocalConfig").string();
    plat::setSystemCodePage("");
    EXPECT_TRUE(applied);
    // The umlaut comes back as its two UTF-8 bytes, while the euro sign was replaced by a question
    // mark on the way in and cannot be recovered.
    EXPECT_NE(text.find("<RecordPath>/tmp/Z\xC3\xBCrich?</RecordPath>"), std::string::npos) << text;
    SetPluginLastError(0);
    EXPECT_EQ(hosted.call("SetLocalConfig", {Variant("<unclosed")}), Variant(false));
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_XML_PARSE);
    EXPECT_EQ(hosted.call("SetLocalConfig", {Variant("")}), Variant(false));
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
}

TEST_F(EnvironmentMethodsTest, SpecialInfoKindsAndVersion) {
    HostedControl hosted;
    // 77 is a marker: finding it afterwards proves that refusing kind 1 does not touch the last
    // error, so the caller has only the -1 to go by.
    SetPluginLastError(77);
    EXPECT_EQ(hosted.call("ZVA_SetSpecialInfo", {Variant("<Information/>"), Variant(std::int32_t(1))}),
              Variant(std::int32_t(-1)));
    EXPECT_EQ(GetPluginLastError(), 77);
    EXPECT_EQ(hosted.call("ZVA_GetSpecialInfo", {Variant(std::int32_t(1))}), Variant(""));
    EXPECT_EQ(hosted.call("ZVA_SetSpecialInfo",
                          {Variant("<Information><PlayWndType>2</PlayWndType></Information>"), Variant(std::int32_t(0))}),
              Variant(std::int32_t(0)));
    // Reading kind 0 gives the plugin's version and not the document that was just set under the
    // same kind.
    const std::string version = hosted.call("ZVA_GetSpecialInfo", {Variant(std::int32_t(0))}).string();
    EXPECT_NE(version.find("<PluginVersion><Version>"), std::string::npos) << version;
    EXPECT_EQ(hosted.call("ZVA_CheckPluginUpdate", {Variant("")}), Variant(false));
    EXPECT_EQ(hosted.call("ZVA_CheckPluginUpdate", {Variant("not xml")}), Variant(false));
}

}  // namespace
