#include "engine_fixture.h"

#include "platform/messages.h"
#include "platform/surface.h"
#include "platform/window_class.h"
#include "platform/window_surface.h"
#include "platform/window_tree.h"

#include <curl/curl.h>
#include <gst/gst.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace gsttest {

namespace {

// Starts device-sim and reads its ports; stops it by pid when the test program ends. Every test
// program of a build folder shares one archive cache, so the recordings are encoded once.
struct SimProcess {
    DeviceSim sim;

    SimProcess() {
        char pattern[] = "/tmp/kovel-sim-XXXXXX";
        if (!mkdtemp(pattern)) return;
        sim.workDir = pattern;
        // ZELVANE_SIM_ARCHIVE_CACHE names another cache folder; set but empty, the simulator
        // encodes its archives itself (the check of the listed plugins needs the encoders).
        const char* cacheSetting = std::getenv("ZELVANE_SIM_ARCHIVE_CACHE");
        const std::string cache = cacheSetting ? cacheSetting : DEVICE_SIM_ARCHIVE_CACHE;
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            std::string auth = std::string(simUser) + ":" + simPassword;
            if (!cache.empty())
                execl(DEVICE_SIM_PATH, DEVICE_SIM_PATH, "--auth", auth.c_str(), "--work-dir", sim.workDir.c_str(),
                      "--channels", "3", "--upgrade-ms", "1200", "--archive-cache", cache.c_str(),
                      static_cast<char*>(nullptr));
            else
                execl(DEVICE_SIM_PATH, DEVICE_SIM_PATH, "--auth", auth.c_str(), "--work-dir", sim.workDir.c_str(),
                      "--channels", "3", "--upgrade-ms", "1200", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        sim.pid = child;
        FILE* out = fdopen(pipeFds[0], "r");
        char line[256];
        while (out && std::fgets(line, sizeof line, out)) {
            std::sscanf(line, "RTSP_PORT=%d", &sim.rtspPort);
            std::sscanf(line, "HTTP_PORT=%d", &sim.httpPort);
            if (std::strncmp(line, "READY", 5) == 0) break;
        }
        if (out) std::fclose(out);
    }

    ~SimProcess() {
        if (sim.pid > 0) {
            kill(sim.pid, SIGTERM);
            int status;
            waitpid(sim.pid, &status, 0);
        }
        std::error_code ignored;
        if (!sim.workDir.empty()) std::filesystem::remove_all(sim.workDir, ignored);
    }
};

std::mutex messagesMutex;
std::condition_variable messagesChanged;
std::vector<Message> messages;  // guarded by messagesMutex

std::mutex hookMutex;
std::function<void(int, int)> messageHook;  // guarded by hookMutex

int32_t recordMessage(int32_t handle, int32_t kind, void*) {
    {
        std::lock_guard lock(messagesMutex);
        messages.push_back({handle, kind});
    }
    messagesChanged.notify_all();
    std::lock_guard lock(hookMutex);
    if (messageHook) messageHook(handle, kind);
    return 0;
}

std::size_t collect(void* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(static_cast<char*>(data), size * count);
    return size * count;
}

plat::LRESULT videoWindowProc(plat::HWND window, std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
    return plat::defWindowProc(window, message, wParam, lParam);
}

}  // namespace

std::string DeviceSim::rtsp(const std::string& path) const {
    return "rtsp://127.0.0.1:" + std::to_string(rtspPort) + path;
}

std::string DeviceSim::http(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(httpPort) + path;
}

std::string DeviceSim::control(const std::string& pathAndQuery, bool post) const {
    std::string body;
    CURL* curl = curl_easy_init();
    std::string url = http("/control/" + pathAndQuery);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (post) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return body;
}

const DeviceSim& device() {
    static SimProcess process;
    EXPECT_GT(process.sim.rtspPort, 0) << "device-sim did not start";
    return process.sim;
}

void ensureEngine() {
    static bool ready = [] {
        if (!gst_is_initialized()) gst_init(nullptr, nullptr);
        EXPECT_EQ(KV_InitLib("/nonexistent-folder-is-fine"), 0);
        KV_SetMessageHandler(recordMessage, nullptr);
        KV_Command("set stall-timeout-ms 1500");
        KV_Command("set reconnect-min-ms 200");
        KV_Command("set reconnect-max-ms 1000");
        KV_Command("set connect-attempts 2");
        KV_Command("set upgrade-poll-ms 100");
        KV_Command("set http-stall-seconds 2");
        return true;
    }();
    (void)ready;
}

std::size_t messageMark() {
    std::lock_guard lock(messagesMutex);
    return messages.size();
}

bool hasMessage(int handle, int kind, std::size_t mark) {
    std::lock_guard lock(messagesMutex);
    for (std::size_t i = mark; i < messages.size(); ++i)
        if (messages[i].handle == handle && messages[i].kind == kind) return true;
    return false;
}

bool waitForMessage(int handle, int kind, std::chrono::milliseconds timeout, std::size_t mark) {
    std::unique_lock lock(messagesMutex);
    return messagesChanged.wait_for(lock, timeout, [&] {
        for (std::size_t i = mark; i < messages.size(); ++i)
            if (messages[i].handle == handle && messages[i].kind == kind) return true;
        return false;
    });
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int messageCount(int handle, int kind, std::size_t mark) {
    std::lock_guard lock(messagesMutex);
    int count = 0;
    for (std::size_t i = mark; i < messages.size(); ++i)
        if ((handle < 0 || messages[i].handle == handle) && messages[i].kind == kind) ++count;
    return count;
}

void setMessageHook(std::function<void(int handle, int kind)> hook) {
    std::lock_guard lock(hookMutex);
    messageHook = std::move(hook);
}

TalkCounts talkCounts() {
    std::string json = device().control("talk", false);
    auto field = [&](const std::string& name) -> long long {
        std::size_t at = json.find("\"" + name + "\":");
        return at == std::string::npos ? -1 : std::atoll(json.c_str() + at + name.size() + 3);
    };
    TalkCounts counts;
    counts.sessions = field("sessions");
    counts.open = field("open");
    counts.samples = field("samples");
    counts.loudSamples = field("loudSamples");
    counts.reports = field("reports");
    return counts;
}

int unusedLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

int threadsNamed(const std::string& name) {
    int count = 0;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        std::string comm = readFile(task.path().string() + "/comm");
        while (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm == name) ++count;
    }
    return count;
}

int framesDisplayed(int handle) { return KV_Command(("frames-displayed " + std::to_string(handle)).c_str()); }

VideoWindow::VideoWindow(int width, int height) {
    static bool registered = [] {
        plat::WindowClass windowClass;
        windowClass.name = "KovelTestVideo";
        windowClass.windowProc = videoWindowProc;
        return plat::registerClass(windowClass);
    }();
    EXPECT_TRUE(registered);
    window_ = plat::createWindow("KovelTestVideo", "video", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, width, height,
                                 nullptr);
    EXPECT_NE(window_, nullptr);
}

VideoWindow::~VideoWindow() {
    if (window_) plat::destroyWindow(window_);
}

std::uint32_t VideoWindow::pixel(int x, int y) const {
    auto surface = plat::windowSurface(window_);
    if (!surface) return 0;
    plat::SurfaceLock lock(surface->mutex());
    return surface->at(x, y);
}

TempDir::TempDir() {
    char pattern[] = "/tmp/kovel-test-XXXXXX";
    dir_ = mkdtemp(pattern) ? pattern : "/tmp";
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (dir_ != "/tmp") std::filesystem::remove_all(dir_, ignored);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool fileExists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

int countFrames(const std::string& path, bool* firstIsKey) {
    std::string description = "filesrc location=\"" + path + "\" ! qtdemux name=d d.video_0 ! fakesink name=out";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        return -1;
    }
    struct Count {
        int frames = 0;
        bool firstKey = false;
    } count;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer user) {
            auto* c = static_cast<Count*>(user);
            if (c->frames++ == 0)
                c->firstKey = !GST_BUFFER_FLAG_IS_SET(GST_PAD_PROBE_INFO_BUFFER(info), GST_BUFFER_FLAG_DELTA_UNIT);
            return GST_PAD_PROBE_OK;
        },
        &count, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (firstIsKey) *firstIsKey = count.firstKey;
    return ok ? count.frames : -1;
}

bool makeClip(const std::string& path, int frames) {
    std::string description = "videotestsrc num-buffers=" + std::to_string(frames) +
                              " pattern=smpte ! video/x-raw,width=160,height=120,framerate=25/1 ! x264enc "
                              "speed-preset=ultrafast bframes=0 key-int-max=5 ! h264parse ! mp4mux ! filesink "
                              "location=\"" + path + "\"";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

}  // namespace gsttest
