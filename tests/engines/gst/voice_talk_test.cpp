// Voice talk through the device's back channel: what the device receives over each transport, a
// stop that leaves nothing behind, refusals at the start, and failures after it (the device drops
// the client or stalls), also when the message handler stops the talk itself.
#include "engine_fixture.h"

#include <atomic>

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

constexpr int samplesPerPacket = 160;  // 20 ms at 8 kHz
constexpr const char* talkThread = "kv-talk";

class VoiceTalk : public ::testing::Test {
protected:
    void SetUp() override {
        ensureEngine();
        ASSERT_GT(device().rtspPort, 0);
        url_ = device().rtsp("/PSIA/streaming/channels/101");
    }

    static int packets(int handle) { return KV_Command(("talk-packets " + std::to_string(handle)).c_str()); }

    // Waits until the device has closed every back channel that was open before the test.
    static bool deviceClosed(long long openBefore) {
        return waitUntil([&] { return talkCounts().open == openBefore; }, 10s);
    }

    std::string url_;
};

TEST_F(VoiceTalk, TheDeviceReceivesWhatWasSentOverEachTransport) {
    struct Case {
        const char* name;
        int protocol;
        const char* source;
        bool loud;
    } cases[] = {
        {"tone over TCP", 0, "tone", true},
        {"tone over UDP", 1, "tone", true},
        {"silence over TCP", 0, "silence", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TalkCounts before = talkCounts();
        int handle = KV_StartVoiceTalk(url_.c_str(), simAuth, "G.711ulaw", c.source, c.protocol);
        ASSERT_GE(handle, 0) << KV_GetLastError();
        ASSERT_TRUE(waitUntil([&] { return packets(handle) >= 25; }, 15s));  // half a second of audio
        ASSERT_TRUE(waitUntil([&] { return talkCounts().samples - before.samples >= 20 * samplesPerPacket; }, 10s));
        long long sent = packets(handle);
        EXPECT_EQ(KV_StopVoiceTalk(handle), 0);
        ASSERT_TRUE(deviceClosed(before.open));
        TalkCounts after = talkCounts();
        EXPECT_EQ(after.sessions, before.sessions + 1);
        long long received = after.samples - before.samples;
        // Everything counted as sent arrived; a few packets more may have left before the stop.
        EXPECT_GE(received, sent * samplesPerPacket * 9 / 10);
        EXPECT_LE(received, (sent + 25) * samplesPerPacket);
        long long loud = after.loudSamples - before.loudSamples;
        if (c.loud) EXPECT_GE(loud, received * 9 / 10);
        else EXPECT_EQ(loud, 0);
    }
}

TEST_F(VoiceTalk, StoppingLeavesNoThreadConnectionOrMessageBehind) {
    TalkCounts before = talkCounts();
    std::size_t mark = messageMark();
    int handle = KV_StartVoiceTalk(url_.c_str(), simAuth, "PCMU", "", 0);  // the default source
    ASSERT_GE(handle, 0) << KV_GetLastError();
    ASSERT_TRUE(waitUntil([&] { return packets(handle) >= 10; }, 15s));
    EXPECT_EQ(threadsNamed(talkThread), 1);
    EXPECT_EQ(KV_StopVoiceTalk(handle), 0);
    EXPECT_TRUE(waitUntil([] { return threadsNamed(talkThread) == 0; }, 10s));
    EXPECT_TRUE(deviceClosed(before.open));
    EXPECT_EQ(messageCount(handle, KV_MSG_VOICE_TALK, mark), 0);
    EXPECT_EQ(KV_StopVoiceTalk(handle), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_HANDLE);
    EXPECT_EQ(packets(handle), -1);
}

TEST_F(VoiceTalk, RefusalsAtTheStartAreTheResult) {
    struct Case {
        const char* name;
        std::string url;
        const char* auth;
        int protocol;
        int error;
    } cases[] = {
        {"wrong credentials", url_, "admin:wrong", 0, KV_ERR_AUTH},
        {"wrong credentials over UDP", url_, "admin:wrong", 1, KV_ERR_AUTH},
        {"a stream without back channel", device().rtsp("/PSIA/streaming/channels/9902"), simAuth, 0,
         KV_ERR_NOT_SUPPORTED},
        {"a recorded track", device().rtsp("/PSIA/streaming/tracks/101"), simAuth, 1, KV_ERR_NOT_SUPPORTED},
        {"nothing listens", "rtsp://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/PSIA/streaming/channels/101",
         simAuth, 0, KV_ERR_CONNECT},
        {"not RTSP", "http://127.0.0.1/", simAuth, 0, KV_ERR_BAD_ARGUMENT},
    };
    std::size_t mark = messageMark();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KV_StartVoiceTalk(c.url.c_str(), c.auth, "PCMU", "tone", c.protocol), -1);
        EXPECT_EQ(KV_GetLastError(), c.error);
    }
    device().control("refuse-auth?on=1");
    EXPECT_EQ(KV_StartVoiceTalk(url_.c_str(), simAuth, "PCMU", "tone", 0), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_AUTH);
    device().control("refuse-auth?on=0");
    EXPECT_TRUE(waitUntil([] { return threadsNamed(talkThread) == 0; }, 10s));
    EXPECT_EQ(messageCount(-1, KV_MSG_VOICE_TALK, mark), 0);
}

// Starts a talk, makes the device fail it, and checks the one message and the stop after it.
void failAfterTheStart(const std::string& url, const char* fault, int protocol) {
    std::size_t mark = messageMark();
    TalkCounts before = talkCounts();
    int handle = KV_StartVoiceTalk(url.c_str(), simAuth, "PCMU", "tone", protocol);
    ASSERT_GE(handle, 0) << KV_GetLastError();
    ASSERT_TRUE(waitUntil([&] { return KV_Command(("talk-packets " + std::to_string(handle)).c_str()) >= 10; }, 15s));
    // The device has reported on what it receives, so the engine knows it as a device that reports.
    ASSERT_TRUE(waitUntil([&] { return talkCounts().reports > before.reports; }, 10s));
    device().control(fault);
    EXPECT_TRUE(waitForMessage(handle, KV_MSG_VOICE_TALK, 20s, mark));
    EXPECT_EQ(KV_GetLastError(), KV_ERR_CONNECT);
    device().control("stall?ms=0");
    EXPECT_EQ(KV_StopVoiceTalk(handle), 0);
    EXPECT_EQ(messageCount(handle, KV_MSG_VOICE_TALK, mark), 1);
    EXPECT_TRUE(waitUntil([] { return threadsNamed(talkThread) == 0; }, 10s));
    EXPECT_EQ(KV_StopVoiceTalk(handle), -1);
    EXPECT_TRUE(waitUntil([&] { return talkCounts().open == before.open; }, 10s));
}

TEST_F(VoiceTalk, ADeviceThatDropsTheClientEndsTheTalkWithOneMessage) {
    for (int protocol : {0, 1}) {
        SCOPED_TRACE(protocol == 0 ? "TCP" : "UDP");
        failAfterTheStart(url_, "drop", protocol);
    }
}

TEST_F(VoiceTalk, ADeviceThatStallsEndsTheTalkWithOneMessage) {
    // A talk fails when the device's reports stop for three stall timeouts; the device reports
    // every half second or so.
    struct ShortStallTimeout {
        ShortStallTimeout() { EXPECT_EQ(KV_Command("set stall-timeout-ms 700"), 0); }
        ~ShortStallTimeout() { KV_Command("set stall-timeout-ms 1500"); }  // as ensureEngine sets it
    } shortStallTimeout;
    for (int protocol : {0, 1}) {
        SCOPED_TRACE(protocol == 0 ? "TCP" : "UDP");
        failAfterTheStart(url_, "stall?ms=60000", protocol);
    }
}

TEST_F(VoiceTalk, TheMessageHandlerMayStopTheTalk) {
    std::atomic<int> stopResult{1};
    std::size_t mark = messageMark();
    int handle = KV_StartVoiceTalk(url_.c_str(), simAuth, "PCMU", "tone", 0);
    ASSERT_GE(handle, 0) << KV_GetLastError();
    setMessageHook([&](int from, int kind) {
        if (from == handle && kind == KV_MSG_VOICE_TALK) stopResult = KV_StopVoiceTalk(handle);
    });
    ASSERT_TRUE(waitUntil([&] { return packets(handle) >= 10; }, 15s));
    device().control("drop");
    EXPECT_TRUE(waitUntil([&] { return stopResult.load() != 1; }, 20s));
    setMessageHook({});
    EXPECT_EQ(stopResult.load(), 0);
    EXPECT_TRUE(waitUntil([] { return threadsNamed(talkThread) == 0; }, 10s));
    EXPECT_EQ(messageCount(handle, KV_MSG_VOICE_TALK, mark), 1);
    EXPECT_EQ(KV_StopVoiceTalk(handle), -1);
}

}  // namespace
