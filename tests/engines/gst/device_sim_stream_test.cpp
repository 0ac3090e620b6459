// What the benchmarks rely on in the device simulator's live streams: the count of pictures it sent
// on a mount, the camera-like picture coded as cameras code it (High profile, CABAC), a live mount
// that a client's PLAY does not seek back for everyone, and the archive cache the test programs
// share.
#include "engine_fixture.h"

#include <arpa/inet.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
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

    // errors: a file that takes the simulator's standard error, or none.
    explicit PatternSim(const char* pattern, const char* errors = nullptr) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (errors) {
                if (FILE* file = std::fopen(errors, "w")) dup2(fileno(file), STDERR_FILENO);
            }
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
    ~PatternSim() { stop(); }
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
        pid = -1;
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

// The simulator stopped while a client still receives its live stream: the streaming threads
// still count and stamp pictures while the process ends, so the state they use outlives the
// static objects (under AddressSanitizer, a use after free was reported here).
TEST(DeviceSimStream, EndsCleanlyWhileAClientStillReceives) {
    gst_init(nullptr, nullptr);
    const std::string errors = std::filesystem::temp_directory_path() / ("device-sim-end-" + std::to_string(getpid()));
    PatternSim sim("plain", errors.c_str());
    ASSERT_GT(sim.rtspPort, 0) << "device-sim did not start";
    const std::string launch = "rtspsrc location=rtsp://127.0.0.1:" + std::to_string(sim.rtspPort) +
                               "/PSIA/streaming/channels/101 protocols=tcp ! appsink name=sink sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(launch.c_str(), &error);
    ASSERT_NE(pipeline, nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int i = 0; i < 10; ++i) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 30 * GST_SECOND);
        ASSERT_NE(sample, nullptr) << "no picture from the simulator";
        gst_sample_unref(sample);
    }
    sim.stop();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    const std::string log = readFile(errors);
    std::filesystem::remove(errors);
    EXPECT_EQ(log.find("ERROR: AddressSanitizer"), std::string::npos) << log.substr(0, 2000);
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

// One RTSP request on a connection and the answer's head (status line and headers); the body, and
// whatever follows (interleaved media after a PLAY), is left unread. "" when there is no answer.
std::string rtspRequest(int fd, const std::string& request) {
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) return "";
    std::string head;
    char c;
    while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos && read(fd, &c, 1) == 1) head += c;
    return head;
}

std::string headerValue(const std::string& head, const std::string& name) {
    const std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    const std::size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
}

// A client on its own connection that sets up the video of a live mount and plays it, asking for
// range (none when empty); the RTP time of the video in the answer's RTP-Info, or nothing. The
// connection stays open with the object.
struct RawRtspClient {
    int fd = -1;
    ~RawRtspClient() {
        if (fd >= 0) close(fd);
    }

    std::optional<std::uint32_t> play(int port, const std::string& url, const std::string& range) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return std::nullopt;
        timeval timeout{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
        const std::string describe =
            rtspRequest(fd, "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n");
        if (describe.rfind("RTSP/1.0 200", 0) != 0) return std::nullopt;
        // The SDP is not needed: the video stream's control is "stream=0".
        std::string body(std::size_t(std::atoi(headerValue(describe, "Content-Length").c_str())), '\0');
        if (recv(fd, body.data(), body.size(), MSG_WAITALL) != ssize_t(body.size())) return std::nullopt;
        const std::string setup = rtspRequest(fd, "SETUP " + url + "/stream=0 RTSP/1.0\r\nCSeq: 2\r\n"
                                                  "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
        if (setup.rfind("RTSP/1.0 200", 0) != 0) return std::nullopt;
        const std::string session = headerValue(setup, "Session").substr(0, headerValue(setup, "Session").find(';'));
        const std::string play = rtspRequest(fd, "PLAY " + url + " RTSP/1.0\r\nCSeq: 3\r\nSession: " + session +
                                                     "\r\n" + (range.empty() ? "" : "Range: " + range + "\r\n") +
                                                     "\r\n");
        const std::string info = headerValue(play, "RTP-Info");
        const std::size_t at = info.find("rtptime=");
        if (play.rfind("RTSP/1.0 200", 0) != 0 || at == std::string::npos) return std::nullopt;
        return std::uint32_t(std::strtoul(info.c_str() + at + 8, nullptr, 10));
    }
};

// ffmpeg asks for "Range: npt=0.000-" with every PLAY. On the shared live media that made the server
// seek it back to 0 for every client (their pictures' times jump back), and with many clients
// starting at once the seek stalled the mount for good. A live mount plays from now whatever npt
// range a PLAY names: its RTP clock goes on.
TEST(DeviceSimStream, APlayWithARangeDoesNotSeekTheSharedLiveMedia) {
    gst_init(nullptr, nullptr);
    PatternSim sim("plain");
    ASSERT_GT(sim.rtspPort, 0) << "device-sim did not start";
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(sim.rtspPort) + "/PSIA/streaming/channels/101";
    RawRtspClient first, second;
    const std::optional<std::uint32_t> before = first.play(sim.rtspPort, url, "");
    ASSERT_TRUE(before) << "the first client did not play";
    std::this_thread::sleep_for(3s);
    const std::optional<std::uint32_t> after = second.play(sim.rtspPort, url, "npt=0.000-");
    ASSERT_TRUE(after) << "the second client did not play";
    // 3 s at 90 kHz went by; seeking back to 0 would have taken the clock back instead.
    const auto elapsed = std::int32_t(*after - *before);
    EXPECT_GT(elapsed, 90000 * 2) << "the live media was seeked back";
}

}  // namespace
