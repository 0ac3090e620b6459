// The main window's live view commands against the simulated engine: the device data, starts and
// stops by channel and for all panes with their reports, recording of all panes, sound by channel
// and paging through the device's channels.

#include "config/file_utils.h"
#include "config/last_error.h"
#include "config/plugin_env.h"
#include "engine/kovel_api.h"
#include "mainwindow_test_support.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A ServerInfo document with its declaration.
std::string ServerInfo(const std::string& children) {
    // The declaration matters: a document without it is read as if it had no fields, as the "no
    // declaration" case below shows.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><ServerInfo>" + children + "</ServerInfo>";
}

// Uses one number for both the total and the analog channel count. The port is passed as text so
// that a test can choose its exact spelling.
std::string Device(std::int32_t channels, const char* port = "554") {
    return ServerInfo("<IP>192.0.2.9</IP><RTSPPort>" + std::string(port) + "</RTSPPort><TotalChannelNum>" +
                      std::to_string(channels) + "</TotalChannelNum><AnalogChannelNum>" + std::to_string(channels) +
                      "</AnalogChannelNum><Authorization>Basic dXNlcjpwYXNz</Authorization>");
}

// Runs each test with an initialised simulated engine, a 2 by 2 grid and recordings kept in a
// folder of their own. SetUp must have the engine ready before a test starts streams, and TearDown
// lets the base class finish while the engine is still initialised, because destroying the window
// stops streams through it.
class LiveViewTest : public mwtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        home_ = GetUserFolder();
        // With start position 0, rfind can match only at the front, so this is a prefix test. A
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(home_.rfind("/tmp/", 0), 0u) << "the tests write into a temporary user folder only";
        ASSERT_EQ(GetPluginEnv().GetLocalConfig().SetLocalConfig(
                      ("<LocalConfigInfo><RecordPath>" + home_ + "/rec</RecordPath><StreamType>0</StreamType>"
                       "</LocalConfigInfo>").c_str()),
                  0);
        // Reports 2^40 bytes free for every path, so recording does not depend on the disk of the
        // machine that runs the tests.
        plat::setFreeSpaceProvider([](const std::string&) { return std::uint64_t{1} << 40; });
        ASSERT_EQ(engine().InitLib(ZELVANE_SIM_ENGINE_DIR), 0);
        ASSERT_EQ(command("reset"), 0);
        ASSERT_EQ(command("clock virtual 1709632800"), 0);
        createMain(800, 600, 2);
        // Creating and arranging the window reports the selection of pane 0; dropping it lets
        // tests start from an empty list.
        receiver.heard.clear();
    }

    void TearDown() override {
        MainWindowTest::TearDown();
        engine().FiniLib();
        plat::resetFreeSpaceProvider();
        std::error_code ignored;
        // The error_code overload does not throw on a filesystem error, and a missing folder is no
        // error, so tests that record nothing pass through here too.
        std::filesystem::remove_all(home_ + "/rec", ignored);
    }

    static CKovelLib& engine() { return GetPluginEnv().GetEngine(); }
    // Sends a text command to the simulated engine. The result depends on the command: 0 for an
    // accepted setting such as "reset" or "fail", a count for "streams", and 1 or 0 for "sound"
    // with a play handle.
    std::int32_t command(const std::string& text) { return engine().Command(text.c_str()); }
    // Dereferences the result directly, so index must be from 0 to 63; outside that range
    // GetPlayWindow returns null.
    CPlayWindow& pane(std::int32_t index) { return *mainWindow.GetPlayWindow(index); }

    // The channels the first count panes show (-1 for none).
    std::vector<std::int32_t> channels(std::int32_t count = 4) {
        std::vector<std::int32_t> result;
        for (std::int32_t i = 0; i < count; ++i) {
            result.push_back(pane(i).GetChannel());
        }
        return result;
    }

    // The RealPlayAllInfo reports heard since the last call: for each, the panes (among the first
    // 9) with "RealPlaying" 1.
    std::vector<std::vector<std::int32_t>> takeAllReports() {
        // Reports of other kinds are skipped, but the clear at the end drops them as well, so a
        // test must look at those before it calls this. An empty inner list means a report was
        // heard in which none of the first 9 panes was playing.
        std::vector<std::vector<std::int32_t>> reports;
        for (const mwtest::Heard& heard : receiver.heard) {
            if (heard.kind != EventKind::AllPaneInfo) {
                continue;
            }
            std::vector<std::int32_t> playing;
            for (std::int32_t i = 0; i < 9; ++i) {
                // The closing tag is part of the search text, so index 1 cannot match an entry for
                // pane 10 or above.
                const std::string entry = "<PlayWndIndex>" + std::to_string(i) + "</PlayWndIndex>";
                const std::size_t at = heard.text.find(entry);
                // Takes the first flag after the pane's index, which relies on the flag following
                // the index within an entry. If the index is absent, this search finds nothing
                // either, and the test of at comes first so that compare is never given a bad
                // position.
                const std::size_t flag = heard.text.find("<RealPlaying>", at);
                // The 13 is the length of "<RealPlaying>", so the single character compared is the
                // first one of the flag's value.
                if (at != std::string::npos && heard.text.compare(flag + 13, 1, "1") == 0) {
                    playing.push_back(i);
                }
            }
            reports.push_back(playing);
        }
        receiver.heard.clear();
        return reports;
    }

    std::string home_;
};

TEST_F(LiveViewTest, ServerInfoFieldsAndPages) {
    mainWindow.SetServerInfo(Device(10, "8554").c_str());
    EXPECT_EQ(mainWindow.GetDeviceIP(), "192.0.2.9");
    EXPECT_EQ(mainWindow.GetRtspPort(), 8554);
    EXPECT_EQ(mainWindow.GetTotalChannels(), 10);
    EXPECT_EQ(mainWindow.GetAnalogChannels(), 10);
    EXPECT_EQ(mainWindow.GetAuthorization(), "Basic dXNlcjpwYXNz");
    // Ten channels on the four panes of layout 2 need three pages; with layout 1 below, each
    // channel is a page.
    EXPECT_EQ(mainWindow.GetPageCount(), 3);
    EXPECT_EQ(mainWindow.GetCurPage(), 0);
    mainWindow.ArrangeWindow(1);
    EXPECT_EQ(mainWindow.GetPageCount(), 10);
    EXPECT_TRUE(receiver.heard.size() <= 1);  // only the selection of ArrangeWindow

    struct Case {
        const char* name;
        std::string document;
        std::uint16_t port;
        std::int32_t channels;
        std::string ip;
    };
    // The cases share one window, so each also shows that fields absent from a document do not
    // keep their earlier values: the first expects port 0 after 8554, the second an empty address
    // after "d". A port above 16 bits wraps, 70000 becoming 4464, and an address is cut to 1023
    // characters.
    const Case cases[] = {
        {"no port element", ServerInfo("<IP>d</IP><TotalChannelNum>4</TotalChannelNum>"), 0, 4, "d"},
        {"port beyond 16 bits", ServerInfo("<RTSPPort>70000</RTSPPort>"), 70000 & 0xFFFF, 0, ""},
        {"port with trailing text", ServerInfo("<RTSPPort>554x</RTSPPort>"), 554, 0, ""},
        {"negative channel count", ServerInfo("<TotalChannelNum>-3</TotalChannelNum>"), 0, -3, ""},
        {"no declaration", "<ServerInfo><IP>d</IP><RTSPPort>554</RTSPPort></ServerInfo>", 0, 0, ""},
        {"not XML", "<ServerInfo><IP>", 0, 0, ""},
        {"long address", ServerInfo("<IP>" + std::string(2000, 'a') + "</IP>"), 0, 0, std::string(1023, 'a')},
    };
    for (const Case& c : cases) {
        mainWindow.SetServerInfo(c.document.c_str());
        EXPECT_EQ(mainWindow.GetRtspPort(), c.port) << c.name;
        EXPECT_EQ(mainWindow.GetTotalChannels(), c.channels) << c.name;
        EXPECT_EQ(mainWindow.GetDeviceIP(), c.ip) << c.name;
        // The layout is still 1, so pages equal channels. A negative count is stored as given but
        // yields no pages.
        EXPECT_EQ(mainWindow.GetPageCount(), c.channels > 0 ? c.channels : 0) << c.name;
    }
    mainWindow.SetServerInfo(nullptr);
    EXPECT_EQ(mainWindow.GetTotalChannels(), 0);
}

TEST_F(LiveViewTest, StartAndStopByChannel) {
    mainWindow.SetServerInfo(Device(8).c_str());
    SetPluginLastError(0);
    // The arguments are channel, then pane index. Pane 64 is one past the last, and -1 is refused
    // as well.
    EXPECT_EQ(mainWindow.StartRealPlay(1, 64), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(mainWindow.StartRealPlay(1, -1), -1);
    ASSERT_EQ(mainWindow.StartRealPlay(5, 2), 0);
    // One channel may play in several panes, each with its own stream. Pane 7 is hidden in the 2
    // by 2 layout and still accepts one.
    ASSERT_EQ(mainWindow.StartRealPlay(5, 7), 0);
    EXPECT_EQ(pane(2).GetDeviceAddr(), "192.0.2.9");
    EXPECT_EQ(command("streams"), 2);
    EXPECT_TRUE(receiver.heard.empty());  // no report of its own
    // The lowest pane showing the channel is stopped.
    mainWindow.SetCurPage(2);
    EXPECT_EQ(mainWindow.StopRealPlay(5), 0);
    // Stopping a single channel puts the page back to 0, even though pane 7 goes on playing.
    EXPECT_EQ(mainWindow.GetCurPage(), 0);
    EXPECT_FALSE(pane(2).HasStream());
    EXPECT_EQ(pane(7).GetChannel(), 5);
    // No pane shows the channel: idle panes (channel -1) are not "showing" channel -1 either.
    for (std::int32_t channel : {9, 0, -1}) {
        // Cleared on every pass, so each refused channel has to set the error code itself.
        SetPluginLastError(0);
        EXPECT_EQ(mainWindow.StopRealPlay(channel), -1) << channel;
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT) << channel;
    }
    // An engine refusal reaches the page as the pane's result and the engine's code.
    ASSERT_EQ(command("fail KV_Play 1005"), 0);
    EXPECT_EQ(mainWindow.StartRealPlay(1, 0), -1);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_CONNECT);
    // A failed start leaves the pane idle, with no channel assigned.
    EXPECT_EQ(pane(0).GetChannel(), -1);
}

TEST_F(LiveViewTest, StartRealPlayAllReportsTwice) {
    mainWindow.ArrangeWindow(3);  // 9 panes
    mainWindow.SetServerInfo(Device(2).c_str());
    ASSERT_EQ(mainWindow.StartRealPlay(6, 20), 0);  // a hidden pane's stream stops too
    receiver.heard.clear();
    mainWindow.StartRealPlayAll();
    // The old streams are stopped and reported first, hence the empty list, and the second report
    // follows the new starts. Pane i gets channel i + 1, so two channels fill panes 0 and 1 of the
    // nine.
    EXPECT_EQ(takeAllReports(), (std::vector<std::vector<std::int32_t>>{{}, {0, 1}}));
    EXPECT_EQ(channels(3), (std::vector<std::int32_t>{1, 2, -1}));
    EXPECT_FALSE(pane(20).HasStream());
    EXPECT_EQ(mainWindow.GetCurPage(), 1);
    // A failing pane is only seen in the report and the last error.
    ASSERT_EQ(command("fail KV_Play 1005 1"), 0);
    mainWindow.StartRealPlayAll();
    // The failure hits pane 0, the first to start, and the loop still goes on to pane 1.
    EXPECT_EQ(takeAllReports(), (std::vector<std::vector<std::int32_t>>{{}, {1}}));
    // The later success of pane 1 does not clear the code left by pane 0.
    EXPECT_EQ(GetPluginLastError(), KV_ERR_CONNECT);
    mainWindow.StopRealPlayAll();
    EXPECT_EQ(takeAllReports(), (std::vector<std::vector<std::int32_t>>{{}}));
    EXPECT_EQ(mainWindow.GetCurPage(), 0);
    EXPECT_EQ(command("streams"), 0);
}

// With no channel count there is nothing to start, but the call still stops the running stream,
// sends both reports and sets the page to 1.
TEST_F(LiveViewTest, StartRealPlayAllWithoutServerInfo) {
    ASSERT_EQ(mainWindow.StartRealPlay(3, 1), 0);
    receiver.heard.clear();
    mainWindow.StartRealPlayAll();
    EXPECT_EQ(takeAllReports(), (std::vector<std::vector<std::int32_t>>{{}, {}}));
    EXPECT_EQ(command("streams"), 0);
    EXPECT_EQ(mainWindow.GetCurPage(), 1);
}

TEST_F(LiveViewTest, PagingThroughTheGrid) {
    mainWindow.SetServerInfo(Device(10).c_str());
    mainWindow.StartRealPlayAll();
    EXPECT_EQ(channels(), (std::vector<std::int32_t>{1, 2, 3, 4}));
    struct Step {
        bool next;
        std::int32_t page;
        std::vector<std::int32_t> channels;
    };
    // With 10 channels and 4 panes, page p begins at channel 4 * (p - 1) + 1, so page 3 shows 9
    // and 10 and leaves two panes idle. Going forward from page 3 wraps to page 1, and going back
    // from page 1 wraps to page 3.
    const Step steps[] = {
        {true, 2, {5, 6, 7, 8}},   {true, 3, {9, 10, -1, -1}}, {true, 1, {1, 2, 3, 4}},
        {false, 3, {9, 10, -1, -1}}, {false, 2, {5, 6, 7, 8}},
    };
    for (const Step& step : steps) {
        receiver.heard.clear();
        step.next ? mainWindow.Nextpage() : mainWindow.Frontpage();
        EXPECT_EQ(mainWindow.GetCurPage(), step.page);
        EXPECT_EQ(channels(), step.channels) << "page " << step.page;
        // Each page turn reports twice, once after the stops and once after the starts, like
        // StartRealPlayAll.
        EXPECT_EQ(takeAllReports().size(), 2u);
    }
    // Only the four streams of the current page remain, so turning a page has stopped those of the
    // page before.
    EXPECT_EQ(command("streams"), 4);
}

TEST_F(LiveViewTest, PagingWithOnePaneFollowsTheChannel) {
    mainWindow.ArrangeWindow(1);
    mainWindow.SetServerInfo(Device(6).c_str());
    struct Step {
        std::int32_t shown;  // channel pane 0 shows first
        bool next;
        std::int32_t result;
    };
    // The next channel is counted from the one pane 0 shows, not from the page: showing 4 leads to
    // 5, although StopRealPlayAll has just set the page to 0. The ends wrap, 6 going on to 1 and 1
    // going back to 6.
    const Step steps[] = {{4, true, 5}, {6, true, 1}, {1, false, 6}, {3, false, 2}};
    for (const Step& step : steps) {
        mainWindow.StopRealPlayAll();
        ASSERT_EQ(mainWindow.StartRealPlay(step.shown, 0), 0);
        step.next ? mainWindow.Nextpage() : mainWindow.Frontpage();
        EXPECT_EQ(pane(0).GetChannel(), step.result) << step.shown;
        EXPECT_EQ(mainWindow.GetCurPage(), step.result);
    }
    // With no channel shown the page counts: page 0 goes on to channel 1.
    mainWindow.StopRealPlayAll();
    mainWindow.Nextpage();
    EXPECT_EQ(pane(0).GetChannel(), 1);
}

// No device data is set, so the page count is 0. Both the grid and the single pane layout are
// tried, because they choose the next channels in different ways.
TEST_F(LiveViewTest, PagingWithoutChannelsStartsNothing) {
    mainWindow.Frontpage();
    EXPECT_EQ(command("streams"), 0);
    EXPECT_EQ(mainWindow.GetCurPage(), 0);
    mainWindow.Nextpage();
    EXPECT_EQ(command("streams"), 0);
    mainWindow.ArrangeWindow(1);
    mainWindow.Nextpage();
    mainWindow.Frontpage();
    EXPECT_EQ(command("streams"), 0);
}

TEST_F(LiveViewTest, SoundByChannel) {
    mainWindow.SetServerInfo(Device(4).c_str());
    SetPluginLastError(0);
    EXPECT_EQ(mainWindow.OpenSound(2), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    SetPluginLastError(0);
    // Unlike OpenSound, SetVolume returns 0 even when no pane shows the channel; only the last
    // error tells the caller that nothing was set.
    EXPECT_EQ(mainWindow.SetVolume(2, 40), 0);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    ASSERT_EQ(mainWindow.StartRealPlay(2, 1), 0);
    const std::string handle = std::to_string(pane(1).GetPlayHandle());
    EXPECT_EQ(mainWindow.OpenSound(2), 0);
    EXPECT_EQ(command("sound " + handle), 1);
    EXPECT_EQ(mainWindow.SetVolume(2, 40), 0);
    EXPECT_EQ(pane(1).GetVolume(), 40);
    // Takes no channel: it closes whatever sound is open, which the engine confirms below for the
    // handle of pane 1.
    EXPECT_EQ(mainWindow.CloseSound(), 0);
    EXPECT_EQ(command("sound " + handle), 0);
    ASSERT_EQ(command("fail KV_CloseSound 1099"), 0);
    EXPECT_EQ(mainWindow.CloseSound(), -1);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_INTERNAL);
}

// Recording all panes covers every pane with a stream, including hidden pane 30, and passes over
// idle ones. Starting and stopping send one report each, not two as live view does.
TEST_F(LiveViewTest, RecordAllPanesWithAStream) {
    mainWindow.SetServerInfo(Device(4).c_str());
    ASSERT_EQ(mainWindow.StartRealPlay(1, 0), 0);
    ASSERT_EQ(mainWindow.StartRealPlay(3, 30), 0);
    receiver.heard.clear();
    mainWindow.StartRecordAll();
    EXPECT_TRUE(pane(0).IsRecording());
    EXPECT_TRUE(pane(30).IsRecording());
    EXPECT_FALSE(pane(1).IsRecording());
    ASSERT_EQ(takeAllReports().size(), 1u);
    mainWindow.StopRecordAll();
    EXPECT_FALSE(pane(0).IsRecording());
    EXPECT_FALSE(pane(30).IsRecording());
    EXPECT_EQ(takeAllReports().size(), 1u);
    // By channel: the lowest pane that shows it.
    SetPluginLastError(0);
    // Channel 2 is shown in no pane, so both the start and the stop by channel are refused.
    EXPECT_EQ(mainWindow.StartRecord(2, ""), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(mainWindow.StopRecord(2), -1);
    EXPECT_EQ(mainWindow.StartRecord(3, "clip"), 0);
    EXPECT_TRUE(pane(30).IsRecording());
    // The given name becomes a file in the pane's record folder, with the .mp4 extension added.
    EXPECT_TRUE(std::filesystem::exists(pane(30).GetRecordDir() + "/clip.mp4")) << pane(30).GetRecordDir();
    EXPECT_EQ(mainWindow.StopRecord(3), 0);
    EXPECT_FALSE(pane(30).IsRecording());
    // A name that would lead out of the record folder is refused as a bad argument, though channel
    // 1 is playing.
    EXPECT_EQ(mainWindow.StartRecord(1, "../outside"), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    // Stopping a recording pane's stream ends its recording first.
    mainWindow.StartRecordAll();
    EXPECT_EQ(mainWindow.StopRealPlay(1), 0);
    EXPECT_FALSE(pane(0).IsRecording());
}

// Zoom is addressed by pane index, not by channel, and can be switched on only while the pane has
// a stream.
TEST_F(LiveViewTest, ZoomSwitchByPane) {
    SetPluginLastError(0);
    EXPECT_EQ(mainWindow.EnableZoom(64, 0), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(mainWindow.EnableZoom(0, 0), -1);  // no stream
    ASSERT_EQ(mainWindow.StartRealPlay(1, 0), 0);
    EXPECT_EQ(mainWindow.EnableZoom(0, 0), 0);
    EXPECT_TRUE(pane(0).IsZoomEnabled());
    mainWindow.DisableZoom(0);
    EXPECT_FALSE(pane(0).IsZoomEnabled());
    SetPluginLastError(0);
    // No result is read here, so the last error is what shows that the index was refused.
    mainWindow.DisableZoom(-3);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
}

// Destroying the window stops the streams without a StopRealPlayAll before it. The engine stays
// initialised until TearDown, so it can still be asked for its stream count.
TEST_F(LiveViewTest, DestroyStopsEveryStream) {
    mainWindow.SetServerInfo(Device(4).c_str());
    mainWindow.StartRealPlayAll();
    ASSERT_EQ(command("streams"), 4);
    mainWindow.Destroy();
    EXPECT_EQ(command("streams"), 0);
}

}  // namespace
