// Device exports through zelvane-host on the GStreamer engine, against small loopback devices: one
// that sends half of its answer and holds the rest until the test lets it go, and one that takes
// connections and never answers. While an export waits on the device, the host answers the page's
// other calls; the export's own answer comes when the transfer ends, with the engine's result.
// The time a plain call takes during a transfer is printed (and recorded as a test property),
// never asserted: the order of the answers is what the tests check.
#include "host_test_support.h"
#include "web_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int listenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        port = 0;
        return fd;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Answers each request with 200 and a body, of which it sends the first half at once and the rest
// only after open(); connections are served one after the other.
class HeldDevice {
public:
    explicit HeldDevice(std::string body) : body_(std::move(body)) {
        listenFd_ = listenOnLoopback(port_);
        if (port_ > 0) thread_ = std::thread([this] { serve(); });
    }
    ~HeldDevice() {
        open();
        running_ = false;
        if (thread_.joinable()) thread_.join();
        ::close(listenFd_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    void serve() {
        while (running_) {
            pollfd entry{listenFd_, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) continue;
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            answer(fd);
            ::close(fd);
        }
    }
    void answer(int fd) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 5000) <= 0) return;
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count <= 0) return;
            request.append(buffer, std::size_t(count));
        }
        const std::size_t half = body_.size() / 2;
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body_.substr(0, half);
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        {
            std::unique_lock lock(mutex_);
            opened_.wait(lock, [this] { return open_; });
        }
        const std::string rest = body_.substr(half);
        ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    }

    std::string body_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{true};
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;  // guarded by mutex_
    std::thread thread_;
};

// Takes connections (the kernel completes them) and never answers.
class SilentDevice {
public:
    SilentDevice() { fd_ = listenOnLoopback(port_); }
    ~SilentDevice() { ::close(fd_); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class HostTransfersTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef ZELVANE_GST_MODULE_DIR
        GTEST_SKIP() << "built without the GStreamer engine";
#else
        // The exports write only inside the settings' local folders; the download folder is one.
        folder_ = home_.path() + "/Web/DownloadFiles";
        fs::create_directories(folder_);
        host_ = std::make_unique<HostProcess>(home_, std::vector<std::string>{"--module-dir", ZELVANE_GST_MODULE_DIR});
        ASSERT_TRUE(host_->running());
        send(1, Json{{"op", "create"}, {"params", {{"wndtype", "1"}}}, {"width", 320}, {"height", 240}});
        ASSERT_EQ(answerOf(1)["control"], 1);
#endif
    }
    void TearDown() override {
        if (host_) {
            EXPECT_EQ(host_->finish(), 0);
        }
    }

    void send(int id, Json request) {
        request["id"] = id;
        host_->sendLine(request.dump());
    }
    void sendCall(int id, const std::string& method, Json args = Json::array(), int control = 1) {
        send(id, Json{{"op", "call"}, {"control", control}, {"method", method}, {"args", args}});
    }
    // The answer of request id; answers of other requests that come first are kept for later.
    Json answerOf(int id) {
        for (;;) {
            const auto kept = answers_.find(id);
            if (kept != answers_.end()) {
                Json answer = kept->second;
                answers_.erase(kept);
                return answer;
            }
            const std::string line = host_->readLine();
            if (line.empty()) return Json{{"ok", false}, {"error", "the host ended"}};
            const Json message = Json::parse(line, nullptr, false);
            if (message.is_discarded() || message.contains("event")) continue;
            order_.push_back(message.value("id", -1));
            answers_[message.value("id", -1)] = message;
        }
    }
    bool answered(int id) const { return std::find(order_.begin(), order_.end(), id) != order_.end(); }
    std::string exportTarget(const std::string& name) const { return folder_ + "/" + name; }

    // Plain calls of the page while a transfer runs: each answered, the slowest answer's time.
    double plainCallsAnswered(int firstId, int count) {
        double slowestMs = 0;
        for (int i = 0; i < count; ++i) {
            const auto start = Clock::now();
            if (i % 2 == 0) {
                sendCall(firstId + i, "ZVA_GetLastError");
            } else {
                send(firstId + i, Json{{"op", "get"}, {"control", 1}, {"property", "m_iSelWnd"}});
            }
            const Json answer = answerOf(firstId + i);
            slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            EXPECT_EQ(answer["ok"], true) << answer;
        }
        return slowestMs;
    }

    TempHome home_;
    std::string folder_;
    std::unique_ptr<HostProcess> host_;
    std::map<int, Json> answers_;
    std::vector<int> order_;
};

// Two exports from a device that holds its answers: the page's other calls are answered while
// they wait, and the exports are answered once the device lets go, in call order, each with its
// result and its whole file.
TEST_F(HostTransfersTest, ThePageIsAnsweredWhileExportsWaitOnTheDevice) {
    const std::string body(200000, 'c');
    HeldDevice device(body);
    ASSERT_GT(device.port(), 0);
    send(2, Json{{"op", "engine"}, {"text", "set device-file-timeout-ms 30000"}});
    ASSERT_EQ(answerOf(2)["result"], 0);
    sendCall(10, "ZVA_ExportDeviceConfig", {device.url("/config"), "admin:pw", exportTarget("first.bin"), 0});
    sendCall(11, "ZVA_ExportDeviceConfig", {device.url("/config"), "admin:pw", exportTarget("second.bin"), 0});
    const double slowestMs = plainCallsAnswered(100, 20);
    std::printf("slowest answer to a plain call during the export: %.2f ms\n", slowestMs);
    RecordProperty("slowest_plain_answer_us", int(slowestMs * 1000));
    // The device still holds the rest: neither export can have ended.
    EXPECT_FALSE(answered(10));
    EXPECT_FALSE(answered(11));
    device.open();
    const Json first = answerOf(10);
    const Json second = answerOf(11);
    EXPECT_EQ(first, (Json{{"id", 10}, {"ok", true}, {"result", 0}}));
    EXPECT_EQ(second, (Json{{"id", 11}, {"ok", true}, {"result", 0}}));
    EXPECT_LT(std::find(order_.begin(), order_.end(), 10), std::find(order_.begin(), order_.end(), 11));
    EXPECT_EQ(readFile(exportTarget("first.bin")), body);
    EXPECT_EQ(readFile(exportTarget("second.bin")), body);
}

// A device that never answers fails the export within its bound; the answer is the failure value
// and the last error right after it is the engine's code for a device that could not be reached.
TEST_F(HostTransfersTest, AnExportFromASilentDeviceFailsWithItsErrorWhileThePageIsAnswered) {
    SilentDevice device;
    ASSERT_GT(device.port(), 0);
    send(2, Json{{"op", "engine"}, {"text", "set device-file-timeout-ms 1500"}});
    ASSERT_EQ(answerOf(2)["result"], 0);
    sendCall(10, "ZVA_ExportDeviceConfig", {device.url("/config"), "", exportTarget("silent.bin"), 0});
    plainCallsAnswered(100, 4);
    EXPECT_FALSE(answered(10));
    EXPECT_EQ(answerOf(10), (Json{{"id", 10}, {"ok", true}, {"result", -1}}));
    sendCall(11, "ZVA_GetLastError");
    EXPECT_EQ(answerOf(11)["result"], 1005);  // KV_ERR_CONNECT
    EXPECT_FALSE(fs::exists(exportTarget("silent.bin")));
    EXPECT_FALSE(fs::exists(exportTarget("silent.bin.part")));
}

// Destroying the control while its exports wait answers them as failed at once, and the host goes
// on serving; the transfer that ran ends on its own later, and the host still ends cleanly.
TEST_F(HostTransfersTest, DestroyingTheControlAnswersItsWaitingExportsAndTheHostGoesOn) {
    HeldDevice device(std::string(100000, 'd'));
    ASSERT_GT(device.port(), 0);
    send(2, Json{{"op", "engine"}, {"text", "set device-file-timeout-ms 30000"}});
    ASSERT_EQ(answerOf(2)["result"], 0);
    sendCall(10, "ZVA_ExportDeviceConfig", {device.url("/config"), "", exportTarget("a.bin"), 0});
    sendCall(11, "ZVA_ExportDeviceConfig", {device.url("/config"), "", exportTarget("b.bin"), 0});
    plainCallsAnswered(100, 2);
    send(12, Json{{"op", "destroy"}, {"control", 1}});
    const Json dropped = {{"ok", false}, {"error", "the control was destroyed before the call ended"}};
    for (int id : {10, 11}) {
        Json answer = answerOf(id);
        EXPECT_EQ(answer["ok"], false) << answer;
        EXPECT_EQ(answer["error"], dropped["error"]) << answer;
    }
    EXPECT_EQ(answerOf(12)["ok"], true);
    send(13, Json{{"op", "create"}});
    ASSERT_EQ(answerOf(13)["control"], 2);
    sendCall(14, "ZVA_GetLastError", Json::array(), 2);
    EXPECT_EQ(answerOf(14)["ok"], true);
    device.open();
    // The second export never started: only the first's device connection happened.
    EXPECT_FALSE(fs::exists(exportTarget("b.bin")));
}

// The same over the WebSocket: the page's other requests are answered while an export waits.
TEST(HostTransfersWebTest, ThePageIsAnsweredOverTheWebSocketWhileAnExportWaits) {
#ifndef ZELVANE_GST_MODULE_DIR
    GTEST_SKIP() << "built without the GStreamer engine";
#else
    TempHome home;
    fs::create_directories(home.path() + "/Web/DownloadFiles");
    HostProcess host(home, {"--listen", "0", "--module-dir", ZELVANE_GST_MODULE_DIR}, HostProcess::Transport::NetworkOnly);
    ASSERT_TRUE(host.running());
    const Address address = readAddress(host);
    ASSERT_FALSE(address.port.empty());
    asio::io_context io;
    websocket::stream<tcp::socket> socket(io);
    tcp::resolver resolver(io);
    asio::connect(socket.next_layer(), resolver.resolve("127.0.0.1", address.port));
    // As browsers do for WebSockets: a request is not held back until the previous one is acknowledged.
    socket.next_layer().set_option(tcp::no_delay(true));
    const std::string origin = "http://127.0.0.1:" + address.port;
    socket.set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& request) { request.set(http::field::origin, origin); }));
    socket.handshake("127.0.0.1:" + address.port, "/ws?token=" + address.token);
    socket.text(true);
    std::vector<int> order;
    const auto answerOf = [&](int id) {
        for (;;) {
            beast::flat_buffer buffer;
            beast::error_code error;
            socket.read(buffer, error);
            if (error) return Json{{"ok", false}, {"error", error.message()}};
            if (!socket.got_text()) continue;
            const Json message = Json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
            if (message.is_discarded() || !message.contains("id")) continue;
            order.push_back(message.value("id", -1));
            if (message["id"] == id) return message;
        }
    };
    const auto send = [&](int id, Json request) {
        request["id"] = id;
        socket.write(asio::buffer(request.dump()));
    };
    const std::string body(100000, 'w');
    HeldDevice device(body);
    send(1, Json{{"op", "create"}, {"width", 320}, {"height", 240}});
    ASSERT_EQ(answerOf(1)["control"], 1);
    send(2, Json{{"op", "engine"}, {"text", "set device-file-timeout-ms 30000"}});
    ASSERT_EQ(answerOf(2)["result"], 0);
    // The same calls before the export, for comparison.
    const auto slowestOf = [&](int firstId) {
        double slowest = 0;
        for (int id = firstId; id < firstId + 10; ++id) {
            const auto start = Clock::now();
            send(id, Json{{"op", "call"}, {"control", 1}, {"method", "ZVA_GetLastError"}, {"args", Json::array()}});
            EXPECT_EQ(answerOf(id)["ok"], true);
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        return slowest;
    };
    std::printf("slowest answer over the WebSocket without a transfer: %.2f ms\n", slowestOf(50));
    const std::string target = home.path() + "/Web/DownloadFiles/web.bin";
    send(10, Json{{"op", "call"}, {"control", 1}, {"method", "ZVA_ExportDeviceConfig"},
                  {"args", {device.url("/config"), "", target, 0}}});
    const double slowestMs = slowestOf(100);
    std::printf("slowest answer over the WebSocket during the export: %.2f ms\n", slowestMs);
    RecordProperty("slowest_plain_answer_us", int(slowestMs * 1000));
    EXPECT_EQ(std::find(order.begin(), order.end(), 10), order.end());
    device.open();
    EXPECT_EQ(answerOf(10), (Json{{"id", 10}, {"ok", true}, {"result", 0}}));
    EXPECT_EQ(readFile(target), body);
    socket.close(websocket::close_code::normal);
#endif
}

}  // namespace
