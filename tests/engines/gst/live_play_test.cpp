// Live streams from the device simulator into real windows: pictures arrive in the window's
// surface with the draw callback on each frame, both codecs, stop (also while connecting), the
// reconnection after a stall or a dropped connection, and sound switching between streams.
#include "engine_fixture.h"

#include <memory>
#include "play_stream_detail.h"

#include <atomic>
#include <cstdlib>

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

struct DrawCount {
    std::atomic<int> calls{0};
    std::atomic<int> nullContexts{0};
};

void countDraw(int32_t, KV_HDC dc, void* user) {
    auto* count = static_cast<DrawCount*>(user);
    if (!dc) ++count->nullContexts;
    ++count->calls;
}

class LivePlay : public ::testing::Test {
protected:
    void SetUp() override {
        ensureEngine();
        ASSERT_GT(device().rtspPort, 0);
    }
    int play(int streamNumber, KV_HWND window, const char* auth = simAuth, int protocol = 0) {
        return KV_Play(device().rtsp("/PSIA/streaming/channels/" + std::to_string(streamNumber)).c_str(), auth,
                       protocol, window, "", "", 0);
    }
};

TEST_F(LivePlay, PicturesReachTheWindowWithADrawCallbackPerFrameInBothCodecs) {
    struct Case {
        int stream;
        const char* codec;
    } cases[] = {{301, "H.264, colour bars"}, {201, "H.265"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        VideoWindow window(200, 150);
        DrawCount draws;
        int handle = play(c.stream, window.handle());
        ASSERT_GE(handle, 0) << KV_GetLastError();
        ASSERT_EQ(KV_RigisterDrawFun(handle, countDraw, &draws), 0);
        ASSERT_TRUE(waitUntil([&] { return draws.calls >= 10; }, 15s));
        EXPECT_EQ(draws.nullContexts, 0);
        int32_t width = 0, height = 0;
        EXPECT_EQ(KV_GetPictureSize(handle, &width, &height), 0);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 240);
        if (c.stream == 301) {
            // The first bar of the colour bars is light grey; the picture is scaled to the window.
            std::uint32_t p = window.pixel(5, 20);
            EXPECT_GT((p >> 16) & 0xFF, 150u);
            EXPECT_GT((p >> 8) & 0xFF, 150u);
            EXPECT_GT(p & 0xFF, 150u);
        }
        int32_t osd[6] = {};
        EXPECT_EQ(KV_GetOSDTime(handle, osd), 0);
        EXPECT_GE(osd[0], 2024);
        EXPECT_EQ(KV_Stop(handle), 0);
        EXPECT_EQ(KV_Stop(handle), -1);
        EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_HANDLE);
    }
}

struct FrameLog {
    std::atomic<int> frames{0};
    std::atomic<int> badFrames{0};
    std::atomic<std::uint32_t> lastNumber{0};
};

void logFrame(int32_t, const KV_Frame* frame, void* user) {
    auto* log = static_cast<FrameLog*>(user);
    if (!frame || !frame->pixels || frame->width != 200 || frame->height != 150 ||
        frame->frameNumber <= log->lastNumber)
        ++log->badFrames;
    if (frame) log->lastNumber = frame->frameNumber;
    ++log->frames;
}

TEST_F(LivePlay, ADisplayRegionEnlargesPartOfThePictureAndTheDisplayCallbackSeesEachFrame) {
    VideoWindow window(200, 150);
    FrameLog log;
    int handle = play(301, window.handle());
    ASSERT_GE(handle, 0);
    ASSERT_EQ(KV_SetDisplayCallBack(handle, logFrame, &log), 0);
    ASSERT_TRUE(waitUntil([&] { return log.frames >= 5; }, 15s));
    // The colour bars' last bar at the top right is blue.
    const int32_t blueBar[4] = {282, 10, 316, 100};
    ASSERT_EQ(KV_SetDisplayRegion(handle, 0, blueBar, nullptr, 1), 0);
    auto blue = [&] {
        std::uint32_t p = window.pixel(100, 75);
        return (p & 0xFF) > 150 && ((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80;
    };
    EXPECT_TRUE(waitUntil(blue, 10s));
    ASSERT_EQ(KV_SetDisplayRegion(handle, 0, nullptr, nullptr, 1), 0);
    EXPECT_TRUE(waitUntil([&] { return !blue(); }, 10s));
    const int32_t inverted[4] = {100, 100, 50, 50};
    EXPECT_EQ(KV_SetDisplayRegion(handle, 0, inverted, nullptr, 1), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(KV_RefreshPlay(handle), 0);
    EXPECT_EQ(log.badFrames, 0);
    KV_Stop(handle);
}

// The colour bars of stream 301 (320x240): seven bars of full colours over the top two thirds.
struct Bar {
    const char* name;
    std::uint32_t rgb;
};
constexpr Bar colourBars[7] = {{"white", 0xFFFFFF}, {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF}, {"green", 0x00FF00},
                               {"magenta", 0xFF00FF}, {"red", 0xFF0000}, {"blue", 0x0000FF}};

// Whether the window's pixel is opaque and near the colour (compression blurs only the edges).
bool near(const VideoWindow& window, int x, int y, std::uint32_t rgb) {
    std::uint32_t p = window.pixel(x, y);
    if ((p >> 24) != 0xFF) return false;
    for (int shift : {16, 8, 0})
        if (std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 40) return false;
    return true;
}

TEST_F(LivePlay, ThePictureAndADisplayRegionLandInTheWindowInTheirColoursAndPlaces) {
    // A window of another shape than the picture: every bar is scaled, in both directions.
    VideoWindow window(280, 180);
    int handle = play(301, window.handle());
    ASSERT_GE(handle, 0);
    // Row 100 of the picture is inside the bars; bar i covers columns i * 320 / 7 up to (i + 1) * 320 / 7.
    auto barsInPlace = [&](int firstBar, int left, int top, int right, int bottom) {
        for (int bar = firstBar; bar < 7; ++bar) {
            double centre = (bar + 0.5) * 320.0 / 7.0;
            int x = int((centre - left) * 280.0 / (right - left));
            int y = int((100.0 - top) * 180.0 / (bottom - top));
            if (!near(window, x, y, colourBars[bar].rgb)) return false;
        }
        return true;
    };
    EXPECT_TRUE(waitUntil([&] { return barsInPlace(0, 0, 0, 320, 240); }, 15s)) << std::hex << window.pixel(20, 75);
    // The right half of the bars, enlarged: magenta, red and blue fill the window.
    const int32_t region[4] = {160, 40, 320, 160};
    ASSERT_EQ(KV_SetDisplayRegion(handle, 0, region, nullptr, 1), 0);
    EXPECT_TRUE(waitUntil([&] { return barsInPlace(4, 160, 40, 320, 160); }, 10s)) << std::hex << window.pixel(80, 90);
    EXPECT_TRUE(near(window, 279, 179, colourBars[6].rgb));  // the last corner is drawn too
    KV_Stop(handle);
}

// The display delay from the display buffers (six here, frames of 40 ms): it covers a late frame
// at once, up to five frames, and falls by 1 ms a frame once frames come in time.
TEST(DisplayDelay, RisesToALateFrameUpToTheBuffersAndFallsBackSlowly) {
    constexpr std::int64_t ms = 1000000;
    kovel::stream_detail::DisplayDelay delay(6);
    struct Step {
        std::int64_t late;
        std::int64_t delay;
    } steps[] = {{-5 * ms, 0}, {3 * ms, 3 * ms}, {-20 * ms, 2 * ms}, {100 * ms, 100 * ms}, {-10 * ms, 99 * ms},
                 {98 * ms, 98 * ms}, {900 * ms, 200 * ms}, {0, 199 * ms}};
    for (const Step& step : steps) EXPECT_EQ(delay.update(step.late, 40 * ms), step.delay) << step.late / ms;
    for (int i = 0; i < 199; ++i) delay.update(-ms, 40 * ms);
    EXPECT_EQ(delay.update(-ms, 40 * ms), 0);

    kovel::stream_detail::DisplayDelay single(1);  // one buffer: shown as soon as decoded
    EXPECT_EQ(single.update(300 * ms, 40 * ms), 0);
}

// What feeds the display delay: one late frame among the last eight counts as in time (it is shown
// late, the frames behind it are not delayed); a second one raises the delay to the smaller of the
// two; once both are eight frames back, the lateness is that of the frames in time again.
TEST(DisplayDelay, OnlyLatenessThatComesAgainCountsAsJitter) {
    constexpr std::int64_t ms = 1000000;
    kovel::stream_detail::RecurringLateness lateness;
    struct Step {
        std::int64_t late;
        std::int64_t counted;
    } steps[] = {{-5 * ms, -5 * ms}, {-3 * ms, -5 * ms}, {100 * ms, -3 * ms}, {-2 * ms, -2 * ms},
                 {80 * ms, 80 * ms},  {-4 * ms, 80 * ms}};
    for (const Step& step : steps) EXPECT_EQ(lateness.update(step.late), step.counted) << step.late / ms;
    for (int i = 0; i < 4; ++i) lateness.update(-6 * ms);  // the 100 ms frame leaves the last eight
    EXPECT_EQ(lateness.update(-6 * ms), -2 * ms);
    lateness.update(-6 * ms);
    EXPECT_EQ(lateness.update(-6 * ms), -6 * ms);  // and the 80 ms one: in time again
}

TEST_F(LivePlay, NoCallbackAfterStopWhileAnotherStreamGoesOn) {
    VideoWindow first(160, 120), second(160, 120);
    DrawCount firstDraws, secondDraws;
    int a = play(101, first.handle());
    ASSERT_GE(a, 0);
    KV_RigisterDrawFun(a, countDraw, &firstDraws);
    ASSERT_TRUE(waitUntil([&] { return firstDraws.calls >= 3; }, 15s));
    KV_RigisterDrawFun(a, nullptr, nullptr);
    ASSERT_EQ(KV_Stop(a), 0);
    int stoppedAt = firstDraws.calls;
    int b = play(102, second.handle());
    ASSERT_GE(b, 0);
    KV_RigisterDrawFun(b, countDraw, &secondDraws);
    ASSERT_TRUE(waitUntil([&] { return secondDraws.calls >= 10; }, 15s));
    EXPECT_EQ(firstDraws.calls, stoppedAt);
    EXPECT_FALSE(hasMessage(a, KV_MSG_STREAM_LOST));
    KV_Stop(b);
}

TEST_F(LivePlay, StopReturnsWhileStillConnecting) {
    // A black-holed address: the connection attempt would hang for seconds.
    int handle = KV_Play("rtsp://10.255.255.1:554/PSIA/streaming/channels/101", "", 0, nullptr, "", "", 0);
    ASSERT_GE(handle, 0);
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(KV_Stop(handle), 0);
    // Only a bound against hanging, not a timing assertion on the engine's speed.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

TEST_F(LivePlay, ReconnectsAfterAStallAndAfterADroppedConnection) {
    VideoWindow window(160, 120);
    int handle = play(101, window.handle());
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(waitUntil([&] { return framesDisplayed(handle) >= 5; }, 15s));
    for (const char* fault : {"stall?ms=3000", "drop"}) {
        SCOPED_TRACE(fault);
        std::size_t mark = messageMark();
        device().control(fault);
        ASSERT_TRUE(waitForMessage(handle, KV_MSG_STREAM_LOST, 20s, mark));
        ASSERT_TRUE(waitForMessage(handle, KV_MSG_STREAM_RECONNECTED, 30s, mark));
        int frames = framesDisplayed(handle);
        EXPECT_TRUE(waitUntil([&] { return framesDisplayed(handle) > frames + 5; }, 10s));
    }
    EXPECT_FALSE(hasMessage(handle, KV_MSG_STREAM_FAILED));
    KV_Stop(handle);
}

TEST_F(LivePlay, SoundGoesToOneStreamAtATimeOnTheVolumeScale) {
    int a = play(101, nullptr);
    int b = play(102, nullptr);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(KV_SetVolume(a, 65534), 0);
    EXPECT_EQ(KV_GetVolume(a), 65534);
    EXPECT_EQ(KV_GetVolume(b), 32767);
    EXPECT_EQ(KV_SetVolume(a, 70000), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(KV_OpenSound(a), 0);
    EXPECT_EQ(KV_OpenSound(b), 0);
    EXPECT_EQ(KV_CloseSound(), 0);
    EXPECT_EQ(KV_OpenSound(12345678), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_HANDLE);
    KV_Stop(a);
    KV_Stop(b);
}

// A stream whose sound is off decodes no audio; switching sound on starts it, off stops it.
TEST_F(LivePlay, OnlyTheStreamWithSoundDecodesAudio) {
    VideoWindow window(160, 120);
    int a = play(101, window.handle());
    ASSERT_GE(a, 0);
    auto audio = [a] { return KV_Command(("audio-buffers " + std::to_string(a)).c_str()); };
    ASSERT_TRUE(waitUntil([a] { return framesDisplayed(a) >= 25; }, 20s));
    EXPECT_EQ(audio(), 0);
    ASSERT_EQ(KV_OpenSound(a), 0);
    ASSERT_TRUE(waitUntil([&] { return audio() >= 10; }, 10s));
    ASSERT_EQ(KV_CloseSound(), 0);
    // What was already past the valve may still arrive; then nothing more.
    int shown = framesDisplayed(a);
    ASSERT_TRUE(waitUntil([&] { return framesDisplayed(a) >= shown + 10; }, 10s));
    int afterClose = audio();
    shown = framesDisplayed(a);
    ASSERT_TRUE(waitUntil([&] { return framesDisplayed(a) >= shown + 25; }, 10s));
    EXPECT_EQ(audio(), afterClose);
    KV_Stop(a);
}

// Streams opened at the same moment all show pictures without waiting for the connect retry
// (10 s): a video branch added while its pipeline was still on its way to PLAYING used to stay
// in preroll.
TEST_F(LivePlay, StreamsOpenedTogetherAllShowPictures) {
    std::vector<std::unique_ptr<VideoWindow>> windows;
    std::vector<int> handles;
    for (int i = 0; i < 8; ++i) {
        windows.push_back(std::make_unique<VideoWindow>(160, 120));
        handles.push_back(play(101 + (i % 2), windows.back()->handle()));
        ASSERT_GE(handles.back(), 0);
    }
    EXPECT_TRUE(waitUntil(
        [&] {
            for (int h : handles)
                if (framesDisplayed(h) < 1) return false;
            return true;
        },
        8s));
    for (int h : handles) KV_Stop(h);
}

}  // namespace
