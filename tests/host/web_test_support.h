// The fixture of the WebSocket tests: a zelvane-host --listen with the simulated engine, and
// helpers that speak to it as a page does.
#pragma once

#include "host_test_support.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;


// Starts a host for each test and offers the calls a page would make to it. SetUp reads the
// printed address into address_, on which pageOrigin, open and pageStatus depend, so a derived
// fixture must run this SetUp before its own steps. A test then opens a socket and passes it to
// exchange for each request. The network calls here block, so io_ is never run.
struct Address {
    std::string port;
    std::string token;
};

// "zelvane-host: serving http://127.0.0.1:PORT/?token=TOKEN"
inline Address readAddress(HostProcess& host) {
    const std::string line = host.readLine();
    const std::size_t colon = line.find("127.0.0.1:");
    const std::size_t slash = line.find('/', colon == std::string::npos ? 0 : colon);
    const std::size_t token = line.find("token=");
    if (colon == std::string::npos || slash == std::string::npos || token == std::string::npos) return {};
    // 10 and 6 are the lengths of the two search texts; the token is the rest of the line.
    return {line.substr(colon + 10, slash - colon - 10), line.substr(token + 6)};
}

class WebServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.running());
        address_ = readAddress(host_);
        ASSERT_FALSE(address_.port.empty());
        ASSERT_EQ(address_.token.size(), 32u);
    }

    std::string pageOrigin() const { return "http://127.0.0.1:" + address_.port; }

    // Opens a WebSocket with the given token and origin; false when the host refuses it.
    bool open(websocket::stream<tcp::socket>& socket, const std::string& token, const std::string& origin) {
        tcp::resolver resolver(io_);
        beast::error_code error;
        asio::connect(socket.next_layer(), resolver.resolve("127.0.0.1", address_.port), error);
        if (error) return false;
        // Applied when handshake builds the upgrade request, so it must be set before that call.
        // The origin is captured by copy because the stream keeps the function.
        socket.set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
            request.set(http::field::origin, origin);
        }));
        socket.handshake("127.0.0.1:" + address_.port, "/ws?token=" + token, error);
        return !error;
    }

    // The Host header is given apart from the address connected to, so a test can claim another
    // name. A failed connection or read throws.
    int pageStatus(const std::string& target, const std::string& hostName) {
        tcp::socket socket(io_);
        tcp::resolver resolver(io_);
        asio::connect(socket, resolver.resolve("127.0.0.1", address_.port));
        http::request<http::empty_body> request(http::verb::get, target, 11);
        request.set(http::field::host, hostName);
        http::write(socket, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        return int(response.result_int());
    }

    // Sends a request and reads until its answer; binary messages on the way go to frames.
    Json exchange(websocket::stream<tcp::socket>& socket, const Json& request, std::vector<std::string>* frames = nullptr) {
        socket.text(true);
        socket.write(asio::buffer(request.dump()));
        for (;;) {
            beast::flat_buffer buffer;
            beast::error_code error;
            socket.read(buffer, error);
            // A closed connection becomes a failed answer, so callers see ok false instead of an
            // exception.
            if (error) return Json{{"ok", false}, {"error", "closed: " + error.message()}};
            const std::string data = beast::buffers_to_string(buffer.data());
            if (!socket.got_text()) {
                if (frames) frames->push_back(data);
                continue;
            }
            // Malformed text parses to a discarded value, which contains no id, so it is skipped
            // like an answer to another request.
            const Json message = Json::parse(data, nullptr, false);
            if (message.contains("id") && message["id"] == request["id"]) return message;
        }
    }

    asio::io_context io_;
    // Declared before host_, whose constructor takes it, and so destroyed after it.
    TempHome home_;
    // Port 0 lets the system choose a free port, so SetUp has to read the real one from the
    // printed line.
    HostProcess host_{home_, {"--listen", "0", "--origin", "http://app.example", "--module-dir", ZELVANE_MODULE_DIR},
                      HostProcess::Transport::NetworkOnly};
    Address address_;
};

