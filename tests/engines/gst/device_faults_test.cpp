// The failures a device can cause (refusal, wrong credentials, unsupported codec, corrupt
// packets, missing streams), the forms of the authentication text, text enciphering and the
// network information document (voice talk: voice_talk_test.cpp).
#include "engine_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

using namespace gsttest;
using namespace std::chrono_literals;

namespace {

class DeviceFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ensureEngine();
        ASSERT_GT(device().rtspPort, 0);
    }
};

TEST_F(DeviceFaults, StreamsThatCannotPlayFailWithAReason) {
    struct Case {
        const char* name;
        std::string url;
        const char* auth;
        int error;
    } cases[] = {
        {"refused connection", "rtsp://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/PSIA/streaming/channels/101",
         simAuth, KV_ERR_CONNECT},
        {"wrong credentials", device().rtsp("/PSIA/streaming/channels/101"), "admin:wrong", KV_ERR_AUTH},
        {"no credentials", device().rtsp("/PSIA/streaming/channels/101"), "", KV_ERR_AUTH},
        {"unsupported codec", device().rtsp("/PSIA/streaming/channels/9901"), simAuth, KV_ERR_NOT_SUPPORTED},
        {"missing stream", device().rtsp("/PSIA/streaming/channels/777"), simAuth, KV_ERR_CONNECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t mark = messageMark();
        int handle = KV_Play(c.url.c_str(), c.auth, 0, nullptr, "", "", 0);
        ASSERT_GE(handle, 0);
        ASSERT_TRUE(waitForMessage(handle, KV_MSG_STREAM_FAILED, 20s, mark));
        EXPECT_EQ(KV_GetLastError(), c.error);
        EXPECT_EQ(KV_Pause(handle), -1);
        EXPECT_EQ(KV_GetLastError(), c.error);
        EXPECT_EQ(KV_Stop(handle), 0);
    }
}

TEST_F(DeviceFaults, CorruptPacketsDoNotStopTheStream) {
    VideoWindow window(160, 120);
    int handle = KV_Play(device().rtsp("/PSIA/streaming/channels/9902").c_str(), simAuth, 0, window.handle(), "", "", 0);
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(waitUntil([&] { return framesDisplayed(handle) >= 40; }, 20s));
    EXPECT_EQ(KV_Command(("stream-failure " + std::to_string(handle)).c_str()), 0);
    KV_Stop(handle);
}

TEST_F(DeviceFaults, TheAuthenticationTextMayBeAReadyBasicValueOrTheURLsUserInformation) {
    std::string withUser = "rtsp://admin:s3cret%3Apw@127.0.0.1:" + std::to_string(device().rtspPort) +
                           "/PSIA/streaming/channels/102";
    const std::pair<std::string, std::string> cases[] = {
        {device().rtsp("/PSIA/streaming/channels/102"), "Basic YWRtaW46czNjcmV0OnB3"},  // admin:s3cret:pw
        {withUser, ""},
    };
    for (const auto& [url, auth] : cases) {
        SCOPED_TRACE(auth);
        int handle = KV_Play(url.c_str(), auth.c_str(), 0, nullptr, "", "", 0);
        ASSERT_GE(handle, 0);
        EXPECT_TRUE(waitUntil(
            [&] {
                int32_t width = 0, height = 0;
                return KV_GetPictureSize(handle, &width, &height) == 0 && width == 160;
            },
            15s));
        KV_Stop(handle);
    }
}

TEST(EngineText, EncipheredTextIsPrintableAndComesBackOnlyUnchanged) {
    ensureEngine();
    char enciphered[1024] = {};
    int32_t length = 0;
    ASSERT_EQ(KV_Encrypt(1, "p@ss wörd", enciphered, &length, 0, 0), 0);
    EXPECT_EQ(length, int32_t(std::strlen(enciphered)));
    for (const char* c = enciphered; *c; ++c) EXPECT_TRUE(std::isalnum((unsigned char)*c) || std::strchr("+/=", *c));
    char again[1024] = {};
    ASSERT_EQ(KV_Encrypt(1, "p@ss wörd", again, &length, 0, 0), 0);
    EXPECT_STRNE(enciphered, again);  // a fresh nonce every time
    char plain[1024] = {};
    ASSERT_EQ(KV_Encrypt(1, enciphered, plain, &length, 0, 1), 0);
    EXPECT_STREQ(plain, "p@ss wörd");

    std::string tampered = enciphered;
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
    EXPECT_EQ(KV_Encrypt(1, tampered.c_str(), plain, &length, 0, 1), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_ARGUMENT);
    setenv("ZELVANE_CIPHER_KEY", "another key", 1);
    EXPECT_EQ(KV_Encrypt(1, enciphered, plain, &length, 0, 1), -1);
    unsetenv("ZELVANE_CIPHER_KEY");
    EXPECT_EQ(KV_Encrypt(1, std::string(900, 'x').c_str(), plain, &length, 0, 0), -1);  // would not fit
    EXPECT_EQ(KV_Encrypt(1, "", plain, &length, 0, 0), 0);
}

TEST(EngineText, NetworkInformationIsADocumentOfTheInterfaces) {
    ensureEngine();
    char info[1024] = {};
    ASSERT_EQ(KV_GetNetworkInfo(info), 0);
    std::string text = info;
    EXPECT_LT(text.size(), 1024u);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NetworkInfo>", 0), 0u);
    EXPECT_NE(text.find("<Interface><Name>lo</Name><Up>true</Up>"), std::string::npos);
    EXPECT_NE(text.find("<IPv4>127.0.0.1</IPv4>"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 14), "</NetworkInfo>");
    char nothing[1024] = {'x'};
    EXPECT_EQ(KV_GetIpcImportErrorInfo(nothing), 0);
    EXPECT_STREQ(nothing, "");
}

TEST(EngineLifecycle, TheLastFinishStopsEverythingAndCallsThenFailUntilTheNextStart) {
    ensureEngine();
    ASSERT_EQ(KV_InitLib("/x"), 0);  // a second user
    int handle = KV_Play(device().rtsp("/PSIA/streaming/channels/101").c_str(), simAuth, 0, nullptr, "", "", 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(KV_FiniLib(), 0);
    EXPECT_EQ(KV_Pause(handle), 0);  // one user left: the engine runs on
    EXPECT_EQ(KV_FiniLib(), 0);
    EXPECT_EQ(KV_Pause(handle), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_NOT_INITIALISED);
    EXPECT_EQ(KV_FiniLib(), -1);
    ASSERT_EQ(KV_InitLib("/x"), 0);  // back for the other tests
    EXPECT_EQ(KV_Pause(handle), -1);
    EXPECT_EQ(KV_GetLastError(), KV_ERR_BAD_HANDLE);
}

}  // namespace
