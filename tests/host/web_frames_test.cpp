// zelvane-host --listen: pushed frames (whole picture first, then the changed part, never more
// than one the page has not drawn), the snapshot that comes back as a picture, the member list,
// and connections that see only their own controls.
#include "web_test_support.h"

#include "platform/image_png.h"

#include <cstring>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

// Checks the pictures a host pushes by building up the page's picture from them and comparing it
// with a snapshot. The fixture opens one connection and creates control 1 on it; binary messages
// that arrive before the answer to ask queue up in frames_. nextFrame takes the oldest and
// readFrame splits it into a Frame, and a test must call drawn before it can expect the next one.
// Other tests cover refused requests, the member list and a second connection.
struct Frame {
    std::uint32_t control = 0, width = 0, height = 0, x = 0, y = 0, partWidth = 0, partHeight = 0;
    std::uint32_t format = 0, kind = 0, sequence = 0;
    std::string data;
};

// After a 4-byte mark come ten 32-bit words in this machine's byte order; the data is taken from
// byte 52, so bytes 44 to 51 are passed over. The words fill Frame by position, so its fields must
// keep this order. On false, frame is unchanged.
bool readFrame(const std::string& message, Frame& frame) {
    if (message.size() < 52 || message.compare(0, 4, "ZVF2") != 0) return false;
    std::uint32_t words[10];
    std::memcpy(words, message.data() + 4, sizeof words);
    frame = Frame{words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7], words[8], words[9],
                  message.substr(52)};
    return true;
}

// A PNG message's picture, through the platform's reader.
plat::LoadedImage decodePng(const std::string& data, const std::string& folder) {
    const std::string path = folder + "/picture.png";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before loadPng opens it.
    std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    return plat::loadPng(path);
}

// Lays a raw frame's part over a picture of RGBA bytes.
void layOver(std::string& picture, const Frame& frame) {
    for (std::uint32_t row = 0; row < frame.partHeight; ++row) {
        // Row 0 of a part at x 16, y 32 in a picture 96 wide lands at byte (32 * 96 + 16) * 4 =
        // 12352. The picture must already have its full size, as nothing here makes it grow.
        std::memcpy(picture.data() + ((frame.y + row) * frame.width + frame.x) * 4,
                    frame.data.data() + row * frame.partWidth * 4, frame.partWidth * 4);
    }
}

class WebFramesTest : public WebServerTest {
protected:
    void SetUp() override {
        WebServerTest::SetUp();
        ASSERT_TRUE(open(socket_, address_.token, pageOrigin()));
        ASSERT_EQ(ask({{"op", "create"}, {"params", {{"wndtype", "2"}}}, {"width", 96}, {"height", 64}})["ok"], true);
    }

    Json ask(Json request) {
        request["id"] = nextId_++;
        return exchange(socket_, request, &frames_);
    }

    // Waits (a bounded time) for a binary message; false when none came.
    bool nextFrame(Frame& frame, int waitMs = 3000) {
        // Frames are read only while ask waits for an answer, so each round sends a pump to get
        // one. Only the sleeps count towards waitMs: 300 gives at most 6 rounds, and a frame
        // already queued is returned at once.
        for (int waited = 0; frames_.empty() && waited < waitMs; waited += 50) {
            // Frames go out in the host's real time, at most every 40 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ask({{"op", "pump"}, {"ms", 40}});
        }
        if (frames_.empty()) return false;
        const std::string message = frames_.front();
        frames_.erase(frames_.begin());
        return readFrame(message, frame);
    }

    // Carries no id and waits for no answer; should one come, a later exchange skips it because
    // its id does not match.
    void drawn() {
        socket_.text(true);
        socket_.write(asio::buffer(Json{{"op", "drawn"}, {"control", 1}}.dump()));
    }

    websocket::stream<tcp::socket> socket_{io_};
    std::vector<std::string> frames_;
    int nextId_ = 1;
};

TEST_F(WebFramesTest, PushesTheWholePictureThenOnlyTheChangedPartOnceDrawn) {
    ASSERT_EQ(ask({{"op", "frames"}, {"control", 1}, {"format", "raw"}})["ok"], true);
    ask({{"op", "pump"}, {"ms", 500}});
    Frame first;
    ASSERT_TRUE(nextFrame(first));
    EXPECT_EQ(first.control, 1u);
    EXPECT_EQ(first.format, 3u);
    EXPECT_EQ(first.kind, 0u);
    ASSERT_EQ(std::vector<std::uint32_t>({first.x, first.y, first.partWidth, first.partHeight}),
              std::vector<std::uint32_t>({0, 0, 96, 64}));
    ASSERT_EQ(first.data.size(), 96u * 64u * 4u);
    // The page's picture: the first frame with every later part laid over it.
    std::string picture = first.data;
    std::uint32_t sequence = first.sequence;
    // Acknowledges the frame in hand before waiting for the next, until a wait brings none. That
    // leaves a settled picture with nothing in flight, so the next frame can be put down to the
    // click.
    for (Frame later; (drawn(), nextFrame(later, 300));) {
        layOver(picture, later);
        sequence = later.sequence;
    }

    // A click selects another pane: its border changes, and until the page says it drew that
    // frame no next one comes.
    ASSERT_EQ(ask({{"op", "input"}, {"control", 1}, {"type", "lbuttondown"}, {"x", 70}, {"y", 10}})["ok"], true);
    ask({{"op", "input"}, {"control", 1}, {"type", "lbuttonup"}, {"x", 70}, {"y", 10}});
    Frame second;
    ASSERT_TRUE(nextFrame(second));
    EXPECT_EQ(second.sequence, sequence + 1);
    EXPECT_LT(second.partWidth * second.partHeight, 96u * 64u) << "only the changed part";
    EXPECT_EQ(second.x % 16, 0u);
    EXPECT_EQ(second.y % 16, 0u);
    layOver(picture, second);
    // Changes the picture while the second frame is still unacknowledged; the third frame then
    // shows that the change was held back, not lost.
    ask({{"op", "call"}, {"control", 1}, {"method", "ArrangeWindow"}, {"args", {4}}});
    Frame none;
    EXPECT_FALSE(nextFrame(none, 500)) << "a frame the page has not drawn is still in flight";
    drawn();
    Frame third;
    ASSERT_TRUE(nextFrame(third));
    layOver(picture, third);
    // Without this drain the snapshot could show changes that picture has not received yet.
    for (Frame later; (drawn(), nextFrame(later, 300));) layOver(picture, later);

    // What the page put together is the control's own picture.
    std::vector<std::string> binary;
    // A list of its own keeps the snapshot's message apart from any pushed frames still queued in
    // frames_.
    const Json snapshot = exchange(socket_, Json{{"id", 99}, {"op", "snapshot"}, {"control", 1}}, &binary);
    ASSERT_EQ(snapshot["ok"], true) << snapshot;
    Frame shot;
    ASSERT_EQ(binary.size(), 1u);
    ASSERT_TRUE(readFrame(binary[0], shot));
    EXPECT_EQ(shot.kind, 1u);
    EXPECT_EQ(shot.format, 2u);
    const plat::LoadedImage image = decodePng(shot.data, home_.path());
    ASSERT_TRUE(image.surface);
    ASSERT_EQ(image.surface->width(), 96);
    int differing = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x) {
            const plat::Pixel p = image.surface->at(x, y);
            const char* q = picture.data() + (y * 96 + x) * 4;
            // A pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0x102030
            // matches the hex bytes 10 20 30. Without the casts a signed char of 0xFF would
            // compare as -1. Alpha is not compared.
            if (std::uint8_t(q[0]) != ((p >> 16) & 0xFF) || std::uint8_t(q[1]) != ((p >> 8) & 0xFF) ||
                std::uint8_t(q[2]) != (p & 0xFF)) {
                ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(WebFramesTest, JpegFramesAndBadFrameRequests) {
    ASSERT_EQ(ask({{"op", "frames"}, {"control", 1}, {"format", "jpeg"}})["ok"], true);
    Frame frame;
    ASSERT_TRUE(nextFrame(frame));
    EXPECT_EQ(frame.format, 1u);
    ASSERT_GT(frame.data.size(), 4u);
    EXPECT_EQ(frame.data.substr(0, 2), "\xFF\xD8");  // a JPEG stream
    EXPECT_EQ(frame.data.substr(frame.data.size() - 2), "\xFF\xD9");

    const struct {
        Json request;
        const char* error;
    } refused[] = {
        {{{"op", "frames"}, {"control", 1}, {"format", "gif"}}, "\"format\""},
        {{{"op", "frames"}, {"control", 7}, {"format", "jpeg"}}, "no control 7"},
        {{{"op", "snapshot"}, {"control", 1}, {"path", "/tmp/any.png"}}, "sent back"},
        {{{"op", "snapshot"}, {"control", 2}}, "no control 2"},
    };
    for (const auto& item : refused) {
        const Json answer = ask(item.request);
        EXPECT_EQ(answer["ok"], false) << item.request;
        EXPECT_NE(answer.value("error", "").find(item.error), std::string::npos) << answer;
    }
}

TEST_F(WebFramesTest, ListsTheMembersOfTheDispatchTable) {
    const Json answer = ask({{"op", "members"}});
    ASSERT_EQ(answer["ok"], true) << answer;
    std::map<std::string, Json> byName;
    for (const Json& member : answer["members"]) byName[member["name"]] = member;
    // A name listed twice would overwrite its entry and leave the map smaller than the list.
    EXPECT_EQ(byName.size(), answer["members"].size());
    // Looked up with count because operator[] would insert the missing name.
    ASSERT_TRUE(byName.count("StartRealPlay"));
    EXPECT_EQ(byName["StartRealPlay"]["params"], 2);
    EXPECT_EQ(byName["StartRealPlay"]["id"], 4);
    EXPECT_EQ(byName["m_iSelWnd"]["property"], true);
    EXPECT_EQ(byName["ZVA_Play"]["params"], 5);
}

TEST_F(WebFramesTest, AConnectionSeesOnlyItsOwnControls) {
    websocket::stream<tcp::socket> other(io_);
    ASSERT_TRUE(open(other, address_.token, pageOrigin()));
    // Control numbers belong to a connection: 1 exists on socket_ but is unknown here until this
    // connection creates its own.
    const Json foreign = exchange(other, Json{{"id", 1}, {"op", "call"}, {"control", 1}, {"method", "ZVA_GetLastError"}});
    EXPECT_EQ(foreign["ok"], false);
    EXPECT_EQ(foreign["error"], "no control 1");
    EXPECT_EQ(exchange(other, Json{{"id", 2}, {"op", "destroy"}, {"control", 1}})["ok"], false);
    // The other page's own first control is its control 1, and closing it leaves this one alone.
    EXPECT_EQ(exchange(other, Json{{"id", 3}, {"op", "create"}, {"width", 32}, {"height", 32}})["control"], 1);
    other.close(websocket::close_code::normal);
    EXPECT_EQ(ask({{"op", "call"}, {"control", 1}, {"method", "ZVA_GetLastError"}})["ok"], true);
}

}  // namespace
