// The engine's message routing asks the main window for its handles on engine threads while the
// user-interface thread changes them and handles the posted messages.
#include "mainwindow/main_window.h"

#include "config/plugin_env.h"
#include "mainwindow_test_support.h"
#include "platform/message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using mwtest::MainWindowTest;

TEST_F(MainWindowTest, EngineThreadsRouteTalkMessagesWhileTheHandleChanges) {
    createMain(200, 100, 1);
    receiver.heard.clear();
    CPluginEnv& env = GetPluginEnv();
    ASSERT_TRUE(env.AddControl(&mainWindow));
    mainWindow.SetTalkHandle(7);

    constexpr int rounds = 200;
    std::atomic<int> posted{0};
    std::thread engine([&] {
        for (int i = 0; i < rounds; ++i) {
            if (env.DispatchEngineMessage(7, 3) == 0) {
                posted.fetch_add(1);
            }
            env.DispatchEngineMessage(5, 1);  // no pane plays 5: dropped
        }
    });
    for (int i = 0; i < rounds; ++i) {
        mainWindow.SetTalkHandle(i % 2 == 0 ? 8 : 7);
        plat::pumpPending();
    }
    engine.join();
    plat::pumpPending();
    ASSERT_TRUE(env.RemoveControl(&mainWindow));

    EXPECT_EQ(static_cast<int>(receiver.heard.size()), posted.load());
    for (const mwtest::Heard& heard : receiver.heard) {
        EXPECT_EQ(heard, valueEvent(EventKind::EngineMessage, 3, -1, 0));
    }
}

}  // namespace
