#include "web_server.h"

#include "host_session.h"
#include "web_page.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// The largest message a page may send: a request line of the protocol.
constexpr std::size_t kMaxMessageBytes = 64u << 20;

// 32 random hexadecimal digits from the system's random source; empty when it cannot be read.
std::string randomToken() {
    unsigned char bytes[16];
    const int file = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (file < 0) return {};
    const ssize_t count = read(file, bytes, sizeof bytes);
    close(file);
    if (count != ssize_t(sizeof bytes)) return {};
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += hex[byte >> 4];
        token += hex[byte & 0xF];
    }
    return token;
}

// Compares without an early exit, so the time does not tell how much of a guess was right.
bool sameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The value of a query parameter of a request target, or empty.
std::string queryValue(const std::string& target, const std::string& name) {
    const std::size_t question = target.find('?');
    if (question == std::string::npos) return {};
    std::size_t at = question + 1;
    while (at <= target.size()) {
        std::size_t end = target.find('&', at);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos && pair.substr(0, equals) == name) return pair.substr(equals + 1);
        at = end + 1;
    }
    return {};
}

std::string pathOf(const std::string& target) { return target.substr(0, target.find('?')); }

}  // namespace

struct WebServer::Impl {
    ControlModule& module;
    std::vector<std::string> extraOrigins;
    std::string token;
    asio::io_context io;
    tcp::acceptor acceptor{io};

    Impl(ControlModule& m, std::vector<std::string> origins) : module(m), extraOrigins(std::move(origins)) {}

    std::uint16_t port() const {
        boost::system::error_code error;
        const auto endpoint = acceptor.local_endpoint(error);
        return error ? 0 : endpoint.port();
    }

    // The names the page's own requests give the host.
    bool hostAllowed(const std::string& host) const {
        const std::string suffix = ":" + std::to_string(port());
        return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
    }

    bool originAllowed(const std::string& origin) const {
        const std::string suffix = ":" + std::to_string(port());
        if (origin == "http://127.0.0.1" + suffix || origin == "http://localhost" + suffix) return true;
        for (const std::string& allowed : extraOrigins) {
            if (origin == allowed) return true;
        }
        return false;
    }

    void accept();
};

namespace {

// One WebSocket conversation: a session of its own, whose controls end with the connection.
class SocketConnection : public std::enable_shared_from_this<SocketConnection> {
public:
    SocketConnection(tcp::socket socket, ControlModule& module)
        : socket_(std::move(socket)),
          session_(
              module, [this](const std::string& line) { queue(line, false); },
              [this](std::string frame) { queue(std::move(frame), true); }) {
        socket_.read_message_max(kMaxMessageBytes);
    }

    ~SocketConnection() { session_.closeAll(); }

    void start(http::request<http::string_body> request) {
        auto self = shared_from_this();
        socket_.async_accept(request, [self](beast::error_code error) {
            if (!error) self->read();
        });
    }

private:
    void read() {
        auto self = shared_from_this();
        socket_.async_read(buffer_, [self](beast::error_code error, std::size_t) {
            if (error) {
                self->closed_ = true;
                return;
            }
            const std::string text = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            if (self->socket_.got_text()) {
                self->session_.handleLine(text);
            } else {
                self->session_.rejectLine("requests are text messages");
            }
            self->read();
        });
    }

    void queue(std::string message, bool binary) {
        if (closed_) return;
        outgoing_.push_back({std::move(message), binary});
        if (outgoing_.size() == 1) write();
    }

    void write() {
        auto self = shared_from_this();
        socket_.binary(outgoing_.front().binary);
        socket_.async_write(asio::buffer(outgoing_.front().data), [self](beast::error_code error, std::size_t) {
            if (error) {
                self->closed_ = true;
                self->outgoing_.clear();
                return;
            }
            self->outgoing_.pop_front();
            if (!self->outgoing_.empty()) self->write();
        });
    }

    struct Outgoing {
        std::string data;
        bool binary;
    };

    websocket::stream<tcp::socket> socket_;
    HostSession session_;
    beast::flat_buffer buffer_;
    std::deque<Outgoing> outgoing_;
    bool closed_ = false;
};

// One HTTP request: the page, an upgrade to a WebSocket, or a refusal.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(tcp::socket socket, WebServer::Impl& server) : socket_(std::move(socket)), server_(server) {}

    void start() {
        auto self = shared_from_this();
        parser_.body_limit(4096);
        http::async_read(socket_, buffer_, parser_, [self](beast::error_code error, std::size_t) {
            if (!error) self->handle();
        });
    }

private:
    void handle() {
        http::request<http::string_body> request = parser_.release();
        const std::string target(request.target());
        const bool hostOk = server_.hostAllowed(std::string(request[http::field::host]));
        const bool tokenOk = sameSecret(queryValue(target, "token"), server_.token);
        if (websocket::is_upgrade(request)) {
            const bool originOk = server_.originAllowed(std::string(request[http::field::origin]));
            if (hostOk && tokenOk && originOk && pathOf(target) == "/ws") {
                std::make_shared<SocketConnection>(std::move(socket_), server_.module)->start(std::move(request));
                return;
            }
            respond(http::status::forbidden, "text/plain", "forbidden\n", request.version());
            return;
        }
        if (request.method() != http::verb::get || pathOf(target) != "/") {
            respond(http::status::not_found, "text/plain", "not found\n", request.version());
            return;
        }
        if (!hostOk || !tokenOk) {
            respond(http::status::forbidden, "text/plain", "forbidden\n", request.version());
            return;
        }
        respond(http::status::ok, "text/html; charset=utf-8", HostPageHtml(server_.token), request.version());
    }

    void respond(http::status status, const char* type, std::string body, unsigned version) {
        auto response = std::make_shared<http::response<http::string_body>>(status, version);
        response->set(http::field::content_type, type);
        response->set(http::field::cache_control, "no-store");
        response->set("X-Frame-Options", "DENY");
        response->keep_alive(false);
        response->body() = std::move(body);
        response->prepare_payload();
        auto self = shared_from_this();
        http::async_write(socket_, *response, [self, response](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    tcp::socket socket_;
    WebServer::Impl& server_;
    beast::flat_buffer buffer_;
    http::request_parser<http::string_body> parser_;
};

}  // namespace

void WebServer::Impl::accept() {
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (!error) std::make_shared<HttpConnection>(std::move(socket), *this)->start();
        if (acceptor.is_open()) accept();
    });
}

WebServer::WebServer(ControlModule& module, std::vector<std::string> extraOrigins)
    : impl_(std::make_unique<Impl>(module, std::move(extraOrigins))) {}

WebServer::~WebServer() {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->io.stop();
}

bool WebServer::listen(std::uint16_t port, std::string& error) {
    token_ = randomToken();
    if (token_.empty()) {
        error = "no random source for the access token";
        return false;
    }
    impl_->token = token_;
    boost::system::error_code code;
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    impl_->acceptor.open(endpoint.protocol(), code);
    if (!code) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), code);
    if (!code) impl_->acceptor.bind(endpoint, code);
    if (!code) impl_->acceptor.listen(asio::socket_base::max_listen_connections, code);
    if (code) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + code.message();
        return false;
    }
    impl_->accept();
    return true;
}

std::uint16_t WebServer::port() const { return impl_->port(); }

std::string WebServer::pageUrl() const {
    return "http://127.0.0.1:" + std::to_string(port()) + "/?token=" + token_;
}

void WebServer::poll(int waitMs) {
    impl_->io.restart();
    impl_->io.run_for(std::chrono::milliseconds(waitMs));
}
