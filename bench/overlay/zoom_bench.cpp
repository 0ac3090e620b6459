// The local 3D zoom on the GStreamer engine: one 1920 x 1080 live stream of the device simulator
// (camera-like content at 4 Mbit/s) shown whole and zoomed into a quarter of the picture (the
// display region 960 x 540 around the centre), in turns so that drifts fall on both sides; CPU of
// this process per frame shown, and the zoomed figure against the unzoomed one, for a pane of
// 960 x 540 (the region needs no scaling) and one of 1920 x 1080 (the region is enlarged twice).
// Both are set against the 40 ms frame period of 25 fps.
// Usage: zoom_bench [seconds per turn, default 4]; asserts nothing.
#include "engine/kovel_api.h"
#include "platform/window_class.h"
#include "platform/window_tree.h"

#include <fcntl.h>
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

constexpr double kFramePeriodMs = 40.0;

pid_t Spawn(const std::vector<std::string>& args, int outFd) {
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

void Wait(double seconds) { std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000))); }

double SelfCpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The device simulator with one camera-like 1920 x 1080 channel on loopback.
struct Simulator {
    pid_t pid = -1;
    int rtspPort = 0;
    std::string dir;
    Simulator() {
        char pattern[] = "/tmp/zoom-bench-XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "";
        int fds[2];
        if (dir.empty() || pipe(fds) != 0) return;
        pid = Spawn({DEVICE_SIM_PATH, "--width", "1920", "--height", "1080", "--channels", "1", "--record-seconds",
                     "1", "--work-dir", dir, "--pattern", "busy", "--bitrate-kbps", "4000"},
                    fds[1]);
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        char line[256];
        while (out && std::fgets(line, sizeof line, out)) {
            std::sscanf(line, "RTSP_PORT=%d", &rtspPort);
            if (std::strncmp(line, "READY", 5) == 0) break;
        }
        if (out) std::fclose(out);
    }
    ~Simulator() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
        }
        if (dir.rfind("/tmp/zoom-bench-", 0) == 0) std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string url() const { return "rtsp://127.0.0.1:" + std::to_string(rtspPort) + "/PSIA/streaming/channels/101"; }
};

plat::LRESULT WindowProc(plat::HWND w, std::uint32_t m, plat::WPARAM wp, plat::LPARAM lp) {
    return plat::defWindowProc(w, m, wp, lp);
}

int FramesDisplayed(int handle) { return KV_Command(("frames-displayed " + std::to_string(handle)).c_str()); }

struct Turns {
    double cpu = 0;
    long frames = 0;
    double msPerFrame() const { return frames > 0 ? cpu * 1000 / double(frames) : 0; }
};

// Three turns whole and three zoomed, alternating, in a pane of the size.
void Measure(const Simulator& sim, int paneWidth, int paneHeight, double seconds, Turns& whole, Turns& zoomed) {
    plat::HWND window =
        plat::createWindow("ZoomBenchPane", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, paneWidth, paneHeight, nullptr);
    const int handle = KV_Play(sim.url().c_str(), "", 0, window, "", "", 0);
    for (int i = 0; i < 300 && FramesDisplayed(handle) <= 0; ++i) Wait(0.1);
    Wait(1.0);
    const std::int32_t quarter[4] = {480, 270, 1440, 810};
    for (int turn = 0; turn < 6; ++turn) {
        const bool zoom = turn % 2 == 1;
        KV_SetDisplayRegion(handle, 0, zoom ? quarter : nullptr, nullptr, 1);
        Wait(0.5);
        const int framesBefore = FramesDisplayed(handle);
        const double before = SelfCpuSeconds();
        Wait(seconds);
        Turns& into = zoom ? zoomed : whole;
        into.cpu += SelfCpuSeconds() - before;
        into.frames += FramesDisplayed(handle) - framesBefore;
    }
    KV_Stop(handle);
    plat::destroyWindow(window);
    Wait(1.0);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 4.0;
    if (KV_InitLib(".") != 0) return 1;
    plat::WindowClass windowClass;
    windowClass.name = "ZoomBenchPane";
    windowClass.windowProc = WindowProc;
    plat::registerClass(windowClass);
    Simulator sim;
    if (sim.rtspPort == 0) {
        std::printf("the device simulator did not start\n");
        return 1;
    }
    std::printf("GStreamer engine, one 1920x1080 camera-like live stream, %.0f s a turn, 3 turns each; CPU ms of this "
                "process a frame shown\n",
                seconds);
    std::printf("%-12s %12s %12s %14s %16s\n", "pane", "whole ms", "zoomed ms", "zoomed/whole", "zoomed/40 ms");
    for (const auto& [width, height] : {std::pair{960, 540}, std::pair{1920, 1080}}) {
        Turns whole, zoomed;
        Measure(sim, width, height, seconds, whole, zoomed);
        const double ratio = whole.msPerFrame() > 0 ? zoomed.msPerFrame() / whole.msPerFrame() : 0;
        std::printf("%4dx%-7d %12.2f %12.2f %14.3f %16.3f   (%ld and %ld frames)\n", width, height, whole.msPerFrame(),
                    zoomed.msPerFrame(), ratio, zoomed.msPerFrame() / kFramePeriodMs, whole.frames, zoomed.frames);
    }
    KV_FiniLib();
    return 0;
}
