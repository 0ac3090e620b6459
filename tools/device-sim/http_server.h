// A small HTTP/1.1 server for the device simulator: loopback only, one thread per connection,
// one request per connection (every answer closes it). Enough for the transfers a device offers:
// bodies with Content-Length, answers written whole or streamed by a callback.
#pragma once

#include "http_request.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devsim {

// Writes part of a streamed body; false once the client is gone or the server stops. Writing 0
// bytes only asks that.
using BodyWriter = std::function<bool(const char* data, std::size_t size)>;

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain";
    std::map<std::string, std::string> headers;
    std::string body;
    // When set, the body is produced by this callback instead: contentLength is announced and the
    // callback writes (it may write less and return, which closes the connection mid-body).
    std::function<void(const BodyWriter&)> streamBody;
    std::uint64_t contentLength = 0;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpServer {
public:
    explicit HttpServer(HttpHandler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port). False when the socket cannot be bound.
    bool start(std::uint16_t port);
    std::uint16_t port() const { return port_; }
    void stop();

private:
    void acceptLoop();
    void serve(int fd);

    HttpHandler handler_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    std::thread acceptThread_;
    std::mutex connectionsMutex_;
    std::vector<int> openFds_;             // guarded by connectionsMutex_
    std::vector<std::thread> connections_;  // guarded by connectionsMutex_
};

}  // namespace devsim
