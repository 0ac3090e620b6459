// What the benchmarks rely on in the device simulator's live streams: the count of pictures it sent
// on a mount, and the camera-like picture coded as cameras code it (High profile, CABAC); and the
// archive cache the test programs share.
#include "engine_fixture.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

// Pictures the simulator has sent on /PSIA/streaming/channels/101; -1 when it does not say.
long long framesSent() {
    const std::string body = device().control("frames", false);
    const std::size_t at = body.find("\"101\":");
    return at == std::string::npos ? -1 : std::atoll(body.c_str() + at + 6);
}

TEST(DeviceSimStream, CountsThePicturesItSendsOnALiveMount) {
    ensureEngine();
    ASSERT_GT(device().rtspPort, 0);
    EXPECT_EQ(device().control("frames", false).find("\"9901\""), std::string::npos)
        << "only the live mounts with a stamp are counted";
    VideoWindow window(320, 240);
    int handle = KV_Play(device().rtsp("/PSIA/streaming/channels/101").c_str(), simAuth, 0, window.handle(), "", "", 0);
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(waitUntil([&] { return framesDisplayed(handle) > 0; }, 30s));
    const long long sentBefore = framesSent();
    const int shownBefore = framesDisplayed(handle);
    ASSERT_GE(sentBefore, 1);
    ASSERT_TRUE(waitUntil([&] { return framesSent() >= sentBefore + 25; }, 30s));
    const int shown = framesDisplayed(handle) - shownBefore;
    const long long sent = framesSent() - sentBefore;
    KV_Stop(handle);
    // Every picture shown was sent: the count is of this stream's pictures, not fewer. (The frames
    // in flight between the two readings allow a few more.)
    EXPECT_LE(shown, sent + 5);
    EXPECT_GT(shown, 0);
}

// A second simulator with the given pattern, at 320x240 with one channel; stopped with the object.
struct PatternSim {
    pid_t pid = -1;
    int rtspPort = 0;

    explicit PatternSim(const char* pattern) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execl(DEVICE_SIM_PATH, DEVICE_SIM_PATH, "--channels", "1", "--record-seconds", "1", "--pattern", pattern,
                  "--bitrate-kbps", "500", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        char line[256];
        while (out && std::fgets(line, sizeof line, out)) {
            std::sscanf(line, "RTSP_PORT=%d", &rtspPort);
            if (std::strncmp(line, "READY", 5) == 0) break;
        }
        if (out) std::fclose(out);
    }
    ~PatternSim() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
    }
};

// A simulator with the given arguments (one channel, 2 s archive); true once it said READY. Stopped
// before returning: the archives are written before READY.
bool startAndStop(std::vector<std::string> args) {
    args.insert(args.begin(), {DEVICE_SIM_PATH, "--channels", "1", "--record-seconds", "2"});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(DEVICE_SIM_PATH, argv.data());
        _exit(127);
    }
    close(fds[1]);
    bool ready = false;
    FILE* out = fdopen(fds[0], "r");
    char line[256];
    while (out && !ready && std::fgets(line, sizeof line, out)) ready = std::strncmp(line, "READY", 5) == 0;
    if (out) std::fclose(out);
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
    return ready;
}

std::vector<std::string> cachedArchives(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(DeviceSimArchiveCache, AnArchiveIsEncodedOnceAndTakenFromTheCacheByTheNextStart) {
    gst_init(nullptr, nullptr);
    TempDir dir;
    const std::string cache = dir.path("cache");
    std::filesystem::create_directories(dir.path("first"));
    ASSERT_TRUE(startAndStop({"--work-dir", dir.path("first"), "--archive-cache", cache}));
    std::vector<std::string> cached = cachedArchives(cache);
    ASSERT_EQ(cached.size(), 2u) << "one H.264 and one H.265 archive, no partial files left";
    const std::string h264 = readFile(dir.path("first/archive-h264.mp4"));
    const std::string h265 = readFile(dir.path("first/archive-h265.mp4"));
    ASSERT_FALSE(h264.empty());
    EXPECT_TRUE(readFile(cached[0]) == h264 || readFile(cached[1]) == h264);
    EXPECT_TRUE(readFile(cached[0]) == h265 || readFile(cached[1]) == h265);

    // The next start copies what the cache holds instead of encoding: marked files show it.
    for (const std::string& file : cached) writeFile(file, readFile(file) + "marked");
    std::filesystem::create_directories(dir.path("second"));
    ASSERT_TRUE(startAndStop({"--work-dir", dir.path("second"), "--archive-cache", cache}));
    EXPECT_EQ(readFile(dir.path("second/archive-h264.mp4")), h264 + "marked");
    EXPECT_EQ(readFile(dir.path("second/archive-h265.mp4")), h265 + "marked");
    EXPECT_EQ(cachedArchives(cache), cached);

    // Another picture size is another recording: encoded, and cached beside the first two; the
    // cached files of the first size are left as they were.
    std::filesystem::create_directories(dir.path("third"));
    ASSERT_TRUE(startAndStop({"--work-dir", dir.path("third"), "--archive-cache", cache, "--width", "160",
                              "--height", "120"}));
    EXPECT_EQ(cachedArchives(cache).size(), 4u);
    EXPECT_NE(readFile(dir.path("third/archive-h264.mp4")), h264 + "marked");
    EXPECT_EQ(countFrames(dir.path("third/archive-h264.mp4")), 50) << "2 s at 25 fps";
}

// The H.264 profile of the first picture of channel 1 as the parser reads it from the stream.
std::string streamProfile(int rtspPort) {
    const std::string launch = "rtspsrc location=rtsp://127.0.0.1:" + std::to_string(rtspPort) +
                               "/PSIA/streaming/channels/101 protocols=tcp ! application/x-rtp,media=video ! "
                               "rtph264depay ! h264parse ! appsink name=sink sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(launch.c_str(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        return "no pipeline";
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::string profile = "no picture";
    if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 30 * GST_SECOND)) {
        const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        const char* value = gst_structure_get_string(caps, "profile");
        profile = value ? value : "none";
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return profile;
}

TEST(DeviceSimStream, TheCameraLikePictureIsHighProfileAndThePlainOneBaseline) {
    gst_init(nullptr, nullptr);
    struct Case {
        const char* pattern;
        const char* profile;
    } cases[] = {
        {"busy", "high"},  // High has CABAC, as cameras send
        {"plain", "constrained-baseline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        PatternSim sim(c.pattern);
        ASSERT_GT(sim.rtspPort, 0) << "device-sim did not start";
        EXPECT_EQ(streamProfile(sim.rtspPort), c.profile);
    }
}

}  // namespace
