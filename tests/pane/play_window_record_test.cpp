// Local recording and snapshots of a pane against the simulated engine: day folders and names
// under a fixed local time, refused names, the free-space limits, splitting into parts with the
// first part's rename, and the disk-full stop.
#include "config/file_utils.h"
#include "config/last_error.h"
#include "config/plugin_env.h"
#include "pane/play_window.h"
#include "pane/record_files.h"
#include "pane/subwnd_event.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/message_loop.h"
#include "platform/window_tree.h"
#include "window/plugin_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 2014-02-17 08:26:19 in the zone "CET-1" (one hour east of UTC).
constexpr std::time_t kRecordTime = 1392621979;
// The suffix makes the shift 64-bit, as 4 GiB does not fit an int. Recording and snapshots both
// pass their space checks with this much, so a test meets the limits only by setting freeSpace_
// itself.
constexpr std::uint64_t kPlenty = 4ull << 30;

// The pane's parent: keeps every pane event it gets.
class EventOwner : public CPluginWindow {
public:
    // Both values are cut to 32 bits so that they compare directly with the event codes and pane
    // numbers in the tests.
    void OnSubWndEvent(plat::WPARAM code, plat::LPARAM value) override {
        events.emplace_back(static_cast<std::int32_t>(code), static_cast<std::int32_t>(value));
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> events;
};

// Three clocks are at work here. The engine's and the window system's are moved together by
// advance, while the one used for naming stands still, so file names can be written as literals
// however long a test runs.
class PaneRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "CET-1", 1);
        ::tzset();
        // The time is 07:26:19 UTC, and the zone adds an hour, which gives the 082619 in the
        // expected names.
        SetNamingClock([] { return kRecordTime; });
        clock_ = std::make_unique<plat::ScopedVirtualClock>(1000);
        ASSERT_EQ(RegisterPluginWindowClass(), 1);
        home_ = GetUserFolder();
        // rfind with position 0 tests for a prefix. The check stands before the settings and
        // folders below are built from this path.
        ASSERT_EQ(home_.rfind("/tmp/", 0), 0u) << "the tests write into a temporary user folder only";
        // Four different roots let a test see from the path which one was chosen for the stream
        // and the kind of file. PackgeSize 1 gives parts of 536870912 bytes, the figure the split
        // tests count on.
        ASSERT_EQ(config().SetLocalConfig(("<LocalConfigInfo><PackgeSize>1</PackgeSize><RecordPath>" + home_ +
                                           "/rec</RecordPath><PlaybackFilePath>" + home_ +
                                           "/play</PlaybackFilePath><CapturePath>" + home_ +
                                           "/cap</CapturePath><PlaybackPicPath>" + home_ +
                                           "/playpic</PlaybackPicPath></LocalConfigInfo>")
                                              .c_str()),
                  0);
        // The lambda reads the member on each call, so a test fills or empties the disk by
        // assigning freeSpace_. It holds this, which is why TearDown has to take it out again
        // before the fixture goes away.
        plat::setFreeSpaceProvider([this](const std::string&) { return freeSpace_; });
        ASSERT_EQ(engine().InitLib(ZELVANE_SIM_ENGINE_DIR), 0);
        ASSERT_EQ(engine().Command("reset"), 0);
        // The same second as kRecordTime, so engine time and naming time agree at the start.
        ASSERT_EQ(engine().Command("clock virtual 1392621979"), 0);
        ASSERT_EQ(owner_.Create("owner", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 400, 300, nullptr), 1);
        // The 4 is the pane's number, which comes back as the value of the events the owner
        // receives.
        ASSERT_EQ(pane_.Create("", plat::WS_CHILD, 0, 0, 352, 288, owner_.GetHwnd(), 4, 0x343434, 0x201C17,
                               0x00CCFF),
                  1);
        pane_.ShowWindow();
    }

    void TearDown() override {
        // The order matters: the stream ends while the engine is still loaded, the pane goes
        // before its parent, and pending messages are handled before FiniLib.
        if (pane_.HasStream()) pane_.Stop();
        pane_.Destroy();
        owner_.Destroy();
        plat::pumpPending();
        engine().FiniLib();
        plat::resetFreeSpaceProvider();
        SetNamingClock({});
        // Later tests of the program find the default settings again.
        config().SetDefaults();
        config().SetLocalConfig(config().GetXml().c_str());
        while (UnregisterPluginWindowClass() > 0) {
        }
        clock_.reset();
        // The overload with an error code does not throw, and a folder that a test never made is
        // no error. Links are removed as links, without touching what they point to.
        std::error_code ignored;
        for (const char* folder : {"rec", "play", "cap", "playpic", "blocker"}) fs::remove_all(home_ + "/" + folder, ignored);
    }

    static CKovelLib& engine() { return GetPluginEnv().GetEngine(); }
    static CLocalConfig& config() { return GetPluginEnv().GetLocalConfig(); }

    // A live stream of channel 3 of device A, started by channel.
    void startLive() { ASSERT_EQ(pane_.StartRealPlay("A", 554, "", 3), 0); }
    // A recorded stream, started by URL.
    void startPlayback() {
        ASSERT_EQ(pane_.Play("rtsp://A:554/PSIA/streaming/tracks/301", "", "2014-02-17 08:00:00", ""), 0);
    }

    // Lets time pass for the engine and the window timers alike, a second at most at a time.
    void advance(std::int64_t ms) {
        while (ms > 0) {
            // Steps of 200 ms make advance(1000) five rounds of engine first, window timers
            // second. In one big step all the engine's work would come before the first timer.
            const std::int64_t step = std::min<std::int64_t>(ms, 200);
            ASSERT_EQ(engine().Command(("advance " + std::to_string(step)).c_str()), 0);
            clock_->advance(step);
            ms -= step;
        }
    }

    // The next record size the engine reports.
    void nextRecordSize(std::uint32_t bytes) {
        // Lets a test claim a file of more than 512 MiB without writing one.
        ASSERT_EQ(engine().Command(("fail KV_GetRecordFileSize 0 1 result " + std::to_string(bytes)).c_str()), 0);
    }

    std::string day(const char* root) { return home_ + "/" + root + "/2014-02-17"; }
    // For this command the result is a number of calls and not a status, so a test can show that a
    // refusal came before the engine was asked.
    std::int32_t calls(const char* exportName) { return engine().Command((std::string("count ") + exportName).c_str()); }

    std::unique_ptr<plat::ScopedVirtualClock> clock_;
    std::string home_;
    // An empty value stands for a volume whose free space cannot be read, which is different from
    // zero bytes free.
    std::optional<std::uint64_t> freeSpace_ = kPlenty;
    EventOwner owner_;
    CPlayWindow pane_;
};

TEST(RecordNames, FoldersStampsAndDefaultNames) {
    const LocalDateTime t{2014, 2, 17, 8, 26, 19};
    EXPECT_EQ(DayFolder("/r", t), "/r/2014-02-17");
    EXPECT_EQ(TimeStamp(t), "20140217_082619");
    // The channel is padded to two characters: 3 becomes 03, 12 stays, and -1 already has two. An
    // empty address leaves its separator, so the name starts with an underscore.
    EXPECT_EQ(DefaultBaseName("A", 3, t), "A_03_20140217_082619");
    EXPECT_EQ(DefaultBaseName("", -1, t), "_-1_20140217_082619");
    EXPECT_EQ(DefaultBaseName("10.0.0.2", 12, t), "10.0.0.2_12_20140217_082619");
}

TEST(RecordNames, PageNamesStayBelowTheirFolder) {
    // Two dots are refused as a whole path component, not inside a name, so "a..b" passes.
    // "sub/.." is refused although it would not leave the folder, and a trailing slash is refused
    // because no file name is left after it.
    const std::pair<const char*, bool> cases[] = {
        {"clip", true},       {"sub/clip", true},   {"a..b", true},       {"./clip", true},
        {"", false},          {"..", false},        {"../clip", false},   {"sub/../../clip", false},
        {"sub/..", false},    {"/tmp/clip", false}, {"sub/", false},      {"/", false},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(IsSafeRelativeName(name), safe) << "'" << name << "'";
}

TEST_F(PaneRecordTest, DefaultNamesGoIntoTheDayFolderOfTheStreamKind) {
    startLive();
    advance(200);
    ASSERT_EQ(pane_.StartRecord(""), 0);
    EXPECT_TRUE(pane_.IsRecording());
    EXPECT_EQ(pane_.GetRecordPart(), 1);
    EXPECT_EQ(pane_.GetRecordDir(), day("rec"));
    // The stored name has no extension; ".mp4" is added for the file on disk.
    EXPECT_EQ(pane_.GetRecordName(), "A_03_20140217_082619");
    ASSERT_EQ(pane_.CapturePicture(""), 0);
    advance(400);
    EXPECT_TRUE(fs::is_regular_file(day("rec") + "/A_03_20140217_082619.mp4"));
    EXPECT_GT(fs::file_size(day("rec") + "/A_03_20140217_082619.mp4"), 0u);
    EXPECT_TRUE(fs::is_regular_file(day("cap") + "/A_03_20140217_082619.jpg"));
    EXPECT_EQ(pane_.StopRecord(), 0);
    EXPECT_FALSE(pane_.IsRecording());
    EXPECT_EQ(pane_.GetRecordPart(), 0);
    // Stopping when nothing is being recorded is a success and not an error.
    EXPECT_EQ(pane_.StopRecord(), 0);
    ASSERT_EQ(pane_.Stop(), 0);

    // A recorded stream started by URL: its own roots, the address the last start by channel left,
    // channel -1.
    startPlayback();
    advance(200);
    ASSERT_EQ(pane_.StartRecord(""), 0);
    ASSERT_EQ(pane_.CapturePicture("shot"), 0);
    advance(200);
    EXPECT_TRUE(fs::is_regular_file(day("play") + "/A_-1_20140217_082619.mp4"));
    // A given name is used as it is, without address or time stamp, but still goes into the day
    // folder.
    EXPECT_TRUE(fs::is_regular_file(day("playpic") + "/shot.jpg"));
    // Stopping the stream stops its recording.
    ASSERT_EQ(pane_.Stop(), 0);
    EXPECT_FALSE(pane_.IsRecording());
}

TEST_F(PaneRecordTest, SecondStartChangesNothing) {
    startLive();
    ASSERT_EQ(pane_.StartRecord("first"), 0);
    // The second call reports success although its name is dropped, so the result alone does not
    // say which file is being written. The call count shows that the engine was asked once.
    EXPECT_EQ(pane_.StartRecord("second"), 0);
    EXPECT_EQ(pane_.GetRecordName(), "first");
    EXPECT_EQ(calls("KV_StartSave"), 1);
    advance(200);
    EXPECT_TRUE(fs::exists(day("rec") + "/first.mp4"));
    EXPECT_FALSE(fs::exists(day("rec") + "/second.mp4"));
}

TEST_F(PaneRecordTest, RefusedNamesWriteNothing) {
    startLive();
    advance(200);
    for (const char* name : {"..", "../escape", "sub/../../escape", "/tmp/escape", "sub/"}) {
        SetPluginLastError(0);
        EXPECT_EQ(pane_.StartRecord(name), -1) << name;
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT) << name;
        // Cleared again between the two calls, otherwise the snapshot check could pass on the code
        // left by the recording.
        SetPluginLastError(0);
        EXPECT_EQ(pane_.CapturePicture(name), -1) << name;
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT) << name;
    }
    EXPECT_FALSE(pane_.IsRecording());
    // Not even the root folders exist, so the name is checked before any folder is made.
    EXPECT_FALSE(fs::exists(home_ + "/rec"));
    EXPECT_FALSE(fs::exists(home_ + "/cap"));
    EXPECT_FALSE(fs::exists("/tmp/escape.mp4"));
    EXPECT_EQ(calls("KV_StartSave"), 0);
    EXPECT_EQ(calls("KV_JPEGCapture"), 0);

    // A name that is a folder already.
    fs::create_directories(day("rec") + "/taken.mp4");
    SetPluginLastError(0);
    // The folder is called "taken.mp4" and the request "taken", so the check has to be made on the
    // full file name with its extension.
    EXPECT_EQ(pane_.StartRecord("taken"), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(calls("KV_StartSave"), 0);
}

// Links planted in the day folders: a day folder that is a link, a name through a linked folder,
// and names that are links are refused with last error 5 before the engine writes anything, and
// the links' targets stay as they were.
TEST_F(PaneRecordTest, LinksInTheDayFoldersAreRefused) {
    const std::string outside = home_ + "/blocker";
    fs::create_directories(outside);
    std::ofstream(outside + "/victim") << "precious";
    fs::create_directories(home_ + "/rec");
    // Here the day folder itself is the link. Under the snapshot root the day folder is real and
    // the links lie inside it, so the two roots cover different places in the path.
    fs::create_directory_symlink(outside, day("rec"));  // the recordings' day folder
    fs::create_directories(day("cap") + "/sub");
    fs::create_directory_symlink(outside, day("cap") + "/linked");
    fs::create_symlink(outside + "/victim", day("cap") + "/shot.jpg");
    fs::create_symlink(outside + "/victim", day("cap") + "/sub/shot.jpg");
    startLive();
    advance(200);
    // The calls are wrapped in lambdas so that each runs inside the loop, after the last error has
    // been cleared.
    struct Case {
        const char* what;
        std::function<std::int32_t()> call;
    } cases[] = {
        {"recording in a linked day folder", [&] { return pane_.StartRecord(""); }},
        {"snapshot through a linked folder", [&] { return pane_.CapturePicture("linked/shot"); }},
        {"snapshot named as a link", [&] { return pane_.CapturePicture("shot"); }},
        {"snapshot a level down named as a link", [&] { return pane_.CapturePicture("sub/shot"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetPluginLastError(0);
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    }
    EXPECT_FALSE(pane_.IsRecording());
    EXPECT_EQ(calls("KV_StartSave"), 0);
    EXPECT_EQ(calls("KV_JPEGCapture"), 0);
    // Nothing was written into the link's target folder.
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(outside)) entries += entry.path().filename() == "victim" ? 0 : 1;
    EXPECT_EQ(entries, 0u);
    // Writing through one of the file links would change this file without adding an entry to the
    // folder, so the count above would miss it.
    std::ifstream victim(outside + "/victim");
    std::string content((std::istreambuf_iterator<char>(victim)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "precious");
    // A plain snapshot beside the links still goes through.
    EXPECT_EQ(pane_.CapturePicture("plain"), 0);
    EXPECT_EQ(calls("KV_JPEGCapture"), 1);
}

TEST_F(PaneRecordTest, WithoutStreamOrFolderOrSpace) {
    SetPluginLastError(0);
    EXPECT_EQ(pane_.StartRecord(""), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_WRONG_STATE);
    EXPECT_EQ(pane_.CapturePicture(""), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_WRONG_STATE);

    startLive();
    advance(200);
    // A root below a plain file cannot be made.
    std::ofstream(home_ + "/blocker") << "x";
    ASSERT_EQ(config().SetLocalConfig(("<LocalConfigInfo><RecordPath>" + home_ + "/blocker/rec</RecordPath>"
                                       "<CapturePath>" + home_ + "/blocker/cap</CapturePath></LocalConfigInfo>")
                                          .c_str()),
              0);
    EXPECT_EQ(pane_.StartRecord(""), -3);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_FOLDER);
    EXPECT_EQ(pane_.CapturePicture(""), -3);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_FOLDER);
    // With the obstacle gone and the roots set back, the calls below get past the folder step and
    // meet the space limits.
    fs::remove(home_ + "/blocker");
    ASSERT_EQ(config().SetLocalConfig(("<LocalConfigInfo><RecordPath>" + home_ + "/rec</RecordPath>"
                                       "<CapturePath>" + home_ + "/cap</CapturePath></LocalConfigInfo>")
                                          .c_str()),
              0);

    // 20 MB is enough for a snapshot, not for a recording.
    freeSpace_ = 20000000;
    EXPECT_EQ(pane_.CapturePicture(""), 0);
    SetPluginLastError(0);
    EXPECT_EQ(pane_.StartRecord(""), -2);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_DISK_SPACE);
    // A volume whose free space cannot be read has none.
    freeSpace_.reset();
    EXPECT_EQ(pane_.StartRecord(""), -2);
    EXPECT_EQ(pane_.CapturePicture(""), -2);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_DISK_SPACE);
    EXPECT_FALSE(pane_.IsRecording());
    EXPECT_EQ(calls("KV_StartSave"), 0);
}

TEST_F(PaneRecordTest, EngineRefusalsLeaveNoHalfStartedState) {
    startLive();
    advance(200);
    // The engine's own number is passed on as the plugin's last error. The refusal applies to one
    // call, so the second StartRecord below goes through.
    ASSERT_EQ(engine().Command("fail KV_StartSave 1007"), 0);
    ASSERT_EQ(engine().Command("fail KV_JPEGCapture 1010"), 0);
    EXPECT_EQ(pane_.StartRecord("clip"), -1);
    EXPECT_EQ(GetPluginLastError(), 1007);
    EXPECT_FALSE(pane_.IsRecording());
    // Recording and watching are separate states, and a refused start must leave both off and the
    // name empty, or the next start would find a recording that does not exist.
    EXPECT_FALSE(pane_.IsRecordWatched());
    EXPECT_EQ(pane_.GetRecordName(), "");
    EXPECT_EQ(pane_.CapturePicture("shot"), -1);
    EXPECT_EQ(GetPluginLastError(), 1010);
    EXPECT_FALSE(fs::exists(day("cap") + "/shot.jpg"));
    // The next attempt works.
    EXPECT_EQ(pane_.StartRecord("clip"), 0);
    EXPECT_TRUE(pane_.IsRecordWatched());
}

TEST_F(PaneRecordTest, SplitsOnlyAboveThePartSize) {
    ASSERT_EQ(config().GetRecordPartSize(), 536870912u);
    startLive();
    ASSERT_EQ(pane_.StartRecord("clip"), 0);
    // Exactly the part size is still allowed; one byte more, 536870913, starts a new part.
    nextRecordSize(536870912);
    advance(1000);
    EXPECT_EQ(pane_.GetRecordPart(), 1);
    EXPECT_TRUE(fs::exists(day("rec") + "/clip.mp4"));
    EXPECT_FALSE(fs::exists(day("rec") + "/clip_2.mp4"));

    nextRecordSize(536870913);
    advance(1000);
    EXPECT_EQ(pane_.GetRecordPart(), 2);
    // The first file is started without a number, as it may stay the only one. At the first split
    // it becomes clip_1 and writing goes on in clip_2.
    EXPECT_FALSE(fs::exists(day("rec") + "/clip.mp4"));
    EXPECT_TRUE(fs::is_regular_file(day("rec") + "/clip_1.mp4"));
    EXPECT_TRUE(fs::is_regular_file(day("rec") + "/clip_2.mp4"));

    // From here on the files already carry their numbers, so a split adds clip_3 and leaves clip_1
    // alone.
    nextRecordSize(536870913);
    advance(1000);
    EXPECT_EQ(pane_.GetRecordPart(), 3);
    EXPECT_TRUE(fs::is_regular_file(day("rec") + "/clip_1.mp4"));
    EXPECT_TRUE(fs::is_regular_file(day("rec") + "/clip_3.mp4"));
    advance(400);
    EXPECT_GT(fs::file_size(day("rec") + "/clip_3.mp4"), 0u);
}

TEST_F(PaneRecordTest, FirstPartRenameIsRetriedThenGivenUp) {
    startLive();
    ASSERT_EQ(pane_.StartRecord("clip"), 0);
    // A folder in the way of the rename: the first part keeps its name while it is there.
    fs::create_directories(day("rec") + "/clip_1.mp4");
    nextRecordSize(536870913);
    advance(1000);
    // The split does not wait for the rename: part 2 is under way while the first part still has
    // its old name.
    EXPECT_EQ(pane_.GetRecordPart(), 2);
    EXPECT_TRUE(fs::is_regular_file(day("rec") + "/clip.mp4"));
    advance(400);
    fs::remove(day("rec") + "/clip_1.mp4");
    // No new split is needed for this; a retry comes within these 200 ms and finds the way free.
    advance(200);
    EXPECT_TRUE(fs::is_regular_file(day("rec") + "/clip_1.mp4"));
    EXPECT_FALSE(fs::exists(day("rec") + "/clip.mp4"));

    // Second recording: the obstacle stays past the retries, which then end.
    ASSERT_EQ(pane_.StopRecord(), 0);
    ASSERT_EQ(pane_.StartRecord("take"), 0);
    fs::create_directories(day("rec") + "/take_1.mp4");
    nextRecordSize(536870913);
    advance(1000);
    // Interval times attempts is the whole time in which retries are made, so after it removing
    // the folder no longer brings about a rename.
    advance(kRecordRenameRetryMs * kRecordRenameAttempts);
    fs::remove(day("rec") + "/take_1.mp4");
    advance(1000);
    EXPECT_TRUE(fs::is_regular_file(day("rec") + "/take.mp4"));
    EXPECT_FALSE(fs::exists(day("rec") + "/take_1.mp4"));
    EXPECT_TRUE(fs::is_regular_file(day("rec") + "/take_2.mp4"));
    EXPECT_TRUE(pane_.IsRecording());
}

TEST_F(PaneRecordTest, RefusedSplitEndsTheWatchNotTheRecording) {
    startLive();
    ASSERT_EQ(pane_.StartRecord("clip"), 0);
    ASSERT_EQ(engine().Command("fail KV_SwitchFile 1008"), 0);
    nextRecordSize(536870913);
    advance(1000);
    // When the engine refuses to switch files, the recording goes on in the same file as part 1,
    // and just the periodic check of size and space ends.
    EXPECT_TRUE(pane_.IsRecording());
    EXPECT_FALSE(pane_.IsRecordWatched());
    EXPECT_EQ(pane_.GetRecordPart(), 1);
    // Unwatched: a full disk no longer stops it.
    freeSpace_ = 1000;
    // Twice the second within which a watched recording would have been stopped.
    advance(2000);
    EXPECT_TRUE(pane_.IsRecording());
    EXPECT_TRUE(owner_.events.empty());
}

TEST_F(PaneRecordTest, FullDiskStopsTheRecordingWithinASecond) {
    startLive();
    ASSERT_EQ(pane_.StartRecord(""), 0);
    advance(2000);
    EXPECT_TRUE(pane_.IsRecording());
    // One byte below the limit, so the stop comes from the comparison itself and not from a disk
    // that is nearly empty.
    freeSpace_ = kRecordMinFreeSpace - 1;
    advance(1000);
    EXPECT_FALSE(pane_.IsRecording());
    EXPECT_FALSE(pane_.IsRecordWatched());
    EXPECT_EQ(calls("KV_StopSave"), 1);
    ASSERT_EQ(owner_.events.size(), 1u);
    EXPECT_EQ(owner_.events[0], std::make_pair(std::int32_t(SUBWND_RECORD_DISK_FULL), 4));
    // The stream has not been stopped, so a file still being saved would grow in the next three
    // seconds. An unchanged size and a single event show that the stop took effect once and the
    // watch ended with it.
    const auto size = fs::file_size(day("rec") + "/A_03_20140217_082619.mp4");
    advance(3000);
    EXPECT_EQ(owner_.events.size(), 1u);
    EXPECT_EQ(fs::file_size(day("rec") + "/A_03_20140217_082619.mp4"), size);
}

}  // namespace
