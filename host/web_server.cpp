/*
 * Accepts loopback connections and answers each with one file, a refusal, or a hand-over to a
 * WebSocket. The server state owns one io_context and keeps only weak pointers to connections; a
 * connection lives as long as one of its pending handlers holds a shared pointer to it. Listening
 * creates the token, binds and arms the first accept. After that, handlers run only inside poll(),
 * on the caller's thread, so the shared lists need no lock.
 */
#include "web_server.h"

#include "web_files.h"
#include "web_socket.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <list>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A connection must have sent its whole request (page or upgrade) within this time.
constexpr std::chrono::seconds kRequestDeadline{5};
// Connections that have not sent their request yet; past this the oldest one is dropped, so a
// crowd of idle connections cannot lock the page out.
constexpr std::size_t kMaxPending = 64;
// Open WebSockets; more are refused with 503.
constexpr std::size_t kMaxSockets = 32;
// When the process runs out of descriptors, accepting pauses this long.
constexpr std::chrono::milliseconds kAcceptPause{100};

// 32 random hexadecimal digits from the system's random source; empty when it cannot be read.
std::string randomToken() {
    // Sixteen bytes give 32 digits, high half first: the byte 0xA7 becomes "a7".
    unsigned char bytes[16];
    const int file = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (file < 0) return {};
    const ssize_t count = read(file, bytes, sizeof bytes);
    close(file);
    // A short read counts as failure, since the rest of the buffer would be uninitialized.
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
    // Two empty strings do not match, so a token that was not set admits nobody.
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char difference = 0;
    // The OR keeps every differing bit: 'a' ^ 'b' is 3, and no later equal pair can clear it.
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The value of a query parameter of a request target, or empty.
std::string queryValue(const std::string& target, const std::string& name) {
    // For "/?a=1&token=xy" and "token", the first round cuts out "a=1", the second "token=xy", and
    // "xy" is returned. The first match wins, and percent escapes are not decoded; the token's
    // hexadecimal digits need none.
    const std::size_t question = target.find('?');
    if (question == std::string::npos) return {};
    std::size_t at = question + 1;
    // With at equal to the size, substr still gives an empty pair instead of throwing; the last
    // step sets at to size + 1, which ends the loop.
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

// Without a '?', find gives npos and substr then returns the whole target.
std::string pathOf(const std::string& target) { return target.substr(0, target.find('?')); }

// The size test comes first because a path shorter than the suffix would make the unsigned
// subtraction wrap.
const char* contentTypeOf(const std::string& path) {
    auto endsWith = [&](const char* suffix) {
        const std::string s(suffix);
        return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
    };
    if (endsWith(".js")) return "text/javascript; charset=utf-8";
    if (endsWith(".css")) return "text/css; charset=utf-8";
    if (endsWith(".html")) return "text/html; charset=utf-8";
    return "application/octet-stream";
}

// Declared ahead because Impl holds weak pointers to it, while its own body needs Impl complete.
class HttpConnection;

}  // namespace

// State shared by the acceptor and the connections, which hold plain references to it. The member
// order matters: io is declared before the acceptor and the timer that use it, so it is destroyed
// after them. Destroying io also frees handlers that have not run, and with them the connections
// they kept alive.
struct WebServer::Impl {
    ControlModule& module;
    std::vector<std::string> extraOrigins;
    std::string token;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptPause{io};
    std::list<std::weak_ptr<HttpConnection>> pending;  // oldest first
    // Weak, so the list does not keep a finished conversation alive; expired entries are removed
    // when sockets are counted or frames pushed.
    std::list<std::weak_ptr<SocketConnection>> sockets;

    Impl(ControlModule& m, std::vector<std::string> origins) : module(m), extraOrigins(std::move(origins)) {}

    // Asks the acceptor, so after listening on port 0 this is the port the system chose. It is 0
    // when there is no bound socket.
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

    bool ownOrigin(const std::string& origin) const {
        const std::string suffix = ":" + std::to_string(port());
        return origin == "http://127.0.0.1" + suffix || origin == "http://localhost" + suffix;
    }

    // Entries must equal the Origin header character for character: scheme, host and any port,
    // with no trailing slash.
    bool extraOrigin(const std::string& origin) const {
        for (const std::string& allowed : extraOrigins) {
            if (origin == allowed) return true;
        }
        return false;
    }

    bool originAllowed(const std::string& origin) const { return ownOrigin(origin) || extraOrigin(origin); }

    // Expired entries go first, because the list's size would count them too. A closed connection
    // still counts until its last handler has let go of it.
    std::size_t openSockets() {
        sockets.remove_if([](const std::weak_ptr<SocketConnection>& s) { return s.expired(); });
        return sockets.size();
    }

    void accept();
    void admit(tcp::socket socket);
    void dropOldestPending();
    void pushFrames();
};

namespace {

// One HTTP request: a file of the page, an upgrade to a WebSocket, or a refusal.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(tcp::socket socket, WebServer::Impl& server) : stream_(std::move(socket)), server_(server) {}

    void start() {
        // Once admit() returns, the copy in the read handler is the only strong reference. When
        // that handler ends without starting other work, the connection is destroyed and its
        // socket closes.
        auto self = shared_from_this();
        // A request beyond either limit ends the read with an error, and the connection goes away
        // without an answer.
        parser_.body_limit(4096);
        parser_.header_limit(16 * 1024);
        stream_.expires_after(kRequestDeadline);
        http::async_read(stream_, buffer_, parser_, [self](beast::error_code error, std::size_t) {
            // Cleared on failure as well, so the pending list no longer counts this connection.
            self->reading_ = false;
            if (!error) self->handle();
        });
    }

    bool reading() const { return reading_; }
    // Closing makes the outstanding read finish with an error; its handler then releases the
    // connection on a later turn of the io_context.
    void drop() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

private:
    void handle() {
        http::request<http::string_body> request = parser_.release();
        const std::string target(request.target());
        const std::string path = pathOf(target);
        const std::string origin(request[http::field::origin]);
        const bool hostOk = server_.hostAllowed(std::string(request[http::field::host]));
        const bool tokenOk = sameSecret(queryValue(target, "token"), server_.token);
        // Upgrades are decided before the method and file checks. All four conditions must hold,
        // and the refusal does not say which one failed.
        if (websocket::is_upgrade(request)) {
            if (!hostOk || !tokenOk || !server_.originAllowed(origin) || path != "/ws") {
                respond(http::status::forbidden, "text/plain", "forbidden\n", request);
                return;
            }
            if (server_.openSockets() >= kMaxSockets) {
                respond(http::status::service_unavailable, "text/plain", "too many connections\n", request);
                return;
            }
            // The stream moves to the new object, so nothing here may use stream_ afterwards,
            // respond() included.
            auto socket = std::make_shared<SocketConnection>(std::move(stream_), server_.module);
            server_.sockets.push_back(socket);
            // The server's list holds only a weak pointer, so start() must take its own reference
            // before this local one ends.
            socket->start(std::move(request));
            return;
        }
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            respond(http::status::method_not_allowed, "text/plain", "method not allowed\n", request);
            return;
        }
        // Both spellings name the same page, so both need the token below.
        const bool isPage = path == "/" || path == "/index.html";
        const WebFile* file = FindWebFile(isPage ? "/index.html" : path);
        if (!file) {
            respond(http::status::not_found, "text/plain", "not found\n", request);
            return;
        }
        if (!hostOk) {
            respond(http::status::forbidden, "text/plain", "forbidden\n", request);
            return;
        }
        // The page needs the token; its scripts hold no secret and may be loaded by the pages of
        // the allowed origins (module scripts of another origin need CORS).
        if (isPage && !tokenOk) {
            respond(http::status::forbidden, "text/plain", "forbidden\n", request);
            return;
        }
        // Only extra origins get the CORS header; the page's own scripts come from the same origin
        // and need none.
        respond(http::status::ok, contentTypeOf(file->path), std::string(file->data, file->size), request,
                server_.extraOrigin(origin) ? origin : std::string());
    }

    void respond(http::status status, const char* type, std::string body, const http::request<http::string_body>& request,
                 const std::string& corsOrigin = {}) {
        // Shared because the asynchronous write reads from the message after this method has
        // returned; the handler holds it until then.
        auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::content_type, type);
        response->set(http::field::cache_control, "no-store");
        response->set("X-Frame-Options", "DENY");
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Referrer-Policy", "no-referrer");
        const std::string port = std::to_string(server_.port());
        // The port is written out because the WebSocket addresses the page may connect to must
        // match the port really bound.
        response->set("Content-Security-Policy",
                      "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
                      "connect-src ws://127.0.0.1:" + port + " ws://localhost:" + port +
                          "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
        if (!corsOrigin.empty()) {
            response->set(http::field::access_control_allow_origin, corsOrigin);
            response->set(http::field::vary, "Origin");
        }
        response->keep_alive(false);
        if (request.method() != http::verb::head) response->body() = std::move(body);
        // Must follow the body, from which it derives the length header.
        response->prepare_payload();
        auto self = shared_from_this();
        // A fresh deadline: the one set for reading may be nearly used up.
        stream_.expires_after(kRequestDeadline);
        http::async_write(stream_, *response, [self, response](beast::error_code, std::size_t) {
            // Tells the peer that the answer is complete. The handler's reference then ends, which
            // closes the socket.
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    beast::tcp_stream stream_;
    WebServer::Impl& server_;
    beast::flat_buffer buffer_;
    http::request_parser<http::string_body> parser_;
    // True from construction, so a connection counts as pending from the moment it is listed.
    bool reading_ = true;
};

}  // namespace

// Discards entries from the front until one is found that still waits for its request, and closes
// that one. Entries already answered or gone do not count as a drop, so the loop goes on past
// them.
void WebServer::Impl::dropOldestPending() {
    while (!pending.empty()) {
        auto oldest = pending.front().lock();
        pending.pop_front();
        if (oldest && oldest->reading()) {
            oldest->drop();
            return;
        }
    }
}

void WebServer::Impl::admit(tcp::socket socket) {
    // Answers are small messages that must not wait for the page's acknowledgement of the previous
    // one (Nagle's algorithm would hold them for the peer's delayed ACK, some 40 ms).
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    // After this the size counts only connections still reading. With 64 of them, one is dropped
    // and the new one takes its place.
    pending.remove_if([](const std::weak_ptr<HttpConnection>& c) {
        auto connection = c.lock();
        return !connection || !connection->reading();
    });
    if (pending.size() >= kMaxPending) dropOldestPending();
    auto connection = std::make_shared<HttpConnection>(std::move(socket), *this);
    pending.push_back(connection);
    // Must run before the local pointer ends, since the list entry is weak.
    connection->start();
}

// Keeps one accept outstanding; each completion arms the next, directly or after the pause.
void WebServer::Impl::accept() {
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
        // Closing the acceptor completes the wait with an error; without this test the handler
        // would go on asking a closed acceptor.
        if (!acceptor.is_open()) return;
        if (!error) {
            admit(std::move(socket));
            accept();
            return;
        }
        // ENFILE, the system-wide limit, is compared by number because asio's no_descriptors
        // stands for the per-process limit, EMFILE.
        if (error == asio::error::no_descriptors || error.value() == ENFILE || error == asio::error::no_buffer_space ||
            error == asio::error::no_memory) {
            // Out of descriptors: free one held by an idle connection and wait a moment instead of
            // asking again at once, which would only spin.
            dropOldestPending();
            acceptPause.expires_after(kAcceptPause);
            acceptPause.async_wait([this](beast::error_code waited) {
                if (!waited && acceptor.is_open()) accept();
            });
            return;
        }
        // Other errors are taken to concern a single connection, so the next accept follows at
        // once.
        accept();
    });
}

void WebServer::Impl::pushFrames() {
    for (auto it = sockets.begin(); it != sockets.end();) {
        auto socket = it->lock();
        if (!socket) {
            it = sockets.erase(it);
            continue;
        }
        socket->pushFrame();
        ++it;
    }
}

WebServer::WebServer(ControlModule& module, std::vector<std::string> extraOrigins)
    : impl_(std::make_unique<Impl>(module, std::move(extraOrigins))) {}

// Handlers still waiting are not run; they are destroyed with Impl, which also ends the open
// conversations. The ControlModule must therefore outlive the server.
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
    // The connections check against this copy, while pageUrl() uses the other, so both must change
    // together.
    impl_->token = token_;
    boost::system::error_code code;
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    impl_->acceptor.open(endpoint.protocol(), code);
    // Must precede bind, so that a restart can take a port whose old connections still linger.
    // Each step runs only if the earlier ones succeeded, so code keeps the first failure.
    if (!code) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), code);
    if (!code) impl_->acceptor.bind(endpoint, code);
    if (!code) impl_->acceptor.listen(asio::socket_base::max_listen_connections, code);
    if (code) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + code.message();
        return false;
    }
    // Only arms the accept; connections are served once poll() runs.
    impl_->accept();
    return true;
}

std::uint16_t WebServer::port() const { return impl_->port(); }

std::string WebServer::pageUrl() const {
    return "http://127.0.0.1:" + std::to_string(port()) + "/?token=" + token_;
}

// Frames are pushed first so that their writes progress in this same call. restart() is needed
// because a context that ran out of work stays stopped and would return at once. While an accept
// is outstanding, run_for goes on handling events until waitMs has passed.
void WebServer::poll(int waitMs) {
    impl_->pushFrames();
    impl_->io.restart();
    impl_->io.run_for(std::chrono::milliseconds(waitMs));
}
