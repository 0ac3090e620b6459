#include "plugin_window_fixture.h"

#include "window/plugin_trace.h"

#include <gtest/gtest.h>

namespace {

TEST(PluginTrace, SilentUnlessAsked) {
    ::unsetenv("ZELVANE_TRACE");
    ::testing::internal::CaptureStderr();
    PluginTrace("CPlayWindow::OnLButtonDown[%d]", 3);
    ::setenv("ZELVANE_TRACE", "0", 1);
    PluginTrace("still nothing");
    ::setenv("ZELVANE_TRACE", "", 1);
    PluginTrace("nor now");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::unsetenv("ZELVANE_TRACE");
}

TEST(PluginTrace, WritesTheFormattedLine) {
    TraceCapture trace;
    PluginTrace("CPlayWindow::OnLButtonDown[%d]", 3);
    PluginTrace("XmlError:%d\n", 22);
    EXPECT_EQ(trace.text(), "CPlayWindow::OnLButtonDown[3]\nXmlError:22\n");
}

TEST(PluginTrace, CredentialsInUrlsAreCutOut) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"rtsp://user:pass@host", "rtsp://host"},
        {"play rtsp://admin:12345@10.0.0.5:554/PSIA/streaming/channels/101 now",
         "play rtsp://10.0.0.5:554/PSIA/streaming/channels/101 now"},
        {"HTTP://a:b@cam/x?u=1 and https://only@[::1]:8443/", "HTTP://cam/x?u=1 and https://[::1]:8443/"},
        {"rtsp://pa@ss:w@rd@host/a", "rtsp://host/a"},
        {"no url user:pass@host", "no url user:pass@host"},
        {"rtsp://host/path@x", "rtsp://host/path@x"},
        {"ftp://u:p@h rtsp://", "ftp://u:p@h rtsp://"},
        {"\"rtsp://u:p@h\"", "\"rtsp://h\""},
    };
    for (const Case& c : cases) EXPECT_EQ(StripUrlCredentials(c.in), c.out) << c.in;

    TraceCapture trace;
    PluginTrace("KV_Play(%s)", "rtsp://admin:secret@192.168.1.64:554/PSIA/streaming/channels/1");
    EXPECT_EQ(trace.text(), "KV_Play(rtsp://192.168.1.64:554/PSIA/streaming/channels/1)\n");
}

}  // namespace
