// Where the engine's threads meet, against the device simulator: the API thread (here the test's
// own threads), each stream's supervisor, GStreamer's streaming threads and the callbacks (draw,
// display, message). Built into the thread-test executable, which the ThreadSanitizer build runs;
// the assertions hold in every build: no callback or message after KV_Stop or KV_FiniLib returned
// (also when a stream stops itself from its draw callback), controls that land while frames flow
// keep their effect, recordings that switch and stop while frames are written hold every frame.
#include "engine_fixture.h"

#include "platform/draw.h"

#include <gst/gst.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

// Set before any thread starts. Connections on loopback need no proxy: GIO's built-in resolver
// keeps its proxy module (libproxy, loaded and unloaded again) out of this program.
const bool noProxyLookup = setenv("GIO_USE_PROXY_RESOLVER", "dummy", 1) == 0;
#if defined(__SANITIZE_THREAD__)
// The device simulator is started as a child of this program and inherits its environment. In the
// ThreadSanitizer build it is instrumented too, but its encoders and text rendering (x264, x265,
// pango) are not, and what it would report is not about the engine: it reports nothing.
const bool quietSimulator = [] {
    const char* options = std::getenv("TSAN_OPTIONS");
    std::string quiet = std::string(options ? options : "") + " report_bugs=0";
    return setenv("TSAN_OPTIONS", quiet.c_str(), 1) == 0;
}();
#endif

// What the callbacks of one stream saw. A callback that starts after the stream's stop returned
// counts as late.
struct Watch {
    std::atomic<bool> stopped{false};
    std::atomic<int> draws{0};
    std::atomic<int> frames{0};
    std::atomic<int> late{0};
    std::atomic<int> badFrames{0};
    std::atomic<std::uint32_t> checksum{0};
};

void drawMark(int32_t, KV_HDC dc, void* user) {
    auto* watch = static_cast<Watch*>(user);
    if (watch->stopped.load()) ++watch->late;
    if (dc) plat::setPixel(static_cast<plat::HDC>(dc), 0, 0, 0x0000FF);
    ++watch->draws;
}

// Reads every pixel the engine hands over, as a display callback that inspects frames would.
void readFrame(int32_t, const KV_Frame* frame, void* user) {
    auto* watch = static_cast<Watch*>(user);
    if (watch->stopped.load()) ++watch->late;
    if (!frame || !frame->pixels || frame->width <= 0 || frame->height <= 0) {
        ++watch->badFrames;
        return;
    }
    std::uint32_t sum = 0;
    for (int i = 0; i < frame->width * frame->height; ++i) sum += frame->pixels[i];
    watch->checksum = sum;
    ++watch->frames;
}

int recordedFrames(int handle) { return KV_Command(("frames-recorded " + std::to_string(handle)).c_str()); }

// Frames in an MP4 file, -1 when it does not demux. Unlike countFrames() of the fixture, the count
// is an atomic with static storage: the demuxer's thread and this one share nothing else, and
// ThreadSanitizer cannot see the bus hand-over between them.
std::atomic<int> demuxedFrames{0};
int framesInFile(const std::string& path) {
    std::string description = "filesrc location=\"" + path + "\" ! qtdemux name=d d.video_0 ! fakesink name=out";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline) return -1;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer) {
            demuxedFrames.fetch_add(1);
            return GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
    int before = demuxedFrames.load();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool whole = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return whole ? demuxedFrames.load() - before : -1;
}

bool anyMessageSince(int handle, std::size_t mark) {
    for (int kind = KV_MSG_STREAM_LOST; kind <= KV_MSG_STREAM_FAILED; ++kind)
        if (hasMessage(handle, kind, mark)) return true;
    return false;
}

// A stream that stops itself from its draw callback on its third frame: the display callback of
// that same frame, and every callback after, count as late.
struct SelfStop {
    std::atomic<int> handle{-1};
    std::atomic<int> frames{0};
    std::atomic<int> stopResult{1};
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};
};

void stopFromDraw(int32_t, KV_HDC, void* user) {
    auto* self = static_cast<SelfStop*>(user);
    if (self->stopped.load()) {
        ++self->late;
        return;
    }
    if (++self->frames == 3) {
        self->stopResult = KV_Stop(self->handle.load());
        self->stopped = true;
    }
}

void countAfterSelfStop(int32_t, const KV_Frame*, void* user) {
    auto* self = static_cast<SelfStop*>(user);
    if (self->stopped.load()) ++self->late;
}

class EngineThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ensureEngine();
        ASSERT_GT(device().rtspPort, 0);
    }
    static std::string live(int stream) { return device().rtsp("/PSIA/streaming/channels/" + std::to_string(stream)); }
    // A live stream into window with both frame callbacks reporting to watch.
    static int play(int stream, const VideoWindow& window, Watch& watch) {
        int handle = KV_Play(live(stream).c_str(), simAuth, 0, window.handle(), "", "", 0);
        if (handle >= 0) {
            EXPECT_EQ(KV_RigisterDrawFun(handle, drawMark, &watch), 0);
            EXPECT_EQ(KV_SetDisplayCallBack(handle, readFrame, &watch), 0);
        }
        return handle;
    }
};

TEST_F(EngineThreads, StreamsStartAndStopWhileCallbacksReadFramesAndQueriesRun) {
    constexpr int streams[] = {102, 202, 302};  // H.264 and H.265, half size
    std::vector<std::unique_ptr<VideoWindow>> windows;
    for (std::size_t i = 0; i < std::size(streams); ++i) windows.push_back(std::make_unique<VideoWindow>(96, 72));
    std::vector<int> current(std::size(streams), -1);
    std::mutex currentMutex;
    // A second API thread asks about whatever streams exist while the first starts and stops them.
    std::jthread queries([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            std::vector<int> handles;
            {
                std::lock_guard lock(currentMutex);
                handles = current;
            }
            for (int handle : handles) {
                if (handle < 0) continue;
                int32_t width = 0, height = 0, osd[6] = {};
                if (KV_GetPictureSize(handle, &width, &height) == 0) {
                    EXPECT_GT(width, 0);
                }
                KV_GetPlayedTime(handle);
                KV_GetOSDTime(handle, osd);
                KV_RefreshPlay(handle);
                framesDisplayed(handle);
            }
            std::this_thread::yield();
        }
    });
    struct Stopped {
        int handle;
        std::size_t mark;
        std::unique_ptr<Watch> watch;
    };
    std::vector<Stopped> stopped;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A second of a recording: its end is reported while the live streams stop.
        std::size_t roundMark = messageMark();
        VideoWindow replayWindow(96, 72);
        int replay = KV_Play(device().rtsp("/PSIA/streaming/tracks/101").c_str(), simAuth, 0, replayWindow.handle(),
                             "2024-01-01T00:00:03Z", "2024-01-01T00:00:04Z", 0);
        ASSERT_GE(replay, 0) << KV_GetLastError();
        std::vector<std::unique_ptr<Watch>> watches;
        for (std::size_t i = 0; i < std::size(streams); ++i) {
            watches.push_back(std::make_unique<Watch>());
            int handle = play(streams[i], *windows[i], *watches.back());
            ASSERT_GE(handle, 0) << KV_GetLastError();
            std::lock_guard lock(currentMutex);
            current[i] = handle;
        }
        // The first stream of every round is stopped while it still connects.
        for (std::size_t i = 0; i < std::size(streams); ++i) {
            if (i > 0) {
                Watch& watch = *watches[i];
                ASSERT_TRUE(waitUntil([&] { return watch.frames >= 3; }, 20s)) << "stream " << streams[i];
            }
            int handle;
            {
                std::lock_guard lock(currentMutex);
                handle = current[i];
            }
            ASSERT_EQ(KV_Stop(handle), 0);
            watches[i]->stopped = true;
            stopped.push_back({handle, messageMark(), std::move(watches[i])});
        }
        EXPECT_TRUE(waitForMessage(replay, KV_MSG_PLAYBACK_END, 20s, roundMark));
        ASSERT_EQ(KV_Stop(replay), 0);
        stopped.push_back({replay, messageMark(), std::make_unique<Watch>()});
    }
    queries.request_stop();
    queries.join();
    // The last stream stopped has had the time the others took to come up to call late.
    Watch later;
    VideoWindow window(96, 72);
    int handle = play(102, window, later);
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(waitUntil([&] { return later.frames >= 5; }, 20s));
    EXPECT_EQ(KV_Stop(handle), 0);
    for (const Stopped& s : stopped) {
        SCOPED_TRACE(s.handle);
        EXPECT_EQ(s.watch->late, 0);
        EXPECT_EQ(s.watch->badFrames, 0);
        EXPECT_FALSE(anyMessageSince(s.handle, s.mark));
        EXPECT_EQ(KV_GetPlayedTime(s.handle), 0);
        EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_HANDLE);
    }
}

TEST_F(EngineThreads, AStreamStopsItselfFromItsDrawCallback) {
    VideoWindow window(96, 72);
    SelfStop self;
    std::size_t mark = messageMark();
    int handle = KV_Play(live(102).c_str(), simAuth, 0, window.handle(), "", "", 0);
    ASSERT_GE(handle, 0);
    self.handle = handle;
    ASSERT_EQ(KV_SetDisplayCallBack(handle, countAfterSelfStop, &self), 0);
    ASSERT_EQ(KV_RigisterDrawFun(handle, stopFromDraw, &self), 0);
    ASSERT_TRUE(waitUntil([&] { return self.stopped.load(); }, 20s));
    EXPECT_EQ(self.stopResult, 0);
    EXPECT_EQ(KV_Stop(handle), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_HANDLE);
    // Another stream in the same window: frames that the stopped one might still have shown
    // would have come meanwhile.
    Watch next;
    int other = play(102, window, next);
    ASSERT_GE(other, 0);
    EXPECT_TRUE(waitUntil([&] { return next.frames >= 5; }, 20s));
    EXPECT_EQ(KV_Stop(other), 0);
    EXPECT_EQ(self.late, 0);
    EXPECT_EQ(self.frames, 3);
    EXPECT_FALSE(anyMessageSince(handle, mark));
}

TEST_F(EngineThreads, DisplayRegionSoundAndVolumeChangeWhileFramesFlow) {
    VideoWindow first(120, 90), second(120, 90);
    Watch firstWatch, secondWatch;
    int a = play(102, first, firstWatch);
    int b = play(202, second, secondWatch);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(waitUntil([&] { return firstWatch.frames >= 3 && secondWatch.frames >= 3; }, 20s));
    const int shownBefore[] = {firstWatch.frames.load(), secondWatch.frames.load()};
    std::atomic<int> lastVolume{-1};
    std::jthread controls([&](std::stop_token stop) {
        const int32_t regions[][4] = {{0, 0, 80, 60}, {40, 30, 160, 120}, {10, 10, 20, 20}};
        for (int i = 0; !stop.stop_requested(); ++i) {
            int handle = i % 2 ? a : b;
            const int32_t* region = i % 4 == 3 ? nullptr : regions[i % 3];
            EXPECT_EQ(KV_SetDisplayRegion(handle, 0, region, nullptr, 1), 0);
            if (i % 3 == 0) {
                EXPECT_EQ(KV_OpenSound(handle), 0);
            }
            if (i % 7 == 0) {
                EXPECT_EQ(KV_CloseSound(), 0);
            }
            int volume = (i * 7919) % 65536;
            EXPECT_EQ(KV_SetVolume(a, volume), 0);
            lastVolume = volume;
            std::this_thread::sleep_for(5ms);  // pacing, not timing: changes spread over many frames
        }
        EXPECT_EQ(KV_SetDisplayRegion(a, 0, nullptr, nullptr, 1), 0);
        EXPECT_EQ(KV_SetDisplayRegion(b, 0, nullptr, nullptr, 1), 0);
    });
    // Meanwhile this thread reads what the streams show and redraws the last frame.
    bool flowed = waitUntil(
        [&] {
            int32_t width = 0, height = 0;
            EXPECT_EQ(KV_GetPictureSize(a, &width, &height), 0);
            EXPECT_EQ(KV_RefreshPlay(b), 0);
            first.pixel(1, 1);
            return firstWatch.frames >= shownBefore[0] + 25 && secondWatch.frames >= shownBefore[1] + 25;
        },
        30s);
    controls.request_stop();
    controls.join();
    EXPECT_TRUE(flowed) << "frames stopped flowing while controls changed";
    EXPECT_EQ(KV_GetVolume(a), lastVolume.load());
    EXPECT_EQ(KV_GetVolume(b), 32767);
    EXPECT_EQ(KV_CloseSound(), 0);
    EXPECT_EQ(firstWatch.badFrames + secondWatch.badFrames, 0);
    EXPECT_EQ(KV_Stop(a), 0);
    EXPECT_EQ(KV_Stop(b), 0);
}

TEST_F(EngineThreads, ARecordingStartsSwitchesAndStopsWhileFramesFlow) {
    TempDir dir;
    VideoWindow window(96, 72);
    Watch watch;
    int handle = play(101, window, watch);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(waitUntil([&] { return watch.frames >= 3; }, 20s));
    std::atomic<int> polls{0};
    // The pane polls the size and the count while the stream's thread writes.
    std::jthread poller([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            KV_GetRecordFileSize(handle);
            recordedFrames(handle);
            ++polls;
            std::this_thread::yield();
        }
    });
    std::string first = dir.path("part1.mp4"), second = dir.path("part2.mp4");
    ASSERT_EQ(KV_StartSave(handle, first.c_str(), 0), 0);
    ASSERT_TRUE(waitUntil([&] { return recordedFrames(handle) >= 30; }, 20s));
    ASSERT_EQ(KV_SwitchFile(handle, second.c_str()), 0);
    int atSwitch = recordedFrames(handle);
    ASSERT_TRUE(waitUntil([&] { return recordedFrames(handle) >= atSwitch + 40; }, 20s));
    EXPECT_EQ(KV_StopSave(handle), 0);
    int total = recordedFrames(handle);
    poller.request_stop();
    poller.join();
    EXPECT_GT(polls, 0);
    int firstFrames = framesInFile(first), secondFrames = framesInFile(second);
    EXPECT_GT(firstFrames, 0);
    EXPECT_GT(secondFrames, 0);
    EXPECT_EQ(firstFrames + secondFrames, total);
    EXPECT_EQ(KV_Stop(handle), 0);
}

TEST_F(EngineThreads, FiniLibTakesDownStreamsThatAreStillRunning) {
    TempDir dir;
    VideoWindow liveWindow(96, 72), otherWindow(96, 72), replayWindow(96, 72);
    Watch liveWatch, otherWatch, replayWatch;
    int recorded = play(101, liveWindow, liveWatch);
    int other = play(202, otherWindow, otherWatch);
    int replay = KV_ReversePlay(device().rtsp("/PSIA/streaming/tracks/102").c_str(), simAuth, 0,
                                replayWindow.handle(), "2024-01-01T00:00:02Z", "2024-01-01T00:00:12Z");
    ASSERT_GE(recorded, 0);
    ASSERT_GE(other, 0);
    ASSERT_GE(replay, 0) << KV_GetLastError();
    ASSERT_EQ(KV_SetDisplayCallBack(replay, readFrame, &replayWatch), 0);
    std::string file = dir.path("running.mp4");
    ASSERT_TRUE(waitUntil([&] { return liveWatch.frames >= 3; }, 20s));
    ASSERT_EQ(KV_StartSave(recorded, file.c_str(), 0), 0);
    ASSERT_TRUE(waitUntil(
        [&] { return recordedFrames(recorded) >= 10 && otherWatch.frames >= 3 && replayWatch.frames >= 3; }, 20s));
    ASSERT_EQ(KV_Fast(replay), 0);  // a seek on its way while everything goes down
    int recordedBefore = recordedFrames(recorded);
    std::jthread asking([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            for (int handle : {recorded, other, replay}) KV_GetPlayedTime(handle);
            std::this_thread::yield();
        }
    });
    std::size_t mark = messageMark();
    EXPECT_EQ(KV_FiniLib(), 0);
    for (Watch* watch : {&liveWatch, &otherWatch, &replayWatch}) watch->stopped = true;
    asking.request_stop();
    asking.join();
    EXPECT_EQ(KV_GetPlayedTime(recorded), 0);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_NOT_INITIALISED);
    // The recording was finished: every frame counted before the end is in the file.
    EXPECT_GE(framesInFile(file), recordedBefore);

    ASSERT_EQ(KV_InitLib(""), 0);
    EXPECT_EQ(KV_Stop(recorded), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_HANDLE);
    Watch later;
    int next = play(102, liveWindow, later);
    ASSERT_GE(next, 0);
    EXPECT_TRUE(waitUntil([&] { return later.frames >= 5; }, 20s));
    EXPECT_EQ(KV_Stop(next), 0);
    for (Watch* watch : {&liveWatch, &otherWatch, &replayWatch}) EXPECT_EQ(watch->late, 0);
    for (int handle : {recorded, other, replay}) EXPECT_FALSE(anyMessageSince(handle, mark));
}

}  // namespace
