// The GStreamer engine against plain GStreamer in one run, on loopback with the device simulator:
// - decoding and rendering into windows (the engine) against decoding alone (rtspsrc ... avdec ...
//   fakesink), CPU of this process per stream;
// - camera-to-screen latency (the sender's RTCP clock to display, same machine);
// - many panes: 16 of 1280x720 and 64 of 704x576 at 25 fps, counting frames not shown;
// - recording: CPU with and without a recording running.
// Usage: gst_bench [seconds per measurement, default 8]. Prints a table; asserts nothing.
#include "engine/kovel_api.h"
#include "platform/messages.h"
#include "platform/window_class.h"
#include "platform/window_tree.h"

#include <gst/gst.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Sim {
    pid_t pid = -1;
    int rtspPort = 0;
    std::string dir;

    Sim(int width, int height) {
        char pattern[] = "/tmp/kovel-bench-XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "/tmp";
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::string w = std::to_string(width), h = std::to_string(height);
            execl(DEVICE_SIM_PATH, DEVICE_SIM_PATH, "--width", w.c_str(), "--height", h.c_str(), "--channels", "1",
                  "--record-seconds", "2", "--work-dir", dir.c_str(), static_cast<char*>(nullptr));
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
    ~Sim() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
        }
        std::string remove = "rm -rf '" + dir + "'";
        if (dir.rfind("/tmp/kovel-bench-", 0) == 0 && std::system(remove.c_str()) != 0) std::perror("rm");
    }
    std::string url() const { return "rtsp://127.0.0.1:" + std::to_string(rtspPort) + "/PSIA/streaming/channels/101"; }
};

double cpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void wait(double seconds) { std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000))); }

struct Result {
    double coresPerStream = 0;
    double shownShare = 0;  // frames shown / frames sent
};

// Decoding alone: N pipelines into fakesinks that keep time.
Result decodeAlone(const Sim& sim, int streams, double seconds) {
    std::vector<GstElement*> pipelines;
    std::string description = "rtspsrc location=" + sim.url() +
                              " protocols=tcp latency=300 ! rtph264depay ! h264parse ! avdec_h264 max-threads=2 ! "
                              "fakesink sync=true";
    for (int i = 0; i < streams; ++i) {
        GstElement* p = gst_parse_launch(description.c_str(), nullptr);
        gst_element_set_state(p, GST_STATE_PLAYING);
        pipelines.push_back(p);
    }
    wait(2.0);  // connected and flowing
    double before = cpuSeconds();
    wait(seconds);
    double used = cpuSeconds() - before;
    for (GstElement* p : pipelines) {
        gst_element_set_state(p, GST_STATE_NULL);
        gst_object_unref(p);
    }
    return {used / seconds / streams, 1.0};
}

plat::LRESULT windowProc(plat::HWND w, std::uint32_t m, plat::WPARAM wp, plat::LPARAM lp) {
    return plat::defWindowProc(w, m, wp, lp);
}

// The engine: N streams into N windows of the pane size; optionally recording the first.
Result engine(const Sim& sim, int streams, int paneWidth, int paneHeight, double seconds, bool record,
              std::vector<int>* latencies = nullptr) {
    std::vector<plat::HWND> windows;
    std::vector<int> handles;
    for (int i = 0; i < streams; ++i) {
        windows.push_back(plat::createWindow("BenchPane", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, paneWidth,
                                             paneHeight, nullptr));
        handles.push_back(KV_Play(sim.url().c_str(), "", 0, windows.back(), "", "", 0));
    }
    wait(2.0);
    std::string recording = sim.dir + "/bench.mp4";
    if (record) KV_StartSave(handles[0], recording.c_str(), 2);
    std::vector<int> framesBefore;
    for (int h : handles) framesBefore.push_back(KV_Command(("frames-displayed " + std::to_string(h)).c_str()));
    double before = cpuSeconds();
    auto start = std::chrono::steady_clock::now();
    if (latencies) {
        for (int i = 0; i < int(seconds * 10); ++i) {
            wait(0.1);
            int l = KV_Command(("latency-ms " + std::to_string(handles[0])).c_str());
            if (l >= 0) latencies->push_back(l);
        }
    } else {
        wait(seconds);
    }
    double used = cpuSeconds() - before;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long shown = 0;
    for (std::size_t i = 0; i < handles.size(); ++i)
        shown += KV_Command(("frames-displayed " + std::to_string(handles[i])).c_str()) - framesBefore[i];
    if (record) KV_StopSave(handles[0]);
    for (int h : handles) KV_Stop(h);
    for (plat::HWND w : windows) plat::destroyWindow(w);
    wait(1.0);  // pipelines go down in the background
    double sent = elapsed * 25.0 * streams;
    return {used / seconds / streams, std::min(1.0, double(shown) / sent)};
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::max(2.0, std::atof(argv[1])) : 8.0;
    gst_init(&argc, &argv);
    if (KV_InitLib(".") != 0) return 1;
    plat::WindowClass windowClass;
    windowClass.name = "BenchPane";
    windowClass.windowProc = windowProc;
    plat::registerClass(windowClass);

    std::printf("measurement                                   cores/stream  shown\n");
    {
        Sim sim(1280, 720);
        if (sim.rtspPort == 0) return 1;
        Result alone = decodeAlone(sim, 1, seconds);
        std::printf("1 x 1280x720 decode alone (fakesink)          %8.3f\n", alone.coresPerStream);
        std::vector<int> latencies;
        Result one = engine(sim, 1, 1280, 720, seconds, false, &latencies);
        std::printf("1 x 1280x720 engine, 1280x720 window          %8.3f      %5.1f%%  (%.2fx decode alone)\n",
                    one.coresPerStream, one.shownShare * 100, one.coresPerStream / alone.coresPerStream);
        std::sort(latencies.begin(), latencies.end());
        if (!latencies.empty())
            std::printf("camera-to-screen latency on loopback           median %d ms, 90%% %d ms (%zu samples)\n",
                        latencies[latencies.size() / 2], latencies[latencies.size() * 9 / 10], latencies.size());
        KV_SetDisplayBuf(1);
        latencies.clear();
        engine(sim, 1, 1280, 720, seconds, false, &latencies);
        std::sort(latencies.begin(), latencies.end());
        if (!latencies.empty())
            std::printf("the same with 1 display buffer                 median %d ms, 90%% %d ms\n",
                        latencies[latencies.size() / 2], latencies[latencies.size() * 9 / 10]);
        KV_SetDisplayBuf(6);
        Result recording = engine(sim, 1, 1280, 720, seconds, true);
        std::printf("1 x 1280x720 engine while recording            %8.3f      %5.1f%%  (+%.3f cores)\n",
                    recording.coresPerStream, recording.shownShare * 100,
                    recording.coresPerStream - one.coresPerStream);
        Result alone16 = decodeAlone(sim, 16, seconds);
        Result grid16 = engine(sim, 16, 480, 270, seconds, false);
        std::printf("16 x 1280x720 decode alone                     %8.3f\n", alone16.coresPerStream);
        std::printf("16 x 1280x720 engine, 480x270 panes            %8.3f      %5.1f%%  (%.2fx decode alone)\n",
                    grid16.coresPerStream, grid16.shownShare * 100, grid16.coresPerStream / alone16.coresPerStream);
    }
    {
        Sim sim(704, 576);
        if (sim.rtspPort == 0) return 1;
        Result alone64 = decodeAlone(sim, 64, seconds);
        Result grid64 = engine(sim, 64, 240, 135, seconds, false);
        std::printf("64 x 704x576 decode alone                      %8.3f\n", alone64.coresPerStream);
        std::printf("64 x 704x576 engine, 240x135 panes             %8.3f      %5.1f%%  (%.2fx decode alone)\n",
                    grid64.coresPerStream, grid64.shownShare * 100, grid64.coresPerStream / alone64.coresPerStream);
    }
    KV_FiniLib();
    return 0;
}
