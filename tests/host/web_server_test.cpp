// zelvane-host --listen: the page, and the WebSocket that only the page's origin (or one given
// with --origin) may open, with the per-run token.
#include "web_test_support.h"

#include <cstring>

namespace {

// Checks who may reach the host and how it answers once a socket is open. Page requests go through
// pageStatus with a chosen Host name, and WebSocket attempts go through open with a chosen token
// and origin. The two protocol tests each talk over one socket through a local exchange lambda
// that hides the fixture's method: the first matches answers by id, the second sends raw text and
// takes the first message back.
TEST_F(WebServerTest, ServesThePageOnlyWithTheTokenAndTheLoopbackName) {
    const std::string host = "127.0.0.1:" + address_.port;
    EXPECT_EQ(pageStatus("/?token=" + address_.token, host), 200);
    EXPECT_EQ(pageStatus("/?token=" + address_.token, "localhost:" + address_.port), 200);
    EXPECT_EQ(pageStatus("/", host), 403);
    EXPECT_EQ(pageStatus("/?token=" + std::string(32, '0'), host), 403);
    EXPECT_EQ(pageStatus("/?token=" + address_.token, "attacker.example:" + address_.port), 403);
    // This request has no token either, so the unknown path decides the answer, not the missing
    // token.
    EXPECT_EQ(pageStatus("/other", host), 404);
}

TEST_F(WebServerTest, RefusesSocketsWithoutTokenOrFromOtherOrigins) {
    websocket::stream<tcp::socket> noToken(io_);
    // Each refused case breaks one condition and keeps the other valid.
    EXPECT_FALSE(open(noToken, "", pageOrigin()));
    websocket::stream<tcp::socket> wrongToken(io_);
    EXPECT_FALSE(open(wrongToken, std::string(32, 'a'), pageOrigin()));
    websocket::stream<tcp::socket> otherOrigin(io_);
    EXPECT_FALSE(open(otherOrigin, address_.token, "http://attacker.example"));
    websocket::stream<tcp::socket> allowed(io_);
    // The fixture starts the host with this origin in --origin.
    EXPECT_TRUE(open(allowed, address_.token, "http://app.example"));
}

TEST_F(WebServerTest, SpeaksTheProtocolAndSendsFrames) {
    websocket::stream<tcp::socket> socket(io_);
    ASSERT_TRUE(open(socket, address_.token, pageOrigin()));
    auto exchange = [&](const Json& request, std::string* frame) {
        socket.text(true);
        socket.write(asio::buffer(request.dump()));
        for (;;) {
            beast::flat_buffer buffer;
            socket.read(buffer);
            const std::string data = beast::buffers_to_string(buffer.data());
            if (!socket.got_text()) {
                // Keeps only the latest binary message, then goes on waiting for the answer.
                if (frame) *frame = data;
                continue;
            }
            const Json message = Json::parse(data, nullptr, false);
            if (message.contains("id") && message["id"] == request["id"]) return message;
        }
    };
    const Json created = exchange(Json{{"id", 1}, {"op", "create"}, {"width", 64}, {"height", 48}}, nullptr);
    ASSERT_EQ(created["ok"], true) << created;
    EXPECT_EQ(exchange(Json{{"id", 2}, {"op", "call"}, {"control", 1}, {"method", "ZVA_GetLastError"}}, nullptr)["ok"],
              true);
    std::string frame;
    const Json answer = exchange(Json{{"id", 3}, {"op", "frame"}, {"control", 1}}, &frame);
    ASSERT_EQ(answer["ok"], true) << answer;
    // A 4-byte mark and three 32-bit words make 16 bytes, then come 4 bytes per pixel: 16 + 12288
    // = 12304.
    ASSERT_EQ(frame.size(), 16u + 64u * 48u * 4u);
    EXPECT_EQ(frame.substr(0, 4), "ZVF1");
    std::uint32_t header[3];
    std::memcpy(header, frame.data() + 4, sizeof header);
    EXPECT_EQ(header[0], 1u);
    EXPECT_EQ(header[1], 64u);
    EXPECT_EQ(header[2], 48u);
    EXPECT_EQ(exchange(Json{{"id", 4}, {"op", "bogus"}}, nullptr)["ok"], false);
}

// One message nested 50,000 levels deep once ended the host and every page's session with it.
TEST_F(WebServerTest, ADeeplyNestedMessageGetsAnErrorAndTheSessionGoesOn) {
    websocket::stream<tcp::socket> socket(io_);
    ASSERT_TRUE(open(socket, address_.token, pageOrigin()));
    // Matches no id, as the id of the refused message is the deep array itself.
    auto exchange = [&](const std::string& text) {
        socket.text(true);
        socket.write(asio::buffer(text));
        beast::flat_buffer buffer;
        socket.read(buffer);
        return Json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
    };
    // The brackets add 50000 levels inside the request object, far over the limit of 64.
    const std::string deep = "{\"id\":" + std::string(50000, '[') + std::string(50000, ']') + ",\"op\":\"pump\"}";
    const Json refused = exchange(deep);
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "nested deeper than 64 levels");
    EXPECT_EQ(exchange(R"({"id":2,"op":"pump","ms":0})")["ok"], true);
}

}  // namespace
