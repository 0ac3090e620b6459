// The host's network side for browser pages: an HTTP server on the loopback interface that serves
// the device page and the page's script library (host/web/) and a WebSocket endpoint speaking the
// host protocol (docs/host-protocol.md) with pushed frames (web_socket.h).
//
// Who may connect: the listener binds 127.0.0.1 only; every request must name the host by its
// loopback address (Host header, against DNS rebinding) and carry the per-run token that the host
// prints and that the page reads from its address; a WebSocket is accepted only from the page's
// own origin or an origin given with --origin. Connections that send no request within a few
// seconds are dropped, as is the oldest of them when too many wait; open WebSockets are capped.
//
// Everything runs on the user-interface thread: the caller alternates poll() with the message loop.
#pragma once

#include "control_module.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WebServer {
public:
    WebServer(ControlModule& module, std::vector<std::string> extraOrigins);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens on 127.0.0.1:port (0: any free port). False with error set when it cannot.
    bool listen(std::uint16_t port, std::string& error);
    std::uint16_t port() const;
    const std::string& token() const { return token_; }
    // The address of the page, token included.
    std::string pageUrl() const;

    // Runs the network work that is ready, waiting at most waitMs for some.
    void poll(int waitMs);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::string token_;
};
