/*
 * Checks how events from the panes and the engine become the records the page receives. Messages
 * are posted to the main window, plat::pumpPending() handles them, and the fixture's receiver
 * keeps the resulting records in heard, where the tests compare kind, values and text. Reports and
 * zoom notifications are called directly and need no pumping. Tests that check records clear heard
 * after creating the window, so that records from the creation do not count.
 */
#include "mainwindow/main_window.h"

#include "config/last_error.h"
#include "config/plugin_env.h"
#include "mainwindow/state_documents.h"
#include "mainwindow_test_support.h"
#include "platform/message_loop.h"
#include "platform/window_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mwtest::Heard;
using mwtest::MainWindowTest;

// The search goes on one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(MainWindowTest, PaneAndEngineEventsBecomeTheseRecords) {
    createMain(400, 300, 2);
    receiver.heard.clear();

    struct Post {
        std::uint32_t message;
        std::int32_t code;
        std::int32_t value;
    };
    // For most codes value is a pane index, but for the snapshot download it is the result, -1 or
    // 0. Nine messages are posted and six records expected.
    const Post posts[] = {
        {WM_SUBWND_EVENT, SUBWND_RECORD_DISK_FULL, 3},  // disk full while recording
        {WM_SUBWND_EVENT, SUBWND_SNAP_DOWNLOAD, -1},    // snapshot download failed
        {WM_SUBWND_EVENT, SUBWND_SNAP_DOWNLOAD, 0},     // and complete
        {WM_SUBWND_EVENT, 11, 2},                       // nothing
        {WM_SUBWND_EVENT, 99, 2},                       // nothing
        {WM_SUBWND_EVENT, SUBWND_IVS_RULE_HIT, 2},      // no rule editor attached: nothing
        {WM_KOVEL_EVENT, 6, 2},                         // engine message about pane 2
        {WM_KOVEL_EVENT, 3, -1},                        // voice talk message
        {WM_SUBWND_EVENT, SUBWND_SELECT, 2},
    };
    for (const Post& post : posts) {
        ASSERT_TRUE(plat::postMessage(mainWindow.GetHwnd(), post.message, plat::WPARAM(post.code),
                                      plat::LPARAM(post.value)));
    }
    // Posting only queues the messages; the records appear while they are handled here.
    plat::pumpPending();

    const std::vector<Heard> expected = {
        valueEvent(EventKind::RecordDiskFull, 21, 3, 0),
        valueEvent(EventKind::SnapDownload, 66, -1, 0),
        valueEvent(EventKind::SnapDownload, 66, 0, 0),
        valueEvent(EventKind::EngineMessage, 6, 2, 0),
        valueEvent(EventKind::EngineMessage, 3, -1, 0),
        textEvent(EventKind::SelectInfo, mwtest::idleSelectInfo(2)),
    };
    // Comparing the whole list also proves that the three silent messages add nothing and that the
    // posting order is kept.
    EXPECT_EQ(receiver.heard, expected);
}

TEST_F(MainWindowTest, ZoomNotificationsOfKindZeroReachThePage) {
    createMain(400, 300, 2);
    receiver.heard.clear();
    mainWindow.GetPlayWindow(5)->NotifyZoom(0, "<Set3DZoom/>");
    // A notification of another kind is dropped together with its text.
    mainWindow.GetPlayWindow(5)->NotifyZoom(1, "ignored");
    EXPECT_EQ(receiver.heard, (std::vector<Heard>{textEvent(EventKind::ZoomInfo, "<Set3DZoom/>")}));
}

TEST_F(MainWindowTest, RecordsWithoutAReceiverAreDropped) {
    createMain(400, 300, 2);
    mainWindow.SetEventCallback(nullptr, nullptr);
    receiver.heard.clear();
    postPaneEvent(SUBWND_SELECT, 1);
    postPaneEvent(SUBWND_RECORD_DISK_FULL, 1);
    mainWindow.ReportAllWnd();
    EXPECT_TRUE(receiver.heard.empty());
    // Only the record is dropped: the selection itself still moves to pane 1.
    EXPECT_EQ(mainWindow.GetSelectWnd(), 1);
}

TEST_F(MainWindowTest, AllPaneReportListsEverySixtyFourPanes) {
    createMain(400, 300, 1);
    receiver.heard.clear();
    mainWindow.ReportAllWnd();
    ASSERT_EQ(receiver.heard.size(), 1u);
    const Heard& all = receiver.heard[0];
    EXPECT_EQ(all.kind, EventKind::AllPaneInfo);
    // All 64 panes, with indexes 0 to 63, are listed whatever arrangement the window was created
    // with.
    EXPECT_EQ(occurrences(all.text, "<PlayWndInfo>"), 64u);
    EXPECT_EQ(all.text.rfind("<?xml version=\"1.0\"?><RealPlayAllInfo><PlayWndInfo><PlayWndIndex>0</PlayWndIndex>"
                             "<ChannelNumber>-1</ChannelNumber><RealPlaying>0</RealPlaying><Recording>0</Recording>"
                             "</PlayWndInfo>",
                             0),
              0u);
    EXPECT_NE(all.text.find("<PlayWndIndex>63</PlayWndIndex>"), std::string::npos);
    EXPECT_EQ(all.text.find('\n'), std::string::npos);
}

TEST_F(MainWindowTest, SelectInfoCarriesTheFisheyeFlagsAboveCorrectionTypeZero) {
    createMain(400, 300, 2);
    receiver.heard.clear();
    mainWindow.SetCorrectionType(0);
    mainWindow.ReportSelectWnd(1);
    mainWindow.SetCorrectionType(1);
    mainWindow.GetPlayWindow(1)->Fisheye().scanning = true;
    mainWindow.ReportSelectWnd(1);
    ASSERT_EQ(receiver.heard.size(), 2u);
    // With type 0 the text has no fisheye flags. Type 1 adds IsFECScan and IsFECCruise before
    // RealPlaying; only scanning was set by hand, so they read 1 and 0.
    EXPECT_EQ(receiver.heard[0].text, mwtest::idleSelectInfo(1));
    EXPECT_EQ(receiver.heard[1].text,
              "<?xml version=\"1.0\"?><RealPlayInfo><SelectWnd>1</SelectWnd><ChannelNumber>-1</ChannelNumber>"
              "<IsFECScan>1</IsFECScan><IsFECCruise>0</IsFECCruise><RealPlaying>0</RealPlaying>"
              "<Recording>0</Recording></RealPlayInfo>");
}

TEST_F(MainWindowTest, EngineMessagesAreRoutedByHandleThroughTheEnvironment) {
    createMain(400, 300, 2);
    receiver.heard.clear();
    CPluginEnv& env = GetPluginEnv();
    ASSERT_TRUE(env.AddControl(&mainWindow));

    // No pane holds a stream: no pane answers for any handle, not even for -1.
    EXPECT_EQ(mainWindow.paneIndexOfPlayHandle(-1), -1);
    EXPECT_EQ(mainWindow.paneIndexOfPlayHandle(0), -1);
    EXPECT_EQ(env.DispatchEngineMessage(5, 1), -1);
    EXPECT_EQ(env.DispatchEngineMessage(-1, 1), -1);

    // A voice talk message reaches the page with pane -1.
    mainWindow.SetTalkHandle(7);
    EXPECT_EQ(mainWindow.voiceTalkHandle(), 7);
    // Handle 7 is the talk's, so the dispatch returns 0 and posts code 3. The same call returned
    // -1 for handles nobody owns.
    EXPECT_EQ(env.DispatchEngineMessage(7, 3), 0);
    plat::pumpPending();
    EXPECT_EQ(receiver.heard, (std::vector<Heard>{valueEvent(EventKind::EngineMessage, 3, -1, 0)}));

    ASSERT_TRUE(env.RemoveControl(&mainWindow));
    // No talk was started behind handle 7, so it is taken back before the window is torn down.
    mainWindow.SetTalkHandle(-1);
}

TEST_F(MainWindowTest, MessagesForADestroyedMainWindowFindNothing) {
    createMain(400, 300, 2);
    receiver.heard.clear();
    // Both messages are queued while the window exists and pumped after it is gone, so they must
    // be discarded at delivery.
    ASSERT_TRUE(plat::postMessage(mainWindow.GetHwnd(), WM_SUBWND_EVENT, SUBWND_SELECT, 1));
    ASSERT_TRUE(plat::postMessage(mainWindow.GetHwnd(), WM_KOVEL_EVENT, 1, 1));
    // The handle is saved before Destroy so that posting to the old window can be tried
    // afterwards.
    const plat::HWND gone = mainWindow.GetHwnd();
    EXPECT_EQ(mainWindow.Destroy(), 1);
    EXPECT_FALSE(mainWindow.IsCreated());
    plat::pumpPending();
    EXPECT_TRUE(receiver.heard.empty());
    EXPECT_FALSE(plat::postMessage(gone, WM_SUBWND_EVENT, SUBWND_SELECT, 1));
    EXPECT_FALSE(mainWindow.postToMainWindow(WM_KOVEL_EVENT, 1, 1));
    // A second destruction and a resize notification after it are harmless.
    EXPECT_EQ(mainWindow.Destroy(), 1);
    mainWindow.OnSize(0, 100, 100);
}

TEST_F(MainWindowTest, DestroyingTheMainWindowStopsTheVoiceTalk) {
    createMain(400, 300, 2);
    // The handle is set by hand with no talk started in this test; destruction must still put it
    // back to -1.
    mainWindow.SetTalkHandle(9);
    mainWindow.Destroy();
    EXPECT_EQ(mainWindow.voiceTalkHandle(), -1);
}

}  // namespace
