/*
 * Accepts loopback connections on one thread and serves each on a thread of its own. serve()
 * collects bytes up to the blank line, parses them, reads the announced body, calls the handler
 * and writes its answer. The descriptors and threads of the connections are shared under
 * connectionsMutex_, so that stop() can wake blocked connections and wait for them. The handler
 * runs on the connection threads, several at once, and has to guard what it shares.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace devsim {

namespace {

// 256 MiB; a body is held in memory as a whole, and a larger Content-Length is answered with 413
// before any further body is read.
constexpr std::size_t maxBodyBytes = 256u * 1024u * 1024u;

bool writeAll(int fd, const char* data, std::size_t size) {
    // With nothing to send, a poll without waiting asks about the peer: 0 events means it is still
    // there, while a hang-up, an error or a peer that has closed its sending side gives false.
    if (size == 0) {
        pollfd entry{fd, POLLRDHUP, 0};
        return ::poll(&entry, 1, 0) == 0;
    }
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the process. send may take only part of the data, hence the loop.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

const char* reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Payload Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

}  // namespace

HttpServer::HttpServer(HttpHandler handler) : handler_(std::move(handler)) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(std::uint16_t port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    // Read back from the socket, because with port 0 the kernel has chosen the number.
    port_ = ntohs(address.sin_port);
    // Set before the thread starts, or acceptLoop could see false and end at once.
    running_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

// Does nothing unless the server runs, so the destructor may follow an explicit call. It must not
// be called from a handler, as it joins that handler's own thread.
void HttpServer::stop() {
    if (!running_.exchange(false)) return;
    ::shutdown(listenFd_, SHUT_RDWR);
    // Joined before the descriptor is closed, so the loop cannot poll a number that has been
    // reused. From here on no connection is added.
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(connectionsMutex_);
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
        threads.swap(connections_);
    }
    // Joined without the lock: serve() takes the same mutex before it ends, and holding it here
    // would deadlock.
    for (auto& thread : threads) thread.join();
}

void HttpServer::acceptLoop() {
    while (running_) {
        pollfd entry{listenFd_, POLLIN, 0};
        // The 200 ms timeout makes the loop look at running_ again even when nobody connects.
        int ready = ::poll(&entry, 1, 200);
        if (ready <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(connectionsMutex_);
        // Listed before its thread starts, since serve() removes the entry when it finishes.
        openFds_.push_back(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpServer::serve(int fd) {
    std::string data;
    char chunk[16384];
    std::size_t headerEnd = std::string::npos;
    bool ok = true;
    while (ok && (headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > maxHeaderBytes) ok = false;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) ok = false;
        else data.append(chunk, std::size_t(n));
    }
    HttpRequest request;
    HttpResponse response;
    if (ok) {
        if (!parseRequestHead(data.substr(0, headerEnd), request)) {
            ok = false;
            response.status = 400;
        }
    }
    if (ok) {
        std::uint64_t length = 0;
        if (!requestBodyLength(request, maxBodyBytes, length)) {
            ok = false;
            response.status = 413;
        } else {
            if (request.header("expect") == "100-continue") {
                static const char cont[] = "HTTP/1.1 100 Continue\r\n\r\n";
                writeAll(fd, cont, sizeof cont - 1);
            }
            request.body = data.substr(headerEnd + 4);
            while (request.body.size() < length) {
                ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) break;
                request.body.append(chunk, std::size_t(n));
            }
            // A client that left early gets no answer. Bytes beyond the announced length are cut
            // off, not read as another request.
            if (request.body.size() < length) ok = false;
            else request.body.resize(length);
        }
    }
    if (ok) response = handler_(request);
    // A failure that left the status at 200, such as a lost connection, is closed without an
    // answer; 400 and 413 are still sent.
    if (ok || response.status != 200) {
        std::uint64_t length = response.streamBody ? response.contentLength : response.body.size();
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonOf(response.status) + "\r\n";
        head += "Content-Type: " + response.contentType + "\r\n";
        head += "Content-Length: " + std::to_string(length) + "\r\n";
        for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
        head += "Connection: close\r\n\r\n";
        // HEAD gets the same header fields, including the length, but no body.
        if (writeAll(fd, head.data(), head.size()) && request.method != "HEAD") {
            if (response.streamBody)
                response.streamBody([fd](const char* bytes, std::size_t size) { return writeAll(fd, bytes, size); });
            else
                writeAll(fd, response.body.data(), response.body.size());
        }
    }
    ::shutdown(fd, SHUT_WR);
    {
        // Taken off the list before the close, so stop() cannot shut down a reused descriptor
        // number.
        std::lock_guard lock(connectionsMutex_);
        openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
    }
    ::close(fd);
}

}  // namespace devsim
