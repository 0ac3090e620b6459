// The GStreamer engine against its peers in one run, on loopback with the device simulator, on two
// contents: the simulator's plain test pattern (nearly still, far below a camera's bitrate) and a
// camera-like picture (--pattern busy: detail, noise and motion, coded with CABAC and deblocking) at
// 4 Mbit/s for 1280x720 and 2 Mbit/s for 704x576. For each content:
// (a) decoding and rendering into windows (the engine, CPU of this process) against decoding alone
//     of the same streams: gst-launch-1.0 (rtspsrc ... avdec ... fakesink, the engine's decoder
//     settings) and ffmpeg -threads 1 to the null output, CPU of those processes, per stream;
// (b) camera-to-screen latency: the sender's wall clock at capture, read from the stamp the
//     simulator draws into the picture, against the wall clock at the engine's display callback;
//     the peer is ffmpeg with ffplay's low-delay flags decoding to raw video on a pipe read here
//     (ffplay itself needs a display);
// (c) 16 panes of 1280x720 and 64 panes of 704x576 at 25 fps: frames shown against frames sent;
// (d) recording: the extra CPU of recording every stream, per stream, and per 4 Mbit/s.
// The bitrate of every stream is measured first (its elementary stream through gst-launch-1.0).
// Usage: gst_bench [seconds per measurement, default 6]: prints tables and a summary of ratios;
// asserts nothing. gst_bench --profile [seconds [streams]]: only the engine on camera-like streams
// (16 by default, in 480x270 panes; 1 in a 1280x720 window), for a profiler (perf record -g -- ...);
// --profile-control the same through the control in zelvane-host (perf report --pid of the host).
// gst_bench --latency [seconds]: only the latency measurement (b) on the camera-like content.
// Every engine figure is taken twice: in this process (windows of the pane size) and through the
// control in zelvane-host (its panes, painting and message loop), as a page uses it.
#include "control_host.h"
#include "engine/kovel_api.h"
#include "platform/window_class.h"
#include "platform/window_tree.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A measurement that could not be taken: printed at once instead of a figure, and the run ends
// with a failure (exit status 1) after the rest has been measured.
std::vector<std::string>& failures() {
    static std::vector<std::string> list;
    return list;
}

void failed(const std::string& what) {
    std::printf("FAILED: %s\n", what.c_str());
    std::fflush(stdout);
    failures().push_back(what);
}

// ---- Child processes --------------------------------------------------------------------------

// Starts a program found on PATH; its standard output goes to outFd (or nowhere), its errors
// nowhere. The child ends with this process.
pid_t spawn(const std::vector<std::string>& args, int outFd = -1) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int null = open("/dev/null", O_RDWR);
    dup2(outFd >= 0 ? outFd : null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    dup2(null, STDIN_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void finish(pid_t pid, int signal = SIGTERM) {
    if (pid <= 0) return;
    kill(pid, signal);
    int status;
    for (int i = 0; i < 250; ++i) {  // up to 5 s to close its sessions: the server serves the next ones after
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

bool onPath(const char* program) {
    std::string command = "command -v " + std::string(program) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// CPU seconds a running process has used so far (all its threads).
double processCpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::atof(field.c_str());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

double selfCpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void wait(double seconds) { std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000))); }

// What the simulator sends: its pattern ("plain" or "busy") and, for each picture size, the
// bitrate it is told to keep (0: the encoder's default, which the plain pattern stays far below).
struct Content {
    const char* name;
    const char* pattern;
    int kbps720;
    int kbps576;
};

// The body of GET http://127.0.0.1:port/path; nothing when there is no answer with status 200.
std::optional<std::string> httpGet(int port, const std::string& path) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return std::nullopt;
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, std::size_t(n));
        }
    }
    close(fd);
    const std::size_t body = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.1 200", 0) != 0 || body == std::string::npos) return std::nullopt;
    return answer.substr(body + 4);
}

struct Sim {
    pid_t pid = -1;
    int rtspPort = 0;
    int httpPort = 0;
    std::string dir;

    Sim(int width, int height, const char* videoPattern = "plain", int kbps = 0) {
        char pattern[] = "/tmp/kovel-bench-XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "";
        int fds[2];
        if (dir.empty() || pipe(fds) != 0) return;
        pid = spawn({DEVICE_SIM_PATH, "--width", std::to_string(width), "--height", std::to_string(height),
                     "--channels", "1", "--record-seconds", "2", "--work-dir", dir, "--pattern", videoPattern,
                     "--bitrate-kbps", std::to_string(kbps)},
                    fds[1]);
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        char line[256];
        while (out && std::fgets(line, sizeof line, out)) {
            std::sscanf(line, "RTSP_PORT=%d", &rtspPort);
            std::sscanf(line, "HTTP_PORT=%d", &httpPort);
            if (std::strncmp(line, "READY", 5) == 0) break;
        }
        if (out) std::fclose(out);
    }
    ~Sim() {
        finish(pid);
        if (dir.rfind("/tmp/kovel-bench-", 0) == 0) std::system(("rm -rf '" + dir + "'").c_str());
    }
    bool started() const { return rtspPort > 0 && httpPort > 0; }
    std::string url() const { return "rtsp://127.0.0.1:" + std::to_string(rtspPort) + "/PSIA/streaming/channels/101"; }
    // The pictures the simulator has coded so far on the stream that url() names (every client of
    // the shared stream is sent each of them); nothing when it does not answer.
    std::optional<long long> framesSent() const {
        std::optional<std::string> body = httpGet(httpPort, "/control/frames");
        const std::string key = "\"101\":";
        const std::size_t at = body ? body->find(key) : std::string::npos;
        if (at == std::string::npos) return std::nullopt;
        return std::atoll(body->c_str() + at + key.size());
    }
};

// The stream's video bitrate in Mbit/s: its elementary stream (depayloaded, as the device sent it)
// through gst-launch-1.0 on a pipe, bytes counted over the given time after 2 s.
double streamMbit(const Sim& sim, double seconds) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    pid_t pid = spawn({"gst-launch-1.0", "-q", "rtspsrc", "location=" + sim.url(), "protocols=tcp", "!",
                       "application/x-rtp,media=video", "!", "rtph264depay", "!",
                       "video/x-h264,stream-format=byte-stream", "!", "fdsink", "fd=1"},
                      fds[1]);
    close(fds[1]);
    std::atomic<long long> bytes{0};
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) bytes += n;
    });
    wait(2.0);
    long long before = bytes;
    auto start = std::chrono::steady_clock::now();
    wait(seconds);
    long long after = bytes;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    finish(pid, SIGINT);
    reader.join();
    close(fds[0]);
    wait(1.0);  // the simulator has let the session go
    return double(after - before) * 8 / elapsed / 1e6;
}

// ---- The time in the picture ------------------------------------------------------------------

// Reads the simulator's stamp (see tools/device-sim: 32 cells over the top tenth of the picture,
// markers, 24 bits of wall-clock milliseconds and a 6-bit check); luma(x, y) gives 0..255.
std::optional<std::uint32_t> readStamp(int width, int height, const std::function<int(int, int)>& luma) {
    constexpr int cells = 32;
    if (width < cells * 3 || height < 40) return std::nullopt;
    const int y = height / 20;
    std::uint32_t bits = 0;
    for (int cell = 0; cell < cells; ++cell) {
        int x = (2 * cell + 1) * width / (2 * cells);
        int level = (luma(x - 1, y) + luma(x, y) + luma(x + 1, y)) / 3;
        bits = (bits << 1) | (level > 128 ? 1u : 0u);
    }
    if ((bits >> 30) != 2u) return std::nullopt;  // cell 0 white, cell 1 black
    std::uint32_t value = (bits >> 6) & 0xFFFFFF;
    std::uint32_t check = ((value >> 18) ^ (value >> 12) ^ (value >> 6) ^ value ^ 42u) & 63u;
    if ((bits & 63u) != check) return std::nullopt;
    return value;
}

// Milliseconds from the stamp to now on the wall clock; nothing for a stamp that makes no sense.
std::optional<int> sinceStamp(std::uint32_t stamp) {
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    std::uint32_t elapsed = (std::uint32_t(now) - stamp) & 0xFFFFFF;
    if (elapsed > 10000) return std::nullopt;
    return int(elapsed);
}

struct Latencies {
    std::mutex mutex;
    std::vector<int> values;  // guarded by mutex
    std::atomic<int> unreadable{0};
    std::atomic<bool> collecting{false};

    void add(std::optional<std::uint32_t> stamp) {
        if (!collecting) return;
        std::optional<int> since = stamp ? sinceStamp(*stamp) : std::nullopt;
        if (!since) {
            ++unreadable;
            return;
        }
        std::lock_guard lock(mutex);
        values.push_back(*since);
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return values.size();
    }
    // The value below which the given share of the frames lies; -1 without frames.
    int quantile(double share) {
        std::lock_guard lock(mutex);
        if (values.empty()) return -1;
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, std::size_t(double(values.size()) * share))];
    }
    int median() { return quantile(0.5); }
    int p90() { return quantile(0.9); }
    std::string summary() {
        char text[160];
        std::snprintf(text, sizeof text, "median %3d ms, 90%% %3d ms (%zu frames, %d unreadable)", median(), p90(),
                      count(), unreadable.load());
        return text;
    }
};

void onDisplay(int32_t, const KV_Frame* frame, void* user) {
    auto* latencies = static_cast<Latencies*>(user);
    const std::uint32_t* pixels = frame->pixels;
    const int width = frame->width;
    latencies->add(readStamp(frame->width, frame->height, [&](int x, int y) {
        std::uint32_t p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        return int((((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 150 + (p & 0xFF) * 29) >> 8);
    }));
}

// ---- The engine -------------------------------------------------------------------------------

plat::LRESULT windowProc(plat::HWND w, std::uint32_t m, plat::WPARAM wp, plat::LPARAM lp) {
    return plat::defWindowProc(w, m, wp, lp);
}

// Frames shown are counted in every pane against the pictures the simulator sent in the same time,
// so a pane that shows nothing counts as 0 %, and frames the simulator could not make are not
// counted as lost by the engine. The CPU figure is divided among the streams that showed pictures.
struct EngineRun {
    double coresPerStream = 0;
    double shownShare = 0;      // frames shown in all panes / (frames sent x panes)
    double connectSeconds = 0;  // until every stream had shown a frame
    int streams = 0;
    int showing = 0;            // streams that had shown a frame when the measurement started
    long long sent = 0;         // pictures the simulator sent on the stream during the measurement
    bool measured = false;      // false: no stream showed pictures or the simulator did not answer
    std::string error;          // why it was not measured, when not measured
};

int framesDisplayed(int handle) { return KV_Command(("frames-displayed " + std::to_string(handle)).c_str()); }

// Waits until every stream has shown a frame (up to 45 s), then a second more, so that streams
// still connecting do not count as frames lost; the seconds until they all showed one. (Some
// streams opened beside others on one shared device stream show nothing until the engine's
// connect timeout makes them try again: the figure is printed.)
double waitUntilShowing(const std::vector<int>& handles) {
    auto opened = std::chrono::steady_clock::now();
    auto allShowing = [&] {
        return std::all_of(handles.begin(), handles.end(), [](int h) { return framesDisplayed(h) > 0; });
    };
    while (!allShowing() && std::chrono::steady_clock::now() - opened < std::chrono::seconds(45)) wait(0.05);
    double connect = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    wait(1.0);
    return connect;
}

// N streams into N windows of the pane size for the given time.
EngineRun runEngine(const Sim& sim, int streams, int paneWidth, int paneHeight, double seconds,
                    Latencies* latencies = nullptr) {
    std::vector<plat::HWND> windows;
    std::vector<int> handles;
    for (int i = 0; i < streams; ++i) {
        windows.push_back(plat::createWindow("BenchPane", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, paneWidth,
                                             paneHeight, nullptr));
        handles.push_back(KV_Play(sim.url().c_str(), "", 0, windows.back(), "", "", 0));
        if (latencies) KV_SetDisplayCallBack(handles.back(), onDisplay, latencies);
    }
    double connect = waitUntilShowing(handles);
    std::vector<int> framesBefore;
    for (int h : handles) framesBefore.push_back(std::max(0, framesDisplayed(h)));
    const std::optional<long long> sentBefore = sim.framesSent();
    if (latencies) latencies->collecting = true;
    double before = selfCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    wait(seconds);
    double used = selfCpuSeconds() - before;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::optional<long long> sentAfter = sim.framesSent();
    if (latencies) latencies->collecting = false;
    long long shown = 0;
    int showing = 0;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (framesBefore[i] > 0) ++showing;
        shown += std::max(0, framesDisplayed(handles[i]) - framesBefore[i]);
    }
    for (int h : handles) KV_Stop(h);
    for (plat::HWND w : windows) plat::destroyWindow(w);
    wait(1.0);  // pipelines go down in the background
    EngineRun run;
    run.streams = streams;
    run.showing = showing;
    run.connectSeconds = connect;
    run.coresPerStream = used / elapsed / std::max(1, showing);
    if (sentBefore && sentAfter) run.sent = *sentAfter - *sentBefore;
    run.measured = showing > 0 && run.sent > 0;
    if (run.measured) run.shownShare = double(shown) / double(run.sent * streams);
    return run;
}

// The same grid through the control, as a page shows it: zelvane-host on this engine, a control of
// one pane (1 stream) or of 16 panes of the pane size (layout type 4; 64 streams are four such
// controls), every pane playing the simulator's channel 1. The CPU is the host process's: the
// control, its panes' painting, the host's message loop and the engine.
EngineRun runControl(const Sim& sim, int streams, int paneWidth, int paneHeight, double seconds) {
    EngineRun run;
    run.streams = streams;
    ControlHost host(HOST_PATH, CONTROL_MODULE_DIR);
    const int perControl = streams == 1 ? 1 : 16;
    const int side = streams == 1 ? 1 : 4;
    const std::string info = "<?xml version=\"1.0\" encoding=\"utf-8\"?><ServerInfo><IP>127.0.0.1</IP><RTSPPort>" +
                             std::to_string(sim.rtspPort) +
                             "</RTSPPort><TotalChannelNum>1</TotalChannelNum><AnalogChannelNum>1</AnalogChannelNum>"
                             "<Authorization></Authorization></ServerInfo>";
    std::vector<int> controls;
    for (int first = 0; first < streams; first += perControl) {
        std::optional<int> control = host.createControl(paneWidth * side, paneHeight * side, streams == 1 ? 1 : 4);
        if (!control || !host.call(*control, "SetServerInfo", {info})) {
            run.error = "the control did not start: " + host.lastError();
            return run;
        }
        controls.push_back(*control);
        for (int pane = 0; pane < perControl && first + pane < streams; ++pane) {
            std::optional<ControlHost::Json> result = host.call(*control, "StartRealPlay", {1, pane});
            if (!result || *result != 0) {
                run.error = "StartRealPlay failed: " + (result ? result->dump() : host.lastError());
                return run;
            }
        }
    }
    const auto count = [&](const char* what) { return host.engine(what).value_or(-1); };
    const auto opened = std::chrono::steady_clock::now();
    while (count("streams-showing") < streams && std::chrono::steady_clock::now() - opened < std::chrono::seconds(45))
        wait(0.05);
    run.connectSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    wait(1.0);
    run.showing = count("streams-showing");
    const int shownBefore = count("frames-displayed-all");
    const std::optional<long long> sentBefore = sim.framesSent();
    const double before = processCpuSeconds(host.pid());
    const auto start = std::chrono::steady_clock::now();
    wait(seconds);
    const double used = processCpuSeconds(host.pid()) - before;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::optional<long long> sentAfter = sim.framesSent();
    const int shownAfter = count("frames-displayed-all");
    for (int control : controls) host.call(control, "StopRealPlayAll", ControlHost::Json::array());
    run.coresPerStream = used / elapsed / std::max(1, run.showing);
    if (sentBefore && sentAfter) run.sent = *sentAfter - *sentBefore;
    run.measured = run.showing > 0 && run.sent > 0 && shownBefore >= 0 && shownAfter >= shownBefore;
    if (run.measured) run.shownShare = double(shownAfter - shownBefore) / double(run.sent * streams);
    else run.error = run.showing <= 0 ? "no stream showed a picture" : "the frame counts did not read";
    return run;
}

struct RecordingRun {
    double extraCoresPerStream = 0;
    double mbitPerStream = 0;
};

// The same streams, in turns not recording and all recording (three turns each, so that drifts
// in the decoding cost fall on both sides); the recording's extra CPU per stream.
RecordingRun runRecording(const Sim& sim, int streams, int paneWidth, int paneHeight, double seconds) {
    std::vector<plat::HWND> windows;
    std::vector<int> handles;
    for (int i = 0; i < streams; ++i) {
        windows.push_back(plat::createWindow("BenchPane", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, paneWidth,
                                             paneHeight, nullptr));
        handles.push_back(KV_Play(sim.url().c_str(), "", 0, windows.back(), "", "", 0));
    }
    waitUntilShowing(handles);
    double plainCpu = 0, plainTime = 0, recordCpu = 0, recordTime = 0, bytes = 0;
    auto measure = [](double length, double& cpu, double& time) {
        double before = selfCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        wait(length);
        cpu += selfCpuSeconds() - before;
        time += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (int turn = 0; turn < 3; ++turn) {
        measure(seconds / 3, plainCpu, plainTime);
        for (std::size_t i = 0; i < handles.size(); ++i)
            KV_StartSave(handles[i], (sim.dir + "/bench-" + std::to_string(i) + ".mp4").c_str(), 2);
        wait(1.0);  // each file has started on a key frame
        std::vector<double> sizes;
        for (int h : handles) sizes.push_back(double(KV_GetRecordFileSize(h)));
        measure(seconds / 3, recordCpu, recordTime);
        // Bytes reach the file a fragment (a second) at a time: the rate is taken over whole turns.
        for (std::size_t i = 0; i < handles.size(); ++i) bytes += double(KV_GetRecordFileSize(handles[i])) - sizes[i];
        for (int h : handles) KV_StopSave(h);
    }
    for (int h : handles) KV_Stop(h);
    for (plat::HWND w : windows) plat::destroyWindow(w);
    wait(1.0);
    return {(recordCpu / recordTime - plainCpu / plainTime) / streams, bytes * 8 / recordTime / streams / 1e6};
}

// ---- The peers --------------------------------------------------------------------------------

// True while the child runs; a child that has ended is reaped here.
bool running(pid_t pid) {
    int status;
    return waitpid(pid, &status, WNOHANG) == 0;
}

// The least CPU a decoder that decodes at all uses for a stream: a peer below it did not decode.
constexpr double leastDecodingCores = 0.002;

// The engine's decoder settings for live streams (see PlayStream::linkVideo), into fakesinks that
// keep time: one gst-launch-1.0 process for all streams. Each sink is wrapped in fpsdisplaysink,
// whose counts of frames rendered gst-launch-1.0 -v prints twice a second, so that a stream that
// decodes nothing, or only part of what was sent, fails the peer instead of lowering its CPU
// figure. The measurement starts a second after every stream has rendered a frame (up to 45 s).
// Nothing when the peer failed.
std::optional<double> gstDecodeCores(const Sim& sim, int streams, double seconds) {
    std::string description;
    for (int i = 0; i < streams; ++i)
        description += " rtspsrc location=" + sim.url() +
                       " protocols=tcp latency=40 ! rtph264depay ! h264parse ! avdec_h264 max-threads=2 "
                       "thread-type=slice ! fpsdisplaysink name=peer" + std::to_string(i) +
                       " video-sink=fakesink text-overlay=false sync=true fps-update-interval=500";
    std::vector<std::string> args{"gst-launch-1.0", "-v"};
    std::istringstream words(description);
    for (std::string word; words >> word;) args.push_back(word);
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    pid_t pid = spawn(args, fds[1]);
    close(fds[1]);
    // Each stream's counts as they come, with the time they came: a count at a moment between two
    // of them is interpolated, so that the half-second steps do not bias the measurement.
    struct Count {
        double at;  // seconds since the peer started
        long long rendered;
    };
    std::mutex countsMutex;
    std::vector<std::vector<Count>> counts(static_cast<std::size_t>(streams));  // guarded by countsMutex
    const auto started = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    std::thread reader([&] {
        FILE* out = fdopen(fds[0], "r");
        char* line = nullptr;
        std::size_t size = 0;
        while (out && getline(&line, &size, out) > 0) {
            const char* sink = std::strstr(line, ":peer");
            const char* count = sink ? std::strstr(sink, "last-message = rendered: ") : nullptr;
            if (!count) continue;
            const int index = std::atoi(sink + 5);
            if (index < 0 || index >= streams) continue;
            std::lock_guard lock(countsMutex);
            counts[std::size_t(index)].push_back({since(), std::atoll(count + 25)});
        }
        std::free(line);
        if (out) std::fclose(out);
    });
    auto everyStreamRendered = [&] {
        std::lock_guard lock(countsMutex);
        return std::all_of(counts.begin(), counts.end(),
                           [](const std::vector<Count>& c) { return !c.empty() && c.back().rendered > 0; });
    };
    // Frames the stream had rendered at the moment (interpolated); -1 without a count after it.
    auto renderedAt = [&](int stream, double at) -> double {
        std::lock_guard lock(countsMutex);
        const std::vector<Count>& c = counts[std::size_t(stream)];
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (c[i].at < at) continue;
            if (i == 0) return double(c[0].rendered);
            const double share = (at - c[i - 1].at) / std::max(1e-9, c[i].at - c[i - 1].at);
            return double(c[i - 1].rendered) + share * double(c[i].rendered - c[i - 1].rendered);
        }
        return -1;
    };
    const auto opened = std::chrono::steady_clock::now();
    while (!everyStreamRendered() && running(pid) && std::chrono::steady_clock::now() - opened < std::chrono::seconds(45))
        wait(0.05);
    wait(1.0);
    const double startAt = since();
    const std::optional<long long> sentBefore = sim.framesSent();
    double before = processCpuSeconds(pid);
    wait(seconds);
    double used = processCpuSeconds(pid) - before;
    const std::optional<long long> sentAfter = sim.framesSent();
    const double endAt = since();
    // The counts after the end come with gst-launch-1.0's main loop, which lags on a loaded machine:
    // up to 5 s for every stream's.
    auto countsAfter = [&](double at) {
        std::lock_guard lock(countsMutex);
        return std::all_of(counts.begin(), counts.end(),
                           [at](const std::vector<Count>& c) { return !c.empty() && c.back().at >= at; });
    };
    for (int i = 0; i < 100 && !countsAfter(endAt) && running(pid); ++i) wait(0.05);
    double least = -1, total = 0;
    int decoding = 0;
    for (int i = 0; i < streams; ++i) {
        const double first = renderedAt(i, startAt), last = renderedAt(i, endAt);
        const double frames = first < 0 || last < 0 ? 0 : last - first;
        if (frames > 0) ++decoding;
        total += frames;
        least = least < 0 ? frames : std::min(least, frames);
    }
    const bool alive = running(pid);
    if (alive) finish(pid, SIGINT);
    reader.join();
    wait(2.0);  // the simulator has let the sessions go
    const double cores = used / seconds / streams;
    const std::string what = "gst-launch-1.0 decoding " + std::to_string(streams) + " stream(s)";
    const long long sent = sentBefore && sentAfter ? *sentAfter - *sentBefore : 0;
    if (!alive) {
        failed(what + " ended before the measurement did");
        return std::nullopt;
    }
    if (sent <= 0) {
        failed(what + ": the simulator's frame count did not read");
        return std::nullopt;
    }
    // A stream that decoded less than half of what was sent did not keep up: its CPU figure is not
    // that of decoding the stream. (The counts come every half second and are interpolated between.)
    if (least * 2 < double(sent)) {
        failed(what + ": " + std::to_string(decoding) + " of the streams decoded, the least " +
               std::to_string(std::lround(least)) + " of " + std::to_string(sent) + " frames sent");
        return std::nullopt;
    }
    if (cores < leastDecodingCores) {
        failed(what + " hardly used the CPU (" + std::to_string(cores) + " cores a stream): it did not decode");
        return std::nullopt;
    }
    std::printf("(gst-launch-1.0, %d stream(s): %.1f %% of the frames sent rendered)\n", streams,
                100.0 * total / double(sent * streams));
    return cores;
}

// ffmpeg decoding on one thread to the null output: one process per stream. Nothing when any of
// them failed.
std::optional<double> ffmpegDecodeCores(const Sim& sim, int streams, double seconds, double warmUp) {
    std::vector<pid_t> pids;
    for (int i = 0; i < streams; ++i)
        pids.push_back(spawn({"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-rtsp_transport", "tcp",
                              "-threads", "1", "-i", sim.url(), "-an", "-fps_mode", "passthrough", "-f", "null", "-"}));
    // Many processes opening one device stream at once take a while to connect and probe it: as
    // the engine is measured once all its streams show pictures, the measurement starts warmUp
    // seconds after every process has used the CPU of a decoder for a second (waiting up to 45 s).
    std::vector<double> cpu(pids.size(), 0.0);
    for (int second = 0; second < 45; ++second) {
        wait(1.0);
        int decoding = 0;
        for (std::size_t i = 0; i < pids.size(); ++i) {
            const double now = processCpuSeconds(pids[i]);
            if (now - cpu[i] >= leastDecodingCores) ++decoding;
            cpu[i] = now;
        }
        if (decoding == streams) break;
    }
    wait(warmUp);
    double before = 0, after = 0;
    for (pid_t pid : pids) before += processCpuSeconds(pid);
    wait(seconds);
    for (pid_t pid : pids) after += processCpuSeconds(pid);
    int ended = 0;
    for (pid_t& pid : pids)
        if (!running(pid)) {
            ++ended;
            pid = -1;  // reaped: not to be signalled again
        }
    for (pid_t pid : pids)
        if (pid > 0) kill(pid, SIGINT);
    for (pid_t pid : pids) finish(pid, SIGINT);
    wait(2.0);
    const double cores = (after - before) / seconds / streams;
    const std::string what = "ffmpeg decoding " + std::to_string(streams) + " stream(s)";
    if (ended) {
        failed(what + ": " + std::to_string(ended) + " of the processes ended before the measurement did");
        return std::nullopt;
    }
    if (cores < leastDecodingCores) {
        failed(what + " hardly used the CPU (" + std::to_string(cores) + " cores a stream): it did not decode");
        return std::nullopt;
    }
    return cores;
}

// A latency peer: a decoder that writes each picture raw to a pipe (luma rows of lumaStride bytes
// first, frameBytes a picture), where this process reads its stamp as it arrives.
struct LatencyPeer {
    std::string name;
    std::vector<std::string> args;
    int lumaStride;
    std::size_t frameBytes;
};

std::vector<LatencyPeer> latencyPeers(const Sim& sim, int width, int height) {
    // GStreamer's I420 without padding: rows rounded up to 4 bytes.
    const int stride = (width + 3) & ~3, chromaStride = ((width + 1) / 2 + 3) & ~3;
    const std::size_t i420 = std::size_t(stride) * std::size_t((height + 1) & ~1) +
                             2 * std::size_t(chromaStride) * std::size_t((height + 1) / 2);
    auto gst = [&](int latencyMs) {
        std::vector<std::string> args{"gst-launch-1.0", "-q", "rtspsrc", "location=" + sim.url(), "protocols=tcp",
                                      "latency=" + std::to_string(latencyMs), "!", "rtph264depay", "!", "h264parse",
                                      "!", "avdec_h264", "max-threads=2", "thread-type=slice", "!",
                                      "video/x-raw,format=I420", "!", "fdsink", "fd=1", "sync=false"};
        return LatencyPeer{"gst-launch-1.0 latency=" + std::to_string(latencyMs) + " sync=false", args, stride, i420};
    };
    return {
        gst(0),  // the fastest decoding pipeline: every picture leaves the decoder at once
        gst(40),  // the engine's jitter latency for live streams
        LatencyPeer{"ffmpeg, ffplay's low-delay flags",
                    {"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-fflags", "nobuffer", "-flags",
                     "low_delay", "-strict", "experimental", "-analyzeduration", "0", "-probesize", "50000",
                     "-rtsp_transport", "tcp", "-i", sim.url(), "-an", "-fps_mode", "passthrough", "-f", "rawvideo",
                     "-pix_fmt", "gray", "pipe:1"},
                    width, std::size_t(width) * std::size_t(height)},
    };
}

// Runs one latency peer for the given time; false (and a failure) when it ended early or showed
// no readable picture.
bool runLatencyPeer(const LatencyPeer& peer, int width, int height, double seconds, Latencies& latencies) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = spawn(peer.args, fds[1]);
    close(fds[1]);
    std::thread reader([&] {
        std::vector<std::uint8_t> picture(peer.frameBytes);
        while (true) {
            std::size_t got = 0;
            while (got < picture.size()) {
                ssize_t n = read(fds[0], picture.data() + got, picture.size() - got);
                if (n <= 0) return;
                got += std::size_t(n);
            }
            latencies.add(readStamp(width, height, [&](int x, int y) {
                return int(picture[std::size_t(y) * std::size_t(peer.lumaStride) + std::size_t(x)]);
            }));
        }
    });
    wait(2.0);
    latencies.collecting = true;
    wait(seconds);
    latencies.collecting = false;
    const bool alive = running(pid);
    if (alive) finish(pid, SIGINT);
    reader.join();
    close(fds[0]);
    wait(1.0);
    if (!alive) failed(peer.name + " ended before the latency measurement did");
    else if (latencies.count() == 0) failed(peer.name + " showed no picture with a readable stamp");
    return alive && latencies.count() > 0;
}

// ---- One content ------------------------------------------------------------------------------

struct CostRow {
    std::string name;
    EngineRun engine;   // in this process, into windows of the pane size
    EngineRun control;  // in zelvane-host's control
    std::optional<double> gst;
    std::optional<double> ffmpeg;
};

struct LatencyRow {
    std::string name;
    int median = -1;
    int p90 = -1;
    bool measured = false;
};

struct ContentFigures {
    double mbit720 = 0;
    double mbit576 = 0;
    std::vector<CostRow> rows;
    std::vector<std::pair<int, LatencyRow>> engineLatency;  // by display buffers
    std::vector<LatencyRow> peerLatency;
    RecordingRun recording;

    // The measured peer with the lowest median latency; null when none was measured.
    const LatencyRow* fastestPeer() const {
        const LatencyRow* fastest = nullptr;
        for (const LatencyRow& row : peerLatency)
            if (row.measured && (!fastest || row.median < fastest->median)) fastest = &row;
        return fastest;
    }
};

std::string format(const char* pattern, double a, double b = 0) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// "0.123  1.05x" for a measured peer, "failed" for one that failed.
std::string peerCell(double engine, const std::optional<double>& peer) {
    if (!peer) return "     failed    ";
    return format("%6.3f  %5.2fx", *peer, engine / *peer);
}

// One line for the engine in one setting: its cores a stream against each peer, frames shown.
void printEngineLine(const std::string& name, const EngineRun& run, const CostRow& row) {
    std::printf("%-40s ", name.c_str());
    if (!run.measured) {
        std::printf(" failed\n");
        return;
    }
    std::printf("%6.3f  %s  %s", run.coresPerStream, peerCell(run.coresPerStream, row.gst).c_str(),
                peerCell(run.coresPerStream, row.ffmpeg).c_str());
    std::printf("  %6.1f %%  %5.1f  (%lld sent)", run.shownShare * 100, run.connectSeconds, run.sent);
    if (run.showing < run.streams)
        std::printf("  (%d of %d streams showed pictures; the others count as 0 %%)", run.showing, run.streams);
    std::printf("\n");
}

void printCost(const CostRow& row) {
    printEngineLine(row.name + ", engine", row.engine, row);
    printEngineLine("    the same through the control", row.control, row);
    std::fflush(stdout);
}

CostRow measureCost(const Sim& sim, int streams, int width, int height, int paneWidth, int paneHeight,
                    double seconds, bool haveFfmpeg) {
    CostRow row;
    row.name = std::to_string(streams) + " x " + std::to_string(width) + "x" + std::to_string(height) + ", " +
               std::to_string(paneWidth) + "x" + std::to_string(paneHeight);
    row.engine = runEngine(sim, streams, paneWidth, paneHeight, seconds);
    if (!row.engine.measured)
        failed("the engine, " + row.name + ": " +
               (row.engine.showing == 0 ? "no stream showed a picture" : "the simulator's frame count did not read"));
    row.control = runControl(sim, streams, paneWidth, paneHeight, seconds);
    if (!row.control.measured) failed("the engine through the control, " + row.name + ": " + row.control.error);
    row.gst = gstDecodeCores(sim, streams, seconds);
    // ffmpeg probes the stream for its first second.
    if (haveFfmpeg) row.ffmpeg = ffmpegDecodeCores(sim, streams, seconds, 3.0);
    printCost(row);
    return row;
}

// Below this share of frames shown the machine does not hold the grid: the figures of an engine
// that drops frames are not comparable with decoders that fall behind instead.
constexpr double heldShare = 0.95;

LatencyRow latencyRow(std::string name, Latencies& latencies, bool measured) {
    LatencyRow row{std::move(name), latencies.median(), latencies.p90(), measured};
    std::printf("%-62s  %s\n", row.name.c_str(), measured ? latencies.summary().c_str() : "failed");
    std::fflush(stdout);
    return row;
}

// (b): the latency peers and the engine with 1, 6 and 15 display buffers, in turns.
void measureLatency(const Sim& sim720, double seconds, bool haveFfmpeg, ContentFigures& figures) {
    std::printf("\n(b) camera-to-screen latency, 1280x720 on loopback: the time in the picture against the clock\n");
    const std::vector<LatencyPeer> peers = latencyPeers(sim720, 1280, 720);
    // The peers and the engine in turns, so that a change of the machine's load falls on both.
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const LatencyPeer& peer = peers[i];
        if (peer.args[0] != "ffmpeg" || haveFfmpeg) {
            Latencies latencies;
            bool ok = runLatencyPeer(peer, 1280, 720, seconds, latencies);
            figures.peerLatency.push_back(latencyRow(peer.name, latencies, ok));
        }
        const int buffers = i == 0 ? 1 : i == 1 ? 6 : 15;
        KV_SetDisplayBuf(buffers);
        Latencies engine;
        EngineRun run = runEngine(sim720, 1, 1280, 720, seconds, &engine);
        const bool measured = run.measured && engine.count() > 0;
        if (!measured) failed("the engine's latency with " + std::to_string(buffers) + " display buffers");
        figures.engineLatency.emplace_back(
            buffers, latencyRow("engine, " + std::to_string(buffers) + " display buffer" + (buffers == 1 ? "" : "s") +
                                    (buffers == 6 ? " (the default)" : ""),
                                engine, measured));
    }
    KV_SetDisplayBuf(6);
    std::sort(figures.engineLatency.begin(), figures.engineLatency.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

ContentFigures measureContent(const Content& content, double seconds, bool haveFfmpeg) {
    ContentFigures figures;
    Sim sim720(1280, 720, content.pattern, content.kbps720);
    Sim sim576(704, 576, content.pattern, content.kbps576);
    if (!sim720.started() || !sim576.started()) {
        failed(std::string("the device simulator did not start (") + content.name + ")");
        return figures;
    }
    figures.mbit720 = streamMbit(sim720, seconds);
    figures.mbit576 = streamMbit(sim576, seconds);
    if (figures.mbit720 <= 0 || figures.mbit576 <= 0) {
        // Nothing came through: every other measurement of this content would wait for pictures in vain.
        failed(std::string("the simulator's ") + content.name + " streams could not be received");
        return figures;
    }
    std::printf("\n==== %s: 1280x720 at %.2f Mbit/s, 704x576 at %.2f Mbit/s (measured; 25 fps, a key frame "
                "a second)\n\n",
                content.name, figures.mbit720, figures.mbit576);

    std::printf("(a, c) decoding and rendering          engine    gst-launch      ffmpeg -threads 1  frames  connect\n");
    std::printf("%-40s %6s  %6s  %6s  %6s  %6s     shown        s\n", "", "cores", "cores", "ratio", "cores",
                "ratio");
    figures.rows.push_back(measureCost(sim720, 1, 1280, 720, 1280, 720, seconds, haveFfmpeg));
    figures.rows.push_back(measureCost(sim720, 16, 1280, 720, 480, 270, seconds, haveFfmpeg));
    figures.rows.push_back(measureCost(sim576, 64, 704, 576, 240, 135, seconds, haveFfmpeg));
    for (int streams = 32; streams >= 8 && figures.rows.back().engine.measured &&
                           figures.rows.back().engine.shownShare < heldShare;
         streams /= 2) {
        std::printf("(the machine did not hold %s: %d panes)\n", figures.rows.back().name.c_str(), streams);
        figures.rows.push_back(measureCost(sim576, streams, 704, 576, 240, 135, seconds, haveFfmpeg));
    }

    measureLatency(sim720, seconds, haveFfmpeg, figures);

    std::printf("\n(d) recording 16 x 1280x720 streams (remux, no re-encoding)\n");
    figures.recording = runRecording(sim720, 16, 480, 270, seconds);
    if (figures.recording.mbitPerStream <= 0) failed(std::string("recording the ") + content.name + " streams wrote nothing");
    std::printf("extra CPU of recording: %.4f cores a stream at %.2f Mbit/s written\n",
                figures.recording.extraCoresPerStream, figures.recording.mbitPerStream);
    std::fflush(stdout);
    return figures;
}

void printRatio(const std::string& what, const std::vector<ContentFigures>& all,
                const std::function<std::string(const ContentFigures&)>& cell) {
    std::printf("%-56s", what.c_str());
    for (const ContentFigures& figures : all) std::printf("  %-44s", cell(figures).c_str());
    std::printf("\n");
}

std::string ratioCell(const std::optional<double>& top, const std::optional<double>& bottom) {
    return top && bottom ? format("%.2fx", *top / *bottom) : std::string("-");
}

void printSummary(const std::vector<Content>& contents, const std::vector<ContentFigures>& all, bool haveFfmpeg) {
    std::printf("\n==== Summary (goals: the engine at most 1.05x decoding alone and gst-launch-1.0 at most 1.05x "
                "ffmpeg; latency median with the default display buffers at most the fastest peer's)\n");
    std::printf("%-56s", "");
    for (const Content& content : contents) std::printf("  %-44s", content.name);
    std::printf("\n");
    printRatio("stream bitrate, 1280x720 / 704x576 (Mbit/s)", all,
               [](const ContentFigures& f) { return format("%.2f / %.2f", f.mbit720, f.mbit576); });
    std::size_t rows = 0;
    for (const ContentFigures& figures : all) rows = std::max(rows, figures.rows.size());
    for (std::size_t i = 0; i < rows; ++i) {
        auto row = [i](const ContentFigures& f) -> const CostRow* { return i < f.rows.size() ? &f.rows[i] : nullptr; };
        auto measuredCores = [](const EngineRun& run) {
            return run.measured ? std::optional<double>(run.coresPerStream) : std::nullopt;
        };
        std::string name;
        for (const ContentFigures& figures : all)
            if (row(figures) && name.empty()) name = row(figures)->name;
        const std::pair<const char*, EngineRun CostRow::*> settings[] = {{"engine", &CostRow::engine},
                                                                          {"engine in the control", &CostRow::control}};
        for (const auto& [label, member] : settings) {
            printRatio(name + ": " + label + " / gst-launch", all, [&](const ContentFigures& f) {
                const CostRow* r = row(f);
                return r ? ratioCell(measuredCores(r->*member), r->gst) : std::string("-");
            });
            if (haveFfmpeg)
                printRatio(std::string("    ") + label + " / ffmpeg -threads 1", all, [&](const ContentFigures& f) {
                    const CostRow* r = row(f);
                    return r ? ratioCell(measuredCores(r->*member), r->ffmpeg) : std::string("-");
                });
            printRatio(std::string("    ") + label + ": cores a stream, frames shown of sent", all,
                       [&](const ContentFigures& f) {
                           const CostRow* r = row(f);
                           return r && (r->*member).measured
                                      ? format("%.3f, %.1f %%", (r->*member).coresPerStream,
                                               (r->*member).shownShare * 100)
                                      : std::string("-");
                       });
        }
        if (haveFfmpeg)
            printRatio("    decoding alone: gst-launch / ffmpeg -threads 1", all, [&](const ContentFigures& f) {
                const CostRow* r = row(f);
                return r ? ratioCell(r->gst, r->ffmpeg) : std::string("-");
            });
    }
    printRatio("fastest latency peer: median, 90 % (ms)", all, [](const ContentFigures& f) {
        const LatencyRow* peer = f.fastestPeer();
        return peer ? format("%.0f, %.0f (", peer->median, peer->p90) + peer->name + ")" : std::string("-");
    });
    for (std::size_t i = 0; i < 3; ++i) {
        int buffers = 0;
        for (const ContentFigures& f : all)
            if (i < f.engineLatency.size()) buffers = f.engineLatency[i].first;
        if (buffers == 0) continue;
        printRatio("latency, engine " + std::to_string(buffers) + " display buffer" + (buffers == 1 ? "" : "s") +
                       ": median, 90 % (ms), / fastest",
                   all, [i](const ContentFigures& f) {
                       if (i >= f.engineLatency.size() || !f.engineLatency[i].second.measured) return std::string("-");
                       const LatencyRow& row = f.engineLatency[i].second;
                       const LatencyRow* peer = f.fastestPeer();
                       std::string cell = format("%.0f, %.0f", row.median, row.p90);
                       if (peer && peer->median > 0)
                           cell += format(" = %.2fx, %.2fx", double(row.median) / peer->median,
                                          double(row.p90) / std::max(1, peer->p90));
                       return cell;
                   });
    }
    printRatio("recording, % of a core per 4 Mbit/s (written Mbit/s)", all, [](const ContentFigures& f) {
        double perFour = f.recording.mbitPerStream > 0
                             ? f.recording.extraCoresPerStream * 4 / f.recording.mbitPerStream : 0;
        return format("%.2f %% (%.2f)", perFour * 100, f.recording.mbitPerStream);
    });
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);  // a peer or host that ends while written to is reported, not fatal
    const bool throughControl = argc > 1 && std::strcmp(argv[1], "--profile-control") == 0;
    const bool profile = throughControl || (argc > 1 && std::strcmp(argv[1], "--profile") == 0);
    const int secondsArg = profile ? 2 : 1;
    double seconds = argc > secondsArg ? std::max(2.0, std::atof(argv[secondsArg])) : profile ? 20.0 : 6.0;
    if (KV_InitLib(".") != 0) {
        std::printf("FAILED: the engine did not start (KV_InitLib)\n");
        return 1;
    }
    plat::WindowClass windowClass;
    windowClass.name = "BenchPane";
    windowClass.windowProc = windowProc;
    plat::registerClass(windowClass);
    const std::vector<Content> contents{{"plain test pattern", "plain", 0, 0}, {"camera-like", "busy", 4000, 2000}};
    if (profile) {
        const int streams = argc > 3 ? std::max(1, std::atoi(argv[3])) : 16;
        const int paneWidth = streams == 1 ? 1280 : 480, paneHeight = streams == 1 ? 720 : 270;
        Sim sim(1280, 720, contents[1].pattern, contents[1].kbps720);
        if (!sim.started()) {
            std::printf("FAILED: the device simulator did not start\n");
            return 1;
        }
        EngineRun run = throughControl ? runControl(sim, streams, paneWidth, paneHeight, seconds)
                                       : runEngine(sim, streams, paneWidth, paneHeight, seconds);
        std::printf("%d x 1280x720 camera-like, %dx%d%s, %d s: %.3f cores a stream, %.1f %% of the frames sent shown\n",
                    streams, paneWidth, paneHeight, throughControl ? " through the control" : "", int(seconds),
                    run.coresPerStream, run.shownShare * 100);
        if (!run.measured) std::printf("FAILED: %s\n", run.error.c_str());
        KV_FiniLib();
        return run.measured ? 0 : 1;
    }
    const bool haveFfmpeg = onPath("ffmpeg");
    if (argc > 1 && std::strcmp(argv[1], "--latency") == 0) {
        // Only (b) on the camera-like content, for working on the display delay.
        seconds = argc > 2 ? std::max(2.0, std::atof(argv[2])) : 6.0;
        Sim sim(1280, 720, contents[1].pattern, contents[1].kbps720);
        if (!sim.started()) {
            std::printf("FAILED: the device simulator did not start\n");
            return 1;
        }
        ContentFigures figures;
        measureLatency(sim, seconds, haveFfmpeg, figures);
        const LatencyRow* peer = figures.fastestPeer();
        for (const auto& [buffers, row] : figures.engineLatency)
            if (peer && row.measured)
                std::printf("%2d display buffers: %.2fx, %.2fx the fastest peer (%d, %d ms)\n", buffers,
                            double(row.median) / peer->median, double(row.p90) / std::max(1, peer->p90), peer->median,
                            peer->p90);
        KV_FiniLib();
        return failures().empty() ? 0 : 1;
    }
    if (!haveFfmpeg) failed("ffmpeg is not installed: its columns are left out (./zelvane bench installs it)");
    std::printf("%d s a measurement, after the engine's (and gst-launch-1.0's) streams all show pictures and 1 s "
                "(ffmpeg: 3 s after all its processes decode); cores a stream are CPU seconds a second\n",
                int(seconds));
    std::vector<ContentFigures> all;
    for (const Content& content : contents) all.push_back(measureContent(content, seconds, haveFfmpeg));
    printSummary(contents, all, haveFfmpeg);
    KV_FiniLib();
    if (!failures().empty()) {
        std::printf("\n%zu measurement(s) failed; their figures are left out:\n", failures().size());
        for (const std::string& what : failures()) std::printf("  %s\n", what.c_str());
        return 1;
    }
    return 0;
}
