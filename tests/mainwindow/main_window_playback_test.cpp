// The main window's playback commands by pane index, downloads into day folders, and the firmware
// upgrade, against the simulated engine.
#include "config/file_utils.h"
#include "config/last_error.h"
#include "config/plugin_env.h"
#include "mainwindow_test_support.h"
#include "pane/record_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 2024-03-05 11:00:00 in the zone "CET-1".
constexpr std::time_t kTransferTime = 1709632800;

// Fixture that runs the main window against a simulated engine, with its files below a folder in
// /tmp. The naming clock and the engine's virtual clock are both set to 1709632800, which is 10:00
// UTC and 11:00 in the zone chosen in SetUp, so files land in the day folder 2024-03-05 on
// whatever day the tests run. Tests move engine time on with advanceEngine, which lets them look
// at a running transfer without sleeping.
class PlaybackTest : public mwtest::MainWindowTest {
protected:
    // Zone, clocks, folders and engine are in place before createMain, so the main window is
    // created with what the tests expect. In a POSIX zone string the offset counts westwards, so
    // CET-1 is one hour ahead of UTC; tzset makes the C library take up the changed variable.
    void SetUp() override {
        ::setenv("TZ", "CET-1", 1);
        ::tzset();
        SetNamingClock([] { return kTransferTime; });
        MainWindowTest::SetUp();
        home_ = GetUserFolder();
        // rfind with start position 0 can match only at the very beginning, which makes this a
        // prefix check. When it fails, SetUp returns and the test body does not run.
        ASSERT_EQ(home_.rfind("/tmp/", 0), 0u) << "the tests write into a temporary user folder only";
        // Each setting gets a folder of its own, so the place where a file turns up tells which
        // setting the code used.
        ASSERT_EQ(config().SetLocalConfig(("<LocalConfigInfo><DownloadPath>" + home_ +
                                           "/dl</DownloadPath><SnapViewPicPath>" + home_ +
                                           "/view</SnapViewPicPath><RecordPath>" + home_ +
                                           "/rec</RecordPath><PlaybackFilePath>" + home_ +
                                           "/play</PlaybackFilePath></LocalConfigInfo>")
                                              .c_str()),
                  0);
        // The tests compare call counts with absolute numbers, such as 1 for KV_StartUpgrade, so
        // each test has to begin with a reset engine.
        ASSERT_EQ(engine().InitLib(ZELVANE_SIM_ENGINE_DIR), 0);
        ASSERT_EQ(engine().Command("reset"), 0);
        ASSERT_EQ(engine().Command("clock virtual 1709632800"), 0);
        createMain(640, 480, 4);
    }

    // The base class is torn down while the engine is still initialised, because stopping streams
    // and transfers goes through it. The configuration lives in the shared plugin environment and
    // outlasts the test; reading the defaults as XML and setting them again replaces the test
    // folders.
    void TearDown() override {
        MainWindowTest::TearDown();
        engine().FiniLib();
        SetNamingClock({});
        config().SetDefaults();
        config().SetLocalConfig(config().GetXml().c_str());
        std::error_code ignored;
        // With an error code argument remove_all does not throw, and a folder that a test never
        // made is no error. It also removes a plain file such as blocker.
        for (const char* folder : {"dl", "view", "rec", "play", "fw", "blocker"}) fs::remove_all(home_ + "/" + folder, ignored);
    }

    static CKovelLib& engine() { return GetPluginEnv().GetEngine(); }
    static CLocalConfig& config() { return GetPluginEnv().GetLocalConfig(); }
    // The result depends on the command: "advance" or "fail" give 0 for success, while "streams",
    // "jobs" and "count" give a number. A 0 from "streams" therefore means that no stream is open.
    std::int32_t command(const std::string& text) { return engine().Command(text.c_str()); }
    // A failed ASSERT inside this helper leaves only the helper; the calling test is marked as
    // failed but goes on.
    void advanceEngine(std::int32_t ms) { ASSERT_EQ(command("advance " + std::to_string(ms)), 0); }

    std::string home_;
};

// Runs every command in the table with the two indexes next to the valid range of 0 to 63. The
// lambdas fix all other arguments, so the index is the one thing that varies, and the name serves
// to tell the failing command in the output.
TEST_F(PlaybackTest, PaneCommandsCheckTheIndex) {
    const std::vector<std::pair<const char*, std::function<std::int32_t(std::int32_t)>>> commands = {
        {"ZVA_Play", [&](std::int32_t i) { return mainWindow.ZVA_Play("rtsp://d/PSIA/streaming/channels/101", "", i, "", ""); }},
        {"ZVA_ReversePlay", [&](std::int32_t i) { return mainWindow.ZVA_ReversePlay("rtsp://d/tracks/101", "", i, "", ""); }},
        {"ZVA_Stop", [&](std::int32_t i) { return mainWindow.ZVA_Stop(i); }},
        {"ZVA_Pause", [&](std::int32_t i) { return mainWindow.ZVA_Pause(i); }},
        {"ZVA_Resume", [&](std::int32_t i) { return mainWindow.ZVA_Resume(i); }},
        {"ZVA_Fast", [&](std::int32_t i) { return mainWindow.ZVA_Fast(i); }},
        {"ZVA_Slow", [&](std::int32_t i) { return mainWindow.ZVA_Slow(i); }},
        {"ZVA_FrameForward", [&](std::int32_t i) { return mainWindow.ZVA_FrameForward(i); }},
        {"ZVA_ChangeRange", [&](std::int32_t i) { return mainWindow.ZVA_ChangeRange(i, "", ""); }},
        {"ZVA_GetPlayedTime", [&](std::int32_t i) { return mainWindow.ZVA_GetPlayedTime(i); }},
        {"ZVA_GetOSDTime", [&](std::int32_t i) { return mainWindow.ZVA_GetOSDTime(i); }},
        {"ZVA_StartSave", [&](std::int32_t i) { return mainWindow.ZVA_StartSave(i, ""); }},
        {"ZVA_StopSave", [&](std::int32_t i) { return mainWindow.ZVA_StopSave(i); }},
        {"CapturePicture", [&](std::int32_t i) { return mainWindow.CapturePicture(i, ""); }},
        {"ZVA_OpenSound", [&](std::int32_t i) { return mainWindow.ZVA_OpenSound(i); }},
        {"ZVA_GetVolume", [&](std::int32_t i) { return mainWindow.ZVA_GetVolume(i); }},
        {"ZVA_SetVolume", [&](std::int32_t i) { return mainWindow.ZVA_SetVolume(i, 50); }},
    };
    for (const auto& [name, call] : commands) {
        for (const std::int32_t index : {-1, 64}) {
            // Cleared before each call, so that a code left by the previous command cannot satisfy
            // the check.
            SetPluginLastError(0);
            EXPECT_EQ(call(index), -1) << name << " " << index;
            EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT) << name << " " << index;
        }
    }
    // The refused play commands must not have opened a stream before looking at the index.
    EXPECT_EQ(command("streams"), 0);
}

TEST_F(PlaybackTest, PlaysRecordsAndStopsAPane) {
    // The start time and the tracks address make this a recorded stream, which decides the folder
    // of the recording below.
    ASSERT_EQ(mainWindow.ZVA_Play("rtsp://d/PSIA/streaming/tracks/201", "", 2, "2024-03-05 08:00:00", ""), 0);
    EXPECT_TRUE(mainWindow.GetPlayWindow(2)->HasStream());
    advanceEngine(200);
    EXPECT_EQ(mainWindow.ZVA_Pause(2), 0);
    EXPECT_EQ(mainWindow.ZVA_Resume(2), 0);
    // The name has no extension; the recording adds .mp4 and the day folder, giving
    // play/2024-03-05/clip.mp4. The file is looked for while the recording is still running.
    ASSERT_EQ(mainWindow.ZVA_StartSave(2, "clip"), 0);
    advanceEngine(400);
    // A recorded stream's recording goes below the playback file folder.
    EXPECT_TRUE(fs::is_regular_file(home_ + "/play/2024-03-05/clip.mp4"));
    ASSERT_EQ(mainWindow.CapturePicture(2, "shot"), 0);
    EXPECT_EQ(mainWindow.ZVA_StopSave(2), 0);
    EXPECT_FALSE(mainWindow.GetPlayWindow(2)->IsRecording());
    EXPECT_EQ(mainWindow.ZVA_Stop(2), 0);
    EXPECT_FALSE(mainWindow.GetPlayWindow(2)->HasStream());
    EXPECT_EQ(command("streams"), 0);
    // A pane without stream.
    SetPluginLastError(0);
    // Index 2 is valid, so the error is about the state of the pane and not about the argument.
    EXPECT_EQ(mainWindow.ZVA_Pause(2), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_WRONG_STATE);
}

// With a correction type set, ZVA_Stop acts on the source pane, whatever valid index it is given.
// Panes 1 and 3 both get a stream, so that stopping "3" shows which of them was really meant.
TEST_F(PlaybackTest, StopInAFisheyeArrangementStopsTheSourcePane) {
    mainWindow.SetCorrectionType(1);
    // No source pane yet: nothing to stop.
    EXPECT_EQ(mainWindow.ZVA_Stop(3), 0);
    mainWindow.ArrangeFecWindow(1);
    ASSERT_EQ(mainWindow.GetSourcePane(), 1);
    ASSERT_EQ(mainWindow.GetPlayWindow(1)->Play("rtsp://d/PSIA/streaming/channels/101", "", "", ""), 0);
    ASSERT_EQ(mainWindow.GetPlayWindow(3)->Play("rtsp://d/PSIA/streaming/channels/201", "", "", ""), 0);
    EXPECT_EQ(mainWindow.ZVA_Stop(3), 0);
    EXPECT_FALSE(mainWindow.GetPlayWindow(1)->HasStream());
    EXPECT_TRUE(mainWindow.GetPlayWindow(3)->HasStream());
    // Stopped through the pane itself, since ZVA_Stop(3) would go to source pane 1 again.
    mainWindow.GetPlayWindow(3)->Stop();
}

// ZVA_StartDownload appends .mp4 to the name, while the Ex form takes it as given. The kind is
// compared with case: "snapmachine" puts p.jpg into the picture folder, but "Snapmachine" is no
// known kind, so q.jpg goes to the ordinary download folder.
TEST_F(PlaybackTest, DownloadsLandInTheDayFolderOfTheirKind) {
    const std::int32_t first = mainWindow.ZVA_StartDownload("rtsp://d/tracks/101", "", "rec1", "info");
    ASSERT_GE(first, 0);
    const std::int32_t second = mainWindow.ZVA_StartDownloadEx("http://d/pic", "", "p.jpg", "", "snapmachine");
    ASSERT_GE(second, 0);
    const std::int32_t third = mainWindow.ZVA_StartDownloadEx("http://d/pic", "", "q.jpg", "", "Snapmachine");
    ASSERT_GE(third, 0);
    // The list keeps the order in which the downloads were started.
    EXPECT_EQ(mainWindow.GetDownloadList(), (std::vector<std::int32_t>{first, second, third}));
    EXPECT_EQ(mainWindow.ZVA_GetDownloadStatus(first), 0);
    advanceEngine(1000);
    // Progress is what tells that a download is complete: the status was 0 right after the start
    // and is still 0 at 100 percent.
    EXPECT_EQ(mainWindow.ZVA_GetDownloadProgress(first), 100);
    EXPECT_EQ(mainWindow.ZVA_GetDownloadStatus(first), 0);
    EXPECT_EQ(fs::file_size(home_ + "/dl/2024-03-05/rec1.mp4"), 1048576u);
    EXPECT_TRUE(fs::is_regular_file(home_ + "/view/2024-03-05/p.jpg"));
    EXPECT_TRUE(fs::is_regular_file(home_ + "/dl/2024-03-05/q.jpg"));

    // A finished download keeps its handle in the list until it is stopped, and stopping it still
    // succeeds.
    EXPECT_EQ(mainWindow.ZVA_StopDownload(second), 0);
    EXPECT_EQ(mainWindow.GetDownloadList(), (std::vector<std::int32_t>{first, third}));
    // Stopped twice, or never started: the engine is asked and answers.
    SetPluginLastError(0);
    EXPECT_NE(mainWindow.ZVA_StopDownload(second), 0);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_BAD_HANDLE);
    EXPECT_NE(mainWindow.ZVA_StopDownload(999), 0);
    // Three calls reached the engine: the good stop, the repeated one and the one for 999. The
    // main window does not filter by its own list.
    EXPECT_EQ(command("count KV_StopDownload"), 3);
    EXPECT_EQ(mainWindow.GetDownloadList(), (std::vector<std::int32_t>{first, third}));
    // A handle the engine does not know keeps the presets.
    EXPECT_EQ(mainWindow.ZVA_GetDownloadStatus(999), 1);
    EXPECT_EQ(mainWindow.ZVA_GetDownloadProgress(999), 0);
}

// Goes through the reasons for refusing a download in turn: the name, what already lies at the
// target, the engine, and the folder. The call counts show how far each attempt got.
TEST_F(PlaybackTest, RefusedDownloadsWriteNothing) {
    // The names are empty, climb out of the day folder, are absolute or end in a slash. In
    // "a/../../escape" the first ".." only cancels "a" and the second one leaves the folder.
    // ZVA_StartDownload refuses "" and "sub/" as well, although its .mp4 would turn them into file
    // names.
    for (const char* name : {"", "..", "../escape", "a/../../escape", "/tmp/escape", "sub/"}) {
        SetPluginLastError(0);
        EXPECT_EQ(mainWindow.ZVA_StartDownloadEx("http://d/x", "", name, "", ""), -1) << name;
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT) << name;
        SetPluginLastError(0);
        EXPECT_EQ(mainWindow.ZVA_StartDownload("http://d/x", "", name, ""), -1) << name;
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT) << name;
    }
    EXPECT_EQ(command("count KV_StartDownload"), 0);
    // Not even the download folder was made, so the name is checked before anything is created.
    EXPECT_FALSE(fs::exists(home_ + "/dl"));

    // A name that is a folder.
    fs::create_directories(home_ + "/dl/2024-03-05/taken.mp4");
    // The extension is added before the target is looked at: "taken" becomes taken.mp4, which is
    // the folder just made.
    EXPECT_EQ(mainWindow.ZVA_StartDownload("http://d/x", "", "taken", ""), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);

    // Through a linked folder, or onto a name that is a link: refused before the engine is asked.
    fs::create_directories(home_ + "/outside");
    fs::create_directory_symlink(home_ + "/outside", home_ + "/dl/2024-03-05/linked");
    // The link points to a file that does not exist. A check that follows links would find nothing
    // at this name, so the refusal depends on looking at the link itself.
    fs::create_symlink(home_ + "/outside/victim", home_ + "/dl/2024-03-05/planted.mp4");
    for (const char* name : {"linked/x.mp4", "planted.mp4"}) {
        SetPluginLastError(0);
        EXPECT_EQ(mainWindow.ZVA_StartDownloadEx("http://d/x", "", name, "", ""), -1) << name;
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT) << name;
    }
    EXPECT_EQ(command("count KV_StartDownload"), 0);
    EXPECT_TRUE(fs::is_empty(home_ + "/outside"));
    // This folder is not in TearDown's list, so the test removes it.
    fs::remove_all(home_ + "/outside");

    // The engine refuses.
    ASSERT_EQ(command("fail KV_StartDownload 1011"), 0);
    // The engine's own code is passed on as last error, while the return value is the general -1.
    EXPECT_EQ(mainWindow.ZVA_StartDownload("http://d/x", "", "rec2", ""), -1);
    EXPECT_EQ(GetPluginLastError(), 1011);

    // A download folder below a plain file cannot be made.
    std::ofstream(home_ + "/blocker") << "x";
    // The path runs through a plain file, so creating the folder fails whatever rights the test
    // has.
    ASSERT_EQ(config().SetLocalConfig(("<LocalConfigInfo><DownloadPath>" + home_ +
                                       "/blocker/dl</DownloadPath></LocalConfigInfo>")
                                          .c_str()),
              0);
    EXPECT_EQ(mainWindow.ZVA_StartDownload("http://d/x", "", "rec3", ""), -3);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_FOLDER);
    EXPECT_TRUE(mainWindow.GetDownloadList().empty());
    // The one call is the start refused with 1011; the folder failure, told apart by its -3, came
    // before the engine was asked.
    EXPECT_EQ(command("count KV_StartDownload"), 1);
    fs::remove(home_ + "/blocker");
}

TEST_F(PlaybackTest, OneUpgradeAtATime) {
    fs::create_directories(home_ + "/fw");
    std::ofstream(home_ + "/fw/plain.bin") << std::string(4096, 'f');
    // Without an upgrade, stopping counts as success, and status and progress give their presets 1
    // and 0.
    EXPECT_EQ(mainWindow.ZVA_StopUpgrade(), 0);
    EXPECT_EQ(mainWindow.ZVA_UpgradeStatus(), 1);
    EXPECT_EQ(mainWindow.ZVA_UpgradeProgress(), 0);

    ASSERT_EQ(mainWindow.ZVA_StartUpgrade("http://d/upgrade", "http://d/status", "", (home_ + "/fw/plain.bin").c_str()), 0);
    EXPECT_GE(mainWindow.GetUpgradeHandle(), 0);
    EXPECT_EQ(mainWindow.ZVA_StartUpgrade("http://d/upgrade", "http://d/status", "", (home_ + "/fw/plain.bin").c_str()), -1);
    // Still 1: the second start was turned down by the main window and never reached the engine.
    EXPECT_EQ(command("count KV_StartUpgrade"), 1);
    advanceEngine(100);
    EXPECT_EQ(mainWindow.ZVA_UpgradeStatus(), 0);
    EXPECT_GT(mainWindow.ZVA_UpgradeProgress(), 0);
    EXPECT_EQ(mainWindow.ZVA_StopUpgrade(), 0);
    EXPECT_EQ(mainWindow.GetUpgradeHandle(), -1);
    EXPECT_EQ(command("jobs upgrade"), 0);

    // The Ex form finds the firmware by the model in its scrambled header.
    std::uint8_t header[kUpgradeHeaderSize] = {};
    const std::string model = "ZV-4100";
    // The rest of the header stays zero, so the model text is followed by a zero byte.
    std::copy(model.begin(), model.end(), header + kUpgradeModelOffset);
    // The descrambling function is used here to scramble, which works because applying it twice
    // gives the original bytes back.
    DescrambleUpgradeHeader(header, sizeof header, GetUpgradeHeaderKey());
    {
        // The inner block closes the file, so its content is written out before the search reads
        // it.
        std::ofstream out(home_ + "/fw/zv4100.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out << std::string(1024, 'x');
    }
    SetPluginLastError(0);
    EXPECT_EQ(mainWindow.ZVA_StartUpgradeEx("http://d/upgrade", "", "", (home_ + "/fw").c_str(), "ZV-9999", 0), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    ASSERT_EQ(mainWindow.ZVA_StartUpgradeEx("http://d/upgrade", "", "", (home_ + "/fw").c_str(), "ZV-4100", 0), 0);
    const std::int32_t held = mainWindow.GetUpgradeHandle();
    EXPECT_GE(held, 0);
    // While it runs another is not started, and the held one is what a failed search reports.
    EXPECT_EQ(mainWindow.ZVA_StartUpgradeEx("http://d/upgrade", "", "", (home_ + "/fw").c_str(), "ZV-4100", 0), -1);
    // The result 0 does not mean that a new upgrade began: no firmware matches ZV-9999, and the
    // handle and the call count stay as they were.
    EXPECT_EQ(mainWindow.ZVA_StartUpgradeEx("http://d/upgrade", "", "", (home_ + "/fw").c_str(), "ZV-9999", 0), 0);
    EXPECT_EQ(mainWindow.GetUpgradeHandle(), held);
    EXPECT_EQ(command("count KV_StartUpgrade"), 2);
    // The engine refuses.
    EXPECT_EQ(mainWindow.ZVA_StopUpgrade(), 0);
    ASSERT_EQ(command("fail KV_StartUpgrade 1011"), 0);
    // The held upgrade had to be stopped first; otherwise this start would fail because one is
    // running, and the engine's 1011 would not appear.
    EXPECT_EQ(mainWindow.ZVA_StartUpgrade("http://d/upgrade", "", "", (home_ + "/fw/plain.bin").c_str()), -1);
    EXPECT_EQ(GetPluginLastError(), 1011);
    EXPECT_EQ(mainWindow.GetUpgradeHandle(), -1);
}

TEST_F(PlaybackTest, DestroyingTheMainWindowStopsEveryTransfer) {
    // The rate keeps the two downloads and the upgrade of 1 MiB unfinished after 200 ms. The job
    // counts before Destroy confirm it, so the zeros afterwards are its doing.
    ASSERT_EQ(command("transfer rate 1000"), 0);
    fs::create_directories(home_ + "/fw");
    std::ofstream(home_ + "/fw/plain.bin") << std::string(1 << 20, 'f');
    ASSERT_GE(mainWindow.ZVA_StartDownload("http://d/x", "", "a", ""), 0);
    ASSERT_GE(mainWindow.ZVA_StartDownload("http://d/x", "", "b", ""), 0);
    ASSERT_EQ(mainWindow.ZVA_StartUpgrade("http://d/upgrade", "", "", (home_ + "/fw/plain.bin").c_str()), 0);
    advanceEngine(200);
    ASSERT_EQ(command("jobs download"), 2);
    ASSERT_EQ(command("jobs upgrade"), 1);
    mainWindow.Destroy();
    EXPECT_EQ(command("jobs download"), 0);
    EXPECT_EQ(command("jobs upgrade"), 0);
    EXPECT_TRUE(mainWindow.GetDownloadList().empty());
    EXPECT_EQ(mainWindow.GetUpgradeHandle(), -1);
    // Unfinished downloads leave no file.
    EXPECT_FALSE(fs::exists(home_ + "/dl/2024-03-05/a.mp4"));
}

}  // namespace
