// The draw callback runs on the engine's render thread while the user-interface thread changes the
// play mode, the zoom switch, the button state and the size; and once Stop has returned the
// callback is never called again. The engine runs on its real clock here so that both threads
// really work at once (the test waits for frames by their count, not by time).

#include "config/plugin_env.h"
#include "stream_test_support.h"

#include <chrono>

using panetest::LoggingEditors;
using panetest::StreamPaneTest;

namespace {

int AllDraws(const LoggingEditors& editors) {
    int total = 0;
    for (int kind = 0; kind < LoggingEditors::DrawKinds; ++kind) {
        total += editors.drawCount(static_cast<LoggingEditors::Draw>(kind));
    }
    return total;
}

TEST_F(StreamPaneTest, DrawCallbackRacesWithTheWindowThread) {
    ASSERT_EQ(engine("clock real"), 0);
    ASSERT_EQ(engine("rate 240"), 0);
    ASSERT_EQ(pane.StartRealPlay("192.0.2.1", 554, "", 1), 0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int round = 0;
    while (AllDraws(editors) < 60 && std::chrono::steady_clock::now() < giveUp) {
        pane.SetPlayMode(round % 10);
        if (round % 3 == 0) {
            pane.EnableZoom(1);
            pane.OnLButtonDown(0, {50, 50});
        } else {
            pane.OnLButtonUp(0, {60, 60});
            pane.DisableZoom();
            editors.zoomOn = false;
        }
        pane.OnSize(0, 300 + round % 100, 200);
        ++round;
    }
    EXPECT_GE(AllDraws(editors), 60);
    pane.OnLButtonUp(0, {60, 60});
    EXPECT_EQ(pane.Stop(), 0);
    const int afterStop = AllDraws(editors);
    ASSERT_EQ(engine("sync"), 0);
    EXPECT_EQ(AllDraws(editors), afterStop);
}

}  // namespace
