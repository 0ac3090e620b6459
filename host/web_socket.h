// One WebSocket conversation of the host: a HostSession of its own, whose controls end with the
// connection, plus what only this transport has (docs/host-protocol.md):
//
// - pushed frames: after {"op":"frames","control":N,"format":"jpeg"} the control's picture is sent
//   whenever it changed, at most 25 times a second per control and with at most one pushed frame
//   per connection that the page has not yet reported drawn ({"op":"drawn"}), so a slow page gets
//   fewer, newer frames and never a queue;
// - "snapshot" sends the picture back as a PNG message instead of writing a file;
// - "members" lists the control's scripting members from its dispatch table;
// - the pointer's cursor, when it changes after the page's input, as {"cursor":…}.
//
// Outgoing messages are bounded: a page that stops reading while it keeps asking is closed once
// its queue holds more than kMaxQueuedBytes.
#pragma once

#include "control_module.h"
#include "frame_encoder.h"
#include "frame_source.h"
#include "host_session.h"

#include "platform/types.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

class SocketConnection : public std::enable_shared_from_this<SocketConnection> {
public:
    // The largest message a page may send.
    static constexpr std::size_t kMaxMessageBytes = 4u << 20;
    // The most a connection may have waiting to be sent.
    static constexpr std::size_t kMaxQueuedBytes = 48u << 20;
    // The shortest time between two pushed frames of one control: 25 a second.
    static constexpr std::chrono::milliseconds kFrameInterval{40};

    SocketConnection(boost::beast::tcp_stream stream, ControlModule& module);
    ~SocketConnection();

    void start(boost::beast::http::request<boost::beast::http::string_body> request);
    // Sends the next pushed frame when one is due and the page has drawn the last; tells the page
    // a new cursor. Runs on the user-interface thread after the message loop painted.
    void pushFrame();
    bool closed() const { return closed_; }

private:
    struct Outgoing {
        std::string data;
        bool binary;
    };
    struct Pushed {
        explicit Pushed(FrameFormat format) : source(format) {}
        FrameSource source;
        std::chrono::steady_clock::time_point lastSent{};
    };

    void read();
    void queue(std::string message, bool binary);
    void write();
    void fail(const char* why);
    bool extension(const std::string& op, const HostSession::Json& request, HostSession::Json& answer);

    boost::beast::websocket::stream<boost::beast::tcp_stream> socket_;
    HostSession session_;
    ControlModule& module_;
    boost::beast::flat_buffer buffer_;
    std::deque<Outgoing> outgoing_;
    std::size_t queuedBytes_ = 0;
    bool closed_ = false;

    // Wakes the pusher when the next control's frame interval has passed.
    boost::asio::steady_timer pushTimer_;
    bool pushTimerArmed_ = false;

    FrameEncoder encoder_;
    std::map<std::int32_t, Pushed> pushed_;
    std::int32_t lastPushed_ = 0;       // round robin between the connection's controls
    bool frameInFlight_ = false;        // a pushed frame the page has not reported drawn
    std::int32_t inputControl_ = 0;     // the control that last got the page's input
    plat::Cursor cursor_ = plat::Cursor::Arrow;
};

// The CSS name of a cursor.
const char* CssCursor(plat::Cursor cursor);
