// zelvane-host --listen under bad input: messages too large or not UTF-8, idle connections that
// never send a request, more WebSockets than the cap, a process out of descriptors, and a page
// that asks for pictures and never reads them. Each is refused or closed with a clear reason and
// the host goes on serving the other pages.
#include "web_test_support.h"

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// A figure from /proc/PID/status ("VmHWM", "VmRSS") in kB; -1 when it cannot be read.
long statusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// User and system CPU time of a process in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

// True when the peer closed the socket within waitMs.
bool closedByPeer(tcp::socket& socket, int waitMs) {
    pollfd ready{socket.native_handle(), POLLIN, 0};
    if (poll(&ready, 1, waitMs) <= 0) return false;
    char byte;
    return ::recv(socket.native_handle(), &byte, 1, MSG_DONTWAIT) == 0;
}

class WebLimitsTest : public WebServerTest {
protected:
    tcp::socket idle() {
        tcp::socket socket(io_);
        tcp::resolver resolver(io_);
        asio::connect(socket, resolver.resolve("127.0.0.1", address_.port));
        return socket;
    }
};

TEST_F(WebLimitsTest, MessagesTooLargeOrNotUtf8CloseOnlyTheirConnection) {
    const struct {
        std::string payload;
        bool binary;
        websocket::close_code expected;
    } cases[] = {
        {std::string(5u << 20, ' '), false, websocket::close_code::too_big},
        {"{\"op\":\"pump\",\"ms\":0,\"x\":\"\xC3\x28\"}", false, websocket::close_code::bad_payload},
    };
    for (const auto& item : cases) {
        websocket::stream<tcp::socket> socket(io_);
        ASSERT_TRUE(open(socket, address_.token, pageOrigin()));
        socket.text(!item.binary);
        beast::error_code error;
        socket.write(asio::buffer(item.payload), error);
        beast::flat_buffer buffer;
        socket.read(buffer, error);
        // The host closes with the code that says why; the close may also reach the client as a
        // reset when the host's teardown overtakes the close frame.
        ASSERT_TRUE(error);
        if (error == websocket::error::closed) {
            EXPECT_EQ(socket.reason().code, item.expected);
        }
    }
    // Malformed JSON is answered on a connection that stays open; so is the next request.
    websocket::stream<tcp::socket> socket(io_);
    ASSERT_TRUE(open(socket, address_.token, pageOrigin()));
    socket.text(true);
    socket.write(asio::buffer(std::string("{\"op\":")));
    beast::flat_buffer buffer;
    socket.read(buffer);
    const Json answer = Json::parse(beast::buffers_to_string(buffer.data()));
    EXPECT_EQ(answer["ok"], false);
    EXPECT_NE(answer["error"].get<std::string>().find("malformed JSON"), std::string::npos);
    EXPECT_EQ(exchange(socket, Json{{"id", 2}, {"op", "pump"}, {"ms", 0}})["ok"], true);
}

TEST_F(WebLimitsTest, IdleConnectionsAreDroppedAndCannotLockThePageOut) {
    std::vector<std::unique_ptr<tcp::socket>> crowd;
    for (int i = 0; i < 200; ++i) crowd.push_back(std::make_unique<tcp::socket>(idle()));
    EXPECT_EQ(pageStatus("/?token=" + address_.token, "127.0.0.1:" + address_.port), 200);
    EXPECT_TRUE(closedByPeer(*crowd.front(), 2000)) << "the oldest waiting connection makes room";
    // The newest one sent nothing either: it is dropped once its deadline passed.
    EXPECT_TRUE(closedByPeer(*crowd.back(), 10000));
}

TEST_F(WebLimitsTest, WebSocketsBeyondTheCapAreRefusedUntilOneCloses) {
    std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> open_;
    for (int i = 0; i < 32; ++i) {
        open_.push_back(std::make_unique<websocket::stream<tcp::socket>>(io_));
        ASSERT_TRUE(open(*open_.back(), address_.token, pageOrigin())) << i;
    }
    websocket::stream<tcp::socket> refused(io_);
    EXPECT_FALSE(open(refused, address_.token, pageOrigin()));
    open_.front()->close(websocket::close_code::normal);
    bool admitted = false;
    for (int attempt = 0; attempt < 50 && !admitted; ++attempt) {
        websocket::stream<tcp::socket> again(io_);
        admitted = open(again, address_.token, pageOrigin());
        if (!admitted) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(admitted);
}

TEST_F(WebLimitsTest, APageThatNeverReadsIsClosedAndTheHostStaysSmall) {
    websocket::stream<tcp::socket> greedy(io_);
    ASSERT_TRUE(open(greedy, address_.token, pageOrigin()));
    ASSERT_EQ(exchange(greedy, Json{{"id", 1}, {"op", "create"}, {"width", 1920}, {"height", 1080}})["ok"], true);
    const long before = statusKb(host_.pid(), "VmRSS");
    greedy.text(true);
    beast::error_code error;
    for (int i = 0; i < 40 && !error; ++i) {
        greedy.write(asio::buffer(Json{{"id", 10 + i}, {"op", "frame"}, {"control", 1}}.dump()), error);
    }
    // Whatever was sent before the host gave up is still readable, then the connection ends.
    for (int read = 0; read < 100 && !error; ++read) {
        beast::flat_buffer buffer;
        greedy.read(buffer, error);
    }
    EXPECT_TRUE(error) << "the connection was closed";
    const long peak = statusKb(host_.pid(), "VmHWM");
    EXPECT_LT(peak - before, 160 * 1024) << "40 raw pictures of 8 MB were never all held";
    websocket::stream<tcp::socket> next(io_);
    ASSERT_TRUE(open(next, address_.token, pageOrigin()));
    EXPECT_EQ(exchange(next, Json{{"id", 1}, {"op", "pump"}, {"ms", 0}})["ok"], true);
}

// Threads of a process, from /proc/PID/task.
int threadCount(pid_t pid) {
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

TEST_F(WebLimitsTest, APageClosedWhileItsStreamsPlayLeavesNoControlAndNoThread) {
    const int threadsBefore = threadCount(host_.pid());
    {
        websocket::stream<tcp::socket> page(io_);
        ASSERT_TRUE(open(page, address_.token, pageOrigin()));
        ASSERT_EQ(exchange(page, Json{{"id", 1}, {"op", "create"}, {"params", {{"wndtype", "2"}}}})["ok"], true);
        const char* info =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><ServerInfo><IP>127.0.0.1</IP><RTSPPort>554</RTSPPort>"
            "<TotalChannelNum>4</TotalChannelNum><AnalogChannelNum>4</AnalogChannelNum></ServerInfo>";
        exchange(page, Json{{"id", 2}, {"op", "call"}, {"control", 1}, {"method", "SetServerInfo"}, {"args", {info}}});
        for (int pane = 0; pane < 4; ++pane) {
            EXPECT_EQ(exchange(page, Json{{"id", 3 + pane}, {"op", "call"}, {"control", 1}, {"method", "StartRealPlay"},
                                          {"args", {pane + 1, pane}}})["result"], 0);
        }
        exchange(page, Json{{"id", 9}, {"op", "pump"}, {"ms", 500}});
        EXPECT_GT(threadCount(host_.pid()), threadsBefore) << "the streams run on threads of their own";
        // The page goes away in the middle of a request, without a closing handshake.
        page.text(true);
        page.write(asio::buffer(Json{{"id", 10}, {"op", "pump"}, {"ms", 2000}}.dump()));
        page.next_layer().close();
    }
    int threads = threadCount(host_.pid());
    for (int waited = 0; waited < 5000 && threads > threadsBefore; waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        threads = threadCount(host_.pid());
    }
    EXPECT_EQ(threads, threadsBefore) << "the page's controls and their streams ended";
    websocket::stream<tcp::socket> next(io_);
    ASSERT_TRUE(open(next, address_.token, pageOrigin()));
    EXPECT_EQ(exchange(next, Json{{"id", 1}, {"op", "call"}, {"control", 1}, {"method", "ZVA_GetLastError"}})["error"],
              "no control 1");
}

TEST(WebDescriptorsTest, OutOfDescriptorsTheHostWaitsInsteadOfSpinningAndRecovers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' runtimes open files of their own while they check (the memory map), and
    // fail without descriptors; the plain build runs this test.
    GTEST_SKIP() << "a sanitizer runtime needs descriptors itself";
#endif
    TempHome home;
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit low = saved;
    low.rlim_cur = 64;  // the host inherits it
    setrlimit(RLIMIT_NOFILE, &low);
    HostProcess host(home, {"--listen", "0", "--module-dir", ZELVANE_MODULE_DIR}, HostProcess::Transport::NetworkOnly);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(host.running());
    const Address address = readAddress(host);
    ASSERT_FALSE(address.port.empty());
    asio::io_context io;
    tcp::resolver resolver(io);
    const auto endpoints = resolver.resolve("127.0.0.1", address.port);
    std::vector<std::unique_ptr<tcp::socket>> crowd;
    for (int i = 0; i < 150; ++i) {
        crowd.push_back(std::make_unique<tcp::socket>(io));
        asio::connect(*crowd.back(), endpoints);
    }
    const long ticks = cpuTicks(host.pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(cpuTicks(host.pid()) - ticks, sysconf(_SC_CLK_TCK) / 2) << "the accept loop spins";
    crowd.clear();
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        tcp::socket socket(io);
        asio::connect(socket, endpoints);
        http::request<http::empty_body> request(http::verb::get, "/?token=" + address.token, 11);
        request.set(http::field::host, "127.0.0.1:" + address.port);
        beast::error_code error;
        http::write(socket, request, error);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        if (!error) http::read(socket, buffer, response, error);
        served = !error && response.result_int() == 200;
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(served);
}

}  // namespace
