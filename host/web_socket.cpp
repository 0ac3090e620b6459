/*
 * Carries one host session over a WebSocket. A read loop hands each text message to the session,
 * which turns to extension() for the operations of this transport; answers, events and pictures
 * all leave through one queue with a single write at a time. pushFrame() adds at most one changed
 * picture per call and is driven by the server's poll, by the page's "drawn" notice and by a
 * timer. Once closed_ is set, reading, queueing and pushing stop. The object must be owned by a
 * shared pointer before start(), because its handlers keep it alive.
 */
#include "web_socket.h"

#include "request_line.h"

#include "platform/compose.h"
#include "platform/message_loop.h"
#include "platform/window_tree.h"

#include <cstdio>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using Json = HostSession::Json;

namespace {

// A page that stops answering pings is closed after this long.
constexpr std::chrono::seconds kIdleTimeout{60};
constexpr std::chrono::seconds kHandshakeTimeout{10};

// A temporary in a braced list is moved, not copied: the "id" is copied once, without recursion.
Json idOf(const Json& request) { return RequestId(request); }

Json failure(const Json& request, const std::string& error) {
    return Json{{"id", idOf(request)}, {"ok", false}, {"error", error}};
}

// On failure control keeps its old value, and the "input" operation relies on this: a request
// without a usable number leaves the previous control in place.
bool controlOf(const Json& request, std::int32_t& control) {
    const auto found = request.find("control");
    // Text such as "3" and fractions such as 3.0 are refused. Reading 64 bits first lets
    // 2147483648 be seen as too large instead of wrapping.
    if (found == request.end() || !found->is_number_integer()) return false;
    const std::int64_t value = found->get<std::int64_t>();
    if (value < 1 || value > INT32_MAX) return false;
    control = std::int32_t(value);
    return true;
}

}  // namespace

// The switch has no default label, so compilers can warn about a cursor added later; the last
// return covers values outside the enumeration.
const char* CssCursor(plat::Cursor cursor) {
    switch (cursor) {
        case plat::Cursor::Arrow: return "default";
        case plat::Cursor::Hand: return "pointer";
        case plat::Cursor::Cross: return "crosshair";
        case plat::Cursor::SizeAll: return "move";
        case plat::Cursor::SizeNWSE: return "nwse-resize";
        case plat::Cursor::SizeNESW: return "nesw-resize";
        case plat::Cursor::SizeWE: return "ew-resize";
        case plat::Cursor::SizeNS: return "ns-resize";
        case plat::Cursor::IBeam: return "text";
        case plat::Cursor::Wait: return "wait";
    }
    return "default";
}

// The session's callbacks hold a plain this, which works because the session is a member and ends
// with the object. Lines go out as text, frames as binary. The timer takes its executor from
// socket_, so socket_ must stay declared before it.
SocketConnection::SocketConnection(beast::tcp_stream stream, ControlModule& module)
    : socket_(std::move(stream)),
      session_(
          module, [this](const std::string& line) { queue(line, false); },
          [this](std::string frame) { queue(std::move(frame), true); }),
      module_(module),
      pushTimer_(socket_.get_executor()) {
    // A larger message ends the read with an error, and with it the conversation.
    socket_.read_message_max(kMaxMessageBytes);
    session_.setExtension([this](const std::string& op, const Json& request, Json& answer) {
        return extension(op, request, answer);
    });
}

SocketConnection::~SocketConnection() {
    pushTimer_.cancel();
    // Set before closeAll() so that anything the session sends while its controls end is dropped
    // by queue(). Starting a write here would call shared_from_this(), which throws once the last
    // owner is gone.
    closed_ = true;
    session_.closeAll();
}

void SocketConnection::start(http::request<http::string_body> request) {
    // The HTTP deadline ends here; from now on the WebSocket's own timeouts hold, with pings that
    // a living page answers on its own.
    beast::get_lowest_layer(socket_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = kHandshakeTimeout;
    timeouts.idle_timeout = kIdleTimeout;
    // Beast sends a ping after half the idle timeout, here 30 seconds, so a quiet page that still
    // answers stays connected.
    timeouts.keep_alive_pings = true;
    socket_.set_option(timeouts);
    auto self = shared_from_this();
    // The upgrade request was already read by the HTTP side, so the handshake answers that one
    // instead of reading another.
    socket_.async_accept(request, [self](beast::error_code error) {
        if (error) {
            self->closed_ = true;
            return;
        }
        self->read();
    });
}

// One read is outstanding at a time, and the next starts only after the message has been handled,
// so requests are processed in the order they arrive.
void SocketConnection::read() {
    auto self = shared_from_this();
    socket_.async_read(buffer_, [self](beast::error_code error, std::size_t) {
        if (error) {
            // A page that went away is no news; anything else (a message too large, text that is
            // not UTF-8, a page that stopped answering) is worth a line.
            if (error != websocket::error::closed && error != asio::error::eof &&
                error != asio::error::operation_aborted && error != asio::error::connection_reset &&
                error != asio::error::not_connected && !self->closed_) {
                std::fprintf(stderr, "zelvane-host: WebSocket closed: %s\n", error.message().c_str());
            }
            self->closed_ = true;
            return;
        }
        const std::string text = beast::buffers_to_string(self->buffer_.data());
        // Without this the next message would be appended to the old one in the buffer.
        self->buffer_.consume(self->buffer_.size());
        if (self->socket_.got_text()) {
            self->session_.handleLine(text);
            // What the request posted runs now, so its events follow its answer at once.
            plat::pumpPending();
        } else {
            self->session_.rejectLine("requests are text messages");
        }
        // Handling the message may have closed the connection, for example when its answer
        // overfilled the queue.
        if (!self->closed_) self->read();
    });
}

void SocketConnection::queue(std::string message, bool binary) {
    if (closed_) return;
    // The count includes the message being written, which is subtracted only when its write
    // completes. With 47 MiB waiting, a message of 2 MiB makes 49, above the limit of 48, and
    // closes the connection.
    if (queuedBytes_ + message.size() > kMaxQueuedBytes) {
        fail("the page does not read what the host sends");
        return;
    }
    queuedBytes_ += message.size();
    outgoing_.push_back({std::move(message), binary});
    // A size of one means no write was running. Otherwise the running write's handler goes on to
    // this message; Beast allows only one write at a time.
    if (outgoing_.size() == 1) write();
}

void SocketConnection::write() {
    auto self = shared_from_this();
    // The flag applies to the message started next, so it is set for each one.
    socket_.binary(outgoing_.front().binary);
    // The buffer points into the front element, which must stay until the handler runs. Adding to
    // the back of a deque does not move it.
    socket_.async_write(asio::buffer(outgoing_.front().data), [self](beast::error_code error, std::size_t) {
        if (error || self->outgoing_.empty()) {
            self->closed_ = true;
            self->outgoing_.clear();
            self->queuedBytes_ = 0;
            return;
        }
        // The size must be taken off before the pop destroys the message.
        self->queuedBytes_ -= self->outgoing_.front().data.size();
        self->outgoing_.pop_front();
        if (!self->outgoing_.empty()) self->write();
    });
}

void SocketConnection::fail(const char* why) {
    if (closed_) return;
    std::fprintf(stderr, "zelvane-host: closing a WebSocket: %s\n", why);
    // Set before the socket closes, so that the read's handler does not report the same end a
    // second time. The queue is left alone, because a write in progress may still refer to its
    // front.
    closed_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(socket_).close();
}

// True means the operation is finished here, with a null answer for a notice; false leaves it to
// the session.
bool SocketConnection::extension(const std::string& op, const Json& request, Json& answer) {
    if (op == "input") {
        // The session handles it; the cursor that follows belongs to this control.
        controlOf(request, inputControl_);
        return false;
    }
    if (op == "drawn") {
        frameInFlight_ = false;
        // The next frame may go at once: after this request, once the message loop has painted.
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->pushFrame(); });
        answer = nullptr;  // a notice: no answer
        return true;
    }
    if (op == "framestats") {
        std::int32_t control = 0;
        // A bad control number and a control without pushed frames both end up at end() and share
        // one failure.
        const auto found = controlOf(request, control) ? pushed_.find(control) : pushed_.end();
        if (found == pushed_.end()) {
            answer = failure(request, "no pushed frames for that control");
            return true;
        }
        answer = Json{{"id", idOf(request)}, {"ok", true}, {"composed", found->second.source.composed()},
                      {"sent", found->second.source.made()}, {"busyMs", found->second.source.busyMs()}};
        return true;
    }
    if (op == "members") {
        Json list = Json::array();
        for (const ZelvaneMemberInfo& member : module_.members()) {
            // A null name becomes an empty string, since a JSON string cannot be built from a null
            // pointer.
            list.push_back(Json{{"name", member.name ? member.name : ""},
                                {"id", member.id},
                                {"property", member.isProperty != 0},
                                {"params", member.paramCount}});
        }
        if (list.empty()) {
            answer = failure(request, "the control library does not list its members");
        } else {
            answer = Json{{"id", idOf(request)}, {"ok", true}, {"members", list}};
        }
        return true;
    }
    if (op == "frames") {
        std::int32_t control = 0;
        if (!controlOf(request, control)) {
            answer = failure(request, "missing or bad \"control\"");
            return true;
        }
        // Looked up in this connection's own session, and needed even for "none".
        if (!session_.controlWindow(control)) {
            answer = failure(request, "no control " + std::to_string(control));
            return true;
        }
        const auto format = request.find("format");
        FrameFormat parsed = FrameFormat::Jpeg;
        // The type is tested before the comparison and the parsing, which need a string. Stopping
        // a control that is not pushed changes nothing and still answers ok.
        if (format != request.end() && format->is_string() && *format == "none") {
            pushed_.erase(control);
        } else if (format == request.end() || !format->is_string() || !ParseFrameFormat(*format, parsed)) {
            answer = failure(request, "\"format\" is one of \"jpeg\", \"png\", \"raw\" or \"none\"");
            return true;
        } else {
            // emplace would keep an existing entry, so the old one goes first. The new entry has
            // an empty lastSent and is due at once, but it still waits if an earlier frame has not
            // been reported drawn.
            pushed_.erase(control);
            pushed_.emplace(control, Pushed(parsed));
        }
        answer = Json{{"id", idOf(request)}, {"ok", true}};
        return true;
    }
    if (op == "snapshot") {
        // A page must not name files on the host's machine: its snapshot comes back to it.
        std::int32_t control = 0;
        if (request.contains("path")) {
            answer = failure(request, "over the WebSocket a snapshot is sent back as a picture: leave out \"path\"");
            return true;
        }
        if (!controlOf(request, control)) {
            answer = failure(request, "missing or bad \"control\"");
            return true;
        }
        plat::HWND window = session_.controlWindow(control);
        if (!window) {
            answer = failure(request, "no control " + std::to_string(control));
            return true;
        }
        plat::pumpPending();  // paint what waits, so the picture is current
        const std::unique_ptr<plat::Surface> picture = plat::composeWindowTree(window);
        FrameInfo info;
        info.control = std::uint32_t(control);
        info.format = FrameFormat::Png;
        info.kind = FrameKind::Snapshot;
        info.changedAtMs = plat::windowTreeState(window).changedAtMs;
        std::string message;
        // The message stays empty when there is no picture or the encoder returns nothing; both
        // lead to the same failure.
        if (picture) message = encoder_.encode(*picture, plat::Rect{0, 0, picture->width(), picture->height()}, info);
        if (message.empty()) {
            answer = failure(request, "the picture could not be composed");
            return true;
        }
        // Queued before the answer is returned, so the page gets the picture first and its size
        // afterwards. A snapshot ignores the frame interval and frameInFlight_.
        queue(std::move(message), true);
        answer = Json{{"id", idOf(request)}, {"ok", true}, {"width", picture->width()}, {"height", picture->height()}};
        return true;
    }
    return false;
}

void SocketConnection::pushFrame() {
    if (closed_) return;
    // Zero means no input has named a control yet. The cursor comes before the frame check, so an
    // undrawn frame does not hold it back.
    if (inputControl_ != 0) {
        const plat::Cursor cursor = plat::getCursor();
        if (cursor != cursor_) {
            cursor_ = cursor;
            session_.sendMessage(Json{{"cursor", CssCursor(cursor)}, {"control", inputControl_}});
        }
    }
    if (frameInFlight_ || pushed_.empty()) return;
    // Round robin: the controls after the one pushed last come first.
    std::vector<std::int32_t> order;
    // With controls 1, 2 and 5 and the last push for 2, this loop yields 5 and the next adds 1 and
    // 2. Collecting the numbers first also lets the main loop erase from the map.
    for (const auto& [control, pushed] : pushed_) {
        if (control > lastPushed_) order.push_back(control);
    }
    for (const auto& [control, pushed] : pushed_) {
        if (control <= lastPushed_) order.push_back(control);
    }
    const auto now = std::chrono::steady_clock::now();
    // The maximum stands for "no control is waiting"; otherwise due becomes the earliest time one
    // may be sent again.
    auto due = std::chrono::steady_clock::time_point::max();
    for (std::int32_t control : order) {
        plat::HWND window = session_.controlWindow(control);
        if (!window) {
            pushed_.erase(control);  // destroyed
            continue;
        }
        Pushed& pushed = pushed_.at(control);
        // A control sent 10 ms ago is skipped and becomes due in 30 ms.
        if (now - pushed.lastSent < kFrameInterval) {
            due = std::min(due, pushed.lastSent + kFrameInterval);
            continue;
        }
        std::string message = pushed.source.next(window, std::uint32_t(control), encoder_);
        // Nothing to send: lastSent stays as it was and the next control gets its turn in this
        // same call.
        if (message.empty()) continue;
        pushed.lastSent = now;
        lastPushed_ = control;
        // Blocks further pushes for all controls of this connection until the page reports
        // "drawn".
        frameInFlight_ = true;
        queue(std::move(message), true);
        return;
    }
    // A control that waits for its interval is looked at again when it has passed (the server's
    // loop looks at every connection regularly too, for pictures that change later).
    if (due != std::chrono::steady_clock::time_point::max() && !pushTimerArmed_) {
        // One wait at a time: setting a new expiry would cancel the first, whose handler would
        // then clear the flag while the second was still pending.
        pushTimerArmed_ = true;
        pushTimer_.expires_at(due);
        pushTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
            // Cleared before pushFrame(), which may need to arm the timer again.
            self->pushTimerArmed_ = false;
            if (!error) self->pushFrame();
        });
    }
}
