// device-sim: a simulated camera and recorder on loopback, for the real engine's tests and the
// offline demo. Prints "RTSP_PORT=<port>", "HTTP_PORT=<port>" and "READY" on standard output once
// both servers listen; runs until SIGTERM or SIGINT.
#include "device_endpoints.h"
#include "http_server.h"
#include "rtsp_device.h"

#include <glib-unix.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: device-sim [--channels N] [--width W] [--height H] [--fps F]\n"
                 "                  [--pattern plain|busy] [--bitrate-kbps K]\n"
                 "                  [--auth user:password] [--record-start YYYY-MM-DDTHH:MM:SSZ]\n"
                 "                  [--record-seconds S] [--rtsp-port P] [--http-port P]\n"
                 "                  [--upgrade-ms MS] [--work-dir DIR] [--refuse-auth]\n"
                 "                  [--fisheye-size N] [--archive-cache DIR]\n");
}

// Reads the time as UTC whatever the local time zone: "1970-01-02T00:00:00Z" gives 86400. On
// failure out keeps its value.
bool parseUtc(const char* text, std::int64_t& out) {
    std::tm tm{};
    if (!strptime(text, "%Y-%m-%dT%H:%M:%SZ", &tm)) return false;
    out = timegm(&tm);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Takes GStreamer's own options out of argv, so the loop below does not meet them as unknown.
    gst_init(&argc, &argv);
    devsim::DeviceOptions options;
    std::uint16_t httpPort = 0;
    int upgradeMs = 1500;
    bool refuse = false;
    std::string workDir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Moves i on to the option's value, so it may be called just once per option. A missing
        // value ends the process with status 2.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        // atoi gives 0 for text that is no number, which the lower bound then raises to 1.
        if (arg == "--channels") options.channels = std::max(1, std::atoi(value()));
        else if (arg == "--width") options.width = std::max(16, std::atoi(value()));
        else if (arg == "--height") options.height = std::max(16, std::atoi(value()));
        else if (arg == "--fps") options.fps = std::max(1, std::atoi(value()));
        else if (arg == "--pattern") {
            std::string pattern = value();
            if (pattern == "plain") options.pattern = devsim::VideoPattern::plain;
            else if (pattern == "busy") options.pattern = devsim::VideoPattern::busy;
            else {
                usage();
                return 2;
            }
        } else if (arg == "--bitrate-kbps") {
            char* end = nullptr;
            const char* text = value();
            long kbps = std::strtol(text, &end, 10);
            // Refuses text without digits, trailing characters ("4000k") and values outside
            // 0..100000. 0 is allowed and leaves the encoders at their own default rate.
            if (end == text || *end != '\0' || kbps < 0 || kbps > 100000) {
                usage();
                return 2;
            }
            options.bitrateKbps = int(kbps);
        }
        else if (arg == "--auth") {
            std::string auth = value();
            std::size_t colon = auth.find(':');
            // An empty user is refused because RtspDevice takes it to mean no authentication. The
            // first colon separates, so "user:a:b" has the password "a:b", and the password may be
            // empty.
            if (colon == std::string::npos || colon == 0) {
                usage();
                return 2;
            }
            options.user = auth.substr(0, colon);
            options.password = auth.substr(colon + 1);
        } else if (arg == "--record-start") {
            if (!parseUtc(value(), options.recordStartUnix)) {
                usage();
                return 2;
            }
        } else if (arg == "--record-seconds") options.recordSeconds = std::max(2, std::atoi(value()));
        else if (arg == "--rtsp-port") options.rtspPort = std::uint16_t(std::atoi(value()));
        else if (arg == "--http-port") httpPort = std::uint16_t(std::atoi(value()));
        else if (arg == "--upgrade-ms") upgradeMs = std::max(1, std::atoi(value()));
        else if (arg == "--work-dir") workDir = value();
        else if (arg == "--refuse-auth") refuse = true;
        else if (arg == "--archive-cache") options.archiveCache = value();
        else if (arg == "--fisheye-size") options.fisheyeSize = std::clamp(std::atoi(value()), 16, 4096);
        else {
            usage();
            return 2;
        }
    }
    // Remembered so that the end removes a folder made here, but leaves one given by --work-dir
    // alone.
    bool ownWorkDir = workDir.empty();
    if (ownWorkDir) {
        // An array rather than a pointer to a literal, since mkdtemp writes the final name over
        // the X's.
        char pattern[] = "/tmp/device-sim-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("device-sim: mkdtemp");
            return 1;
        }
        workDir = pattern;
    }
    // Has to be set before rtsp.start, which encodes the archives into this folder.
    options.workDir = workDir;

    devsim::RtspDevice rtsp;
    if (!rtsp.start(options)) return 1;
    // Comes after start: before it there is no authentication object to change, and start itself
    // admits the credentials. Without --auth this has no effect.
    if (refuse) rtsp.setRefuseCredentials(true);
    devsim::DeviceEndpoints endpoints(options, rtsp, upgradeMs);
    // The handler refers to endpoints, which is declared earlier and so outlives the server and
    // its threads.
    devsim::HttpServer http([&](const devsim::HttpRequest& request) { return endpoints.handle(request); });
    if (!http.start(httpPort)) {
        std::fprintf(stderr, "device-sim: cannot listen on 127.0.0.1:%u\n", unsigned(httpPort));
        return 1;
    }
    // Hands the endpoints the same setting as a request built here, without a connection.
    if (refuse) endpoints.handle(devsim::HttpRequest{"POST", "/control/refuse-auth", "on=1", {}, {}});

    // Runs the default main context, to which the RTSP server is attached: RTSP clients are served
    // from this loop, HTTP clients from their own threads.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto quit = [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
    };
    // GLib calls quit from the main loop, not inside the signal handler, where g_main_loop_quit
    // would not be allowed.
    g_unix_signal_add(SIGTERM, quit, loop);
    g_unix_signal_add(SIGINT, quit, loop);
    std::printf("RTSP_PORT=%u\nHTTP_PORT=%u\nREADY\n", unsigned(rtsp.port()), unsigned(http.port()));
    // Standard output to a pipe is buffered in blocks; without the flush a waiting parent process
    // would not see READY.
    std::fflush(stdout);
    g_main_loop_run(loop);
    // Waits for running handlers, so none of them still uses the endpoints or the work folder when
    // that is removed.
    http.stop();
    g_main_loop_unref(loop);
    if (ownWorkDir) {
        // With an error code remove_all reports a failure there instead of throwing, and the exit
        // status stays 0.
        std::error_code ignored;
        std::filesystem::remove_all(workDir, ignored);
    }
    return 0;
}
