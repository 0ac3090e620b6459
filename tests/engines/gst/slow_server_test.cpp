// RTSP servers that never finish an answer: one that trickles a byte at a time and one that sends
// an endless header. The stream must fail with its message within its connect attempts, and its
// connections must be closed: teardown never waits on a socket read.
#include "engine_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

enum class Answer { Trickle, EndlessHeader };

// A loopback RTSP server that answers every connection's first request slowly and never to the end.
class SlowRtspServer {
public:
    explicit SlowRtspServer(Answer answer) : answer_(answer) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listenFd_, 16) != 0 ||
            ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        acceptThread_ = std::thread([this] { acceptLoop(); });
    }
    ~SlowRtspServer() {
        running_ = false;
        if (acceptThread_.joinable()) acceptThread_.join();
        std::lock_guard lock(mutex_);
        for (auto& t : connections_) t.join();
        ::close(listenFd_);
    }
    std::string url() const { return "rtsp://127.0.0.1:" + std::to_string(port_) + "/PSIA/streaming/channels/101"; }
    int port() const { return port_; }
    int accepted() const { return accepted_; }
    // Connections the client has closed.
    int closedByClient() const { return closed_; }

private:
    void acceptLoop() {
        while (running_) {
            pollfd entry{listenFd_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++accepted_;
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }
    void serve(int fd) {
        // A well-formed start, then header lines that never end: whole lines ten times a second,
        // or one byte at a time.
        std::string pending = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n";
        const std::string line = "X-Padding: " + std::string(64, 'a') + "\r\n";
        while (running_) {
            // Whatever the client sends is read; its closing the connection ends this.
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 100) > 0) {
                char buffer[4096];
                if (::recv(fd, buffer, sizeof buffer, 0) <= 0) {
                    ++closed_;
                    break;
                }
            }
            if (pending.empty()) pending = line;
            std::size_t size = answer_ == Answer::Trickle ? 1 : pending.size();
            std::string piece = pending.substr(0, size);
            pending.erase(0, size);
            if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) {
                ++closed_;
                break;
            }
        }
        ::close(fd);
    }

    Answer answer_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{true};
    std::atomic<int> accepted_{0};
    std::atomic<int> closed_{0};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::vector<std::thread> connections_;  // guarded by mutex_
};

TEST(SlowRtspServers, AStreamThatNeverGetsAnAnswerFailsAndItsConnectionsAreClosed) {
    ensureEngine();
    ASSERT_EQ(KV_Command("set connect-timeout-ms 1500"), 0);
    for (Answer answer : {Answer::Trickle, Answer::EndlessHeader}) {
        SCOPED_TRACE(answer == Answer::Trickle ? "trickle" : "endless header");
        SlowRtspServer server(answer);
        ASSERT_GT(server.port(), 0);
        std::size_t mark = messageMark();
        int handle = KV_Play(server.url().c_str(), simAuth, 0, nullptr, "", "", 0);
        ASSERT_GE(handle, 0);
        // Two attempts (the fixture's connect-attempts) of 1.5 s each, with room for a loaded machine.
        ASSERT_TRUE(waitForMessage(handle, KV_MSG_STREAM_FAILED, 20s, mark));
        EXPECT_EQ(KV_Command(("stream-failure " + std::to_string(handle)).c_str()), KV_ERR_CONNECT);
        EXPECT_GE(server.accepted(), 2);
        // Every attempt's connection was given up, not left waiting for the rest of the answer.
        EXPECT_TRUE(waitUntil([&] { return server.closedByClient() == server.accepted(); }, 10s))
            << server.closedByClient() << " of " << server.accepted() << " closed";
        EXPECT_EQ(KV_Stop(handle), 0);
    }
    KV_Command("set connect-timeout-ms 10000");
}

}  // namespace
