// Fisheye dewarping of the GStreamer engine against FFmpeg's v360 filter (ffmpeg -vf v360, fisheye
// in, flat out, bilinear), in one run on one core each:
// (a) one 1280x720 PTZ view from a 2048x2048 4:2:0 fisheye frame: the engine's remap of the three
//     planes per frame against v360's time per frame (the slope of ffmpeg's CPU time between two
//     frame counts, less the same run through the null filter, so that reading the raw frames and
//     ffmpeg's set-up fall out); the conversion of the view to the window's pixels is shown apart;
// (b) a parameter change until the changed frame is ready (a drag step moving the centre and a
//     zoom step: mesh, lookup table, remap and conversion) against what v360 spends building its
//     map (the intercept of its CPU time, less the null filter's), which it must do for any change:
//     as separate passes on one thread, as the engine's strips on one thread (each strip's table
//     remapped while it is in the cache), and as the engine runs it, the strips shared by the
//     dewarp thread and its helpers (wall-clock time until the frame is ready, and the CPU time of
//     all threads);
// (c) the arrangement of one source and four PTZ views (640x360 each) on the simulator's fisheye
//     channel at 2048x2048 and 25 fps through the engine: CPU of this process against the same
//     source decoded and shown alone, and the frames each view showed. With the views the
//     source's own window is hidden, as the arrangement hides it.
// Every time in (a) and (b) but the strips' wall-clock time is CPU time of one thread (ffmpeg's
// too), so that the ratios hold on a busy machine. Usage: fisheye_bench [seconds for (c), default 8]; prints the figures and ratios,
// asserts nothing.
#include "engine/kovel_api.h"
#include "fisheye_geometry.h"
#include "fisheye_remap.h"
#include "fisheye_strips.h"
#include "platform/messages.h"
#include "platform/window_class.h"
#include "platform/window_tree.h"

#include <libyuv.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace kovel::fec;

namespace {

constexpr int pictureSide = 2048;
constexpr int viewWidth = 1280, viewHeight = 720;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU time of the calling thread: the engine's figures and ffmpeg's are both CPU time, so that a
// busy machine does not count against either.
double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double cpuOf(int who) {
    rusage usage;
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A 2048x2048 fisheye frame with detail everywhere: a fine checker of varying contrast in the
// circle, black outside.
struct Frame {
    std::vector<std::uint8_t> y, u, v;
};
Frame makeFrame() {
    Frame f;
    const int c = pictureSide / 2;
    f.y.resize(std::size_t(pictureSide) * pictureSide);
    f.u.assign(std::size_t(c) * c, 128);
    f.v.assign(std::size_t(c) * c, 128);
    for (int row = 0; row < pictureSide; ++row)
        for (int column = 0; column < pictureSide; ++column) {
            const double r = std::hypot(column - c + 0.5, row - c + 0.5) / c;
            f.y[std::size_t(row) * pictureSide + column] =
                r > 1 ? 16 : std::uint8_t(((row / 16 + column / 16) % 2 ? 200 : 40) - int(r * 30));
        }
    for (int row = 0; row < c; ++row)
        for (int column = 0; column < c; ++column) {
            f.u[std::size_t(row) * c + column] = std::uint8_t(64 + (column * 128) / c);
            f.v[std::size_t(row) * c + column] = std::uint8_t(64 + (row * 128) / c);
        }
    return f;
}

struct ViewBuffers {
    std::vector<std::uint8_t> y = std::vector<std::uint8_t>(std::size_t(viewWidth) * viewHeight);
    std::vector<std::uint8_t> u = std::vector<std::uint8_t>(std::size_t(viewWidth / 2) * (viewHeight / 2));
    std::vector<std::uint8_t> v = std::vector<std::uint8_t>(std::size_t(viewWidth / 2) * (viewHeight / 2));
    std::vector<std::uint8_t> argb = std::vector<std::uint8_t>(std::size_t(viewWidth) * viewHeight * 4);
};

void remap(const RemapTable& table, const Frame& f, ViewBuffers& out) {
    remapPlane(table.luma, f.y.data(), pictureSide, out.y.data(), viewWidth);
    remapPlane(table.chroma, f.u.data(), pictureSide / 2, out.u.data(), viewWidth / 2);
    remapPlane(table.chroma, f.v.data(), pictureSide / 2, out.v.data(), viewWidth / 2);
}

void toWindow(ViewBuffers& out) {
    libyuv::I420ToARGB(out.y.data(), viewWidth, out.u.data(), viewWidth / 2, out.v.data(), viewWidth / 2,
                       out.argb.data(), viewWidth * 4, viewWidth, viewHeight);
}

// The engine's path: mesh, table and remap in strips on pool, then the window's pixels.
void changeInStrips(StripPool& pool, const ViewParams& params, const Frame& f, Mesh& mesh, RemapTable& table,
                    ViewBuffers& out) {
    ViewFrame work;
    work.build = true;
    work.mode = ViewMode::ptz;
    work.mount = Mount::ceiling;
    work.params = params;
    work.pictureWidth = work.pictureHeight = pictureSide;
    work.source[0] = f.y.data();
    work.source[1] = f.u.data();
    work.source[2] = f.v.data();
    work.lumaStride = pictureSide;
    work.chromaStride = pictureSide / 2;
    work.width = viewWidth;
    work.height = viewHeight;
    work.out[0] = out.y.data();
    work.out[1] = out.u.data();
    work.out[2] = out.v.data();
    dewarpInStrips(pool, work, mesh, table);
    toWindow(out);
}

void rebuild(const ViewParams& params, Mesh& mesh, RemapTable& table) {
    buildMesh(ViewMode::ptz, Mount::ceiling, params, viewWidth, viewHeight, pictureSide, pictureSide, mesh);
    buildRemapTable(mesh, viewWidth, viewHeight, pictureSide, pictureSide, pictureSide, pictureSide / 2, table);
}

// ---- ffmpeg ---------------------------------------------------------------------------------

// CPU seconds of one ffmpeg run on one thread over frames copies of the raw frame through filter.
double ffmpegSeconds(const std::string& rawFile, int frames, const std::string& filter) {
    const double before = cpuOf(RUSAGE_CHILDREN);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        dup2(null, STDIN_FILENO);
        const std::string size = std::to_string(pictureSide) + "x" + std::to_string(pictureSide);
        const std::string loops = std::to_string(frames - 1);
        execlp("ffmpeg", "ffmpeg", "-hide_banner", "-nostats", "-threads", "1", "-filter_threads", "1",
               "-filter_complex_threads", "1", "-stream_loop", loops.c_str(), "-f", "rawvideo", "-pix_fmt", "yuv420p",
               "-s", size.c_str(), "-i", rawFile.c_str(), "-vf", filter.c_str(), "-f", "null", "-", nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return cpuOf(RUSAGE_CHILDREN) - before;
}

struct Peer {
    double perFrameMs = -1;
    double setUpMs = -1;
};

// v360's time per frame and its set-up, from two runs of each filter (the better of three).
Peer measureV360(const Frame& frame, double horizontalFov, double verticalFov) {
    Peer peer;
    char path[] = "/tmp/fisheye-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return peer;
    auto writeAll = [&](const std::vector<std::uint8_t>& plane) {
        return write(fd, plane.data(), plane.size()) == ssize_t(plane.size());
    };
    const bool written = writeAll(frame.y) && writeAll(frame.u) && writeAll(frame.v);
    close(fd);
    if (!written) {
        unlink(path);
        return peer;
    }
    char v360[256];
    std::snprintf(v360, sizeof v360,
                  "v360=input=fisheye:output=flat:ih_fov=180:iv_fov=180:h_fov=%.3f:v_fov=%.3f:pitch=-30:w=%d:h=%d:"
                  "interp=linear",
                  horizontalFov, verticalFov, viewWidth, viewHeight);
    const int few = 20, many = 120;
    auto best = [&](int frames, const std::string& filter) {
        double b = 1e9;
        for (int i = 0; i < 3; ++i) {
            const double s = ffmpegSeconds(path, frames, filter);
            if (s < 0) return -1.0;
            b = std::min(b, s);
        }
        return b;
    };
    const double nullFew = best(few, "null"), nullMany = best(many, "null");
    const double v360Few = best(few, v360), v360Many = best(many, v360);
    unlink(path);
    if (nullFew < 0 || v360Few < 0) return peer;
    const double nullSlope = (nullMany - nullFew) / (many - few);
    const double v360Slope = (v360Many - v360Few) / (many - few);
    peer.perFrameMs = (v360Slope - nullSlope) * 1000;
    peer.setUpMs = ((v360Few - v360Slope * few) - (nullFew - nullSlope * few)) * 1000;
    return peer;
}

// ---- (c) through the engine --------------------------------------------------------------------

plat::LRESULT windowProc(plat::HWND w, std::uint32_t m, plat::WPARAM wp, plat::LPARAM lp) {
    return plat::defWindowProc(w, m, wp, lp);
}

struct Sim {
    pid_t pid = -1;
    int rtspPort = 0;
    std::string dir;
    Sim() {
        char pattern[] = "/tmp/fisheye-bench-sim-XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "";
        int fds[2];
        if (dir.empty() || pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_RDWR);
            dup2(fds[1], STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            const std::string side = std::to_string(pictureSide);
            execl(DEVICE_SIM_PATH, DEVICE_SIM_PATH, "--channels", "1", "--record-seconds", "2", "--work-dir", dir.c_str(),
                  "--fisheye-size", side.c_str(), nullptr);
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
            waitpid(pid, nullptr, 0);
        }
        if (dir.rfind("/tmp/fisheye-bench-sim-", 0) == 0) std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string url() const {
        return "rtsp://127.0.0.1:" + std::to_string(rtspPort) + "/PSIA/streaming/channels/9904";
    }
};

std::atomic<int> viewFrames[4];
void countView(void* user, int32_t, int32_t, KV_HDC, int32_t, int32_t) { ++*static_cast<std::atomic<int>*>(user); }

struct EngineFigures {
    double sourceCores = -1;
    double viewsCores = -1;
    double viewsShownCores = -1;  // the same with the source's window shown
    double viewFps[4] = {0, 0, 0, 0};
};

EngineFigures measureArrangement(double seconds) {
    EngineFigures figures;
    Sim sim;
    if (sim.rtspPort == 0) return figures;
    plat::HWND sourceWindow = plat::createWindow("BenchPane", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 640, 640, nullptr);
    std::vector<plat::HWND> windows;
    for (int i = 0; i < 4; ++i)
        windows.push_back(plat::createWindow("BenchPane", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 640, 360, nullptr));
    auto run = [&](bool views, bool sourceShown) {
        // With views the source's pane is hidden, as in the arrangement of four PTZ views.
        plat::showWindow(sourceWindow, sourceShown ? plat::SW_SHOW : plat::SW_HIDE);
        const int source = KV_Play(sim.url().c_str(), "", 0, sourceWindow, "", "", views ? 1 : 0);
        if (source < 0) return -1.0;
        std::vector<int> handles;
        if (views) {
            const float centres[4][2] = {{0.3f, 0.3f}, {0.7f, 0.3f}, {0.3f, 0.7f}, {0.7f, 0.7f}};
            for (int i = 0; i < 4; ++i) {
                KV_FECParam p{};
                p.type = 10;
                p.centreX = centres[i][0];
                p.centreY = centres[i][1];
                p.zoom = 0.3f;
                const int view = KV_FEC_Play(source, windows[std::size_t(i)], &p, 2, 256);
                if (view >= 0) KV_FECRigisterDrawFun(source, view, countView, &viewFrames[i]);
                handles.push_back(view);
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));  // connected and steady
        for (auto& f : viewFrames) f = 0;
        const double cpu = cpuOf(RUSAGE_SELF), wall = now();
        std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
        const double cores = (cpuOf(RUSAGE_SELF) - cpu) / (now() - wall);
        if (views && !sourceShown)
            for (int i = 0; i < 4; ++i) figures.viewFps[i] = viewFrames[i] / (now() - wall);
        KV_Stop(source);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return cores;
    };
    figures.sourceCores = run(false, true);
    figures.viewsCores = run(true, false);
    figures.viewsShownCores = run(true, true);
    plat::destroyWindow(sourceWindow);
    for (plat::HWND w : windows) plat::destroyWindow(w);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(2.0, std::atof(argv[1])) : 8.0;
    const Frame frame = makeFrame();
    ViewBuffers out;
    Mesh mesh;
    RemapTable table;
    ViewParams params{0.5f, 0.75f, 0.3f, 0};  // 30 degrees below the axis' view, as v360's pitch
    rebuild(params, mesh, table);
    std::printf("Fisheye dewarping, 2048x2048 fisheye to a 1280x720 PTZ view, one core (remap path: %s)\n\n",
                remapUsesAvx2() ? "AVX2" : "plain");

    // (a)
    std::vector<double> remapMs, convertMs;
    for (int i = 0; i < 200; ++i) {
        const double t0 = threadCpu();
        remap(table, frame, out);
        const double t1 = threadCpu();
        toWindow(out);
        const double t2 = threadCpu();
        remapMs.push_back((t1 - t0) * 1000);
        convertMs.push_back((t2 - t1) * 1000);
    }
    // (b): drag steps move the centre a little each time; zoom steps change the zoom by 0.025.
    auto dragOf = [&](int i) {
        ViewParams drag = params;
        drag.centreX = 0.5f + 0.002f * float(i % 20);
        return drag;
    };
    auto zoomOf = [&](int i) {
        ViewParams zoom = params;
        zoom.zoom = 0.3f + 0.025f * float(i % 20);
        return zoom;
    };
    std::vector<double> dragMs, zoomMs, buildMs;
    for (int i = 0; i < 60; ++i) {
        const double t0 = threadCpu();
        rebuild(dragOf(i), mesh, table);
        const double t1 = threadCpu();
        remap(table, frame, out);
        toWindow(out);
        dragMs.push_back((threadCpu() - t0) * 1000);
        buildMs.push_back((t1 - t0) * 1000);
        const double z0 = threadCpu();
        rebuild(zoomOf(i), mesh, table);
        remap(table, frame, out);
        toWindow(out);
        zoomMs.push_back((threadCpu() - z0) * 1000);
    }
    StripPool alone(0);
    std::vector<double> stripDragMs, stripZoomMs;
    for (int i = 0; i < 60; ++i) {
        const double t0 = threadCpu();
        changeInStrips(alone, dragOf(i), frame, mesh, table, out);
        const double t1 = threadCpu();
        changeInStrips(alone, zoomOf(i), frame, mesh, table, out);
        stripDragMs.push_back((t1 - t0) * 1000);
        stripZoomMs.push_back((threadCpu() - t1) * 1000);
    }
    StripPool shared(StripPool::defaultHelpers());
    std::vector<double> sharedDragMs, sharedZoomMs;
    const double sharedCpu0 = cpuOf(RUSAGE_SELF);
    for (int i = 0; i < 60; ++i) {
        const double t0 = now();
        changeInStrips(shared, dragOf(i), frame, mesh, table, out);
        const double t1 = now();
        changeInStrips(shared, zoomOf(i), frame, mesh, table, out);
        sharedDragMs.push_back((t1 - t0) * 1000);
        sharedZoomMs.push_back((now() - t1) * 1000);
    }
    const double sharedCpuMs = (cpuOf(RUSAGE_SELF) - sharedCpu0) * 1000 / 120;
    // The same view for v360: its horizontal field of view from the zoom, the vertical one from the
    // window's shape.
    const double halfTan = ptzHalfWidthTangent(params.zoom);
    const double hFov = 2 * std::atan(halfTan) * 180 / M_PI;
    const double vFov = 2 * std::atan(halfTan * viewHeight / viewWidth) * 180 / M_PI;
    const Peer v360 = measureV360(frame, hFov, vFov);

    const double ours = median(remapMs);
    std::printf("(a) time per frame\n");
    std::printf("    engine remap (3 planes)           %8.3f ms\n", ours);
    std::printf("    engine view to window pixels      %8.3f ms  (libyuv, not in v360's figure)\n", median(convertMs));
    if (v360.perFrameMs > 0) {
        std::printf("    ffmpeg v360 (bilinear)            %8.3f ms\n", v360.perFrameMs);
        std::printf("    ratio engine / v360               %8.3f   (goal at most 1.0)\n", ours / v360.perFrameMs);
        std::printf("    ratio engine incl. pixels / v360  %8.3f\n", (ours + median(convertMs)) / v360.perFrameMs);
    } else {
        std::printf("    ffmpeg v360: not measured (ffmpeg missing or failed)\n");
    }
    std::printf("\n(b) parameter change until the changed frame is ready (median of 60)\n");
    std::printf("    drag step (new centre)            %8.3f ms  (of it mesh and table %.3f ms)\n", median(dragMs),
                median(buildMs));
    std::printf("    zoom step (zoom + 0.025)          %8.3f ms\n", median(zoomMs));
    std::printf("    in strips, one thread: drag       %8.3f ms\n", median(stripDragMs));
    std::printf("    in strips, one thread: zoom       %8.3f ms\n", median(stripZoomMs));
    std::printf("    in strips, %d threads: drag        %8.3f ms  (wall clock)\n", shared.helpers() + 1,
                median(sharedDragMs));
    std::printf("    in strips, %d threads: zoom        %8.3f ms  (wall clock)\n", shared.helpers() + 1,
                median(sharedZoomMs));
    std::printf("    in strips, %d threads: CPU/change  %8.3f ms  (all threads, mean)\n", shared.helpers() + 1,
                sharedCpuMs);
    std::printf("    goal                              %8.3f ms\n", 5.0);
    if (v360.setUpMs > 0) {
        std::printf("    ffmpeg v360 map build per change  %8.3f ms\n", v360.setUpMs);
        std::printf("    ratio engine drag / v360          %8.4f\n", median(dragMs) / v360.setUpMs);
        std::printf("    ratio strips drag (wall) / v360   %8.4f\n", median(sharedDragMs) / v360.setUpMs);
    }

    if (KV_InitLib(".") != 0) return 1;
    plat::WindowClass windowClass;
    windowClass.name = "BenchPane";
    windowClass.windowProc = windowProc;
    plat::registerClass(windowClass);
    const EngineFigures engine = measureArrangement(seconds);
    std::printf("\n(c) one 2048x2048 source at 25 fps, through the engine, %.0f s\n", seconds);
    if (engine.sourceCores < 0 || engine.viewsCores < 0) {
        std::printf("    not measured (the device simulator or the engine failed)\n");
    } else {
        std::printf("    source alone (decoded, shown)     %8.3f cores\n", engine.sourceCores);
        std::printf("    source + four 640x360 PTZ views   %8.3f cores\n", engine.viewsCores);
        std::printf("    ratio                             %8.3f\n", engine.viewsCores / engine.sourceCores);
        if (engine.viewsShownCores > 0) {
            std::printf("    the same, source window shown     %8.3f cores  (ratio %.3f; the arrangement hides it)\n",
                        engine.viewsShownCores, engine.viewsShownCores / engine.sourceCores);
        }
        std::printf("    frames per second of the views    %.1f %.1f %.1f %.1f\n", engine.viewFps[0], engine.viewFps[1],
                    engine.viewFps[2], engine.viewFps[3]);
    }
    KV_FiniLib();
    return 0;
}
