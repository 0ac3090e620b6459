// The pane's streams against the simulated engine on its virtual clock: opening, the state
// machine, stopping, reads, sound, the 3D zoom switch, the draw callback by play mode, and what
// every engine failure leaves behind; plus the pure arithmetic of URLs, kinds, volume and times.

#include "config/last_error.h"
#include "config/plugin_env.h"
#include "engine/kovel_api.h"
#include "stream_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

using panetest::kTrackStart;
using panetest::kTrackStop;
using panetest::kTrackUrl;
using panetest::LoggingEditors;
using panetest::SetLocalSettings;
using panetest::StreamPaneTest;

namespace {

// -- Pure arithmetic -------------------------------------------------------------------------

TEST(PaneLiveUrl, StreamNumberAndPort) {
    // The stream number is the channel times 100 plus 2 for stream type 1, or plus 1 for the other
    // types tried: channel 12 gives 1202 or 1201, channel -2 with type 1 gives -198. The port is
    // cut to its low 16 bits, so 65536 + 554 becomes 554 and -1 becomes 65535. A null address
    // yields an empty host, the same as "".
    struct Case {
        const char* address;
        std::int32_t port;
        std::int32_t channel;
        std::int32_t streamType;
        const char* url;
    };
    const Case cases[] = {
        {"192.0.2.7", 554, 12, 1, "rtsp://192.0.2.7:554/PSIA/streaming/channels/1202"},
        {"192.0.2.7", 554, 12, 0, "rtsp://192.0.2.7:554/PSIA/streaming/channels/1201"},
        {"192.0.2.7", 554, 12, 2, "rtsp://192.0.2.7:554/PSIA/streaming/channels/1201"},
        {"cam", 65536 + 554, 3, 0, "rtsp://cam:554/PSIA/streaming/channels/301"},
        {"cam", -1, 1, 0, "rtsp://cam:65535/PSIA/streaming/channels/101"},
        {"", 0, 0, 0, "rtsp://:0/PSIA/streaming/channels/1"},
        {nullptr, 554, -2, 1, "rtsp://:554/PSIA/streaming/channels/-198"},
        // Channel numbers beyond a 32-bit stream number still give their own number.
        {"cam", 554, 2147483647, 1, "rtsp://cam:554/PSIA/streaming/channels/214748364702"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CPlayWindow::LiveUrl(c.address, c.port, c.channel, c.streamType), c.url);
    }
}

// The order of the marker checks matters: "tracks/101?x=channels" carries markers of both kinds
// and must still count as live (0), so the live marker has to win over "tracks" (1). Null, empty
// and unmarked URLs give 2. The mixed-case rows fail if the URL is not lower-cased before the
// search.
TEST(PaneStreamKind, MarkersInOrderOnLowerCasedUrl) {
    struct Case {
        const char* url;
        std::int32_t kind;
    };
    const Case cases[] = {
        {nullptr, 2},
        {"", 2},
        {"rtsp://d/PSIA/Streaming/CHANNELS/101", 0},
        {"rtsp://d/tracks/101?x=channels", 0},
        {"rtsp://d/corvane/live", 0},
        {"rtsp://d/PSIA/streaming/tracks/101", 1},
        {"rtsp://d/vod/1", 1},
        {"http://d/SDK/playback/1", 1},
        {"http://d/sdk/play/1", 0},
        {"file:///tmp/clip.mp4", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CPlayWindow::StreamKindFromUrl(c.url), c.kind) << (c.url ? c.url : "(null)");
    }
    // Only the first 1024 characters count.
    std::string longUrl = "rtsp://d/" + std::string(1100, 'a');
    // Here "channels" starts at character 1109 (9 + 1100), past the limit, so the URL counts as
    // unmarked. The next line puts the marker in front of the same long tail, which shows that the
    // length by itself does not change the kind.
    EXPECT_EQ(CPlayWindow::StreamKindFromUrl((longUrl + "channels").c_str()), 2);
    EXPECT_EQ(CPlayWindow::StreamKindFromUrl(("rtsp://d/channels/" + longUrl).c_str()), 0);
}

// Page volume 0 to 100 maps onto 0 to 65534, rounded to the nearest step after clamping: 1 gives
// 655.34, stored as 655, and 99 gives 64878.66, stored as 64879. A full scale of 65535 would turn
// 99 into 64880.
TEST(PaneVolume, EngineAndPageScales) {
    struct Case {
        std::int32_t page;
        std::int32_t engine;
    };
    const Case cases[] = {{100, 65534}, {150, 65534}, {50, 32767}, {0, 0}, {-5, 0}, {1, 655}, {99, 64879}};
    for (const Case& c : cases) {
        EXPECT_EQ(CPlayWindow::EngineVolume(c.page), c.engine) << c.page;
    }
    EXPECT_EQ(CPlayWindow::PageVolume(65535), 100);
    EXPECT_EQ(CPlayWindow::PageVolume(65534), 100);
    EXPECT_EQ(CPlayWindow::PageVolume(32767), 50);
    EXPECT_EQ(CPlayWindow::PageVolume(0), 0);
    EXPECT_EQ(CPlayWindow::PageVolume(0x10000 + 32767), 50);  // only the low 16 bits count
    // Each page volume must survive the trip to the engine scale and back; otherwise a page that
    // sets a volume and reads it again would see a different number. Truncating on the way back
    // would break this, as 655 / 655.34 is just below 1.
    for (std::int32_t volume = 0; volume <= 100; ++volume) {
        EXPECT_EQ(CPlayWindow::PageVolume(CPlayWindow::EngineVolume(volume)), volume);
    }
}

// Fixes the time zone so that the expected seconds do not depend on the machine. The POSIX offset
// is written with the opposite sign, so "CET-1CEST" is one hour east of UTC, with summer time from
// the last Sunday of March to the last Sunday of October. TZ belongs to the whole process, so it
// has to be put back for later tests.
class PaneOsdTime : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        hadTz_ = old != nullptr;
        // The value is copied because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        oldTz_ = old ? old : "";
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }
    void TearDown() override {
        // A variable that was unset must be removed again, since an empty TZ is not the same as no
        // TZ. The tzset call afterwards makes the C library take up the restored value.
        if (hadTz_) {
            ::setenv("TZ", oldTz_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Tells an unset TZ from one set to an empty string; oldTz_ is empty in both cases.
    bool hadTz_ = false;
    std::string oldTz_;
};

// Years outside 1970 to 2037, and fields out of range, give 0. The row for 1970-01-01 01:00 also
// expects 0, but as a real result: one hour east of UTC that is the epoch itself, so 0 alone does
// not prove that the input was refused.
TEST_F(PaneOsdTime, RangeChecksAndLocalTime) {
    struct Case {
        std::int32_t fields[6];
        std::int32_t seconds;
    };
    // Rows are year, month, day, hour, minute, second. The hour check is as loose as 60: 61 is
    // refused, while 60 hours counted from March 5th 00:00 end at March 7th 12:00 local time,
    // which is 1709812800 less the winter hour.
    const Case cases[] = {
        {{2037, 12, 31, 23, 59, 59}, 2145916799 - 3600},  // winter: one hour east of UTC
        {{2024, 7, 1, 12, 0, 0}, 1719835200 - 7200},      // summer time decided by the system
        {{1970, 1, 1, 1, 0, 0}, 0},
        {{2038, 1, 1, 0, 0, 0}, 0},
        {{1969, 12, 31, 23, 59, 59}, 0},
        {{2024, 0, 1, 0, 0, 0}, 0},
        {{2024, 13, 1, 0, 0, 0}, 0},
        {{2024, 1, 0, 0, 0, 0}, 0},
        {{2024, 1, 32, 0, 0, 0}, 0},
        {{2024, 1, 1, 61, 0, 0}, 0},
        {{2024, 1, 1, 0, -1, 0}, 0},
        {{2024, 1, 1, 0, 0, 61}, 0},
        {{2024, 3, 5, 60, 0, 0}, 1709812800 - 3600},  // hour 60 passes and rolls into March 7th
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CPlayWindow::OsdSeconds(c.fields), c.seconds)
            << c.fields[0] << "-" << c.fields[1] << "-" << c.fields[2] << " " << c.fields[3] << ":" << c.fields[4]
            << ":" << c.fields[5];
    }
}

// -- Against the simulated engine ------------------------------------------------------------

TEST_F(StreamPaneTest, LiveStartKeepsChannelAddressAndKind) {
    // The settings are written before the start because it is the start that hands them to the
    // engine: BuffNumberType "3" must arrive as 15 buffers and IVSMode "1" as an enabled switch on
    // the new handle.
    SetLocalSettings({{"StreamType", "1"}, {"BuffNumberType", "3"}, {"IVSMode", "1"}});
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "Basic abc", 12), 0);
    const std::int32_t handle = pane.GetPlayHandle();
    EXPECT_GE(handle, 0);
    EXPECT_EQ(pane.GetChannel(), 12);
    EXPECT_EQ(pane.GetDeviceAddr(), "192.0.2.1");
    EXPECT_EQ(pane.GetStreamKind(), 0);
    EXPECT_EQ(pane.GetPlayState(), PLAYSTATE_PLAYING);
    EXPECT_EQ(engine("buffers " + std::to_string(handle)), 15);
    EXPECT_EQ(engine("ivs " + std::to_string(handle)), 1);
    // The engine renders and calls the pane's draw callback.
    advance(200);
    EXPECT_GT(engine("frames " + std::to_string(handle)), 0);
}

TEST_F(StreamPaneTest, DisplayBuffersBySetting) {
    const std::pair<const char*, std::int32_t> cases[] = {{"0", 1}, {"1", 3}, {"2", 6}, {"3", 15}};
    for (const auto& [setting, buffers] : cases) {
        SetLocalSettings({{"BuffNumberType", setting}});
        ASSERT_EQ(pane.Play(kTrackUrl, "", kTrackStart, kTrackStop), 0);
        EXPECT_EQ(engine("buffers " + std::to_string(pane.GetPlayHandle())), buffers) << setting;
        // Without this stop the next round's Play would be refused, because a pane with an open
        // stream does not accept another start.
        pane.Stop();
    }
}

// The steps run on one stream and each begins in the state the previous one left, so their order
// is part of the test. Fast, Slow and ChangeRange must bring a paused or frame-stepping stream
// back to playing, and FrameForward must work from playing as well as from paused.
TEST_F(StreamPaneTest, PlaybackStateMachine) {
    ASSERT_EQ(pane.Play(kTrackUrl, "", kTrackStart, kTrackStop), 0);
    EXPECT_EQ(pane.GetStreamKind(), 1);
    EXPECT_EQ(pane.GetChannel(), -1);  // not started by channel
    const std::string handle = std::to_string(pane.GetPlayHandle());
    struct Step {
        const char* name;
        std::int32_t (*call)(CPlayWindow&);
        std::int32_t state;
    };
    const Step steps[] = {
        {"Pause", [](CPlayWindow& p) { return p.Pause(); }, PLAYSTATE_PAUSED},
        {"FrameForward", [](CPlayWindow& p) { return p.FrameForward(); }, PLAYSTATE_FRAME_STEPPING},
        {"Resume", [](CPlayWindow& p) { return p.Resume(); }, PLAYSTATE_PLAYING},
        {"Pause", [](CPlayWindow& p) { return p.Pause(); }, PLAYSTATE_PAUSED},
        {"Fast", [](CPlayWindow& p) { return p.Fast(); }, PLAYSTATE_PLAYING},
        {"FrameForward", [](CPlayWindow& p) { return p.FrameForward(); }, PLAYSTATE_FRAME_STEPPING},
        {"Slow", [](CPlayWindow& p) { return p.Slow(); }, PLAYSTATE_PLAYING},
        {"Pause", [](CPlayWindow& p) { return p.Pause(); }, PLAYSTATE_PAUSED},
        {"ChangeRange",
         [](CPlayWindow& p) { return p.ChangeRange("2024-03-05 09:10:00", "2024-03-05 09:20:00"); },
         PLAYSTATE_PLAYING},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.call(pane), 0) << step.name;
        EXPECT_EQ(pane.GetPlayState(), step.state) << step.name;
    }
    EXPECT_EQ(engine("speed " + handle), 16);  // one step faster, one slower
    advance(3000);
    EXPECT_GE(pane.GetPlayedTime(), 2);
    // The engine's picture time of a recording (its local time) as seconds since 1970.
    const std::int32_t osd = pane.GetOSDTime();
    // 1709629800 is 2024-03-05 09:10:00 UTC, the start of the range set by the last step. The
    // picture carries local time without a zone, so the converted seconds shift with the machine's
    // zone; 14 hours either way covers every zone from UTC-12 to UTC+14.
    EXPECT_GE(osd, 1709629800 - 14 * 3600);
    EXPECT_LE(osd, 1709629800 + 14 * 3600);
}

// IVSMode is switched on first so that the zero count means something: reverse play must leave out
// the IVS call even when the setting asks for it, yet still register the draw callback.
TEST_F(StreamPaneTest, ReversePlayReachesStateFourWithoutIvsSwitch) {
    SetLocalSettings({{"IVSMode", "1"}});
    ASSERT_EQ(pane.ReversePlay(kTrackUrl, "", kTrackStart, kTrackStop), 0);
    EXPECT_EQ(pane.GetPlayState(), PLAYSTATE_REVERSE);
    EXPECT_EQ(pane.GetStreamKind(), 1);
    EXPECT_EQ(engine("count KV_EnableIVS"), 0);
    EXPECT_EQ(engine("count KV_RigisterDrawFun"), 1);
    EXPECT_EQ(pane.Pause(), 0);
    EXPECT_EQ(pane.GetPlayState(), PLAYSTATE_PAUSED);
}

TEST_F(StreamPaneTest, FisheyeSourceOpensLikePlay) {
    ASSERT_EQ(pane.PlayFisheyeSource("rtsp://192.0.2.1:554/PSIA/streaming/channels/101", "", nullptr, nullptr), 0);
    EXPECT_EQ(pane.GetPlayState(), PLAYSTATE_PLAYING);
    EXPECT_EQ(pane.GetStreamKind(), 0);
    EXPECT_EQ(engine("count KV_EnableIVS"), 1);
}

// The refusal must happen in the pane: after four refused starts the engine has still seen one
// KV_Play, and the first stream keeps its handle. The channel number is lost all the same, so -1
// from GetChannel does not mean that nothing is playing.
TEST_F(StreamPaneTest, StartOnOpenStreamIsRefused) {
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    const std::int32_t handle = pane.GetPlayHandle();
    SetPluginLastError(0);
    EXPECT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 2), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_WRONG_STATE);
    EXPECT_EQ(pane.GetChannel(), -1);  // a failed start by channel forgets the channel
    EXPECT_EQ(pane.Play(kTrackUrl, "", kTrackStart, nullptr), -1);
    EXPECT_EQ(pane.ReversePlay(kTrackUrl, "", kTrackStart, kTrackStop), -1);
    EXPECT_EQ(pane.PlayFisheyeSource(kTrackUrl, "", nullptr, nullptr), -1);
    EXPECT_EQ(pane.GetPlayHandle(), handle);
    EXPECT_EQ(engine("streams"), 1);
    EXPECT_EQ(engine("count KV_Play"), 1);
}

// Callers cannot rely on the return value alone. Stop reports success with 0 and the getters
// return 0, which could also be a real time or volume, so only the last error tells that the pane
// was idle.
TEST_F(StreamPaneTest, EveryOperationOnAnIdlePane) {
    struct Case {
        const char* name;
        std::int32_t (*call)(CPlayWindow&);
        std::int32_t result;
    };
    const Case cases[] = {
        {"Stop", [](CPlayWindow& p) { return p.Stop(); }, 0},
        {"Pause", [](CPlayWindow& p) { return p.Pause(); }, -1},
        {"Resume", [](CPlayWindow& p) { return p.Resume(); }, -1},
        {"Fast", [](CPlayWindow& p) { return p.Fast(); }, -1},
        {"Slow", [](CPlayWindow& p) { return p.Slow(); }, -1},
        {"FrameForward", [](CPlayWindow& p) { return p.FrameForward(); }, -1},
        {"ChangeRange", [](CPlayWindow& p) { return p.ChangeRange(kTrackStart, kTrackStop); }, -1},
        {"GetPlayedTime", [](CPlayWindow& p) { return p.GetPlayedTime(); }, 0},
        {"GetOSDTime", [](CPlayWindow& p) { return p.GetOSDTime(); }, 0},
        {"OpenSound", [](CPlayWindow& p) { return p.OpenSound(); }, -1},
        {"SetVolume", [](CPlayWindow& p) { return p.SetVolume(50); }, -1},
        {"GetVolume", [](CPlayWindow& p) { return p.GetVolume(); }, 0},
    };
    for (const Case& c : cases) {
        // Clearing the error before each call keeps the value left by the previous row from
        // satisfying the check.
        SetPluginLastError(0);
        EXPECT_EQ(c.call(pane), c.result) << c.name;
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_WRONG_STATE) << c.name;
        EXPECT_EQ(pane.GetPlayState(), PLAYSTATE_IDLE) << c.name;
    }
    // The zoom switch fails without touching the last error.
    SetPluginLastError(0);
    EXPECT_EQ(pane.EnableZoom(0), -1);
    EXPECT_EQ(GetPluginLastError(), 0);
    EXPECT_FALSE(pane.IsZoomEnabled());
    // The counts must add up to zero, which shows that these calls were turned away before
    // reaching the engine.
    EXPECT_EQ(engine("count KV_Pause") + engine("count KV_Stop") + engine("count KV_GetVolume"), 0);
}

// Full screen, zoom, channel and draw callback are all put in place first, so that one Stop has to
// undo each of them. The error is cleared beforehand to show that a successful Stop leaves it at
// 0.
TEST_F(StreamPaneTest, StopUndoesTheStartAndLeavesFullScreen) {
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 4), 0);
    ASSERT_EQ(pane.EnableZoom(1), 0);
    ASSERT_EQ(pane.EnterFullScreen(), 1);
    advance(200);
    SetPluginLastError(0);
    EXPECT_EQ(pane.Stop(), 0);
    EXPECT_EQ(GetPluginLastError(), 0);
    EXPECT_FALSE(pane.IsFullScreen());
    EXPECT_FALSE(pane.IsZoomEnabled());
    // The log must hold exactly one entry, so the zoom drawer is told once that the zoom ends.
    EXPECT_EQ(editors.takeLog(), std::vector<std::string>{"zoom.disable"});
    EXPECT_EQ(pane.GetPlayHandle(), -1);
    EXPECT_EQ(pane.GetChannel(), -1);
    EXPECT_EQ(pane.GetPlayState(), PLAYSTATE_IDLE);
    EXPECT_EQ(engine("streams"), 0);
    EXPECT_EQ(engine("count KV_RigisterDrawFun"), 2);  // registered, then cleared before the stop
    // A second stop finds nothing.
    EXPECT_EQ(pane.Stop(), 0);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_WRONG_STATE);
    EXPECT_EQ(engine("count KV_Stop"), 1);
}

TEST_F(StreamPaneTest, VolumeAndSoundThroughTheEngine) {
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    const std::int32_t handle = pane.GetPlayHandle();
    CKovelLib& lib = GetPluginEnv().GetEngine();
    EXPECT_EQ(pane.GetVolume(), 50);  // the engine starts at 32767
    // Out-of-range volumes are clamped and still succeed: 150 is stored like 100, and -5 like 0.
    // The row for 7 has to stay last, because the check after the loop reads it back: 4587 /
    // 655.34 is about 6.9995, which gives 7 only when rounded.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{150, 65534}, {100, 65534}, {-5, 0}, {50, 32767}, {7, 4587}};
    for (const auto& [volume, engineValue] : cases) {
        EXPECT_EQ(pane.SetVolume(volume), 0);
        // Reading the engine directly gives the raw value; pane.GetVolume would convert it back
        // and could hide a wrong scale.
        EXPECT_EQ(lib.GetVolume(handle), engineValue) << volume;
    }
    EXPECT_EQ(pane.GetVolume(), 7);
    EXPECT_EQ(pane.OpenSound(), 0);
    EXPECT_EQ(engine("sound " + std::to_string(handle)), 1);
}

TEST_F(StreamPaneTest, FailedStartLeavesNoStreamAndNoCallback) {
    struct Case {
        const char* command;
        std::int32_t (*start)(CPlayWindow&);
        // The handle expected after the failure. The pane keeps the engine's own negative result,
        // so it can be -7 as well as -1, although the start method itself returns -1 in each case.
        std::int32_t handle;
        std::int32_t error;
    };
    const Case cases[] = {
        {"fail KV_Play 1005", [](CPlayWindow& p) { return p.StartRealPlay("192.0.2.1", 554, "", 2); }, -1,
         KV_ERR_CONNECT},
        {"fail KV_Play 1006 result -7", [](CPlayWindow& p) { return p.Play(kTrackUrl, "", kTrackStart, nullptr); },
         -7, KV_ERR_AUTH},
        {"fail KV_Play 1005",
         [](CPlayWindow& p) { return p.PlayFisheyeSource(kTrackUrl, "", nullptr, nullptr); }, -1, KV_ERR_CONNECT},
        {"fail KV_ReversePlay 1005",
         [](CPlayWindow& p) { return p.ReversePlay(kTrackUrl, "", kTrackStart, kTrackStop); }, -1, KV_ERR_CONNECT},
    };
    for (const Case& c : cases) {
        // An injected failure is expected to hit one call and then be used up; the later starts in
        // this test rely on that.
        ASSERT_EQ(engine(c.command), 0);
        EXPECT_EQ(c.start(pane), -1) << c.command;
        EXPECT_EQ(GetPluginLastError(), c.error) << c.command;
        EXPECT_EQ(pane.GetPlayHandle(), c.handle) << c.command;
        // The rounds share one pane, so each start also shows that the failure before it left
        // nothing behind. After the round that leaves -7, the next start must still reach the
        // engine: any negative handle has to count as no stream.
        EXPECT_FALSE(pane.HasStream());
        EXPECT_EQ(pane.GetPlayState(), PLAYSTATE_IDLE);
        EXPECT_EQ(pane.GetChannel(), -1);
        EXPECT_EQ(engine("streams"), 0);
        EXPECT_EQ(engine("count KV_RigisterDrawFun"), 0) << c.command;
        // Every operation still sees an idle pane.
        EXPECT_EQ(pane.Pause(), -1);
        EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_WRONG_STATE);
    }
    // A URL the engine refuses for its length.
    const std::string huge = "rtsp://192.0.2.1/PSIA/streaming/channels/" + std::string(5000, '1');
    EXPECT_EQ(pane.Play(huge.c_str(), "", nullptr, nullptr), -1);
    // The KV_ code shows that the engine refused the URL; the next case expects a PLUGIN_ code
    // because there the pane refuses before making the call.
    EXPECT_EQ(GetPluginLastError(), KV_ERR_BAD_ARGUMENT);
    EXPECT_FALSE(pane.HasStream());
    // A live URL too long for its buffer is refused before the engine is asked.
    const std::string address(600, 'a');
    EXPECT_EQ(pane.StartRealPlay(address.c_str(), 554, "", 1), -1);
    EXPECT_EQ(GetPluginLastError(), PLUGIN_ERROR_BAD_ARGUMENT);
    // Four calls: three from the table, since ReversePlay uses its own export, and one with the
    // overlong URL. The start with the 600-character address must not add a fifth.
    EXPECT_EQ(engine("count KV_Play"), 4);
    // The starts still work afterwards.
    EXPECT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 2), 0);
}

// The display buffer and IVS calls only tune the picture, so a refusal of either must not undo a
// stream that the engine has already opened.
TEST_F(StreamPaneTest, UncheckedCallsDoNotFailTheStart) {
    ASSERT_EQ(engine("fail KV_SetDisplayBuf 1099"), 0);
    ASSERT_EQ(engine("fail KV_EnableIVS 1099"), 0);
    EXPECT_EQ(pane.Play(kTrackUrl, "", kTrackStart, nullptr), 0);
    EXPECT_EQ(pane.GetPlayState(), PLAYSTATE_PLAYING);
}

TEST_F(StreamPaneTest, RefusedControlCallsKeepTheState) {
    ASSERT_EQ(pane.Play(kTrackUrl, "", kTrackStart, kTrackStop), 0);
    // Paused is the useful starting point: Resume, Fast, Slow and ChangeRange would move the pane
    // to playing and FrameForward to frame stepping, so a state changed despite the refusal would
    // show.
    ASSERT_EQ(pane.Pause(), 0);
    struct Case {
        const char* exportName;
        std::int32_t (*call)(CPlayWindow&);
        std::int32_t result;
    };
    const Case cases[] = {
        {"KV_Pause", [](CPlayWindow& p) { return p.Pause(); }, -1},
        {"KV_Resume", [](CPlayWindow& p) { return p.Resume(); }, -1},
        {"KV_Fast", [](CPlayWindow& p) { return p.Fast(); }, -1},
        {"KV_Slow", [](CPlayWindow& p) { return p.Slow(); }, -1},
        {"KV_FrameForward", [](CPlayWindow& p) { return p.FrameForward(); }, -1},
        {"KV_ChangeRange", [](CPlayWindow& p) { return p.ChangeRange(kTrackStart, kTrackStop); }, -1},
        {"KV_OpenSound", [](CPlayWindow& p) { return p.OpenSound(); }, -1},
        {"KV_SetVolume", [](CPlayWindow& p) { return p.SetVolume(10); }, -1},
        {"KV_GetOSDTime", [](CPlayWindow& p) { return p.GetOSDTime(); }, 0},
    };
    for (const Case& c : cases) {
        // The failure is set for the one export the row's call needs, so the expected
        // KV_ERR_BAD_HANDLE also proves that the pane passed the call on to that export.
        ASSERT_EQ(engine(std::string("fail ") + c.exportName + " 1003"), 0);
        SetPluginLastError(0);
        EXPECT_EQ(c.call(pane), c.result) << c.exportName;
        EXPECT_EQ(GetPluginLastError(), KV_ERR_BAD_HANDLE) << c.exportName;
        EXPECT_EQ(pane.GetPlayState(), PLAYSTATE_PAUSED) << c.exportName;
    }
    // Live streams refuse what only recordings can do.
    pane.Stop();
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    EXPECT_EQ(pane.Fast(), -1);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(pane.GetPlayState(), PLAYSTATE_PLAYING);
    // A stop goes through even when the engine refuses it.
    ASSERT_EQ(engine("fail KV_Stop 1099"), 0);
    EXPECT_EQ(pane.Stop(), 0);
    EXPECT_FALSE(pane.HasStream());
}

TEST_F(StreamPaneTest, OsdTimeBeforeTheFirstPicture) {
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    EXPECT_EQ(pane.GetOSDTime(), 0);
    EXPECT_EQ(GetPluginLastError(), KV_ERR_NO_PICTURE);
    advance(1000);
    const std::int32_t osd = pane.GetOSDTime();
    // 1709632800 is 2024-03-05 10:00:00 UTC. Unlike the recording's check this one leaves no room
    // for a zone shift, just two seconds for the clock moving on.
    EXPECT_GE(osd, 1709632800);
    EXPECT_LE(osd, 1709632802);
}

// Modes 0 and 7 draw nothing here because their conditions are not met: mode 0 needs the zoom on
// and the button held, mode 7 the fisheye view with its boxes shown. The next test sets those up.
TEST_F(StreamPaneTest, DrawCallbackDrawsTheEditorOfThePlayMode) {
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    struct Case {
        std::int32_t mode;
        std::vector<LoggingEditors::Draw> draws;
    };
    const Case cases[] = {
        {0, {}},
        {1, {LoggingEditors::RegionDraw}},
        {3, {LoggingEditors::RegionDraw}},
        {4, {LoggingEditors::OverlayDraw}},
        {5, {LoggingEditors::OverlayDraw}},
        {6, {LoggingEditors::Polygons, LoggingEditors::ColouredLines}},
        {7, {}},
        {8, {LoggingEditors::DirectionLines}},
        {9, {LoggingEditors::Polygons}},
    };
    for (const Case& c : cases) {
        pane.SetPlayMode(c.mode);
        // The draw counts keep growing over the whole test, so each mode is judged by the
        // difference from this snapshot. It is taken after the mode change and before the clock
        // moves, so that frames of the previous mode are not counted.
        int before[LoggingEditors::DrawKinds];
        for (int k = 0; k < LoggingEditors::DrawKinds; ++k) {
            before[k] = editors.drawCount(static_cast<LoggingEditors::Draw>(k));
        }
        advance(200);
        for (int k = 0; k < LoggingEditors::DrawKinds; ++k) {
            const bool expected = std::find(c.draws.begin(), c.draws.end(), k) != c.draws.end();
            const int drawn = editors.drawCount(static_cast<LoggingEditors::Draw>(k)) - before[k];
            // Only whether a drawer ran is compared, as the number of frames in 200 ms is up to
            // the engine. Checking every kind also catches a drawer running in a mode where it
            // does not belong.
            EXPECT_EQ(drawn > 0, expected) << "mode " << c.mode << " drawer " << k;
        }
    }
    // Every drawer gets the pane's client size.
    EXPECT_EQ(editors.lastDrawSize(), std::make_pair(400, 300));
}

TEST_F(StreamPaneTest, DrawCallbackZoomAndFisheyeConditions) {
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    // Mode 0: the zoom rectangle only while the zoom is on and the button is down.
    ASSERT_EQ(pane.EnableZoom(1), 0);
    advance(200);
    // With the zoom on but no button down there must be no rectangle yet; this separates the two
    // conditions before the press adds the second.
    EXPECT_EQ(editors.drawCount(LoggingEditors::ZoomDraw), 0);
    pane.OnLButtonDown(0, {100, 100});
    advance(200);
    EXPECT_GT(editors.drawCount(LoggingEditors::ZoomDraw), 0);
    pane.OnLButtonUp(0, {120, 120});
    // Mode 7: the fisheye boxes over the whole fisheye picture with boxes shown, on a 1 x 1 surface.
    pane.SetPlayMode(7);
    pane.Fisheye().viewType = 3;
    pane.Fisheye().boxesVisible = true;
    // The view fields are filled in first and then published, before the clock moves and the draw
    // callback runs. Keep this order when adding cases.
    pane.PublishFisheyeView();
    advance(200);
    EXPECT_GT(editors.drawCount(LoggingEditors::FishBoxes), 0);
    EXPECT_EQ(editors.lastDrawSize(), std::make_pair(1, 1));
}

// Each mode gets some frames with no drawer attached, so every branch of the callback has to cope
// with a missing one. The frame count at the end proves that the engine did render, so the test
// cannot pass merely because the callback was not reached.
TEST_F(StreamPaneTest, DrawCallbackWithoutEditorsDrawsNothing) {
    pane.AttachEditors({});
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    for (std::int32_t mode = 0; mode <= 9; ++mode) {
        pane.SetPlayMode(mode);
        advance(80);
    }
    EXPECT_GT(engine("frames " + std::to_string(pane.GetPlayHandle())), 0);
    EXPECT_EQ(pane.EnableZoom(0), 0);  // the switch works before the drawer exists
    // The second call is refused as already on, so the pane keeps the switch itself and does not
    // depend on a drawer for it.
    EXPECT_EQ(pane.EnableZoom(0), -1);
    EXPECT_EQ(pane.DisableZoom(), 0);
}

// The box number needs view type 0 with the highlight both active and enabled; the boxes need view
// type 2 and boxesVisible. Type 3 draws nothing here even with all flags set, whereas the main
// stream's callback in mode 7 draws the boxes for that type.
TEST_F(StreamPaneTest, FisheyeDrawCallbackByViewType) {
    struct Case {
        std::int32_t viewType;
        bool highlightActive;
        bool highlightEnabled;
        bool boxesVisible;
        int boxNumbers;
        int boxes;
    };
    const Case cases[] = {
        {0, true, true, false, 1, 0}, {0, true, false, false, 0, 0}, {0, false, true, true, 0, 0},
        {2, false, false, true, 0, 1}, {2, true, true, false, 0, 0}, {1, true, true, true, 0, 0},
        {3, true, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        pane.Fisheye().viewType = c.viewType;
        pane.Fisheye().highlightActive = c.highlightActive;
        pane.Fisheye().highlightEnabled = c.highlightEnabled;
        pane.Fisheye().boxesVisible = c.boxesVisible;
        pane.PublishFisheyeView();
        const int numbers = editors.drawCount(LoggingEditors::BoxNumber);
        const int boxes = editors.drawCount(LoggingEditors::FishBoxes);
        // The callback is static and gets its pane through the first argument, so it can be called
        // directly, without a stream or the clock.
        CPlayWindow::FecDrawCallback(&pane, 0, 0, nullptr, 320, 240);
        EXPECT_EQ(editors.drawCount(LoggingEditors::BoxNumber) - numbers, c.boxNumbers) << c.viewType;
        EXPECT_EQ(editors.drawCount(LoggingEditors::FishBoxes) - boxes, c.boxes) << c.viewType;
    }
    // The size comes from the callback's arguments and not from the pane's client area of 400 x
    // 300. It was recorded by the fourth row, the last one that draws.
    EXPECT_EQ(editors.lastDrawSize(), std::make_pair(320, 240));
    CPlayWindow::FecDrawCallback(nullptr, 0, 0, nullptr, 1, 1);  // no pane: nothing
}

// Keeps the last zoom notification and the number of calls. The -1 defaults differ from the
// expected pane 3 and kind 0, so a field that was not filled in cannot pass for a real value.
struct ZoomHeard {
    std::int32_t pane = -1;
    std::int32_t kind = -1;
    std::string text;
    int calls = 0;
};

// The user pointer must be the ZoomHeard given to SetZoomNotify. The text is copied, so the checks
// do not depend on the caller's buffer after the call, and a null text is stored as empty.
void HearZoom(std::int32_t paneIndex, std::int32_t kind, const char* text, void* user) {
    auto* heard = static_cast<ZoomHeard*>(user);
    heard->pane = paneIndex;
    heard->kind = kind;
    heard->text = text ? text : "";
    ++heard->calls;
}

TEST_F(StreamPaneTest, ZoomSwitchAndResults) {
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    ZoomHeard heard;
    pane.SetZoomNotify(&HearZoom, &heard);
    ASSERT_EQ(pane.EnableZoom(0), 0);
    EXPECT_TRUE(pane.IsZoomEnabled());
    EXPECT_EQ(editors.zoomMode, 0);
    EXPECT_EQ(editors.zoomHandle, pane.GetPlayHandle());  // mode 0 shows the rectangle in the stream
    EXPECT_EQ(pane.EnableZoom(0), -1);                      // already on
    ASSERT_NE(editors.zoomCallback, nullptr);
    const ZoomResultRecord ignored{0, "<Set3DZoom/>"};
    // The test plays the zoom drawer's part by calling the callback the pane handed over, with the
    // user pointer that came with it. A record whose first field is 0 must not reach the page,
    // even though it carries text.
    editors.zoomCallback(&ignored, editors.zoomUser);
    EXPECT_EQ(heard.calls, 0);
    const ZoomResultRecord result{1, "<Set3DZoom/>"};
    editors.zoomCallback(&result, editors.zoomUser);
    EXPECT_EQ(heard.calls, 1);
    // The record was given just the 1 and the text, so the pane number and the kind have to be
    // added by the pane.
    EXPECT_EQ(heard.pane, 3);
    EXPECT_EQ(heard.kind, 0);
    EXPECT_EQ(heard.text, "<Set3DZoom/>");
    EXPECT_EQ(pane.DisableZoom(), 0);
    EXPECT_FALSE(pane.IsZoomEnabled());
    // Another mode does not hand the play handle over.
    ASSERT_EQ(pane.EnableZoom(2), 0);
    // Mode 0 had set this to the play handle earlier in the test, so -1 also shows that the old
    // handle does not linger after the zoom is switched off and on again.
    EXPECT_EQ(editors.zoomHandle, -1);
}

}  // namespace
